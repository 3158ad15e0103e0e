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

bool ImportXMLFile(QString FileName, const TXMLImportFilter& Filter, bool OnlyNewer, bool Base64);
// 1 written, 0 skipped (stored row not older, or nothing to write), -1 failed.
int ImportXMLRecord(const QString& Table, TStringList* Values, TStringList* Names, QString& ErrorText,
                    bool OnlyNewer, bool Base64);
void ReadXMLRecordValues(const QDomNode& Nodes, TStringList* Values, TStringList* Names);

// The text of Lines as the bytes of an exchange file.
QByteArray XMLFileBytes(const QString& Text);

} // namespace kl
