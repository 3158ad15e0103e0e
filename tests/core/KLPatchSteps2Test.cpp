// The patch steps 50 to 82 and the built-in rows: rights, user groups, the
// administrator, the placeholder rows and the catalogues of a new database,
// and an old database brought up from level 74.

#include "core/KLFuncsPatchlevel.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzFuncs.h"
#include "base/dzNumbers.h"
#include "base/dzProgressHook.h"
#include "core/FormLogin.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"
#include "rtl/Classes.h"
#include "support/CoreFixtures.h"
#include "support/TestDatabases.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace kl;

namespace {

// One key serves several tables: it marks the placeholder user, client and project, and also
// built-in rows such as the unit "Keine" and the folder "Allgemein".
const QString AllOnes = QStringLiteral("{11111111-1111-1111-1111-111111111111}");
// Fixed key of the built-in user with the shortcut KLADMIN, the same in each database, so the
// tests can look it up directly.
const QString KLPatchSteps2AdminNr = QStringLiteral("{A689D2EC-0CAE-4FA9-8975-FF5AE16184F3}");
// Key of the project type "< kein >", which the placeholder project refers to.
const QString NoProjectType = QStringLiteral("{2326E200-89A4-4046-BDBB-B2043CA04E45}");

// The first field of the first row; an invalid variant when there is none.
QVariant Steps2Value(const QString& SQL, const QVariantList& Params = {})
{
    // An invalid variant turns into 0 with toInt, so an expected 0 does not prove that the row
    // exists. Where that matters, the tests add a check of a text or of IsNull on the same row.
    auto DS = OpenSQL(SQL, false, nullptr, Params);
    return DS->IsEmpty() ? QVariant() : DS->Fields(0)->Value();
}

int Count(const QString& TableAndWhere, const QVariantList& Params = {})
{
    // The argument is everything after "from", so it can carry a table alias, a condition and
    // placeholders for Params.
    return Steps2Value("select count(*) as anzahl from " + TableAndWhere, Params).toInt();
}

// The first field as text (date-times in the German format); empty for no row.
QString Text(const QString& SQL, const QVariantList& Params = {})
{
    auto DS = OpenSQL(SQL, false, nullptr, Params);
    return DS->IsEmpty() ? QString() : DS->Fields(0)->AsString();
}

bool IsNull(const QString& SQL, const QVariantList& Params = {})
{
    // A missing row counts as null. EXPECT_FALSE(IsNull(...)) therefore proves two things at once:
    // the row is there and the field is filled.
    auto DS = OpenSQL(SQL, false, nullptr, Params);
    return DS->IsEmpty() || DS->Fields(0)->IsNull();
}

void Steps2Exec(const QString& SQL, const QVariantList& Params = {})
{
    // A failure leaves only this helper; the test that called it is marked as failed and goes on.
    ASSERT_TRUE(ExecSQLPlain(SQL, nullptr, Params)) << SQL.toStdString();
}

// Cancels the run once the database has reached Level.
class TStopAtLevel : public TDZValueProgress {
public:
    // Level is the first one at which the run is to stop; a higher level stops it as well.
    explicit TStopAtLevel(int Level) : FLevel(Level) {}
    void NextStep() override
    {
        TDZValueProgress::NextStep();
        // The level is read from the database after each progress step, so the cancel comes once a
        // step has recorded its level. Because of ">=" an object whose level is already reached
        // cancels at its first step, and so it cannot be used to continue a run.
        if (GetDBPatchLevel(0) >= FLevel)
            ClickCancel();
    }

private:
    int FLevel;
};

class PatchSteps2Test : public kl::test::DatabaseTest {
protected:
    // Sets up the globals that the code under test reads and keeps the old configuration name and
    // dialog handler for TearDown. Nothing is saved when the base class has skipped the test.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (IsSkipped())
            return;
        MainConnection = Conn.get();
        CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
        FSavedConfig = GlobalConfigFileName;
        // Points the global configuration at a file in the temporary directory, so parameters
        // written by one test reach neither the user's settings nor another test.
        GlobalConfigFileName = FDir.filePath("Kelvo.ini");
        FSavedHandler = TaskDialogHandler;
        // Records the dialog and answers at once, 0 for a choice and 1 otherwise. The handler
        // holds the fixture's address and must be taken out before the fixture goes away.
        TaskDialogHandler = [this](const TTaskDialogRequest& R) {
            Shown << R.Instruction + ": " + R.Content;
            return R.IsChoice ? 0 : 1;
        };
    }
    void TearDown() override
    {
        // After a skip the saved members are still empty, and restoring them would wipe the real
        // handler and file name. The database type was not saved; it is set to adtAccess.
        if (!IsSkipped()) {
            TaskDialogHandler = FSavedHandler;
            GlobalConfigFileName = FSavedConfig;
            MainConnection = nullptr;
            CurrentDatabaseType = adtAccess;
        }
        DatabaseTest::TearDown();
    }

