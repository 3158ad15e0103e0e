// The client list to CSV and Excel and back, tried as a new user would in a
// real window on an X display driven with xdotool: both files handed to the
// desktop (a stand-in xdg-open that notes what it was asked to open), then
// the CSV file imported with a column mapping chosen in the window, and the
// window opened again with that mapping remembered. Pictures of the window go
// to build/screenshots.
#include "trees/TreesFixture.h"
#include "support/XvfbChild.h"

#include "sync/FormImportCSV.h"
#include "sync/KLFuncsExport.h"

#include "base/dzShell.h"
#include "controls/dzTaskDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>

using namespace kl;
using namespace kl::test;

namespace {

// Both exports and Rows() use this one query, so the files and the final comparison cover the same
// data. The order of the selected fields matters: the column numbers in the trial's mapping are
// counted from it, with CLIENT_NR left out. Rows with storniert set are filtered out in both
// tables.
const char* const ClientSQL =
    "select c.CLIENTID, c.CLIENTNAME, c.CLIENT_NR, c.INFO, ct.NAME, ct.PHONE1, ct.EMAIL1, ct.ADDRESS1, ct.ZIP, "
    "ct.CITY from clients c left join contacts ct on ct.client_nr = c.client_nr and ct.storniert is null "
    "where c.storniert is null and c.clientid > 100 order by c.clientid";

class ImportCSVTrialTest : public TreesTest {
public:
    QString Xdotool;
    QStringList Shots;

    void SetUp() override
    {
        TreesTest::SetUp();
        // A fatal failure or skip in the base SetUp leaves only that function, so it has to be
        // asked for here before going on.
        if (HasFatalFailure() || IsSkipped())
            return;
        // Each message is noted and answered at once, with Yes where that button is offered and
        // with OK otherwise. The trial looks through the notes at its end.
        DialogResponder = [this](TdzTaskDialog& D, const QString& Key) {
            Dialogs.push_back({D.Instruction, D.Content, Key, {}});
            return (D.CommonButtons & cbYes) ? int(mrYes) : int(mrOk);
        };
    }
    // Runs xdotool once and keeps the event loop turning until it exits. The window under test
    // lives in this same process, so a blocking wait would stop it from handling the input just
    // sent. The pause afterwards leaves time for events still on their way. A failed ASSERT here
    // leaves only X; the caller goes on.
    void X(const QStringList& Args)
    {
        QProcess P;
        P.start(Xdotool, Args);
        ASSERT_TRUE(P.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return P.state() == QProcess::NotRunning; }, 15000));
        QTest::qWait(150);
    }
    void ClickAt(const QPoint& G)
    {
        X({QStringLiteral("mousemove"), QString::number(G.x()), QString::number(G.y()), QStringLiteral("click"),
           QStringLiteral("1")});
    }
    void Click(QWidget* W) { ClickAt(W->mapToGlobal(W->rect().center())); }
    void Key(const QString& K) { X({QStringLiteral("key"), K}); }
    void Type(const QString& T) { X({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), T}); }
    // Draws the widget itself into the picture rather than copying the screen. The path is kept in
    // Shots, which the trial prints at its end for the parent test to pick up.
    void Shot(QWidget* W, const QString& Name)
    {
        const QString Dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
        QDir().mkpath(Dir);
        const QString File = QDir(Dir).absoluteFilePath(Name + QStringLiteral(".png"));
        QTest::qWait(200);
        EXPECT_TRUE(W->grab().save(File)) << File.toStdString();
        Shots << File;
    }
    // Chooses the column for a target field: a click on the field's row,
    // then the column from the assignment choice by keyboard.
    void Map(TfrmImportCSV& F, int Field, int Column)
    {
        QTreeWidgetItem* I = F.lvFields->topLevelItem(Field);
        // visualItemRect depends on the scroll position, so the row must be scrolled into view
        // before its centre is worked out; otherwise the click could land outside the list.
        F.lvFields->scrollToItem(I);
        QTest::qWait(100);
        ClickAt(F.lvFields->viewport()->mapToGlobal(F.lvFields->visualItemRect(I).center()));
        Click(F.cbFields);
        Key(QStringLiteral("Home"));
        // Runs Column + 1 times because the first entry is not a CSV column: column 0 takes one
        // Down from the top, column 8 takes nine.
        for (int K = 0; K <= Column; ++K)
            Key(QStringLiteral("Down"));
        Key(QStringLiteral("Return"));
    }
    // One line of text for each client, in clientid order. CLIENT_NR is left out so that the
    // comparison before and after the import does not depend on the internal key. Its name is
    // compared without regard to case.
    QStringList Rows()
    {
        QStringList L;
        auto D = OpenSQL(QString::fromLatin1(ClientSQL), false, Conn.get());
        for (; !D->Eof(); D->Next()) {
            QStringList R;
            for (int I = 0; I < D->FieldCount(); ++I)
                if (D->Fields(I)->FieldName().compare(QStringLiteral("client_nr"), Qt::CaseInsensitive) != 0)
                    R << D->Fields(I)->AsString();
            L << R.join(QStringLiteral(" | "));
        }
        return L;
    }
};

} // namespace

