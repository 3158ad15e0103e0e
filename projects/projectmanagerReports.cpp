// The project manager window: the reports menu with the stored report
// templates released for it (grouped by report group or not) and the
// command that starts the report generator.
#include "projects/projectmanager.h"

#include "projects/KLProjectTree.h"

#include "base/KLMenuItemExtended.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "controls/KLFuncsFRStored.h"
#include "controls/dzDialogsExt.h"
#include "core/KLDataset.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"
#include "rtl/SysUtils.h"
#include "timing/KLClasses.h"
#include "trees/dzKLPicker.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>

namespace kl {

// Calls go through this replaceable function object. The path is passed as the program with an
// empty argument list, so spaces in it are not split into arguments. The result only says whether
// the process started.
std::function<bool(const QString& Program)> StartProgramHook = [](const QString& Program) {
    return QProcess::startDetached(Program, {});
};

namespace {

const char* const AllGroupKey = "{00CD8624-43AE-4591-BEDE-216A68FC5990}";

// The generated items carry the tag -1; the window's own items have none.
bool Generated(const QAction* A) { return A->property("klTag").toInt() != 0; }

// The owner deletes the item, but the caller still has to put it into a menu. The tag set here is
// what lets the next DisplayReports run find and remove it.
TMenuItemExtended* NewItem(const QString& Caption, const QString& Key, QObject* Owner)
{
    auto* A = new TMenuItemExtended(Caption, Owner);
    A->Guid_Nr = Key;
    A->setProperty("klTag", -1);
    return A;
}

// Compares the exact text, case included, and looks at every action of the menu, not just
// generated ones.
bool HasCaption(const QMenu* M, const QString& Caption)
{
    for (const QAction* A : M->actions())
        if (A->text() == Caption)
            return true;
    return false;
}

} // namespace

// The template of a report row: a relative path that stays inside the report
// folder once links and ".." are resolved; empty for anything else.
QString StoredReportFile(const QString& FileName)
{
    const QString Relative = QString(FileName).replace(u'\\', u'/').trimmed();
    // The colon test also rejects drive forms such as "C:x", which isAbsolutePath does not treat
    // as absolute on every platform.
    if (Relative.isEmpty() || QDir::isAbsolutePath(Relative) || Relative.contains(u':'))
        return QString();
    // canonicalFilePath returns an empty string for a path that does not exist, so a missing
    // report folder rejects every template.
    const QString Root = QFileInfo(GetReportPath()).canonicalFilePath();
    if (Root.isEmpty())
        return QString();
    const QString File = QFileInfo(QDir(Root).filePath(Relative)).canonicalFilePath();
    // The appended slash keeps sibling folders out: with the root /srv/reports, "../reports2/a"
    // resolves to /srv/reports2/a, which shares the bare prefix but not "/srv/reports/".
    if (File.isEmpty() || !File.startsWith(Root + u'/') || !QFileInfo(File).isFile())
        return QString();
    return File;
}

// Rebuilds the generated entries from scratch on each call, so it can run repeatedly without
// piling up items. Without an argument it fills miReports.
void TfrmProjectmanager::DisplayReports(QMenu* MenuItem)
{
    QMenu* Menu = MenuItem ? MenuItem : miReports;
    const QList<QAction*> Items = Menu->actions();
    for (auto It = Items.crbegin(); It != Items.crend(); ++It)
        if (Generated(*It)) {
            // Removal takes effect at once, while deletion waits for the event loop, so an action
            // that is still delivering its signal stays valid. Report items inside a submenu
            // belong to it and go with it.
            Menu->removeAction(*It);
            if (QMenu* Sub = (*It)->menu())
                Sub->deleteLater();
            (*It)->deleteLater();
        }
    // With the option off, the menu keeps its own items and follows the visibility of miKLReport;
    // if that is hidden, the whole menu disappears.
    if (!SysConfiguration.ReportsShowInPM || !miKLReport->isVisible()) {
        Menu->menuAction()->setVisible(miKLReport->isVisible());
        DisplayStatus();
        return;
    }
    Menu->menuAction()->setVisible(true);
    if (!MainConnection || CurrentUserNr.isEmpty())
        return;
    const bool Grouped = SysConfiguration.ReportsGroupedMenue;
    QMenu* All = nullptr;
    // Builds a submenu plus the action that opens it, placed before SepKLReport. The key is stored
    // on the action, not on the submenu.
    auto NewGroup = [&](const QString& Caption, const QString& Key) {
        auto* G = new QMenu(Caption, Menu);
        TMenuItemExtended* A = NewItem(Caption, Key, Menu);
        A->setMenu(G);
        Menu->insertAction(SepKLReport, A);
        return G;
    };
    if (Grouped) {
        All = NewGroup(QStringLiteral("ALLE"), QString::fromLatin1(AllGroupKey));
        All->setObjectName(QStringLiteral("miReportsAlle"));
        TMenuItemExtended* Sep = NewItem(QStringLiteral("-"), QString(), Menu);
        Menu->insertAction(SepKLReport, Sep);
    }
    // Without a project list the level is 0, which leaves only reports with no security level or
    // one of at most 0.
    const int Level = GlobalProjectList ? GlobalProjectList->UserSecuritylevel : 0;
    auto Groups = DataOpenSQL(QStringLiteral("select * from reportgroups where storniert is null order by ") + SQLNameOrder("groupname"));
    for (; Groups && !Groups->Eof(); Groups->Next()) {
        const QString GroupKey = Groups->FieldByName(QStringLiteral("reportgroup_nr"))->AsString();
        QMenu* Group = Grouped ? NewGroup(Groups->FieldByName(QStringLiteral("groupname"))->AsString(), GroupKey) : nullptr;
        // Runs once per group, with the group key and level bound to the placeholders in that
        // order. A null visible flag counts as visible.
        auto Reports = DataOpenSQL(
            QStringLiteral("select r.report_nr, r.reportname, r.filename, rrg.visible, rrg.reportreportgroup_nr "
                           "from reports r, reportreportgroups rrg where r.storniert is null and rrg.storniert is null "
                           "and (rrg.visible <> 0 or rrg.visible is null) and r.report_nr = rrg.report_nr "
                           "and rrg.reportgroup_nr = ? and (securitylevel <= ? or securitylevel is null) order by ")
                + SQLNameOrder("reportname"),
            {GroupKey, Level});
        for (; Reports && !Reports->Eof(); Reports->Next()) {
            const QString File = StoredReportFile(Reports->FieldByName(QStringLiteral("filename"))->AsString());
            if (File.isEmpty())
                continue;
            // Drops any folder part and the last extension only: "Liste.A.fr3" becomes "Liste.A".
            const QString Caption = QFileInfo(Reports->FieldByName(QStringLiteral("reportname"))->AsString()).completeBaseName();
            const QString Key = Reports->FieldByName(QStringLiteral("report_nr"))->AsString();
            auto MakeItem = [&](QObject* Owner, int Image) {
                TMenuItemExtended* A = NewItem(Caption, Key, Owner);
                // The tooltip is also the data channel: miKLReportOpenClick reads the resolved
                // template path back from it, so changing this text changes which file is run.
                A->setToolTip(File);
                A->setProperty("klImageIndex", Image);
                connect(A, &QAction::triggered, this, [this, A] { miKLReportOpenClick(A); });
                return A;
            };
            if (Grouped) {
                // The group and "ALLE" get separate actions because each submenu owns its items. A
                // report in two groups appears in both, but once under "ALLE", where the first
                // caption wins.
                Group->addAction(MakeItem(Group, 65));
                if (!HasCaption(All, Caption))
                    All->addAction(MakeItem(All, 65));
            } else if (!HasCaption(Menu, Caption)) {
                Menu->insertAction(Menu->actions().value(0), MakeItem(Menu, 8));
            }
        }
        // Groups exist only in grouped mode. One whose reports were all filtered out or lacked a
        // usable file is taken out again, together with the action that opens it.
        if (Group && Group->isEmpty())
            for (QAction* A : Menu->actions())
                if (A->menu() == Group) {
                    Menu->removeAction(A);
                    A->deleteLater();
                    Group->deleteLater();
                    break;
                }
    }
    DisplayStatus();
}

void TfrmProjectmanager::miKLReportOpenClick(QAction* Item)
{
    // The user filter counts only while its panel is shown; otherwise NumberedGUID(0) is passed.
    const QString User = paFilterMitarbeiter->isVisible() ? cbFilterUser->user_nr() : NumberedGUID(0);
    // The status index is shifted by one, so the first combo entry yields -1 and the second 0.
    const int Result = RunStoredReport(this, Item->toolTip(), true, User, cbFilterClient->client_nr(),
                                       cbFilterProject->project_nr(), QString(), 0, 0, -1,
                                       cbFilterStatus->currentIndex() - 1);
    // These two results move the focus to the filter that needs a choice; any other result leaves
    // it alone.
    if (Result == srrClientMissing)
        cbFilterClient->setFocus();
    else if (Result == srrParentProjectMissing)
        cbFilterProject->setFocus();
}

void TfrmProjectmanager::miKLReportClick()
{
    const QString Program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("KLReport"));
    // The tests short-circuit, so an empty hook is never called. A missing file, an empty hook and
    // a failed start all end in the same message.
    if (!QFileInfo(Program).isExecutable() || !StartProgramHook || !StartProgramHook(Program))
        ShowError(Format(QStringLiteral("Datei nicht gefunden \"%s\""), Program), QStringLiteral("KLReport"));
}

} // namespace kl
