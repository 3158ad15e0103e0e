#pragma once
// Lists to files: the rows of a query as a CSV text file or as an Excel
// workbook (.xlsx, written directly). Each shows a progress window while it
// works. False only when the file dialog was cancelled or the file could not
// be written; a cancel in the progress window keeps what the CSV file has so
// far and saves no workbook, the row limit saves the rows up to it, the
// column limit saves nothing, and each of these still gives true (FileName
// empty when no workbook was saved).

#include <QString>

class QWidget;

namespace kl {

class TDataSet;

bool ExportSQLToCSV(QWidget* Owner, const QString& Name, const QString& SQL, bool Silent, bool ExportGUIDs,
                    bool WithHeader, const QString& Delimiter, QString& FileName);
// Writes Dataset from its current row to its end and closes it.
bool ExportDatasetToCSV(QWidget* Owner, TDataSet* Dataset, const QString& Name, bool Silent, bool ExportGUIDs,
                        bool WithHeader, const QString& Delimiter, QString& FileName);

// TemplateFile is accepted for the callers and not read: the sheet always
// starts in row 1. FileName comes back as the path of the workbook written.
bool ExportSQLToExcel(QWidget* Owner, const QString& Name, const QString& SQL, bool Silent, bool ExportGUIDs,
                      const QString& TemplateFile, QString& FileName);
// The same from an open dataset, from its first row; it is closed afterwards.
bool ExportDatasetToExcel(QWidget* Owner, TDataSet* Dataset, const QString& Name, bool ExportGUIDs,
                          QString& FileName);

// "A" … "Z", "AA" … "IV" for 0 … 255; EConvertError above.
QString ExcelColumnName(int Index);

// One CSV value as the export writes it (quoted types: quotes doubled, LF
// dropped, CR and TAB as the escapes \r and \t, a text that a spreadsheet
// would take as a formula guarded by CSVGuardedCell, enclosed in quotes).
QString CSVExportValue(const QString& Text, bool Quoted);

// Fills the export hooks of the list trees and the client manager's import hooks.
void InstallExports();

} // namespace kl
