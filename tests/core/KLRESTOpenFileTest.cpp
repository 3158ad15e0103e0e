// Documents fetched from the web server and opened from a temporary folder,
// and the REST client's connections compressed at the configured level.
#include "core/KLClassesREST.h"

#include "base/CompressingFront.h"
#include "base/LocalHttpServer.h"
#include "base/dzDateTime.h"
#include "base/dzFiles.h"
#include "base/dzNumbers.h"
#include "base/dzCrypt.h"
#include "rtl/SysUtils.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace kl;
using kl::test::CompressingFront;
using kl::test::LocalHttpServer;

namespace {

// Takes the desktop's place for local files.
class OpenedFiles : public QObject {
    Q_OBJECT
public:
    // QDesktopServices calls the slot by its name "Open", so the string and the slot have to
    // change together. While this object lives, a file URL that the program opens ends up in Paths
    // and no desktop program starts.
    OpenedFiles() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    // Qt keeps a plain pointer to the handler object, so the registration has to go before the
    // object does.
    ~OpenedFiles() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList Paths;

public slots:
    void Open(const QUrl& Url) { Paths << Url.toLocalFile(); }
};

QByteArray AnswerJSON(const QString& JSON)
{
    return LocalHttpServer::Answer(200, JSON.toUtf8(), "Content-Type: application/json\r\n");
}

// Builds the path under which a document is routed, with the GUID as plain text in upper case. A
// route spelled in another way than the client's request would not be found.
QString DocumentPath(const QString& Key)
{
    return "/document/" + GuidToPlainText(Key).toUpper();
}

// The temporary folder of the program is a folder of the test.
class RESTOpenFile : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Temp.isValid());
        FOldTmp = qgetenv("TMPDIR");
        // qgetenv gives an empty array both for an unset variable and for an empty one. This flag
        // keeps the two apart, so that TearDown can restore either state.
        FHadTmp = qEnvironmentVariableIsSet("TMPDIR");
        qputenv("TMPDIR", Temp.path().toUtf8());
        // The later checks on TempEntries mean something only if the program really writes below
        // Temp. Without this assertion an empty folder could simply be the wrong folder.
        ASSERT_EQ(GetTempDir(), Temp.path() + "/");
        RESTHTTPClient = std::make_unique<TKLRESTHTTPClient>();
        // A proxy set on the machine must not come between the client and the server on the local
        // host.
        RESTHTTPClient->Options.Proxy.Mode = TNetProxyMode::Direct;
        RESTBaseURL = Server.Url("/");
    }
    void TearDown() override
    {
        // The client is a global, so it is released here, while the fixture's server still exists.
        RESTHTTPClient.reset();
        if (FHadTmp)
            qputenv("TMPDIR", FOldTmp);
        else
            qunsetenv("TMPDIR");
    }
    // A document on the server, made from a file as the client sends it.
    TKLRESTClientSideDocument& Publish(const QString& FileName, const QByteArray& Bytes, const QDateTime& Stamp)
    {
        // The document takes its file name from this path, so FileName is what a client reading
        // the document back should see.
        const QString Source = Work.filePath(FileName);
        QFile F(Source);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Bytes);
        F.close();
        // The file is closed after writing and opened again to set the time, because a write
        // flushed after setFileTime would replace Stamp with the current time.
        EXPECT_TRUE(F.open(QIODevice::ReadWrite));
        F.setFileTime(Stamp, QFileDevice::FileModificationTime);
        F.close();
        // Every call changes the one member Sent and returns it. A second call in the same test
        // therefore replaces the first document on the client side, though under a new number and
        // route.
        Sent.klobject->SetUUID(NewGUIDString());
        Sent.klobject->fields.title = QStringLiteral("Bericht");
        EXPECT_TRUE(Sent.ReadFileContentFromFile(Source));
        Server.Route(DocumentPath(Sent.klobject->UUID()).toUtf8(), {AnswerJSON(Sent.klobject->ToJSONString()), false});
        return Sent;
    }
    QStringList TempEntries() const
    {
        // Hidden entries are listed too, so a leftover whose name starts with a dot also counts.
        // Leaving out "." and ".." makes an empty folder give an empty list.
        return QDir(Temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    // An ini file whose section "Connection" names the server at Port.
    QString ConnectionIni(quint16 Port, const QString& Extra)
    {
        // The port is part of the file name, so files for different ports exist side by side,
        // while a second call for the same port overwrites the first file. A client must therefore
        // be created before the next call with its port.
        const QString Name = Work.filePath(QStringLiteral("kelvo%1.ini").arg(Port));
        QFile F(Name);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(QStringLiteral("[Connection]\r\nServerUrlIntranet=http://127.0.0.1\r\nPortIntranet=%1\r\n%2")
                    .arg(Port)
                    .arg(Extra)
                    .toUtf8());
        return Name;
    }

    QTemporaryDir Temp;  // made before TMPDIR points into it
    QTemporaryDir Work;
    LocalHttpServer Server;
    TKLRESTClientSideDocument Sent;
    OpenedFiles Opened;

private:
    QByteArray FOldTmp;
    bool FHadTmp = false;
};

} // namespace

