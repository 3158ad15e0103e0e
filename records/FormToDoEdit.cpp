/*
 * Edits one task in a modal dialog and prints a task as a report. ShowTodoEdit opens or appends
 * the row in tbToDo and runs the dialog; LoadControls copies the row into the controls on the
 * first show, the change handlers keep status, progress and dates in step, and Save writes the
 * controls back and posts. While code fills the controls, noevents silences those handlers, and
 * FUpdating does the same for the editor's toolbar. PrintTodo works apart from the dialog and
 * reads the stored task from the database. InstallTodoEdit hands the entry points to hooks.
 */
#include "records/FormToDoEdit.h"

#include "controls/KLEditLimits.h"

#include "projects/KLProjectsHooks.h"
#include "trees/FormToDoList.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeTodo.h"
#include "timing/FormMainMessaging.h"
#include "timing/KLClasses.h"
#include "timing/KLEngineHooks.h"
#include "timing/KLTodoFuncs.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "base/dzWindowFuncs.h"
#include "controls/FormKLIcons.h"
#include "controls/KLFuncsFR.h"
#include "controls/KLFuncsWindows.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLEditDuration.h"
#include "controls/dzKLRichEdit.h"
#include "controls/dzKLSQLComboBox.h"
#include "controls/dzMRUComboBox.h"
#include "controls/dzRichEditFuncs.h"
#include "controls/dzWizardHeader.h"
#include "core/KLConfiguration.h"
#include "core/KLDataset.h"
#include "core/KLFuncsMessaging.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"

#include "report/frxClass.h"

#include "ado/ADODB.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace kl {

// The position matches the entry in cbColor. Index 0 means no colour: Save stores 0 for it, and
// LoadControls, finding no match for 0, returns to index 0. Reordering the table would not change
// stored tasks, as the value and not the index is stored, but UpdateControls picks index 3 by
// number.
const TColor TodoColors[8] = {0x1FFFFFFF, 0x0052CCFF, 0x00DA9E76, 0x005AF9FF,
                              0x007ED287, 0x00D27C96, 0x005998F4, 0x006F68E5};

namespace {

const char* const RightEditTodos = "{A4567FFD-A97F-45D0-BECC-D43F41DA884F}";
const char* const RightCreateTodos = "{60A5D410-F7BA-45B9-92F8-344FCA6B6F11}";
const char* const RightSendToOthers = "{D4CC0818-C202-4946-B8BD-FCF4AF17DE0D}";
// Three right keys in one string, separated by semicolons and passed to HasRight whole.
// UpdateControls joins its two keys in the same form.
const char* const RightsCategories =
    "{D3CD1C8E-1412-4716-867E-55CB1BFF8D07};{C0E96CBE-D9D5-4B54-9297-D3EF98A1EA1A};{F1ACD3A0-5E4F-4C5C-8B3B-B82E2B62F9C9}";
const char* const TodoRightTextphrases = "{6C7E6063-1121-4B96-8FA7-A18B8718C12B}";
// 0x100000 is 1,048,576. CheckTextSize warns above this length, measured on the stored form of the
// text with its formatting, not on the visible characters.
constexpr qint64 VeryBigText = 0x100000;
const QString TodoSQL = QStringLiteral("select * from todo where todo_nr = ? ");
// There is no condition on storniert, so the numbers of cancelled tasks count as well and are not
// given out again while their rows exist.
const QString NextNumberSQL = QStringLiteral("select (max(todonumber)+1) as todonumber from todo");

// The one dialog at a time.
QPointer<TFrmTodoEdit> TodoInstance;

// The key stored where a task has no assignee, category or project. Code that reads such a field
// must test it with IsNone, since the field is not empty then.
QString None() { return NumberedGUID(1); }
bool IsNone(const QString& Key) { return Key.isEmpty() || Key.compare(None(), Qt::CaseInsensitive) == 0; }
bool SameKey(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }
bool TodoRight(const char* R) { return HasRight(QLatin1String(R)); }

// On an empty table max gives null and not a number, so anything not above 0 becomes 1. With 41 as
// the highest number the result is 42. Nothing is reserved by the call: two callers can get the
// same number until one of them has posted.
int NextTodoNumber()
{
    const int N = DataOpenSQLFieldValue(NextNumberSQL, QStringLiteral("todonumber"), 1).toInt();
    return N > 0 ? N : 1;
}

// Ties the wait state to a scope, so that early returns and exceptions end it too. Blocks that
// open a dialog afterwards close their scope first.
struct Wait {
    Wait() { BeginWait(); }
    ~Wait() { EndWait(); }
};

// A message noted while Save fills the row and sent after the commit, so that a failed save tells
// nobody anything.
struct TPendingCommand {
    quint8 Command;
    QString Target;
};

} // namespace

// ------------------------------------------------------------ creation

