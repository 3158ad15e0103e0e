/*
 * Runs the report generator's main window: the list of template files, the filters and presets,
 * the preview, and the commands on a template. It starts in two stages: the constructor builds the
 * widgets and restores the stored layout, then a timer set off by the first show opens the
 * database and fills the list. Selecting a row leads to ReportSelected, which loads the file into
 * the report of frxReportDM and keeps its path in FLoadedFile; viewing and printing prepare that
 * same report again through PrepareForOutput. NoEvents holds back the selection handling while
 * code changes the list or loads a template. The preview must let go of its pages before the
 * report is loaded or prepared anew.
 */
#include "reportgen/FormMainReport.h"

#include "reportgen/FormAboutReport.h"
#include "reportgen/KLFuncsReport.h"

#include "ado/ADODB.h"
#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzLocalize.h"
#include "base/dzNumbers.h"
#include "base/dzSettings.h"
#include "base/dzShell.h"
#include "base/dzWindowFuncs.h"
#include "base/hhfuncs.h"
#include "controls/KLEditLimits.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLSQLComboBox.h"
#include "core/DATAMOD.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"
#include "controls/KLFuncsFRStored.h"
#include "report/frxClass.h"
#include "report/frxPreview.h"
#include "report/frxPrint.h"
#include "report/frxXMLSerializer.h"
#include "controls/KLFuncsFR.h"
#include "rtl/SysUtils.h"
#include "trees/dzKLPicker.h"
#include "win/SingleInstance.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <climits>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QXmlStreamReader>

#include <QHash>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

