/*
 * Uploads, deletes and checks files over FTP, sends mail over SMTP and hands mail to the desktop's
 * mail program, with progress display and cancelling. The free functions fill a TDZFtp, TDZSmtp or
 * TDZMAPI object and call it once; for FTP, SMTP and POP3 the clients from net/ then do the
 * transfer and report back through OnProgress. ProgressCreated, set in the constructors, decides
 * whether output goes to the object's own window, which it may close, or to the sub-progress of
 * the caller's window. A line dialled by a call is hung up by that call, provided Disconnect is
 * set.
 */
#include "base/DZInternet.h"

#include "base/dzCrypt.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "base/dzSettings.h"
#include "net/FtpClient.h"
#include "net/Pop3Client.h"
#include "net/SmtpClient.h"
#include "rtl/Classes.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>

namespace kl {

namespace {

const QString SmtpInstruction = QStringLiteral("E-Mailversand (SMTP)");
const QString MapiInstruction = QStringLiteral("E-Mailversand (MAPI)");

// The entries of an address list separated by ";", blanks around them and
// empty entries dropped.
QStringList SplitAddresses(const QString& List)
{
    // Splits at every ";" without regard to quotes, so a display name must not contain one. Order
    // and duplicates are kept: " a@x ;; b@x;a@x" gives "a@x", "b@x", "a@x", and an empty list
    // gives no entries.
    QStringList result;
    for (const QString& part : List.split(u';')) {
        const QString a = part.trimmed();
        if (!a.isEmpty())
            result << a;
    }
    return result;
}

// The list without trailing blanks and ";", as the caption shows it.
QString TrimAddressList(const QString& List)
{
    QString s = List;
    while (!s.isEmpty() && (s.back() == u' ' || s.back() == u';'))
        s.chop(1);
    return s;
}

// No line breaks or control characters in a header or on the command line.
QString OneLine(const QString& S)
{
    // Drops the codes below 0x20, tab included, and 0x7f; everything else stays, umlauts too. The
    // characters are removed and not replaced by a blank, so "a\r\nb" becomes "ab".
    QString r;
    r.reserve(S.size());
    for (QChar c : S)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            r += c;
    return r;
}

// The bare address of "Name <address>" or of "address".
QString BareAddress(const QString& Entry)
{
    // The last brackets count, so a "<" inside the display name does no harm: "A <b> <c@d>" gives
    // "c@d". Without a closed pair the whole entry is taken as the address.
    const qsizetype open = Entry.lastIndexOf(u'<');
    const qsizetype close = Entry.lastIndexOf(u'>');
    if (open >= 0 && close > open)
        return Entry.mid(open + 1, close - open - 1).trimmed();
    return Entry.trimmed();
}

// An address as a header shows it: only the bare address, which cannot
// carry anything else into the header.
QByteArray HeaderAddress(const QString& Entry)
{
    // Brackets, commas and quotes have a meaning of their own in an address header; a comma left
    // inside would make two addresses out of one. The brackets are removed before the one pair is
    // put around the result.
    QString a = OneLine(BareAddress(Entry));
    a.remove(u'<').remove(u'>').remove(u',').remove(u'"');
    return '<' + a.toUtf8() + '>';
}

// Text in a header as RFC 2047 encoded words (UTF-8, base64), folded.
QByteArray EncodeHeaderText(const QString& Text)
{
    const QString s = OneLine(Text);
    if (s.isEmpty())
        return {};
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // Cuts between whole characters: a surrogate pair is joined before it is turned into
        // UTF-8, since each encoded word has to decode by itself and half a character would not.
        QString ch(s[i]);
        if (s[i].isHighSurrogate() && i + 1 < s.size())
            ch += s[++i];
        const QByteArray bytes = ch.toUtf8();
        // RFC 2047 allows 75 characters per encoded word. 45 bytes become 60 base64 characters,
        // and with the 12 of "=?UTF-8?B?" and "?=" that makes 72. 45 is also a multiple of 3, so a
        // full chunk needs no padding.
        if (chunk.size() + bytes.size() > 45) {
            words << chunk;
            chunk.clear();
        }
        chunk += bytes;
    }
    words << chunk;
    QByteArray result;
    for (const QByteArray& w : words) {
        // The blank after the line break makes the next line a continuation of the same header. A
        // decoder drops this white space between two encoded words, so the text comes back without
        // a gap.
        if (!result.isEmpty())
            result += "\r\n ";
        result += "=?UTF-8?B?" + w.toBase64() + "?=";
    }
    return result;
}

// Mail lines of base64 may have at most 76 characters. 100 bytes give 136 characters, that is one
// line of 76 and one of 60, each ended by CR LF; the reserve of 136 + 2 + 2 fits this exactly.
// Empty data gives an empty result.
QByteArray Base64Lines(const QByteArray& Data)
{
    const QByteArray b64 = Data.toBase64();
    QByteArray result;
    result.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76)
        result += b64.mid(i, 76) + "\r\n";
    return result;
}

// First brings all three kinds of line end down to "\n" and only then up to CR LF, so that an
// existing CR LF isn't doubled: "a\r\nb\rc" becomes "a\r\nb\r\nc". The lone "\r" matters because
// FilesBody separates its lines with it.
QString CrLf(const QString& Text)
{
    QString s = Text;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return s.replace(u'\n', QStringLiteral("\r\n"));
}

// Returns the part's headers, the blank line and the encoded text in one piece. BuildMessage
// relies on this: it can put the result behind a boundary or directly behind the message headers.
QByteArray TextPart(const QString& Text)
{
    return "Content-Type: text/plain; charset=UTF-8\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           Base64Lines(CrLf(Text).toUtf8());
}

// The values are kept raw and are cleaned and encoded only in BuildMessage. There is no field for
// blind copies on purpose of the format: those addresses belong in the envelope alone, and a
// header naming them would reveal them to the other recipients.
struct TMailMessage {
    QString FromName, FromAddress;
    QStringList To, Cc;
    QString Subject, Body;
    QStringList Attachments;
    bool ReturnReceipt = false;
};

