// The SQL console on both databases: the text runs as typed, the first
// keyword decides between rows and a command, one statement per run, edits
// of the grid by key, and the exchange file there and back.

#include "AdminFixture.h"

#include "admin/FormSQLConsole.h"
#include "controls/ThemedDBGrid.h"
#include "controls/dzDataSource.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kl;
using namespace kl::test;

namespace {

// The comma operator runs AdminHome() while this file's statics are initialised, before a test
// body starts; the constant itself is just true.
const bool FormSQLConsoleHomeSet = (AdminHome(), true);

// Each test gets its own kltest_console table and a new console, on a database chosen by the test
// parameter. Tests drive the form through Run and check the outcome over Conn, apart from the
// console's own dataset.
class SQLConsoleTest : public PatchedDatabaseTest {
protected:
    void SetUp() override
    {
        PatchedDatabaseTest::SetUp();
        // The base class may have skipped or failed the test, so nothing below may rely on its
        // connection. GoogleTest still calls TearDown after this return, which is why Conn is
        // tested there.
        if (IsSkipped() || HasFailure())
            return;
        LogInAsAdministrator(Answers);
        ASSERT_TRUE(RequireAdminLogin(nullptr));
        // The hook is global and outlives the fixture, so TearDown has to reset it.
        XMLImportRightHook = [] { return AdminLoggedIn(); };
        Conn->Execute("drop table if exists kltest_console");
        Conn->Execute("create table kltest_console (kltest_console_nr varchar(38) not null primary key, "
                      "name varchar(50), lastchange datetime)");
        Console = std::make_unique<TfrmSQLConsole>();
    }
    void TearDown() override
    {
        // The console goes first, so its dataset no longer exists when the table is dropped and
        // the base class tears down.
        Console.reset();
        if (Conn)
            Conn->Execute("drop table if exists kltest_console");
        XMLImportRightHook = nullptr;
        PatchedDatabaseTest::TearDown();
    }
    // Goes through the button, so the enabling logic is tested too. A failed ASSERT_TRUE leaves
    // only this helper, and the calling test carries on.
    void Run(const QString& SQL)
    {
        Console->memSQL->setPlainText(SQL);
        ASSERT_TRUE(Console->btnExecute->isEnabled());
        Console->btnExecute->click();
    }
    int Rows() { return OpenSQLFieldValue("select count(*) as anzahl from kltest_console", "anzahl", -1, false, Conn.get()).toInt(); }

    AdminAnswers Answers;
    std::unique_ptr<TfrmSQLConsole> Console;
};

} // namespace

