// The side panes of the project manager: the conditions each pane's tree
// takes before it reads (the selected project or client, the filters, the
// user whose rows it shows) and the captions that say so. Every value
// reaches the trees as a bound filter.
#include "projects/projectmanager.h"

#include "projects/KLProjectRights.h"
#include "projects/KLProjectTree.h"

#include "timing/KLClasses.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreesExt.h" // TdzKLTreeHistoryExt
#include "trees/dzKLTreeTimestampsExt.h"
#include "trees/dzKLTreeTodoExt.h"

#include "base/dzFuncs.h"
#include "controls/dzKLHeaderPanel.h"
#include "controls/dzKLSQLComboBox.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>

namespace kl {

namespace {

const char* const AufgabenAndererSehen = "{FF458781-83B3-48EB-9E93-B6057BE6A808}";

bool Right(const char* Guid) { return HasRight(QString::fromLatin1(Guid)); }

} // namespace

QString TfrmProjectmanager::PaneContext(bool AllProjects) const
{
    if (AllProjects)
        return QStringLiteral("Alle Projekte");
    const TProjectList* PL = GlobalProjectList;
    if (!PL)
        return QString();
    if (const TProject* P = PL->SelectedProject) {
        QString Text;
        FormatProjectCaption(P->Clientname, P->MainProjectname(), P->Projectname(), Text, P->Clientnumber, P->Projectnumber);
        return Text;
    }
    return PL->SelectedClient() ? PL->SelectedClient()->clientname : QString();
}

QString TfrmProjectmanager::PaneCaption(const QString& Name, bool AllProjects, const QString& FilterUser) const
{
    QString Caption = QStringLiteral("<B>") + Name + QStringLiteral("</B>");
    if (const QString Context = PaneContext(AllProjects); !Context.isEmpty())
        Caption += QStringLiteral(" - ") + Context;
    Caption += QStringLiteral(" [") + (FilterUser.isEmpty() ? QStringLiteral("Alle Mitarbeiter") : GetUserCaption(FilterUser, false))
        + QStringLiteral("]");
    return Caption;
}

void TfrmProjectmanager::ConnectSidePanes()
{
    // The type filter lists the types in use; "<> 0" and "and" get their blank.
    cbFilterProjektTyp->SetSQLText(QStringLiteral("select projecttype_nr,icon,typename \r\nfrom projecttypes \r\nwhere storniert is null and active <> 0 \r\n"
                                                  "and (projecttype_nr in (select projecttype_nr from projects where storniert is null))\r\norder by typename"));
    cbFilterProjektTyp->DisplayFieldname = QStringLiteral("typename");
    vtvTodos->OnBeforeRead = [this](QObject*) { vtvTodosBeforeRead(); };
    vtvHistory->OnBeforeRead = [this](QObject*) { vtvHistoryBeforeRead(); };
    vtvTimes->OnBeforeRead = [this](QObject*) { vtvTimesBeforeRead(); };
}

void TfrmProjectmanager::vtvTodosBeforeRead()
{
    const TProjectList* PL = GlobalProjectList;
    vtvTodos->SetMasterClient_Nr(QString());
    vtvTodos->SetMasterProject_Nr(QString());
    const unsigned Archived = 1u << kloeShowArchivedProjectsOnly;
    vtvTodos->OptionsExt = cbFilterStatus->currentIndex() == 8 ? vtvTodos->OptionsExt | Archived : vtvTodos->OptionsExt & ~Archived;
    QString User = CurrentUserNr;
    if (Right(AufgabenAndererSehen)) {
        if (!SelectedUser_Nr.isEmpty())
            User = SelectedUser_Nr;
        else if (!cbFilterUser->user_nr().isEmpty())
            User = cbFilterUser->user_nr();
        else if (miPAB->isChecked())
            User.clear();
    }
    vtvTodos->FilterUser_Nr = User;
    const bool All = chkbxAlleProjekteTodos->isChecked();
    vtvTodos->SetDisplayDataWithoutMaster(All);
    if (!All && PL) {
        vtvTodos->SetMasterClient_Nr(!cbFilterClient->client_nr().isEmpty() ? cbFilterClient->client_nr()
                                     : PL->SelectedClient()                 ? PL->SelectedClient()->client_nr
                                                                            : QString());
        vtvTodos->SetMasterProject_Nr(PL->SelectedProject ? PL->SelectedProject->Project_Nr : cbFilterProject->project_nr());
    }
    paTodos->SetCaption(DoubleAmpersands(PaneCaption(QStringLiteral("Aufgaben"), All, User)));
}

void TfrmProjectmanager::vtvHistoryBeforeRead()
{
    const TProjectList* PL = GlobalProjectList;
    vtvHistory->SetMasterClient_Nr(QString());
    vtvHistory->SetMasterProject_Nr(QString());
    vtvHistory->FilterUser_Nr = miPAB->isChecked() ? cbFilterUser->user_nr() : CurrentUserNr;
    const unsigned Archived = 1u << klhtShowArchivedProjectsOnly;
    vtvHistory->OptionsExt = cbFilterStatus->currentIndex() == 8 ? vtvHistory->OptionsExt | Archived : vtvHistory->OptionsExt & ~Archived;
    const bool All = chkbxAlleProjekte->isChecked();
    vtvHistory->SetDisplayDataWithoutMaster(All);
    if (!All && PL) {
        vtvHistory->SetMasterClient_Nr(!cbFilterClient->client_nr().isEmpty() ? cbFilterClient->client_nr()
                                       : PL->SelectedClient()                 ? PL->SelectedClient()->client_nr
                                                                              : QString());
        vtvHistory->SetMasterProject_Nr(!cbFilterProject->project_nr().isEmpty() ? cbFilterProject->project_nr()
                                        : PL->SelectedProject                    ? PL->SelectedProject->Project_Nr
                                                                                 : QString());
    }
    QString Caption = QStringLiteral("<B>") + QStringLiteral("Tätigkeitshistorie") + QStringLiteral("</B>");
    if (PL && !All) {
        if (const TProject* P = PL->SelectedProject) {
            const QString Main = P->MainProjectname().isEmpty() ? P->Projectname() : P->MainProjectname();
            Caption += QStringLiteral(" - ") + (P->Clientname.isEmpty() ? QString() : P->Clientname + QStringLiteral(" » ")) + Main;
        } else if (PL->SelectedClient()) {
            Caption += QStringLiteral(" - ") + PL->SelectedClient()->clientname;
        }
    }
    paHistory->SetCaption(DoubleAmpersands(Caption));
}

void TfrmProjectmanager::vtvTimesBeforeRead()
{
    const TProjectList* PL = GlobalProjectList;
    const bool Others = Right(rights::ZeitenAndererSehen) || Right(rights::ZeitstempelAndererAendern);
    QString User = CurrentUserNr;
    if (Others) {
        if (!SelectedUser_Nr.isEmpty())
            User = SelectedUser_Nr;
        else if (miPAB->isChecked())
            User = cbFilterUser->user_nr();
    }
    vtvTimes->FilterUser_Nr = User;
    const unsigned Archived = 1u << kltsShowArchivedProjectsOnly;
    vtvTimes->OptionsExt = cbFilterStatus->currentIndex() == 8 ? vtvTimes->OptionsExt | Archived : vtvTimes->OptionsExt & ~Archived;
    vtvTimes->FilterProjecttype_Nr = cbFilterProjektTyp->GUID_Nr();
    vtvTimes->SetMasterProject_Nr(QString());
    vtvTimes->SetMasterParent_Project_Nr(QString());
    vtvTimes->SetMasterClient_Nr(QString());
    const bool All = chkbxAlleProjekteTimes->isChecked();
    vtvTimes->SetDisplayDataWithoutMaster(All);
    if (!All && PL) {
        if (PL->SelectedClient())
            vtvTimes->SetMasterClient_Nr(PL->SelectedClient()->client_nr);
        if (const TProject* P = PL->SelectedProject) {
            if (P->IsMainproject())
                vtvTimes->SetMasterParent_Project_Nr(P->Project_Nr);
            else
                vtvTimes->SetMasterProject_Nr(P->Project_Nr);
        }
    }
    QString Caption = PaneCaption(QStringLiteral("Zeitstempel"), All, User);
    const QString DateText = vtvTimes->FilterDateText();
    const QString StatusText = vtvTimes->FilterStatusText();
    if (!DateText.isEmpty() || !StatusText.isEmpty())
        Caption += QStringLiteral(" ");
    if (!DateText.isEmpty())
        Caption += QStringLiteral("<FONT size=\"7\" color=\"#000090\">[") + DateText + QStringLiteral("]</FONT>");
    if (!StatusText.isEmpty())
        Caption += QStringLiteral("<FONT size=\"7\" color=\"#FF5050\">[") + StatusText + QStringLiteral("]</FONT>");
    paTimes->SetCaption(DoubleAmpersands(Caption));
}

} // namespace kl
