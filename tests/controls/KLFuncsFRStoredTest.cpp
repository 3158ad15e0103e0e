// Stored report templates run by name: the variables they get, the mandatory
// filters, the output, and a template printed from the database to PDF.
#include "controls/KLFuncsFRStored.h"

#include "controls/KLFuncsFR.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzTaskDialog.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsProduct.h"
#include "core/KLSysConfiguration.h"

#include "base/dzDb.h"
#include "base/dzLocalize.h"
#include "base/dzSettings.h"
#include "report/frxClass.h"
#include "report/frxEngine.h"
#include "report/frxExportPDF.h"
#include "report/frxPreview.h"
#include "report/frxRes.h"
#include "rtl/SysUtils.h"
#include "support/BaseFixtures.h"
#include "support/TestDatabases.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kl;
using namespace kl::test;

namespace {

// Answers the messages of the dialog layer and keeps them.
class LayerRecorder {
public:
    // One message as it was shown. Content is stored trimmed, so tests can compare it with the
    // plain sentence.
    struct TShown { QString Content, Instruction; TTaskDialogIcon Icon; };
    // Installs itself in the global DialogResponder with a lambda that holds this. The object must
    // therefore stay where it was built, and two recorders must not be alive together: the later
    // one takes over the messages, and the first destructor to run switches off answering for
    // both.
    LayerRecorder()
    {
        DialogResponder = [this](TdzTaskDialog& D, const QString&) {
            Requests.push_back({D.Content.trimmed(), D.Instruction, D.Icon});   // the layer adds line breaks
            // Answering here means no message box waits for a user during the tests.
            return 1;
        };
    }
    // Sets the responder to null and does not bring back an earlier one, since the lambda would
    // otherwise point to a destroyed recorder.
    ~LayerRecorder() { DialogResponder = nullptr; }
    std::vector<TShown> Requests;
};

// The quotes belong to the value: report variables hold expressions, so a text is stored as a
// quoted literal.
const QString EmptyGuid = QStringLiteral("'{00000000-0000-0000-0000-000000000000}'");

// A template that declares the given variables ("name=value" or "name").
QByteArray Template(const QStringList& Variables, const QString& Body = QString())
{
    // Collects one item element for each declared variable; an empty list gives a template without
    // variables of its own.
    QString vars;
    for (const QString& v : Variables) {
        // The name ends at the first equals sign and the rest is the value, so a value may contain
        // more of them. "MustFill='client_nr'" gives the name MustFill and the value 'client_nr'
        // with its quotes; "user_nr" alone gives an empty value.
        const QString name = v.section(u'=', 0, 0), value = v.section(u'=', 1);
        // Escaping keeps the attribute well formed when a value contains a double quote, an
        // ampersand or an angle bracket. Single quotes can stay, as the attribute is delimited by
        // double ones.
        vars += QStringLiteral("<item Name=\"%1\" Value=\"%2\"/>").arg(name, value.toHtmlEscaped());
    }
    // Body goes in unescaped after the variables, so the caller must pass finished XML. Both texts
    // are filled in by one arg call, which does not search the inserted text for place markers;
    // two chained calls would replace a "%2" that came in with vars.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<TfrxReport ReportOptions.Name=\"Vorlage\"><Variables><item Name=\" Kelvo\"/>%1</Variables>%2"
                          "</TfrxReport>")
        .arg(vars, Body)
        .toUtf8();
}

