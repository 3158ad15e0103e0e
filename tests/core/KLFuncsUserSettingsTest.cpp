// The user-settings routines of the user manager and the document folders
// of the document store, on a patched database.

#include "core/KLFuncs.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"
#include "support/CoreFixtures.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace kl;
using kl::test::TestDbKind;

namespace {

const QString KLFuncsUserSettingsMe = QStringLiteral("{AAAAAAAA-0000-0000-0000-00000000000A}");
const QString KLFuncsUserSettingsOther = QStringLiteral("{BBBBBBBB-0000-0000-0000-00000000000B}");
// The folder "Allgemein", which takes over the documents of a deleted folder.
const QString General = QStringLiteral("{11111111-1111-1111-1111-111111111111}");
// A text that pasting accepts as user settings; the plain word "irgendwas" is refused further
// down.
const QString Settings = QStringLiteral("[General]\r\nTimeWindowFontSize=9\r\n");

// Runs the user-settings and folder routines against a patched database that is kept per database
// kind for the whole suite. Each test gets its own connection and two fresh users: the current
// one, marked as logged in, and another who is not. Dialogs are answered by a handler that records
// the request in Asked and takes the next reply from Answers, so a test can check both the wording
// and the number of questions.
class UserSettingsTest : public testing::TestWithParam<TestDbKind> {
protected:
    static std::map<TestDbKind, std::unique_ptr<kl::test::TestDatabase>> Patched;
    std::unique_ptr<TADOConnection> Conn;
    std::vector<TTaskDialogRequest> Asked;
    std::vector<int> Answers;   // answers in turn, then "yes"
    TTaskDialogHandler Saved;

    // The databases are static and outlive the single tests, so they are released here once the
    // suite is done.
    static void TearDownTestSuite() { Patched.clear(); }
    void SetUp() override
    {
        KL_REQUIRE_DB(GetParam());
        // A reference to the map slot, so that the database created on first use stays there for
        // the next test. On first access the slot holds a null pointer.
        auto& Db = Patched[GetParam()];
        ASSERT_TRUE(kl::test::EnsurePatchedDatabase(Db, GetParam()));
        Conn = Db->Connect();
        MainConnection = Conn.get();
        CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
        CurrentUserNr = KLFuncsUserSettingsMe;
        // The database is reused, so the rows of an earlier test have to go before the same two
        // keys are inserted again.
        Conn->Execute("delete from users where user_nr in (?, ?)", {KLFuncsUserSettingsMe, KLFuncsUserSettingsOther});
        Conn->Execute("insert into users (user_nr, shortcut, firstname, lastname, active, isloggedin, settings) "
                      "values (?, 'ME', 'Erika', 'Muster', 1, 1, 'mine')",
                      {KLFuncsUserSettingsMe});
        Conn->Execute("insert into users (user_nr, shortcut, firstname, lastname, active, isloggedin, settings) "
                      "values (?, 'OT', 'Otto', 'Normal', 1, 0, 'old')",
                      {KLFuncsUserSettingsOther});
        Saved = TaskDialogHandler;
        // The handler captures this fixture and must be replaced before the fixture goes away,
        // which TearDown does.
        TaskDialogHandler = [this](const TTaskDialogRequest& R) {
            Asked.push_back(R);
            if (Answers.empty())
                return int(mrYes);
            const int A = Answers.front();
            Answers.erase(Answers.begin());
            return A;
        };
    }
    void TearDown() override
    {
        TaskDialogHandler = Saved;
        KLInputQueryHook = nullptr;
        // The global pointer is cleared before Conn is released, so it never points to a destroyed
        // connection.
        MainConnection = nullptr;
        CurrentDatabaseType = adtAccess;
        CurrentUserNr.clear();
        Conn.reset();
    }
    // Reads a single value as text; the query has to name its column v. The tests treat an empty
    // result as a column that is not set, as with storniert.
    QString Value(const QString& SQL, const QVariantList& Params = {})
    {
        return OpenSQLFieldValue(SQL, QStringLiteral("v"), QString(), true, Conn.get(), Params).toString();
    }
};
std::map<TestDbKind, std::unique_ptr<kl::test::TestDatabase>> UserSettingsTest::Patched;

} // namespace

