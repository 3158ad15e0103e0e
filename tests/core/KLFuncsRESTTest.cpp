// The web-server client against the web server's stand-in on 127.0.0.1
// over a real SQLite database: entities, lists, SQL and commands, the error
// paths, compressed replies, basic authentication, https, and the data
// layer's REST mode.

#include "support/RESTStandIn.h"
#include "support/TestCertificate.h"
#include "core/KLClassesREST.h"
#include "core/KLDataset.h"
#include "core/KLFuncsNotify.h"   // EncodeStoredPassword
#include "core/KLFuncsREST.h"
#include "support/CoreFixtures.h"

#include "base/dzCrypt.h"
#include "base/dzNumbers.h"
#include "ado/ADODB.h"
#include "rtl/Classes.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kl;

namespace {

using kl::test::RESTStandIn;
using kl::test::SelfSignedCert;

// A port on 127.0.0.1 where nothing listens.
quint16 UnusedLocalPort()
{
    // The address is zeroed, so the port is 0 and the system picks a free one on bind. getsockname
    // reads it back, and closing the socket leaves a port that refuses connections.
    const int S = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(S, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(S, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(S);
    // The socket address holds the port in network byte order.
    return ntohs(a.sin_port);
}

// ------------------------------------------------------------ the fixture

class RESTClientTest : public testing::Test {
protected:
    // One patched database serves the whole suite, as patching for each test would repeat the same
    // work. Rows of earlier tests stay in it, so tests use fresh GUID keys and must not rely on
    // the total number of rows.
    static void SetUpTestSuite() { ASSERT_TRUE(test::EnsurePatchedDatabase(Db, test::TestDbKind::SQLite)); }
    static void TearDownTestSuite() { Db.reset(); }

    void SetUp() override
    {
        // If the suite setup failed, each test stops here instead of dereferencing a null
        // database.
        ASSERT_TRUE(Db);
        Conn = Db->Connect();
        MainConnection = Conn.get();
        CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
        // The server gets the connection string, not the test's connection. A value read through
        // Conn has therefore really arrived in the database.
        Server = std::make_unique<RESTStandIn>(Db->ConnectionString(), RESTStandIn::Options{.DatesAsText = true});
        RESTHTTPClient = std::make_unique<TKLRESTHTTPClient>();
        // Keeps a proxy configured on the machine from getting between client and loopback server.
        RESTHTTPClient->Options.Proxy.Mode = TNetProxyMode::Direct;
        // Needs the running server, because the port is known only then.
        RESTBaseURL = BaseURL();
        RESTServerDatabaseType = adtSQLite;
    }
    void TearDown() override
    {
        // Switched off first, so that no data layer call is routed to the client released below.
        RESTMode = false;
        // Takes out the hooks that RegisterRESTDataAccess installs in one of the tests.
        RESTDataAccess = TRESTDataAccess();
        RESTHTTPClient.reset();
        RESTServerDatabaseType = adtMySQL;
        Server.reset();
        // Cleared before Conn is released, so the global pointer does not outlive the connection.
        MainConnection = nullptr;
        Conn.reset();
    }

    // A client row written straight into the database.
    QString InsertClient(const QString& Name, int Id)
    {
        // Writing past the server gives reads and lists a row that the client did not create. The
        // fixed date has seconds other than zero, so a lost time part shows up in comparisons.
        // Columns not named here, such as vatid, are not set.
        const QString Key = NewGUIDString();
        Conn->Execute("insert into clients (client_nr, clientname, clientid, active, relationstatedate) "
                      "values (?, ?, ?, 1, '2026-03-01 08:05:09')",
                      {Key, Name, Id});
        return Key;
    }
    QVariant DbValue(const QString& SQL, const QVariantList& Params)
    {
        // Reads the first field of the first row through the test's own connection. No row gives
        // an invalid QVariant, which the delete test uses to see that the entity is gone.
        TADODataSet DS;
        DS.SetConnection(Conn.get());
        DS.SetCommandText(SQL);
        DS.Parameters().AddValues(Params);
        DS.Open();
        return DS.IsEmpty() ? QVariant() : DS.Fields(0)->Value();
    }

    QString IniFile(const QString& Text)
    {
        // The same name is used each time and the file is truncated, so a second call replaces the
        // settings of the first.
        const QString Name = Dir.filePath("connection.ini");
        QFile F(Name);
        F.open(QIODevice::WriteOnly | QIODevice::Truncate);
        F.write(Text.toUtf8());
        return Name;
    }

    static inline std::unique_ptr<test::TestDatabase> Db;
    std::unique_ptr<TADOConnection> Conn;
    // The address already contains the scheme. The trailing slash matters, as the tests compare
    // this text with the URL that CreateRESTHTTPClient builds from the settings.
    QString BaseURL() const { return QStringLiteral("%1:%2/").arg(Server->Address()).arg(Server->Port()); }

    std::unique_ptr<RESTStandIn> Server;
    QTemporaryDir Dir;
};

} // namespace

// ------------------------------------------------------------ entities

TEST_F(RESTClientTest, EntityIsAddedReadUpdatedListedAndDeleted)
{
    // Both kinds of quotes, an ampersand and umlauts in one name show faults in SQL literals, JSON
    // strings and UTF-8 conversion alike.
    const QString Name = "O'Brien \"Müller\" & Söhne";
    TKLRESTClientSide<TKLObjectClient> C;
    C.klobject->fields.clientname = Name;
    C.klobject->fields.clientid = 4711;
    C.klobject->fields.info = "Notiz";
    C.klobject->fields.active = true;
    const TKLAPIRESTResponse Added = C.add();
    ASSERT_EQ(Added.errorcode, 0) << Added.errortext.toStdString();
    // The test sets no key itself; after add the object must carry a valid one.
    const QString Key = C.klobject->UUID();
    ASSERT_TRUE(IsGUID(Key));
    EXPECT_EQ(Server->Last().Method, "POST");
    // The path holds the key as 32 hex digits, while return_ and the object keep the registry
    // form.
    EXPECT_EQ(Server->Last().Path, "/client/" + GuidToPlainText(Key).toUtf8());
    EXPECT_EQ(Added.return_, Key);
    EXPECT_EQ(DbValue("select clientname from clients where client_nr = ?", {Key}).toString(), Name);

    // The registry form and the 32 hex digits address the same resource.
    TKLRESTClientSide<TKLObjectClient> Read;
    ASSERT_EQ(Read.get(GuidToPlainText(Key)).errorcode, 0);
    // Kept before the second read, because Last() then describes the newer request.
    const QByteArray PlainPath = Server->Last().Path;
    ASSERT_EQ(Read.get(Key).errorcode, 0);
    EXPECT_EQ(Server->Last().Path, PlainPath);
    EXPECT_EQ(Server->Last().Method, "GET");
    EXPECT_EQ(Read.klobject->fields.clientname, Name);
    EXPECT_EQ(Read.klobject->fields.clientid, 4711);
    EXPECT_EQ(Read.klobject->fields.info, "Notiz");

    // Update works on the object filled by get, so fields not touched here are sent with the
    // values read.
    Read.klobject->fields.clientname = "Neu 'benannt'";
    ASSERT_EQ(Read.update().errorcode, 0);
    EXPECT_EQ(DbValue("select clientname from clients where client_nr = ?", {Key}).toString(), "Neu 'benannt'");

    // A row the filter below has to leave out.
    const QString Other = InsertClient("Andere", 1);
    auto All = C.List();
    ASSERT_TRUE(All);
    EXPECT_EQ(Server->Last().Path, "/client/*");
    // Looks for the two keys only, since the shared database may hold clients of other tests.
    EXPECT_TRUE(All->count(Key) && All->count(Other));
    auto Filtered = C.List("clientname=Neu 'benannt'");
    ASSERT_TRUE(Filtered);
    // The filter travels as an encoded path segment, so its blank and quotes do not appear raw in
    // the URL.
    EXPECT_EQ(Server->Last().Path, "/client/*/" + StrToText64("clientname=Neu 'benannt'").toUtf8());
    ASSERT_EQ(Filtered->size(), 1u);
    // The list is a map with the registry form of the key as index.
    const auto& Listed = *Filtered->at(Key)->klobject;
    EXPECT_EQ(Listed.fields.clientname, "Neu 'benannt'");   // a list field
    EXPECT_EQ(Listed.fields.clientid, 4711);
    // The row does hold a note. A listed object carries only part of the entity, so an empty field
    // in it does not mean an empty column.
    EXPECT_TRUE(Listed.fields.info.isEmpty());              // not a list field
    EXPECT_EQ(Listed.UUID(), Key);

    ASSERT_EQ(Read.delete_().errorcode, 0);
    EXPECT_EQ(Server->Last().Method, "DELETE");
    // An invalid value means that no row was found.
    EXPECT_FALSE(DbValue("select clientname from clients where client_nr = ?", {Key}).isValid());
    // Gone on the server: the read fails.
    EXPECT_EQ(Read.get().errorcode, 5);
}

TEST_F(RESTClientTest, TaskChangesAreWrittenOnlyWhenTheValueDiffers)
{
    const QString Key = NewGUIDString();
    Conn->Execute("insert into todo (todo_nr, text, priority, progress) values (?, 'Aufgabe', ?, 10)",
                  {Key, int(klpriHigh)});
    // Counting requests is the only way to see that an unchanged value causes no write.
    const int Before = Server->Requests();
    EXPECT_EQ(TKLRESTClientSideTask::SetPriority(Key, klpriHigh).errorcode, 0);
    EXPECT_EQ(Server->Requests(), Before + 1);   // the read only
    EXPECT_EQ(TKLRESTClientSideTask::SetProgress(Key, 60).errorcode, 0);
    // One read for the priority, then a read and a write for the progress: 1 + 2 = 3.
    EXPECT_EQ(Server->Requests(), Before + 3);
    EXPECT_EQ(DbValue("select progress from todo where todo_nr = ?", {Key}).toInt(), 60);
    // The text survives because the entity is read in full before it is written back.
    EXPECT_EQ(DbValue("select text from todo where todo_nr = ?", {Key}).toString(), "Aufgabe");
}

TEST_F(RESTClientTest, RowsAreSynchronisedBothWaysWithTheChangeTimeCheck)
{
    // A local row in memory: to the server, where the entity does not exist yet.
    auto LocalRow = [](const QString& Key, const QString& Name, TDateTime Changed) {
        // Builds an open dataset in memory with a single row, or with none when the key is empty.
        auto DS = std::make_unique<TDataSet>();
        DS->AddFieldDef("client_nr", ftWideString, 38);
        DS->AddFieldDef("clientname", ftWideString, 100);
        DS->AddFieldDef("lastchange", ftDateTime);
        DS->Open();
        if (!Key.isEmpty()) {
            DS->Append();
            DS->FieldByName("client_nr")->SetAsString(Key);
            DS->FieldByName("clientname")->SetAsString(Name);
            DS->FieldByName("lastchange")->SetAsDateTime(Changed);
            DS->Post();
        }
        return DS;
    };
    // The local rows are from January, and the server's entity is moved to February below.
    const TDateTime Jan = EncodeDateTime(2026, 1, 10, 9, 0, 0, 0), Feb = EncodeDateTime(2026, 2, 10, 9, 0, 0, 0);
    const QString Key = NewGUIDString();
    auto Local = LocalRow(Key, "Lokal", Jan);
    EXPECT_TRUE(TKLRESTClientSide<TKLObjectClient>::SyncFromDataset(Local.get(), Key, true));
    EXPECT_EQ(DbValue("select clientname from clients where client_nr = ?", {Key}).toString(), "Lokal");

    // An older local row does not overwrite the server's newer entity.
    Conn->Execute("update clients set clientname = 'Server', lastchange = '2026-02-10 09:00:00' where client_nr = ?",
                  {Key});
    auto Older = LocalRow(Key, "Alt", Jan);
    // January is older than February, so the call reports false and the server keeps its name.
    EXPECT_FALSE(TKLRESTClientSide<TKLObjectClient>::SyncFromDataset(Older.get(), Key, true));
    EXPECT_EQ(DbValue("select clientname from clients where client_nr = ?", {Key}).toString(), "Server");

    // Server to local: into an empty dataset, not over a newer row, over an older one.
    auto Empty = LocalRow(QString(), QString(), 0);
    // With no local row to compare, the entity is added to the dataset.
    EXPECT_TRUE(TKLRESTClientSide<TKLObjectClient>::SyncToDataset(Empty.get(), Key, true));
    EXPECT_EQ(Empty->FieldByName("clientname")->AsString(), "Server");
    // Adding 1 to a TDateTime is one day, which makes this row newer than the server's entity.
    auto Newer = LocalRow(Key, "Neuer", Feb + 1);
    EXPECT_FALSE(TKLRESTClientSide<TKLObjectClient>::SyncToDataset(Newer.get(), Key, true));
    EXPECT_EQ(Newer->FieldByName("clientname")->AsString(), "Neuer");
    // The row rejected in the other direction is now overwritten, as the server's change time is
    // later.
    EXPECT_TRUE(TKLRESTClientSide<TKLObjectClient>::SyncToDataset(Older.get(), Key, true));
    EXPECT_EQ(Older->FieldByName("clientname")->AsString(), "Server");
    // A key unknown to the server gives false, also with the last argument false.
    EXPECT_FALSE(TKLRESTClientSide<TKLObjectClient>::SyncToDataset(Older.get(), NewGUIDString(), false));
}

TEST_F(RESTClientTest, DocumentFileGoesToTheServerAndComesBackTheSame)
{
    QByteArray Bytes;
    // 3000 bytes run through all 256 values more than eleven times, so zero bytes, line ends and
    // invalid UTF-8 are part of the content.
    for (int I = 0; I < 3000; ++I)
        Bytes += char(I % 256);
    // A blank and an umlaut in the names test the path handling as well.
    const QString Source = Dir.filePath("Bericht 1.bin"), Target = Dir.filePath("zurück.bin");
    const QDateTime Stamp(QDate(2025, 11, 3), QTime(14, 30, 12));
    {
        QFile F(Source);
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        F.write(Bytes);
        // Flushed before the time is set, because a write on closing would move the modification
        // time to now.
        F.flush();
        F.setFileTime(Stamp, QFileDevice::FileModificationTime);
    }
    TKLRESTClientSideDocument Sent;
    Sent.klobject->fields.title = "Bericht";
    ASSERT_TRUE(Sent.ReadFileContentFromFile(Source));
    EXPECT_EQ(Sent.klobject->fields.filename, "Bericht 1.bin");
    EXPECT_EQ(Sent.klobject->fields.filesize, 3000);
    // The tolerance of 1e-5 days is about 0.86 seconds, less than the one-second step of the
    // stamp.
    EXPECT_NEAR(Sent.klobject->fields.filedate, QDateTimeToDateTime(Stamp), 1e-5);
    ASSERT_EQ(Sent.add().errorcode, 0);

    TKLRESTClientSideDocument Back;
    ASSERT_EQ(Back.get(Sent.klobject->UUID()).errorcode, 0);
    EXPECT_NEAR(Back.klobject->fields.filedate, QDateTimeToDateTime(Stamp), 1e-5);
    ASSERT_TRUE(Back.WriteFileContentToFile(Target));
    QFile F(Target);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), Bytes);
    // Writing the file also restores its modification time, compared here in whole seconds.
    EXPECT_EQ(QFileInfo(Target).lastModified().toSecsSinceEpoch(), Stamp.toSecsSinceEpoch());