TFrmTodoEdit::TFrmTodoEdit(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    // Set for the whole constructor, so that a handler already connected does nothing while later
    // controls are missing and no row is loaded.
    noevents = true;
    setObjectName(QStringLiteral("FrmTodoEdit"));
    setWindowTitle(QStringLiteral("Aufgabe"));
    SetHelpTopic(QStringLiteral("todo_edit.htm#edit"));
    dialogheader->SetTitel(QStringLiteral("Aufgabe"));
    dialogheader->SetText(TStringList());
    // The object name is the group under which the size is kept, here and in the destructor, so it
    // has to be set before this. With nothing stored the dialog opens at 640 by 600.
    resize(ReadUserParam(objectName(), QStringLiteral("width"), 640).toInt(),
           ReadUserParam(objectName(), QStringLiteral("height"), 600).toInt());

    auto* Body = new QWidget(this);
    Body->setObjectName(QStringLiteral("paEdit"));
    auto* G = new QGridLayout(Body);
    G->setContentsMargins(10, 6, 10, 6);
    int Row = 0;
    auto Label = [Body](const QString& Caption, QWidget* Buddy) {
        auto* L = new QLabel(Caption, Body);
        L->setBuddy(Buddy);
        return L;
    };
    auto Named = [](QWidget* W, const char* Name) {
        W->setObjectName(QLatin1String(Name));
        return W;
    };

    dbedText = new QLineEdit(Body);
    Named(dbedText, "dbedText");
    dbedTodoNumber = new QLineEdit(Body);
    Named(dbedTodoNumber, "dbedTodoNumber");
    dbedTodoNumber->setReadOnly(true);
    dbedTodoNumber->setMaximumWidth(70);
    G->addWidget(Label(QStringLiteral("&Betreff"), dbedText), Row, 0);
    G->addWidget(dbedText, Row, 1, 1, 3);
    G->addWidget(Label(QStringLiteral("ID"), dbedTodoNumber), Row, 4);
    G->addWidget(dbedTodoNumber, Row++, 5);

    cbProject = new TKLPickProject(Body);
    Named(cbProject, "cbProject");
    G->addWidget(Label(QStringLiteral("&Projekt"), cbProject), Row, 0);
    G->addWidget(cbProject, Row++, 1, 1, 5);

    cbMitarbeiter = new TKLPickUser(Body);
    Named(cbMitarbeiter, "cbMitarbeiter");
    cbMitarbeiter->setToolTip(QStringLiteral("Wird erstellt für"));
    lbMitarbeiter = Label(QStringLiteral("&Bearbeiter"), cbMitarbeiter);
    Named(lbMitarbeiter, "lbMitarbeiter");
    cbSender = new TKLPickUser(Body);
    Named(cbSender, "cbSender");
    cbSender->setToolTip(QStringLiteral("Erstellt von"));
    lbSender = Label(QStringLiteral("Erstellt von"), cbSender);
    Named(lbSender, "lbSender");
    G->addWidget(lbMitarbeiter, Row, 0);
    G->addWidget(cbMitarbeiter, Row, 1, 1, 2);
    G->addWidget(lbSender, Row, 3);
    G->addWidget(cbSender, Row++, 4, 1, 2);

    cbPriority = new TdzComboBoxEx(Body);
    Named(cbPriority, "cbPriority");
    // Both lists show the pictures the task lists use for the value.
    const auto Picture = [](int Index) {
        TPngImageList* L = KLIcons()->ilButtons;
        return L && Index >= 0 && Index < L->Count() ? L->Icon(Index) : QIcon();
    };
    // The entries have to stay in enum order without gaps: LoadControls and Save use the list
    // index itself as the stored priority.
    for (int i = klpriASAP; i <= klpriLowest; ++i)
        cbPriority->addItem(Picture(GetPriorityImageIndex(TKLPriority(i))), GetPriorityTextByIndex(i));
    cbTaskstate = new TdzComboBoxEx(Body);
    Named(cbTaskstate, "cbTaskstate");
    // As with the priorities, the index is the stored task state, and the handlers compare
    // currentIndex with the kltdst values directly.
    for (int i = kltdstNotStarted; i <= kltdstDone; ++i)
        cbTaskstate->addItem(Picture(GetTaskstateImageIndex(i)), GetTaskstateText(i, true));
    edProgress = new QSpinBox(Body);
    Named(edProgress, "edProgress");
    edProgress->setRange(0, 100);
    edProgress->setSuffix(QStringLiteral(" %"));
    G->addWidget(Label(QStringLiteral("P&riorität"), cbPriority), Row, 0);
    G->addWidget(cbPriority, Row, 1);
    G->addWidget(Label(QStringLiteral("&Status"), cbTaskstate), Row, 2);
    G->addWidget(cbTaskstate, Row, 3);
    G->addWidget(Label(QStringLiteral("Fortschritt"), edProgress), Row, 4);
    G->addWidget(edProgress, Row++, 5);

    paComment = new QWidget(Body);
    Named(paComment, "paComment");
    auto* CL = new QHBoxLayout(paComment);
    CL->setContentsMargins(0, 0, 0, 0);
    dbmemTaskStateComment = new QLineEdit(paComment);
    Named(dbmemTaskStateComment, "dbmemTaskStateComment");
    CL->addWidget(new QLabel(QStringLiteral("Kommentar zum Status"), paComment));
    CL->addWidget(dbmemTaskStateComment, 1);
    G->addWidget(paComment, Row++, 0, 1, 6);

    DBDateEditAb = new TKLPickDate(Body);
    Named(DBDateEditAb, "DBDateEditAb");
    DBDateEditBis = new TKLPickDate(Body);
    Named(DBDateEditBis, "DBDateEditBis");
    dbedErledigt = new TKLPickDate(Body);
    Named(dbedErledigt, "dbedErledigt");
    G->addWidget(Label(QStringLiteral("&Erledigen ab"), DBDateEditAb), Row, 0);
    G->addWidget(DBDateEditAb, Row, 1);
    G->addWidget(Label(QStringLiteral("Fälli&g am"), DBDateEditBis), Row, 2);
    G->addWidget(DBDateEditBis, Row, 3);
    G->addWidget(Label(QStringLiteral("Erledigt am"), dbedErledigt), Row, 4);
    G->addWidget(dbedErledigt, Row++, 5);

    edMinutesEstimated = new TdzKLEditDuration(Body);
    Named(edMinutesEstimated, "edMinutesEstimated");
    edMinutesEstimated->clear();
    for (const char* P : {" 5 Minuten", "10 Minuten", "15 Minuten", "30 Minuten", "45 Minuten", " 1 Stunden",
                          " 2 Stunden", " 3 Stunden", " 4 Stunden", " 6 Stunden", " 8 Stunden"})
        edMinutesEstimated->addItem(QLatin1String(P));
    // The entries are suggestions. Without this the first one could stand selected and look like
    // an estimate of 5 minutes.
    edMinutesEstimated->setCurrentIndex(-1);
    edMinutesEstimated->setToolTip(
        QStringLiteral("Anzahl geschätzte Stunden z.B. \"1.5\" , \"8h 20m\", \"30min\" oder \"2:25\""));
    dbedDatum = new TKLPickDate(Body);
    Named(dbedDatum, "dbedDatum");
    // The creation date is shown for information; ShowTodoEdit sets it on a new row and Save does
    // not write it.
    dbedDatum->setEnabled(false);
    G->addWidget(Label(QStringLiteral("Geschätzte Dauer"), edMinutesEstimated), Row, 0);
    G->addWidget(edMinutesEstimated, Row, 1);
    G->addWidget(Label(QStringLiteral("Erstellt am"), dbedDatum), Row, 4);
    G->addWidget(dbedDatum, Row++, 5);

    cbCategory = new TdzKLSQLComboBox(Body);
    Named(cbCategory, "cbCategory");
    cbCategory->SetSQLText(QStringLiteral("select categoryname,todocategory_nr from todocategory\r\n"
                                          "where storniert is null and active <> 0\r\norder by ")
                            + SQLNameOrder("categoryname"));
    cbCategory->DisplayFieldname = QStringLiteral("categoryname");
    cbCategory->Keyfieldname = QStringLiteral("todocategory_nr");
    cbCategory->RenumberImageindex = true;
    btnEditCategory = new QToolButton(Body);
    Named(btnEditCategory, "btnEditCategory");
    btnEditCategory->setText(QStringLiteral("..."));
    btnEditCategory->setToolTip(QStringLiteral("Aufgabenkategorien verwalten"));
    cbColor = new QComboBox(Body);
    Named(cbColor, "cbColor");
    for (int i = 0; i < 8; ++i)
        cbColor->addItem(QString::number(i));
    // Hidden, yet still in use: the box carries the colour index from LoadControls and
    // UpdateControls to Save.
    cbColor->hide();
    G->addWidget(Label(QStringLiteral("&Kategorie"), cbCategory), Row, 0);
    G->addWidget(cbCategory, Row, 1, 1, 2);
    G->addWidget(btnEditCategory, Row, 3, Qt::AlignLeft);
    G->addWidget(cbColor, Row++, 4);

    BuildEditorToolbar(Body);
    G->addWidget(tbRichEdit, Row++, 0, 1, 6);
    Editor = new TdzKLRichEdit(Body);
    Named(Editor, "Editor");
    Editor->SetTextphrasesGroupID(kltpTodo);
    QFont Default(QStringLiteral("Arial"));
    Default.setPointSizeF(8);
    Editor->document()->setDefaultFont(Default);
    Editor->setAcceptDrops(true);
    // Two filters are needed, since focus events reach the editor itself while drops arrive at its
    // viewport.
    Editor->installEventFilter(this);
    Editor->viewport()->installEventFilter(this);
    G->addWidget(Editor, Row, 0, 1, 6);
    G->setRowStretch(Row++, 1);

    lbMessageTextVeryBig = new QLabel(Body);
    Named(lbMessageTextVeryBig, "lbMessageTextVeryBig");
    lbMessageTextVeryBig->setWordWrap(true);
    lbMessageTextVeryBig->hide();
    G->addWidget(lbMessageTextVeryBig, Row++, 0, 1, 6);

    paTextbaustein = new QWidget(Body);
    Named(paTextbaustein, "paTextbaustein");
    auto* TL = new QHBoxLayout(paTextbaustein);
    TL->setContentsMargins(0, 0, 0, 0);
    chkbxAddTextphrase = new QCheckBox(QStringLiteral("Als Textbaustein aufnehmen"), paTextbaustein);
    Named(chkbxAddTextphrase, "chkbxAddTextphrase");
    TL->addWidget(chkbxAddTextphrase);
    TL->addStretch(1);
    G->addWidget(paTextbaustein, Row++, 0, 1, 6);
    InsertIntoMain(Body, 1);

    // Besides Ok, Cancel and Help.
    auto* BL = qobject_cast<QHBoxLayout*>(paButtons->layout());
    // Each button goes in at position 0, so the one created last stands leftmost: Speichern,
    // Drucken, Wiedereröffnen, then the hidden Outlook button. autoDefault is off so that Enter
    // does not press one of them.
    auto Button = [this, BL](const char* Name, const QString& Caption, const QString& Hint) {
        auto* B = new QPushButton(Caption, paButtons);
        B->setObjectName(QLatin1String(Name));
        B->setToolTip(Hint);
        B->setAutoDefault(false);
        if (BL)
            BL->insertWidget(0, B);
        return B;
    };
    btnSendToOutlook = Button("btnSendToOutlook", QStringLiteral("Outlook"), QStringLiteral("An Outlook senden"));
    btnSendToOutlook->hide();
    btnUndo = Button("btnUndo", QStringLiteral("&Wiedereröffnen"), QStringLiteral("Aufgabe wiedereröffnen"));
    btnPrint = Button("btnPrint", QStringLiteral("Drucken"), QStringLiteral("Aufgabe drucken"));
    btnSave = Button("btnSave", QStringLiteral("Speichern"),
                     QStringLiteral("Aufgabe speichern ohne den Dialog zu schließen (Strg+S)"));
    btnOk->setText(QStringLiteral("&Ok"));
    btnOk->setEnabled(false);
    btnCancel->setText(QStringLiteral("Abbruch"));

    tbToDo = std::make_unique<TADODataSet>();
    tbToDo->SetConnection(MainConnection);

    // The common reaction to a changed control. Handlers that also change other controls do so
    // first and call UpdateControls afterwards, so the enabled states follow the final values.
    auto Update = [this] {
        if (!noevents)
            UpdateControls();
    };
    connect(dbedText, &QLineEdit::textChanged, this, Update);
    connect(cbPriority, &QComboBox::currentIndexChanged, this, Update);
    connect(cbTaskstate, &QComboBox::currentIndexChanged, this, [this] {
        if (noevents)
            return;
        cbTaskstateChange();
        UpdateControls();
    });
    connect(edProgress, &QSpinBox::valueChanged, this, [this] {
        if (noevents)
            return;
        edProgressChange();
        UpdateControls();
    });
    connect(dbedErledigt, &QDateEdit::dateChanged, this, Update);
    // Reacts when editing is finished and not on each dateChanged, because a half-typed due date
    // would otherwise already move the start date.
    connect(DBDateEditBis, &QDateEdit::editingFinished, this, [this] { ApplyDateRule(); });
    connect(Editor, &QTextEdit::textChanged, this, Update);
    connect(Editor, &QTextEdit::cursorPositionChanged, this, [this] { EditorSelectionChange(); });
    connect(Editor, &QTextEdit::currentCharFormatChanged, this, [this] { EditorSelectionChange(); });
    cbCategory->OnChange = [Update](TdzKLSQLComboBox*) { Update(); };
    cbProject->OnSelectionChanged = [this](QObject*) {
        // The assignee is chosen among the project's staff.
        cbMitarbeiter->project_nr = cbProject->project_nr();
        // The assignment above runs even under noevents, so the staff list follows the project
        // while LoadControls fills the dialog; just the refresh is held back.
        if (!noevents)
            UpdateControls();
    };
    cbMitarbeiter->OnSelectionChanged = [Update](QObject*) { Update(); };
    // A failed save sets the result back to mrNone, so the click does not leave a result behind
    // and the user can correct the input.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        if (!btnOkClick())
            SetModalResult(mrNone);
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    connect(btnUndo, &QPushButton::clicked, this, [this] { btnUndoClick(); });
    // The images and the list are read again when the category window reports true; the picker
    // would otherwise go on showing the old categories.
    connect(btnEditCategory, &QToolButton::clicked, this, [this] {
        if (ShowConfigHook && ShowConfigHook(this, ccShowCategories, QString())) {
            FillTodoCategoryImages(KLIcons()->ilTodoCategory);
            cbCategory->Reread();
        }
    });
    // The dialog filters its own events to catch Ctrl+S when the focused control has not used the
    // key.
    installEventFilter(this);
    // However narrow its stored width, the dialog gives each row what its
    // lists and fields need, so that no entry shows cut.
    setMinimumWidth(std::max(minimumWidth(), minimumSizeHint().width()));
    noevents = false;
}

