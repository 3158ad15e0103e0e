#pragma once
// A push button that always paints itself: standard kinds (Ok, Cancel,
// Save, Print ...) with their own glyph and German caption, a grey glyph
// when disabled, and a drop-down mode in which a press opens a list of
// choices under the button (the form's click handlers run afterwards).
//
// DropDownItems lines: caption;data;enabled ("0" disables);image index.
// The image list of the built-in list is a QList<QIcon> the caller keeps.

#include "rtl/Classes.h"

#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QPushButton>

#include <functional>

class QMenu;

namespace kl {

class TdzPopupMenu;

enum TdzButtonType {
    bstNone, bstOk, bstCancel, bstClose, bstSave, bstNew, bstDelete, bstHelp, bstEdit,
    bstLeft, bstRight, bstUp, bstDown, bstDoubleLeft, bstDoubleRight, bstPrint, bstFind,
    bstSaveAndClose, btnPrintPreview, btnWizard, btnRefresh
};
enum TdzButtonMode { bmButton, bmDropdown };
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// The glyph resource name and the default caption of a kind.
QString ButtonTypeResourceName(TdzButtonType Type);
QString ButtonTypeCaption(TdzButtonType Type);
// The glyph of a kind: 16 pixels high, its top-left pixel the transparent colour.
QImage ButtonTypeGlyph(TdzButtonType Type);

// What the painting is for.
struct TOwnerDrawState {
    bool Disabled = false;
    bool Hot = false;
    bool Defaulted = false;
    bool Pressed = false;
    bool Focused = false;
};

class TdzCustomButton : public QPushButton {
public:
    using TPopupItemClickEvent = std::function<void(int Tag, const QString& data, const QString& bezeichnung)>;
    using TDrawButtonEvent = std::function<void(TdzCustomButton* Control, const QRect& Rect, const TOwnerDrawState& State)>;

    explicit TdzCustomButton(QWidget* Parent = nullptr);
    ~TdzCustomButton() override;

    TdzButtonType ButtonType() const { return FButtonType; }
    void SetButtonType(TdzButtonType Value);
    TdzButtonMode ButtonMode() const { return FButtonMode; }
    void SetButtonMode(TdzButtonMode Value);
    const TStringList& DropDownItems() const { return FDropDownItems; }
    void SetDropDownItems(const TStringList& Value);
    QMenu* DropDownMenu() const { return FDropDownMenu; }
    void SetDropDownMenu(QMenu* Value);
    const QList<QIcon>* DropdownImagelist() const { return FImages; }
    void SetDropdownImagelist(const QList<QIcon>* Value) { FImages = Value; }
    // The glyph strip: one image, or two (normal, grey).
    const QImage& Glyph() const { return FGlyph; }
    void SetGlyph(const QImage& Value);
    int NumGlyphs() const { return FNumGlyphs; }
    TButtonLayout Layout = blGlyphLeft;
    int Spacing = 4;
    bool WordWrap = false;
    int HelpContext = 0;
    int ModalResult = 0;
    bool Cancel = false;
    bool Hot() const { return FMouseInControl; }

    std::function<void()> OnMouseEnter, OnMouseLeave, OnPopup;
    TPopupItemClickEvent OnPopupClick;
    TDrawButtonEvent OnDrawButton;

    // The end of building the form: a help button without help context and
    // click handler is disabled.
    void Loaded();
    // The built-in list (for tests and the form's own use).
    TdzPopupMenu* DropDownList() const { return pmDropDownList; }

protected:
    virtual void PopupItemClick(QAction* Item);
    virtual void DoPopupList();
    void ButtonClick();
    void AddPrintMenuItems();
    void PaintDropDownButton(QPainter& P, const TOwnerDrawState& State);
    TOwnerDrawState DrawState() const;

    void paintEvent(QPaintEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void UpdateIcon();
    TdzButtonType FButtonType = bstNone;
    TdzButtonMode FButtonMode = bmButton;
    TStringList FDropDownItems;
    QPointer<QMenu> FDropDownMenu;
    const QList<QIcon>* FImages = nullptr;
    TdzPopupMenu* pmDropDownList = nullptr;
    QImage FGlyph;
    int FNumGlyphs = 1;
    bool PopupVisible = false;
    bool FMouseInControl = false;
    bool FLoaded = false;
};

class TdzButton : public TdzCustomButton {
public:
    using TdzCustomButton::TdzCustomButton;
};

} // namespace kl
