/*
 * Shows and edits one row of the projects table in a tabbed dialog. The constructor builds the
 * pages and wires the signals, FormShow loads the row through LoadRow, and UpdateControls then
 * derives caption, visibility, enabled states and money figures from the widgets. OK and
 * "Übernehmen" both go through btnOkClick, which checks the input, writes the row in SaveRow's
 * transaction and then passes state and progress changes on. While NoEvents is set, filling a
 * widget does not count as an edit. project_nr must be set before FormShow runs. The estimate is
 * kept as whole minutes in the "Tag" property of edHours, whatever unit is shown.
 */
#include "projects/FormProjectinfo.h"

#include "projects/KLRadioGroup.h"

#include "timing/KLClasses.h"
#include "timing/KLEngineSQL.h"
#include "timing/FormTimepanel.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreesExt.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "base/dzWindowFuncs.h"
#include "controls/KLEditLimits.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLMemo.h"
#include "controls/dzKLSQLComboBox.h"
#include "controls/dzMRUComboBox.h"
#include "controls/dzWizardHeader.h"
#include "core/DATAMOD.h"
#include "core/KLConfiguration.h"
#include "core/KLDataset.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsMessaging.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"

#include "ado/ADODB.h"
#include "rtl/SysUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QGuiApplication>

namespace kl {

namespace {

// The stored user settings are split over two sections: width, height and the notify check box
// belong to the first, the selected tabs to the second. Renaming either string makes the dialog
// fall back to its defaults, because the values already stored are no longer found.
const char* const InfoParamSection = "ProjectInfo";
const char* const FormSection = "frmProjectInfo";

namespace ri {
// The string, not the name, is what reaches HasRight, so a changed character asks for a different
// right. Callers pass these through InfoHas.
const char* const ProjektBearbeiten = "{529C4168-02E3-416A-A780-1DFD32E205EF}";
const char* const ProjektAnlegenAllgemein = "{B77A54E9-9DA5-48BD-B264-9E20497FEEBA}";
const char* const ProjektAnlegenHaupt = "{49D76834-FEAC-4C90-96CB-2367EE07DAEA}";
const char* const ProjektAnlegenUnter = "{1C2713CF-49D7-47DD-9640-107BC475D322}";
const char* const VerantwortlichenZuweisen = "{3988DBFA-3F19-4C17-BCA6-5C07B83F4390}";
const char* const StatusAendern = "{DA884D14-7A3B-4BDA-8B00-7C6476CCD6A4}";
const char* const FortschrittAendern = "{B3190A36-63C7-4138-82E4-71CA5A22DB75}";
const char* const PreiseSichtbar = "{084168FD-9BE3-4138-B8CF-E8C984B9F658}";
const char* const ReportsPerEmail = "{EEF62FA1-5F52-47E1-87C8-D526F8C6853F}";
const char* const LeistungAnlegen = "{8EE421EE-4802-4445-A4BF-BA4AD059E068}";
const char* const LeistungBearbeiten = "{7129F5DD-7EC1-413C-9DC9-DF0931B70AEF}";
const char* const LeistungenAnzeigen = "{6F4CDD8E-3620-445A-8F89-E5582A75B693}";
const char* const ZeitenAndererSehen = "{2B9A3674-79DB-4292-8AB6-E76B36D0FF5B}";
const char* const HistorieAnsehen = "{97454784-78A0-45E1-9337-8AB95575CBEE}";
const char* const HistorieBearbeiten = "{0D4AAD32-8D8A-44E6-8573-A77F61AF54DF}";
const char* const AufgabenAnlegen = "{60A5D410-F7BA-45B9-92F8-344FCA6B6F11}";
const char* const AufgabenBearbeiten = "{A4567FFD-A97F-45D0-BECC-D43F41DA884F}";
const char* const ZeitstempelAnsehen = "{D05DD8A7-E73B-45F4-AE0D-598EB8E72A5E}";
const char* const DokumenteLesen = "{A9629BF8-3AEA-477A-A5A3-9D155CEA5080}";
const char* const DokumenteBearbeiten = "{D40E1CB3-EF39-447C-AC39-C57903E91F0C}";
} // namespace ri

// Joins the keys with ";" so that several rights go to HasRight in a single call: {a, b} becomes
// "a;b", and a single key is passed without a separator.
bool InfoHas(std::initializer_list<const char*> Rights)
{
    QStringList L;
    for (const char* R : Rights)
        L << QString::fromLatin1(R);
    return HasRight(L.join(QLatin1Char(';')));
}

// The position in this list is the value stored in addhistorymode and addtimestampmode, and
// AutoCommentChanged compares it with hmTextOnStart and hmTextOnStop. Reordering the texts would
// therefore change the meaning of rows already saved.
const QStringList InfoCommentModes = {
    QStringLiteral("Nie"), QStringLiteral("Bei Projektstart Kommentar eingeben"),
    QStringLiteral("Bei Projektstopp Kommentar eingeben"), QStringLiteral("Bei Projektstart und Stopp Kommentar eingeben"),
    QStringLiteral("Bei Projektstart festen Text eintragen"), QStringLiteral("Bei Projektstopp festen Text eintragen"),
    QStringLiteral("Aus Benutzereinstellungen")};

// The position is stored as fulltimestampmode. Entry 0 must stay "Aus", since UpdateControls shows
// the threshold panel for an index above 0.
const QStringList RoundModes = {
    QStringLiteral("Aus"), QStringLiteral("Volle Abrechnungseinheit"), QStringLiteral("Volle 5 Min."),
    QStringLiteral("Volle 10 Min."), QStringLiteral("Volle 15 Min."), QStringLiteral("Volle 30 Min."),
    QStringLiteral("Volle 45 Min."), QStringLiteral("Volle 60 Min.")};

QString InfoMoney(Currency C) { return CurrToStrF(C, ffFixed, 2); }

// The spin box rounds its value to its own number of decimals, two for the price boxes, so the
// Currency starts from an amount in whole cents.
Currency FromEdit(const QDoubleSpinBox* E) { return Currency::FromDouble(E->value()); }

// Text that is empty or made of blanks becomes a null column value. Other text is passed on as
// typed, including blanks at its ends, because the trim serves the test alone.
QVariant InfoTextOrNull(const QString& S) { return S.trimmed().isEmpty() ? QVariant() : QVariant(S); }

QLabel* Figure(QWidget* Parent, const char* Name)
{
    auto* L = new QLabel(QStringLiteral("0,00"), Parent);
    L->setObjectName(QString::fromLatin1(Name));
    L->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    L->setMinimumWidth(80);
    L->setFrameShape(QFrame::StyledPanel);
    return L;
}

// The range starts at 0, and a spin box clamps what it is given: a negative amount from the
// database would show as 0.00 and be saved as that.
QDoubleSpinBox* InfoMoneyEdit(QWidget* Parent, const char* Name)
{
    auto* E = new QDoubleSpinBox(Parent);
    E->setObjectName(QString::fromLatin1(Name));
    E->setDecimals(2);
    E->setRange(0, 99999999.99);
    return E;
}

// The help topic of each page, by the page's index.
QString PageHelpTopic(int Index)
{
    // The anchors must stand in the order in which the constructor adds the pages. Index 2 gives
    // "project_settings.htm#charges"; an index outside the table, such as the -1 a tab widget
    // reports without a current page, gives the topic without an anchor. A new page needs both an
    // entry here and a higher bound below.
    static const char* const Anchors[] = {"general", "users", "charges", "documents", "projects", "times",
                                          "history", "projectitems", "todo", "charts", "additional"};
    return Index >= 0 && Index < 11 ? QStringLiteral("project_settings.htm#") + QLatin1String(Anchors[Index])
                                    : QStringLiteral("project_settings.htm");
}

} // namespace

namespace {

// Scrolls its pages up and down only: at least as wide as they need once
// polished (before, their hints are smaller), and a scroll bar beside them.
class TScrollingPages : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // Since the horizontal scroll bar is switched off, a narrower area would cut the pages off
    // with no way to reach the rest. Room for the vertical bar is counted even while it is hidden,
    // so its appearance takes no width from the pages. The height stays the small one of the base
    // class, which is what lets the dialog be lower than its pages.
    QSize minimumSizeHint() const override
    {
        const int Pages = widget() ? widget()->minimumSizeHint().width() : 0;
        return QSize(Pages + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * frameWidth(),
                     QScrollArea::minimumSizeHint().height());
    }
};

} // namespace

// setWidget makes the scroll area the parent of Pages, which is then deleted with it.
// setWidgetResizable lets the pages grow with the dialog; without it they would keep their own
// size inside the viewport.
QScrollArea* ScrollingPages(QWidget* Owner, QWidget* Pages)
{
    auto* Scroll = new TScrollingPages(Owner);
    Scroll->setObjectName(QStringLiteral("sbPages"));
    Scroll->setWidgetResizable(true);
    Scroll->setFrameShape(QFrame::NoFrame);
    Scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Scroll->setWidget(Pages);
    return Scroll;
}

// Gives the minutes in one unit, in the order of the entries of cbEinheit: a day counts 8 hours
// (480), a week 5 days (2400), a month 4 weeks (9600). So 1.5 days are 1.5 * 480 = 720 minutes. An
// index outside the table, including -1 for no selection, gives 0, which callers must test before
// they divide by it.
int EstimateUnitFactor(int Unit)
{
    static const int Factors[] = {1, 60, 480, 2400, 9600};
    return Unit >= 0 && Unit < 5 ? Factors[Unit] : 0;
}

