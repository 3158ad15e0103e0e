/*
 * Builds a time statistic for a week, month, year or free period and shows it in a list view.
 * BerechneStatistik clears the list and hands a TCalc to CalcPeriod or CalcFree; these set up the
 * columns, turn the filters into SQL and collect finished rows in TCalc, which are written to the
 * list last. Week, month and year take their stamps from TPeriodStamps, which matches them with
 * projects and users in memory, while the free period lets the database join. Except for single
 * times, sorted input is walked and a list row closed when its group key changes, so sort order
 * and group key must fit together. The cells must follow the order of the columns, and the sum row
 * must be appended before the percentages, which divide by it.
 */
#include "reports/FormStatistikCalc.h"

#include "base/KLIncludes.h"
#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "controls/dzListView.h"
#include "core/KLFuncsProduct.h"
#include "timing/KLClasses.h"

#include "ado/ADODB.h"
#include "rtl/SysUtils.h"

#include <QHash>
#include <QHeaderView>

#include <algorithm>
#include <memory>
#include <vector>

namespace kl {

namespace {

// Projects with this client key get no client name in front of their caption, see WithClient.
const QString NoClientKey = QStringLiteral("{11111111-1111-1111-1111-111111111111}");
// Stands in for a project key in the sum row, which belongs to no project.
const QString SumRowKey = QStringLiteral("{00000000-0000-0000-0000-000000000000}");

// One cell with the values it shows, so that the sum row and the
// percentages add numbers rather than texts read back.
struct TCell {
    QString Text;
    int Minutes = 0;
    Currency Amount;
    // The two flags decide what SumCell adds. A cell can hold minutes it doesn't show: with
    // DisplayMode 1 TotalCell stores the minutes but leaves ShowsMinutes false, so the sum row
    // shows no hours either.
    bool ShowsMinutes = false;
    bool ShowsAmount = false;
};

// One line of the list. The caption fills the first column, so Cells[i] stands under column i + 1.
struct TRow {
    QString Caption;
    QString Key;
    int Image = -1;
    // Filled for single times alone, with the stamp's key and its user's key; the summed rows
    // stand for several stamps and leave both empty.
    QString Guid1, Guid2;
    std::vector<TCell> Cells;
};

// The values of one result row that the costs and captions need.
struct TStampRow {
    QString Client_nr, Project_nr, Parent_nr, Projectname, Projectnumber, Projecttype_nr, Typename;
    QString Mainname;            // the main project's name where the query brings it
    // Zero means not billable: such times are shown in angle brackets and bring no amount into a
    // period's row total.
    int Accountmode = 0;
    Currency Price;
    int BillingUnit = 0;
    // Reaches the cost calculation for single times only; the summed reports pass false instead.
    bool Partial = false;
    int GetPriceFrom = gpmProject;
    // The internal price serves cost kind 0, the other one the remaining cost kinds that yield an
    // amount.
    Currency UserPrice, UserPriceInternal;
    int UserBillingUnit = 0;
    int Icon = 0;
    TDateTime FromTime = 0;
    int Minutes = 0;
};

// A column's field, or nullptr when the query has none of that name.
TField* Field(TADODataSet* D, const char* Name)
{
    return D->FindField(QString::fromLatin1(Name));
}

// Turns the current row of a query into a TStampRow. The reports select different columns, so a
// column the query lacks gives an empty text or zero instead of an error. The reader keeps
// pointers to the fields, so the data set must outlive it.
class TStampReader {
public:
    // Looks up the fields once, so that reading a row needs no search by name. The name of the
    // minutes column is passed in because the grouped query delivers a sum under a name of its
    // own.
    explicit TStampReader(TADODataSet* D, const char* MinutesField)
        : FClient(Field(D, "client_nr")), FProject(Field(D, "project_nr")), FParent(Field(D, "parent_project_nr")),
          FName(Field(D, "projectname")), FNumber(Field(D, "projectnumber")), FType(Field(D, "projecttype_nr")),
          FTypename(Field(D, "typename")), FAccount(Field(D, "accountmode")), FPrice(Field(D, "priceperbillingunit")),
          FUnit(Field(D, "billingunit")), FPartial(Field(D, "accountpartialbillingunit")),
          FGetPrice(Field(D, "getpricefrom")), FUserPrice(Field(D, "priceperbillingunituser")),
          FUserPriceInt(Field(D, "priceperbillingunituserinternal")), FUserUnit(Field(D, "billingunituser")),
          FIcon(Field(D, "icon")), FFrom(Field(D, "fromtime")),
          FMinutes(Field(D, MinutesField)), FMainname(Field(D, "mainprojectname"))
    {
    }
    // Leaves the data set where it is; moving on is up to the caller, who must have checked for
    // the end first.
    TStampRow Read() const
    {
        TStampRow R;
        R.Client_nr = Text(FClient);
        R.Project_nr = Text(FProject);
        R.Parent_nr = Text(FParent);
        R.Projectname = Text(FName);
        R.Projectnumber = Text(FNumber);
        R.Projecttype_nr = Text(FType);
        R.Typename = Text(FTypename);
        R.Accountmode = Int(FAccount);
        R.Price = FPrice ? FPrice->AsCurrency() : Currency();
        R.BillingUnit = Int(FUnit);
        R.Partial = Int(FPartial) != 0;
        R.GetPriceFrom = Int(FGetPrice);
        R.UserPrice = FUserPrice ? FUserPrice->AsCurrency() : Currency();
        R.UserPriceInternal = FUserPriceInt ? FUserPriceInt->AsCurrency() : Currency();
        R.UserBillingUnit = Int(FUserUnit);
        R.Icon = Int(FIcon);
        R.FromTime = FFrom ? FFrom->AsDateTime() : 0;
        R.Minutes = Int(FMinutes);
        R.Mainname = Text(FMainname);
        return R;
    }

private:
    static QString Text(const TField* F) { return F ? F->AsString() : QString(); }
    static int Int(const TField* F) { return F ? F->AsInteger() : 0; }
    TField *FClient, *FProject, *FParent, *FName, *FNumber, *FType, *FTypename, *FAccount, *FPrice, *FUnit,
        *FPartial, *FGetPrice, *FUserPrice, *FUserPriceInt, *FUserUnit, *FIcon, *FFrom, *FMinutes,
        *FMainname;
};

// The SQL text of the filters with their values, in the order they are written.
struct TWhere {
    // Each ? in Conditions takes the next value of Params, so the two lists must grow together and
    // in the same order.
    QStringList Conditions;
    QVariantList Params;
    // A condition with two question marks must bring two values in the order of its marks,
    // otherwise the values of all later conditions shift.
    void Add(const QString& Condition, const QVariantList& Values = {})
    {
        Conditions << Condition;
        Params << Values;
    }
    // Conditions are joined by AND, so one that contains an OR must bring its own brackets.
    // Callers add a fixed condition first, because an empty text after WHERE would be invalid SQL.
    QString Text() const { return Conditions.join(QStringLiteral(" AND ")); }
};

// The stamps of a period read alone, in one pass over the period's stamps;
// the projects that pass the filters on projects (in the list's order) and
// the users are read once each. A stamp counts when its project and its user
// are among them, as a join would match them, and the stamps are put in the
// list's order here: by their project's place, then by start. Joined and
// sorted by the database, every stamp of the period would be looked up
// through its project and sorted by its texts.
class TPeriodStamps {
public:
    TPeriodStamps(const TWhere& Stamps, const TWhere& Projects, const QString& Order, int GroupBy)
        : FExact(CurrentDatabaseType == adtSQLite)
    {
        // Projects and users must be read before the stamps: ReadStamps drops each stamp whose
        // keys it can't find in the two indexes.
        ReadProjects(Projects, Order, GroupBy);
        ReadUsers();
        ReadStamps(Stamps);
    }
    // Eof, Next and Read are used like those of a data set. Read doesn't check the position, so it
    // may be called only while Eof is false.
    bool Eof() const { return FAt >= FStamps.size(); }
    void Next() { ++FAt; }
    TStampRow Read() const
    {
        const TStamp& St = FStamps[FAt];
        // The project's row already holds names, prices and account mode; the user's prices and
        // the stamp's own time and minutes are laid over a copy of it.
        TStampRow R = FProjects[size_t(St.Project)].Row;
        const TUserPrice& U = FUsers[size_t(St.User)];
        R.UserPrice = U.Price;
        R.UserPriceInternal = U.Internal;
        R.UserBillingUnit = U.Unit;
        R.FromTime = St.From;
        R.Minutes = St.Minutes;
        return R;
    }

private:
    struct TProject {
        TStampRow Row;
        int Rank = 0;                         // its group's place in the list's order
    };
    struct TUserPrice {
        Currency Price, Internal;
        int Unit = 0;
    };
    // Kept small since there is one for each counted stamp. Project and User are positions in
    // FProjects and FUsers, not keys, and Rank is copied from the project so that sorting needs no
    // lookup.
    struct TStamp {
        int Rank;
        TDateTime From;
        int Project, User, Minutes;
    };

