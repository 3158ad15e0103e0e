/*
 * Finds report templates on disk and runs them. RunStoredReport loads a template into the shared
 * report object of frxReportDM, fills its variables from the caller's filter values and hands it
 * to the output dialog or the printer; DesignReportTemplate loads one the same way and shows its
 * pages. Each load replaces the report loaded before. Variables take report expressions, so texts,
 * dates and numbers go in as quoted literals, and they can be looked up only once the template is
 * loaded.
 */
#include "controls/KLFuncsFRStored.h"

#include "controls/KLFuncsFR.h"
#include "controls/dzDialogsExt.h"
#include "core/KLDataset.h"
#include "core/KLFuncsProduct.h"
#include "core/KLSysConfiguration.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzSettings.h"
#include "report/frxClass.h"
#include "report/frxEngine.h"
#include "report/frxPreview.h"
#include "report/frxPrint.h"
#include "report/frxXMLSerializer.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QVBoxLayout>

namespace kl {

namespace {

// Value for a key the caller left empty, so the variable still holds a well-formed GUID.
const QString EmptyGuid = QStringLiteral("{00000000-0000-0000-0000-000000000000}");

QString ProgramFolderFile(const QString& FileName)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(FileName);
}

bool IsFile(const QString& Path)
{
    return !Path.isEmpty() && QFileInfo(Path).isFile();
}

void ApplyFooterText(TfrxReport& Report)
{
    const QString text = ReadUserParams(SysConfiguration.sysparams, QStringLiteral("Config"),
                                        QStringLiteral("Template_Footertext"), QString()).toString();
    // Without a configured text the template keeps its own footer; with one, both memos get the
    // same text, and a memo the template lacks is passed over.
    if (text.isEmpty()) return;
    for (const char* name : {"FooterLeft", "lbFooterRight"})
        if (auto* m = dynamic_cast<TfrxMemoView*>(Report.FindObject(QLatin1String(name)))) m->Text = text;
}

void LoadStyleSheet(TfrxReport& Report)
{
    // The names are simply appended, so GetReportPath must return the folder with its closing
    // separator.
    const QString folder = GetReportPath();
    for (const QString& name : {QStringLiteral("Styles/klbase.fs3"), QStringLiteral("klbase.fs3")}) {
        const QString file = folder + name;
        if (!IsFile(file)) continue;
        QString error;
        frxLoadStyleSheet(Report, file, error);   // a broken style sheet leaves the template's styles
        // The first file found decides: even when it fails to load, the second is not tried.
        return;
    }
}

// The template into the shared report object, with the program's queries.
bool LoadTemplate(TfrxReport& Report, const QString& File, QString& ErrorText)
{
    if (!frxLoadReportFromFile(Report, File, ErrorText)) return false;
    Report.QueryFactory = [](TfrxADOQuery& Query) { return CreateReportSQLSource(Query.SQL); };
    // The name later serves as dialog title, file name and print job name, so a template without
    // one takes its file's: List.fr3 gives List.
    if (Report.ReportName.isEmpty()) Report.ReportName = QFileInfo(File).completeBaseName();
    return true;
}

// A date of 0 or less becomes the empty literal ''. MySQL gets the data layer's own literal, other
// databases the quoted result of DateToStr, which DateText uses whatever the database.
QString DateValue(TDateTime Value)
{
    if (Value <= 0) return QStringLiteral("''");
    if (CurrentDatabaseType == adtMySQL) return DataSQLDateTimeLiteral(adtMySQL, Value);
    return ReportStringLiteral(DateToStr(Value));
}

QString DateText(TDateTime Value)
{
    return Value <= 0 ? QStringLiteral("''") : ReportStringLiteral(DateToStr(Value));
}

QString Quoted(int Value) { return ReportStringLiteral(QString::number(Value)); }

}  // namespace

// Built on the first call and kept until the program ends, so handlers registered on it outlast a
// single run.
TfrxReport& frxReportDM()
{
    static TfrxReport report;
    return report;
}

