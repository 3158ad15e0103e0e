/*
 * Checks that the logbook writes, clears and exports its entries and that it logs exceptions
 * escaping from event handlers. LogbookTest works on a patched database with an emptied logbook,
 * while LogbookFailureTest uses a database without that table to force errors. A logbook takes
 * entries only after Initialize, which also puts its own handler into ApplicationOnException and
 * keeps the earlier one to pass exceptions on. That handler, the number and date formats and the
 * clock are global, so the fixtures save and restore what they change.
 */
#include "core/KLLogbook.h"

#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "base/dzSystemInfo.h"
#include "core/KLFuncsPatchlevel.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"
#include "support/BaseFixtures.h"
#include "support/CoreFixtures.h"
#include "support/TestDatabases.h"

#include <QEvent>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace kl;
using kl::test::DialogRecorder;
using kl::test::TestDbKind;

namespace {

const QString KLLogbookUserA = QStringLiteral("{AAAAAAAA-0000-0000-0000-000000000001}");
const QString UserB = QStringLiteral("{BBBBBBBB-0000-0000-0000-000000000002}");

// One database per kind at the program's schema level for the whole suite
// (patching takes seconds); each test starts with an empty logbook.
class LogbookTest : public kl::test::PatchedDatabaseTest {
protected:
    TExceptionEvent SavedHandler;
    // Copied when the fixture is constructed, which is before SetUp switches to the German
    // formats.
    TFormatSettings SavedFormats = FormatSettings;
    TKLLogbook Book;
    QTemporaryDir Dir;