    // A key as the database's join compares it: exactly on SQLite, else
    // without regard to case.
    QString Key(const QString& Text) const { return FExact ? Text : Text.toUpper(); }
    // Must follow the same rule as Key, so that projects are grouped by the same comparison that
    // matches them with their stamps.
    bool Same(const QString& A, const QString& B) const
    {
        return A.compare(B, FExact ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
    }

    // A key's place looked up once for each distinct text as the stamps
    // hold it: stamps of one project or user repeat its key.
    struct TKeyCache {
        // Unmatched keys are held too, with -1, so a project that the filters leave out costs one
        // search in the index and not one for each of its stamps.
        QHash<QByteArray, int> ByBytes;
        QByteArray LastBytes;
        int Last = -1;
    };
    // Gives the position of the field's key in FProjects or FUsers, or -1 when it is null or
    // unknown. It tries the key of the previous call first, then the cache by bytes, and only then
    // builds a QString and searches Index.
    int At(const TField* F, const QHash<QString, int>& Index, TKeyCache& Cache) const
    {
        QByteArrayView B;
        // Where the field offers no UTF-8 bytes the key is read as text and looked up without the
        // cache.
        if (!F->AsUtf8(B))
            return F->IsNull() ? -1 : Index.value(Key(F->AsString()), -1);
        // A null LastBytes means that no key has been remembered yet, so Last must not be used.
        if (!Cache.LastBytes.isNull() && B == QByteArrayView(Cache.LastBytes))
            return Cache.Last;
        // The search wraps the field's bytes without copying them. The insert below makes a real
        // copy, because the cache has to keep its keys after the data set has moved to another
        // row.
        auto It = Cache.ByBytes.constFind(QByteArray::fromRawData(B.data(), B.size()));
        if (It == Cache.ByBytes.constEnd())
            It = Cache.ByBytes.insert(QByteArray(B.data(), B.size()), Index.value(Key(QString::fromUtf8(B)), -1));
        Cache.LastBytes = It.key();
        Cache.Last = *It;
        return Cache.Last;
    }

    // Reads the projects that pass the filters, in list order, and gives each one the rank by
    // which its stamps are sorted. A stamp whose project is missing here is not counted.
    void ReadProjects(const TWhere& Projects, const QString& Order, int GroupBy)
    {
        // The project key is put behind Order as the last sort column, so Order must be empty or
        // end with a comma.
        auto P = OpenSQL(QStringLiteral("SELECT p.client_nr, p.accountmode, p.PricePerBillingUnit, p.BillingUnit, "
                                        "p.AccountPartialBillingUnit, p.GetPriceFrom, p.Projectname, p.projectnumber, "
                                        "p.project_nr, p.Parent_Project_Nr, p.subprojectorder, pt.icon, p.projecttype_nr, "
                                        "pt.typename, mp.projectname as mainprojectname "
                                        "FROM projects p, projects mp, projecttypes pt WHERE ")
                             + Projects.Text() + QStringLiteral(" ORDER BY ") + Order + QStringLiteral("p.project_nr"),
                         false, nullptr, Projects.Params);
        // This query has no times, minutes or user prices. The reader leaves them at zero, and
        // Read fills them in for each stamp.
        TStampReader Reader(P.get(), "minutesneeded");
        // Projects of one group (main project, project type) rank alike, so
        // that their stamps go by start across the group.
        QString LastA, LastB;
        int Rank = -1;
        // A group takes the place of its first project as its rank. If the projects at places 0
        // and 1 share a main project and the one at 2 has another, grouping by main project gives
        // the ranks 0, 0 and 2; without grouping they are 0, 1 and 2.
        for (int Place = 0; !P->Eof(); P->Next(), ++Place) {
            TProject& Pr = FProjects.emplace_back();
            Pr.Row = Reader.Read();
            const TStampRow& R = Pr.Row;
            // These must be the leading sort columns of the Order that CalcPeriod passes for the
            // same GroupBy, since only neighbours are compared.
            const QString& A = GroupBy == 2 ? R.Typename : R.Client_nr;
            const QString& B = GroupBy == 2 ? R.Projecttype_nr : R.Parent_nr;
            // Rank is below zero for the first project alone. Without that test a first project
            // with two empty values would equal the empty LastA and LastB and keep the rank -1.
            if (GroupBy == 0 || Rank < 0 || !Same(A, LastA) || !Same(B, LastB))
                Rank = Place;
            LastA = A;
            LastB = B;
            Pr.Rank = Rank;
            FProjectAt.insert(Key(R.Project_nr), int(FProjects.size() - 1));
        }
    }
    // Reads every user without a filter; limits on user or workgroup are conditions on the stamps.
    void ReadUsers()
    {
        auto U = OpenSQL(QStringLiteral("select user_nr, PricePerBillingUnit, PricePerBillingUnitInternal, BillingUnit from users"), false);
        for (; !U->Eof(); U->Next()) {
            // The fields are taken by position, so this line depends on the order of the select
            // list above.
            FUsers.push_back({U->Fields(1)->AsCurrency(), U->Fields(2)->AsCurrency(), U->Fields(3)->AsInteger()});
            FUserAt.insert(Key(U->Fields(0)->AsString()), int(FUsers.size() - 1));
        }
    }
    void ReadStamps(const TWhere& Stamps)
    {
        // Each row is taken as it comes and not kept.
        TADODataSet D;
        D.SetConnection(MainConnection);
        TField *FProject = nullptr, *FUser = nullptr, *FFrom = nullptr, *FMinutes = nullptr;
        TKeyCache Projects, Users;
        D.EachRow = [&](TDataSet* Q) {
            // The fields are fetched on the first row, as they are known only once the query has
            // been opened.
            if (!FProject) {
                FProject = Q->FieldByName(QStringLiteral("project_nr"));
                FUser = Q->FieldByName(QStringLiteral("user_nr"));
                FFrom = Q->FieldByName(QStringLiteral("fromtime"));
                FMinutes = Q->FieldByName(QStringLiteral("minutesneeded"));
            }
            const int Project = At(FProject, FProjectAt, Projects);
            // The user is looked up only when the project matched; a stamp that fails either
            // lookup is dropped, as an inner join would do.
            const int User = Project < 0 ? -1 : At(FUser, FUserAt, Users);
            if (User >= 0)
                FStamps.push_back({FProjects[size_t(Project)].Rank, FFrom->AsDateTime(), Project, User, FMinutes->AsInteger()});
        };
        // EachRow has to be set before this call, since the rows are handed to it while the query
        // runs.
        OpenDataSetSQL(&D, QStringLiteral("SELECT times.project_nr, times.user_nr, times.FromTime, times.MinutesNeeded FROM times WHERE ")
                               + Stamps.Text(),
                       Stamps.Params);
        // Stamps equal in place and start keep the order they came in.
        std::stable_sort(FStamps.begin(), FStamps.end(), [](const TStamp& A, const TStamp& B) {
            // Rank comes before start, so a stamp of rank 0 at 10:00 stands ahead of one of rank 2
            // at 08:00. CalcPeriod relies on both: groups stay together, and days or months rise
            // within a group.
            return A.Rank != B.Rank ? A.Rank < B.Rank : A.From < B.From;
        });
    }

    // Set before the constructor's body runs, because Key and Same already need it while the
    // projects are read.
    bool FExact;
    std::vector<TProject> FProjects;
    // Index from the key, as Key folds it, to the position in FProjects; FUserAt does the same for
    // FUsers.
    QHash<QString, int> FProjectAt;
    std::vector<TUserPrice> FUsers;
    QHash<QString, int> FUserAt;
    std::vector<TStamp> FStamps;
    std::size_t FAt = 0;
};

// Makes a "contains" pattern for a LIKE with escape '!', in which the user's wildcards count as
// plain characters. The exclamation mark must be doubled first, or the ones added for % and _
// would be doubled as well. For example 50%_a! becomes %50!%!_a!!%.
QString LikePattern(const QString& Text)
{
    QString Escaped = Text;
    Escaped.replace(QLatin1Char('!'), QStringLiteral("!!"));
    Escaped.replace(QLatin1Char('%'), QStringLiteral("!%"));
    Escaped.replace(QLatin1Char('_'), QStringLiteral("!_"));
    return QLatin1Char('%') + Escaped + QLatin1Char('%');
}

// Holds what one calculation shares: the settings, the rows built so far and the caches for names
// and prices. CalcPeriod and CalcFree use it for captions, filters, costs, the sum row and the
// percentages.
class TCalc {
public:
    TCalc(const TStatistikState& S, const TProjectList* PL, const QString& User_Nr)
        : S(S), PL(PL), User_Nr(User_Nr), Costs(S.DisplayMode == 1 || S.DisplayMode == 2)
    {
    }

