/*
 * Adds working controls to the module, report, backup and web server pages of a settings dialog
 * and carries out what they trigger. The constructor finds each page by object name and builds
 * onto it; a page that is absent is skipped, and later methods test the controls they use.
 * ShowPage then fills the module list at once and the report tree after a short timer. A module
 * toggle goes straight into SysConfiguration and a report toggle into the database, while Save
 * ends with WriteConfig. UpdateControls works out texts, visibility and enabled states again after
 * changes, and the shared noevents flag keeps handlers quiet while code changes the lists itself.
 */
#include "reports/configActions.h"
#include "reports/configData.h"   // ConfigPageLayout

#include "controls/KLFuncsFRStored.h"
#include "controls/KLFuncsWindows.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzHint.h"
#include "controls/dzListView.h"
#include "core/DATAMOD.h"
#include "core/KLClassesREST.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncs.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsPatchlevel.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"
#include "base/dzDb.h"
#include "base/dzFiles.h"
#include "base/dzShell.h"
#include "base/dzSystemInfo.h"
#include "base/hhfuncs.h"
#include "ado/ADODB.h"
#include "rtl/SysUtils.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace kl {

namespace {

// The right UpdateControls asks for before it offers the KLReport menu entry; U3 or portable mode
// stands in for it.
const QString rPrintTemplates = QStringLiteral("{606FFA9D-525A-4CDD-BC11-E5B954DD1629}");
// Shown both when no next backup is planned and when none has been made yet.
const QString sNone = QStringLiteral("keins");
const QString sBackupHeading = QStringLiteral("Datensicherung anlegen");
const QString sTestHeading = QStringLiteral("Verbindungstest");

// Item data of the report tree.
enum TReportRole { rrType = Qt::UserRole, rrKey, rrFile, rrLink };

// The module switches by the ids of the module list.
bool TSysConfiguration::* const ModuleSwitches[8] = {
    &TSysConfiguration::ModuleActiveTodo,      &TSysConfiguration::ModuleActiveClients,
    &TSysConfiguration::ModuleActiveHistory,   &TSysConfiguration::ModuleActiveDMS,
    &TSysConfiguration::ModuleActiveSync,      &TSysConfiguration::ModuleActiveReporting,
    &TSysConfiguration::ModuleActiveInvoice,   &TSysConfiguration::ModuleActiveProjectItems};

// The object name matters as much as the caption: findChild, and so Find, can reach the button by
// it afterwards. Parent owns the button, so callers keep a plain pointer and must not delete it.
QPushButton* NamedButton(QWidget* Parent, const char* Name, const QString& Caption, const QString& Hint = {})
{
    auto* B = new QPushButton(Caption, Parent);
    B->setObjectName(QLatin1String(Name));
    if (!Hint.isEmpty())
        B->setToolTip(Hint);
    return B;
}

// Starts without text; the backup labels made here get theirs from UpdateControls.
QLabel* NamedLabel(QWidget* Parent, const char* Name)
{
    auto* L = new QLabel(Parent);
    L->setObjectName(QLatin1String(Name));
    return L;
}

// A report file name from the database, used only as a plain name inside
// the report folder.
bool PlainFileName(const QString& Name)
{
    // Both kinds of slash are refused, so "sub/a.frx" and "..\a.frx" fail while "a.frx" passes.
    // Whether the file exists is a separate question, which FillReportTree asks next.
    return !Name.isEmpty() && Name != QLatin1String(".") && Name != QLatin1String("..")
           && !Name.contains(u'/') && !Name.contains(u'\\') && !Name.contains(QChar(0));
}

} // namespace

// Gives the day the next automatic backup is due, or "keins" when the automatic is off. The time
// of day is cut off on both sides, so only whole days count.
QString NextBackupText(bool AutoBackup, TDateTime LastBackup, int Days, TDateTime Today)
{
    if (!AutoBackup)
        return sNone;
    // An overdue backup is due today, not on a day gone by. With a last backup at 45000.6 and 7
    // days, the result is 45007 while today is 45003, but 45010 once today is 45010. A last backup
    // of 0 also ends up as today.
    const TDateTime Next = qMax(double(int(Today)), double(int(LastBackup)) + Days);
    return DateToStr(Next);
}

QString LastBackupText(TDateTime LastBackup)
{
    // Zero means that no backup has been recorded. Otherwise the fraction, which is the time of
    // day, is dropped before formatting.
    return LastBackup == 0 ? sNone : DateToStr(int(LastBackup));
}

// ============================================================ set-up

