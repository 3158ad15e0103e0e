/*
 * Shows a frameless bar on top of the other windows with the running project, its times and costs,
 * and buttons for the recording commands. A repeating timer leads to RenderTimepanelData, which
 * reads the global project list and the configuration, writes the labels and hands over to
 * ApplyWidth for size and placement. Button clicks go through PM() to the project manager and then
 * render again. The docked state sits in abd and is shared by docking, sliding and edge switching.
 * Showing the bar applies the font first, because the font sets the height on which the place and
 * the reserved strip depend.
 */
#include "timing/FormTimepanel.h"

#include "timing/FormFavorites.h"
#include "timing/FormMain.h"
#include "timing/FormMainMessaging.h"
#include "timing/KLProjectManagerIntf.h"
#include "timing/KLHotkeys.h"
#include "timing/KLModalEvents.h"
#include "timing/KLClasses.h"
#include "timing/KLCommandVerbs.h"
#include "timing/KLProjectManagerIntf.h"

#include "base/dzDb.h"
#include "base/dzFuncs.h"
#include "base/dzShell.h"
#include "base/dzSystemInfo.h"
#include "base/dzWindowFuncs.h"
#include "base/hhfuncs.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzHint.h"
#include "controls/dzImageButton.h"
#include "controls/dzLabel.h"
#include "controls/dzPanel.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"

#include "ado/ADODB.h"
#include "rtl/SysUtils.h"

#include <cmath>

#include <QAction>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <QSystemTrayIcon>
#include <QTimer>

namespace kl {

// The bar that CreateTimebar hands out, or nullptr while there is none. It is a plain pointer, so
// the destructor clears it when the bar being destroyed is this one; a bar made by other means
// leaves it alone.
TfrmTimePanel* frmTimePanel = nullptr;

namespace {

// Run-time items of a menu (removed before it is filled again).
const char* const RuntimeItemProperty = "klRuntimeItem";

// The button pictures: drawn, 16x16 on a transparent ground.
QImage ButtonPicture(int Index)
{
    // A new QImage has undefined pixels, so it is filled with transparency before the painter
    // draws on it.
    QImage Img(16, 16, QImage::Format_ARGB32_Premultiplied);
    Img.fill(Qt::transparent);
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(QColor(40, 40, 40), 1));
    // The index is the picture number passed by the constructor. Number 3 has no case of its own:
    // the stop button gets its red square from the default branch, and so would an index nobody
    // has drawn a picture for.
    switch (Index) {
    case 0: {  // house
        QPainterPath Roof;
        Roof.moveTo(1, 8); Roof.lineTo(8, 1); Roof.lineTo(15, 8); Roof.closeSubpath();
        P.setBrush(QColor(190, 60, 40));
        P.drawPath(Roof);
        P.setBrush(QColor(230, 210, 160));
        P.drawRect(QRectF(3.5, 8, 9, 7));
        P.setBrush(QColor(120, 80, 40));
        P.drawRect(QRectF(7, 10.5, 3, 4.5));
        break;
    }
    case 1: {  // green play sign
        QPainterPath Tri;
        Tri.moveTo(3, 1.5); Tri.lineTo(14, 8); Tri.lineTo(3, 14.5); Tri.closeSubpath();
        P.setBrush(QColor(40, 170, 50));
        P.drawPath(Tri);
        break;
    }
    case 2:  // pause sign
        P.setBrush(QColor(60, 90, 200));
        P.drawRect(QRectF(3, 2, 3.5, 12));
        P.drawRect(QRectF(9.5, 2, 3.5, 12));
        break;
    case 4: {  // arrow left
        QPainterPath Arrow;
        Arrow.moveTo(1.5, 8); Arrow.lineTo(8, 2); Arrow.lineTo(8, 5.5); Arrow.lineTo(14.5, 5.5);
        Arrow.lineTo(14.5, 10.5); Arrow.lineTo(8, 10.5); Arrow.lineTo(8, 14); Arrow.closeSubpath();
        P.setBrush(QColor(60, 130, 210));
        P.drawPath(Arrow);
        break;
    }
    case 6: {  // flash
        QPainterPath Flash;
        Flash.moveTo(10, 1); Flash.lineTo(3.5, 9); Flash.lineTo(7.5, 9); Flash.lineTo(5.5, 15);
        Flash.lineTo(12.5, 6.5); Flash.lineTo(8.5, 6.5); Flash.closeSubpath();
        P.setBrush(QColor(245, 200, 30));
        P.drawPath(Flash);
        break;
    }
    case 5: {  // bookmark
        QPainterPath Mark;
        Mark.moveTo(4, 1.5); Mark.lineTo(12, 1.5); Mark.lineTo(12, 14.5); Mark.lineTo(8, 10.5);
        Mark.lineTo(4, 14.5); Mark.closeSubpath();
        P.setBrush(QColor(230, 170, 30));
        P.drawPath(Mark);
        break;
    }
    case 7:  // magnifier
        P.setPen(QPen(QColor(70, 70, 70), 2));
        P.setBrush(QColor(200, 225, 250));
        P.drawEllipse(QRectF(2, 2, 8.5, 8.5));
        P.setPen(QPen(QColor(90, 60, 30), 3, Qt::SolidLine, Qt::RoundCap));
        P.drawLine(QPointF(10, 10), QPointF(14, 14));
        break;
    case 8:  // chart
        P.setBrush(QColor(60, 150, 60));
        P.drawRect(QRectF(2, 9, 3, 5.5));
        P.setBrush(QColor(230, 170, 30));
        P.drawRect(QRectF(6.5, 5, 3, 9.5));
        P.setBrush(QColor(60, 110, 210));
        P.drawRect(QRectF(11, 2, 3, 12.5));
        P.drawLine(QPointF(1, 15), QPointF(15, 15));
        break;
    case 9:  // text tree
        P.setPen(QPen(QColor(90, 90, 90), 1));
        P.drawLine(QPointF(3, 4), QPointF(3, 13));
        P.drawLine(QPointF(3, 8.5), QPointF(6, 8.5));
        P.drawLine(QPointF(3, 13), QPointF(6, 13));
        P.setPen(QPen(QColor(40, 80, 170), 2));
        P.drawLine(QPointF(1.5, 2.5), QPointF(12, 2.5));
        P.drawLine(QPointF(7, 8.5), QPointF(14.5, 8.5));
        P.drawLine(QPointF(7, 13), QPointF(13, 13));
        break;
    case 10: {  // letter
        P.setBrush(QColor(250, 240, 210));
        P.drawRect(QRectF(1.5, 3.5, 13, 9));
        QPainterPath Flap;
        Flap.moveTo(1.5, 3.5); Flap.lineTo(8, 9); Flap.lineTo(14.5, 3.5);
        P.setBrush(Qt::NoBrush);
        P.drawPath(Flap);
        break;
    }
    case 11:  // people
        P.setBrush(QColor(120, 160, 220));
        P.drawEllipse(QRectF(8.5, 2, 5, 5));
        // drawChord counts angles in sixteenths of a degree, counterclockwise from three o'clock.
        // 180 * 16 = 2880 is therefore the upper half of the ellipse: the rectangle starts at 7.5
        // and is 12 high, so the shoulders reach from 7.5 down to 13.5.
        P.drawChord(QRectF(7, 7.5, 8, 12), 0, 180 * 16);
        P.setBrush(QColor(230, 150, 60));
        P.drawEllipse(QRectF(2.5, 3.5, 5, 5));
        P.drawChord(QRectF(1, 9, 8, 12), 0, 180 * 16);
        break;
    default:  // red stop sign
        P.setBrush(QColor(210, 40, 40));
        P.drawRect(QRectF(2.5, 2.5, 11, 11));
        break;
    }
    return Img;
}

// The sub-project arrow: a small menu arrow; the hover twin lighter on a
// soft ground.
QPixmap SubprojectsPicture(bool Hover)
{
    QImage Img(16, 16, QImage::Format_ARGB32_Premultiplied);
    Img.fill(Qt::transparent);
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing);
    if (Hover) {
        P.setPen(Qt::NoPen);
        P.setBrush(QColor(255, 255, 255, 70));
        P.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    }
    QPainterPath Arrow;
    Arrow.moveTo(3.5, 6); Arrow.lineTo(12.5, 6); Arrow.lineTo(8, 11); Arrow.closeSubpath();
    P.setPen(QPen(Hover ? QColor(40, 40, 40) : QColor(70, 70, 70), 1));
    P.setBrush(Hover ? QColor(255, 255, 255) : QColor(190, 190, 190));
    P.drawPath(Arrow);
    // The painter lets go of the image before it is converted, so that the pixmap gets the
    // finished drawing.
    P.end();
    return QPixmap::fromImage(Img);
}

// The hover twin of the sub-project arrow: entering the arrow shows it,
// leaving it hides it; a click on either opens the panel's menu; both stay
// centred in the panel.
class TSubprojectImages : public QObject {
public:
    // The panel is the parent of this object and of both pictures, so they go together and the
    // plain pointers need no guard. One filter watches three widgets; Watched tells them apart in
    // eventFilter.
    TSubprojectImages(TdzPanel* Panel, QLabel* Image, QLabel* Hover)
        : QObject(Panel), FPanel(Panel), FImage(Image), FHover(Hover)
    {
        Panel->installEventFilter(this);
        Image->installEventFilter(this);
        Hover->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        switch (Event->type()) {
        case QEvent::Enter:
            // The hover picture lies exactly over the plain one. As soon as it appears, the
            // pointer leaves the plain picture; that is why hiding reacts to leaving FHover alone.
            // Hiding on a leave of FImage as well would make the two flicker.
            if (Watched == FImage) {
                FHover->show();
                FHover->raise();
            }
            break;
        case QEvent::Leave:
            if (Watched == FHover)
                FHover->hide();
            break;
        case QEvent::MouseButtonPress:
            // A press on a picture ends here and does not travel on to the panel underneath. The
            // matching release with the left button then calls the panel's OnClick directly, so
            // one click opens the menu once. Events of the panel itself pass through.
            if (Watched != FPanel)
                return true;
            break;
        case QEvent::MouseButtonRelease:
            if (Watched != FPanel && static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
                if (FPanel->OnClick)
                    FPanel->OnClick();
                return true;
            }
            break;
        case QEvent::Resize:
            // A panel of 20 x 25 puts the 16 x 16 pictures at (2, 4). Both move together, since
            // the hover twin has to cover the plain arrow. ApplyWidth repeats this centring when
            // it places the elements.
            if (Watched == FPanel)
                for (QLabel* L : {FImage, FHover})
                    L->move((FPanel->width() - L->width()) / 2, (FPanel->height() - L->height()) / 2);
            break;
        default:
            break;
        }
        return false;
    }

private:
    TdzPanel* FPanel;
    QLabel* FImage;
    QLabel* FHover;
};

// The render runs every two seconds or faster and mostly finds the same texts. Writing a caption
// only when it differs spares the label the work of a change; SetItalic and SetBold do the same
// for the font.
void SetText(TdzLabel* L, const QString& Text)
{
    if (L->Caption() != Text)
        L->SetCaption(Text);
}

void SetItalic(TdzLabel* L, bool Italic)
{
    QFont F = L->font();
    if (F.italic() != Italic) {
        F.setItalic(Italic);
        L->setFont(F);
    }
}