// The message as it goes to the server; false with Missing set when an
// attachment cannot be read.
bool BuildMessage(const TMailMessage& M, QByteArray& Result, QString& Missing)
{
    QByteArray h;
    h += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    h += "From: ";
    // Without a usable name the header holds only the address. The test runs on the cleaned text,
    // so a name of nothing but blanks or control characters counts as empty.
    if (!OneLine(M.FromName).trimmed().isEmpty())
        h += EncodeHeaderText(M.FromName) + ' ';
    h += HeaderAddress(M.FromAddress) + "\r\n";
    auto list = [](const QStringList& L) {
        QByteArray r;
        for (const QString& a : L) {
            if (!r.isEmpty())
                r += ",\r\n ";
            r += HeaderAddress(a);
        }
        return r;
    };
    if (!M.To.isEmpty())
        h += "To: " + list(M.To) + "\r\n";
    if (!M.Cc.isEmpty())
        h += "Cc: " + list(M.Cc) + "\r\n";
    h += "Subject: " + EncodeHeaderText(M.Subject) + "\r\n";
    if (M.ReturnReceipt)
        h += "Disposition-Notification-To: " + HeaderAddress(M.FromAddress) + "\r\n";
    h += "MIME-Version: 1.0\r\n";

    // Without attachments the headers of TextPart simply continue the message headers, and its
    // blank line ends the block. So nothing may add a blank line to h before this point.
    if (M.Attachments.isEmpty()) {
        Result = h + TextPart(M.Body);
        return true;
    }
    // The parts are base64, which has no "_" and carries "=" only at its end, so a line starting
    // with "--=_" can't occur inside one. The random number keeps the boundaries of different
    // messages apart.
    const QByteArray boundary =
        "=_kelvo_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    QByteArray body = "--" + boundary + "\r\n" + TextPart(M.Body);
    for (const QString& fileName : M.Attachments) {
        // Files are read whole into memory, and base64 adds about a third to their size. On a file
        // that can't be opened, Result stays as it was and Missing names the file for the caller's
        // message.
        QFile f(fileName);
        if (!f.open(QIODevice::ReadOnly)) {
            Missing = fileName;
            return false;
        }
        const QByteArray name = EncodeHeaderText(QFileInfo(fileName).fileName());
        body += "--" + boundary + "\r\n";
        body += "Content-Type: application/octet-stream; name=\"" + name + "\"\r\n";
        body += "Content-Transfer-Encoding: base64\r\n";
        body += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
        body += Base64Lines(f.readAll());
    }
    body += "--" + boundary + "--\r\n";
    Result = h + "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n" + body;
    return true;
}

std::unique_ptr<IDZProgress> MakeMailProgress()
{
    auto p = StartProgressExBase(QStringLiteral("Sende E-Mail ..."), piEmail, QString(), QString(), 100);
    return p;
}

// A null list counts as no attachments, which SendMailMAPIText makes use of. Blank entries are
// skipped, but the kept ones are passed on untrimmed, since a file name may begin or end with a
// blank.
QStringList AttachmentList(const TStringList* L)
{
    QStringList r;
    if (L)
        for (int i = 0; i < L->Count(); ++i)
            if (!(*L)[i].trimmed().isEmpty())
                r << (*L)[i];
    return r;
}

// The body of the file forms: the text, then the bare name of each file.
QString FilesBody(const QString& Text, const TStringList& Attachments)
{
    // With the text "Hi" and the files /tmp/a.pdf and /tmp/b.pdf this gives
    // "Hi\r\ra.pdf\rb.pdf\r". An empty text leaves out the blank line, so the names start at once.
    // CrLf later turns each "\r" into a full line end.
    QString body = Text;
    if (!body.isEmpty())
        body += QStringLiteral("\r\r");
    for (int i = 0; i < Attachments.Count(); ++i)
        body += QFileInfo(Attachments[i]).fileName() + u'\r';
    return body;
}

} // namespace

// ------------------------------------------------------------ dial-up

bool TDZDialUp::Dial(const QString& EntryName)
{
    Q_UNUSED(EntryName);
    FStatusText = QStringLiteral("DFÜ-Verbindungen sind auf diesem System nicht verfügbar.");
    return false;
}

// The result is true only after a successful dial; false can also mean no entry, a line already up
// or a "No" from the user. Callers therefore look at Dialed to learn whether they have to hang up.
// It is set once a dial was tried, even if that failed, and is otherwise left alone, so it must
// start as false.
bool DialUpIfNeeded(bool& Dialed, const QString& EntryName, std::unique_ptr<TDZDialUp>& DialUp,
                    IDZProgress* Progress, bool Silent)
{
    if (EntryName.isEmpty())
        return false;
    // The object is created on first need and stays with the caller, who uses the same one to hang
    // up later.
    if (!DialUp)
        DialUp = std::make_unique<TDZDialUp>();
    if (DialUp->Connected())
        return false;
    if (!Silent) {
        TTaskDialogRequest q;
        q.Content = QStringLiteral("Wollen Sie sich mit dem Internet verbinden?");
        q.Instruction = QStringLiteral("Internetverbindung herstellen");
        q.Icon = tiQuestion;
        q.CommonButtons = cbYes | cbNo;
        q.DontShowKey = QStringLiteral("{C40DE262-478E-4A5B-8958-A386B437357A}");
        if (ExecuteTaskDialog(q) != mrYes)
            return false;
    }
    const QString text = QStringLiteral("Verbinde mit") + QStringLiteral(": \"") + EntryName + u'"';
    if (Progress) {
        Progress->SetProgressIcon(piDialUp);
        Progress->SetText(text);
    }
    const bool ok = DialUp->Dial(EntryName);
    if (Progress)
        Progress->SetProgressIcon(piTransferInternet);
    if (!ok)
        ShowErrorDialog(DialUp->StatusText(), QStringLiteral("Fehler"));
    Dialed = true;
    return ok;
}

