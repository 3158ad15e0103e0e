// Stage 4 of the start-up: an activation file of the synchronisation found in
// the documents folder. Only a signed, unchanged file of the user's own that
// nobody else may write is applied; then the database is emptied and becomes
// the sync client the file describes, never with administrator rights.
#include "StartupFixture.h"

#include "core/KLUserSecrets.h"
#include "core/KLActivation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace kl;
using namespace kl::test;

namespace {

// Held as UTF-8 bytes. SetUp converts with fromUtf8 when it writes the setting, so the program and
// WriteFile work with the same key despite the umlaut.
const QByteArray Key = QByteArrayLiteral("Schlüssel der Installation");

// Looks up the code belonging to a caption. A missing caption gives index -1 and so the code -1,
// which is not 0 and therefore does not fall back to DefaultAnswer.
int SyncActivationChoice(const QString& Caption, const TShown& S) { return S.Codes.value(int(S.Buttons.indexOf(Caption)), -1); }

} // namespace

// Holds the content of an activation file as editable entries, together with the data a refused
// file must leave alone. A test changes entries with SetEntry, writes them with WriteFile and then
// calls Start; changing an entry after WriteFile has no effect on the file.
class SyncActivationTest : public StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        // The base SetUp may have returned early, leaving no connection for the inserts below.
        if (IsSkipped() || HasFatalFailure())
            return;
        WriteGlobalParam(QStringLiteral("Security"), QStringLiteral("ActivationKey"), QString::fromUtf8(Key));
        ASSERT_TRUE(QDir(Home.path()).mkpath(QStringLiteral("Documents")));
        // A file that is valid as it stands: three days old and for the login name of this
        // process. Admin is 1 so that a test can show it is not taken over, and the apostrophe in
        // the last name has to survive the SQL. Secrets are in plain text here and encrypted only
        // by WriteFile.
        Entries = {{"ServerDatabase_Nr", NewGUIDString()},
                   {"ClientDatabase_Nr", NewGUIDString()},
                   {"Date", DateToStr(Date() - 3)},
                   {"user_nr", FileUser},
                   {"Login", Login},
                   {"Firstname", QStringLiteral("Anna")},
                   {"Lastname", QStringLiteral("O'Neill")},
                   {"Admin", QStringLiteral("1")},
                   {"password", QStringLiteral("pbkdf2$gespeichert")},
                   {"ChangePWOnLogin", QStringLiteral("1")},
                   {"SyncClient_nr", NewGUIDString()},
                   {"system_nr", NewGUIDString()},
                   {"UsePassword", QStringLiteral("0")},
                   {"SyncMode", QStringLiteral("2")},
                   {"Connection", QStringLiteral("Provider=MSDASQL;Server=db;Pwd=geheim")},
                   {"WebserverUrl", QStringLiteral("https://kelvo.example")},
                   {"WebserverPassword", QStringLiteral("webgeheim")}};
        // What must survive a refused file.
        MakeUser();
        // Marker and DatabaseNr are taken before any start. ExpectUntouched compares with them,
        // and the test of a valid file checks that both have been replaced.
        Marker = MakeProject(QStringLiteral("Bleibt"));
        DatabaseNr = Value(QStringLiteral("select database_nr from system")).toString();
    }

    // The activation file in the documents folder; secrets encrypted.
    QString WriteFile(bool Sign = true, mode_t Mode = 0600)
    {
        QByteArray Body = "[Settings]\r\n";
        for (const auto& [Name, V] : Entries) {
            // Only these three values are encrypted, and this happens before signing, so the
            // signature covers the encrypted text.
            const bool Secret = QStringList{"password", "Connection", "WebserverPassword"}.contains(QString::fromLatin1(Name));
            Body += QByteArray(Name) + '=' + (Secret ? EncryptActivationSecret(V, Key) : V).toUtf8() + "\r\n";
        }
        const QString Path = Home.filePath(QStringLiteral("Documents/KLSyncActivate_ANNA.kla"));
        QFile F(Path);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(Sign ? SignActivationFile(Body, Key) : Body);
        // Closed first, so the content is complete when chmod sets the mode. The explicit chmod
        // gives exactly the wanted bits, whatever the umask left.
        F.close();
        ::chmod(QFile::encodeName(Path).constData(), Mode);
        return Path;
    }
    QString Entry(const char* Name) const
    {
        // The names are C strings, so they are compared by content rather than by pointer. An
        // unknown name gives a null string.
        for (const auto& [N, V] : Entries)
            if (qstrcmp(N, Name) == 0)
                return V;
        return {};
    }
    void SetEntry(const char* Name, const QString& V)
    {
        // Replaces existing entries only; an unknown name changes nothing and adds no line.
        for (auto& E : Entries)
            if (qstrcmp(E.first, Name) == 0)
                E.second = V;
    }
    // Nothing of the file reached the database.
    void ExpectUntouched()
    {
        // Needs Main from the last start, because the last check reads its SyncJustActivated; call
        // it before Main.reset().
        EXPECT_EQ(Int(QStringLiteral("select count(*) from projects where project_nr = ?"), {Marker}), 1);
        EXPECT_EQ(Value(QStringLiteral("select database_nr from system")).toString(), DatabaseNr);
        EXPECT_EQ(Int(QStringLiteral("select count(*) from syncclients")), 0);
        EXPECT_EQ(Int(QStringLiteral("select count(*) from users where user_nr = ?"), {FileUser}), 0);
        EXPECT_FALSE(Main->SyncJustActivated);
    }

    // A vector of pairs keeps the order of insertion, which is the order of the lines in the file.
    std::vector<std::pair<const char*, QString>> Entries;
    // Different from User, so the checks can tell whose account is logged in and whether the
    // file's user reached the table.
    const QString FileUser = QStringLiteral("{6B0C1D2E-0000-4000-8000-0000000000AA}");
    QString Marker, DatabaseNr;
};

