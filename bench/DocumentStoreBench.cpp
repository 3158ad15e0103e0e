// A 50 MB file stored in the document store and unpacked again (the path a
// viewed document takes), on SQLite and, when KL_TEST_MYSQL names a test
// server, on MariaDB; against zlib level 1 of the same bytes with one bound
// INSERT, a SELECT and an inflate on the same connection in the same run.
// Prints both times and their ratio (target: at most 1.5).
//
//   kl_documentstore_bench [megabytes] [rounds]

#include "sync/KLFuncsDMS.h"
#include "BenchTimer.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "core/KLDesktopAlert.h"
#include "core/KLFuncsPatchlevel.h"
#include "core/KLFuncsSession.h"
#include "support/TestDatabases.h"
#include "timing/KLEngineHooks.h"

#include <QApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace kl;
using kl::test::TestDatabase;
using kl::test::TestDbKind;

namespace {

using kl::bench::Clock;
using kl::bench::Seconds;

// Text-like content: words from a small vocabulary with numbers, so that
// level 1 compresses it about as much as office files compress.
QByteArray Content(qint64 Bytes)
{
    // The bound in R.bounded(12) below must match the number of words here.
    static const char* const Words[] = {"Angebot", "Rechnung", "Projekt", "Kunde", "Stunden", "Betrag", "Summe",
                                        "Leistung", "Datum", "Position", "Menge", "Preis"};
    // The fixed seed yields the same bytes on each run, so both databases and repeated runs work
    // on equal content.
    QRandomGenerator R(50);
    QByteArray B;
    // One pass appends at most 16 bytes (a word of 8, a space, 5 digits, 2 for the separator), so
    // the spare 64 hold the overshoot without a reallocation.
    B.reserve(Bytes + 64);
    while (B.size() < Bytes) {
        B += Words[R.bounded(12)];
        B += ' ';
        B += QByteArray::number(R.bounded(100000));
        B += R.bounded(8) == 0 ? "\r\n" : "; ";
    }
    // Cuts the overshoot of the last pass, because Plain compares the unpacked length with exactly
    // this size.
    B.truncate(Bytes);
    return B;
}

// The document store: stored without dialog, then unpacked into a file.
double Store(const QString& File, const QString& Target, const QString& Project)
{
    const auto Start = Clock::now();
    TStoreFileRequest R{File, QStringLiteral("Bench"), QString(), Project, QString(), QString()};
    QString Saved;
    // The order matters: the document must be stored before R.Document_nr can be used to unpack
    // it, and || skips the second call if the first fails.
    if (!StoreFileAsDocument(R) || !SaveDocumentToFile(R.Document_nr, Target, false, Saved, nullptr)) {
        std::fprintf(stderr, "the store failed\n");
        return -1;
    }
    // The time is taken before the rows are deleted, so the cleanup is not measured. Emptying both
    // tables lets each round start from the same state.
    const double S = Seconds(Start);
    ExecSQL(QStringLiteral("delete from documentprojects"), false);
    ExecSQL(QStringLiteral("delete from documents"), false);
    return S;
}

// The same bytes by hand: read, deflate at level 1, bound INSERT, SELECT, inflate.
double Plain(const QString& File, TADOConnection& Conn, qint64 Size)
{
    // Reading the file is part of the measured time, as the store also starts from a file. Any
    // failure returns -1, which makes Run give up.
    const auto Start = Clock::now();
    QFile F(File);
    if (!F.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray Bytes = F.readAll();
    // compress2 takes the buffer's capacity in Length and leaves the packed size there.
    // compressBound gives the worst case, so the buffer is large enough even for data that does
    // not shrink; the truncate below drops the unused rest.
    uLongf Length = compressBound(Bytes.size());
    QByteArray Packed(Length, Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(Packed.data()), &Length, reinterpret_cast<const Bytef*>(Bytes.constData()),
              Bytes.size(), 1);
    Packed.truncate(Length);
    QSqlQuery Q(Conn.Database());
    Q.prepare(QStringLiteral("insert into benchblobs (nr, content) values (1, ?)"));
    Q.addBindValue(Packed);
    if (!Q.exec()) {
        std::fprintf(stderr, "insert: %s\n", qPrintable(Q.lastError().text()));
        return -1;
    }
    QSqlQuery S(Conn.Database());
    S.setForwardOnly(true);
    if (!S.exec(QStringLiteral("select content from benchblobs where nr = 1")) || !S.next())
        return -1;
    const QByteArray Read = S.value(0).toByteArray();
    // The zlib format does not carry the unpacked size, so it comes from the caller. OutLength is
    // the capacity going in and the number of bytes written coming out, which the last line checks
    // against Size.
    QByteArray Out(Size, Qt::Uninitialized);
    uLongf OutLength = Size;
    uncompress(reinterpret_cast<Bytef*>(Out.data()), &OutLength, reinterpret_cast<const Bytef*>(Read.constData()),
               Read.size());
    const double Secs = Seconds(Start);
    // The table has no key, so a row left over would also match nr = 1 in the next round. Done
    // after the time is taken.
    QSqlQuery(Conn.Database()).exec(QStringLiteral("delete from benchblobs"));
    return OutLength == uLongf(Size) ? Secs : -1;
}

// Builds a database at the program's patch level, adds a project and a table for the plain way,
// then runs both ways in turn. Returns false as soon as the setup or one round fails.
bool Run(const char* Name, TestDbKind Kind, qint64 Size, int Rounds, const QString& Folder)
{
    TestDatabase Db(Kind);
    auto Conn = Db.Connect();
    // The calls that follow are handed no connection, so the global one and its type have to be
    // set first.
    MainConnection = Conn.get();
    CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
    if (!UpdateDatabaseStructure(nullptr, false)) {
        std::fprintf(stderr, "%s: the database did not reach the patch level\n", Name);
        return false;
    }
    CurrentUserNr = NumberedGUID(1);
    CurrentUserSecuritylevel = 5;
    const QString Project = NewGUIDString();
    ExecSQL(QStringLiteral("insert into projects (project_nr, projectname) values (?, 'Bench')"), true, nullptr, nullptr,
            {Project});
    // A BLOB in MySQL and MariaDB ends at 65,535 bytes, far below the file's size; LONGBLOB
    // reaches 4 GB. SQLite needs no larger type.
    const QString Blob = Kind == TestDbKind::MySQL ? QStringLiteral("LONGBLOB") : QStringLiteral("BLOB");
    ExecSQL(QStringLiteral("create table benchblobs (nr integer, content %1)").arg(Blob), true);

    const QString File = Folder + QStringLiteral("/bench.txt");
    {
        // The inner block closes the file, and so writes out its buffer, before the first round
        // reads it.
        QFile F(File);
        F.open(QIODevice::WriteOnly);
        F.write(Content(Size));
    }
    double BestStore = 0, BestPlain = 0;
    for (int R = 0; R < Rounds; ++R) {
        const double S = Store(File, Folder + QStringLiteral("/out.txt"), Project);
        const double P = Plain(File, *Conn, Size);
        if (S < 0 || P < 0)
            return false;
        // The first round sets the best time outright, since the starting 0 would win every
        // std::min.
        BestStore = R == 0 ? S : std::min(BestStore, S);
        BestPlain = R == 0 ? P : std::min(BestPlain, P);
    }
    std::printf("%-8s %lld MB stored and unpacked: store %.3f s, zlib + bound statements %.3f s, ratio %.2f "
                "(target <= 1.5, best of %d)\n",
                Name, Size / 1000000, BestStore, BestPlain, BestStore / BestPlain, Rounds);
    MainConnection = nullptr;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    // A megabyte is 1,000,000 bytes here, as in the printed result. The LL factor makes the
    // product 64-bit: 3000 megabytes would overflow an int. Text that is not a number gives 0 from
    // atoi and is raised to 1.
    const qint64 Size = (argc > 1 ? std::max(1, std::atoi(argv[1])) : 50) * 1000000LL;
    const int Rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    // Nobody can answer a dialog here, so its text goes to stderr and it is closed with the
    // default button, or 1 when it offers no choice.
    TaskDialogHandler = [](const TTaskDialogRequest& R) {
        std::fprintf(stderr, "dialog: %s\n", qPrintable(R.Content));
        return R.IsChoice ? R.DefaultButton : 1;
    };
    InstallDocumentStore();
    // Shared by both runs, which use the same file names in it one after the other; it is removed
    // when main ends.
    QTemporaryDir Folder;
    bool Ok = Run("SQLite", TestDbKind::SQLite, Size, Rounds, Folder.path());
    if (!qEnvironmentVariableIsEmpty("KL_TEST_MYSQL"))
        Ok = Run("MariaDB", TestDbKind::MySQL, Size, Rounds, Folder.path()) && Ok;
    else
        std::printf("MariaDB  skipped: KL_TEST_MYSQL is not set\n");
    return Ok ? 0 : 1;
}