namespace kl {

// The right that decides at startup whether the editing commands are visible, and that MayEdit
// asks for again before a template is changed.
const char* const RightEditReports = "{606FFA9D-525A-4CDD-BC11-E5B954DD1629}";

namespace {

// The settings section that FormDestroy writes and that FormCreate and the startup timer read
// back.
const QString FormSection = QStringLiteral("Form");

// Column 0 carries the template's full path under this role; the visible text is the file name
// alone.
constexpr int PathRole = Qt::UserRole;
// A GUID drawn anew each time the list is filled, so it identifies a row only until the next
// filling.
constexpr int KeyRole = Qt::UserRole + 1;

// Returns statement text that is joined into the SQL, not a value to bind. It serves the
// lastchange columns, which are kept in UTC.
QString UtcNowLiteral()
{
    return SQLDateTime(NowUTC());
}

// The description lines of a template's report options.
QString TemplateDescription(const QString& File)
{
    QFile F(File);
    if (!F.open(QIODevice::ReadOnly))
        return {};
    // Only the root element is read: the first start element returns its attribute, so a large
    // template is not parsed to its end. A file with broken XML ends the loop as well and gives an
    // empty text.
    QXmlStreamReader Xml(&F);
    while (!Xml.atEnd())
        if (Xml.readNext() == QXmlStreamReader::StartElement)
            return Xml.attributes().value(QStringLiteral("ReportOptions.Description.Text")).toString();
    return {};
}

// A name typed for a template: a plain file name, no folder part.
bool IsPlainFileName(const QString& Name)
{
    // acRenameExecute appends the name to the template's folder, so nothing may lead out of it.
    // Two dots in a row are refused anywhere, which also rules out a name such as "a..b.fr3".
    return !Name.trimmed().isEmpty() && !Name.contains(u'/') && !Name.contains(u'\\') && !Name.contains(u'\0') &&
           Name != QLatin1String(".") && !Name.contains(QLatin1String(".."));
}

// The "*.fr3" files of a folder by name, hidden ones left out. Read with
// readdir: the entries' types come with their names, so only links (and
// entries of unknown type) are asked what they point to.
QStringList TemplateNamesInFolder(const QString& Dir)
{
    QStringList Names;
    DIR* Folder = ::opendir(QFile::encodeName(Dir).constData());
    if (!Folder)
        return Names;
    // Belongs to Folder and is closed together with it by closedir; it must not be closed
    // separately.
    const int Fd = ::dirfd(Folder);
    while (const dirent* E = ::readdir(Folder)) {
        const size_t Len = std::strlen(E->d_name);
        // The length test comes first because the ending is compared from Len - 4. The shortest
        // name accepted has five characters, such as "a.fr3", and the ending may be in any letter
        // case.
        if (Len < 5 || E->d_name[0] == '.' || ::strcasecmp(E->d_name + Len - 4, ".fr3") != 0)
            continue;
        bool File = E->d_type == DT_REG;
        if (E->d_type == DT_LNK || E->d_type == DT_UNKNOWN) {
            struct stat St;
            // Flag 0 follows links: a link to a regular file is listed, while one to a folder or
            // to a missing target is not.
            File = ::fstatat(Fd, E->d_name, &St, 0) == 0 && S_ISREG(St.st_mode);
        }
        if (File)
            Names << QFile::decodeName(E->d_name);
    }
    ::closedir(Folder);
    // readdir returns the entries in no defined order. FillReportList builds its paths in the
    // order set here.
    std::sort(Names.begin(), Names.end());
    return Names;
}

// The last writes of a folder's files as list texts. On a folder of
// thousands of templates (often on a file server) asking for the times costs
// more than the listing itself, so the times come from fstatat relative to the
// open folder, spread over a few threads, and templates saved in the same
// second share one formatted text. A file that cannot be read shows time 0.
QStringList FileTimeTexts(const QString& Dir, const QStringList& Names)
{
    // The names are encoded before any thread starts, so the workers only read shared data.
    std::vector<QByteArray> Encoded;
    Encoded.reserve(Names.size());
    for (const QString& Name : Names)
        Encoded.push_back(QFile::encodeName(Name));
    constexpr time_t Unknown = time_t(-1);
    // Sized in advance so that each thread writes its own range without a lock. Entries that
    // cannot be read keep Unknown.
    std::vector<time_t> Seconds(Encoded.size(), Unknown);
    // When the folder cannot be opened, all times stay Unknown and the names are still listed.
    const int Folder = ::open(QFile::encodeName(Dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Folder >= 0) {
        auto Stat = [&](size_t From, size_t To) {
            struct stat St;
            for (size_t N = From; N < To; ++N)
                if (::fstatat(Folder, Encoded[N].constData(), &St, 0) == 0)
                    Seconds[N] = St.st_mtime;
        };
        constexpr size_t PerThread = 256;
        // One thread per 256 files, at least one and at most four, or fewer on a smaller machine;
        // a reported core count of 0 is taken as 1. With 1000 files on 8 cores, 1000 / 256 gives 3
        // threads.
        const size_t Threads = std::clamp<size_t>(Encoded.size() / PerThread, 1,
                                                  std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
        std::vector<std::thread> Workers;
        // Rounded up so that no file is left over: 1000 files in 3 threads give chunks of 334,
        // that is the ranges 0 to 334, 334 to 668 and 668 to 1000, each without its end.
        const size_t Chunk = (Encoded.size() + Threads - 1) / Threads;
        for (size_t T = 1; T < Threads; ++T)
            Workers.emplace_back(Stat, T * Chunk, std::min(Encoded.size(), (T + 1) * Chunk));
        // The calling thread takes the first chunk itself, so a small folder needs no extra
        // thread.
        Stat(0, std::min(Encoded.size(), Chunk));
        // The workers use the folder's descriptor and write into Seconds, so both have to wait for
        // them.
        for (std::thread& W : Workers)
            W.join();
        ::close(Folder);
    }
    // Keyed by the second, so that equal times are converted and formatted once; Unknown gets an
    // entry like any other.
    QHash<time_t, QString> Texts;
    QStringList Result;
    Result.reserve(Names.size());
    for (const time_t S : Seconds) {
        auto It = Texts.constFind(S);
        if (It == Texts.constEnd()) {
            TDateTime Local = 0;
            struct tm T;
            // struct tm counts years from 1900 and months from 0, hence the two corrections. The
            // result is local time, as the list shows it.
            if (S != Unknown && localtime_r(&S, &T))
                Local = EncodeDate(T.tm_year + 1900, T.tm_mon + 1, T.tm_mday) +
                        EncodeTime(T.tm_hour, T.tm_min, T.tm_sec, 0);
            It = Texts.insert(S, DateTimeToStr(Local));
        }
        Result << *It;
    }
    return Result;
}

// A list item whose columns hold only texts: it orders as the stock item does
// (locale-aware on the sort column's text) without copying both values into
// variants on every comparison.
class TReportListItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& Other) const override
    {
        // An item that is in no tree yet has no sort column, and column 0 is used.
        const int Column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return text(Column).localeAwareCompare(Other.text(Column)) < 0;
    }
};

// Fresh GUIDs as "{XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX}" (random, version 4),
// drawn from the system generator in one go rather than one call per item.
QStringList NewGUIDStrings(qsizetype Count)
{
    // Four 32-bit words make the 16 bytes of one GUID.
    QList<quint32> Words(Count * 4);
    QRandomGenerator::system()->fillRange(Words.data(), Words.size());
    static constexpr char Hex[] = "0123456789ABCDEF";
    QStringList Result;
    Result.reserve(Count);
    // 32 hex digits, 4 hyphens and 2 braces make 38 characters.
    QChar Text[38];
    for (qsizetype N = 0; N < Count; ++N) {
        uchar Bytes[16];
        std::memcpy(Bytes, Words.constData() + N * 4, 16);
        // Sets the marks of a version 4 GUID and keeps the other bits random: a byte 0xFF becomes
        // 0x4F here and 0xBF in the next line. The digit after the third hyphen is thus 8, 9, A or
        // B.
        Bytes[6] = uchar((Bytes[6] & 0x0F) | 0x40);
        Bytes[8] = uchar((Bytes[8] & 0x3F) | 0x80);
        int Pos = 0;
        Text[Pos++] = u'{';
        for (int B = 0; B < 16; ++B) {
            // Hyphens before the bytes 4, 6, 8 and 10 give digit groups of 8, 4, 4, 4 and 12.
            if (B == 4 || B == 6 || B == 8 || B == 10)
                Text[Pos++] = u'-';
            Text[Pos++] = QLatin1Char(Hex[Bytes[B] >> 4]);
            Text[Pos++] = QLatin1Char(Hex[Bytes[B] & 0x0F]);
        }
        Text[Pos++] = u'}';
        Result << QString(Text, Pos);
    }
    return Result;
}

// Compares the whole file name in any letter case. ReportSelected does not load these templates
// and clears FLoadedFile, so PrepareForOutput refuses to view or print them.
bool IsNoPreviewTemplate(const QString& Caption)
{
    return Caption.compare(QLatin1String("KL_PROJECTMANAGER.FR3"), Qt::CaseInsensitive) == 0 ||
           Caption.compare(QLatin1String("KL_STATISTIC.FR3"), Qt::CaseInsensitive) == 0;
}

void ApplyFooter(TfrxReport& Report)
{
    // Without a configured footer the template keeps the texts it was saved with.
    if (TemplateFooterText.isEmpty())
        return;
    // A template may lack either object or use the name for another kind; the cast then gives null
    // and the object is passed over.
    for (const char* Name : {"FooterLeft", "lbFooterRight"})
        if (auto* M = dynamic_cast<TfrxMemoView*>(Report.FindObject(QLatin1String(Name))))
            M->Text = TemplateFooterText;
}

} // namespace

TFrmMainReport::TFrmMainReport(QWidget* Parent) : QMainWindow(Parent)
{
    setObjectName(QStringLiteral("TFrmMainReport"));
    setWindowTitle(QStringLiteral("Kelvo - Reportgenerator"));
    setMinimumSize(400, 400);
    // The order matters: BuildMenus connects to the list and the preview made by BuildFrame, and
    // FormCreate fills the language menu and sets the check marks of actions made by BuildMenus.
    BuildFrame();
    BuildMenus();
    BuildFilters();
    StartupTimer = new QTimer(this);
    // Fires once after the first showEvent has started it; the database is opened there and not in
    // the constructor.
    StartupTimer->setSingleShot(true);
    StartupTimer->setInterval(50);
    connect(StartupTimer, &QTimer::timeout, this, [this] { StartupTimerTimer(); });
    FormCreate();
    ConnectFilters();
}

TFrmMainReport::~TFrmMainReport()
{
    // Covers a window that is destroyed without having been closed; closeEvent has otherwise saved
    // the settings already.
    if (!FDestroyed)
        FormDestroy();
    // The global pointers do not own the connection. They are cleared before the member frees it,
    // but only when they point to this window's connection.
    if (MainConnection == Connection.get())
        MainConnection = nullptr;
    if (ReportConnection == Connection.get())
        ReportConnection = nullptr;
    // Detaches the preview from the report's prepared pages before the child widgets are
    // destroyed.
    frxPreview->SetPages(nullptr);
}

void TFrmMainReport::BuildFrame()
{
    auto* Central = new QWidget(this);
    setCentralWidget(Central);
    auto* Outer = new QVBoxLayout(Central);
    spPreview = new QSplitter(Qt::Vertical, Central);
    spPreview->setObjectName(QStringLiteral("spPreview"));
    Outer->addWidget(spPreview);

    // The upper half, with reports and description on the left and the filters on the right.
    // FormCreate finds this splitter again as the parent of gbFilter, so the group must stay
    // directly inside it.
    auto* Top = new QSplitter(Qt::Horizontal, spPreview);
    Top->setObjectName(QStringLiteral("spFilter"));
    spDescription = new QSplitter(Qt::Vertical, Top);
    spDescription->setObjectName(QStringLiteral("spDescription"));
    gbReports = new QGroupBox(QStringLiteral("Reports"), spDescription);
    gbReports->setObjectName(QStringLiteral("gbReports"));
    auto* RL = new QVBoxLayout(gbReports);
    lvReports = new QTreeWidget(gbReports);
    lvReports->setObjectName(QStringLiteral("lvReports"));
    lvReports->setHeaderLabels({QStringLiteral("Reportname"), QStringLiteral("Datum")});
    lvReports->setRootIsDecorated(false);
    lvReports->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lvReports->header()->setStretchLastSection(false);
    // The date with its time, whole in any font.
    lvReports->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    lvReports->setSortingEnabled(true);
    lvReports->sortByColumn(0, Qt::AscendingOrder);
    lvReports->setContextMenuPolicy(Qt::CustomContextMenu);
    // Return, Enter, F5 and Delete in the list are handled by eventFilter.
    lvReports->installEventFilter(this);
    RL->addWidget(lvReports);
    gbDescription = new QGroupBox(QStringLiteral("Beschreibung"), spDescription);
    gbDescription->setObjectName(QStringLiteral("gbDescription"));
    auto* DL = new QVBoxLayout(gbDescription);
    memDescription = new QPlainTextEdit(gbDescription);
    memDescription->setObjectName(QStringLiteral("memDescription"));
    memDescription->setReadOnly(true);
    DL->addWidget(memDescription);

    gbFilter = new QGroupBox(QStringLiteral("Auswahl"), Top);
    gbFilter->setObjectName(QStringLiteral("gbFilter"));
    gbFilter->setMinimumWidth(200);
    Top->setStretchFactor(0, 1);

    gbPreview = new QGroupBox(QStringLiteral("Vorschau"), spPreview);
    gbPreview->setObjectName(QStringLiteral("gbPreview"));
    auto* PL = new QVBoxLayout(gbPreview);
    frxPreview = new TfrxPreview(gbPreview);
    frxPreview->setObjectName(QStringLiteral("frxPreview"));
    frxPreview->SetOutlineVisible(false);
    frxPreview->setContextMenuPolicy(Qt::CustomContextMenu);
    // Stands in the same place as the preview; ShowNoPreview makes exactly one of the two visible.
    lbNoPreview = new QLabel(QStringLiteral("Für diesen Report ist keine Vorschaufunktion möglich."), gbPreview);
    lbNoPreview->setObjectName(QStringLiteral("lbNoPreview"));
    lbNoPreview->setAlignment(Qt::AlignCenter);
    lbNoPreview->setVisible(false);
    PL->addWidget(frxPreview, 1);
    PL->addWidget(lbNoPreview, 1);

    lbStatusUser = new QLabel(this);
    lbStatusUser->setObjectName(QStringLiteral("lbStatusUser"));
    lbStatusUser->setMinimumWidth(200);
    lbStatusUser->setFrameShape(QFrame::Panel);
    lbStatusUser->setAlignment(Qt::AlignCenter);
    lbStatusPath = new QLabel(this);
    lbStatusPath->setObjectName(QStringLiteral("lbStatusPath"));
    statusBar()->setObjectName(QStringLiteral("sbStatus"));
    statusBar()->addWidget(lbStatusUser);
    statusBar()->addWidget(lbStatusPath, 1);
}

void TFrmMainReport::BuildMenus()
{
    auto NewAction = [this](const char* Name, const QString& Caption, const QString& Hint, const QKeySequence& Key) {
        auto* A = new QAction(Caption, this);
        A->setObjectName(QLatin1String(Name));
        A->setToolTip(Hint);
        A->setStatusTip(Hint);
        A->setShortcut(Key);
        A->setShortcutContext(Qt::WindowShortcut);
        // Added to the window as well, so that the shortcut works for actions that appear only in
        // a context menu, such as acEdit.
        addAction(A);
        return A;
    };
    acView = NewAction("acView", QStringLiteral("&Ansehen"), QStringLiteral("Report in Voransicht öffnen"), Qt::Key_F9);
    acPrint = NewAction("acPrint", QStringLiteral("&Drucken"), QStringLiteral("Report drucken"), QKeySequence(Qt::CTRL | Qt::Key_P));
    acEdit = NewAction("acEdit", QStringLiteral("&Bearbeiten"), QStringLiteral("Report bearbeiten"), QKeySequence(Qt::CTRL | Qt::Key_E));
    acHelp = NewAction("acHelp", QStringLiteral("&Hilfe"), QString(), Qt::Key_F1);
    acRename = NewAction("acRename", QStringLiteral("&Umbenennen"), QString(), {});
    acDelete = NewAction("acDelete", QStringLiteral("&Löschen"), QString(), {});
    acSaveas = NewAction("acSaveas", QStringLiteral("&Speichern unter ..."), QString(), {});
    // Without a report designer nothing could fill an empty template.
    acNew = NewAction("acNew", QStringLiteral("&Neuer Report"), QString(), {});
    acNew->setVisible(false);
    acVorschau = NewAction("acVorschau", QStringLiteral("Vorschau"), QString(), QKeySequence(Qt::CTRL | Qt::Key_A));
    acVorschau->setCheckable(true);
    acVorschau->setChecked(true);
    acShowDescription = NewAction("acShowDescription", QStringLiteral("Beschreibung anzeigen"), QString(), {});
    acShowDescription->setCheckable(true);
    acShowDescription->setChecked(true);

    QMenu* Program = menuBar()->addMenu(QStringLiteral("&Programm"));
    Program->addAction(acNew);
    miPrinterSetup = Program->addAction(QStringLiteral("Drucker einrichten ..."));
    miPrinterSetup->setObjectName(QStringLiteral("miPrinterSetup"));
    miSprache = Program->addMenu(QStringLiteral("Sprache"));
    miSprache->setObjectName(QStringLiteral("miSprache"));
    Program->addSeparator();
    miBeenden = Program->addAction(QStringLiteral("Beenden"));
    miBeenden->setObjectName(QStringLiteral("miBeenden"));

    QMenu* View = menuBar()->addMenu(QStringLiteral("Ansicht"));
    QMenu* Zoom = View->addMenu(QStringLiteral("Zoom"));
    // Mode is 0 for a fixed factor, 1 for the whole page and 2 for the page width; SetZoom uses
    // Factor only in mode 0.
    struct TZoomItem { const char* Name; const char* Caption; int Key; int Mode; double Factor; };
    const TZoomItem Items[] = {{"miZoomPageWidth", "Seitenbreite", Qt::Key_0, 2, 1.0},
                               {"miZoomWholePage", "Ganze Seite", Qt::Key_5, 1, 1.0},
                               {"miZoom100", "100%", Qt::Key_4, 0, 1.0},
                               {"miZoom75", "75%", Qt::Key_3, 0, 0.75},
                               {"miZoom50", "50%", Qt::Key_2, 0, 0.5},
                               {"miZoom25", "25%", Qt::Key_1, 0, 0.25}};
    for (const TZoomItem& I : Items) {
        QAction* A = Zoom->addAction(QString::fromUtf8(I.Caption));
        A->setObjectName(QLatin1String(I.Name));
        A->setShortcut(QKeySequence(Qt::CTRL | I.Key));
        addAction(A);
        // Copied so that the lambda holds plain values; Items is gone once this method returns.
        const int Mode = I.Mode;
        const double Factor = I.Factor;
        connect(A, &QAction::triggered, this, [this, Mode, Factor] { SetZoom(Mode, Factor); });
    }
    View->addAction(acVorschau);
    View->addAction(acShowDescription);
    QMenu* Help = menuBar()->addMenu(QStringLiteral("&Hilfe"));
    Help->addAction(acHelp);
    miInfo = Help->addAction(QStringLiteral("Info"));
    miInfo->setObjectName(QStringLiteral("miInfo"));

    pmReports = new QMenu(this);
    pmReports->setObjectName(QStringLiteral("pmReports"));
    for (QAction* A : {acEdit, acNew, acView, acPrint, acSaveas, acRename, acDelete})
        pmReports->addAction(A);
    miReportGroup = pmReports->addMenu(QStringLiteral("Reportgruppe"));
    miReportGroup->setObjectName(QStringLiteral("miReportGroup"));
    miSecurityLevel = pmReports->addMenu(QStringLiteral("Sicherheitsstufe"));
    miSecurityLevel->setObjectName(QStringLiteral("miSecurityLevel"));
    LevelGroup = new QActionGroup(this);
    // Exactly one level can be checked, so PopupMenuOpen only has to check the right one and the
    // others clear themselves.
    LevelGroup->setExclusive(true);
    const char* Levels[] = {"keine", "Niedrig", "Mittel", "Hoch", "Sehr Hoch", "Streng vertraulich"};
    for (int L = 0; L < 6; ++L) {
        QAction* A = miSecurityLevel->addAction(QString::fromUtf8(Levels[L]));
        A->setObjectName(QStringLiteral("miLevel%1").arg(L));
        A->setCheckable(true);
        A->setData(L);
        LevelGroup->addAction(A);
        // The index is the level itself, 0 to 5; PopupMenuOpen relies on that.
        LevelItems[L] = A;
        connect(A, &QAction::triggered, this, [this, L] { SetSecurityLevel(L); });
    }
    pmReport = new QMenu(this);
    pmReport->setObjectName(QStringLiteral("pmReport"));
    pmReport->addAction(acPrint);
    // Groups and levels are read from the database each time a menu opens, because they depend on
    // the selected template.
    connect(pmReports, &QMenu::aboutToShow, this, [this] { PopupMenuOpen(); });
    connect(pmReport, &QMenu::aboutToShow, this, [this] { PopupMenuOpen(); });
    connect(lvReports, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { pmReports->popup(lvReports->viewport()->mapToGlobal(P)); });
    connect(frxPreview, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { pmReport->popup(frxPreview->mapToGlobal(P)); });

    connect(acView, &QAction::triggered, this, [this] { acViewExecute(); });
    connect(acPrint, &QAction::triggered, this, [this] { acPrintExecute(); });
    connect(acEdit, &QAction::triggered, this, [this] { acEditExecute(); });
    connect(acRename, &QAction::triggered, this, [this] { acRenameExecute(); });
    connect(acSaveas, &QAction::triggered, this, [this] { acSaveasExecute(); });
    connect(acDelete, &QAction::triggered, this, [this] { acDeleteExecute(); });
    connect(acHelp, &QAction::triggered, this, [this] {
        if (FHelp)
            FHelp->HelpTopic(QStringLiteral("KLReport.htm"));
    });
    // Switching the preview on fills the report's variables again; switching it off only hides the
    // group.
    connect(acVorschau, &QAction::triggered, this, [this] {
        UpdateControls();
        if (acVorschau->isChecked())
            SetReportVariables(true, false);
    });
    connect(acShowDescription, &QAction::triggered, this, [this] { UpdateControls(); });
    connect(miInfo, &QAction::triggered, this, [this] { ShowReportAboutDialog(0, this); });
    connect(miBeenden, &QAction::triggered, this, &QWidget::close);
    connect(miPrinterSetup, &QAction::triggered, this, [this] {
        // Works on the same Printer object as acPrintExecute, so the choices made here are the
        // starting values of the print dialog.
        QPrintDialog Dialog(&Printer, this);
        Dialog.setObjectName(QStringLiteral("dlgPrinterSetup"));
        ShowModalForm(Dialog);
    });
    // A mouse click makes the item current before it selects it, so the
    // template loads when the selection follows.
    connect(lvReports, &QTreeWidget::currentItemChanged, this, [this] { ReportSelected(); });
    // One click can raise both signals. The second finds the file already loaded, and
    // ReportSelected then only updates the controls.
    connect(lvReports, &QTreeWidget::itemSelectionChanged, this, [this] { ReportSelected(); });
    connect(lvReports, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (MayEdit())
            acEditExecute();
    });
}