TConfigActions::TConfigActions(QWidget* Dialog) : QObject(Dialog), FDialog(Dialog)
{
    // Held as a callable so that the way of starting can be swapped; StartKLReport also copes with
    // an empty one. A detached process goes on running after this program ends.
    StartProgram = [](const QString& Program) { return QProcess::startDetached(Program, {}); };
    // Pages must already exist in the dialog at this point, since they are looked up once here and
    // not again.
    auto Page = [Dialog](const char* Name) { return Dialog->findChild<QWidget*>(QLatin1String(Name)); };
    if (QWidget* P = Page("tsZusatzmodule"))
        BuildModules(P);
    if (QWidget* P = Page("tsReporting"))
        BuildReports(P);
    if (QWidget* P = Page("tsBackup"))
        BuildBackup(P);
    if (QWidget* P = Page("tsSystemWebserver"))
        BuildWebserver(P);
    if (QWidget* P = Page("tsSystemMisc")) {
        // No U3 drives on this system: the move buttons are never shown.
        btnCopyToU3 = NamedButton(P, "btnCopyToU3", QStringLiteral("Umzug auf U3-Stick"));
        btnCopyFromU3 = NamedButton(P, "btnCopyFromU3", QStringLiteral("Umzug von U3 auf Desktopdatenbank"));
        btnCopyToU3->hide();
        btnCopyFromU3->hide();
    }
    // These switches decide the next backup text and the state of the backup controls, so a click
    // takes effect before anything is saved. A name that isn't found, or isn't a button, is passed
    // over.
    for (const char* Name : {"chkbxAutobackup", "rbBackupEigeneDateien", "rbBackupOrdner", "rbBackupU3Stick",
                             "chkbxBackupRechner"})
        if (auto* B = qobject_cast<QAbstractButton*>(Find(Name)))
            connect(B, &QAbstractButton::toggled, this, [this] { UpdateControls(); });
    // The next backup date follows the spin box while the user is still changing it.
    if (auto* Days = qobject_cast<QSpinBox*>(Find("edBackupTage")))
        connect(Days, &QSpinBox::valueChanged, this, [this] { UpdateControls(); });
}

TConfigActions::~TConfigActions() = default;

// Searches the whole dialog, nested children included, and gives null when no widget has the name.
// Callers have to check for that.
QWidget* TConfigActions::Find(const char* Name) const
{
    return FDialog->findChild<QWidget*>(QLatin1String(Name));
}

// Reads what the user sees in a control of whatever kind, without the caller knowing its class. A
// missing control gives an empty string, the same as an empty field.
QString TConfigActions::Text(const char* Name) const
{
    QWidget* W = Find(Name);
    if (!W)
        return {};
    if (auto* E = qobject_cast<QLineEdit*>(W))
        return E->text();
    // Covers widgets other than line edits that have a text property. The value property is the
    // last resort, for example for a slider, which has no text.
    const QVariant T = W->property("text");
    if (T.isValid())
        return T.toString();
    return W->property("value").toString();
}

// A missing control counts as not checked, so an option that isn't on the dialog acts as switched
// off.
bool TConfigActions::Checked(const char* Name) const
{
    auto* B = qobject_cast<QAbstractButton*>(Find(Name));
    return B && B->isChecked();
}

void TConfigActions::BuildModules(QWidget* Page)
{
    QVBoxLayout* L = ConfigPageLayout(Page);
    auto* Box = new QGroupBox(QStringLiteral("Verfügbare Module"), Page);
    auto* BL = new QVBoxLayout(Box);
    lvZusatz = new TdzListView(Box);
    lvZusatz->setObjectName(QStringLiteral("lvZusatz"));
    lvZusatz->AddColumn(QStringLiteral("Modul"), 260);
    BL->addWidget(lvZusatz, 1);
    L->addWidget(Box, 1);
    auto* Desc = new QGroupBox(QStringLiteral("Beschreibung"), Page);
    auto* DL = new QVBoxLayout(Desc);
    memZusatz = new QPlainTextEdit(Desc);
    memZusatz->setObjectName(QStringLiteral("memZusatz"));
    memZusatz->setReadOnly(true);
    memZusatz->document()->setDocumentMargin(8);
    DL->addWidget(memZusatz);
    L->addWidget(Desc);
    // OnToggle reports the check boxes, while currentItemChanged below reports moving through the
    // list. The second is held back by noevents, because Load and ModuleToggled change the current
    // row themselves and then refresh the description once.
    lvZusatz->OnToggle = [this](TdzListView*, TListItem* Item) { ModuleToggled(Item); };
    connect(lvZusatz, &QTreeWidget::currentItemChanged, this, [this] {
        if (!noevents)
            ShowModuleDescription();
    });
}