    const QString Project = NewGUIDString(), Client = NewGUIDString();
    // The client comes first and the project second. The link is a row in documentprojects that
    // joins both with the document.
    ASSERT_TRUE(Back.AddLink(Client, Project));
    EXPECT_EQ(DbValue("select document_nr from documentprojects where project_nr = ? and client_nr = ?",
                      {Project, Client})
                  .toString(),
              Sent.klobject->UUID());
}

// ------------------------------------------------------------ SQL, commands, logins

TEST_F(RESTClientTest, SQLGoesThroughTheServerWithBoundValuesAndQuotes)
{
    const QString Key = NewGUIDString();
    TKLAPIRESTResponse R;
    RESTExecSQL("insert into clients (client_nr, clientname, clientid) values (?, ?, ?)", R, {Key, "O'Brien", 7});
    ASSERT_EQ(R.errorcode, 0) << R.errortext.toStdString();
    // The bound values are already part of the SQL text in the request, as literals with the quote
    // doubled.
    const QJsonObject Sent = QJsonDocument::fromJson(Server->Last().Decoded.toUtf8()).object();
    EXPECT_TRUE(Sent.value("sqlcommand").toString().contains("'O''Brien'"));
    EXPECT_EQ(DbValue("select clientname from clients where client_nr = ?", {Key}).toString(), "O'Brien");

    std::vector<TKLRow> Rows;
    // The constant with a double quote checks the escaping in the JSON reply, not only in the
    // request.
    ASSERT_TRUE(RESTSelectRows("select clientname, clientid, 'a\"b' as quoted from clients where client_nr = ?", Rows,
                               R, {Key}));
    // Queries go to the report resource.
    EXPECT_TRUE(Server->Last().Path.startsWith("/report/"));
    ASSERT_EQ(Rows.size(), 1u);
    EXPECT_EQ(Rows[0].value("clientname").toString(), "O'Brien");
    EXPECT_EQ(Rows[0].value("clientid").toDouble(), 7.0);
    EXPECT_EQ(Rows[0].value("quoted").toString(), "a\"b");

    // The field name differs in case from the column and is still found.
    EXPECT_EQ(RESTOpenSQLFieldValue("select clientname from clients where client_nr = ?", "ClientName", "", {Key})
                  .toString(),
              "O'Brien");
    // A whole select expression may be given as the field name; the alias after AS picks the
    // column.
    EXPECT_EQ(RESTOpenSQLFieldValue("select clientid as Nummer from clients where client_nr = ?", "c.clientid AS Nummer",
                                    0, {Key}),
              QVariant(7));
    // A column missing from the reply raises an error; the default does not hide it.
    EXPECT_THROW(RESTOpenSQLFieldValue("select clientname from clients where client_nr = ?", "fehlt", "", {Key}),
                 Exception);
    EXPECT_TRUE(RESTOpenSqlCheckCount("select count(*) as anzahl from clients where client_nr = ?", {Key}));
    EXPECT_FALSE(RESTOpenSqlCheckCount("select count(*) as anzahl from clients where client_nr = ?", {NewGUIDString()}));
    // The count is looked up under the name anzahl. With another alias the answer is false,
    // although the table has at least the row inserted above.
    EXPECT_FALSE(RESTOpenSqlCheckCount("select count(*) as zahl from clients"));
    // Table and column name may differ in case from the schema.
    EXPECT_TRUE(RESTTableExists("Clients", "Client_Nr"));
    EXPECT_FALSE(RESTTableExists("keinetabelle", "x"));
    EXPECT_EQ(RESTGetClientCaption(Key, true), "[7] O'Brien");
    // A key that is no GUID yields an empty caption.
    EXPECT_EQ(RESTGetClientCaption("' or 1=1 --", true), "");
}

