#pragma once
// The time bar: the thin always-on-top strip that shows the running project,
// its task, the time of the running stamp and the day total, and carries the
// buttons that start, pause and stop the recording.
#include "rtl/DateUtils.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzImageButton.h"
#include "win/dzAppBarFuncs.h"

#include <QPoint>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QUrl;
class QTimer;

namespace kl {

class TdzHintwindow;
class TdzImageButton;
class TdzLabel;
class TdzPanel;
class TfrmMainKL;
class TProjectManagerIntf;
struct TProjectManagerCommandState;

class TfrmTimePanel : public QWidget {
public:
    explicit TfrmTimePanel(TfrmMainKL* Main, QWidget* Parent = nullptr);
    // The right to send e-mail reports.
    static constexpr const char* RightEmailreport = "{EEF62FA1-5F52-47E1-87C8-D526F8C6853F}";
    ~TfrmTimePanel() override;

    // Recomputes every text, colour and visibility from the engine.
    void RenderTimepanelData();
    // Font from the settings, place, then a render.
    void Initialize();
    // Font, colours, theme (0 plain gradient, 1 and 2 the style's captions,
    // 3 and more picture theme n - 2), button size, height and translucency.
    // A picture theme replaces ColorFont by the colour it gives the text.
    void SetFont(const QString& fname, int fsize, bool fbold, TColor& FarbeBG, bool aTransparent, int TransparentFaktor,
                 int UseXPThemes, TColor& ColorFont, TdzButtonSize bs);
    // SetFont with the configuration's values.
    void ApplyConfiguredFont();
    // Fonts and minimum widths of the value labels; an empty font name means
    // the configured bar font.
    void SetLabelWidth(const QString& fontname, int fontsize);
    // Buttons, label widths and a render.
    void RecalcLayout();
    // Every image button of the bar in that size.
    void SetButtonSize(TdzButtonSize bs);
    // One beat of the blinking project text.
    void TimerBlinkTimer();
    // One tick of the refresh cycle.
    void TimerTimeTimer();
    void RecalcButtonPositions();
    // Where point P of Control (the bar or one of its controls) stands on
    // the screen; menus and hints of the bar open there.
    QPoint ScreenPoint(const QWidget* Control, const QPoint& P) const;
    // The pointer moved over the bar to Pos (in the control it is over): with
    // exactly Ctrl held the bar jumps to the other edge for three seconds.
    void CtrlJump(const QPoint& Pos, Qt::KeyboardModifiers Modifiers);
    // The left edge the dock mode gives a free bar W wide (AutoCenter only;
    // else its own), the free bar placed there, and the dock mode taken
    // from where the bar stands (left edge, right edge, centre, free).
    int DockModeLeft(int W) const;
    void ApplyDockPosition();
    void RecordDockMode();
    void TimerJumpbackTimer();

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
    // The project manager's menus of the recently used projects and of the
    // projects with quick access, below the bar's left end.
    void btnBackClick();
    void btnHotkeyProjectsClick();
    void btnFavoritenClick();
    // The extended buttons: quick search, statistics, the project manager
    // window, the e-mail report menu below the button, the client manager.
    void btnFindClick();
    void btnAuswertungClick();
    void btnProjektManagerClick();
    void btnEmailreportClick();
    void btnClientManagerClick();
    // Fills pmStart like the tray menu; false when it does not open.
    bool pmStartPopup();
    // Fills pmSubprojects; false when it does not open.
    bool pmSubprojectsPopup();

    TdzPanel* paButtons;
    TdzImageButton* btnGoHome;
    TdzImageButton* btnStart;
    TdzImageButton* btnPause;
    TdzImageButton* btnStop;
    // The recent projects, the quick-access projects and the favourites
    // menu (shown while the favourites list is not empty).
    TdzPanel* paButtons1;
    TdzImageButton* btnBack;
    TdzImageButton* btnHotkeyProjects;
    TdzImageButton* btnFavoriten;
    // The extended buttons (shown with the item "Erweiterte Knöpfe").
    TdzPanel* paButtons2;
    TdzImageButton* btnProjektManager;
    TdzImageButton* btnClientManager;
    TdzImageButton* btnAuswertung;
    TdzImageButton* btnFind;
    TdzImageButton* btnEmailreport;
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
    // The sub-project arrow and its hover twin, centred in paSubprojects.
    QLabel* imgSubprojects = nullptr;
    QLabel* imgSubprojects_h = nullptr;