TFrmTodoEdit::~TFrmTodoEdit()
{
    WriteUserParam(objectName(), QStringLiteral("width"), width());
    WriteUserParam(objectName(), QStringLiteral("height"), height());
}

// Creates the formatting actions and connects them to the editor. The handlers that apply
// formatting check FUpdating, because EditorSelectionChange sets the same controls to mirror the
// cursor, and such a change must not be written back into the text.
void TFrmTodoEdit::BuildEditorToolbar(QWidget* Parent)
{
    tbRichEdit = new QToolBar(Parent);
    tbRichEdit->setObjectName(QStringLiteral("tbRichEdit"));
    auto Action = [this](const char* Name, const QString& Text, const QString& Hint, bool Checkable) {
        QAction* A = tbRichEdit->addAction(Text);
        A->setObjectName(QLatin1String(Name));
        A->setToolTip(Hint);
        A->setCheckable(Checkable);
        return A;
    };
    btnBold = Action("btnBold", QStringLiteral("F"), QStringLiteral("Fett"), true);
    btnItalic = Action("btnItalic", QStringLiteral("K"), QStringLiteral("Kursiv"), true);
    btnUnderline = Action("btnUnderline", QStringLiteral("U"), QStringLiteral("Unterstrichen"), true);
    tbRichEdit->addSeparator();
    btnAlignLeft = Action("btnAlignLeft", QStringLiteral("Links"), QStringLiteral("Linksbündig"), true);
    btnAlignCenter = Action("btnAlignCenter", QStringLiteral("Mitte"), QStringLiteral("Zentriert"), true);
    btnAlignRight = Action("btnAlignRight", QStringLiteral("Rechts"), QStringLiteral("Rechtsbündig"), true);
    btnAlignJustify = Action("btnAlignJustify", QStringLiteral("Block"), QStringLiteral("Blocksatz"), true);
    btnAlignJustify->setVisible(false);
    tbRichEdit->addSeparator();
    btnFontColor = Action("btnFontColor", QStringLiteral("Farbe"), QStringLiteral("Schriftfarbe"), false);
    btnBullets = Action("btnBullets", QStringLiteral("•"), QStringLiteral("Aufzählungszeichen"), true);
    btnNumbering = Action("btnNumbering", QStringLiteral("1."), QStringLiteral("Nummerierung"), true);
    btnInsertFileLink = Action("btnInsertFileLink", QStringLiteral("Link"), QStringLiteral("Dateiverknüpfung einfügen"), false);
    cbFontName = new QFontComboBox(tbRichEdit);
    cbFontName->setObjectName(QStringLiteral("cbFontName"));
    tbRichEdit->addWidget(cbFontName);
    FontSize = new QSpinBox(tbRichEdit);
    FontSize->setObjectName(QStringLiteral("FontSize"));
    FontSize->setRange(6, 72);
    FontSize->setValue(8);
    tbRichEdit->addWidget(FontSize);

    // Set is captured by value because the connection outlives this method. The inner lambda may
    // refer to On and Set by reference, since ApplyCharFormat calls it before returning.
    auto Style = [this](QAction* A, const std::function<void(QTextCharFormat&, bool)>& Set) {
        connect(A, &QAction::triggered, this, [this, A, Set] {
            if (FUpdating)
                return;
            const bool On = A->isChecked();
            ApplyCharFormat([&](QTextCharFormat& F) { Set(F, On); });
        });
    };
    Style(btnBold, [](QTextCharFormat& F, bool On) { F.setFontWeight(On ? QFont::Bold : QFont::Normal); });
    Style(btnItalic, [](QTextCharFormat& F, bool On) { F.setFontItalic(On); });
    Style(btnUnderline, [](QTextCharFormat& F, bool On) { F.setFontUnderline(On); });
    const std::pair<QAction*, Qt::Alignment> Aligns[] = {{btnAlignLeft, Qt::AlignLeft},
                                                         {btnAlignCenter, Qt::AlignHCenter},
                                                         {btnAlignRight, Qt::AlignRight},
                                                         {btnAlignJustify, Qt::AlignJustify}};
    for (const auto& [A, Align] : Aligns)
        connect(A, &QAction::triggered, this, [this, Align] {
            // The refresh after the change sets the state of the other alignment buttons, which
            // have no exclusive group and would stay pressed.
            if (!FUpdating) {
                Editor->setAlignment(Align);
                EditorSelectionChange();
            }
        });
    connect(btnBullets, &QAction::triggered, this, [this] {
        // A click on a pressed button unchecks it first, so isChecked is false here and the list
        // is taken away with kind 0.
        if (!FUpdating)
            SetList(btnBullets->isChecked() ? 1 : 0);
    });
    connect(btnNumbering, &QAction::triggered, this, [this] {
        if (!FUpdating)
            SetList(btnNumbering->isChecked() ? 2 : 0);
    });
    connect(btnFontColor, &QAction::triggered, this, [this] {
        if (FUpdating)
            return;
        // Starts from the colour at the cursor. Cancelling or an invalid colour leaves the text as
        // it is.
        QColorDialog D(Editor->currentCharFormat().foreground().color(), this);
        D.setWindowTitle(QStringLiteral("Schriftfarbe"));
        if (ShowModalForm(D) != QDialog::Accepted || !D.selectedColor().isValid())
            return;
        const QColor C = D.selectedColor();
        ApplyCharFormat([C](QTextCharFormat& F) { F.setForeground(C); });
    });
    connect(btnInsertFileLink, &QAction::triggered, this, [this] {
        QFileDialog D(this, QStringLiteral("Datei wählen"));
        D.setNameFilter(QStringLiteral("Alle Dateien (*)"));
        D.setFileMode(QFileDialog::ExistingFile);
        if (ShowModalForm(D) == QDialog::Accepted)
            InsertFileLinks(D.selectedFiles());
    });
    connect(cbFontName, &QFontComboBox::currentFontChanged, this, [this](const QFont& F) {
        if (!FUpdating)
            ApplyCharFormat([&F](QTextCharFormat& C) { C.setFontFamilies({F.family()}); });
    });
    connect(FontSize, &QSpinBox::valueChanged, this, [this](int Size) {
        if (!FUpdating)
            ApplyCharFormat([Size](QTextCharFormat& C) { C.setFontPointSize(Size); });
    });
}

// The selection's formats, or those of the text typed next.
void TFrmTodoEdit::ApplyCharFormat(const std::function<void(QTextCharFormat&)>& Change)
{
    // F starts empty, so merging touches just the properties that Change sets. Making a selection
    // of mixed fonts bold keeps each font's family and size. The editor takes the focus again so
    // that typing can go on after a toolbar click.
    QTextCharFormat F;
    Change(F);
    QTextCursor C = Editor->textCursor();
    if (C.hasSelection())
        C.mergeCharFormat(F);
    Editor->mergeCurrentCharFormat(F);
    Editor->setFocus();
}

// Kind 0 takes the list away, 1 makes bullets and 2 numbers. An existing list is always dissolved
// first, so switching from bullets to numbers goes through plain paragraphs. With kind 0 and no
// list at the cursor the text stays unchanged.
void TFrmTodoEdit::SetList(int Kind)
{
    QTextCursor C = Editor->textCursor();
    // Groups the removal and the new list into one undo step.
    C.beginEditBlock();
    if (QTextList* L = C.currentList()) {
        const QTextBlock First = C.document()->findBlock(C.selectionStart());
        const QTextBlock Last = C.document()->findBlock(C.selectionEnd());
        // Walks the selected blocks, or the cursor's single block without a selection. Indents go
        // back to 0 even for selected blocks outside the list, so that the new list starts from
        // the margin. The loop stops after Last, as next() would run on to the end of the
        // document.
        for (QTextBlock B = First; B.isValid(); B = B.next()) {
            if (B.textList() == L)
                L->remove(B);
            QTextBlockFormat BF = B.blockFormat();
            BF.setIndent(0);
            QTextCursor(B).setBlockFormat(BF);
            if (B == Last)
                break;
        }
    }
    if (Kind != 0) {
        QTextListFormat LF;
        LF.setStyle(Kind == 1 ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal);
        LF.setIndent(1);
        C.createList(LF);
    }
    C.endEditBlock();
    EditorSelectionChange();
}