void TFrmMainReport::FormCreate()
{
    InitLanguageMenuAndHelp();
    // Stays true until StartupTimerTimer has filled the list, so nothing is loaded before the
    // database is open.
    NoEvents = true;
    Connection = std::make_unique<TADOConnection>();
    Connection->LoginPrompt = false;
    Connection->KeepConnection = true;
    Connection->ConnectionTimeout = 5;
    // A global pointer without ownership; the destructor takes it back.
    ReportConnection = Connection.get();

    // The stored place is the client area's (as written on closing); without
    // one the window manager places the window.
    const QSize Size(ReadRegistryValue(FormSection, QStringLiteral("Width"), 900).toInt(),
                     ReadRegistryValue(FormSection, QStringLiteral("Height"), 670).toInt());
    // INT_MIN stands for a missing entry, since 0 and negative values are valid positions on a
    // desktop with several screens.
    const int Left = ReadRegistryValue(FormSection, QStringLiteral("Left"), INT_MIN).toInt();
    const int Top = ReadRegistryValue(FormSection, QStringLiteral("Top"), INT_MIN).toInt();
    if (Left != INT_MIN && Top != INT_MIN)
        setGeometry(QRect(QPoint(Left, Top), Size));
    else
        resize(Size);
    const int PreviewHeight = ReadRegistryValue(FormSection, QStringLiteral("SplitterHeight"), 330).toInt();
    // The list gets what the preview leaves, but at least 100: a height of 670 and a stored 330
    // give 340 and 330.
    spPreview->setSizes({std::max(100, height() - PreviewHeight), PreviewHeight});
    const int FilterWidth = ReadRegistryValue(FormSection, QStringLiteral("SplitterWidth"), 330).toInt();
    if (auto* Top = qobject_cast<QSplitter*>(gbFilter->parentWidget()))
        Top->setSizes({std::max(100, width() - FilterWidth), FilterWidth});
    acVorschau->setChecked(ReadRegistryValue(FormSection, QStringLiteral("Preview"), true).toBool());
    acShowDescription->setChecked(ReadRegistryValue(FormSection, QStringLiteral("Description"), true).toBool());
    // Only the maximized state, 2, is restored; a window closed while minimized, 1, comes back at
    // its normal size.
    const int State = ReadRegistryValue(FormSection, QStringLiteral("Windowstate"), 0).toInt();
    if (State == 2)
        setWindowState(Qt::WindowMaximized);
    // An unusable stored mode is moved into the range 0 to 2. The factor is stored in percent, and
    // one of zero or less becomes 100 %.
    FZoomMode = qBound(0, ReadRegistryValue(FormSection, QStringLiteral("ZoomMode"), 1).toInt(), 2);
    FZoom = ReadRegistryValue(FormSection, QStringLiteral("Zoom"), 100).toInt() / 100.0;
    if (FZoom <= 0)
        FZoom = 1;
    // The window has not been shown yet, so SetZoom sets the preview and returns before it could
    // open a window of its own.
    SetZoom(FZoomMode, FZoom);
}