TEST_F(RESTClientTest, CommandsAndLoginsCarryTheirMembersInOrder)
{
    const QString P = NewGUIDString(), U = NewGUIDString();
    // Want is compared as text, not as parsed JSON, so the order of the members is part of the
    // check.
    struct Case { std::function<TKLAPIRESTResponse()> Send; QByteArray Resource; QString Want; };
    // Text members are encoded with StrToText64, which keeps the quotes in a comment out of the
    // JSON. An empty comment is still sent, as an empty member.
    const QList<Case> Cases = {
        {[&] { return TKLRESTClientSideProject::StartProject(P, U, "Anfang \"1\""); }, "command",
         QString(R"({"command":{"commandtype":1,"project_nr":"%1","user_nr":"%2","comment":"%3"}})")
             .arg(StrToText64(P), StrToText64(U), StrToText64("Anfang \"1\""))},
        {[&] { return TKLRESTClientSideProject::StopCurrentProject(U, "Ende"); }, "command",
         QString(R"({"command":{"commandtype":2,"user_nr":"%1","comment":"%2"}})").arg(StrToText64(U), StrToText64("Ende"))},
        {[&] { return TKLRESTClientSideProject::PauseCurrentProject(U, ""); }, "command",
         QString(R"({"command":{"commandtype":3,"user_nr":"%1","comment":""}})").arg(StrToText64(U))},
        {[&] { return TKLRESTClientSideProject::RecalcTotals(P); }, "command",
         QString(R"({"command":{"commandtype":4,"project_nr":"%1"}})").arg(StrToText64(P))},
        {[&] { return RESTLoginClient().GetToken("anna", "geheim", "c"); }, "login",
         QString(R"({"login":{"commandtype":40,"username":"%1","password":"%2","chk":"%3"}})")
             .arg(StrToText64("anna"), StrToText64("geheim"), StrToText64("c"))},
        {[&] { return TKLRESTClientSideLogin::CheckToken(P); }, "login",
         QString(R"({"login":{"commandtype":41,"logintoken_nr":"%1"}})").arg(StrToText64(P))},
        {[&] { return TKLRESTClientSideLogin::RemoveToken(P); }, "login",
         QString(R"({"login":{"commandtype":42,"logintoken_nr":"%1"}})").arg(StrToText64(P))},
    };
    for (const Case& C : Cases) {
        // The request has to be sent first, since Last() below describes whatever came in most
        // recently.
        const TKLAPIRESTResponse R = C.Send();
        EXPECT_EQ(R.errorcode, 0) << C.Want.toStdString();
        EXPECT_TRUE(Server->Last().Path.startsWith("/" + C.Resource + "/"));
        EXPECT_EQ(Server->Last().Decoded, C.Want);
    }
}

