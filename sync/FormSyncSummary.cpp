/*
 * Shows what a synchronisation would transfer, lets the user change its range and options, and
 * asks for confirmation before it starts. The settings live in the object behind xts: FormShow
 * copies them into the controls, the handlers write each change back, and UpdateDisplay derives
 * labels, colours and visibility from both. Counting takes two steps: btnRefreshClick has the
 * changes found, then the timer tmrStart runs CalcTotals, which fills cs and the grid. xts has to
 * be assigned before the window is first shown, because FormShow runs just once and does nothing
 * without it.
 */
#include "sync/FormSyncSummary.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzWindowFuncs.h"
#include "controls/KLInputDateQuery.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzWizardHeader.h"
#include "core/KLFuncsSession.h"

#include "ado/ADODB.h"
#include "rtl/Classes.h"
#include "rtl/Controls.h"
#include "rtl/SysUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kl {

namespace {

// Serves as object name of the window and as section for its stored user parameters; changing it
// would lose the size and panel state saved so far.
const QString sSection = QStringLiteral("frmSyncSummary");

// Returns the widget with its concrete type, so that creating, naming and assigning a control fit
// into one expression.
template <class T>
T* SummaryNamed(T* W, const char* Name)
{
    W->setObjectName(QLatin1String(Name));
    return W;
}

// The label is created without a parent; it gets one when its layout places it, which also settles
// who deletes it.
QLabel* HintLabel(const QString& Text, const QString& Hint)
{
    auto* L = new QLabel(Text);
    L->setToolTip(Hint);
    return L;
}

// A label that acts like a button when clicked.
class TClickLabel : public QLabel {
public:
    std::function<void()> OnClick;
    using QLabel::QLabel;

protected:
    // The base class handles the event first, so the label has finished its own work before
    // OnClick possibly opens a window. An empty OnClick is allowed and leaves an ordinary label.
    void mouseReleaseEvent(QMouseEvent* E) override
    {
        QLabel::mouseReleaseEvent(E);
        if (OnClick)
            OnClick();
    }
};

// The current moment is passed to the zone because abbreviation and name change with daylight
// saving time. WithName puts the long name in front of the abbreviation, otherwise the
// abbreviation stands alone.
QString LocalZoneSuffix(bool WithName)
{
    const QDateTime N = QDateTime::currentDateTime();
    const QTimeZone Z = QTimeZone::systemTimeZone();
    const QString Abbreviation = Z.abbreviation(N);
    return WithName ? Z.displayName(N, QTimeZone::LongName) + u' ' + Abbreviation : Abbreviation;
}

} // namespace

