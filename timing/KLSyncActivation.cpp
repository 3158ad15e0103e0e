/*
 * Finds, checks and reads the activation files of a sync client and turns an accepted one into
 * that client's parameter text. ReadSyncActivationFile is the gate: owner and mode of the file
 * come first, then the signature, then the one-time use, and only after that are the entries
 * parsed, decrypted and tested. The caller's struct holds just the file name until the last check
 * has passed, so a refused file leaves no settings behind. The accessors and SyncParams rely on
 * the lower-cased keys the parser stores.
 */
#include "timing/KLSyncActivation.h"

#include "base/dzFiles.h"
#include "base/dzNumbers.h"
#include "controls/FormDBConnection.h"
#include "core/KLActivation.h"

#include "ado/ADOConnectionString.h"

#include "rtl/Classes.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kl {

namespace {

const char* const Mask = "KLSyncActivate_*.kla";
// In lower case, as SettingsOf stores its keys. ReadSyncActivationFile replaces each of these
// values by its plain text.
const char* const Secrets[] = {"password", "connection", "webserverpassword", "webserverproxypassword"};
// Also in lower case. One value that fails IsGUID refuses the whole file.
const char* const ActivationKeys[] = {"user_nr", "clientdatabase_nr", "serverdatabase_nr", "syncclient_nr", "system_nr"};

// The entries of [Settings] of an ini text, with the rules of the ini files:
// names without regard to case, blanks dropped, the first entry counts.
QMap<QString, QString> SettingsOf(const QString& Text)
{
    QMap<QString, QString> Result;
    bool InSettings = false;
    for (QString Line : Text.split(u'\n')) {
        // Only \n splits the text, so trimming also takes off the \r of CRLF line ends.
        Line = Line.trimmed();
        if (Line.startsWith(u'[')) {
            InSettings = Line.compare(QStringLiteral("[Settings]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype Eq = Line.indexOf(u'=');
        // Lines without "=" and lines with an empty name are dropped. Only the first "=" splits,
        // so "A=b=c" gives the key "a" with the value "b=c".
        if (!InSettings || Eq <= 0)
            continue;
        const QString Name = Line.left(Eq).trimmed().toLower();
        if (!Result.contains(Name))
            Result.insert(Name, Line.mid(Eq + 1).trimmed());
    }
    return Result;
}

// The file's bytes when it is a regular file of this user that nobody else
// may write; else the reason. Checked on the opened file, so a file swapped
// in between counts as nothing.
QString ReadOwnFile(const QString& FileName, QByteArray& Bytes)
{
    // O_NOFOLLOW makes the open fail with ELOOP when the file itself is a link, O_NONBLOCK keeps
    // it from waiting on a pipe that has no writer, and O_CLOEXEC keeps the descriptor out of
    // programs started meanwhile.
    const int Fd = ::open(QFile::encodeName(FileName).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (Fd < 0)
        return errno == ELOOP ? QStringLiteral("Die Datei ist eine Verknüpfung.") : QStringLiteral("Die Datei kann nicht gelesen werden.");
    struct stat St {};
    QString Problem;
    // The order decides which reason the user sees when several apply. The size limit is 1048576
    // bytes; a file of exactly that size still passes.
    if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode))
        Problem = QStringLiteral("Die Datei ist keine gewöhnliche Datei.");
    else if (St.st_uid != ::getuid())
        Problem = QStringLiteral("Die Datei gehört nicht Ihrem Benutzerkonto.");
    else if (St.st_mode & (S_IWGRP | S_IWOTH))
        Problem = QStringLiteral("Die Datei kann auch von anderen Benutzern geändert werden.");
    else if (St.st_size > 1024 * 1024)
        Problem = QStringLiteral("Die Datei ist zu groß.");
    if (Problem.isEmpty()) {
        QFile F;
        // DontCloseHandle leaves the descriptor to the ::close below, which is thus the one place
        // that closes it, whether the reading worked or not.
        if (F.open(Fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            Bytes = F.readAll();
        else
            Problem = QStringLiteral("Die Datei kann nicht gelesen werden.");
    }
    ::close(Fd);
    return Problem;
}

// The login as it reads: without blanks and invisible format characters
// (U+200B and the like), which would let "KLADMIN" pass as another name.
QString BareLogin(const QString& Login)
{
    QString R;
    // Goes by whole code points, so that format characters outside the first 65536, which QString
    // holds as two units, are recognised too.
    for (const char32_t C : Login.toUcs4())
        if (!QChar::isSpace(C) && QChar::category(C) != QChar::Other_Format)
            R += QString::fromUcs4(&C, 1);
    return R;
}

// A connection string that reaches ODBC names its driver library: from a
// file, only a driver registered on this computer counts, never a library
// named by its path, nor a file data source (which names a driver of its
// own) or a data source file to be written.
bool NamesOnlyRegisteredODBCDrivers(const QString& ConnectionString)
{
    TADOConnectionTarget Target;
    try {
        Target = MapConnectionString(ConnectionString, QString(), QString(), 0, 0);
    } catch (const std::exception&) {
        return true;  // a string that is never opened loads nothing
    }
    // Only strings mapped to the ODBC driver are looked at further; for the others the keys below
    // have no meaning here.
    if (Target.Driver != QLatin1String("QODBC"))
        return true;
    QStringList Registered;
    bool Listed = false;
    for (const auto& [Key, Value] : ParseConnectionString(Target.DatabaseName)) {
        if (Key.compare(QLatin1String("FILEDSN"), Qt::CaseInsensitive) == 0
            || Key.compare(QLatin1String("SAVEFILE"), Qt::CaseInsensitive) == 0)
            return false;
        if (Key.compare(QLatin1String("DRIVER"), Qt::CaseInsensitive) != 0)
            continue;
        // Fetched at the first DRIVER entry and reused for further ones; a string without such an
        // entry needs no list.
        if (!Listed)
            Registered = GetODBCDriverList(), Listed = true;
        if (!Registered.contains(Value.trimmed(), Qt::CaseInsensitive))
            return false;
    }
    return true;
}

} // namespace

bool FindSyncActivationFiles(TStringList& List)
{
    List.Clear();
    for (const QString& Folder : {QCoreApplication::applicationDirPath(), GetMyDocumentsDir()}) {
        if (Folder.isEmpty())
            continue;
        // A list for each folder: List receives the hits of the folder that ends the search, and
        // the documents folder is not looked at once the program's folder had some.
        TStringList Found;
        if (FindFiles(Folder, QString::fromLatin1(Mask), QString(), false, 0, Found) > 0) {
            List.AddStrings(Found);
            return true;
        }
    }
    return false;
}

// Lower-cases Name to match the stored keys. Default stands in only for a missing entry; one that
// is present but empty gives the empty text.
QString TSyncActivationFile::Value(const QString& Name, const QString& Default) const
{
    return Settings.value(Name.toLower(), Default);
}

// Default is returned for a missing entry and also for a text that TryStrToInt refuses.
int TSyncActivationFile::IntValue(const QString& Name, int Default) const
{
    int V = 0;
    return TryStrToInt(Value(Name), V) ? V : Default;
}

// Tries a date with time, then a date alone, then a plain day number. The last attempt swaps the
// point for a comma, so "45000.5" is tried again as "45000,5" where the locale expects that.
double TSyncActivationFile::Created() const
{
    const QString Text = Value(QStringLiteral("Date"));
    TDateTime D = 0;
    if (TryStrToDateTime(Text, D) || TryStrToDate(Text, D))
        return D;
    double F = 0;
    if (TryStrToFloat(Text, F) || TryStrToFloat(QString(Text).replace(u'.', u','), F))
        return F;
    return 0;
}

// Compares whole days, whatever the time of day: on the 20th a file of the 6th still counts (20 -
// 14 = 6), while one of the 5th has expired. The 0 that Created gives for an unreadable date
// counts as expired.
bool TSyncActivationFile::Expired() const
{
    const double C = Created();
    return C <= 0 || Date() - 14 > DateOf(C);
}

// Builds ini text with CRLF line ends. The unnamed first section is written in any case, with
// SyncMode 1 when the file names none; [Database] and [Webserver] follow only when the file has
// something for them. Secrets go in as plain text, since Settings holds them decrypted.
QString TSyncActivationFile::SyncParams() const
{
    // The range "since the last synchronisation": the first run, with no
    // mark yet, takes everything, and each run after it what changed since.
    QString T = QStringLiteral("[]\r\nSyncMode=") + Value(QStringLiteral("SyncMode"), QStringLiteral("1")) + QStringLiteral("\r\nSyncRange=0\r\n");
    const QString Connection = Value(QStringLiteral("Connection"));
    if (!Connection.isEmpty())
        T += QStringLiteral("[Database]\r\nconnectionstring=") + Connection + QStringLiteral("\r\n");
    QString Web;
    // Left the name in the activation file, right the name in the parameter text; the two differ
    // for the proxy entries. An entry that is present but empty is still written.
    const QList<std::pair<const char*, const char*>> WebKeys{
        {"WebserverUrl", "WebserverUrl"}, {"WebserverPort", "WebserverPort"}, {"WebserverUsername", "WebserverUsername"},
        {"WebserverPassword", "WebserverPassword"}, {"WebserverLoginActive", "WebserverLoginActive"},
        {"WebserverCompress", "WebserverCompress"}, {"WebserverProxyserver", "Proxyserver"}, {"WebserverProxyPort", "ProxyPort"},
        {"WebserverProxyUsername", "ProxyUsername"}, {"WebserverProxyPassword", "ProxyPassword"},
        {"WebserverProxyActive", "ProxyActive"}};
    for (const auto& [From, To] : WebKeys)
        if (Settings.contains(QString::fromLatin1(From).toLower()))
            Web += QString::fromLatin1(To) + u'=' + Value(QString::fromLatin1(From)) + QStringLiteral("\r\n");
    if (!Web.isEmpty())
        T += QStringLiteral("[Webserver]\r\n") + Web;
    return T;
}

QString ReadSyncActivationFile(const QString& FileName, TSyncActivationFile& File)
{
    File = TSyncActivationFile{};
    File.FileName = FileName;
    QByteArray Bytes;
    const QString Problem = ReadOwnFile(FileName, Bytes);
    if (!Problem.isEmpty())
        return Problem;
    QByteArray Body;
    // Nothing is parsed before the signature holds. Body receives the content that the mark and
    // the settings below are taken from.
    switch (VerifyActivationFile(Bytes, ActivationKey(), Body)) {
    case TActivationFileCheck::Valid:
        break;
    case TActivationFileCheck::Unsigned:
        return QStringLiteral("Die Datei ist nicht signiert.");
    case TActivationFileCheck::NoKey:
        return QStringLiteral("Es ist kein Aktivierungsschlüssel eingerichtet ([Security] \"ActivationKey\" der Konfigurationsdatei).");
    case TActivationFileCheck::Changed:
        return QStringLiteral("Die Datei wurde nach dem Signieren verändert.");
    }
    TSyncActivationFile Read;
    Read.FileName = FileName;
    // Computed from the body and the key, not from the file's name or folder, so the check for an
    // earlier use does not depend on where the file lies.
    Read.Signature = SignActivationContent(Body, ActivationKey());
    if (ActivationFileApplied(Read.Signature))
        return QStringLiteral("Die Datei wurde bereits eingespielt; eine Aktivierungsdatei gilt nur einmal.");
    Read.Settings = SettingsOf(QString::fromUtf8(Body));
    for (const char* S : Secrets) {
        const QString Name = QString::fromLatin1(S);
        const QString Stored = Read.Settings.value(Name);
        // A secret may be missing or empty; it then stays as it is and is not decrypted.
        if (Stored.isEmpty())
            continue;
        QString Plain;
        if (!DecryptActivationSecret(Stored, ActivationKey(), Plain))
            return QStringLiteral("Die Datei wurde nach dem Signieren verändert.");
        // SyncParams joins the values into lines without escaping, so a line break inside a secret
        // would begin an entry or section of its own there.
        if (Plain.contains(u'\r') || Plain.contains(u'\n') || Plain.contains(QChar(0)))
            return QStringLiteral("Die Datei enthält ungültige Werte.");
        Read.Settings[Name] = Plain;
    }
    for (const char* K : ActivationKeys)
        if (!IsGUID(Read.Value(QString::fromLatin1(K))))
            return QStringLiteral("Die Datei enthält ungültige Schlüssel.");
    // Has to come after the loop over the secrets: the connection string is one of them and cannot
    // be parsed while it is encrypted.
    if (!NamesOnlyRegisteredODBCDrivers(Read.Value(QStringLiteral("Connection"))))
        return QStringLiteral("Die Verbindung der Datei nennt einen ODBC-Treiber, der auf diesem Computer nicht eingerichtet ist.");
    if (BareLogin(Read.Value(QStringLiteral("Login"))).compare(QStringLiteral("KLADMIN"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Der interne Systemadministrator kann nicht über eine Aktivierungsdatei angelegt werden.");
    File = Read;
    return {};
}

bool DeleteSyncActivationFile(const QString& FileName)
{
    struct stat St {};
    const QByteArray Path = QFile::encodeName(FileName);
    // lstat looks at the link, not at its target, so a link to a folder passes and is unlinked,
    // while a real folder is refused.
    if (::lstat(Path.constData(), &St) != 0 || S_ISDIR(St.st_mode))
        return false;
    return ::unlink(Path.constData()) == 0;
}

} // namespace kl