void SetBold(TdzLabel* L, bool Bold)
{
    QFont F = L->font();
    if (F.bold() != Bold) {
        F.setBold(Bold);
        L->setFont(F);
    }
}

// Tests one bit of the user's choice of elements; without a configuration the answer is false and
// the element stays hidden. TimepanelItems = 66 is 2 + 64, bits 1 and 6, and shows lbTime and
// lbBenutzername. ButtonBit reads a separate mask, so the same bit number means something else
// there.
bool ItemBit(int Bit) { return Configuration && (Configuration->TimepanelItems & (1 << Bit)) != 0; }
bool ButtonBit(int Bit) { return Configuration && (Configuration->TimepanelButtons & (1 << Bit)) != 0; }

} // namespace

TfrmTimePanel::TfrmTimePanel(TfrmMainKL* Main, QWidget* Parent)
    : QWidget(Parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), FMain(Main)
{
    setObjectName(QStringLiteral("frmTimePanel"));
    setWindowTitle(QStringLiteral("Zeitanzeige"));
    // Showing the bar must not take the keyboard focus from the program the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    QPalette Pal = palette();
    Pal.setColor(QPalette::Window, Qt::black);
    setPalette(Pal);
    setAutoFillBackground(true);

    // The labels take their sizes with the bar's font (SetFont); until then
    // none fits its caption, so that building the bar loads no font while
    // the start fills the font cache (KLStartupWarmUp).
    auto Label = [this](const char* Name) {
        auto* L = new TdzLabel(this);
        L->setObjectName(QString::fromLatin1(Name));
        L->SetAutoSize(false);
        L->resize(40, 25);
        // The bar shows names from the database: an "&" in them is text.
        L->SetShowAccelChar(false);
        return L;
    };
    lbBG = Label("lbBG");
    paButtons = new TdzPanel(this);
    paButtons->setObjectName(QStringLiteral("paButtons"));
    paButtons1 = new TdzPanel(this);
    paButtons1->setObjectName(QStringLiteral("paButtons1"));
    // Without a Panel the button goes into paButtons, which therefore has to exist before the
    // first call. Index selects the picture and is not the button's bit in TimepanelButtons:
    // btnFavoriten has picture 5 but is switched by bit 11, and bit 5 belongs to
    // btnHotkeyProjects.
    auto Button = [this](const char* Name, int Index, const char* Hint, TdzPanel* Panel = nullptr) {
        auto* B = new TdzImageButton(Panel ? Panel : paButtons);
        B->setObjectName(QString::fromLatin1(Name));
        B->SetGlyph(ButtonPicture(Index));
        B->setToolTip(QString::fromUtf8(Hint));
        return B;
    };
    btnGoHome = Button("btnGoHome", 0, "Arbeit beenden (Win+F5)");
    btnStart = Button("btnStart", 1, "Projekt starten (Win+Enter)");
    btnStart->SetDropdown(true);
    btnPause = Button("btnPause", 2, "Pause (Win+Ende)");
    btnStop = Button("btnStop", 3, "Stopp");
    btnGoHome->OnClick = [this](TdzImageButton*) { btnGoHomeClick(); };
    btnStart->OnClick = [this](TdzImageButton*) { btnStartClick(); };
    btnPause->OnClick = [this](TdzImageButton*) { btnPauseClick(); };
    btnStop->OnClick = [this](TdzImageButton*) { btnStopClick(); };
    btnBack = Button("btnBack", 4, "Zurück zum letzten Projekt (Win+Backspace)", paButtons1);
    btnBack->SetDropdown(true);
    btnBack->OnClick = [this](TdzImageButton*) { btnBackClick(); };
    btnHotkeyProjects = Button("btnHotkeyProjects", 6, "Schnellzugriffsprojekte", paButtons1);
    btnHotkeyProjects->SetDropdown(true);
    btnHotkeyProjects->OnClick = [this](TdzImageButton*) { btnHotkeyProjectsClick(); };
    btnFavoriten = Button("btnFavoriten", 5, "Favoriten", paButtons1);
    btnFavoriten->SetDropdown(true);
    btnFavoriten->OnClick = [this](TdzImageButton*) { btnFavoritenClick(); };
    paButtons2 = new TdzPanel(this);
    paButtons2->setObjectName(QStringLiteral("paButtons2"));
    btnProjektManager = Button("btnProjektManager", 9, "Projektmanager (Win+F7)", paButtons2);
    btnProjektManager->OnClick = [this](TdzImageButton*) { btnProjektManagerClick(); };
    btnClientManager = Button("btnClientManager", 11, "Kundenverwaltung (Win+F3)", paButtons2);
    btnClientManager->OnClick = [this](TdzImageButton*) { btnClientManagerClick(); };
    btnAuswertung = Button("btnAuswertung", 8, "Auswertung (Win+F6)", paButtons2);
    btnAuswertung->OnClick = [this](TdzImageButton*) { btnAuswertungClick(); };
    btnFind = Button("btnFind", 7, "Schnellsuche (Win+Leer)", paButtons2);
    btnFind->OnClick = [this](TdzImageButton*) { btnFindClick(); };
    btnEmailreport = Button("btnEmailreport", 10, "E-Mailreport senden", paButtons2);
    btnEmailreport->SetDropdown(true);
    btnEmailreport->OnClick = [this](TdzImageButton*) { btnEmailreportClick(); };

    lbBenutzername = Label("lbBenutzername");
    lbTasks = Label("lbTasks");
    lbDocuments = Label("lbDocuments");
    lbActiveProject = Label("lbActiveProject");
    lbActiveProject->SetAlignment(taCenter);
    paSubprojects = new TdzPanel(this);
    paSubprojects->setObjectName(QStringLiteral("paSubprojects"));
    paSubprojects->resize(20, 25);
    paSubprojects->setToolTip(QStringLiteral("Projekte des Hauptprojekts anzeigen"));
    // The menu is filled anew for each click and opens directly below the bar, at the left end of
    // the arrow. When pmSubprojectsPopup returns false there is nothing to open and the click has
    // no effect.
    paSubprojects->OnClick = [this] {
        if (pmSubprojectsPopup())
            pmSubprojects->popup(ScreenPoint(this, QPoint(paSubprojects->x(), height())));
    };
    CreateSubprojectImages();
    lbProzent = Label("lbProzent");
    lbProzent->setToolTip(QStringLiteral("Geschätzter Fortschritt"));
    lbFortschrittSoll = Label("lbFortschrittSoll");
    lbCountdown = Label("lbCountdown");
    lbTime = Label("lbTime");
    lbMoney = Label("lbMoney");
    lbTimeTotal = Label("lbTimeTotal");
    for (TdzLabel* L : {lbBG, lbActiveProject, lbTime})
        L->SetGradient(gtVertical);

    pmStart = new QMenu(this);
    pmStart->setObjectName(QStringLiteral("pmStart"));
    pmSubprojects = new QMenu(this);
    pmSubprojects->setObjectName(QStringLiteral("pmSubprojects"));

    // The timers are only set up here; showEvent starts this one and TimerStayOnTop. The 100 ms
    // are the quick start-up rhythm, which TimerTimeTimer stretches to two seconds after a few
    // ticks.
    TimerTime = new QTimer(this);
    TimerTime->setObjectName(QStringLiteral("TimerTime"));
    TimerTime->setInterval(100);
    connect(TimerTime, &QTimer::timeout, this, [this] { TimerTimeTimer(); });
    TimerBlink = new QTimer(this);
    TimerBlink->setInterval(1000);
    connect(TimerBlink, &QTimer::timeout, this, [this] { TimerBlinkTimer(); });
    // Once a minute the bar is raised again, in case another window that also stays on top has
    // covered it.
    TimerStayOnTop = new QTimer(this);
    TimerStayOnTop->setInterval(60000);
    connect(TimerStayOnTop, &QTimer::timeout, this, [this] { raise(); });
    // Fires once, shortly after Initialize has put a docked bar outside the screen, so the
    // animation starts from the event loop and not inside the show event.
    TimerSlideIn = new QTimer(this);
    TimerSlideIn->setObjectName(QStringLiteral("TimerSlideIn"));
    TimerSlideIn->setInterval(20);
    TimerSlideIn->setSingleShot(true);
    connect(TimerSlideIn, &QTimer::timeout, this, [this] { SlideWindowIn(); });
    // Brings the bar back three seconds after CtrlJump has moved it. While it is active it also
    // keeps CtrlJump from moving the bar a second time.
    TimerJumpback = new QTimer(this);
    TimerJumpback->setObjectName(QStringLiteral("TimerJumpback"));
    TimerJumpback->setInterval(3000);
    TimerJumpback->setSingleShot(true);
    connect(TimerJumpback, &QTimer::timeout, this, [this] { TimerJumpbackTimer(); });
    // A click at the left end of these labels switches the docked edge.
    lbBenutzername->installEventFilter(this);
    lbActiveProject->installEventFilter(this);
    // A press on a value closes the hint window shown last.
    for (TdzLabel* L : {lbBG, lbTasks, lbDocuments, lbTime, lbTimeTotal, lbMoney})
        L->installEventFilter(this);
    // A move with Ctrl over any part of the bar makes it jump away.
    for (QWidget* W : std::initializer_list<QWidget*>{lbBG, lbBenutzername, lbTasks, lbDocuments, lbActiveProject, lbProzent,
                                                      lbFortschrittSoll, lbCountdown, lbTime, lbMoney, lbTimeTotal,
                                                      paButtons, paButtons1, paButtons2, paSubprojects}) {
        W->setMouseTracking(true);
        W->installEventFilter(this);  // once: a second install only moves it to the front
    }

    // Hovering over the values opens their information windows.
    lbActiveProject->OnMouseEnter = [this] { lbActiveProjectMouseEnter(lbActiveProject); };
    lbActiveProject->OnMouseLeave = [this] { lbActiveProjectMouseLeave(); };
    for (TdzPaintedControl* C : std::initializer_list<TdzPaintedControl*>{paButtons, paButtons1, paButtons2, paSubprojects, lbProzent, lbFortschrittSoll, lbCountdown})
        C->OnMouseEnter = [this, C] { lbActiveProjectMouseEnter(C); };
    lbTasks->OnMouseEnter = [this] { lbTasksMouseEnter(); };
    lbTasks->OnMouseLeave = [this] { lbTasksMouseLeave(); };
    lbBenutzername->OnMouseEnter = [this] { lbBenutzernameMouseEnter(lbBenutzername); };
    lbBenutzername->OnMouseLeave = [this] { lbBenutzernameMouseLeave(); };
    lbDocuments->OnMouseEnter = [this] { lbDocumentsMouseEnter(); };
    lbDocuments->OnMouseLeave = [this] { lbDocumentsMouseLeave(); };
    for (TdzLabel* L : {lbTime, lbMoney, lbTimeTotal}) {
        L->OnMouseEnter = [this, L] { lbTimeMouseEnter(L); };
        L->OnMouseLeave = [this] { lbTimeMouseLeave(); };
    }

    // The bar lives no longer than its main window: its timer reads it.
    if (Main)
        connect(Main, &QObject::destroyed, [Bar = QPointer<TfrmTimePanel>(this)] {
            // This connection has no receiver object that would end it together with the bar, so
            // it can still fire after the bar is gone. The QPointer has turned null by then and
            // the call ends here.
            if (!Bar)
                return;
            // The main window is already being destroyed. Clearing FMain first makes PM() return
            // nullptr, so nothing that runs while the bar is hidden and deleted reaches into it.
            Bar->FMain = nullptr;
            Bar->TimerTime->stop();
            // The global bar goes through HideTimePanel, which hides it and clears the global
            // pointer. A bar that is not the global one is deleted directly, because HideTimePanel
            // would hit the wrong one.
            if (frmTimePanel == Bar)
                HideTimePanel(false, true);
            else
                delete Bar.data();
        });

    // -1 means that no hourly reminder is running; 0 to 10 are its steps, counted up in
    // RenderTimepanelData.
    BlinkCounter = -1;
    StartUpRefreshCounter = 0;
    resize(205, 25);
    RecalcButtonPositions();
    CreateMenus();
}