QString FindStoredReport(const QString& ReportFile)
{
    if (ReportFile.isEmpty()) return {};
    if (IsFile(ReportFile)) return ReportFile;
    // Only the bare file name goes into the folder search: when "old/List.fr3" does not exist as
    // given, List.fr3 is looked for.
    const QString name = QFileInfo(ReportFile).fileName();
    if (IsFile(GetReportPath() + name)) return GetReportPath() + name;
    if (IsFile(ProgramFolderFile(name))) return ProgramFolderFile(name);
    return {};
}

int RunStoredReport(QWidget* Owner, const QString& ReportFile, bool ShowDialog, const QString& user_nr,
                    const QString& client_nr, const QString& parent_project_nr, const QString& project_nr,
                    TDateTime DateStart, TDateTime DateEnd, int DoneState, int ProjectStatus)
{
    const QString file = FindStoredReport(ReportFile);
    if (file.isEmpty()) {
        ShowError(QStringLiteral("Report nicht gefunden.") + QStringLiteral("\n\n") +
                      GetReportPath() + QFileInfo(ReportFile).fileName(),
                  QStringLiteral("Reportdruck"), {}, Owner);
        return srrTemplateNotFound;
    }
    // Only DateStart knows the value 1 for today; DateEnd is used as passed.
    if (DateStart == 1) DateStart = Date();

    TfrxReport& report = frxReportDM();
    QString error;
    LoadReportLanguage();
    if (!LoadTemplate(report, file, error)) {
        ShowError(error, QStringLiteral("Reportdruck"), {}, Owner);
        return srrTemplateNotFound;
    }

    // The variable's value is itself a quoted literal: 'client_nr; project_nr' loses its quotes,
    // is split at the semicolon and trimmed, giving client_nr and project_nr. Case does not matter
    // in the comparison.
    QStringList mustFill;
    if (const TfrxVariable* v = report.FindVariable(QStringLiteral("MustFill")))
        mustFill = QString(v->Value).remove(u'\'').split(u';', Qt::SkipEmptyParts);
    for (QString& name : mustFill) name = name.trimmed();
    auto mandatory = [&](const QString& Name) { return mustFill.contains(Name, Qt::CaseInsensitive); };

    LoadStyleSheet(report);

    auto declared = [&](const QString& Name) { return report.FindVariable(Name) != nullptr; };
    auto setDeclared = [&](const QString& Name, const QString& Value) {
        if (declared(Name)) report.SetVariable(Name, Value);
    };

    // While the address line is still the built-in default, the printout carries a hint where to
    // change it.
    QString addressLine = SysConfiguration.template_Addressline;
    if (addressLine == QString::fromUtf8(DefaultTemplateAddressline))
        addressLine += QStringLiteral(" ") +
                       QStringLiteral("   <- Diese Adresszeile können Sie in der Konfiguration in den Systemeinstellungen ändern ->");
    report.SetVariable(QStringLiteral("addressline"), ReportStringLiteral(addressLine));
    report.SetVariable(QStringLiteral("addressblock"), ReportStringLiteral(SysConfiguration.template_AddressBlock));

    // Value refers to the caller's string without copying it. The order of the rows decides which
    // missing key is reported first.
    struct TKey { const char* Name; const QString& Value; const char* Message; int Result; };
    const TKey keys[] = {
        {"user_nr", user_nr, "Bitte wählen Sie erst einen Mitarbeiter aus.", srrUserMissing},
        {"client_nr", client_nr, "Bitte wählen Sie erst einen Kunden aus.", srrClientMissing},
        {"parent_project_nr", parent_project_nr, "Bitte wählen Sie erst ein Hauptprojekt aus.", srrParentProjectMissing},
        {"project_nr", project_nr, "Bitte wählen Sie erst ein Unterprojekt aus.", srrProjectMissing},
    };
    for (const TKey& k : keys) {
        const QString name = QLatin1String(k.Name);
        if (!k.Value.isEmpty()) {
            setDeclared(name, ReportStringLiteral(k.Value));
            continue;
        }
        // The empty GUID is set before the check, so an optional key never keeps a value from the
        // template. With client_nr empty and mandatory, user_nr is already set, the message
        // appears and srrClientMissing is returned; the later variables stay as loaded.
        setDeclared(name, ReportStringLiteral(EmptyGuid));
        if (mandatory(name)) {
            ShowInfoMessage(QString::fromUtf8(k.Message), QStringLiteral("Pflichteingabe"));
            return k.Result;
        }
    }
    setDeclared(QStringLiteral("projecttype_nr"), ReportStringLiteral(EmptyGuid));
    report.SetVariable(QStringLiteral("projectstatus"), declared(QStringLiteral("projectstatus"))
                                                            ? Quoted(ProjectStatus) : QStringLiteral("'0'"));
    setDeclared(QStringLiteral("date_start"), DateValue(DateStart));
    setDeclared(QStringLiteral("date_start_text"), DateText(DateStart));
    setDeclared(QStringLiteral("date_end"), DateValue(DateEnd));
    setDeclared(QStringLiteral("date_end_text"), DateText(DateEnd));
    // Without a start date these are those of day 0 (30 December 1899).
    int year = 0, month = 0, day = 0;
    DecodeDate(DateStart > 0 ? DateStart : 0, year, month, day);
    setDeclared(QStringLiteral("year"), Quoted(year));
    setDeclared(QStringLiteral("month"), Quoted(month));
    // This is the ISO week, which can belong to the neighbouring year: 1 January 2021 gives year
    // 2021, month 1, week 53.
    setDeclared(QStringLiteral("week"), Quoted(QDate(year, month, day).weekNumber()));
    setDeclared(QStringLiteral("donestate"), Quoted(DoneState));

    ApplyFooterText(report);
    // The dialog gets the report unprepared; only the direct print below prepares it here.
    if (ShowDialog)
        return kl::ShowPrintDialog(Owner, &report, report.ReportName, report.ReportName, QString(), true) ? srrOutput
                                                                                                          : srrNoOutput;

    // Straight to the printer. A report or printer that fails is shown, not counted as printed.
    if (!report.PrepareReport()) {
        ShowError(report.Errors.join(u'\n'), QStringLiteral("Reportdruck"), {}, Owner);
        return srrNoOutput;
    }
    // Constructed without arguments, it stands for the system's default printer; no printer
    // selection is offered.
    QPrinter printer;
    printer.setDocName(report.ReportName);
    if (!frxPrintPages(*report.PreparedPages(), printer, error)) {
        ShowError(error, QStringLiteral("Reportdruck"), {}, Owner);
        return srrNoOutput;
    }
    return srrOutput;
}

