#pragma once
// The progress window: an optional picture at the left, the main status
// block (two lines and a bar), an optional sub block (two lines and a
// second bar) and the buttons Minimise, Pause and Cancel. The window only
// records the user's requests in the buttons' Tag values; the running
// operation polls them (through TDZProgress).

#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QPushButton>

#include <vector>

class QLabel;

namespace kl {

class TdzProgressbar;

// A push button with the integer Tag the progress window keeps its state in.
class TProgressButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    int Tag = 0;
};

class TFrmDZProgress : public QDialog {
    Q_OBJECT
public:
    explicit TFrmDZProgress(QWidget* Owner = nullptr);

    QLabel* imgIcon = nullptr;
    QWidget* paProgress = nullptr;
    QLabel* lbStatus = nullptr;
    QLabel* lbStatus2 = nullptr;
    TdzProgressbar* pb = nullptr;
    QLabel* lbStatusSub = nullptr;
    QLabel* lbStatusSub2 = nullptr;
    TdzProgressbar* pbSub = nullptr;
    TProgressButton* btnMinimize = nullptr;
    TProgressButton* btnPause = nullptr;
    TProgressButton* btnCancel = nullptr;
    // The fifteen 32 x 32 pictures; picture n - 1 belongs to TProgressIcon n.
    std::vector<QPixmap> il;

    // Centre on the screen rather than on a window.
    bool CenterScreen = false;
    // False while shown, true once closed.
    bool IsClosing() const { return Closing; }

    // Stacks the visible status lines and bars from the panel's top, in the
    // order status, status 2, bar, sub status, sub status 2, sub bar.
    void AlignStatusControls();
    // The window's size (the user cannot resize it); the panel follows.
    void SetWindowSize(int Width, int Height);
    // The panel from Left to 15 pixels before the window's right edge, inside
    // the border; the buttons keep their distance to its right and bottom edges.
    void PlacePanel(int Left);
    // The second status lines as high as their text's lines; true when one
    // of them changed its height (the window's layout is then due).
    bool FitStatusHeights();
    // Widens the window, as far as the work area allows, until each shown
    // status line fits its label; the window keeps its centre.
    void FitStatusWidths();

    void btnMinimizeClick();
    void btnPauseClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    // Escape presses Cancel; the window itself stays.
    void reject() override;

private:
    void FormCreate();
    void FormShow();
    void FormClose();
    // The second line of the sub block when the sub bar shows, else of the main block.
    QLabel* MessageLine() const;

    bool Closing = false;
};

// The pictures of the progress kinds, drawn once: picture n - 1 for
// TProgressIcon n (piNone has none).
const std::vector<QImage>& ProgressPictures();

} // namespace kl