// Mirrors the format at the cursor in the toolbar. It returns at once under noevents, which is why
// LoadControls calls it after clearing the flag.
void TFrmTodoEdit::EditorSelectionChange()
{
    if (noevents || !Editor)
        return;
    // setValue and setCurrentFont below fire change signals. When the cursor enters 12 point text,
    // FontSize changes to 12, and without the flag its handler would apply 12 points as if the
    // user had chosen them.
    FUpdating = true;
    const QTextCharFormat F = Editor->currentCharFormat();
    btnBold->setChecked(F.fontWeight() > QFont::Normal);
    btnItalic->setChecked(F.fontItalic());
    btnUnderline->setChecked(F.fontUnderline());
    const Qt::Alignment A = Editor->alignment() & Qt::AlignHorizontal_Mask;
    // Left counts as the fallback, shown when neither centre, right nor justify is set.
    btnAlignLeft->setChecked(!(A & (Qt::AlignHCenter | Qt::AlignRight | Qt::AlignJustify)));
    btnAlignCenter->setChecked(A & Qt::AlignHCenter);
    btnAlignRight->setChecked(A & Qt::AlignRight);
    btnAlignJustify->setChecked(A & Qt::AlignJustify);
    const QTextList* L = Editor->textCursor().currentList();
    // Decimal style is the one shown as numbering; a list of another style lights the bullet
    // button, so at most one of the two is pressed.
    const bool Numbered = L && L->format().style() == QTextListFormat::ListDecimal;
    btnBullets->setChecked(L && !Numbered);
    btnNumbering->setChecked(Numbered);
    const QString Family = F.fontFamilies().toStringList().value(0, Editor->document()->defaultFont().family());
    cbFontName->setCurrentFont(QFont(Family));
    // Text without its own size reports 0 and shows the document's default, 8 points. Fractions
    // are rounded, as the box holds whole numbers.
    FontSize->setValue(qRound(F.fontPointSize() > 0 ? F.fontPointSize() : Editor->document()->defaultFont().pointSizeF()));
    FUpdating = false;
}

// Inserts each path as a link on a line of its own, at the cursor. Empty paths are passed over.
void TFrmTodoEdit::InsertFileLinks(const QStringList& Files)
{
    Wait W;
    QTextCursor C = Editor->textCursor();
    for (QString Path : Files) {
        if (Path.isEmpty())
            continue;
        Path.replace(u' ', QLatin1String("%20"));
        const QString Link = QStringLiteral("file://") + Path;
        QTextCharFormat F = Editor->currentCharFormat();
        QTextCharFormat LinkFormat = F;
        LinkFormat.setAnchor(true);
        LinkFormat.setAnchorHref(Link);
        LinkFormat.setFontUnderline(true);
        LinkFormat.setForeground(QColor(0, 0, 255));
        C.insertText(Link, LinkFormat);
        // The line break gets the earlier format without the anchor, so that text typed after it
        // does not become part of the link.
        F.setAnchor(false);
        F.setAnchorHref(QString());
        C.insertText(QStringLiteral("\n"), F);
    }
    Editor->setTextCursor(C);
    Editor->setFocus();
}

bool TFrmTodoEdit::eventFilter(QObject* Watched, QEvent* Event)
{
    // The editor gets its filter before btnSave is created, so events can arrive here while the
    // constructor is still at work.
    if (!Editor || !btnSave)
        return TfrmKLBaseDialog::eventFilter(Watched, Event);
    // The size is checked on leaving the editor and not while typing, because CheckTextSize
    // converts the whole text each time.
    if (Watched == Editor && Event->type() == QEvent::FocusOut)
        CheckTextSize();
    // Takes over drops that contain local files and inserts links at the place of the drop. Other
    // drops, and drops on a read-only editor, go on to the normal handling. Returning true keeps
    // the editor from inserting the same data a second time.
    if (Watched == Editor->viewport() && Event->type() == QEvent::Drop && !Editor->isReadOnly()) {
        auto* D = static_cast<QDropEvent*>(Event);
        if (D->mimeData()->hasUrls()) {
            QStringList Files;
            for (const QUrl& U : D->mimeData()->urls())
                if (U.isLocalFile())
                    Files << U.toLocalFile();
            if (!Files.isEmpty()) {
                Editor->setTextCursor(Editor->cursorForPosition(D->position().toPoint()));
                InsertFileLinks(Files);
                D->acceptProposedAction();
                return true;
            }
        }
    }
    if (Watched == this && Event->type() == QEvent::KeyPress) {
        auto* K = static_cast<QKeyEvent*>(Event);
        if (K->key() == Qt::Key_S && (K->modifiers() & Qt::ControlModifier)) {
            // A disabled button means there is nothing allowed to save; the key is still consumed,
            // so it has no other effect in that state.
            if (btnSave->isEnabled())
                btnSave->click();
            return true;
        }
    }
    return TfrmKLBaseDialog::eventFilter(Watched, Event);
}

// ------------------------------------------------------------ show

QString TFrmTodoEdit::FieldText(const char* Name) const
{
    const TField* F = tbToDo->FindField(QLatin1String(Name));
    return F ? F->AsString() : QString();
}

QString TFrmTodoEdit::Todo_Nr() const { return FieldText("todo_nr"); }

bool TFrmTodoEdit::MayEdit() const { return TodoRight(RightEditTodos); }

void TFrmTodoEdit::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    // Spontaneous show events come from the window system, for instance after minimising. Loading
    // again on those or on a later show would overwrite what the user has typed.
    if (Event->spontaneous() || FShown)
        return;
    FShown = true;
    Wait W;
    LoadControls();
    ForceAppForeground();
}

// Copies the row into the controls. tbToDo must already hold the task, either read or appended,
// since the fields come from there.
void TFrmTodoEdit::LoadControls()
{
    noevents = true;
    paTextbaustein->setVisible(TodoRight(TodoRightTextphrases));
    btnEditCategory->setVisible(HasRight(QLatin1String(RightsCategories)));
    btnEditCategory->setEnabled(bool(ShowConfigHook));
    const bool Others = TodoRight(RightSendToOthers);
    cbMitarbeiter->setVisible(Others);
    // The label's enabled state doubles as a memory of this right: UpdateControls reads it before
    // enabling the assignee picker, so the two must be set together here.
    lbMitarbeiter->setVisible(Others);
    cbMitarbeiter->setEnabled(Others);
    lbMitarbeiter->setEnabled(Others);
    cbSender->setEnabled(false);
    lbSender->setEnabled(false);
    FillTodoCategoryImages(KLIcons()->ilTodoCategory);
    cbCategory->SetImages(KLIcons()->ilTodoCategory);
    cbCategory->Open();

    cbColor->setCurrentIndex(0);
    // Compares as unsigned 32-bit values. A stored 0x005AF9FF selects index 3; null or a value
    // outside the table leaves index 0 from above.
    if (const TField* C = tbToDo->FindField(QStringLiteral("color")); C && !C->IsNull())
        for (int i = 0; i < 8; ++i)
            if (quint32(C->AsLargeInt()) == TodoColors[i]) {
                cbColor->setCurrentIndex(i);
                break;
            }

    // The limits come from the row's columns and are set before the texts, so typed input cannot
    // grow beyond what the column takes.
    LimitEditToField(dbedText, tbToDo->FindField(QStringLiteral("text")));
    LimitEditToField(dbmemTaskStateComment, tbToDo->FindField(QStringLiteral("taskstatecomment")));
    dbedText->setText(FieldText("text"));
    dbedTodoNumber->setText(FieldText("todonumber"));
    auto Date = [this](const char* Name) {
        const TField* F = tbToDo->FindField(QLatin1String(Name));
        return F ? F->AsDateTime() : 0;
    };
    dbedDatum->SetDate(DateOf(Date("date_created")));
    DBDateEditAb->SetDate(DateOf(Date("ToBeDoneFrom")));
    DBDateEditBis->SetDate(DateOf(Date("ToBeDoneTill")));
    // Kept with its time, unlike the picker's value. Save compares against it to tell whether the
    // task was completed anew.
    DoneDateOrig = Date("DoneDate");
    dbedErledigt->SetDate(DateOf(DoneDateOrig));
    dbmemTaskStateComment->setText(FieldText("taskstatecomment"));

    const QString Project = FieldText("project_nr");
    const QString Assignee = FieldText("user_nr");
    cbProject->Setproject_nr(IsNone(Project) ? QString() : Project);
    cbMitarbeiter->project_nr = cbProject->project_nr();
    edMinutesEstimated->SetMinutes(FieldText("minutesestimated").toInt());
    cbSender->Setuser_nr(FieldText("creator_nr"));
    cbMitarbeiter->Setuser_nr(Assignee);
    const QString Priority = FieldText("priority");
    // Without a stored value the priority is normal. Values outside the list are clamped, so an
    // index beyond the last entry shows klpriLowest and not an empty box.
    cbPriority->setCurrentIndex(Priority.isEmpty() ? klpriNormal : qBound(0, Priority.toInt(), int(klpriLowest)));
    edProgress->setValue(FieldText("progress").toInt());
    cbTaskstate->setCurrentIndex(qBound(0, FieldText("taskstate").toInt(), int(kltdstDone)));
    cbCategory->SetGUID_Nr(FieldText("todocategory_nr"));

    SetRichEditContent(FieldText("comment"), Editor, false);
    Editor->moveCursor(QTextCursor::Start);
    Editor->ensureCursorVisible();
    CheckTextSize();
    // A row just read is switched to editing, because handlers such as cbTaskstateChange write
    // into it. An appended row is already in insert state and must stay there, as Save gives such
    // a row its number.
    if (tbToDo->State() == dsBrowse)
        tbToDo->Edit();
    noevents = false;
    EditorSelectionChange();
    UpdateControls();
}

