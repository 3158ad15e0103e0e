/*
 * Builds the dialog for the XML export, fills it with row counts per group of tables and starts
 * the export for the ticked groups. Showing the dialog starts a short timer; its handler counts
 * live and soft-deleted rows for one table per group and adds a list row with the remembered tick.
 * The position of a list row is also its index in Groups, and CheckedTables relies on that to turn
 * ticks back into table names. OK exports those tables and then stores the path and the ticks for
 * the next time.
 */
#include "admin/FormExport.h"

#include "admin/KLFuncsAdmin.h"

#include "base/dzDb.h"
#include "base/dzSettings.h"
#include "base/dzWindowFuncs.h"
#include "base/dzXML.h"
#include "base/hhfuncs.h"
#include "controls/dzDialogsExt.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kl {

namespace {

// One row of the list. The counts come from a single table, while the export takes all the tables
// named with it, so the numbers shown can be smaller than the number of rows exported.
struct TExportGroup {
    // UTF-8 text for the first column and also the name under which the tick is stored. Changing a
    // caption makes the group start ticked again, since the old setting is no longer found.
    const char* Caption;
    const char* Counted;
    // Every list ends in ";" so that CheckedTables can append one to the next without adding a
    // separator.
    const char* Tables;
    bool AllRows;   // counted without the soft-delete condition; "0" deleted
};
// The order here is the order of the list rows. StartupTimerTimer adds rows from the front without
// gaps and CheckedTables looks tables up by row index, so sorting or skipping rows would export
// the wrong tables.
const TExportGroup Groups[] = {
    {"Projekttypen", "projecttypes", "projecttypes;", false},
    {"Projektvorlagen", "templates", "templategroups;templates;", false},
    {"Mitarbeiter", "users", "users;usergroups;_userusergroups;workgroups;workgroupusers;reminders;", false},
    {"Kunden", "clients", "clientcategory;clients;contacts;notes;clientclientcategory;clientselection;", false},
    {"Projekte", "projects", "projects;_projectprogress;userprojects;", false},
    {"Aufgaben", "todo", "todocategory;todo;", false},
    {"Historie", "history", "history;", false},
    {"Zeiten", "times", "times;", false},
    {"Dokumente", "documents", "documentfolders;documents;documentprojects;", false},
    {"Rechte", "rights", "_system;_patchlog;rights;userrights;_usergrouprights;syncclients;_syncruns;", true},
    {"Projektleistungen", "projectitems", "itemcategory;itemunits;catalogitems;projectitems;", false},
    {"Rechnungen", "invoices", "invoices;invoiceitems;", false},
    {"Textbausteine", "textphrases", "textphrases;", false},
    {"Reports", "reports", "reports;reportgroups;reportreportgroups;reportworkgroups;", false},
};

// Settings section with one boolean per group, named by the group's caption.
const char* const SettingsSection = "XML-Export";

QString DefaultExportFile()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/kl_export.xml");
}

} // namespace

TfrmExport::TfrmExport(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmExport"));
    setWindowTitle(QStringLiteral("Datenexport (XML)"));
    auto* L = new QVBoxLayout(this);
    auto* G = new QGroupBox(QStringLiteral("Welche Daten wollen Sie exportieren?"), this);
    auto* GL = new QVBoxLayout(G);
    lv = new QTreeWidget(G);
    lv->setObjectName(QStringLiteral("lv"));
    lv->setRootIsDecorated(false);
    lv->setHeaderLabels({QStringLiteral("Tabelle"), QStringLiteral("Datensätze"), QStringLiteral("Gelöschte Datensätze")});
    GL->addWidget(lv);
    L->addWidget(G, 1);
    chkbxStornierte = new QCheckBox(QStringLiteral("Gelöschte Datensätze einschließen"), this);
    chkbxStornierte->setObjectName(QStringLiteral("chkbxStornierte"));
    // Ticked but hidden: btnOkClick passes this state on, so deleted rows are included unless code
    // changes the box.
    chkbxStornierte->setChecked(true);
    chkbxStornierte->setVisible(false);
    chkbxZip = new QCheckBox(QStringLiteral("Ausgabedatei komprimieren"), this);
    chkbxZip->setObjectName(QStringLiteral("chkbxZip"));
    chkbxZip->setToolTip(QStringLiteral("Ausgabedatei im Zipformat komprimieren"));
    chkbxBase64 = new QCheckBox(QStringLiteral("Textfelder nach Base64 codieren"), this);
    chkbxBase64->setObjectName(QStringLiteral("chkbxBase64"));
    chkbxBase64->setToolTip(QStringLiteral("Textfelder Base64 codieren um Sonderzeichen zu konservieren"));
    chkbxBase64->setChecked(true);
    L->addWidget(chkbxZip);
    L->addWidget(chkbxBase64);
    auto* Buttons = new QHBoxLayout;
    btnHelp = NewButton(this, QStringLiteral("btnHelp"), QStringLiteral("Hilfe"));
    btnOk = NewButton(this, QStringLiteral("btnOk"), QStringLiteral("&Ok"));
    btnCancel = NewButton(this, QStringLiteral("btnCancel"), QStringLiteral("Abbruch"));
    Buttons->addWidget(btnHelp);
    Buttons->addStretch(1);
    Buttons->addWidget(btnOk);
    Buttons->addWidget(btnCancel);
    L->addLayout(Buttons);
    resize(520, 460);

    StartupTimer = new QTimer(this);
    StartupTimer->setSingleShot(true);
    // The short delay lets the dialog paint first; the counting queries then run with the window
    // already visible.
    StartupTimer->setInterval(100);
    connect(StartupTimer, &QTimer::timeout, this, [this] { StartupTimerTimer(); });
    // Ticking a row emits itemChanged, which keeps the OK button in step with the list.
    connect(lv, &QTreeWidget::itemChanged, this, [this] { lvClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] {
        if (THookHelpSystem* H = HookHelpSystem())
            H->HelpTopic(QStringLiteral("kladmin_export.htm"));
    });
}