    // Takes the progress by reference, so a test can pass either a plain one for a full run or a
    // TStopAtLevel to halt on the way. A cancelled run returns false.
    bool UpdateSchema(IDZProgress& Progress) { return UpdateDatabaseStructure(&Progress, false); }

    // The steps of levels 50 to 82 that did not succeed, with their errors.
    QString FailedSteps()
    {
        // Rows below level 50 are left out, and a row counts as failed unless its flag is exactly
        // 1. An empty result means success, and otherwise the text names each level with its
        // errors.
        QString S;
        auto DS = OpenSQL("select * from patchlog where newpatchlevel >= 50 order by newpatchlevel", false);
        for (DS->First(); !DS->Eof(); DS->Next())
            if (DS->FieldByName("successfull")->AsInteger() != 1)
                S += "level " + DS->FieldByName("newpatchlevel")->AsString() + ":\n" +
                     DS->FieldByName("errors")->AsString() + "\n";
        return S;
    }

    // Filled by the handler from SetUp. It must be empty after a clean update and must not be
    // after a failed query.
    QStringList Shown;

private:
    // The directory goes away with the fixture, which is after TearDown has put the old
    // configuration name back.
    QTemporaryDir FDir;
    QString FSavedConfig;
    TTaskDialogHandler FSavedHandler;
    kl::test::PatchEnginePausesOff FNoPauses;
};

// ---------------------------------------------------------------- rights

void CreateRightsTable()
{
    // Holds the columns that the rights tests read and write, so they can run without building the
    // whole schema first.
    Steps2Exec("create table rights (right_nr varchar(38) PRIMARY KEY, rightname varchar(80), "
         "rightsgroup INTEGER, storniert DATETIME, lastchange DATETIME)");
}

TEST_P(PatchSteps2Test, InsertDefaultRightsRepairsTheCatalogueAndKeepsKeys)
{
    CreateRightsTable();
    // This row starts with an old name and in group 8, while the catalogue has it in group 17.
    // Both must be corrected under the same key.
    const QString Moved = "{2B9A3674-79DB-4292-8AB6-E76B36D0FF5B}";
    // This right is marked as deleted before the run. Its name must be renewed, but the mark must
    // survive.
    const QString Deleted = "{8A8496EC-D645-4C02-961E-9C3615C4435E}";
    Steps2Exec("insert into rights (right_nr,rightname,rightsgroup) values(?,'alter Name',8)", {Moved});
    Steps2Exec("insert into rights (right_nr,rightname,rightsgroup,storniert) values(?,'x',1,'2020-01-01 00:00:00')",
         {Deleted});

    EXPECT_TRUE(InsertDefaultRights());
    // The two rows from above are taken over and not doubled, so the total is the size of the
    // catalogue alone. It equals the sum of PerGroup below: 13 + 3 + 3 + 13 and so on up to 8 give
    // 118.
    EXPECT_EQ(Count("rights"), 118);
    EXPECT_EQ(Count("rights where right_nr = ?", {Moved}), 1);
    EXPECT_EQ(Steps2Value("select rightsgroup from rights where right_nr = ?", {Moved}).toInt(), 17);
    EXPECT_EQ(Text("select rightname from rights where right_nr = ?", {Moved}), "Zeiten anderer Mitarbeiter sehen");
    EXPECT_FALSE(IsNull("select storniert from rights where right_nr = ?", {Deleted}));
    EXPECT_EQ(Text("select rightname from rights where right_nr = ?", {Deleted}), "Mitarbeiter löschen");
    // Includes the two rows that were inserted without a lastchange: the run stamps rows that it
    // found as well as rows that it added.
    EXPECT_EQ(Count("rights where lastchange is null"), 0);

    struct Row { const char* Nr; const char* Name; int Group; };
    for (const Row& R : {Row{"{8E71043A-90D4-441F-861F-88914BFCF9DC}", "Mitarbeiter anlegen", 1},
                         Row{"{9F36C910-E898-48F1-8394-0FD0E30939DE}", "Konfiguration bearbeiten \"SYSTEM\"", 8},
                         Row{"{084168FD-9BE3-4138-B8CF-E8C984B9F658}", "Preise sichtbar", 8},
                         Row{"{A9004838-EE23-43AE-B7CD-61AA84498B9C}", "Projekte archivieren", 4},
                         Row{"{16B24BD3-6ED8-4CD0-9506-3814899C834E}", "Kundenotizen anzeigen", 11},
                         Row{"{C5BB8406-C60C-47AE-98AB-19E35C372FB3}", "Zeitstempel anderer Mitarbeiter löschen", 17}}) {
        // The names contain umlauts and are held as plain bytes, so they are decoded as UTF-8
        // before the comparison.
        EXPECT_EQ(Text("select rightname from rights where right_nr = ?", {R.Nr}), QString::fromUtf8(R.Name)) << R.Nr;
        EXPECT_EQ(Steps2Value("select rightsgroup from rights where right_nr = ?", {R.Nr}).toInt(), R.Group) << R.Nr;
    }
    // Rights per group 1 to 17.
    const int PerGroup[] = {13, 3, 3, 13, 8, 7, 12, 11, 9, 5, 4, 7, 4, 4, 3, 4, 8};
    // Groups count from 1 and the array from 0, so group 17 is compared with PerGroup[16], which
    // is 8. A right added to the catalogue changes one entry here and each total of 118.
    for (int G = 1; G <= 17; ++G)
        EXPECT_EQ(Count("rights where rightsgroup = ?", {G}), PerGroup[G - 1]) << "group " << G;

    // A second run changes nothing but lastchange.
    auto Snapshot = [] {
        // Leaves lastchange out, since a new run may set it again, and sorts by key so that the
        // order of storage does not matter.
        QStringList S;
        auto DS = OpenSQL("select right_nr, rightname, rightsgroup, storniert from rights order by right_nr", false);
        for (DS->First(); !DS->Eof(); DS->Next())
            S << DS->Fields(0)->AsString() + "|" + DS->Fields(1)->AsString() + "|" + DS->Fields(2)->AsString() +
                     "|" + DS->Fields(3)->AsString();
        return S;
    };
    const QStringList Before = Snapshot();
    EXPECT_TRUE(InsertDefaultRights());
    EXPECT_EQ(Snapshot(), Before);
}