TfrmTimePanel::~TfrmTimePanel()
{
    // The hints and the reserved screen strip are given back while the window still exists.
    // Without RemoveAppbar the strip would outlive the bar that asked for it.
    FreeHints();
    RemoveAppbar();
    if (frmTimePanel == this)
        frmTimePanel = nullptr;
}

// The project manager is asked for at each use instead of being stored, because it can be built
// after the bar and the main window can go before it. The result may be nullptr; the button
// handlers then do no more than render.
TProjectManagerIntf* TfrmTimePanel::PM() const { return FMain ? FMain->TimebarProjectmanager() : nullptr; }

bool TfrmTimePanel::ProjectmanagerPending() const { return FMain && FMain->ProjectmanagerPending(); }

// The computer is part of the section name, so a user who works at several machines has a separate
// bar position for each.
QString TfrmTimePanel::PositionSection() const { return QStringLiteral("TimeWindow") + GetComputer(); }

int TfrmTimePanel::StampMinutes() const
{
    TProjectList* PL = GlobalProjectList;
    TProject* P = PL ? PL->ActiveProject() : nullptr;
    if (!P || P->TimeActivated == 0)
        return 0;
    // A TDateTime counts days, so the difference times 86400 gives seconds, and + 0.5 rounds them.
    // The division by 60 then cuts down to full minutes: 119.6 seconds become 120 and thus 2
    // minutes, 119.4 become 119 and thus 1. If the clock was set back the difference is negative
    // and counts as 0.
    const qint64 Secs = qint64((Now() - P->TimeActivated) * 86400.0 + 0.5);
    return int(std::max<qint64>(0, Secs) / 60);
}

// Sets the visible buttons of the three panels side by side from x = 4 and fits the panels to
// them. isVisibleTo(panel) is used instead of isVisible, since it also answers correctly while the
// panel or the bar is hidden. Two visible buttons of 20 pixels in paButtons end at 44 and give a
// panel width of 48. It reads height(), so it has to run again after the bar's height changes.
void TfrmTimePanel::RecalcButtonPositions()
{
    const int H = paButtons->height();
    int Left = 4;
    const std::pair<TdzImageButton*, int> Buttons[] = {{btnGoHome, 0}, {btnStart, 1}, {btnPause, 2}, {btnStop, 3}};
    for (auto [B, Bit] : Buttons) {
        B->setVisible(ButtonBit(Bit));
        B->move(Left, std::max(0, (H - B->height()) / 2));
        if (B->isVisibleTo(paButtons))
            Left += B->width();
    }
    const int W = Left + 4;
    if (paButtons->width() != W)
        paButtons->resize(W, height());
    // The favourites button only while there are favourites.
    btnBack->setVisible(ButtonBit(4));
    btnHotkeyProjects->setVisible(ButtonBit(5));
    btnFavoriten->setVisible(FavoritesButtonWanted());
    const int H1 = paButtons1->height();
    int Left1 = 4;
    for (TdzImageButton* B : {btnBack, btnHotkeyProjects, btnFavoriten}) {
        B->move(Left1, std::max(0, (H1 - B->height()) / 2));
        if (B->isVisibleTo(paButtons1))
            Left1 += B->width();
    }
    const int W1 = btnFavoriten->x() + btnFavoriten->width() + 4;
    if (paButtons1->width() != W1)
        paButtons1->resize(W1, height());
    const int H2 = paButtons2->height();
    int Left2 = 4;
    // The 8 pixels are the margins of 4 on both sides. They are the whole width when none of the
    // five buttons is wanted.
    int W2 = 8;
    for (TdzImageButton* B : {btnProjektManager, btnClientManager, btnAuswertung, btnFind, btnEmailreport}) {
        B->setVisible(ExtendedButtonWanted(B));
        B->move(Left2, std::max(0, (H2 - B->height()) / 2));
        if (B->isVisibleTo(paButtons2)) {
            Left2 += B->width();
            W2 += B->width();
        }
    }
    if (paButtons2->width() != W2)
        paButtons2->resize(W2, height());
}

// The single place that decides about the five buttons of paButtons2. RecalcButtonPositions
// applies the answer and ExtendedButtonsChanged compares it with what is shown, so both have to
// ask here. For the report, e-mail and client buttons the user's bit is not enough: the command
// must be visible or the right must be held. An unknown button gives false.
bool TfrmTimePanel::ExtendedButtonWanted(const TdzImageButton* B) const
{
    if (B == btnFind)
        return ButtonBit(6);
    if (B == btnAuswertung)
        return ButtonBit(7) && ActionVisible(QStringLiteral("acAktionStatistik"));
    if (B == btnProjektManager)
        return ButtonBit(8);
    if (B == btnEmailreport)
        return ButtonBit(9) && HasRight(QString::fromLatin1(RightEmailreport));
    if (B == btnClientManager)
        return ButtonBit(10) && ActionVisible(QStringLiteral("acShowClientManager"));
    return false;
}

// Lets the render lay out the buttons only when an answer has changed, for instance after a change
// of rights or settings while the bar is running.
bool TfrmTimePanel::ExtendedButtonsChanged() const
{
    for (const TdzImageButton* B : {btnProjektManager, btnClientManager, btnAuswertung, btnFind, btnEmailreport})
        if (B->isVisibleTo(paButtons2) != ExtendedButtonWanted(B))
            return true;
    return false;
}

bool TfrmTimePanel::FavoritesButtonWanted() const
{
    return ButtonBit(11) && Configuration && !Configuration->QuickAccessProjects.isEmpty();
}

void TfrmTimePanel::CreateSubprojectImages()
{
    imgSubprojects = new QLabel(paSubprojects);
    imgSubprojects->setObjectName(QStringLiteral("imgSubprojects"));
    imgSubprojects->setPixmap(SubprojectsPicture(false));
    imgSubprojects->resize(16, 16);
    imgSubprojects_h = new QLabel(paSubprojects);
    imgSubprojects_h->setObjectName(QStringLiteral("imgSubprojects_h"));
    imgSubprojects_h->setPixmap(SubprojectsPicture(true));
    imgSubprojects_h->resize(16, 16);
    imgSubprojects_h->hide();
    // The pointer is not kept: the object makes the panel its parent and is deleted with it.
    new TSubprojectImages(paSubprojects, imgSubprojects, imgSubprojects_h);
}

// The buttons sit in panels and are not direct children of the bar. findChildren searches all
// levels by default and so reaches them.
void TfrmTimePanel::SetButtonSize(TdzButtonSize bs)
{
    for (TdzImageButton* B : findChildren<TdzImageButton*>())
        B->SetButtonSize(bs);
}

// Applies the whole look in a fixed order: background, font, colours, button size, height,
// docking, widths. Later steps measure what earlier ones have set. ColorFont is a reference and
// may be overwritten with the text colour of a theme picture; ApplyConfiguredFont passes the
// configuration's own field, so the new colour lands in the configuration.
void TfrmTimePanel::SetFont(const QString& fname, int fsize, bool fbold, TColor& FarbeBG, bool aTransparent,
                            int TransparentFaktor, int UseXPThemes, TColor& ColorFont, TdzButtonSize bs)
{
    // While this is set, changeEvent does not answer a style change by applying the font again,
    // which would call this method from within itself. The old value is put back at the end
    // instead of false, so that an inner call does not lift the guard of an outer one.
    const bool Was = FApplyingFont;
    FApplyingFont = true;
    TdzLabel* const P = lbActiveProject;
    const QList<TdzLabel*> Others{lbBG, lbBenutzername, lbTasks, lbDocuments, lbProzent, lbFortschrittSoll,
                                  lbCountdown, lbTime, lbMoney, lbTimeTotal};
    const QList<TdzPanel*> Panels{paButtons, paButtons1, paButtons2, paSubprojects};
    // The labels paint their own background and take the size the bar gives them.
    for (TdzLabel* L : Others + QList<TdzLabel*>{P}) {
        L->SetTransparent(false);
        L->SetAutoSize(false);
    }

    // A value of 0 or less is the plain look in the user's colours. Above that the project label
    // gets its theme first, and lbTime, lbBG and later the other elements follow it.
    if (UseXPThemes <= 0) {
        for (TdzLabel* L : {P, lbTime, lbBG}) {
            L->SetCaptionBevel(cbRaisedDouble);
            L->SetGradient(gtVertical);
        }
        P->SetBackgroundResourcefilename(QString());
        P->SetBackgroundResourcename(QString());
        lbBG->setVisible(true);
    } else {
        // A picture next to the program, with the program's name and the ending .png, takes
        // precedence over each numbered theme.
        const QString Picture = ChangeFileExt(QCoreApplication::applicationFilePath(), QStringLiteral(".png"));
        if (FileExists(Picture)) {
            P->SetBackgroundResourcename(QString());
            P->SetBackgroundResourcefilename(Picture);
        } else {
            P->SetBackgroundResourcefilename(QString());
            P->SetBackgroundResourcename(QString());
            if (UseXPThemes == 1) {
                P->SetGradientTheme(twSmallMinCaptionActive);
                P->SetCaptionBevel(cbNone);
            } else if (UseXPThemes == 2) {
                P->SetGradientTheme(twSmallCaptionInactive);
                P->SetCaptionBevel(cbRaised);
            } else {
                // The first two theme values are gradients of the system, so the pictures are
                // counted from the third on: 3 gives pngtheme1 and 5 gives pngtheme3.
                const QString Name = QStringLiteral("pngtheme") + QString::number(UseXPThemes - 2);
                QImage Probe;
                // Loaded only to learn whether the picture exists. If it does not, ColorFont stays
                // as the user chose it; the label's own colour would say nothing about a picture
                // that is not there.
                const bool Known = LoadPngResourceImage(Name, Probe);
                P->SetBackgroundResourcename(Name);
                P->SetCaptionBevel(cbNone);
                // The picture decides the colour of the text.
                if (Known)
                    ColorFont = P->FontColor();
            }
        }
        for (TdzLabel* L : {P, lbTime, lbBG})
            L->SetGradient(gtTheme);
        lbBG->setVisible(P->GradientTheme() != twMinCaptionActive);
        lbTime->SetCaptionBevel(P->CaptionBevel());
        lbBG->SetCaptionBevel(P->CaptionBevel());
        lbBG->SetGradientTheme(P->GradientTheme());
    }

    P->SetAlignment(taCenter);
    QFont F = P->font();
    // An empty name or a size of 0 or less leaves that part of the current font as it is.
    if (!fname.isEmpty())
        F.setFamily(fname);
    if (fsize > 0)
        F.setPointSize(fsize);
    F.setBold(fbold);
    if (P->font() != F)
        P->setFont(F);
    // The other texts in the bar's font (the day total keeps its italic).
    for (TdzLabel* L : {lbBenutzername, lbTasks, lbDocuments, lbTime, lbTimeTotal}) {
        QFont LF = F;
        LF.setItalic(L->font().italic());
        if (L->font() != LF)
            L->setFont(LF);
    }

    // Kept for the render, which puts the normal colour back after a red day total or a status
    // text. It is set after the theme branch, because that one may have replaced ColorFont.
    FontColor = ColorFont;
    if (UseXPThemes <= 0) {
        QPalette Pal = palette();
        Pal.setColor(QPalette::Window, TColorToQColor(FarbeBG));
        setPalette(Pal);
    }
    P->SetFontColor(ColorFont);
    P->SetColor(FarbeBG);

    // Copies the ground of the project label to another element, so that the separate widgets look
    // like one continuous bar. The label has to be finished before the first call, its colours
    // included, since it is the source.
    const auto CopyGround = [P, &FarbeBG](TdzPaintedControl* X) {
        X->SetBackgroundResourcefilename(P->BackgroundResourcefilename());
        X->SetBackgroundResourcename(P->BackgroundResourcename());
        X->SetGradient(P->Gradient());
        X->SetGradientTheme(P->GradientTheme());
        X->SetCaptionBevel(P->CaptionBevel());
        X->SetColor(FarbeBG);
    };
    for (TdzLabel* L : Others) {
        CopyGround(L);
        // A day total over the planned hours stays red.
        if (!(L == lbTimeTotal && L->font().italic()))
            L->SetFontColor(P->FontColor());
    }
    for (TdzPanel* X : Panels)
        CopyGround(X);

    SetButtonSize(bs);

    // The height is the text height plus 4 plus a tenth of it, the tenth capped at 10: a text of
    // 20 gives 20 + 4 + 2 = 26. With one of the button groups shown, the bar is at least 6 higher
    // than btnPause, so a button of 24 raises it to 30. SetButtonSize has to run before this,
    // because the button's height is read here.
    const int TextH = QFontMetrics(P->font()).height();
    int H = TextH + 4 + std::min(10, int(TextH * 0.1));
    if (ItemBit(0) || ItemBit(9))
        H = std::max(H, btnPause->height() + 6);
    if (height() != H)
        resize(width(), H);
    for (QWidget* W : std::initializer_list<QWidget*>{lbBG, lbBenutzername, lbTasks, lbDocuments, P, lbProzent, lbFortschrittSoll, lbCountdown,
                                                      lbTime, lbMoney, lbTimeTotal, paButtons, paButtons1, paButtons2, paSubprojects})
        if (W->height() != H)
            W->resize(W->width(), H);

    // A new height reserves a new strip.
    if (H != AppBarHEight) {
        // CreateAppbar returns at once while the bar is docked. The old strip therefore has to be
        // given up first, or the screen would keep reserving the old height.
        AppBarHEight = H;
        if (Docked())
            RemoveAppbar();
        CreateAppbar(Configuration ? Configuration->UseAppbarPos : ABE_TOP);
    }

    // Widths come after the fonts because they are measured with them, and the buttons come last
    // because their panels take the bar's final height.
    SetLabelWidth(fname, fsize);
    setWindowOpacity(ConfiguredOpacity(aTransparent, TransparentFaktor));
    RecalcButtonPositions();
    FApplyingFont = Was;
}