// Builds the controls from top to bottom, restores size and panel state, and connects the events
// last, so that setting initial values above does not run the handlers.
TfrmSyncSummary::TfrmSyncSummary(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(sSection);
    setWindowTitle(QStringLiteral("Synchronisation"));
    SetHelpTopic(QStringLiteral("sync_run.htm"));
    dialogheader->SetTitel(QStringLiteral("Synchronisation"));
    TStringList Lines;
    Lines.Add(QStringLiteral("Über die Datensynchronisation können Sie Datenbestände externer Erfassungs-PCs(Clients) mit der zentralen Serverdatenbank abgleichen."));
    dialogheader->SetText(Lines);
    dialogheader->setFixedHeight(80);
    btnOk->setText(QStringLiteral("&Synchronisieren"));
    // The width is fixed again after the text change, because the new caption may need more room
    // than the button had; it never becomes narrower than before.
    btnOk->setFixedWidth(qMax(btnOk->width(), btnOk->sizeHint().width()));
    btnCancel->setText(QStringLiteral("Abbruch"));
    btnHelp->setText(QStringLiteral("Hilfe"));

    // --- range and last synchronisation
    auto* Top = new QWidget(this);
    auto* TopLayout = new QHBoxLayout(Top);
    TopLayout->setContentsMargins(0, 0, 0, 0);
    auto* gbRange = SummaryNamed(new QGroupBox(QStringLiteral("Synchronisationsumfang")), "gbSyncRange");
    auto* RangeLayout = new QGridLayout(gbRange);
    lbSyncRange = SummaryNamed(new QLabel, "lbSyncRange");
    cbSyncRange = SummaryNamed(new QComboBox, "cbSyncRange");
    cbSyncRange->setToolTip(QStringLiteral("Synchronisationszeitraum"));
    // The position of an entry is the value stored in xts->SyncRange: "Heute" stores 2 and "ALLES"
    // stores 11. Inserting or reordering entries would change the meaning of stored values.
    cbSyncRange->addItems({QStringLiteral("seit letzter Synchronisation"), QStringLiteral("letzte 60 Minuten"), QStringLiteral("Heute"),
                           QStringLiteral("Gestern"), QStringLiteral("2 Tage "), QStringLiteral("3 Tage "), QStringLiteral("4 Tage "),
                           QStringLiteral("5 Tage"), QStringLiteral("6 Tage"), QStringLiteral("7 Tage"), QStringLiteral("14 Tage"),
                           QStringLiteral("ALLES")});
    btnRefresh = SummaryNamed(new QPushButton(QStringLiteral("Aktualisieren")), "btnRefresh");
    btnRefresh->setToolTip(QStringLiteral("Änderungen finden"));
    btnSyncObjects = SummaryNamed(new QToolButton, "btnSyncObjects");
    btnSyncObjects->setCheckable(true);
    btnSyncObjects->setText(QStringLiteral("…"));
    btnSyncObjects->setToolTip(QStringLiteral("Synchronisationsobjekte einschränken"));
    RangeLayout->addWidget(lbSyncRange, 0, 0, 1, 3);
    RangeLayout->addWidget(cbSyncRange, 1, 0);
    RangeLayout->addWidget(btnRefresh, 1, 1);
    RangeLayout->addWidget(btnSyncObjects, 1, 2);
    auto* gbLast = SummaryNamed(new QGroupBox(QStringLiteral("Letzte Synchronisation")), "gbLastSync");
    auto* LastLayout = new QGridLayout(gbLast);
    lbLastSync = SummaryNamed(new QLabel, "lbLastSync");
    lbLastSyncDate = SummaryNamed(new QLabel, "lbLastSyncDate");
    btnReset = SummaryNamed(new QToolButton, "btnReset");
    btnReset->setText(QStringLiteral("…"));
    btnReset->setToolTip(QStringLiteral("Synchronisationsdatum zurücksetzen"));
    LastLayout->addWidget(lbLastSync, 0, 0);
    LastLayout->addWidget(btnReset, 0, 1);
    LastLayout->addWidget(lbLastSyncDate, 1, 0, 1, 2);
    TopLayout->addWidget(gbRange, 1);
    TopLayout->addWidget(gbLast, 1);
    InsertIntoMain(Top);

    // --- the objects restriction
    gbSyncObjects = SummaryNamed(new QGroupBox(QStringLiteral("Synchronisationsobjekte einschränken")), "gbSyncObjects");
    auto* ObjLayout = new QVBoxLayout(gbSyncObjects);
    rbSyncObjectAll = SummaryNamed(new QRadioButton(QStringLiteral("Alles übertragen (Empfohlen)")), "rbSyncObjectAll");
    rbSyncObjectSome = SummaryNamed(new QRadioButton(QStringLiteral("Auswahl einschränken")), "rbSyncObjectSome");
    // Both buttons share a parent and would otherwise exclude each other automatically. Here the
    // click handlers set the pair themselves, and they have to, since without exclusivity a click
    // on a checked radio button unchecks it.
    rbSyncObjectAll->setAutoExclusive(false);
    rbSyncObjectSome->setAutoExclusive(false);
    rbSyncObjectAll->setChecked(true);
    paSyncObjects = SummaryNamed(new QWidget, "paSyncObjects");
    auto* BoxLayout = new QVBoxLayout(paSyncObjects);
    BoxLayout->addWidget(new QLabel(QStringLiteral("Folgende Objekte nicht übertragen:")));
    chkbxSyncObjectTimestamps = SummaryNamed(new QCheckBox(QStringLiteral("Zeitstempel")), "chkbxSyncObjectTimestamps");
    chkbxSyncObjectHistory = SummaryNamed(new QCheckBox(QStringLiteral("Historie")), "chkbxSyncObjectHistory");
    chkbxSyncObjectTask = SummaryNamed(new QCheckBox(QStringLiteral("Aufgaben")), "chkbxSyncObjectTask");
    for (QCheckBox* B : {chkbxSyncObjectTimestamps, chkbxSyncObjectHistory, chkbxSyncObjectTask})
        BoxLayout->addWidget(B);
    ObjLayout->addWidget(rbSyncObjectAll);
    ObjLayout->addWidget(rbSyncObjectSome);
    ObjLayout->addWidget(paSyncObjects);
    gbSyncObjects->hide();
    InsertIntoMain(gbSyncObjects);

    // --- the per-table counts
    auto* gbTables = SummaryNamed(new QGroupBox(QStringLiteral("Übersicht geänderte Datensätze")), "gbTables");
    auto* TablesLayout = new QVBoxLayout(gbTables);
    grdTables = SummaryNamed(new QTableWidget(0, 4), "grdTables");
    grdTables->setHorizontalHeaderLabels({QStringLiteral("Tabelle"), QStringLiteral("Auf Clientseite"), QStringLiteral("Auf Serverseite"),
                                          QStringLiteral("Kollisionen")});
    grdTables->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdTables->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdTables->verticalHeader()->hide();
    grdTables->setColumnWidth(0, 200);
    grdTables->setColumnWidth(1, 90);
    grdTables->setColumnWidth(2, 90);
    grdTables->horizontalHeader()->setStretchLastSection(true);
    TablesLayout->addWidget(grdTables);
    lbCollisionOutcome = SummaryNamed(new QLabel, "lbCollisionOutcome");
    lbCollisionOutcome->setWordWrap(true);
    lbCollisionOutcome->hide();
    TablesLayout->addWidget(lbCollisionOutcome);
    InsertIntoMain(gbTables, 1);

    // --- collisions and totals
    gbCollisions = SummaryNamed(new QGroupBox(QStringLiteral("Es sind Kollisionen aufgetreten")), "gbCollisions");
    auto* CollLayout = new QHBoxLayout(gbCollisions);
    auto* CollInfo = new QLabel(QStringLiteral("Kollisionen treten auf, wenn ein und der selbe Datensatz im Synchronisationszeitraum sowohl auf der Client als auch auf der Serverseite geändert wurde. Sie können sich entscheiden, welche Vorgehensweise zur Auflösung der Kollisionen verwendet werden soll."));
    CollInfo->setWordWrap(true);
    btnSolveCollisions = SummaryNamed(new QPushButton(QStringLiteral("Jetzt Auflösen")), "btnSolveCollisions");
    btnSolveCollisions->setToolTip(QStringLiteral("Kollisionen jetzt auflösen"));
    CollLayout->addWidget(CollInfo, 1);
    CollLayout->addWidget(btnSolveCollisions);
    gbCollisions->hide();
    InsertIntoMain(gbCollisions);

    auto* gbTotals = SummaryNamed(new QGroupBox(QStringLiteral("Geänderte Datensätze im Synchronisationszeitraum")), "gbTotals");
    auto* TotalsLayout = new QGridLayout(gbTotals);
    lbCollisionsLabel = SummaryNamed(new QLabel(QStringLiteral("Kollisionen")), "lbCollisionsLabel");
    lbTotalClient = SummaryNamed(HintLabel(QString(), QStringLiteral("Diese Datensätze haben sich auf der Clientseite geändert")), "lbTotalClient");
    lbTotalServer = SummaryNamed(HintLabel(QString(), QStringLiteral("Diese Datensätze haben sich auf der Serverseite geändert")), "lbTotalServer");
    lbTotalCollisions = SummaryNamed(HintLabel(QString(), QStringLiteral("Diesen Datensätze haben sich auf der Client- und auf der Serverseite geändert")),
                              "lbTotalCollisions");
    TotalsLayout->addWidget(new QLabel(QStringLiteral("Auf Clientseite")), 0, 0);
    TotalsLayout->addWidget(new QLabel(QStringLiteral("Auf Serverseite")), 0, 1);
    TotalsLayout->addWidget(lbCollisionsLabel, 0, 2);
    TotalsLayout->addWidget(lbTotalClient, 1, 0);
    TotalsLayout->addWidget(lbTotalServer, 1, 1);
    TotalsLayout->addWidget(lbTotalCollisions, 1, 2);
    InsertIntoMain(gbTotals);

    // --- the settings panel
    btnOptions = SummaryNamed(new QToolButton, "btnOptions");
    btnOptions->setText(QStringLiteral("Einstellungen"));
    btnOptions->setCheckable(true);
    btnOptions->setChecked(true);
    btnOptions->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnOptions->setArrowType(Qt::DownArrow);
    InsertIntoMain(btnOptions);
    paOptions = SummaryNamed(new QWidget, "paOptions");
    auto* OptLayout = new QHBoxLayout(paOptions);
    OptLayout->setContentsMargins(0, 0, 0, 0);
    auto* gbServer = SummaryNamed(new QGroupBox(QStringLiteral("Serververbindung")), "gbServer");
    auto* ServerLayout = new QVBoxLayout(gbServer);
    // The derived pointer is kept because OnClick cannot be reached through lbServername, which is
    // used as a plain QLabel. A click on the server name does the same as btnConfig.
    auto* Servername = new TClickLabel;
    lbServername = SummaryNamed(static_cast<QLabel*>(Servername), "lbServername");
    lbServername->setCursor(Qt::PointingHandCursor);
    Servername->OnClick = [this] { btnConfigClick(); };
    btnConfig = SummaryNamed(new QPushButton(QStringLiteral("&Konfigurieren")), "btnConfig");
    btnConfig->setToolTip(QStringLiteral("Konfigurationsdialog für Serververbindung aufrufen"));
    ServerLayout->addWidget(lbServername);
    ServerLayout->addWidget(btnConfig);
    auto* gbOptions = SummaryNamed(new QGroupBox(QStringLiteral("Optionen")), "gbOptions");
    auto* Options = new QGridLayout(gbOptions);
    chkbxAutoSolveCollisions = SummaryNamed(new QCheckBox(QStringLiteral("Kollisionen immer automatisch auflösen")), "chkbxAutoSolveCollisions");
    chkbxAutoSolveCollisions->setToolTip(QStringLiteral("Evtl. auftretende Kollisionen werden bereits automatisch aufgelöst"));
    cbCollision = SummaryNamed(new QComboBox, "cbCollision");
    cbCollision->setToolTip(QStringLiteral("Was soll passieren wenn eine Datensatz auf dem Client und auf dem Server geändert wurde?"));
    // The index is cast to TCollisionMode and UpdateDisplay tests it by number: 0 takes the newer
    // record, 1 the client's, 2 the server's. Order and numbers have to stay in step.
    cbCollision->addItems({QStringLiteral("Immer den aktuelleren Datensatz nehmen (empfohlen)"), QStringLiteral("Immer den Datensatz vom Client nehmen"),
                           QStringLiteral("Immer den Datensatz vom Server nehmen")});
    chkbxOnlyOwn = SummaryNamed(new QCheckBox(QStringLiteral("Nur eigene Datensätze vom Server holen")), "chkbxOnlyOwn");
    chkbxOnlyOwn->setToolTip(QStringLiteral("Die Synchronisation kann beschleunigt werden wenn nur die direkt für den aktuellen Benutzer bestimmten Datensätze vom Server geholt werden"));
    cbAfterSyncAction = SummaryNamed(new QComboBox, "cbAfterSyncAction");
    // The index is cast directly to TKLAfterSyncAction, so the order of the entries has to match
    // the values of that type.
    cbAfterSyncAction->addItems({QStringLiteral("Keine Aktion"), QStringLiteral("Programm beenden"), QStringLiteral("In den Energiesparmodus schalten"),
                                 QStringLiteral("In den Ruhezustand schalten"), QStringLiteral("Windows herunterfahren"),
                                 QStringLiteral("Windowsbenutzer abmelden")});
    Options->addWidget(chkbxAutoSolveCollisions, 0, 0, 1, 2);
    Options->addWidget(new QLabel(QStringLiteral("Bei Kollision:")), 1, 0);
    Options->addWidget(cbCollision, 1, 1);
    Options->addWidget(chkbxOnlyOwn, 2, 0, 1, 2);
    Options->addWidget(new QLabel(QStringLiteral("Nach der Durchführung:")), 3, 0);
    Options->addWidget(cbAfterSyncAction, 3, 1);
    OptLayout->addWidget(gbServer, 1);
    OptLayout->addWidget(gbOptions, 2);
    InsertIntoMain(paOptions);

    tmrStart = SummaryNamed(new QTimer(this), "tmrStart");
    // One start gives one run, 100 ms later. The count therefore begins from the event loop, after
    // the show event or click that started the timer has returned, and starting it again while it
    // waits only restarts the delay.
    tmrStart->setSingleShot(true);
    tmrStart->setInterval(100);

    // --- size and panel state of the user
    const QRect Work = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect(0, 0, 1024, 768);
    // A stored width is limited to the usable screen: 1600 saved on a large monitor becomes 1024
    // on a screen with 1024 usable pixels. Without a stored value 700 is used.
    const int W = qMin(ReadUserParam(sSection, QStringLiteral("FormWidth"), 700).toInt(), Work.width());
    // The default height depends on the screen: with 580 usable pixels it is 550, with 1040 it is
    // 650. A stored height is cut to the usable height as well, so 900 becomes 768 on a screen
    // with 768.
    const int H = qMin(ReadUserParam(sSection, QStringLiteral("FormHeight"), Work.height() <= 600 ? 550 : 650).toInt(), Work.height());
    resize(W, H);
    // The parameter stores "collapsed" while the button is checked when the panel is open, hence
    // the negation below. With nothing stored the panel is open.
    const bool Collapsed = ReadUserParam(sSection, QStringLiteral("OptionsCollaps"), 0).toInt() != 0;
    btnOptions->setChecked(!Collapsed);
    paOptions->setVisible(!Collapsed);

    // --- events
    QObject::connect(btnOptions, &QToolButton::toggled, this, [this](bool Open) {
        paOptions->setVisible(Open);
        btnOptions->setArrowType(Open ? Qt::DownArrow : Qt::RightArrow);
    });
    QObject::connect(tmrStart, &QTimer::timeout, this, [this] {
        tmrStart->stop();
        CalcTotals();
        UpdateDisplay();
    });
    QObject::connect(btnRefresh, &QPushButton::clicked, this, [this] { btnRefreshClick(); });
    QObject::connect(btnReset, &QToolButton::clicked, this, [this] { btnResetClick(); });
    QObject::connect(btnSolveCollisions, &QPushButton::clicked, this, [this] { btnSolveCollisionsClick(); });
    QObject::connect(btnConfig, &QPushButton::clicked, this, [this] { btnConfigClick(); });
    // If the question is answered with no, the modal result is set to mrNone, so that the click
    // does not count as a confirmation and the window stays in use.
    QObject::connect(btnOk, &QPushButton::clicked, this, [this] {
        if (!btnOkClick())
            SetModalResult(mrNone);
    });
    // The signal activated comes only from a choice by the user, also when the same entry is
    // chosen again; setting the index in FormShow does not raise it. The new range is stored
    // first, because the refresh triggered next already displays the start date derived from it.
    QObject::connect(cbSyncRange, qOverload<int>(&QComboBox::activated), this, [this](int Index) {
        if (noevents || !xts)
            return;
        xts->SyncRange = quint8(Index);
        btnRefresh->click();
    });
    // This signal also comes when the program sets the index, so noevents has to hold it off
    // during FormShow. An index of -1, no selection, is stored as 0.
    QObject::connect(cbCollision, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int Index) {
        if (noevents || !xts)
            return;
        xts->CollisionMode = TCollisionMode(Index < 0 ? 0 : Index);
        UpdateDisplay();
    });
    QObject::connect(cbAfterSyncAction, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int Index) {
        if (noevents || !xts)
            return;
        xts->AfterSyncAction = TKLAfterSyncAction(Index < 0 ? 0 : Index);
        UpdateDisplay();
    });
    // The signal clicked is not raised by setChecked, so loading the settings does not come
    // through here. UpdateDisplay follows because this option also decides whether the collision
    // column is visible.
    QObject::connect(chkbxAutoSolveCollisions, &QCheckBox::clicked, this, [this] {
        if (noevents || !xts)
            return;
        xts->AutoSolveCollisions = chkbxAutoSolveCollisions->isChecked();
        UpdateDisplay();
    });
    QObject::connect(chkbxOnlyOwn, &QCheckBox::clicked, this, [this] {
        if (noevents || !xts)
            return;
        xts->TransferUserRecordsOnly = chkbxOnlyOwn->isChecked();
        UpdateDisplay();
    });
    // These three use toggled instead of clicked, so that unticking by the rbSyncObjectAll handler
    // reaches SyncObjectClicked too and puts the objects back into the selection.
    QObject::connect(chkbxSyncObjectTimestamps, &QCheckBox::toggled, this, [this] { SyncObjectClicked(chkbxSyncObjectTimestamps, soTimestamps); });
    QObject::connect(chkbxSyncObjectHistory, &QCheckBox::toggled, this, [this] { SyncObjectClicked(chkbxSyncObjectHistory, soHistory); });
    QObject::connect(chkbxSyncObjectTask, &QCheckBox::toggled, this, [this] { SyncObjectClicked(chkbxSyncObjectTask, soTasks); });
    // The order matters: rbSyncObjectAll is checked before the boxes are cleared. Each box that
    // was ticked then raises toggled, and SyncObjectClicked adds its object to xts->SyncObjects
    // again.
    QObject::connect(rbSyncObjectAll, &QRadioButton::clicked, this, [this] {
        rbSyncObjectAll->setChecked(true);
        rbSyncObjectSome->setChecked(false);
        for (QCheckBox* B : {chkbxSyncObjectTimestamps, chkbxSyncObjectHistory, chkbxSyncObjectTask})
            B->setChecked(false);
        UpdateDisplay();
    });
    // Switching to the restricted selection changes nothing in xts yet; it only shows the boxes.
    // An object is left out once its box is ticked.
    QObject::connect(rbSyncObjectSome, &QRadioButton::clicked, this, [this] {
        rbSyncObjectSome->setChecked(true);
        rbSyncObjectAll->setChecked(false);
        UpdateDisplay();
    });
    // The button has already changed its checked state when clicked arrives. Opening as well as
    // closing the group goes back to "transfer everything", so no restriction made with the boxes
    // stays active while the group is hidden.
    QObject::connect(btnSyncObjects, &QToolButton::clicked, this, [this] {
        rbSyncObjectAll->click();
        UpdateDisplay();
    });
    lbLastSync->clear();
    UpdateDisplay();
}