TfrmProjectInfo::TfrmProjectInfo(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("frmProjectInfo"));
    setWindowTitle(QStringLiteral("Projekteigenschaften"));
    dialogheader->SetTitel(QStringLiteral("Projekt"));
    dialogheader->SetText(TStringList());
    lbHeader = new QLabel(this);
    lbHeader->setObjectName(QStringLiteral("lbHeader"));
    pc = new QTabWidget(this);
    pc->setObjectName(QStringLiteral("pc"));
    const auto Page = [this](const char* Name, const QString& Caption) {
        auto* W = new QWidget(pc);
        W->setObjectName(QString::fromLatin1(Name));
        pc->addTab(W, Caption);
        return W;
    };
    // The order of these calls fixes the page indexes. PageHelpTopic, FormShow, UpdateControls and
    // the stored "pc" setting work with the bare numbers, for example 2 for "Abrechnung", 6 for
    // "Historie" and 10 for "Weiteres". A page added anywhere but at the end shifts them, and then
    // the wrong pages are hidden.
    tsAllgemein = Page("tsAllgemein", QStringLiteral("Allgemein"));
    tsUsers = Page("tsUsers", QStringLiteral("Mitarbeiter"));
    tsAbrechnung = Page("tsAbrechnung", QStringLiteral("Abrechnung"));
    tsDocuments = Page("tsDocuments", QStringLiteral("Dokumente"));
    tsSubprojects = Page("tsSubprojects", QStringLiteral("Unterprojekte"));
    tsTimes = Page("tsTimes", QStringLiteral("Zeiten"));
    tsHistory = Page("tsHistory", QStringLiteral("Historie"));
    tsProjectitems = Page("tsProjectitems", QStringLiteral("Leistungen"));
    tsTodo = Page("tsTodo", QStringLiteral("Aufgaben"));
    tsCharts = Page("tsCharts", QStringLiteral("Charts"));
    tsAdditional = Page("tsAdditional", QStringLiteral("Weiteres"));
    CreateGeneralPage();
    CreateUsersPage();
    CreateBillingPage();
    CreateNotifyPage();
    CreateListPages();
    InsertIntoMain(lbHeader);
    // The pages scroll where the dialog is lower than they need: their
    // hints before the first show are too small to size it by.
    FPagesScroll = ScrollingPages(this, pc);
    InsertIntoMain(FPagesScroll, 1);

    btnSave = new QPushButton(QStringLiteral("Ü&bernehmen"), paButtons);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    // Inserting at the index of btnOk puts the new button directly in front of it.
    if (auto* L = qobject_cast<QBoxLayout*>(paButtons->layout()))
        L->insertWidget(L->indexOf(btnOk), btnSave);
    // The result of btnOkClick is ignored here because the dialog stays open either way. The
    // sender matters: with btnSave the check for a responsible person is skipped.
    QObject::connect(btnSave, &QPushButton::clicked, this, [this] { btnOkClick(btnSave); });
    // When the input is refused or the save fails, the modal result goes back to mrNone, so the
    // dialog does not close as accepted and the user keeps what was typed.
    QObject::connect(btnOk, &QPushButton::clicked, this, [this] {
        if (!btnOkClick(btnOk))
            SetModalResult(mrNone);
    });

    // Page changes and F5 refresh through this single-shot timer. Starting a running timer
    // restarts it, so paging quickly over several tabs loads just the page on which the user
    // stops. The billing page needs its figures calculated, the others go through
    // RefreshActiveTab.
    TimerShowTab = new QTimer(this);
    TimerShowTab->setSingleShot(true);
    TimerShowTab->setInterval(10);
    QObject::connect(TimerShowTab, &QTimer::timeout, this, [this] {
        if (pc->currentWidget() == tsAbrechnung)
            tsAbrechnungShow();
        else
            RefreshActiveTab();
    });
    // While FormShow restores the stored page NoEvents is set and the timer stays idle; FormShow
    // refreshes the page itself at its end.
    QObject::connect(pc, &QTabWidget::currentChanged, this, [this] {
        if (!NoEvents)
            TimerShowTab->start();
    });

    // The help follows the page.
    SetHelpTopic(PageHelpTopic(0));
    // Unlike the handler above, this one does not test NoEvents, so the help topic also follows
    // the page that FormShow selects.
    QObject::connect(pc, &QTabWidget::currentChanged, this, [this](int Index) { SetHelpTopic(PageHelpTopic(Index)); });

    // A small screen keeps the dialog low and drops the header strip.
    // A stored size is never larger than the work area.
    const QSize Work = WorkAreaSize();
    resize(std::min(ReadUserParam(QString::fromLatin1(InfoParamSection), QStringLiteral("width"), 720).toInt(), Work.width()),
           std::min(ReadUserParam(QString::fromLatin1(InfoParamSection), QStringLiteral("height"), SmallScreen ? 520 : 560).toInt(),
                    Work.height()));
    dialogheader->setVisible(!SmallScreen);
    chkbxNotifyUsers->setVisible(MessagingActive);
    chkbxNotifyUsers->setChecked(ReadUserParam(QString::fromLatin1(InfoParamSection), QStringLiteral("chkbxNotifyUsers"), false).toBool());
    // No row is loaded yet, so the rights alone decide here. FormShow sets the same three pages
    // again through GeneralEnabled, which also takes the archived state into account.
    if (!InfoHas({ri::ProjektBearbeiten, ri::ProjektAnlegenAllgemein}))
        for (QWidget* W : {tsAllgemein, tsAbrechnung, tsUsers})
            SetFormEnabled(W, false);
}

// Runs however the dialog was closed, cancelling included. The child widgets still exist at this
// point, because Qt deletes them in the base destructor, so SaveLayout can read them.
TfrmProjectInfo::~TfrmProjectInfo() { SaveLayout(); }

void TfrmProjectInfo::FormCreate()
{
    TfrmKLBaseDialog::FormCreate();
}

// Enlarges the dialog until its pages fit, within the work area. Pending layout work is activated
// first, since otherwise the size hints and the viewport height read below could be out of date.
void TfrmProjectInfo::FitPagesToWorkArea()
{
    // The polished pages' width, which the scrolling pages do not take by
    // themselves; their height where the work area has it.
    if (layout())
        layout()->activate();
    const QSize Work = WorkAreaSize();
    const int Width = std::min(std::max(width(), minimumSizeHint().width()), Work.width());
    // Tall enough for the pages without scrolling, where the work area has it.
    const int Unscrolled = height() - FPagesScroll->viewport()->height() + pc->minimumSizeHint().height();
    // The part of the dialog around the viewport keeps its height, and the viewport is replaced by
    // what the pages need. With a dialog of 560, a viewport of 400 and pages of 520, Unscrolled is
    // 560 - 400 + 520 = 680. A dialog that is already taller keeps its height, a small screen
    // keeps the current one, and the work area caps both.
    const int Height = std::min(SmallScreen ? height() : std::max(height(), Unscrolled), Work.height());
    // Without a change of size the dialog is not placed again, so it stays where it was put.
    if (Width == width() && Height == height())
        return;
    resize(Width, Height);
    PlaceForm(this);
}

// Without a screen the largest widget size is returned, so that the std::min calls of the callers
// simply have no effect.
QSize TfrmProjectInfo::WorkAreaSize() const
{
    const QScreen* Screen = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!Screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // resize() sets the size without the window frame, so the height of the title bar has to come
    // off the available height; otherwise the lower edge with the buttons could end up below the
    // work area.
    const int Title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    return Screen->availableGeometry().size() - QSize(0, Title);
}