void TConfigActions::BuildReports(QWidget* Page)
{
    QVBoxLayout* L = ConfigPageLayout(Page);
    auto* Box = new QGroupBox(QStringLiteral("Externe Reports"), Page);
    auto* BL = new QVBoxLayout(Box);
    tvReports = new QTreeWidget(Box);
    tvReports->setObjectName(QStringLiteral("tvReports"));
    tvReports->setHeaderHidden(true);
    BL->addWidget(tvReports, 1);
    L->addWidget(Box, 1);
    pmReports = new QMenu(tvReports);
    pmReports->setObjectName(QStringLiteral("pmReports"));
    actShowReport = pmReports->addAction(QStringLiteral("Anzeigen"));
    actShowReport->setObjectName(QStringLiteral("actShowReport"));
    actSeparator = pmReports->addSeparator();
    actStartKLReport = pmReports->addAction(QStringLiteral("KLReport starten"));
    actStartKLReport->setObjectName(QStringLiteral("actStartKLReport"));
    tvReports->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right click does not by itself promise that the node under it is current. It is made
    // current first, because UpdateControls enables the show entry by the current item; the menu
    // may only pop up after that. A click on empty space keeps the former item.
    connect(tvReports, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        // The node under the pointer first.
        if (QTreeWidgetItem* I = tvReports->itemAt(P))
            tvReports->setCurrentItem(I);
        UpdateControls();
        pmReports->popup(tvReports->viewport()->mapToGlobal(P));
    });
    connect(actShowReport, &QAction::triggered, this, [this] { ShowSelectedReport(); });
    connect(actStartKLReport, &QAction::triggered, this, [this] { StartKLReport(); });
    connect(tvReports, &QTreeWidget::itemDoubleClicked, this, [this] { ShowSelectedReport(); });
    // itemChanged fires for texts, fonts and data as well as for check marks. Without the noevents
    // test, filling the tree would write the visible flags back to the database row by row.
    connect(tvReports, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* I) {
        if (!noevents)
            ReportToggled(I);
    });
    // Puts the filling off by 50 ms so that the page can appear before the database and the disk
    // are read. Starting a running timer begins the wait again, so quick repeated calls of
    // ShowPage lead to one fill.
    tmReports = new QTimer(this);
    tmReports->setSingleShot(true);
    tmReports->setInterval(50);
    connect(tmReports, &QTimer::timeout, this, [this] { FillReportTree(); });
}

void TConfigActions::BuildBackup(QWidget* Page)
{
    QVBoxLayout* L = ConfigPageLayout(Page);
    auto* Row = new QHBoxLayout;
    btnbackup = NamedButton(Page, "btnbackup", QStringLiteral("Datensicherung anlegen"));
    btnViewBackups = NamedButton(Page, "btnViewBackups", QStringLiteral("Datensicherungen ansehen"));
    btnRestoreBackup = NamedButton(Page, "btnRestoreBackup", QStringLiteral("Sicherung zurückspielen"),
                                   QStringLiteral("Hilfeseite aufrufen"));
    Row->addWidget(btnbackup);
    Row->addWidget(btnViewBackups);
    Row->addWidget(btnRestoreBackup);
    Row->addStretch();
    L->addLayout(Row);
    // Takes a label already on the dialog if there is one and makes a new one otherwise, so the
    // three label pointers are set from here on. UpdateControls relies on this and tests just
    // lbNextBackup.
    auto Label = [this, Page](const char* Name) {
        auto* Lb = qobject_cast<QLabel*>(Find(Name));
        return Lb ? Lb : NamedLabel(Page, Name);
    };
    lbNextBackup = Label("lbNextBackup");
    lbLastBackup = Label("lbLastBackup");
    lbLastBackupSQL = Label("lbLastBackupSQL");
    // A label that already sits in the layout of some inner box stays there. Those directly on the
    // page, the newly made ones among them, and those whose parent has no layout go into the page
    // layout.
    for (QLabel* Lb : {lbNextBackup, lbLastBackup, lbLastBackupSQL})
        if (!Lb->parentWidget()->layout() || Lb->parentWidget() == Page)
            L->addWidget(Lb);
    // The computer list's button sits beside the list when there is one.
    QWidget* Computers = Find("edBackuprechner");
    // Without a computer list the button falls back to the page itself, so btnBackupRechner exists
    // in either case.
    QWidget* Holder = Computers ? Computers->parentWidget() : Page;
    btnBackupRechner = NamedButton(Holder, "btnBackupRechner", QStringLiteral("..."), QStringLiteral("Rechnername einfügen"));
    if (Holder->layout() && Holder != Page)
        Holder->layout()->addWidget(btnBackupRechner);
    else
        L->addWidget(btnBackupRechner);
    connect(btnbackup, &QPushButton::clicked, this, [this] { MakeBackup(); });
    connect(btnViewBackups, &QPushButton::clicked, this, [this] { ViewBackups(); });
    connect(btnRestoreBackup, &QPushButton::clicked, this, [] {
        if (THookHelpSystem* H = HookHelpSystem())
            H->HelpTopic(QStringLiteral("config_backup.htm#restore"));
    });
    connect(btnBackupRechner, &QPushButton::clicked, this, [this] { InsertComputerName(); });
}

