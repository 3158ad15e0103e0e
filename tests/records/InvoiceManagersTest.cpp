// The invoice manager, the end-of-day review and the project item selection.
#include "records/InvoiceFixture.h"

#include "projects/FormProjectItemsSelect.h"
#include "projects/FormTimestampsCheck.h"
#include "records/FormInvoiceManager.h"
#include "records/dzKLTreeInvoices.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeTimestampsExt.h"

#include "base/dzDialogHook.h"
#include "base/hhfuncs.h"
#include "controls/dzWizardHeader.h"
#include "core/KLFuncsSession.h"
#include "core/KLConfiguration.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QHeaderView>
#include <QTreeWidget>
#include <QUrl>

namespace kl::test {
namespace {

class InvoiceManagers : public InvoiceTest {
public:
    void TearDown() override
    {
        ModalFormResponder = nullptr;
        InvoiceTest::TearDown();
    }
    QString AddProjectItem(const QString& Project, const QString& Name, TDateTime Date, int Accountable = 1)
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into projectitems (projectitem_nr, project_nr, user_nr, itemdate, projectitemname, "
                            "accountable, quantity, price_accountable, price_payable, itemunit_nr, catalogitem_nr) "
                            "values (?, ?, ?, ?, ?, ?, 2, 50, 30, ?, ?)"),
             {Nr, Project, User, VarFromDateTime(Date), Name, Accountable, NumberedGUID(1), NumberedGUID(1)});
        return Nr;
    }
};

TEST_P(InvoiceManagers, ManagerListsAllClientsAndKeepsItsStateFilter)
{
    SaveNew({{Currency(10), 1, 19}});
    const QString Other = AddClient(QStringLiteral("Andere AG"), 1);
    Exec(QStringLiteral("insert into invoices (invoice_nr, client_nr, invoicenumber, total, vat, date_payed) values (?, ?, 'X-1', 5, 0, ?)"),
         {NewGUIDString(), Other, VarFromDateTime(Clock)});
    int Listed = -1;
    ModalFormResponder = [&](QDialog& D) {
        auto& F = dynamic_cast<TfrmInvoiceManager&>(D);
        Listed = F.vtvInvoices->Count();
        F.cbFilterInvoiceState->setCurrentIndex(3);
        F.ReadInvoices();
        EXPECT_EQ(F.vtvInvoices->Count(), 1);
        D.close();
        return int(mrCancel);
    };
    EXPECT_FALSE(ShowInvoiceManager(nullptr));
    EXPECT_EQ(Listed, 2);
    int Reopened = -1;
    ModalFormResponder = [&](QDialog& D) {
        Reopened = dynamic_cast<TfrmInvoiceManager&>(D).cbFilterInvoiceState->currentIndex();
        return int(mrCancel);
    };
    ShowInvoiceManager(nullptr);
    EXPECT_EQ(Reopened, 3);
}

TEST_P(InvoiceManagers, EndOfDayReviewShowsTodayAndSwitchesItselfOff)
{
    Configuration->ShowStatistikOnShutdown = true;
    ModalFormResponder = [&](QDialog& D) {
        auto& F = dynamic_cast<TfrmTimestampsCheck&>(D);
        EXPECT_EQ(F.vtvTimes->FilterUser_Nr, CurrentUserNr);
        EXPECT_EQ(F.edFilterTimesDatumVon->Date(), Date());
        EXPECT_FALSE(F.chkbxDontShow->isChecked());
        F.chkbxDontShow->setChecked(true);
        return int(mrCancel);
    };
    EXPECT_FALSE(ShowTimestampsCheck(nullptr));
    EXPECT_FALSE(Configuration->ShowStatistikOnShutdown);
    ModalFormResponder = [&](QDialog& D) {
        dynamic_cast<TfrmTimestampsCheck&>(D).chkbxDontShow->setChecked(false);
        return int(mrCancel);
    };
    ShowTimestampsCheck(nullptr);
    EXPECT_TRUE(Configuration->ShowStatistikOnShutdown);
}