TEST(RESTClientSystem, ReturnMessageNamesTheDatabaseOnlyWhenGiven)
{
    // Works on the object alone, so neither the fixture nor a server is needed.
    TKLRESTClientSideSystem S;
    // A reference, so the name set further down changes the same object and the second message
    // differs by one line only.
    auto& F = S.klobject->fields;
    F.version = "2.1";
    F.patchleveldb = 83;
    F.RESTAPILevel = 4;
    F.timezonename = "Europe/Berlin";
    F.databasetype = int(adtSQLite);
    const QString Tail = "Webserverversion: 2.1\r\nPatchlevel: 83\r\nRESTAPI-Level: 4\r\nZeitzone: Europe/Berlin\r\n"
                         "Datenbank: " + DatabaseTypeName(adtSQLite);
    EXPECT_EQ(S.BuildReturnMessage(), Tail);
    F.databasename = "zentral";
    EXPECT_EQ(S.BuildReturnMessage(), "Datenbank: zentral\r\n" + Tail);
}

// ------------------------------------------------------------ failures

TEST_F(RESTClientTest, FailuresBecomeErrorCodesOrErrors)
{
    // The key is valid but unknown to the server.
    TKLRESTClientSide<TKLObjectClient> C(NewGUIDString());

    // An update the server answers with 404: its status and body.
    Server->RefuseMissingOnPost = true;
    TKLAPIRESTResponse R = C.update();
    // An HTTP error on update is handed on as it came, status as errorcode and body as errortext.
    EXPECT_EQ(R.errorcode, 404);
    EXPECT_EQ(R.errortext, "Eintrag nicht gefunden");
    Server->RefuseMissingOnPost = false;

    // A key that is no GUID sends nothing.
    const int Before = Server->Requests();
    EXPECT_EQ(C.get("kein-schluessel").errorcode, 5);
    EXPECT_EQ(C.update("x'; drop table clients; --").errorcode, 5);
    EXPECT_EQ(C.delete_("1").errorcode, 5);
    // A get while the same client is inside get returns at once.
    C.IsReading = true;
    EXPECT_EQ(C.get().errorcode, 5);
    // The rejected call must leave the flag alone, as it belongs to the get still in progress.
    EXPECT_TRUE(C.IsReading);
    C.IsReading = false;
    // Covers the three invalid keys and the nested get: none of them reached the server.
    EXPECT_EQ(Server->Requests(), Before);

    // A reply that is not JSON.
    Server->ReportNotJSON = true;
    // The same unreadable reply shows as a null dataset here and as false with errorcode 5 below.
    EXPECT_EQ(RESTOpenSQL("select 1 as a"), nullptr);
    std::vector<TKLRow> Rows;
    EXPECT_FALSE(RESTSelectRows("select 1 as a", Rows, R));
    EXPECT_EQ(R.errorcode, 5);
    Server->ReportNotJSON = false;

    // A server-side SQL error (HTTP 500) raises for a statement.
    EXPECT_THROW(RESTExecSQL("update keinetabelle set x = 1", R), Exception);

    // A list element without its key.
    InsertClient("Ohne Schlüssel", 2);
    // Without its key an element has no place in the map, so the whole list fails.
    Server->DropListKey = true;
    EXPECT_THROW(C.List(), Exception);
    Server->DropListKey = false;

    // A refused connection: errorcode 5, the update raises.
    RESTBaseURL = QStringLiteral("http://127.0.0.1:%1/").arg(UnusedLocalPort());
    R = C.get();
    EXPECT_EQ(R.errorcode, 5);
    EXPECT_FALSE(R.errortext.isEmpty());
    EXPECT_EQ(C.add().errorcode, 5);
    // Callers have to handle two ways of failing: get and add return errorcode 5, while update and
    // List raise.
    EXPECT_THROW(C.update(), Exception);
    EXPECT_THROW(C.List(), Exception);

    // No client at all.
    RESTHTTPClient.reset();
    // Written out because EXPECT_THROW checks only the type, and here the message counts too.
    try {
        C.get();
        ADD_FAILURE() << "no error without a client";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), "BaseIdHTTP is nil");
    }
}