    void SetUp() override
    {
        // Saved before a test calls Initialize, which replaces the global handler. It is saved
        // ahead of the possible skip, so TearDown can restore it in that case too.
        SavedHandler = ApplicationOnException;
        // The export's times in the locale's own long format, as before the
        // program's start shortens it.
        FormatSettings = GermanFormatSettings();
        PatchedDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Conn->Execute("delete from logbook");
        Conn->Execute("delete from users where user_nr in (?, ?)", {KLLogbookUserA, UserB});
        Conn->Execute("insert into users (user_nr, shortcut) values (?, 'anna')", {KLLogbookUserA});
        Conn->Execute("insert into users (user_nr, shortcut) values (?, 'bert')", {UserB});
    }
    void TearDown() override
    {
        ApplicationOnException = SavedHandler;
        SetNowOverride(nullptr);
        FormatSettings = SavedFormats;
        PatchedDatabaseTest::TearDown();
    }
    int Count(const QString& Where = "1 = 1")
    {
        return OpenSQLFieldValue("select count(*) as anzahl from logbook where " + Where, "anzahl", 0, true,
                                 Conn.get()).toInt();
    }
    // Writes the row directly instead of through AddEntry, so that creator, time and cancellation
    // can be chosen freely. The time is put into the SQL text and has to be in the form
    // "2024-03-05 10:00:00".
    void Entry(const QString& Creator, const char* When, const QString& Text, bool Cancelled = false)
    {
        Conn->Execute("insert into logbook (logbook_nr, creator_nr, date_created, logtext, entrytype, storniert) "
                      "values (?, ?, '" + QString(When) + "', ?, 2, " + (Cancelled ? "'2020-01-01 00:00:00'" : "null") + ")",
                      {NewGUIDString(), Creator, Text});
    }
    // Exports to the same file each time and returns its lines. As the file ends with a line
    // break, the split yields an empty last element, which the expected lists have to include.
    QStringList Export(const QString& UserNr, TDateTime From, TDateTime Till, bool Expect = true)
    {
        const QString F = Dir.filePath("log.txt");
        EXPECT_EQ(Book.ExportLogbook(F, false, UserNr, From, Till), Expect);
        QFile File(F);
        if (!File.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(File.readAll()).split("\r\n");
    }
};


// A database without the logbook table.
class LogbookFailureTest : public kl::test::DatabaseTest {
protected:
    TExceptionEvent SavedHandler = ApplicationOnException;
    TKLLogbook Book;
    DialogRecorder Dialogs;
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        MainConnection = Conn.get();
        CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
        // Without this call AddEntry would return false before it tried to write, and the error
        // under test would never occur.
        Book.Initialize();
    }
    void TearDown() override
    {
        ApplicationOnException = SavedHandler;
        MainConnection = nullptr;
        CurrentDatabaseType = adtAccess;
        DatabaseTest::TearDown();
    }
};

// Its event handler throws for the user event type.
class Thrower : public QObject {
public:
    QString Msg = "Kaputt";
    int Handled = 0;
    // Events of type User throw, those of type User + 1 are counted, and the rest go to QObject.
    // Msg can be changed between events to choose the exception text.
    bool event(QEvent* E) override
    {
        if (E->type() == QEvent::User)
            throw EConvertError(Msg);
        if (E->type() == QEvent::Type(QEvent::User + 1)) {
            ++Handled;
            return true;
        }
        return QObject::event(E);
    }
};

TEST_P(LogbookTest, InitializeOnceHooksTheHandlerAndEntriesWaitForIt)
{
    int OldCalls = 0;
    ApplicationOnException = [&OldCalls](QObject*, const std::exception&) { ++OldCalls; };
    // Not yet initialized: the entry is refused and nothing is written.
    EXPECT_FALSE(Book.AddEntry("zu früh", etInfo));
    EXPECT_EQ(Count(), 0);

    EXPECT_TRUE(Book.Initialize());
    EXPECT_FALSE(Book.Initialize());      // keeps the first saved handler, not its own
    ASSERT_TRUE(Book.OldOnException);
    // Calls the saved handler directly. The counter goes up only if the second Initialize did not
    // replace the saved handler.
    Book.OldOnException(nullptr, Exception("x"));
    EXPECT_EQ(OldCalls, 1);

    Book.SetEnabled(false);
    EXPECT_FALSE(Book.AddEntry("aus", etInfo));
    Book.SetEnabled(true);
    // The third way to be refused: initialized and enabled, but with no connection. The connection
    // is put back before the count shows that none of the three attempts left a row.
    MainConnection = nullptr;
    EXPECT_FALSE(Book.AddEntry("keine Verbindung", etInfo));
    MainConnection = Conn.get();
    EXPECT_EQ(Count(), 0);
}

TEST_P(LogbookTest, AnEntryCarriesUserComputerAndVersionCutToTheColumns)
{
    ASSERT_TRUE(Book.Initialize());
    EXPECT_TRUE(Book.AddEntry("vor der Anmeldung", etSystem));
    // Before this hook is set there is no user, and the entry gets NumberedGUID(1) as its creator.
    Book.CurrentUserNr = [] { return KLLogbookUserA; };
    EXPECT_TRUE(Book.AddEntry("angemeldet", etEntryChanged));

    // Sorted by text in descending order because both entries may bear the same time; "vor der
    // Anmeldung" thus comes before "angemeldet", as in the cases below.
    auto D = OpenSQL("select * from logbook order by logtext desc", true, Conn.get());
    ASSERT_EQ(D->RecordCount(), 2);
    struct Case { QString Creator; QString Text; int Type; };
    for (const Case& C : {Case{NumberedGUID(1), "vor der Anmeldung", 1}, Case{KLLogbookUserA, "angemeldet", 5}}) {
        EXPECT_EQ(D->FieldByName("creator_nr")->AsString(), C.Creator);
        EXPECT_EQ(D->FieldByName("logtext")->AsString(), C.Text);
        EXPECT_EQ(D->FieldByName("entrytype")->AsInteger(), C.Type);
        EXPECT_EQ(D->FieldByName("patchlevel")->AsInteger(), ProgramPatchLevel);
        EXPECT_TRUE(IsGUID(D->FieldByName("logbook_nr")->AsString()));
        // The entry was stamped a moment ago, so a few seconds of difference are allowed.
        EXPECT_LE(qAbs(SecondsBetween(Now(), D->FieldByName("date_created")->AsDateTime())), 5);
        // The computer name is cut to 20 characters and the user name to 40, so longer names do
        // not make the insert fail.
        EXPECT_EQ(D->FieldByName("computername")->AsString(), GetComputer().left(20));
        EXPECT_EQ(D->FieldByName("username")->AsString(), GetWindowsUserName().left(40));
        D->Next();
    }
}

TEST_P(LogbookFailureTest, AFailedWriteShowsTheLogbookError)
{
    EXPECT_FALSE(Book.AddEntry("geht nicht", etError));
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Dialogs.Requests[0].Instruction, "Fehler beim Schreiben in das Logbuch.");
    EXPECT_TRUE(Dialogs.Requests[0].Content.startsWith("Fehler beim Schreiben in das Logbuch.\r"));
    // The fixed sentence has 37 characters and the carriage return makes 38; anything longer
    // proves that the cause of the error follows.
    EXPECT_GT(Dialogs.Requests[0].Content.length(), 38);
}