// Each show event restarts the timer, so the list is counted anew and its ticks are read from the
// settings again.
void TfrmExport::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    FormShow();
}

void TfrmExport::FormShow()
{
    StartupTimer->start();
}

void TfrmExport::StartupTimerTimer()
{
    StartupTimer->stop();
    BeginWait();
    // Creating rows and setting their ticks would emit itemChanged for each step. The signals stay
    // blocked until the method ends, which is why lvClick is called by hand at the end.
    const QSignalBlocker Block(lv);
    lv->clear();
    for (const TExportGroup& G : Groups) {
        const QString Count = QStringLiteral("select count(*) as anzahl from ") + QLatin1String(G.Counted);
        // Declared outside the try block so that a failed query leaves a null pointer for the
        // check below instead of ending the method with the wait state still on.
        std::unique_ptr<TADODataSet> Live;
        std::unique_ptr<TADODataSet> Deleted;
        try {
            Live = OpenSQL(G.AllRows ? Count : Count + QStringLiteral(" where storniert is null"), false);
            if (!G.AllRows)
                Deleted = OpenSQL(Count + QStringLiteral(" where storniert is not null"), false);
        } catch (const std::exception&) {
        }
        // A table that cannot be counted ends the list.
        if (!Live || !Live->Active() || (!G.AllRows && (!Deleted || !Deleted->Active())))
            break;
        // The count as text; a missing dataset, an empty result and a null value all give "0".
        auto Number = [](TADODataSet* DS) {
            return DS && !DS->IsEmpty() && !DS->FieldByName(QStringLiteral("anzahl"))->IsNull()
                       ? DS->FieldByName(QStringLiteral("anzahl"))->AsString()
                       : QStringLiteral("0");
        };
        auto* Item = new QTreeWidgetItem(lv, {QString::fromUtf8(G.Caption), Number(Live.get()),
                                              G.AllRows ? QStringLiteral("0") : Number(Deleted.get())});
        Item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        Item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        // A group without a stored choice starts ticked.
        const bool Ticked =
            ReadRegistryValue(QLatin1String(SettingsSection), QString::fromUtf8(G.Caption), true).toBool();
        Item->setCheckState(0, Ticked ? Qt::Checked : Qt::Unchecked);
        // Lets each finished row appear while the next table is still being counted.
        QCoreApplication::processEvents();
    }
    EndWait();
    lvClick();
}

// OK needs at least one ticked row; an empty list therefore disables it too.
void TfrmExport::lvClick()
{
    bool Any = false;
    for (int I = 0; I < lv->topLevelItemCount(); ++I)
        Any = Any || lv->topLevelItem(I)->checkState(0) == Qt::Checked;
    btnOk->setEnabled(Any);
}

QString TfrmExport::CheckedTables() const
{
    QString Tables;
    // The second limit keeps the index inside Groups. With "Projekttypen" and "Historie" ticked
    // the text grows to "projecttypes;history;" and the last ";" is cut off below.
    for (int I = 0; I < lv->topLevelItemCount() && I < int(std::size(Groups)); ++I)
        if (lv->topLevelItem(I)->checkState(0) == Qt::Checked)
            Tables += QLatin1String(Groups[I].Tables);
    if (Tables.endsWith(u';'))
        Tables.chop(1);
    return Tables;
}

void TfrmExport::btnOkClick()
{
    const QString Tables = CheckedTables();
    if (!Tables.isEmpty()) {
        // The path is not asked for here: it is the stored one or, if there is none, kl_export.xml
        // in the program's directory.
        fname = ReadRegistryValue(QStringLiteral("General"), QStringLiteral("Exportpath"), DefaultExportFile()).toString();
        if (ExportTablesToXML(Tables, fname, false, TXMLExportFilter(), QString(), chkbxStornierte->isChecked(), true,
                              chkbxZip->isChecked(), chkbxBase64->isChecked()))
            LogAdminAction(QStringLiteral("XML-Export nach \"%1\": %2").arg(fname, Tables));
        WriteRegistryValue(QStringLiteral("General"), QStringLiteral("Exportpath"), fname);
        // Goes by the rows that are listed, so groups left out because counting stopped early keep
        // the choice stored before.
        for (int I = 0; I < lv->topLevelItemCount(); ++I)
            WriteRegistryValue(QLatin1String(SettingsSection), lv->topLevelItem(I)->text(0),
                               lv->topLevelItem(I)->checkState(0) == Qt::Checked);
    }
    accept();
}

// The dialog lives on the stack without a parent and is gone when the function returns; the
// choices have been stored by btnOkClick by then.
bool ShowExportDialog()
{
    TfrmExport F;
    return ShowModalForm(F) == mrOk;
}

} // namespace kl
