// The engine list without a database: finders, counts, orders, the
// selection after a delete, the client list, names, the cost of minutes and
// the signed minutes between local times.
#include "timing/KLClasses.h"

#include "base/dzNumbers.h"
#include "rtl/Classes.h"

#include <gtest/gtest.h>

using namespace kl;

namespace {

// An empty Parent makes the project its own parent, which is how a main project is marked in these
// tests. A sub-project passes its main project's number and an Order of 1 or more.
TProject* Add(TProjectList& L, const QString& Name, const QString& Nr, const QString& Parent = {}, int Order = 0)
{
    TProject* P = L.AddProject(Name);
    P->Project_Nr = Nr;
    P->Parent_Project_Nr = Parent.isEmpty() ? Nr : Parent;
    P->SubprojectOrder = Order;
    return P;
}

// Flattens the list in its present order, so that one comparison checks the whole sequence.
QStringList Names(const TProjectList& L)
{
    QStringList N;
    for (int i = 0; i < L.Count(); ++i)
        N << L.Items(i)->Projectname();
    return N;
}

} // namespace

TEST(ProjectList, MaxTeilProjektCountsTheMainProjectAsZero)
{
    TProjectList L;
    Add(L, "Haupt", "{M}");
    // The main project has order 0, so 0 means "only the main project" and -1 means that nothing
    // matched.
    EXPECT_EQ(L.MaxTeilProjekt("{M}", QString()), 0);
    EXPECT_EQ(L.MaxTeilProjekt("{X}", QString()), -1);
    Add(L, "Unter", "{S}", "{M}", 3);
    EXPECT_EQ(L.MaxTeilProjekt("{M}", QString()), 3);
    // The second argument narrows the search. With a key that none of these projects was given,
    // even the main project drops out and the result is -1 instead of 3.
    EXPECT_EQ(L.MaxTeilProjekt("{M}", "{OTHER}"), -1);
    EXPECT_EQ(L.MainProjectCount(), 1);
    EXPECT_EQ(L.SubProjectCount("{M}"), 1);
}

TEST(ProjectList, DeletingTheSelectedItemSelectsTheNextOrTheLastOrNothing)
{
    TProjectList L;
    Add(L, "A", "{A}");
    Add(L, "B", "{B}");
    Add(L, "C", "{C}");
    // The last item has no successor, so the selection has to fall back to the new last one, index
    // 1.
    L.SelectedProject = L.Items(2);
    L.DeleteProject(2);
    EXPECT_EQ(L.SelectedProject, L.Items(1));
    // Here a successor exists: B moves up to index 0 and takes over the selection.
    L.SelectedProject = L.Items(0);
    L.DeleteProject(0);
    EXPECT_EQ(L.SelectedProject->Projectname(), "B");
    // B is the only project left. The selection must become null, or it would point at a deleted
    // project.
    L.DeleteProject(0);
    EXPECT_EQ(L.SelectedProject, nullptr);
    EXPECT_EQ(L.Count(), 0);
}