TEST_F(RESTOpenFile, FetchedDocumentOpensAsTheSameFileInAFreshFolder)
{
    QByteArray Bytes;
    // 4000 bytes run through all 256 byte values more than 15 times, including zero, CR and LF. A
    // conversion to text anywhere on the way would change them.
    for (int I = 0; I < 4000; ++I)
        Bytes += char(I % 256);
    const QDateTime Stamp(QDate(2025, 11, 3), QTime(14, 30, 12));
    Publish(QStringLiteral("Bericht März.bin"), Bytes, Stamp);

    TKLRESTClientSideDocument Back;
    const TKLAPIRESTResponse Got = Back.get(Sent.klobject->UUID());
    ASSERT_EQ(Got.errorcode, 0) << Got.errortext.left(300).toStdString();
    EXPECT_EQ(Back.klobject->fields.filename, QStringLiteral("Bericht März.bin"));
    ASSERT_TRUE(Back.OpenFile());
    ASSERT_EQ(Opened.Paths.size(), 1);
    const QFileInfo File(Opened.Paths[0]);
    EXPECT_EQ(File.fileName(), QStringLiteral("Bericht März.bin"));
    // The path is taken up twice: from the file to its own folder, and from there to the folder
    // that has to be Temp.
    EXPECT_EQ(QFileInfo(File.absolutePath()).absolutePath(), QFileInfo(Temp.path()).absoluteFilePath())
        << "a folder of its own in the temporary folder";
    QFile F(File.filePath());
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE so that a failure does not print thousands of bytes.
    EXPECT_TRUE(F.readAll() == Bytes);
    // Whole seconds are compared, since the stored time need not keep fractions of a second.
    EXPECT_EQ(File.lastModified().toSecsSinceEpoch(), Stamp.toSecsSinceEpoch());
    EXPECT_FALSE(File.isExecutable());

    // Opened again, the file goes into another new folder: the first one,
    // perhaps still open in its program, is not touched.
    ASSERT_TRUE(Back.OpenFile());
    ASSERT_EQ(Opened.Paths.size(), 2);
    EXPECT_NE(QFileInfo(Opened.Paths[1]).absolutePath(), File.absolutePath());
    // Both folders are still there: opening a second time does not clear away the first copy.
    EXPECT_EQ(TempEntries().size(), 2);
}

TEST_F(RESTOpenFile, OnlyAPlainNameIsWrittenAndOnlyDocumentsOpen)
{
    Publish(QStringLiteral("Notiz.txt"), "Inhalt", QDateTime(QDate(2024, 2, 29), QTime(8, 0)));
    // The content stays the valid one from Publish, so the name alone is the reason for the
    // refusal. The backslash is an ordinary character in a Unix file name and is refused all the
    // same.
    for (const char* Name : {"../ausbruch.txt", "unter/notiz.txt", "unter\\notiz.txt", "/tmp/notiz.txt", "..", ".", ""}) {
        Sent.klobject->fields.filename = QString::fromUtf8(Name);
        EXPECT_FALSE(Sent.OpenFile()) << Name;
    }
    EXPECT_TRUE(Opened.Paths.isEmpty());
    EXPECT_TRUE(TempEntries().isEmpty()) << TempEntries().join(", ").toStdString();
    // A name with "../" resolved against Temp itself would land beside Temp, where TempEntries
    // does not look.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(Temp.path()).absolutePath() + "/ausbruch.txt"));

    // A program is written but not started; its folder goes again.
    const QString Script = Work.filePath("start.sh");
    // QFile creates the script without execute permission, so the refusal has to rest on its name
    // or content.
    QFile S(Script);
    ASSERT_TRUE(S.open(QIODevice::WriteOnly));
    S.write("#!/bin/sh\necho gestartet\n");
    S.close();
    ASSERT_TRUE(Sent.ReadFileContentFromFile(Script));
    EXPECT_FALSE(Sent.OpenFile());
    EXPECT_TRUE(Opened.Paths.isEmpty());
    EXPECT_TRUE(TempEntries().isEmpty());
}