// Size and panel state are saved however the window was closed, including by cancelling. The panel
// state is stored inverted: an open panel writes 0, a collapsed one 1, as the constructor expects.
TfrmSyncSummary::~TfrmSyncSummary()
{
    WriteUserParam(sSection, QStringLiteral("OptionsCollaps"), int(!btnOptions->isChecked()));
    WriteUserParam(sSection, QStringLiteral("FormWidth"), width());
    WriteUserParam(sSection, QStringLiteral("FormHeight"), height());
}

// The boxes name what is not transferred, so a tick removes the bit of the object and no tick adds
// it. With a mask of 7 and an object bit of 2, ticking gives 5 and unticking gives 7 again. The
// bit is removed only while the group is open and rbSyncObjectAll is unchecked; in every other
// case it is added.
void TfrmSyncSummary::SyncObjectClicked(QCheckBox* Box, TKLSyncObject Object)
{
    if (noevents || !xts)
        return;
    if (Box->isChecked() && !rbSyncObjectAll->isChecked() && btnSyncObjects->isChecked())
        xts->SyncObjects &= TKLSyncObjects(~SyncObjectBit(Object));
    else
        xts->SyncObjects |= SyncObjectBit(Object);
    UpdateDisplay();
}

void TfrmSyncSummary::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    if (!FShown) {
        // Set before FormShow, so that hiding and showing the window again neither reloads the
        // controls nor starts another count.
        FShown = true;
        FormShow();
    }
}