// The page is a grid filled from top to bottom, with Row as the next free line. Code that adds a
// line must advance Row exactly once, or two widgets share a cell. The signals are connected at
// the end, when the widgets that UpdateControls reads on this page exist.
void TfrmProjectInfo::CreateGeneralPage()
{
    auto* G = new QGridLayout(tsAllgemein);
    int Row = 0;
    // Puts the caption into column 0 and the field over the other three, then advances Row. The
    // buddy makes the "&" letter of a caption lead to its field. The label is returned for
    // captions that change later, such as lbHours.
    const auto Add = [&](const QString& Caption, QWidget* W) {
        auto* L = new QLabel(Caption, tsAllgemein);
        L->setBuddy(W);
        G->addWidget(L, Row, 0);
        G->addWidget(W, Row++, 1, 1, 3);
        return L;
    };
    edProjectname = new QLineEdit(tsAllgemein);
    edProjectname->setObjectName(QStringLiteral("edProjectname"));
    edProjectname->setMaxLength(80);
    Add(QStringLiteral("&Projektname"), edProjectname);
    edProjectnumber = new QLineEdit(tsAllgemein);
    edProjectnumber->setObjectName(QStringLiteral("edProjectnumber"));
    edProjectnumber->setMaxLength(20);
    edProjectnumber->setToolTip(QStringLiteral("20-Stellige Projekt oder Auftragsnummer für externe Referenz zu Ihrer Buchhaltung"));
    Add(QStringLiteral("Projekt&nr."), edProjectnumber);

    gbZuordnung = new QGroupBox(QStringLiteral("Zuordnung"), tsAllgemein);
    gbZuordnung->setObjectName(QStringLiteral("gbZuordnung"));
    auto* Z = new QFormLayout(gbZuordnung);
    edClientname = new QLineEdit(gbZuordnung);
    edClientname->setObjectName(QStringLiteral("edClientname"));
    edClientname->setReadOnly(true);
    edMainproject = new QLineEdit(gbZuordnung);
    edMainproject->setObjectName(QStringLiteral("edMainproject"));
    edMainproject->setReadOnly(true);
    Z->addRow(QStringLiteral("Kunde"), edClientname);
    Z->addRow(QStringLiteral("Hauptprojekt"), edMainproject);
    G->addWidget(gbZuordnung, Row++, 0, 1, 4);

    cbState = new QComboBox(tsAllgemein);
    cbState->setObjectName(QStringLiteral("cbState"));
    // The index is the stored project state: LoadRow sets it from the column and btnOkClick casts
    // it to TProjectState. UpdateControls also compares it with psPaused, so the order of the
    // entries carries meaning.
    cbState->addItems({QStringLiteral("Aktiv"), QStringLiteral("Pausiert"), QStringLiteral("Abgebrochen"),
                       QStringLiteral("Abgeschlossen"), QStringLiteral("Inaktiv"), QStringLiteral("Abgerechnet")});
    Add(QStringLiteral("Status"), cbState);
    auto* ProgressRow = new QWidget(tsAllgemein);
    auto* PR = new QHBoxLayout(ProgressRow);
    PR->setContentsMargins(0, 0, 0, 0);
    edProgress = new QSpinBox(ProgressRow);
    edProgress->setObjectName(QStringLiteral("edProgress"));
    edProgress->setRange(0, 100);
    pbProgress = new QProgressBar(ProgressRow);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    lbFortschrittSoll = new QLabel(QStringLiteral("Zeit verbraucht"), ProgressRow);
    edFortschrittSoll = new QLabel(QStringLiteral("0"), ProgressRow);
    edFortschrittSoll->setObjectName(QStringLiteral("edFortschrittSoll"));
    pbFortschrittSoll = new QProgressBar(ProgressRow);
    pbFortschrittSoll->setObjectName(QStringLiteral("pbFortschrittSoll"));
    PR->addWidget(edProgress);
    PR->addWidget(new QLabel(QStringLiteral("%"), ProgressRow));
    PR->addWidget(pbProgress, 1);
    PR->addWidget(lbFortschrittSoll);
    PR->addWidget(edFortschrittSoll);
    PR->addWidget(pbFortschrittSoll, 1);
    Add(QStringLiteral("&Fertiggestellt zu"), ProgressRow);

    auto* Dates = new QWidget(tsAllgemein);
    auto* DL = new QHBoxLayout(Dates);
    DL->setContentsMargins(0, 0, 0, 0);
    const auto Date = [&](const char* Name) {
        auto* D = new TKLPickDate(Dates);
        D->setObjectName(QString::fromLatin1(Name));
        DL->addWidget(D);
        return D;
    };
    edStartDate = Date("edStartDate");
    edEndDate = Date("edEndDate");
    btnCalcEnd = new QPushButton(QStringLiteral("Voraussichtliches Ende berechnen"), Dates);
    // The minimum width is taken from the caption because the date fields in the same row compete
    // for the space.
    btnCalcEnd->setObjectName(QStringLiteral("btnCalcEnd"));
    // The row of dates leaves the button its whole caption.
    btnCalcEnd->setMinimumWidth(btnCalcEnd->sizeHint().width());
    DL->addWidget(btnCalcEnd);
    edDateStarted = Date("edDateStarted");
    edDateStarted->setToolTip(QStringLiteral("Datum der Ersten Zeitmessung"));
    edDateFinished = Date("edDateFinished");
    edDateFinished->setToolTip(QStringLiteral("Datum der Letzten Zeitmessung"));
    // Both dates are worked out from the recorded times by ReadFirstLastTime. They are for
    // display, and SaveRow does not write them.
    edDateStarted->setReadOnly(true);
    edDateFinished->setReadOnly(true);
    Add(QStringLiteral("Beginn / Ende"), Dates);

    auto* Hours = new QWidget(tsAllgemein);
    auto* HL = new QHBoxLayout(Hours);
    HL->setContentsMargins(0, 0, 0, 0);
    edHours = new QDoubleSpinBox(Hours);
    edHours->setObjectName(QStringLiteral("edHours"));
    // Four decimals still round: 100 minutes appear as 1.6667 hours. For that reason the exact
    // minutes are kept in the "Tag" property, and saving uses them instead of the shown number.
    edHours->setDecimals(4);
    edHours->setRange(0, 99999999);
    cbEinheit = new QComboBox(Hours);
    cbEinheit->setObjectName(QStringLiteral("cbEinheit"));
    cbEinheit->addItems({QStringLiteral("Minuten"), QStringLiteral("Stunden"), QStringLiteral("Tage"),
                         QStringLiteral("Wochen"), QStringLiteral("Monate")});
    edHoursneeded = new QLineEdit(Hours);
    edHoursneeded->setObjectName(QStringLiteral("edHoursneeded"));
    edHoursneeded->setReadOnly(true);
    lbDays = new QLabel(Hours);
    lbDays->setObjectName(QStringLiteral("lbDays"));
    HL->addWidget(edHours);
    HL->addWidget(cbEinheit);
    HL->addWidget(new QLabel(QStringLiteral("Stunden bisher"), Hours));
    HL->addWidget(edHoursneeded);
    HL->addWidget(lbDays, 1);
    lbHours = Add(QStringLiteral("Geschätzte Stunden"), Hours);
    lbHours->setObjectName(QStringLiteral("lbHours"));

    gbOptionen = new QGroupBox(QStringLiteral("Optionen"), tsAllgemein);
    gbOptionen->setObjectName(QStringLiteral("gbOptionen"));
    auto* OL = new QHBoxLayout(gbOptionen);
    // The clicked signal comes from the user, not from setChecked, so LoadRow can set these boxes
    // without running UpdateControls.
    const auto Check = [&](const char* Name, const QString& Caption) {
        auto* C = new QCheckBox(Caption, gbOptionen);
        C->setObjectName(QString::fromLatin1(Name));
        OL->addWidget(C);
        QObject::connect(C, &QCheckBox::clicked, this, [this] { UpdateControls(); });
        return C;
    };
    chkbxZeitkonto = Check("chkbxZeitkonto", QStringLiteral("Zeitkonto"));
    chkbxBlinking = Check("chkbxBlinking", QStringLiteral("Blinkend"));
    chkbxSubmenu = Check("chkbxSubmenu", QStringLiteral("Unterprojekte als Untermenü"));
    chkbxIdlePause = Check("chkbxIdlePause", QStringLiteral("Automatische Pause erlaubt"));
    G->addWidget(gbOptionen, Row++, 0, 1, 4);

    rgTeam = new TKLRadioGroup(QStringLiteral("Bearbeitung durch"),
                               {QStringLiteral("Einzelner Mitarbeiter"), QStringLiteral("Team")}, tsAllgemein);
    rgTeam->setObjectName(QStringLiteral("rgTeam"));
    rgAbrechnung = new TKLRadioGroup(QStringLiteral("Abrechnung"),
                                     {QStringLiteral("Nicht verrechnen"), QStringLiteral("nur interne Kalkulation"),
                                      QStringLiteral("Verrechnen")}, tsAllgemein);
    rgAbrechnung->setObjectName(QStringLiteral("rgAbrechnung"));
    rgTeam->OnClick = [this] { UpdateControls(); };
    rgAbrechnung->OnClick = [this] { UpdateControls(); };
    G->addWidget(rgTeam, Row, 0, 1, 2);
    G->addWidget(rgAbrechnung, Row++, 2, 1, 2);

    cbProjecttype = new TdzKLSQLComboBox(tsAllgemein);
    cbProjecttype->setObjectName(QStringLiteral("cbProjecttype"));
    cbProjecttype->DisplayFieldname = QStringLiteral("typename");
    cbProjecttype->Keyfieldname = QStringLiteral("projecttype_nr");
    // Project types that are cancelled or inactive are not offered. The key field is what SaveRow
    // stores, the display field is what the user sees. The query is not run here but by LoadRow.
    cbProjecttype->SetSQLText(QStringLiteral("select projecttype_nr,icon,typename \r\nfrom projecttypes \r\nwhere storniert is null and active <> 0\r\norder by ")
                              + SQLNameOrder("typename"));
    Add(QStringLiteral("Projekt&typ"), cbProjecttype);

    gbAutoComment = new QGroupBox(QStringLiteral("Automatische Kommentareingabe"), tsAllgemein);
    gbAutoComment->setObjectName(QStringLiteral("gbAutoComment"));
    auto* AL = new QGridLayout(gbAutoComment);
    const auto Mode = [&](const char* Name, const char* Button, int R, const QString& Caption) {
        auto* C = new QComboBox(gbAutoComment);
        C->setObjectName(QString::fromLatin1(Name));
        C->addItems(InfoCommentModes);
        auto* B = new QPushButton(QStringLiteral("Vorgabetext bearbeiten"), gbAutoComment);
        B->setObjectName(QString::fromLatin1(Button));
        AL->addWidget(new QLabel(Caption, gbAutoComment), R, 0);
        AL->addWidget(C, R, 1);
        AL->addWidget(B, R, 2);
        return std::pair{C, B};
    };
    std::tie(cbHistoryAutoComment, btnHistoryText) = Mode("cbHistoryAutoComment", "btnHistoryText", 0, QStringLiteral("Historie"));
    std::tie(cbTimesAutocomment, btnTimesText) = Mode("cbTimesAutocomment", "btnTimesText", 1, QStringLiteral("Zeitstempel"));
    paHistoryAutoComment = cbHistoryAutoComment;
    G->addWidget(gbAutoComment, Row++, 0, 1, 4);
    // The activated signal is sent for a choice by the user, not for setCurrentIndex, so loading a
    // row does not put a default text into an empty one.
    QObject::connect(cbHistoryAutoComment, &QComboBox::activated, this,
                     [this] { AutoCommentChanged(cbHistoryAutoComment, sAutoTextHistory); });
    QObject::connect(cbTimesAutocomment, &QComboBox::activated, this,
                     [this] { AutoCommentChanged(cbTimesAutocomment, sAutoTextTimes); });
    QObject::connect(btnHistoryText, &QPushButton::clicked, this, [this] { EditAutoText(sAutoTextHistory, "addhistorytext"); });
    QObject::connect(btnTimesText, &QPushButton::clicked, this, [this] { EditAutoText(sAutoTextTimes, "addtimestamptext"); });

    gbFortschritt = new QGroupBox(QStringLiteral("Automatische Fortschrittsabfrage"), tsAllgemein);
    gbFortschritt->setObjectName(QStringLiteral("gbFortschritt"));
    auto* FL = new QHBoxLayout(gbFortschritt);
    cbFortschritt = new QComboBox(gbFortschritt);
    cbFortschritt->setObjectName(QStringLiteral("cbFortschritt"));
    cbFortschritt->addItems({QStringLiteral("Aus"), QStringLiteral("bei Stoppen der Zeitmessung"), QStringLiteral("bei Programmende")});
    FL->addWidget(cbFortschritt);
    G->addWidget(gbFortschritt, Row++, 0, 1, 4);

    memDescription = new TdzKLMemo(tsAllgemein);
    memDescription->setObjectName(QStringLiteral("memDescription"));
    memDescription->SetTextphrasesGroupID(kltpProject);
    Add(QStringLiteral("Beschreibung"), memDescription);
    // Row has already moved past the description, so Row - 1 is its line. It alone takes the spare
    // height.
    G->setRowStretch(Row - 1, 1);

    // Apart from the button, these signals are also sent when LoadRow fills the fields. The
    // handlers therefore depend on NoEvents being set while loading; without it they would run on
    // half-loaded data.
    QObject::connect(edProjectname, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    QObject::connect(edProjectnumber, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    QObject::connect(edProgress, &QSpinBox::valueChanged, this, [this] { UpdateControls(); });
    QObject::connect(edHours, &QDoubleSpinBox::valueChanged, this, [this] { edHoursChange(); });
    QObject::connect(cbEinheit, &QComboBox::currentIndexChanged, this, [this] { cbEinheitChange(); });
    QObject::connect(cbState, &QComboBox::currentIndexChanged, this, [this] { cbStateChange(); });
    QObject::connect(btnCalcEnd, &QPushButton::clicked, this, [this] { btnCalcEndClick(); });
    QObject::connect(edStartDate, &QDateEdit::dateChanged, this, [this] { UpdateControls(); });
}

void TfrmProjectInfo::CreateUsersPage()
{
    auto* L = new QVBoxLayout(tsUsers);
    gbVerantwortlich = new QGroupBox(QStringLiteral("Verantwortlicher Mitarbeiter"), tsUsers);
    gbVerantwortlich->setObjectName(QStringLiteral("gbVerantwortlich"));
    auto* VL = new QVBoxLayout(gbVerantwortlich);
    cbUser = new TKLPickUser(gbVerantwortlich);
    cbUser->setObjectName(QStringLiteral("cbUser"));
    cbUser->SetTitle(QStringLiteral("Verantwortlichen Mitarbeiter wählen"));
    cbUser->SetTitletext({QStringLiteral("Bitte wählen Sie einen Mitarbeiter der für dieses Projekt verantwortlich ist.")});
    chkbxNotifyUsers = new QCheckBox(QStringLiteral("Mitarbeiter &benachrichtigen"), gbVerantwortlich);
    chkbxNotifyUsers->setObjectName(QStringLiteral("chkbxNotifyUsers"));
    chkbxNotifyUsers->setToolTip(QStringLiteral("Mitarbeiter bei Zuweisung neuer Projekte benachrichtigen"));
    VL->addWidget(cbUser);
    VL->addWidget(chkbxNotifyUsers);
    L->addWidget(gbVerantwortlich);
    L->addStretch(1);
    // The picker reports programmatic selections through a callback instead of a Qt signal;
    // cbUserSelectionChanged filters out what happens during loading.
    cbUser->OnSelectionChanged = [this](QObject*) { cbUserSelectionChanged(); };
}

void TfrmProjectInfo::CreateBillingPage()
{
    auto* L = new QVBoxLayout(tsAbrechnung);
    rgAbrechnungsart = new TKLRadioGroup(QStringLiteral("Abrechnungsart"),
                                         {QStringLiteral("Auf Stundenbasis"), QStringLiteral("Pauschalpreis")}, tsAbrechnung);
    rgAbrechnungsart->setObjectName(QStringLiteral("rgAbrechnungsart"));
    L->addWidget(rgAbrechnungsart);
    gbFlatrate = new QGroupBox(QStringLiteral("Pauschalpreis"), tsAbrechnung);
    gbFlatrate->setObjectName(QStringLiteral("gbFlatrate"));
    auto* FL = new QHBoxLayout(gbFlatrate);
    edPauschalPreis = InfoMoneyEdit(gbFlatrate, "edPauschalPreis");
    FL->addWidget(edPauschalPreis);
    L->addWidget(gbFlatrate);

    gbAbrechnungssatz = new QGroupBox(QStringLiteral("Abrechnungssatz"), tsAbrechnung);
    gbAbrechnungssatz->setObjectName(QStringLiteral("gbAbrechnungssatz"));
    auto* SL = new QGridLayout(gbAbrechnungssatz);
    const auto Radio = [&](const char* Name, const QString& Caption, int Row) {
        auto* B = new QRadioButton(Caption, gbAbrechnungssatz);
        B->setObjectName(QString::fromLatin1(Name));
        SL->addWidget(B, Row, 0);
        // The argument false says that the rate source was clicked and not the billing type, so
        // the question about a leftover flat price is not asked.
        QObject::connect(B, &QRadioButton::clicked, this, [this] { rgAbrechnungsartClick(false); });
        return B;
    };
    rbKostenProjekt = Radio("rbKostenProjekt", QStringLiteral("Eigener Abrechnungssatz"), 0);
    rbKostenHauptprojekt = Radio("rbKostenHauptprojekt", QStringLiteral("Abrechnungssatz aus Hauptprojekt"), 1);
    rbKostenBenutzer = Radio("rbKostenBenutzer", QStringLiteral("Abrechnungssatz von Mitarbeiter"), 2);
    // The three rate panels stand at one place; one is visible at a time.
    const auto Panel = [&](const char* Name, const QString& Mark, QSpinBox*& Unit, QDoubleSpinBox*& Price,
                           QComboBox** Round, QSpinBox** Threshold, QWidget** ThresholdPanel) {
        // Mark is the suffix that tells the three panels apart: empty for the project's own rate,
        // "HP" for the main project's and "B" for the user's. It goes into the object names and,
        // in brackets, into the captions.
        auto* P = new QWidget(gbAbrechnungssatz);
        P->setObjectName(QString::fromLatin1(Name));
        auto* PL = new QGridLayout(P);
        PL->setContentsMargins(0, 0, 0, 0);
        Unit = new QSpinBox(P);
        Unit->setObjectName(QStringLiteral("edAbrechnungseinheit") + Mark);
        // The own rate needs a billing unit of at least one minute. The two other panels merely
        // display values from elsewhere and also accept 0, so that a missing rate is not shown as
        // 1.
        Unit->setRange(Mark.isEmpty() ? 1 : 0, 999);
        Unit->setValue(60);
        Price = InfoMoneyEdit(P, "");
        Price->setObjectName(QStringLiteral("edPreisProEinheit") + Mark);
        const QString Suffix = Mark.isEmpty() ? QString() : QStringLiteral(" (") + Mark + QLatin1Char(')');
        PL->addWidget(new QLabel(QStringLiteral("Abrechnungseinheit") + Suffix, P), 0, 0);
        PL->addWidget(Unit, 0, 1);
        PL->addWidget(new QLabel(QStringLiteral("Minuten"), P), 0, 2);
        PL->addWidget(new QLabel(QStringLiteral("Preis pro Einheit") + Suffix, P), 1, 0);
        PL->addWidget(Price, 1, 1);
        // Callers that pass null for Round get a panel without rounding; Threshold and
        // ThresholdPanel are then not touched, so the three pointers must be given or left out
        // together. The threshold has a panel of its own so that UpdateControls can hide it with
        // its texts.
        if (Round) {
            *Round = new QComboBox(P);
            (*Round)->setObjectName(QStringLiteral("cbFulltimestampMode") + Mark);
            (*Round)->addItems(RoundModes);
            *ThresholdPanel = new QWidget(P);
            auto* TL = new QHBoxLayout(*ThresholdPanel);
            TL->setContentsMargins(0, 0, 0, 0);
            *Threshold = new QSpinBox(*ThresholdPanel);
            (*Threshold)->setObjectName(QStringLiteral("edFulltimestampThreshold") + Mark);
            (*Threshold)->setRange(Mark.isEmpty() ? 1 : 0, 99);
            TL->addWidget(new QLabel(QStringLiteral("Nur runden wenn mindestens"), *ThresholdPanel));
            TL->addWidget(*Threshold);
            TL->addWidget(new QLabel(QStringLiteral("Minuten angefallen"), *ThresholdPanel));
            PL->addWidget(new QLabel(QStringLiteral("Zeitstempel runden") + Suffix, P), 2, 0);
            PL->addWidget(*Round, 2, 1, 1, 2);
            PL->addWidget(*ThresholdPanel, 3, 0, 1, 3);
        }
        SL->addWidget(P, 3, 0);
        return P;
    };
    paKosten = Panel("paKosten", QString(), edAbrechnungseinheit, edPreisProEinheit, &cbFulltimestampMode,
                     &edFulltimestampThreshold, &paThreshold);
    paKostenHP = Panel("paKostenHP", QStringLiteral("HP"), edAbrechnungseinheitHP, edPreisProEinheitHP,
                       &cbFulltimestampModeHP, &edFulltimestampThresholdHP, &paThresholdHP);
    paKostenB = Panel("paKostenB", QStringLiteral("B"), edAbrechnungseinheitB, edPreisProEinheitB, nullptr, nullptr, nullptr);
    // The rates of the main project and of the user are for reading. SaveRow writes the fields of
    // paKosten alone.
    for (QWidget* W : {paKostenHP, paKostenB})
        W->setEnabled(false);
    L->addWidget(gbAbrechnungssatz);

    // Three rows of figures follow, each of the form a - b = c: estimate less costs, flat price
    // less costs, and yield less expense. UpdateFigures fills them; edSumme2 and edSumme3 show the
    // same sum.
    auto* Soll = new QGroupBox(QStringLiteral("Soll/Ist - Vergleich"), tsAbrechnung);
    auto* S1 = new QHBoxLayout(Soll);
    const auto Sign = [](QWidget* P, const char* Text) { return new QLabel(QString::fromLatin1(Text), P); };
    edSummeGeschaetzt = Figure(Soll, "edSummeGeschaetzt");
    edSumme2 = Figure(Soll, "edSumme2");
    edSummeSollIst = Figure(Soll, "edSummeSollIst");
    for (QWidget* W : std::initializer_list<QWidget*>{new QLabel(QStringLiteral("Geschätzte Kosten"), Soll), edSummeGeschaetzt,
                                                      Sign(Soll, " - "), new QLabel(QStringLiteral("Summe Kosten"), Soll), edSumme2,
                                                      Sign(Soll, " = "), new QLabel(QStringLiteral("Differenz Soll/Ist"), Soll),
                                                      edSummeSollIst})
        S1->addWidget(W);
    L->addWidget(Soll);
    gbGewinn = new QGroupBox(QStringLiteral("Gewinn / Verlust"), tsAbrechnung);
    gbGewinn->setObjectName(QStringLiteral("gbGewinn"));
    auto* S2 = new QHBoxLayout(gbGewinn);
    edSummePauschalPreis = Figure(gbGewinn, "edSummePauschalPreis");
    edSumme3 = Figure(gbGewinn, "edSumme3");
    edSummeGewinn = Figure(gbGewinn, "edSummeGewinn");
    for (QWidget* W : std::initializer_list<QWidget*>{new QLabel(QStringLiteral("Pauschalpreis"), gbGewinn), edSummePauschalPreis,
                                                      Sign(gbGewinn, " - "), new QLabel(QStringLiteral("Summe Kosten"), gbGewinn),
                                                      edSumme3, Sign(gbGewinn, " = "),
                                                      new QLabel(QStringLiteral("Gewinn/Verlust"), gbGewinn), edSummeGewinn})
        S2->addWidget(W);
    L->addWidget(gbGewinn);
    gbMitarbeiter = new QGroupBox(QStringLiteral("Gewinn / Verlust"), tsAbrechnung);
    gbMitarbeiter->setObjectName(QStringLiteral("gbMitarbeiter"));
    auto* S3 = new QHBoxLayout(gbMitarbeiter);
    edSummeErtrag = Figure(gbMitarbeiter, "edSummeErtrag");
    edSummeAufwand = Figure(gbMitarbeiter, "edSummeAufwand");
    edGewinnVerlust = Figure(gbMitarbeiter, "edGewinnVerlust");
    btnCalcAufwand = new QPushButton(QStringLiteral("Berechnen"), gbMitarbeiter);
    btnCalcAufwand->setObjectName(QStringLiteral("btnCalcAufwand"));
    btnCalcAufwand->setToolTip(QStringLiteral("Gewinn / Verlust berechnen"));
    // The list type is spelled out because labels and a button are mixed, from which the compiler
    // could not deduce one element type.
    for (QWidget* W : std::initializer_list<QWidget*>{new QLabel(QStringLiteral("Summe Ertrag"), gbMitarbeiter), edSummeErtrag,
                                                      Sign(gbMitarbeiter, " - "), new QLabel(QStringLiteral("Summe Aufwand"), gbMitarbeiter),
                                                      edSummeAufwand, Sign(gbMitarbeiter, " = "),
                                                      new QLabel(QStringLiteral("Gewinn/Verlust"), gbMitarbeiter), edGewinnVerlust,
                                                      btnCalcAufwand})
        S3->addWidget(W);
    L->addWidget(gbMitarbeiter);
    L->addStretch(1);

    rgAbrechnungsart->OnClick = [this] { rgAbrechnungsartClick(true); };
    QObject::connect(btnCalcAufwand, &QPushButton::clicked, this, [this] { btnCalcAufwandClick(); });
    for (QSpinBox* E : {edAbrechnungseinheit, edFulltimestampThreshold})
        QObject::connect(E, &QSpinBox::valueChanged, this, [this] { UpdateControls(); });
    QObject::connect(edPreisProEinheit, &QDoubleSpinBox::valueChanged, this, [this] { UpdateControls(); });
    QObject::connect(cbFulltimestampMode, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    // With a flat price the yield is the price itself, so the result can follow the typing without
    // a new calculation: a price of 1000 with an Aufwand of 400 gives 600. The Aufwand is the one
    // left by the last calculation. With hourly billing Figures stays as it is here.
    QObject::connect(edPauschalPreis, &QDoubleSpinBox::valueChanged, this, [this] {
        if (NoEvents)
            return;
        // "Summe Ertrag" follows the flat price.
        if (rgAbrechnungsart->ItemIndex() == 1) {
            Figures.Ertrag = FromEdit(edPauschalPreis);
            Figures.GewinnVerlust = Figures.Ertrag - Figures.Aufwand;
        }
        UpdateControls();
    });
}

void TfrmProjectInfo::CreateNotifyPage()
{
    auto* L = new QVBoxLayout(tsAdditional);
    pcDetails = new QTabWidget(tsAdditional);
    pcDetails->setObjectName(QStringLiteral("pcDetails"));
    tsNotify = new QWidget(pcDetails);
    tsNotify->setObjectName(QStringLiteral("tsNotify"));
    pcDetails->addTab(tsNotify, QStringLiteral("Benachrichtigungen"));
    L->addWidget(pcDetails);
    auto* G = new QGridLayout(tsNotify);
    auto* Info = new QLabel(QStringLiteral("Hier können Sie angeben bei welchen Ereignissen eine Benachrichtigung mit angehängtem PDF-Report per E-Mail verschickt werden soll."), tsNotify);
    Info->setWordWrap(true);
    G->addWidget(Info, 0, 0, 1, 4);
    // Builds one line for one kind of event: check box, recipients, a button that adds users and a
    // button for the mail text. The four widgets are returned as a tuple so that std::tie can
    // store them in the members.
    const auto Row = [&](const char* Check, const char* Combo, const char* AddUser, const char* Text, const QString& Caption,
                         const QString& Column, int R) {
        auto* C = new QCheckBox(Caption, tsNotify);
        C->setObjectName(QString::fromLatin1(Check));
        auto* M = new TdzMRUComboBox(tsNotify);
        M->setObjectName(QString::fromLatin1(Combo));
        M->setEditable(true);
        auto* U = new QPushButton(QStringLiteral("Mitarbeiter zu Benachrichtigung"), tsNotify);
        U->setObjectName(QString::fromLatin1(AddUser));
        auto* T = new QPushButton(QStringLiteral("E-Mailtext bearbeiten"), tsNotify);
        T->setObjectName(QString::fromLatin1(Text));
        G->addWidget(C, R, 0);
        G->addWidget(M, R, 1);
        G->addWidget(U, R, 2);
        G->addWidget(T, R, 3);
        QObject::connect(C, &QCheckBox::clicked, this, [this] { UpdateControls(); });
        QObject::connect(U, &QPushButton::clicked, this, [this, M] { AddNotifyRecipients(M); });
        // Column is copied into the handler. The parameter is a reference that ends with this
        // call, while the button can be clicked much later.
        QObject::connect(T, &QPushButton::clicked, this, [this, Column] { EditEmailtext(Column); });
        return std::tuple{C, M, U, T};
    };
    std::tie(chkbxNotifyProgress, cbNotifyEmail1, btnAddUser2, btnEmailtext2) =
        Row("chkbxNotifyProgress", "cbNotifyEmail1", "btnAddUser2", "btnEmailtext2", QStringLiteral("Bei Fortschrittsänderung"),
            QStringLiteral("NotifyOnProgressText"), 1);
    std::tie(chkbxNotifyState, cbNotifyEmail2, btnAddUser3, btnEmailtext3) =
        Row("chkbxNotifyState", "cbNotifyEmail2", "btnAddUser3", "btnEmailtext3", QStringLiteral("Bei Projektstatusänderung"),
            QStringLiteral("NotifyOnStateChangeText"), 2);
    std::tie(chkbxNotifyQuickReport, cbNotifyEmail3, btnAddUser4, btnEmailtext4) =
        Row("chkbxNotifyQuickReport", "cbNotifyEmail3", "btnAddUser4", "btnEmailtext4",
            QStringLiteral("Schnellstatus per E-Mail verschicken"), QStringLiteral("NotifyOnQuickReportText"), 3);
    G->setRowStretch(4, 1);
}

// An archived project is read-only even for users who hold the rights. FArchived is set by
// LoadRow, so the answer takes the archive into account from then on.
bool TfrmProjectInfo::GeneralEnabled() const
{
    return InfoHas({ri::ProjektBearbeiten, ri::ProjektAnlegenAllgemein}) && !FArchived;
}

// FormShow runs here when nobody has called it before, so the row is loaded once. The fitting is
// repeated for each show that the program causes; a spontaneous one comes from the window system,
// for instance after minimising, and must not change the size.
void TfrmProjectInfo::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    if (!FShown)
        FormShow();
    if (!Event->spontaneous())
        FitPagesToWorkArea();
}

// F5 takes the same way as a change of page, so it reloads what is in front. The key is consumed
// and does not reach the base class.
void TfrmProjectInfo::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_F5) {
        TimerShowTab->start();
        return;
    }
    TfrmKLBaseDialog::keyPressEvent(Event);
}