    QTimer* TimerTime;
    QTimer* TimerBlink;
    QTimer* TimerStayOnTop;
    QTimer* TimerSlideIn;
    // Ends the jump out of the way that Ctrl and a mouse move make.
    QTimer* TimerJumpback;
    int JumpbackTop = 0;
    QPoint MouseMovePoint;

    TAppBarData abd;
    int AppBarHEight = 0;

    // The information windows opened by hovering over the values; nullptr
    // while closed. Leaving the value closes its window.
    TdzHintwindow* hwActiveTodo = nullptr;
    TdzHintwindow* hwTodo = nullptr;
    TdzHintwindow* hwUser = nullptr;
    TdzHintwindow* hwDocuments = nullptr;
    TdzHintwindow* hwDocumentsMain = nullptr;
    TdzHintwindow* hwDocumentsClient = nullptr;
    TdzHintwindow* hwTimes = nullptr;

    // Raises the bar (and the favourites bar) when the pointer enters it
    // while it is docked at the top and the setting asks for it.
    void RaiseOnHover();
    // The running task, for the project label (other senders only raise).
    void lbActiveProjectMouseEnter(QWidget* Sender);
    void lbActiveProjectMouseLeave();
    // The open tasks of the running project.
    void lbTasksMouseEnter();
    void lbTasksMouseLeave();
    // The user's working times; without a sender an open window only takes
    // the new text (the render refreshes it so).
    void lbBenutzernameMouseEnter(QWidget* Sender);
    void lbBenutzernameMouseLeave();
    // Up to three windows: the project's, the main project's general and
    // the client's documents.
    void lbDocumentsMouseEnter();
    void lbDocumentsMouseLeave();
    // Time and cost sums: Sender is lbTime, lbMoney or lbTimeTotal.
    void lbTimeMouseEnter(QWidget* Sender);
    void lbTimeMouseLeave();

    // ---- context menus and label clicks (FormTimepanelMenus.cpp)
    // Builds the menus below and wires the labels' context menus and clicks.
    void CreateMenus();
    // The menu a right click on Sender opens (nullptr: none).
    QMenu* ContextMenuOf(QWidget* Sender) const;
    // Prepares the context menu of Sender; false when it does not open.
    bool PrepareContextMenu(QWidget* Sender);
    // A double click on Sender with the given keys held.
    void LabelDblClick(QWidget* Sender, Qt::KeyboardModifiers Modifiers);
    // Triggers the project manager's action of that name; false when the
    // project manager has none or it is disabled.
    bool ExecuteAction(const QString& Name);
    // Enabled (and, with Visible, visible) action of the project manager.
    bool ActionEnabled(const QString& Name) const;
    bool ActionVisible(const QString& Name) const;
    void EditCurrentTimestamp();
    bool EditCurrentTimestampEnabled() const;
    void SplitActiveTimestamp();
    void ChangeProgress();
    void SetDisplayModeClick(QAction* Item);
    void ButtonBitClick();
    void ButtonSizeClick(QAction* Item);
    void EmailReportClick(QAction* Item);
    void UserStatisticsClick(QAction* Item);
    bool pmNachtragPopup(QWidget* Sender);
    bool pmFortschrittPopup();
    bool pmAufgabenPopup();
    bool pmDocumentsPopup();
    bool pmEmailreportPopup();
    bool pmUserPopup();
    bool pmButtonsPopup();