TEST_F(RESTOpenFile, RequestsUseTheCompressedStreamAtTheConfiguredLevel)
{
    const QString Key = NewGUIDString();
    Server.Route(DocumentPath(Key).toUtf8(), {AnswerJSON(QStringLiteral("{\"title\":\"x\"}")), false});
    const quint16 Plain = quint16(QUrl(Server.Url("/")).port());
    // The front has a port of its own and is given the server's port. The cases at level 9 connect
    // to the front, the one at level 0 connects to the server directly.
    CompressingFront Front(Plain);
    auto Ini = [&](quint16 Port, const QString& Extra) { return ConnectionIni(Port, Extra); };
    struct Case { const char* Why; bool Compress; QString IniFile; quint16 Port; int Level; };
    for (const Case& C : {Case{"Compress without ini file", true, QString(), Front.Port(), 9},
                          Case{"ini level wins over Compress", true, Ini(Plain, "CompressionLevel=0\r\n"), Plain, 0},
                          Case{"level from the ini file", false, Ini(Front.Port(), "CompressionLevel=9\r\n"), Front.Port(), 9}}) {
        // Set before the client is created: the case without an ini file has no other source for
        // the address, and the check below expects it unchanged.
        RESTBaseURL = QStringLiteral("http://127.0.0.1:%1/").arg(C.Port);
        RESTHTTPClient = CreateRESTHTTPClient(C.Compress, C.IniFile);
        RESTHTTPClient->Options.Proxy.Mode = TNetProxyMode::Direct;
        EXPECT_EQ(RESTHTTPClient->CompressionLevel, C.Level) << C.Why;
        EXPECT_EQ(RESTBaseURL, QStringLiteral("http://127.0.0.1:%1/").arg(C.Port)) << C.Why;
        // The front lives through all the cases and its count goes on, so only the difference
        // belongs to this request.
        const int Before = Front.Connections();
        QString Text;
        TKLAPIRESTResponse R;
        RESTGet(QStringLiteral("document"), Key, Text, R);
        EXPECT_EQ(R.errorcode, 0) << C.Why << " " << R.errortext.toStdString();
        EXPECT_EQ(Text, QStringLiteral("{\"title\":\"x\"}")) << C.Why;
        EXPECT_EQ(Front.Connections() - Before, C.Level > 0 ? 1 : 0) << C.Why;
        if (C.Level > 0) {
            const QByteArray Raw = Front.Raw();
            ASSERT_GE(Raw.size(), 2) << C.Why;
            // 0x78 announces deflate with a 32 KB window, and the two top bits of 0xDA the
            // strongest compression class. zlib writes the same bytes for levels 7 to 9; the exact
            // level is compared above through CompressionLevel.
            EXPECT_EQ(uchar(Raw[0]), 0x78) << C.Why;
            EXPECT_EQ(uchar(Raw[1]), 0xDA) << C.Why << ": zlib header of level 9";
        }
    }
}

TEST_F(RESTOpenFile, ADocumentIsWrittenOnlyWithExactlyItsStoredSize)
{
    const QByteArray Bytes(5000, 'k');
    Publish(QStringLiteral("Vertrag.txt"), Bytes, QDateTime(QDate(2025, 1, 2), QTime(9, 0)));
    ASSERT_EQ(Sent.klobject->fields.filesize, 5000);
    const QString Target = Work.filePath(QStringLiteral("ziel.txt"));
    ASSERT_TRUE(Sent.WriteFileContentToFile(Target));
    QFile F(Target);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_TRUE(F.readAll() == Bytes);
    F.close();

    // A content that unpacks to far more than its stored size stops there.
    const QByteArray Bomb = qCompress(QByteArray(64 * 1024 * 1024, '\0'), 9).mid(4);
    struct Case { const char* Why; QByteArray Content; int Size; };
    // qCompress puts the unpacked length in four bytes before the zlib stream. mid(4) takes them
    // off, so the expected size can come only from the filesize field.
    const QByteArray Good = qCompress(Bytes, 9).mid(4);
    // Good unpacks to 5000 bytes, so 4999 and 5001 miss by one in either direction, and half the
    // stream ends before its data is complete.
    for (const Case& C : {Case{"one byte more than stored", Good, 4999}, Case{"one byte less", Good, 5001},
                          Case{"a negative size", Good, -1}, Case{"an inflating bomb", Bomb, 5000},
                          Case{"a damaged stream", Good.left(Good.size() / 2), 5000}}) {
        Sent.klobject->fields.filecontent = BytesToText64(C.Content);
        Sent.klobject->fields.filesize = C.Size;
        try {
            Sent.WriteFileContentToFile(Target);
            ADD_FAILURE() << C.Why << ": written";
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), QStringLiteral("Der Inhalt des Dokuments \"Vertrag.txt\" passt nicht zu seiner "
                                                  "gespeicherten Größe von %1 Bytes; die Datei wurde nicht geschrieben.")
                                       .arg(C.Size))
                << C.Why;
        }
        // Target exists from the successful write above when the first case starts. The check
        // therefore also requires that a failed write leaves no older file at that path.
        EXPECT_FALSE(QFileInfo::exists(Target)) << C.Why;
        // A wrong size makes OpenFile throw, whereas a refused name makes it return false. In both
        // cases no folder may stay behind.
        EXPECT_THROW(Sent.OpenFile(), Exception) << C.Why;
        EXPECT_TRUE(Opened.Paths.isEmpty()) << C.Why;
        EXPECT_TRUE(TempEntries().isEmpty()) << C.Why;
    }
}

