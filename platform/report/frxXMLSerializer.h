#pragma once
// Reading the report engine's stored files into the report model: templates
// (".fr3", an XML document with a TfrxReport root) and style sheets (".fs3").
// Positions and sizes are stored as pixels at 96 dpi, the model's own units;
// page sizes and margins in millimetres. Object kinds and attributes the model
// does not know are skipped (logged at debug level under "kl.report.xml").
// The script text of a template is not run: procedures named by its events
// are looked up among the handlers the program registers under that name.
#include <QByteArray>
#include <QString>

namespace kl {

class TfrxReport;

// Replaces the report's pages, data sets, variables and styles by those of the
// template. False with ErrorText when the file cannot be read or is not a
// report template; the report is then left empty.
bool frxLoadReportFromFile(TfrxReport& Report, const QString& FileName, QString& ErrorText);
bool frxLoadReportFromXML(TfrxReport& Report, const QByteArray& Xml, QString& ErrorText);

// Adds the styles of a style sheet to the report; a style of the same name is
// replaced. False with ErrorText when the file cannot be read.
bool frxLoadStyleSheet(TfrxReport& Report, const QString& FileName, QString& ErrorText);

}  // namespace kl