TEST_P(UserSettingsTest, ReadAndPaste)
{
    EXPECT_EQ(ReadUserSettingsText(KLFuncsUserSettingsOther), QStringLiteral("old"));
    EXPECT_TRUE(ReadUserSettingsText(QString()).isEmpty());

    // An empty Message stands for no dialog at all. Stored set to nullptr means that the pasted
    // Settings are expected in the database.
    struct Case {
        QString User;
        QString Text;
        const char* Message;   // nullptr: the question comes and the text is stored
        const char* Stored;
    };
    // The order of the rows matters: the first three must leave "old" untouched, and only the last
    // one overwrites it. No answer is queued, so its question gets the default "yes".
    const Case Cases[] = {
        {QString(), Settings, "", "old"},
        {KLFuncsUserSettingsMe, Settings, "Sie können die eigenen Benutzereinstellungen nicht überschreiben.", "old"},
        {KLFuncsUserSettingsOther, QStringLiteral("irgendwas"), "Die Zwischenablage enthält keine gültigen Benutzereinstellungen.", "old"},
        {KLFuncsUserSettingsOther, Settings, nullptr, nullptr},
    };
    for (const Case& C : Cases) {
        // Requests pile up in Asked, so it is emptied for each row to make the count of one
        // meaningful.
        Asked.clear();
        PasteUserSettings(nullptr, C.User, C.Text);
        if (C.Message && !*C.Message) {
            EXPECT_TRUE(Asked.empty());
        } else {
            ASSERT_EQ(Asked.size(), 1u);
            EXPECT_EQ(Asked[0].Instruction, QStringLiteral("Benutzereinstellungen überschreiben"));
            EXPECT_EQ(Asked[0].IconName, QStringLiteral("icoWarning"));
            if (C.Message)
                EXPECT_EQ(Asked[0].Content, QString::fromUtf8(C.Message));
            else
                EXPECT_TRUE(Asked[0].Content.contains(QStringLiteral("\r\r\"Otto Normal\"\r\r")))
                    << Asked[0].Content.toStdString();
        }
        // The row of the other user is read in each case, whoever was given to the paste call.
        EXPECT_EQ(Value(QStringLiteral("select settings as v from users where user_nr = ?"), {KLFuncsUserSettingsOther}),
                  C.Stored ? QString::fromLatin1(C.Stored) : Settings);
    }
    // Declined: nothing changes; a logged-in user is refused.
    Conn->Execute("update users set settings = 'old' where user_nr = ?", {KLFuncsUserSettingsOther});
    // One queued "no" covers exactly one question; later questions would be answered with "yes"
    // again.
    Answers = {mrNo};
    PasteUserSettings(nullptr, KLFuncsUserSettingsOther, Settings);
    EXPECT_EQ(ReadUserSettingsText(KLFuncsUserSettingsOther), QStringLiteral("old"));
    Conn->Execute("update users set isloggedin = 1 where user_nr = ?", {KLFuncsUserSettingsOther});
    Asked.clear();
    PasteUserSettings(nullptr, KLFuncsUserSettingsOther, Settings);
    // The only dialog is the refusal itself. The handler answers it with "yes", and the settings
    // still have to stay as they were.
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].Content, QStringLiteral("Der Benutzer 'Otto Normal' darf nicht im Kelvo eingeloggt sein wenn "
                                               "die Einstellungen überschrieben werden sollen."));
    EXPECT_EQ(ReadUserSettingsText(KLFuncsUserSettingsOther), QStringLiteral("old"));
}