void TfrmTimePanel::ApplyConfiguredFont()
{
    if (!Configuration) {
        // No font of the user's: the labels fit their captions.
        for (TdzLabel* L : {lbBG, lbBenutzername, lbTasks, lbDocuments, lbActiveProject, lbProzent, lbFortschrittSoll,
                            lbCountdown, lbTime, lbMoney, lbTimeTotal})
            L->SetAutoSize(true);
        return;
    }
    // A reference and not a copy: SetFont may write a theme's text colour back through it. The
    // button size is limited to 0 to 2 before the cast, so a stored 7 becomes 2 and a stored -1
    // becomes 0.
    TConfiguration& C = *Configuration;
    SetFont(C.TimeWindowFontname, C.TimeWindowFontSize, C.TimeWindowFontBold, C.TimeWindowColor, C.TimeWindowTransparent,
            C.TimeWindowTransparentFaktor, C.UseXPThemes, C.TimeWindowFontColor,
            TdzButtonSize(std::clamp(C.TimeWindowButtonSize, 0, 2)));
}

// An empty font name means that both name and size are taken from the configuration, and the size
// passed in is ignored. RecalcLayout and ApplyWidth call it this way to measure again after a
// caption has changed.
void TfrmTimePanel::SetLabelWidth(const QString& fontname, int fontsize)
{
    if (!Configuration)
        return;
    const QString Name = fontname.isEmpty() ? Configuration->TimeWindowFontname : fontname;
    const int Size = fontname.isEmpty() ? Configuration->TimeWindowFontSize : fontsize;
    auto NameAndSize = [&](TdzLabel* L) {
        QFont F = L->font();
        if (!Name.isEmpty())
            F.setFamily(Name);
        if (Size > 0)
            F.setPointSize(Size);
        if (L->font() != F)
            L->setFont(F);
    };
    auto WholeFont = [](TdzLabel* L, const QFont& F) {
        if (L->font() != F)
            L->setFont(F);
    };
    NameAndSize(lbActiveProject);
    NameAndSize(lbTime);
    NameAndSize(lbTimeTotal);
    for (TdzLabel* L : {lbProzent, lbFortschrittSoll, lbCountdown})
        WholeFont(L, lbActiveProject->font());
    WholeFont(lbMoney, lbTime->font());
    const QString Clock = QStringLiteral("00:00"), Percent = QStringLiteral(" 00%");
    // Typical texts that give each label its smallest width. Without them the bar would change its
    // width with each shorter or longer value.
    const std::pair<TdzLabel*, QString> Samples[] = {
        {lbTime, Clock}, {lbCountdown, Clock}, {lbTimeTotal, Clock}, {lbProzent, Percent}, {lbFortschrittSoll, Percent},
        {lbMoney, FormatSettings.CurrencyString + QStringLiteral(" 99")}};
    for (const auto& [L, Sample] : Samples) {
        // The wider of sample and caption wins, the caption with 8 pixels of air. With a sample of
        // 36, a caption of 20 keeps the label at 36, while one of 40 widens it to 48.
        const int W = std::max(QFontMetrics(L->font()).horizontalAdvance(Sample), L->CalcWidth() + 8);
        if (L->width() != W)
            L->resize(W, L->height());
    }
}

void TfrmTimePanel::RecalcLayout()
{
    RecalcButtonPositions();
    SetLabelWidth(QString(), 0);
    RenderTimepanelData();
    // The render may have written longer captions, so the widths are measured a second time.
    SetLabelWidth(QString(), 0);
}

// Hides and shows the text once a second. The caption itself stays, so the measured width and the
// tray hint do not change with the blinking. The render starts and stops the timer.
void TfrmTimePanel::TimerBlinkTimer() { lbActiveProject->SetShowText(!lbActiveProject->ShowText()); }

void TfrmTimePanel::Initialize()
{
    // The font comes first, since it decides the height. The limit for the top and the strip of a
    // docked bar are calculated from it.
    ApplyConfiguredFont();
    if (!Docked()) {
        const QRect Area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
        // Without a stored position the bar starts centred at the top of the screen. The stored
        // top is limited so that the bar fits above the lower end: on an area 1040 high, a bar of
        // 26 starts at 1014 at the latest. hideEvent writes the two values.
        const int Left = ReadUserParam(PositionSection(), QStringLiteral("Left"), (Area.width() - width()) / 2).toInt();
        const int Top = std::min(ReadUserParam(PositionSection(), QStringLiteral("Top"), 0).toInt(), Area.height() - height());
        move(Left, Top);
    }
    CreateAppbar(Configuration ? Configuration->UseAppbarPos : ABE_TOP);
    RecalcButtonPositions();
    RenderTimepanelData();
    // The docked bar slides in from beyond its edge.
    if (Docked() && isVisible()) {
        // The start lies just outside the docked edge: directly below the strip at the bottom, or
        // one bar height above the screen at the top. TimerSlideIn then runs the animation back to
        // abd.rc.
        move(x(), abd.uEdge == ABE_BOTTOM ? abd.rc.bottom() + 1 : -height());
        TimerSlideIn->start();
    }
}

void TfrmTimePanel::CreateAppbar(int barpos)
{
    // Repeated calls do nothing once the bar is docked, so SetFont and Initialize can both ask for
    // it. Who wants a new strip has to call RemoveAppbar before.
    if (!Configuration || !Configuration->UseAppbar || Docked())
        return;
    if (!RegisterAppBar(this, abd))
        return;
    // A position other than ABE_BOTTOM counts as the top, so an odd value in the configuration
    // still gives a valid edge.
    SetAppBarEdge(this, abd, barpos == ABE_BOTTOM ? ABE_BOTTOM : ABE_TOP);
    AppBarHEight = height();
    // The screen is watched only once, however often the bar is docked. The connection stays after
    // undocking, hence the Docked test inside it.
    if (QScreen* S = screen(); S && !FScreenWatch) {
        FScreenWatch = true;
        connect(S, &QScreen::geometryChanged, this, [this] {
            if (Docked())
                AppBarPosChanged(this, abd);
        });
    }
    // Handles pending events, such as a change of size from docking, before the buttons are
    // centred in the height.
    QCoreApplication::processEvents();
    RecalcButtonPositions();
}

void TfrmTimePanel::RemoveAppbar()
{
    TimerSlideIn->stop();
    UnregisterAppBar(this, abd);
}