TEST_P(SQLConsoleTest, RunsTheTextAsTyped)
{
    // The two blanks and the comma inside the literal would reveal any reformatting of the text on
    // its way to the database.
    const QString Insert = "insert into kltest_console (kltest_console_nr, name) values "
                           "('{11111111-0000-0000-0000-000000000001}', 'a  b,c')";
    Run(Insert);
    EXPECT_EQ(Console->memSQL->toPlainText(), Insert);
    EXPECT_EQ(OpenSQLFieldValue("select name from kltest_console", "name", QString(), false, Conn.get()).toString(), "a  b,c");
    EXPECT_FALSE(Console->adsSQL->Active());

    // Written in lower case, a query opens its rows.
    Run("select name from kltest_console");
    ASSERT_TRUE(Console->adsSQL->Active());
    EXPECT_EQ(Console->adsSQL->RecordCount(), 1);
    EXPECT_TRUE(Console->miExportiereninXML->isEnabled());
    EXPECT_TRUE(Console->btnDelete->isEnabled());

    // An insert with a sub-select is a command.
    Run("insert into kltest_console (kltest_console_nr, name) select '{11111111-0000-0000-0000-000000000002}', name "
        "from kltest_console");
    // The query before left the dataset open, so this also shows that a command closes it. The
    // sub-select copies the one existing row, giving two.
    EXPECT_FALSE(Console->adsSQL->Active());
    EXPECT_EQ(Rows(), 2);

    // One statement per run: a second one is refused, nothing of it runs.
    Answers.Messages.clear();
    // No row is named 'x', so only the second delete could lower the count. The check for two rows
    // further down covers this run and the next.
    Run("delete from kltest_console where name = 'x'; delete from kltest_console");
    EXPECT_FALSE(Answers.Messages.empty());
    Run("select * from kltest_console; delete from kltest_console");
    EXPECT_EQ(Rows(), 2);

    // An empty result: Delete stays disabled; a blank memo disables Execute.
    Run("select * from kltest_console where 1 = 0");
    EXPECT_TRUE(Console->adsSQL->Active());
    EXPECT_FALSE(Console->btnDelete->isEnabled());
    Console->memSQL->setPlainText("   ");
    EXPECT_FALSE(Console->btnExecute->isEnabled());
    // The shortcut bypasses the disabled button. The dataset of the empty result must still be
    // open afterwards, so the key press has not disturbed it.
    QTest::keyClick(Console->memSQL, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(Console->adsSQL->Active());
}

TEST_P(SQLConsoleTest, GridEditsByKeyAndTheExchangeFile)
{
    for (int I = 1; I <= 3; ++I)
        Conn->Execute("insert into kltest_console (kltest_console_nr, name) values (?, ?)",
                      {QString("{22222222-0000-0000-0000-00000000000%1}").arg(I), QString("Zeile %1").arg(I)});
    Run("Select * from kltest_console order by name");
    // Rows count from 0, so 1 is the second in name order: 'Zeile 2', whose key ends in 2.
    ASSERT_TRUE(Console->dsSQL->SetCurrentRow(1));
    const int NameField = Console->adsSQL->FieldByName("name")->Index();
    ASSERT_TRUE(Console->dsSQL->SetFieldText(NameField, "geändert"));
    EXPECT_TRUE(Console->btnPost->isEnabled());
    // Return in the grid posts the pending edit; the value is then read back by key over Conn, not
    // from the grid.
    QTest::keyClick(Console->dbgrResult, Qt::Key_Return);
    EXPECT_EQ(OpenSQLFieldValue("select name from kltest_console where kltest_console_nr = "
                                "'{22222222-0000-0000-0000-000000000002}'",
                                "name", QString(), false, Conn.get()).toString(),
              "geändert");
    // Two names still starting with 'Zeile' prove that the update touched exactly one of the three
    // rows.
    EXPECT_EQ(OpenSQLFieldValue("select count(*) as anzahl from kltest_console where name like 'Zeile%'", "anzahl", 0,
                                false, Conn.get()).toInt(),
              2);

    // Export the query's rows, empty the table, import them again.
    QTemporaryDir Dir;
    const QString File = Dir.filePath("konsole.xml");
    // Stands in for the file dialog and gives the same path for export and import, so the import
    // reads what the export wrote.
    XMLFileDialogHook = [&](bool, const QString&, const QString&, const QString&, const QString&, QString& FileName) {
        FileName = File;
        return true;
    };
    // Only the input query is confirmed, with the table name filled in; any other form that comes
    // up is cancelled.
    Answers.Form = [](QDialog& F) {
        if (F.objectName() == "frmInputQuery") {
            F.findChild<QLineEdit*>("edValue")->setText("kltest_console");
            return int(mrOk);
        }
        return int(mrCancel);
    };
    Console->memSQL->setPlainText("select * from kltest_console");
    Console->miExportiereninXMLClick();
    ASSERT_TRUE(QFileInfo::exists(File));
    // With the table emptied outside the console, the three rows counted below can only come from
    // the file.
    Conn->Execute("delete from kltest_console");
    Console->miImportierenausXMLClick();
    EXPECT_EQ(Rows(), 3);
    // The edited name must survive the round trip, including its umlaut.
    EXPECT_EQ(OpenSQLFieldValue("select name from kltest_console where kltest_console_nr = "
                                "'{22222222-0000-0000-0000-000000000002}'",
                                "name", QString(), false, Conn.get()).toString(),
              "geändert");
}

// TEST_P bodies run only once the suite is instantiated with parameters.
KL_INSTANTIATE_DB_TESTS(SQLConsoleTest);
