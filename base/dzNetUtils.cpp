/*
 * Answers questions about the Windows environment and carries out one transfer. The system's proxy
 * text is parsed per protocol, the default mail accounts are looked up in the per-user registry,
 * and a phone number is passed to the desktop as a URL. The download runs synchronously: the HTTP
 * call drives callbacks that write to a temporary file, move the progress window and keep the
 * event loop turning. Failures are reported through bool results; the mail functions also treat
 * their reference parameters as input, so values set beforehand influence the lookup.
 */
#include "base/dzNetUtils.h"

#include "base/dzNumbers.h"
#include "base/dzProgressHook.h"
#include "base/dzSettings.h"
#include "net/HttpClient.h"
#include "net/NetProxy.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QDesktopServices>
#include <QSaveFile>
#include <QUrl>

#include <memory>

namespace kl {

// ------------------------------------------------------------------- proxy

QString ProxyProtocolName(int Protocol)
{
    switch (Protocol) {
    case 0: return QStringLiteral("http");
    case 1: return QStringLiteral("https");
    case 2: return QStringLiteral("ftp");
    case 3: return QStringLiteral("gopher");
    case 4: return QStringLiteral("socks");
    default: return {};
    }
}

QString ReadIEProxyList()
{
    return SystemProxyList();
}

// Host and Port are cleared first, so each early return leaves them empty. Example for protocol 0
// and "http=a:8080;https=b:8443": the text after "http=" is cut at the semicolon to "a:8080",
// giving Host "a" and Port 8080.
bool GetIEProxy(int Protocol, QString& Host, quint16& Port)
{
    Host.clear();
    Port = 0;
    QString list = ReadIEProxyList().toLower();
    if (list.isEmpty())
        return false;

    bool result = false;
    const QString name = ProxyProtocolName(Protocol);
    // The "=" belongs to the search text, so "http" does not match the entry "https=". An unknown
    // protocol number skips the search but can still get the one proxy of a plain "host:port"
    // list.
    const int at = name.isEmpty() ? -1 : list.indexOf(name + QLatin1Char('='));
    if (at >= 0) {
        list = list.mid(at + name.size() + 1);
        // The semicolon is tried first; a blank ends the entry only when no semicolon follows it.
        // The last entry has neither and is taken whole.
        int cut = list.indexOf(QLatin1Char(';'));
        if (cut < 0)
            cut = list.indexOf(QLatin1Char(' '));
        if (cut >= 0)
            list.truncate(cut);
        result = true;
    } else if (list.contains(QLatin1Char('='))) {
        return false;  // the entries name other protocols only
    }

    const int colon = list.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const int port = StrToIntDef(Trim(list.mid(colon + 1)), 0);
        // Text that is no number, or a port outside 0 to 65535, becomes 0; the host is still
        // returned.
        Port = port >= 0 && port <= 0xFFFF ? quint16(port) : 0;
        Host = list.left(colon);
        result = true;
    }
    return result;
}

// ---------------------------------------------------------------- download

bool DownloadFile(const QString& URL, const QString& FileName, const QString& Title)
{
    // Exceptions from the progress window, the request or the callbacks all end as false, so
    // callers need no handler of their own.
    try {
        std::unique_ptr<IDZProgress> progress = StartProgressExBase(
            Title.isEmpty() ? QStringLiteral("Dateidownload") : Title, piTransferInternet,
            QStringLiteral("Datei wird heruntergeladen:") + QLatin1Char(' ') + ExtractFileName(FileName),
            QStringLiteral("Stelle Verbindung her ..."), 0, 400, false, QApplication::activeWindow());
        progress->SetPauseButton(false);
        progress->SetMinimizeButton(true);
        progress->SetTextBold(true);

        THttpRequest request;
        request.Url = URL;
        request.NoCache = true;
        request.Options.UserAgent = ExtractFileName(QCoreApplication::applicationFilePath());

        // QSaveFile collects the data in a temporary file and replaces FileName only in commit().
        QSaveFile file(FileName);
        // Starts as false, so a request that ends before OnResponse has opened the file cannot
        // count as success.
        bool fileOk = false;
        qint64 total = 0;
        qint64 position = 0;

        THttpCallbacks callbacks;
        // The file is opened only for a status from 200 to 299. An unknown length arrives as 0 or
        // less and is kept as total 0.
        callbacks.OnResponse = [&](int StatusCode, qint64 ContentLength) {
            if (StatusCode < 200 || StatusCode > 299)
                return false;
            total = ContentLength > 0 ? ContentLength : 0;
            progress->SetMax(total);
            fileOk = file.open(QIODevice::WriteOnly);
            return fileOk;
        };
        callbacks.OnData = [&](const char* Data, qint64 Size) {
            // A short write, for example on a full disk, clears fileOk, which later keeps commit()
            // from running.
            if (file.write(Data, Size) != Size) {
                fileOk = false;
                return false;
            }
            position += Size;
            progress->SetPosition(position);
            progress->SetText2(QStringLiteral("Übertrage Daten") +
                               Format(QStringLiteral(" %s / %s"), FormatFileSize(position), FormatFileSize(total)));
            // The transfer blocks this function, so pending events are handled here; otherwise the
            // window would not repaint or notice a click on cancel.
            QCoreApplication::processEvents();
            return !progress->Cancel();
        };
        callbacks.OnProgress = [&](qint64, qint64) {
            QCoreApplication::processEvents();
            return !progress->Cancel();
        };

        const THttpResponse response = HttpExecute(request, callbacks);
        // The order matters: commit() replaces the target file, so it may run only after the
        // response and the writing are both known to be good. It can fail itself, and then the
        // result is false too.
        const bool result = response.Ok() && fileOk && file.commit();
        if (!result)
            file.cancelWriting();

        progress->SetText(QStringLiteral("Verbindung wird geschlossen ..."));
        progress->Close(0);
        return result;
    } catch (...) {
        return false;
    }
}