// Follows an accepted file from the offer to the finished client: the old data gone, the
// identifiers and the user taken from the file, and the secrets stored apart from the database.
TEST_P(SyncActivationTest, AValidFileMakesThisDatabaseTheSyncClientWithoutAdministratorRights)
{
    const QString Path = WriteFile();
    // Picks activation only in the dialog that offers it. For other dialogs 0 leaves the reply to
    // DefaultAnswer.
    Answer = [](const TShown& S) {
        return S.Buttons.contains(QStringLiteral("Synchronisation aktivieren"))
            ? SyncActivationChoice(QStringLiteral("Synchronisation aktivieren"), S)
            : 0;
    };
    ASSERT_TRUE(Start());
    const TShown* Offer = Find(QStringLiteral("Synchronisation aktivieren"));
    ASSERT_TRUE(Offer);
    EXPECT_EQ(Offer->Content, QStringLiteral("Es wurde eine Aktivierungsdatei der Datensynchronisation für Benutzer \"Anna O'Neill\" gefunden.\r\n\r\nDatei: \"") + Path + u'"');
    EXPECT_TRUE(Find(QStringLiteral("Synchronisation aktiviert")));
    EXPECT_FALSE(QFileInfo::exists(Path));
    EXPECT_TRUE(Main->SyncJustActivated);

    // Emptied, then the client the file names; the file's user logged in.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from projects where project_nr = ?"), {Marker}), 0);
    // The user inserted by SetUp no longer counts: the same login name now belongs to the file's
    // user.
    EXPECT_EQ(CurrentUserNr, FileUser);
    EXPECT_EQ(Value(QStringLiteral("select database_nr from system")).toString(), Entry("ClientDatabase_Nr"));
    EXPECT_EQ(Value(QStringLiteral("select system_nr from system")).toString(), Entry("system_nr"));
    EXPECT_EQ(Value(QStringLiteral("select lastname from users where user_nr = ?"), {FileUser}).toString(), QStringLiteral("O'Neill"));
    EXPECT_EQ(Int(QStringLiteral("select admin from users where user_nr = ?"), {FileUser}), 0) << "the file's Admin is never applied";
    // Encrypted in the file, yet the table holds the plain entry, so the value was decrypted and
    // then stored without further change.
    EXPECT_EQ(Value(QStringLiteral("select password from users where user_nr = ?"), {FileUser}).toString(), QStringLiteral("pbkdf2$gespeichert"));
    // The server asked for a new password at the first login: so does the client.
    EXPECT_TRUE(Forms.contains(QStringLiteral("frmChangePassword"))) << Forms.join(u' ').toStdString();
    // No FormAnswer is set, so the password form was cancelled and the flag from the file stays at
    // 1.
    EXPECT_EQ(Int(QStringLiteral("select changepwonlogin from users where user_nr = ?"), {FileUser}), 1) << "the change was not made";
    // One single row must carry all four identifiers and be active, so a mix-up of server and
    // client numbers gives 0.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from syncclients where syncclient_nr = ? and serverdatabase_nr = ? and clientdatabase_nr = ? and user_nr = ? and isactive = 1"),
                  {Entry("SyncClient_nr"), Entry("ServerDatabase_Nr"), Entry("ClientDatabase_Nr"), FileUser}),
              1);
    // Read once for two opposite checks: the settings must appear in it and the secrets must not.
    // Searching for "geheim" covers both secrets, since "webgeheim" contains it.
    const QString Params = Value(QStringLiteral("select params from syncclients")).toString();
    for (const char* Part : {"[]\r\nSyncMode=2\r\nSyncRange=0\r\n", "[Webserver]\r\nWebserverUrl=https://kelvo.example\r\n"})
        EXPECT_TRUE(Params.contains(QString::fromUtf8(Part))) << Params.toStdString();
    // The connection string and the password go into the user's own store, not into the database.
    for (const char* Secret : {"connectionstring", "geheim", "WebserverPassword"})
        EXPECT_FALSE(Params.contains(QString::fromUtf8(Secret), Qt::CaseInsensitive)) << Params.toStdString();
    // The stored text carries one byte in each character: toLatin1 recovers the bytes and fromUtf8
    // reads them as text. The section is derived from the client number in the file.
    auto Stored = [&](const char* Key) {
        return QString::fromUtf8(ReadUserSecret(SyncAccountSecretSection(Entry("SyncClient_nr")), QLatin1String(Key)).toLatin1());
    };
    EXPECT_EQ(Stored("connectionstring"), QStringLiteral("Provider=MSDASQL;Server=db;Pwd=geheim"));
    EXPECT_EQ(Stored("WebserverPassword"), QStringLiteral("webgeheim"));
}