    QMenu* pmNachtrag = nullptr;
    QAction* miNachtrag = nullptr;
    QAction* miAktuellenzeitstempelbearbeiten = nullptr;
    QAction* miAktivenZeistsplitten = nullptr;
    QAction* sepNachtrag = nullptr;
    QAction* miSitzungssumme = nullptr;
    QAction* miTagessumme = nullptr;
    QAction* miTeilprojektsumme = nullptr;
    QAction* miGesamtsumme = nullptr;
    QAction* sepGesamttagessumme = nullptr;
    QAction* miGesamttagessumme = nullptr;
    QMenu* pmFortschritt = nullptr;
    QAction* miFortschrittaendern = nullptr;
    QMenu* pmAufgaben = nullptr;
    QAction* miNeueAufgabe = nullptr;
    QAction* miAufgabenliste = nullptr;
    QMenu* pmDocuments = nullptr;
    QAction* NeuesDokumentanfgen1 = nullptr;
    QAction* miNeueNotiz = nullptr;
    QMenu* pmEmailreport = nullptr;
    QAction* miEmailReportKunde = nullptr;
    QAction* miEmailReportKundeHaupt = nullptr;
    QAction* miEmailReportSplitterKunde = nullptr;
    QAction* miEmailReportHauptprojekt = nullptr;
    QAction* miEmailReportHauptprojektOnly = nullptr;
    QAction* miEmailReportNurTeilprojekt = nullptr;
    QMenu* pmUser = nullptr;
    QAction* miUserTag = nullptr;
    QAction* miUserWoche = nullptr;
    QAction* miUserMonat = nullptr;
    QAction* miUserJahr = nullptr;
    QMenu* pmButtons = nullptr;
    QAction* sepConfExtbtn = nullptr;
    QMenu* miKnopfgroesse = nullptr;
    // The report file of the last e-mail report (in a temporary folder of
    // the program); empty when none was produced.
    QString LastReportFile;
    // The keys held at the last double click on a value.
    Qt::KeyboardModifiers DblClickModifiers;

    // Bar width at the last placing of the aligned elements.
    int OldWidth = -1;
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
    void changeEvent(QEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;

private:
    // The hot-key texts of the hints for the configured modifier, from the
    // texts as written (a changed modifier rewrites them again).
    void ApplyHotkeyTexts();
    TProjectManagerIntf* PM() const;
    // The start-up has shown the bar and builds the project manager next:
    // the window's commands are answered by its rules meanwhile.
    bool ProjectmanagerPending() const;
    // A command of the project manager: its action's states, or its rules
    // while the window is pending; all false otherwise.
    TProjectManagerCommandState CommandState(const QString& Name) const;
    int StampMinutes() const;
    bool FavoritesButtonWanted() const;
    // Whether each extended button should show now (bit, action, right).
    bool ExtendedButtonWanted(const TdzImageButton* B) const;
    // The free bar dragged by its labels (the window manager moves it where
    // there is one); the place it is dragged to sets the dock mode.
    bool BarMouseEvent(QEvent* Event);
    bool FBarPressed = false;
    bool FBarDragging = false;
    bool FBarMoving = false;
    QPoint FBarPressAt;
    QPoint FBarDragOffset;
    bool ExtendedButtonsChanged() const;
    void MidnightCheck(int Total);
    void ApplyWidth();
    void CreateSubprojectImages();
    QString PositionSection() const;
    void AnimateToRect(const QRect& Target);
    // Hint windows: the lowest line one may reach (-1 no limit), one opened
    // at a screen point, and every one closed.
    int HintMaxY() const;
    QPoint HintPoint(const QWidget* Label) const;
    TdzHintwindow* OpenHint(const QPoint& At, const QString& Header, const QString& Body, int FixedWidth = -1);
    void FreeHints();
    QString UserHintText() const;

    TfrmMainKL* FMain;
    bool FScreenWatch = false;
    // What the elements were last placed for (visibility and widths).
    QList<int> FPlacedFor;
    bool FApplyingFont = false;
};

// The statistics window on a page (0 day, 1 week, 2 month, 3 year) without
// user or project filter; filled by the program. While empty the bar's
// statistics items are disabled.
extern std::function<void(int Page, const QString& User_nr, const QString& Project_nr)> ShowStatistikHook;
// The project properties of a project on a page (the documents: 7); filled
// by the program, nothing while empty.
extern std::function<bool(QWidget* Owner, const QString& Project_nr, int Page)> ShowProjectInfoPageHook;

// The one time bar while it exists.
extern TfrmTimePanel* frmTimePanel;

// Creates the time bar for the hidden main window (once; later calls return
// the existing one). The main window shows it after the login.
TfrmTimePanel* CreateTimebar(TfrmMainKL* Main);
// Hides the bar; with Release it is stopped and freed.
void HideTimePanel(bool Slide, bool Release);

} // namespace kl
