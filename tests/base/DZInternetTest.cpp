// Sending mail against an SMTP server of the test on 127.0.0.1.
#include "support/LocalMailServers.h"
#include "base/DZInternet.h"
#include "net/SmtpClient.h"

#include "ShellTestSupport.h"
#include "base/dzSettings.h"
#include "rtl/Classes.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QSemaphore>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

using namespace kl;
using kl::test::ShellDialogRecorder;
using kl::test::ScopedEnv;

namespace {

using kl::test::LocalFtpServer;
using kl::test::LocalPop3Server;
using kl::test::LocalSmtpServer;
using kl::test::SelfSignedCert;
using kl::test::SelfSignedKey;

// The decoded content of the part of Message that follows Marker.
QByteArray DecodedPart(const QByteArray& Message, const QByteArray& Marker)
{
    // Marker stands in the header of the part, so the content begins after the next blank line,
    // whose four characters the +4 skips, and runs up to the line break before the next boundary.
    // A missing marker gives an empty result.
    qsizetype at = Message.indexOf(Marker);
    if (at < 0)
        return {};
    at = Message.indexOf("\r\n\r\n", at);
    const qsizetype end = Message.indexOf("\r\n--", at);
    return QByteArray::fromBase64(Message.mid(at + 4, end - at - 4).replace("\r\n", ""));
}

// The progress that the sender is given: keeps its sub-texts.
class RecordingProgress : public TDZValueProgress {
public:
    // Each call overwrites the text before, so a test sees the last one set during a send.
    void SetSubText(const QString& V) override { SubText = V; }
    QString SubText;
};

// Gives every test a configuration folder of its own, so a CAFile that one test sets for its
// certificate is not meant to reach the next one.
class Mail : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Config.isValid());
        Env.Set("XDG_CONFIG_HOME", Config.path().toUtf8());
        // A proxy set for the machine that runs the tests could otherwise take the connections
        // away from the servers on 127.0.0.1.
        for (const char* v : {"http_proxy", "https_proxy", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            Env.Set(v, {});
    }
    QTemporaryDir Config;
    ScopedEnv Env;
};

} // namespace