// Each case spoils one thing about an otherwise valid file and names a piece of the expected
// refusal text, so a refusal for another reason fails the test.
TEST_P(SyncActivationTest, AFileThatDoesNotCountIsRefusedAndTheDatabaseStaysAsItWas)
{
    struct Case {
        const char* Name;
        std::function<QString()> Make;
        const char* Reason;
    };
    // Make runs inside the loop, after the shared entries have been put back. Of the two modes,
    // 0606 lets others write and 0620 lets the group write.
    const std::vector<Case> Cases{
        {"unsigned", [&] { return WriteFile(false); }, "nicht signiert"},
        {"changed", [&] {
             const QString P = WriteFile();
             QFile F(P);
             F.open(QIODevice::ReadOnly);
             QByteArray B = F.readAll();
             F.close();
             // Both names have four letters, so the length stays the same and only the signature
             // can reveal the change.
             B.replace("Anna", "Hans");
             // Truncating keeps the existing file with its 0600 mode, so the permissions give no
             // second reason for a refusal.
             F.open(QIODevice::WriteOnly | QIODevice::Truncate);
             F.write(B);
             return P;
         }, "verändert"},
        {"writable by others", [&] { return WriteFile(true, 0606); }, "anderen Benutzern"},
        {"writable by the group", [&] { return WriteFile(true, 0620); }, "anderen Benutzern"},
        {"a link to a valid file", [&] {
             const QString Target = WriteFile();
             const QString Elsewhere = Home.filePath(QStringLiteral("valid.kla"));
             // The valid file moves away and a link takes its name. Content, signature and mode of
             // the target remain in order, leaving the link itself as the only reason.
             QFile::rename(Target, Elsewhere);
             QFile::link(Elsewhere, Target);
             return Target;
         }, "Verknüpfung"},
        {"the built-in administrator", [&] { SetEntry("Login", QStringLiteral("kladmin")); return WriteFile(); }, "Systemadministrator"},
        {"the built-in administrator behind a zero-width space", [&] {
             // The zero-width space makes the text unequal to KLADMIN although it looks the same,
             // so a plain comparison would miss it.
             SetEntry("Login", QStringLiteral("KLADMIN\u200B"));
             return WriteFile();
         }, "Systemadministrator"},
        {"the built-in administrator with blanks, a soft hyphen and a tag character", [&] {
             // The escape takes exactly four hex digits, so this is "KL", a soft hyphen, then "AD
             // MIN". The tag character lies above U+FFFF and is therefore added through fromUcs4.
             // Without blanks and invisible characters KLADMIN remains.
             SetEntry("Login", QStringLiteral(" KL\u00ADAD MIN") + QString::fromUcs4(U"\U000E0041"));
             return WriteFile();
         }, "Systemadministrator"},
        {"a driver library named by its path", [&] {
             // WriteFile signs after the entry was changed, so the signature is valid and the
             // refusal has to come from the connection string itself. The next two cases work the
             // same way.
             SetEntry("Connection", QStringLiteral("Driver=/tmp/kelvo-drv/libevil.so;Server=db;Database=kl"));
             return WriteFile();
         }, "ODBC-Treiber"},
        {"a data source with a driver of its own", [&] {
             // Here a DSN is present as well, so naming a data source must not hide the driver
             // path in braces.
             SetEntry("Connection", QStringLiteral("Provider=MSDASQL.1;DSN=kl;Driver={/tmp/kelvo-drv/libevil.so}"));
             return WriteFile();
         }, "ODBC-Treiber"},
        {"a file data source", [&] {
             SetEntry("Connection", QStringLiteral("Provider=MSDASQL.1;DSN=kl;FILEDSN=/tmp/kelvo-drv/evil.dsn"));
             return WriteFile();
         }, "ODBC-Treiber"},
        {"no key configured", [&] {
             // The file is signed before the setting is overwritten, so only the program's side of
             // the key changes.
             const QString P = WriteFile();
             WriteGlobalParam(QStringLiteral("Security"), QStringLiteral("ActivationKey"), QString());
             return P;
         }, "kein Aktivierungsschlüssel"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Undoes what an earlier case changed in the key, the login or the connection, so that the
        // cases don't depend on their order.
        WriteGlobalParam(QStringLiteral("Security"), QStringLiteral("ActivationKey"), QString::fromUtf8(Key));
        SetEntry("Login", Login);
        SetEntry("Connection", QStringLiteral("Provider=MSDASQL;Server=db;Pwd=geheim"));
        // Needed after the link case: opening the path for writing would follow the link and fill
        // its target instead of making a regular file.
        QFile::remove(Home.filePath(QStringLiteral("Documents/KLSyncActivate_ANNA.kla")));
        const QString Path = C.Make();
        Shown.clear();
        // A refusal does not end the start: it still succeeds and logs in the existing user.
        ASSERT_TRUE(Start());
        // Later dialogs are allowed, but the refusal must come first and offer nothing except OK.
        ASSERT_GE(Shown.size(), 1u);
        EXPECT_EQ(Shown[0].Instruction, QStringLiteral("Synchronisation aktivieren"));
        EXPECT_TRUE(Shown[0].Content.contains(QString::fromUtf8(C.Reason))) << Shown[0].Content.toStdString();
        EXPECT_EQ(Shown[0].Buttons, QStringList{QStringLiteral("OK")});
        // exists() follows a link and reports on its target, so the link itself is asked for
        // separately.
        EXPECT_TRUE(QFileInfo(Path).isSymLink() || QFileInfo::exists(Path)) << "a refused file stays";
        EXPECT_EQ(CurrentUserNr, User);
        ExpectUntouched();
        Main.reset();
        // Clears the login mark left by this start, because the next pass logs in the same user
        // again.
        Exec(QStringLiteral("update users set isloggedin = 0"));
    }
}

// Applying a file empties the client database: a copy of the same file
// (within its 14 days) is refused afterwards, and the data stays.
TEST_P(SyncActivationTest, AFileIsAppliedOnlyOnce)
{
    const QString Path = WriteFile();
    // Kept outside the documents folder, so the first start leaves it alone. It has the same bytes
    // and therefore the same valid signature.
    QFile::copy(Path, Home.filePath(QStringLiteral("copy.kla")));
    Answer = [](const TShown& S) {
        return S.Buttons.contains(QStringLiteral("Synchronisation aktivieren"))
            ? SyncActivationChoice(QStringLiteral("Synchronisation aktivieren"), S)
            : 0;
    };
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Find(QStringLiteral("Synchronisation aktiviert")));
    EXPECT_FALSE(QFileInfo::exists(Path));
    Main.reset();
    Exec(QStringLiteral("update users set isloggedin = 0"));
    // Work since the activation, which a second one would wipe out.
    Exec(QStringLiteral("update users set lastname = 'Seit der Aktivierung' where user_nr = ?"), {FileUser});

    // QFile::rename does not overwrite, so this relies on the first start having deleted the
    // applied file.
    ASSERT_TRUE(QFile::rename(Home.filePath(QStringLiteral("copy.kla")), Path));
    Shown.clear();
    // Answer is still set, so if activation were offered again it would be accepted and the checks
    // below would fail.
    ASSERT_TRUE(Start());
    ASSERT_GE(Shown.size(), 1u);
    EXPECT_TRUE(Shown[0].Content.contains(QStringLiteral("bereits eingespielt"))) << Shown[0].Content.toStdString();
    EXPECT_EQ(Shown[0].Buttons, QStringList{QStringLiteral("OK")});
    EXPECT_FALSE(Find(QStringLiteral("Synchronisation aktiviert")));
    EXPECT_EQ(Value(QStringLiteral("select lastname from users where user_nr = ?"), {FileUser}).toString(),
              QStringLiteral("Seit der Aktivierung"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from syncclients")), 1);
}

TEST_P(SyncActivationTest, ANotOwnFileIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    const QString Path = WriteFile();
    // Content, signature and mode stay as they were, and root can read the file whoever owns it,
    // so ownership is the only difference.
    ASSERT_EQ(::chown(QFile::encodeName(Path).constData(), 65534, 65534), 0);
    ASSERT_TRUE(Start());
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_TRUE(Shown[0].Content.contains(QStringLiteral("nicht Ihrem Benutzerkonto"))) << Shown[0].Content.toStdString();
    ExpectUntouched();
}

// Two kinds of file can't be applied here: one that is too old, and one whose server is this very
// database. Yes deletes the file, No or Cancel keeps it, and no answer activates anything.
TEST_P(SyncActivationTest, AnExpiredOrServerFileOnlyOffersItsDeletion)
{
    // Answer holds the dialog code, as the case names show: 6 is Yes, 7 is No and 2 is Cancel.
    struct Case { const char* Name; bool Expired; bool Server; int Answer; bool Deleted; const char* Starts; };
    for (const Case& C : {Case{"expired, Yes", true, false, 6, true, "Es wurde eine ABGELAUFENE Aktivierungsdatei"},
                          Case{"expired, No", true, false, 7, false, "Es wurde eine ABGELAUFENE Aktivierungsdatei"},
                          Case{"this is the server, Yes", false, true, 6, true, "Es wurde eine Aktivierungsdatei der Datensynchronisation für Benutzer \"" },
                          Case{"this is the server, Cancel", false, true, 2, false, "Es wurde eine Aktivierungsdatei der Datensynchronisation für Benutzer \""}}) {
        SCOPED_TRACE(C.Name);
        // Tests both sides of the limit: if today is 15 June, a file of 31 May (15 days) has
        // expired, while one of 1 June (14 days) still counts and is stopped only by its server
        // number.
        SetEntry("Date", DateToStr(C.Expired ? Date() - 15 : Date() - 14));
        // For the server cases the file names the number this database already has; otherwise a
        // fresh one that can't match.
        SetEntry("ServerDatabase_Nr", C.Server ? DatabaseNr : NewGUIDString());
        const QString Path = WriteFile();
        Shown.clear();
        Answer = [&](const TShown& S) { return S.Instruction == QStringLiteral("Synchronisation aktivieren") ? C.Answer : 0; };
        ASSERT_TRUE(Start());
        ASSERT_EQ(Shown.size(), 1u);
        EXPECT_TRUE(Shown[0].Content.startsWith(QString::fromUtf8(C.Starts))) << Shown[0].Content.toStdString();
        // Only the server text mentions the server database, which tells the two reasons apart
        // beyond their opening words.
        EXPECT_EQ(Shown[0].Content.contains(QStringLiteral("Serverdatenbank")), C.Server);
        EXPECT_EQ(Shown[0].Buttons, (QStringList{QStringLiteral("Ja"), QStringLiteral("Nein"), QStringLiteral("Abbrechen")}));
        EXPECT_EQ(QFileInfo::exists(Path), !C.Deleted);
        ExpectUntouched();
        Main.reset();
        Exec(QStringLiteral("update users set isloggedin = 0"));
    }
}

// The TEST_P bodies above run only through this instantiation, which supplies the database kind
// that GetParam returns.
KL_INSTANTIATE_DB_TESTS(SyncActivationTest);