void TFrmMainReport::FormDestroy()
{
    // Set first, because both closeEvent and the destructor test it and the settings are to be
    // written once.
    FDestroyed = true;
    // Without a selection the name stored earlier is kept.
    if (!SelectedCaption().isEmpty())
        WriteRegistryValue(FormSection, QStringLiteral("SelectedReport"), SelectedCaption());
    // For a maximized window this is the place it returns to, not the full screen. A window that
    // has not been shown may have no valid one, and geometry() is used.
    const QRect G = normalGeometry().isValid() ? normalGeometry() : geometry();
    WriteRegistryValue(FormSection, QStringLiteral("Left"), G.x());
    WriteRegistryValue(FormSection, QStringLiteral("Top"), G.y());
    WriteRegistryValue(FormSection, QStringLiteral("Height"), G.height());
    WriteRegistryValue(FormSection, QStringLiteral("Width"), G.width());
    // A hidden preview has no useful height, so the stored one is left for the next time it is
    // shown.
    if (acVorschau->isChecked())
        WriteRegistryValue(FormSection, QStringLiteral("SplitterHeight"), gbPreview->height());
    WriteRegistryValue(FormSection, QStringLiteral("SplitterWidth"), gbFilter->width());
    WriteRegistryValue(FormSection, QStringLiteral("Preview"), acVorschau->isChecked());
    WriteRegistryValue(FormSection, QStringLiteral("Description"), acShowDescription->isChecked());
    WriteRegistryValue(FormSection, QStringLiteral("ZoomMode"), FZoomMode);
    // The conversion cuts off decimals, and the small addend makes up for rounding in the product:
    // 0.29 * 100 is 28.999999999999996 and would otherwise be stored as 28.
    WriteRegistryValue(FormSection, QStringLiteral("Zoom"), int(FZoom * 100 + 1e-9));
    WriteRegistryValue(FormSection, QStringLiteral("Windowstate"),
                       isMaximized() ? 2 : isMinimized() ? 1 : 0);
    WriteRegistryValue(QStringLiteral("Configuration"), QStringLiteral("LocalID"), CurrentLanguageID(7));
    FHelp.reset();
    HHCloseAllWindows();
}