// Derives enabled and visible states from the controls and the row. It holds no state of its own,
// so it can be called after any change; it must come after that change, not before.
void TFrmTodoEdit::UpdateControls()
{
    btnOk->setEnabled(!dbedText->text().trimmed().isEmpty()
                      && HasRight(QLatin1String(RightEditTodos) + u';' + QLatin1String(RightCreateTodos)));
    btnSave->setEnabled(btnOk->isEnabled());
    cbColor->setEnabled(cbPriority->currentIndex() > 0);
    if (cbPriority->currentIndex() == klpriASAP)
        cbColor->setCurrentIndex(3);
    const int State = cbTaskstate->currentIndex();
    // Paused, waiting and declined are the states that ask for a comment. Hiding the line does not
    // clear it: Save stores its text in other states too.
    paComment->setVisible(State == kltdstPaused || State == kltdstWaiting || State == kltdstDeclined);
    const TField* Done = tbToDo->Active() ? tbToDo->FindField(QStringLiteral("DoneDate")) : nullptr;
    // The row's DoneDate decides, not the picker's. Choosing the state done writes that field and
    // so locks the task at once, while a date entered in the picker locks it after saving. Without
    // the edit right the fields stay locked as well.
    const bool Open = Done && Done->IsNull() && MayEdit();
    for (QWidget* W : std::initializer_list<QWidget*>{dbedText, edMinutesEstimated, DBDateEditAb, DBDateEditBis,
                                                      dbedErledigt, cbPriority, cbProject, cbTaskstate, edProgress,
                                                      cbColor, cbCategory, tbRichEdit, dbmemTaskStateComment})
        W->setEnabled(Open);
    // Repeated after the loop, which has just enabled cbColor along with the other controls.
    if (cbPriority->currentIndex() <= 0)
        cbColor->setEnabled(false);
    Editor->setReadOnly(!Open);
    cbMitarbeiter->setEnabled(Open && lbMitarbeiter->isEnabled());
    // Reopening is offered when the fields are locked. The picker's enabled state serves as the
    // sign of a completed task, and the right is tested again since its lack locks the fields too.
    btnUndo->setEnabled(!dbedErledigt->isEnabled() && MayEdit());
}

void TFrmTodoEdit::CheckTextSize()
{
    const qint64 Length = GetRichEditContent(Editor).size();
    lbMessageTextVeryBig->setVisible(Length > VeryBigText);
    if (Length > VeryBigText)
        lbMessageTextVeryBig->setText(
            Format(QStringLiteral("Der Text der Aufgabe ist sehr groß (%s), dies könnte die Gesamtperformanz des "
                                  "Programms negativ beeinflussen."),
                   QVariantList{FormatFileSize(Length)}));
}

// ------------------------------------------------------------ coupling

void TFrmTodoEdit::cbTaskstateChange()
{
    if (cbTaskstate->currentIndex() != kltdstDone)
        return;
    if (tbToDo->State() == dsBrowse)
        tbToDo->Edit();
    TField* Done = tbToDo->FieldByName(QStringLiteral("DoneDate"));
    // A date already present stays, so choosing done again does not move the time of completion.
    // The row takes the exact time, the picker just the day.
    if (Done->IsNull()) {
        Done->SetAsDateTime(Now());
        dbedErledigt->SetDate(DateOf(Now()));
    }
    // This fires the progress handler, which leaves the state alone because it is neither not
    // started nor in checking.
    edProgress->setValue(100);
}

// Progress above 0 means work has begun: entering 30 % on a task not started moves it to in
// progress. Other states are the user's choice and stay, and going back to 0 does not reset the
// state.
void TFrmTodoEdit::edProgressChange()
{
    const int State = cbTaskstate->currentIndex();
    if (edProgress->value() > 0 && (State == kltdstNotStarted || State == kltdstChecking))
        cbTaskstate->setCurrentIndex(kltdstInProgress);
}

// Keeps the start date at or before the due date by moving the start. Due on the 10th with a start
// on the 15th gives a start on the 10th; a due date without a start fills in the same day. Without
// a due date nothing changes.
void TFrmTodoEdit::ApplyDateRule()
{
    const TDateTime From = DBDateEditAb->Date(), Till = DBDateEditBis->Date();
    if (Till != 0 && (From == 0 || From > Till))
        DBDateEditAb->SetDate(Till);
}

// Reopens a completed task within the current edit; the change reaches the database with the next
// save. Progress keeps its value.
void TFrmTodoEdit::btnUndoClick()
{
    // ShowTodoEdit reads this after the dialog closes and, if the task was saved, sends the
    // assignee the message for a new task again.
    Notify = true;
    if (tbToDo->State() == dsBrowse)
        tbToDo->Edit();
    // Holds the handlers back until date and state agree again, then UpdateControls runs once and
    // unlocks the fields.
    noevents = true;
    tbToDo->FieldByName(QStringLiteral("DoneDate"))->Clear();
    dbedErledigt->SetDate(0);
    cbTaskstate->setCurrentIndex(kltdstInProgress);
    noevents = false;
    UpdateControls();
}

// ------------------------------------------------------------ saving

bool TFrmTodoEdit::Save()
{
    // Taking the focus away from the field being edited makes it finish its input, so a date or
    // duration still being typed is included.
    btnOk->setFocus();
    edMinutesEstimated->NormalizeText();
    std::vector<TPendingCommand> Commands;
    bool AssignProject = false;
    const QString Key = Todo_Nr();
    TADOConnection* Conn = MainConnection;
    bool InTransaction = false;
    try {
        if (tbToDo->State() == dsBrowse)
            tbToDo->Edit();
        ApplyDateRule();
        // The done date keeps its time when the day did not change.
        const TDateTime RowDone = tbToDo->FieldByName(QStringLiteral("DoneDate"))->AsDateTime();
        TDateTime Done = dbedErledigt->Date();
        // The picker was loaded without the time. A row completed on the 5th at 14:30 and still
        // showing the 5th keeps 14:30, while a change to the 6th stores the picker's value.
        if (Done != 0 && RowDone != 0 && SameDate(Done, RowDone))
            Done = RowDone;
        // An entered done date also sets the state to done. The handler of that box then puts the
        // progress at 100, and both are written to the row further down.
        if (Done != 0 && cbTaskstate->currentIndex() != kltdstDone)
            cbTaskstate->setCurrentIndex(kltdstDone);

        auto F = [this](const char* Name) { return tbToDo->FieldByName(QLatin1String(Name)); };
        // A date of 0 is what the pickers give for no date; it is stored as null, which the check
        // for a completed task relies on.
        auto SetDate = [&F](const char* Name, TDateTime V) {
            if (V == 0)
                F(Name)->Clear();
            else
                F(Name)->SetAsDateTime(V);
        };
        F("text")->SetAsString(dbedText->text().trimmed());
        SetDate("ToBeDoneFrom", DBDateEditAb->Date());
        SetDate("ToBeDoneTill", DBDateEditBis->Date());
        SetDate("DoneDate", Done);
        F("taskstatecomment")->SetAsString(dbmemTaskStateComment->text());
        F("comment")->SetAsString(GetRichEditContent(Editor));
        const int ColorIndex = cbColor->currentIndex();
        const TColor Color = ColorIndex > 0 ? TodoColors[ColorIndex] : 0;
        // Index 0 gives 0, index 2 gives 0x00DA9E76. The value goes in as a large integer, so an
        // unsigned colour does not turn negative.
        F("color")->SetAsLargeInt(Color == 0x1FFFFFFF || Color == 0xFF000000 ? 0 : qint64(Color));

        const QString Assignee = cbMitarbeiter->user_nr();
        // Compared before the field is overwritten. A new assignee has not seen the task, so its
        // read date is cleared, and Notify makes ShowTodoEdit send the message after the dialog.
        if (!SameKey(FieldText("user_nr"), Assignee)) {
            Notify = true;
            F("user_nr")->SetAsString(Assignee);
            F("readdate")->Clear();
        }
        if (FieldText("user_nr").isEmpty())
            F("user_nr")->SetAsString(None());
        const QString Category = cbCategory->GUID_Nr();
        F("todocategory_nr")->SetAsString(Category.isEmpty() ? None() : Category);
        F("minutesestimated")->SetAsInteger(edMinutesEstimated->TotalMinutes());
        F("lastchange")->SetAsDateTime(NowUTC());
        F("progress")->SetAsInteger(edProgress->value());
        F("priority")->SetAsInteger(cbPriority->currentIndex() < 0 ? int(klpriNormal) : cbPriority->currentIndex());

        const int State = cbTaskstate->currentIndex();
        // The old state has to be read from the row before it is replaced. The task's creator is
        // told about a change, with a message of its own for a declined task.
        if (FieldText("taskstate").toInt() != State) {
            Commands.push_back({quint8(State == kltdstDeclined ? klmcTaskRejected : klmcTaskStateChanged),
                                FieldText("creator_nr")});
            F("taskstate")->SetAsInteger(State);
        }
        // Must follow the assignee block: when users assign a task to themselves, the read date
        // cleared there is set again at once.
        if (SameKey(FieldText("user_nr"), CurrentUserNr) && FieldText("readdate").isEmpty())
            F("readdate")->SetAsDateTime(Now());

        const QString Project = cbProject->project_nr();
        if (Project.isEmpty()) {
            F("project_nr")->SetAsString(None());
        } else if (!IsNone(Project)) {
            F("project_nr")->SetAsString(Project);
            const QString User = cbMitarbeiter->user_nr();
            if (!IsNone(User)
                && !DataOpenSqlCheckCount(QStringLiteral("select count(*) as anzahl from userprojects where user_nr = ? "
                                                         "and project_nr = ? and storniert is null"),
                                          {User, Project}))
                AssignProject = AskYesNoOwner(this,
                                              QStringLiteral("Sie haben diesem Mitarbeiter das entsprechende Projekt noch "
                                                             "nicht zugeordnet. Wollen Sie dies nun tun?"),
                                              QStringLiteral("Projekt nicht zugeordnet"), QString(), 0, QString());
        }

        // A new task, or one without a number yet, takes its number with the insert.
        if (Conn) {
            Conn->BeginTrans();
            // Set after BeginTrans has succeeded, so that a failure to begin does not lead to a
            // rollback. Without a connection object the row is posted without a transaction.
            InTransaction = true;
        }
        // ShowTodoEdit already showed a number for a new row, but others may have saved since. If
        // 42 was shown and has been taken in the meantime, the task gets 43 here.
        if (tbToDo->State() == dsInsert || FieldText("todonumber").isEmpty())
            F("todonumber")->SetAsInteger(NextTodoNumber());
        tbToDo->Post();
        if (Conn)
            Conn->CommitTrans();
        InTransaction = false;
    } catch (const std::exception& E) {
        if (InTransaction && Conn)
            Conn->RollbackTrans();
        // The dataset keeps its unposted state, so the user can correct the input and save again.
        ShowErrorOwner(this, QString::fromUtf8(E.what()), QStringLiteral("Aufgabe"));
        return false;
    }
    // Shows the number really stored, which can differ from the one displayed before.
    dbedTodoNumber->setText(FieldText("todonumber"));

    // Told only once the row is stored.
    for (const TPendingCommand& C : Commands) {
        QString MessagingNr;
        PostMessagingCommand(C.Command, C.Target, Key, QString(), 0, MessagingNr);
    }
    if (AssignProject)
        AssignUserToProject(cbMitarbeiter->user_nr(), cbProject->project_nr(), cbProject->parent_project_nr(), true, true);
    const TDateTime Done = tbToDo->FieldByName(QStringLiteral("DoneDate"))->AsDateTime();
    // A completion is entered in the history when its date is new or changed. DoneDateOrig then
    // takes the stored value, so a second save of the same completed task adds no further entry.
    if (Done != 0 && Done != DoneDateOrig)
        AddTodoToHistory(Key, Done);
    DoneDateOrig = Done;
    // isVisible stands for the right checked in LoadControls. The box is cleared afterwards, or
    // each further save would add the same text again.
    if (chkbxAddTextphrase->isChecked() && paTextbaustein->isVisible()) {
        Editor->AddTextphrase(Editor->toPlainText());
        chkbxAddTextphrase->setChecked(false);
    }
    return true;
}

