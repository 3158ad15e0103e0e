#pragma once
// The time bar: the thin always-on-top strip that shows the running project,
// its task, the time of the running stamp and the day total, and carries the
// buttons that start, pause and stop the recording.
#include "rtl/DateUtils.h"
#include "win/dzAppBarFuncs.h"

#include <QWidget>

#include <functional>

class QMenu;
class QUrl;
class QTimer;

namespace kl {

class TdzImageButton;
class TdzLabel;
class TdzPanel;
class TfrmMainKL;
class TProjectManagerIntf;

class TfrmTimePanel : public QWidget {
public:
    explicit TfrmTimePanel(TfrmMainKL* Main, QWidget* Parent = nullptr);
    ~TfrmTimePanel() override;

    // Recomputes every text, colour and visibility from the engine.
    void RenderTimepanelData();
    // Font from the settings, place, then a render.
    void Initialize();
    // One tick of the refresh cycle.
    void TimerTimeTimer();
    void RecalcButtonPositions();

    // Docking at the top or bottom edge of the screen: registers only while
    // docking is on and the bar is not registered yet (barpos 3 bottom, else top).
    void CreateAppbar(int barpos);
    void RemoveAppbar();
    // The bar is registered as a desktop toolbar.
    bool Docked() const { return abd.hWnd != 0; }
    // Slides the docked bar from beyond its edge into its strip, or out over it.
    void SlideWindowIn();
    void SlideWindowOut();

    // Files dropped on the bar become documents of the running project; only
    // local files count, a ".desktop" link by its target and arguments.
    // Returns the number of documents added.
    int DROPFILES(const QList<QUrl>& Files);
    // Whether the bar takes dropped files now (document module and rights).
    bool AcceptsFileDrop() const;

    // Commands of the buttons.
    void btnGoHomeClick();
    void btnStartClick();
    void btnPauseClick();
    void btnStopClick();
    // Fills pmStart like the tray menu; false when it does not open.
    bool pmStartPopup();
    // Fills pmSubprojects; false when it does not open.
    bool pmSubprojectsPopup();

    TdzPanel* paButtons;
    TdzImageButton* btnGoHome;
    TdzImageButton* btnStart;
    TdzImageButton* btnPause;
    TdzImageButton* btnStop;
    TdzLabel* lbBG;
    TdzLabel* lbBenutzername;
    TdzLabel* lbTasks;
    TdzLabel* lbDocuments;
    TdzLabel* lbActiveProject;
    TdzPanel* paSubprojects;
    TdzLabel* lbProzent;
    TdzLabel* lbFortschrittSoll;
    TdzLabel* lbCountdown;
    TdzLabel* lbTime;
    TdzLabel* lbMoney;
    TdzLabel* lbTimeTotal;
    QMenu* pmStart;
    QMenu* pmSubprojects;

    QTimer* TimerTime;
    QTimer* TimerBlink;
    QTimer* TimerStayOnTop;
    QTimer* TimerSlideIn;

    TAppBarData abd;
    int AppBarHEight = 0;

    int BlinkCounter = -1;
    int StartUpRefreshCounter = 0;
    quint32 FontColor = 0;
    TDateTime LastCalcDateGesamtSummeTag = 0;
    TDateTime Mitternachtsstempelcheck = 0;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    TProjectManagerIntf* PM() const;
    int StampMinutes() const;
    void MidnightCheck(int Total);
    void ApplyWidth();
    QString PositionSection() const;
    void AnimateToRect(const QRect& Target);

    TfrmMainKL* FMain;
    bool FScreenWatch = false;
};

// The one time bar while it exists.
extern TfrmTimePanel* frmTimePanel;

// Creates the time bar for the hidden main window (once; later calls return
// the existing one). The main window shows it after the login.
TfrmTimePanel* CreateTimebar(TfrmMainKL* Main);
// Hides the bar; with Release it is stopped and freed.
void HideTimePanel(bool Slide, bool Release);

} // namespace kl
