// The texts of the records' windows shown whole at the size the windows
// first open with, in the default font and in the wider font of a Debian
// desktop (DejaVu Sans, 10 pt).
#include "trees/TreesFixture.h"
#include "support/WholeTexts.h"

#include "records/FormToDoEdit.h"

#include "core/KLSysConfiguration.h"

#include <QApplication>
#include <QFont>

#include <functional>

using namespace kl;
using namespace kl::test;

namespace {

class RecordsWholeTexts : public TreesTest {
public:
    // The application font found at the start. It is the first font tried and the one put back
    // afterwards.
    QFont Before;
    void SetUp() override
    {
        TreesTest::SetUp();
        Before = QApplication::font();
        SysConfiguration.ModuleActiveTodo = true;
    }
    void TearDown() override
    {
        // Undone here and not at the end of the test, because TearDown() also runs after a failed
        // assertion. Flag, font and responder are process-wide and would otherwise reach later
        // tests.
        SysConfiguration.ModuleActiveTodo = false;
        QApplication::setFont(Before);
        ModalFormResponder = nullptr;
        TreesTest::TearDown();
    }
};

TEST_P(RecordsWholeTexts, EveryNamedTextFitsItsControl)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    const QString Project = MakeProject({.Name = QStringLiteral("Alpha")});
    struct Case {
        const char* Window;
        const char* Text;
        std::function<void()> Open;
    };
    const Case Cases[] = {
        {"Aufgabe", "Nicht begonnen",
         [&] {
             QString Nr;
             ShowTodoEdit(nullptr, Nr, Project, QString(), QString(), QString(), klpriNormal);
         }},
    };
    // A QFont just requests a family: where DejaVu Sans is not installed, Qt draws with a
    // substitute, while family() and so the trace still give the requested name.
    QFont Debian(QStringLiteral("DejaVu Sans"));
    Debian.setPointSize(10);
    for (const QFont& Font : {Before, Debian})
        for (const Case& C : Cases) {
            SCOPED_TRACE(std::string(C.Window) + ", " + Font.family().toStdString() + " "
                         + std::to_string(Font.pointSize()));
            // Set before the window is created, so that the window is built and laid out with this
            // font.
            QApplication::setFont(Font);
            bool Opened = false;
            // Plays the user of the modal dialog: shows it, lets pending layout events run so that
            // the controls have their real sizes, looks for cut texts and answers with Cancel.
            ModalFormResponder = [&](QDialog& D) {
                Opened = true;
                D.show();
                QApplication::processEvents();
                const QStringList Faults = CutTexts(&D, QString::fromUtf8(C.Text));
                EXPECT_TRUE(Faults.isEmpty()) << Faults.join(u'\n').toStdString();
                D.hide();
                return int(mrCancel);
            };
            C.Open();
            EXPECT_TRUE(Opened);
        }
}

KL_INSTANTIATE_DB_TESTS(RecordsWholeTexts);

} // namespace