bool TFrmTodoEdit::btnOkClick()
{
    if (!btnOk->isEnabled() || !Save())
        return false;
    SetModalResult(mrOk);
    return true;
}

// Saves without closing. Saved stays set, so a later cancel or close still counts as success for
// the caller.
bool TFrmTodoEdit::btnSaveClick()
{
    if (!btnSave->isEnabled() || !Save())
        return false;
    Saved = true;
    btnSave->setEnabled(false);
    {
        Wait W;
        const QString Key = Todo_Nr();
        // Reads the row anew and puts it back into editing, so the next save starts from the
        // stored values and no longer from an insert.
        if (DataOpenDataSetSQL(tbToDo.get(), TodoSQL, {Key}) && !tbToDo->IsEmpty())
            tbToDo->Edit();
    }
    UpdateControls();
    return true;
}

// The report reads the database, not the controls, so the input is saved first; if that fails or
// is not allowed, nothing prints.
void TFrmTodoEdit::btnPrintClick()
{
    if (btnSaveClick())
        PrintTodo(this, Todo_Nr());
}

// Drops what has not been posted. ShowTodoEdit calls it as well when the dialog ends without
// success; a second call finds the row in browse state and does nothing.
void TFrmTodoEdit::btnCancelClick()
{
    if (tbToDo->State() == dsEdit || tbToDo->State() == dsInsert)
        tbToDo->Cancel();
}

void TFrmTodoEdit::closeEvent(QCloseEvent* Event)
{
    // Closing the window after an earlier save reports OK. The result is set before the base class
    // handles the event.
    if (Saved)
        SetModalResult(mrOk);
    TfrmKLBaseDialog::closeEvent(Event);
}

// ------------------------------------------------------------ printing

namespace {

constexpr TColor Maroon = 0x000080;
constexpr TColor Red = 0x0000FF;

// The expression form, for Calc and for function arguments. The bracketed form below is for memo
// texts, where the report replaces the bracketed part with its value.
QString Field(const char* Name) { return QStringLiteral("<sqlquery.\"%1\">").arg(QLatin1String(Name)); }
QString FieldText(const char* Name) { return QStringLiteral("[sqlquery.\"%1\"]").arg(QLatin1String(Name)); }
// Wraps finished text as a quoted string expression, so that brackets or quotes inside it are
// printed and not evaluated.
QString Literal(const QString& S) { return S.isEmpty() ? QString() : QStringLiteral("[") + ReportStringLiteral(S) + u']'; }

// Dates stored as nothing or 0 count as no date.
bool NoDate(const TfrxValue& V)
{
    if (V.IsNull() || (V.Kind == TfrxValue::vkString && V.S.trimmed().isEmpty()))
        return true;
    // The whole part of a date value is the day, so 0.5, a time without a day, counts as no date
    // too.
    return std::trunc(V.ToFloat()) == 0;
}

int IntOf(const TfrxValue& V) { return V.IsNull() ? 0 : int(V.ToInt()); }
double Cm(double V) { return V * ReportUnitsPerCm; }

// The description as printed text: list items keep their bullet or number.
QString PrintedText(const QString& Rtf)
{
    QTextDocument D;
    if (!RtfToDocument(Rtf, D))
        return RtfToPlainText(Rtf);
    QStringList Lines;
    for (QTextBlock B = D.begin(); B.isValid(); B = B.next()) {
        QString Prefix;
        // itemNumber counts from 0, so the first numbered item gets "1. ". The prefix is needed
        // because a block's text does not include its list marker.
        if (const QTextList* L = B.textList())
            Prefix = L->format().style() == QTextListFormat::ListDecimal
                         ? QString::number(L->itemNumber(B) + 1) + QStringLiteral(". ")
                         : QStringLiteral("\u2022 ");
        Lines << Prefix + B.text().replace(QChar::LineSeparator, u'\n');
    }
    return Lines.join(u'\n');
}

// Objects of the rows stand at their own place (Left in cm); right-docked ones at the right edge.
TfrxMemoView* RowMemo(TfrxBand* Band, const QString& Text, double Width, double Top, TfrxAlign Align, const char* Name,
                      const QString& Format = QString(), double Left = 0)
{
    TfrxMemoView* M = AddBandMemo(Band, Text, haLeft, Width, Top, 0, Align, 2, Format, 0, 10, false);
    if (M && Name)
        M->Name = QLatin1String(Name);
    // baLeft is used as a request for a fixed place: the memo is undocked and put at Left. That
    // lets memos share a row, such as one 3.8 cm wide at 0 and the next starting at 3.8.
    if (M && Align == baLeft) {
        M->Align = baNone;
        M->Left = Cm(Left);
    }
    return M;
}

} // namespace

