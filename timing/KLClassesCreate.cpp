// Creating projects and assigning employees to them.
#include "timing/KLClasses.h"
#include "timing/KLEngineSQL.h"

#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "core/KLFuncsMessaging.h"
#include "core/KLFuncsSession.h"

#include "rtl/SysUtils.h"

namespace kl {

// InsertProject falls back to this type when the caller passes none. The history query inner-joins
// projects to projecttypes, so a project whose type has no row there would drop out of that
// display.
const char* const DefaultProjecttype_Nr = "{2326E200-89A4-4046-BDBB-B2043CA04E45}";
// AssignUserToProject refuses this user, so InsertProject called with it returns false without
// committing.
const char* const SystemUser_Nr = "{A689D2EC-0CAE-4FA9-8975-FF5AE16184F3}";

namespace {

// Empty text becomes a null that still carries the string type, so an optional column is bound as
// NULL and not as an empty string.
QVariant TextOrNull(const QString& S)
{
    return S.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(S);
}

// Withdrawing an assignment stamps storniert and keeps the row. Assigning again clears the stamp,
// so the row's key, creator and creation date survive a withdrawal.
bool AssignOne(const QString& User_Nr, const QString& Project_Nr, bool Assign)
{
    if (Assign) {
        // The count has no condition on storniert, so a withdrawn row is found and revived instead
        // of getting a duplicate beside it.
        if (engine::CheckCount(QStringLiteral("select count(*) as anzahl from userprojects where user_nr = ? and project_nr = ?"),
                               {User_Nr, Project_Nr}))
            return engine::Exec(QStringLiteral("update userprojects set storniert = null,lastchange = :utcnow where user_nr = ? and project_nr = ?"),
                                {User_Nr, Project_Nr});
        // The creator here is CurrentUserNr, which may differ from the assigned user.
        return engine::Exec(QStringLiteral("insert into userprojects (userproject_nr,user_nr,project_nr,creator_nr, date_created,menuitem,minutesneeded,lastchange) "
                                           "values(?, ?, ?, ?, :now,1,0,:utcnow)"),
                            {NewGUIDString(), User_Nr, Project_Nr, CurrentUserNr});
    }
    // The test on storniert keeps the time of the first withdrawal when the same assignment is
    // withdrawn again.
    return engine::Exec(QStringLiteral("update userprojects set storniert = :now, lastchange = :utcnow where user_nr = ? and project_nr = ? and storniert is null"),
                        {User_Nr, Project_Nr});
}

} // namespace

// Applies the change to the project and then, if a different parent is given, to that parent with
// the same Assign value. For project P under M, the row for P is written first, then the one for
// M, and a message goes out for P alone. The result is then that of the second call, so false can
// be returned although P's row was written.
bool AssignUserToProject(const QString& User_Nr, const QString& Project_Nr, const QString& ParentProject_Nr,
                         bool Assign, bool Notify)
{
    if (User_Nr.isEmpty() || Project_Nr.isEmpty() || User_Nr.compare(QLatin1String(SystemUser_Nr), Qt::CaseInsensitive) == 0)
        return false;
    bool Ok = false;
    // A database exception becomes a plain false. The messaging call below is outside this block,
    // so an exception from it reaches the caller; InsertProject catches it in its own handler.
    try {
        Ok = AssignOne(User_Nr, Project_Nr, Assign);
    } catch (const Exception&) {
        Ok = false;
    }
    if (!Ok)
        return false;
    if (Notify)
    {
        QString MessagingNr;
        PostMessagingCommand(13, User_Nr, Project_Nr, QString(), 0, MessagingNr);
    }
    // A top-level project is stored as its own parent, and the comparison avoids writing the same
    // row twice. The empty parent passed on ends the recursion after one level.
    if (!ParentProject_Nr.isEmpty() && ParentProject_Nr != Project_Nr)
        return AssignUserToProject(User_Nr, ParentProject_Nr, QString(), Assign, false);
    return true;
}

// Writes the project row and the assignment of User_Nr in one transaction and commits after both
// have succeeded. An empty User_Nr gets past the first check but is refused by
// AssignUserToProject, so the call still returns false with nothing committed.
bool InsertProject(const QString& Client_Nr, const QString& User_Nr, const QString& Project_Nr,
                   const QString& ProjectName, const QString& Comment, int MinutesEstimated,
                   int SubprojectOrder, const QString& Projecttype_Nr, const QString& ParentProject_Nr,
                   TDateTime StartDate, TDateTime EndDate, int BillingUnit, Currency PricePerBillingUnit,
                   bool AccountPartialBillingUnit, bool Timeaccount, bool Teamproject,
                   TProjectHistorieMode AddHistoryMode, const QString& AddHistoryText,
                   TProjectHistorieMode AddTimestampMode, const QString& AddTimestampText,
                   TProgressMode ProgressMode, TKLAccountMode Accountmode, Currency FlatratePrice,
                   const QString& Projectnumber, TKLGetPriceFromMode GetPriceFrom,
                   TKLRoundMinutesMode FulltimestampMode, int FulltimestampThreshold)
{
    if (Project_Nr.isEmpty())
        return false;
    // A project without a parent points to itself: A with an empty parent is stored with parent A.
    // The history query relies on this, since it finds the main project through an inner join on
    // parent_project_nr.
    const QString Parent = ParentProject_Nr.isEmpty() ? Project_Nr : ParentProject_Nr;
    const QString Type = Projecttype_Nr.isEmpty() ? QString::fromLatin1(DefaultProjecttype_Nr) : Projecttype_Nr;
    const QString Client = Client_Nr.isEmpty() ? NumberedGUID(1) : Client_Nr;
    try {
        engine::Transaction T;
        const QString SQL =
            QStringLiteral("insert into projects (Project_Nr, User_Nr, parent_project_nr, subprojectorder, MinutesNeeded,MinutesEstimated,MenuItem,Progress,ProgressQuery,Projecttype_Nr,BillingUnit, PricePerBillingUnit, AccountPartialBillingUnit, creator_nr, date_created,timeaccount,teamproject,AddHistoryMode,AddTimestampMode,ProgressMode,Accountmode,FlatratePrice, SubMenu, "
                           "StartDate, EndDate, LastChange, ProjectName, Comment, AddHistoryText, AddTimestampText, State, client_nr, projectnumber, GetPriceFrom, FulltimestampMode, FulltimestampThreshold) "
                           "Values (?, ?, ?, ?, 0, ?, 1, 0, 1, ?, ?, %price, ?, ?, %created, ?, ?, ?, ?, ?, ?, %flatrate, ?, "
                           "%start, %end, :utcnow, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?)");
        QString Bound = SQL;
        // The order must follow the question marks in the statement, 25 values for 25 marks. The %
        // tokens are not counted here, and literals such as the 0 for MinutesNeeded take no value.
        // A new column needs its mark and its value at the same position.
        QVariantList Params{Project_Nr, User_Nr, Parent, SubprojectOrder, MinutesEstimated, Type, BillingUnit,
             int(AccountPartialBillingUnit), User_Nr, int(Timeaccount), int(Teamproject), int(AddHistoryMode),
             int(AddTimestampMode), int(ProgressMode), int(Accountmode), Project_Nr == ParentProject_Nr ? 1 : 0,
             ProjectName, TextOrNull(Comment), TextOrNull(AddHistoryText),
             TextOrNull(AddTimestampText), Client, TextOrNull(Projectnumber), int(GetPriceFrom), int(FulltimestampMode),
             FulltimestampThreshold};
        // The tokens stand between question marks, so the text and the parameter list have to be
        // brought into step before Exec receives both.
        engine::BindTokens(Bound, Params,
                           {{u"%price", QVariant::fromValue(PricePerBillingUnit)},
                            {u"%created", engine::DateParam(Date())},
                            {u"%flatrate", QVariant::fromValue(FlatratePrice)},
                            {u"%start", engine::DateOrNullParam(StartDate)},
                            {u"%end", engine::DateOrNullParam(EndDate)}});
        const bool Inserted = engine::Exec(Bound, Params);
        // The empty parent limits the assignment to the new project, so the user is not assigned
        // to the main project as a side effect. Returning here skips the commit.
        if (!Inserted || !AssignUserToProject(User_Nr, Project_Nr, QString(), true, true))
            return false;
        T.Commit();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

} // namespace kl