    // Only a reference, so the caller's settings must live as long as this object. PL may be null;
    // then amounts are zero and captions carry no client name.
    const TStatistikState& S;
    const TProjectList* PL;
    QString User_Nr;
    // DisplayMode 0 shows hours, 1 amounts and 2 both in the total column; Costs is true for the
    // last two.
    bool Costs;
    // In list order. After AppendSumRow the last entry is the sum row, which FillPercentages takes
    // for granted.
    std::vector<TRow> Rows;

    QString Money(Currency Amount) const { return StatistikMoneyText(Amount, S.Nachkommastellen); }
    QString Hours(int Minutes) const { return MinutesToHoursText(Minutes, S.DecimalHours); }

    // Builds the cell of the total column. Minutes and amount are stored whatever the mode shows,
    // and the flags tell SumCell which of them may be added.
    TCell TotalCell(int Minutes, bool NotBillable, Currency Amount) const
    {
        TCell C;
        FormatTotalText(Minutes, NotBillable, C.Text, S.DisplayMode, Amount, S.Nachkommastellen, S.DecimalHours);
        C.Minutes = Minutes;
        C.Amount = Amount;
        C.ShowsMinutes = S.DisplayMode != 1 && !C.Text.isEmpty();
        C.ShowsAmount = S.DisplayMode != 0;
        return C;
    }

    // The amount of Minutes of a result row by the cost kind.
    Currency Amount(int Minutes, const TStampRow& R, bool Partial)
    {
        // Hours-only display, a missing project list and cost kind 2 all give an amount of zero.
        if (!Costs || !PL || S.CostKind == 2)
            return Currency();
        // Internal costs use the user's internal price with the project's billing unit and ignore
        // Partial and every other price rule.
        if (S.CostKind == 0)
            return PL->BerechneKosten(Minutes, R.BillingUnit, R.UserPriceInternal, false, gpmProject, Currency(), 0,
                                      100, QString(), rmmOff);
        // A project that takes its price from the main project but has no parent key falls through
        // to the last call, with its own price.
        if (R.GetPriceFrom == gpmMainProject && !R.Parent_nr.isEmpty()) {
            // The main project's prices, read once per main project.
            const TMainPrice& M = MainPrice(R.Parent_nr);
            // If the main project can't be read, the project's own price and billing unit are
            // used.
            if (!M.Found)
                return PL->BerechneKosten(Minutes, R.BillingUnit, R.Price, Partial, gpmProject, R.UserPrice,
                                          R.UserBillingUnit, 100, QString(), rmmOff);
            // The main project may itself refer to the user's price. Its own price and unit then
            // play no part and are passed as zero.
            if (M.GetPriceFrom == gpmUser)
                return PL->BerechneKosten(Minutes, 0, Currency(), Partial, gpmUser, R.UserPrice, R.UserBillingUnit,
                                          100, QString(), rmmOff);
            // The one case in which a rounding mode from the database is applied; the other calls
            // pass rmmOff.
            return PL->BerechneKosten(Minutes, M.BillingUnit, M.Price, Partial, gpmProject, R.UserPrice,
                                      R.UserBillingUnit, 100, QString(), TKLRoundMinutesMode(M.Roundmode));
        }
        return PL->BerechneKosten(Minutes, R.BillingUnit, R.Price, Partial, TKLGetPriceFromMode(R.GetPriceFrom),
                                  R.UserPrice, R.UserBillingUnit, 100, R.Parent_nr, rmmOff);
    }

    // --- captions
    struct TProjectNames {
        QString Name, Number, Client_nr;
        int Icon = 0;
    };
    // Reads a project's names on first use and keeps them for this calculation. An unknown key is
    // kept with empty names, so it isn't queried again. The reference points into FNames, so take
    // what is needed before the next call, whose insert may move the entries.
    const TProjectNames& Names(const QString& Project_nr)
    {
        auto It = FNames.find(Project_nr);
        if (It != FNames.end())
            return *It;
        TProjectNames N;
        auto D = OpenSQL(QStringLiteral("select p.projectname, p.projectnumber, p.client_nr, pt.icon from projects p "
                                        "left join projecttypes pt on p.projecttype_nr = pt.projecttype_nr "
                                        "where p.project_nr = ?"),
                         false, nullptr, {Project_nr});
        if (!D->Eof()) {
            N.Name = D->FieldByName(QStringLiteral("projectname"))->AsString();
            N.Number = D->FieldByName(QStringLiteral("projectnumber"))->AsString();
            N.Client_nr = D->FieldByName(QStringLiteral("client_nr"))->AsString();
            N.Icon = D->FieldByName(QStringLiteral("icon"))->AsInteger();
        }
        return *FNames.insert(Project_nr, N);
    }
    QString ProjectCaption(const TStampRow& R)
    {
        // The main project's name is left out when the project has no parent or is its own, and
        // also when the report is limited to one project with its subprojects.
        if (R.Parent_nr.isEmpty() || R.Parent_nr == R.Project_nr || !S.Project_nr.isEmpty())
            return R.Projectname;
        // Only the project query of TPeriodStamps brings the main name; for the free period it
        // comes from the cache in Names.
        const QString Main = R.Mainname.isEmpty() ? Names(R.Parent_nr).Name : R.Mainname;
        return Main + QStringLiteral(" » ") + R.Projectname;
    }
    QString WithClient(const QString& Client_nr, const QString& Caption) const
    {
        // With a filter on one client its name would be the same in front of every caption, so it
        // is left out.
        if (Client_nr.isEmpty() || Client_nr.compare(NoClientKey, Qt::CaseInsensitive) == 0 || !S.Client_nr.isEmpty()
            || !PL || !PL->cl)
            return Caption;
        const TClient* C = PL->cl->FindByNr(Client_nr);
        // A client that the project list doesn't know leaves the caption as it is.
        return C ? C->clientname + QStringLiteral(" » ") + Caption : Caption;
    }
    QString WithNumber(const QString& Number, const QString& Caption) const
    {
        return S.ShowProjectnumber && !Number.isEmpty() ? QLatin1Char('[') + Number + QStringLiteral("] ") + Caption
                                                        : Caption;
    }
    // Icons below 11 give -1. The sum row's 10 lies under that limit and is therefore set
    // directly.
    static int Image(int Icon) { return Icon >= 11 ? Icon : -1; }