// Builds the report for one stored task and opens the print dialog. False when the key is empty,
// the query finds nothing or the report cannot be created; otherwise the result is the dialog's.
bool PrintTodo(QWidget* Owner, const QString& Todo_nr)
{
    if (Todo_nr.isEmpty())
        return false;
    // The tables are inner joined, so the task needs a matching user, project, main project,
    // client, project type and category; if one is absent the result is empty and nothing prints.
    const QString SQL =
        QStringLiteral("select t.*, c.clientname, p.projectname, mp.projectname as mainprojectname,  pt.icon, "
                       "p.parent_project_nr as myparent_project_nr, tdc.categoryname, tdc.color as categorycolor, ")
        + SQLConcat({QStringLiteral("u1.firstname"), QStringLiteral("' '"), QStringLiteral("u1.lastname")})
        + QStringLiteral(" as creatorname, ")
        + SQLConcat({QStringLiteral("u2.firstname"), QStringLiteral("' '"), QStringLiteral("u2.lastname")})
        + QStringLiteral(" as username  from todo t, users u1, users u2, projects p, projects mp, clients c, "
                         "projecttypes pt, todocategory tdc  where todo_nr = ? and t.storniert is null "
                         "and u1.user_nr = t.creator_nr and u2.user_nr = t.user_nr  and p.projecttype_nr = pt.projecttype_nr "
                         " and t.todocategory_nr = tdc.todocategory_nr  and t.project_nr = p.project_nr "
                         "and p.parent_project_nr = mp.project_nr and p.client_nr = c.client_nr");
    // Declared outside the block because the print dialog still uses them after the wait state has
    // ended. The report refers to Data, so Data comes first and is destroyed last.
    std::unique_ptr<TDataSet> Data;
    std::unique_ptr<TfrxReport> Report;
    QString FileName;
    {
        Wait W;
        Data = DataOpenSQL(SQL, {Todo_nr});
        if (!Data || Data->IsEmpty())
            return false;
        const QString Project = Data->FieldByName(QStringLiteral("project_nr"))->AsString();
        const QString User = Data->FieldByName(QStringLiteral("user_nr"))->AsString();
        const QString ProjectCaption = GetProjectCaption(Project, false, true);
        const QString Client = SelectSingleValue(QStringLiteral("select c.client_nr from clients c,projects p where "
                                                                "p.project_nr = ? and c.client_nr = p.client_nr"),
                                                 QStringLiteral("client_nr"), QString(), {Project})
                                   .toString();
        const QString ClientCaption = GetClientCaption(Client, true);
        const QString UserCaption = GetUserCaption(User, false);
        Report = CreateBaseReport(Owner, QStringLiteral("Aufgabe"), SysConfiguration.Printtemplate, ClientCaption,
                                  ProjectCaption, UserCaption, QString(), QString(), QString(), true,
                                  TKLReportOrientation::poPortrait, false, QString(), Data.get());
        if (!Report)
            return false;
        TfrxReport& R = *Report;
        // Replaces the report's RTF conversion, so that the description keeps its bullets and
        // numbers when it is turned into text.
        R.RtfToText = [](const QString& Rtf) { return PrintedText(Rtf); };
        TfrxReportPage* Page = GetReportPage(Report.get());
        TfrxDataBand* MD = AddMasterDataBand(Report.get(), Page, QStringLiteral("sqlquery"), SQL, 7, 2.2, Data.get(),
                                             QStringLiteral("MasterData"));
        MD->Font.Size = 10;
        MD->Stretched = true;

        const QString Date = FormatSettings.ShortDateFormat;
        // Row 1: number and subject.
        TfrxMemoView* Number = AddBandMemo(MD, QStringLiteral("#") + FieldText("todonumber"), haRight, 1.5, 0, 0, baRight,
                                           2, QString(), 0, 10, false);
        Number->Name = QStringLiteral("memTodoNumber");
        TfrxMemoView* Subject = AddBandMemo(MD, FieldText("text"), haLeft, 16.5, 0, 0, baNone, 2, QString(), 1, 11, false);
        Subject->Name = QStringLiteral("memText");
        AddLineView(MD, fsSolid, 0.6);
        // Row 2: created, done, estimate.
        const double R2 = 0.7, R3 = 1.2, R4 = 1.7, R5 = 2.2, R6 = 2.7;
        RowMemo(MD, QStringLiteral("Erstellt: ") + FieldText("date_created"), 3.8, R2, baLeft, "memCreated", Date);
        RowMemo(MD, QStringLiteral("Erledigt: ") + FieldText("DoneDate"), 6, R2, baLeft, "memDonedate", Date, 3.8)->OnBeforePrint =
            QStringLiteral("memDateBeforePrint");
        RowMemo(MD, QStringLiteral("Geschätzte Dauer: [KLTodoEstimate(%1)]").arg(Field("minutesestimated")), 4.7, R2,
                baRight, "memEstimate");
        // Row 3: planned dates, red once passed.
        for (const auto& [Label, F, Width, Name, Left] : {std::tuple{"Zu erledigen ab:", "ToBeDoneFrom", 5.1, "memFrom", 0.0},
                                                          std::tuple{"Zu erledigen bis:", "ToBeDoneTill", 4.7, "memTill", 5.1}}) {
            TfrxMemoView* M = RowMemo(MD, QString::fromUtf8(Label) + u' ' + FieldText(F), Width, R3, baLeft, Name, Date, Left);
            // Evaluated while printing, so the decision uses the row's value. The highlight font
            // is copied from the memo first, which leaves the colour as the one difference.
            M->Highlight.Condition = QStringLiteral("KLTodoPassed(%1)").arg(Field(F));
            M->Highlight.Font = M->Font;
            M->Highlight.Font.Color = Red;
            M->OnBeforePrint = QStringLiteral("memDateBeforePrint");
        }
        RowMemo(MD, QStringLiteral("Priorität: ") + FieldText("Priority"), 3.8, R4, baLeft, "memPriority")->OnBeforePrint =
            QStringLiteral("memDateBeforePrint");
        // Row 5: the category with its colour.
        RowMemo(MD, QStringLiteral("Kategorie: "), 2.0, R5, baLeft, "memCategoryLabel");
        auto* Shape = MD->Add<TfrxShapeView>(QStringLiteral("shapeCategory"));
        Shape->Shape = skRectangle;
        Shape->Align = baNone;
        Shape->Left = Cm(2.0);
        Shape->Width = Shape->Height = Cm(0.4);
        Shape->Top = Cm(R5 + 0.05);
        Shape->Frame.Typ = ftLeft | ftRight | ftTop | ftBottom;
        Shape->Frame.Color = Maroon;
        // Both colours are replaced by ShapeCategoryBeforePrint before the shape prints.
        Shape->Color = Red;
        Shape->OnBeforePrint = QStringLiteral("ShapeCategoryBeforePrint");
        RowMemo(MD, FieldText("categoryname"), 12, R5, baLeft, "memCategory", QString(), 2.5)->OnBeforePrint =
            QStringLiteral("memDateBeforePrint");
        RowMemo(MD, QStringLiteral("Fortschritt: ") + FieldText("Progress") + u'%', 3.8, R6, baLeft, "memProgress")
            ->OnBeforePrint = QStringLiteral("memDateBeforePrint");
        RowMemo(MD, QStringLiteral("Aufgabenstatus: ") + FieldText("Taskstate"), 6, R6, baLeft, "memTaskstate", QString(), 3.8)
            ->OnBeforePrint = QStringLiteral("memDateBeforePrint");
        AddLineView(MD, fsSolid, R6 + 0.55);
        MD->Height = Cm(R6 + 0.7);

        TfrxBand* Comment = AddChildBand(Page, false, 0.6, 10);
        Comment->Name = QStringLiteral("ChildComment");
        Comment->Stretched = true;
        Comment->OnBeforePrint = QStringLiteral("ChildCommentOnBeforePrint");
        TfrxRichView* Rich = AddBandRichView(Comment, QStringLiteral("sqlquery"), QStringLiteral("comment"), 18, 0.5,
                                             baLeft, 2, 0, 10, false);
        Rich->Name = QStringLiteral("richComment");
        Rich->StretchMode = smMaxHeight;
        // The bands are chained: the data band is followed by the description and that by an empty
        // band as a gap. They are separate so that a task without a description can hide its band.
        MD->Child = Comment;
        TfrxBand* Spacing = AddChildBand(Page, false, 0.5, 11);
        Spacing->Name = QStringLiteral("ChildSpacing");
        Comment->Child = Spacing;

        // The kl:: prefix is needed because the local Date above holds the format string. The day
        // is taken once, so both planned dates are compared with the same value.
        const TDateTime Today = kl::Date();
        R.RegisterFunction(QStringLiteral("KLTodoPassed"), [Today](const std::vector<TfrxValue>& A) {
            // Strictly later than the stored day: a task due today is not red, one due yesterday
            // is. A missing date never counts as passed.
            return TfrxValue::Bool(!A.empty() && !NoDate(A[0]) && Today > std::trunc(A[0].ToFloat()));
        });
        R.RegisterFunction(QStringLiteral("KLTodoEstimate"), [](const std::vector<TfrxValue>& A) {
            const int M = A.empty() ? 0 : IntOf(A[0]);
            QString S;
            // Parts that are 0 are left out: 135 gives "2 h 15 min", 45 gives "45 min" and 120
            // just the hours. No estimate gives an empty text.
            if (M / 60 != 0)
                S += QString::number(M / 60) + QStringLiteral(" h ");
            if (M % 60 != 0)
                S += QString::number(M % 60) + QStringLiteral(" min");
            return TfrxValue::Str(S);
        });
        R.RegisterHandler(QStringLiteral("ChildCommentOnBeforePrint"), [](TfrxReport& Rp, TfrxComponent& S) {
            const TfrxValue V = Rp.Calc(Field("comment"));
            // Tested on the converted text, because formatted content with no words in it is not
            // an empty string.
            S.Visible = !V.IsNull() && !PrintedText(V.ToString()).trimmed().isEmpty();
        });
        R.RegisterHandler(QStringLiteral("ShapeCategoryBeforePrint"), [](TfrxReport& Rp, TfrxComponent& S) {
            auto& V = static_cast<TfrxView&>(S);
            const int Colour = IntOf(Rp.Calc(Field("categorycolor")));
            // Without a colour above 0 both fill and frame are set to none, so no box appears next
            // to the category name.
            V.Color = Colour > 0 ? TColor(Colour) : frxclNone;
            V.Frame.Color = Colour > 0 ? TColor(Colour) : frxclNone;
        });
        // One handler serves several memos and tells them apart by name, so renaming a memo
        // switches its treatment off. Missing planned dates print "k.A.", a missing done date
        // hides its memo, and priority and state turn from numbers into words, clamped to the
        // known range. Memos with other names stay unchanged.
        R.RegisterHandler(QStringLiteral("memDateBeforePrint"), [](TfrxReport& Rp, TfrxComponent& S) {
            auto& M = static_cast<TfrxMemoView&>(S);
            if (M.Name == u"memFrom" && NoDate(Rp.Calc(Field("ToBeDoneFrom"))))
                M.Text = Literal(QStringLiteral("Zu erledigen ab: k.A."));
            else if (M.Name == u"memTill" && NoDate(Rp.Calc(Field("ToBeDoneTill"))))
                M.Text = Literal(QStringLiteral("Zu erledigen bis: k.A."));
            else if (M.Name == u"memDonedate")
                M.Visible = !NoDate(Rp.Calc(Field("DoneDate")));
            else if (M.Name == u"memPriority")
                M.Text = Literal(QStringLiteral("Priorität: ") + GetPriorityTextByIndex(qBound(0, IntOf(Rp.Calc(Field("priority"))), int(klpriLowest))));
            else if (M.Name == u"memTaskstate")
                M.Text = Literal(QStringLiteral("Status: ") + GetTaskstateText(qBound(0, IntOf(Rp.Calc(Field("taskstate"))), int(kltdstDone)), true));
        });
        // Proposes a file name from the captions that are not empty, each followed by an
        // underscore: "A" and "B" give "A_B_".
        for (const QString& Part : {ClientCaption, ProjectCaption, UserCaption})
            if (!Part.isEmpty())
                FileName += Part + u'_';
    }
    return ShowPrintDialog(Owner, Report.get(), QStringLiteral("Aufgabe"), FileName);
}