TEST_P(PatchSteps2Test, SetRightWritesOneRightAndRaisesOnAFailedQuery)
{
    // A failed query raises and does not return false; false is the answer for an empty key, as
    // shown below.
    EXPECT_ANY_THROW(SetRight("{6C7E6063-1121-4B96-8FA7-A18B8718C12B}", "x", 1));   // no table yet
    EXPECT_FALSE(Shown.isEmpty());   // the database error was shown

    CreateRightsTable();
    // An empty key is refused with false, and the count shows that no row was written.
    EXPECT_FALSE(SetRight("", "leer", 1));
    EXPECT_EQ(Count("rights"), 0);

    const QString Nr = NewGUIDString();
    // The first call inserts the row and the second changes it under the same key, both with true.
    // The quotes in the names must arrive in the table unchanged.
    EXPECT_TRUE(SetRight(Nr, "Recht 'A' des Kunden", 3));
    EXPECT_TRUE(SetRight(Nr, "Recht 'B'", 4));
    EXPECT_EQ(Count("rights"), 1);
    EXPECT_EQ(Text("select rightname from rights where right_nr = ?", {Nr}), "Recht 'B'");
    EXPECT_EQ(Steps2Value("select rightsgroup from rights where right_nr = ?", {Nr}).toInt(), 4);
}

// ---------------------------------------------------------------- built-in users

