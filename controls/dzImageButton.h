#pragma once
// A flat round button drawn as one picture: a background disc in one of
// three sizes with a symbol in its middle, a lighter symbol while the mouse
// is over it, a grey one while disabled, and an optional drop-down arrow
// that opens a popup menu under the button.
//
// The discs are the program pictures "pngButtonBackgroundSmall",
// "pngButtonBackgroundMid" and "pngButtonBackgroundLarge" (drawn here on
// first use unless the program carries its own).

#include "controls/FormKLIcons.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

#include <QMenu>

namespace kl {



enum TdzButtonSize { dzbsSmall, dzbsMiddle, dzbsLarge };

class TdzImageButton : public QWidget {
    Q_OBJECT
public:
    explicit TdzImageButton(QWidget* Parent = nullptr);
    ~TdzImageButton() override;

    QImage Glyph() const { return FGlyph; }
    void SetGlyph(const QImage& Value);
    TPngImageList* Images() const { return FImages; }
    void SetImages(TPngImageList* Value);
    int Imageindex() const { return FImageindex; }
    void SetImageindex(int Value);
    TdzButtonSize ButtonSize() const { return FButtonSize; }
    void SetButtonSize(TdzButtonSize Value);
    bool Dropdown() const { return FDropdown; }
    void SetDropdown(bool Value);
    QMenu* DropDownMenu() const { return FDropDownMenu; }
    void SetDropDownMenu(QMenu* Value) { FDropDownMenu = Value; }
    QImage Background() const { return FBackground; }
    void SetBackground(const QImage& Value);
    // Enabled with a rebuild of the picture when the value really changes.
    void SetEnabled(bool Value);

    bool ShowHint = false;
    // A hint object of the form's own: shown when the mouse enters a button
    // with ShowHint, hidden when it leaves.
    std::function<void(TdzImageButton* Sender, bool Show)> CustomHint;

    std::function<void(TdzImageButton* Sender)> OnClick;
    std::function<void(TdzImageButton* Sender)> OnMouseEnter;
    std::function<void(TdzImageButton* Sender)> OnMouseLeave;

    // The click event, then with Dropdown the menu at the bottom-left corner.
    void Click();

    // The picture shown now.
    QImage Picture() const { return FPicture; }
    bool MouseInside() const { return FMouseInside; }

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void RebuildPicture();
    void SetHover(bool Inside);

    QImage FGlyph;
    QImage FBackground;
    QImage FPicture;
    QPointer<TPngImageList> FImages;
    int FImageindex = -1;
    TdzButtonSize FButtonSize = dzbsSmall;
    bool FDropdown = false;
    QPointer<QMenu> FDropDownMenu;
    bool FMouseInside = false;
    bool FWasEnabled = true;
};

// The edge length of a button size (20, 40 or 60 pixels) and its
// background picture's name.
int ButtonSizePixels(TdzButtonSize Size);
QString ButtonBackgroundName(TdzButtonSize Size);

} // namespace kl
