#pragma once
// The "SQL-Konsole": one SQL statement at a time on the main connection, for
// the logged-in administrator only. A statement that begins with a reading
// keyword (SELECT, WITH, SHOW, PRAGMA, EXPLAIN, DESCRIBE, in any case) opens
// its rows in an editable grid; any other statement (also INSERT ... SELECT)
// is executed. The text runs as typed; a second statement in the same text
// is refused by the data layer. Rows of a query go to an exchange file, and
// an exchange file can be imported.

#include <QDialog>
#include <QString>

#include <memory>

class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace kl {

class TADODataSet;
class TDataSource;
class TDBGrid;

// True when SQL opens rows rather than being executed: its first keyword.
bool IsQueryStatement(const QString& SQL);

class TfrmSQLConsole : public QDialog {
public:
    explicit TfrmSQLConsole(QWidget* Owner = nullptr);
    ~TfrmSQLConsole() override;

    std::unique_ptr<TADODataSet> adsSQL;
    TDataSource* dsSQL;
    TDBGrid* dbgrResult;
    QPlainTextEdit* memSQL;
    QPushButton* btnExecute;
    QPushButton* btnCreateGUID;
    QPushButton* btnQuery;
    QPushButton* btnExportQueryXML;
    QPushButton* btnAdd;
    QPushButton* btnDelete;
    QPushButton* btnPost;
    QPushButton* btnCancel;
    QPushButton* btnHelp;
    QPushButton* btnClose;
    QMenu* pmQuery;
    QMenu* pmImportExport;
    QAction* miExportiereninXML;
    QAction* miImportierenausXML;

    void UpdateButtons();
    void btnExecuteClick();
    void RunStandardQuery(const QString& Table);
    void miExportiereninXMLClick();
    void miImportierenausXMLClick();
    void btnAddClick();
    void btnDeleteClick();
    void btnPostClick();
    void btnCancelClick();
    void btnCreateGUIDClick();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void done(int Result) override;
};

// Opens the console modally on the main connection with SQL in its memo
// (when not empty); refused without the administrator login.
void ShowSQLConsole(QWidget* Owner, const QString& SQL);

} // namespace kl