void TConfigActions::BuildWebserver(QWidget* Page)
{
    btnCheckConnectionWebserver = NamedButton(Page, "btnCheckConnectionWebserver", QStringLiteral("Verbindung prüfen"));
    ConfigPageLayout(Page)->addWidget(btnCheckConnectionWebserver, 0, Qt::AlignLeft);
    connect(btnCheckConnectionWebserver, &QPushButton::clicked, this, [this] { CheckWebserverConnection(); });
}

// ============================================================ load, save, rules

void TConfigActions::Load()
{
    if (!lvZusatz)
        return;
    // Filling the list changes the current row, and the handler would then run on a half-filled
    // list. The description is set once by hand when the rows are in.
    noevents = true;
    FillModuleList(lvZusatz);
    ShowModuleDescription();
    lvZusatz->Relayout();
    noevents = false;
}

// Copies the check marks into SysConfiguration and then has it written. If the module page was not
// opened, the list has no rows, the loop does nothing and the switches keep their values.
void TConfigActions::Save()
{
    if (lvZusatz)
        for (int i = 0; i < lvZusatz->ItemCount(); ++i) {
            TListItem* Item = lvZusatz->Item(i);
            // A row without data gets -1 and is skipped. The range test guards the index into
            // ModuleSwitches, which has the eight entries 0 to 7.
            const int Id = Item->Data() ? Item->Data()->guid_nr.toInt() : -1;
            if (Id >= 0 && Id < 8)
                SysConfiguration.*ModuleSwitches[Id] = Item->Checked();
        }
    SysConfiguration.WriteConfig(false);
}

// To be called when the dialog changes pages. Pages other than these two need no loading here, and
// a null page is ignored.
void TConfigActions::ShowPage(QWidget* Page)
{
    if (!Page)
        return;
    if (Page->objectName() == QLatin1String("tsZusatzmodule"))
        Load();
    else if (Page->objectName() == QLatin1String("tsReporting") && tmReports)
        tmReports->start();
}

// Can be called at any time: each block first tests whether its page was built. It draws on the
// controls as they stand now, not on the saved settings alone, so the handlers call it after
// nearly every change.
void TConfigActions::UpdateControls()
{
    if (actStartKLReport) {
        // Three things must hold together: the reporting module is on, the user has the right or
        // runs in U3 or portable mode, and the program file is there. The separator goes with the
        // entry so that no stray line is left in the menu.
        const bool Offer = SysConfiguration.ModuleActiveReporting
                           && (HasRight(rPrintTemplates) || IsU3Mode || IsPortableMode)
                           && QFileInfo(KLReportProgram()).isFile();
        actStartKLReport->setVisible(Offer);
        actSeparator->setVisible(Offer);
        // Group nodes carry type 0 and reports type 1, so just a report can be shown. The tree is
        // there whenever the action is, as BuildReports makes both.
        QTreeWidgetItem* I = tvReports->currentItem();
        actShowReport->setEnabled(I && I->data(0, rrType).toInt() == 1);
    }
    if (btnCopyToU3) {
        btnCopyToU3->hide();
        btnCopyFromU3->hide();
    }
    if (lbNextBackup && Configuration) {
        const bool Auto = Checked("chkbxAutobackup");
        // The number in the spin box wins over the stored one: with 3 typed and 7 stored, the
        // label already counts 3 days. The stored value serves when the dialog has no such
        // control.
        const QVariant DaysV = Find("edBackupTage") ? Find("edBackupTage")->property("value") : QVariant();
        const int Days = DaysV.isValid() ? DaysV.toInt() : Configuration->AutoBackupDays;
        lbNextBackup->setText(QStringLiteral("Nächstes Backup: ") + NextBackupText(Auto, Configuration->AutoBackupLastBackup, Days, Date()));
        lbNextBackup->setEnabled(Auto);
        lbLastBackup->setText(QStringLiteral("Letztes Backup: ") + LastBackupText(Configuration->AutoBackupLastBackup));
        lbLastBackup->setEnabled(Auto);
        lbLastBackupSQL->setText(QStringLiteral("Letztes Backup:") + u' ' + LastBackupText(Configuration->AutoBackupLastBackup));
        // The file group for the local database, the server group otherwise.
        const bool Local = CurrentDatabaseType == adtAccess || CurrentDatabaseType == adtSQLite;
        for (const char* Name : {"gbBackupLocal", "gbBackupOptions"})
            if (QWidget* G = Find(Name))
                G->setVisible(Local);
        if (QWidget* G = Find("gbBackupServer"))
            G->setVisible(!Local);
        // Looking at backups means opening a folder, which fits the file databases; a server
        // database gets its own label for the last backup instead.
        btnViewBackups->setVisible(Local);
        lbLastBackupSQL->setVisible(!Local);
        // The computer button follows the computer list.
        if (QWidget* Computers = Find("edBackuprechner")) {
            // isHidden tells whether the list itself was hidden. isVisible would also be false
            // while another page is in front, and the button would then vanish for no reason.
            btnBackupRechner->setVisible(!Computers->isHidden());
            btnBackupRechner->setEnabled(Computers->isEnabled());
        }
    }
}