void TfrmSyncSummary::FormShow()
{
    if (!xts)
        return;
    // Setting the combo boxes raises currentIndexChanged. Without this flag the handlers would
    // write back while loading, and a CollisionMode unknown to the list, shown as -1, would be
    // overwritten with 0.
    noevents = true;
    // A stored value beyond the list leaves the box empty instead of picking a wrong entry: the
    // list has 12 entries, so 11 selects "ALLES" and 12 gives -1.
    cbSyncRange->setCurrentIndex(xts->SyncRange < cbSyncRange->count() ? xts->SyncRange : -1);
    chkbxOnlyOwn->setChecked(xts->TransferUserRecordsOnly);
    chkbxAutoSolveCollisions->setChecked(xts->AutoSolveCollisions);
    cbAfterSyncAction->setCurrentIndex(xts->AfterSyncAction);
    cbCollision->setCurrentIndex(xts->CollisionMode < cbCollision->count() ? xts->CollisionMode : -1);
    noevents = false;
    UpdateDisplay();
    // The first count is started by the timer and not called here, since the window is still
    // inside its show event.
    tmrStart->start();
}

void TfrmSyncSummary::keyReleaseEvent(QKeyEvent* Event)
{
    // The key acts through the button, so it does nothing while btnRefresh is disabled. The event
    // is used up here and does not reach the base class.
    if (Event->key() == Qt::Key_F5) {
        btnRefresh->click();
        return;
    }
    TfrmKLBaseDialog::keyReleaseEvent(Event);
}