// A report folder of its own, the output dialog recorded, messages answered.
class StoredReportTest : public testing::Test {
protected:
    // Redirects the global settings a report run reads to temporary folders and keeps the old
    // values for TearDown. The print dialog is replaced by a hook that records what the run hands
    // over.
    void SetUp() override
    {
        FSavedConfig = GlobalConfigFileName;
        GlobalConfigFileName = FConfigDir.filePath(QStringLiteral("Kelvo.ini"));
        FSavedPath = KLFuncsSession.ReportPath;
        // The folder is asked for through a function on every use, so the lambda must not be left
        // in the session once the fixture is gone.
        KLFuncsSession.ReportPath = [this] { return FReports.path(); };
        FSavedAddress = SysConfiguration.template_Addressline;
        // Stands in for the output dialog. It runs inside RunStoredReport, after the variables are
        // set, and its result decides the result of the run: true leads to 0, false to 1.
        ShowPrintDialogHook = [this](QWidget*, TfrxReport* Report, const QString& Title, const QString& FileName,
                                     const QString& EmailTo, bool) {
            ++DialogCalls;
            DialogTitle = Title;
            DialogFile = FileName;
            DialogEmail = EmailTo;
            // Starts afresh on each call, so Variables describes the latest run only and a name
            // from an earlier run cannot hide a missing one.
            Variables.clear();
            for (const TfrxVariable& v : Report->Variables) Variables[v.Name] = v.Value;
            // A test that needs the live report sets OnDialog, whose answer then counts; otherwise
            // DialogAnswer is returned.
            return OnDialog ? OnDialog(*Report) : DialogAnswer;
        };
    }
    // The hook and the path function both hold this, so they have to go before the fixture is
    // destroyed.
    void TearDown() override
    {
        ShowPrintDialogHook = nullptr;
        KLFuncsSession.ReportPath = FSavedPath;
        GlobalConfigFileName = FSavedConfig;
        SysConfiguration.template_Addressline = FSavedAddress;
        // The language folder and the loaded engine texts are global as well. Left in place, they
        // would give later tests the button texts of a temporary file.
        LanguageFileFolder.clear();
        frxResources().Clear();
    }
    // Writes a file below the report folder, replacing one of the same name; some tests rely on
    // that to run a changed template under an unchanged name. A failed ASSERT leaves only this
    // helper, and the test itself goes on.
    void Write(const QString& Name, const QByteArray& Data)
    {
        // Creates the subfolder for names such as "Styles/klbase.fs3"; for a plain name the path
        // is "." and already exists.
        QDir(FReports.path()).mkpath(QFileInfo(Name).path());
        QFile f(FReports.filePath(Name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Data);
    }
    // Runs a template with fixed states: the last two arguments are the done state 2 and the
    // project status 3, which the tests find again as '2' and '3'. The default Start of 1 stands
    // for today and the default End of 0 for no end date.
    int Run(const QString& File, const QString& User, const QString& Client, const QString& Parent,
            const QString& Project, TDateTime Start = 1, TDateTime End = 0)
    {
        return RunStoredReport(nullptr, File, true, User, Client, Parent, Project, Start, End, 2, 3);
    }

    // Temporary folders that are deleted together with the fixture; googletest builds a new
    // fixture for each test, so no template carries over.
    QTemporaryDir FReports, FConfigDir;
    QString FSavedConfig, FSavedAddress;
    std::function<QString()> FSavedPath;
    // Answers from construction on, and so already covers SetUp.
    LayerRecorder Dialogs;
    // Counts the runs that got as far as the output dialog; a run stopped earlier leaves it
    // unchanged.
    int DialogCalls = 0;
    bool DialogAnswer = true;
    // Empty by default. The report reference it gets is meant for use during the call.
    std::function<bool(TfrxReport&)> OnDialog;
    QString DialogTitle, DialogFile, DialogEmail;
    // Values are kept as the report holds them, with the quotes of the literal. Reading a missing
    // name with [] adds an empty entry, so absence has to be tested with count.
    std::map<QString, QString> Variables;
};

}  // namespace

