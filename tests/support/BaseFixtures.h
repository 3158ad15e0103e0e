#pragma once
// Small fixtures for tests of base/ and the folders above it (header only:
// the test programs that include it link kl_base).
#include "base/dzDb.h"
#include "base/dzDialogHook.h"

#include <vector>

namespace kl::test {

// Answers every message of the units below the dialog layer with Answer
// and keeps the requests.
class DialogRecorder {
public:
    explicit DialogRecorder(int Answer = 1) : FPrevious(TaskDialogHandler)
    {
        TaskDialogHandler = [this, Answer](const TTaskDialogRequest& R) {
            Requests.push_back(R);
            return Answer;
        };
    }
    // Recorders nest: the one outside answers again afterwards.
    ~DialogRecorder() { TaskDialogHandler = FPrevious; }
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;
    std::vector<TTaskDialogRequest> Requests;

private:
    TTaskDialogHandler FPrevious;
};

// Sets CurrentDatabaseType for one scope.
class DialectScope {
public:
    explicit DialectScope(TADODatabaseType T) : FSaved(CurrentDatabaseType) { CurrentDatabaseType = T; }
    ~DialectScope() { CurrentDatabaseType = FSaved; }
    DialectScope(const DialectScope&) = delete;
    DialectScope& operator=(const DialectScope&) = delete;
private:
    TADODatabaseType FSaved;
};

} // namespace kl::test