// The one source of the CA file for FTP, SMTP and POP3, so the three can't drift apart. Without
// the setting the result is an empty string.
QString InternetCAFile()
{
    return ReadRegistryValue(QStringLiteral("Internet"), QStringLiteral("CAFile"), QString()).toString();
}

QString ReplaceMailPlaceholders(const QString& Text)
{
    // The time is taken once, so that date and time belong to the same moment even around
    // midnight. Capitals count too, and a match inside a word is replaced as well: "100%discount"
    // turns into "100", the date and "iscount".
    const TDateTime now = Now();
    QString s = StringReplace(Text, QStringLiteral("%d"), FormatDateTime(FormatSettings.ShortDateFormat, now),
                              rfReplaceAll | rfIgnoreCase);
    return StringReplace(s, QStringLiteral("%t"), FormatDateTime(FormatSettings.ShortTimeFormat, now),
                         rfReplaceAll | rfIgnoreCase);
}

// ------------------------------------------------------------ FTP

namespace {

const QString FtpTitle = QStringLiteral("FTP-Übertragung ...");

// Trailing blanks and separators removed, one "/" at the end, "\" as "/".
QString NormaliseFolder(const QString& Folder)
{
    // Gives a path to which a file name can be appended directly: "pub\data/ " becomes
    // "pub/data/", and an empty folder becomes "/". A leading "/" isn't added here; Send and
    // DeleteFiles do that.
    QString f = Folder;
    while (!f.isEmpty() && (f.back() == u' ' || f.back() == u'/' || f.back() == u'\\'))
        f.chop(1);
    f += u'\\';
    return f.replace(u'\\', u'/');
}

// Keeps the end of the text, where the file name and its extension are. With Max 55, a name of 60
// characters becomes "..." and its last 52. Max must be at least 3.
QString Shorten(const QString& S, int Max)
{
    return S.size() <= Max ? S : QStringLiteral("...") + S.right(Max - 3);
}

QString RemainingText(qint64 Seconds)
{
    // Days and hours from one day on, hours and minutes below that; the smaller rest is cut off.
    // 90061 seconds give "1d 1h", 3700 give "01:01", and anything under a minute gives "00:00".
    const qint64 d = Seconds / 86400, h = (Seconds % 86400) / 3600, m = (Seconds % 3600) / 60;
    if (d > 0)
        return QStringLiteral("%1d %2h").arg(d).arg(h);
    return QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
}

} // namespace

TDZFtp::TDZFtp(IDZProgress* aProgress)
{
    // A window handed in is only borrowed and must outlive this object; its main line stays with
    // the caller, and this object writes to the sub-progress. Otherwise FOwnProgress owns the
    // window and Progress merely points to it.
    if (aProgress) {
        Progress = aProgress;
        Progress->SetSubVisible(true);
    } else {
        FOwnProgress = StartProgressExBase(FtpTitle, piTransferInternet, QString(), QString(), 100);
        Progress = FOwnProgress.get();
        Progress->SetDelayBeforeClose(0);
        Progress->SetPauseButton(true);
        Progress->SetMinimizeButton(true);
        ProgressCreated = true;
    }
}

TDZFtp::~TDZFtp() = default;

void TDZFtp::SetText(const QString& Value)
{
    if (ProgressCreated)
        Progress->SetText(Value);
    else
        Progress->SetSubText(Value);
}

bool TDZFtp::Dial(bool& Dialed)
{
    // With UseDialUp set the user has already agreed to dialling, so the question is skipped as in
    // silent mode. The methods here ignore the result: the transfer is tried anyway, and its own
    // error tells whether there was a connection.
    return DialUpIfNeeded(Dialed, DialUpEntry, DialUp, Progress, SilentMode || UseDialUp);
}

namespace {

// Translates the fields into what the FTP client takes, anew for each call, so a change to them
// counts from the next transfer on. TimeOut is in seconds and serves for connecting and reading
// alike (30 becomes 30000 ms). A port of 0 or less means 21, and an empty Proxy means a direct
// connection.
TFtpServer FtpServerOf(const TDZFtp& F)
{
    TFtpServer s;
    s.Host = F.Address;
    s.Port = quint16(F.Port > 0 ? F.Port : 21);
    s.Passive = F.Passive;
    s.Options.UserName = F.Username;
    s.Options.Password = F.Password;
    s.Options.ReadTimeoutMs = F.TimeOut * 1000;
    s.Options.ConnectTimeoutMs = F.TimeOut * 1000;
    s.Options.CAFile = InternetCAFile();
    if (F.Proxy.isEmpty()) {
        s.Options.Proxy.Mode = TNetProxyMode::Direct;
    } else {
        s.Options.Proxy.Mode = TNetProxyMode::Explicit;
        s.Options.Proxy.Host = F.Proxy;
        s.Options.Proxy.Port = quint16(F.ProxyPort);
        s.Options.Proxy.UserName = F.FWUserId;
        s.Options.Proxy.Password = F.FWPassword;
    }
    return s;
}

} // namespace