// Each mandatory filter has its own result code: 6 for the user, 3 for the client, 4 for the main
// project and 5 for the project. Only the first missing one is reported, in the fixed order of the
// check and not in the order in which MustFill lists them.
TEST_F(StoredReportTest, MandatoryFiltersStopInTheOrderUserClientMainProjectProject)
{
    const QStringList keys = {"user_nr", "client_nr", "parent_project_nr", "project_nr"};
    // A null mustFill leaves the variable out of the template; a null message means that the run
    // must reach the output dialog.
    struct Case { const char* mustFill; const char* given; int result; const char* message; };
    // With 'client_nr;user_nr' and nothing given, the result is 6 and not 3, because the user is
    // checked before the client. The case 'project_nr; Parent_Project_Nr' also shows that blanks
    // after the separator and upper or lower case do not matter.
    for (const Case& c : {
             // Declared but not mandatory: runs with the empty GUID.
             Case{nullptr, "", 0, nullptr},
             Case{"'CLIENT_NR'", "user_nr", 3, "Bitte wählen Sie erst einen Kunden aus."},
             Case{"'client_nr;user_nr'", "", 6, "Bitte wählen Sie erst einen Mitarbeiter aus."},
             Case{"'project_nr; Parent_Project_Nr'", "client_nr", 4, "Bitte wählen Sie erst ein Hauptprojekt aus."},
             Case{"'project_nr'", "user_nr;client_nr;parent_project_nr", 5, "Bitte wählen Sie erst ein Unterprojekt aus."},
             Case{"'user_nr;client_nr;parent_project_nr;project_nr'", "user_nr;client_nr;parent_project_nr;project_nr", 0,
                  nullptr},
         }) {
        SCOPED_TRACE(c.mustFill ? c.mustFill : "no MustFill");
        QStringList vars = keys;
        // The list keeps its single quotes, as MustFill is a report variable and its value a text
        // literal.
        if (c.mustFill) vars << QStringLiteral("MustFill=") + QLatin1String(c.mustFill);
        Write(QStringLiteral("KL_KEYS.fr3"), Template(vars));
        // An empty string splits into one empty entry, which equals none of the keys, so nothing
        // counts as given.
        const QStringList given = QString::fromLatin1(c.given).split(u';');
        // A given key becomes its own name in braces, for example "{user_nr}", so a value that
        // ends up in the wrong variable is noticed. A missing one is passed as an empty string.
        auto key = [&](const QString& k) { return given.contains(k) ? QStringLiteral("{%1}").arg(k) : QString(); };
        // All cases share one fixture, so messages and dialog calls are reset before each run.
        Dialogs.Requests.clear();
        DialogCalls = 0;
        EXPECT_EQ(Run(QStringLiteral("KL_KEYS.fr3"), key("user_nr"), key("client_nr"), key("parent_project_nr"),
                      key("project_nr")), c.result);
        if (c.message) {
            // Has to be an ASSERT, as the next lines read the first element.
            ASSERT_EQ(Dialogs.Requests.size(), 1u);
            EXPECT_EQ(Dialogs.Requests[0].Content, QString::fromUtf8(c.message));
            EXPECT_EQ(Dialogs.Requests[0].Instruction, QStringLiteral("Pflichteingabe"));
            // A missing mandatory filter ends the run before the output dialog.
            EXPECT_EQ(DialogCalls, 0);
        } else {
            EXPECT_TRUE(Dialogs.Requests.empty());
            ASSERT_EQ(DialogCalls, 1);
            // Given keys arrive as quoted text. The others get the quoted empty GUID, so a query
            // comparing with them still has a value.
            for (const QString& k : keys)
                EXPECT_EQ(Variables[k], given.contains(k) ? QStringLiteral("'{%1}'").arg(k) : EmptyGuid) << k.toStdString();
        }
    }
}

// Two runs of the same file name with different declarations. The project status and the two
// address variables are there even if the template does not declare them; the other filters and
// the dates appear only where declared.
TEST_F(StoredReportTest, VariablesAreSetOnlyWhereDeclared)
{
    // The unchanged default address line is the case in which the run appends its hint about the
    // configuration.
    SysConfiguration.template_Addressline = QString::fromUtf8(DefaultTemplateAddressline);
    // The apostrophe checks the quoting: inside the literal it must be doubled, or the text would
    // end after the O.
    SysConfiguration.template_AddressBlock = QStringLiteral("O'Brien GmbH");
    // Style sheet in the Styles subfolder of the report folder. The template refers to no style,
    // so finding "Kopf" in the report proves that the run loaded this file.
    Write(QStringLiteral("Styles/klbase.fs3"),
          "<stylesheet><style Name=\"s\"><item Name=\"Kopf\" Font.Name=\"Arial\" Font.Height=\"-16\"/></style></stylesheet>");
    // Declared without projectstatus; projecttype_nr and donestate declared, dates not.
    Write(QStringLiteral("KL_VARS.fr3"), Template({"user_nr", "projecttype_nr", "donestate"}));
    // Read after Run has returned, so the check below relies on the report object outliving the
    // run.
    TfrxReport* seen = nullptr;
    // Stays set for the second run too, which is why both runs expect 1, the result of a dialog
    // closed without output.
    OnDialog = [&](TfrxReport& R) { seen = &R; return false; };
    EXPECT_EQ(Run(QStringLiteral("KL_VARS.fr3"), {}, {}, {}, {}), 1);   // closed without output
    // Title and suggested file name both come from ReportOptions.Name of the template, not from
    // KL_VARS.
    EXPECT_EQ(DialogTitle, QStringLiteral("Vorlage"));
    EXPECT_EQ(DialogFile, QStringLiteral("Vorlage"));
    EXPECT_TRUE(DialogEmail.isEmpty());
    // Not declared here, so the status 3 passed by Run is not used and the variable is '0'.
    EXPECT_EQ(Variables["projectstatus"], QStringLiteral("'0'"));
    // Declared, but Run has no argument for it, so it gets the empty GUID.
    EXPECT_EQ(Variables["projecttype_nr"], EmptyGuid);
    EXPECT_EQ(Variables["donestate"], QStringLiteral("'2'"));
    // The default line is followed by the hint, and both stand inside one pair of quotes.
    EXPECT_EQ(Variables["addressline"],
              u'\'' + QString::fromUtf8(DefaultTemplateAddressline) +
                  QStringLiteral("    <- Diese Adresszeile können Sie in der Konfiguration in den Systemeinstellungen ändern ->'"));
    EXPECT_EQ(Variables["addressblock"], QStringLiteral("'O''Brien GmbH'"));
    // Uses count because [] would create the entry it is looking for.
    for (const char* absent : {"client_nr", "date_start", "year", "week"}) EXPECT_EQ(Variables.count(absent), 0u) << absent;
    ASSERT_NE(seen, nullptr);
    EXPECT_NE(seen->FindStyle(QStringLiteral("Kopf")), nullptr);

    // Declared: the given state.
    SysConfiguration.template_Addressline = QStringLiteral("Kelvo GmbH");
    // Replaces the template under the same name, so the second run must read the file again to see
    // the new declaration.
    Write(QStringLiteral("KL_VARS.fr3"), Template({"projectstatus"}));
    EXPECT_EQ(Run(QStringLiteral("KL_VARS.fr3"), {}, {}, {}, {}), 1);
    EXPECT_EQ(Variables["projectstatus"], QStringLiteral("'3'"));
    // An address line of one's own is passed on without the hint.
    EXPECT_EQ(Variables["addressline"], QStringLiteral("'Kelvo GmbH'"));
}

