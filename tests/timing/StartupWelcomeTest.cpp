// The welcome window at the program start: its close box ends the start
// before connecting, "Weiter >" goes on, the demo option asks for the demo
// database.
#include "StartupFixture.h"

#include "timing/FormMain.h"

#include "core/KLFuncsConfig.h"

#include <QPushButton>

using namespace kl;
using namespace kl::test;

namespace {

class StartupWelcomeTest : public StartupTest {};

} // namespace

TEST_P(StartupWelcomeTest, TheCloseBoxEndsTheStartAndWeiterGoesOn)
{
    MakeUser();
    struct Case { const char* Name; std::function<void(QDialog&)> Act; bool Ends; };
    const Case Cases[] = {
        {"close box", [](QDialog& F) { F.close(); }, true},
        {"Weiter", [](QDialog& F) { F.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click(); }, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        WriteGlobalParam(QStringLiteral("General"), QStringLiteral("ShowWelcome"), true);
        Terminated = 0;
        Forms.clear();
        CurrentUserNr.clear();
        FormAnswer = [&C](QDialog& F) {
            if (F.objectName() == QLatin1String("frmWelcome"))
                C.Act(F);
            return F.result();
        };
        Main = std::make_unique<TfrmMainKL>(QStringList{QStringLiteral("kelvo")});
        Main->StartupTimerTimer();
        ASSERT_FALSE(Forms.isEmpty());
        EXPECT_EQ(Forms.front(), QStringLiteral("frmWelcome"));
        EXPECT_EQ(Terminated > 0, C.Ends);
        EXPECT_EQ(CurrentUserNr.isEmpty(), C.Ends) << "logged in only when the start went on";
        EXPECT_EQ(LoginShown, 0);
        // The box started ticked ("nicht wieder anzeigen"): the next start shows none.
        EXPECT_FALSE(ReadGlobalParam(QStringLiteral("General"), QStringLiteral("ShowWelcome"), true).toBool());
        Main.reset();
    }
}

KL_INSTANTIATE_DB_TESTS(StartupWelcomeTest);