// Fills the widgets and the cached members from the database. NoEvents must be set by the caller,
// otherwise the change signals would run while half of the fields still hold old values. Later
// parts rely on earlier ones: the counts and the IsMainproject flags decide which estimate, team
// setting and time sum are read.
void TfrmProjectInfo::LoadRow()
{
    // A main project is stored as its own parent, so the query has to exclude the row itself;
    // otherwise a main project without sub-projects would count 1.
    SubProjectCount = OpenSQLFieldValue(QStringLiteral("select count(*) as anzahl from projects where parent_project_nr <> project_nr and parent_project_nr = ? and storniert is null"),
                                        QStringLiteral("anzahl"), 0, true, nullptr, {project_nr}).toInt();
    // A project whose client row is missing still opens.
    auto D = OpenSQL(QStringLiteral("select p.*,c.clientname,pp.projectname as mainprojectname from projects p "
                                    "left join clients c on c.client_nr = p.client_nr, projects pp "
                                    "where p.project_nr = ? and (p.parent_project_nr = pp.project_nr)"),
                     true, nullptr, {project_nr});
    // The client is joined loosely but the parent strictly, so a project whose parent row is
    // missing counts as not found. The fields then keep their initial state, and FormShow skips
    // the parts that need a row.
    RowFound = D && !D->Eof();
    if (!RowFound)
        return;
    const auto S = [&](const char* N) { return D->FieldByName(QString::fromLatin1(N))->AsString(); };
    const auto I = [&](const char* N) { return D->FieldByName(QString::fromLatin1(N))->AsInteger(); };
    const auto T = [&](const char* N) { return D->FieldByName(QString::fromLatin1(N))->AsDateTime(); };
    Parent_Project_Nr = S("parent_project_nr");
    client_nr = S("client_nr");
    // The keys are compared without regard to case, so two spellings of the same GUID still mark a
    // main project.
    IsMainproject = Parent_Project_Nr.compare(project_nr, Qt::CaseInsensitive) == 0;
    IsMainProjectWithSubprojects = IsMainproject && SubProjectCount >= 1;
    Teamproject = I("teamproject") != 0;
    Timeaccount = I("timeaccount") != 0;

    const QString Clientname = S("clientname");
    edClientname->setText(Clientname);
    edClientname->setVisible(SysConfiguration.ModuleActiveClients && !Clientname.isEmpty());
    edMainproject->setText(S("mainprojectname"));
    cbUser->Setuser_nr(S("user_nr"));
    edProjectnumber->setText(S("projectnumber"));
    edProjectname->setText(S("projectname"));
    memDescription->setPlainText(S("comment"));

    // A main project with sub-projects has no estimate of its own: the value is the sum over its
    // sub-projects that are not cancelled. In the other cases the column of the row counts.
    MinutesEstimated = IsMainProjectWithSubprojects
        ? OpenSQLFieldValue(QStringLiteral("select sum(MinutesEstimated) as MinutesEstimated from projects where parent_project_nr <> project_nr and parent_project_nr = ? and storniert is null"),
                            QStringLiteral("MinutesEstimated"), 0, true, nullptr, {project_nr}).toInt()
        : I("minutesestimated");
    edHours->setProperty("Tag", MinutesEstimated);
    // An estimate below an hour is shown in minutes, a longer one or none in hours: 45 gives 45
    // "Minuten", 90 gives 1.5 "Stunden". The exact minutes were put into "Tag" just before, and
    // with NoEvents set the rounded value shown here does not overwrite them.
    const bool InMinutes = MinutesEstimated > 0 && MinutesEstimated < 60;
    cbEinheit->setCurrentIndex(InMinutes ? 0 : 1);
    edHours->setValue(InMinutes ? MinutesEstimated : MinutesEstimated / 60.0);

    edStartDate->SetDate(T("startdate"));
    edEndDate->SetDate(T("enddate"));
    cbState->setCurrentIndex(I("state"));
    edProgress->setValue(I("progress"));
    cbFortschritt->setCurrentIndex(I("progressmode"));
    cbHistoryAutoComment->setCurrentIndex(I("addhistorymode"));
    cbTimesAutocomment->setCurrentIndex(I("addtimestampmode"));
    sAutoTextHistory = S("addhistorytext");
    sAutoTextTimes = S("addtimestamptext");
    // The column has the opposite sense of the check box: 0 means that the automatic pause is
    // allowed. FindField returns null where the column does not exist, and then the box is hidden;
    // SaveRow makes the same test before it writes.
    if (TField* F = D->FindField(QStringLiteral("NoIdlePause")))
        chkbxIdlePause->setChecked(F->AsInteger() == 0);
    else
        chkbxIdlePause->hide();
    chkbxSubmenu->setChecked(I("submenu") != 0);
    chkbxSubmenu->setVisible(IsMainProjectWithSubprojects);
    GetPriceFrom = TKLGetPriceFromMode(I("getpricefrom"));
    rbKostenProjekt->setChecked(GetPriceFrom == gpmProject);
    rbKostenHauptprojekt->setChecked(GetPriceFrom == gpmMainProject);
    rbKostenBenutzer->setChecked(GetPriceFrom == gpmUser);
    edPreisProEinheit->setValue(D->FieldByName(QStringLiteral("priceperbillingunit"))->AsCurrency().ToDouble());
    edAbrechnungseinheit->setValue(I("billingunit"));
    const Currency Flat = D->FieldByName(QStringLiteral("flatrateprice"))->AsCurrency();
    edPauschalPreis->setValue(Flat.ToDouble());
    // The billing type has no column of its own but follows from the price: above 0 it is
    // "Pauschalpreis", otherwise hourly. This is why rgAbrechnungsartClick does not let a price
    // remain under hourly billing.
    rgAbrechnungsart->SetItemIndex(Flat > Currency() ? 1 : 0);
    cbFulltimestampMode->setCurrentIndex(I("fulltimestampmode"));
    edFulltimestampThreshold->setValue(I("fulltimestampthreshold"));
    chkbxBlinking->setChecked(I("blinking") != 0);
    chkbxZeitkonto->setChecked(Timeaccount);
    rgTeam->SetItemIndex(Teamproject ? 1 : 0);
    // A sub-project may be a team project if its main project is one. Otherwise the choice is
    // locked and set to a single user, whatever the row says. A main project may choose freely.
    const bool TeamAllowed = IsMainproject
        || OpenSQLFieldValue(QStringLiteral("select teamproject from projects where project_nr = ?"), QStringLiteral("teamproject"),
                             0, true, nullptr, {Parent_Project_Nr}).toInt() != 0;
    rgTeam->setEnabled(TeamAllowed);
    if (!TeamAllowed)
        rgTeam->SetItemIndex(0);
    rgAbrechnung->SetItemIndex(I("accountmode"));
    rgAbrechnung->setEnabled(chkbxZeitkonto->isChecked());
    chkbxNotifyProgress->setChecked(I("notifyonprogress") != 0);
    chkbxNotifyState->setChecked(I("notifyonstatechange") != 0);
    chkbxNotifyQuickReport->setChecked(I("notifyonquickreport") != 0);
    cbNotifyEmail1->setEditText(S("notifyonprogressrecepients"));
    cbNotifyEmail2->setEditText(S("notifyonstatechangerecepients"));
    cbNotifyEmail3->setEditText(S("notifyonquickreportrecepients"));

    // For a main project with sub-projects the time used comes from the project list in memory,
    // and is 0 when there is no list. Otherwise it is the row's own minutesneeded.
    GesamtMinuten = IsMainProjectWithSubprojects ? (GlobalProjectList ? GlobalProjectList->ProjektSumme(Parent_Project_Nr, true) : 0)
                                                 : I("minutesneeded");
    // The list has to be opened first, because the key is then looked for among its entries.
    cbProjecttype->Open();
    cbProjecttype->SetGUID_Nr(S("projecttype_nr"));
    const QString Archived = S("archived");
    // Both a null and a zero date mean that the project is not archived. GeneralEnabled reads the
    // flag afterwards, so FormShow must load the row before it enables the pages.
    FArchived = !D->FieldByName(QStringLiteral("archived"))->IsNull() && T("archived") != 0;
    QString Header = QStringLiteral("Projekt");
    if (FArchived)
        Header += QStringLiteral(" - ") + Format(QStringLiteral("ARCHIVIERT am %s"), Archived);
    lbHeader->setText(Header);

    // The main project has no parent rate to read, so the source stays gpmProject and
    // UpdateControls cannot take the user panel because of an earlier value. For a sub-project the
    // parent's rate goes into the "HP" panel for display.
    GetPriceFromHP = gpmProject;
    if (!IsMainproject) {
        auto H = OpenSQL(QStringLiteral("select PricePerBillingUnit,BillingUnit,GetPriceFrom as GetPriceFromHP ,FulltimestampMode,FulltimestampThreshold  from projects where project_nr = ? "),
                         true, nullptr, {Parent_Project_Nr});
        if (H && !H->Eof()) {
            GetPriceFromHP = TKLGetPriceFromMode(H->FieldByName(QStringLiteral("GetPriceFromHP"))->AsInteger());
            edPreisProEinheitHP->setValue(H->FieldByName(QStringLiteral("PricePerBillingUnit"))->AsCurrency().ToDouble());
            edAbrechnungseinheitHP->setValue(H->FieldByName(QStringLiteral("BillingUnit"))->AsInteger());
            cbFulltimestampModeHP->setCurrentIndex(H->FieldByName(QStringLiteral("FulltimestampMode"))->AsInteger());
            edFulltimestampThresholdHP->setValue(H->FieldByName(QStringLiteral("FulltimestampThreshold"))->AsInteger());
        }
    }
    // The user's rate comes from the project list in memory, not from the database. Without a list
    // the "B" panel keeps the values it was built with.
    if (const TProjectList* PL = GlobalProjectList) {
        edPreisProEinheitB->setValue(PL->UserPricePerBillingUnit.ToDouble());
        edAbrechnungseinheitB->setValue(PL->UserBillingUnit);
    }
}