// The plain date variables follow the database dialect because they are meant for queries, while
// the _text variables keep the German form for printing. Year, month and week are taken from the
// start date: 1 February 2012 lies in week 5, whereas the end date, 29 February, lies in week 9.
TEST_F(StoredReportTest, DateVariables)
{
    Write(QStringLiteral("KL_DATES.fr3"),
          Template({"date_start", "date_start_text", "date_end", "date_end_text", "year", "month", "week"}));
    const TDateTime start = EncodeDate(2012, 2, 1), end = EncodeDate(2012, 2, 29);
    // The values stand in the order of the names array below; both have seven entries and must be
    // changed together.
    struct Case { TADODatabaseType db; TDateTime start, end; std::vector<const char*> values; };
    // The expected day and year for the last run, where the start is given as 1.
    const QString today = DateToStr(Date());
    int y = 0, m = 0, d = 0;
    DecodeDate(Date(), y, m, d);
    for (const Case& c : {
             Case{adtMySQL, start, end, {"'2012-02-01 00:00:00'", "'01.02.2012'", "'2012-02-29 00:00:00'", "'29.02.2012'",
                                         "'2012'", "'2'", "'5'"}},
             Case{adtSQLite, start, end, {"'01.02.2012'", "'01.02.2012'", "'29.02.2012'", "'29.02.2012'", "'2012'", "'2'", "'5'"}},
             Case{adtMSSQL, start, end, {"'01.02.2012'", "'01.02.2012'", "'29.02.2012'", "'29.02.2012'", "'2012'", "'2'", "'5'"}},
             // No dates: the year, month and week of 30 December 1899.
             Case{adtMySQL, 0, -1, {"''", "''", "''", "''", "'1899'", "'12'", "'52'"}},
         }) {
        // Lives for one pass of the loop, so each case runs under its own dialect.
        DialectScope dialect(c.db);
        // Without a completed run, Variables would still hold the values of the previous case, so
        // the test stops here.
        ASSERT_EQ(Run(QStringLiteral("KL_DATES.fr3"), {}, {}, {}, {}, c.start, c.end), 0);
        const char* names[] = {"date_start", "date_start_text", "date_end", "date_end_text", "year", "month", "week"};
        // The first case expects '2012-02-01 00:00:00' for date_start but '01.02.2012' for
        // date_start_text; for SQLite and MSSQL both are '01.02.2012'.
        for (int i = 0; i < 7; ++i) EXPECT_EQ(Variables[names[i]], QString::fromUtf8(c.values[i])) << names[i] << " db " << c.db;
    }
    // A start of exactly 1 is today.
    DialectScope dialect(adtSQLite);
    // The same values as the defaults of Run, written out because they are what is tested.
    ASSERT_EQ(Run(QStringLiteral("KL_DATES.fr3"), {}, {}, {}, {}, 1, 0), 0);
    EXPECT_EQ(Variables["date_start"], u'\'' + today + u'\'');
    EXPECT_EQ(Variables["year"], QStringLiteral("'%1'").arg(y));
    // An end of 0 gives an empty text, as -1 does in the table above.
    EXPECT_EQ(Variables["date_end"], QStringLiteral("''"));
}