TEST_P(PatchSteps2Test, EnsureBuiltInUsersAddsWhatIsMissingOnce)
{
    // A users table of a database stopped before level 75 (password column
    // under its old name).
    Steps2Exec("create table users (user_nr varchar(38) PRIMARY KEY, lastname varchar(50), shortcut varchar(50), "
         "passwort varchar(80), admin INTEGER, changepwonlogin INTEGER, active INTEGER, storniert DATETIME, "
         "lastchange DATETIME)");
    // Must be written before the first call, because the administrator's password is set when the
    // row is made. The checks below show that this value is used and that the default one does not
    // fit.
    WriteGlobalParam("Security", "InitialAdminPassword", "Anfang-2024");

    EnsureBuiltInUsers();
    // The second call must find both rows and add none, so the count stays at two: the
    // administrator and the placeholder user.
    EnsureBuiltInUsers();
    EXPECT_EQ(Count("users"), 2);
    EXPECT_EQ(Text("select shortcut from users where user_nr = ?", {KLPatchSteps2AdminNr}), "KLADMIN");
    EXPECT_EQ(Text("select lastname from users where user_nr = ?", {KLPatchSteps2AdminNr}), "Administrator");
    EXPECT_EQ(Steps2Value("select admin from users where user_nr = ?", {KLPatchSteps2AdminNr}).toInt(), 1);
    EXPECT_EQ(Steps2Value("select changepwonlogin from users where user_nr = ?", {KLPatchSteps2AdminNr}).toInt(), 1);
    // Only a hash is stored, so the value cannot be compared with the password as text; it has to
    // go through VerifyUserPassword.
    const QString Stored = Text("select passwort from users where user_nr = ?", {KLPatchSteps2AdminNr});
    EXPECT_TRUE(IsHashedUserPassword(Stored)) << Stored.toStdString();
    EXPECT_TRUE(VerifyUserPassword("Anfang-2024", Stored));
    EXPECT_FALSE(VerifyUserPassword("brundel", Stored));
    EXPECT_FALSE(IsNull("select lastchange from users where user_nr = ?", {KLPatchSteps2AdminNr}));

    EXPECT_EQ(Steps2Value("select admin from users where user_nr = ?", {AllOnes}).toInt(), 0);
    EXPECT_EQ(Steps2Value("select active from users where user_nr = ?", {AllOnes}).toInt(), 0);
    // Also shows that the placeholder user exists, which the two zeros above would not do on their
    // own.
    EXPECT_FALSE(IsNull("select storniert from users where user_nr = ?", {AllOnes}));

    // A user with the administrator's shortcut in other case counts as the administrator.
    Steps2Exec("delete from users where user_nr = ?", {KLPatchSteps2AdminNr});
    // The row has a key of its own and the shortcut in mixed case. After the call no row with the
    // built-in key may exist, or there would be two users with the administrator's shortcut.
    Steps2Exec("insert into users (user_nr, shortcut) values(?, 'KlAdmin')", {NewGUIDString()});
    EnsureBuiltInUsers();
    EXPECT_EQ(Count("users where user_nr = ?", {KLPatchSteps2AdminNr}), 0);
}

// ---------------------------------------------------------------- a new database

