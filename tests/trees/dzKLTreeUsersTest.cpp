// The users tree on a real database: its filters, the built-in
// administrator, the initial sort, and deleting with the refusals and the
// transfer of the times with their totals.
#include "TreesFixture.h"

#include "trees/dzKLTreeUsers.h"

using namespace kl;
using namespace kl::test;

namespace {

// The helpers insert rows straight into the database, past any tree. A tree shows them only after
// a later Read, so the tests add their rows first or read again.
class UsersTreeTest : public TreesTest {
public:
    QString AddUser(const QString& Shortcut, const QString& Last, int PersNr, bool Active = true, bool Admin = false)
    {
        const QString Nr = NewGUIDString();
        Exec("insert into users (user_nr, shortcut, firstname, lastname, persnr, active, admin) values (?, ?, 'Vorname', ?, ?, ?, ?)",
             {Nr, Shortcut, Last, PersNr, int(Active), int(Admin)});
        return Nr;
    }
    // Collects last names in the order ForEachNode visits the nodes, so one comparison checks
    // filter and sort together. Nodes without a record or without a user key are skipped.
    static QStringList Lastnames(const TdzKLTreeUsers& T)
    {
        QStringList L;
        T.ForEachNode([&](const QModelIndex& I) {
            if (const TUserRec* R = T.Rec(I); R && !R->user_nr.isEmpty())
                L << R->lastname;
        });
        return L;
    }
    QString AddStamp(const QString& UserNr, const QString& ProjectNr, int Minutes, bool Open = false)
    {
        const QString Nr = NewGUIDString();
        // Date values count in days, so minutes are divided by 1440: 30 minutes add about 0.0208.
        // An open stamp gets NULL as its end and 0 minutes, whatever Minutes says.
        Exec("insert into times (times_nr, project_nr, user_nr, fromtime, tilltime, minutesneeded) values (?, ?, ?, "
                 + SQLDateTime(Clock) + ", " + (Open ? QString("NULL") : SQLDateTime(Clock + Minutes / 1440.0)) + ", ?)",
             {Nr, ProjectNr, UserNr, Open ? 0 : Minutes});
        return Nr;
    }
};

TEST_P(UsersTreeTest, FiltersKladminAndInitialSort)
{
    AddUser("ANNA", "Adler", 12);
    // Inactive, so Berger is missing from the first read and appears only once the state filter is
    // set to all.
    AddUser("BERT", "Berger", 13, false);
    AddUser("CARL", "Cramer", 14);
    TdzKLTreeUsers T;
    T.Initialize();
    T.Read(QString());
    // Active users by last name, descending; the built-in administrator is hidden.
    EXPECT_EQ(Lastnames(T), QStringList({"Tester", "Other", "Cramer", "Adler"}));
    EXPECT_EQ(T.Count(), 4);

    // A personnel number replaces the value filters.
    T.FilterText = "Cram";
    T.FilterState = klfsuInactive;
    T.FilterAlphabet = 3;
    // 12 is Adler's number. The text "Cram" and the inactive state would each exclude Adler, so
    // finding that row shows that they are ignored.
    T.FilterPersnr = 12;
    T.Read(QString());
    EXPECT_EQ(Lastnames(T), QStringList({"Adler"}));
    EXPECT_EQ(T.SelectedUser_Nr(), T.FindByNr(T.SelectedUser_Nr())->user_nr) << "a single row is focused";
    // … but not the key list.
    T.SetDisplayOptions(T.DisplayOptions() | (1u << klUseFilterGUIDS));
    T.Read(QString());
    EXPECT_TRUE(Lastnames(T).isEmpty()) << "an empty key list lists nobody";
    TStringList Keys;
    Keys.Add(User);
    // The quote in this key would end an SQL literal, and the OR would then match every user.
    // Finding Tester alone shows that the key is compared as a plain value.
    Keys.Add("x' or '1'='1");
    T.SetFilterGUIDS(Keys);
    // The number 12 would replace the other value filters and keep Tester out, so it is reset
    // along with them.
    T.FilterPersnr = 0;
    T.FilterText.clear();
    T.FilterAlphabet = 0;
    T.FilterState = klfsuAll;
    T.Read(QString());
    EXPECT_EQ(Lastnames(T), QStringList({"Tester"}));

    // Name text with LIKE characters is matched as typed.
    AddUser("PCT", "100%_sicher", 0);
    AddUser("PCT2", "100xxsicher", 0);
    // This replaces the whole option set and so also drops klUseFilterGUIDS. With the key list
    // still in force, neither of the two new users could appear.
    T.SetDisplayOptions(1u << kluoNoKLADMIN);
    // Taken as a LIKE pattern, this would also find "100xxsicher": % covers the first x and _ the
    // second. Only a literal comparison leaves one hit.
    T.FilterText = "0%_s";
    T.Read(QString());
    EXPECT_EQ(Lastnames(T), QStringList({"100%_sicher"}));

    // Without kluoNoKLADMIN the account is listed, shows "-" and is never counted.
    T.FilterText.clear();
    T.SetDisplayOptions(0);
    T.Read(QString());
    const TUserRec* Admin = T.FindByNr("{A689D2EC-0CAE-4FA9-8975-FF5AE16184F3}");
    ASSERT_NE(Admin, nullptr);
    EXPECT_EQ(T.Model()->data(T.FindNode(Admin->user_nr).siblingAtColumn(6), Qt::DisplayRole).toString(), "-");
    // Tester, Other, Adler, Berger, Cramer and the two PCT users make 7. Berger is inactive, which
    // leaves 6 active.
    EXPECT_EQ(T.Count(), 7);
    EXPECT_EQ(T.ActiveUserCount(), 6);
    EXPECT_EQ(T.TotalUserCount(), 7) << "the live users but the built-in administrator";
}

// Last names in German order (descending, as the tree starts), and one group
// per letter even where a name with an umlaut comes between two of its names.
TEST_P(UsersTreeTest, LastNamesInGermanOrderWithOneGroupPerLetter)
{
    int PersNr = 20;
    for (const char* Last : {"Uhr", "Verlag", "Über", "Ubahn"})
        AddUser(QStringLiteral("U") + QString::number(PersNr), QString::fromUtf8(Last), PersNr++);
    TdzKLTreeUsers T;
    T.Initialize();
    T.Read(QString());
    // Ü sorts like U, so Über falls between Uhr and Ubahn. Ordering by character code would put it
    // ahead of Verlag in this descending list.
    EXPECT_EQ(Lastnames(T), QStringList({"Verlag", "Uhr", QString::fromUtf8("Über"), "Ubahn", "Tester", "Other"}));

    T.GroupBy = klgbuAlphabet;
    T.Read(QString());
    QStringList Groups;
    for (int i = 0; i < T.Model()->rowCount(); ++i) {
        const QModelIndex G = T.Model()->index(i, 0);
        // Each group becomes one string, such as "U: Uhr Ubahn", so the comparison covers the
        // group order, the members and their order at once.
        QString S = T.Rec(G)->groupby + ":";
        for (int j = 0; j < T.Model()->rowCount(G); ++j)
            S += " " + T.Rec(T.Model()->index(j, 0, G))->lastname;
        Groups << S;
    }
    EXPECT_EQ(Groups, QStringList({"O: Other", "T: Tester", "U: Uhr Ubahn", QString::fromUtf8("Ü: Über"), "V: Verlag"}));
}

TEST_P(UsersTreeTest, DeleteRefusesTheLoggedInTheBuiltInAndTheLastActiveAdministrator)
{
    const QString Boss = AddUser("BOSS", "Boss", 1, true, true);
    TdzKLTreeUsers T;
    // With no option set the built-in administrator is listed too, so all three keys tried below
    // belong to rows of the tree.
    T.SetDisplayOptions(0);
    T.Initialize();
    T.Read(QString());
    Dialogs.clear();
    Answer = mrOk;
    for (const QString& Key : {User, QString("{A689D2EC-0CAE-4FA9-8975-FF5AE16184F3}"), Boss}) {
        SCOPED_TRACE(Key.toStdString());
        EXPECT_FALSE(T.DeleteByNr(Key, false));
        // The refusal must also leave the database alone: the row is still there and not marked in
        // storniert.
        EXPECT_EQ(Int("select count(*) from users where user_nr = ? and storniert is null", {Key}), 1);
    }
    // One dialog per refusal and no other. The assert also guards the access to Dialogs[2].
    ASSERT_EQ(Dialogs.size(), 3u);
    EXPECT_EQ(Dialogs[2].Content, "Der letzte aktive Administrator kann nicht gelöscht werden.");
    // With a second active administrator the first may go.
    AddUser("BOSS2", "Boss Zwei", 2, true, true);
    EXPECT_TRUE(T.DeleteByNr(Boss, false));
    // Deleting a user keeps the row and only fills storniert.
    EXPECT_EQ(Int("select count(*) from users where user_nr = ? and storniert is not null", {Boss}), 1);
}

TEST_P(UsersTreeTest, DeleteWithTransferTakesTheTotalsAlong)
{
    const QString Gone = AddUser("GONE", "Weg", 5);
    TProjectSpec S;
    S.Name = "P1";
    S.Assigned = false;
    const QString P1 = MakeProject(S);
    S.Name = "P2";
    const QString P2 = MakeProject(S);
    AddStamp(Gone, P1, 30);
    AddStamp(Gone, P2, 45);
    AddStamp(Other, P2, 15);
    const QString OpenStamp = AddStamp(Gone, P1, 0, true);
    // These minutes match the closed stamps above, 30 on P1 and 45 on P2, so the totals agree with
    // the times before the transfer.
    Exec("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded) values (?, ?, ?, 30), (?, ?, ?, 45)",
         {NewGUIDString(), P1, Gone, NewGUIDString(), P2, Gone});
    // Other's row of P2 was cancelled before; the transfer restores it.
    Exec("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded, storniert) values (?, ?, ?, 15, " + SQLDateTime(Clock) + ")",
         {NewGUIDString(), P2, Other});

    TdzKLTreeUsers T;
    T.Initialize();
    T.Read(Gone);
    QString Picked;
    // Stands in for the user picker: it records the title, names Other as the receiver and returns
    // true for a choice made.
    ShowUserPickerHook = [&](QWidget*, const QString& Title, const QString&, QString& Nr) {
        Picked = Title;
        Nr = Other;
        return true;
    };
    Dialogs.clear();
    ASSERT_TRUE(T.DeleteByNr(Gone, true));
    // The hook refers to local variables of this test and must not stay set after it ends.
    ShowUserPickerHook = nullptr;
    ASSERT_EQ(Dialogs.size(), 2u);
    EXPECT_EQ(Dialogs[0].Content, "Wollen Sie den Mitarbeiter\r\n\r\n\"GONE\"\r\n\r\nwirklich löschen?");
    EXPECT_EQ(Dialogs[1].Instruction, "Zeiten übertragen");
    EXPECT_EQ(Picked, "Zeiten übertragen");
    EXPECT_FALSE(T.FindByNr(Gone));

    EXPECT_EQ(Int("select count(*) from users where user_nr = ? and storniert is not null", {Gone}), 1);
    EXPECT_EQ(Int("select count(*) from times where times_nr = ? and storniert is not null", {OpenStamp}), 1)
        << "the open stamp is cancelled, not deleted";
    // No live time is left with the deleted user: the closed stamps have moved to Other and the
    // open one is cancelled.
    EXPECT_EQ(Int("select count(*) from times where user_nr = ? and storniert is null", {Gone}), 0);
    // Other had no row for P1, so the transfer has to create one with the 30 minutes.
    EXPECT_EQ(Int("select minutesneeded from userprojects where user_nr = ? and project_nr = ? and storniert is null", {Other, P1}), 30);
    // The restored row keeps its own 15 minutes and gains 45, which makes 60.
    EXPECT_EQ(Int("select minutesneeded from userprojects where user_nr = ? and project_nr = ? and storniert is null", {Other, P2}), 60);
    EXPECT_EQ(Int("select minutesneeded from userprojects where user_nr = ? and project_nr = ?", {Gone, P1}), 0);
    // The transfer moves minutes between users only, so the project totals equal the sums of the
    // closed stamps: 30, and 45 + 15 = 60.
    EXPECT_EQ(ProjectTotal(P1), 30);
    EXPECT_EQ(ProjectTotal(P2), 60);
}

TEST_P(UsersTreeTest, DeclinedTransferKeepsTheTimes)
{
    const QString Gone = AddUser("GONE", "Weg", 5);
    TProjectSpec S;
    S.Name = "P1";
    const QString P1 = MakeProject(S);
    AddStamp(Gone, P1, 30);
    TdzKLTreeUsers T;
    T.Initialize();
    T.Read(QString());
    Answer = mrYes;
    int Asked = 0;
    // The first question, whether to delete, gets yes; the second, whether to transfer the times,
    // gets no.
    DialogResponder = [&](TdzTaskDialog&, const QString&) { return ++Asked == 1 ? int(mrYes) : int(mrNo); };
    ASSERT_TRUE(T.DeleteByNr(Gone, true));
    EXPECT_EQ(Asked, 2);
    // Declining the transfer does not stop the deletion. The stamp stays live under the deleted
    // user's key.
    EXPECT_EQ(Int("select count(*) from times where user_nr = ? and storniert is null", {Gone}), 1);
}


} // namespace

TEST_P(UsersTreeTest, PrintWithoutAPrintedListIsNoSuccessAndAHandlerIsAskedWithItsKey)
{
    const QString Anna = AddUser("ANNA", "Adler", 12);
    TdzKLTreeUsers T;
    T.Initialize();
    T.Read(QString());
    EXPECT_FALSE(T.ExecuteActionPrint(Anna)) << "nothing printed, nothing to report as done";
    QString Asked;
    // With a handler assigned, the command goes to it together with the key. Here it sets Reread,
    // and the call reports success.
    T.OnActionPrintClicked = [&](QObject*, QString& Key, bool& Reread) {
        Asked = Key;
        Reread = true;
    };
    EXPECT_TRUE(T.ExecuteActionPrint(Anna));
    EXPECT_EQ(Asked, Anna);
}

// Tests written with TEST_P run only once their suite is instantiated with parameters, so the
// suite needs this line.
KL_INSTANTIATE_DB_TESTS(UsersTreeTest);
