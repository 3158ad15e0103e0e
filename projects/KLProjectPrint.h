#pragma once
// The printed project list of the project manager: the projects it shows,
// with the times recorded, grouped by client and main project, as a report
// built at run time; printed through the output dialog or written into a PDF
// file (the status reports mail that file).
#include "controls/KLFuncsFR.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

class QWidget;

namespace kl {

class TDataSet;
class TfrxReport;
class TfrmProjectmanager;

// The columns besides the project name, each switched by its column item of
// the project tree.
enum TProjectListColumn : unsigned {
    plcBeschreibung = 1u << 0,
    plcProjektnummer = 1u << 1,
    plcFortschritt = 1u << 2,
    plcStatus = 1u << 3,
    plcVerantwortlicher = 1u << 4,
    plcStartEnde = 1u << 5,
    plcPauschale = 1u << 6,
    plcPreis = 1u << 7,
    plcGesamtzeit = 1u << 8,
};

// What one printed list holds.
struct TProjectListPrint {
    // The request: a main project (parent_project_nr), one of its
    // sub-projects (project_nr), a client's projects (client_nr).
    QString client_nr, parent_project_nr, project_nr;
    // The projects shown in the tree; empty: no limit.
    QStringList FilterGUIDS;
    bool NurHauptProjekte = false;
    // Off: sub-projects without recorded minutes are left out.
    bool PrintEmpty = true;
    // The window's filters (empty keys and index 0: not set).
    QString FilterMainProject_nr, FilterClient_nr, FilterProjecttype_nr;
    int FilterStatusIndex = 0;
    // The projects of all employees (minutes summed), else those of User_nr.
    bool AllEmployees = false;
    QString User_nr;
    unsigned Columns = plcFortschritt | plcStatus | plcStartEnde | plcGesamtzeit;
};

// The options the list starts with: "Projektliste", header shown, landscape,
// the system's print template.
TKLReportOptions ProjectListOptions();

// The list's query with its bound values.
QString ProjectListSQL(const TProjectListPrint& P, QVariantList& Params);

// The report over Data (the rows of ProjectListSQL), with the header names
// of the request; Data must outlive the report.
std::unique_ptr<TfrxReport> CreateProjectListReport(QWidget* Owner, const TProjectListPrint& P,
                                                    const TKLReportOptions& Options, TDataSet* Data);

// Prepares Report and writes it as PDF into FileName (its subject the file's
// name); ShowPDF opens it afterwards. False when nothing was written.
bool ExportProjectListPdf(TfrxReport& Report, const QString& FileName, bool ShowPDF);

// A plain file name for a report about Name: the characters a file name
// cannot hold become "_", no leading dot, ".pdf" at the end.
QString ProjectReportFileName(const QString& Name);

// The project manager's list: the keys of every project node of its tree
// (collapsed ones too) limit the list; returns the file name used.
QString PrintProjects(TfrmProjectmanager& PM, const QString& parentguid, const QString& guid, bool NurHauptProjekte,
                      bool PrintEmpty, const QString& client_nr, const QString& FileName, bool ShowPDF,
                      bool AskOptions = true);
// Asks for the options (Cancel: nothing, empty result; without AskOptions
// the stored ones are taken, for a report written into a file in the
// background), builds the list with the window's filters and columns, and
// writes it into FileName as PDF or, without one, hands it to the output
// dialog. Returns the file name used.
QString Print(TfrmProjectmanager& PM, const QString& client_nr, const QString& parent_project_nr,
              const QString& project_nr, const QStringList& FilterGUIDS, bool NurHauptProjekte, bool PrintEmpty,
              const QString& FileName, bool ShowPDF, bool AskOptions = true);

} // namespace kl