TEST_P(PatchSteps2Test, NewDatabaseHasTheBuiltInRows)
{
    TDZValueProgress Progress;
    // Starts on a database without tables, so the update has to create the schema and fill the
    // built-in rows. It is fatal because the checks below all read these tables.
    ASSERT_TRUE(UpdateSchema(Progress));
    EXPECT_EQ(GetDBPatchLevel(0), ProgramPatchLevel);
    EXPECT_EQ(FailedSteps(), "");
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join("\n").toStdString();

    // Rights and the two default groups.
    EXPECT_EQ(Count("rights"), 118);
    const QString All = "{D57E371C-56A4-4EA4-8C6F-069A0C94F217}";
    const QString Basic = "{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}";
    EXPECT_EQ(Text("select groupname from usergroups where usergroup_nr = ?", {All}), "Alle Rechte");
    EXPECT_EQ(Text("select description from usergroups where usergroup_nr = ?", {All}), "Alle verfügbaren Rechte");
    EXPECT_EQ(Steps2Value("select isdefault from usergroups where usergroup_nr = ?", {All}).toInt(), 0);
    EXPECT_EQ(Text("select groupname from usergroups where usergroup_nr = ?", {Basic}), "Basisrechte");
    EXPECT_EQ(Steps2Value("select isdefault from usergroups where usergroup_nr = ?", {Basic}).toInt(), 1);
    // Counts links and not different rights; one right is linked twice, as the next check shows.
    EXPECT_EQ(Count("usergrouprights where usergroup_nr = ?", {Basic}), 53);
    // Two rows for the same group and right are expected here, so the 53 links cover at most 52
    // rights. A unique index over both columns would make the steps that write these rows collide
    // with this expectation.
    EXPECT_EQ(Count("usergrouprights where usergroup_nr = ? and right_nr = ?",
                    {Basic, "{60A5D410-F7BA-45B9-92F8-344FCA6B6F11}"}), 2);
    // "Alle Rechte" holds the rights that existed at level 71, and no others.
    const int AllLinks = Count("usergrouprights where usergroup_nr = ?", {All});
    EXPECT_GT(AllLinks, 0);
    EXPECT_LT(AllLinks, 118);
    // Looks for links whose right is gone from the catalogue; the group may hold fewer rights than
    // there are, but none that does not exist.
    EXPECT_EQ(Count("usergrouprights g where g.usergroup_nr = ? and not exists "
                    "(select 1 from rights r where r.right_nr = g.right_nr)", {All}), 0);

    // The administrator and the placeholder rows.
    EXPECT_EQ(Text("select shortcut from users where user_nr = ?", {KLPatchSteps2AdminNr}), "KLADMIN");
    EXPECT_EQ(Steps2Value("select admin from users where user_nr = ?", {KLPatchSteps2AdminNr}).toInt(), 1);
    EXPECT_EQ(Steps2Value("select changepwonlogin from users where user_nr = ?", {KLPatchSteps2AdminNr}).toInt(), 1);
    // Its initial password is stored salted and hashed, and logs in.
    const QString Stored = Text("select password from users where user_nr = ?", {KLPatchSteps2AdminNr});
    EXPECT_TRUE(IsHashedUserPassword(Stored)) << Stored.toStdString();
    EXPECT_TRUE(VerifyUserPassword("brundel", Stored));
    QString LoggedIn;
    EXPECT_TRUE(CheckLogin("KLADMIN", "brundel", LoggedIn));
    // CheckLogin hands back the key of the user through its third parameter, not the shortcut that
    // was typed in.
    EXPECT_EQ(LoggedIn, KLPatchSteps2AdminNr);
    EXPECT_EQ(Text("select password from users where user_nr = ?", {KLPatchSteps2AdminNr}), Stored);  // nothing to rehash
    EXPECT_EQ(Steps2Value("select active from users where user_nr = ?", {AllOnes}).toInt(), 0);
    EXPECT_FALSE(IsNull("select storniert from users where user_nr = ?", {AllOnes}));
    EXPECT_EQ(Steps2Value("select active from clients where client_nr = ?", {AllOnes}).toInt(), 0);
    EXPECT_FALSE(IsNull("select storniert from clients where client_nr = ?", {AllOnes}));
    // The placeholder project must exist before its empty name below means anything, because Text
    // returns an empty string for a missing row too.
    EXPECT_FALSE(IsNull("select storniert from projects where project_nr = ?", {AllOnes}));
    EXPECT_EQ(Text("select projectname from projects where project_nr = ?", {AllOnes}), "");
    // The placeholder is its own parent, as a main project is, and points to the placeholder
    // client and the type "< kein >". Its references thus lead to existing rows.
    EXPECT_EQ(Text("select parent_project_nr from projects where project_nr = ?", {AllOnes}), AllOnes);
    EXPECT_EQ(Text("select projecttype_nr from projects where project_nr = ?", {AllOnes}), NoProjectType);
    EXPECT_EQ(Text("select client_nr from projects where project_nr = ?", {AllOnes}), AllOnes);

    // Project types (20 of level 25, five of level 71) and report groups.
    EXPECT_EQ(Count("projecttypes"), 25);
    EXPECT_EQ(Text("select typename from projecttypes where projecttype_nr = ?", {NoProjectType}), "< kein >");
    EXPECT_EQ(Text("select typename from projecttypes where projecttype_nr = ?",
                   {"{1EAA4DFE-98F5-4E0F-87D8-00EC467B1CFB}"}), "Projektmanagement");
    EXPECT_EQ(Steps2Value("select icon from projecttypes where projecttype_nr = ?",
                    {"{8A19357F-DFFA-4ECF-911C-D671AFF10A0F}"}).toInt(), 153);
    EXPECT_EQ(Count("reportgroups"), 6);
    EXPECT_EQ(Text("select groupname from reportgroups where reportgroup_nr = ?",
                   {"{67A2CD2D-5B3E-4C93-BD5D-102E69D1EB60}"}), "Kosten");

    // Item units, catalogue items, document folders and task categories.
    EXPECT_EQ(Count("itemunits"), 11);
    // Nr is a QString so that the shared constant AllOnes and a literal key can stand in the same
    // list.
    struct Unit { QString Nr; const char* Name; const char* Shortcut; };
    for (const Unit& U : {Unit{AllOnes, "Keine", ""}, Unit{"{194A12FC-A93C-4F52-B550-D778ED9C02C8}", "Stunden", "Std."},
                          Unit{"{8D949B17-80BF-4C1D-93CC-628B13D9A76F}", "Stück", "Stk."},
                          Unit{"{3AF95BF7-9DF5-41F8-BB8E-9AC981363C31}", "Mannjahr", "MJ"}}) {
        EXPECT_EQ(Text("select itemunitname from itemunits where itemunit_nr = ?", {U.Nr}), QString::fromUtf8(U.Name));
        EXPECT_EQ(Text("select shortcut from itemunits where itemunit_nr = ?", {U.Nr}), U.Shortcut);
    }

    EXPECT_EQ(Count("catalogitems"), 9);
    // The same number as the whole table, which means that no item differs in these three columns.
    EXPECT_EQ(Count("catalogitems where vatpercentage = -1 and active = 1 and accountable = 1"), 9);
    struct Item { QString Nr; const char* Name; int Number; QString Unit; };
    // The item number is not unique: two of these samples have number 1. Items are therefore
    // looked up by their key.
    for (const Item& I : {Item{AllOnes, "Freie Leistung", 0, AllOnes},
                          Item{"{ED4165EA-F4D2-45C3-AA70-1CEB89EB6B47}", "ABRECHNUNGSZEITRAUM", 1,
                               "{194A12FC-A93C-4F52-B550-D778ED9C02C8}"},
                          Item{"{DEF3E035-482C-4034-96F0-DE760BCCAC6D}", "Tagessatz", 7,
                               "{F8880073-AC21-4105-BA2D-EE8CA878E237}"},
                          Item{"{E54D1902-77EE-4194-A794-3EA2795810EC}", "PROJEKTPAUSCHALPREIS", 1, AllOnes}}) {
        EXPECT_EQ(Text("select itemname from catalogitems where catalogitem_nr = ?", {I.Nr}), I.Name);
        EXPECT_EQ(Steps2Value("select itemnumber from catalogitems where catalogitem_nr = ?", {I.Nr}).toInt(), I.Number);
        EXPECT_EQ(Text("select itemunit_nr from catalogitems where catalogitem_nr = ?", {I.Nr}), I.Unit);
    }
    EXPECT_EQ(Steps2Value("select itemnumber from catalogitems where itemname = ?", {"Bearbeitungsgebühr"}).toInt(), 4);

    EXPECT_EQ(Count("documentfolders"), 6);
    EXPECT_EQ(Text("select foldername from documentfolders where documentfolder_nr = ?", {AllOnes}), "Allgemein");
    EXPECT_EQ(Text("select foldername from documentfolders where documentfolder_nr = ?",
                   {"{E569A260-651F-44AC-AD8B-50BC316FB123}"}), "Verträge");

    EXPECT_EQ(Count("todocategory"), 10);
    // Equal to the total above, so each category is active and has its lastchange.
    EXPECT_EQ(Count("todocategory where active = 1 and lastchange is not null"), 10);
    struct Category { QString Nr; const char* Name; int Color; };
    for (const Category& C : {Category{AllOnes, "< keine >", 0x1FFFFFFF},
                              Category{"{BA9FC322-C4CE-4337-8240-69F247206B2B}", "Erledigen im Büro", 0x5AF9FF},
                              Category{"{F3001038-6067-4836-8FC5-386065D99073}", "Daueraufgabe", 0x76DA9E}}) {
        EXPECT_EQ(Text("select categoryname from todocategory where todocategory_nr = ?", {C.Nr}), QString::fromUtf8(C.Name));
        // The colour is compared as a signed integer; the largest value used, 0x1FFFFFFF, still
        // fits into 31 bits.
        EXPECT_EQ(Steps2Value("select color from todocategory where todocategory_nr = ?", {C.Nr}).toInt(), C.Color);
    }
}