TEST_P(InvoiceManagers, ProjectItemSelectionOffersOnlyOpenBillableItems)
{
    const QString Main = ClientProject(QStringLiteral("Website"));
    const QString Sub = ClientProject(QStringLiteral("Relaunch"), Main);
    const QString Elsewhere = ClientProject(QStringLiteral("Anderes"));
    const QString B = AddProjectItem(Sub, QStringLiteral("Bilder"), EncodeDate(2026, 3, 2));
    const QString A = AddProjectItem(Main, QStringLiteral("Analyse"), EncodeDate(2026, 3, 1));
    AddProjectItem(Main, QStringLiteral("Kulanz"), EncodeDate(2026, 3, 1), 0);
    AddProjectItem(Elsewhere, QStringLiteral("Fremd"), EncodeDate(2026, 3, 1));
    const QString Billed = AddProjectItem(Main, QStringLiteral("Schon berechnet"), EncodeDate(2026, 3, 1));
    Exec(QStringLiteral("insert into invoiceitems (invoiceitem_nr, invoice_nr, projectitem_nr, price, total, quantity) "
                        "values (?, ?, ?, 1, 1, 1)"),
         {NewGUIDString(), NewGUIDString(), Billed});
    QString Guids = QStringLiteral("unchanged");
    ModalFormResponder = [&](QDialog& D) {
        auto& F = dynamic_cast<TfrmProjectItemsSelect&>(D);
        EXPECT_EQ(F.CountProjectItems, 2);
        F.btnOk->click();
        return D.result();
    };
    ASSERT_TRUE(ShowProjectItemsSelect(nullptr, Client, Main, QString(), Guids, QString(), 0, 0));
    EXPECT_EQ(Guids, A + u';' + B);
    // Cancelled: the keys stay.
    ModalFormResponder = [](QDialog&) { return int(mrCancel); };
    EXPECT_FALSE(ShowProjectItemsSelect(nullptr, Client, Main, QString(), Guids, QString(), 0, 0));
    EXPECT_EQ(Guids, A + u';' + B);
}

TEST_P(InvoiceManagers, ProjectItemSelectionHasItsHeaderStripAndHelpAndKeepsItsSizeAndColumns)
{
    const QString Main = ClientProject(QStringLiteral("Website"));
    AddProjectItem(Main, QStringLiteral("Analyse"), EncodeDate(2026, 3, 1));
    QList<QUrl> Opened;
    HelpOpenURL = [&](const QUrl& U) {
        Opened << U;
        return true;
    };
    THookHelpSystem Help(QStringLiteral("none.chm"), QString(), htHHAPI);
    Help.FExternalDomain = QStringLiteral("https://handbuch.example");
    QString Guids;
    ModalFormResponder = [&](QDialog& D) {
        auto& F = dynamic_cast<TfrmProjectItemsSelect&>(D);
        EXPECT_EQ(F.dialogheader->Titel(), QStringLiteral("Offene Leistungsposten hinzufügen"));
        EXPECT_TRUE(F.btnHelp->isVisibleTo(&F));
        F.btnHelp->click();
        F.show();
        F.resize(905, 515);
        F.vtvProjectitems->header()->setSectionHidden(5, true);
        F.hide();
        return int(mrCancel);
    };
    EXPECT_FALSE(ShowProjectItemsSelect(nullptr, Client, Main, QString(), Guids, QString(), 0, 0));
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_EQ(Opened[0], QUrl(QStringLiteral("https://handbuch.example/projectitem_select.htm")));
    ModalFormResponder = [&](QDialog& D) {
        auto& F = dynamic_cast<TfrmProjectItemsSelect&>(D);
        F.show();
        EXPECT_EQ(F.size(), QSize(905, 515));
        EXPECT_TRUE(F.vtvProjectitems->header()->isSectionHidden(5));
        EXPECT_FALSE(F.vtvProjectitems->header()->isSectionHidden(4));
        F.hide();
        return int(mrCancel);
    };
    EXPECT_FALSE(ShowProjectItemsSelect(nullptr, Client, Main, QString(), Guids, QString(), 0, 0));
    EXPECT_FALSE(ReadUserParam(QStringLiteral("TreeOptions_{7B854482-142F-4D37-9F55-24ED9D299DC6}"),
                               QStringLiteral("ColVisible5"), true).toBool());
    HelpOpenURL = nullptr;
}

KL_INSTANTIATE_DB_TESTS(InvoiceManagers);

} // namespace
} // namespace kl::test
