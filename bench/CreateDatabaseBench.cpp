// Creates a new database at the program's patch level, as the first start
// on an empty database does, on SQLite and (when KL_TEST_MYSQL names a test
// server) on MariaDB, and prints the time each creation took. The engine's
// pauses for the eye are left out: what is timed is the work. SQLite is
// timed twice: in the tests' folder (in memory where it has room) and in a
// folder on the disk of the temporary folder, as a first start's data folder.
//
//   kl_createdb_bench [rounds]

#include "core/KLFuncsPatchlevel.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "support/TestDatabases.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>

using namespace kl;
using kl::test::TestDatabase;
using kl::test::TestDbKind;

namespace {

using Clock = std::chrono::steady_clock;

// Seconds for one creation, or a negative value when it did not reach the
// level. OnDisk: an SQLite file in the temporary folder.
double CreateOnce(TestDbKind Kind, bool OnDisk)
{
    QTemporaryDir Dir(QDir::tempPath() + QStringLiteral("/kl_createdb-XXXXXX"));
    const auto Db = OnDisk ? TestDatabase::Attach(Kind, Dir.filePath(QStringLiteral("kl.db")))
                           : std::make_unique<TestDatabase>(Kind);
    auto Conn = Db->Connect();
    MainConnection = Conn.get();
    CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
    bool Ok = false;
    const auto Start = Clock::now();
    try {
        Ok = UpdateDatabaseStructure(nullptr, false);
    } catch (const std::exception& E) {
        std::fprintf(stderr, "UpdateDatabaseStructure: %s\n", E.what());
    }
    const double Seconds = std::chrono::duration<double>(Clock::now() - Start).count();
    const int Level = Ok ? GetDBPatchLevel(-1) : -1;
    MainConnection = nullptr;
    if (!Ok || Level != ProgramPatchLevel) {
        std::fprintf(stderr, "the new database stands at level %d, not %d\n", Level, ProgramPatchLevel);
        return -1;
    }
    return Seconds;
}

bool Run(const char* Name, TestDbKind Kind, int Rounds, bool OnDisk = false)
{
    double Best = 0, Total = 0;
    for (int R = 0; R < Rounds; ++R) {
        const double S = CreateOnce(Kind, OnDisk);
        if (S < 0)
            return false;
        Best = R == 0 ? S : std::min(Best, S);
        Total += S;
    }
    std::printf("%-15s new database at level %d: %.3f s (best of %d), %.3f s on average%s\n", Name,
                ProgramPatchLevel, Best, Rounds, Total / Rounds, Kind == TestDbKind::SQLite ? " (target <= 0.5 s)" : "");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    const int Rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    // Nobody answers: messages are counted as closed.
    TaskDialogHandler = [](const TTaskDialogRequest& R) { return R.IsChoice ? R.DefaultButton : 1; };

    PatchEnginePauseMs = 0;
    bool Ok = Run("SQLite", TestDbKind::SQLite, Rounds);
    Ok = Run("SQLite on disk", TestDbKind::SQLite, Rounds, true) && Ok;
    if (TestDatabase::MySQLConfigured())
        Ok = Run("MariaDB", TestDbKind::MySQL, Rounds) && Ok;
    else
        std::printf("MariaDB         skipped (KL_TEST_MYSQL is not set)\n");
    return Ok ? 0 : 1;
}