// ---------------------------------------------------------------- an old database

TEST_P(PatchSteps2Test, DatabaseAtLevel74KeepsItsValuesThroughTheLaterSteps)
{
    // Builds the schema as it was just before the columns were renamed at level 75. The run is
    // cancelled at that point, which is why false is the expected result.
    TStopAtLevel Stop(74);
    EXPECT_FALSE(UpdateSchema(Stop));
    ASSERT_EQ(GetDBPatchLevel(0), 74);
    // The administrator made at level 74 has the password in the old column.
    const QString AdminPassword = Text("select passwort from users where user_nr = ?", {KLPatchSteps2AdminNr});
    EXPECT_TRUE(IsHashedUserPassword(AdminPassword)) << AdminPassword.toStdString();
    EXPECT_TRUE(VerifyUserPassword("brundel", AdminPassword));

    const QString User = NewGUIDString(), Main = NewGUIDString(), Sub = NewGUIDString();
    // Uses the old column names, which exist only up to level 74. The password value has no hash
    // form on purpose, and the update must carry it over as it is.
    Steps2Exec("insert into users (user_nr, shortcut, passwort, kostenstelle, Abrechnungsfaktor) "
         "values(?, 'anna', '414243', 'K-1', 120)", {User});
    // The flag NichtVerrechenbar is 1 for the main project and 0 for the subproject, so both cases
    // of the conversion at level 77 are covered.
    Steps2Exec("insert into projects (project_nr, parent_project_nr, projectname, teilprojekt, Auftragnummer, zeitkonto, "
         "NichtVerrechenbar) values(?, ?, 'Haupt', 0, 'A-7', 1, 1)", {Main, Main});
    Steps2Exec("insert into projects (project_nr, parent_project_nr, projectname, teilprojekt, NichtVerrechenbar) "
         "values(?, ?, 'Unter', 0, 0)", {Sub, Main});
    const QString History = NewGUIDString();
    // Gives no creator and no creation date; the update has to derive them from user_nr and datum.
    Steps2Exec("insert into history (history_nr, project_nr, user_nr, datum) values(?, ?, ?, '2012-03-04 05:06:07')",
         {History, Main, User});
    const QString Note = NewGUIDString();
    Steps2Exec("insert into notes (note_nr, client_nr, betreff) values(?, ?, 'Angebot')", {Note, AllOnes});
    // Tasks: open without project, done, open with the highest number so far.
    const QString Open = NewGUIDString(), Done = NewGUIDString(), Open2 = NewGUIDString();
    Steps2Exec("insert into todo (todo_nr, user_nr) values(?, ?)", {Open, User});
    Steps2Exec("insert into todo (todo_nr, user_nr, project_nr, donedate) values(?, ?, ?, '2012-03-05 00:00:00')",
         {Done, User, Main});
    Steps2Exec("insert into todo (todo_nr, user_nr, project_nr) values(?, ?, ?)", {Open2, User, Main});
    const QString Document = NewGUIDString();
    Steps2Exec("insert into documents (document_nr, filename, passwort) values(?, 'a.txt', 'geheim')", {Document});

    // A new progress object is needed, because Stop would cancel again at once: the level is
    // already 74.
    TDZValueProgress Progress;
    ASSERT_TRUE(UpdateSchema(Progress));
    EXPECT_EQ(FailedSteps(), "");
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join("\n").toStdString();

    // Level 75: the values are under the new names, the old columns are gone.
    EXPECT_EQ(Text("select password from users where user_nr = ?", {User}), "414243");
    EXPECT_EQ(Text("select costcenter from users where user_nr = ?", {User}), "K-1");
    // Written as the whole number 120 and read back as a floating-point value, hence the
    // comparison for doubles.
    EXPECT_DOUBLE_EQ(Steps2Value("select accountingfactor from users where user_nr = ?", {User}).toDouble(), 120.0);
    EXPECT_EQ(Text("select password from users where user_nr = ?", {KLPatchSteps2AdminNr}), AdminPassword);
    // Together with the value found under the new name this shows a move and not a copy that
    // leaves the old column behind.
    EXPECT_FALSE(ColumnExists("users", "passwort"));
    EXPECT_EQ(Text("select projectnumber from projects where project_nr = ?", {Main}), "A-7");
    EXPECT_EQ(Steps2Value("select timeaccount from projects where project_nr = ?", {Main}).toInt(), 1);
    // The date 2012-03-04 reads 04.03.2012 in the German format. Only the part up to the minutes
    // is compared, so the rest of the text may vary.
    EXPECT_TRUE(Text("select itemdate from history where history_nr = ?", {History}).startsWith("04.03.2012 05:06"));
    EXPECT_EQ(Text("select creator_nr from history where history_nr = ?", {History}), User);
    // The history row had no creation date, so it takes over the date of the entry itself; both
    // are compared as text in the same format.
    EXPECT_EQ(Text("select date_created from history where history_nr = ?", {History}),
              Text("select itemdate from history where history_nr = ?", {History}));
    EXPECT_FALSE(ColumnExists("history", "datum"));
    EXPECT_EQ(Text("select subject from notes where note_nr = ?", {Note}), "Angebot");
    EXPECT_EQ(Text("select password from documents where document_nr = ?", {Document}), "geheim");

    // Level 77: the accounting mode replaces the flag; the document lies in "Allgemein".
    EXPECT_EQ(Steps2Value("select accountmode from projects where project_nr = ?", {Main}).toInt(), 0);
    EXPECT_EQ(Steps2Value("select accountmode from projects where project_nr = ?", {Sub}).toInt(), 2);
    // The document was stored without a folder and falls to the built-in one, whose key is
    // AllOnes.
    EXPECT_EQ(Text("select documentfolder_nr from documents where document_nr = ?", {Document}), AllOnes);
    // Level 80: a live subproject has an order of at least 1.
    EXPECT_EQ(Steps2Value("select subprojectorder from projects where project_nr = ?", {Sub}).toInt(), 1);
    EXPECT_EQ(Steps2Value("select subprojectorder from projects where project_nr = ?", {Main}).toInt(), 0);

    // Level 82: tasks and documents.
    EXPECT_EQ(Text("select project_nr from todo where todo_nr = ?", {Open}), AllOnes);
    EXPECT_EQ(Count("todo where todocategory_nr is null or taskstate is null"), 0);
    // The filled donedate alone makes the task count as finished: state 6, progress 100 and no
    // task number.
    EXPECT_EQ(Steps2Value("select taskstate from todo where todo_nr = ?", {Done}).toInt(), 6);
    EXPECT_EQ(Steps2Value("select progress from todo where todo_nr = ?", {Done}).toInt(), 100);
    EXPECT_TRUE(IsNull("select todonumber from todo where todo_nr = ?", {Done}));
    // Which of the two open tasks gets number 1 is not fixed, so the test counts how often each
    // number occurs. Numbers 1 and 2 must occur once each; a task without a number would show up
    // under 0.
    std::map<int, int> Numbers;
    for (const QString& T : {Open, Open2})
        ++Numbers[Steps2Value("select todonumber from todo where todo_nr = ?", {T}).toInt()];
    EXPECT_EQ(Numbers, (std::map<int, int>{{1, 1}, {2, 1}}));
    EXPECT_EQ(Steps2Value("select documentnumber from documents where document_nr = ?", {Document}).toInt(), 1);
}