bool DesignReportTemplate(const QString& TemplateName)
{
    // An editor that a higher folder registers takes the name as given.
    if (DesignReportTemplateHook) return DesignReportTemplateHook(TemplateName);

    QString name = TemplateName.isEmpty() ? QStringLiteral("KLBASE.fr3") : TemplateName;
    // Folder and extension are dropped before the search: "old/Offer.txt" becomes Offer.fr3.
    name = QFileInfo(name).completeBaseName() + QStringLiteral(".fr3");
    QString file = GetReportPath() + name;
    if (!IsFile(file)) file = ProgramFolderFile(name);
    if (!IsFile(file)) return false;

    // There is no template editor here: the template opens in the preview.
    TfrxReport& report = frxReportDM();
    QString error;
    LoadReportLanguage();
    // None of the filter variables are filled here, so the template runs with the values it brings
    // along. PrepareReport is reached only after a successful load.
    if (!LoadTemplate(report, file, error) || !report.PrepareReport()) {
        ShowError(error.isEmpty() ? report.Errors.join(u'\n') : error, QStringLiteral("Reportvorlage"));
        return false;
    }
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("frmReportTemplate"));
    dialog.setWindowTitle(name);
    auto* layout = new QVBoxLayout(&dialog);
    auto* preview = new TfrxPreview(&dialog);
    preview->setObjectName(QStringLiteral("frxPreview"));
    preview->SetPages(report.PreparedPages());
    layout->addWidget(preview);
    dialog.resize(900, 700);
    ShowModalForm(dialog);
    return true;
}

}  // namespace kl