TEST_P(LogbookTest, AnExceptionInAnEventHandlerIsLoggedAndTheProgramGoesOn)
{
    QStringList Passed;
    // Set before Initialize so that the logbook takes it over as the earlier handler and passes
    // exceptions on to it.
    ApplicationOnException = [&Passed](QObject*, const std::exception& E) { Passed << ExceptionText(E); };
    ASSERT_TRUE(Book.Initialize());
    Thrower T;
    QEvent Bad(QEvent::User), Good(QEvent::Type(QEvent::User + 1));

    EXPECT_FALSE(NotifyCatchingExceptions(qApp, &T, &Bad));
    // An exception with this text about a failed connection is passed on but not written to the
    // logbook.
    T.Msg = "Fehler beim Verbinden mit dem Server";
    EXPECT_FALSE(NotifyCatchingExceptions(qApp, &T, &Bad));
    // A normal event after two exceptions still reaches its receiver, and its result comes back
    // unchanged.
    EXPECT_TRUE(NotifyCatchingExceptions(qApp, &T, &Good));
    EXPECT_EQ(T.Handled, 1);

    // Both went on to the handler that was there before; only the first was logged.
    EXPECT_EQ(Passed, (QStringList{"Kaputt", "Fehler beim Verbinden mit dem Server"}));
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(OpenSQLFieldValue("select logtext from logbook where entrytype = 2", "logtext", QString(), true,
                                Conn.get()).toString(), "Kaputt");
}

TEST_P(LogbookTest, ClearingAsksFirst)
{
    ASSERT_TRUE(Book.Initialize());
    Entry(KLLogbookUserA, "2024-03-05 10:00:00", "eins");
    {
        // The recorder answers with 7, which declines. It lives in its own block so that it is
        // gone before the confirming one is created.
        DialogRecorder No(7);
        EXPECT_FALSE(Book.ClearLogbook(false));
        ASSERT_EQ(No.Requests.size(), 1u);
        EXPECT_EQ(No.Requests[0].Content, "Wollen Sie wirklich den Inhalt des Logbuchs löschen?");
        EXPECT_EQ(No.Requests[0].Instruction, "Logbuch");
    }
    EXPECT_EQ(Count(), 1);
    DialogRecorder Yes(6);
    EXPECT_TRUE(Book.ClearLogbook(false));
    EXPECT_EQ(Count(), 0);
    // Two dialogs when confirmed: the question and then the message that the logbook was cleared.
    ASSERT_EQ(Yes.Requests.size(), 2u);
    EXPECT_EQ(Yes.Requests[1].Content, "Das Logbuch wurde gelöscht!");
    EXPECT_FALSE(Book.ShowLogbook(KLLogbookUserA));
}

