#pragma once
// Stored report templates (".fr3" files of the report folder): running one
// by name with the caller's filter values, and opening one for a look.
#include "rtl/DateUtils.h"

#include <QString>

class QWidget;

namespace kl {

class TfrxReport;

// The report object for stored reports: each run loads its template into it,
// replacing the one before. The program registers the handlers that stand
// for the templates' script procedures on it (they stay across loads).
TfrxReport& frxReportDM();

// Results of RunStoredReport.
enum TKLStoredReportResult {
    srrOutput = 0,                 // output made (or printed without the dialog)
    srrNoOutput = 1,               // the output dialog closed without output (or printing failed)
    srrTemplateNotFound = 2,
    srrClientMissing = 3,
    srrParentProjectMissing = 4,
    srrProjectMissing = 5,
    srrUserMissing = 6,
};

// Loads the template, fills the variables it declares from the filter values
// (empty keys: the empty GUID; DateStart 0 or less: no start date, exactly 1:
// today), refuses when a variable its "MustFill" list names has no value, and
// hands the report to the output dialog (ShowDialog) or prints it.
int RunStoredReport(QWidget* Owner, const QString& ReportFile, bool ShowDialog, const QString& user_nr,
                    const QString& client_nr, const QString& parent_project_nr, const QString& project_nr,
                    TDateTime DateStart, TDateTime DateEnd, int DoneState, int ProjectStatus);

// The template's file: ReportFile itself, else the file of that name in the
// report folder, else in the program folder; empty when there is none.
QString FindStoredReport(const QString& ReportFile);

}  // namespace kl
