/*
 * Builds a dialog around one dataset, adsSQL, which feeds the result grid through the data source
 * dsSQL. btnExecuteClick closes the dataset, and IsQueryStatement then decides whether the memo's
 * text reopens it or goes to ExecSQL. Signals of the memo and of dsSQL lead to UpdateButtons,
 * where the states of the buttons are set. Code that changes adsSQL directly has to call
 * DataChanged on dsSQL afterwards, so that the grid follows. ShowSQLConsole asks for the
 * administrator login before opening, and executing and importing ask through RequireAdminLogin
 * again.
 */
#include "admin/FormSQLConsole.h"

#include "admin/KLFuncsAdmin.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "base/dzSettings.h"
#include "base/dzXML.h"
#include "base/hhfuncs.h"
#include "controls/ThemedDBGrid.h"
#include "controls/dzDataSource.h"
#include "controls/dzDialogsExt.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace kl {

// Skips leading white space and opening brackets and compares the first run of letters as a whole
// word: "(select 1)" gives SELECT and is a query, "selected" is not. Empty text, or text that
// starts with another character such as the dash of an SQL comment, gives false.
bool IsQueryStatement(const QString& SQL)
{
    static const QRegularExpression First(QStringLiteral("^[\\s(]*([A-Za-z]+)"));
    const QRegularExpressionMatch M = First.match(SQL);
    if (!M.hasMatch())
        return false;
    const QString Word = M.captured(1).toUpper();
    for (const char* K : {"SELECT", "WITH", "SHOW", "PRAGMA", "EXPLAIN", "DESCRIBE"})
        if (Word == QLatin1String(K))
            return true;
    return false;
}