TEST_F(RESTClientTest, CompressedRepliesAreDecoded)
{
    // Repeated characters compress well, and the different ending shows that the reply was decoded
    // to its last byte.
    const QString Key = InsertClient(QString(2000, u'x') + "Ende", 3);
    Server->DeflateReplies = true;
    TKLRESTClientSide<TKLObjectClient> C;
    ASSERT_EQ(C.get(Key).errorcode, 0);
    // The client must offer compression itself. Header names are case-insensitive, hence the lower
    // case.
    EXPECT_TRUE(Server->Last().Headers.toLower().contains("accept-encoding:"));
    EXPECT_EQ(C.klobject->fields.clientname, QString(2000, u'x') + "Ende");
    // Reports take another path than entities, so they are checked for compression too.
    std::vector<TKLRow> Rows;
    TKLAPIRESTResponse R;
    ASSERT_TRUE(RESTSelectRows("select clientid from clients where client_nr = ?", Rows, R, {Key}));
    EXPECT_EQ(Rows.at(0).value("clientid").toDouble(), 3.0);
}

// ------------------------------------------------------------ connection settings

TEST_F(RESTClientTest, BasicAuthenticationOnlyWhenConfigured)
{
    const QString Key = InsertClient("Geschützt", 5);
    const QString Common = QString("[Connection]\r\nServerUrlIntranet=http://127.0.0.1\r\nPortIntranet=%1\r\n").arg(Server->Port());
    Server->RequireBasicAuth("anna", "geheim");

    struct Case { QString Extra; bool Sent; };
    // A user name with its password is enough to switch the login on; LoginActive=0 turns it off
    // although both are present. The third case has no login at all.
    const Case Cases[] = {
        {"LoginUsername=anna\r\nLoginpassword=" + EncodeStoredPassword("geheim") + "\r\n", true},
        {"LoginUsername=anna\r\nLoginpassword=" + EncodeStoredPassword("geheim") + "\r\nLoginActive=0\r\n", false},
        {"", false},
    };
    for (const Case& C : Cases) {
        // Emptied so that the check below proves the URL came from the settings file.
        RESTBaseURL.clear();
        RESTHTTPClient = CreateRESTHTTPClient(false, IniFile(Common + C.Extra));
        EXPECT_EQ(RESTBaseURL, BaseURL());
        TKLRESTClientSide<TKLObjectClient> Client;
        const TKLAPIRESTResponse R = Client.get(Key);
        // The refused request is reported as errorcode 5, not as its HTTP status.
        EXPECT_EQ(R.errorcode, C.Sent ? 0 : 5) << C.Extra.toStdString();
        EXPECT_EQ(Server->Last().Headers.contains("Authorization:"), C.Sent);
        // The password must not turn up in an error text that a user or a log might see.
        EXPECT_FALSE(R.errortext.contains("geheim"));
    }
    // A missing settings file is reported by the return value.
    EXPECT_FALSE(ApplyRESTConnectionSettings(RESTHTTPClient.get(), Dir.filePath("fehlt.ini"), true));
}