TEST_P(LogbookTest, TheExportListsDaysNewestFirstWithSeparatorsAndWrappedText)
{
    ASSERT_TRUE(Book.Initialize());
    // 40 times five characters are 200, less the trailing blank. Blanks sit at the indexes 4, 9
    // and so on up to 194, among them 119, where the export breaks the line.
    const QString Long = QString("wort ").repeated(40).trimmed();   // 199 characters
    Entry(KLLogbookUserA, "2024-03-05 09:00:00", "erster Tag");
    Entry(NumberedGUID(1), "2024-03-06 08:00:00", "vor der Anmeldung");
    Entry(UserB, "2024-03-06 17:30:00", Long);
    Entry(KLLogbookUserA, "2024-03-07 23:59:59", "letzter Tag");
    Entry(KLLogbookUserA, "2024-03-07 12:00:00", "storniert", true);
    // The heading of the export shows the current time, so the clock is fixed.
    SetNowOverride([] { return EncodeDateTime(2024, 3, 8, 7, 0, 0, 0); });

    const QString Sep(120, '=');
    const QString P2 = "06.03.2024 17:30:00 - bert : ";
    const QStringList Lines = Export(QString(), 0, 0);
    // Both days at the ends and the day between are closed by a separator, while the two entries
    // of 6 March stand together. The long text breaks at the blank with index 119: 119 characters
    // go on the first line and the remaining 79, from index 120 on, are indented by the 29
    // characters of the prefix. The cancelled entry is missing, and an entry whose creator has no
    // shortcut keeps an empty name.
    const QStringList Expected{
        Sep, "Kelvo Logbuch: 08.03.2024 07:00:00", Sep, "",
        "07.03.2024 23:59:59 - anna : letzter Tag",
        "", Sep, "",
        P2 + Long.left(119),
        QString(P2.length(), ' ') + Long.mid(120),
        "06.03.2024 08:00:00 -  : vor der Anmeldung",
        "", Sep, "",
        "05.03.2024 09:00:00 - anna : erster Tag",
        "", Sep, ""};
    EXPECT_EQ(Lines, Expected) << Lines.join("\n").toStdString();

    // DatumBis takes in its whole day; DatumVon starts at its midnight; a user filter.
    struct Case { QString User; TDateTime From, Till; QStringList Texts; };
    // A bound of 0 means no limit. In the second case From is noon on 6 March, and the entry of
    // 08:00 that day is still listed because only the date counts.
    for (const Case& C : {Case{{}, 0, EncodeDate(2024, 3, 6), {P2, "vor der Anmeldung", "erster Tag"}},
                          Case{{}, EncodeDateTime(2024, 3, 6, 12, 0, 0, 0), EncodeDate(2024, 3, 6), {P2, "vor der Anmeldung"}},
                          Case{KLLogbookUserA, 0, 0, {"letzter Tag", "erster Tag"}}}) {
        QStringList Entries;
        // Entry lines begin with the day, here 05 to 07. Separators, the heading and the indented
        // continuation lines start with other characters and drop out.
        for (const QString& L : Export(C.User, C.From, C.Till))
            if (L.startsWith("0"))
                Entries << L;
        // Must stop on a difference, since the loop below uses the same index for both lists.
        ASSERT_EQ(Entries.size(), C.Texts.size()) << Entries.join("\n").toStdString();
        for (int i = 0; i < Entries.size(); ++i)
            EXPECT_TRUE(Entries[i].contains(C.Texts[i])) << Entries[i].toStdString();
    }
}

TEST_P(LogbookTest, AnExportThatCannotWriteSaysSoAndReportsFalse)
{
    ASSERT_TRUE(Book.Initialize());
    DialogRecorder Dialogs;
    // The directory does not exist, so the file cannot be created even though the query works.
    EXPECT_FALSE(Book.ExportLogbook(Dir.filePath("missing/dir/log.txt"), false, QString(), 0, 0));
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Dialogs.Requests[0].Instruction, "Fehler beim Export des Logbuchs");
}

TEST_P(LogbookFailureTest, AnExportThatCannotQuerySaysSoAndWritesNoFile)
{
    QTemporaryDir Dir;
    EXPECT_FALSE(Book.ExportLogbook(Dir.filePath("log.txt"), false, QString(), 0, 0));
    // A failed query must not leave an empty or half-written file behind.
    EXPECT_FALSE(QFile::exists(Dir.filePath("log.txt")));
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Dialogs.Requests[0].Instruction, "Fehler beim Export des Logbuchs");
}

KL_INSTANTIATE_DB_TESTS(LogbookTest);
KL_INSTANTIATE_DB_TESTS(LogbookFailureTest);

} // namespace