// ----------------------------------------------------------- mail accounts

namespace {

const QString InternetAccountManagerKey = QStringLiteral("software\\microsoft\\internet account manager");
const QString OutlookAccountManagerKey = QStringLiteral("Software\\Microsoft\\Office\\Outlook\\OMI Account Manager");

// The two values of the default account under an account manager's key of
// the per-user registry; each stays as it was when it is not there.
void ReadDefaultAccount(const QString& ManagerKey, const QString& AccountsKey, const QString& FirstName,
                        const QString& SecondName, QString& First, QString& Second)
{
    // Two steps: the manager key names the default account, and that name completes the path of
    // the account's own key. Without a default account both values stay untouched.
    try {
        const QString account =
            ReadRegistryString(HKEY_CURRENT_USER, ManagerKey + QStringLiteral("\\default mail account"));
        if (account.isEmpty())
            return;
        const QString key = ManagerKey + AccountsKey + account + QLatin1Char('\\');
        // The current value is passed as the default, which is what keeps it when the entry is
        // absent. If the second read throws, First may already have been replaced.
        First = ReadRegValue(HKEY_CURRENT_USER, key + FirstName, First).toString();
        Second = ReadRegValue(HKEY_CURRENT_USER, key + SecondName, Second).toString();
    } catch (const ERegistryException&) {
        // a value of another type: nothing found there
    }
}

} // namespace

bool GetDefaultSMTPAccount(QString& Server, QString& EmailAddress)
{
    const QString server = QStringLiteral("SMTP Server");
    const QString address = QStringLiteral("SMTP Email Address");
    ReadDefaultAccount(InternetAccountManagerKey, QStringLiteral("\\accounts\\"), server, address, Server,
                       EmailAddress);
    // Outlook is asked only while Server is still empty. A Server filled in by the caller
    // therefore suppresses this second lookup, though not the first.
    if (Server.isEmpty())
        ReadDefaultAccount(OutlookAccountManagerKey, QStringLiteral("\\Accounts\\"), server, address, Server,
                           EmailAddress);
    return !Server.isEmpty() && !EmailAddress.isEmpty();
}

bool GetDefaultPOP3Account(QString& Server, QString& UserName)
{
    const QString server = QStringLiteral("Pop3 Server");
    const QString user = QStringLiteral("Pop3 User name");
    // Unlike the SMTP lookup, a Server set by the caller skips both managers; the result then
    // depends on the UserName passed in.
    if (Server.isEmpty())
        ReadDefaultAccount(OutlookAccountManagerKey, QStringLiteral("\\Accounts\\"), server, user, Server, UserName);
    if (Server.isEmpty())
        ReadDefaultAccount(InternetAccountManagerKey, QStringLiteral("\\accounts\\"), server, user, Server,
                           UserName);
    return !Server.isEmpty() && !UserName.isEmpty();
}

// --------------------------------------------------------------- telephone

bool DialPhoneNumber(const QString& Number)
{
    // Trimming serves only this test for blank input; the number itself goes into the URL as
    // given.
    if (Number.trimmed().isEmpty())
        return false;
    QUrl url;
    url.setScheme(QStringLiteral("tel"));
    url.setPath(Number);
    return QDesktopServices::openUrl(url);
}

} // namespace kl
