// The users page's commands to running programs, the table export and the
// project import from CSV files.

#include "AdminFixture.h"
#include "support/WindowTexts.h"

#include "admin/FormExport.h"
#include "admin/FormImportProjectsCSV.h"
#include "admin/KLAdminMaintenance.h"
#include "admin/KLUpdate.h"
#include "base/dzDateTime.h"
#include "base/dzNumbers.h"
#include "base/dzSettings.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsMessaging.h"
#include "reports/KLUpdatePackage.h"
#include "rtl/SysUtils.h"
#include "support/LocalHttpsServer.h"
#include "support/UpdatePackages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QFileDevice>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace kl;
using namespace kl::test;

namespace {

// Drives the administrator's window and its dialogs the way a user would, then reads the outcome
// back from the database, the files written or the messages recorded. The fixtures have a patched
// database ready and replace the outside: Answers replies to questions and forms, hooks take the
// place of file dialogs, and a local HTTPS server delivers update packages. UpdatesStartTest
// extends UpdatesPageTest, so its SetUp works on a window that is already open. Global switches,
// hooks and stored settings outlast a test, which is why several are put back at its end. The
// first test needs no database.
const bool AdminUsersAndFilesHomeSet = (AdminHome(), true);

} // namespace

TEST(AdminUpdateBlock, ParameterAndEndInstant)
{
    const TDateTime Today = EncodeDate(2026, 3, 14);
    struct Case {
        const char* From;
        const char* Till;
        const char* Parameter;
        TDateTime ValidTill;
    };
    // The parameter drops leading zeros and the seconds: 08:05:00 becomes 8-5. An end earlier than
    // the start belongs to the following day, so 23:00 to 01:00 ends at Today + 1 + 1/24; with
    // equal times the end stays on the same day.
    const Case Cases[] = {
        {"22:30:00", "23:30:00", "22-30;23-30", Today + EncodeTime(23, 30, 0, 0)},
        {"23:00:00", "01:00:00", "23-0;1-0", Today + 1 + EncodeTime(1, 0, 0, 0)},
        {"08:05:00", "08:05:00", "8-5;8-5", Today + EncodeTime(8, 5, 0, 0)},
    };
    for (const Case& C : Cases) {
        TUpdateBlock B;
        ASSERT_TRUE(UpdateBlockFor(C.From, C.Till, Today, B)) << C.From;
        EXPECT_EQ(B.Parameter, C.Parameter);
        // 1e-9 of a day is under a tenth of a millisecond, enough to absorb floating-point
        // rounding and nothing more.
        EXPECT_NEAR(B.ValidTill, C.ValidTill, 1e-9) << C.From;
    }
    TUpdateBlock B;
    // A start that can't be read as a time must be refused through the return value, which a
    // caller has to test before using B.
    EXPECT_FALSE(UpdateBlockFor("abends", "23:30:00", Today, B));
}

namespace {

// Three users cover the cases: O'Brien and 50%ig are logged in, Weg is not, and the first two
// names hold characters that are special in SQL. MessagingActive is a global switch, so SetUp
// turns it on and TearDown turns it off again.
class UsersPageTest : public PatchedDatabaseTest {
protected:
    void SetUp() override
    {
        PatchedDatabaseTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        WriteIniFor(Db());
        Conn->Execute("delete from messaging");
        // By shortcut, because the keys are made anew for each test and wouldn't find rows that an
        // earlier one left.
        Conn->Execute("delete from users where shortcut in ('OBRIEN', 'PROZENT', 'WEG')");
        // In goes into the text as 1 or 0, while the names are bound as parameters; a quote pasted
        // from O'Brien would end the literal.
        for (auto [Nr, Short, Last, In] : {std::tuple{OBrien, "OBRIEN", "O'Brien", 1}, std::tuple{Percent, "PROZENT", "50%ig", 1},
                                           std::tuple{Away, "WEG", "Weg", 0}})
            Conn->Execute(QString("insert into users (user_nr, shortcut, firstname, lastname, active, admin, isloggedin) "
                                  "values (?, ?, 'Vor', ?, 1, 0, %1)").arg(In),
                          {Nr, Short, Last});
        MessagingActive = true;
        LogInAsAdministrator(Answers);
        Window = StartWindow();
        Window->btnToolbarUsers->click();
    }
    void TearDown() override
    {
        Window.reset();
        MessagingActive = false;
        PatchedDatabaseTest::TearDown();
    }
    int Messages(int Command)
    {
        return OpenSQLFieldValue(QString("select count(*) as anzahl from messaging where command = %1").arg(Command), "anzahl", 0,
                                 false, Conn.get()).toInt();
    }
    QStringList Listed()
    {
        QStringList L;
        for (const TAdminUserRow* R : Window->ListedUsers())
            L << R->Lastname;
        return L;
    }
    const QString OBrien = NewGUIDString();
    const QString Percent = NewGUIDString();
    const QString Away = NewGUIDString();
    AdminAnswers Answers;
    std::unique_ptr<TfrmMainAdmin> Window;
};

} // namespace