// Covers where a template is searched for, how a run without a name in the template gets its
// title, and the two failures that end with result 2 before the output dialog.
TEST_F(StoredReportTest, TemplateIsLookedUpInTheReportFolder)
{
    Write(QStringLiteral("KL_FOUND.fr3"), Template({}));
    // A name without folder, and a path whose folder does not hold it: the report folder's file.
    EXPECT_EQ(Run(QStringLiteral("KL_FOUND.fr3"), {}, {}, {}, {}), 0);
    EXPECT_EQ(DialogTitle, QStringLiteral("Vorlage"));
    // The folder in the name does not exist, so only the file name is used and the file is found
    // in the report folder.
    EXPECT_EQ(Run(QStringLiteral("/nirgends/KL_FOUND.fr3"), {}, {}, {}, {}), 0);
    EXPECT_EQ(FindStoredReport(QStringLiteral("KL_FOUND.fr3")), FReports.filePath(QStringLiteral("KL_FOUND.fr3")));
    // A template without a name of its own is named by its file, not by the one before.
    Write(QStringLiteral("KL_PLAIN.fr3"), "<TfrxReport/>");
    // The runs before left the title "Vorlage", so a name carried over from them would show up
    // here.
    EXPECT_EQ(Run(QStringLiteral("KL_PLAIN.fr3"), {}, {}, {}, {}), 0);
    EXPECT_EQ(DialogTitle, QStringLiteral("KL_PLAIN"));
    // Two runs of KL_FOUND and one of KL_PLAIN; the count must stay at 3 through the failures
    // below.
    EXPECT_EQ(DialogCalls, 3);
    EXPECT_TRUE(Dialogs.Requests.empty());

    EXPECT_EQ(Run(QStringLiteral("KL_MISSING.fr3"), {}, {}, {}, {}), 2);
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    // The message names the full path in the report folder although only a file name was passed,
    // so the user sees where the file was expected.
    EXPECT_EQ(Dialogs.Requests[0].Content,
              QStringLiteral("Report nicht gefunden.\n\n") + FReports.filePath(QStringLiteral("KL_MISSING.fr3")));
    EXPECT_EQ(Dialogs.Requests[0].Instruction, QStringLiteral("Reportdruck"));
    EXPECT_EQ(Dialogs.Requests[0].Icon, tiError);

    // Not a template: shown, no output.
    Write(QStringLiteral("KL_BROKEN.fr3"), "<TfrxReport><Variables>");
    // The XML ends inside an open element and cannot be loaded. The result is 2, the same as for a
    // missing file.
    EXPECT_EQ(Run(QStringLiteral("KL_BROKEN.fr3"), {}, {}, {}, {}), 2);
    // One message from the missing file and one from the broken one, as the list is not cleared in
    // between.
    EXPECT_EQ(Dialogs.Requests.size(), 2u);
    EXPECT_EQ(DialogCalls, 3);
}

// The configured footer text goes into the memos FooterLeft and lbFooterRight, while
// lbFooterCenter keeps its own text.
TEST_F(StoredReportTest, FooterTextReplacesTheFooterMemos)
{
    // The global pointer is aimed at a list on this function's stack and must be set back before
    // the function ends.
    TStringList* saved = SysConfiguration.sysparams;
    TStringList params;
    WriteUserParams(params, QStringLiteral("Config"), QStringLiteral("Template_Footertext"), QStringLiteral("Vertraulich"));
    SysConfiguration.sysparams = &params;
    Write(QStringLiteral("KL_FOOT.fr3"),
          Template({}, QStringLiteral("<TfrxReportPage Name=\"Page1\"><TfrxPageFooter Name=\"F\" Top=\"100\" Height=\"20\">"
                                      "<TfrxMemoView Name=\"FooterLeft\" Text=\"alt\"/><TfrxMemoView Name=\"lbFooterRight\" "
                                      "Text=\"alt\"/><TfrxMemoView Name=\"lbFooterCenter\" Text=\"bleibt\"/>"
                                      "</TfrxPageFooter></TfrxReportPage>")));
    QStringList texts;
    // Reads the memos while the dialog hook runs, when the texts have been replaced and the report
    // is certainly still loaded.
    OnDialog = [&](TfrxReport& R) {
        for (const char* n : {"FooterLeft", "lbFooterRight", "lbFooterCenter"})
            texts << static_cast<TfrxMemoView*>(R.FindObject(QLatin1String(n)))->Text;
        return true;
    };
    // An EXPECT and not an ASSERT, so a wrong result does not skip the line that restores
    // sysparams.
    EXPECT_EQ(Run(QStringLiteral("KL_FOOT.fr3"), {}, {}, {}, {}), 0);
    SysConfiguration.sysparams = saved;
    EXPECT_EQ(texts, QStringList({"Vertraulich", "Vertraulich", "bleibt"}));
}