TEST_F(RESTClientTest, HttpsTrustsTheConfiguredCertificateOnly)
{
    // A second server, because the fixture's own one speaks plain HTTP.
    RESTStandIn Tls(Db->ConnectionString(), {.Tls = true});
    const quint16 Port = Tls.Port();
    ASSERT_NE(Port, 0);
    const QString CA = Dir.filePath("ca.pem");
    {
        // The inner scope closes the file, so the certificate is completely on disk before the
        // client reads it.
        QFile F(CA);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(SelfSignedCert);
    }
    const QString Common = QString("[Connection]\r\nServerUrlIntranet=https://127.0.0.1\r\nPortIntranet=%1\r\n").arg(Port);
    // Both passes use the same server and differ only in the CAFile entry, so the result depends
    // on that entry alone.
    for (const bool Trusted : {true, false}) {
        RESTHTTPClient = CreateRESTHTTPClient(false, IniFile(Common + (Trusted ? "CAFile=" + CA + "\r\n" : QString())));
        EXPECT_EQ(RESTBaseURL, QString("https://127.0.0.1:%1/").arg(Port));
        // Any request would do to start the handshake; this one needs no row in the database.
        const TKLAPIRESTResponse R = TKLRESTClientSideProject::RecalcTotals(NewGUIDString());
        EXPECT_EQ(R.errorcode, Trusted ? 0 : 5) << R.errortext.toStdString();
        if (!Trusted) {
            // Makes sure the request failed because of the certificate and not for another reason,
            // such as a refused connection.
            EXPECT_TRUE(R.errortext.contains("certificate", Qt::CaseInsensitive)) << R.errortext.toStdString();
        }
    }
}