// Moves the bar evenly to Target within 150 ms and returns when it is there. From top -26 to 0 it
// stands at -13 after 75 ms. User input waits meanwhile, so a click cannot start a second action
// halfway, but timers still fire. The loop ends a little short of the goal, which is why the exact
// target is set afterwards.
void TfrmTimePanel::AnimateToRect(const QRect& Target)
{
    const QRect From = geometry();
    if (Target != From) {
        constexpr int Duration = 150;
        QElapsedTimer Clock;
        Clock.start();
        for (qint64 T = 0; T < Duration; T = Clock.elapsed()) {
            setGeometry(From.left() - int((From.left() - Target.left()) * T / Duration),
                        From.top() - int((From.top() - Target.top()) * T / Duration),
                        From.width() - int((From.width() - Target.width()) * T / Duration),
                        From.height() - int((From.height() - Target.height()) * T / Duration));
            repaint();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    setGeometry(Target);
}

void TfrmTimePanel::SlideWindowIn()
{
    TimerSlideIn->stop();
    if (Docked())
        AnimateToRect(abd.rc);
}

void TfrmTimePanel::SlideWindowOut()
{
    // A slide in that is still waiting would bring the bar back after it has left.
    TimerSlideIn->stop();
    QRect Target = geometry();
    // A bar at the bottom moves down by its own height, to just below its present place. A bar at
    // the top is first put to y = 0 and then moves up to -height(), so it leaves the screen
    // completely whatever its position was.
    if (abd.uEdge == ABE_BOTTOM) {
        Target.moveTop(Target.bottom() + 1);
    } else {
        move(x(), 0);
        Target = geometry();
        Target.moveTop(-height());
    }
    AnimateToRect(Target);
}

// Asked when the bar is shown, so a change of the module or of the rights takes effect with the
// next show. DROPFILES checks the module again, because it can have been switched off in between.
bool TfrmTimePanel::AcceptsFileDrop() const
{
    return SysConfiguration.ModuleActiveDMS
        && HasRight(QStringLiteral("{A9629BF8-3AEA-477A-A5A3-9D155CEA5080};{D40E1CB3-EF39-447C-AC39-C57903E91F0C}"));
}

namespace {

// One local file among the data is enough to accept a drag. The three drag handlers share this
// test so that the pointer and the drop agree; DROPFILES skips the entries that are not local
// files.
bool HasLocalFile(const QMimeData* Data)
{
    if (!Data || !Data->hasUrls())
        return false;
    for (const QUrl& U : Data->urls())
        if (U.isLocalFile())
            return true;
    return false;
}

} // namespace

void TfrmTimePanel::dragEnterEvent(QDragEnterEvent* Event)
{
    if (HasLocalFile(Event->mimeData()))
        Event->acceptProposedAction();
}

void TfrmTimePanel::dragMoveEvent(QDragMoveEvent* Event)
{
    if (HasLocalFile(Event->mimeData()))
        Event->acceptProposedAction();
}

void TfrmTimePanel::dropEvent(QDropEvent* Event)
{
    if (!HasLocalFile(Event->mimeData()))
        return;
    Event->acceptProposedAction();
    // Qt does not support exceptions leaving an event handler, so a failure ends here. Files added
    // before it stay added, the ones after it are not tried.
    try {
        DROPFILES(Event->mimeData()->urls());
    } catch (const std::exception&) {
        // A failed document store has shown its own message.
    }
}

// Adds the local files to the active project and returns how many were accepted. With the module
// off or without a project in project mode, for example during a pause, it shows a message and
// returns 0.
int TfrmTimePanel::DROPFILES(const QList<QUrl>& Files)
{
    if (!SysConfiguration.ModuleActiveDMS) {
        ShowMessageCentered(QStringLiteral("Bitte aktivieren Sie erst die Dokumentenverwaltung in den Konfigurationseinstellugen."));
        return 0;
    }
    TProjectList* PL = GlobalProjectList;
    TProject* Active = PL && PL->ProjectMode() == TProjectMode::pmProject ? PL->ActiveProject() : nullptr;
    if (!Active) {
        ShowMessageCentered(QStringLiteral("Sie müssen erst ein Projekt aktivieren"));
        return 0;
    }
    activateWindow();
    int Added = 0;
    for (const QUrl& U : Files) {
        // Nothing dropped is run; other than local files nothing is taken.
        if (!U.isLocalFile())
            continue;
        QString Path = U.toLocalFile(), Parameter;
        TDocumentType Type = TDocumentType::dtDatabase;
        // A .desktop file is taken as a link if it can be read and names a target: the target
        // becomes the path and its arguments become the parameter. With an empty target or a
        // failed read, path and type keep their starting values and the file itself is added.
        if (QFileInfo(Path).suffix().toLower() == QLatin1String("desktop")) {
            QString Target, WorkDir, Arguments, Description;
            try {
                if (ReadShellLink(Path, Target, WorkDir, Arguments, Description) && !Target.isEmpty()) {
                    // The link stays a link: its target with the arguments.
                    Path = Target;
                    Parameter = Arguments;
                    Type = TDocumentType::dtLink;
                }
            } catch (const std::exception&) {
                // Not a link after all: the file itself is the document.
            }
        }
        if (Active->AddDocument(Path, Parameter, true, Type))
            ++Added;
    }
    // The project list is refreshed only if something was added and the window is open.
    if (Added > 0)
        if (TProjectManagerIntf* P = PM(); P && P->Window() && P->Window()->isVisible())
            P->DisplayProjects();
    RenderTimepanelData();
    return Added;
}

void TfrmTimePanel::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    // The background spans the bar; a docked bar lays its elements out anew
    // in the strip it was given.
    lbBG->setGeometry(rect());
    if (Docked())
        ApplyWidth();
}

// The order matters here. CtrlJump sees mouse moves first, a press then closes the hint, dragging
// comes next and the edge switch last. Returning true keeps the event from the label, so the press
// that starts a possible drag is passed on.
bool TfrmTimePanel::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::MouseMove) {
        auto* M = static_cast<QMouseEvent*>(Event);
        CtrlJump(M->position().toPoint(), M->modifiers());
    }
    if (Event->type() == QEvent::MouseButtonPress)
        HideHintPopup();
    const bool Draggable = Watched == lbBG || Watched == lbActiveProject || Watched == lbBenutzername || Watched == lbTasks
                           || Watched == lbDocuments || Watched == lbTime || Watched == lbTimeTotal || Watched == lbMoney;
    if (Draggable && (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseMove
                      || Event->type() == QEvent::MouseButtonRelease)) {
        // A press on a docked bar bypasses the drag code and stays available for the edge switch
        // below.
        const bool DockedEdgeClick = Event->type() == QEvent::MouseButtonPress && Docked();
        if (!DockedEdgeClick && BarMouseEvent(Event))
            return true;
    }
    if (Event->type() == QEvent::MouseButtonPress && (Watched == lbBenutzername || Watched == lbActiveProject)) {
        auto* M = static_cast<QMouseEvent*>(Event);
        // The first 20 pixels of the label change the edge, top to bottom and back. The new edge
        // also goes into the configuration, so that a later docking uses the same one.
        if (Docked() && M->button() == Qt::LeftButton && M->position().x() <= 20) {
            const int Edge = abd.uEdge == ABE_TOP ? ABE_BOTTOM : ABE_TOP;
            if (Configuration)
                Configuration->UseAppbarPos = Edge;
            SetAppBarEdge(this, abd, Edge);
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TfrmTimePanel::CtrlJump(const QPoint& Pos, Qt::KeyboardModifiers Modifiers)
{
    // Ctrl has to be the only modifier, the pointer must really have moved, and no earlier jump
    // may be waiting for its return. The last test limits the bar to one jump in three seconds;
    // without it the bar would jump again at the next mouse move.
    if (Modifiers == Qt::ControlModifier && Configuration
        && (Configuration->AutoHide || Configuration->TimeWindowTransparent) && !TimerJumpback->isActive()
        && Pos != MouseMovePoint) {
        if (Docked()) {
            const int Edge = abd.uEdge == ABE_TOP ? ABE_BOTTOM : ABE_TOP;
            Configuration->UseAppbarPos = Edge;
            SetAppBarEdge(this, abd, Edge);
        } else {
            // The free bar remembers its top and goes to the upper edge, or to the lower one if it
            // is already at 0. On an area 1040 high, a bar of 26 lands at 1040 - 26 + 2 = 1016.
            JumpbackTop = y();
            const QRect Area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
            move(x(), y() != 0 ? 0 : Area.height() - height() + 2);
        }
        TimerJumpback->start();
    }
    MouseMovePoint = Pos;
}

void TfrmTimePanel::TimerJumpbackTimer()
{
    TimerJumpback->stop();
    // A docked bar returns by switching the edge a second time, a free one by taking the
    // remembered top. Its x is left as it is, since the jump did not change it.
    if (Docked()) {
        const int Edge = abd.uEdge == ABE_TOP ? ABE_BOTTOM : ABE_TOP;
        if (Configuration)
            Configuration->UseAppbarPos = Edge;
        SetAppBarEdge(this, abd, Edge);
    } else {
        move(x(), JumpbackTop);
    }
}

void TfrmTimePanel::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    ApplyHotkeyTexts();
    setAcceptDrops(AcceptsFileDrop());
    // Each show begins with the quick rhythm again, so that the values appear soon after the bar
    // does.
    StartUpRefreshCounter = 0;
    TimerTime->setInterval(100);
    Initialize();
    // Comes after Initialize, because a right-aligned or centred place needs the width that the
    // render has just given the bar.
    ApplyDockPosition();
    TimerStayOnTop->start();
    TimerTime->start();
    // After the show's map request: a window manager ignores the request
    // for a window it does not manage yet.
    QTimer::singleShot(0, this, [this] { ShowOnAllDesktops(this); });
}

// Gives the left edge for a bar of width W. The width is a parameter because ApplyWidth asks
// before it resizes. On a screen from 0 to 1919 a bar of 400 gets 759 in the centre and 1519 at
// the right; one wider than the screen starts at its left edge. Without AutoCenter or a dock mode
// the bar stays where it is.
int TfrmTimePanel::DockModeLeft(int W) const
{
    const QRect Area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    if (!Configuration || !Configuration->AutoCenter)
        return x();
    switch (Configuration->TimeWindowDockmode) {
    case TKLDockmode::dmLeft: return Area.left();
    case TKLDockmode::dmCenter: return (Area.left() + Area.right() - W) / 2;
    case TKLDockmode::dmRight: return std::max(Area.left(), Area.right() - W);
    default: return x();
    }
}

void TfrmTimePanel::ApplyDockPosition()
{
    if (!Docked() && DockModeLeft(width()) != x())
        move(DockModeLeft(width()), y());
}

// Derives the dock mode from where the user has dragged the bar: within 10 pixels of the left or
// right edge, or with its middle within 20 pixels of the screen's middle. The left is tested
// first, so a bar that nearly fills the screen counts as left. DockModeLeft later keeps the bar at
// that place when its width changes.
void TfrmTimePanel::RecordDockMode()
{
    if (!Configuration || Docked())
        return;
    const QRect Area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const QRect R = geometry();
    TKLDockmode Mode = TKLDockmode::dmNone;
    if (R.left() - Area.left() <= 10)
        Mode = TKLDockmode::dmLeft;
    else if (Area.right() - R.right() <= 10)
        Mode = TKLDockmode::dmRight;
    else if (std::abs(R.center().x() - Area.center().x()) <= 20)
        Mode = TKLDockmode::dmCenter;
    Configuration->TimeWindowDockmode = Mode;
}

// Lets the user drag the free bar by its labels. A press only notes the start; the first real
// movement begins the drag. True means that the event is used up and the label does not get it.
bool TfrmTimePanel::BarMouseEvent(QEvent* Event)
{
    auto* M = static_cast<QMouseEvent*>(Event);
    const QPoint At = M->globalPosition().toPoint();
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
        FBarPressed = M->button() == Qt::LeftButton && !Docked();
        FBarDragging = FBarMoving = false;
        FBarPressAt = At;
        FBarDragOffset = At - pos();
        return false;
    case QEvent::MouseMove: {
        // A move without the left button means that the drag is over. After a move by the window
        // system the release may not arrive here, so the flags are cleared at this point too.
        if (!(M->buttons() & Qt::LeftButton)) {
            FBarPressed = FBarDragging = FBarMoving = false;
            return false;
        }
        // The move begins with the first step of the pointer, so that a
        // double click still reaches the labels.
        const bool Begins = FBarPressed && At != FBarPressAt;
        if (!Begins && !FBarDragging)
            return false;
        // Set before the move, because moveEvent can run inside it and records the dock mode only
        // while this is set.
        FBarMoving = true;
        move(At - FBarDragOffset);
        if (Begins) {
            // The window system is asked to carry out the move. If it refuses, or there is no
            // window handle, FBarDragging becomes true and each further mouse move shifts the bar
            // here by hand.
            FBarPressed = false;
            QWindow* W = windowHandle();
            FBarDragging = !(W && W->startSystemMove());
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        // The release is kept from the label only after a drag by hand. After a plain click the
        // label gets it as usual.
        const bool Dragged = FBarDragging;
        FBarPressed = FBarDragging = FBarMoving = false;
        return Dragged;
    }
    default: return false;
    }
}

void TfrmTimePanel::moveEvent(QMoveEvent* Event)
{
    QWidget::moveEvent(Event);
    // While the user drags the free bar the place says where it belongs.
    if (FBarMoving)
        RecordDockMode();
}

// Keeps the first wording of each tooltip or menu text that names a hotkey and puts it back before
// the texts are converted again. Otherwise a second pass would work on the result of the first and
// could not find the places to replace. Texts without "Win+" or "#9" are left alone.
void TfrmTimePanel::ApplyHotkeyTexts()
{
    static const char* const Written = "klHotkeyText";
    for (QObject* O : findChildren<QObject*>()) {
        auto* W = qobject_cast<QWidget*>(O);
        auto* A = qobject_cast<QAction*>(O);
        if (!W && !A)
            continue;
        const QVariant Original = O->property(Written);
        QString Text = W ? W->toolTip() : A->text();
        if (Original.isValid())
            Text = Original.toString();
        else if (Text.contains(QStringLiteral("Win+"), Qt::CaseInsensitive) || Text.contains(QStringLiteral("#9")))
            O->setProperty(Written, Text);
        else
            continue;
        if (W)
            W->setToolTip(Text);
        else
            A->setText(Text);
    }
    // The qualification is needed: inside the class the plain name would find this member and call
    // it endlessly.
    kl::ApplyHotkeyTexts(this);
}

void TfrmTimePanel::keyReleaseEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_F1) {
        if (THookHelpSystem* Help = HookHelpSystem())
            Help->HelpTopic(QStringLiteral("timepanel.htm"));
        return;
    }
    if (Event->key() == Qt::Key_T && (Event->modifiers() & Qt::ControlModifier)) {
        if (CommandVerbActions.LateEntry)
            CommandVerbActions.LateEntry();
        return;
    }
    QWidget::keyReleaseEvent(Event);
}