// With no editor hook set, the template is shown in the preview window. The test also follows the
// language file, which gives the print button its text.
TEST_F(StoredReportTest, DesignReportTemplateOpensTheTemplateInThePreview)
{
    DesignReportTemplateHook = nullptr;
    // An empty name stands for KLBASE.fr3. If that file is missing, the answer is false without a
    // message.
    EXPECT_FALSE(DesignReportTemplate(QString()));   // no KLBASE.fr3
    EXPECT_TRUE(Dialogs.Requests.empty());

    Write(QStringLiteral("KLBASE.fr3"),
          Template({}, QStringLiteral("<TfrxReportPage Name=\"Page1\"><TfrxReportTitle Name=\"T\" Top=\"0\" Height=\"30\">"
                                      "<TfrxMemoView Name=\"m\" Width=\"300\" Height=\"20\" Text=\"Basisvorlage\"/>"
                                      "</TfrxReportTitle></TfrxReportPage>")));
    // The engine's language file of the (built-in German) interface language.
    Write(QStringLiteral("frgerman.xml"), "<ReportTexts><Text Id=\"btnPrint\">Ausdrucken</Text></ReportTexts>");
    // The engine's language file is searched for here; TearDown clears the folder again.
    LanguageFileFolder = FReports.path();
    const TModalFormHandler saved = ModalFormResponder;
    QString title, print;
    bool preview = false;
    // Takes the place of the modal loop. What is wanted from the form is copied out here, while
    // the form exists, and Rejected then closes it.
    ModalFormResponder = [&](QDialog& Form) {
        title = Form.windowTitle();
        preview = Form.findChild<TfrxPreview*>(QStringLiteral("frxPreview")) != nullptr;
        if (auto* b = Form.findChild<QToolButton*>(QStringLiteral("btnPrint"))) print = b->text();
        return int(QDialog::Rejected);
    };
    // The name without extension gets ".fr3".
    EXPECT_TRUE(DesignReportTemplate(QStringLiteral("KLBASE")));
    // The responder holds references to locals of this test, so the earlier one is put back as
    // soon as the form is done.
    ModalFormResponder = saved;
    EXPECT_EQ(title, QStringLiteral("KLBASE.fr3"));
    EXPECT_TRUE(preview);
    EXPECT_EQ(print, QStringLiteral("Ausdrucken"));
    // The prepared pages are kept in the shared report module and can still be read after the
    // preview has closed.
    EXPECT_EQ(frxReportDM().PreparedPages()->PageTexts(0), QStringList{"Basisvorlage"});

    // A stored report run loads it too: gone, the built-in texts are back.
    QFile::remove(FReports.filePath(QStringLiteral("frgerman.xml")));
    EXPECT_EQ(Run(QStringLiteral("KLBASE.fr3"), {}, {}, {}, {}), 0);
    EXPECT_TRUE(frxResources().FileName().isEmpty());
}

// ------------------------------------------------------------------ to PDF

namespace {

// Runs stored reports against a real test database. It makes the test connection the main one and
// fills a table in which two clients alternate.
class StoredReportDbTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // A skip in the base class returns only from the base SetUp, so it has to be checked here
        // before the connection is used.
        if (IsSkipped()) return;
        // A plain pointer; Conn remains the owner, so TearDown must clear it.
        MainConnection = Conn.get();
        FSavedType = CurrentDatabaseType;
        CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
        Conn->Execute(QStringLiteral("create table tmplrows (row_nr integer primary key, client_nr varchar(40), "
                                     "name varchar(60), minutes integer)"), QVariantList{});
        // Even rows belong to {C1} and odd ones to {C2}, with five minutes more per row: row 3 is
        // "Zeile 03 von O'Brien" for {C2} with 15 minutes. Row 0 is the only one with 0 minutes,
        // which the write test counts on.
        for (int i = 0; i < 40; ++i)
            Conn->Execute(QStringLiteral("insert into tmplrows (row_nr, client_nr, name, minutes) values (?,?,?,?)"),
                          {i, i % 2 ? QStringLiteral("{C2}") : QStringLiteral("{C1}"),
                           QStringLiteral("Zeile %1 von O'Brien").arg(i, 2, 10, QLatin1Char('0')), i * 5});
    }
    void TearDown() override
    {
        // TearDown runs after a skip as well, and then no type was saved that could be put back.
        if (!IsSkipped()) CurrentDatabaseType = FSavedType;
        // Cleared before the base class tears down, so the global pointer never refers to a closed
        // connection.
        MainConnection = nullptr;
        DatabaseTest::TearDown();
    }
    TADODatabaseType FSavedType = adtSQLite;
};

