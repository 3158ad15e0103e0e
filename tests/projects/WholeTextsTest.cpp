// The texts of the project manager and the document manager shown whole at
// the size the windows first open with, in the default font and in the wider
// font of a Debian desktop (DejaVu Sans, 10 pt).
#include "timing/StartupFixture.h"
#include "support/WholeTexts.h"

#include "projects/FormDocumentManager.h"
#include "projects/projectmanager.h"

#include "base/dzDialogHook.h"

#include <QApplication>
#include <QFont>

#include <functional>

using namespace kl;
using namespace kl::test;

namespace {

class ProjectsWholeTexts : public StartupTest {
public:
    QFont Before;
    void SetUp() override
    {
        StartupTest::SetUp();
        Before = QApplication::font();
    }
    void TearDown() override
    {
        ModalFormResponder = nullptr;
        QApplication::setFont(Before);
        StartupTest::TearDown();
    }
    // A document of Type filed in a folder of its own for Project's client.
    void Document(int Type, const QString& Project)
    {
        const QString Client = NewGUIDString(), Folder = NewGUIDString(), Nr = NewGUIDString();
        Exec(QStringLiteral("insert into clients (client_nr, clientname, clientid, active) values (?, 'Weiß', 1, 1)"), {Client});
        Exec(QStringLiteral("update projects set client_nr = ? where project_nr = ?"), {Client, Project});
        Exec(QStringLiteral("insert into documentfolders (documentfolder_nr, foldername) values (?, 'Verträge')"), {Folder});
        Exec(QStringLiteral("insert into documents (document_nr, title, documentfolder_nr, type, filename, filesize, state, "
                            "documentnumber, securitylevel) values (?, 'Vertrag', ?, ?, 'vertrag.pdf', 10, 0, 7, 0)"),
             {Nr, Folder, Type});
        Exec(QStringLiteral("insert into documentprojects (documentproject_nr, project_nr, document_nr, client_nr) "
                            "values (?, ?, ?, ?)"),
             {NewGUIDString(), Project, Nr, Client});
    }
};

TEST_P(ProjectsWholeTexts, EveryNamedTextFitsItsControl)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    MakeUser({}, true, true);
    const QString Project = MakeProject(QStringLiteral("Alpha"));
    Document(1, Project);
    // The project manager is made at the start, in the font the desktop has then.
    QFont Debian(QStringLiteral("DejaVu Sans"));
    Debian.setPointSize(10);
    QApplication::setFont(Debian);
    ASSERT_TRUE(Start());
    auto* PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
    ASSERT_TRUE(PM);
    PM->CheckRights();

    // Each case opens its window, hands it to Check and closes it again.
    using TCheck = std::function<void(QWidget*)>;
    struct Case {
        const char* Window;
        const char* Text;
        std::function<void(const TCheck&)> Open;
    };
    const auto Modal = [](const std::function<void()>& Show) {
        return [Show](const TCheck& Check) {
            ModalFormResponder = [&](QDialog& D) {
                D.show();
                QApplication::processEvents();
                Check(&D);
                D.hide();
                return int(mrCancel);
            };
            Show();
            ModalFormResponder = nullptr;
        };
    };
    const Case Cases[] = {
        {"Projektmanager", "Stunden",
         [&](const TCheck& Check) {
             PM->show();
             PM->TimerShowTimer();
             QApplication::processEvents();
             Check(PM);
             PM->hide();
         }},
        {"Dokumentenverwaltung", "Datensafe nicht edit.", Modal([] { ShowDocumentManager(nullptr); })},
    };
    for (const QFont& Font : {Debian, Before})
        for (const Case& C : Cases) {
            SCOPED_TRACE(std::string(C.Window) + ", " + Font.family().toStdString() + " "
                         + std::to_string(Font.pointSize()));
            QApplication::setFont(Font);
            bool Checked = false;
            C.Open([&](QWidget* W) {
                Checked = true;
                const QStringList Faults = CutTexts(W, QString::fromUtf8(C.Text));
                EXPECT_TRUE(Faults.isEmpty()) << Faults.join(u'\n').toStdString();
            });
            EXPECT_TRUE(Checked);
        }
}

KL_INSTANTIATE_DB_TESTS(ProjectsWholeTexts);

} // namespace