// ============================================================ modules

void TConfigActions::ShowModuleDescription()
{
    if (!memZusatz || !lvZusatz)
        return;
    // Without a current row the selected data item is used instead. With neither, the description
    // box is emptied.
    QTreeWidgetItem* I = lvZusatz->currentItem();
    if (!I && lvZusatz->SelectedDataitem())
        I = lvZusatz->SelectedDataitem()->item;
    auto* Item = static_cast<TListItem*>(I);
    memZusatz->setPlainText(Item && !Item->SubItems().isEmpty() ? Item->SubItems().value(0) : QString());
}

// Makes the toggled row the selected one and brings the running configuration in line with the
// whole list, so that the dialog reacts before Save.
void TConfigActions::ModuleToggled(TListItem* Item)
{
    if (noevents || !lvZusatz || !Item)
        return;
    // Stays set to the end, past OnModulesChanged, so that toggles or row changes set off in
    // between don't start this method again. That is why the description is refreshed by hand
    // below.
    noevents = true;
    lvZusatz->DeselectAll();
    Item->SetSelected(true);
    lvZusatz->setCurrentItem(Item);
    for (int i = 0; i < lvZusatz->ItemCount(); ++i) {
        TListItem* I = lvZusatz->Item(i);
        const int Id = I->Data() ? I->Data()->guid_nr.toInt() : -1;
        if (Id >= 0 && Id < 8)
            SysConfiguration.*ModuleSwitches[Id] = I->Checked();
    }
    ShowModuleDescription();
    // Must follow the loop above: the KLReport entry depends on ModuleActiveReporting, which has
    // just been set.
    UpdateControls();
    if (OnModulesChanged)
        OnModulesChanged();
    noevents = false;
}

// ============================================================ reports

QString TConfigActions::ReportFolder() const
{
    const QString Typed = Text("edReportPath").trimmed();
    return Typed.isEmpty() ? GetReportPath() : Typed;
}