TEST(ProjectList, FindersFollowTheirRules)
{
    TProjectList L;
    TProject* Running = Add(L, "Läuft", "{A}");
    TProject* Paused = Add(L, "Pause", "{B}");
    TProject* Foreign = Add(L, "Fremd", "{C}");
    TProject* Blank = Add(L, "Ohne Nummer", "{D}");
    Running->SetStateField(psRunning);
    Paused->SetStateField(psPaused);
    // Running like the first one, so that the search by shortcut can turn it down only because of
    // its user.
    Foreign->SetStateField(psRunning);
    Foreign->User_Nr = "{OTHER}";
    for (TProject* P : {Running, Paused, Foreign})
        P->SetShortcut(0);
    // Shortcuts are written through; without a database only the fields count here.
    struct { TProject* P; int N; } Shortcuts[] = {{Paused, 3}, {Foreign, 4}, {Running, 5}};
    for (auto& S : Shortcuts)
        S.P->SetShortcut(S.N);
    EXPECT_EQ(L.FindByShortcut(5), Running);
    EXPECT_EQ(L.FindByShortcut(3), nullptr);  // paused
    EXPECT_EQ(L.FindByShortcut(4), nullptr);  // another user's
    // A number belongs to one project.
    Paused->SetShortcut(5);
    // The call on Paused also resets the former holder, so SetShortcut changes more than its own
    // object.
    EXPECT_EQ(Running->Shortcut(), 0);

    Running->Projectnumber = "P-1";
    // The number is two spaces, the same text that one of the searches below uses. It still must
    // not be found, because a search text that is blank after trimming matches nothing.
    Blank->Projectnumber = "  ";
    EXPECT_EQ(L.FindByProjectNumber(" P-1 "), Running);
    EXPECT_EQ(L.FindByProjectNumber("   "), nullptr);
    EXPECT_EQ(L.FindByProjectNumber("  "), nullptr);
    EXPECT_EQ(L.FindByName("läuft", QString()), Running);
    EXPECT_EQ(L.FindByName("Fremd", "{other}"), Foreign);
    // Project keys are compared without regard to case, unlike the client keys in the client list
    // test.
    EXPECT_EQ(L.FindByNr("{c}"), Foreign);
    EXPECT_FALSE(L.DeleteByName("fremd", "{OTHER}"));  // exact name only
    EXPECT_TRUE(L.DeleteByName("Fremd", "{OTHER}"));
    // Four projects were added and one was deleted. The call with the wrong case removed nothing.
    EXPECT_EQ(L.Count(), 3);
}

TEST(ProjectList, SortByProjectnamePutsSubProjectsAfterTheirMainProject)
{
    TProjectList L;
    Add(L, "Zeta", "{Z}");
    Add(L, "zwei", "{Z2}", "{Z}", 2);
    Add(L, "Alpha", "{A}");
    Add(L, "eins", "{Z1}", "{Z}", 1);
    Add(L, "Beta", "{B}");
    Add(L, "b-eins", "{B1}", "{B}", 1);
    Add(L, "a-eins", "{A1}", "{A}", 1);
    Add(L, "Übersetzung", "{U}");
    // Main projects by name in German order (Ü with U).
    const QStringList Sorted{"Alpha", "a-eins", "Beta", "b-eins", "Übersetzung", "Zeta", "eins", "zwei"};
    // Sub-projects follow their own main project by SubprojectOrder: Zeta's two were added as 2
    // and then 1 and come out as "eins", "zwei".
    L.SortByProjectname();
    EXPECT_EQ(Names(L), Sorted);
    // Sorting again changes nothing (stable).
    L.SortByProjectname();
    EXPECT_EQ(Names(L), Sorted);
    // The highest SubprojectOrder comes first: "zwei" with 2, then the sub-projects with 1, then
    // the main projects with 0. Those stay as the sort by name left them, so Zeta is last.
    L.SortByTeilprojekt();
    EXPECT_EQ(L.Items(0)->Projectname(), "zwei");
    EXPECT_EQ(L.Items(L.Count() - 1)->Projectname(), "Zeta");  // the main projects keep their order
}

TEST(ProjectList, NamesOfProjectsAndPickerCaptions)
{
    TProjectList L;
    TProject* M = Add(L, "Website", "{M}");
    TProject* S = Add(L, "Design", "{S}", "{M}", 1);
    S->Clientname = "Müller GmbH";
    S->Projectnumber = "42";
    EXPECT_EQ(M->FullProjectname(), "Website");
    EXPECT_EQ(S->MainProjectname(), "Website");
    EXPECT_TRUE(S->FullProjectname().contains("Website » "));
    EXPECT_TRUE(S->FullProjectname().contains("Müller GmbH"));
    M->SetStateField(psFinished);
    TStringList SL;
    L.GetProjectlist(&SL, QString(), true);
    // The finished main project is no entry of its own here, yet its name still forms the middle
    // part of the sub-project's caption.
    ASSERT_EQ(SL.Count(), 1);
    EXPECT_EQ(SL[0], "Müller GmbH » Website » Design");
    std::vector<TProjectListEntry> Items;
    L.GetProjectlist(Items, true, QString(), false);
    // Three entries: "< kein >" first, then the two projects, with Design one step indented.
    ASSERT_EQ(Items.size(), 3u);
    EXPECT_EQ(Items[0].Caption, "< kein >");
    EXPECT_EQ(Items[2].Indent, 1);
}