void TFrmMainReport::InitLanguageMenuAndHelp()
{
    // After a change of language the handler calls this method again, so menu and help are built
    // anew for the language now set.
    BuildLanguageMenu(miSprache, [this](QAction* Sender) {
        // A language that cannot be set falls back to 0.
        if (!SetLanguageLCID(Sender->data().toInt(), 7))
            SetLanguageLCID(0, 7);
        CheckLanguageResource();
        WriteRegistryValue(QStringLiteral("Configuration"), QStringLiteral("LocalID"), CurrentLanguageID(7));
        UpdateControls();
        InitLanguageMenuAndHelp();
    });
    FHelp.reset();
    const QString Chm = QCoreApplication::applicationDirPath() + QStringLiteral("/kelvo.chm");
    FHelp = std::make_unique<THookHelpSystem>(Chm, QString(), htHHAPI);
    // Without the local help pages the help system is pointed to the address of the online manual.
    if (!QFileInfo::exists(HelpPagesFolder(Chm)))
        FHelp->FExternalDomain = ManualURL;
    // Without local pages and without a manual address there is nothing to open.
    acHelp->setEnabled(QFileInfo::exists(HelpPagesFolder(Chm)) || !ManualURL.isEmpty());
}

void TFrmMainReport::ConnectSingleInstance(TSingleInstance* Instance)
{
    // A second start's line is received and left alone; the close request
    // closes the window.
    connect(Instance, &TSingleInstance::CloseRequested, this, &QWidget::close);
}

void TFrmMainReport::showEvent(QShowEvent* Event)
{
    QMainWindow::showEvent(Event);
    // Later shows, for example after minimizing, must not move the window or start the timer
    // again.
    if (FShown)
        return;
    FShown = true;
    // Never under a bar docked at a screen edge, never beyond the work area.
    KeepInsideWorkAreaWhenShown(this);
    lvReports->setFocus();
    StartupTimer->start();
}

void TFrmMainReport::closeEvent(QCloseEvent* Event)
{
    // Saves while the window still has its size and place; the destructor then skips the work.
    if (!FDestroyed)
        FormDestroy();
    QMainWindow::closeEvent(Event);
}

bool TFrmMainReport::StartupTimerTimer()
{
    StartupTimer->stop();
    BeginWait();
    // Ends the wait state on every way out of the method, including the early return and an
    // exception.
    struct WaitGuard {
        ~WaitGuard() { EndWait(); }
    } Guard;
    try {
        // Without a database the program cannot work, so the hook ends it. The hook may be unset,
        // and then only the false result reports the failure.
        if (!OpenDatabase(QString(), true, false, true, false, false)) {
            if (TerminateApplicationHook)
                TerminateApplicationHook();
            return false;
        }
        UpdateControls();
        lbStatusUser->setText(ReportUserStatusText());
        // Asked only now, because the user's rights are known only after the database has been
        // opened.
        const bool Right = HasRight(QLatin1String(RightEditReports));
        for (QAction* A : {acEdit, acDelete, acRename, acSaveas})
            A->setVisible(Right);
        // Puts the filters at their starting values, with the current user preset, while NoEvents
        // is still true.
        cbFilterWorkgroups->SetGUID_Nr(QString());
        cbFilterMitarbeiter->Setuser_nr(CurrentUserNr);
        cbFilterClients->Setclient_nr(QString());
        cbFilterProjektTyp->SetGUID_Nr(QString());
        cbFilterHauptprojekt->Setproject_nr(QString());
        cbFilterStatus->setCurrentIndex(0);
        FillReportList();
        // Must come before SelectReport: with NoEvents set, ReportSelected would return at once
        // and the stored template would be marked but not loaded.
        NoEvents = false;
        SelectReport(ReadRegistryValue(FormSection, QStringLiteral("SelectedReport"), QString()).toString());
        UpdateControls();
        return true;
    } catch (const std::exception&) {
        // An exception during startup is treated like a database that did not open.
        if (TerminateApplicationHook)
            TerminateApplicationHook();
        return false;
    }
}

bool TFrmMainReport::MayEdit() const
{
    // Asked inside the commands too, since hiding the menu entries alone would not stop the keys
    // and the double click.
    return HasRight(QLatin1String(RightEditReports)) && !SelectedFile().isEmpty();
}

QString TFrmMainReport::SelectedFile() const
{
    const QTreeWidgetItem* I = lvReports->currentItem();
    // The current row counts only when it is also selected. A click makes it current first, so the
    // path is empty until the selection follows.
    return I && I->isSelected() ? I->data(0, PathRole).toString() : QString();
}

QString TFrmMainReport::SelectedCaption() const
{
    const QTreeWidgetItem* I = lvReports->currentItem();
    return I && I->isSelected() ? I->text(0) : QString();
}

void TFrmMainReport::UpdateControls()
{
    const bool Selected = !SelectedFile().isEmpty();
    const bool Preset = !cbPresets->GUID_Nr().isEmpty();
    btnNewPreset->setEnabled(Selected);
    btnDeletePreset->setEnabled(Preset);
    // Saving a preset needs both a chosen preset and a template; deleting one needs only the
    // preset.
    btnSavePreset->setEnabled(Preset && Selected);
    for (QAction* A : {acEdit, acView, acPrint, acDelete, acRename, acSaveas})
        A->setEnabled(Selected);
    gbPreview->setVisible(acVorschau->isChecked());
    gbDescription->setVisible(acShowDescription->isChecked());
    miSecurityLevel->setEnabled(Selected);
    miReportGroup->setEnabled(Selected);
    lbStatusPath->setText(FLoadedFile.isEmpty() ? QStringLiteral("Reportpfad: ") + ReportFolder : FLoadedFile);
}