    // Icon stays untouched when the type isn't found, so the caller must give it a start value.
    QString TypeName(const QString& Type_nr, int& Icon)
    {
        auto D = OpenSQL(QStringLiteral("select typename, icon from projecttypes where projecttype_nr = ?"), false,
                         nullptr, {Type_nr});
        if (D->Eof())
            return QString();
        Icon = D->FieldByName(QStringLiteral("icon"))->AsInteger();
        return D->FieldByName(QStringLiteral("typename"))->AsString();
    }

    // --- filters
    // The filters that every query shares; Prefix is "p." or "projects.".
    // Part: the conditions on the stamps, on their projects, or both.
    enum TFilterPart { fpAll, fpStamps, fpProjects };
    // Adds a condition for each filter that is set. The query must call the stamp table times and,
    // as soon as projects are filtered, provide the aliases mp for the main project and pt for the
    // type. Splitting the filters by Part lets TPeriodStamps send each half to its own query.
    void AddFilters(TWhere& W, const QString& Prefix, const QString& ProjektTyp, const QString& Projektname,
                    bool BillableOnly, TFilterPart Part = fpAll) const
    {
        const bool Stamps = Part != fpProjects, Projects = Part != fpStamps;
        // Zero means no filter, and other values are one above the stored state: 1 looks for state
        // 0, 2 for state 1. FilterStatus below works the same way.
        if (Stamps && S.FilterTimestampStatus > 0)
            W.Add(QStringLiteral("times.state = ?"), {S.FilterTimestampStatus - 1});
        // Finds the chosen project itself and its subprojects. The brackets keep the OR from
        // swallowing the conditions around it.
        if (Projects && !S.Project_nr.isEmpty())
            W.Add(QStringLiteral("(%1parent_project_nr = ? or %1project_nr = ?)").arg(Prefix), {S.Project_nr, S.Project_nr});
        if (Projects && !S.Client_nr.isEmpty())
            W.Add(Prefix + QStringLiteral("client_nr = ?"), {S.Client_nr});
        if (Projects && S.FilterStatus > 0)
            W.Add(Prefix + QStringLiteral("state = ?"), {S.FilterStatus - 1});
        // Cancelled memberships don't count, so a user taken out of the workgroup disappears from
        // its report.
        if (Stamps && !S.Workgroup_nr.isEmpty())
            W.Add(QStringLiteral("times.user_nr in (select user_nr from workgroupusers where workgroup_nr = ? and storniert is null)"),
                  {S.Workgroup_nr});
        if (Stamps && !User_Nr.isEmpty())
            W.Add(QStringLiteral("times.user_nr = ?"), {User_Nr});
        if (Projects && !ProjektTyp.isEmpty())
            W.Add(QStringLiteral("pt.projecttype_nr = ?"), {ProjektTyp});
        if (Projects && !Projektname.isEmpty()) {
            // The text is also tried as a project number: " 42 " searches for 42, and a text that
            // is no number gives 0. The list of values follows the four question marks: two
            // patterns, then two numbers.
            const QString Number = QString::number(Projektname.trimmed().toInt());
            W.Add(QStringLiteral("(mp.projectname like ? escape '!' or %1projectname like ? escape '!' or %1projectnumber = ? or mp.projectnumber = ?)")
                      .arg(Prefix),
                  {LikePattern(Projektname), LikePattern(Projektname), Number, Number});
        }
        if (Projects && BillableOnly)
            W.Add(Prefix + QStringLiteral("accountmode <> 0"));
        // Filtering by the state of stamps also limits the report to projects with account mode 2.
        if (Projects && S.FilterTimestampStatus > 0)
            W.Add(Prefix + QStringLiteral("accountmode = 2"));
        if (Stamps && S.LateEntriesOnly)
            W.Add(QStringLiteral("times.manualentry <> 0"));
    }
    // From is included and Till is not, so callers pass the start of the day after the last one.
    // That way stamps late on the last day are still found.
    static void AddPeriod(TWhere& W, TDateTime From, TDateTime Till)
    {
        W.Add(QStringLiteral("times.fromtime >= ") + SQLDateTime(From) + QStringLiteral(" and times.fromtime < ")
              + SQLDateTime(Till));
    }

    // --- the sum row and the percentages
    void AppendSumRow(bool SingleTimes, int CellCount)
    {
        TRow Sum;
        Sum.Key = SumRowKey;
        Sum.Image = 10;
        // CellCount is the number of columns without the caption column. SumCell also sets the sum
        // row's caption as soon as one cell has something to show, so the caption stays empty when
        // there is nothing to sum.
        for (int i = 0; i < CellCount; ++i) {
            TCell C;
            // Single times have the cells date, times, sum and comment; only the sum at index 2
            // can be added up, the others stay empty.
            if (!SingleTimes || i == 2)
                C = SumCell(i, Sum.Caption);
            Sum.Cells.push_back(C);
        }
        // Appended after the loop, so that SumCell doesn't find the sum row among the rows it
        // adds.
        Rows.push_back(Sum);
    }
    // Tells whether a row goes into the sum of cell i. SumCell and FillPercentages both ask here,
    // so the percentages refer to the same rows as the total.
    bool Counts(const TRow& R, int i) const
    {
        if (R.Caption.isEmpty() || int(R.Cells.size()) <= i)
            return false;
        const TCell& C = R.Cells[size_t(i)];
        // The angle bracket in the text is the mark of time that isn't billable. Whoever changes
        // how such cells are written must change this test too.
        return !(S.SumBillableOnly && C.Text.contains(QLatin1Char('<')));
    }
    TCell SumCell(int i, QString& Caption) const
    {
        TCell Sum;
        bool MinutesFound = false, AmountFound = false;
        for (const TRow& R : Rows) {
            if (!Counts(R, i))
                continue;
            const TCell& C = R.Cells[size_t(i)];
            if (C.ShowsMinutes) {
                // Percentage placeholders, dates and comments have both flags false, so they add
                // nothing.
                Sum.Minutes += C.Minutes;
                MinutesFound = true;
            }
            // With two decimals, two amounts of 1.004 are shown as 1.00 each and add up to 2.00,
            // not to 2.01. The clamp to 0 to 4 keeps to the four decimals a Currency holds.
            if (Costs && C.ShowsAmount) {
                // The amount as its row shows it: the sum is that of the shown rows.
                Sum.Amount += RoundCurrency(C.Amount, std::clamp(S.Nachkommastellen, 0, 4));
                AmountFound = true;
            }
        }
        if (!Costs) {
            // A column without minutes keeps an empty sum cell.
            if (Sum.Minutes != 0) {
                Sum.Text = Hours(Sum.Minutes);
                Sum.ShowsMinutes = true;
                Caption = QStringLiteral("Summe in Stunden");
            }
            return Sum;
        }
        if (AmountFound)
            Sum.Text = Money(Sum.Amount);
        // Replaces the plain amount when the column shows hours as well, which is the case for the
        // total column in DisplayMode 2. The day and month columns set no minutes when costs are
        // shown and keep the plain amount.
        if (MinutesFound)
            Sum.Text = Hours(Sum.Minutes) + QStringLiteral("h  |") + Money(Sum.Amount).rightJustified(14, QLatin1Char(' '));
        Sum.ShowsMinutes = MinutesFound;
        Sum.ShowsAmount = AmountFound;
        if (!Sum.Text.isEmpty())
            Caption = QStringLiteral("Summe in ") + FormatSettings.CurrencyString;
        return Sum;
    }
    // Writes each row's share into Cells[1], the empty cell reserved when the row was built. The
    // sum row must already be the last of Rows.
    void FillPercentages()
    {
        TRow& Sum = Rows.back();
        if (Sum.Cells.size() < 2)
            return;
        // A total below one minute leaves the column empty and avoids a division by zero.
        const int Total = Sum.Cells[0].Minutes;
        if (Total < 1)
            return;
        // Stops before the last row, since the sum row gets its 100 percent separately.
        for (size_t r = 0; r + 1 < Rows.size(); ++r) {
            TRow& R = Rows[r];
            if (R.Caption.isEmpty() || R.Cells.size() < 2)
                continue;
            // Rows left out of the total get no percentage. With a total of 360 minutes a counted
            // row of 90 gets 25 percent, while a bracketed one stays blank if only billable time
            // is summed.
            if (!Counts(R, 0) || !R.Cells[0].ShowsMinutes)
                continue;
            R.Cells[1].Text = Percent(R.Cells[0].Minutes * 100.0 / Total);
        }
        if (!Sum.Caption.isEmpty())
            Sum.Cells[1].Text = Percent(100.0);
    }
    static QString Percent(double Value) { return Format(QStringLiteral("%.2f"), Value) + QLatin1Char('%'); }