// Builds the tree anew from two levels of queries, the groups and then the reports of each group,
// and leaves out reports whose file isn't in the report folder.
void TConfigActions::FillReportTree()
{
    if (!tvReports)
        return;
    // Holds back ReportToggled, which would otherwise answer every node set up below with an
    // update of the database.
    noevents = true;
    tvReports->clear();
    const QDir Folder(ReportFolder());
    // The report node added last, across the groups.
    QString Before;
    std::unique_ptr<TADODataSet> Groups =
        OpenSQL(QStringLiteral("select * from reportgroups where storniert is null order by ") + SQLNameOrder("groupname"), true);
    for (; Groups && !Groups->Eof(); Groups->Next()) {
        auto* G = new QTreeWidgetItem(tvReports);
        G->setText(0, Groups->FieldByName(QStringLiteral("groupname"))->AsString());
        QFont F = G->font(0);
        F.setBold(true);
        G->setFont(0, F);
        G->setData(0, rrType, 0);
        const QString Group = Groups->FieldByName(QStringLiteral("reportgroup_nr"))->AsString();
        G->setData(0, rrKey, Group);
        // Each row is one link between a report and a group, so a report may come up under several
        // groups. The visible flag belongs to the link and can differ from group to group.
        std::unique_ptr<TADODataSet> Reports = OpenSQL(
            QStringLiteral("select r.report_nr, r.reportname, r.filename, rrg.visible, rrg.reportreportgroup_nr "
                           "from reports r, reportreportgroups rrg where rrg.storniert is null and r.storniert is null "
                           "and r.report_nr = rrg.report_nr and rrg.reportgroup_nr = ? order by ")
                + SQLNameOrder("reportname"),
            true, nullptr, {Group});
        for (; Reports && !Reports->Eof(); Reports->Next()) {
            const QString File = Reports->FieldByName(QStringLiteral("filename"))->AsString();
            const QString Name = Reports->FieldByName(QStringLiteral("reportname"))->AsString();
            // Checked before the name is remembered in Before, so a report left out for its
            // missing file does not hide a later one of the same name.
            if (!PlainFileName(File) || !QFileInfo(Folder.filePath(File)).isFile())
                continue;
            // A report right after the same report (the last of the group before) is left out.
            if (Name == Before)
                continue;
            // Remembers just the last node, not all names: if "Umsatz" ends one group and begins
            // the next, the second is dropped, but with "Kunden" in between both appear.
            Before = Name;
            auto* R = new QTreeWidgetItem(G);
            // Cuts the extension for display: "Liste.frx" becomes "Liste" and "a.b.frx" becomes
            // "a.b". A name whose last dot comes first, such as ".frx", is kept whole, or the node
            // would have no text.
            const qsizetype Dot = Name.lastIndexOf(u'.');
            R->setText(0, Dot > 0 ? Name.left(Dot) : Name);
            R->setData(0, rrType, 1);
            R->setData(0, rrKey, Reports->FieldByName(QStringLiteral("report_nr"))->AsString());
            R->setData(0, rrFile, Folder.filePath(File));
            const QString Link = Reports->FieldByName(QStringLiteral("reportreportgroup_nr"))->AsString();
            R->setData(0, rrLink, Link);
            // ReportToggled updates by this link id, so a node without one gets no check box.
            if (!Link.isEmpty()) {
                R->setFlags(R->flags() | Qt::ItemIsUserCheckable);
                R->setCheckState(0, Reports->FieldByName(QStringLiteral("visible"))->AsInteger() != 0 ? Qt::Checked
                                                                                                    : Qt::Unchecked);
            }
        }
    }
    tvReports->expandAll();
    if (tvReports->topLevelItemCount() > 0)
        tvReports->setCurrentItem(tvReports->topLevelItem(0));
    noevents = false;
    // Comes after the first group was made current, so the show entry starts out disabled until a
    // report is chosen.
    UpdateControls();
}

// Writes the check mark to the database at once, without waiting for Save. Group nodes and nodes
// without a link id are ignored.
void TConfigActions::ReportToggled(QTreeWidgetItem* Item)
{
    if (!Item || Item->data(0, rrType).toInt() != 1)
        return;
    const QString Link = Item->data(0, rrLink).toString();
    if (Link.isEmpty())
        return;
    // The values fill the question marks in order: 1 or 0 for the mark, then the link id.
    ExecSQL(QStringLiteral("update reportreportgroups set visible = ?, lastchange = :utcnow where reportreportgroup_nr = ? "),
            true, nullptr, nullptr, {Item->checkState(0) == Qt::Checked ? 1 : 0, Link});
}

// Serves both the menu entry and the double click. A double click on a group ends here and just
// opens or closes the node.
void TConfigActions::ShowSelectedReport()
{
    QTreeWidgetItem* I = tvReports ? tvReports->currentItem() : nullptr;
    if (!I || I->data(0, rrType).toInt() != 1)
        return;
    RunStoredReport(FDialog, I->data(0, rrFile).toString(), true, QString(), QString(), QString(), QString(), 0, 0,
                    0, 0);
}

QString TConfigActions::KLReportProgram()
{
    // Expected beside the running program: started from /opt/app, the path is /opt/app/KLReport.
    // UpdateControls and StartKLReport share this path, so the entry offered and the program
    // started are the same.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("KLReport"));
}

// Tests the file again, since it may have gone after the menu was drawn. The result is false when
// the file is absent, no starter is set or the start fails.
bool TConfigActions::StartKLReport()
{
    const QString Program = KLReportProgram();
    return QFileInfo(Program).isFile() && StartProgram && StartProgram(Program);
}