void TFrmMainReport::FillReportList(QString SelectName)
{
    // Restored at the end, not simply cleared: during startup the flag was already set and must
    // stay set.
    const bool Old = NoEvents;
    NoEvents = true;
    BeginWait();
    ReportsDir = WithTrailingSlash(ReportFolder.isEmpty() ? QCoreApplication::applicationDirPath() : ReportFolder);
    QStringList Files;
    // Fills Files and slReports in the same order, so one index gives a template's name in the
    // first and its full path in the second.
    auto Find = [this, &Files](const QString& Dir) {
        Files = TemplateNamesInFolder(Dir);
        // The folder's absolute path is already clean, so each template's
        // full path is that path and its name.
        QString Prefix = QDir(Dir).absolutePath();
        if (!Prefix.endsWith(u'/'))
            Prefix += u'/';
        slReports.clear();
        slReports.reserve(Files.size());
        for (const QString& F : Files)
            slReports << Prefix + F;
    };
    Find(ReportsDir);
    // A configured folder without templates, or one that cannot be read, is replaced by the
    // program's own folder. ReportsDir follows, because the file times and the style sheet are
    // looked up there.
    if (slReports.isEmpty()) {
        ReportsDir = WithTrailingSlash(QCoreApplication::applicationDirPath());
        Find(ReportsDir);
    }
    // Has to be read before the list is cleared below, or the selection would be lost on a
    // refresh.
    if (SelectName.isEmpty())
        SelectName = SelectedCaption();

    // The levels of all templates in one query; a template without a row has level 0.
    QHash<QString, int> Levels;
    // An administrator sees every template whatever its level, so the query is saved. Without an
    // open connection Levels stays empty and all templates count as level 0.
    if (!CurrentUserIsAdmin && MainConnection && MainConnection->Connected())
        if (auto DS = OpenSQL(QStringLiteral("select filename, securitylevel from reports where storniert is null"),
                              true)) {
            TField* FileName = DS->FieldByName(QStringLiteral("filename"));
            TField* Level = DS->FieldByName(QStringLiteral("securitylevel"));
            // Keyed in lower case, as the lookup below does it, so the letter case of the stored
            // name does not matter.
            for (DS->First(); !DS->Eof(); DS->Next())
                Levels[FileName->AsString().toLower()] = Level->AsInteger();
        }

    // Holds positions in Files rather than names, so that the path can still be found. If of three
    // templates the second is above the user's level, Shown is 0, 2 and the second row takes
    // slReports[2].
    QList<qsizetype> Shown;
    Shown.reserve(Files.size());
    for (qsizetype N = 0; N < Files.size(); ++N) {
        const int Level = Levels.isEmpty() ? 0 : Levels.value(Files[N].toLower(), 0);
        // A template of exactly the user's level is shown; only higher ones are left out.
        if (CurrentUserIsAdmin || Level <= CurrentUserSecurityLevel)
            Shown << N;
    }

    // The items are built apart and handed over at once; sorting is switched
    // on again only after the sort column is set, so the list sorts once.
    lvReports->setUpdatesEnabled(false);
    lvReports->clear();
    lvReports->setSortingEnabled(false);
    QStringList Names;
    Names.reserve(Shown.size());
    for (const qsizetype N : Shown)
        Names << Files[N];
    // Asked only for the names that will be shown; the result has the same order and length as
    // Names.
    const QStringList Times = FileTimeTexts(ReportsDir, Names);
    const QStringList Keys = NewGUIDStrings(Shown.size());
    QList<QTreeWidgetItem*> Items;
    Items.reserve(Shown.size());
    for (qsizetype N = 0; N < Shown.size(); ++N) {
        auto* I = new TReportListItem(QStringList{Names[N], Times[N]});
        I->setData(0, PathRole, slReports[Shown[N]]);
        I->setData(0, KeyRole, Keys[N]);
        Items << I;
    }
    lvReports->addTopLevelItems(Items);
    lvReports->header()->setSortIndicator(0, Qt::AscendingOrder);
    lvReports->setSortingEnabled(true);
    lvReports->setUpdatesEnabled(true);
    LayoutFilters();
    // SelectName may hold the wildcards * and ?. The pattern has to match the whole name, and the
    // first hit in the sorted list is selected.
    const QRegularExpression Pattern(QRegularExpression::wildcardToRegularExpression(SelectName),
                                     QRegularExpression::CaseInsensitiveOption);
    // Clears the selection first, so that nothing stays selected when no name matches. NoEvents is
    // still set, so a new selection loads nothing, and callers that want the template loaded call
    // ReportSelected themselves.
    lvReports->setCurrentItem(nullptr);
    if (!SelectName.isEmpty())
        for (int I = 0; I < lvReports->topLevelItemCount(); ++I)
            if (Pattern.match(lvReports->topLevelItem(I)->text(0)).hasMatch()) {
                lvReports->setCurrentItem(lvReports->topLevelItem(I));
                lvReports->scrollToItem(lvReports->currentItem());
                break;
            }
    EndWait();
    NoEvents = Old;
}

bool TFrmMainReport::SelectReport(const QString& Caption)
{
    // Looks for the whole name in any letter case, without wildcards. Making the row current loads
    // the template through the list's signals, provided NoEvents is false.
    for (int I = 0; I < lvReports->topLevelItemCount(); ++I)
        if (lvReports->topLevelItem(I)->text(0).compare(Caption, Qt::CaseInsensitive) == 0) {
            lvReports->setCurrentItem(lvReports->topLevelItem(I));
            lvReports->scrollToItem(lvReports->currentItem());
            return true;
        }
    return false;
}

void TFrmMainReport::ShowNoPreview(bool NoPreview)
{
    lbNoPreview->setVisible(NoPreview);
    frxPreview->setVisible(!NoPreview);
}

void TFrmMainReport::ReportSelected(bool Force)
{
    if (NoEvents)
        return;
    const QString File = SelectedFile();
    // Losing the selection keeps the loaded template and its preview.
    if (File.isEmpty())
        return;
    // Force reads the same file again; acEditExecute needs this after it has put neutral variables
    // into the report.
    if (File == FLoadedFile && !Force) {
        UpdateControls();
        return;
    }
    TfrxReport& Report = frxReportDM();
    if (IsNoPreviewTemplate(QFileInfo(File).fileName())) {
        // The preview gives up its pages first, then an empty report replaces the old one, so
        // nothing of the previous template can be shown. The temporary string lives until the
        // statement ends and takes an error text that is not used.
        frxPreview->SetPages(nullptr);
        frxLoadReportFromXML(Report, QByteArray("<TfrxReport/>"), *std::make_unique<QString>());
        FLoadedFile.clear();
        ShowNoPreview(true);
        UpdateControls();
        return;
    }
    ShowNoPreview(false);
    // LayoutFilters and LoadPresets change the controls below; their events must not act on a
    // half-loaded template.
    NoEvents = true;
    frxPreview->SetPages(nullptr);
    QString Error;
    if (!frxLoadReportFromFile(Report, File, Error)) {
        // The old report may already be gone, so no file counts as loaded. NoEvents is released
        // before the message, because the method ends here.
        FLoadedFile.clear();
        NoEvents = false;
        ShowErrorOwner(this, Error, QStringLiteral("Report laden"));
        UpdateControls();
        return;
    }
    FLoadedFile = File;
    // Set after each load, so that the template's queries get their data through
    // CreateReportSQLSource.
    Report.QueryFactory = [](TfrxADOQuery& Query) { return CreateReportSQLSource(Query.SQL); };
    if (Report.ReportName.isEmpty())
        Report.ReportName = QFileInfo(File).completeBaseName();
    // Only after loading, because the footer objects come from the template.
    ApplyFooter(Report);
    memDescription->setPlainText(TemplateDescription(File));
    const QString Folder = QFileInfo(File).absolutePath() + u'/';
    // The first file that exists is used: the one in Styles beside the template, then the one in
    // the reports folder. A style sheet that cannot be loaded is passed over without a message.
    for (const QString& Style : {Folder + QStringLiteral("Styles/klbase.fs3"), ReportsDir + QStringLiteral("klbase.fs3")})
        if (QFileInfo(Style).isFile()) {
            frxLoadStyleSheet(Report, Style, Error);
            break;
        }

    Report.SetVariable(QStringLiteral("addressline"), ReportStringLiteral(TemplateAddressLine));
    Report.SetVariable(QStringLiteral("addressblock"), ReportStringLiteral(TemplateAddressBlock));
    LayoutFilters();
    LoadPresets();
    NoEvents = false;
    // A selected preset brings its own filter values; otherwise the variables are filled from the
    // filters as they stand.
    if (cbPresets->count() > 0 && !cbPresets->GUID_Nr().isEmpty())
        ApplyPreset();
    else
        SetReportVariables(true, false);
    UpdateControls();
}

