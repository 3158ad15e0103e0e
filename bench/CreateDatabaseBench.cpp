// Creates a new database at the program's patch level, as the first start
// on an empty database does, on SQLite and (when KL_TEST_MYSQL names a test
// server) on MariaDB, and prints the time each creation took.
//
//   kl_createdb_bench [rounds]

#include "core/KLFuncsPatchlevel.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "support/TestDatabases.h"

#include <QApplication>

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

// Seconds for one creation, or a negative value when it did not reach the level.
double CreateOnce(TestDbKind Kind)
{
    TestDatabase Db(Kind);
    auto Conn = Db.Connect();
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

bool Run(const char* Name, TestDbKind Kind, int Rounds)
{
    double Best = 0, Total = 0;
    for (int R = 0; R < Rounds; ++R) {
        const double S = CreateOnce(Kind);
        if (S < 0)
            return false;
        Best = R == 0 ? S : std::min(Best, S);
        Total += S;
    }
    std::printf("%-8s new database at level %d: %.3f s (best of %d), %.3f s on average\n", Name,
                ProgramPatchLevel, Best, Rounds, Total / Rounds);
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

    bool Ok = Run("SQLite", TestDbKind::SQLite, Rounds);
    if (TestDatabase::MySQLConfigured())
        Ok = Run("MariaDB", TestDbKind::MySQL, Rounds) && Ok;
    else
        std::printf("MariaDB  skipped (KL_TEST_MYSQL is not set)\n");
    return Ok ? 0 : 1;
}