// ------------------------------------------------------------ show routines

bool ShowTodoEdit(QWidget* Owner, QString& Todo_nr, const QString& Project_nr, const QString& User_nr,
                  const QString& Client_nr, const QString& Category_nr, TKLPriority Priority)
{
    ForceAppForeground();
    // A second call brings the open dialog to the front and returns false; its arguments are not
    // used.
    if (TodoInstance) {
        TodoInstance->raise();
        TodoInstance->activateWindow();
        return false;
    }
    if (!MainConnection)
        return false;
    bool Notify = false;
    if (Todo_nr.isEmpty()) {
        // Written back to the caller's variable, where it stays even if the dialog is cancelled;
        // the result tells whether a task with this key exists.
        Todo_nr = NewGUIDString();
        Notify = true;
    }
    TFrmTodoEdit F(Owner);
    TodoInstance = &F;
    // Clears the pointer and the wait state on each way out from here on. It is declared after F
    // and therefore runs before the dialog is destroyed.
    struct Release {
        ~Release()
        {
            TodoInstance = nullptr;
            ResetWait();
        }
    } Released;
    if (!Client_nr.isEmpty())
        F.cbProject->Setclient_nr(Client_nr);
    {
        Wait W;
        if (!DataOpenDataSetSQL(F.tbToDo.get(), TodoSQL, {Todo_nr}))
            return false;
        TDataSet& T = *F.tbToDo;
        // A key that finds no row also leads to a new task, stored under that key.
        const bool New = T.IsEmpty();
        // An existing task is judged by its own project and not by the one passed in. Projects in
        // a state above psPaused are refused before the dialog appears.
        const QString RowProject = New ? Project_nr : T.FieldByName(QStringLiteral("project_nr"))->AsString();
        if (!IsNone(RowProject)
            && DataOpenSqlCheckCount(QStringLiteral("select count(*) as anzahl from projects where project_nr = ? and (state > ?)"),
                                     {RowProject, int(psPaused)})) {
            ShowInfoOwner(Owner, QStringLiteral("Aufgaben von abgeschlossenen/abgerechneten Projekten können nicht mehr bearbeitet werden."),
                          QStringLiteral("Programmhinweis"), QString(), QString());
            return false;
        }
        if (New) {
            const TDateTime Today = Date();
            // The row exists in the dataset alone until Save posts it, so cancelling leaves
            // nothing behind in the database.
            T.Append();
            T.FieldByName(QStringLiteral("todo_nr"))->SetAsString(Todo_nr);
            T.FieldByName(QStringLiteral("itemdate"))->SetAsDateTime(Today);
            T.FieldByName(QStringLiteral("lastchange"))->SetAsDateTime(NowUTC());
            T.FieldByName(QStringLiteral("priority"))->SetAsInteger(int(Priority));
            T.FieldByName(QStringLiteral("user_nr"))->SetAsString(User_nr.isEmpty() ? CurrentUserNr : User_nr);
            T.FieldByName(QStringLiteral("creator_nr"))->SetAsString(CurrentUserNr);
            T.FieldByName(QStringLiteral("date_created"))->SetAsDateTime(Today);
            T.FieldByName(QStringLiteral("taskstate"))->SetAsInteger(kltdstNotStarted);
            T.FieldByName(QStringLiteral("progress"))->SetAsInteger(0);
            QString Category = Category_nr.isEmpty() && Configuration ? Configuration->TodoDefaultCategory_Nr : Category_nr;
            if (Category.isEmpty()
                || !DataOpenSqlCheckCount(QStringLiteral("select count(*) as anzahl from todocategory where storniert is null "
                                                         "and todocategory_nr = ? "),
                                          {Category}))
                Category = None();
            T.FieldByName(QStringLiteral("todocategory_nr"))->SetAsString(Category);
            // A preview for the ID field; Save fetches the number again when it inserts the row.
            T.FieldByName(QStringLiteral("todonumber"))->SetAsInteger(NextTodoNumber());
            T.FieldByName(QStringLiteral("color"))->Clear();
            if (Project_nr.isEmpty())
                T.FieldByName(QStringLiteral("project_nr"))->Clear();
            else
                T.FieldByName(QStringLiteral("project_nr"))->SetAsString(Project_nr);
        } else {
            if (SameKey(T.FieldByName(QStringLiteral("user_nr"))->AsString(), CurrentUserNr)
                && T.FieldByName(QStringLiteral("readdate"))->IsNull()) {
                // Opening a task assigned to oneself marks it as read at once and directly in the
                // database, so this holds even after a cancel. The row is then read again, so that
                // the dataset carries the new values.
                DataExecSQL(QStringLiteral("update todo set readdate = ") + SQLDateLiteral(Date())
                                + QStringLiteral(", lastchange = :utcnow where todo_nr = ? and user_nr = ? "),
                            true, nullptr, nullptr, {Todo_nr, CurrentUserNr});
                if (!DataOpenDataSetSQL(F.tbToDo.get(), TodoSQL, {Todo_nr}))
                    return false;
            }
            // Gives a number to a stored task without one. It becomes permanent when the user
            // saves and is lost on cancel.
            if (F.tbToDo->FieldByName(QStringLiteral("todonumber"))->IsNull()) {
                F.tbToDo->Edit();
                F.tbToDo->FieldByName(QStringLiteral("todonumber"))->SetAsInteger(NextTodoNumber());
            }
        }
    }
    F.Notify = Notify;
    // Saved matters when the user pressed save and then cancelled: the task is stored, so the
    // message and the result have to follow.
    const bool Ok = ShowModalForm(F) == mrOk || F.Saved;
    if (!Ok)
        F.btnCancelClick();
    // Notify is set for a new key, a changed assignee or a reopened task. The receiver comes from
    // the row, since the user may have picked someone other than the one passed in.
    if (F.Notify && Ok) {
        QString MessagingNr;
        PostMessagingCommand(klmcNewTask, F.tbToDo->FieldByName(QStringLiteral("user_nr"))->AsString(), Todo_nr,
                             QString(), 0, MessagingNr);
    }
    // Refreshes the open task count held in memory for the project passed in, after a cancel too.
    if (GlobalProjectList && !Project_nr.isEmpty())
        if (TProject* P = GlobalProjectList->FindByNr(Project_nr))
            P->CalcOpenToDos();
    return Ok;
}

bool ShowTodoEditForProject(QWidget* Owner, QString& Todo_nr, TProject* Project, const QString& User_nr,
                            const QString& Client_nr, const QString& Category_nr, TKLPriority Priority)
{
    // Without a project the active one is used; if there is none either, the task starts without a
    // project.
    if (!Project && GlobalProjectList)
        Project = GlobalProjectList->ActiveProject();
    return ShowTodoEdit(Owner, Todo_nr, Project ? Project->Project_Nr : QString(), User_nr, Client_nr, Category_nr,
                        Priority);
}

// Must run before other code calls these hooks. The project hook takes the priority as a plain
// number, clamped to the valid range, and goes straight to ShowTodoEdit, so an empty project key
// is not replaced by the active project there.
void InstallTodoEdit()
{
    ShowTodoEditHook = [](QWidget* Owner, QString& Todo_nr, const QString& Project_nr, const QString& User_nr,
                          const QString& Client_nr, const QString& Category_nr, TKLPriority Priority) {
        return ShowTodoEdit(Owner, Todo_nr, Project_nr, User_nr, Client_nr, Category_nr, Priority);
    };
    ShowTodoEditForProjectHook = [](QWidget* Owner, QString& Todo_nr, const QString& Project_nr, int Priority) {
        return ShowTodoEdit(Owner, Todo_nr, Project_nr, QString(), QString(), QString(),
                            TKLPriority(qBound(0, Priority, int(klpriLowest))));
    };
    PrintTodoHook = [](QWidget* Owner, const QString& Todo_nr) { return PrintTodo(Owner, Todo_nr); };
}

} // namespace kl
