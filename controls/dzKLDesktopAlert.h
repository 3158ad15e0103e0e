#pragma once
// The desktop alert: a small pop-up window at the edge of the desktop with a
// caption strip (header text and close box), a picture, the message and an
// optional row of buttons. It can be moved by dragging it anywhere, closes
// by itself after its display time (0: stays until closed) and frees itself
// when closed.
//
// guid_nr and objecttype name the object the alert is about, so that the
// click handler can open it.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QTimer;
class QToolButton;

namespace kl {

class TdzKLDesktopalert : public QWidget {
public:
    explicit TdzKLDesktopalert(QWidget* Owner = nullptr);
    ~TdzKLDesktopalert() override;

    QString guid_nr;
    QString objecttype;

    QColor CaptionFrom{0x99, 0xB4, 0xD1};
    QColor CaptionTo{0xC4, 0xD6, 0xEA};
    QColor FrameColor{0x6E, 0x8B, 0xB0};
    QColor WindowFrom{0xF4, 0xF7, 0xFC};
    QColor WindowTo{0xD9, 0xE4, 0xF2};

    QString HeaderText;
    QString MessageText;   // lines separated by CR (or LF)
    QImage Image;
    int DisplayDuration = 0;   // ms; 0: until closed
    bool Moveable = true;
    bool MoveAnywhere = true;
    bool Closeable = true;
    bool AutoFree = true;      // deletes itself when closed
    bool Clickable = false;

    // Called with the tag of the pressed button, 0 for a click on the message.
    std::function<void(TdzKLDesktopalert* Alert, int Tag)> OnClick;

    // A button of the button row; each calls OnClick with its tag.
    QToolButton* AddButton(const QImage& Picture, int ImageIndex, int Tag);
    const std::vector<QToolButton*>& Buttons() const { return FButtons; }

    // The message's lines (at least one).
    int MessageLineCount() const;
    // The width that shows each line of the message whole.
    int WidthForMessage() const;

    // Shows the alert and starts the display time.
    void Execute();
    // The rectangle the message is drawn in.
    QRect MessageRect() const;

protected:
    bool event(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    QRect CloseRect() const;
    void PlaceButtons();
    void LetClicksThrough(bool Through);
    std::vector<QToolButton*> FButtons;
    QTimer* FTimer = nullptr;
    QPoint FPressPos;
    QPoint FPressWindowPos;
    bool FPressed = false;
    bool FBlocked = false;       // by a modal window
    bool FInputPending = false;  // FBlocked changed since the last paint
    bool FMoved = false;
};

} // namespace kl