// Shows the first start and the last end of the recorded times, leaving out cancelled ones. A main
// project with sub-projects takes in the whole family, its own times included because it is its
// own parent.
void TfrmProjectInfo::ReadFirstLastTime()
{
    const bool Family = IsMainProjectWithSubprojects;
    const QString Key = Family ? Parent_Project_Nr : project_nr;
    const QString From = Family ? QStringLiteral("from times t,projects p where t.project_nr = p.project_nr and p.parent_project_nr = ? and t.storniert is null")
                                : QStringLiteral("from times where project_nr = ? and storniert is null");
    // An aggregate without matching rows still returns one row that holds a null, so testing Eof
    // alone would not be enough. In that case, or when the query fails, datum is used instead.
    const auto Read = [&](const QString& Expr) {
        auto D = OpenSQL(QStringLiteral("select ") + Expr + QStringLiteral(" as datum ") + From, true, nullptr, {Key});
        return D && !D->Eof() && !D->Fields(0)->IsNull() ? D->Fields(0)->AsDateTime() : datum;
    };
    edDateStarted->SetDate(Read(QStringLiteral("min(FromTime)")));
    edDateFinished->SetDate(Read(QStringLiteral("max(TillTime)")));
}

void TfrmProjectInfo::FormShow()
{
    // Set before the loading, so that the showEvent that follows a direct call does not load the
    // row a second time. It also allows SaveLayout to store the layout later.
    FShown = true;
    NoEvents = true;
    BeginWait();
    paHistoryAutoComment->setVisible(SysConfiguration.ModuleActiveHistory);
    if (Configuration && !Configuration->ProgressReminder)
        gbFortschritt->setTitle(gbFortschritt->title() + QStringLiteral(" ") + QStringLiteral("(Deaktiviert)"));
    LimitEditsToColumns(QStringLiteral("projects"), {{edProjectname, "projectname"}, {edProjectnumber, "projectnumber"},
                                                     {cbNotifyEmail1, "notifyonprogressrecepients"},
                                                     {cbNotifyEmail2, "notifyonstatechangerecepients"},
                                                     {cbNotifyEmail3, "notifyonquickreportrecepients"}});
    LoadRow();
    if (RowFound) {
        const bool General = GeneralEnabled();
        // These four pages depend on rights and modules, which do not change while the dialog is
        // open, so they are set once. Pages that depend on what the user edits are handled in
        // UpdateControls.
        pc->setTabVisible(6, InfoHas({ri::HistorieAnsehen, ri::HistorieBearbeiten}) && SysConfiguration.ModuleActiveHistory);
        pc->setTabVisible(8, SysConfiguration.ModuleActiveTodo && InfoHas({ri::AufgabenAnlegen, ri::AufgabenBearbeiten}));
        pc->setTabVisible(5, InfoHas({ri::ZeitstempelAnsehen}));
        pc->setTabVisible(3, !RESTMode && SysConfiguration.ModuleActiveDMS && InfoHas({ri::DokumenteLesen, ri::DokumenteBearbeiten}));
        for (QWidget* W : {tsAllgemein, tsAbrechnung, tsUsers})
            SetFormEnabled(W, General);
        ReadFirstLastTime();
        // UpdateControls does nothing while NoEvents is set, yet it must have hidden its pages
        // before TabVisible can judge the stored one. The flag is therefore lifted for this call
        // and set again, so that selecting the page does not start the timer.
        NoEvents = false;
        UpdateControls();
        const int Stored = ReadUserParam(QString::fromLatin1(FormSection), QStringLiteral("pc"), pc->currentIndex()).toInt();
        NoEvents = true;
        // A page that was stored but is hidden for this project, or an index out of range, falls
        // back to the first page.
        pc->setCurrentIndex(TabVisible(Stored) ? Stored : 0);
        pcDetails->setCurrentIndex(ReadUserParam(QString::fromLatin1(FormSection), QStringLiteral("pcDetails"), 0).toInt());
    }
    NoEvents = false;
    EndWait();
    // Selecting the page above started no timer, so the page in front gets its content here. For
    // the billing page the figures have to be calculated before they can be shown.
    if (pc->currentWidget() == tsAbrechnung)
        tsAbrechnungShow();
    UpdateControls();
    if (RowFound)
        RefreshActiveTab();
}

