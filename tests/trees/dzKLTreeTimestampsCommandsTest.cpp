// The time-stamp list's pop-up menu (items, submenus and enabling by rights,
// selection and read-only state), its tool bar (buttons, images, the
// drop-down menus) and the export of the listed entries to files.
#include "TimestampsFixture.h"

#include "trees/dzKLTreeTimestampsExt.h"
#include "trees/dzKLTreesExt.h"

#include "base/KLMenuItemExtended.h"
#include "base/dzFuncs.h"
#include "base/dzSystemInfo.h"
#include "controls/KLFuncsWindows.h"
#include "core/KLConfiguration.h"
#include "core/KLDataset.h"
#include "core/KLFuncsConfig.h"
#include "core/KLSysConfiguration.h"
#include "timing/KLEngineHooks.h"

#include "ado/DB.h"

#include <QDesktopServices>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolBar>
#include <QUrl>
#include <QLineEdit>
#include <QTest>

using namespace kl;
using namespace kl::test;

namespace {

// Keys of single user rights as Grant enters them into UserRights. They count only for a user who
// is no administrator: the administrator cases below run with UserRights empty and still get the
// commands.
const char* const RightLateEntry = "{CC4EDA02-CF0F-4AFF-9AAA-C9622CF5A187}";
const char* const RightView = "{D05DD8A7-E73B-45F4-AE0D-598EB8E72A5E}";
const char* const RightEdit = "{C0065FAC-336C-4BC3-B332-0142E7CA2825}";
const char* const RightCommentOnly = "{B2494F86-DA10-4332-8075-4BDAE0FB89C0}";
const char* const RightChangeOthers = "{EC8B5999-0B3F-4977-A0D3-775F32B126EF}";
const char* const RightExport = "{5C12D380-E4BA-4354-8DB3-C527E5FD8308}";

// The files the desktop is asked to open.
class OpenedFiles : public QObject {
    Q_OBJECT
public:
    // Qt finds the handler by scheme and calls it by name, so Open has to stay a slot under
    // exactly this name. While the object lives, file URLs passed to QDesktopServices::openUrl
    // land in Files and no program starts.
    OpenedFiles() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    // The registration is global to the process; left in place it would outlive the object it
    // calls.
    ~OpenedFiles() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList Files;
public slots:
    // Stored as a plain path, so a test can compare it directly with the path its writer returned.
    void Open(const QUrl& Url) { Files << Url.toLocalFile(); }
};

// One line per item: "caption" with "[x]" when checked, "(off)" when
// disabled; hidden items and separators are left out; a submenu's items
// follow indented.
QStringList Items(QMenu* M, const QString& Indent = {})
{
    QStringList L;
    for (QAction* A : M->actions()) {
        // A hidden item is skipped together with its submenu, because the descent below is not
        // reached for it.
        if (A->isSeparator() || !A->isVisible())
            continue;
        QString S = Indent + A->text();
        if (A->isChecked())
            S += QStringLiteral(" [x]");
        if (!A->isEnabled())
            S += QStringLiteral(" (off)");
        L << S;
        // Each level adds two blanks, so the entry for grouping by project reads "  &Projekt [x]"
        // in the pop-up menu but "&Projekt [x]" when the same items are listed from a button's own
        // menu.
        if (A->menu())
            L += Items(A->menu(), Indent + QStringLiteral("  "));
    }
    return L;
}

// Searches depth first and returns the first item whose text matches exactly, the "&" included.
// Hidden and disabled items are found too, so a null result means the item is not in the menu at
// all. A caption used twice, such as "Alle anzeigen", yields the one in the earlier submenu;
// search that submenu itself to get the other.
QAction* FindItem(QMenu* M, const QString& Caption)
{
    for (QAction* A : M->actions()) {
        if (A->text() == Caption)
            return A;
        if (A->menu())
            if (QAction* S = FindItem(A->menu(), Caption))
                return S;
    }
    return nullptr;
}

// Starts each test with three entries: A1 and A2 of User in project Alpha, B1 of Other in project
// Beta. The owners matter for the rights cases, the projects for grouping and for the export's
// project filter.
class TimestampsCommandsTest : public TimestampsTest {
public:
    QString A1, A2, B1, Running;
    // Takes the files the export writers produce; the folder is removed with the fixture object,
    // so nothing has to be deleted by hand.
    QTemporaryDir Dir;