// Run only as the child of ImportCSVUnderX.
TEST_P(ImportCSVTrialTest, AsANewUserChild)
{
    // The parent test passes this same variable name to RunTestOnXvfb; in an ordinary run the test
    // ends here.
    if (!IsXvfbChild("KL_IMPORTCSV_TRIAL_CHILD"))
        GTEST_SKIP() << "runs as the child of ImportCSVUnderX.AsANewUser";
    Xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(Xdotool.isEmpty());
    // The desktop: a stand-in xdg-open on PATH that notes each file.
    const QString Opened = Dir.filePath(QStringLiteral("opened.txt"));
    {
        QFile S(Dir.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(S.open(QIODevice::WriteOnly));
        // One line is appended for each call, so the number of line breaks tells how many files
        // were opened.
        S.write(QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(Opened).toUtf8());
        S.close();
        S.setPermissions(S.permissions() | QFileDevice::ExeOwner);
        qputenv("PATH", (Dir.path() + QStringLiteral(":") + qEnvironmentVariable("PATH")).toUtf8());
    }
    // Quotes, a comma, a line break inside a field and letters beyond ASCII: each must survive the
    // quoting and encoding of the CSV file.
    const QString A = AddClient({.Name = QStringLiteral("Müller & Söhne \"Nord\""), .Id = 101,
                                 .Info = QStringLiteral("Erste Zeile\r\nZweite, mit Komma")});
    AddContact(A, {{"name", "Jürgen Weiß"}, {"city", "Köln"}, {"zip", "50667"}, {"address1", "Domplatz 1"},
                   {"email1", "jw@example.org"}, {"phone1", "0221 1"}});
    const QString B = AddClient({.Name = QStringLiteral("Łódź Sp. z o.o."), .Id = 102, .Info = QStringLiteral("O'Brien sagt \"hallo\"")});
    AddContact(B, {{"name", "Ola Nowak"}, {"city", "Łódź"}, {"zip", "90-001"}, {"address1", "ul. Piotrkowska 1"}});
    const QStringList Before = Rows();

    InstallExports();
    QString Csv = Dir.filePath(QStringLiteral("kunden.csv")), Xlsx = Dir.filePath(QStringLiteral("kunden.xlsx"));
    ASSERT_TRUE(ExportSQLToCSVHook(nullptr, QStringLiteral("clients"), QString::fromLatin1(ClientSQL), true, false,
                                   true, QStringLiteral(","), Csv));
    ASSERT_TRUE(ExportSQLToExcelHook(nullptr, QStringLiteral("clients"), QString::fromLatin1(ClientSQL), false, false,
                                     QString(), Xlsx));
    EXPECT_TRUE(ShellOpen(Csv));
    EXPECT_TRUE(ShellOpen(Xlsx));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QFile F(Opened);
        return F.open(QIODevice::ReadOnly) && F.readAll().count('\n') >= 2;
    }, 10000));

    // The clients go; the import brings them back.
    Exec(QStringLiteral("update clients set storniert = '2026-01-01 00:00:00' where clientid > 100"));
    // The contacts are marked too, or a client brought back under its old key would find its old
    // contact through the join and hide a contact the import had missed.
    Exec(QStringLiteral("update contacts set storniert = '2026-01-01 00:00:00'"));
    bool Imported = false;
    ModalFormResponder = [&](QDialog& D) {
        auto& F = static_cast<TfrmImportCSV&>(D);
        // Clicks go to screen coordinates, so the window is placed and exposed before the first
        // one.
        F.move(0, 0);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&F, 30000));
        QTest::qWait(300);
        Shot(&F, QStringLiteral("ImportCSVTrial1-New"));
        // The delimiter first: a file split at the wrong one shows its
        // first quoting fault in the preview.
        Click(F.cbTrennzeichen);
        Key(QStringLiteral("Down"));
        Key(QStringLiteral("Return"));
        Click(F.edFilename);
        Key(QStringLiteral("ctrl+a"));
        Type(Csv);
        EXPECT_EQ(F.cbTrennzeichen->currentIndex(), 1);
        EXPECT_TRUE(F.chkbxFieldnamesIncluded->isChecked());
        // CLIENTID, CLIENTNAME, INFO, NAME, PHONE1, EMAIL1, ADDRESS1, ZIP, CITY
        const std::pair<int, int> Mapping[] = {{0, 0}, {2, 1}, {20, 2}, {5, 3}, {13, 4}, {15, 5}, {7, 6}, {9, 7}, {10, 8}};
        // Each pair is the row of the target field and the CSV column: {20, 2} gives field row 20
        // the column INFO.
        for (const auto& [Field, Column] : Mapping)
            Map(F, Field, Column);
        // Checked only after all are assigned, so a later choice that disturbs an earlier one is
        // noticed.
        for (const auto& [Field, Column] : Mapping)
            EXPECT_EQ(F.Mapping(Field), Column) << Field;
        Shot(&F, QStringLiteral("ImportCSVTrial2-Mapped"));
        Click(F.btnOk);
        Imported = F.result() == QDialog::Accepted || !F.isVisible();
        return F.result();
    };
    EXPECT_TRUE(ShowImportCSV(nullptr));
    EXPECT_TRUE(Imported);
    EXPECT_EQ(Rows(), Before);

    // Opened again: the file, the delimiter and the mapping are there.
    ModalFormResponder = [&](QDialog& D) {
        auto& F = static_cast<TfrmImportCSV&>(D);
        F.move(0, 0);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&F, 30000));
        QTest::qWait(300);
        EXPECT_EQ(F.edFilename->text(), Csv);
        EXPECT_EQ(F.cbTrennzeichen->currentIndex(), 1);
        // Text 1 of a row is the assigned column's name, text 2 a value from the file. Row 10 was
        // mapped to column 8, CITY, and client 101 comes first in the export, hence "Köln".
        EXPECT_EQ(F.lvFields->topLevelItem(2)->text(1), QStringLiteral("CLIENTNAME"));
        EXPECT_EQ(F.lvFields->topLevelItem(10)->text(2), QStringLiteral("Köln"));
        Shot(&F, QStringLiteral("ImportCSVTrial3-Remembered"));
        Click(F.btnCancel);
        return int(mrCancel);
    };
    EXPECT_FALSE(ShowImportCSV(nullptr));
    int Errors = 0;
    // Messages headed "Kundenimport" are expected; one with another heading fails the test and is
    // printed with its text.
    for (const auto& Dl : Dialogs)
        if (Dl.Instruction != QStringLiteral("Kundenimport"))
            ++Errors, ADD_FAILURE() << Dl.Instruction.toStdString() << ": " << Dl.Content.toStdString();
    EXPECT_EQ(Errors, 0);
    std::printf("screenshots: %s\n", Shots.join(QStringLiteral(" ")).toUtf8().constData());
}

KL_INSTANTIATE_DB_TESTS(ImportCSVTrialTest);

namespace {

TEST(ImportCSVUnderX, AsANewUser)
{
    // Keeps a process already on an X display from starting another child.
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        GTEST_SKIP() << "already the child";
    if (const QString Why = XvfbChildMissing({QStringLiteral("xdotool")}); !Why.isEmpty())
        GTEST_SKIP() << Why.toStdString();
    // The name must match the instantiation prefix, the class, the test and the parameter exactly;
    // renaming one of them means changing it here.
    const TXvfbChildRun R = RunTestOnXvfb(QStringLiteral("Db/ImportCSVTrialTest.AsANewUserChild/SQLite"),
                                          "KL_IMPORTCSV_TRIAL_CHILD", 180000);
    ExpectXvfbChildPassed(R);
    // Takes what follows "screenshots:" up to the end of that line, so "screenshots: a.png b.png"
    // leaves " a.png b.png".
    std::printf("%s\n", R.Output.section(QStringLiteral("screenshots:"), 1, 1).section(u'\n', 0, 0).toUtf8().constData());
}

} // namespace
