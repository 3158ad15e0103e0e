// Copying and soft-deleting project rows, employee names and the estimate of
// a project's end.
#include "timing/KLClasses.h"
#include "timing/KLEngineSQL.h"

#include "base/dzNumbers.h"
#include "base/dzString.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzDialogsExt.h"
#include "core/KLFuncsSession.h"

#include "rtl/SysUtils.h"

#include <cmath>

namespace kl {

// Copies a project row under a new key, cancels the rows that hang on a project, builds employee
// names and estimates when a project will end. Cancelling means setting storniert, so nothing is
// deleted. Copying runs in one transaction, while cancelling goes table by table and carries on
// after a failure. The estimate asks this hook for the employee and returns false as long as none
// is set, so it has to be assigned before the first call.
std::function<bool(const QString& Title, const QString& Text, QString& User_Nr)> EstimateUserPickerHook;

void CopyProjectRow(const QString& SourceProject_Nr, const QString& Client_Nr, const QString& ParentProject_Nr,
                    const QString& ProjectName, bool CopyProjectNumber, QString& NewProject_Nr)
{
    BeginWait();
    const QString N = NewGUIDString();
    // Without a parent the copy becomes its own parent, which is what makes it a main project.
    const QString Parent = ParentProject_Nr.isEmpty() ? N : ParentProject_Nr;
    const QString Client = Client_Nr.isEmpty() ? NumberedGUID(1) : Client_Nr;
    // Copied unchanged from the source row.
    static const char* const Copied =
        "comment, projecttype_nr, user_nr, subprojectorder, timeaccount, teamproject, state, submenu, getpricefrom, "
        "startdate, enddate, minutesestimated, visible, menuitem, progressquery, billingunit, priceperbillingunit, "
        "accountpartialbillingunit, addhistorymode, addhistorytext, addtimestampmode, addtimestamptext, progressmode, "
        "accountmode, flatrateprice, shortcut, color, notifyonprogressvalue, notifyonprogressrecepients, "
        "notifyonstatechangerecepients, notifyonquickreportrecepients, notifyonprogresstext, notifyonquickreporttext, "
        "notifyonstatechangetext, notifyonprogress, notifyonstatechange, notifyonquickreport, blinking, archived, "
        "noidlepause, fulltimestampmode, fulltimestampthreshold, roundmode";
    // The same text names the target columns and the selected ones, so the two cannot get out of
    // step. A column added to the list above is copied without further changes.
    const QString Columns = QLatin1String(Copied);
    bool Ok = false;
    try {
        engine::Transaction T;
        // An unknown source key selects nothing and raises no error, so the number of inserted
        // rows decides. The copy starts with 0 minutes, and the project number is NULL unless it
        // was asked for.
        Ok = engine::ExecRows(
                 QStringLiteral("insert into projects (project_nr, creator_nr, date_created, lastchange, projectname, projectnumber, "
                                "minutesneeded, client_nr, parent_project_nr, ")
                     + Columns + QStringLiteral(") select ?, ?, :now, :utcnow, ?, ")
                     + (CopyProjectNumber ? QStringLiteral("projectnumber") : QStringLiteral("NULL"))
                     + QStringLiteral(", 0, ?, ?, ") + Columns + QStringLiteral(" from projects where project_nr = ?"),
                 {N, CurrentUserNr, ProjectName, Client, Parent, SourceProject_Nr})
            > 0;
        // Gives the source's responsible user a userprojects row for the copy, shown in the menu
        // and without minutes. If the source has no user_nr, the select yields no row.
        Ok = Ok && engine::Exec(
                       QStringLiteral("insert into userprojects (userproject_nr,user_nr,project_nr,creator_nr, date_created,menuitem,minutesneeded,progress,lastchange,submenu) "
                                      "select ?, user_nr, ?, user_nr, :now, 1, 0, 0, :utcnow, 0 from projects where project_nr = ? and user_nr is not null"),
                       {NewGUIDString(), N, SourceProject_Nr});
        // The commit comes after both inserts, so a copy is not kept without this second step
        // having succeeded.
        if (Ok)
            T.Commit();
    } catch (const Exception&) {
        Ok = false;
    }
    // An empty key is how the caller learns of a failure, as the function returns nothing.
    NewProject_Nr = Ok ? N : QString();
    EndWait();
}

bool CancelProjectData(const QString& Project_Nr)
{
    if (Project_Nr.isEmpty())
        return false;
    // The projects row itself is not in this list and has to be cancelled by the caller. Rows
    // cancelled earlier keep their date because of "storniert is null".
    static const char* const Tables[] = {"userprojects", "projectprogress", "times", "projectitems", "invoices", "todo", "history"};
    bool Ok = true;
    for (const char* Table : Tables) {
        // Each statement runs; a failure is shown and the next one follows.
        if (!engine::Exec(QStringLiteral("update ") + QLatin1String(Table)
                              + QStringLiteral(" set storniert = :now, lastchange = :utcnow where storniert is null and project_nr = ?"),
                          {Project_Nr}))
            Ok = false;
    }
    // False means that at least one table failed; the others stay cancelled, as no transaction
    // surrounds the loop.
    return Ok;
}

void GetUserDisplayName(const QString& User_Nr, QString& Name)
{
    if (User_Nr.isEmpty()) {
        Name.clear();
        return;
    }
    auto D = engine::Open(QStringLiteral("select user_nr, firstname, lastname, shortcut from users where user_nr = ?"), {User_Nr});
    // For an unknown key Name keeps what the caller put in, whereas an empty key clears it.
    if (!D || D->Eof())
        return;
    // Trimming removes the blank left over when one of the names is empty. If both are, the user's
    // shortcut is used instead.
    Name = (D->FieldByName(QStringLiteral("firstname"))->AsString() + QLatin1Char(' ')
            + D->FieldByName(QStringLiteral("lastname"))->AsString())
               .trimmed();
    if (Name.isEmpty())
        Name = CapitalizeWords(D->FieldByName(QStringLiteral("shortcut"))->AsString());
}

bool EstimateProjectEnd(int MinutesEstimated, TDateTime& EndDate, TDateTime StartDate)
{
    // Whole hours: 90 minutes count as 1.
    const int h = MinutesEstimated / 60;
    QString User_Nr;
    if (!EstimateUserPickerHook
        || !EstimateUserPickerHook(QStringLiteral("Mitarbeiter auswählen"),
                                   QStringLiteral("Bitte wählen Sie den Mitarbeiter für den Sie die Berechnung durchführen wollen."),
                                   User_Nr))
        return false;
    auto D = engine::Open(QStringLiteral("select hoursdayplan,daysweek,firstname,lastname from users where user_nr = ?"), {User_Nr});
    if (!D || D->Eof())
        return false;
    TField* Hours = D->FieldByName(QStringLiteral("hoursdayplan"));
    TField* Days = D->FieldByName(QStringLiteral("daysweek"));
    // Zero hours a day or days a week count as not entered (they would divide by zero).
    if (Hours->IsNull() || Hours->AsFloat() <= 0) {
        ShowInfoMessage(QStringLiteral("Sie haben für den Mitarbeiter noch keine Planstunden eingegeben"));
        return false;
    }
    if (Days->IsNull() || Days->AsInteger() <= 0) {
        ShowInfoMessage(QStringLiteral("Sie haben für den Mitarbeiter noch keine Wochenarbeitstage eingegeben"));
        return false;
    }
    const double HoursDay = Hours->AsFloat();
    const int DaysWeek = Days->AsInteger();
    // For 2400 minutes, h is 40; with 8 hours a day and 5 days a week this gives 39 / 8 = 4.875,
    // cut to 4, so a Monday start ends on Friday. With 4 days a week it is 4.875 × 1.25 = 6.09, so
    // 6 days.
    EndDate = StartDate + std::trunc(((h - 1) / HoursDay) * (5.0 / DaysWeek));
    if (!AskYesNo(QStringLiteral("Wollen Sie die Wochenenden ebenfalls mit einrechnen?"), QStringLiteral("Wochenenden einrechnen"),
                  QStringLiteral("{62020E80-A0A2-41C4-822F-8167FBE3D8B6}"))) {
        // Each Saturday (6) or Sunday (7) moves the end by a day, and the loop runs on to the new
        // end. From a Monday plus 5 days, Saturday moves the end to Sunday and Sunday moves it to
        // Monday.
        for (TDateTime d = StartDate; d <= EndDate; d += 1) {
            const int Day = DayOfTheWeek(d);
            if (Day == 6 || Day == 7)
                EndDate += 1;
        }
    }
    const QString UserName = D->FieldByName(QStringLiteral("firstname"))->AsString() + QLatin1Char(' ')
        + D->FieldByName(QStringLiteral("lastname"))->AsString();
    // EndDate has been written by now, so the caller should take it over only when this returns
    // true.
    return AskYesNo(Format(QStringLiteral("Das geschätzte Projektende ist der %s\r\n\r\nFolgende Eingangsdaten wurden berücksichtigt:\r\n\r\n"
                                          "Projektbegin: %s\r\nAufwand: %d Stunden\r\nBenutzer: %s\r\nArbeitstage pro Woche: %d\r\n"
                                          "Verplanbare Arbeitsstunden pro Tag: %d\r\n\r\nWollen Sie dieses Datum übernehmen?"),
                           DateToStr(EndDate), DateToStr(StartDate), h, UserName, DaysWeek, int(HoursDay)),
                    QStringLiteral("Projektendeschätzung"));
}

} // namespace kl