// Uploads one file under its own name, repeating after errors, and returns true only when the
// server has taken it. DoDisconnect affects just the status text; hanging up depends on
// Disconnect. Outside silent mode the user is asked again after the last automatic repeat, so a
// call can last as long as the user keeps saying yes.
bool TDZFtp::Send(const QString& FileName, const QString& FtpHostDir, const QString& StripSource, bool DoConnect,
                  bool DoDisconnect)
{
    Q_UNUSED(DoConnect);
    QString relative;
    if (!StripSource.isEmpty()) {
        // Keeps the part of the path below StripSource, so that the folder structure is carried
        // over to the server. "/home/out/a/b.txt" with "/home/out" leaves "/a", and with the host
        // folder "/backup" the target is "/backup/a/". A drive letter still in front is cut, as it
        // has no meaning on the server.
        relative = QFileInfo(FileName).path();
        if (relative.startsWith(StripSource, Qt::CaseInsensitive))
            relative = relative.mid(StripSource.size());
        if (relative.size() >= 2 && relative[1] == u':')
            relative = relative.mid(2);
    }
    const QFileInfo info(FileName);
    if (!info.exists() || !info.isFile()) {
        ShowErrorDialog(Format(QStringLiteral("Datei \"%s\" nicht gefunden"), FileName), FtpTitle);
        return false;
    }
    const qint64 size = info.size();
    if (ProgressCreated) {
        Progress->SetMax(size);
        Progress->SetText2(Shorten(info.fileName(), 55));
        Progress->Show();
    } else {
        Progress->SetSubMax(size);
        Progress->SetSubText2(Shorten(info.fileName(), 55));
    }
    bool dialed = false;
    Dial(dialed);

    QString target = NormaliseFolder(FtpHostDir + relative);
    if (!target.startsWith(u'/'))
        target.prepend(u'/');

    // Reset only here and not in the loop: what the callback recorded in a failed attempt has to
    // survive, because the next FtpUpload is told through BytesAlreadySent > 0 that part of the
    // file has already gone out.
    BytesAlreadySent = 0;
    BytesTotal = size;
    // Counts the uploads since the start or since the last "yes". With Retries = 3, the failures
    // of attempts 1 to 3 each lead to a wait; the failure of the 4th exceeds the limit and leads
    // to the question, or to the end in silent mode. So there are Retries + 1 uploads per round.
    int attempt = 1;
    bool ok = false;
    do {
        // An empty ErrorMessage ends the loop, so the text of the previous attempt has to go
        // before each new one. After a success or a cancel it is therefore empty.
        ErrorMessage.clear();
        TransferStart = Now();
        FtpStatus = ftpNone;
        Progress->SetTitle(FtpTitle);
        if (Cancel())
            break;
        SetText(QStringLiteral("Verbinde mit FTP-Server ..."));
        QElapsedTimer clock;
        clock.start();
        TNetCallbacks callbacks;
        callbacks.OnProgress = [&](qint64 Sent, qint64 Total) {
            BytesAlreadySent = Sent;
            BytesTotal = Total;
            FtpStatus = ftpUploading;
            // Projects the time used so far onto the rest, in units of 1000 bytes. After 600
            // seconds with 2,000,000 of 8,000,000 bytes sent it is 600 * 6000 / 2000 = 1800
            // seconds, displayed as "00:30". Until 1000 bytes have gone out, done is 0 and the
            // division is skipped.
            const qint64 done = Sent / 1000, left = (Total - Sent) / 1000;
            const qint64 seconds = done > 0 ? clock.elapsed() / 1000 * left / done : 0;
            SetText(Format(QStringLiteral("Übertragen %s von %s"), FormatFileSize(Sent), FormatFileSize(Total)) +
                    QStringLiteral(" - ") + QStringLiteral("Dauer") + u' ' + RemainingText(seconds));
            if (ProgressCreated)
                Progress->SetPosition(Sent);
            else
                Progress->SetSubPosition(Sent);
            // A pause holds the transfer by not returning from the callback. The events must be
            // processed meanwhile, or the click that ends the pause or cancels would never arrive.
            // A long pause can still run into a timeout of the server, which then counts as an
            // ordinary error.
            while (Progress->IsPausing() && !Cancel()) {
                SetText(QStringLiteral("Pausiere ..."));
                QCoreApplication::processEvents();
                QThread::msleep(1000);
            }
            QCoreApplication::processEvents();
            return !Cancel();
        };
        const TNetResult r = FtpUpload(FtpServerOf(*this), FileName, target + info.fileName(),
                                       BytesAlreadySent > 0, callbacks);
        if (r.Ok()) {
            ok = true;
            FtpStatus = ftpSuccess;
            if (DoDisconnect)
                SetText(QStringLiteral("Trenne Verbindung mit FTP-Server"));
            break;
        }
        // Tested before the error branch, so that a cancel brings neither a message nor a repeat.
        // Cancel() is asked as well because the user may have cancelled while the transfer was
        // failing for another reason.
        if (r.Error == TNetError::Cancelled || Cancel()) {
            FtpStatus = ftpAbort;
            break;
        }
        FtpStatus = ftpError;
        ErrorMessage = r.ErrorText.isEmpty() ? QStringLiteral("unbekannter Fehler") : r.ErrorText;
        SetText(QStringLiteral("Fehler:") + u' ' + ErrorMessage);
        if (attempt > Retries) {
            if (SilentMode)
                break;
            TTaskDialogRequest q;
            q.Content = Format(QStringLiteral("FTP-Fehler: %s\r\rWiederholen?"), ErrorMessage);
            q.Instruction = QStringLiteral("Übertragungsfehler");
            q.Icon = tiQuestion;
            q.CommonButtons = cbYes | cbNo;
            q.DontShowKey = QStringLiteral("{0EF44C34-F787-4A67-BB25-56EA6BE534A2}");
            if (ExecuteTaskDialog(q) != mrYes)
                break;
            // After a "yes" the next upload follows at once, without the wait, and a full round of
            // automatic repeats is available again.
            attempt = 1;
        } else {
            // The line isn't kept open during the wait, which can last minutes; it is dialled
            // again before the next attempt.
            if (dialed && DialUp)
                DialUp->HangUp();
            QElapsedTimer wait;
            wait.start();
            // RetryDelay is in minutes. The remaining seconds are rounded up, so the display
            // starts at the full time (1 minute as "00:01:00") and doesn't reach zero early. One
            // pass sleeps a second at most, which limits how long a cancel goes unnoticed.
            const qint64 total = qint64(RetryDelay) * 60 * 1000;
            while (wait.elapsed() < total && !Cancel()) {
                const qint64 left = (total - wait.elapsed() + 999) / 1000;
                Progress->SetTitle(FtpTitle + u' ' +
                                   Format(QStringLiteral("Wiederholung %d/%d in %s"), attempt, Retries,
                                          QStringLiteral("%1:%2:%3")
                                              .arg(left / 3600, 2, 10, QLatin1Char('0'))
                                              .arg(left / 60 % 60, 2, 10, QLatin1Char('0'))
                                              .arg(left % 60, 2, 10, QLatin1Char('0'))));
                QCoreApplication::processEvents();
                QThread::msleep(qMin<qint64>(1000, total - wait.elapsed() > 0 ? total - wait.elapsed() : 0));
            }
            Dial(dialed);
            ++attempt;
        }
    } while (!ErrorMessage.isEmpty() && !Cancel());

    Error = !ok;
    if (dialed && Disconnect && DialUp)
        DialUp->HangUp();
    if (ProgressCreated)
        Progress->Close(0);
    return ok;
}

