// The history display of one user, project, main project or client: the
// history rows read with every filter value bound, turned into day, project
// and entry nodes. The nodes go into a tree through a trees/ adapter.
#include "timing/KLClasses.h"
#include "timing/KLEngineSQL.h"

#include "core/KLConfiguration.h"
#include "core/KLFuncsProduct.h" // ShortTimeFormatText

#include "rtl/SysUtils.h"

#include <cmath>
#include <map>

namespace kl {

namespace {

// A missing column and a NULL both give an empty string, so callers need no check of their own.
QString Text(TADODataSet* Q, const char* Name)
{
    const TField* F = Q->FindField(QLatin1String(Name));
    return F && !F->IsNull() ? F->AsString() : QString();
}

// The text without one trailing line break (CR LF, LF or CR).
QString WithoutTrailingBreak(QString S)
{
    // CR LF has to be tested first, or the LF test would match and leave the CR behind. One break
    // at most is removed: "a" followed by two LFs keeps the first.
    if (S.endsWith(QStringLiteral("\r\n")))
        S.chop(2);
    else if (S.endsWith(QLatin1Char('\n')) || S.endsWith(QLatin1Char('\r')))
        S.chop(1);
    return S;
}

// Key → name from a two-column statement.
std::map<QString, QString> Names(const QString& SQL)
{
    std::map<QString, QString> M;
    std::unique_ptr<TADODataSet> Q = engine::Open(SQL);
    // Keys are stored in upper case, so lookups must convert theirs too. If a key occurs twice the
    // later row wins, and a null dataset gives an empty map.
    for (; Q && !Q->Eof(); Q->Next())
        M[Q->Fields(0)->AsString().toUpper()] = Q->Fields(1)->AsString();
    return M;
}

// In FormatDateTime, "ddddd" is the short date format and "dddd" the full weekday name.
QString DayText(TDateTime D)
{
    return FormatDateTime(QStringLiteral("ddddd"), D) + QLatin1Char(' ') + FormatDateTime(QStringLiteral("dddd"), D);
}

} // namespace

// Walks the sorted rows once and appends each parent node before its children. In tmProject mode
// the tree has two levels, a heading per day and its entries; the other modes put a project level
// between day and entry.
void TProjectList::DisplayHistoryTree(THistoryTreeNodes& vtv, TToDoMode tm, TDateTime DatumVon, TDateTime DatumBis,
                                      const QString& aUser_Nr, const QString& Parent_Project_Nr,
                                      const QString& Project_Nr, bool SortOrderDESC, const QString& searchtext,
                                      const QString& aclient_nr) const
{
    vtv.clear();
    // The condition grows from fixed fragments, and each filter value goes into Params in the same
    // step. Fragments and values must keep the same order, because the question marks are matched
    // by position.
    QString Where = QStringLiteral("h.storniert is null ");
    QVariantList Params;
    if (!aUser_Nr.isEmpty()) {
        Where += QStringLiteral("and (h.user_nr = ?) ");
        Params << aUser_Nr;
    }
    if (DatumVon != 0) {
        Where += QStringLiteral("and (h.itemdate >= ? ) ");
        Params << engine::DateParam(DatumVon);
    }
    // The upper limit is exclusive: midnight of the 11th shows entries up to the end of the 10th.
    // A limit of 0 means none, as with DatumVon.
    if (DatumBis != 0) {
        Where += QStringLiteral("and (h.itemdate < ? ) ");
        Params << engine::DateParam(DatumBis);
    }
    // The escape clause makes '!' the masking character, so a percent sign in the search text must
    // arrive as "!%" to match itself.
    if (!searchtext.isEmpty()) {
        Where += QStringLiteral("and (h.text like ? escape '!' ) ");
        Params << engine::ContainsPattern(searchtext);
    }
    // An entry matches through its project's own client or through the client of the main project,
    // hence two values for this one filter.
    if (!aclient_nr.isEmpty()) {
        Where += QStringLiteral("and ((p.client_nr = ?) or (pp.client_nr = ?))");
        Params << aclient_nr << aclient_nr;
    }
    // The two project filters depend on the mode as well as on a value, so a caller such as
    // TProject can pass both numbers every time.
    if (tm == tmMainProject && !Parent_Project_Nr.isEmpty()) {
        Where += QStringLiteral("and (p.parent_project_nr = ?) ");
        Params << Parent_Project_Nr;
    }
    if (tm == tmProject && !Project_Nr.isEmpty()) {
        Where += QStringLiteral("and (h.project_nr = ?) ");
        Params << Project_Nr;
    }
    // All joins are inner, so an entry is left out if its project, main project or project type
    // has no row. Sorting by itemdate first is what lets the loop below detect a new day by
    // comparing with the previous row.
    const QString SQL =
        QStringLiteral("select h.*,p.projectname,pp.projectname as mainprojectname, pt.icon, p.client_nr from history h, "
                       "projects p, projects pp,projecttypes pt where pt.projecttype_nr = p.projecttype_nr and "
                       "p.parent_project_nr = pp.project_nr and h.project_nr = p.project_nr and ")
        + Where + QStringLiteral(" order by h.itemdate ") + (SortOrderDESC ? QStringLiteral("desc") : QStringLiteral("asc"))
        + QStringLiteral(",p.parent_project_nr,h.project_nr ");
    // A failed read has shown its error and leaves the display empty.
    std::unique_ptr<TADODataSet> Q;
    std::map<QString, QString> Users, Clients;
    // Client names are loaded and shown only when entries of several clients can be mixed.
    const bool WithClient = tm == tmAll && aclient_nr.isEmpty();
    try {
        Q = engine::Open(SQL, Params);
        Users = Names(QStringLiteral("select user_nr,shortcut from users"));
        if (WithClient)
            Clients = Names(QStringLiteral("select client_nr,clientname from clients"));
    } catch (const Exception&) {
        return;
    }
    if (!Q)
        return;
    const bool ShowTime = Configuration && Configuration->HistoryShowTime;

    // Returns the index of the new node, which its children store as their parent; -1 marks a
    // root. An index stays valid when push_back moves the elements, which a pointer would not.
    auto Add = [&vtv](int Parent, THistoryRec R) {
        vtv.push_back({Parent, std::move(R)});
        return int(vtv.size()) - 1;
    };
    TDateTime LastDay = -1;
    int DayNode = -1;
    std::map<QString, int> ProjectNodes; // caption → node under the current day
    std::map<QString, int> Headings;     // tmProject: heading → root line

    for (; !Q->Eof(); Q->Next()) {
        const QString Entry = WithoutTrailingBreak(Text(Q.get(), "text"));
        // Blank entries are skipped before a group node is created, so they cannot leave an empty
        // day or project behind.
        if (Entry.trimmed().isEmpty())
            continue;
        const TField* DF = Q->FindField(QStringLiteral("itemdate"));
        const TDateTime itemdate = DF && !DF->IsNull() ? DF->AsDateTime() : 0;
        const QString User_Nr = Text(Q.get(), "user_nr");
        const auto U = Users.find(User_Nr.toUpper());
        const QString Username = U != Users.end() ? U->second : QStringLiteral("<unbekannter Mitarbeiter>");
        const QString Project = Text(Q.get(), "project_nr");
        const QString Name = Text(Q.get(), "projectname"), MainName = Text(Q.get(), "mainprojectname");

        QString Caption;
        if (tm != tmProject) {
            Caption = Name;
            // In tmAll mode without a client filter, project P under main project M of client C
            // reads "C » M » P", and M itself reads "C » M". The names are compared, not the
            // numbers, so a subproject named like its main project shows the name once.
            if ((tm == tmAll || tm == tmClient) && MainName != Name)
                Caption = MainName + QStringLiteral(" » ") + Caption;
            if (WithClient) {
                const auto C = Clients.find(Text(Q.get(), "client_nr").toUpper());
                if (C != Clients.end())
                    Caption = C->second + QStringLiteral(" » ") + Caption;
            }
        }

        // A day or project node takes these values from the entry that opens it, so on a day node
        // the project and user are those of its first entry.
        THistoryRec Group;
        Group.Project_Nr = Project;
        Group.User_Nr = User_Nr;
        Group.Projectname = Name;
        Group.Username = Username;
        Group.itemdate = itemdate;
        Group.nodeImageIndex = -1;
        int Parent = -1;
        if (tm == tmProject) {
            QString Heading = DayText(itemdate);
            // Without a user filter the name becomes part of the heading, so two users with
            // entries on the same day get separate headings.
            if (aUser_Nr.isEmpty())
                Heading += QStringLiteral(": ") + Username.toUpper();
            Heading += QStringLiteral(" : ") + Caption;
            auto H = Headings.find(Heading);
            if (H == Headings.end()) {
                Group.nodetype = nthDate;
                Group.Text = Heading;
                H = Headings.emplace(Heading, Add(-1, Group)).first;
            }
            Parent = H->second;
        } else {
            // The whole part of a TDateTime is the day and the fraction the time: 45000.75 and
            // 45000.25 both give 45000.
            const TDateTime Day = std::floor(itemdate);
            if (DayNode < 0 || Day != LastDay) {
                Group.nodetype = nthDate;
                Group.Text = DayText(itemdate);
                DayNode = Add(-1, Group);
                LastDay = Day;
                // The stored indexes belong to the previous day; if kept, today's entries would
                // hang under yesterday's project nodes.
                ProjectNodes.clear();
            }
            // Rows of one day are ordered by time before project, so projects can alternate. The
            // lookup by caption collects their entries under one node, and projects with the same
            // caption share it.
            auto P = ProjectNodes.find(Caption);
            if (P == ProjectNodes.end()) {
                Group.nodetype = nthProjekt;
                Group.Text = Caption;
                const TField* IF = Q->FindField(QStringLiteral("icon"));
                const int Icon = IF && !IF->IsNull() ? int(IF->AsFloat()) : 0;
                // An icon of 11 is kept, while 10, or a NULL read as 0, gives -1.
                Group.nodeImageIndex = Icon >= 11 ? Icon : -1;
                P = ProjectNodes.emplace(Caption, Add(DayNode, Group)).first;
            }
            Parent = P->second;
        }

        // Group may have just opened a project node and still hold its icon and caption, so type,
        // image and text are set anew for the entry.
        THistoryRec E = Group;
        E.nodetype = nthHistory;
        E.nodeImageIndex = -1;
        E.History_Nr = Text(Q.get(), "history_nr");
        E.Text = Entry;
        // A time of exactly midnight counts as no time and is not shown; this also covers a NULL
        // date, which was read as 0.
        if (ShowTime && TimeOf(itemdate) != 0)
            E.Text = FormatDateTime(ShortTimeFormatText, itemdate) + QStringLiteral(" - ") + E.Text;
        if (aUser_Nr.isEmpty())
            E.Text += QStringLiteral(" (") + Username + QLatin1Char(')');
        Add(Parent, std::move(E));
    }
}

// Passes the project's own user, parent and project numbers as filters, and tm decides which of
// the two project numbers applies.
void TProject::DisplayHistoryTree(THistoryTreeNodes& vtv, TToDoMode tm, TDateTime DatumVon, TDateTime DAtumBis,
                                  bool SortOrderDESC, const QString& searchtext, const QString& aclient_nr) const
{
    // Clearing here as well gives an empty result when the project belongs to no list.
    vtv.clear();
    if (ProjectList)
        ProjectList->DisplayHistoryTree(vtv, tm, DatumVon, DAtumBis, User_Nr, Parent_Project_Nr, Project_Nr,
                                        SortOrderDESC, searchtext, aclient_nr);
}

} // namespace kl