bool TfrmProjectInfo::TabVisible(int Index) const { return Index >= 0 && Index < pc->count() && pc->isTabVisible(Index); }

// A dialog that was built but did not get as far as FormShow stores nothing, so its start values
// do not replace the user's settings.
void TfrmProjectInfo::SaveLayout()
{
    if (!FShown)
        return;
    const QString S = QString::fromLatin1(InfoParamSection);
    // A maximised dialog keeps the size it had before.
    const QSize Normal = isMaximized() || isFullScreen() ? normalGeometry().size() : size();
    WriteUserParam(S, QStringLiteral("width"), Normal.width());
    WriteUserParam(S, QStringLiteral("height"), Normal.height());
    WriteUserParam(S, QStringLiteral("chkbxNotifyUsers"), chkbxNotifyUsers->isChecked());
    WriteUserParam(QString::fromLatin1(FormSection), QStringLiteral("pc"), pc->currentIndex());
    WriteUserParam(QString::fromLatin1(FormSection), QStringLiteral("pcDetails"), pcDetails->currentIndex());
    SaveListLayout();
}

// ------------------------------------------------------------------- editing

void TfrmProjectInfo::edHoursChange()
{
    // Turns the typed number into minutes and drops fractions: 1.5 in "Tage" becomes 1.5 * 480 =
    // 720, and 0.01 in "Stunden" becomes 0.6 and so 0. An unknown unit or a change made by the
    // program leaves the minutes alone, but UpdateControls is called in each case.
    if (const int F = EstimateUnitFactor(cbEinheit->currentIndex()); F > 0 && !NoEvents)
        edHours->setProperty("Tag", int(std::trunc(edHours->value() * F)));
    UpdateControls();
}

void TfrmProjectInfo::cbEinheitChange()
{
    if (NoEvents)
        return;
    const int F = EstimateUnitFactor(cbEinheit->currentIndex());
    if (F <= 0)
        return;
    // Only the shown value follows the unit; the minutes stay.
    NoEvents = true;
    // With the flag set, edHoursChange does not read the rounded number back. Without it 50
    // minutes shown in "Monate" would suffer: 50 / 9600 is displayed as 0.0052, and 0.0052 * 9600
    // = 49.92 would be cut to 49.
    edHours->setValue(edHours->property("Tag").toInt() / double(F));
    NoEvents = false;
}

void TfrmProjectInfo::cbStateChange()
{
    if (NoEvents)
        return;
    if (cbState->currentIndex() == psFinished && edDateFinished->Date() == 0) {
        edDateFinished->SetDate(Date());
        edProgress->setValue(100);
    }
    ReadFirstLastTime();
    UpdateControls();
}

// The calculation works with the minutes in "Tag", not with the shown number. End goes in with the
// present end date, and the field is changed when EstimateProjectEnd reports success; otherwise
// the date entered by the user stays.
void TfrmProjectInfo::btnCalcEndClick()
{
    TDateTime End = edEndDate->Date();
    if (EstimateProjectEnd(edHours->property("Tag").toInt(), End, edStartDate->Date()))
        edEndDate->SetDate(End);
}

// The assignment is made as soon as a user is picked, not when the dialog is confirmed. During
// loading the test of NoEvents keeps the stored user from being assigned again, and an emptied
// picker assigns nobody.
void TfrmProjectInfo::cbUserSelectionChanged()
{
    if (NoEvents || cbUser->user_nr().isEmpty())
        return;
    AssignUserToProject(cbUser->user_nr(), project_nr, QString(), true, chkbxNotifyUsers->isChecked());
}

// A mode that inserts a fixed text needs one, so an empty text starts as the project name. A text
// that exists already is kept, also when the user changes to another mode and back.
void TfrmProjectInfo::AutoCommentChanged(QComboBox* Box, QString& Text)
{
    const int M = Box->currentIndex();
    if ((M == hmTextOnStart || M == hmTextOnStop) && Text.isEmpty())
        Text = edProjectname->text();
}

// The dialog edits a copy, so cancelling leaves Text untouched. The input is limited to the size
// of the column it will go to; it gets there when SaveRow runs.
void TfrmProjectInfo::EditAutoText(QString& Text, const char* Column)
{
    QString V = Text;
    if (InputQueryMemo(this, QStringLiteral("Text eingeben"), QStringLiteral("Text"), V, 400, 48,
                       ColumnSize(QStringLiteral("projects"), QLatin1String(Column))))
        Text = V;
}

// ------------------------------------------------------------------- billing

TProjectRateEdit TfrmProjectInfo::EditedRate() const
{
    // Takes the rate from the widgets and not from the database, so the figures already reflect
    // changes that are not saved yet. SaveRow uses the same method, which keeps the stored rate
    // equal to the one calculated with. If neither of the first two sources is checked, the user's
    // rate applies.
    TProjectRateEdit R;
    R.BillingUnit = edAbrechnungseinheit->value();
    R.PricePerBillingUnit = FromEdit(edPreisProEinheit);
    R.GetPriceFrom = rbKostenProjekt->isChecked() ? gpmProject : rbKostenHauptprojekt->isChecked() ? gpmMainProject : gpmUser;
    R.Flatrate = rgAbrechnungsart->ItemIndex() == 1;
    R.FlatratePrice = FromEdit(edPauschalPreis);
    return R;
}

void TfrmProjectInfo::UpdateFigures()
{
    // The comparison with the estimate is recalculated at each update from the minutes already in
    // memory. The profit figures below are prepared elsewhere, in btnCalcAufwandClick and in the
    // handler of the flat price.
    CalcSollIstFigures(Figures, EditedRate(), GesamtMinuten, edHours->property("Tag").toInt(), Parent_Project_Nr);
    edSummeGeschaetzt->setText(InfoMoney(Figures.Geschaetzt));
    edSumme2->setText(InfoMoney(Figures.Summe));
    edSummeSollIst->setText(InfoMoney(Figures.SollIst));
    edSummePauschalPreis->setText(InfoMoney(Figures.Pauschal));
    edSumme3->setText(InfoMoney(Figures.Summe));
    edSummeGewinn->setText(InfoMoney(Figures.PauschalGewinn));
    edSummeErtrag->setText(InfoMoney(Figures.Ertrag));
    edSummeAufwand->setText(InfoMoney(Figures.Aufwand));
    edGewinnVerlust->setText(InfoMoney(Figures.GewinnVerlust));
    // A loss is shown in red. The empty style sheet is needed as well, since otherwise the colour
    // would remain after the result has turned positive.
    edGewinnVerlust->setStyleSheet(Figures.GewinnVerlust < Currency() ? QStringLiteral("color: red;") : QString());
}

// Calculates yield and expense with the rate as it is being edited. It runs when the billing page
// comes to the front, when the billing type or the rate source is clicked and on the button, but
// not on every keystroke. UpdateControls afterwards puts the result on the screen.
void TfrmProjectInfo::btnCalcAufwandClick()
{
    BeginWait();
    CalcAufwandErtrag(Figures, EditedRate(), project_nr, IsMainProjectWithSubprojects);
    EndWait();
    UpdateControls();
}