// Sends the files in order and stops at the first that fails. The list doubles as the report: "+"
// marks a sent file, "-" the one where it stopped, and the entries after that are left as they
// were. DeleteFilesList is worked off only when all files have arrived.
bool TDZFtp::SendFiles(TStringList& sl, const QString& FtpHostDir, const QString& StripSource,
                       TStringList* DeleteFilesList)
{
    bool dialed = false;
    Dial(dialed);
    // While this is false, Send and SetText use the sub-progress, and Send doesn't close the
    // window after each file. The old value has to be restored before DeleteFiles and the closing
    // below, which go by the real owner of the window.
    const bool own = ProgressCreated;
    ProgressCreated = false;  // each file in the sub-progress of the window
    Progress->SetSubVisible(true);
    Progress->SetMax(sl.Count());
    bool ok = true;
    for (int i = 0; i < sl.Count(); ++i) {
        Progress->SetPosition(i);
        Progress->SetText(QStringLiteral("Übertrage Datei") + Format(QStringLiteral(" %d/%d"), i + 1, sl.Count()));
        QString entry = sl[i];
        // A mark from an earlier run is removed first, so a list can be passed in again without
        // the marks piling up: "-a.txt" becomes "a.txt" for the upload and "+a.txt" afterwards.
        const QString name = entry.startsWith(u'+') || entry.startsWith(u'-') ? entry.mid(1) : entry;
        if (!Send(name, FtpHostDir, StripSource, i == 0, i == sl.Count() - 1) || Cancel()) {
            sl.SetStrings(i, u'-' + name);
            ok = false;
            break;
        }
        sl.SetStrings(i, u'+' + name);
    }
    ProgressCreated = own;
    if (ok && DeleteFilesList)
        DeleteFiles(*DeleteFilesList, FtpHostDir);
    if (dialed && Disconnect && DialUp)
        DialUp->HangUp();
    if (ProgressCreated)
        Progress->Close(0);
    return ok;
}

// Returns how many files were deleted. A failure doesn't stop the rest, and ErrorMessage keeps the
// text of the last one, so compare the result with the length of the list to see whether all are
// gone.
int TDZFtp::DeleteFiles(const TStringList& sl, const QString& FtpHostDir)
{
    if (ProgressCreated) {
        Progress->SetText(QStringLiteral("Deleting files"));
        Progress->SetMax(sl.Count());
    }
    QString folder = NormaliseFolder(FtpHostDir);
    if (!folder.startsWith(u'/'))
        folder.prepend(u'/');
    int deleted = 0;
    for (int i = 0; i < sl.Count(); ++i) {
        Progress->SetTitle(QStringLiteral("FTP FILE DELETE"));
        if (Cancel())
            break;
        // Only the bare file name is used, directly below FtpHostDir: "sub\a.txt" with "/backup"
        // means "/backup/a.txt". The backslashes are turned first because QFileInfo splits at "/"
        // on this platform.
        const QString path = folder + QFileInfo(QString(sl[i]).replace(u'\\', u'/')).fileName();
        SetText(Shorten(path, 60));
        const TNetResult r = FtpDelete(FtpServerOf(*this), path);
        if (r.Ok())
            ++deleted;
        else
            ErrorMessage = r.ErrorText;
    }
    SetText(QStringLiteral("Trenne Verbindung mit FTP-Server"));
    if (ProgressCreated)
        Progress->Close(0);
    return deleted;
}

// Makes a single attempt, without the repeats of Send. The window stays open so that the result
// can still be read; closing it is up to the caller, as TestFTPConnection does. After a cancel,
// ErrorMessage isn't touched.
bool TDZFtp::CheckConnection()
{
    SetText(QStringLiteral("Prüfe Verbindung ..."));
    if (ProgressCreated)
        Progress->Show();
    bool dialed = false;
    Dial(dialed);
    SetText(QStringLiteral("Verbinde mit FTP-Server ..."));
    TNetCallbacks callbacks;
    callbacks.OnProgress = [this](qint64, qint64) {
        QCoreApplication::processEvents();
        return !Cancel();
    };
    const TNetResult r = FtpCheck(FtpServerOf(*this), callbacks);
    if (r.Ok()) {
        SetText(QStringLiteral("Trenne Verbindung mit FTP-Server"));
    } else if (!Cancel()) {
        ErrorMessage = r.ErrorText;
        SetText(QStringLiteral("Fehler:") + u' ' + (r.ErrorText.isEmpty() ? QStringLiteral("unknown error") : r.ErrorText));
    }
    if (dialed && Disconnect && DialUp)
        DialUp->HangUp();
    return r.Ok();
}

bool TestFTPConnection(const QString& Address, const QString& User, const QString& Password, int Port,
                       int TimeOut, int Retries, int RetryDelay, const QString& Proxy, int ProxyPort, int FWType,
                       const QString& FWUserID, const QString& FWPassword, bool FWAuthenticate, bool Passive)
{
    TDZFtp ftp;
    ftp.Address = Address;
    ftp.Username = User;
    ftp.Password = Password;
    ftp.Port = Port;
    ftp.TimeOut = TimeOut;
    ftp.Retries = Retries;
    ftp.RetryDelay = RetryDelay;
    ftp.Proxy = Proxy;
    ftp.ProxyPort = ProxyPort;
    ftp.FWType = FWType;
    ftp.FWUserId = FWUserID;
    ftp.FWPassword = FWPassword;
    ftp.FWAuthenticate = FWAuthenticate;
    ftp.Passive = Passive;
    const bool ok = ftp.CheckConnection();
    ftp.Progress->Close(0);
    return ok;
}