// ------------------------------------------------------------ the data layer in REST mode

TEST_F(RESTClientTest, DataLayerGivesThroughTheServerWhatTheDatabaseGives)
{
    const QString Key = InsertClient("Müller & O'Brien", 12);
    const QString SQL = "select clientname, clientid, relationstatedate, vatid from clients where client_nr = ?";
    // Connects the data layer with the REST functions; RESTMode then decides for each call which
    // way is taken.
    RegisterRESTDataAccess();

    // RESTMode is still off, so this one reads the database directly and serves as the reference.
    auto Direct = DataOpenSQL(SQL, {Key});
    RESTMode = true;
    auto ViaServer = DataOpenSQL(SQL, {Key});
    ASSERT_TRUE(Direct && ViaServer);
    ASSERT_EQ(ViaServer->RecordCount(), 1);
    // Text, number, date and an unset column are compared as strings, which also shows a different
    // date format.
    for (const char* Name : {"clientname", "clientid", "relationstatedate", "vatid"})
        EXPECT_EQ(ViaServer->FieldByName(Name)->AsString(), Direct->FieldByName(Name)->AsString()) << Name;

    struct Value { const char* Field; QVariant Default; };
    // Covers a field name in other case and an unset column with a default. The test fixes no
    // values; it demands the same answer both ways.
    for (const Value& V : {Value{"clientname", QString()}, Value{"ClientId", 0}, Value{"vatid", QString("leer")}}) {
        RESTMode = false;
        // The expected value comes from the direct way, so the mode is switched back and forth in
        // each pass.
        const QVariant Want = DataOpenSQLFieldValue(SQL, V.Field, V.Default, {Key});
        RESTMode = true;
        EXPECT_EQ(DataOpenSQLFieldValue(SQL, V.Field, V.Default, {Key}), Want) << V.Field;
    }
    EXPECT_TRUE(DataOpenSqlCheckCount("select count(*) as anzahl from clients where client_nr = ?", {Key}));

    // RESTMode is still on from the last pass, so the statement goes through the server.
    EXPECT_TRUE(DataExecSQL("update clients set clientname = ? where client_nr = ?", true, nullptr, nullptr,
                            {"Neu \"x\"", Key}));
    RESTMode = false;
    // DbValue uses the fixture's own connection, which shows that the change reached the database
    // with its quotes intact.
    EXPECT_EQ(DbValue("select clientname from clients where client_nr = ?", {Key}).toString(), "Neu \"x\"");
}