// Returns what the program writes to standard output. The result is empty if it does not start or
// does not finish within 60 seconds; the exit code is not looked at.
QString KLFuncsFRStoredRunTool(const QString& Program, const QStringList& Args)
{
    QProcess p;
    p.start(Program, Args);
    if (!p.waitForFinished(60000)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

// Takes one template the whole way: the client filter becomes a query parameter, the rows fill the
// master band, the report is exported to PDF, and the text is read back with pdftotext.
TEST_P(StoredReportDbTest, TemplateWithItsQueryPrintsTheClientsRowsToPdf)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty()) GTEST_SKIP() << "poppler-utils are not installed (scripts/deps)";
    QTemporaryDir reports, config;
    const QString savedConfig = GlobalConfigFileName;
    GlobalConfigFileName = config.filePath(QStringLiteral("Kelvo.ini"));
    const auto savedPath = KLFuncsSession.ReportPath;
    // Refers to the local folder object, so the saved function must be back before this test
    // returns.
    KLFuncsSession.ReportPath = [&] { return reports.path(); };
    {
        // The file lives in a block of its own, so it is flushed and closed before the report is
        // loaded.
        QFile f(reports.filePath(QStringLiteral("KL_CLIENTTIMES.fr3")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The query parameter takes its value from the expression <client_nr>, the variable set by
        // the run, so only that client's rows are read. The body is inserted as it stands, which
        // is why quotes and angle brackets inside attributes are written as character references.
        f.write(Template({"client_nr", "MustFill='client_nr'", "date_start_text"}, QStringLiteral(R"(
  <TfrxDataPage Name="Data">
    <TfrxADOQuery Name="ADOQuery1" UserName="sqlquery" SQL.Text="select name, minutes from tmplrows&#13;&#10;where client_nr = :client_nr order by row_nr">
      <Parameters><item Name="client_nr" DataType="ftString" Expression="&#60;client_nr&#62;"/></Parameters>
    </TfrxADOQuery>
  </TfrxDataPage>
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" PaperSize="9" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">
    <TfrxReportTitle Name="ReportTitle1" Height="30" Top="10" Width="718">
      <TfrxMemoView Name="mTitle" Width="600" Height="24" Font.Height="-19" Font.Name="Arial" Font.Style="1" ParentFont="False" Text="Zeiten ab [date_start_text]"/>
    </TfrxReportTitle>
    <TfrxMasterData Name="MasterData1" Height="18" Top="60" Width="718" DataSet="ADOQuery1" DataSetName="sqlquery">
      <TfrxMemoView Name="mName" Width="400" Height="18" Text="[sqlquery.&#34;name&#34;]"/>
      <TfrxMemoView Name="mMinutes" Left="450" Width="100" Height="18" HAlign="haRight" Text="[sqlquery.&#34;minutes&#34;]"/>
    </TfrxMasterData>
    <TfrxReportSummary Name="Summary" Height="20" Top="100" Width="718">
      <TfrxMemoView Name="mTotal" Left="300" Width="250" Height="18" HAlign="haRight" Text="Summe: [SUM(&#60;sqlquery.&#34;minutes&#34;&#62;,MasterData1)]"/>
    </TfrxReportSummary>
  </TfrxReportPage>)")));
    }
    QTemporaryDir out;
    const QString pdfFile = out.filePath(QStringLiteral("times.pdf"));
    QString exportError;
    // Does the printing in place of the dialog. A failure at either step keeps its error text and
    // returns false, so the check after the run can show the reason.
    ShowPrintDialogHook = [&](QWidget*, TfrxReport* Report, const QString&, const QString&, const QString&, bool) {
        if (!Report->PrepareReport()) { exportError = Report->Errors.join(u'\n'); return false; }
        TfrxPDFExport pdf;
        pdf.FileName = pdfFile;
        if (!pdf.Export(*Report)) { exportError = pdf.ErrorText; return false; }
        return true;
    };
    // This fixture has no recorder of its own, and the first run below shows a message that needs
    // an answer.
    LayerRecorder dialogs;
    // Unlike DesignReportTemplate, a stored run does not add ".fr3" to the name.
    const int result = RunStoredReport(nullptr, QStringLiteral("KL_CLIENTTIMES"), true, {}, QStringLiteral("{C1}"), {}, {},
                                       EncodeDate(2012, 2, 1), 0, 0, 0);
    // Without the extension there is no such file.
    EXPECT_EQ(result, 2);
    const int run = RunStoredReport(nullptr, QStringLiteral("KL_CLIENTTIMES.fr3"), true, {}, QStringLiteral("{C1}"), {}, {},
                                    EncodeDate(2012, 2, 1), 0, 0, 0);
    // The globals are put back before the ASSERT, which would leave the function at once and keep
    // hooks that refer to its locals.
    ShowPrintDialogHook = nullptr;
    KLFuncsSession.ReportPath = savedPath;
    GlobalConfigFileName = savedConfig;
    ASSERT_EQ(run, 0) << exportError.toStdString();

    // The final "-" sends the text to standard output, where the helper reads it; -layout keeps
    // words that stand on one line of the page together.
    const QString text = KLFuncsFRStoredRunTool(pdftotext, {QStringLiteral("-layout"), pdfFile, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Zeiten ab 01.02.2012"))) << text.toStdString();
    int total = 0;
    for (int i = 0; i < 40; ++i) {
        const QString row = QStringLiteral("Zeile %1 von O'Brien").arg(i, 2, 10, QLatin1Char('0'));
        // Checks both directions: the 20 rows of {C1} must be there, and none of the rows of {C2}
        // may be.
        EXPECT_EQ(text.contains(row), i % 2 == 0) << row.toStdString();
        if (i % 2 == 0) total += i * 5;
    }
    // First and last row of the client, in the order the query asks for.
    EXPECT_LT(text.indexOf(QStringLiteral("Zeile 00")), text.indexOf(QStringLiteral("Zeile 38")));
    // The total is 5 * (0 + 2 + ... + 38) = 5 * 380 = 1900, so "Summe: 1900" is expected.
    EXPECT_TRUE(text.contains(QStringLiteral("Summe: %1").arg(total))) << total;
}

// Anyone may put a template into the report folder: its query is refused
// when it does not read, and reads where it cannot write.
TEST_P(StoredReportDbTest, ATemplatesQueryCannotWrite)
{
    LayerRecorder dialogs;
    // Counts the rows with 0 minutes. An update that got through would set all 40 to 0, so the
    // count shows whether anything was written.
    auto zeros = [&] {
        return OpenSQLFieldValue(QStringLiteral("select count(*) as anzahl from tmplrows where minutes = 0"),
                                 QStringLiteral("anzahl"), -1, false, Conn.get()).toInt();
    };
    try {
        // A statement that returns no rows is refused when the source is opened.
        CreateReportSQLSource(QStringLiteral("update tmplrows set minutes = 0"))->Open();
        // Reached only if Open did not throw; without it, a query that ran would pass unnoticed.
        ADD_FAILURE() << "the update ran";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Der SQL-Befehl liefert keine Datenmenge"));
    }
    // Still only row 0.
    EXPECT_EQ(zeros(), 1);
    if (GetParam() == TestDbKind::MySQL) {
        // The update hides inside a function called by a select, so the statement looks like a
        // read and does return rows. It has to fail while it runs.
        Conn->Execute(QStringLiteral("create function kl_zero() returns int modifies sql data "
                                     "begin update tmplrows set minutes = 0; return 1; end"), QVariantList{});
        EXPECT_ANY_THROW(CreateReportSQLSource(QStringLiteral("select kl_zero() as x"))->Open());
        EXPECT_EQ(zeros(), 1);
    }
    // A plain select must still work after the refused statements.
    auto reads = CreateReportSQLSource(QStringLiteral("select name from tmplrows where row_nr = 3"));
    reads->Open();
    EXPECT_EQ(reads->RecordCount(), 1);
    EXPECT_EQ(reads->FieldValue(QStringLiteral("name")).ToString(), QStringLiteral("Zeile 03 von O'Brien"));
    // Written through the connection itself while the report source is still open, to show that
    // the limits on report queries do not stay on the connection.
    Conn->Execute(QStringLiteral("update tmplrows set minutes = 0 where row_nr = 3"), QVariantList{});
    // Row 0 and now row 3, which had 15 minutes before.
    EXPECT_EQ(zeros(), 2) << "the connection writes again afterwards";
}

// TEST_P only defines the tests; they run once they are instantiated with the database kinds that
// GetParam returns.
KL_INSTANTIATE_DB_TESTS(StoredReportDbTest);