TEST_P(UsersPageTest, TheNameSearchIsLiteralAndDecidesWhoGetsTheCommands)
{
    ASSERT_TRUE(Listed().contains("O'Brien"));
    // Its search labels read without a raw "&".
    const QStringList Faults = WindowTextFaults(Window->gbUsers);
    EXPECT_TRUE(Faults.isEmpty()) << Faults.join(u'\n').toStdString();
    // A quote would break unescaped SQL and % is a wildcard in LIKE. Each list must hold just one
    // name, so both characters have to be found as typed.
    for (auto [Text, Expected] : {std::pair{"O'B", "O'Brien"}, std::pair{"50%", "50%ig"}}) {
        Window->edUserSearch->setText(Text);
        Window->btnUserSearch->click();
        EXPECT_EQ(Listed(), QStringList{Expected}) << Text;
    }
    // "Alle Benutzer" reaches the listed users who are logged in.
    Window->miTerminateAll->trigger();
    // The list still shows the last search, "50%", so O'Brien gets nothing although he is logged
    // in; one row, addressed to 50%ig, is expected.
    EXPECT_EQ(Messages(klmcTerminate), 1);
    EXPECT_EQ(OpenSQLFieldValue("select user_nr from messaging where command = 1", "user_nr", QString(), false, Conn.get()).toString(),
              Percent);

    Window->edUserSearch->clear();
    Window->btnUserSearch->click();
    // The update block goes to every listed user, logged in or not.
    int Asked = 0;
    // The input box comes up twice, for the start and then for the end; Asked tells the two apart,
    // giving 22:30 first and 23:30 after that.
    Answers.Form = [&](QDialog& F) {
        F.findChild<QLineEdit*>("edValue")->setText(Asked++ == 0 ? "22:30:00" : "23:30:00");
        return int(mrOk);
    };
    Window->miInstallUpdate->trigger();
    EXPECT_EQ(Messages(klmcInstallUpdate), int(Window->ListedUsers().size()));
    EXPECT_EQ(OpenSQLFieldValue("select parameter from messaging where command = 6 and user_nr = ?", "parameter", QString(), false,
                                Conn.get(), {Away}).toString(),
              "22-30;23-30");

    // Messaging switched off writes nothing.
    Conn->Execute("delete from messaging");
    MessagingActive = false;
    Window->miLogoutAll->trigger();
    Window->miTerminateAll->trigger();
    EXPECT_EQ(Messages(klmcLogout) + Messages(klmcTerminate), 0);
}

TEST_P(UsersPageTest, LoggingOutNeedsTheLoginDialogMode)
{
    Conn->Execute("update system set usepassword = 0");
    Window->UpdateUsersPopup();
    EXPECT_FALSE(Window->miLogoutMenu->isEnabled());
    Conn->Execute("update system set usepassword = 1");
    // The logged-in O'Brien: his own items carry his name.
    for (int I = 0; I < Window->grdUsers->topLevelItemCount(); ++I)
        if (Window->grdUsers->topLevelItem(I)->data(0, Qt::UserRole).toString() == OBrien)
            Window->grdUsers->setCurrentItem(Window->grdUsers->topLevelItem(I));
    // Needed again after the row was chosen, as the personal items follow the current user as well
    // as the stored mode.
    Window->UpdateUsersPopup();
    EXPECT_TRUE(Window->miLogoutMenu->isEnabled());
    EXPECT_TRUE(Window->miLogoutUser->isEnabled());
    EXPECT_EQ(Window->miLogoutUser->text(), "Vor O'Brien");
    Window->miLogoutUser->trigger();
    EXPECT_EQ(Messages(klmcLogout), 1);
    EXPECT_TRUE(Answers.Said("Befehl \"klmcLogout\" wurde gesendet."));
    Conn->Execute("update system set usepassword = 0");
}