TEST_P(UserSettingsTest, ResetPutsTheWindowsBack)
{
    // The queued "no" is used up by the first call, so the second one is confirmed by default.
    Answers = {mrNo};
    EXPECT_FALSE(ResetUserSettings(nullptr, KLFuncsUserSettingsOther));
    EXPECT_EQ(ReadUserSettingsText(KLFuncsUserSettingsOther), QStringLiteral("old"));
    EXPECT_TRUE(ResetUserSettings(nullptr, KLFuncsUserSettingsOther));
    EXPECT_TRUE(ReadUserSettingsText(KLFuncsUserSettingsOther).isEmpty());
    EXPECT_EQ(Asked.back().Instruction, QStringLiteral("Mitarbeiter rücksetzen"));

    // The logged-in user: the open windows go back to their first places.
    auto Make = [](const char* Name, QSize Size) {
        auto W = std::make_unique<QWidget>();
        W->setObjectName(QLatin1String(Name));
        W->resize(Size);
        W->move(3, 3);
        W->show();
        return W;
    };
    auto Favorites = Make("frmFavorites", QSize(200, 50));
    auto Manager = Make("frmProjectmanager", QSize(300, 300));
    auto Statistics = Make("frmStatistik", QSize(300, 300));
    // Two rectangles are needed: the favourites and the task list line up with the whole monitor,
    // the larger windows with the area left free by task bars.
    const QRect Work = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect Monitor = QGuiApplication::primaryScreen()->geometry();
    SmallScreen = false;
    EXPECT_TRUE(ResetUserSettings(nullptr, KLFuncsUserSettingsMe));
    EXPECT_TRUE(ReadUserSettingsText(KLFuncsUserSettingsMe).isEmpty());
    // No task list: the favourites at the top of the primary monitor.
    EXPECT_EQ(Favorites->pos(), QPoint(Monitor.right() + 1 - 200, Monitor.top()));
    // The project manager gets 800 by 600 and is centred. In a work area 1920 wide starting at 0
    // its left edge is (1920 - 800) / 2 = 560.
    EXPECT_EQ(Manager->size(), QSize(800, 600));
    EXPECT_EQ(Manager->pos(), QPoint(Work.left() + (Work.width() - 800) / 2, Work.top() + (Work.height() - 600) / 2));
    EXPECT_EQ(Statistics->size(), QSize(800, 600));
    // The second large window gets the same size but is shifted by 20 pixels each way, so it does
    // not cover the first one exactly.
    EXPECT_EQ(Statistics->pos(), Manager->pos() + QPoint(20, 20));

    // With the task list open the favourites go below it.
    auto Todo = Make("frmToDoList", QSize(150, 120));
    EXPECT_TRUE(ResetUserSettings(nullptr, KLFuncsUserSettingsMe));
    // QRect::right() is the last pixel inside, hence the + 1: on a monitor from 0 to 1919 a window
    // 150 wide starts at 1920 - 150 = 1770.
    EXPECT_EQ(Todo->pos(), QPoint(Monitor.right() + 1 - 150, Monitor.top()));
    // The task list is 120 high and sits at the top edge, so the favourites move down by 120 and
    // stay flush right with their own width of 200.
    EXPECT_EQ(Favorites->pos(), QPoint(Monitor.right() + 1 - 200, Monitor.top() + 120));
}

