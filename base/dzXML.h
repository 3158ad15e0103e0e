#pragma once
// Exchange files: rows of database tables written to an XML file and read
// back record by record, matched by the GUID key of each row.
//
// Files are 8-bit (Windows-1252 as read, ISO-8859-1 as declared); characters
// outside Latin-1 are written as numeric character references. The import
// writes only into tables of the connected database and only columns those
// tables have, with bound values, in one transaction, and only when
// XMLImportRightHook grants it (core registers the check of the session
// user's right "Daten importieren"; without a registered check nothing is
// imported).

#include <QString>
#include <QStringList>

#include <functional>

class QDomNode;
class QWidget;

namespace kl {

class TStringList;
class TDataSet;
class IDZProgress;

// Called per exported row; false leaves the row's "records" element empty.
using TXMLExportFilter = std::function<bool(const QString& Table, TDataSet* DataSet, TStringList* Lines)>;
// Called per imported record; false skips it.
using TXMLImportFilter = std::function<bool(const QString& Table, TStringList* Values, TStringList* Names)>;

// True when the session user may import data. Empty: nobody may.
extern std::function<bool()> XMLImportRightHook;
// True when the session user is an administrator, who alone may import into
// the tables of users, rights, groups and the system (XMLImportProtectedTables).
// Empty: nobody may.
extern std::function<bool()> XMLImportAdminHook;
extern const QStringList XMLImportProtectedTables;
// The tables argument of ImportXMLFile that stands for every table of the database.
extern const QStringList XMLImportAllTables;

// What an import did, record by record.
struct TXMLImportResult {
    int Written = 0;
    int Skipped = 0;            // stored row not older, or nothing to write
    int Refused = 0;            // of a table the import may not write (nothing of them written)
    int Failed = 0;             // could not be written
    QStringList RefusedTables;  // lower case
};
// The file dialogs of the exchange (Save true: save dialog). Empty: a plain
// QFileDialog. True with FileName set when a file was chosen.
extern std::function<bool(bool Save, const QString& Title, const QString& Filter, const QString& DefaultExt,
                          const QString& InitialDir, QString& FileName)> XMLFileDialogHook;

TStringList* CreateXMLHeader(const QString& Root, bool Base64);
void AddXMLCloseTag(const QString& Name, TStringList* Lines);

// Appends one table element to Lines (created when nullptr).
bool TableToXML(const QString& Table, TStringList*& Lines, const QString& SQL, const TXMLExportFilter& Filter,
                bool IncludeCancelled, bool Base64);

bool ExportTablesToXML(const QString& Tables, QString& FileName, bool NewGUIDs, const TXMLExportFilter& Filter,
                       const QString& InitialDir, bool IncludeCancelled, bool AskFileName, bool Zip, bool Base64);
bool ExportSQLToXML(QWidget* Parent, const QString& Table, const QString& SQL, QString& FileName, bool NewGUIDs,
                    const TXMLExportFilter& Filter, const QString& InitialDir, bool AskFileName, bool Zip,
                    bool Base64);
bool SaveXMLExport(TStringList* Lines, QString& FileName, bool Zip, bool NewGUIDs, const QString& Tables,
                   IDZProgress* Progress);
// Gives the keys of the rows of Tables (";"-list) new GUIDs, in the whole file.
void RenewXMLGUIDs(const QString& Tables, const QString& FileName);

// Imports the records of the tables the caller names (lower case, or
// XMLImportAllTables); a record of another table, of a table the database does
// not have or of a protected table without an administrator is refused. True
// only when every record was written or skipped; refused and failed records
// are reported at the end. On MySQL/MariaDB a record that a foreign key holds
// back (its parent comes later in the file) is written again after the others.
// Files nested deeper than XMLMaxDepth levels are not read.
bool ImportXMLFile(QString FileName, const TXMLImportFilter& Filter, bool OnlyNewer, bool Base64,
                   const QStringList& Tables, TXMLImportResult* Result = nullptr);
constexpr int XMLMaxDepth = 64;
// 1 written, 0 skipped (stored row not older, or nothing to write), -1 failed.
int ImportXMLRecord(const QString& Table, TStringList* Values, TStringList* Names, QString& ErrorText,
                    bool OnlyNewer, bool Base64);
void ReadXMLRecordValues(const QDomNode& Nodes, TStringList* Values, TStringList* Names);

// The text of Lines as the bytes of an exchange file.
QByteArray XMLFileBytes(const QString& Text);

} // namespace kl