void TfrmProjectInfo::tsAbrechnungShow() { btnCalcAufwandClick(); }

void TfrmProjectInfo::rgAbrechnungsartClick(bool ByUser)
{
    if (NoEvents)
        return;
    // LoadRow recognises a flat price project by its price, so a price left under hourly billing
    // would switch the project back the next time it is opened. The user must delete the price or
    // return to "Pauschalpreis"; in the latter case nothing is recalculated.
    if (ByUser && rgAbrechnungsart->ItemIndex() == 0 && FromEdit(edPauschalPreis) != Currency()) {
        if (AskYesNoOwner(this, QStringLiteral("Wenn die Abrechnungsart \"Auf Stundenbasis\" gewählt ist, darf kein Pauschalpreis hinterlegt sein.\r\n\r\nWollen Sie den Pauschalpreis nun löschen?"),
                          QStringLiteral("Pauschalpreis nicht möglich"), QString(), 0, QStringLiteral("icoWarning"))) {
            edPauschalPreis->setValue(0);
        } else {
            rgAbrechnungsart->SetItemIndex(1);
            return;
        }
    }
    btnCalcAufwandClick();
}

// ------------------------------------------------------------------- state of the controls

void TfrmProjectInfo::UpdateControls()
{
    // Derives the state of the whole dialog from the widgets and the loaded members, so handlers
    // can call it after a change without knowing what depends on it. While NoEvents is set it does
    // nothing, and code that sets the flag has to call it afterwards.
    if (NoEvents)
        return;
    const bool General = tsAllgemein->isEnabled();
    const bool MayEdit = InfoHas({ri::ProjektBearbeiten, ri::ProjektAnlegenAllgemein, ri::ProjektAnlegenHaupt, ri::ProjektAnlegenUnter});
    const QString Name = edProjectname->text();
    QString Caption = QStringLiteral("Projekteigenschaften:") + QStringLiteral(" ");
    if (!edClientname->text().isEmpty() && edClientname->isVisibleTo(this))
        Caption += edClientname->text() + QStringLiteral(" ") + QStringLiteral("»") + QStringLiteral(" ");
    // The main project's name is left out for a main project and also where both names are equal,
    // so that the title does not repeat itself. A full title reads "Projekteigenschaften: Kunde »
    // Hauptprojekt - Name".
    if (!IsMainproject && !edMainproject->text().isEmpty() && edMainproject->text() != Name)
        Caption += edMainproject->text() + QStringLiteral(" - ");
    setWindowTitle(Caption + Name);
    edMainproject->setVisible(!IsMainproject);
    gbZuordnung->setVisible(edClientname->isVisibleTo(this) || edMainproject->isVisibleTo(this));

    const int Estimate = edHours->property("Tag").toInt();
    // The share of the estimate that has been used, cut to a whole number: 750 of 600 minutes give
    // 125. Without an estimate or without time used it is 0, which also avoids a division by zero.
    // The label shows the full 125, while the bar stops at 100.
    const int TimePercent = Estimate > 0 && GesamtMinuten > 0 ? int(std::trunc(GesamtMinuten * 100.0 / Estimate)) : 0;
    for (QWidget* W : std::initializer_list<QWidget*>{edFortschrittSoll, pbFortschrittSoll, lbFortschrittSoll})
        W->setVisible(Estimate > 0);
    edFortschrittSoll->setText(QString::number(TimePercent));
    pbFortschrittSoll->setValue(std::min(TimePercent, 100));
    pbProgress->setValue(edProgress->value());
    pbProgress->setVisible(edProgress->value() > 0 || Estimate > 0);
    // Time running ahead of the progress: red by more than ten points, else yellow;
    // the bar runs from a lighter shade of its colour to the colour itself.
    const bool Red = edProgress->value() + 10 < TimePercent;
    // With a progress of 50, a time share of 61 is red because 60 < 61; 60 is still yellow because
    // 60 < 60 fails; and 50 leaves the bar plain. The last branch clears the style sheet so that
    // an earlier colour disappears once the progress has caught up.
    if (Red || edProgress->value() < TimePercent) {
        const TColor End = Red ? TColor(0x3129D3) : TColor(0x00CCCC);
        const TColor Start = LightenColor(End, Red ? 70 : 40);
        pbFortschrittSoll->setStyleSheet(
            QStringLiteral("QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2); }")
                .arg(TColorToQColor(Start).name(), TColorToQColor(End).name()));
    } else {
        pbFortschrittSoll->setStyleSheet(QString());
    }

    const bool Account = chkbxZeitkonto->isChecked();
    gbFortschritt->setEnabled(Account && General && (!Configuration || Configuration->ProgressReminder));
    // Saving needs the right to edit or create, a name that is not blank and an enabled general
    // page. btnOkClick tests this button first, so the conditions guard "Übernehmen" as well.
    btnOk->setEnabled(MayEdit && !Name.trimmed().isEmpty() && General);
    btnSave->setEnabled(btnOk->isEnabled());
    cbState->setEnabled(InfoHas({ri::StatusAendern}) && General);
    // The progress can be edited in the states up to psPaused, a test that relies on the order of
    // the entries in cbState.
    edProgress->setEnabled(cbState->currentIndex() <= psPaused && InfoHas({ri::FortschrittAendern}));
    // With sub-projects the estimate is the sum of theirs and cannot be typed here; the caption of
    // the field says so further down. Without a time account there is nothing to estimate.
    edHours->setEnabled(Account && SubProjectCount == 0);
    cbEinheit->setEnabled(edHours->isEnabled());
    lbHours->setText(SubProjectCount > 0 ? QStringLiteral("Geschätzte Stunden") + QStringLiteral(" ") + QStringLiteral("aller Unterprojekte")
                                         : QStringLiteral("Geschätzte Stunden"));
    cbProjecttype->setEnabled(General);
    gbOptionen->setEnabled(General);
    chkbxIdlePause->setVisible(chkbxIdlePause->isVisibleTo(this) && (!Configuration || Configuration->UseIdlePause));
    const bool CommentsEnabled = !IsMainProjectWithSubprojects && General && Account;
    for (QWidget* W : std::initializer_list<QWidget*>{cbHistoryAutoComment, btnHistoryText, cbTimesAutocomment, btnTimesText})
        W->setEnabled(CommentsEnabled);

    // The pages below follow the user's edits and are therefore set at each update: the staff page
    // needs a team project, the billing page the accounting mode klamInternalAndExternal, and the
    // sub-projects page a main project.
    pc->setTabVisible(1, rgTeam->ItemIndex() == 1 && InfoHas({ri::ProjektBearbeiten, ri::ProjektAnlegenAllgemein, ri::ProjektAnlegenHaupt,
                                                          ri::ProjektAnlegenUnter, ri::VerantwortlichenZuweisen}));
    pc->setTabVisible(4, IsMainproject);
    pcDetails->setTabVisible(0, InfoHas({ri::ReportsPerEmail}));
    pc->setTabVisible(2, InfoHas({ri::PreiseSichtbar}) && rgAbrechnung->ItemIndex() == klamInternalAndExternal);
    pc->setTabVisible(7, InfoHas({ri::LeistungAnlegen, ri::LeistungBearbeiten, ri::LeistungenAnzeigen}) && SysConfiguration.ModuleActiveProjectItems);
    // The outer page follows the notification page inside it, so the call for pcDetails has to
    // come first.
    pc->setTabVisible(10, pcDetails->isTabVisible(0));
    pc->setTabVisible(9, InfoHas({ri::ZeitenAndererSehen}));
    rgTeam->setVisible(General);

    edHoursneeded->setText(FormatMinutes(GesamtMinuten));
    rgAbrechnung->setEnabled(Account && General);
    // Below one working day of 480 minutes the label stays empty. 720 minutes give 720 / 480.0 =
    // 1.5 days with one decimal.
    lbDays->setText(GesamtMinuten / 480 < 1 ? QString()
                                            : QStringLiteral("(~ ") + FloatToStrF(GesamtMinuten / 480.0, ffFixed, 15, 1)
                                                  + QStringLiteral(" Tage") + QStringLiteral(")"));
    UpdateFigures();
    paThreshold->setVisible(cbFulltimestampMode->currentIndex() > 0);
    paThresholdHP->setVisible(cbFulltimestampModeHP->currentIndex() > 0);
    // The user's rate applies directly, or indirectly when the main project itself takes its rate
    // from the user. The three conditions below exclude each other, so one panel remains: "B" for
    // the user, "HP" for the main project, otherwise the own rate. The own panel accepts input if
    // its source is selected.
    const bool PersonRate = rbKostenBenutzer->isChecked() || (rbKostenHauptprojekt->isChecked() && GetPriceFromHP == gpmUser);
    paKostenB->setVisible(PersonRate);
    paKostenHP->setVisible(!PersonRate && rbKostenHauptprojekt->isChecked());
    paKosten->setVisible(!PersonRate && !rbKostenHauptprojekt->isChecked());
    paKosten->setEnabled(rbKostenProjekt->isChecked());
    // A main project has no other project above it from which a rate could be taken.
    rbKostenHauptprojekt->setEnabled(!IsMainproject && tsAbrechnung->isEnabled());
    btnCalcEnd->setEnabled(edStartDate->Date() > 0 && Estimate > 0);
    cbUser->setEnabled(InfoHas({ri::VerantwortlichenZuweisen}) && tsUsers->isEnabled());
    gbAbrechnungssatz->setVisible(rgAbrechnungsart->ItemIndex() == 0);
    gbFlatrate->setVisible(rgAbrechnungsart->ItemIndex() == 1);
    UpdateListControls();
}

// ------------------------------------------------------------------- saving