// Empties the list and hides the collision parts, but leaves the totals in xts alone; a later
// UpdateDisplay shows those again until they are counted anew.
void TfrmSyncSummary::ClearTotals()
{
    gbCollisions->hide();
    lbCollisionOutcome->hide();
    cs.clear();
    grdTables->setRowCount(0);
}

// Has xts count into cs and builds one grid row per entry. It does not search for changes; that is
// the work of FindAllChanges in btnRefreshClick, so after solving collisions it can be called on
// its own.
void TfrmSyncSummary::CalcTotals()
{
    UpdateDisplay();
    if (!xts)
        return;
    // Paired with EndWait at the end. A return added in between would have to call EndWait too.
    BeginWait();
    xts->SyncItemsCalcTotals(this, cs, true);
    grdTables->setRowCount(int(cs.size()));
    QFont Bold = grdTables->font();
    Bold.setBold(true);
    for (int R = 0; R < int(cs.size()); ++R) {
        const TSyncTableTotals& T = cs[size_t(R)];
        const QString Cells[] = {T.tablenamedisplay, QString::number(T.clientcount), QString::number(T.servercount),
                                 QString::number(T.collisioncount)};
        for (int C = 0; C < 4; ++C) {
            auto* Item = new QTableWidgetItem(Cells[C]);
            if (C == 3)
                Item->setFont(Bold);
            if (C > 0)
                Item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The grid takes ownership of the item and deletes the one that was in the cell
            // before.
            grdTables->setItem(R, C, Item);
        }
    }
    // Has to come after the rows are filled, because UpdateDisplay colours the existing cells and
    // new items have no colour yet.
    UpdateDisplay();
    EndWait();
}

