// The list pages of the project properties through the real dialog layer:
// removing staff with its questions, notification recipients, the times of
// a main project's family, and invoicing only for a real client.
#include "timing/StartupFixture.h"

#include "projects/FormProjectinfo.h"
#include "projects/KLRadioGroup.h"

#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeTimestampsExt.h"
#include "trees/dzKLTreeUsers.h"
#include "trees/dzKLTreesExt.h"
#include "controls/dzMRUComboBox.h"
#include "core/KLSysConfiguration.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QItemSelectionModel>
#include <QTabWidget>

using namespace kl;
using namespace kl::test;

namespace {

class ProjectInfoListsTest : public StartupTest {
public:
    // The keys the user picker selects (all it offers when empty).
    QStringList Pick;

    void StartAdmin()
    {
        MakeUser({}, true, true);
        ASSERT_TRUE(Start());
    }
    bool Run(const QString& Project, const std::function<int(TfrmProjectInfo&)>& Act, int Page = -1)
    {
        FormAnswer = [&](QDialog& F) {
            if (auto* D = dynamic_cast<TfrmProjectInfo*>(&F))
                return Act(*D);
            auto* Tree = F.findChild<TdzKLTreeUsers*>(QStringLiteral("tvUsers"));
            if (!Tree)
                return int(QDialog::Rejected);
            Tree->ForEachNode([&](const QModelIndex& I) {
                if (Pick.contains(Tree->NodeKey(I)))
                    Tree->selectionModel()->select(I, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            });
            return int(mrOk);
        };
        return ShowProjectInfo(nullptr, Project, false, Page);
    }
    QString Person(const QString& Shortcut, const QString& Email = {})
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into users (user_nr, shortcut, firstname, lastname, active, admin, securitylevel, email) values (?, ?, 'M', ?, 1, 0, 2, ?)"),
             {Nr, Shortcut, Shortcut, Email.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(Email)});
        return Nr;
    }
    void Assign(const QString& Project, const QString& Person)
    {
        Exec(QStringLiteral("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded, menuitem, shortcut) values (?, ?, ?, 0, 1, 0)"),
             {NewGUIDString(), Project, Person});
    }
    int Live(const QString& Project, const QString& Person)
    {
        return Int(QStringLiteral("select count(*) from userprojects where project_nr = ? and user_nr = ? and storniert is null"), {Project, Person});
    }
};

} // namespace

TEST_P(ProjectInfoListsTest, RemovingOneselfAndTheResponsiblePersonAsksForEachAndNoKeepsThatPerson)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Team"));
    const QString Boss = Person(QStringLiteral("BOSS"));
    const QString Helper = Person(QStringLiteral("HELP"));
    Exec(QStringLiteral("update projects set teamproject = 1, user_nr = ? where project_nr = ?"), {Boss, P});
    Assign(P, Boss);
    Assign(P, Helper);
    Answer = [](const TShown& S) { return S.Content.startsWith(QStringLiteral("Der Mitarbeiter")) ? 7 : 0; };
    EXPECT_FALSE(Run(P, [&](TfrmProjectInfo& D) {
        D.pc->setCurrentWidget(D.tsUsers);
        D.RefreshActiveTab();
        D.vtvUsers->selectAll();
        D.UpdateControls();
        EXPECT_EQ(D.SelectedUsers().size(), 3);
        EXPECT_TRUE(D.acUsersRemove->isEnabled());
        D.acUsersRemove->trigger();
        return int(QDialog::Rejected);
    }, 1));
    QStringList Asked;
    for (const TShown& S : Shown)
        Asked << S.Content.left(24);
    ASSERT_EQ(Shown.size(), 3u) << Asked.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Shown[0].Content, QStringLiteral("Wollen Sie die 3 Mitarbeiter wirklich aus dem Projekt entfernen?"));
    EXPECT_EQ(Shown[0].DontShowKey, QStringLiteral("{9DE1FAFF-7BAD-4AFB-9FAD-4348944B9C5D}"));
    for (const TShown& S : Shown)
        EXPECT_EQ(S.Instruction, QStringLiteral("Mitarbeiterzuordnung löschen"));
    EXPECT_EQ(Live(P, Boss), 1) << "No keeps the responsible person";
    EXPECT_EQ(Live(P, Helper), 0);
    EXPECT_EQ(Live(P, User), 0) << "Yes removes oneself";
}