QString TfrmProjectInfo::SaveRow()
{
    // Returns an empty string on success and otherwise a text for the user. The row and the team
    // rules are written in one transaction on one connection, and Commit is reached after the last
    // of them, so a failing step leaves no half-applied team change behind.
    TADOConnection* C = MainConnection;
    if (!C)
        return QStringLiteral("Keine Verbindung zur Datenbank");
    const QString Responsible = cbUser->user_nr();
    const bool NewTeam = rgTeam->ItemIndex() == 1;
    try {
        engine::Transaction T;
        auto D = OpenSQL(QStringLiteral("select * from projects where project_nr = ? "), true, C, {project_nr});
        // A row deleted meanwhile is never created again.
        if (!D || D->Eof())
            return QStringLiteral("Das Projekt ist nicht mehr vorhanden.");
        D->Edit();
        const auto Set = [&](const char* N, const QVariant& V) { D->FieldByName(QString::fromLatin1(N))->SetValue(V); };
        const auto Flag = [&](const char* N, bool V) { D->FieldByName(QString::fromLatin1(N))->SetAsInteger(V ? 1 : 0); };
        Set("projectname", edProjectname->text().trimmed());
        // A blank number is stored as null, not as an empty string. The same is done for the
        // project type, the responsible person and the automatic texts.
        Set("projectnumber", edProjectnumber->text().trimmed().isEmpty() ? QVariant() : QVariant(edProjectnumber->text()));
        Set("comment", memDescription->toPlainText().trimmed());
        Set("projecttype_nr", cbProjecttype->GUID_Nr().isEmpty() ? QVariant() : QVariant(cbProjecttype->GUID_Nr()));
        Set("user_nr", Responsible.isEmpty() ? QVariant() : QVariant(Responsible));
        // The date field reports 0 when it is empty, and that is stored as null instead of as a
        // real date.
        if (edStartDate->Date() > 0)
            D->FieldByName(QStringLiteral("startdate"))->SetAsDateTime(edStartDate->Date());
        else
            Set("startdate", QVariant());
        if (edEndDate->Date() > 0)
            D->FieldByName(QStringLiteral("enddate"))->SetAsDateTime(edEndDate->Date());
        else
            Set("enddate", QVariant());
        D->FieldByName(QStringLiteral("progressmode"))->SetAsInteger(cbFortschritt->currentIndex());
        D->FieldByName(QStringLiteral("addhistorymode"))->SetAsInteger(cbHistoryAutoComment->currentIndex());
        Set("addhistorytext", sAutoTextHistory.isEmpty() ? QVariant() : QVariant(sAutoTextHistory));
        D->FieldByName(QStringLiteral("addtimestampmode"))->SetAsInteger(cbTimesAutocomment->currentIndex());
        Set("addtimestamptext", sAutoTextTimes.isEmpty() ? QVariant() : QVariant(sAutoTextTimes));
        Flag("timeaccount", chkbxZeitkonto->isChecked());
        Flag("blinking", chkbxBlinking->isChecked());
        Flag("submenu", chkbxSubmenu->isChecked());
        if (D->FindField(QStringLiteral("NoIdlePause")))
            Flag("NoIdlePause", !chkbxIdlePause->isChecked());
        D->FieldByName(QStringLiteral("teamproject"))->SetAsInteger(rgTeam->ItemIndex());
        D->FieldByName(QStringLiteral("accountmode"))->SetAsInteger(rgAbrechnung->ItemIndex());
        // State and progress are missing from the fields written here on purpose of order:
        // btnOkClick compares them with the stored values and hands them to their own functions
        // after the save.
        const TProjectRateEdit Rate = EditedRate();
        D->FieldByName(QStringLiteral("getpricefrom"))->SetAsInteger(Rate.GetPriceFrom);
        D->FieldByName(QStringLiteral("priceperbillingunit"))->SetAsCurrency(Rate.PricePerBillingUnit);
        D->FieldByName(QStringLiteral("billingunit"))->SetAsInteger(Rate.BillingUnit);
        D->FieldByName(QStringLiteral("flatrateprice"))->SetAsCurrency(Rate.FlatratePrice);
        D->FieldByName(QStringLiteral("fulltimestampmode"))->SetAsInteger(cbFulltimestampMode->currentIndex());
        D->FieldByName(QStringLiteral("fulltimestampthreshold"))->SetAsInteger(edFulltimestampThreshold->value());
        Flag("notifyonprogress", chkbxNotifyProgress->isChecked());
        Flag("notifyonstatechange", chkbxNotifyState->isChecked());
        Flag("notifyonquickreport", chkbxNotifyQuickReport->isChecked());
        Set("notifyonprogressrecepients", InfoTextOrNull(cbNotifyEmail1->currentText()));
        Set("notifyonstatechangerecepients", InfoTextOrNull(cbNotifyEmail2->currentText()));
        Set("notifyonquickreportrecepients", InfoTextOrNull(cbNotifyEmail3->currentText()));
        // The minutes come from "Tag", so the rounding of the displayed number and the selected
        // unit have no influence. For a main project with sub-projects this writes the sum loaded
        // from them.
        D->FieldByName(QStringLiteral("minutesestimated"))->SetAsInteger(edHours->property("Tag").toInt());
        // A main project gets order 0 and a sub-project at least 1. An order of 0 becomes 1, while
        // 3 stays 3, so an existing sorting among the sub-projects survives the save.
        TField* Order = D->FieldByName(QStringLiteral("subprojectorder"));
        if (IsMainproject)
            Order->SetAsInteger(0);
        else if (Order->AsInteger() < 1)
            Order->SetAsInteger(1);
        D->FieldByName(QStringLiteral("lastchange"))->SetAsDateTime(NowUTC());
        // The creator is filled in when it is missing; an existing one is not replaced by the user
        // who happens to save.
        if (D->FieldByName(QStringLiteral("creator_nr"))->IsNull())
            Set("creator_nr", CurrentUserNr);
        D->Post();

        // The team rules: the responsible person stays; the others leave
        // (single), or the whole family becomes a team (team).
        const auto Run = [&](const QString& SQL, const QVariantList& Params) {
            // A failed statement is turned into an exception, which leaves the block before Commit
            // and whose message becomes the result of SaveRow.
            if (!ExecSQL(SQL, true, nullptr, C, Params))
                throw Exception(QStringLiteral("Die Teameinstellungen konnten nicht übernommen werden."));
        };
        // When a team is dissolved somebody has to remain assigned, so without a responsible
        // person the current user is kept.
        const QString Keep = Responsible.isEmpty() ? CurrentUserNr : Responsible;
        // Teamproject still holds the value from before this save, which shows the direction of
        // the change. A main project with sub-projects that leaves team mode withdraws the other
        // users from the whole family, a sub-project from itself alone, and a main project that
        // becomes a team takes its sub-projects along. The assignments are marked as cancelled,
        // not deleted.
        if (IsMainProjectWithSubprojects && !NewTeam && Teamproject) {
            Run(QStringLiteral("update projects set subprojectorder = 0, lastchange = :utcnow where parent_project_nr = ? "), {Parent_Project_Nr});
            Run(QStringLiteral("update userprojects set storniert = :now, lastchange = :utcnow where (user_nr <> ?) and Project_Nr in (select project_nr from projects where parent_project_nr = ?) "),
                {Keep, Parent_Project_Nr});
        } else if (!IsMainproject && !NewTeam && Teamproject) {
            Run(QStringLiteral("update userprojects set storniert = :now, lastchange = :utcnow  where user_nr <> ? and project_nr = ? "), {Keep, project_nr});
        } else if (IsMainProjectWithSubprojects && NewTeam && !Teamproject) {
            Run(QStringLiteral("update projects set teamproject = 1, lastchange = :utcnow where parent_project_nr = ? "), {Parent_Project_Nr});
        }
        T.Commit();
    } catch (const Exception& E) {
        return E.Message();
    }
    return QString();
}

bool TfrmProjectInfo::btnOkClick(QObject* Sender)
{
    // The checks run from cheap to expensive and stop at the first failure. Those that concern a
    // field bring its page to the front and set the focus there, and nothing has been written when
    // they return false.
    if (!btnOk->isEnabled())
        return false;
    if (edProjectname->text().trimmed().isEmpty()) {
        pc->setCurrentWidget(tsAllgemein);
        edProjectname->setFocus();
        return false;
    }
    // An empty end date is 0 and passes. An end on the same day as the start is accepted; an
    // earlier one is refused.
    if (edEndDate->Date() > 0 && edEndDate->Date() < edStartDate->Date()) {
        pc->setCurrentWidget(tsAllgemein);
        edEndDate->setFocus();
        return false;
    }
    // Closing with OK requires a responsible person, whereas "Übernehmen" may save the project
    // without one.
    if (cbUser->user_nr().isEmpty() && Sender == btnOk) {
        pc->setCurrentWidget(tsUsers);
        cbUser->setFocus();
        ShowInfoOwner(this, QStringLiteral("Sie müssen einen Projektverantwortlichen zuweisen."), QStringLiteral("Pflichteingabe"),
                      QString(), QString());
        return false;
    }
    // State and progress are read again from the database, not taken from the time of loading, so
    // a change made elsewhere while the dialog was open counts as the old value. Both must be read
    // before the calls below change them.
    const TProjectState OldState = TProjectState(OpenSQLFieldValue(QStringLiteral("select state from projects where project_nr = ?"),
                                                                   QStringLiteral("state"), 0, true, nullptr, {project_nr}).toInt());
    const int OldProgress = OpenSQLFieldValue(QStringLiteral("select progress from projects where project_nr = ?"),
                                              QStringLiteral("progress"), 0, true, nullptr, {project_nr}).toInt();
    const QString Error = SaveRow();
    if (!Error.isEmpty()) {
        ShowErrorOwner(this, Format(QStringLiteral("Projekt \"%s\" konnte nicht geändert werden!\r\rFehler: %s"),
                                    {edProjectname->text(), Error}),
                       QStringLiteral("Fehler bei Update des Projekts"));
        return false;
    }
    const TProjectState NewState = TProjectState(cbState->currentIndex());
    // Follows after SaveRow has succeeded, so a refused save leaves the state alone as well.
    ChangeProjectState(project_nr, OldState, NewState);
    // The progress is passed on in the running, paused and inactive states and if it differs from
    // the stored one; saving without a change therefore reports no progress.
    if ((NewState == psRunning || NewState == psPaused || NewState == psInactive) && edProgress->value() != OldProgress)
        ChangeProjectProgress(project_nr, edProgress->value());
    // A sub-project that has become a team project offers the main project's staff.
    if (!IsMainproject && rgTeam->ItemIndex() == 1 && !Teamproject && GlobalProjectList)
        GlobalProjectList->AssignTeamprojectFromParent(Parent_Project_Nr, project_nr);
    // Has to come after the test above, which needs the old value. Updating it matters for
    // "Übernehmen": the dialog stays open, and a second save would otherwise apply the team rules
    // again as if the mode had just changed.
    Teamproject = rgTeam->ItemIndex() == 1;
    return true;
}

// ------------------------------------------------------------------- opening

bool ShowProjectInfo(QWidget* Owner, const QString& Project_nr, bool CenterOnScreen, int PageIndex)
{
    // Opens the dialog for one project and returns true when it was closed with OK. A project
    // saved with "Übernehmen" and then cancelled gives false, although the row has changed. A
    // malformed key is refused before the database is asked, and a row deleted meanwhile produces
    // a message.
    if (!IsGUID(Project_nr))
        return false;
    if (!CheckSecurityLevel(Project_nr, 0, true))
        return false;
    if (!OpenSqlCheckCount(QStringLiteral("select count(*) as anzahl from projects where project_nr = ?"), true, nullptr, {Project_nr})) {
        ShowInfoOwner(Owner, QStringLiteral("Das Projekt ist nicht mehr vorhanden."), QStringLiteral("Projekteigenschaften"),
                      QString(), QStringLiteral("icoWarning"));
        return false;
    }
    // The dialog lives on the stack and is destroyed on return, at which point its destructor
    // stores the layout.
    TfrmProjectInfo F(Owner);
    // The lower bound of 0 keeps the upper left corner on the screen when the dialog is larger
    // than the screen.
    if (CenterOnScreen)
        if (QScreen* S = QGuiApplication::primaryScreen())
            F.move(std::max(0, HalfDifference(S->geometry().width(), F.width())),
                   std::max(0, HalfDifference(S->geometry().height(), F.height())));
    F.project_nr = Project_nr;
    if (PageIndex != -1)
        F.pc->setCurrentIndex(PageIndex);
    // Loads the row before the window appears. The key has to be set by then, and since FormShow
    // marks the dialog as shown, the showEvent during the modal call does not load it again.
    F.FormShow();
    return ShowModalForm(F) == mrOk && F.ModalResult() == mrOk;
}

// Lets other code open the dialog through two function hooks without including this class. It has
// to run before the hooks are used. The variant with a page centres the dialog on the screen,
// while the other leaves that to its caller.
void InstallProjectInfo()
{
    ShowProjectInfoHook = [](QWidget* Owner, const QString& Nr, bool CenterOnScreen, int Page) {
        return ShowProjectInfo(Owner, Nr, CenterOnScreen, Page);
    };
    ShowProjectInfoPageHook = [](QWidget* Owner, const QString& Nr, int Page) {
        return ShowProjectInfo(Owner, Nr, true, Page);
    };
}

} // namespace kl