// The dataset is created before the body runs, because dsSQL is attached to it there.
// UpdateButtons touches nearly all the widgets, so it is called last.
TfrmSQLConsole::TfrmSQLConsole(QWidget* Owner) : QDialog(Owner), adsSQL(std::make_unique<TADODataSet>())
{
    setObjectName(QStringLiteral("frmSQLConsole"));
    setWindowTitle(QStringLiteral("SQL-Konsole"));
    adsSQL->SetConnection(MainConnection);
    auto* Layout = new QVBoxLayout(this);
    auto* Header = new QLabel(QStringLiteral("SQL-Konsole"), this);
    Header->setObjectName(QStringLiteral("lbHeader"));
    QFont F = Header->font();
    F.setBold(true);
    F.setPointSizeF(F.pointSizeF() * 1.4);
    Header->setFont(F);
    Layout->addWidget(Header);

    auto* gbSQL = new QGroupBox(QStringLiteral("&SQL-Kommando"), this);
    auto* SQLLayout = new QVBoxLayout(gbSQL);
    memSQL = new QPlainTextEdit(gbSQL);
    memSQL->setObjectName(QStringLiteral("memSQL"));
    memSQL->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memSQL->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Key presses of the memo reach eventFilter only through this; otherwise the editor would
    // handle Ctrl+Enter itself.
    memSQL->installEventFilter(this);
    SQLLayout->addWidget(memSQL);
    auto* Row = new QHBoxLayout;
    Row->addWidget(new QLabel(QStringLiteral("Ausführen = Strg+Enter"), gbSQL));
    Row->addStretch(1);
    btnExecute = NewButton(gbSQL, "btnExecute", QStringLiteral("Ausführen"), QStringLiteral("Ausführen (Strg+Enter)"));
    btnCreateGUID = NewButton(gbSQL, "btnCreateGUID", QStringLiteral("GUID"),
                              QStringLiteral("GUID erzeugen und in die Zwischenablage kopieren"));
    btnQuery = NewButton(gbSQL, "btnQuery", QStringLiteral("Abfragen"), QStringLiteral("Standard SQL-Abfragen ausführen"));
    btnExportQueryXML = NewButton(gbSQL, "btnExportQueryXML", QStringLiteral("XML"),
                                  QStringLiteral("Abfrage in XML exportieren"));
    for (QPushButton* B : {btnExecute, btnCreateGUID, btnQuery, btnExportQueryXML})
        Row->addWidget(B);
    SQLLayout->addLayout(Row);
    Layout->addWidget(gbSQL, 1);

    pmQuery = new QMenu(this);
    pmQuery->setObjectName(QStringLiteral("pmQuery"));
    QMenu* Select = pmQuery->addMenu(QStringLiteral("SELECT"));
    for (const char* T : {"USERS", "PROJECTS", "CLIENTS", "TIMES", "HISTORY"}) {
        QAction* A = Select->addAction(QLatin1String(T));
        A->setObjectName(QStringLiteral("miSELECT_") + QLatin1String(T));
        // The lambda captures this string by value, since it runs long after the loop has ended.
        const QString Table = QString::fromLatin1(T).toLower();
        connect(A, &QAction::triggered, this, [this, Table] { RunStandardQuery(Table); });
    }
    pmImportExport = new QMenu(this);
    pmImportExport->setObjectName(QStringLiteral("pmImportExport"));
    miImportierenausXML = pmImportExport->addAction(QStringLiteral("Importieren aus XML"));
    miImportierenausXML->setObjectName(QStringLiteral("miImportierenausXML"));
    miExportiereninXML = pmImportExport->addAction(QStringLiteral("Exportieren in XML"));
    miExportiereninXML->setObjectName(QStringLiteral("miExportiereninXML"));

    auto* gbResult = new QGroupBox(QStringLiteral("&Ergebnismenge"), this);
    auto* ResultLayout = new QVBoxLayout(gbResult);
    dsSQL = new TDataSource(this);
    // The data source gets a plain pointer; adsSQL remains owned by the unique_ptr. The destructor
    // has to undo this link.
    dsSQL->SetDataSet(adsSQL.get());
    dbgrResult = new TDBGrid(gbResult);
    dbgrResult->setObjectName(QStringLiteral("dbgrResult"));
    dbgrResult->SetDataSource(dsSQL);
    dbgrResult->installEventFilter(this);
    ResultLayout->addWidget(dbgrResult);
    auto* RecordRow = new QHBoxLayout;
    btnAdd = NewButton(gbResult, "btnAdd", QStringLiteral("Neu"), QStringLiteral("Neuen Datensatz hinzufügen"));
    btnDelete = NewButton(gbResult, "btnDelete", QStringLiteral("Löschen"), QStringLiteral("Datensatz löschen"));
    btnPost = NewButton(gbResult, "btnPost", QStringLiteral("Speichern"), QStringLiteral("Speichern"));
    btnCancel = NewButton(gbResult, "btnCancel", QStringLiteral("Verwerfen"), QStringLiteral("Verwerfen"));
    for (QPushButton* B : {btnAdd, btnDelete, btnPost, btnCancel})
        RecordRow->addWidget(B);
    RecordRow->addStretch(1);
    ResultLayout->addLayout(RecordRow);
    Layout->addWidget(gbResult, 2);

    auto* Bottom = new QHBoxLayout;
    btnHelp = NewButton(this, "btnHelp", QStringLiteral("Hilfe"), QString());
    btnClose = NewButton(this, "btnClose", QStringLiteral("Schließen"), QString());
    Bottom->addWidget(btnHelp);
    Bottom->addStretch(1);
    Bottom->addWidget(btnClose);
    Layout->addLayout(Bottom);

    // Typing changes what may be executed or exported, while the three signals of dsSQL report
    // changes of state, data and record. Each of them can enable or disable a button.
    connect(memSQL, &QPlainTextEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(dsSQL, &TDataSource::StateChanged, this, [this] { UpdateButtons(); });
    connect(dsSQL, &TDataSource::DataSetChanged, this, [this] { UpdateButtons(); });
    connect(dsSQL, &TDataSource::RecordChanged, this, [this] { UpdateButtons(); });
    connect(btnExecute, &QPushButton::clicked, this, [this] { btnExecuteClick(); });
    connect(btnCreateGUID, &QPushButton::clicked, this, [this] { btnCreateGUIDClick(); });
    // The point (0, height) is the button's lower left corner, so the menu opens directly below
    // it.
    connect(btnQuery, &QPushButton::clicked, this,
            [this] { pmQuery->popup(btnQuery->mapToGlobal(QPoint(0, btnQuery->height()))); });
    connect(btnExportQueryXML, &QPushButton::clicked, this, [this] {
        pmImportExport->popup(btnExportQueryXML->mapToGlobal(QPoint(0, btnExportQueryXML->height())));
    });
    connect(miExportiereninXML, &QAction::triggered, this, [this] { miExportiereninXMLClick(); });
    connect(miImportierenausXML, &QAction::triggered, this, [this] { miImportierenausXMLClick(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnPost, &QPushButton::clicked, this, [this] { btnPostClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnHelp, &QPushButton::clicked, this, [] {
        if (THookHelpSystem* H = HookHelpSystem())
            H->HelpTopic(QStringLiteral("kladmin.htm"));
    });
    resize(820, 620);
    // Comes after resize, so that stored bounds can replace the default size of 820 x 620.
    RestoreFormBounds(this, true);
    UpdateButtons();
}

// Members are destroyed before the QDialog base, which deletes dsSQL as its child. Without this
// line dsSQL would outlive adsSQL for a moment and still point to it.
TfrmSQLConsole::~TfrmSQLConsole()
{
    dsSQL->SetDataSet(nullptr);
}

// In QDialog, accept and reject both end in done, and closing the window leads to reject, so this
// one place saves the bounds for each of these ways.
void TfrmSQLConsole::done(int Result)
{
    SaveFormBounds(this);
    QDialog::done(Result);
}

// Sees the events of memSQL and dbgrResult before they do. Returning true swallows the key; the
// others go on to the widget.
bool TfrmSQLConsole::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::KeyPress) {
        auto* K = static_cast<QKeyEvent*>(Event);
        // Qt reports the main Enter key as Key_Return and the one on the number pad as Key_Enter.
        const bool Enter = K->key() == Qt::Key_Return || K->key() == Qt::Key_Enter;
        if (Watched == memSQL && ((Enter && K->modifiers().testFlag(Qt::ControlModifier)) || K->key() == Qt::Key_F5)) {
            // A key would get past a disabled button, hence the test. The key is swallowed in
            // either case, so it never adds a line break to the statement.
            if (btnExecute->isEnabled())
                btnExecuteClick();
            return true;
        }
        // Enter saves only while a record is being edited; otherwise the grid handles it as usual.
        if (Watched == dbgrResult && Enter && dsSQL->Editing()) {
            btnPostClick();
            return true;
        }
        if (K->key() == Qt::Key_F1) {
            btnHelp->click();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TfrmSQLConsole::UpdateButtons()
{
    // Trimmed, so that a memo holding only blanks or line breaks counts as empty.
    const QString Text = memSQL->toPlainText().trimmed();
    btnExecute->setEnabled(!Text.isEmpty());
    miExportiereninXML->setEnabled(IsQueryStatement(Text));
    const bool Open = adsSQL->Active();
    btnAdd->setEnabled(Open);
    // An open result without rows allows adding a record, but there is nothing to delete.
    btnDelete->setEnabled(Open && !adsSQL->IsEmpty());
    btnPost->setEnabled(Open && dsSQL->Editing());
    btnCancel->setEnabled(btnPost->isEnabled());
}

void TfrmSQLConsole::btnExecuteClick()
{
    const QString SQL = memSQL->toPlainText().trimmed();
    // Tested here too, because RunStandardQuery and the keyboard call this method without a click
    // on the button.
    if (SQL.isEmpty() || !RequireAdminLogin(this))
        return;
    // Closed in both cases, so the rows of the previous query do not stay in the grid after a
    // statement that returns none.
    adsSQL->Close();
    if (IsQueryStatement(SQL)) {
        try {
            OpenDataSetSQL(adsSQL.get(), SQL);
        } catch (const std::exception& E) {
            ShowError(ExceptionText(E), QStringLiteral("Datenbankfehler"));
        }
    } else {
        ExecSQL(SQL, true);
    }
    // The dataset was closed and perhaps reopened without going through dsSQL. This runs after a
    // caught error as well, so the grid then shows the closed state.
    dsSQL->DataChanged();
    UpdateButtons();
}

// Overwrites the memo's text and runs it at once: "users" becomes "Select * from users". Table
// enters the statement unquoted, so it must be a plain table name like those of the menu.
void TfrmSQLConsole::RunStandardQuery(const QString& Table)
{
    memSQL->setPlainText(QStringLiteral("Select * from ") + Table);
    btnExecuteClick();
}

void TfrmSQLConsole::miExportiereninXMLClick()
{
    QString Table;
    if (!InputQueryEdit(this, QStringLiteral("Tablename for XML-Header"), QStringLiteral("Table:"), Table, 180)
        || Table.trimmed().isEmpty())
        return;
    QString FileName;
    // Passes on the memo's present text, not the open dataset. The export thus follows what is
    // typed now, even if the grid still shows an earlier query.
    ExportSQLToXML(this, Table.trimmed(), memSQL->toPlainText().trimmed(), FileName, false, nullptr, QString(), true,
                   false, false);
}

void TfrmSQLConsole::miImportierenausXMLClick()
{
    if (RequireAdminLogin(this))
        ImportXMLFile(QString(), nullptr, false, false, XMLImportAllTables);
}

void TfrmSQLConsole::btnAddClick()
{
    // The buttons are not updated here; they follow through the signals of dsSQL connected in the
    // constructor.
    dsSQL->Append();
}

void TfrmSQLConsole::btnDeleteClick()
{
    if (!AskYesNoIcon(QStringLiteral("Aktuellen Datensatz wirklich löschen?"), QStringLiteral("Datensatz löschen"),
                      QString(), 0, QStringLiteral("icoDelete"), this))
        return;
    try {
        // Deletes on the dataset itself, not through dsSQL. The error is therefore shown here, and
        // DataChanged has to be called below, whether or not the deletion worked.
        adsSQL->Delete();
    } catch (const std::exception& E) {
        ShowError(ExceptionText(E), QStringLiteral("Datenbankfehler"));
    }
    dsSQL->DataChanged();
    UpdateButtons();
}

// Reached from the button and from Enter in the grid while a record is being edited.
void TfrmSQLConsole::btnPostClick()
{
    dsSQL->Post();
    UpdateButtons();
}

void TfrmSQLConsole::btnCancelClick()
{
    dsSQL->Cancel();
    UpdateButtons();
}

// Fills only the clipboard; the memo and its statement stay as they are.
void TfrmSQLConsole::btnCreateGUIDClick()
{
    QApplication::clipboard()->setText(NewGUIDString());
}

void ShowSQLConsole(QWidget* Owner, const QString& SQL)
{
    if (!RequireAdminLogin(Owner))
        return;
    TfrmSQLConsole Form(Owner);
    // The statement is only placed in the memo, not run. Setting it fires textChanged, which
    // enables the execute button before the dialog appears.
    if (!SQL.isEmpty())
        Form.memSQL->setPlainText(SQL);
    // Form lives on the stack, which works because the call is modal and the dialog is finished
    // when it returns.
    ShowModalForm(Form);
}

} // namespace kl