void TfrmTimePanel::changeEvent(QEvent* Event)
{
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::ActivationChange && isActiveWindow())
        BringToolwindowsToFrontNoActivate();
    // A new visual style: the look again, and the project text repainted.
    if ((Event->type() == QEvent::StyleChange || Event->type() == QEvent::ThemeChange) && !FApplyingFont && Configuration) {
        ApplyConfiguredFont();
        const QString Text = lbActiveProject->Caption();
        lbActiveProject->SetCaption(QString());
        lbActiveProject->SetCaption(Text);
    }
}

void TfrmTimePanel::hideEvent(QHideEvent* Event)
{
    // A docked bar's place is its edge, not a position.
    if (!Docked()) {
        // The same section and keys that Initialize reads, so the free bar reappears where it was
        // hidden.
        WriteUserParam(PositionSection(), QStringLiteral("Left"), x());
        WriteUserParam(PositionSection(), QStringLiteral("Top"), y());
    }
    QWidget::hideEvent(Event);
}

void TfrmTimePanel::closeEvent(QCloseEvent* Event)
{
    TimerBlink->stop();
    TimerTime->stop();
    QWidget::closeEvent(Event);
}

void TfrmTimePanel::TimerTimeTimer()
{
    // Comes before the early returns, so it runs at each tick, also during standby or a
    // synchronisation.
    if (GlobalProjectList)
        GlobalProjectList->NoteClock();
    TfrmMainKL* M = FMain;
    const bool Syncing = M && M->Messaging->Window.SyncRunning && M->Messaging->Window.SyncRunning();
    if (M && M->Messaging->StandbyActive)
        SetText(lbActiveProject, QStringLiteral(">> Ruhezustand erkannt <<"));
    else if (Syncing)
        SetText(lbActiveProject, QStringLiteral(">> Synchronisation läuft <<"));
    // In these states the tick ends without a render, and the standby or synchronisation text
    // stays on the bar. The timer keeps running, so the normal display returns by itself as soon
    // as the state is over.
    if (!M || M->Messaging->ProgramClosing || !MainConnection || !GlobalProjectList || CurrentUserNr.isEmpty()
        || M->Messaging->StandbyActive || Syncing || M->StartupInProgress || M->ModalDialogOpen || IsModalFormShowing())
        return;
    // The first five ticks count up from 0 at 100 ms; the sixth finds 5 and changes to two
    // seconds. Each of them also renders.
    if (StartUpRefreshCounter < 5)
        ++StartUpRefreshCounter;
    else
        TimerTime->setInterval(2000);
    // The render can open the midnight question, and its dialog handles events. With the timer
    // stopped, no second render starts inside the first. It is started again afterwards unless the
    // program is closing.
    TimerTime->stop();
    RenderTimepanelData();
    if (!M->Messaging->ProgramClosing)
        TimerTime->start();
}

void TfrmTimePanel::MidnightCheck(int /*Total*/)
{
    // Asked at the first render of a new day while the running stamp began
    // on an earlier day, whatever the day total and however late the render.
    TProjectList* PL = GlobalProjectList;
    TProject* P = PL->ActiveProject();
    const TDateTime Today = Date();
    if (!P || PL->ProjectMode() != TProjectMode::pmProject || P->TimeActivated == 0 || Today <= Mitternachtsstempelcheck
        || DateOf(P->TimeActivated) >= Today)
        return;
    // The day is noted before the question is asked. A render during the open dialog then finds
    // the day as already asked, and a No is not followed by the same question at the next tick.
    Mitternachtsstempelcheck = Today;
    const QString Content = Format(QStringLiteral("Es ist jetzt %s Uhr und ein neuer Tag bricht an.\r\n\r\nWollen Sie die laufende Zeitmessung jetzt zwischenstempeln, damit die erfassten Zeiten korrekt auf den neuen Tag verbucht werden?"),
                                   TimeToStr(Now()));
    if (!AskYesNo(Content, QStringLiteral("Der Stempel kommt um Mitternacht"),
                  QStringLiteral("{931147E6-44B3-44ED-B583-29C1D6A21C81}"), 0, nullptr, 15))
        return;
    // The project can be changed or stopped while the dialog is open. The answer was given for P,
    // so it is dropped if P is no longer running.
    if (PL->ActiveProject() != P)
        return;
    // The stamp ends at midnight, the new one begins there.
    const QString Todo = PL->ActiveTodo_Nr();
    PL->FinishActiveProject(Today);
    if (!Todo.isEmpty())
        PL->SetActiveTodo_Nr(Todo);
    if (PL->ActiveProject() != P)
        PL->SetActiveProject(P);
    // The restarted project begins at the time of the answer, for example 00:07. Its start is
    // moved back to 00:00 in the open stamp, in the user's project record and in memory. The three
    // have to agree, or the seven minutes after midnight would be missing in one of them.
    if (PL->ActiveProject() == P && P->TimeActivated > Today) {
        const QString From = SQLDateTime(Today);
        ExecSQL(QStringLiteral("update times set fromtime = ") + From
                    + QStringLiteral(", lastchange = :utcnow where user_nr = ? and project_nr = ? and tilltime is null and storniert is null"),
                false, nullptr, nullptr, {PL->User_Nr(), P->Project_Nr});
        StampsChanged();
        ExecSQL(QStringLiteral("update userprojects set timeactivated = ") + From + QStringLiteral(", laststarted = ") + From
                    + QStringLiteral(", lastchange = :utcnow where user_nr = ? and project_nr = ? and storniert is null"),
                false, nullptr, nullptr, {PL->User_Nr(), P->Project_Nr});
        P->TimeActivated = Today;
    }
}