// The caller names the server and the account, everything else comes from the "FTP" settings.
// Without them it is port 21, 30 seconds timeout, 3 repeats one minute apart and no proxy. The
// proxy password is stored encrypted and is decrypted just for this object.
bool FTPSendFile(const QString& FileName, const QString& FtpHostDir, const QString& Address, const QString& User,
                 const QString& Password)
{
    const QString section = QStringLiteral("FTP");
    auto number = [&](const char* Name, int Default) {
        return ReadRegistryValue(section, QString::fromLatin1(Name), Default).toInt();
    };
    auto text = [&](const char* Name) {
        return ReadRegistryValue(section, QString::fromLatin1(Name), QString()).toString();
    };
    auto flag = [&](const char* Name) { return ReadRegistryValue(section, QString::fromLatin1(Name), false).toBool(); };
    TDZFtp ftp;
    ftp.Address = Address;
    ftp.Username = User;
    ftp.Password = Password;
    ftp.Port = number("Port", 21);
    ftp.TimeOut = number("Timeout", 30);
    ftp.Retries = number("Retries", 3);
    ftp.RetryDelay = number("RetryDelay", 1);
    ftp.Proxy = text("Proxy");
    ftp.ProxyPort = number("ProxyPort", 0);
    ftp.Passive = flag("Passive");
    ftp.FWType = number("FWType", 0);
    ftp.FWUserId = text("FWUserID");
    ftp.FWPassword = DecryptPassword(text("FWPassword"), PasswordKey);
    ftp.FWAuthenticate = flag("FWAuthenticate");
    return ftp.Send(FileName, FtpHostDir, QString(), true, true);
}

// ------------------------------------------------------------ SMTP

TDZSmtp::TDZSmtp(IDZProgress* aProgress)
{
    if (aProgress) {
        Progress = aProgress;
        Progress->SetSubVisible(true);
    } else {
        FOwnProgress = MakeMailProgress();
        Progress = FOwnProgress.get();
        ProgressCreated = true;
    }
}

TDZSmtp::~TDZSmtp() = default;

void TDZSmtp::SetCaption(const QString& Value)
{
    if (ProgressCreated)
        Progress->SetTitle(Value);
    else
        Progress->SetSubText(Value);
}

void TDZSmtp::SetStatus(const QString& Value)
{
    if (ProgressCreated)
        Progress->SetText(Value);
    else
        Progress->SetSubText2(Value);
}

// A Total of 0 means that the size isn't known; the callback in Send passes it that way.
void TDZSmtp::SetWork(qint64 Position, qint64 Total, const QString& Text)
{
    if (ProgressCreated) {
        Progress->SetMax(Total);
        Progress->SetPosition(Position);
        Progress->SetText2(Text);
    } else {
        Progress->SetSubMax(Total);
        Progress->SetSubPosition(Position);
        Progress->SetSubText2(Text);
    }
}

