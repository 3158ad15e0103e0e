/*
 * Decides whether the SQLite file behind the main connection may be used, and words the refusal
 * when it may not. AcceptMainDatabaseFile drives it: CheckMainDatabaseFile compares the file's
 * size with its own header, then counts tables and looks for the patch level by query, and the
 * result selects the dialog. CountOf turns SQLite's errors into negative counts, which tell
 * foreign from damaged. MainConnection and CurrentDatabaseType must be set beforehand; without an
 * SQLite main connection the check passes at once.
 */
#include "core/KLDatabaseFile.h"

#include "ado/ADOConnectionString.h"
#include "ado/ADODB.h"
#include "ado/ADOErrors.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzFiles.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kl {

namespace {

// SQLite's result codes of a damaged file and of a file that is none.
constexpr int SQLiteCorrupt = 11;
constexpr int SQLiteNotADatabase = 26;

// SQLite stores the numbers of its header with the highest byte first: the bytes 0x10 0x00 give
// 0x10 * 256 + 0 = 4096. The caller must make sure that Offset + Size lies within Bytes.
quint32 BigEndian(const QByteArray& Bytes, int Offset, int Size)
{
    quint32 Value = 0;
    for (int I = 0; I < Size; ++I)
        Value = (Value << 8) | quint8(Bytes[Offset + I]);
    return Value;
}

// SQLite's primary result code of E; -1 on other databases and without one.
int SQLiteCode(const std::exception& E)
{
    const auto* A = dynamic_cast<const EADOError*>(&E);
    if (CurrentDatabaseType != adtSQLite || !A || A->NativeCode().isEmpty())
        return -1;
    // Extended result codes keep the primary code in their low byte: 267 & 0xFF = 11, a damaged
    // file.
    return A->NativeCode().toInt() & 0xFF;
}

bool IsNotADatabaseError(const std::exception& E)
{
    const int Code = SQLiteCode(E);
    // A code settles the question; the driver's text is searched only when there is none.
    if (Code >= 0)
        return Code == SQLiteNotADatabase;
    return DriverTextOf(E).contains(QLatin1String("file is not a database"));
}

// A count of the file's schema; -1 when the file is foreign, -2 when damaged.
int CountOf(const QString& SQL)
{
    try {
        return OpenSQLFieldValue(SQL, QStringLiteral("anzahl"), 0).toInt();
    } catch (const std::exception& E) {
        // Asked first, because IsDamagedDatabaseError is true for this error as well and would
        // turn a foreign file into a damaged one.
        if (IsNotADatabaseError(E))
            return -1;
        if (IsDamagedDatabaseError(E))
            return -2;
        throw;
    }
}

QString ShownFile(const QString& File)
{
    return QDir::toNativeSeparators(QFileInfo(File).absoluteFilePath());
}

} // namespace

QString MainDatabaseFile()
{
    if (!MainConnection || CurrentDatabaseType != adtSQLite)
        return QString();
    return ConnectionStringValue(MainConnection->ConnectionString(), {QStringLiteral("Database"), QStringLiteral("Data Source")});
}

bool IsDamagedDatabaseError(const std::exception& E)
{
    if (CurrentDatabaseType != adtSQLite)
        return false;
    const int Code = SQLiteCode(E);
    if (Code == SQLiteCorrupt || Code == SQLiteNotADatabase || ErrorKindOf(E) == TDatabaseErrorKind::Malformed)
        return true;
    const QString Text = DriverTextOf(E);
    return Text.contains(QLatin1String("database disk image is malformed")) || Text.contains(QLatin1String("file is not a database"));
}

bool SQLiteFileTruncated(const QString& File)
{
    QFile F(File);
    if (!F.open(QIODevice::ReadOnly))
        return false;
    const QByteArray Header = F.read(100);
    // The header takes 100 bytes; a shorter file or one with another signature is left for the
    // queries to judge.
    if (Header.size() < 100 || !Header.startsWith(QByteArrayLiteral("SQLite format 3")))
        return false;
    // The page count of the header holds only while the change counter
    // equals the "version valid for" number; a write-ahead log beside the
    // file may hold pages that are not in the file yet.
    if (BigEndian(Header, 24, 4) != BigEndian(Header, 92, 4) || QFileInfo(File + QStringLiteral("-wal")).size() > 0)
        return false;
    // The field has two bytes and can't hold 65536, so the format writes 1 for it.
    quint64 PageSize = BigEndian(Header, 16, 2);
    if (PageSize == 1)
        PageSize = 65536;
    const quint64 Pages = BigEndian(Header, 28, 4);
    // With pages of 4096 bytes and a count of 10 the file needs 40960 bytes: 36864 give true, a
    // longer file gives false. The product is 64 bits wide, so large files don't overflow it.
    return Pages > 0 && quint64(F.size()) < Pages * PageSize;
}