void TFrmMainReport::ShowPreparedReport(bool OwnWindow)
{
    TfrxReport& Report = frxReportDM();
    // Nothing has been prepared yet, so there is nothing to show.
    if (!Report.PreparedPages())
        return;
    if (!OwnWindow) {
        frxPreview->SetReport(&Report);
        return;
    }
    // The dialog shows the same pages, so the main preview lets go of them and takes them back
    // after the dialog, if it is switched on.
    frxPreview->SetPages(nullptr);
    QDialog Dialog(this);
    Dialog.setObjectName(QStringLiteral("frmReportPreview"));
    Dialog.setWindowTitle(Report.ReportName);
    auto* L = new QVBoxLayout(&Dialog);
    auto* P = new TfrxPreview(&Dialog);
    P->setObjectName(QStringLiteral("frxPreview"));
    P->SetReport(&Report);
    // The separate window opens with the zoom of the main window; FZoom counts only in mode 0.
    if (FZoomMode == 0)
        P->SetZoom(FZoom);
    else
        P->SetZoomMode(FZoomMode == 1 ? zmWholePage : zmPageWidth);
    L->addWidget(P);
    Dialog.resize(900, 700);
    ShowModalForm(Dialog);
    if (acVorschau->isChecked())
        frxPreview->SetReport(&Report);
}

// Fills the variables with the mandatory check and prepares, whether the
// preview is on or not: the pages then belong to this template and filters.
bool TFrmMainReport::PrepareForOutput()
{
    // Stops without a loaded template, or when the variables could not be filled, for example
    // because the mandatory check failed.
    if (FLoadedFile.isEmpty() || !SetReportVariables(false, true))
        return false;
    TfrxReport& Report = frxReportDM();
    // Preparing replaces the report's pages, so the preview must not hold on to the old ones.
    frxPreview->SetPages(nullptr);
    if (!Report.PrepareReport()) {
        ShowErrorOwner(this, Report.Errors.join(u'\n'), QStringLiteral("Report"));
        return false;
    }
    if (acVorschau->isChecked())
        frxPreview->SetReport(&Report);
    return true;
}

void TFrmMainReport::acViewExecute()
{
    if (!PrepareForOutput())
        return;
    UpdateControls();
    ShowPreparedReport(true);
}

void TFrmMainReport::acPrintExecute()
{
    if (!PrepareForOutput())
        return;
    TfrxReport& Report = frxReportDM();
    Printer.setDocName(Report.ReportName);
    bool Ok = false;
    // When the hook is set it takes the place of the print dialog, and its result decides in the
    // same way.
    if (frxPrintDialogHook) {
        Ok = frxPrintDialogHook(this, Printer);
    } else {
        QPrintDialog Dialog(&Printer, this);
        Dialog.setObjectName(QStringLiteral("dlgPrint"));
        Ok = ShowModalForm(Dialog) == QDialog::Accepted;
    }
    if (!Ok)
        return;
    QString Error;
    // The pages exist here, because PrepareForOutput returned true only after a successful
    // preparation.
    if (!frxPrintPages(*Report.PreparedPages(), Printer, Error))
        ShowErrorOwner(this, Error, QStringLiteral("Drucken"));
}

// There is no designer here: the template opens in the engine's preview
// window with neutral variables, and afterwards is read again.
void TFrmMainReport::acEditExecute()
{
    // FLoadedFile is also empty for the templates without preview, so these cannot be opened here.
    if (!MayEdit() || FLoadedFile.isEmpty())
        return;
    BeginWait();
    ResetReportVariables();
    TfrxReport& Report = frxReportDM();
    frxPreview->SetPages(nullptr);
    if (Report.PrepareReport()) {
        // The wait state is lifted while the user works in the modal window and set again
        // afterwards, so the calls stay paired.
        EndWait();
        ShowPreparedReport(true);
        BeginWait();
    }
    // Force is needed because the file is already the loaded one; without it the neutral variables
    // would stay in the report.
    ReportSelected(true);
    FillReportList();
    SetReportVariables(true, true);
    EndWait();
}