// Brings the whole window in line with xts and the controls. It changes no setting, so the
// handlers can call it after every change, and it also works without xts, when it just clears the
// labels.
void TfrmSyncSummary::UpdateDisplay()
{
    // Resetting the date ends with a click on btnRefresh, which has no effect on a disabled
    // button; so both are enabled together.
    btnReset->setEnabled(btnRefresh->isEnabled());
    if (!xts) {
        for (QLabel* L : {lbSyncRange, lbServername, lbLastSync, lbLastSyncDate, lbTotalClient, lbTotalServer, lbTotalCollisions})
            L->clear();
        return;
    }
    lbTotalClient->setText(QString::number(xts->totalclientcount));
    lbTotalServer->setText(QString::number(xts->totalservercount));
    lbTotalCollisions->setText(QString::number(xts->totalcollisioncount));
    QPalette P = lbTotalCollisions->palette();
    P.setColor(QPalette::WindowText, TColorToQColor(xts->totalcollisioncount > 0 ? clMaroon : clBtnText));
    lbTotalCollisions->setPalette(P);
    // The collision figures disappear only when solving is automatic and there is nothing to
    // report. With automatic solving and 3 collisions they are shown, and without it even a 0 is
    // shown.
    const bool ShowCollisions = !(chkbxAutoSolveCollisions->isChecked() && xts->totalcollisioncount == 0);
    lbCollisionsLabel->setVisible(ShowCollisions);
    lbTotalCollisions->setVisible(ShowCollisions);
    grdTables->setColumnHidden(3, !ShowCollisions);
    // Decided collisions are shown with their outcome; the group offers to decide the open ones.
    gbCollisions->setVisible(xts->totalcollisioncount > int(xts->SolvedCollisions.size()));
    const QString Outcome = xts->CollisionsText(8);
    lbCollisionOutcome->setText(Outcome);
    lbCollisionOutcome->setVisible(!Outcome.isEmpty());
    // The losing side of the collision mode is grey, the winning one red.
    TColor ClientColor = clWindowText, ServerColor = clWindowText;
    // Index 2 lets the server win, index 1 the client. With index 0, or no selection, neither side
    // wins in general and both columns keep the normal text colour.
    if (cbCollision->currentIndex() == 2) {
        ClientColor = clSilver;
        ServerColor = clRed;
    } else if (cbCollision->currentIndex() == 1) {
        ClientColor = clRed;
        ServerColor = clSilver;
    }
    for (int R = 0; R < grdTables->rowCount(); ++R) {
        // A cell without an item returns null and is skipped.
        if (auto* I = grdTables->item(R, 1))
            I->setForeground(TColorToQColor(ClientColor));
        if (auto* I = grdTables->item(R, 2))
            I->setForeground(TColorToQColor(ServerColor));
    }
    lbServername->setText(xts->BuildServername());
    lbLastSync->setText(xts->LastSyncDateString());
    // Stored dates are UTC and are converted for display only. A value of 0 means that there is no
    // last synchronisation, and the label stays empty.
    lbLastSyncDate->setText(xts->LastSyncDateUTC > 0
                                ? DateTimeToStr(UTCToLocal(xts->LastSyncDateUTC)) + QStringLiteral(" (") + LocalZoneSuffix(true) + u')'
                                : QString());
    // A start date of 0 stands for no lower limit and is shown as "ALLES".
    const TDateTime Range = xts->SyncRangeDateUTC();
    lbSyncRange->setText(Range > 0 ? QStringLiteral("ab ") + u' ' + DateTimeToStr(UTCToLocal(Range)) + QStringLiteral(" (") + LocalZoneSuffix(false) + u')'
                                   : QStringLiteral("ALLES"));
    gbSyncObjects->setVisible(btnSyncObjects->isChecked());
    paSyncObjects->setVisible(rbSyncObjectSome->isChecked());
}