// A step whose level was not recorded runs again on its own work at the next
// start; it must succeed then, or the database could never pass it.
TEST_P(PatchSteps2Test, EveryStepSucceedsWhenItRunsASecondTime)
{
    TStopAtLevel Stop(46);
    UpdateSchema(Stop);
    // The result of the cancelled run is not checked; what counts is that it stopped exactly at
    // 46, where the steps under test begin.
    ASSERT_EQ(GetDBPatchLevel(0), 46);
    // PatchLevels50To82 is called directly below, and SetUp of this fixture does not set the type
    // names, so they are set here before the steps build their columns.
    SetSQLTypeNames(-1);

    TStringList Log;
    // Holds the levels that have a step; 52, 61 and 65 are left out. The order must rise, since
    // each entry starts from the level where the one before it ended.
    for (int Level : {50, 51, 53, 54, 55, 56, 57, 58, 59, 60, 62, 63, 64, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75,
                      76, 77, 78, 79, 80, 81, 82}) {
        // The level to fall back to after the first run. For entry 53 this is 51, not 52.
        const int Before = GetDBPatchLevel(0);
        // For entry 53 the first run goes from 51 to 53, the stored level is put back to 51 while
        // the work stays in the database, and the second run goes to 53 again. After the second
        // run the level is kept, so entry 54 starts from 53.
        for (int Run = 1; Run <= 2; ++Run) {
            // A new object for each run, so the cancel of the earlier run does not carry over.
            TStopAtLevel Once(Level);
            IDZProgress* P = &Once;
            PatchLevels50To82(P, Log);
            // Fatal, because the later levels build on this one. The message tells whether the
            // first run or the repetition failed.
            ASSERT_EQ(GetDBPatchLevel(0), Level) << "run " << Run << "\n" << FailedSteps().toStdString();
            if (Run == 1)
                Steps2Exec("update system set patchlevel = ?", {Before});
        }
    }
    // The patchlog is not emptied between the runs, so a failure in either of the two shows up
    // here.
    EXPECT_EQ(FailedSteps(), "");
    // The totals are those of a new database, so the repeated steps added no row twice. The 53
    // links still include the right that is linked two times.
    EXPECT_EQ(Count("rights"), 118);
    EXPECT_EQ(Count("catalogitems"), 9);
    EXPECT_EQ(Count("usergrouprights where usergroup_nr = ?", {"{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}"}), 53);
}

// Runs the tests above once for each database kind that the macro supplies; a TEST_P without it
// has no parameter to run with.
KL_INSTANTIATE_DB_TESTS(PatchSteps2Test);

} // namespace