void TFrmMainReport::acRenameExecute()
{
    const QString File = SelectedFile();
    if (!MayEdit())
        return;
    QString Name = QFileInfo(File).fileName();
    // The input is limited to the size of the filename column, since the database finds a
    // template's settings by this name.
    if (!InputQueryEdit(this, QStringLiteral("Report Umbenennen"), QStringLiteral("Name"), Name, 250,
                        ColumnSize(QStringLiteral("reports"), QStringLiteral("filename"))))
        return;
    Name = Name.trimmed();
    if (!IsPlainFileName(Name)) {
        ShowInfoOwner(this, Format(QStringLiteral("\"%s\" ist kein gültiger Dateiname."), Name),
                      QStringLiteral("Report Umbenennen"), QString(), QString());
        return;
    }
    const QString Target = QFileInfo(File).absolutePath() + u'/' + Name;
    if (Target == File)
        return;
    // The stored settings of a template (its security level) are found by
    // its name in any letter case: another file of that name is refused.
    const QStringList Others = QDir(QFileInfo(File).absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // The template's own name is left out of the comparison, so a change of letter case alone,
    // such as "Test.fr3" to "test.fr3", is allowed.
    const QString Own = QFileInfo(File).fileName();
    if (QFileInfo::exists(Target)
        || std::any_of(Others.begin(), Others.end(), [&](const QString& Other) {
               return Other != Own && Other.compare(Name, Qt::CaseInsensitive) == 0;
           })) {
        ShowInfoOwner(this, Format(QStringLiteral("Die Datei \"%s\" gibt es schon."), Name),
                      QStringLiteral("Report Umbenennen"), QString(), QString());
        return;
    }
    // The old path is about to become invalid. Clearing it also makes ReportSelected load the
    // template again under its new name.
    if (File == FLoadedFile) {
        FLoadedFile.clear();
        frxPreview->SetPages(nullptr);
    }
    QFile::rename(File, Target);
    // Selects the new name without loading it, since the filling holds back events; the call after
    // it does the loading.
    FillReportList(Name);
    ReportSelected();
}

void TFrmMainReport::acSaveasExecute()
{
    const QString File = SelectedFile();
    if (!MayEdit())
        return;
    QString Target = File;
    if (!SelectFileDialog(QStringLiteral("Report speichern unter ..."),
                          QStringLiteral("Reports (*.fr3)|*.fr3|Alle Dateien (*.*)|*.*"), Target, this, true))
        return;
    // Compared as absolute paths, because the dialog may return the same file in another spelling.
    if (QFileInfo(Target).absoluteFilePath() == QFileInfo(File).absoluteFilePath())
        return;
    if (QFileInfo::exists(Target)) {
        ShowInfoOwner(this, Format(QStringLiteral("Die Datei \"%s\" gibt es schon."), Target),
                      QStringLiteral("Report speichern unter ..."), QString(), QString());
        return;
    }
    // A byte-for-byte copy keeps what the template reader does not know.
    if (!QFile::copy(File, Target))
        ShowErrorOwner(this, Format(QStringLiteral("Die Datei \"%s\" konnte nicht geschrieben werden."), Target),
                       QStringLiteral("Report speichern unter ..."));
    // Only templates in the reports folder are listed. When the copy went elsewhere and no row
    // matches its name, nothing is selected and ReportSelected returns at once.
    FillReportList(QFileInfo(Target).fileName());
    ReportSelected();
}

void TFrmMainReport::acDeleteExecute()
{
    const QString File = SelectedFile();
    if (!MayEdit())
        return;
    if (!AskYesNoOwner(this, Format(QStringLiteral("Report\r\n\r\n\"%s\"\r\n\r\nwirklich löschen?"), File),
                       QStringLiteral("Report löschen"), QString(), 0, QString()))
        return;
    // The loaded report belongs to the file about to go, so its pages leave the preview first.
    if (File == FLoadedFile) {
        FLoadedFile.clear();
        frxPreview->SetPages(nullptr);
    }
    QFile::remove(File);
    // The deleted name no longer matches a row, so nothing is selected and UpdateControls disables
    // the commands.
    FillReportList();
    UpdateControls();
}

void TFrmMainReport::SetZoom(int Mode, double Factor)
{
    FZoomMode = Mode;
    // The last fixed factor is kept while a page mode is active, and FormDestroy stores both.
    if (Mode == 0)
        FZoom = Factor;
    if (Mode == 0)
        frxPreview->SetZoom(FZoom);
    else
        frxPreview->SetZoomMode(Mode == 1 ? zmWholePage : zmPageWidth);
    // During FormCreate only the setting is taken over.
    if (!FShown)
        return;
    // With the preview switched off the new zoom would not be visible, so the prepared pages open
    // in a window of their own.
    if (!acVorschau->isChecked() && frxReportDM().PreparedPages() && !FLoadedFile.isEmpty())
        ShowPreparedReport(true);
}

QString TFrmMainReport::FindReportNr(const QString& Caption) const
{
    // Only rows whose storniert is null count. A template that has no row yet gives an empty text,
    // and callers then insert one.
    return OpenSQLFieldValue(QStringLiteral("select report_nr from reports where filename = ? and storniert is null"),
                             QStringLiteral("report_nr"), QString(), true, nullptr, {Caption})
        .toString();
}

void TFrmMainReport::PopupMenuOpen()
{
    // Deleting an action also takes it out of the menu, so the groups do not pile up each time the
    // menu opens.
    for (QAction* A : GroupItems)
        delete A;
    GroupItems.clear();
    const QString Caption = SelectedCaption();
    if (auto DS = OpenSQL(QStringLiteral("select * from reportgroups where storniert is null order by ") + SQLNameOrder("groupname"), true)) {
        // Templates whose names begin with KL_, in any letter case, show their groups but cannot
        // be moved between them.
        const bool Fixed = QRegularExpression(QStringLiteral("^KL_"), QRegularExpression::CaseInsensitiveOption)
                               .match(Caption)
                               .hasMatch();
        for (DS->First(); !DS->Eof(); DS->Next()) {
            const QString Nr = DS->FieldByName(QStringLiteral("reportgroup_nr"))->AsString();
            QAction* A = miReportGroup->addAction(DS->FieldByName(QStringLiteral("groupname"))->AsString());
            A->setCheckable(true);
            // ReportGroupItemClick reads the group's number from here; the caption is for display
            // only.
            A->setData(Nr);
            if (!Caption.isEmpty())
                A->setChecked(OpenSqlCheckCount(
                    QStringLiteral("select count(*) as anzahl from reportreportgroups rg, reports r "
                                   "where rg.report_nr = r.report_nr and rg.storniert is null and r.storniert is null "
                                   "and r.filename = ? and rg.reportgroup_nr = ?"),
                    true, nullptr, {Caption, Nr}));
            A->setEnabled(!Fixed);
            connect(A, &QAction::triggered, this, [this, A] { ReportGroupItemClick(A); });
            GroupItems.push_back(A);
        }
    }
    int Level = 0;
    if (!Caption.isEmpty())
        Level = OpenSQLFieldValue(QStringLiteral("select securitylevel from reports where filename = ? and storniert is null"),
                                  QStringLiteral("securitylevel"), 0, true, nullptr, {Caption})
                    .toInt();
    // A stored level outside 0 to 5 is shown as the nearest one. setChecked does not raise
    // triggered, so opening the menu writes nothing to the database.
    LevelItems[qBound(0, Level, 5)]->setChecked(true);
    // A level above the user's own is not his to change, not even to "keine".
    const bool Locked = Level > CurrentUserSecurityLevel;
    // A user of level 2 may choose 0, 1 or 2 for a template of level 1; for a template of level 4
    // no entry is enabled.
    for (int L = 0; L < 6; ++L)
        LevelItems[L]->setEnabled(!Locked && L <= CurrentUserSecurityLevel);
    UpdateControls();
}

void TFrmMainReport::SetSecurityLevel(int Level)
{
    const QString Caption = SelectedCaption();
    if (Caption.isEmpty() || Level > CurrentUserSecurityLevel)
        return;
    const QString Nr = FindReportNr(Caption);
    if (!Nr.isEmpty()) {
        // The level is read again, because another user may have raised it since the menu opened.
        if (OpenSQLFieldValue(QStringLiteral("select securitylevel from reports where report_nr = ?"),
                              QStringLiteral("securitylevel"), 0, true, nullptr, {Nr})
                .toInt() > CurrentUserSecurityLevel)
            return;
        ExecSQL(QStringLiteral("update reports set securitylevel = ?, lastchange = ") + UtcNowLiteral() +
                    QStringLiteral(" where report_nr = ?"),
                true, nullptr, nullptr, {Level, Nr});
    } else {
        // A template gets its row with the first setting made for it; the file name serves as its
        // report name too.
        ExecSQL(QStringLiteral("insert into reports (report_nr, reportname, filename, lastchange, securitylevel) "
                               "values (?, ?, ?, ") +
                    UtcNowLiteral() + QStringLiteral(", ?)"),
                true, nullptr, nullptr, {NewGUIDString(), Caption, Caption, Level});
    }
}

void TFrmMainReport::ReportGroupItemClick(QAction* Item)
{
    const QString Caption = SelectedCaption();
    if (Caption.isEmpty())
        return;
    QString Nr = FindReportNr(Caption);
    const QString Group = Item->data().toString();
    // A checkable action has already changed its mark when triggered arrives, so isChecked tells
    // what the user wants now.
    if (Item->isChecked()) {
        if (Nr.isEmpty()) {
            // The link below needs a report number, so a template without a row gets one first,
            // with level 0.
            Nr = NewGUIDString();
            ExecSQL(QStringLiteral("insert into reports (report_nr, reportname, filename, lastchange, securitylevel) "
                                   "values (?, ?, ?, ") +
                        UtcNowLiteral() + QStringLiteral(", 0)"),
                    true, nullptr, nullptr, {Nr, Caption, Caption});
        }
        ExecSQL(QStringLiteral("insert into reportreportgroups (reportreportgroup_nr, reportgroup_nr, report_nr, "
                               "visible, lastchange) values (?, ?, ?, 1, ") +
                    UtcNowLiteral() + QStringLiteral(")"),
                true, nullptr, nullptr, {NewGUIDString(), Group, Nr});
    } else if (!Nr.isEmpty()) {
        // The link is marked as cancelled rather than deleted. storniert takes the local time
        // while lastchange is in UTC, and links cancelled earlier keep their time.
        ExecSQL(QStringLiteral("update reportreportgroups set storniert = ") + SQLDateTime(Now()) +
                    QStringLiteral(", lastchange = ") + UtcNowLiteral() +
                    QStringLiteral(" where reportgroup_nr = ? and report_nr = ? and storniert is null"),
                true, nullptr, nullptr, {Group, Nr});
    }
}

bool TFrmMainReport::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == lvReports) {
        if (Event->type() == QEvent::KeyPress) {
            const int Key = static_cast<QKeyEvent*>(Event)->key();
            // The key is consumed even when the user may not edit, so the list does not act on it
            // by itself.
            if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
                if (MayEdit())
                    acEditExecute();
                return true;
            }
            if (Key == Qt::Key_F5) {
                FillReportList();
                return true;
            }
        } else if (Event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete) {
            // Delete acts when the key is released, the other keys when pressed. acDeleteExecute
            // still asks before it removes the file.
            if (MayEdit())
                acDeleteExecute();
            return true;
        }
    }
    return QMainWindow::eventFilter(Watched, Event);
}

} // namespace kl