KL_INSTANTIATE_DB_TESTS(UsersPageTest);

namespace {

class ExportImportTest : public PatchedDatabaseTest {
protected:
    void SetUp() override
    {
        PatchedDatabaseTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        WriteIniFor(Db());
        // Two conditions because an imported row can lack a number: "Imp Ohne" is found by its
        // name alone.
        Conn->Execute("delete from projects where projectnumber like 'IMP-%' or projectname like 'Imp %'");
    }
    int Count(const QString& SQL, const QVariantList& Params = {})
    {
        return OpenSQLFieldValue(SQL, "anzahl", 0, false, Conn.get(), Params).toInt();
    }
    QString File(const QString& Name, const QByteArray& Bytes)
    {
        const QString F = Dir.filePath(Name);
        WriteBytes(F, Bytes);
        return F;
    }
    // The import dialog on File, the five fields mapped to Mapping, run with
    // every question answered Yes.
    std::unique_ptr<TfrmImportProjectsCSV> Import(const QString& FileName, std::array<int, 5> Mapping, bool Header = true)
    {
        // The dialog takes its file, header switch, delimiter, filter text and field mapping from
        // stored settings, so these are written before it is made. Mapping[I] is the zero-based
        // column for field I: {0, 1, -1, -1, -1} takes the number from the first column, the name
        // from the second and leaves three fields without one.
        WriteRegistryValue("ImportProjects", "Filename", FileName);
        WriteRegistryValue("ImportProjects", "FieldnamesIncluded", Header);
        WriteRegistryValue("ImportProjects", "Delimiter", 0);
        WriteRegistryValue("ImportProjects", "FilterText", QString());
        for (int I = 0; I < 5; ++I)
            WriteRegistryValue("ImportProjects", QString("Field%1").arg(I), Mapping[I]);
        auto F = std::make_unique<TfrmImportProjectsCSV>();
        // Called by hand because nothing shows the dialog here. By the time Import returns, the
        // preview has been made and a fault in the file has been reported.
        F->FormShow();
        return F;
    }
    QTemporaryDir Dir;
    AdminAnswers Answers;
};

} // namespace