QString NewestBackupOf(const QString& File)
{
    if (File.isEmpty())
        return QString();
    const QStringList Folders = {
        QDir(GetMyDocumentsDir()).filePath(QStringLiteral("Backup Kelvo")),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Datenbank/Backup")),
    };
    const QString Pattern = QFileInfo(File).completeBaseName() + QStringLiteral("_*.db");
    // Stands for no file until the first match, which is therefore taken whatever its time. Empty
    // files are skipped, and of two with the same time the one found first stays.
    QFileInfo Newest;
    for (const QString& Folder : Folders)
        for (const QFileInfo& I : QDir(Folder).entryInfoList({Pattern}, QDir::Files))
            if (I.size() > 0 && (!Newest.exists() || I.lastModified() > Newest.lastModified()))
                Newest = I;
    return Newest.exists() ? Newest.absoluteFilePath() : QString();
}

TDatabaseFileState CheckMainDatabaseFile()
{
    const QString File = MainDatabaseFile();
    if (File.isEmpty())
        return TDatabaseFileState::dfsUsable;
    if (SQLiteFileTruncated(File))
        return TDatabaseFileState::dfsDamaged;
    // The underscore is a wildcard in LIKE, hence the escape. SQLite's own tables such as
    // sqlite_sequence don't count, so a file with only those is still new.
    const int Tables = CountOf(QStringLiteral("select count(*) as anzahl from sqlite_master where type = 'table' "
                                              "and name not like 'sqlite\\_%' escape '\\'"));
    if (Tables == -1)
        return TDatabaseFileState::dfsForeign;
    if (Tables == -2)
        return TDatabaseFileState::dfsDamaged;
    if (Tables == 0)
        return TDatabaseFileState::dfsUsable;  // a new database
    const int Kelvo = CountOf(QStringLiteral("select count(*) as anzahl from pragma_table_info('system') "
                                             "where lower(name) = 'patchlevel'"));
    if (Kelvo == -2)
        return TDatabaseFileState::dfsDamaged;
    return Kelvo > 0 ? TDatabaseFileState::dfsUsable : TDatabaseFileState::dfsForeign;
}

QString ForeignDatabaseMessage(const QString& File)
{
    return QStringLiteral("Die Datei \"") + ShownFile(File)
           + QStringLiteral("\" ist keine Kelvo-Datenbank.\r\n\r\nDie Datei wurde nicht verändert. Bitte wählen Sie "
                            "die Datenbankdatei des Kelvo oder wenden Sie sich an Ihren Administrator.");
}

QString DamagedDatabaseMessage(const QString& File)
{
    QString Text = QStringLiteral("Die Datenbankdatei\r\n\r\n\"") + ShownFile(File)
                   + QStringLiteral("\"\r\n\r\nist beschädigt und kann nicht verwendet werden.\r\n\r\n");
    const QString Backup = NewestBackupOf(File);
    if (Backup.isEmpty())
        Text += QStringLiteral("Es wurde keine Datensicherung dieser Datenbank gefunden.");
    else
        Text += QStringLiteral("Die neueste Datensicherung ist\r\n\r\n\"") + QDir::toNativeSeparators(Backup)
                + QStringLiteral("\"\r\n\r\nBitte wenden Sie sich an Ihren Administrator, um sie zurückzuspielen.");
    return Text + QStringLiteral("\r\n\r\nDas Programm wird nun beendet.");
}

void ShowDamagedDatabase()
{
    ShowErrorDialog(DamagedDatabaseMessage(MainDatabaseFile()), QStringLiteral("Datenbank beschädigt"));
}

// Errors that CountOf raises again are not turned into a refusal; they reach the caller.
bool AcceptMainDatabaseFile()
{
    switch (CheckMainDatabaseFile()) {
    case TDatabaseFileState::dfsUsable:
        return true;
    case TDatabaseFileState::dfsForeign:
        ShowErrorDialog(ForeignDatabaseMessage(MainDatabaseFile()), QStringLiteral("Keine Kelvo-Datenbank"));
        return false;
    case TDatabaseFileState::dfsDamaged:
        ShowDamagedDatabase();
        return false;
    }
    return false;
}

} // namespace kl
