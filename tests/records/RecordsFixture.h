#pragma once
// The engine's fixture for the user windows: the dialog layer answers with
// Answer where the dialog has that button, else with its first button.
#include "timing/EngineFixture.h"

namespace kl::test {

class RecordsTest : public EngineTest {
public:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        DialogResponder = [this](TdzTaskDialog& D, const QString& Key) {
            QString Content = D.Content;
            while (Content.endsWith(QStringLiteral("\r\n")))
                Content.chop(2);
            TSeenDialog S{D.Instruction, Content, Key, {}};
            QList<int> Codes;
            for (const auto& B : D.Buttons()) {
                S.Buttons << B.Caption;
                Codes << B.Code;
            }
            Dialogs.push_back(S);
            return Codes.contains(Answer) || Codes.isEmpty() ? Answer : Codes.front();
        };
    }
};

} // namespace kl::test
