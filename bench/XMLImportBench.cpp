// Importing 20,000 time stamps from an exchange file into a new SQLite
// database at the program's patch level, against bound INSERTs of the same
// rows in one transaction; prints both times and their ratio.
//
//   kl_xmlimport_bench [rows]

#include "base/dzXML.h"
#include "BenchTimer.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "core/KLFuncsPatchlevel.h"
#include "core/KLFuncsSession.h"
#include "support/TestDatabases.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace kl;
using kl::test::TestDatabase;
using kl::test::TestDbKind;

namespace {

using kl::bench::Clock;
using kl::bench::Seconds;

// Holds the values of one row, so that the INSERT pass writes the same rows as the exchange file.
// From and Till keep a blank between date and time.
struct Stamp {
    QString Key, From, Till, Comment;
    int Minutes;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    const int Rows = argc > 1 ? std::atoi(argv[1]) : 20000;
    // Writes the dialog's text to stderr and answers at once with a fixed code, so the run does
    // not wait for a user.
    TaskDialogHandler = [](const TTaskDialogRequest& R) {
        std::fprintf(stderr, "dialog: %s\n", qPrintable(R.Content));
        return 6;
    };

    TestDatabase Db(TestDbKind::SQLite);
    auto Conn = Db.Connect();
    // A raw pointer to what Conn owns, so it is valid only as long as Conn lives.
    MainConnection = Conn.get();
    CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
    if (!UpdateDatabaseStructure(nullptr, false)) {
        std::fprintf(stderr, "the database did not reach the patch level\n");
        return 1;
    }
    CurrentUserIsAdmin = true;
    InstallXMLImportRight();

    std::vector<Stamp> Stamps;
    QString Xml = "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\r\n<tables>\r\n<times>";
    for (int i = 0; i < Rows; ++i) {
        // Days stay within 1 to 28 and hours within 6 to 17. Row 30 gets day 1 + 2 = 3 and hour 6
        // + 6 = 12, so it runs from 12:00 to 12:45 on March 3, matching the 45 minutes.
        const int Day = 1 + i % 28, Hour = 6 + i % 12;
        Stamp S{NewGUIDString(), QString("2026-03-%1 %2:00:00").arg(Day, 2, 10, QChar('0')).arg(Hour, 2, 10, QChar('0')),
                QString("2026-03-%1 %2:45:00").arg(Day, 2, 10, QChar('0')).arg(Hour, 2, 10, QChar('0')),
                QString("Eintrag Nr. %1 für Müller").arg(i), 45};
        // QString::replace changes the string in place, so it works on copies; the Stamp keeps its
        // blank while the file gets the T form with an offset.
        Xml += QString("<records><TIMES_NR>%1</TIMES_NR><FROMTIME>%2</FROMTIME><TILLTIME>%3</TILLTIME>"
                       "<MINUTESNEEDED>%4</MINUTESNEEDED><COMMENT>%5</COMMENT></records>")
                   .arg(S.Key, QString(S.From).replace(' ', 'T') + "+01:00", QString(S.Till).replace(' ', 'T') + "+01:00")
                   .arg(S.Minutes)
                   .arg(S.Comment);
        Stamps.push_back(S);
    }
    Xml += "</times>\r\n</tables>\r\n";
    QTemporaryDir Dir;
    const QString FileName = Dir.filePath("times.xml");
    QFile F(FileName);
    if (!F.open(QIODevice::WriteOnly) || F.write(XMLFileBytes(Xml)) < 0)
        return 1;
    // Closing flushes the buffered bytes, so the import, which opens the file by name, finds it
    // complete.
    F.close();

    // Both passes start from an empty table, and the delete stays outside the measured time.
    Conn->Execute("delete from times");
    auto Start = Clock::now();
    const bool Ok = ImportXMLFile(FileName, nullptr, false, false, {QStringLiteral("times")});
    const double Import = Seconds(Start);
    // Counted before the second delete, since the exit code depends on this number.
    const int Count = OpenSQLFieldValue("select count(*) as anzahl from times", "anzahl", 0).toInt();

    Conn->Execute("delete from times");
    Start = Clock::now();
    Conn->BeginTrans();
    for (const Stamp& S : Stamps)
        Conn->Execute("insert into times (times_nr, fromtime, tilltime, minutesneeded, comment) values (?, ?, ?, ?, ?)",
                      {S.Key, S.From, S.Till, S.Minutes, S.Comment});
    // The commit lies inside the measured time, because that is where SQLite makes the rows
    // durable.
    Conn->CommitTrans();
    const double Insert = Seconds(Start);

    std::printf("rows: %d, imported: %d (%s)\n", Rows, Count, Ok ? "ok" : "failed");
    std::printf("exchange file import: %.3f s\n", Import);
    std::printf("bound INSERTs in one transaction: %.3f s\n", Insert);
    std::printf("ratio: %.2f\n", Insert > 0 ? Import / Insert : 0.0);
    // Conn is released when main ends, so the global pointer is cleared first.
    MainConnection = nullptr;
    return Ok && Count == Rows ? 0 : 1;
}