TEST_F(Mail, PlainSendDeliversTextAndAttachment)
{
    LocalSmtpServer server;
    const quint16 port = server.Start();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Rechnung ä.bin"));
    QByteArray content;
    // Since 7 and 256 have no common factor, 3000 steps run through all 256 byte values many
    // times. Zero bytes, CR and LF are among them, so the attachment survives only if it is
    // carried as binary data.
    for (int i = 0; i < 3000; ++i)
        content += char(i * 7);
    {
        // The inner block closes the file, so its content is written out before the mail is built
        // from it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    ShellDialogRecorder dialogs;
    // Three details are checked further down: the semicolon after the only recipient adds no
    // second one, %D becomes today's date, and the lone \r in the text turns into a full line
    // break.
    ASSERT_TRUE(SendMailSMTP(file, QStringLiteral("kunde@example.org;"), QStringLiteral("buero@example.org"),
                             QStringLiteral("Büro Müller"), QStringLiteral("127.0.0.1"),
                             QStringLiteral("Rechnung vom %D"), QStringLiteral("Hallo\rZeile 2"), {}, {}, {},
                             atNone, port));
    EXPECT_TRUE(dialogs.Requests.empty());
    EXPECT_FALSE(server.HasCommand("AUTH"));
    // The addresses were given in lower case; HasCommand is asked in upper case throughout these
    // tests.
    EXPECT_TRUE(server.HasCommand("MAIL FROM:<BUERO@EXAMPLE.ORG>"));
    EXPECT_TRUE(server.HasCommand("RCPT TO:<KUNDE@EXAMPLE.ORG>"));

    const QByteArray data = server.Data();
    const QByteArray subject = ("Rechnung vom " + DateToStr(Now())).toUtf8();
    // A subject travels as an encoded word: the character set, a B for Base64, then the encoded
    // bytes.
    EXPECT_TRUE(data.contains("Subject: =?UTF-8?B?" + subject.toBase64() + "?=")) << data.left(600).constData();
    EXPECT_TRUE(data.contains("To: <kunde@example.org>\r\n"));
    // The sender adds the name of the attached file below the text, so the body is longer than
    // what was passed in.
    EXPECT_EQ(QString::fromUtf8(DecodedPart(data, "text/plain")),
              QStringLiteral("Hallo\r\nZeile 2\r\n\r\nRechnung ä.bin\r\n"));
    EXPECT_EQ(DecodedPart(data, "Content-Disposition: attachment"), content);
}

TEST_F(Mail, CopiesGoToEveryRecipientAndBlindCopiesStayOutOfTheHeader)
{
    LocalSmtpServer server;
    const quint16 port = server.Start();
    ShellDialogRecorder dialogs;
    RecordingProgress progress;
    // TDZSmtp is used directly here because it takes the copies and the receipt flag, and because
    // its progress object can be watched.
    TDZSmtp smtp(&progress);
    smtp.Provider = QStringLiteral("127.0.0.1");
    smtp.Port = port;
    smtp.EmailSender = QStringLiteral("a@example.org");
    // A line break in the subject must not start a header of its own.
    ASSERT_TRUE(smtp.Send(QStringLiteral("b@example.org; c@example.org ;"), QStringLiteral("d@example.org"),
                          QStringLiteral("e@example.org"), QStringLiteral("Hallo\r\nBcc: x@example.org"),
                          QStringLiteral("Text"), nullptr, true));
    // With a blind copy given, the caption names that address and not the main recipients.
    EXPECT_EQ(progress.SubText, QStringLiteral("An: e@example.org"));
    // All four addresses need an RCPT command, the blind copy included: the envelope decides who
    // gets the mail, while the header is only what the recipients see.
    for (const char* r : {"B@", "C@", "D@", "E@"})
        EXPECT_TRUE(server.HasCommand(QByteArray("RCPT TO:<") + r + "EXAMPLE.ORG>")) << r;
    const QByteArray data = server.Data();
    const QByteArray header = data.left(data.indexOf("\r\n\r\n"));
    EXPECT_FALSE(header.contains("e@example.org"));
    // Looks for the word at the start of a line. Only there would the line break in the subject
    // have produced a header field.
    EXPECT_FALSE(header.contains("\nBcc"));
    EXPECT_TRUE(header.contains("Cc: <d@example.org>"));
    EXPECT_TRUE(header.contains("Disposition-Notification-To: <a@example.org>"));

    // Without a blind copy the caption names the first 30 characters of the recipients.
    TDZSmtp second(&progress);
    second.Provider = QStringLiteral("127.0.0.1");
    second.Port = port;
    second.EmailSender = QStringLiteral("a@example.org");
    ASSERT_TRUE(second.Send(QStringLiteral("mitarbeiter.eins@example.org;mitarbeiter.zwei@example.org"), {}, {},
                            QStringLiteral("S"), QStringLiteral("T"), nullptr, false));
    // The first address has 28 characters; the semicolon and the "m" of the second one make 30.
    EXPECT_EQ(progress.SubText, QStringLiteral("An: mitarbeiter.eins@example.org;m"));
}

TEST_F(Mail, AnErrorReplyIsAFailureThatShowsTheServersOwnReply)
{
    // The second reply is a bare code without text, which still has to count as a refusal and
    // reach the user.
    for (const QByteArray& reply : {QByteArray("554 5.7.1 abgelehnt"), QByteArray("554")}) {
        LocalSmtpServer server;
        // The reply is set before Start, so it is in place when the first client connects.
        server.DataReply = reply;
        const quint16 port = server.Start();
        ShellDialogRecorder dialogs;
        EXPECT_FALSE(SendMailSMTP({}, QStringLiteral("b@example.org"), QStringLiteral("a@example.org"), {},
                                  QStringLiteral("127.0.0.1"), QStringLiteral("S"), QStringLiteral("T"), {}, {}, {},
                                  atNone, port))
            << reply.constData();
        ASSERT_EQ(dialogs.Requests.size(), 1u) << reply.constData();
        EXPECT_EQ(dialogs.Requests[0].Instruction, QStringLiteral("E-Mailversand (SMTP)"));
        // The reply follows the fixed German words unchanged, code included, so the user can quote
        // what the server said.
        EXPECT_EQ(dialogs.Requests[0].Content, QStringLiteral("Der E-Mailserver meldet: ") + QString::fromLatin1(reply));
    }
}

TEST_F(Mail, EnvelopeAddressesThatCouldCarryCommandsAreRefusedBeforeAnythingIsSent)
{
    // Put between the angle brackets of RCPT TO, this text would close the address at its ">" and
    // go on with lines that the server reads as commands of their own, ending in a second message.
    const QString forgedMessage =
        QStringLiteral("ok@x.de>\r\nDATA\r\nSubject: forged\r\n\r\nforged body\r\n.\r\nRSET\r\nMAIL FROM:<me@x.de");
    const QString extraRecipient = QStringLiteral("evil@x.de>\r\nRCPT TO:<spy@evil.de");
    struct Case { QString to, cc, bcc, from; };
    const QString ok = QStringLiteral("ok@x.de");
    // Each case puts one bad address into one field and leaves the others valid, so To, Cc, Bcc
    // and From are all covered. Besides line breaks, a zero character and a "<" inside the address
    // are refused, as is a line break within the form that has a display name.
    const Case cases[] = {
        {forgedMessage, {}, {}, ok},
        {extraRecipient, {}, {}, ok},
        {ok, QStringLiteral("a@x.de") + QChar(0) + QStringLiteral("b"), {}, ok},
        {ok, {}, QStringLiteral("a<b@x.de"), ok},
        {ok, {}, {}, QStringLiteral("me@x.de>\r\nRCPT TO:<spy@evil.de")},
        {QStringLiteral("Kunde <ok@x.de\r\nRSET>"), {}, {}, ok},
    };
    // One server serves all the cases, so the check at the end that it saw no command speaks for
    // every one of them.
    LocalSmtpServer server;
    const quint16 port = server.Start();
    for (const Case& c : cases) {
        ShellDialogRecorder dialogs;
        RecordingProgress progress;
        TDZSmtp smtp(&progress);
        smtp.Provider = QStringLiteral("127.0.0.1");
        smtp.Port = port;
        smtp.EmailSender = c.from;
        EXPECT_FALSE(smtp.Send(c.to, c.cc, c.bcc, QStringLiteral("S"), QStringLiteral("T"), nullptr, false))
            << c.to.toStdString();
        EXPECT_TRUE(smtp.Error);
        // Exactly one dialog per attempt: the refusal is reported once, not a second time as a
        // failed send.
        ASSERT_EQ(dialogs.Requests.size(), 1u) << c.to.toStdString();
        EXPECT_EQ(dialogs.Requests[0].Instruction, QStringLiteral("E-Mailversand (SMTP)"));
        EXPECT_TRUE(dialogs.Requests[0].Content.startsWith(QStringLiteral("Die E-Mailadresse \"")));
        EXPECT_TRUE(dialogs.Requests[0].Content.endsWith(QStringLiteral("Die E-Mail wurde nicht versendet.")));
    }
    // The SMTP client refuses such an address on its own too.
    TSmtpRequest request;
    request.Host = QStringLiteral("127.0.0.1");
    request.Port = port;
    request.From = ok;
    // The first recipient is valid. The whole list has to be checked before the connection is
    // used, or the server would already have seen commands when the second one is refused.
    request.Recipients = {ok, extraRecipient};
    request.Message = "Subject: S\r\n\r\nT\r\n";
    const TNetResult r = SmtpSend(request);
    EXPECT_EQ(r.Error, TNetError::Failed);
    EXPECT_TRUE(r.ErrorText.startsWith(QStringLiteral("Die E-Mailadresse enthält unzulässige Zeichen")));
    EXPECT_TRUE(server.Commands().isEmpty()) << server.Commands().join('|').constData();
}

TEST_F(Mail, NoPasswordIsSentWithoutTls)
{
    LocalSmtpServer server;
    // The server offers a login but no STARTTLS, so the only way to log in would be to send the
    // password in clear text.
    server.OfferAuth = true;
    const quint16 port = server.Start();
    ShellDialogRecorder dialogs;
    EXPECT_FALSE(SendMailSMTP({}, QStringLiteral("b@example.org"), QStringLiteral("a@example.org"), {},
                              QStringLiteral("127.0.0.1"), QStringLiteral("S"), QStringLiteral("T"), {},
                              QStringLiteral("user"), QStringLiteral("geheim"), atSMTPAuth, port));
    EXPECT_FALSE(server.HasCommand("AUTH"));
    // Sending stops altogether; it does not go on without the login, so no MAIL command follows.
    EXPECT_FALSE(server.HasCommand("MAIL"));
    EXPECT_TRUE(server.Data().isEmpty());
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    // The message shown to the user must not contain the password either.
    EXPECT_FALSE(dialogs.Requests[0].Content.contains(QStringLiteral("geheim")));
}

TEST_F(Mail, StartTlsWithLoginNeedsATrustedCertificate)
{
    QTemporaryDir dir;
    // A self-signed certificate is its own issuer, so the file can serve as the list of trusted
    // authorities.
    const QString caFile = dir.filePath(QStringLiteral("ca.pem"));
    {
        QFile f(caFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(SelfSignedCert);
    }
    // Both halves send the same mail, so only the trust setting makes the difference. The password
    // has an umlaut and a blank, to show that it arrives as UTF-8 and in one piece.
    auto send = [](quint16 Port) {
        return SendMailSMTP({}, QStringLiteral("b@example.org"), QStringLiteral("a@example.org"), {},
                            QStringLiteral("127.0.0.1"), QStringLiteral("Geheim"), QStringLiteral("T"), {},
                            QStringLiteral("benutzer"), QStringLiteral("päss wort"), atSMTPAuth, Port);
    };

    {   // The system's store does not know the certificate: nothing is sent.
        // This half has to run first: the CAFile value written below stays set for the rest of the
        // test.
        LocalSmtpServer server;
        server.OfferStartTls = server.OfferAuth = true;
        const quint16 port = server.Start();
        ShellDialogRecorder dialogs;
        EXPECT_FALSE(send(port));
        // The refusal must come during the TLS handshake, before the login, so the server sees
        // neither the password nor the message.
        EXPECT_FALSE(server.HasCommand("AUTH"));
        EXPECT_TRUE(server.Data().isEmpty());
        EXPECT_EQ(dialogs.Requests.size(), 1u);
    }
    {   // Trusted by the setting: login over TLS and the message arrives.
        WriteRegistryValue(QStringLiteral("Internet"), QStringLiteral("CAFile"), caFile);
        EXPECT_EQ(InternetCAFile(), caFile);
        LocalSmtpServer server;
        server.OfferStartTls = server.OfferAuth = true;
        const quint16 port = server.Start();
        ShellDialogRecorder dialogs;
        EXPECT_TRUE(send(port));
        EXPECT_TRUE(dialogs.Requests.empty());
        EXPECT_TRUE(server.SawTls());
        EXPECT_EQ(server.User(), QByteArray("benutzer"));
        EXPECT_EQ(QString::fromUtf8(server.Pass()), QStringLiteral("päss wort"));
        EXPECT_TRUE(server.Data().contains("Subject: =?UTF-8?B?" + QByteArray("Geheim").toBase64()));
    }
}

TEST_F(Mail, DialUpIsNotAvailable)
{
    std::unique_ptr<TDZDialUp> dialUp;
    bool dialed = false;
    ShellDialogRecorder none;
    // With no provider name there is nothing to dial: no question, no message, and the flag stays
    // false.
    EXPECT_FALSE(DialUpIfNeeded(dialed, {}, dialUp, nullptr, false));
    EXPECT_FALSE(dialed);
    EXPECT_TRUE(none.Requests.empty());

    {
        // The recorder answers the question with No. Declining leaves the flag false, so a caller
        // can tell it from an attempt that failed.
        ShellDialogRecorder no(mrNo);
        EXPECT_FALSE(DialUpIfNeeded(dialed, QStringLiteral("Provider"), dialUp, nullptr, false));
        ASSERT_EQ(no.Requests.size(), 1u);
        EXPECT_EQ(no.Requests[0].DontShowKey, QStringLiteral("{C40DE262-478E-4A5B-8958-A386B437357A}"));
        EXPECT_FALSE(dialed);
    }
    TDZValueProgress progress;
    ShellDialogRecorder silent;
    // With the last argument true the question is left out and the attempt is made at once. The
    // flag becomes true although the call fails: it reports that dialling was tried, not that a
    // connection exists. The one dialog is the error message.
    EXPECT_FALSE(DialUpIfNeeded(dialed, QStringLiteral("Provider"), dialUp, &progress, true));
    EXPECT_TRUE(dialed);
    EXPECT_EQ(progress.Text(), QStringLiteral("Verbinde mit: \"Provider\""));
    ASSERT_EQ(silent.Requests.size(), 1u);
    EXPECT_EQ(silent.Requests[0].Instruction, QStringLiteral("Fehler"));
}

TEST_F(Mail, Pop3AccountCountsMessagesOnlyOverTrustedTls)
{
    QTemporaryDir dir;
    const QString caFile = dir.filePath(QStringLiteral("ca.pem"));
    {
        QFile f(caFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(SelfSignedCert);
    }
    {   // Without STLS the password is not sent.
        LocalPop3Server server;
        server.OfferStls = false;
        const QString host = QStringLiteral("127.0.0.1:%1").arg(server.Start());
        ShellDialogRecorder dialogs;
        // A failure gives -1, which keeps it apart from 0, a mailbox without messages.
        EXPECT_EQ(CheckPOP3Account(host, QStringLiteral("benutzer"), QStringLiteral("geheim")), -1);
        EXPECT_FALSE(server.HasCommand("PASS"));
        ASSERT_EQ(dialogs.Requests.size(), 1u);
        EXPECT_TRUE(dialogs.Requests[0].Content.startsWith(QStringLiteral("Fehler beim Verbinden zum E-Mailserver\r\r")));
        EXPECT_EQ(dialogs.Requests[0].Instruction, QStringLiteral("E-Mailversand (MAPI)"));
    }
    // Written only after the case without STLS; from here on the certificate of the test servers
    // is trusted.
    WriteRegistryValue(QStringLiteral("Internet"), QStringLiteral("CAFile"), caFile);
    {
        LocalPop3Server server;
        const QString host = QStringLiteral("127.0.0.1:%1").arg(server.Start());
        ShellDialogRecorder dialogs;
        EXPECT_EQ(CheckPOP3Account(host, QStringLiteral("benutzer"), QStringLiteral("geheim")), 2);
        EXPECT_TRUE(server.SawTls());
        EXPECT_TRUE(dialogs.Requests.empty());
        // A wrong password on the same server also gives -1, with one dialog. The successful check
        // before it showed none.
        EXPECT_EQ(CheckPOP3Account(host, QStringLiteral("benutzer"), QStringLiteral("falsch")), -1);
        EXPECT_EQ(dialogs.Requests.size(), 1u);
    }
    {   // POP before SMTP: the account is checked first, then the mail goes out with the login.
        LocalPop3Server pop;
        LocalSmtpServer smtp;
        smtp.OfferStartTls = smtp.OfferAuth = true;
        const quint16 smtpPort = smtp.Start();
        ShellDialogRecorder dialogs;
        // The POP3 server is started within the argument list, and its port travels as part of the
        // host name. The login belongs to both servers: it is used for the mailbox first and then
        // for SMTP.
        EXPECT_TRUE(SendMailSMTP({}, QStringLiteral("b@example.org"), QStringLiteral("a@example.org"), {},
                                 QStringLiteral("127.0.0.1"), QStringLiteral("S"), QStringLiteral("T"),
                                 QStringLiteral("127.0.0.1:%1").arg(pop.Start()), QStringLiteral("benutzer"),
                                 QStringLiteral("geheim"), atPopBeforeSMTP, smtpPort));
        // LIST shows that the mailbox was really queried and not only logged in to.
        EXPECT_TRUE(pop.HasCommand("LIST"));
        EXPECT_EQ(smtp.User(), QByteArray("benutzer"));
        EXPECT_FALSE(smtp.Data().isEmpty());
        EXPECT_TRUE(dialogs.Requests.empty());
    }
}

TEST_F(Mail, DesktopMailProgramGetsEveryValueAsOneArgument)
{
    QTemporaryDir bin;
    const QString log = bin.filePath(QStringLiteral("args"));
    {
        QFile script(bin.filePath(QStringLiteral("xdg-email")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; done > \"" + log.toUtf8() + "\"\n");
        // Without the execute permission the program could not be started from PATH.
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Bericht.pdf"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF");
    }
    // PATH now holds only this folder, so the script is found and no mail program of the machine
    // can start.
    Env.Set("PATH", bin.path().toUtf8());
    ShellDialogRecorder dialogs;
    // The recipient list holds one real address, one text that a shell would run as a command and
    // one that looks like an option. The second must arrive as plain text, and the third must not
    // arrive at all, since the mail program would attach the named file.
    ASSERT_TRUE(SendMailMAPI(file, QStringLiteral("a@example.org; $(rm -rf x);--attach=/etc/passwd"),
                             QStringLiteral("b@example.org"), QStringLiteral("Stand %d"), QStringLiteral("Text")));
    EXPECT_TRUE(dialogs.Requests.empty());
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Splits at the separator lines. An option such as --utf8 is left whole, because its dashes do
    // not stand alone on a line.
    const QStringList args = QString::fromUtf8(f.readAll()).split(QStringLiteral("\n--\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(args, (QStringList{QStringLiteral("--utf8"), QStringLiteral("--subject"),
                                 QStringLiteral("Stand ") + DateToStr(Now()), QStringLiteral("--body"),
                                 QStringLiteral("Text\n\nBericht.pdf\n"), QStringLiteral("--attach"), file,
                                 QStringLiteral("a@example.org"), QStringLiteral("$(rm -rf x)")}));

    // This folder holds only the PDF, so no mail program is found. That must end in a message and
    // a false result, not in silence.
    Env.Set("PATH", dir.path().toUtf8());
    EXPECT_FALSE(SendMailMAPIText(QStringLiteral("a@example.org"), {}, QStringLiteral("S"), QStringLiteral("T")));
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Content, QStringLiteral("MAPI ist nicht verfügbar"));
}

namespace {

// Creates missing folders as well and returns the path, so a call can be used directly where a
// file name is needed. The path comes back even when the file could not be opened.
QString InternetWriteFile(const QString& Path, const QByteArray& Content)
{
    QDir().mkpath(QFileInfo(Path).path());
    QFile f(Path);
    if (f.open(QIODevice::WriteOnly))
        f.write(Content);
    return Path;
}

// The test servers' certificate as the trusted one of file transfers.
void TrustTestCertificate()
{
    // Depends on the fixture having set XDG_CONFIG_HOME; with an empty variable the path would be
    // /ca.pem.
    const QString caFile = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/ca.pem");
    InternetWriteFile(caFile, SelfSignedCert);
    WriteRegistryValue(QStringLiteral("Internet"), QStringLiteral("CAFile"), caFile);
}

// A login with password, which needs the server's TLS.
void Connect(TDZFtp& Ftp, quint16 Port)
{
    // Comes first because the login below has a password, which is sent only over a TLS connection
    // whose certificate is trusted.
    TrustTestCertificate();
    Ftp.Address = QStringLiteral("127.0.0.1");
    Ftp.Port = Port;
    Ftp.Username = QStringLiteral("benutzer");
    Ftp.Password = QStringLiteral("geheim");
    Ftp.Passive = true;
    // No pause between attempts, so the tests with several retries do not wait.
    Ftp.RetryDelay = 0;
}

} // namespace

TEST_F(Mail, FtpUploadCreatesTheFolderBelowTheStrippedSource)
{
    LocalFtpServer server;
    server.OfferTls = true;
    const quint16 port = server.Start();
    QTemporaryDir dir;
    // More than 64 KB, so the file does not fit into one buffer of that size, and with a zero byte
    // at the start, which would cut it to nothing if it were handled as a C string.
    QByteArray content(70000, 'x');
    content[0] = '\0';
    const QString file = InternetWriteFile(dir.filePath(QStringLiteral("Kunden/Mai/bericht.txt")), content);
    ShellDialogRecorder dialogs;
    TDZFtp ftp;
    Connect(ftp, port);
    // The third argument is the part of the local path to strip. What is left,
    // Kunden/Mai/bericht.txt, is kept below the target folder, and the backslash after "ablage"
    // becomes a slash.
    ASSERT_TRUE(ftp.Send(file, QStringLiteral("ablage\\"), dir.path(), true, true)) << ftp.ErrorMessage.toStdString();
    EXPECT_EQ(ftp.FtpStatus, ftpSuccess);
    EXPECT_EQ(server.Files().value("/ablage/Kunden/Mai/bericht.txt"), content);
    EXPECT_TRUE(server.HasCommand("MKD"));
    EXPECT_TRUE(dialogs.Requests.empty());
}

TEST_F(Mail, FtpRetriesThenAsksOrGivesUpWhenSilent)
{
    QTemporaryDir dir;
    const QString file = InternetWriteFile(dir.filePath(QStringLiteral("a.txt")), "Inhalt");
    {   // Silent: the first attempt and three retries, no question.
        LocalFtpServer server;
        server.OfferTls = true;
        // Four failures use up the first attempt and its three retries, so one attempt too many
        // would succeed and show up in the result.
        server.FailStores = 4;
        const quint16 port = server.Start();
        ShellDialogRecorder dialogs;
        TDZFtp ftp;
        Connect(ftp, port);
        ftp.SilentMode = true;
        EXPECT_FALSE(ftp.Send(file, QStringLiteral("/"), {}, true, true));
        EXPECT_EQ(server.Stores(), 4);
        EXPECT_TRUE(dialogs.Requests.empty());
        EXPECT_EQ(ftp.FtpStatus, ftpError);
    }
    {   // Asked after the third retry; Yes counts again and the sixth attempt arrives.
        LocalFtpServer server;
        server.OfferTls = true;
        // Attempts one to four fail and bring up the question. After Yes the fifth fails as well
        // and the sixth is stored. The count starts anew with the answer, so the fifth failure
        // does not ask again.
        server.FailStores = 5;
        const quint16 port = server.Start();
        ShellDialogRecorder dialogs(mrYes);
        TDZFtp ftp;
        Connect(ftp, port);
        EXPECT_TRUE(ftp.Send(file, QStringLiteral("/"), {}, true, true));
        EXPECT_EQ(server.Stores(), 6);
        ASSERT_EQ(dialogs.Requests.size(), 1u);
        EXPECT_EQ(dialogs.Requests[0].DontShowKey, QStringLiteral("{0EF44C34-F787-4A67-BB25-56EA6BE534A2}"));
        EXPECT_TRUE(dialogs.Requests[0].Content.startsWith(QStringLiteral("FTP-Fehler: ")));
        EXPECT_EQ(server.Files().value("/a.txt"), QByteArray("Inhalt"));
    }
}

TEST_F(Mail, FtpRetryAfterABrokenUploadGoesOnFromWhatTheServerHolds)
{
    // The first upload breaks after 10,000 bytes reached the server, although
    // the client had handed over far more; the retry must append exactly the
    // rest, so the remote file equals the local one.
    QTemporaryDir dir;
    QByteArray content;
    // The pattern repeats every 23 bytes, and 10,000 is no multiple of 23. A retry that began
    // again with the first byte would therefore leave a visible break, not just a wrong length.
    for (int i = 0; i < 300000; ++i)
        content += char('a' + i % 23);
    const QString file = InternetWriteFile(dir.filePath(QStringLiteral("gross.bin")), content);
    LocalFtpServer server;
    server.OfferTls = true;
    server.CutStores = 1;
    server.CutAt = 10000;
    const quint16 port = server.Start();
    ShellDialogRecorder dialogs;
    TDZFtp ftp;
    Connect(ftp, port);
    ftp.SilentMode = true;
    EXPECT_TRUE(ftp.Send(file, QStringLiteral("/"), {}, true, true));
    // Two uploads: the broken one and the one that appended the rest.
    EXPECT_EQ(server.Stores(), 2);
    const QByteArray stored = server.Files().value("/gross.bin");
    EXPECT_EQ(stored.size(), content.size());
    // Compared inside EXPECT_TRUE, so a mismatch does not print 300,000 bytes; the sizes checked
    // before already give a first hint.
    EXPECT_TRUE(stored == content);
}

TEST_F(Mail, FtpSendFilesMarksSentAndFailedFilesAndDeletes)
{
    LocalFtpServer server;
    server.OfferTls = true;
    const quint16 port = server.Start();
    QTemporaryDir dir;
    TStringList files;
    files.Add(InternetWriteFile(dir.filePath(QStringLiteral("eins.txt")), "1"));
    // This file is never created, so the list fails in the middle, between two files that exist.
    files.Add(dir.filePath(QStringLiteral("fehlt.txt")));
    files.Add(InternetWriteFile(dir.filePath(QStringLiteral("drei.txt")), "3"));
    ShellDialogRecorder dialogs;
    TDZFtp ftp;
    Connect(ftp, port);
    // The result is written into the list itself: a plus in front of a sent file, a minus in front
    // of a failed one. Sending stops at the first failure, so the third entry stays unmarked, and
    // a caller can see what is still to be done.
    EXPECT_FALSE(ftp.SendFiles(files, QStringLiteral("/in"), {}, nullptr));
    EXPECT_EQ(files[0], u'+' + dir.filePath(QStringLiteral("eins.txt")));
    EXPECT_EQ(files[1], u'-' + dir.filePath(QStringLiteral("fehlt.txt")));
    EXPECT_EQ(files[2], dir.filePath(QStringLiteral("drei.txt")));
    EXPECT_EQ(server.Files().keys(), QList<QByteArray>{"/in/eins.txt"});

    TStringList remove;
    remove.Add(QStringLiteral("eins.txt"));
    remove.Add(QStringLiteral("gibtsnicht.txt"));
    // Gives the number of files really deleted. The unknown name lowers the count but raises no
    // error.
    EXPECT_EQ(ftp.DeleteFiles(remove, QStringLiteral("/in")), 1);
    EXPECT_TRUE(server.Files().isEmpty());
    // The refused deletion must not leave the object unable to connect.
    EXPECT_TRUE(ftp.CheckConnection());
}

TEST_F(Mail, FtpSendsAPasswordOnlyOverTls)
{
    QTemporaryDir dir;
    const QString file = InternetWriteFile(dir.filePath(QStringLiteral("a.txt")), "Inhalt");
    {   // The server offers no TLS: the upload fails before the login, with a clear message.
        LocalFtpServer server;
        const quint16 port = server.Start();
        ShellDialogRecorder dialogs;
        TDZFtp ftp;
        Connect(ftp, port);
        // A single attempt is enough, since a retry would meet the same server without TLS.
        ftp.Retries = 0;
        ftp.SilentMode = true;
        EXPECT_FALSE(ftp.Send(file, QStringLiteral("/"), {}, true, true));
        EXPECT_EQ(ftp.FtpStatus, ftpError);
        EXPECT_EQ(ftp.ErrorMessage, QStringLiteral("Der FTP-Server bietet keine verschlüsselte Verbindung (TLS) an. "
                                                   "Ohne sie wird das Passwort nicht gesendet."));
        // AUTH shows that the client did ask for TLS. It stops at the refusal, before USER, so not
        // even the user name is sent.
        EXPECT_TRUE(server.HasCommand("AUTH"));
        EXPECT_FALSE(server.HasCommand("USER"));
        EXPECT_FALSE(server.HasCommand("PASS"));
        EXPECT_TRUE(server.Files().isEmpty());
        // The connection check logs in too, so it has to follow the same rule and fail without
        // sending the password.
        EXPECT_FALSE(ftp.CheckConnection());
        EXPECT_FALSE(server.HasCommand("PASS"));
    }
    {   // With TLS the login and the data go encrypted.
        LocalFtpServer server;
        server.OfferTls = true;
        const quint16 port = server.Start();
        ShellDialogRecorder dialogs;
        TDZFtp ftp;
        Connect(ftp, port);
        ASSERT_TRUE(ftp.Send(file, QStringLiteral("/"), {}, true, true)) << ftp.ErrorMessage.toStdString();
        EXPECT_TRUE(server.SawTls());
        // PROT P extends the encryption to the data connections; without it only the commands
        // would be covered and the file would travel in clear text.
        EXPECT_TRUE(server.HasCommand("PROT P"));
        EXPECT_EQ(server.Files().value("/a.txt"), QByteArray("Inhalt"));
    }
    {   // Without a password (anonymous) a server without TLS still takes the file.
        LocalFtpServer server;
        const quint16 port = server.Start();
        ShellDialogRecorder dialogs;
        TDZFtp ftp;
        Connect(ftp, port);
        // Cleared after Connect, which fills in both. With no password to protect, the missing TLS
        // is no longer a reason to stop.
        ftp.Username.clear();
        ftp.Password.clear();
        ASSERT_TRUE(ftp.Send(file, QStringLiteral("/"), {}, true, true)) << ftp.ErrorMessage.toStdString();
        EXPECT_EQ(server.Files().value("/a.txt"), QByteArray("Inhalt"));
    }
}