TEST(ClientList, FindByNameIgnoresCase)
{
    TClientList C;
    C.AddClient("Müller GmbH")->client_nr = "{C1}";
    EXPECT_NE(C.FindByName("MÜLLER gmbh", QString()), nullptr);
    EXPECT_EQ(C.FindByNr("{c1}"), nullptr);  // keys exactly
    EXPECT_NE(C.FindByNr("{C1}"), nullptr);
}

TEST(ProjectList, CostOfMinutes)
{
    // The cost is minutes / unit × price × factor. With 30 minutes, unit 60 and price 100 that is
    // 50; with the user's unit 60 and price 60, 61 minutes cost 61, and the project's 15, 20 and
    // 50 % play no part.
    TProjectList L;
    // 61 minutes in units of 15 rounded up to 75, price 20, factor 50 %: 5 × 10.
    EXPECT_EQ(L.BerechneKosten(61, 15, Currency(20), false, gpmProject, Currency(0), 0, 50, QString(), rmmBillingPeriod),
              Currency(50));
    // A factor of 0 counts as 100; no unit or no price costs nothing.
    EXPECT_EQ(L.BerechneKosten(30, 60, Currency(100), false, gpmProject, Currency(0), 0, 0, QString(), rmmOff),
              Currency(50));
    // The unit divides the minutes, so 0 has to be caught before the calculation.
    EXPECT_EQ(L.BerechneKosten(30, 0, Currency(100), false, gpmProject, Currency(0), 0, 100, QString(), rmmOff),
              Currency(0));
    // From the user: the user's unit and price, never rounded, factor 100.
    EXPECT_EQ(L.BerechneKosten(61, 15, Currency(20), false, gpmUser, Currency(60), 60, 50, QString(), rmmBillingPeriod),
              Currency(61));
    // A third of a unit stays exact to the ten-thousandth.
    EXPECT_EQ(L.BerechneKosten(20, 60, Currency(10), false, gpmProject, Currency(0), 0, 100, QString(), rmmOff),
              Currency::FromRaw(33333));
}

TEST(ProjectList, HistoryEntryOfOnlyLineBreaksWritesNothing)
{
    // No connection: anything written would fail.
    EXPECT_TRUE(AddHistoryEntry("{P}", "\r\n\r\n  ", 0, false, QString(), "{U}"));
    // Without a project number the result is true as well, although there is text. True therefore
    // does not prove that a row was written.
    EXPECT_TRUE(AddHistoryEntry(QString(), "Text", 0, false, QString(), "{U}"));
}

TEST(ProjectList, MinutesBetweenLocalTimesAreSignedAndCutToTheMinute)
{
    // The last two cases need the changes of the clock in this zone.
    TTimeZone::SetLocalZoneId("Europe/Berlin");
    struct Case { TDateTime From, Till; int Minutes; };
    // Both times are cut to the minute before subtracting: 09:59:50 to 10:00:05 is 15 seconds but
    // counts 1, while 10:00:05 to 10:00:59 counts 0. On 29 March the hour from 2 to 3 is skipped,
    // so 01:59 to 03:01 is 2 minutes. In the October night an hour is repeated, so five hours on
    // the clock are 360 minutes.
    const Case Cases[] = {
        {EncodeDateTime(2026, 5, 4, 9, 59, 50, 0), EncodeDateTime(2026, 5, 4, 10, 0, 5, 0), 1},
        {EncodeDateTime(2026, 5, 4, 10, 0, 5, 0), EncodeDateTime(2026, 5, 4, 10, 0, 59, 0), 0},
        {EncodeDateTime(2026, 5, 4, 10, 30, 0, 0), EncodeDateTime(2026, 5, 4, 10, 0, 0, 0), -30},
        {EncodeDateTime(2026, 3, 29, 1, 59, 0, 0), EncodeDateTime(2026, 3, 29, 3, 1, 0, 0), 2},
        {EncodeDateTime(2026, 10, 24, 23, 0, 0, 0), EncodeDateTime(2026, 10, 25, 4, 0, 0, 0), 360},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(LocalMinutesBetween(C.From, C.Till), C.Minutes) << DateTimeToMilliseconds(C.From);
    // The zone is a static setting and would otherwise carry over into later tests of the same
    // process.
    TTimeZone::SetLocalZoneId(QByteArray());
}