// Brings the bar up to date with the project list. The order counts: the day total is stored
// before the running time uses it, the texts are written before ApplyWidth measures them, and the
// tray hint takes the project text before a reminder can replace it.
void TfrmTimePanel::RenderTimepanelData()
{
    try {
        TProjectList* PL = GlobalProjectList;
        if (!PL || !Configuration)
            return;
        // User.
        const QString User = PL->Username().isEmpty() ? QString() : QStringLiteral(" ") + PL->Username() + QStringLiteral("  ");
        SetText(lbBenutzername, User);
        lbBenutzername->setVisible(!User.isEmpty() && ItemBit(6));

        // Day total: the engine keeps it until a stamp changes, so that a
        // late entry or an edit shows at the next render.
        const TDateTime Today = Date();
        PL->MinutesDayGesamt = PL->GesamtSummeTag();
        TProject* Active = PL->ActiveProject();
        const bool Running = Active && PL->ProjectMode() == TProjectMode::pmProject;
        const int Stamp = StampMinutes();
        // The stored total lacks the running stamp, so it is added, except for a project whose
        // account mode is klamNone. 200 stored minutes and a stamp of 15 give 215.
        const int Total = PL->MinutesDayGesamt + (Active && Active->Accountmode != klamNone ? Stamp : 0);
        const QString TotalText = FormatMinutes(Total);
        if (TotalText != lbTimeTotal->Caption()) {
            LastCalcDateGesamtSummeTag = Today;
            lbTimeTotal->SetCaption(TotalText);
            // Plans of less than one hour a day are not checked. With 8 hours, a total of 480
            // minutes is still normal and 481 turns red and italic. The italic also serves as a
            // mark: SetFont reads it to leave the red in place.
            const bool Over = PL->UserHoursPerDay >= 1 && Total / 60.0 > PL->UserHoursPerDay;
            lbTimeTotal->SetFontColor(Over ? 255 : FontColor);
            SetItalic(lbTimeTotal, Over);
            lbBenutzernameMouseEnter(nullptr);
        }
        lbTimeTotal->setVisible(!TotalText.isEmpty() && ItemBit(10));

        MidnightCheck(Total);
        // The midnight question may have finished and restarted the project, so the pointer is
        // read again.
        Active = PL->ActiveProject();

        const QList<QWidget*> Hidden{lbTime, lbProzent, lbMoney, lbCountdown, lbTasks, lbDocuments, lbFortschrittSoll, paSubprojects};
        if (Running && Active) {
            SetText(lbTasks, QStringLiteral(" %1 ").arg(Active->TodosOpen));
            // The open tasks belong to the task module and to those who may see tasks.
            lbTasks->setVisible(SysConfiguration.ModuleActiveTodo && ItemBit(7)
                                && HasRight(QLatin1String(TodoWindowRights)));
            QString Docs = QStringLiteral(" %1").arg(Active->DocumentCount);
            // The second number combines the documents of the main project and of the client. 3
            // own documents, 1 of the main project and 1 of the client show as " 3 / 2 "; without
            // the last two it is just " 3 ".
            const int Others = Active->DocumentCountMain + Active->DocumentCountClient;
            if (Others > 0)
                Docs += QStringLiteral(" / %1").arg(Others);
            SetText(lbDocuments, Docs + QStringLiteral(" "));
            // The documents belong to the document module and to those who may see them.
            lbDocuments->setVisible(SysConfiguration.ModuleActiveDMS && ItemBit(8)
                                    && (Active->DocumentCount > 0 || Others > 0)
                                    && HasRight(QStringLiteral("{79DD45DE-D874-42AB-A79B-6DBAC60FBFCA};"
                                                               "{D40E1CB3-EF39-447C-AC39-C57903E91F0C};"
                                                               "{A9629BF8-3AEA-477A-A5A3-9D155CEA5080}")));
            // Also brings the name back after a status or reminder text. Since those texts change
            // colour or weight too, both are reset together with the caption.
            if (lbActiveProject->Caption() != Active->FullProjectname()) {
                lbActiveProject->SetCaption(Active->FullProjectname());
                lbActiveProject->SetFontColor(FontColor);
                SetBold(lbActiveProject, Configuration->TimeWindowFontBold);
            }
            lbActiveProject->setVisible(true);
            if (Active->TimeActivated != 0) {
                // Starts with the seconds of the running stamp and adds the stored minutes that
                // the display mode calls for; without a matching mode the stamp stands alone. A
                // stamp of 630 seconds and 50 minutes earlier today give 630 + 3000 = 3630
                // seconds, shown as 60 minutes.
                int Secs = int(qint64((Now() - Active->TimeActivated) * 86400.0 + 0.5));
                switch (Configuration->DisplayMode) {
                case dmProjektTagesSumme: Secs += Active->MinutesDay * 60; break;
                case dmTeilprojekt: Secs += Active->MinutesNeeded * 60; break;
                case dmProjektsumme: Secs += PL->ProjektSumme(Active->Parent_Project_Nr, true) * 60; break;
                case dmGesamtTagessumme: Secs += PL->MinutesDayGesamt * 60; break;
                default: break;
                }
                const QString T = FormatMinutes(Secs / 60);
                if (T != lbTime->Caption()) {
                    lbTime->SetCaption(T);
                    Active->SetMinutesString(FormatMinutes(Active->MinutesNeeded + Stamp));
                    lbBenutzernameMouseEnter(nullptr);
                }
                if (Active->MinutesEstimated() < 1) {
                    SetText(lbCountdown, QString());
                } else {
                    // A main project is measured by the sum over its project number, another one
                    // by its own minutes. With an estimate of 120, 90 used minutes and a stamp of
                    // 15 leave 15. The value drops below zero once the estimate is used up.
                    const int Used = (Active->IsMainproject() ? PL->ProjektSumme(Active->Project_Nr, true) : Active->MinutesNeeded) + Stamp;
                    SetText(lbCountdown, FormatMinutes(Active->MinutesEstimated() - Used));
                    lbCountdown->setToolTip(Format(QStringLiteral("Sie haben noch %s Stunden Ihrer Zeitschätzung übrig"), lbCountdown->Caption()));
                }
            }
            lbTime->setVisible(!lbTime->Caption().isEmpty() && ItemBit(1));
            lbCountdown->setVisible(!lbCountdown->Caption().isEmpty() && ItemBit(5));
            SetText(lbProzent, Active->Progress() > 0 ? QStringLiteral("%1%").arg(Active->Progress()) : QString());
            lbProzent->setVisible(!lbProzent->Caption().isEmpty() && ItemBit(2));
            if (Active->MinutesEstimated() < 1) {
                SetText(lbFortschrittSoll, QString());
            } else {
                // The branch is reached only with an estimate of at least one minute, so the
                // division is never by zero. The result is cut, not rounded: 105 of 120 minutes
                // are 87.5 and show as 87%.
                SetText(lbFortschrittSoll, QStringLiteral("%1%").arg(int((Active->MinutesNeeded + Stamp) * 100.0 / Active->MinutesEstimated())));
                lbFortschrittSoll->setToolTip(Format(QStringLiteral("Sie haben bisher %s Ihrer Zeitschätzung verbraucht"), lbFortschrittSoll->Caption()));
            }
            lbFortschrittSoll->setVisible(!lbFortschrittSoll->Caption().isEmpty() && ItemBit(3));
            // The costs of the running project, whole currency units.
            QString Money;
            if (Active->Accountmode == klamInternalAndExternal) {
                int Minutes = 0;
                switch (Configuration->DisplayMode) {
                case dmSession: Minutes = Stamp; break;
                case dmProjektTagesSumme: Minutes = Active->MinutesDay + Stamp; break;
                case dmProjektsumme: Minutes = Active->MinutesNeeded + Stamp; break;
                default: break;
                }
                const Currency Amount = PL->BerechneKosten(Minutes, Active->BillingUnit, Active->PricePerBillingUnit, false,
                                                           Active->GetPriceFrom, PL->UserPricePerBillingUnit,
                                                           PL->UserBillingUnit, PL->UserAbrechnungsfaktor,
                                                           Active->Parent_Project_Nr, rmmOff);
                // Rounded before the test, so that an amount of 0.4 gives no text at all instead
                // of a zero, while 0.6 shows as 1.
                const double Rounded = std::round(Amount.ToDouble());
                if (Rounded != 0)
                    Money = Format(QStringLiteral("%.0m"), Rounded);
            }
            SetText(lbMoney, Money);
            lbMoney->setVisible(!Money.isEmpty() && ItemBit(4) && HasRight(QStringLiteral("{084168FD-9BE3-4138-B8CF-E8C984B9F658}")));
            paSubprojects->setVisible(lbTime->isVisibleTo(this));
        } else {
            QString Text;
            if (PL->ProjectMode() == TProjectMode::pmProject) {
                Text = QStringLiteral(">> kein Projekt <<");
            } else {
                lbTime->SetCaption(QString());
                Text = QStringLiteral(">> PAUSE <<");
                if (PL->ActiveProjectOnHold())
                    Text += QStringLiteral(" [") + PL->ActiveProjectOnHold()->FullProjectname() + QStringLiteral("]");
            }
            SetText(lbActiveProject, Text);
            lbActiveProject->SetFontColor(FontColor);
            SetBold(lbActiveProject, true);
            lbActiveProject->setVisible(true);
            for (QWidget* W : Hidden)
                W->setVisible(false);
            if (PL->ProjectMode() == TProjectMode::pmProject && !lbTime->Caption().trimmed().isEmpty())
                lbTime->SetCaption(QStringLiteral(" "));
        }
        paButtons->setVisible(ItemBit(0));
        // The favourites list changes while the bar runs.
        if (btnFavoriten->isVisibleTo(paButtons1) != FavoritesButtonWanted()
            || btnBack->isVisibleTo(paButtons1) != ButtonBit(4)
            || btnHotkeyProjects->isVisibleTo(paButtons1) != ButtonBit(5) || ExtendedButtonsChanged())
            RecalcButtonPositions();
        // Without the project manager's menus the two buttons stay disabled;
        // the window about to be built has them.
        btnBack->setEnabled(RecentProjectsMenu(PM()) != nullptr || ProjectmanagerPending());
        btnHotkeyProjects->setEnabled(HotkeyProjectsMenu(PM()) != nullptr || ProjectmanagerPending());
        // As their commands: disabled while nothing stands behind them.
        btnAuswertung->setEnabled(ActionEnabled(QStringLiteral("acAktionStatistik")));
        btnClientManager->setEnabled(ActionEnabled(QStringLiteral("acShowClientManager")));
        paButtons1->setVisible(ItemBit(0)
                               && (btnBack->isVisibleTo(paButtons1) || btnHotkeyProjects->isVisibleTo(paButtons1)
                                   || btnFavoriten->isVisibleTo(paButtons1)));
        paButtons2->setVisible(ItemBit(9)
                               && (btnFind->isVisibleTo(paButtons2) || btnAuswertung->isVisibleTo(paButtons2)
                                   || btnProjektManager->isVisibleTo(paButtons2) || btnClientManager->isVisibleTo(paButtons2)));

        // The tray icon's hint.
        if (QSystemTrayIcon* Tray = PM() && PM()->Window() ? PM()->Window()->findChild<QSystemTrayIcon*>(QStringLiteral("TrayIcon")) : nullptr) {
            // Built from the labels written above: program title, project text, subject of the
            // active task, time. An empty or blank part is left out together with its dash.
            QString Hint = ProgramTitle + QStringLiteral(": ") + lbActiveProject->Caption();
            if (!PL->ActiveTodoSubject.trimmed().isEmpty())
                Hint += QStringLiteral(" - ") + PL->ActiveTodoSubject;
            if (!lbTime->Caption().trimmed().isEmpty())
                Hint += QStringLiteral(" - ") + lbTime->Caption();
            if (Tray->toolTip() != Hint)
                Tray->setToolTip(Hint);
        }

        // Hourly reminder.
        const TDateTime N = Now();
        if (MinuteOf(N) == 0 && SecondOf(N) == 0 && Configuration->ProjectReminder && PL->ProjectMode() == TProjectMode::pmProject)
            BlinkCounter = 0;
        // Counts one step per render. At 2, 4, 6, 8 and 10 the reminder replaces the project text;
        // in the renders between, the name comes back through the caption test above. At 11 the
        // next render sets the counter to -1 and the reminder is over.
        if (BlinkCounter >= 0 && BlinkCounter <= 10) {
            ++BlinkCounter;
            if (BlinkCounter % 2 == 0)
                SetText(lbActiveProject, QStringLiteral(">> Projekt noch aktiv ?? <<"));
        } else if (BlinkCounter > 10) {
            BlinkCounter = -1;
        }
        // Every ten minutes, for a quarter of a minute, while nothing runs.
        if (MinuteOf(N) % 10 == 0 && SecondOf(N) < 15 && SecondOf(N) % 2 == 0 && !PL->ActiveProject()
            && Configuration->ProjectReminder && PL->ProjectMode() == TProjectMode::pmProject)
            SetText(lbActiveProject, QStringLiteral(">> Bitte aktivieren sie ein Projekt <<"));

        ApplyWidth();

        // Buttons.
        btnGoHome->SetEnabled(true);
        // Every mode other than pmProject counts as a pause here. Stop and pause stay enabled in
        // it, so that the user can also leave it with these buttons.
        const bool InPause = PL->ProjectMode() != TProjectMode::pmProject;
        btnStop->SetEnabled((Running && PL->ActiveProject() && PL->ActiveProject()->State() != psFinished) || InPause);
        btnPause->SetEnabled(Running || InPause);
        btnStart->SetEnabled(PL->Count() > 0);
        btnEmailreport->SetEnabled(Running);

        const bool Blink = InPause || (PL->ActiveProject() && PL->ActiveProject()->Blinking);
        // Started only when it is not running yet, because starting an active timer begins its
        // second anew and frequent renders would hold up the blinking.
        if (Blink && !TimerBlink->isActive())
            TimerBlink->start();
        else if (!Blink && TimerBlink->isActive()) {
            TimerBlink->stop();
            // The timer may have stopped while the text was hidden, so it is switched on again.
            lbActiveProject->SetShowText(true);
        }
    } catch (...) {
        // The bar keeps what it showed; the next tick tries again.
    }
}