    // The rows into the list.
    void Write(TdzListView* lv) const
    {
        // The columns must exist by now, because each item takes its alignment from the header.
        for (const TRow& R : Rows) {
            TListviewDataItem* D = lv->AddDataitem(R.Caption, R.Key, 0, R.Image);
            D->guid1 = R.Guid1;
            D->guid2 = R.Guid2;
            QStringList Texts;
            for (const TCell& C : R.Cells)
                Texts << C.Text;
            D->item->SetSubItems(Texts);
            for (int c = 0; c < lv->columnCount(); ++c)
                D->item->setTextAlignment(c, lv->headerItem()->textAlignment(c));
        }
    }

private:
    // Found stays false when the main project's row doesn't exist; Amount then uses the project's
    // own price.
    struct TMainPrice {
        bool Found = false;
        int BillingUnit = 0;
        Currency Price;
        int GetPriceFrom = gpmProject;
        int Roundmode = 0;
    };
    // Works like Names: one query for each main project, failed searches kept as well, and a
    // reference that is good only until the next insert.
    const TMainPrice& MainPrice(const QString& Parent_nr)
    {
        auto It = FMainPrices.find(Parent_nr);
        if (It != FMainPrices.end())
            return *It;
        TMainPrice M;
        auto D = OpenSQL(QStringLiteral("select BillingUnit, PricePerBillingUnit, GetPriceFrom, Roundmode from projects where project_nr = ?"),
                         false, nullptr, {Parent_nr});
        if (!D->Eof()) {
            M.Found = true;
            M.BillingUnit = D->FieldByName(QStringLiteral("BillingUnit"))->AsInteger();
            M.Price = D->FieldByName(QStringLiteral("PricePerBillingUnit"))->AsCurrency();
            M.GetPriceFrom = D->FieldByName(QStringLiteral("GetPriceFrom"))->AsInteger();
            M.Roundmode = D->FieldByName(QStringLiteral("Roundmode"))->AsInteger();
        }
        return *FMainPrices.insert(Parent_nr, M);
    }
    // Both caches end with the calculation, so changed names and prices appear in the next one.
    QHash<QString, TProjectNames> FNames;
    QHash<QString, TMainPrice> FMainPrices;
};

enum TAlign { alLeft, alRight, alCenter };

void AddColumn(TdzListView* lv, const QString& Caption, int Width, TAlign Align)
{
    const int i = lv->AddColumn(Caption, Width);
    const Qt::Alignment A = Align == alRight ? Qt::AlignRight : Align == alCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    lv->headerItem()->setTextAlignment(i, int(A | Qt::AlignVCenter));
}

bool IsWeekend(TDateTime Date)
{
    // Takes day numbers from 6 up as the weekend, which presumes weeks counted from Monday as 1.
    return WeekdayNumber(Date) >= 6;
}

QString CostSuffix(const TStatistikState& S, bool Costs)
{
    if (!Costs)
        return QString();
    return S.CostKind == 0 ? QStringLiteral(" (Kosten intern)") : QStringLiteral(" (Kosten)");
}

// --- week, month and year -------------------------------------------------------------

void PeriodColumns(TdzListView* lv, TStatistikTyp typ, TDateTime From, int Units, const TStatistikState& S, bool Costs)
{
    // The columns are caption, total, percentage if wanted, then one for each day or month.
    // CalcPeriod fills its cells in this order and under the same conditions, so a change here
    // needs one there.
    AddColumn(lv, S.GroupBy == 2 ? QStringLiteral("Projekttyp") : QStringLiteral("Projekt"), S.ColWidth, alLeft);
    QString Total = QStringLiteral("Gesamt");
    int Width = Costs ? 130 : 120;
    if (Costs && S.CostKind == 0) {
        Total += QStringLiteral(" (Intern)");
        Width = 120;
    }
    if (S.DisplayMode == 2)
        Width = 140;
    AddColumn(lv, Total, Width, alRight);
    if (S.PercentColumn && !Costs)
        AddColumn(lv, QStringLiteral("Prozent"), 60, alRight);
    for (int i = 0; i < Units; ++i) {
        if (typ == stYear) {
            AddColumn(lv, MonthAbbreviation(i + 1), Costs ? 80 : 70, alCenter);
            continue;
        }
        const TDateTime Day = From + i;
        // CalcPeriod skips the cell of a hidden weekend day by the same test; if the two differed,
        // later values would stand under the wrong day.
        if (!S.ShowWeekends && IsWeekend(Day))
            continue;
        // Months have narrow captions made of the day's number, a dot and two letters of the
        // weekday.
        const QString Caption = typ == stWeek ? WeekdayAbbreviation(Day)
                                              : QString::number(DayOfDate(Day)) + QLatin1Char('.') + WeekdayAbbreviation(Day).left(2);
        AddColumn(lv, Caption, Costs ? 70 : 60, alCenter);
    }
}

// Fills the week, month or year report: it sets period and title, reads the stamps sorted by group
// and start, and makes one row for each run of stamps with the same group key, with one cell for
// each day or month.
void CalcPeriod(TCalc& C, TdzListView* lv, TDateTime datum, TStatistikTyp typ, const QString& ProjektTyp,
                const QString& Projektname, TStatistikResult& Result)
{
    const TStatistikState& S = C.S;
    int Units = 12;
    TDateTime From = DateOf(datum), Till = 0;
    if (typ == stYear) {
        const int Y = YearOfDate(datum);
        From = EncodeDate(Y, 1, 1);
        Till = EncodeDate(Y + 1, 1, 1);
        Result.DatumBis = EncodeDate(Y, 12, 31);
        Result.Reporttitel = Format(QStringLiteral("Jahresbericht %d"), Y);
    } else {
        Units = typ == stWeek ? 7 : DaysOfMonth(YearOfDate(From), MonthOfDate(From));
        // First day after the period, as AddPeriod expects it.
        Till = From + Units;
        // One second before the end: a week starting on the 6th ends on the 12th at 23:59:59.
        Result.DatumBis = Till - EncodeTime(0, 0, 1, 0);
        Result.Reporttitel = typ == stWeek ? Format(QStringLiteral("Wochenbericht KW %d / %s - %s"), S.WeekNumber,
                                                    DateToStr(From), DateToStr(DateOf(Result.DatumBis)))
                                           : Format(QStringLiteral("Monatsbericht %s "), FormatDateTime(QStringLiteral("mmmm yyyy"), From));
    }
    Result.DatumVon = From;
    if (S.GroupBy == 2)
        Result.Reporttitel += QStringLiteral(" gruppiert nach Projekttyp");
    else if (S.GroupBy == 1)
        Result.Reporttitel += QStringLiteral(" gruppiert nach Hauptprojekt");
    Result.Reporttitel += CostSuffix(S, C.Costs);

    PeriodColumns(lv, typ, From, Units, S, C.Costs);

    // For a week or month grouped by main project, summing only billable time already keeps the
    // other projects out of the query, so they don't get into the group's row at all.
    const bool Billable = S.BillableOnly || (typ != stYear && S.GroupBy == 1 && S.SumBillableOnly);
    // Stamps of one group must arrive together, as a change of key closes the row. Each variant
    // ends with a comma because ReadProjects puts one more column behind it.
    const QString Order = S.GroupBy == 2 ? SQLNameOrder("pt.typename") + QStringLiteral(", pt.projecttype_nr, ")
                          : S.GroupBy == 1 ? QStringLiteral("p.client_nr, p.parent_project_nr, ")
                                           : QStringLiteral("p.client_nr, p.parent_project_nr, p.subprojectorder, p.project_nr, ");
    TWhere Stamps, Projects;
    Stamps.Add(QStringLiteral("times.storniert is null"));
    C.AddPeriod(Stamps, From, Till);
    C.AddFilters(Stamps, QStringLiteral("p."), ProjektTyp, Projektname, Billable, TCalc::fpStamps);
    // A project needs an existing parent and type to be counted. A main project therefore appears
    // only if it names itself as its parent.
    Projects.Add(QStringLiteral("p.parent_project_nr = mp.project_nr and p.projecttype_nr = pt.projecttype_nr "
                                "and p.storniert is null and p.archived is null"));
    C.AddFilters(Projects, QStringLiteral("p."), ProjektTyp, Projektname, Billable, TCalc::fpProjects);
    const auto Reader = std::make_unique<TPeriodStamps>(Stamps, Projects, Order, S.GroupBy);

    auto GroupKey = [&S](const TStampRow& R) {
        return S.GroupBy == 2 ? R.Projecttype_nr : S.GroupBy == 1 ? R.Parent_nr : R.Project_nr;
    };
    auto UnitOf = [&](const TStampRow& R) {
        // Counts units from zero. The half day makes up for rounding in the floating-point dates
        // before the fraction is cut off: with a period from the 1st, a stamp on the 3rd gives 2.5
        // and so unit 2, the third day.
        return typ == stYear ? MonthOfDate(R.FromTime) - 1 : int(DateOf(R.FromTime) - From + 0.5);
    };

    int AllMinutes = 0;
    TStampRow Cur;
    bool HaveRow = !Reader->Eof();
    if (HaveRow)
        Cur = Reader->Read();
    while (HaveRow) {
        // A copy, because Cur moves on while the row is being filled, possibly to the next group.
        const TStampRow First = Cur;
        const QString Key = GroupKey(First);
        TRow Row;
        // The group's first stamp decides whether the whole row counts as billable.
        const bool NotBillable = First.Accountmode == 0;
        if (S.GroupBy == 2) {
            Row.Key = First.Project_nr;
            Row.Caption = First.Typename;
            Row.Image = TCalc::Image(First.Icon);
        } else if (S.GroupBy == 1) {
            const auto& M = C.Names(First.Parent_nr);
            Row.Key = First.Parent_nr;
            Row.Caption = C.WithNumber(M.Number, C.WithClient(First.Client_nr, M.Name));
            Row.Image = TCalc::Image(M.Icon);
        } else {
            Row.Key = First.Project_nr;
            Row.Caption = C.WithNumber(First.Projectnumber, C.WithClient(First.Client_nr, C.ProjectCaption(First)));
            Row.Image = TCalc::Image(First.Icon);
        }
        int RowMinutes = 0;
        Currency RowAmount;
        std::vector<TCell> Days;
        bool Consumed = false;
        for (int i = 0; i < Units; ++i) {
            int DayMinutes = 0;
            Currency DayAmount, DayBillable;
            // Takes all stamps of this group that fall into unit i. This works in one pass because
            // the starts rise within a group, so the next stamp belongs to this unit, a later one
            // or another group.
            while (HaveRow && UnitOf(Cur) == i && GroupKey(Cur) == Key) {
                DayMinutes += Cur.Minutes;
                // Costs are worked out for each stamp and then added, so a billing unit applies to
                // every stamp and not to the day's sum.
                const Currency A = C.Amount(Cur.Minutes, Cur, false);
                DayAmount += A;
                // DayAmount goes into the day's cell, while only the billable part reaches the row
                // total.
                if (Cur.Accountmode != 0)
                    DayBillable += A;
                Reader->Next();
                Consumed = true;
                HaveRow = !Reader->Eof();
                if (HaveRow)
                    Cur = Reader->Read();
            }
            // Must come after the loop above. A hidden weekend's stamps have to be consumed even
            // though they count nowhere, or the first of them would hold up all later days of the
            // row.
            if (typ != stYear && !S.ShowWeekends && IsWeekend(From + i))
                continue;
            RowMinutes += DayMinutes;
            RowAmount += DayBillable;
            TCell Cell;
            if (DayMinutes != 0) {
                if (C.Costs) {
                    // Cost cells stay empty for rows that aren't billable and for amounts of zero.
                    if (!NotBillable && DayAmount != Currency()) {
                        Cell.Text = C.Money(DayAmount);
                        Cell.Amount = DayAmount;
                        Cell.ShowsAmount = true;
                    }
                } else {
                    Cell.Text = C.Hours(DayMinutes);
                    // Counts looks for this bracket when only billable time is summed.
                    if (NotBillable)
                        Cell.Text = QLatin1Char('<') + Cell.Text + QLatin1Char('>');
                    Cell.Minutes = DayMinutes;
                    Cell.ShowsMinutes = true;
                }
            }
            Days.push_back(Cell);
        }
        // Without this step the same stamp would be tried again and the outer loop would never
        // end.
        if (!Consumed) {
            // A stamp outside every unit of the period cannot start a row.
            Reader->Next();
            HaveRow = !Reader->Eof();
            if (HaveRow)
                Cur = Reader->Read();
            continue;
        }
        Row.Cells.push_back(C.TotalCell(RowMinutes, NotBillable, RowAmount));
        // Reserves the place of the percentage column, which can be filled only when the total of
        // all rows is known.
        if (S.PercentColumn && !C.Costs)
            Row.Cells.push_back(TCell());
        Row.Cells.insert(Row.Cells.end(), Days.begin(), Days.end());
        // Includes rows that aren't billable, so the week's or month's sum in Result can be higher
        // than the sum row if that adds billable time only.
        AllMinutes += RowMinutes;
        C.Rows.push_back(std::move(Row));
    }
    if (typ == stWeek)
        Result.Wochensumme = C.Hours(AllMinutes);
    else if (typ == stMonth)
        Result.Monatssumme = C.Hours(AllMinutes);
    C.AppendSumRow(false, lv->columnCount() - 1);
    if (S.PercentColumn && !C.Costs)
        C.FillPercentages();
}

// --- the free period ----------------------------------------------------------------------

QString FreeTitle(const QString& Base, TDateTime From, TDateTime aDatumBis, TDateTime Till)
{
    // With an open end the title names only the start, since Till then lies a hundred years ahead.
    // That is why aDatumBis is tested here and not Till.
    if (aDatumBis == 0 && From != 0)
        return Base + QStringLiteral(" ab ") + FormatDateTime(QStringLiteral("dd/mm/yyyy"), From);
    // A period of one day gets the weekday's name and a single date. Without a start date the
    // title below carries no dates at all.
    if (From != 0 && DateOf(From) == DateOf(Till))
        return Base + QLatin1Char(' ') + FormatDateTime(QStringLiteral("dddd"), From) + QLatin1Char(' ') + DateToStr(From);
    if (From != 0 && Till != 0)
        return Base + QLatin1Char(' ') + DateToStr(From) + QStringLiteral(" - ") + DateToStr(Till);
    return Base;
}

// Makes one row for each stamp, in order of start. W must already join the tables, as the query
// adds no join conditions of its own.
void CalcSingleTimes(TCalc& C, TWhere& W)
{
    const TStatistikState& S = C.S;
    const QString SQL =
        QStringLiteral("SELECT projects.client_nr, projects.accountmode, projects.PricePerBillingUnit, projects.BillingUnit, "
                       "projects.AccountPartialBillingUnit, projects.GetPriceFrom, projects.Projectname, projects.projectnumber, "
                       "times.project_nr, users.PricePerBillingUnit as PricePerBillingUnitUser, "
                       "users.PricePerBillingUnitInternal as PricePerBillingUnitUserInternal, users.BillingUnit as BillingUnitUser, "
                       "projects.Parent_Project_Nr, times.MinutesNeeded, times.user_nr, times.times_nr, times.FromTime, times.TillTime, "
                       "times.manualentry, times.comment, pt.icon "
                       "FROM times, projects, projects mp, users, projecttypes pt WHERE ")
        + W.Text()
        + QStringLiteral(" ORDER BY times.FromTime, projects.client_nr, projects.Parent_Project_Nr, projects.projectnumber, times.project_nr");
    auto D = OpenSQL(SQL, false, nullptr, W.Params);
    TStampReader Reader(D.get(), "minutesneeded");
    TField* Till = D->FieldByName(QStringLiteral("tilltime"));
    TField* Times = D->FieldByName(QStringLiteral("times_nr"));
    TField* User = D->FieldByName(QStringLiteral("user_nr"));
    TField* Manual = D->FieldByName(QStringLiteral("manualentry"));
    TField* Comment = D->FieldByName(QStringLiteral("comment"));
    for (; !D->Eof(); D->Next()) {
        const TStampRow R = Reader.Read();
        // Weekend stamps are dropped here and not in the query, so they are missing from the sum
        // row as well.
        if (!S.ShowWeekends && IsWeekend(R.FromTime))
            continue;
        TRow Row;
        Row.Caption = C.WithNumber(R.Projectnumber, C.WithClient(R.Client_nr, C.ProjectCaption(R)));
        Row.Key = R.Project_nr;
        Row.Image = TCalc::Image(R.Icon);
        Row.Guid1 = Times->AsString();
        Row.Guid2 = User->AsString();
        TCell Date, Span, Comm;
        Date.Text = FormatDateTime(QStringLiteral("ddd. "), R.FromTime) + DateToStr(R.FromTime);
        Span.Text = FormatDateTime(ShortTimeFormatText, R.FromTime);
        // A stamp still running has no end; it becomes 0 here and is shown as "Offen".
        const TDateTime End = Till->IsNull() ? 0 : Till->AsDateTime();
        // If start and end are equal only one time is shown: 08:00 to 09:30 gives both times,
        // 08:00 to 08:00 just 08:00.
        if (End != R.FromTime)
            Span.Text += QStringLiteral(" - ") + (End == 0 ? QStringLiteral("Offen") : FormatDateTime(ShortTimeFormatText, End));
        TCell Sum = C.TotalCell(R.Minutes, R.Accountmode == 0, C.Amount(R.Minutes, R, R.Partial));
        // The mark changes only the text. The sum row adds the minutes and amount in the cell and
        // isn't affected.
        if (Manual->AsInteger() != 0 && S.MarkLateEntries)
            Sum.Text += QStringLiteral(" (*)");
        // The pair must go first; if single carriage returns were removed before it, its line feed
        // would stay behind.
        Comm.Text = Comment->AsString().remove(QStringLiteral("\r\n")).remove(QLatin1Char('\r'));
        // The sum has to stay at index 2, the cell that AppendSumRow adds up for single times.
        Row.Cells = {Date, Span, Sum, Comm};
        C.Rows.push_back(std::move(Row));
    }
}

// Fills the free period's summed reports, one row for each project, project and day, main project
// or project type. The database adds up the minutes first, and the loops here merge its rows into
// list rows.
void CalcGrouped(TCalc& C, TWhere& W, bool DaySum, bool MainView, bool TypeView)
{
    const TStatistikState& S = C.S;
    // Dc and Tc go into the select list, the grouping and the front of the sort order alike, so
    // that rows of one type or day come together.
    const QString Dc = DaySum ? QStringLiteral("times.itemdate, ") : QString();
    const QString Tc = TypeView ? QStringLiteral("pt.typename, pt.projecttype_nr, ") : QString();
    if (S.BillableOnly || (S.SumBillableOnly && (MainView || TypeView)))
        W.Add(QStringLiteral("times.project_nr in (select sp.project_nr from projects sp where sp.parent_project_nr = mp.project_nr and sp.accountmode <> 0)"));
    const QString SQL =
        QStringLiteral("SELECT projects.accountmode, projects.PricePerBillingUnit, projects.BillingUnit, projects.GetPriceFrom, "
                       "projects.Projectname, projects.projectnumber, times.project_nr, projects.subprojectorder, projects.Parent_Project_Nr, ")
        + Dc + Tc
        + QStringLiteral("users.PricePerBillingUnitInternal as PricePerBillingUnitUserInternal, users.PricePerBillingUnit as PricePerBillingUnitUser, "
                         "users.BillingUnit as BillingUnitUser, projects.client_nr, SUM(times.MinutesNeeded) as MinutesNeededS, pt.icon "
                         "FROM times, projects, projects mp, users, projecttypes pt WHERE ")
        + W.Text() + QStringLiteral(" GROUP BY ") + Tc + Dc
        + QStringLiteral("projects.client_nr, projects.Parent_Project_Nr, projects.subprojectorder, times.project_nr, projects.projectname, "
                         "projects.PricePerBillingUnit, projects.billingunit, projects.GetPriceFrom, users.PricePerBillingUnit, "
                         "users.PricePerBillingUnitInternal, users.BillingUnit, pt.icon, projects.accountmode, projects.projectnumber "
                         "ORDER BY ")
        + Tc + Dc + QStringLiteral("projects.client_nr, projects.Parent_Project_Nr, projects.subprojectorder, times.project_nr");
    auto D = OpenSQL(SQL, false, nullptr, W.Params);
    TStampReader Reader(D.get(), "minutesneededs");
    TField* ItemDate = DaySum ? D->FieldByName(QStringLiteral("itemdate")) : nullptr;
    // The same condition under which CalcFree adds the percentage column.
    const bool Placeholder = S.PercentColumn && !C.Costs && !DaySum;

    if (!MainView && !TypeView) {
        while (!D->Eof()) {
            TStampRow R = Reader.Read();
            const TDateTime Day = ItemDate ? DateOf(ItemDate->AsDateTime()) : 0;
            TRow Row;
            Row.Key = R.Project_nr;
            Row.Image = TCalc::Image(R.Icon);
            // The client stands before the number here, as in "Client » [12] Project"; the period
            // and single-time reports put the number first.
            Row.Caption = C.WithClient(R.Client_nr, C.WithNumber(R.Projectnumber, C.ProjectCaption(R)));
            int Minutes = 0;
            Currency Amount;
            int Accountmode = R.Accountmode;
            // Merges the database rows of one project, and of one day for day sums: 60 minutes of
            // one user and 30 of another become a row of 90.
            while (true) {
                Minutes += R.Minutes;
                Amount += C.Amount(R.Minutes, R, false);
                Accountmode = R.Accountmode;
                D->Next();
                if (D->Eof())
                    break;
                // The data set already stands on this row. If it belongs to another group the loop
                // ends without moving on, and the outer loop reads it again as the start of the
                // next row.
                const TStampRow N = Reader.Read();
                if (N.Project_nr != Row.Key || (ItemDate && DateOf(ItemDate->AsDateTime()) != Day))
                    break;
                R = N;
            }
            if (Minutes < 1)
                continue;
            if (DaySum) {
                TCell DateCell;
                DateCell.Text = DateToStr(Day);
                Row.Cells.push_back(DateCell);
            }
            Row.Cells.push_back(C.TotalCell(Minutes, Accountmode == 0, Amount));
            if (Placeholder)
                Row.Cells.push_back(TCell());
            C.Rows.push_back(std::move(Row));
        }
        return;
    }
    while (!D->Eof()) {
        TStampRow R = Reader.Read();
        const QString Key = TypeView ? R.Projecttype_nr : R.Parent_nr;
        int Minutes = 0;
        Currency Amount;
        int Accountmode = R.Accountmode;
        while (true) {
            // Rows that aren't billable are passed over but still read, so the walk to the next
            // group goes on.
            if (R.Minutes >= 1 && (R.Accountmode != 0 || !S.SumBillableOnly)) {
                Minutes += R.Minutes;
                Amount += C.Amount(R.Minutes, R, false);
            }
            Accountmode = R.Accountmode;
            D->Next();
            if (D->Eof())
                break;
            const TStampRow N = Reader.Read();
            if ((TypeView ? N.Projecttype_nr : N.Parent_nr) != Key)
                break;
            R = N;
        }
        TRow Row;
        Row.Key = Key;
        if (TypeView) {
            // Start value for a type that isn't found, since TypeName then leaves Icon alone.
            int Icon = 0;
            Row.Caption = C.TypeName(Key, Icon);
            Row.Image = TCalc::Image(Icon);
        } else {
            const auto& M = C.Names(Key);
            Row.Caption = C.WithClient(M.Client_nr, C.WithNumber(M.Number, M.Name));
            Row.Image = TCalc::Image(M.Icon);
        }
        Row.Cells.push_back(C.TotalCell(Minutes, Accountmode == 0, Amount));
        if (Placeholder)
            Row.Cells.push_back(TCell());
        C.Rows.push_back(std::move(Row));
    }
}

// Prepares period, title and columns of the free period, then leaves the rows to CalcSingleTimes
// or CalcGrouped. Since AddFilters uses mp and pt, the fixed conditions below join both.
void CalcFree(TCalc& C, TdzListView* lv, TDateTime datum, const QString& ProjektTyp, const QString& Projektname,
              TDateTime aDatumBis, TStatistikResult& Result)
{
    const TStatistikState& S = C.S;
    // The special views need the free list and a chosen user. Otherwise Summierung is ignored and
    // the report shows plain sums by project.
    const bool Views = S.FreeList && !C.User_Nr.isEmpty();
    const bool Single = Views && S.Summierung == 3;
    const bool DaySum = Views && S.Summierung == 2;
    const bool MainView = Views && S.Summierung == 1;
    const bool TypeView = Views && S.Summierung == 4;

    const TDateTime From = datum == 0 ? 0 : DateOf(datum);
    // Without an end date the period runs to the last day of the year a hundred years from now: in
    // 2024 that is 31 December 2124.
    const TDateTime LastDay = aDatumBis == 0 ? EncodeDate(YearOfDate(Now()) + 100, 12, 31) : DateOf(aDatumBis);
    Result.DatumVon = From;
    Result.DatumBis = LastDay + EncodeTime(23, 59, 59, 59);
    const QString Base = Single ? QStringLiteral("Übersicht Einzelzeiten")
                         : DaySum ? QStringLiteral("Übersicht Tagessummen")
                         : MainView ? QStringLiteral("Übersicht Gesamtsumme Hauptprojekt")
                                    : QStringLiteral("Auswertung");
    Result.Reporttitel = FreeTitle(Base, From, aDatumBis, Result.DatumBis) + CostSuffix(S, C.Costs);

    AddColumn(lv, QStringLiteral("Projekt"), S.ColWidth, alLeft);
    if (Single) {
        AddColumn(lv, QStringLiteral("Datum"), 120, alCenter);
        AddColumn(lv, QStringLiteral("Zeiten"), 120, alCenter);
        const bool Intern = C.Costs && S.CostKind == 0;
        AddColumn(lv, Intern ? QStringLiteral("Summe (Intern)") : QStringLiteral("Summe"),
                  S.DisplayMode == 2 ? 140 : Intern ? 120 : 100, alRight);
        AddColumn(lv, QStringLiteral("Kommentar"), 250, alLeft);
        // The comment takes the remaining width. BerechneStatistik switches this off again before
        // another report is built.
        lv->header()->setStretchLastSection(true);
    } else {
        if (DaySum)
            AddColumn(lv, QStringLiteral("Datum"), 100, alCenter);
        QString Hours = QStringLiteral("Stunden");
        if (C.Costs)
            Hours = (S.CostKind == 0 ? QStringLiteral("Gesamt (Intern) ") : QStringLiteral("Gesamt ")) + FormatSettings.CurrencyString;
        AddColumn(lv, Hours, S.DisplayMode == 2 ? 140 : 120, alRight);
        // Has to match Placeholder in CalcGrouped and the test before FillPercentages, or cells
        // and columns no longer fit.
        if (S.PercentColumn && !C.Costs && !DaySum)
            AddColumn(lv, QStringLiteral("Prozent"), 60, alRight);
    }

    TWhere W;
    W.Add(QStringLiteral("projects.parent_project_nr = mp.project_nr and times.storniert is null and projects.storniert is null "
                         "and projects.archived is null and times.project_nr = projects.project_nr and times.user_nr = users.user_nr "
                         "and projects.projecttype_nr = pt.projecttype_nr"));
    // LastDay + 1 because AddPeriod leaves out its end, so the last day counts in full.
    C.AddPeriod(W, From, LastDay + 1);
    C.AddFilters(W, QStringLiteral("projects."), ProjektTyp, Projektname, S.BillableOnly);
    if (Single)
        CalcSingleTimes(C, W);
    else
        CalcGrouped(C, W, DaySum, MainView, TypeView);
    C.AppendSumRow(Single, lv->columnCount() - 1);
    if (!Single && !DaySum && S.PercentColumn && !C.Costs)
        C.FillPercentages();
}

} // namespace

QString StatistikMoneyText(Currency Amount, int Decimals)
{
    return CurrToStrF(Amount, ffCurrency, Decimals);
}

// Writes hours, amount or both as the total column shows them. If the hours text is X, mode 0
// gives X, or "< X >" when not billable; mode 2 gives "Xh" or "< Xh >", then a bar and the amount;
// mode 1 gives the amount alone.
void FormatTotalText(int Minutes, bool NotBillable, QString& Text, int DisplayMode, Currency Cost,
                     int Nachkommastellen, bool DecimalHours)
{
    Text = DisplayMode == 1 ? QString() : MinutesToHoursText(Minutes, DecimalHours);
    if (DisplayMode == 2)
        Text += QLatin1Char('h');
    if (NotBillable && !Text.isEmpty())
        Text = QStringLiteral("< ") + Text + QStringLiteral(" >");
    if (DisplayMode == 0)
        return;
    if (!Text.isEmpty() && DisplayMode == 2)
        Text += QStringLiteral("  |");
    // Padding to 14 characters is the same as in SumCell, so the amounts of rows and sum row are
    // equally wide; longer amounts aren't cut.
    Text += StatistikMoneyText(Cost, Nachkommastellen).rightJustified(14, QLatin1Char(' '));
}

void BerechneStatistik(TdzListView* lv, TDateTime datum, TStatistikTyp typ, const QString& ProjektTyp,
                       const QString& User_Nr, const QString& Projektname, TDateTime aDatumBis,
                       const TStatistikState& State, const TProjectList* PL, TStatistikResult& Result)
{
    // Clears what the last report left, as each kind sets only some of the fields; the week's sum,
    // for one, is set for weeks alone.
    Result = TStatistikResult();
    // Events are held back while the list is emptied and refilled. The caller's setting is kept
    // and put back, as it may already have been true.
    const bool Saved = lv->NoEvents;
    lv->NoEvents = true;
    // The position must be taken before Clear removes the items.
    const int Selected = lv->IndexOfDataitem(lv->SelectedDataitem());
    lv->setUpdatesEnabled(false);
    lv->Clear();
    lv->ClearColumns();
    lv->header()->setStretchLastSection(false);
    TCalc C(State, PL, User_Nr);
    try {
        if (typ == stFree)
            CalcFree(C, lv, datum, ProjektTyp, Projektname, aDatumBis, Result);
        else if (typ == stWeek || typ == stMonth || typ == stYear)
            CalcPeriod(C, lv, datum, typ, ProjektTyp, Projektname, Result);
    } catch (...) {
        // If the calculation fails, the list must be able to draw and send events again before the
        // error goes on. The rows are written only after success, so none of them appear then.
        lv->setUpdatesEnabled(true);
        lv->NoEvents = Saved;
        throw;
    }
    C.Write(lv);
    lv->setUpdatesEnabled(true);
    if (lv->ItemCount() > 0) {
        // Selects the same position as before, not the same project. If nothing was selected or
        // the list has become too short, the first row is taken.
        TListviewDataItem* D = lv->GetDataitem(Selected >= 0 && Selected < lv->ItemCount() ? Selected : 0);
        lv->SetSelectedDataitem(D);
    }
    lv->NoEvents = Saved;
}

} // namespace kl