// Searches for changes again and, if that succeeds, starts the timer for the count; if it fails,
// the list stays empty. ClearTotals comes after UpdateDisplay, because UpdateDisplay can show the
// collision group again from the old totals.
void TfrmSyncSummary::btnRefreshClick()
{
    UpdateDisplay();
    ClearTotals();
    if (!xts)
        return;
    // One of the two targets is enough, whichever mode is set. With neither, the configuration is
    // opened, and if ShowConfig returns true btnConfigClick refreshes again; the message therefore
    // returns until a target is entered or ShowConfig returns false.
    if (!xts->DatabaseConnectionString.isEmpty() || !xts->WebserverURL.isEmpty()) {
        if (xts->FindAllChanges(this, 0))
            tmrStart->start();
    } else {
        ShowInfoIcon(QStringLiteral("Sie haben noch keine Zieldatenbankverbindung definiert."), QStringLiteral("Synchronisation"), QString(),
                     QStringLiteral("icoDBConnect"), this);
        btnConfig->click();
    }
}

void TfrmSyncSummary::btnResetClick()
{
    if (!xts)
        return;
    // The user edits local time while the database and xts hold UTC. In a zone two hours ahead, a
    // stored 12:00 is offered as 14:00, and LocalToUTC turns the entry back.
    TDateTime D = xts->LastSyncDateUTC > 0 ? UTCToLocal(xts->LastSyncDateUTC) : 0;
    if (!InputDateQuery(this, QStringLiteral("Synchronisationsdatum setzen"), QStringLiteral("Datum:"), D))
        return;
    const TDateTime Utc = LocalToUTC(D);
    // The database is written first. If that fails, the method ends and xts keeps the old date, so
    // window and table do not drift apart. The date is inserted as a literal in the notation of
    // the connected database, the client number is bound as a parameter.
    if (!ExecSQL(QStringLiteral("update syncclients set lastsyncdate = %1 where syncclient_nr = ?")
                     .arg(SQLDateTimeLiteral(DatabaseTypeOfConnection(MainConnection), Utc)),
                 true, nullptr, nullptr, {xts->SyncClient_Nr}))
        return;
    xts->LastSyncDateUTC = Utc;
    btnRefresh->click();
}

void TfrmSyncSummary::btnSolveCollisionsClick()
{
    // The changes themselves are already known, so a new count is enough and no new search is
    // started.
    if (xts && xts->SolveCollisions(this, true))
        CalcTotals();
}

void TfrmSyncSummary::btnConfigClick()
{
    // A changed connection can lead to another server, so the counts are fetched again.
    if (xts && xts->ShowConfig())
        btnRefresh->click();
}

// Only asks; the return value decides in the handler of btnOk whether the window may close with
// its result. The transfer itself is not started here.
bool TfrmSyncSummary::btnOkClick()
{
    return AskYesNoIcon(QStringLiteral("Wollen Sie jetzt den Datenabgleich durchführen?"), QStringLiteral("Synchronisation starten"),
                        QStringLiteral("{EDE0E31D-5CC2-47E3-B2F5-1CC721A1F31C}"), 1, QStringLiteral("icoSync"), this);
}

} // namespace kl