// ============================================================ backups

bool TConfigActions::MakeBackup()
{
    if (!Configuration)
        return false;
    bool Made = false;
    if (CurrentDatabaseType == adtAccess || CurrentDatabaseType == adtSQLite) {
        // The known file name comes first; if it is empty, the open connection is asked for its
        // database. With neither, the name stays empty.
        const QString File = DatabaseFileName.isEmpty() && MainConnection
                                 ? MainConnection->Database().databaseName()
                                 : DatabaseFileName;
        const QString Question =
            IsU3Mode || IsPortableMode
                ? QStringLiteral("Wollen Sie jetzt eine Datensicherung der Datenbank anlegen?")
                : Format(QStringLiteral("Wollen Sie jetzt eine Datensicherung der Datenbank\r\r\"%s\"\r\ranlegen?"), File);
        if (!AskYesNoIcon(Question, sBackupHeading, {}, 0, QStringLiteral("icoBackup"), FDialog))
            return false;
        // The mode used when none of the three choices is checked.
        TBackupMode Mode = bmEigeneDateien;
        if (Checked("rbBackupEigeneDateien"))
            Mode = bmEigeneDateien;
        else if (Checked("rbBackupU3Stick"))
            Mode = bmU3Stick;
        else if (Checked("rbBackupOrdner"))
            Mode = bmOrdner;
        // Computer names are passed on just in U3 or portable mode and with the box checked;
        // otherwise the text in the field is ignored.
        const QString Computers =
            Checked("chkbxBackupRechner") && (IsU3Mode || IsPortableMode) ? Text("edBackuprechner") : QString();
        Made = BackupAccessDatabase(File, true, Text("edBackup").trimmed(), Mode, Computers, true);
    } else if (CurrentDatabaseType == adtMSSQL || CurrentDatabaseType == adtMSSQLCS
               || CurrentDatabaseType == adtMySQL) {
        if (!AskYesNoIcon(QStringLiteral("Wollen Sie jetzt eine Datensicherung der Datenbank anlegen?"), sBackupHeading,
                          {}, 0, QStringLiteral("icoBackup"), FDialog))
            return false;
        // The open main connection names the database; it need not be made anew.
        const QString ConnectionString = MainConnection ? MainConnection->ConnectionString() : QString();
        Made = BackupSQLServerDatabase(ConnectionString, true, Text("edBackupSQL").trimmed());
    } else {
        return false;
    }
    // Set before UpdateControls, so the labels show the new date at once and the next one is
    // counted from it. A failed backup leaves the old date alone.
    if (Made)
        Configuration->AutoBackupLastBackup = Now();
    UpdateControls();
    return Made;
}

// Turns the chosen target into a folder path, from the controls as they stand. The result may be
// empty or name a folder that doesn't exist; ViewBackups checks both.
QString TConfigActions::BackupFolder() const
{
    if (Checked("rbBackupU3Stick"))
        return QDir(U3DeviceDocumentPath).filePath(QStringLiteral("Kelvo/Backup"));
    if (Checked("rbBackupEigeneDateien"))
        return QDir(GetMyDocumentsDir()).filePath(QStringLiteral("Backup Kelvo"));
    return Text("edBackup").trimmed();
}

void TConfigActions::ViewBackups()
{
    const QString Folder = BackupFolder();
    // With no folder there is nothing to open, and the click has no effect. fromLocalFile turns
    // the path into a proper file URL, also when it holds blanks or a # sign.
    if (!Folder.isEmpty() && QFileInfo(Folder).isDir())
        QDesktopServices::openUrl(QUrl::fromLocalFile(Folder + u'/'));
}

void TConfigActions::InsertComputerName()
{
    if (auto* E = qobject_cast<QLineEdit*>(Find("edBackuprechner")))
        E->setText(GetComputer());
}

// ============================================================ web server