TEST_F(RESTOpenFile, RepliesEndAtTheSizeLimitAlsoWhenInflatedAndWhenTheyStall)
{
    const QString Key = NewGUIDString();
    const QByteArray Id = GuidToPlainText(Key).toUpper().toUtf8();
    // 1 MB on the wire that inflates to 64 MB, and a reply that trickles.
    Server.Route("/bomb/" + Id, {LocalHttpServer::Answer(200, qCompress(QByteArray(64 * 1024 * 1024, ' '), 9).mid(4),
                                                         "Content-Encoding: deflate\r\n"),
                                 false});
    // The header promises 100000 bytes but the body given here is a single brace, so the reply
    // cannot complete.
    Server.Route("/slow/" + Id, {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n{", false, 2});
    Server.Route("/small/" + Id, {AnswerJSON(QStringLiteral("{\"title\":\"klein\"}")), false});
    const quint16 Port = quint16(QUrl(Server.Url("/")).port());
    auto Ini = [&](const QString& Extra) { return ConnectionIni(Port, Extra); };
    // Without settings, or with values out of range: the defaults.
    for (const QString& Extra : {QString(), QStringLiteral("ReplyMaxSize=0\r\nReplyStallTimeout=99999\r\n")}) {
        RESTHTTPClient = CreateRESTHTTPClient(false, Ini(Extra));
        // Both settings are out of range in the second round, and each falls back to its own
        // default, 512 MB and 60 s.
        EXPECT_EQ(RESTHTTPClient->Options.MaxReceiveBytes, 512LL * 1024 * 1024) << Extra.toStdString();
        EXPECT_EQ(RESTHTTPClient->Options.ReadTimeoutMs, 60000) << Extra.toStdString();
    }

    // The size limit and the complete reply are read with a stall time-out
    // no busy machine reaches; the stall alone with the shortest one.
    struct Case { const char* Resource; const char* Settings; int Code; QString Error; };
    // The 64 MB of equal bytes compress to far less than the limit of 1 MB, so only a count of the
    // inflated bytes can stop the first reply. The small reply shows that the same limit lets a
    // normal one through.
    for (const Case& C : {Case{"bomb", "ReplyMaxSize=1\r\nReplyStallTimeout=600\r\n", 5,
                               QStringLiteral("Die Antwort des Servers ist größer als 1 MB und wurde abgebrochen.")},
                          Case{"slow", "ReplyMaxSize=1\r\nReplyStallTimeout=1\r\n", 5,
                               QStringLiteral("Die Übertragung stockt (weniger als 128 Bytes je Sekunde "
                                              "während 1 s) und wurde abgebrochen.")},
                          Case{"small", "ReplyMaxSize=1\r\nReplyStallTimeout=600\r\n", 0, QString()}}) {
        RESTHTTPClient = CreateRESTHTTPClient(false, Ini(QString::fromLatin1(C.Settings)));
        RESTHTTPClient->Options.Proxy.Mode = TNetProxyMode::Direct;
        EXPECT_EQ(RESTHTTPClient->Options.MaxReceiveBytes, 1024 * 1024);
        QString Text;
        TKLAPIRESTResponse R;
        RESTGet(QString::fromLatin1(C.Resource), Key, Text, R);
        EXPECT_EQ(R.errorcode, C.Code) << C.Resource;
        EXPECT_EQ(R.errortext, C.Error) << C.Resource;
        // Text is empty exactly when an error is expected: the part received before the break is
        // not handed to the caller.
        EXPECT_EQ(Text.isEmpty(), C.Code != 0) << C.Resource;
    }
}

#include "KLRESTOpenFileTest.moc"