    void SetUp() override
    {
        TimestampsTest::SetUp();
        // A failed assertion or a skip in the base SetUp only returns from that function. Without
        // this check the inserts below would run on a fixture that is not set up.
        if (HasFatalFailure() || IsSkipped())
            return;
        // The semicolon in the comment is deliberate: it is the delimiter of the CSV export, so
        // this entry shows that a field holding it survives quoting. The 60 and 30 minutes of A1
        // and A2 are what the export test reads back.
        A1 = AddStamp(Alpha, User, 10, 8, 0, 60, QStringLiteral("Angebot; Entwurf"));
        A2 = AddStamp(Alpha, User, 11, 9, 0, 30, QStringLiteral("Telefonat"));
        B1 = AddStamp(Beta, Other, 12, 10, 0, 45, QStringLiteral("Prüfung"));
        // There is no where clause, so Alpha and Beta get the same account mode and differ in no
        // case because of it.
        Exec(QStringLiteral("update projects set accountmode = ?"), {int(klamInternalAndExternal)});
    }
    void TearDown() override
    {
        // The hooks are globals, and the lambdas tests put there capture locals that are gone once
        // the test body ends. They must be empty before another test can call them.
        ExportSQLToExcelHook = nullptr;
        ShowProjectItemEditHook = nullptr;
        UserRights.Clear();
        // The pointer is tested because TearDown also runs after a SetUp that failed or was
        // skipped.
        if (Configuration)
            Configuration->UseExcel = false;
        TimestampsTest::TearDown();
    }
    // Builds an extended list that needs no project master, sets its state, then makes the header
    // and the pop-up menu. It reads nothing: the caller has to call Read, which lets the export
    // test check an unread list as well.
    std::unique_ptr<TdzKLTreeTimestampsExt> ExtTree(int GroupBy)
    {
        auto T = std::make_unique<TdzKLTreeTimestampsExt>();
        T->SetDisplayDataWithoutMaster(true);
        T->GroupByUser = false;
        T->SetGroupBy(GroupBy);
        // No date range, so the dates of the entries do not decide what a test sees.
        T->SetFilterDate(klfdDateAll);
        // One bit per column number. The user and price columns are left out, which the export
        // test relies on when it expects no "username" or "priceperbillingunit" in the file.
        T->SetColumnsAvailable((1u << kltsFrom) | (1u << kltsMinutes) | (1u << kltsComment) | (1u << kltsProjectname));
        T->CreateHeader();
        T->CreatePopupmenu();
        return T;
    }
    // Replaces the rights instead of adding to them and ends administrator mode, so a loop over
    // cases has to set CurrentUserIsAdmin back to true before the next case. The cases call it
    // after Read: the menu and CheckEnabled go by the rights held when they are asked.
    void Grant(std::initializer_list<const char*> Rights)
    {
        CurrentUserIsAdmin = false;
        UserRights.Clear();
        // Rights are kept as name=value lines, here with nothing after the sign: RightView becomes
        // "{D05DD8A7-E73B-45F4-AE0D-598EB8E72A5E}=".
        for (const char* R : Rights)
            UserRights.Add(QLatin1String(R) + QLatin1Char('='));
    }
    // The writers of the exchange folder stand in for themselves here: this
    // one writes the statement's rows, one line each, fields by Delimiter
    // (quoted where they hold it), so the file shows what the list handed over.
    static bool WriteRows(const QString& SQL, const QString& Delimiter, const QString& FileName)
    {
        auto Q = DataOpenSQL(SQL);
        QFile F(FileName);
        if (!Q || !F.open(QIODevice::WriteOnly | QIODevice::Text))
            return false;
        // Column names go out in lower case, so the tests can look them up in one spelling
        // whatever case the database reports.
        QStringList Names;
        for (int i = 0; i < Q->FieldCount(); ++i)
            Names << Q->Fields(i)->FieldName().toLower();
        F.write((Names.join(Delimiter) + QLatin1Char('\n')).toUtf8());
        for (; !Q->Eof(); Q->Next()) {
            QStringList V;
            for (int i = 0; i < Q->FieldCount(); ++i) {
                QString X = Q->Fields(i)->AsString();
                // With ";" the comment Angebot; Entwurf is written as "Angebot; Entwurf" in
                // quotes; with a tab as delimiter it holds nothing special and stays bare. Quotes
                // inside a field are doubled before the outer ones are added.
                if (X.contains(Delimiter) || X.contains(QLatin1Char('"')))
                    X = QLatin1Char('"') + X.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"');
                V << X;
            }
            F.write((V.join(Delimiter) + QLatin1Char('\n')).toUtf8());
        }
        return true;
    }
    static QStringList ReadLines(const QString& FileName)
    {
        QFile F(FileName);
        // A file that cannot be opened gives an empty list, so the callers' line counts fail
        // instead of the test crashing.
        if (!F.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        // Each line written ends in a line feed, so the split leaves an empty last piece; dropping
        // it makes a header and two rows count as 3.
        return QString::fromUtf8(F.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

} // namespace

TEST_P(TimestampsCommandsTest, PopupMenuItemsFollowRightsSelectionAndState)
{
    // Prepare runs on a list that has been read, just before the menu pops up. Expected is the
    // whole menu as Items renders it, so an item too many fails as surely as one missing.
    struct Case {
        const char* Name;
        std::function<void(TdzKLTreeTimestampsExt&)> Prepare;
        QStringList Expected;
    };
    // The checks show the state ExtTree leaves: grouped by project, no status filter, no date
    // filter. "Alle anzeigen [x]" stands there twice, once for each filter.
    const QStringList Filters = {
        "&Gruppierung", "  &Keine", "  Tag", "  Woche", "  Monat", "  Jahr", "  &Projekt [x]", "  &Mitarbeiter",
        "&Abrechnungsfilter", "  Alle anzeigen [x]", "  Nur \"nicht zu verrechnende\"", "  Nur \"noch nicht verrechnete\"",
        "  Nur \"bereits verrechnete\"",
        "Datumsfilter", "  Alle anzeigen [x]", "  Heute", "  Gestern", "  Diese Woche", "  Letzte Woche", "  Dieser Monat",
        "  Letzter Monat", "  Dieses Jahr", "  Letztes Jahr"};
    const QStringList View = {"Ansicht", "  Überschneidungsmarker maximieren",
                              "  Jeden Zeitstempel bei Anzeige auf volle Abrechnungseinheit aufrunden"};
    // Expected while entries with the state AddStamp gave them are selected. For a project group
    // the same items are listed disabled and without a check, so that case spells them out.
    const QStringList State = {"&Abrechnungsstatus setzen", "  Nicht &verrechnen", "  &Verrechnen [x]",
                               "  &Bereits verrechnet"};
    const Case Cases[] = {
        {"one own entry, administrator",
         [&](TdzKLTreeTimestampsExt& T) { T.SetSelectedTimes_Nr(A1); },
         QStringList{"&Bearbeiten", "&Nachtrag", "&Löschen", "Alles zuklappen", "Alles aufklappen", "Aufteilen"} + State
             + Filters + View + QStringList{"Liste &drucken"}},
        {"two entries: join instead of split, no late entry",
         [&](TdzKLTreeTimestampsExt& T) {
             T.SetSelectedTimes_Nr(A1);
             // Select without Clear keeps A1 selected, which makes two selected entries;
             // SetSelectedTimes_Nr alone would leave only one in play.
             T.selectionModel()->select(QModelIndex(T.FindByNr(A2)->node), QItemSelectionModel::Select | QItemSelectionModel::Rows);
         },
         QStringList{"&Bearbeiten (off)", "&Nachtrag (off)", "&Löschen", "Alles zuklappen", "Alles aufklappen", "Zusammenfassen"}
             + State + Filters + View + QStringList{"Liste &drucken (off)"}},
        {"a project group: its project's properties",
         [&](TdzKLTreeTimestampsExt& T) { T.setCurrentIndex(GroupOf(T, Beta)); },
         QStringList{"Projekt bearbeiten", "&Nachtrag", "&Löschen (off)", "Alles zuklappen", "Alles aufklappen",
                     "&Abrechnungsstatus setzen (off)", "  Nicht &verrechnen (off)",
                     "  &Verrechnen (off)", "  &Bereits verrechnet (off)"}
             + Filters + View + QStringList{"Liste &drucken"}},
        {"read-only",
         [&](TdzKLTreeTimestampsExt& T) {
             T.SetSelectedTimes_Nr(A1);
             T.SetReadOnly(true);
         },
         QStringList{"Alles zuklappen", "Alles aufklappen"} + Filters + View + QStringList{"Liste &drucken"}},
        {"with a tool bar the filters are there, not here; no printing by option",
         [&](TdzKLTreeTimestampsExt& T) {
             T.SetSelectedTimes_Nr(A1);
             // The list is the bar's parent and deletes it, so the case has nothing to free.
             T.SetToolbar(new QToolBar(&T));
             // The bit is added to the options already set, so that printing is the one thing this
             // case switches off.
             T.SetOptions(T.Options() | TreeOptionBit(klOpActionDisabledPrint));
         },
         QStringList{"&Bearbeiten", "&Nachtrag", "&Löschen", "Alles zuklappen", "Alles aufklappen", "Aufteilen"} + State
             + View},
        {"only late entry and view rights",
         [&](TdzKLTreeTimestampsExt& T) {
             Grant({RightLateEntry, RightView});
             T.SetSelectedTimes_Nr(A1);
         },
         QStringList{"&Nachtrag", "Alles zuklappen", "Alles aufklappen"} + Filters + View + QStringList{"Liste &drucken"}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Undoes a Grant made by the case before; without it, cases following one with restricted
        // rights would inherit them.
        CurrentUserIsAdmin = true;
        UserRights.Clear();
        auto T = ExtTree(klgbtsProject);
        ASSERT_TRUE(T->Read(QString()));
        C.Prepare(*T);
        T->PopupmenuPopup();
        EXPECT_EQ(Items(T->PopupMenu()), C.Expected) << Items(T->PopupMenu()).join(u'\n').toStdString();
    }
}

// Pops the menu up again before each look and finds the items afresh, because checks and items are
// brought up to date when it pops up. Pointers from an earlier pop-up are not used for later
// checks.
TEST_P(TimestampsCommandsTest, MenuItemsRunTheirCommandsAndTheMenuFollowsTheNewState)
{
    auto T = ExtTree(klgbtsNone);
    ASSERT_TRUE(T->Read(QString()));
    T->SetSelectedTimes_Nr(A1);
    T->PopupmenuPopup();
    EXPECT_EQ(FindItem(T->PopupMenu(), QStringLiteral("Alles zuklappen")), nullptr) << "nothing to fold";
    FindItem(T->PopupMenu(), QStringLiteral("Woche"))->trigger();
    EXPECT_EQ(T->GroupBy(), klgbtsWeek);
    EXPECT_EQ(T->SelectedTimes_Nr(), A1) << "read again, the entry still focused";

    T->PopupmenuPopup();
    EXPECT_TRUE(FindItem(T->PopupMenu(), QStringLiteral("Woche"))->isChecked());
    FindItem(T->PopupMenu(), QStringLiteral("&Mitarbeiter"))->trigger();
    EXPECT_TRUE(T->GroupByUser);
    T->PopupmenuPopup();
    // From here on the name hides the fixture's User in this test.
    QAction* User = FindItem(T->PopupMenu(), QStringLiteral("&Mitarbeiter"));
    EXPECT_TRUE(User->isChecked());
    // The same item switches grouping by user off again, unlike the period items, which choose one
    // grouping.
    User->trigger();
    EXPECT_FALSE(T->GroupByUser);

    // "Ansicht": each switch turns its state over and shows it checked.
    for (const char* Caption : {"Überschneidungsmarker maximieren",
                                "Jeden Zeitstempel bei Anzeige auf volle Abrechnungseinheit aufrunden"}) {
        // On is the state after the click. The first round expects the item unchecked and switches
        // it on, the second expects it checked and switches it off, so both settings end as they
        // began.
        for (const bool On : {true, false}) {
            T->PopupmenuPopup();
            QAction* A = FindItem(T->PopupMenu(), QString::fromUtf8(Caption));
            ASSERT_TRUE(A);
            EXPECT_EQ(A->isChecked(), !On);
            A->trigger();
        }
    }
    // Both switches have been clicked twice, so each state behind them must be back at its start.
    EXPECT_FALSE(T->MarkFullEntry());
    EXPECT_EQ(T->RoundMode, rtsmNone);
    T->PopupmenuPopup();
    FindItem(T->PopupMenu(), QStringLiteral("Nur \"bereits verrechnete\""))->trigger();
    EXPECT_EQ(T->FilterStatus, klfstsAccounted);
    // None of the three entries is accounted, so the list runs empty. The next steps thereby also
    // show that the menu still works without entries.
    EXPECT_EQ(T->Count(), 0);
    T->PopupmenuPopup();
    FindItem(T->PopupMenu(), QStringLiteral("Dieses Jahr"))->trigger();
    EXPECT_EQ(T->FilterDate(), klfdDateThisYear);

    // "Freie Eingabe" only with its option.
    T->PopupmenuPopup();
    EXPECT_EQ(FindItem(T->PopupMenu(), QStringLiteral("Freie Eingabe")), nullptr);
    // The option is set on the finished list; the item appears at the next pop-up without the menu
    // being created again.
    T->OptionsExt |= 1u << kltsShowDateFilterUserdefined;
    T->PopupmenuPopup();
    EXPECT_NE(FindItem(T->PopupMenu(), QStringLiteral("Freie Eingabe")), nullptr);
}

// The item needs the user's setting, a registered writer and, for a user who is no administrator,
// the export right. A spreadsheet program is not a condition, which is why IsExcelInstalled is
// checked on its own in each case.
TEST_P(TimestampsCommandsTest, ExcelExportIsOfferedWithRightSettingAndAProgramForXlsx)
{
    QTemporaryDir Xdg;
    // Environment variables belong to the whole process, so the old values are kept and put back
    // at the end.
    const QByteArray SavedDirs = qgetenv("XDG_DATA_DIRS"), SavedHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_DIRS", Xdg.path().toUtf8());
    // This folder is never created. It keeps programs installed for the user running the tests
    // from being found.
    qputenv("XDG_DATA_HOME", (Xdg.path() + QStringLiteral("/home")).toUtf8());
    QDir().mkpath(Xdg.filePath(QStringLiteral("applications")));
    // The assertion inside returns from the lambda only: a failed write marks the test as failed,
    // but the test goes on.
    auto Write = [&](const char* Name, const char* Text) {
        QFile F(Xdg.filePath(QString::fromUtf8(Name)));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Text);
    };
    // The smallest pair that makes a program known for .xlsx: a desktop entry, and a cache line
    // that maps the MIME type to it.
    Write("applications/calc.desktop", "[Desktop Entry]\nType=Application\nExec=calc\n");
    Write("applications/mimeinfo.cache",
          "[MIME Cache]\napplication/vnd.openxmlformats-officedocument.spreadsheetml.sheet=calc.desktop;\n");
    // Writer comes last with a default, so only the case without a writer has to name it.
    struct Case { const char* Name; bool UseExcel; bool Program; std::function<void()> Rights; bool Offered; bool Writer = true; };
    const Case Cases[] = {
        {"all there", true, true, [] {}, true},
        {"no spreadsheet writer registered", true, true, [] {}, false, false},
        {"not in the user's settings", false, true, [] {}, false},
        // The workbook is written without a spreadsheet program.
        {"no program for .xlsx", true, false, [] {}, true},
        {"without the export right", true, true, [this] { Grant({RightEdit}); }, false},
        {"with the export right", true, true, [this] { Grant({RightExport}); }, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        CurrentUserIsAdmin = true;
        UserRights.Clear();
        Configuration->UseExcel = C.UseExcel;
        // Cleared first, because the case before has usually set it; otherwise the case without a
        // writer would still find one.
        ExportSQLToExcelHook = nullptr;
        if (C.Writer)
            ExportSQLToExcelHook = [](QWidget*, const QString&, const QString&, bool, bool, const QString&, QString&) {
                return true;
            };
        // The folder "none" does not exist, so the lookup finds no program there, even if the
        // computer running the tests has one.
        qputenv("XDG_DATA_DIRS", (C.Program ? Xdg.path() : Xdg.filePath(QStringLiteral("none"))).toUtf8());
        C.Rights();
        auto T = ExtTree(klgbtsNone);
        ASSERT_TRUE(T->Read(QString()));
        EXPECT_EQ(IsExcelInstalled(), C.Program);
        T->PopupmenuPopup();
        QAction* Item = FindItem(T->PopupMenu(), QStringLiteral("Export nach Excel"));
        // FindItem also returns hidden items. The item is therefore expected in the menu in each
        // case, and only its visibility and enabling change.
        ASSERT_TRUE(Item);
        EXPECT_EQ(Item->isVisible(), C.Offered);
        EXPECT_EQ(Item->isEnabled(), C.Offered);
    }
    qputenv("XDG_DATA_DIRS", SavedDirs);
    // qgetenv returns a null array for a variable that was not set, which differs from one set to
    // nothing; only the null case may remove it again.
    if (SavedHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", SavedHome);
}

// Goes through the bar's life in one list: the buttons as first made, their images after each
// change of state, the drop-down menus, the invoice button, the effect of rights, and making the
// bar again. Later steps build on the state the earlier ones leave.
TEST_P(TimestampsCommandsTest, ToolbarButtonsImagesAndDropDowns)
{
    auto T = ExtTree(klgbtsNone);
    auto* Bar = new QToolBar(T.get());
    T->SetToolbar(Bar);
    T->CreateToolbar();
    ASSERT_TRUE(T->Read(QString()));
    T->SetSelectedTimes_Nr(A1);
    T->DisplayStatus();
    struct Row { QString Text; int Tag; QString Hint; bool Visible; };
    // Visibility is taken from the action, not from the button: the window is never shown, so a
    // widget would report itself invisible in any case.
    auto Rows = [&] {
        std::vector<Row> L;
        for (QAction* A : Bar->actions())
            if (auto* B = dynamic_cast<TToolButton*>(Bar->widgetForAction(A)); B && B->Style != tbsSeparator)
                L.push_back({B->text(), B->Tag, B->toolTip(), A->isVisible()});
        return L;
    };
    const std::vector<Row> Expected = {
        {"Abbrechnen", pmctsInvoice, "Offene Zeiten abrechnen", false},
        {"Datumsfilter", pmctsFilterDateOpenPopupmenu, "Filter auf Datumsbereich", true},
        {"Abrechnungsfilter", pmctsFilterStatusOpenPopupmenu, "Abrechnungsstatusfilter ändern", true},
        {"Gruppierung", pmctsGroupByOpenPopupmenu, "Gruppierung ändern", true},
        {"Runden", pmctsRoundModeToggle, "Jeden Zeitstempel bei Anzeige auf volle Abrechnungseinheit aufrunden", true},
        {"Drucken", pmctsPrint, "Zeitstempelliste drucken", true},
        {"Bearbeiten", pmctsEdit, "Zeitstempel bearbeiten", true},
        {"Löschen", pmctsDelete, "Zeitstempel löschen", true},
        {"Nachtrag", pmctsNew, "Zeitstempel nachtragen", true},
    };
    const std::vector<Row> Got = Rows();
    ASSERT_EQ(Got.size(), Expected.size());
    for (size_t i = 0; i < Got.size(); ++i) {
        SCOPED_TRACE(Expected[i].Text.toStdString());
        EXPECT_EQ(Got[i].Text, Expected[i].Text);
        EXPECT_EQ(Got[i].Tag, Expected[i].Tag);
        EXPECT_EQ(Got[i].Hint, Expected[i].Hint);
        EXPECT_EQ(Got[i].Visible, Expected[i].Visible);
    }
    EXPECT_FALSE(IsToolbarButtonVisible(Bar, pmctsInvoice));
    // The leading separator stays hidden while the invoice button is.
    for (QAction* A : Bar->actions()) {
        // Only the first visible action is examined. Were the separator visible, it would come up
        // here in place of the date filter button.
        if (!A->isVisible())
            continue;
        auto* B = dynamic_cast<TToolButton*>(Bar->widgetForAction(A));
        ASSERT_TRUE(B);
        EXPECT_EQ(B->Tag, pmctsFilterDateOpenPopupmenu);
        break;
    }

    // Images and the check button follow the list's state.
    auto Image = [&](int Tag) { return FindToolbarButton(Bar, Tag)->ImageIndex; };
    // The image numbers for no grouping, all states and all dates. They must change below when the
    // commands run, without a call of DisplayStatus in between.
    EXPECT_EQ(Image(pmctsGroupByOpenPopupmenu), 65);
    EXPECT_EQ(Image(pmctsFilterStatusOpenPopupmenu), 35);
    EXPECT_EQ(Image(pmctsFilterDateOpenPopupmenu), 16);
    FindToolbarButton(Bar, pmctsRoundModeToggle)->click();
    EXPECT_EQ(T->RoundMode, rtsmTimestamp);
    EXPECT_TRUE(FindToolbarButton(Bar, pmctsRoundModeToggle)->isChecked());
    T->ExecutePopupmenuCommand(pmctsGroupByProject, QString());
    T->ExecutePopupmenuCommand(pmctsFilterNotAccounted, QString());
    T->ExecutePopupmenuCommand(pmctsFilterDateThisMonth, QString());
    EXPECT_EQ(Image(pmctsGroupByOpenPopupmenu), 106);
    EXPECT_EQ(Image(pmctsFilterStatusOpenPopupmenu), 110);
    EXPECT_EQ(Image(pmctsFilterDateOpenPopupmenu), 109);
    T->ExecutePopupmenuCommand(pmctsFilterAccounted, QString());
    T->ExecutePopupmenuCommand(pmctsFilterDateLastMonth, QString());
    EXPECT_EQ(Image(pmctsFilterStatusOpenPopupmenu), 124);
    EXPECT_EQ(Image(pmctsFilterDateOpenPopupmenu), 123);
    T->ExecutePopupmenuCommand(pmctsRoundModeToggle, QString());
    EXPECT_FALSE(FindToolbarButton(Bar, pmctsRoundModeToggle)->isChecked());

    // A click on a drop-down button opens its menu under it, filled anew.
    T->ExecutePopupmenuCommand(pmctsFilterShowAll, QString());
    T->ExecutePopupmenuCommand(pmctsFilterDateAll, QString());
    TToolButton* Group = FindToolbarButton(Bar, pmctsGroupByOpenPopupmenu);
    Group->click();
    // click() has returned with the menu still open, so opening it must not wait for a choice; the
    // test could not go on otherwise.
    ASSERT_TRUE(Group->menu()->isVisible());
    EXPECT_EQ(Items(Group->menu()), (QStringList{"&Keine", "Tag", "Woche", "Monat", "Jahr", "&Projekt [x]", "&Mitarbeiter"}));
    FindItem(Group->menu(), QStringLiteral("Monat"))->trigger();
    // Triggering an action from code does not close its menu as a user's click would.
    Group->menu()->hide();
    EXPECT_EQ(T->GroupBy(), klgbtsMonth);
    TToolButton* Status = FindToolbarButton(Bar, pmctsFilterStatusOpenPopupmenu);
    Status->click();
    EXPECT_EQ(Items(Status->menu()).size(), 4);
    EXPECT_TRUE(FindItem(Status->menu(), QStringLiteral("Alle anzeigen"))->isChecked());
    Status->menu()->hide();

    // With a project master the invoice button shows where project items are
    // on; it opens a new item for the focused entry's project.
    SysConfiguration.ModuleActiveProjectItems = true;
    T->OptionsExt |= 1u << kltsShowInvoice;
    T->SetSelectedTimes_Nr(B1);
    T->DisplayStatus();
    ASSERT_NE(T->SelectedData(), nullptr);
    EXPECT_EQ(T->SelectedData()->project_nr, Beta);
    EXPECT_TRUE(T->CheckEnabled(pmctsInvoice, QString()));
    EXPECT_TRUE(IsToolbarButtonVisible(Bar, pmctsInvoice));
    // Hides the function Items for the rest of the test.
    QStringList Items;
    ShowProjectItemEditHook = [&](QWidget*, const QString& Item, const QString& Project, const QString&,
                                  const QString&, TDateTime, TDateTime, TDateTime, bool DateRangeItem) {
        EXPECT_TRUE(DateRangeItem);
        // Item and project are joined by a bar. A new item has no key yet, so the click on B1's
        // project is expected as "|" followed by Beta's key.
        Items << Item + QLatin1Char('|') + Project;
        return true;
    };
    FindToolbarButton(Bar, pmctsInvoice)->click();
    EXPECT_EQ(Items, QStringList{QLatin1Char('|') + Beta});
    SysConfiguration.ModuleActiveProjectItems = false;

    // Rights: without them the commands' buttons go, the filters stay.
    Grant({RightView});
    // The buttons follow a change of rights only when the status is displayed again.
    T->DisplayStatus();
    EXPECT_FALSE(IsToolbarButtonVisible(Bar, pmctsEdit));
    EXPECT_FALSE(IsToolbarButtonVisible(Bar, pmctsDelete));
    EXPECT_FALSE(IsToolbarButtonVisible(Bar, pmctsNew));
    EXPECT_TRUE(IsToolbarButtonVisible(Bar, pmctsPrint));
    EXPECT_TRUE(IsToolbarButtonVisible(Bar, pmctsGroupByOpenPopupmenu));

    // Made again, the bar holds each button once.
    T->CreateToolbar();
    EXPECT_EQ(Rows().size(), Expected.size());
}

// The two hooks replace the writers but run the statement they are given, so the test checks the
// rows that come out and not the wording of the SQL. Dialogs collects the questions asked, and
// Answer is the reply they get.
TEST_P(TimestampsCommandsTest, ExportWritesExactlyTheListedEntries)
{
    QStringList Statements;
    QString Delimiter;
    ExportSQLToCSVHook = [&](QWidget*, const QString& Table, const QString& SQL, bool, bool, bool Header,
                             const QString& D, QString& FileName) {
        EXPECT_EQ(Table, QStringLiteral("times"));
        EXPECT_TRUE(Header);
        Statements << SQL;
        Delimiter = D;
        // A name given by the caller is kept; an empty one is filled in here and goes back through
        // the reference, which is how the test learns where to read.
        if (FileName.isEmpty())
            FileName = Dir.filePath(QStringLiteral("times.csv"));
        return WriteRows(SQL, D, FileName);
    };
    QString Template;
    ExportSQLToExcelHook = [&](QWidget*, const QString& Table, const QString& SQL, bool, bool, const QString& T,
                               QString& FileName) {
        EXPECT_EQ(Table, QStringLiteral("times"));
        Template = T;
        FileName = Dir.filePath(QStringLiteral("times-for-excel.txt"));
        return WriteRows(SQL, QStringLiteral("\t"), FileName);
    };

    // Nothing read, or nothing listed: false without a question.
    auto T = ExtTree(klgbtsProject);
    QString FileName;
    Dialogs.clear();
    EXPECT_FALSE(T->ExportToFile(exCSV, FileName, false, false));
    // No entry is accounted, so this Read succeeds with nothing listed, the second way to have
    // nothing to export.
    T->FilterStatus = klfstsAccounted;
    ASSERT_TRUE(T->Read(QString()));
    ASSERT_EQ(T->Count(), 0);
    EXPECT_FALSE(T->ExportToFile(exCSV, FileName, false, false));
    EXPECT_TRUE(Dialogs.empty());
    EXPECT_TRUE(Statements.isEmpty());

    // Only Alpha's two entries listed; a cancelled one and Beta's stay out.
    const QString Gone = AddStamp(Alpha, User, 13, 8, 0, 15, QStringLiteral("storniert"));
    // An entry is cancelled by a time in storniert. It belongs to Alpha like the two expected
    // ones, so only the cancellation can keep it out of the export.
    Exec(QStringLiteral("update times set storniert = ") + SQLDateTime(Clock) + QStringLiteral(" where times_nr = ?"), {Gone});
    T->FilterStatus = klfstsAll;
    T->SetFilterProjectGUIDS(TStringList(QStringList{Alpha}));
    ASSERT_TRUE(T->Read(QString()));
    ASSERT_EQ(T->Count(), 2);
    // Declined: the question is asked once, with the count of 2, and no statement may reach the
    // writer.
    Answer = mrNo;
    EXPECT_FALSE(T->ExportToFile(exCSV, FileName, false, false));
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Wollen Sie wirklich die 2 angezeigten Zeitstempel nach CSV exportieren?"));
    EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Zeitstempelexport"));
    EXPECT_TRUE(Statements.isEmpty());

    Answer = mrYes;
    ASSERT_TRUE(T->ExportToFile(exCSV, FileName, false, false));
    EXPECT_EQ(Delimiter, QStringLiteral(";"));
    QStringList Lines = ReadLines(FileName);
    ASSERT_EQ(Lines.size(), 3) << Lines.join(u'\n').toStdString();
    // The visible columns: date, minutes, comment, project; never the user's
    // name or the prices while their columns are hidden.
    const QStringList Head = Lines[0].split(QLatin1Char(';'));
    for (const char* C : {"itemdate", "fromtime", "tilltime", "minutesneeded", "manualentry", "state", "comment",
                          "projectname", "mainprojectname", "times_nr"})
        EXPECT_TRUE(Head.contains(QLatin1String(C))) << C << " in " << Lines[0].toStdString();
    for (const char* C : {"username", "billingunit", "priceperbillingunit"})
        EXPECT_FALSE(Head.contains(QLatin1String(C))) << C;
    const int Key = int(Head.indexOf(QStringLiteral("times_nr")));
    const int Minutes = int(Head.indexOf(QStringLiteral("minutesneeded")));
    QStringList Keys, Sums;
    const int Comment = int(Head.indexOf(QStringLiteral("comment")));
    QStringList Comments;
    for (int i = 1; i < Lines.size(); ++i) {
        // indexOf counts from 0 and GetCSVField from 1, hence the + 1. Keys are compared in upper
        // case, so the case in which a database returns them does not matter.
        Keys << GetCSVField(Lines[i], Key + 1, QStringLiteral(";")).toUpper();
        Sums << GetCSVField(Lines[i], Minutes + 1, QStringLiteral(";"));
        Comments << GetCSVField(Lines[i], Comment + 1, QStringLiteral(";"));
    }
    // The order of the rows is not part of the check. Each column is sorted by itself, so the
    // lists show which values were written, not which of them stand in one row.
    Comments.sort();
    EXPECT_EQ(Comments, (QStringList{"Angebot; Entwurf", "Telefonat"}));
    Keys.sort();
    QStringList Want{A1.toUpper(), A2.toUpper()};
    Want.sort();
    EXPECT_EQ(Keys, Want);
    Sums.sort();
    EXPECT_EQ(Sums, (QStringList{"30", "60"}));

    // Silent: no question. The user column adds the name.
    T->Header()->SetColumnVisible(5, true);
    Dialogs.clear();
    // Emptied so that the writer picks the name again, as it did for the first export.
    FileName.clear();
    ASSERT_TRUE(T->ExportToFile(exCSV, FileName, false, true));
    EXPECT_TRUE(Dialogs.empty());
    // value(0) gives an empty string for a missing file, so the check fails without reading past
    // the end.
    EXPECT_TRUE(ReadLines(FileName).value(0).split(QLatin1Char(';')).contains(QStringLiteral("username")));

    // "Export nach Excel": the Excel writer with the program's template, then
    // the file is opened.
    OpenedFiles Opened;
    T->ExecutePopupmenuCommand(pmctsExportToExcel, QString());
    EXPECT_TRUE(Template.endsWith(QStringLiteral("/kltemplate.xlt"))) << Template.toStdString();
    EXPECT_EQ(ReadLines(Dir.filePath(QStringLiteral("times-for-excel.txt"))).size(), 3);
    // Opened only where the computer has a program for the workbook.
    const QStringList WantOpened = IsExcelInstalled() ? QStringList{Dir.filePath(QStringLiteral("times-for-excel.txt"))} : QStringList();
    EXPECT_EQ(Opened.Files, WantOpened);
    // Without the right the command does nothing.
    Grant({RightView});
    // The writer hook sets Template on each call, so a Template still empty afterwards shows that
    // the writer was not called.
    Template.clear();
    T->ExecutePopupmenuCommand(pmctsExportToExcel, QString());
    EXPECT_TRUE(Template.isEmpty());
    EXPECT_EQ(Opened.Files, WantOpened);
}

TEST_P(TimestampsCommandsTest, EditIsEnabledForOneEntryByRightsOnlyInTheExtendedList)
{
    // Adds a row to the selection and keeps what is selected, so a case can combine A1 with a
    // second entry or with a group.
    const auto Select = [](TdzKLTreeTimestampsExt& T, const QModelIndex& I) {
        T.selectionModel()->select(I, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    struct Case {
        const char* Name;
        std::function<void(TdzKLTreeTimestampsExt&)> Prepare;
        bool Enabled;
    };
    // A1 is the user's own entry and B1 belongs to Other, and the rights cases turn on that. For
    // an own entry the comment right alone is enough; for B1 the edit right is not, and it takes
    // the right to change others' entries.
    const Case Cases[] = {
        {"own entry, administrator", [&](TdzKLTreeTimestampsExt& T) { T.SetSelectedTimes_Nr(A1); }, true},
        {"another's entry, administrator", [&](TdzKLTreeTimestampsExt& T) { T.SetSelectedTimes_Nr(B1); }, true},
        {"two entries", [&](TdzKLTreeTimestampsExt& T) { T.SetSelectedTimes_Nr(A1); Select(T, T.FindNode(A2)); }, false},
        {"an entry and its group", [&](TdzKLTreeTimestampsExt& T) { T.SetSelectedTimes_Nr(A1); Select(T, GroupOf(T, Alpha)); }, false},
        {"nothing selected", [&](TdzKLTreeTimestampsExt& T) { T.SetSelectedTimes_Nr(A1); T.clearSelection(); }, false},
        {"a group focused: no key", [&](TdzKLTreeTimestampsExt& T) { T.setCurrentIndex(GroupOf(T, Beta)); }, false},
        {"read-only", [&](TdzKLTreeTimestampsExt& T) { T.SetSelectedTimes_Nr(A1); T.SetReadOnly(true); }, false},
        {"disabled by option",
         [&](TdzKLTreeTimestampsExt& T) { T.SetSelectedTimes_Nr(A1); T.SetOptions(T.Options() | TreeOptionBit(klOpActionDisabledEdit)); },
         false},
        {"the list disabled", [&](TdzKLTreeTimestampsExt& T) { T.SetSelectedTimes_Nr(A1); T.setEnabled(false); }, false},
        {"own entry, comment right only", [&](TdzKLTreeTimestampsExt& T) { Grant({RightCommentOnly}); T.SetSelectedTimes_Nr(A1); }, true},
        {"another's entry, edit right only", [&](TdzKLTreeTimestampsExt& T) { Grant({RightEdit}); T.SetSelectedTimes_Nr(B1); }, false},
        {"another's entry, right to change others'", [&](TdzKLTreeTimestampsExt& T) { Grant({RightChangeOthers}); T.SetSelectedTimes_Nr(B1); }, true},
        {"own entry, no rights", [&](TdzKLTreeTimestampsExt& T) { Grant({RightView}); T.SetSelectedTimes_Nr(A1); }, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        CurrentUserIsAdmin = true;
        UserRights.Clear();
        auto T = ExtTree(klgbtsProject);
        ASSERT_TRUE(T->Read(QString()));
        // Opens the groups, so that the entries to be selected are not inside folded ones.
        T->expandAll();
        C.Prepare(*T);
        EXPECT_EQ(T->CheckEnabled(pmctsEdit, QString()), C.Enabled);
    }
    // The list without the extension (the late-entry dialog's) edits nothing.
    CurrentUserIsAdmin = true;
    UserRights.Clear();
    auto Plain = Tree();
    ASSERT_TRUE(Plain->Read(QString()));
    Plain->SetSelectedTimes_Nr(A1);
    // Makes sure an entry really is selected, so that the refusal below comes from the kind of
    // list and not from a missing selection.
    ASSERT_TRUE(Plain->selectionModel()->isSelected(Plain->FindNode(A1)));
    EXPECT_FALSE(Plain->CheckEnabled(pmctsEdit, QString()));
}

// The hook plays the dialog: it records each request and, when it is to save, writes 75 minutes
// straight to the database. The list can show 75 only after reading again, which is how the test
// sees that it did.
TEST_P(TimestampsCommandsTest, EditCommandOpensTheDialogOutsideRESTModeAndReadsAgain)
{
    // Kept and put back at the end, because the lambda set below refers to locals of this test.
    const auto SavedHook = ShowEditTimeHook;
    std::vector<TEditTimeRequest> Opened;
    bool Saves = true;
    ShowEditTimeHook = [&](const TEditTimeRequest& R) {
        Opened.push_back(R);
        if (Saves)
            Exec(QStringLiteral("update times set minutesneeded = 75 where times_nr = ?"), {R.Times_Nr});
        return Saves;
    };
    // Opened is the number of dialogs expected, Minutes what the list shows for A1 afterwards.
    struct Case { const char* Name; bool REST; bool Saves; bool Event; bool TwoSelected; int Opened; int Minutes; };
    const Case Cases[] = {
        {"saved: read again", false, true, false, false, 1, 75},
        {"cancelled: not read", false, false, false, false, 1, 60},
        {"REST mode: no dialog", true, true, false, false, 0, 60},
        {"the event instead of the dialog", false, true, true, false, 0, 60},
        {"two selected: nothing", false, true, false, true, 0, 60},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A case that saved leaves 75 in the database; each case has to start from 60 for its
        // result to mean anything.
        Exec(QStringLiteral("update times set minutesneeded = 60 where times_nr = ?"), {A1});
        Opened.clear();
        Saves = C.Saves;
        auto T = ExtTree(klgbtsNone);
        ASSERT_TRUE(T->Read(QString()));
        T->SetSelectedTimes_Nr(A1);
        if (C.TwoSelected)
            T->selectionModel()->select(T->FindNode(A2), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QStringList EventKeys, AfterKeys;
        // With a handler set, the command gives it the key and opens no dialog, though Saves is
        // true in that case.
        if (C.Event)
            T->OnActionEditClicked = [&](QObject*, QString& Key, bool&) { EventKeys << Key; };
        // Expected once in each case with the key of A1, even where no dialog opened, so the event
        // tells that the command ran and not that anything was changed.
        T->OnAfterExecuteCommand = [&](QObject*, int Cmd, const QString& Key) {
            EXPECT_EQ(Cmd, int(pmctsEdit));
            AfterKeys << Key;
        };
        // The mode is switched on for the command alone, after the list was read, and off again
        // before the checks, so it cannot reach the next case.
        RESTMode = C.REST;
        T->ExecutePopupmenuCommand(pmctsEdit, QString());
        RESTMode = false;
        ASSERT_EQ(int(Opened.size()), C.Opened);
        if (C.Opened) {
            EXPECT_EQ(Opened[0].Times_Nr, A1);
            EXPECT_EQ(Opened[0].Owner, T->window());
            EXPECT_EQ(Opened[0].CommentPos, acpNone);
            EXPECT_TRUE(Opened[0].ProjectSelectable);
            EXPECT_TRUE(Opened[0].Text.isEmpty());
        }
        EXPECT_EQ(EventKeys, C.Event ? QStringList{A1} : QStringList{});
        EXPECT_EQ(AfterKeys, QStringList{A1});
        ASSERT_NE(T->FindByNr(A1), nullptr);
        EXPECT_EQ(T->FindByNr(A1)->MinutesNeeded, C.Minutes);
    }
    // Enter that ends editing the comment in place opens no dialog; the
    // next Enter on the list does.
    {
        Opened.clear();
        auto L = ExtTree(klgbtsNone);
        L->resize(600, 300);
        // The list is shown and focused because this part works with a real editor widget and key
        // presses.
        L->show();
        ASSERT_TRUE(L->Read(QString()));
        L->SetSelectedTimes_Nr(A1);
        L->setFocus();
        // Column 9 holds the comment here: the text typed into the editor arrives in nodecomment.
        L->edit(L->FindNode(A1).siblingAtColumn(9));
        // Item views place their editors in the viewport; null means that editing in place did not
        // start.
        auto* Editor = L->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(Editor, nullptr);
        Editor->setText(QStringLiteral("neu"));
        QTest::keyClick(Editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the delegate commits queued
        EXPECT_TRUE(Opened.empty());
        EXPECT_EQ(L->FindByNr(A1)->nodecomment, QStringLiteral("neu"));
        // Sent to the list itself now that the editor is done; this is the key press that has to
        // open the dialog.
        QTest::keyClick(L.get(), Qt::Key_Return);
        EXPECT_EQ(int(Opened.size()), 1);
    }
    // The action alone (double click, Enter) edits the focused entry.
    Opened.clear();
    Saves = false;
    auto T = ExtTree(klgbtsNone);
    ASSERT_TRUE(T->Read(QString()));
    T->SetSelectedTimes_Nr(A2);
    // The empty key makes the action take the focused entry, A2. The dialog is set to cancel, and
    // the result is false accordingly.
    EXPECT_FALSE(T->ExecuteActionEdit(QString()));
    ASSERT_EQ(int(Opened.size()), 1);
    EXPECT_EQ(Opened[0].Times_Nr, A2);
    ShowEditTimeHook = SavedHook;
}

// Tests written with TEST_P run only through an instantiation; without this line none of the
// bodies above would be executed.
KL_INSTANTIATE_DB_TESTS(TimestampsCommandsTest);

#include "dzKLTreeTimestampsCommandsTest.moc"
