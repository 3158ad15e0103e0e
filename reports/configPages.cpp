// The pages of the settings dialog and their setting controls.
#include "reports/config.h"

#include "trees/dzKLPicker.h"
#include "report/frxPreview.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace kl {

namespace {

// Hands back the pointer it was given with its concrete type, so a control can be created, named
// and stored in a typed member in one expression. The object name is more than decoration: the
// master-data editor finds its pages by object name, and such a lookup is case-sensitive, so a
// renamed string breaks it without a compile error. Name is read as Latin-1; keep it plain ASCII.
template <class T>
T* Named(T* W, const char* Name)
{
    W->setObjectName(QLatin1String(Name));
    return W;
}

// L may be null. The box then still belongs to Parent but sits in no layout, and the caller must
// place it, which the grid-based pages do with an explicit cell. A null L without that later step
// would leave the box in the top left corner of Parent.
QCheckBox* CfgCheck(QWidget* Parent, QLayout* L, const char* Name, const QString& Caption)
{
    auto* c = Named(new QCheckBox(Caption, Parent), Name);
    if (L)
        L->addWidget(c);
    return c;
}

// The order of Items fixes the index of each entry, so inserting one in the middle shifts the
// meaning of the indexes behind it. With entries, Qt makes the first one current; with an empty
// list the current index is -1.
QComboBox* CfgCombo(QWidget* Parent, const char* Name, const QStringList& Items)
{
    auto* c = Named(new QComboBox(Parent), Name);
    c->addItems(Items);
    return c;
}

// Both bounds are inclusive. A new spin box holds 0 and setRange pulls that into the range, so a
// box with the range 1 to 59 shows 1 before any value is set.
QSpinBox* CfgSpin(QWidget* Parent, const char* Name, int Min, int Max)
{
    auto* s = Named(new QSpinBox(Parent), Name);
    s->setRange(Min, Max);
    return s;
}

QLineEdit* CfgEdit(QWidget* Parent, const char* Name)
{
    return Named(new QLineEdit(Parent), Name);
}

QPushButton* CfgButton(QWidget* Parent, const char* Name, const QString& Caption)
{
    return Named(new QPushButton(Caption, Parent), Name);
}

// A labelled row of a grid.
void CfgRow(QGridLayout* G, const QString& Caption, QWidget* W, QWidget* Extra = nullptr)
{
    // A new QGridLayout already reports one row, so the first call fills row 1 and the unused row
    // 0 takes no height. Each further call appends below whatever the grid holds by then, so the
    // order of the calls is the order on screen.
    const int r = G->rowCount();
    // The label takes its parent from W because several grids are filled before addLayout ties
    // them to a page, when the layout has no widget of its own to offer. W must therefore already
    // have its parent when it is passed in.
    G->addWidget(new QLabel(Caption, W->parentWidget()), r, 0);
    G->addWidget(W, r, 1);
    if (Extra)
        G->addWidget(Extra, r, 2);
}

// A and B are references to the caller's pointers, normally members of the dialog, and are
// overwritten here. The returned box owns both buttons, its layout and the button group, but is in
// no layout yet; the caller adds it. Neither button is checked at first.
QGroupBox* CfgRadioGroup(QWidget* Parent, const char* Name, const QString& Caption, QRadioButton*& A,
                         const char* NameA, const QString& TextA, QRadioButton*& B, const char* NameB,
                         const QString& TextB)
{
    auto* g = Named(new QGroupBox(Caption, Parent), Name);
    auto* l = new QVBoxLayout(g);
    auto* bg = new QButtonGroup(g);
    A = Named(new QRadioButton(TextA, g), NameA);
    B = Named(new QRadioButton(TextB, g), NameB);
    // Explicit ids make checkedId() follow the argument order: A is 0, B is 1, and -1 means that
    // nothing is checked. For the time display this gives 0 for hours and minutes and 1 for
    // decimal. Swapping A and B in a call swaps these ids too.
    bg->addButton(A, 0);
    bg->addButton(B, 1);
    l->addWidget(A);
    l->addWidget(B);
    return g;
}

// Word wrap lets the sentence break over several lines; without it the full text length would
// become the minimum width of the page and so of the dialog.
QLabel* CfgHintFrame(QWidget* Parent, const char* Name, const QString& Text)
{
    auto* h = Named(new QLabel(Text, Parent), Name);
    h->setWordWrap(true);
    h->setFrameShape(QFrame::StyledPanel);
    return h;
}

// A label that serves as a colour field. Without autoFillBackground the Window colour of its
// palette would not be painted. The hand cursor only hints at a click: QLabel has no clicked
// signal, so a click arrives as a plain mouse event and has to be picked up there.
QLabel* CfgColorLabel(QWidget* Parent, const char* Name, const QString& Caption)
{
    auto* l = Named(new QLabel(Caption, Parent), Name);
    l->setAutoFillBackground(true);
    l->setFrameShape(QFrame::Box);
    l->setMinimumWidth(80);
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

// The slider starts at its lower bound of 20, as 0 lies outside the range. On the time bar page it
// stands under "Sichtbarkeit", and the bound keeps that value from ever reaching 0.
QSlider* CfgTrack(QWidget* Parent, const char* Name)
{
    auto* t = Named(new QSlider(Qt::Horizontal, Parent), Name);
    t->setRange(20, 100);
    return t;
}

// Shared by the combo boxes for the history and for the time entries, so an index means the same
// in both. Indexes 1 and 2 are start and stop and 3 is both, but 4 and 5 are the fixed-text
// variants, so the index is no set of flags. The list is built on the first call and then reused.
const QStringList& AutoCommentItems()
{
    static const QStringList Items{QStringLiteral("Nie"),
                                   QStringLiteral("Bei Projektstart Kommentar eingeben"),
                                   QStringLiteral("Bei Projektstopp Kommentar eingeben"),
                                   QStringLiteral("Bei Projektstart und Stopp Kommentar eingeben"),
                                   QStringLiteral("Bei Projektstart festen Text eintragen"),
                                   QStringLiteral("Bei Projektstopp festen Text eintragen")};
    return Items;
}

// A page with a vertical layout; the caller adds to it.
QWidget* CfgPage(const char* Name, QVBoxLayout*& L)
{
    // Created without a parent: the page gets its owner when addTab puts it into a tab widget. A
    // page that is never added would not be deleted with the dialog.
    auto* p = Named(new QWidget, Name);
    // Passing p installs the layout on the page, so widgets added to L later become children of
    // the page. L is purely an output; whatever the caller's variable pointed to before is
    // replaced.
    L = new QVBoxLayout(p);
    return p;
}

}  // namespace

// Builds the tab tree from the outside in: top-level pages go into pagecontrol, and three of them
// hold a tab widget of their own. The Create... methods assign the control members, so those
// pointers are usable only after this has run. It must run once; a second call would build a
// second set of controls and redirect the members to it. The tab widget becomes a child of the
// dialog here but is not put into a layout.
void TfrmConfig::CreatePages()
{
    pagecontrol = Named(new QTabWidget(this), "pagecontrol");

    // Reused for one top-level page after the other: each CfgPage call points it at the new page's
    // layout. A page's own content must therefore be added before the next call, or it lands on
    // the wrong page.
    QVBoxLayout* l = nullptr;
    tsOptions = CfgPage("tsOptions", l);
    pcOptions = Named(new QTabWidget(tsOptions), "pcOptions");
    l->addWidget(pcOptions);
    // The sub-pages are complete but still without an owner when these methods return; the addTab
    // calls below hand them to pcOptions. The order of those calls, not the order of creation,
    // decides the order of the tabs.
    tsOptionsGeneral = CreateOptionsGeneral();
    tsOptionsExtended = CreateOptionsExtended();
    tsOptionsMessaging = CreateOptionsMessaging();
    pcOptions->addTab(tsOptionsGeneral, QStringLiteral("Allgemein"));
    pcOptions->addTab(tsOptionsExtended, QStringLiteral("Weitere"));
    pcOptions->addTab(tsOptionsMessaging, QStringLiteral("Benachrichtigungen"));
    pagecontrol->addTab(tsOptions, QStringLiteral("Optionen"));

    tsSystem = CfgPage("tsSystem", l);
    pcSystem = Named(new QTabWidget(tsSystem), "pcSystem");
    l->addWidget(pcSystem);
    tsSystemMisc = CreateSystemMisc();
    tsPrinttemplate = CreatePrinttemplate();
    tsSystemInvoice = CreateSystemInvoice();
    tsSystemWebserver = CreateSystemWebserver();
    pcSystem->addTab(tsSystemMisc, QStringLiteral("Allgemein"));
    pcSystem->addTab(tsPrinttemplate, QStringLiteral("Druckvorlage"));
    pcSystem->addTab(tsSystemInvoice, QStringLiteral("Rechnung"));
    pcSystem->addTab(tsSystemWebserver, QStringLiteral("Webserver"));
    pagecontrol->addTab(tsSystem, QStringLiteral("System "));

    tsTimebar = CreateTimebar();
    pagecontrol->addTab(tsTimebar, QStringLiteral("Zeitleiste"));

    // The sub-pages of this tab are mostly shells. TConfigMasterData finds them by their object
    // names and puts its grids and buttons into their layouts, so the names and the vertical
    // layouts must stay as they are.
    tsData = CfgPage("tsData", l);
    pcData = Named(new QTabWidget(tsData), "pcData");
    l->addWidget(pcData);
    // A second variable for the sub-pages, so that l keeps pointing at the layout of tsData while
    // dl moves from one sub-page to the next.
    QVBoxLayout* dl = nullptr;
    tsProjekttyp = CfgPage("tsProjekttyp", dl);
    hintProjekttyp = CfgHintFrame(tsProjekttyp, "hintProjekttyp",
                                  QStringLiteral("Projekttypen ordnen Ihre Projekte; jedem Projekt ist ein Typ zugewiesen."));
    // The hint goes in first, so that anything appended to the same layout later, such as a grid,
    // stands below it.
    dl->addWidget(hintProjekttyp);
    // The object name starts in lower case after the "ts", unlike its neighbours; a lookup has to
    // use exactly this spelling.
    tstemplates = CfgPage("tstemplates", dl);
    hintTemplates = CfgHintFrame(tstemplates, "hintTemplates",
                                 QStringLiteral("Projektvorlagen geben neuen Projekten ihre Unterprojekte vor."));
    dl->addWidget(hintTemplates);
    // These two pages get a layout and no content. The layout still matters although dl is not
    // used again for them: ConfigPageLayout takes a page's own vertical layout before it makes a
    // new one.
    tsTextBausteine = CfgPage("tsTextBausteine", dl);
    tsTodoCategories = CfgPage("tsTodoCategories", dl);
    pcData->addTab(tsProjekttyp, QStringLiteral("Projekttypen"));
    pcData->addTab(tstemplates, QStringLiteral("Projektvorlagen"));
    pcData->addTab(tsTextBausteine, QStringLiteral("Textbausteine"));
    pcData->addTab(tsTodoCategories, QStringLiteral("Aufgabenkategorien"));
    pagecontrol->addTab(tsData, QStringLiteral("Verwaltung"));

    tsDMS = CreateDMS();
    pagecontrol->addTab(tsDMS, QStringLiteral("Dokumente"));
    tsReporting = CreateReporting();
    pagecontrol->addTab(tsReporting, QStringLiteral("KLReport"));
    tsBackup = CreateBackup();
    pagecontrol->addTab(tsBackup, QStringLiteral("Datensicherung"));
    // Here l is pointed at a new page again; the Create... calls in between worked with local
    // layouts of their own and left it on tsData.
    tsZusatzmodule = CfgPage("tsZusatzmodule", l);
    hintZusatzmodule = CfgHintFrame(tsZusatzmodule, "hintZusatzmodule",
                                    QStringLiteral("Hier schalten Sie die Zusatzmodule des Systems ein und aus."));
    l->addWidget(hintZusatzmodule);
    pagecontrol->addTab(tsZusatzmodule, QStringLiteral("Zusatzmodule"));
}

// Fills the page in two columns, l on the left and r2 on the right. Every control is a child of
// the page p or of the update row; the layout passed along only decides the column.
QWidget* TfrmConfig::CreateOptionsGeneral()
{
    QVBoxLayout* page = nullptr;
    QWidget* p = CfgPage("tsOptionsGeneral", page);
    // Two columns: the page holds more than one column's height.
    auto* columns = new QHBoxLayout;
    // Both columns are hooked into the page before the first control is added, so the layouts
    // already have an owner and a widget behind them while they are being filled.
    auto* l = new QVBoxLayout;
    auto* r2 = new QVBoxLayout;
    columns->addLayout(l);
    columns->addLayout(r2);
    page->addLayout(columns);
    chkbxRunOnStartup = CfgCheck(p, l, "chkbxRunOnStartup", QStringLiteral("Starten beim Hochfahren von Windows"));
    chkbxMinimize = CfgCheck(p, l, "chkbxMinimize", QStringLiteral("Projektmanager Minimieren beim Start"));
    chkbxShowClientManagerOnStartup = CfgCheck(p, l, "chkbxShowClientManagerOnStartup",
                                               QStringLiteral("Kundenverwaltung öffnen beim Start"));
    chkbxShowSplash = CfgCheck(p, l, "chkbxShowSplash", QStringLiteral("Produktlogo beim Starten anzeigen"));
    chkbxUseTraybar = CfgCheck(p, l, "chkbxUseTraybar", QStringLiteral("Programmsymbol im Info-Bereich anzeigen"));
    chkbxUseBalloonHint = CfgCheck(p, l, "chkbxUseBalloonHint",
                                   QStringLiteral("Projektwechsel im Info-Bereich signalisieren"));
    chkbxLastProject = CfgCheck(p, l, "chkbxLastProject", QStringLiteral("Letztes Projekt aktivieren bei Start"));
    chkbxBeendenUndWeiterzaehlen = CfgCheck(p, l, "chkbxBeendenUndWeiterzaehlen",
                                            QStringLiteral("\"Beenden und weiterzählen\" anzeigen"));

    // The check box, the interval and the button form one widget, so the whole row can be hidden
    // or disabled with a single call. Its margins are set to zero to keep the check box in line
    // with the ones above it.
    paCheckUpdate = Named(new QWidget(p), "paCheckUpdate");
    auto* ul = new QHBoxLayout(paCheckUpdate);
    ul->setContentsMargins(0, 0, 0, 0);
    chkbxCheckUpdate = CfgCheck(paCheckUpdate, ul, "chkbxCheckUpdate", QStringLiteral("Updateprüfung beim Start "));
    // From daily to yearly, index 0 to 3; the index carries the interval, the text is only for
    // display.
    cbCheckUpdate = CfgCombo(paCheckUpdate, "cbCheckUpdate",
                             {QStringLiteral("Täglich"), QStringLiteral("Wöchentlich"), QStringLiteral("Monatlich"),
                              QStringLiteral("Jährlich")});
    ul->addWidget(cbCheckUpdate);
    btnCheckUpdate = CfgButton(paCheckUpdate, "btnCheckUpdate", QStringLiteral("Jetzt prüfen"));
    ul->addWidget(btnCheckUpdate);
    ul->addStretch();
    l->addWidget(paCheckUpdate);

    // This grid is filled before it is added to l. That works because the combo boxes already have
    // the page as their parent and CfgRow gives the labels the same one.
    auto* g = new QGridLayout;
    cbHistoryAutoComment = CfgCombo(p, "cbHistoryAutoComment", AutoCommentItems());
    cbTimesAutocomment = CfgCombo(p, "cbTimesAutocomment", AutoCommentItems());
    CfgRow(g, QStringLiteral("Tätigkeitshistorie:"), cbHistoryAutoComment);
    CfgRow(g, QStringLiteral("Zeiteinträge:"), cbTimesAutocomment);
    l->addLayout(g);

    chkbxProgressreminder = CfgCheck(p, r2, "chkbxProgressreminder", QStringLiteral("Automatische Projektfortschrittsabfrage"));
    chkbxShowStatistikOnShutdown = CfgCheck(p, r2, "chkbxShowStatistikOnShutdown",
                                            QStringLiteral("Tagesauswertung anzeigen bei Beenden"));
    chkbxProjectReminder = CfgCheck(p, r2, "chkbxProjectReminder", QStringLiteral("Projekterinnerung"));
    chkbxLockWorkstation = CfgCheck(p, r2, "chkbxLockWorkstation", QStringLiteral("System sperren bei Pause"));
    chkbxDirectPrint = CfgCheck(p, r2, "chkbxDirectPrint", QStringLiteral("Drucken ohne Druckdialog"));
    chkbxSystemHistory = CfgCheck(p, r2, "chkbxSystemHistory",
                                  QStringLiteral("Systemmeldungen automatisch in Historie schreiben"));
    chkbxShowReminderOnStartup = CfgCheck(p, r2, "chkbxShowReminderOnStartup",
                                          QStringLiteral("Fällige Aufgaben beim Starten anzeigen"));
    chkbxTodoInHistory = CfgCheck(p, r2, "chkbxTodoInHistory",
                                  QStringLiteral("Erledigte Aufgaben in Tätigkeitshistorie kopieren"));
    chkbxOutlookSupport = CfgCheck(p, r2, "chkbxOutlookSupport", QStringLiteral("Outlookunterstützung aktivieren"));
    chkbxExcelexport = CfgCheck(p, r2, "chkbxExcelexport", QStringLiteral("Excelexport aktivieren"));
    chkbxUseHinweise = CfgCheck(p, r2, "chkbxUseHinweise", QStringLiteral("Bedienungshinweise anzeigen"));

    auto* g2 = new QGridLayout;
    cbPMDblClickAction = CfgCombo(p, "cbPMDblClickAction",
                                  {QStringLiteral("Projekteigenschaften öffnen"), QStringLiteral("Projekt aktivieren")});
    cbDblClickActionTodo = CfgCombo(p, "cbDblClickActionTodo",
                                    {QStringLiteral("Aufgabe bearbeiten"), QStringLiteral("Aufgabe starten")});
    CfgRow(g2, QStringLiteral("Doppelklick Projektmanager:"), cbPMDblClickAction);
    CfgRow(g2, QStringLiteral("Doppelklick Aufgaben:"), cbDblClickActionTodo);
    // Passed without a layout because the check box takes the place of the caption in column 0,
    // which CfgRow would fill with a label.
    chkbxUseHotkeys = CfgCheck(p, nullptr, "chkbxUseHotkeys", QStringLiteral("Tastaturkürzel aktiv"));
    cbHotKeyModifier = CfgCombo(p, "cbHotKeyModifier",
                                {QStringLiteral("Windowstaste"), QStringLiteral("Strg+Shift"),
                                 QStringLiteral("Strg+Shift+Alt"), QStringLiteral("Shift+Alt")});
    // The row number is read once for both cells. The two rows above occupy 1 and 2, so r is 3; as
    // soon as the check box is in, rowCount() returns 4, and asking again would push the combo box
    // one line below its check box.
    const int r = g2->rowCount();
    g2->addWidget(chkbxUseHotkeys, r, 0);
    g2->addWidget(cbHotKeyModifier, r, 1);
    r2->addLayout(g2);
    // Each column ends in a stretch. The columns differ in height, and without it the shorter one
    // would spread its controls over the full height instead of keeping them at the top.
    r2->addStretch();
    l->addStretch();
    return p;
}

// Stacks one group box per topic on the page. Boxes held only in local variables, such as gStart
// and gPause, stay alive through their parent and can be reached later only by object name.
QWidget* TfrmConfig::CreateOptionsExtended()
{
    QVBoxLayout* l = nullptr;
    QWidget* p = CfgPage("tsOptionsExtended", l);

    auto* gStart = Named(new QGroupBox(QStringLiteral("Projekt aktivieren bei Programmstart"), p), "gbActionStartProject");
    auto* sl = new QGridLayout(gStart);
    cbActionStartProjectOnProgramStart = Named(new TKLPickProject(gStart), "cbActionStartProjectOnProgramStart");
    chkbxActionStartProjectOnProgramStartAsk = CfgCheck(gStart, nullptr, "chkbxActionStartProjectOnProgramStartAsk",
                                                        QStringLiteral("Vorher Fragen"));
    lbActionStartProjectOnProgramStartTimeout = Named(new QLabel(QStringLiteral("Wartezeit"), gStart),
                                                      "lbActionStartProjectOnProgramStartTimeout");
    // Whole minutes from 1 to 59. The suffix set next is display only; value() still returns the
    // bare number.
    edActionStartProjectOnProgramStartTimeout = CfgSpin(gStart, "edActionStartProjectOnProgramStartTimeout", 1, 59);
    edActionStartProjectOnProgramStartTimeout->setSuffix(QStringLiteral(" Min."));
    // The picker spans all three columns of row 0, so the check box, the label and the minutes fit
    // side by side under it in row 1.
    sl->addWidget(cbActionStartProjectOnProgramStart, 0, 0, 1, 3);
    sl->addWidget(chkbxActionStartProjectOnProgramStartAsk, 1, 0);
    sl->addWidget(lbActionStartProjectOnProgramStartTimeout, 1, 1);
    sl->addWidget(edActionStartProjectOnProgramStartTimeout, 1, 2);
    l->addWidget(gStart);

    gbActionStartProjectOnPause = Named(new QGroupBox(QStringLiteral("Projekt aktivieren bei Pause"), p),
                                        "gbActionStartProjectOnPause");
    auto* pl = new QVBoxLayout(gbActionStartProjectOnPause);
    cbActionStartProjectOnPause = Named(new TKLPickProject(gbActionStartProjectOnPause),
                                        "cbActionStartProjectOnPause");
    pl->addWidget(cbActionStartProjectOnPause);
    l->addWidget(gbActionStartProjectOnPause);

    auto* gPause = Named(new QGroupBox(QStringLiteral("Zeitgesteuerte Pause"), p), "gbActionAutoPause");
    auto* al = new QVBoxLayout(gPause);
    // The switch is a child of the group box and not of paActionAutoPause. Disabling that panel
    // greys out the times and the question but leaves the switch itself usable.
    chkbxActionAutoPauseActive = CfgCheck(gPause, al, "chkbxActionAutoPauseActive", QStringLiteral("Aktiv"));
    paActionAutoPause = Named(new QWidget(gPause), "paActionAutoPause");
    auto* apl = new QGridLayout(paActionAutoPause);
    apl->setContentsMargins(0, 0, 0, 0);
    // The two times do not limit each other, so a span over midnight such as 23:30 to 00:30 can be
    // entered. The display format shows 24 hours and no seconds, whatever the locale.
    edActionAutoPauseFrom = Named(new QTimeEdit(paActionAutoPause), "edActionAutoPauseFrom");
    edActionAutoPauseTill = Named(new QTimeEdit(paActionAutoPause), "edActionAutoPauseTill");
    edActionAutoPauseFrom->setDisplayFormat(QStringLiteral("HH:mm"));
    edActionAutoPauseTill->setDisplayFormat(QStringLiteral("HH:mm"));
    cbActionAutoPauseProject = Named(new TKLPickProject(paActionAutoPause), "cbActionAutoPauseProject");
    chkbxActionAutoPauseAsk = CfgCheck(paActionAutoPause, nullptr, "chkbxActionAutoPauseAsk", QStringLiteral("Vorher Fragen"));
    CfgRow(apl, QStringLiteral("Von"), edActionAutoPauseFrom);
    CfgRow(apl, QStringLiteral("Bis"), edActionAutoPauseTill);
    apl->addWidget(cbActionAutoPauseProject, apl->rowCount(), 1);  // never shown; its value is kept
    // rowCount() is asked again after the picker went in: "Von" and "Bis" are rows 1 and 2, the
    // picker is row 3, and this box gets row 4. It spans both columns because its text would
    // otherwise widen the narrow caption column.
    apl->addWidget(chkbxActionAutoPauseAsk, apl->rowCount(), 0, 1, 2);
    al->addWidget(paActionAutoPause);
    l->addWidget(gPause);

    auto* il = new QHBoxLayout;
    chkbxUseIdlePause = CfgCheck(p, il, "chkbxUseIdlePause",
                                 QStringLiteral("Wechsel zu \"Pause\" nach                     Minuten Untätigkeit"));
    // The smallest value is 1, so a wait of zero minutes cannot be entered; switching the function
    // off is left to the check box.
    edIdlePause = CfgSpin(p, "edIdlePause", 1, 99);
    il->addWidget(edIdlePause);
    il->addStretch();
    l->addLayout(il);

    // The two button members are set inside the call through the reference parameters; the return
    // value is only the box around them. The Windows setting has id 0, the program language id 1.
    rgTimeformat = CfgRadioGroup(p, "rgTimeformat", QStringLiteral("Datum-/Zeitformat"), rbTimeformatWindows,
                                 "rbTimeformatWindows", QStringLiteral("Windows-Systemeinstellungen"),
                                 rbTimeformatLanguage, "rbTimeformatLanguage", QStringLiteral("gewählte Programmsprache"));
    l->addWidget(rgTimeformat);

    gbSync = Named(new QGroupBox(QStringLiteral("Synchronisation"), p), "gbSync");
    auto* syl = new QVBoxLayout(gbSync);
    // The order lets the index be read as two bits: 1 is at the start, 2 at the end, 3 is both and
    // 0 is neither. Sorting the entries differently would lose this.
    cbSyncStartMode = CfgCombo(gbSync, "cbSyncStartMode",
                               {QStringLiteral("Manuell"), QStringLiteral("Bei Programmstart"),
                                QStringLiteral("Bei Programmende"), QStringLiteral("Bei Start und Ende")});
    syl->addWidget(cbSyncStartMode);
    l->addWidget(gbSync);
    l->addStretch();
    return p;
}

// One check box per kind of message, placed straight into the page layout. They are independent of
// each other, so any combination can be ticked.
QWidget* TfrmConfig::CreateOptionsMessaging()
{
    QVBoxLayout* l = nullptr;
    QWidget* p = CfgPage("tsOptionsMessaging", l);
    chkbxMSGTodoNew = CfgCheck(p, l, "chkbxMSGTodoNew", QStringLiteral("Neue Aufgabe zugewiesen"));
    chkbxMSGTodoDone = CfgCheck(p, l, "chkbxMSGTodoDone", QStringLiteral("Aufgabe erledigt"));
    chkbxMSGTodoStatus = CfgCheck(p, l, "chkbxMSGTodoStatus", QStringLiteral("Aufgabenstatus geändert"));
    chkbxMSGTodoDeclined = CfgCheck(p, l, "chkbxMSGTodoDeclined", QStringLiteral("Aufgabe zurückgewiesen"));
    chkbxMSGProjectAssigned = CfgCheck(p, l, "chkbxMSGProjectAssigned", QStringLiteral("Neues Projekt zugewiesen"));
    l->addStretch();
    return p;
}

QWidget* TfrmConfig::CreateSystemMisc()
{
    QVBoxLayout* l = nullptr;
    QWidget* p = CfgPage("tsSystemMisc", l);
    // Sunday is the first button and has id 0, Monday has id 1.
    rgWeekStart = CfgRadioGroup(p, "rgWeekStart", QStringLiteral("Erster Tag der Woche"), rbWeekStartSunday,
                                "rbWeekStartSunday", QStringLiteral("Sonntag"), rbWeekStartMonday, "rbWeekStartMonday",
                                QStringLiteral("Montag"));
    l->addWidget(rgWeekStart);
    auto* bl = new QHBoxLayout;
    btnConfigEmail = CfgButton(p, "btnConfigEmail", QStringLiteral("E-Mail"));
    btnFTPConfig = CfgButton(p, "btnFTPConfig", QStringLiteral("FTP"));
    btnProjektzeitenAbgleichen = CfgButton(p, "btnProjektzeitenAbgleichen", QStringLiteral("Projektzeiten abgleichen"));
    bl->addWidget(btnConfigEmail);
    bl->addWidget(btnFTPConfig);
    bl->addWidget(btnProjektzeitenAbgleichen);
    bl->addStretch();
    l->addLayout(bl);
    // "Ja" is passed first and so gets id 0, "Nein" gets id 1. The id is the reverse of a truth
    // value; ask rbShowProjectChartYes itself whether the chart is wanted.
    rgShowProjectChart = CfgRadioGroup(p, "rgShowProjectChart", QStringLiteral("Monatschart in Projektliste anzeigen"),
                                       rbShowProjectChartYes, "rbShowProjectChartYes", QStringLiteral("Ja"),
                                       rbShowProjectChartNo, "rbShowProjectChartNo", QStringLiteral("Nein"));
    l->addWidget(rgShowProjectChart);
    rgTimesDecimal = CfgRadioGroup(p, "rgTimesDecimal", QStringLiteral("Anzeigeformat für Zeiten"), rbTimesHoursMinutes,
                                   "rbTimesHoursMinutes", QStringLiteral("Stunden, Minuten"), rbTimesDecimal,
                                   "rbTimesDecimal", QStringLiteral("Industriestunden (Dezimal)"));
    l->addWidget(rgTimesDecimal);

    gbReportPath = Named(new QGroupBox(QStringLiteral("Zentrales Reportverzeichnis"), p), "gbReportPath");
    auto* rl = new QHBoxLayout(gbReportPath);
    // The path can be typed as well as chosen, and no validator is attached, so the text may be
    // empty or name a folder that does not exist.
    edReportPath = CfgEdit(gbReportPath, "edReportPath");
    btnReportPath = CfgButton(gbReportPath, "btnReportPath", QStringLiteral("..."));
    rl->addWidget(edReportPath);
    rl->addWidget(btnReportPath);
    l->addWidget(gbReportPath);

    gbManualEntryRange = Named(new QGroupBox(QStringLiteral("Nachträge erlauben"), p), "gbManualEntryRange");
    auto* ml = new QVBoxLayout(gbManualEntryRange);
    auto* mg = new QButtonGroup(gbManualEntryRange);
    rbManualEntryRangeInactive = Named(new QRadioButton(QStringLiteral("Keine Einschränkung"), gbManualEntryRange),
                                       "rbManualEntryRangeInactive");
    rbManualEntryRangeActive = Named(new QRadioButton(QStringLiteral("Einschränken"), gbManualEntryRange),
                                     "rbManualEntryRangeActive");
    // Added without ids, unlike the pairs made by CfgRadioGroup. QButtonGroup then assigns
    // negative ids starting at -2, so tell these two buttons apart by pointer and not by id.
    mg->addButton(rbManualEntryRangeInactive);
    mg->addButton(rbManualEntryRangeActive);
    ml->addWidget(rbManualEntryRangeInactive);
    ml->addWidget(rbManualEntryRangeActive);
    // The number of days and the words around it sit in a panel of their own, so they can be
    // disabled together while the radio buttons stay active. The left margin of 20 indents the
    // panel under the button it belongs to.
    paManualEntryRange = Named(new QWidget(gbManualEntryRange), "paManualEntryRange");
    auto* pl = new QHBoxLayout(paManualEntryRange);
    pl->setContentsMargins(20, 0, 0, 0);
    // Zero is a valid entry here and also the start value; the sentence then reads "nur 0 Tage
    // rückwirkend".
    edManualEntryRange = CfgSpin(paManualEntryRange, "edManualEntryRange", 0, 365);
    edManualEntryRange->setSuffix(QStringLiteral(" Tage"));
    pl->addWidget(new QLabel(QStringLiteral("nur"), paManualEntryRange));
    pl->addWidget(edManualEntryRange);
    pl->addWidget(new QLabel(QStringLiteral("rückwirkend"), paManualEntryRange));
    pl->addStretch();
    ml->addWidget(paManualEntryRange);
    l->addWidget(gbManualEntryRange);
    l->addStretch();
    return p;
}

// Puts the address line, the choice of template and the logo above a preview that fills the rest
// of the page.
QWidget* TfrmConfig::CreatePrinttemplate()
{
    QVBoxLayout* l = nullptr;
    QWidget* p = CfgPage("tsPrinttemplate", l);
    // The address line stands at the top of the page.
    gbTemplateAddressline = Named(new QGroupBox(QStringLiteral("Adresszeile"), p), "gbTemplateAddressline");
    auto* al = new QHBoxLayout(gbTemplateAddressline);
    edTemplateAddressline = CfgEdit(gbTemplateAddressline, "edTemplateAddressline");
    al->addWidget(edTemplateAddressline);
    l->addWidget(gbTemplateAddressline);

    auto* tl = new QHBoxLayout;
    // Starts without entries, so currentIndex() is -1 and currentText() is empty until templates
    // are added. Code that reacts to the selection has to cope with that state.
    cbTemplates = CfgCombo(p, "cbTemplates", {});
    btnEditTemplate = CfgButton(p, "btnEditTemplate", QStringLiteral("Bearbeiten"));
    btnEditTemplate->setToolTip(QStringLiteral("Druckvorlage bearbeiten"));
    tl->addWidget(new QLabel(QStringLiteral("Druckvorlage:"), p));
    // The stretch factor of 1 gives spare width to the combo box; the label and the button keep
    // their natural size.
    tl->addWidget(cbTemplates, 1);
    tl->addWidget(btnEditTemplate);
    l->addLayout(tl);

    gbTemplateLogo = Named(new QGroupBox(QStringLiteral("Firmenlogo"), p), "gbTemplateLogo");
    auto* ll = new QHBoxLayout(gbTemplateLogo);
    edTemplateFilename = CfgEdit(gbTemplateLogo, "edTemplateFilename");
    btnTemplateFilename = CfgButton(gbTemplateLogo, "btnTemplateFilename", QStringLiteral("..."));
    ll->addWidget(edTemplateFilename);
    ll->addWidget(btnTemplateFilename);
    l->addWidget(gbTemplateLogo);

    frxPreview = Named(new TfrxPreview(p), "frxPreview");
    frxPreview->SetOutlineVisible(false);
    frxPreview->setAutoFillBackground(true);
    // Works on a copy of the palette, changes the one colour role and sets the copy back. The
    // other roles stay as inherited, and the white is confined to the preview and its children.
    QPalette pal = frxPreview->palette();
    pal.setColor(QPalette::Window, Qt::white);
    frxPreview->setPalette(pal);
    frxPreview->SetZoomMode(zmPageWidth);
    // The stretch factor lets the preview take all the height the rows above leave over. For that
    // reason this page has no closing addStretch, which would only put empty space next to it.
    l->addWidget(frxPreview, 1);
    return p;
}

// Creates the fields first and then arranges them with CfgRow, so the order on screen is set by
// the rows further down.
QWidget* TfrmConfig::CreateSystemInvoice()
{
    QVBoxLayout* l = nullptr;
    QWidget* p = CfgPage("tsSystemInvoice", l);
    auto* g = new QGridLayout;
    // The upper bound has nine digits and fits a 32-bit int, the value type of QSpinBox, whose
    // limit is 2147483647. A further digit of nines would overflow it.
    edInvoiceNextNumber = CfgSpin(p, "edInvoiceNextNumber", 1, 999999999);
    edInvoiceLeadingZeroes = CfgSpin(p, "edInvoiceLeadingZeroes", 0, 9);
    edInvoicePrefix = CfgEdit(p, "edInvoicePrefix");
    // Has no text at first. The label does not follow the number, the zeroes and the prefix by
    // itself; its text has to be set whenever one of them changes.
    lbInvoiceNumberPreview = Named(new QLabel(p), "lbInvoiceNumberPreview");
    edInvoiceVAT = Named(new QDoubleSpinBox(p), "edInvoiceVAT");
    // Percent from 0 to 100 in two decimals, so 19 stands for 19 percent and not 0.19. The sign is
    // a suffix and no part of value().
    edInvoiceVAT->setRange(0, 100);
    edInvoiceVAT->setDecimals(2);
    edInvoiceVAT->setSuffix(QStringLiteral(" %"));
    // These entries are the names of the templates rather than texts for the user, so they must
    // not be translated or reworded. KL_INVOICE comes first and is current at the start.
    cbInvoiceTemplate = CfgCombo(p, "cbInvoiceTemplate", {QStringLiteral("KL_INVOICE"), QStringLiteral("KL_INVOICE_EN")});
    btnInvoiceTemplateEdit = CfgButton(p, "btnInvoiceTemplateEdit", QStringLiteral("Bearbeiten"));
    btnInvoiceTemplateEdit->setToolTip(QStringLiteral("Rechnungsvorlage bearbeiten"));
    CfgRow(g, QStringLiteral("Nächste Nummer"), edInvoiceNextNumber);
    CfgRow(g, QStringLiteral("Anzahl führender Nullen"), edInvoiceLeadingZeroes);
    CfgRow(g, QStringLiteral("Prefix "), edInvoicePrefix);
    CfgRow(g, QStringLiteral("Vorschau"), lbInvoiceNumberPreview);
    CfgRow(g, QStringLiteral("Umsatzsteuersatz"), edInvoiceVAT);
    // The button goes along as Extra and lands in column 2, beside the combo box; the other rows
    // leave that column empty.
    CfgRow(g, QStringLiteral("Vorlage"), cbInvoiceTemplate, btnInvoiceTemplateEdit);
    l->addLayout(g);
    l->addStretch();
    return p;
}

// Server and proxy share a single grid, with the check boxes set between the labelled rows. The
// edits are created in reading order, which also gives the order in which the Tab key visits them.
QWidget* TfrmConfig::CreateSystemWebserver()
{
    QVBoxLayout* l = nullptr;
    QWidget* p = CfgPage("tsSystemWebserver", l);
    auto* info = new QLabel(QStringLiteral("Hier können Sie die Standardverbindungsdaten zur Synchronisation der "
                                           "Client-PCs mit dem Webserver vorkonfigurieren."),
                            p);
    info->setWordWrap(true);
    l->addWidget(info);
    auto* g = new QGridLayout;
    edWebServerURL = CfgEdit(p, "edWebServerURL");
    edWebserverPort = CfgEdit(p, "edWebserverPort");
    // The length limit adds something to the validator below: 000080 has the value 80 and would
    // pass the range check, but its six characters do not fit.
    edWebserverPort->setMaxLength(5);
    // setValidator does not take ownership, so the edit is given as the parent and deletes the
    // validator with itself. An empty field counts as unfinished input, not as an error that
    // blocks typing, so whoever reads the text has to expect an empty string as well as digits.
    edWebserverPort->setValidator(new QIntValidator(0, 99999, edWebserverPort));
    edWebServerUsername = CfgEdit(p, "edWebServerUsername");
    edWebServerPassword = CfgEdit(p, "edWebServerPassword");
    // The echo mode only changes what is drawn; text() returns the password as it was typed.
    edWebServerPassword->setEchoMode(QLineEdit::Password);
    chkbxWebserverUseLogin = CfgCheck(p, nullptr, "chkbxWebserverUseLogin", QStringLiteral("Webserverlogin verwenden"));
    chkbxWebserverCompress = CfgCheck(p, nullptr, "chkbxWebserverCompress", QStringLiteral("Komprimierung verwenden"));
    edProxyServer = CfgEdit(p, "edProxyServer");
    edProxyPort = CfgEdit(p, "edProxyPort");
    edProxyPort->setValidator(new QIntValidator(0, 99999, edProxyPort));
    edProxyUsername = CfgEdit(p, "edProxyUsername");
    edProxyPassword = CfgEdit(p, "edProxyPassword");
    edProxyPassword->setEchoMode(QLineEdit::Password);
    chkbxProxyActive = CfgCheck(p, nullptr, "chkbxProxyActive", QStringLiteral("Proxy verwenden"));
    CfgRow(g, QStringLiteral("Webserver-URL"), edWebServerURL);
    CfgRow(g, QStringLiteral("Port"), edWebserverPort);
    CfgRow(g, QStringLiteral("Webserverlogin"), edWebServerUsername);
    CfgRow(g, QStringLiteral("Passwort"), edWebServerPassword);
    // rowCount() is evaluated anew for each box, so both get a row of their own: the four fields
    // above take rows 1 to 4 and the boxes rows 5 and 6. Column 1 puts them under the edits. The
    // proxy fields follow in rows 7 to 10.
    g->addWidget(chkbxWebserverUseLogin, g->rowCount(), 1);
    g->addWidget(chkbxWebserverCompress, g->rowCount(), 1);
    CfgRow(g, QStringLiteral("Proxyserver"), edProxyServer);
    CfgRow(g, QStringLiteral("Port"), edProxyPort);
    CfgRow(g, QStringLiteral("Username"), edProxyUsername);
    CfgRow(g, QStringLiteral("Passwort"), edProxyPassword);
    g->addWidget(chkbxProxyActive, g->rowCount(), 1);
    l->addLayout(g);
    l->addStretch();
    return p;
}

// Builds three group boxes, for the task list, the time bar and the items displayed, and arranges
// them in two columns only at the end. Controls with an extra check box or size field share one
// row of their grid.
QWidget* TfrmConfig::CreateTimebar()
{
    QVBoxLayout* l = nullptr;
    QWidget* p = CfgPage("tsTimebar", l);
    chkbxAutoHide = CfgCheck(p, l, "chkbxAutoHide",
                             QStringLiteral("Automatisches Verstecken der Fenster bei Strg+Mauskontakt"));

    gbToDo = Named(new QGroupBox(QStringLiteral("Aufgabenliste / Favoriten"), p), "gbToDo");
    auto* tg = new QGridLayout(gbToDo);
    cbFontToDo = Named(new QFontComboBox(gbToDo), "cbFontToDo");
    // Font sizes end at 10 here, while edFontSize of the time bar goes up to 30. A size copied
    // from there would be cut to 10 by the range.
    edFontSizeToDo = CfgSpin(gbToDo, "edFontSizeToDo", 5, 10);
    chkbxTransparentToDo = CfgCheck(gbToDo, nullptr, "chkbxTransparentToDo", QStringLiteral("Transparent"));
    tbTransparentToDo = CfgTrack(gbToDo, "tbTransparentToDo");
    lbColorToDo = CfgColorLabel(gbToDo, "lbColorToDo", QStringLiteral("Hintergrund"));
    chkbxToDoAutoResize = CfgCheck(gbToDo, nullptr, "chkbxToDoAutoResize", QStringLiteral("Fenstergröße automatisch anpassen"));
    CfgRow(tg, QStringLiteral("Schriftart:"), cbFontToDo, edFontSizeToDo);
    CfgRow(tg, QStringLiteral("Sichtbarkeit"), tbTransparentToDo, chkbxTransparentToDo);
    CfgRow(tg, QStringLiteral("Farbe"), lbColorToDo);
    // Row after the last one, column 0, spanning one row and three columns, so that the long text
    // does not widen a single column.
    tg->addWidget(chkbxToDoAutoResize, tg->rowCount(), 0, 1, 3);

    auto* gBar = Named(new QGroupBox(QStringLiteral("Zeitleiste"), p), "gbTimebar");
    auto* bg = new QGridLayout(gBar);
    cbFont = Named(new QFontComboBox(gBar), "cbFont");
    edFontSize = CfgSpin(gBar, "edFontSize", 5, 30);
    chkbxFontBold = CfgCheck(gBar, nullptr, "chkbxFontBold", QStringLiteral("Fettschrift"));
    chkbxTransparent = CfgCheck(gBar, nullptr, "chkbxTransparent", QStringLiteral("Transparent"));
    tbTransparent = CfgTrack(gBar, "tbTransparent");
    chkbxUseAppbar = CfgCheck(gBar, nullptr, "chkbxUseAppbar", QStringLiteral("Als Taskleiste einblenden"));
    chkbxBringToFrontOnMouse = CfgCheck(gBar, nullptr, "chkbxBringToFrontOnMouse",
                                        QStringLiteral("Nach Vorne bringen bei Mauskontakt"));
    chkbxAutoCenter = CfgCheck(gBar, nullptr, "chkbxAutoCenter",
                               QStringLiteral("Automatisches Andocken an Bildschirmrand/Mitte"));
    cbUseXPThemes = CfgCombo(gBar, "cbUseXPThemes",
                             {QStringLiteral("Farbverlauf"), QStringLiteral("Windows-Theme 1"),
                              QStringLiteral("Windows-Theme 2")});
    // The three fixed entries have the indexes 0 to 2, so "Design i" has the index i + 2: "Design
    // 1" is 3 and "Design 15" is 17. A new fixed entry would shift all the designs.
    for (int i = 1; i <= 15; ++i)
        cbUseXPThemes->addItem(QStringLiteral("Design %1").arg(i));
    // The list has 18 entries, more than the 10 Qt shows by default; with 20 it opens without
    // scrolling.
    cbUseXPThemes->setMaxVisibleItems(20);
    cbTimeWindowDblClickAction = CfgCombo(gBar, "cbTimeWindowDblClickAction",
                                          {QStringLiteral("Keine Aktion"), QStringLiteral("Projekteigenschaften öffnen"),
                                           QStringLiteral("Projektmanager öffnen"), QStringLiteral("Auswertung öffnen")});
    // A group box inside the group box of the time bar: its labels belong to gbColors, so they can
    // be hidden or disabled together with their frame.
    gbColors = Named(new QGroupBox(QStringLiteral("Farben"), gBar), "gbColors");
    auto* cl = new QHBoxLayout(gbColors);
    lbColorFont = CfgColorLabel(gbColors, "lbColorFont", QStringLiteral("Schrift"));
    lbColor = CfgColorLabel(gbColors, "lbColor", QStringLiteral("Hintergrund"));
    cl->addWidget(lbColorFont);
    cl->addWidget(lbColor);
    cbButtonSize = CfgCombo(gBar, "cbButtonSize", {QStringLiteral("Klein"), QStringLiteral("Mittel"), QStringLiteral("Groß")});
    CfgRow(bg, QStringLiteral("Schriftart:"), cbFont, edFontSize);
    bg->addWidget(chkbxFontBold, bg->rowCount(), 1);
    CfgRow(bg, QStringLiteral("Sichtbarkeit"), tbTransparent, chkbxTransparent);
    bg->addWidget(chkbxUseAppbar, bg->rowCount(), 0, 1, 3);
    bg->addWidget(chkbxBringToFrontOnMouse, bg->rowCount(), 0, 1, 3);
    bg->addWidget(chkbxAutoCenter, bg->rowCount(), 0, 1, 3);
    // Laid out by hand because the caption is kept in lbUseXPThemes and can be hidden along with
    // the combo box, whereas CfgRow keeps no pointer to its labels. The row is read once, here 7,
    // so that both cells end up on the same line.
    const int r = bg->rowCount();
    lbUseXPThemes = Named(new QLabel(QStringLiteral("Aussehen:"), gBar), "lbUseXPThemes");
    bg->addWidget(lbUseXPThemes, r, 0);
    bg->addWidget(cbUseXPThemes, r, 1);
    CfgRow(bg, QStringLiteral("Doppelklick:"), cbTimeWindowDblClickAction);
    bg->addWidget(gbColors, bg->rowCount(), 0, 1, 3);
    CfgRow(bg, QStringLiteral("Knopfgröße:"), cbButtonSize);

    auto* gItems = Named(new QGroupBox(QStringLiteral("Anzeigeelemente"), p), "gbTimepanelItems");
    auto* il = new QGridLayout(gItems);
    // Box is the address of a dialog member, so the loop below can create each check box and store
    // it in that member. A member left out of the table would never be assigned here. The captions
    // are narrow strings with umlauts, which is why they pass through fromUtf8; the source has to
    // be compiled as UTF-8.
    struct Item { QCheckBox** Box; const char* Name; const char* Caption; };
    const Item Items[] = {{&chkbxpiButtons, "chkbxpiButtons", "Knöpfe"},
                          {&chkbxpiZeit, "chkbxpiZeit", "Zeit"},
                          {&chkbxpiFortschritt, "chkbxpiFortschritt", "Fortschritt"},
                          {&chkbxpiFortschrittSoll, "chkbxpiFortschrittSoll", "Fortschritt Soll"},
                          {&chkbxpiGeld, "chkbxpiGeld", "Kosten"},
                          {&chkbxpiCountdown, "chkbxpiCountdown", "Countdown"},
                          {&chkbxpiUser, "chkbxpiUser", "Benutzer"},
                          {&chkbxpiTasks, "chkbxpiTasks", "Aufgaben"},
                          {&chkbxpiDocuments, "chkbxpiDocuments", "Dokumente"},
                          {&chkbxpiButtons2, "chkbxpiButtons2", "Erweiterte Knöpfe"},
                          {&chkbxpiZeitGesamt, "chkbxpiZeitGesamt", "Tagesgesamtzeit"}};
    int n = 0;
    for (const Item& I : Items) {
        *I.Box = CfgCheck(gItems, nullptr, I.Name, QString::fromUtf8(I.Caption));
        // Fills two columns row by row: n = 0 goes to row 0, column 0, n = 1 to row 0, column 1,
        // and the last item with n = 10 to row 5, column 0. The order of the table is thus the
        // order on screen.
        il->addWidget(*I.Box, n / 2, n % 2);
        ++n;
    }
    // The task window's look and the items beside the time bar's look.
    auto* columns = new QHBoxLayout;
    // The boxes were created as children of the page but get their place only now; until this
    // point they are in no layout.
    auto* left = new QVBoxLayout;
    left->addWidget(gbToDo);
    left->addWidget(gItems);
    left->addStretch();
    columns->addLayout(left);
    auto* right = new QVBoxLayout;
    right->addWidget(gBar);
    right->addStretch();
    columns->addLayout(right);
    l->addLayout(columns);
    l->addStretch();
    return p;
}

// The hint is added to the page itself and the settings to the panel paDMS below it, so the panel
// can be disabled or hidden without touching the hint.
QWidget* TfrmConfig::CreateDMS()
{
    QVBoxLayout* outer = nullptr;
    QWidget* p = CfgPage("tsDMS", outer);
    hintDMS = CfgHintFrame(p, "hintDMS",
                           QStringLiteral("Legen Sie fest, welche Dokumente in der Datenbank abgelegt werden dürfen."));
    outer->addWidget(hintDMS);
    paDMS = Named(new QWidget(p), "paDMS");
    auto* l = new QVBoxLayout(paDMS);
    // The page layout already has margins; a second set around the panel would indent the settings
    // against the hint.
    l->setContentsMargins(0, 0, 0, 0);
    auto* g = new QGridLayout;
    edDMSMaxSize = Named(new QDoubleSpinBox(paDMS), "edDMSMaxSize");
    // Decimals come before the range because QDoubleSpinBox rounds its bounds to the decimals in
    // force. With one decimal, 0.1 is the smallest step and also the smallest size, so a limit of
    // zero cannot be entered. The box starts at 0.1, as its initial 0 lies below the range.
    edDMSMaxSize->setDecimals(1);
    edDMSMaxSize->setSingleStep(0.1);
    edDMSMaxSize->setRange(0.1, 900);
    edDMSMaxSize->setSuffix(QStringLiteral(" MB"));
    CfgRow(g, QStringLiteral("Maximale Dokumentgröße für Datensafe"), edDMSMaxSize);
    lbxDMSTypes = Named(new QListWidget(paDMS), "lbxDMSTypes");
    // A list box would otherwise claim much of the free height; beyond 90 pixels it scrolls.
    lbxDMSTypes->setMaximumHeight(90);
    CfgRow(g, QStringLiteral("Zulässige Dokumentarten"), lbxDMSTypes);
    edDMSIncludeFiles = CfgEdit(paDMS, "edDMSIncludeFiles");
    // A placeholder is drawn only while the field is empty and never returned by text(). Empty
    // therefore means "all" here and "none" in the field for excluded types, so the two empty
    // fields must be read differently.
    edDMSIncludeFiles->setPlaceholderText(QStringLiteral("< alle >"));
    edDMSExcludeFiles = CfgEdit(paDMS, "edDMSExcludeFiles");
    edDMSExcludeFiles->setPlaceholderText(QStringLiteral("< keine >"));
    CfgRow(g, QStringLiteral("Erlaubte Dateiendungen"), edDMSIncludeFiles);
    CfgRow(g, QStringLiteral("Verbotene Dateiendungen"), edDMSExcludeFiles);
    l->addLayout(g);
    chkbxDMSArchivAktiv = CfgCheck(paDMS, l, "chkbxDMSArchivAktiv", QStringLiteral("Dokumentarchivierung aktiv"));
    chkbxDMSAutoCheckouot = CfgCheck(paDMS, l, "chkbxDMSAutoCheckouot", QStringLiteral("Automatisches Auschecken aktiv"));
    chkbxDMSAutoCheckIN = CfgCheck(paDMS, l, "chkbxDMSAutoCheckIN", QStringLiteral("Automatisches Einchecken aktiv"));
    outer->addWidget(paDMS);
    // The stretch is the last item of the page layout. A widget appended to this layout later
    // would stand below it, at the bottom edge of the page.
    outer->addStretch();
    return p;
}

QWidget* TfrmConfig::CreateReporting()
{
    QVBoxLayout* l = nullptr;
    QWidget* p = CfgPage("tsReporting", l);
    // Both check boxes are children of this box, so disabling it switches the two menu options off
    // for input at once.
    gbReportOptions = Named(new QGroupBox(QStringLiteral("Optionen"), p), "gbReportOptions");
    auto* gl = new QVBoxLayout(gbReportOptions);
    chkbxReportsShowInPM = CfgCheck(gbReportOptions, gl, "chkbxReportsShowInPM",
                                    QStringLiteral("Reports im Menü des Projektmanagers anzeigen"));
    chkbxReportsGrouped = CfgCheck(gbReportOptions, gl, "chkbxReportsGrouped",
                                   QStringLiteral("Reports gruppiert im Menü anzeigen"));
    l->addWidget(gbReportOptions);
    return p;
}

// Offers two group boxes for the place of the backup, one with folders of this computer and one
// with a folder on the database server, followed by the schedule and the list of computers.
QWidget* TfrmConfig::CreateBackup()
{
    QVBoxLayout* l = nullptr;
    QWidget* p = CfgPage("tsBackup", l);
    auto* gPlace = Named(new QGroupBox(QStringLiteral("Speicherort"), p), "gbBackupPlace");
    auto* g = new QGridLayout(gPlace);
    // Makes the three buttons exclude one another. They have no explicit ids, so the choice is
    // read from the buttons themselves.
    auto* group = new QButtonGroup(gPlace);
    rbBackupEigeneDateien = Named(new QRadioButton(QStringLiteral("Ordner \"Eigene Dateien\""), gPlace), "rbBackupEigeneDateien");
    rbBackupOrdner = Named(new QRadioButton(QStringLiteral("Beliebiger Ordner"), gPlace), "rbBackupOrdner");
    rbBackupU3Stick = Named(new QRadioButton(QStringLiteral("Ordner \"Dokumente\" auf U3-Memorystick"), gPlace),
                            "rbBackupU3Stick");
    group->addButton(rbBackupEigeneDateien);
    group->addButton(rbBackupOrdner);
    group->addButton(rbBackupU3Stick);
    // The two path labels start empty and show a folder as plain text; of the three choices only
    // the free folder has an edit and a button.
    lbBackupEigeneDateienPath = Named(new QLabel(gPlace), "lbBackupEigeneDateienPath");
    lbBackupU3Path = Named(new QLabel(gPlace), "lbBackupU3Path");
    edBackup = CfgEdit(gPlace, "edBackup");
    btnBackup = CfgButton(gPlace, "btnBackup", QStringLiteral("..."));
    // Fixed cells instead of rowCount(): the button in column 0 and its path beside it. The free
    // folder comes last although its button is created second, so the edit and its button close
    // the box. The path labels span the two columns which that edit and button use.
    g->addWidget(rbBackupEigeneDateien, 0, 0);
    g->addWidget(lbBackupEigeneDateienPath, 0, 1, 1, 2);
    g->addWidget(rbBackupU3Stick, 1, 0);
    g->addWidget(lbBackupU3Path, 1, 1, 1, 2);
    g->addWidget(rbBackupOrdner, 2, 0);
    g->addWidget(edBackup, 2, 1);
    g->addWidget(btnBackup, 2, 2);
    l->addWidget(gPlace);

    // Carries the same caption as the box above, so the two can be told apart only by name. The
    // folder meant here is one on the server, as its label says; a path picked on the local
    // computer need not exist there.
    gbBackupSQL = Named(new QGroupBox(QStringLiteral("Speicherort"), p), "gbBackupSQL");
    auto* sl = new QHBoxLayout(gbBackupSQL);
    edBackupSQL = CfgEdit(gbBackupSQL, "edBackupSQL");
    // A preset that stands until another text is set. The doubled backslashes are C++ escapes for
    // single ones.
    edBackupSQL->setText(QStringLiteral("C:\\Programme\\Microsoft SQL Server\\MSSQL.1\\MSSQL\\Backup"));
    btnBackupSQL = CfgButton(gbBackupSQL, "btnBackupSQL", QStringLiteral("..."));
    sl->addWidget(new QLabel(QStringLiteral("Ordner auf dem Server"), gbBackupSQL));
    sl->addWidget(edBackupSQL, 1);
    sl->addWidget(btnBackupSQL);
    l->addWidget(gbBackupSQL);

    auto* al = new QHBoxLayout;
    // The row reads as one sentence, "Alle 5 Tage" for the value 5. The words are separate
    // members, not anonymous labels, so they can be enabled and disabled together with the number.
    chkbxAutobackup = CfgCheck(p, al, "chkbxAutobackup", QStringLiteral("Automatische Datensicherung bei Beenden"));
    lbBackupAlle = Named(new QLabel(QStringLiteral("Alle"), p), "lbBackupAlle");
    // At least one day and at most 30; the interval cannot be set to zero, so only the check box
    // turns the automatic backup off.
    edBackupTage = CfgSpin(p, "edBackupTage", 1, 30);
    lbBackupTage = Named(new QLabel(QStringLiteral("Tage"), p), "lbBackupTage");
    al->addWidget(lbBackupAlle);
    al->addWidget(edBackupTage);
    al->addWidget(lbBackupTage);
    al->addStretch();
    l->addLayout(al);
    chkbxBackupRechner = CfgCheck(p, l, "chkbxBackupRechner", QStringLiteral("Backup nur an folgenden Rechnern anlegen"));
    // Free text without a validator: the names are neither checked nor split here, and the field
    // can be filled while the box above is not ticked.
    edBackuprechner = CfgEdit(p, "edBackuprechner");
    l->addWidget(edBackuprechner);
    l->addStretch();
    return p;
}

}  // namespace kl