// Checks the addresses, dials if needed, logs in to POP3 where required, builds the message and
// passes it to SmtpSend. True means that the server accepted it. Exceptions are caught and
// reported here, so that hanging up and closing the window below happen in that case too.
bool TDZSmtp::Send(const QString& EMailAddress, const QString& EMailAddressCC, const QString& EMailAddressBCC,
                   const QString& EmailSubject, const QString& EmailText, const TStringList* EmailAttachments,
                   bool EmailReturnReceipt)
{
    Error = false;
    bool sent = false;
    bool dialed = false;
    try {
        const QString to = TrimAddressList(EMailAddress);
        const QString cc = TrimAddressList(EMailAddressCC);
        const QString bcc = TrimAddressList(EMailAddressBCC);

        // The sender comes from the settings, the recipients from an
        // editable box and users.email: either may carry envelope commands.
        QStringList envelope{BareAddress(EmailSender)};
        for (const QString& list : {to, cc, bcc})
            for (const QString& a : SplitAddresses(list))
                envelope << BareAddress(a);
        // One bad address stops the whole mail, before anything is dialled or sent. The message
        // displays the address without control characters and cut to 80, as the text may be long
        // or contain line breaks.
        for (const QString& a : envelope) {
            if (!IsSafeEnvelopeAddress(a)) {
                Error = true;
                ShowErrorDialog(Format(QStringLiteral("Die E-Mailadresse \"%s\" ist ungültig: sie enthält einen "
                                                      "Zeilenumbruch, ein Nullzeichen, \"<\" oder \">\". Die "
                                                      "E-Mail wurde nicht versendet."),
                                       OneLine(a).left(80)),
                                SmtpInstruction);
                if (ProgressCreated && ProgressCloseAfterSend)
                    Progress->Close(0);
                return false;
            }
        }

        // Unlike TDZFtp::Dial this doesn't create the object: without a DialUp set beforehand, no
        // dialling takes place.
        if (DialUp)
            DialUpIfNeeded(dialed, DialUpEntry, DialUp, Progress, SilentMode || UseDialUp);

        SetCaption(QStringLiteral("An: ") + (bcc.isEmpty() ? to : bcc).left(30));
        if (ProgressCreated)
            Progress->Show();

        bool go = true;
        // Servers of this kind accept mail only for a while after a POP3 login, so the login has
        // to come first. An empty mailbox (0) is a success; only -1 stops the sending, and
        // CheckPOP3Account has then already told the user why.
        if (AuthType == atPopBeforeSMTP) {
            SetStatus(QStringLiteral("Prüfe POP3-Konto"));
            go = CheckPOP3Account(PopProvider, PopUsername, PopPassword) >= 0;
        }

        if (go && !Cancel()) {
            TMailMessage m;
            m.FromName = EmailSendername;
            m.FromAddress = EmailSender;
            m.To = SplitAddresses(to);
            m.Cc = SplitAddresses(cc);
            m.Subject = EmailSubject;
            m.Body = EmailText;
            m.Attachments = AttachmentList(EmailAttachments);
            m.ReturnReceipt = EmailReturnReceipt;

            TSmtpRequest request;
            QString missing;
            if (!BuildMessage(m, request.Message, missing)) {
                Error = true;
                ShowErrorDialog(Format(QStringLiteral("Datei \"%s\" nicht gefunden"), missing), SmtpInstruction);
            } else {
                request.Host = Provider;
                request.Port = quint16(Port > 0 ? Port : 25);
                request.From = BareAddress(EmailSender);
                // The envelope takes To, Cc and Bcc together, as the server delivers by this list
                // and not by the headers. Here is the only place where the Bcc addresses enter the
                // request.
                for (const QStringList& l : {m.To, m.Cc, SplitAddresses(bcc)})
                    for (const QString& a : l)
                        request.Recipients << BareAddress(a);
                request.Options.Proxy.Mode = TNetProxyMode::Direct;
                request.Options.CAFile = InternetCAFile();
                if (AuthType == atSMTPAuth || AuthType == atPopBeforeSMTP) {
                    request.Options.UserName = PopUsername;
                    request.Options.Password = PopPassword;
                }

                BytesTotal = request.Message.size();
                BytesAlreadySent = 0;
                QElapsedTimer clock;
                clock.start();
                FTime = 0;
                FBytes = 0;
                TNetCallbacks callbacks;
                callbacks.OnProgress = [&](qint64 Sent, qint64 Total) {
                    BytesAlreadySent = Sent;
                    // With a known total each call updates the bar. Otherwise the text changes at
                    // most once a second and gives the speed since the last change, for which
                    // FTime and FBytes hold the starting point: 204800 bytes in 2000 ms are 100.00
                    // KB/s.
                    if (Total > 0) {
                        SetWork(Sent, Total,
                                Format(QStringLiteral("Übertragen %s von %s"), FormatFileSize(Sent),
                                       FormatFileSize(Total)));
                    } else if (clock.elapsed() - FTime >= 1000) {
                        const double kbs = double(Sent - FBytes) / 1024.0 * 1000.0 /
                                           double(qMax<qint64>(1, clock.elapsed() - FTime));
                        SetWork(Sent, 0, Format(QStringLiteral("Übertragen %s (%.2f KB/s)"), FormatFileSize(Sent), kbs));
                        FTime = clock.elapsed();
                        FBytes = Sent;
                    }
                    QCoreApplication::processEvents();
                    return !Cancel();
                };
                const TNetResult result = SmtpSend(request, callbacks);
                SetStatus(QStringLiteral("Trenne Verbindung zu Server"));
                if (result.Ok()) {
                    sent = true;
                } else {
                    // A failure without a text is still a failure.
                    Error = true;
                    // Only a real failure brings up a dialog; a user who cancelled doesn't need to
                    // be told. Error is set in both cases.
                    if (result.Error == TNetError::Failed)
                        ShowErrorDialog(result.ErrorText.isEmpty() ? QStringLiteral("unbekannter Fehler")
                                                                    : result.ErrorText,
                                        SmtpInstruction);
                }
            }
        }
    } catch (const std::exception& e) {
        Error = true;
        ShowErrorDialog(QString::fromUtf8(e.what()), SmtpInstruction);
    } catch (...) {
        Error = true;
    }
    if (dialed && Disconnect && DialUp)
        DialUp->HangUp();
    if (ProgressCreated && ProgressCloseAfterSend)
        Progress->Close(0);
    return sent;
}

// Returns the number of messages, or -1 after displaying the error. TDZSmtp::Send uses it merely
// for the login, so the count itself doesn't matter there.
int CheckPOP3Account(const QString& Host, const QString& User, const QString& Password)
{
    TNetOptions options;
    options.Proxy.Mode = TNetProxyMode::Direct;
    options.CAFile = InternetCAFile();
    options.UserName = User;
    options.Password = Password;
    QString host = Host;
    quint16 port = 110;
    // The port can be part of the host: "mail.example:995" gives port 995. If what follows the
    // colon isn't a number from 1 to 65535, the text stays whole and port 110 applies.
    const qsizetype colon = host.lastIndexOf(u':');
    if (colon > 0) {
        bool ok = false;
        const uint p = host.mid(colon + 1).toUInt(&ok);
        if (ok && p > 0 && p < 65536) {
            port = quint16(p);
            host.truncate(colon);
        }
    }
    TNetCallbacks callbacks;
    callbacks.OnProgress = [](qint64, qint64) {
        QCoreApplication::processEvents();
        return true;
    };
    const TPop3Result r = Pop3CountMessages(host, port, options, callbacks);
    if (!r.Ok()) {
        ShowErrorDialog(QStringLiteral("Fehler beim Verbinden zum E-Mailserver") + QStringLiteral("\r\r") +
                            r.ErrorText,
                        MapiInstruction);
        return -1;
    }
    return r.MessageCount;
}

bool SendMailSMTPFiles(const TStringList& Attachments, const QString& Recipient, const QString& Sender,
                       const QString& SenderName, const QString& Provider, const QString& Subject,
                       const QString& Text, const QString& PopProvider, const QString& PopUser,
                       const QString& PopPassword, TSmtpAuthType AuthType, int Port)
{
    TDZSmtp smtp;
    smtp.Port = Port;
    smtp.AuthType = AuthType;
    smtp.Provider = Provider;
    smtp.EmailSender = Sender;
    smtp.EmailSendername = SenderName;
    smtp.PopProvider = PopProvider;
    smtp.PopUsername = PopUser;
    smtp.PopPassword = PopPassword;
    // TDZSmtp::Send doesn't replace placeholders, so it is done here; whoever calls Send directly
    // has to do it first. The body is completed before the replacement, so a "%d" in an
    // attachment's name is replaced in the text as well.
    return smtp.Send(Recipient, QString(), QString(), ReplaceMailPlaceholders(Subject),
                     ReplaceMailPlaceholders(FilesBody(Text, Attachments)), &Attachments, false);
}