// Fits the bar to the captions just written and places its elements. A free bar changes its width,
// while a docked one keeps its strip and only shares it out anew.
void TfrmTimePanel::ApplyWidth()
{
    const QRect Area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    SetLabelWidth(QString(), 0);
    for (TdzLabel* L : {lbBenutzername, lbTasks, lbDocuments}) {
        const QFontMetrics FM(L->font());
        // At least as wide as "00:00", plus 8 pixels of air, so that a change from one to two
        // digits does not shift the neighbours.
        const int LW = std::max(FM.horizontalAdvance(QStringLiteral("00:00")), FM.horizontalAdvance(L->Caption())) + 8;
        if (L->width() != LW)
            L->resize(LW, L->height());
    }
    // Right-aligned elements from the right edge, the others from the left.
    int W = QFontMetrics(lbActiveProject->font()).horizontalAdvance(lbActiveProject->Caption()) + 26;
    const QList<QWidget*> LeftItems{paButtons, paButtons1, paButtons2, lbBenutzername, lbTasks, lbDocuments};
    const QList<QWidget*> RightItems{lbTimeTotal, lbMoney, lbTime, lbCountdown, lbFortschrittSoll, lbProzent, paSubprojects};
    for (QWidget* X : LeftItems + RightItems)
        if (X->isVisibleTo(this))
            W += X->width() + 4;
    W = std::min(W, Area.width());
    // A docked bar keeps the strip it reserved.
    if (Docked()) {
        // Not while a slide in is waiting, since the animation sets the size itself. The resize
        // calls this method again through resizeEvent; the sizes then agree and it goes no deeper.
        if (geometry() != abd.rc && !TimerSlideIn->isActive() && abd.rc.isValid() && geometry().size() != abd.rc.size())
            resize(abd.rc.size());
    } else if (W != width()) {
        // The new left edge keeps the bar at its side or centre and then inside the screen. On a
        // screen 1920 wide, a bar at 1600 that grows to 400 moves to 1520.
        int Left = DockModeLeft(W);
        Left = std::max(Area.left(), std::min(Left, Area.right() + 1 - W));
        setGeometry(Left, y(), W, height());
        RecalcButtonPositions();
    }
    // The elements are placed anew only when the bar or what it shows changed.
    QList<int> PlacedFor{width(), height()};
    for (QWidget* X : LeftItems + RightItems)
        PlacedFor << (X->isVisibleTo(this) ? X->width() : -1);
    if (width() != OldWidth || PlacedFor != FPlacedFor) {
        int L = 0;
        for (QWidget* X : LeftItems)
            if (X->isVisibleTo(this)) {
                X->setGeometry(L, 0, X->width(), height());
                L += X->width();
            }
        int R = width();
        for (QWidget* X : RightItems)
            if (X->isVisibleTo(this)) {
                R -= X->width();
                X->setGeometry(R, 0, X->width(), height());
            }
        // The project text takes what the two sides leave. In a bar of 600 with 150 at the left
        // and 200 at the right it starts at 150 and is 250 wide. If the sides overlap, its width
        // is 0 instead of negative.
        lbActiveProject->setGeometry(L, 0, std::max(0, R - L), height());
        lbBG->setGeometry(0, 0, width(), height());
        // The background spans the whole bar and would cover the other elements if it were not at
        // the bottom.
        lbBG->lower();
        for (QLabel* Img : {imgSubprojects, imgSubprojects_h})
            Img->move((paSubprojects->width() - Img->width()) / 2, (paSubprojects->height() - Img->height()) / 2);
        OldWidth = width();
        FPlacedFor = PlacedFor;
    }
    // On the screen-wide docked bar the project text stands in the middle of the screen.
    const int Offset = Configuration && Configuration->UseAppbar && Docked()
        ? (lbActiveProject->x() - (width() - lbActiveProject->width() - lbActiveProject->x())) / 2
        : 0;
    lbActiveProject->SetOffset(Offset);
}

// Like the pause and stop buttons, it renders right after the command, so that the bar does not
// show the old state until the next tick.
void TfrmTimePanel::btnGoHomeClick()
{
    if (TProjectManagerIntf* P = PM())
        P->acAktionGehtExecute();
    RenderTimepanelData();
}

void TfrmTimePanel::btnPauseClick()
{
    if (TProjectManagerIntf* P = PM())
        P->acAktionPauseExecute(false);
    RenderTimepanelData();
}

void TfrmTimePanel::btnStopClick()
{
    if (TProjectManagerIntf* P = PM())
        P->acProjektDeaktivierenExecute();
    RenderTimepanelData();
}

void TfrmTimePanel::btnBackClick() { PopupBelowTimebar(RecentProjectsMenu(PM()), WorkAreaBottomRight()); }

void TfrmTimePanel::btnHotkeyProjectsClick() { PopupBelowTimebar(HotkeyProjectsMenu(PM()), WorkAreaBottomRight()); }

void TfrmTimePanel::btnFavoritenClick()
{
    if (FMain && FMain->frmFavorites)
        FMain->frmFavorites->OpenPopupmenu(btnFavoriten);
}

void TfrmTimePanel::btnFindClick() { ExecuteAction(QStringLiteral("acQuickfilter")); }

void TfrmTimePanel::btnAuswertungClick() { ExecuteAction(QStringLiteral("acAktionStatistik")); }

void TfrmTimePanel::btnProjektManagerClick()
{
    // Tested before BeginWait, so that the early return does not leave the wait state without its
    // EndWait.
    TProjectManagerIntf* P = PM();
    if (!P)
        return;
    BeginWait();
    P->miShowProjektManagerClick(false);
    EndWait();
}

void TfrmTimePanel::btnEmailreportClick()
{
    if (pmEmailreportPopup())
        pmEmailreport->popup(ScreenPoint(btnEmailreport, QPoint(0, btnEmailreport->height())));
}

void TfrmTimePanel::btnClientManagerClick()
{
    BeginWait();
    ExecuteAction(QStringLiteral("acShowClientManager"));
    EndWait();
}

bool TfrmTimePanel::pmStartPopup()
{
    TProjectList* PL = GlobalProjectList;
    if (!PL)
        return false;
    // With no project marked for the menu the user gets an explanation instead of an empty menu,
    // and the project manager is not asked at all.
    if (PL->MenuItemsCount() == 0) {
        ShowInfoMessage(QStringLiteral("Sie haben noch keine Projekte für den Menüzugriff aktiviert. Bitte setzen Sie die Option \"Projekthäkchen anzeigen\" im Projektmanager und setzen dann in der Projektliste bei allen Projekten einen Haken die Sie im Menüzugriff sehen wollen."),
                        QStringLiteral("Keine Menüzugriffsprojekte"));
        return false;
    }
    // The project manager fills the bar's own menu, so the start menu has the same entries as the
    // tray menu. Its answer is passed on, and false keeps the menu closed.
    TProjectManagerIntf* Manager = PM();
    return Manager && Manager->pmTraybarPopup(pmStart);
}

QPoint TfrmTimePanel::ScreenPoint(const QWidget* Control, const QPoint& P) const
{
    // From the bar's own geometry: a window manager may carry out a move of
    // the bar without the platform window hearing of it, and mapToGlobal
    // would then open the menus at the old place (the screen's left edge).
    return geometry().topLeft() + (Control == this ? P : Control->mapTo(this, P));
}

void TfrmTimePanel::btnStartClick()
{
    // The program is brought to the front and the resulting events are handled before the menu
    // opens, since the bar itself is shown without being activated.
    ForceAppForeground();
    QCoreApplication::processEvents();
    if (pmStartPopup())
        pmStart->popup(ScreenPoint(this, QPoint(0, height())));
}

bool TfrmTimePanel::pmSubprojectsPopup()
{
    TProjectList* PL = GlobalProjectList;
    TProject* Active = PL ? PL->ActiveProject() : nullptr;
    if (IsModalFormShowing() || !PL || CurrentUserNr.isEmpty() || !Active)
        return false;
    // Clearing deletes the actions the menu owns, and their connections with them. The list can
    // therefore be rebuilt at each opening without old handlers adding up.
    pmSubprojects->clear();
    QAction* Head = pmSubprojects->addAction(QStringLiteral("Unterprojekte des Hauptprojekts"));
    Head->setEnabled(false);
    QFont F = Head->font();
    F.setBold(true);
    Head->setFont(F);
    pmSubprojects->addSeparator();
    // Selects the projects with the same parent as the active one, limited to those this user has
    // marked for the menu. The two numbers are passed as parameters and not built into the text.
    auto D = OpenSQL(QStringLiteral("select project_nr from projects where timeaccount <> 0 and parent_project_nr = ? and (state = 0) and project_nr in (select project_nr from userprojects where user_nr = ? and MenuItem <> 0 and storniert is null) order by subprojectorder,") + SQLNameOrder("projectname"),
                     false, nullptr, {Active->Parent_Project_Nr, PL->User_Nr()});
    int N = 0;
    TProjectManagerIntf* Manager = PM();
    for (; D && !D->Eof(); D->Next()) {
        TProject* P = PL->FindByNr(D->FieldByName(QStringLiteral("project_nr"))->AsString());
        // The active project and those missing from the loaded list are left out. The number is
        // raised only after this test, so three rows with the active project in the middle are
        // numbered 1 and 2.
        if (!P || P == Active)
            continue;
        QString Caption = QString::number(++N) + QStringLiteral(". ");
        if (!P->Projectnumber.isEmpty())
            Caption += QStringLiteral("[") + P->Projectnumber + QStringLiteral("] ");
        // A menu takes a single "&" as the mark of a shortcut letter; doubled, it appears as text,
        // so "R&D" is passed as "R&&D".
        Caption += DoubleAmpersands(P->Projectname());
        QAction* A = pmSubprojects->addAction(Caption);
        A->setProperty(ProjectItemProperty, P->Project_Nr);
        A->setProperty(RuntimeItemProperty, true);
        connect(A, &QAction::triggered, this, [this, Manager, A] {
            if (Manager)
                Manager->ProjektClick(A);
            RenderTimepanelData();
        });
    }
    // Also true when no row was found; the menu then opens with the heading and the separator
    // alone.
    return true;
}

// Makes the bar at the first call and returns the same one afterwards, in which case Main is
// ignored. The bar has no parent widget, so it is freed by HideTimePanel with Release or by the
// handler for the main window's end. It is not shown here.
TfrmTimePanel* CreateTimebar(TfrmMainKL* Main)
{
    if (!frmTimePanel)
        frmTimePanel = new TfrmTimePanel(Main);
    return frmTimePanel;
}

void HideTimePanel(bool Slide, bool Release)
{
    if (!frmTimePanel)
        return;
    // The slide comes before hiding, since a hidden window would have nothing to animate. It
    // returns only when the bar has left the screen.
    if (Slide && Configuration && Configuration->UseAppbar && frmTimePanel->Docked())
        frmTimePanel->SlideWindowOut();
    // For a free bar, hiding also saves its position through hideEvent, before a possible delete.
    // Without Release the object stays for the next show.
    frmTimePanel->hide();
    if (Release) {
        frmTimePanel->TimerTime->stop();
        delete frmTimePanel;
        frmTimePanel = nullptr;
    }
}

} // namespace kl