bool TConfigActions::CheckWebserverConnection()
{
    // The program's own client (the data layer's in web-server mode) is put
    // back afterwards, with its address; the test runs on a client of its own.
    std::unique_ptr<TKLRESTHTTPClient> Previous = std::move(RESTHTTPClient);
    const QString PreviousURL = RESTBaseURL;
    // Puts the client back in its destructor, so every return below is covered, the early one for
    // an empty address included. It is declared after Previous and PreviousURL and so is destroyed
    // before them, while its references still hold.
    struct TRestore {
        std::unique_ptr<TKLRESTHTTPClient>& Kept;
        const QString& URL;
        ~TRestore()
        {
            if (Kept) {
                RESTHTTPClient = std::move(Kept);
                RESTBaseURL = URL;
            } else {
                RESTHTTPClient.reset();
            }
        }
    } Restore{Previous, PreviousURL};
    RESTHTTPClient = CreateRESTHTTPClient(Checked("chkbxWebserverCompress"), QString());
    const QString Url = Text("edWebServerURL").trimmed();
    if (Url.isEmpty()) {
        ShowErrorOwner(FDialog,
                       QStringLiteral("Sie haben noch keine Serverdatenbankverbindung für die Datensynchronisation angegeben."),
                       sTestHeading);
        return false;
    }
    bool PortOk = false;
    // Text that isn't a number, an empty field included, gives port 8090.
    int Port = Text("edWebserverPort").trimmed().toInt(&PortOk);
    if (!PortOk)
        Port = 8090;
    RESTBaseURL = BuildRESTBaseURL(Url, Port);

    // Refers into the test client, so it may be used just as long as that client is in place;
    // Restore swaps it at the end of the method.
    TNetOptions& O = RESTHTTPClient->Options;
    const QString User = Text("edWebServerUsername");
    // Login data is set when the box is checked and a name is given; a name left in the field with
    // the box off is not used.
    if (!User.isEmpty() && Checked("chkbxWebserverUseLogin")) {
        O.UserName = User;
        O.Password = Text("edWebServerPassword");
    }
    const int PreviousTimeout = O.ConnectTimeoutMs;
    // Two seconds to connect, so that a wrong address doesn't hold up the dialog for long. The
    // former value is put back after the request.
    O.ConnectTimeoutMs = 2000;
    if (Checked("chkbxProxyActive")) {
        O.Proxy.Mode = TNetProxyMode::Explicit;
        O.Proxy.Host = Text("edProxyServer").trimmed();
        O.Proxy.Port = quint16(Text("edProxyPort").trimmed().toUInt());
        if (!Text("edProxyUsername").isEmpty()) {
            O.Proxy.UserName = Text("edProxyUsername");
            O.Proxy.Password = Text("edProxyPassword");
        }
    } else {
        // The settings are reset before the mode is set, so no host or login from an earlier proxy
        // remains.
        O.Proxy = TNetProxy();
        O.Proxy.Mode = TNetProxyMode::Direct;
    }

    // Tells the user that the program is busy, as the request below holds up this method. It is
    // removed before the result message opens.
    std::unique_ptr<THintWindow> Hint(ShowHintMessage(QStringLiteral("Stelle Verbindung zum Webserver her ...\r"), FDialog));
    QString Failure;
    bool Passed = false;
    QString Info;
    {
        // Lives in an inner block so that it is gone before the test client is replaced.
        TKLRESTClientSideSystem System;
        try {
            const TKLAPIRESTResponse R = System.get(QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
            // Three outcomes: an error from the server keeps its text, an equal patch level
            // passes, and anything else names both levels. With 512 on the server and 510 here,
            // the message shows 512 and 510 and the test fails, though the connection itself
            // worked.
            if (R.errorcode != 0)
                Failure = R.errortext;
            else if (System.klobject->fields.patchleveldb == ProgramPatchLevel) {
                Passed = true;
                Info = System.BuildReturnMessage();
            } else
                Failure = Format(QStringLiteral("Der Datenbankpatchlevel der Serverdatenbank(PL:%d) stimmt nicht mit dem "
                                                "Patchlevel der Clientdatenbank(PL:%d) überein."),
                                 System.klobject->fields.patchleveldb, ProgramPatchLevel);
        } catch (const std::exception& E) {
            // An exception becomes a failure text like the others, so the timeout, the hint and
            // the message below are still dealt with.
            Failure = ExceptionText(E);
        }
    }
    O.ConnectTimeoutMs = PreviousTimeout;
    Hint.reset();
    if (Passed)
        ShowInfoIcon(Format(QStringLiteral("Der Verbindungstest zum Webserver unter %s wurde erfolgreich durchgeführt."),
                            RESTBaseURL)
                         + (Info.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + Info),
                     sTestHeading, {}, QStringLiteral("icoOK"), FDialog);
    else
        ShowErrorOwner(FDialog,
                       QStringLiteral("Fehler bei Verbindungsaufbau mit der Serverdatenbank.") + u'\r' + RESTBaseURL
                           + (Failure.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + Failure),
                       sTestHeading);
    return Passed;
}

} // namespace kl