bool SendMailSMTP(const QString& AttachmentFile, const QString& Recipient, const QString& Sender,
                  const QString& SenderName, const QString& Provider, const QString& Subject, const QString& Text,
                  const QString& PopProvider, const QString& PopUser, const QString& PopPassword,
                  TSmtpAuthType AuthType, int Port)
{
    TStringList files;
    // A file that doesn't exist is left out and the mail goes without it. SendMailSMTPFiles is
    // stricter: there an unreadable attachment stops the sending.
    if (!AttachmentFile.isEmpty() && QFileInfo::exists(AttachmentFile))
        files.Add(AttachmentFile);
    return SendMailSMTPFiles(files, Recipient, Sender, SenderName, Provider, Subject, Text, PopProvider, PopUser,
                             PopPassword, AuthType, Port);
}

// ------------------------------------------------------------ desktop mail program

TDZMAPI::TDZMAPI(IDZProgress* aProgress)
{
    if (aProgress) {
        Progress = aProgress;
        Progress->SetSubVisible(true);
    } else {
        FOwnProgress = MakeMailProgress();
        Progress = FOwnProgress.get();
        ProgressCreated = true;
    }
}

TDZMAPI::~TDZMAPI() = default;

// Starts xdg-email with the mail as arguments. Sender and receipt aren't passed on. True means
// that the program reported success, that is that the mail was handed over, not that it has been
// sent.
bool TDZMAPI::Send(const QString& EMailAddress, const QString& EMailAddressCC, const QString& EMailAddressBCC,
                   const QString& EmailSubject, const QString& EmailText, const TStringList* EmailAttachments,
                   bool EmailReturnReceipt, const QString& Sender, const QString& SenderAddress)
{
    Q_UNUSED(EmailReturnReceipt);
    Q_UNUSED(Sender);
    Q_UNUSED(SenderAddress);
    Error = false;
    bool sent = false;
    const QString to = TrimAddressList(EMailAddress);
    const QString cc = TrimAddressList(EMailAddressCC);
    const QString bcc = TrimAddressList(EMailAddressBCC);
    QString caption = QStringLiteral("An: ") + (bcc.isEmpty() ? to : bcc).left(30);

    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty()) {
        Error = true;
        ShowErrorDialog(QStringLiteral("MAPI ist nicht verfügbar"), MapiInstruction);
    } else {
        caption += QStringLiteral(" (xdg-email)");
        if (ProgressCreated) {
            Progress->SetTitle(caption);
            Progress->Show();
        } else {
            Progress->SetSubText(caption);
        }
        // Every value is one argument; an address that would read as an
        // option is left out.
        QStringList args{QStringLiteral("--utf8")};
        auto addresses = [](const QString& List) {
            QStringList r;
            for (const QString& a : SplitAddresses(List)) {
                // Names are kept here, unlike with SMTP: "Name <a@x>" goes to the mail program as
                // it is, just without control characters.
                const QString s = OneLine(a).trimmed();
                if (!s.isEmpty() && !s.startsWith(u'-'))
                    r << s;
            }
            return r;
        };
        for (const QString& a : addresses(cc))
            args << QStringLiteral("--cc") << a;
        for (const QString& a : addresses(bcc))
            args << QStringLiteral("--bcc") << a;
        // Send replaces the placeholders itself, so the callers below pass subject and text
        // unchanged. The body is evened out by CrLf and then reduced to "\n", which also covers
        // the "\r" of FilesBody.
        args << QStringLiteral("--subject") << OneLine(ReplaceMailPlaceholders(EmailSubject));
        args << QStringLiteral("--body") << CrLf(ReplaceMailPlaceholders(EmailText)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        for (const QString& f : AttachmentList(EmailAttachments))
            args << QStringLiteral("--attach") << QFileInfo(f).absoluteFilePath();
        // The To addresses come last because they have no option name of their own; xdg-email
        // takes the plain arguments as recipients.
        args << addresses(to);

        QProcess process;
        process.start(program, args);
        if (!process.waitForStarted(10000)) {
            Error = true;
            ShowErrorDialog(process.errorString(), MapiInstruction);
        } else {
            while (!process.waitForFinished(100))
                QCoreApplication::processEvents();
            if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
                sent = true;
            } else {
                Error = true;
                QString text = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
                // If the program wrote nothing to its error output, the exit code is at least
                // displayed, so that the dialog isn't empty.
                if (text.isEmpty())
                    text = Format(QStringLiteral("xdg-email: %d"), process.exitCode());
                ShowErrorDialog(text, MapiInstruction);
            }
        }
    }
    if (ProgressCreated && ProgressCloseAfterSend)
        Progress->Close(0);
    return sent;
}

bool SendMailMAPIFiles(const TStringList& Attachments, const QString& Recipient, const QString& Sender,
                       const QString& Subject, const QString& Text)
{
    TDZMAPI mapi;
    return mapi.Send(Recipient, QString(), QString(), Subject, FilesBody(Text, Attachments), &Attachments, false,
                     Sender, Sender);
}

bool SendMailMAPI(const QString& AttachmentFile, const QString& Recipient, const QString& Sender,
                  const QString& Subject, const QString& Text)
{
    TStringList files;
    if (!AttachmentFile.isEmpty() && QFileInfo::exists(AttachmentFile))
        files.Add(AttachmentFile);
    return SendMailMAPIFiles(files, Recipient, Sender, Subject, Text);
}

// Without attachments the text goes out as given; the list of file names that FilesBody appends is
// left out.
bool SendMailMAPIText(const QString& Recipient, const QString& Sender, const QString& Subject, const QString& Text)
{
    TDZMAPI mapi;
    return mapi.Send(Recipient, QString(), QString(), Subject, Text, nullptr, false, Sender, Sender);
}

} // namespace kl