TEST_P(UserSettingsTest, DocumentFolders)
{
    // The folder "Allgemein" is counted at the end, so documents left by other tests would spoil
    // the number.
    Conn->Execute("delete from documents");
    QString Nr;
    // No answer (cancelled): nothing.
    EXPECT_FALSE(NewDocumentFolder(Nr));
    EXPECT_TRUE(Nr.isEmpty());
    QString Proposal;
    // The string is passed in and out: it arrives with the proposed name and leaves with the
    // user's input. The apostrophe in the input checks that the name reaches the database
    // unharmed.
    KLInputQueryHook = [&](const QString& Caption, const QString& Prompt, QString& V, int) {
        EXPECT_EQ(Caption, QStringLiteral("Neues Verzeichnis anlegen"));
        EXPECT_EQ(Prompt, QStringLiteral("Name"));
        Proposal = V;
        V = QStringLiteral("Ang'ebote");
        return true;
    };
    // The rest of the test works on this folder, so going on without it would make no sense.
    ASSERT_TRUE(NewDocumentFolder(Nr));
    EXPECT_EQ(Proposal, QStringLiteral("Neues Ablageverzeichnis"));
    EXPECT_TRUE(IsGUID(Nr));
    EXPECT_EQ(Value(QStringLiteral("select foldername as v from documentfolders where documentfolder_nr = ?"), {Nr}),
              QStringLiteral("Ang'ebote"));
    EXPECT_EQ(Value(QStringLiteral("select creator_nr as v from documentfolders where documentfolder_nr = ?"), {Nr}), KLFuncsUserSettingsMe);

    KLInputQueryHook = [](const QString& Caption, const QString&, QString& V, int) {
        EXPECT_EQ(Caption, QStringLiteral("Verzeichnis umbenennen"));
        V = QStringLiteral("Angebote");
        return true;
    };
    QString Name = QStringLiteral("Ang'ebote");
    // Renaming updates the database and the caller's variable alike.
    EXPECT_TRUE(RenameDocumentFolder(Nr, Name));
    EXPECT_EQ(Name, QStringLiteral("Angebote"));
    EXPECT_EQ(Value(QStringLiteral("select foldername as v from documentfolders where documentfolder_nr = ?"), {Nr}),
              QStringLiteral("Angebote"));
    KLInputQueryHook = nullptr;
    // With no hook the input counts as cancelled, and the rename reports false.
    EXPECT_FALSE(RenameDocumentFolder(Nr, Name));

    // Two live documents and a cancelled one in the folder.
    for (int i = 0; i < 3; ++i)
        Conn->Execute(QStringLiteral("insert into documents (document_nr, filename, documentfolder_nr, storniert) "
                                     "values (?, 'a.txt', ?, %1)").arg(i == 2 ? "'2020-01-01 00:00:00'" : "NULL"),
                      {NewGUIDString(), Nr});
    // Declined at the first or the second question: nothing changes.
    for (const std::vector<int>& A : {std::vector<int>{mrNo}, std::vector<int>{mrYes, mrNo}}) {
        Asked.clear();
        // Deleting asks twice when the folder holds documents. The number of recorded questions
        // must equal the number of replies, which shows that a "no" ends the process at once.
        Answers = A;
        EXPECT_FALSE(DeleteDocumentFolder(Nr));
        EXPECT_EQ(Asked.size(), A.size());
        EXPECT_TRUE(Value(QStringLiteral("select storniert as v from documentfolders where documentfolder_nr = ?"), {Nr})
                        .isEmpty());
    }
    // Asked still holds the last pass of the loop, the one that got as far as the second question.
    EXPECT_EQ(Asked[0].Instruction, QStringLiteral("Ablageverzeichnis löschen"));
    EXPECT_EQ(Asked[0].IconName, QStringLiteral("icoDelete"));
    EXPECT_EQ(Asked[0].Content, QStringLiteral("Wollen Sie das zentrale Ablageverzeichnis\r\n\r\n\"Angebote\"\r\n\r\nwirklich löschen?"));
    // The folder holds three documents, but the question counts two because the cancelled one is
    // left out.
    EXPECT_EQ(Asked[1].Content, QStringLiteral("Das Ablageverzeichnis \"Angebote\" enthält 2 Dokumente. Diese werden in "
                                               "das Verzeichnis \"Allgemein\" verschoben.\r\n\r\nWollen Sie trotzdem "
                                               "fortfahren?"));
    Asked.clear();
    EXPECT_TRUE(DeleteDocumentFolder(Nr));
    // The folder's row remains and only gets its cancellation date.
    EXPECT_FALSE(Value(QStringLiteral("select storniert as v from documentfolders where documentfolder_nr = ?"), {Nr})
                     .isEmpty());
    // Here the cancelled document counts too: all three are moved, although the question spoke of
    // two.
    EXPECT_EQ(Value(QStringLiteral("select count(*) as v from documents where documentfolder_nr = ?"), {General}),
              QStringLiteral("3"));
}

KL_INSTANTIATE_DB_TESTS(UserSettingsTest);
