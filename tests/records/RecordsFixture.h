#pragma once
// The engine's fixture for the user windows: the dialog layer answers with
// Answer where the dialog has that button, else with its first button.
#include "timing/EngineFixture.h"

#include <QDialog>
#include <QLineEdit>

#include <vector>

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
    // Every input box gets Text; the length each one takes goes to Offered.
    static void AnswerInputs(const QString& Text, std::vector<int>& Offered)
    {
        ModalFormResponder = [Text, &Offered](QDialog& D) {
            auto* E = D.findChild<QLineEdit*>(QStringLiteral("edValue"));
            if (!E)
                return int(mrCancel);
            Offered.push_back(E->maxLength());
            E->setText(Text);
            D.accept();
            return int(mrOk);
        };
    }
};

} // namespace kl::test