TEST_P(ProjectInfoListsTest, RecipientsAddedTwiceAreNotDuplicatedWhateverTheirCase)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Mails"));
    const QString A = Person(QStringLiteral("ANNA"), QStringLiteral("anna@firma.de"));
    const QString B = Person(QStringLiteral("BERT"), QStringLiteral(" bert@firma.de "));
    const QString None = Person(QStringLiteral("OHNE"));
    Pick = {A, B, None};
    EXPECT_FALSE(Run(P, [&](TfrmProjectInfo& D) {
        D.chkbxNotifyProgress->setChecked(true);
        D.UpdateControls();
        EXPECT_TRUE(D.btnAddUser2->isEnabled());
        EXPECT_FALSE(D.btnAddUser3->isEnabled());
        D.cbNotifyEmail1->setEditText(QStringLiteral("ANNA@Firma.de"));
        D.btnAddUser2->click();
        EXPECT_EQ(D.cbNotifyEmail1->currentText(), QStringLiteral("ANNA@Firma.de ; bert@firma.de"));
        D.btnAddUser2->click();
        EXPECT_EQ(D.cbNotifyEmail1->currentText(), QStringLiteral("ANNA@Firma.de ; bert@firma.de"));
        D.cbNotifyEmail2->setEditText(QString());
        D.AddNotifyRecipients(D.cbNotifyEmail2);
        // In the picker's order, each address once.
        QStringList Both = D.cbNotifyEmail2->currentText().split(QStringLiteral(" ; "));
        Both.sort();
        EXPECT_EQ(Both, (QStringList{QStringLiteral("anna@firma.de"), QStringLiteral("bert@firma.de")}));
        return int(QDialog::Rejected);
    }));
    int NoAddress = 0;
    for (const TShown& S : Shown)
        if (S.Content == QStringLiteral("Mitarbeiter \"OHNE\" hat keine E-Mailadresse"))
            ++NoAddress;
    EXPECT_EQ(NoAddress, 3);
}

TEST_P(ProjectInfoListsTest, AMainProjectsTimesPageShowsTheStampsOfItsWholeFamily)
{
    StartAdmin();
    const QString M = MakeProject(QStringLiteral("Haupt"));
    const QString S = MakeProject(QStringLiteral("Unter"));
    const QString Single = MakeProject(QStringLiteral("Allein"));
    Exec(QStringLiteral("update projects set parent_project_nr = ?, subprojectorder = 1 where project_nr = ?"), {M, S});
    QStringList Stamps;
    for (const QString& Pr : {M, S, Single}) {
        Stamps << NewGUIDString();
        Exec(QStringLiteral("insert into times (times_nr, project_nr, user_nr, fromtime, tilltime, minutesneeded, manualentry, state) values (?, ?, ?, ")
                 + SQLDateTime(EncodeDateTime(2026, 6, 10, 8, 0, 0, 0)) + QStringLiteral(", ") + SQLDateTime(EncodeDateTime(2026, 6, 10, 9, 0, 0, 0))
                 + QStringLiteral(", 60, 0, 0)"),
             {Stamps.back(), Pr, User});
    }
    const auto Shows = [&](TfrmProjectInfo& D) {
        D.pc->setCurrentWidget(D.tsTimes);
        D.RefreshActiveTab();
        QList<bool> L;
        for (const QString& T : Stamps)
            L << D.vtvTimes->FindNode(T).isValid();
        return L;
    };
    EXPECT_FALSE(Run(M, [&](TfrmProjectInfo& D) {
        EXPECT_EQ(Shows(D), (QList<bool>{true, true, false}));
        EXPECT_EQ(D.vtvTimes->MasterParent_Project_Nr(), M);
        return int(QDialog::Rejected);
    }));
    EXPECT_FALSE(Run(S, [&](TfrmProjectInfo& D) {
        EXPECT_EQ(Shows(D), (QList<bool>{false, true, false}));
        EXPECT_EQ(D.vtvTimes->MasterProject_Nr(), S);
        return int(QDialog::Rejected);
    }));
}

TEST_P(ProjectInfoListsTest, InvoicingTheItemsIsOfferedForARealClientOnly)
{
    StartAdmin();
    const bool Saved = SysConfiguration.ModuleActiveInvoice;
    SysConfiguration.ModuleActiveInvoice = true;
    const QString Client = NewGUIDString();
    Exec(QStringLiteral("insert into clients (client_nr, clientname, active) values (?, 'Kunde', 1)"), {Client});
    const QString Pseudo = MakeProject(QStringLiteral("Ohne Kunde"));
    const QString Real = MakeProject(QStringLiteral("Mit Kunde"));
    Exec(QStringLiteral("update projects set client_nr = ? where project_nr = ?"), {Client, Real});
    const auto Offered = [&](const QString& P) {
        bool Visible = false;
        Run(P, [&](TfrmProjectInfo& D) {
            D.UpdateControls();
            Visible = D.acProjectItemsInvoice->isVisible();
            return int(QDialog::Rejected);
        });
        return Visible;
    };
    EXPECT_FALSE(Offered(Pseudo));
    EXPECT_TRUE(Offered(Real));
    SysConfiguration.ModuleActiveInvoice = false;
    EXPECT_FALSE(Offered(Real));
    SysConfiguration.ModuleActiveInvoice = Saved;
}

KL_INSTANTIATE_DB_TESTS(ProjectInfoListsTest);
