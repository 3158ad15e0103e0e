// The time a test needs to get a database at the program's patch level: by
// patching a new database, as the tests once did, and by cloning the run's
// patched template, as they do now; on SQLite and (when KL_TEST_MYSQL names
// a test server) on MariaDB. The template is built before the clock runs.
//
//   kl_testdb_bench [rounds]

#include "support/CoreFixtures.h"

#include "base/dzDialogHook.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <vector>

using namespace kl;
using kl::test::TestDatabase;
using kl::test::TestDbKind;

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double Best = 0, Mean = 0;
};

Figures Measure(int Rounds, const std::function<void()>& Get)
{
    std::vector<double> Seconds;
    for (int R = 0; R < Rounds; ++R) {
        const auto Start = Clock::now();
        Get();
        Seconds.push_back(std::chrono::duration<double>(Clock::now() - Start).count());
    }
    Figures F;
    F.Best = *std::min_element(Seconds.begin(), Seconds.end());
    for (double S : Seconds)
        F.Mean += S / Rounds;
    return F;
}

void Run(const char* Name, TestDbKind Kind, int Rounds)
{
    const auto& Recipe = kl::test::PatchedDatabaseRecipe();
    TestDatabase::TemplateOf(Kind, Recipe);  // built before the clock runs
    // Each database is dropped again inside the measurement, as a test's is.
    const Figures Patch = Measure(Rounds, [Kind] {
        TestDatabase Db(Kind);
        kl::test::PatchNewDatabase(Db);
    });
    const Figures Clone = Measure(Rounds, [&] { TestDatabase::CloneOf(Kind, Recipe); });
    std::printf("%-8s level %d, %d rounds: patching %.3f s (mean %.3f), cloning %.3f s (mean %.3f), "
                "cloning %.1f times faster (means)\n",
                Name, ProgramPatchLevel, Rounds, Patch.Best, Patch.Mean, Clone.Best, Clone.Mean,
                Patch.Mean / Clone.Mean);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Templates of its own, so that the first template is built here.
    QTemporaryDir Templates;
    qputenv("KL_TEST_TEMPLATES", Templates.path().toUtf8());
    QApplication App(argc, argv);
    const int Rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    try {
        Run("SQLite", TestDbKind::SQLite, Rounds);
        if (TestDatabase::MySQLConfigured())
            Run("MariaDB", TestDbKind::MySQL, Rounds);
        else
            std::printf("MariaDB  skipped: KL_TEST_MYSQL names no test server\n");
    } catch (const std::exception& E) {
        std::fprintf(stderr, "kl_testdb_bench: %s\n", E.what());
        return 1;
    }
    return 0;
}
