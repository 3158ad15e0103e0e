#pragma once
// Fixtures for tests of core/ and above (header only: the test programs that
// include it link kl_core).
#include "core/KLFuncsPatchlevel.h"
#include "support/BaseFixtures.h"
#include "support/TestDatabases.h"

#include "ado/ADODB.h"

#include <memory>

namespace kl::test {

// Makes Slot a new database of Kind at the program's patch level, unless it
// holds one already (patching takes seconds, so suites share one per kind).
inline bool EnsurePatchedDatabase(std::unique_ptr<TestDatabase>& Slot, TestDbKind Kind)
{
    if (Slot)
        return true;
    auto Db = std::make_unique<TestDatabase>(Kind);
    auto C = Db->Connect();
    MainConnection = C.get();
    CurrentDatabaseType = DatabaseTypeOfConnection(C.get());
    DialogRecorder Answers(6);
    const bool Ok = UpdateDatabaseStructure(nullptr, false);
    MainConnection = nullptr;
    if (Ok)
        Slot = std::move(Db);
    return Ok;
}

} // namespace kl::test