TEST_P(ExportImportTest, ExportCountsRemembersAndWritesForTheOwnerOnly)
{
    const QString Target = Dir.filePath("export.xml");
    // Takes the place of the save dialog and hands back Target. It refers to a local variable, so
    // it has to be cleared before the test ends.
    XMLFileDialogHook = [&](bool, const QString&, const QString&, const QString&, const QString&, QString& FileName) {
        FileName = Target;
        return true;
    };
    {
        TfrmExport F;
        F.StartupTimerTimer();
        ASSERT_EQ(F.lv->topLevelItemCount(), 14);
        QTreeWidgetItem* Rights = F.lv->topLevelItem(9);
        EXPECT_EQ(Rights->text(0), "Rechte");
        EXPECT_EQ(Rights->text(1), QString::number(Count("select count(*) as anzahl from rights")));
        EXPECT_EQ(Rights->text(2), "0");
        for (int I = 0; I < 14; ++I)
            F.lv->topLevelItem(I)->setCheckState(0, Qt::Unchecked);
        EXPECT_FALSE(F.btnOk->isEnabled());
        F.lv->topLevelItem(0)->setCheckState(0, Qt::Checked);
        F.lv->topLevelItem(9)->setCheckState(0, Qt::Checked);
        EXPECT_TRUE(F.btnOk->isEnabled());
        // Two ticked groups, 0 and 9, become eight table names joined by semicolons: a group can
        // stand for several tables.
        EXPECT_EQ(F.CheckedTables(), "projecttypes;_system;_patchlog;rights;userrights;_usergrouprights;syncclients;_syncruns");
        F.btnOkClick();
    }
    ASSERT_TRUE(QFileInfo::exists(Target));
    // The mask keeps the read and write bits of group and others, and none of them may be set; the
    // owner's own bits aren't looked at.
    EXPECT_EQ(QFile::permissions(Target) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                            | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    EXPECT_TRUE(ReadBytes(Target).contains("projecttype"));
    // The next opening offers the same groups and file.
    TfrmExport Again;
    Again.StartupTimerTimer();
    // Group 0 was left ticked and group 1 not, so looking at one of each shows that the choice
    // itself was stored, not merely a default of all or none.
    EXPECT_EQ(Again.lv->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(Again.lv->topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(ReadRegistryValue("General", "Exportpath", QString()).toString(), Target);
    XMLFileDialogHook = nullptr;
}

TEST_P(ExportImportTest, ProjectFilesAsTheyCome)
{
    // Its number comes up in the file below, to show that a row marked deleted isn't taken for a
    // match.
    const QString Deleted = NewGUIDString();
    Conn->Execute("insert into projects (project_nr, projectname, projectnumber, storniert) values (?, 'Alt', 'IMP-9', ?)",
                  {Deleted, QDateTime::currentDateTimeUtc()});
    // Header only, single column: nothing to import.
    EXPECT_FALSE(Import(File("h.csv", "Nr;Name\r\n"), {0, 1, -1, -1, -1})->btnOk->isEnabled());
    EXPECT_FALSE(Import(File("s.csv", "Name\r\nImp A\r\n"), {-1, 0, -1, -1, -1})->btnOk->isEnabled());

    // Five records on six lines after the header, as the second has a line break inside quotes;
    // there "" is one quote and ; is plain text. IMP-1 is new, then changed by the second record;
    // IMP-9 is new since its namesake is deleted; the one without a number is new; IMP-2 has no
    // name and is passed over. That makes 3 new and 1 changed.
    const QByteArray Text = "Nr;Name;Kommentar;Beginn;Ende\r\n"
                            "IMP-1;Imp Eins;erste\\rZeile;01.02.2026;keins\r\n"
                            "IMP-1;\"Imp; Zwei\";\"mit \"\"Zitat\"\"\nund Umbruch\";nie;\r\n"
                            "IMP-9;Imp Neu;;;\r\n"
                            ";Imp Ohne;;;\r\n"
                            "IMP-2;;ohne Namen;;\r\n";
    auto F = Import(File("p.csv", Text), {0, 1, 2, 3, 4});
    EXPECT_EQ(F->lbRecordcount->text(), "Datensätze: 5");
    ASSERT_TRUE(F->btnOk->isEnabled());
    F->btnOkClick();
    EXPECT_EQ(F->NewCount, 3);
    EXPECT_EQ(F->ChangedCount, 1);
    EXPECT_TRUE(Answers.Said("Neu: 3\rGeändert: 1"));
    // The second record found the row made by the first in the same run, so one IMP-1 remains,
    // with the later values.
    EXPECT_EQ(Count("select count(*) as anzahl from projects where projectnumber = 'IMP-1' and storniert is null"), 1);
    const auto Row = OpenSQL("select * from projects where projectnumber = 'IMP-1' and storniert is null", false, Conn.get());
    ASSERT_FALSE(Row->IsEmpty());
    EXPECT_EQ(Row->FieldByName("projectname")->AsString(), "Imp; Zwei");
    EXPECT_EQ(Row->FieldByName("comment")->AsString(), "mit \"Zitat\"\nund Umbruch");
    // "nie" is no date: the start set by the first line is cleared.
    EXPECT_TRUE(Row->FieldByName("startdate")->IsNull());
    // No column gives a client, a parent or an account mode; these are the values the import puts
    // in by itself, the project being its own parent.
    EXPECT_EQ(Row->FieldByName("client_nr")->AsString(), NumberedGUID(1));
    EXPECT_EQ(Row->FieldByName("parent_project_nr")->AsString(), Row->FieldByName("project_nr")->AsString());
    EXPECT_EQ(Row->FieldByName("accountmode")->AsInteger(), 2);
    // The soft-deleted IMP-9 stays as it was; a new one is made.
    EXPECT_EQ(Count("select count(*) as anzahl from projects where projectnumber = 'IMP-9'"), 2);
    EXPECT_EQ(Count("select count(*) as anzahl from projects where project_nr = ? and projectname = 'Alt'", {Deleted}), 1);
    EXPECT_EQ(Count("select count(*) as anzahl from projects where projectname = 'Imp Ohne'"), 1);
}

TEST_P(ExportImportTest, EncodingsFilterAndAMissingColumn)
{
    struct Case {
        const char* Name;
        QByteArray Bytes;
    };
    const QString Umlaut = QString::fromUtf8("Imp Größe");
    QByteArray Utf16("\xFF\xFE", 2);
    const QString Source = "Nr;Name\r\nIMP-U;" + Umlaut + "\r\n";
    Utf16 += QByteArray(reinterpret_cast<const char*>(Source.utf16()), Source.size() * 2);
    // The same text in three encodings. In the last, F6 is ö and DF is ß; the literal is split
    // before the e, as \xDFe would be read as one longer hex escape.
    const Case Cases[] = {
        {"utf8.csv", ("Nr;Name\r\nIMP-U;" + Umlaut + "\r\n").toUtf8()},
        {"utf16.csv", Utf16},
        {"cp1252.csv", QByteArray("Nr;Name\r\nIMP-U;Imp Gr\xF6\xDF" "e\r\n")},
    };
    for (const Case& C : Cases) {
        // Without this the second and third file would meet the row of the one before, and its
        // right name could hide a failed import.
        Conn->Execute("delete from projects where projectnumber = 'IMP-U'");
        auto F = Import(File(C.Name, C.Bytes), {0, 1, -1, -1, -1});
        F->btnOkClick();
        EXPECT_EQ(OpenSQLFieldValue("select projectname from projects where projectnumber = 'IMP-U'", "projectname", QString(), false,
                                    Conn.get()).toString(),
                  Umlaut)
            << C.Name;
    }

    // The filter takes the lines whose column equals the text, in any case;
    // a mapping to a column the file lacks imports empty values.
    WriteRegistryValue("ImportProjects", "Filtername", 2);
    auto F = Import(File("f.csv", "Nr;Name;Art\r\nIMP-F1;Imp F1;intern\r\nIMP-F2;Imp F2;extern\r\n"), {0, 1, 7, -1, -1});
    F->edFilterText->setText("INTERN");
    F->cbFilterField->setCurrentIndex(2);
    // Applies the filter by a direct call; INTERN then matches intern in the first record, leaving
    // 1 of 2, and OK imports that one.
    F->edFilterTextButtonClick();
    EXPECT_EQ(F->lbRecordcount->text(), "Datensätze: 1 / 2");
    EXPECT_EQ(F->lvFields->topLevelItem(2)->text(1), QString());
    F->btnOkClick();
    EXPECT_EQ(Count("select count(*) as anzahl from projects where projectnumber like 'IMP-F%'"), 1);
    // Either null or an empty text counts as no comment. In SQL, and binds tighter than or, so the
    // number is repeated on both sides.
    EXPECT_EQ(Count("select count(*) as anzahl from projects where projectnumber = 'IMP-F1' and comment is null or "
                    "projectnumber = 'IMP-F1' and comment = ''"),
              1);
    WriteRegistryValue("ImportProjects", "Filtername", -1);
}

TEST_P(ExportImportTest, AFaultyFirstDataLineNamesItsColumnInThePreviewsError)
{
    Answers.Messages.clear();
    auto F = Import(File("q.csv", "Nr;Name\r\nIMP-Q;Imp \"Q\r\n"), {0, 1, -1, -1, -1});
    ASSERT_EQ(Answers.Messages.size(), 1u);
    EXPECT_EQ(Answers.Messages[0].Instruction, "Fehler beim Datenimport");
    // The quote stands in the middle of an unquoted field, Imp "Q, the second of two columns,
    // hence 2/2; the line itself follows so that it can be found in the file.
    EXPECT_EQ(Answers.Messages[0].Content, "Fehler: Anführungszeichen innerhalb eines Feldes\r\rIn Spalte 2/2\r\rIMP-Q;Imp \"Q");
}

KL_INSTANTIATE_DB_TESTS(ExportImportTest);

// Registered after the macro above and still run for each database kind, since gtest puts
// instantiations together when it starts. The fixture doesn't log in by itself, which gives the
// first half its case.
TEST_P(ExportImportTest, TheImportPageOpensItsWindowsForTheAdministratorOnly)
{
    auto Window = StartWindow();
    // Without a login nothing opens.
    Window->btnClientsCSV->click();
    Window->btnProjectsCSV->click();
    EXPECT_FALSE(Answers.FormsShown.contains("frmImportCSV"));
    EXPECT_FALSE(Answers.FormsShown.contains("frmImportProjectsCSV"));
    LogInAsAdministrator(Answers);
    Window->btnClientsCSV->click();
    Window->btnProjectsCSV->click();
    Window->btnXMLExport->click();
    EXPECT_TRUE(Answers.FormsShown.contains("frmImportCSV"));
    EXPECT_TRUE(Answers.FormsShown.contains("frmImportProjectsCSV"));
    EXPECT_TRUE(Answers.FormsShown.contains("frmExport"));
    Window->btnClientsOutlook->click();
    EXPECT_TRUE(Answers.Said("Outlook ist nicht installiert."));
}

namespace {

class UpdatesPageTest : public PatchedDatabaseTest {
protected:
    void SetUp() override
    {
        PatchedDatabaseTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        WriteIniFor(Db());
        // Emptied first because an active row from elsewhere would show the banner and keep "Neu"
        // from opening its dialog.
        Conn->Execute("delete from updatelog");
        LogInAsAdministrator(Answers);
        Window = StartWindow();
    }
    void TearDown() override
    {
        Window.reset();
        PatchedDatabaseTest::TearDown();
    }
    // Adds an update row whose window is given in hours from now, negative for the past: Row(1,
    // -1, 1, false) is active from an hour ago to an hour ahead. Dates count days, hence / 24.
    // They are written in the syntax of the connected database, while the key and Active are
    // bound.
    QString Row(int Active, double StartHours, double EndHours, bool Finished)
    {
        const QString Nr = NewGUIDString();
        const TDateTime N = Now();
        Conn->Execute(QString("insert into updatelog (updatelog_nr, username, date_created, date_start, date_end, date_finished, "
                              "active, nologin, internetupdate, updatemode, command) values (?, 'admin', %1, %2, %3, %4, ?, 1, 1, 0, 7)")
                          .arg(SQLDateTimeFor(Conn.get(), N - 1), SQLDateTimeFor(Conn.get(), N + StartHours / 24),
                               SQLDateTimeFor(Conn.get(), N + EndHours / 24),
                               Finished ? SQLDateTimeFor(Conn.get(), N) : QString("NULL")),
                      {Nr, Active});
        return Nr;
    }
    // Looks the row up by its key and gives null if it isn't listed. Asking anew after each
    // command avoids holding an item that a refilled list has deleted.
    QTreeWidgetItem* Item(const QString& Nr)
    {
        for (int I = 0; I < Window->grdUpdates->topLevelItemCount(); ++I)
            if (Window->grdUpdates->topLevelItem(I)->data(0, Qt::UserRole).toString() == Nr)
                return Window->grdUpdates->topLevelItem(I);
        return nullptr;
    }
    int Count(const QString& SQL)
    {
        return OpenSQLFieldValue(SQL, "anzahl", 0, false, Conn.get()).toInt();
    }
    AdminAnswers Answers;
    std::unique_ptr<TfrmMainAdmin> Window;
};

} // namespace

TEST_P(UpdatesPageTest, RowsBannerAndTheToolBar)
{
    // One row for each state: planned for one to two hours from now, running, and finished after a
    // window in the past.
    const QString Planned = Row(0, 1, 2, false);
    const QString Running = Row(1, -1, 1, false);
    const QString Done = Row(0, -5, -4, true);
    Window->btnToolbarUpdate->click();
    ASSERT_TRUE(Item(Running) && Item(Planned) && Item(Done));
    EXPECT_TRUE(Item(Running)->font(2).bold());
    EXPECT_EQ(Item(Planned)->foreground(2).color(), QColor(0x80, 0, 0));
    EXPECT_FALSE(Item(Done)->font(2).bold());
    // The active window lies around now: the banner shows, inside the window only.
    EXPECT_TRUE(Window->lbUpdateBanner->isVisibleTo(Window.get()));
    EXPECT_TRUE(Window->lbUpdateBanner->text().startsWith("Updatevorgang eingeplant ("));
    EXPECT_TRUE(Window->gbUpdate->isVisibleTo(Window.get()));

    // "Neu" while an update is active appends nothing.
    const int Rows = Count("select count(*) as anzahl from updatelog");
    Window->tbUpdateNew->click();
    EXPECT_TRUE(Answers.Said("Ein Updatevorgang is bereits aktiv"));
    EXPECT_EQ(Count("select count(*) as anzahl from updatelog"), Rows);

    // A finished update cannot be started or finished again.
    Window->grdUpdates->setCurrentItem(Item(Done));
    EXPECT_FALSE(Window->tbUpdateStart->isEnabled());
    EXPECT_FALSE(Window->tbUpdateFinished->isEnabled());
    EXPECT_TRUE(Window->tbUpdateEdit->isEnabled());

    Window->grdUpdates->setCurrentItem(Item(Running));
    Window->tbUpdateFinished->click();
    // Finishing has to clear active and set the date together; the banner then goes, as no active
    // row is left.
    EXPECT_EQ(Count("select count(*) as anzahl from updatelog where updatelog_nr = '" + Running
                    + "' and active = 0 and date_finished is not null"),
              1);
    EXPECT_FALSE(Window->lbUpdateBanner->isVisibleTo(Window.get()));

    // "Neu" now opens the dialog with a new row; Cancel stores nothing.
    Window->tbUpdateNew->click();
    EXPECT_TRUE(Answers.FormsShown.contains("frmAdminUpdate"));
    EXPECT_EQ(Count("select count(*) as anzahl from updatelog"), Rows);

    // "Starten" activates the row; without an update page the check refuses and nothing runs.
    Window->grdUpdates->setCurrentItem(Item(Planned));
    Answers.Messages.clear();
    Window->tbUpdateStart->click();
    EXPECT_EQ(Count("select count(*) as anzahl from updatelog where updatelog_nr = '" + Planned + "' and active = 1"), 1);
    EXPECT_FALSE(Answers.Messages.empty());
    EXPECT_EQ(Count("select count(*) as anzahl from updatelog where updatelog_nr = '" + Planned + "' and date_finished is null"), 1);

    Window->grdUpdates->setCurrentItem(Item(Planned));
    Answers.Answer = [](const Shown& S) { return S.Instruction == "Updateeintrag löschen" ? 6 : 0; };
    Window->tbUpdateDelete->click();
    EXPECT_EQ(Count("select count(*) as anzahl from updatelog where updatelog_nr = '" + Planned + "'"), 0);
}

KL_INSTANTIATE_DB_TESTS(UpdatesPageTest);

namespace {

// The planned-updates page against the update server's HTTPS stand-in: a
// network version page naming 5.3.0.1 and both signed packages, over an
// installed 5.2.1 in a program folder of the test's own.
class UpdatesStartTest : public UpdatesPageTest {
protected:
    void SetUp() override
    {
        UpdatesPageTest::SetUp();
        // Asked again in the derived class: the return in the base SetUp doesn't leave this one,
        // and Window would still be null.
        if (IsSkipped() || HasFailure())
            return;
        // The packages below are signed with Key, made for the test; its public half is stored so
        // that the updater's signature check accepts them.
        WriteGlobalParam("Security", "UpdatePublicKey", QString::fromLatin1(Key.PublicPem()));
        WriteGlobalParam("Update", "NetworkVersionPage", Server.Url("/check_update_kelvo_network.php"));
        // The server's certificate comes from an authority of its own, which the client has to be
        // told about before it accepts an HTTPS connection.
        ASSERT_TRUE(Server.WriteCAFile(Dir.filePath("ca.pem")));
        WriteRegistryValue("Internet", "CAFile", Dir.filePath("ca.pem"));
        QDir(Dir.path()).mkdir("prog");
        QDir(Dir.path()).mkdir("src");
        TestPackage Installed;
        Installed.Version = "5.2.1";
        Installed.Files = ClientFiles("5.2.1") + ServerFiles("5.2.1");
        for (const TestPackageFile& F : Installed.Files)
            WriteBytes(Dest() + "/" + F.Name, F.Content);
        WriteBytes(Dest() + "/manifest.json", Installed.Manifest());
        Server.Route("/check_update_kelvo_network.php", 200,
                     "<html>\n<META HTTP-EQUIV=\"kl-name\" CONTENT=\"kelvo\">\n"
                     "<META HTTP-EQUIV=\"kl-version\" CONTENT=\"5.3.0.1\">\n"
                     "<META HTTP-EQUIV=\"kl-versiondate\" CONTENT=\"14.12.2026\">\n"
                     "<META HTTP-EQUIV=\"kl-patchlevel\" CONTENT=\"87\">\n"
                     "<META HTTP-EQUIV=\"kl-downloadlinkclient\" CONTENT=\""
                         + Server.Url("/dl/klupdateclient.zip").toUtf8() + "\">\n"
                     "<META HTTP-EQUIV=\"kl-downloadlinkserver\" CONTENT=\""
                         + Server.Url("/dl/klupdateserver.zip").toUtf8() + "\">\n</html>\n");
        for (const bool Client : {true, false}) {
            TestPackage P;
            P.Files = Client ? ClientFiles("5.3.0.1") : ServerFiles("5.3.0.1");
            const QString Zip = Dir.filePath(Client ? "c.zip" : "s.zip");
            ASSERT_TRUE(P.Write(Zip, Key));
            Server.Route(Client ? "/dl/klupdateclient.zip" : "/dl/klupdateserver.zip", 200, ReadBytes(Zip));
        }
        // Nobody else is logged in; the programs to close answer at once.
        Conn->Execute("update users set isloggedin = 0");
        // Applied to the updater that the window uses: waits return at once and programs count as
        // closed, so the test neither sleeps nor closes anything.
        Window->UpdaterHook = [](TKLUpdater& U) {
            U.Sleep = [](int) {};
            U.CloseRunningProgram = [](const QString&) { return true; };
        };
    }
    void TearDown() override
    {
        // Both settings name things that vanish with the test, the certificate file and the local
        // server's address, so they are emptied.
        WriteRegistryValue("Internet", "CAFile", QString());
        WriteGlobalParam("Update", "NetworkVersionPage", QString());
        UpdatesPageTest::TearDown();
    }
    QString Dest() const { return Dir.filePath("prog"); }
    QString Planned()
    {
        const QString Nr = Row(0, 1, 2, false);
        Conn->Execute("update updatelog set sourcepath = ?, destpath = ? where updatelog_nr = ?",
                      {Dir.filePath("src"), Dest(), Nr});
        return Nr;
    }
    QVariant Field(const QString& Nr, const char* Column)
    {
        return OpenSQLFieldValue(QStringLiteral("select %1 from updatelog where updatelog_nr = ?").arg(Column), Column,
                                 QString(), false, Conn.get(), {Nr});
    }
    QTemporaryDir Dir;
    LocalHttpsServer Server;
    TestUpdateKey Key;
    PatchEnginePausesOff NoPauses;
};

} // namespace

TEST_P(UpdatesStartTest, StartenInstallsTheVerifiedPackagesAndAbgeschlossenClosesTheRow)
{
    const QString Nr = Planned();
    Window->btnToolbarUpdate->click();
    ASSERT_TRUE(Item(Nr));
    Window->grdUpdates->setCurrentItem(Item(Nr));
    Answers.Messages.clear();
    // The click returns when the update is through, so the results can be checked at once without
    // waiting.
    Window->tbUpdateStart->click();
    for (const Shown& S : Answers.Messages)
        EXPECT_NE(S.Instruction, "Softwareupdate") << S.Content.toStdString();
    for (const TestPackageFile& F : ClientFiles("5.3.0.1") + ServerFiles("5.3.0.1"))
        EXPECT_EQ(ReadBytes(Dest() + "/" + F.Name), F.Content) << F.Name.toStdString();
    EXPECT_EQ(InstalledVersion(Dest()), "5.3.0.1");
    // The run reached its end: no longer running nor active, the versions noted.
    EXPECT_EQ(Field(Nr, "isrunning").toInt(), 0);
    EXPECT_EQ(Field(Nr, "active").toInt(), 0);
    EXPECT_EQ(Field(Nr, "oldappversion").toString(), "5.2.1");
    EXPECT_EQ(Field(Nr, "newappversion").toString(), "5.3.0.1");
    EXPECT_EQ(Count("select count(*) as anzahl from logbook where logtext like '%Update eingespielt (" + Nr + ")%'"), 1);

    // "Abgeschlossen" closes it; it can then be started no more.
    Window->grdUpdates->setCurrentItem(Item(Nr));
    // After the run active is 0, yet date_finished is still to be set; closing the row is a step
    // of its own for the administrator.
    ASSERT_TRUE(Window->tbUpdateFinished->isEnabled());
    Window->tbUpdateFinished->click();
    EXPECT_FALSE(Field(Nr, "date_finished").toString().isEmpty());
    Window->grdUpdates->setCurrentItem(Item(Nr));
    EXPECT_FALSE(Window->tbUpdateStart->isEnabled());

    // A second start of a new row for the same version is refused by the check:
    // nothing is installed again and the reason is shown.
    const QString Again = Planned();
    Window->btnToolbarUpdate->click();
    Window->grdUpdates->setCurrentItem(Item(Again));
    // Taken before the click, so that a change to the program folder shows even if the version
    // stays the same.
    const auto Before = FolderFingerprint(Dest());
    Answers.Messages.clear();
    Window->tbUpdateStart->click();
    EXPECT_FALSE(Answers.Messages.empty());
    EXPECT_EQ(FolderFingerprint(Dest()), Before);
    EXPECT_EQ(Field(Again, "newappversion").toString(), "");
}

KL_INSTANTIATE_DB_TESTS(UpdatesStartTest);
