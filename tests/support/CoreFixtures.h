#pragma once
// Fixtures for tests of core/ and above (header only: the test programs that
// include it link kl_core).
#include "core/KLFuncsPatchlevel.h"
#include "support/BaseFixtures.h"
#include "support/TestDatabases.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"

#include <map>
#include <memory>
#include <stdexcept>

namespace kl::test {

// While it lives, the patch engine makes none of the pauses it makes for the
// user's eyes (before step 62 and after a run): a test of what patching does
// need not wait for them.
class PatchEnginePausesOff {
public:
    PatchEnginePausesOff() : FSaved(PatchEnginePauseMs) { PatchEnginePauseMs = 0; }
    ~PatchEnginePausesOff() { PatchEnginePauseMs = FSaved; }
    PatchEnginePausesOff(const PatchEnginePausesOff&) = delete;
    PatchEnginePausesOff& operator=(const PatchEnginePausesOff&) = delete;

private:
    int FSaved;
};

// Brings the empty database Db to the program's patch level as the first
// start of the program does; throws with the messages shown when it fails.
inline void PatchNewDatabase(const TestDatabase& Db)
{
    auto C = Db.Connect();
    MainConnection = C.get();
    CurrentDatabaseType = DatabaseTypeOfConnection(C.get());
    DialogRecorder Answers(6);
    int Level = -1;
    try {
        if (UpdateDatabaseStructure(nullptr, false))
            Level = GetDBPatchLevel(-1);
    } catch (...) {
        MainConnection = nullptr;
        throw;
    }
    MainConnection = nullptr;
    if (Level != ProgramPatchLevel) {
        QString Shown;
        for (const TTaskDialogRequest& R : Answers.Requests)
            Shown += "\n" + R.Instruction + ": " + R.Content;
        throw std::runtime_error(("the new database did not reach the program's patch level; messages:" + Shown)
                                     .toStdString());
    }
}

// The template of every patched test database: a new database patched to
// the program's level, once per run; each clone gets its own database_nr,
// as every new database does.
inline const TemplateRecipe& PatchedDatabaseRecipe()
{
    static const TemplateRecipe Recipe{
        QStringLiteral("patched-%1").arg(ProgramPatchLevel),
        [](const TestDatabase& Db) {
            PatchEnginePausesOff NoPauses;
            PatchNewDatabase(Db);
        },
        [](const TestDatabase& Db) {
            auto C = Db.Connect();
            C->Execute(QStringLiteral("update system set database_nr = ?"), {NewGUIDString()});
            CurrentDatabaseType = DatabaseTypeOfConnection(C.get());
        }};
    return Recipe;
}
inline const bool PatchedDatabaseRecipeListed = ListTemplate(PatchedDatabaseRecipe());

// Makes Slot a new database of Kind at the program's patch level, unless it
// holds one already: a clone of the run's patched template.
inline bool EnsurePatchedDatabase(std::unique_ptr<TestDatabase>& Slot, TestDbKind Kind)
{
    if (Slot)
        return true;
    try {
        Slot = TestDatabase::CloneOf(Kind, PatchedDatabaseRecipe());
        return true;
    } catch (const std::exception& E) {
        ADD_FAILURE() << "no patched database: " << E.what();
        return false;
    }
}

// Parameterised fixture: each test runs on SQLite and on MariaDB, on a
// database at the program's patch level (a clone of the run's patched
// template) with a connection to it as the main connection. The tests of a
// suite that run in one test program share the database of their kind, so a
// suite's SetUp clears what its tests rely on; it goes at the suite's end.
// A derived SetUp calls this one first and returns when the test was
// skipped or failed there.
class PatchedDatabaseTest : public testing::TestWithParam<TestDbKind> {
protected:
    static void TearDownTestSuite() { Databases().clear(); }
    void SetUp() override
    {
        KL_REQUIRE_DB(GetParam());
        ASSERT_TRUE(EnsurePatchedDatabase(Databases()[GetParam()], GetParam()));
        Conn = Db().Connect();
        MainConnection = Conn.get();
        CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
    }
    void TearDown() override
    {
        MainConnection = nullptr;
        CurrentDatabaseType = adtAccess;
        Conn.reset();
    }
    // The suite's database of the test's kind.
    TestDatabase& Db() { return *Databases().at(GetParam()); }

    std::unique_ptr<TADOConnection> Conn;

private:
    static std::map<TestDbKind, std::unique_ptr<TestDatabase>>& Databases()
    {
        static std::map<TestDbKind, std::unique_ptr<TestDatabase>> Map;
        return Map;
    }
};

} // namespace kl::test
