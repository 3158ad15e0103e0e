#include "sync/KLFuncsDMS.h"

#include "sync/FormDocument.h"

#include "base/DZInternet.h"
#include "base/dzDb.h"
#include "base/dzFiles.h"
#include "base/dzNumbers.h"
#include "base/dzShell.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzDialogsExt.h"
#include "core/KLDesktopAlert.h"   // CurrentUserSecuritylevel
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"
#include "timing/KLEngineHooks.h"
#include "timing/KLEngineSQL.h"

#include "rtl/Classes.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <memory>

namespace kl {

const QString CentralDocumentFolder = QStringLiteral("{11111111-1111-1111-1111-111111111111}");

namespace {

const char* const DmsLevelTexts[] = {"keine", "Niedrig", "Mittel", "Hoch", "Sehr hoch", "Streng vertraulich"};

struct Busy {
    Busy() { BeginWait(); }
    ~Busy() { EndWait(); }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
};

QVariant KeyOrNull(const QString& Key) { return Key.isEmpty() ? QVariant() : QVariant(Key); }
QVariant DmsTextOrNull(const QString& Text) { return Text.isEmpty() ? QVariant() : QVariant(Text); }

QString LevelText(int Level) { return QString::fromUtf8(DmsLevelTexts[qBound(0, Level, 5)]); }

qint64 DmsSeconds(TDateTime T) { return std::llround(T * 86400.0); }

// ------------------------------------------------------------ files

// A stored file name as a plain name for a folder of ours: the last part of
// a path, no "..", no control characters.
QString PlainFileName(const QString& Stored)
{
    QString Name = Stored.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    Name.remove(QLatin1String(".."));
    QString Clean;
    for (const QChar C : Name)
        if (C.unicode() >= 0x20 && C != QLatin1Char(':'))
            Clean += C;
    Clean = Clean.trimmed();
    while (Clean.startsWith(QLatin1Char('.')))
        Clean.remove(0, 1);
    return Clean.isEmpty() ? QStringLiteral("Dokument") : Clean;
}

// The extension of a plain name ("" or ".pdf"), letters and digits only.
QString SafeExtension(const QString& Name)
{
    const QString Ext = ExtractFileExt(Name);
    for (const QChar C : Ext.mid(1))
        if (!C.isLetterOrNumber())
            return QString();
    return Ext.left(16);
}

// The program's own folder for copies (mode 0700), removed at the end.
QString PrivateTempFolder()
{
    static std::unique_ptr<QTemporaryDir> Folder;
    if (!Folder || !Folder->isValid() || !QFileInfo(Folder->path()).isDir())
        Folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kelvo-documents-XXXXXX"));
    if (!Folder->isValid())
        throw EInOutError(QStringLiteral("Der temporäre Ordner für Dokumente kann nicht angelegt werden."));
    return Folder->path();
}

QString UniquePart() { return QUuid::createUuid().toString(QUuid::Id128).left(12).toUpper(); }

// "TMP…" with the extension of the document's file.
QString NewTempCopyName(const QString& StoredFileName)
{
    return PrivateTempFolder() + QStringLiteral("/TMP") + UniquePart() + SafeExtension(PlainFileName(StoredFileName));
}

// The document's own name in a fresh folder of ours.
QString NewNamedCopy(const QString& StoredFileName)
{
    const QString Folder = PrivateTempFolder() + QLatin1Char('/') + UniquePart();
    if (!QDir().mkdir(Folder))
        throw EInOutError(QStringLiteral("Der temporäre Ordner für Dokumente kann nicht angelegt werden."));
    QFile::setPermissions(Folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return Folder + QLatin1Char('/') + PlainFileName(StoredFileName);
}

void SetFileDate(const QString& FileName, TDateTime Date)
{
    if (Date <= 0)
        return;
    QFile F(FileName);
    if (F.open(QIODevice::ReadWrite))
        F.setFileTime(DateTimeToQDateTime(Date), QFileDevice::FileModificationTime);
}

// Types a desktop starts as programs when it "opens" them.
const char* const ProgramMimeTypes[] = {
    "application/x-executable", "application/x-shellscript", "application/x-sharedlib", "application/x-desktop",
    "application/x-ms-dos-executable", "application/vnd.microsoft.portable-executable", "application/x-msi",
    "application/x-bat", "application/vnd.appimage", "application/x-java-archive", "application/x-perl",
    "text/x-python", "text/x-python3", "application/x-ruby", "application/javascript", "application/x-php",
};
const char* const ProgramExtensions[] = {
    ".exe", ".bat", ".vbs", ".cmd", ".com", ".scr", ".pif", ".msi", ".desktop", ".sh", ".bash", ".csh", ".ksh",
    ".zsh", ".py", ".pl", ".rb", ".php", ".js", ".jar", ".jnlp", ".ps1", ".run", ".bin", ".appimage", ".command",
    ".vbe", ".wsf", ".wsh", ".hta", ".lnk", ".reg",
};

bool IsProgramFile(const QString& FileName)
{
    const QString Lower = FileName.toLower();
    for (const char* Ext : ProgramExtensions)
        if (Lower.endsWith(QLatin1String(Ext)))
            return true;
    const QFileInfo Info(FileName);
    if (!Info.isFile())
        return false;
    if (Info.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ExeUser))
        return true;
    QFile F(FileName);
    if (F.open(QIODevice::ReadOnly) && F.peek(2) == "#!")
        return true;
    const QMimeType Type = QMimeDatabase().mimeTypeForFile(Info);
    for (const char* Name : ProgramMimeTypes)
        if (Type.inherits(QLatin1String(Name)))
            return true;
    return false;
}

// The executable question of old, now a refusal: nothing stored is run.
bool RefuseProgram(const QString& FileName, const QString& Parameter)
{
    if (!IsProgramFile(FileName))
        return false;
    QString Shown = FileName;
    if (!Parameter.trimmed().isEmpty())
        Shown += QLatin1Char(' ') + Parameter.trimmed();
    ShowError(QStringLiteral("Die ausführbare Datei\r\n\r\n\"") + Shown
                  + QStringLiteral("\"\r\n\r\nwird aus Sicherheitsgründen nicht aufgerufen."),
              QStringLiteral("Programm aufrufen"));
    return true;
}

// The desktop portal's program choice; false when no portal answers.
bool PortalOpenWith(const QString& FileName)
{
    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (!Bus.isConnected())
        return false;
    const int Fd = ::open(QFile::encodeName(FileName).constData(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        return false;
    const QDBusUnixFileDescriptor Descriptor(Fd);
    ::close(Fd);
    QDBusMessage Call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                       QStringLiteral("/org/freedesktop/portal/desktop"),
                                                       QStringLiteral("org.freedesktop.portal.OpenURI"),
                                                       QStringLiteral("OpenFile"));
    Call << QString() << QVariant::fromValue(Descriptor)
         << QVariantMap{{QStringLiteral("ask"), true}, {QStringLiteral("writable"), false}};
    const QDBusMessage Reply = Bus.call(Call, QDBus::Block, 5000);
    return Reply.type() == QDBusMessage::ReplyMessage;
}

// Hands the file to the desktop (a folder to the file manager).
bool OpenOnDesktop(const QString& FileName, bool OpenWith)
{
    const QFileInfo Info(FileName);
    if (!Info.exists()) {
        ShowError(QStringLiteral("\"") + FileName + QStringLiteral("\"\r\n\r\n") + ShellErrorText(2),
                  QStringLiteral("Dokument öffnen"));
        return false;
    }
    if (OpenWith && Info.isFile() && PortalOpenWith(Info.absoluteFilePath()))
        return true;
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(Info.absoluteFilePath())))
        return true;
    ShowError(QStringLiteral("\"") + FileName
                  + QStringLiteral("\"\r\n\r\nFür diesen Dateityp ist kein Programm eingerichtet."),
              QStringLiteral("Dokument öffnen"));
    return false;
}

// Reads a file once, with the bound checked on its handle and on what came.
bool ReadFileBytes(const QString& FileName, QByteArray& Bytes, TDateTime& Date, QString& Error)
{
    QFile F(FileName);
    if (!QFileInfo(FileName).isFile() || !F.open(QIODevice::ReadOnly)) {
        Error = F.errorString();
        return false;
    }
    if (F.size() > MaxStoredDocumentSize) {
        Error = DocumentSizeRefusal(MaxStoredDocumentSize, F.size());
        return false;
    }
    Date = FileDateTime(FileName);
    Bytes = F.read(MaxStoredDocumentSize + 1);
    if (F.error() != QFileDevice::NoError) {
        Error = F.errorString();
        return false;
    }
    if (Bytes.size() > MaxStoredDocumentSize) {   // it grew while read
        Error = DocumentSizeRefusal(MaxStoredDocumentSize, Bytes.size());
        Bytes.clear();
        return false;
    }
    return true;
}

QByteArray Compressed(QByteArray& Bytes)
{
    QBuffer In(&Bytes), Out;
    In.open(QIODevice::ReadOnly);
    Out.open(QIODevice::ReadWrite);
    CompressStream(In, Out, TCompressionLevel::clFastest);
    return Out.data();
}

// MariaDB refuses a statement above max_allowed_packet (and drops the
// connection): a value that would not pass is refused before it is sent.
bool ServerTakesValue(qint64 Bytes)
{
    if (CurrentDatabaseType != adtMySQL)
        return true;
    const QString Packet = engine::FieldText(QStringLiteral("select @@max_allowed_packet as packet"),
                                             QStringLiteral("packet"));
    const qint64 Limit = Packet.toLongLong();
    // Room for the statement's text and the other values.
    if (Limit <= 0 || Bytes + 64 * 1024 <= Limit)
        return true;
    ShowError(QStringLiteral("Der Datenbankserver nimmt höchstens %1 in einem Befehl an (max_allowed_packet), "
                             "das Dokument braucht jedoch %2. Es wurde nichts gespeichert.")
                  .arg(FormatFileSize(Limit), FormatFileSize(Bytes + 64 * 1024)),
              QStringLiteral("Dokument zu groß für den Datenbankserver"));
    return false;
}

// ------------------------------------------------------------ rows

struct TDocumentRow {
    bool Found = false;
    QString Document_nr;
    TDocumentType Type = TDocumentType::dtLink;
    QString FileName;
    QByteArray Content;
    TDateTime FileDate = 0;
    qint64 FileSize = 0;
    QString Parameter;
    int SecurityLevel = 0;
    int State = 0;
    QString Holder;
};

TDocumentRow ReadDocumentRow(const QString& Document_nr, bool WithContent)
{
    TDocumentRow R;
    if (Document_nr.isEmpty())
        return R;
    auto Q = engine::Open(QStringLiteral("select type, filename, filedate, filesize, parameter, securitylevel, state, "
                                         "CheckedOutBy_Nr")
                              + (WithContent ? QStringLiteral(", filecontent") : QString())
                              + QStringLiteral(" from documents where document_nr = ? and storniert is null"),
                          {Document_nr});
    if (!Q || Q->Eof())
        return R;
    R.Found = true;
    R.Document_nr = Document_nr;
    R.Type = TDocumentType(qBound(0, Q->FieldByName(QStringLiteral("type"))->AsInteger(), int(TDocumentType::dtText)));
    R.FileName = Q->FieldByName(QStringLiteral("filename"))->AsString();
    R.FileDate = Q->FieldByName(QStringLiteral("filedate"))->IsNull() ? 0
                                                                      : Q->FieldByName(QStringLiteral("filedate"))->AsDateTime();
    R.FileSize = Q->FieldByName(QStringLiteral("filesize"))->AsLargeInt();
    R.Parameter = Q->FieldByName(QStringLiteral("parameter"))->AsString();
    R.SecurityLevel = Q->FieldByName(QStringLiteral("securitylevel"))->AsInteger();
    R.State = Q->FieldByName(QStringLiteral("state"))->AsInteger();
    R.Holder = Q->FieldByName(QStringLiteral("CheckedOutBy_Nr"))->AsString();
    if (WithContent)
        R.Content = Q->FieldByName(QStringLiteral("filecontent"))->AsBytes();
    return R;
}

// The stored content unpacked into Target, with the stored date.
void Unpack(const TDocumentRow& R, const QString& Target)
{
    QByteArray Content = R.Content;
    if (Content.isEmpty()) {
        QFile F(Target);
        if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EInOutError(F.errorString());
    } else {
        QBuffer In(&Content);
        In.open(QIODevice::ReadOnly);
        DecompressStreamToFile(In, Target);
    }
    SetFileDate(Target, R.FileDate);
}

QByteArray Unpacked(QByteArray Content)
{
    if (Content.isEmpty())
        return {};
    QBuffer In(&Content);
    In.open(QIODevice::ReadOnly);
    const QString Temp = NewTempCopyName(QString());
    DecompressStreamToFile(In, Temp);
    QFile F(Temp);
    QByteArray Bytes;
    if (F.open(QIODevice::ReadOnly))
        Bytes = F.readAll();
    F.remove();
    return Bytes;
}

QString UserShortcut(const QString& User_nr)
{
    return engine::FieldText(QStringLiteral("select shortcut from users where user_nr = ?"), QStringLiteral("shortcut"),
                             {User_nr});
}

// ------------------------------------------------------------ working copies

QByteArray Hash(const QByteArray& Bytes) { return QCryptographicHash::hash(Bytes, QCryptographicHash::Sha1); }

// The working copies this run watches, with what was last written back.
class TWorkingCopies {
public:
    struct TEntry {
        QString Path;
        qint64 MTimeMs = 0;
        qint64 Size = -1;
        QByteArray Hash;
    };

    // Never destroyed: its timer and watcher must not outlive the application's event loop in a destructor.
    static TWorkingCopies& Instance()
    {
        static TWorkingCopies* W = new TWorkingCopies;
        return *W;
    }

    const TEntry* Find(const QString& Document_nr) const
    {
        auto It = FEntries.constFind(Document_nr);
        return It == FEntries.constEnd() ? nullptr : &*It;
    }

    // Remembers Path as agreeing with the database (Bytes its content).
    void Record(const QString& Document_nr, const QString& Path, const QByteArray& Bytes)
    {
        const QFileInfo Info(Path);
        TEntry& E = FEntries[Document_nr];
        E.Path = Path;
        E.MTimeMs = Info.lastModified().toMSecsSinceEpoch();
        E.Size = Info.size();
        E.Hash = Hash(Bytes);
        Watch(Path);
    }

    void Forget(const QString& Document_nr)
    {
        const TEntry* E = Find(Document_nr);
        if (!E)
            return;
        Watcher().removePath(E->Path);
        Watcher().removePath(QFileInfo(E->Path).absolutePath());
        FEntries.remove(Document_nr);
    }

private:
    TWorkingCopies()
    {
        FTimer.setSingleShot(true);
        FTimer.setInterval(300);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { CheckAll(); });
    }

    QFileSystemWatcher& Watcher()
    {
        if (!FWatcher) {
            FWatcher = std::make_unique<QFileSystemWatcher>();
            // An editor may save by writing a new file in its place: the
            // folder is watched as well, and the file added again.
            QObject::connect(FWatcher.get(), &QFileSystemWatcher::fileChanged, [this] { FTimer.start(); });
            QObject::connect(FWatcher.get(), &QFileSystemWatcher::directoryChanged, [this] { FTimer.start(); });
        }
        return *FWatcher;
    }

    void Watch(const QString& Path)
    {
        if (!Watcher().files().contains(Path) && QFileInfo::exists(Path))
            Watcher().addPath(Path);
        const QString Folder = QFileInfo(Path).absolutePath();
        if (!Watcher().directories().contains(Folder))
            Watcher().addPath(Folder);
    }

    void CheckAll()
    {
        if (!MainConnection)
            return;
        for (const QString& Nr : FEntries.keys()) {
            if (const TEntry* E = Find(Nr))
                Watch(E->Path);
            try {
                WriteBackWorkingCopy(Nr);
            } catch (const std::exception&) {
                // shown by the SQL layer; the next save tries again
            }
        }
    }

    QHash<QString, TEntry> FEntries;
    std::unique_ptr<QFileSystemWatcher> FWatcher;
    QTimer FTimer;
};

QString WorkingFolderRoot()
{
    return GetLocalAppDataDir() + QStringLiteral("/Kelvo/Dokumente in Bearbeitung");
}

bool MakePrivateFolder(const QString& Folder)
{
    if (!QDir().mkpath(Folder))
        return false;
    QFile::setPermissions(Folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

bool WorkingCopyChanged(const TDocumentRow& R, const QString& Path, const QByteArray& Bytes)
{
    const QFileInfo Info(Path);
    if (const TWorkingCopies::TEntry* E = TWorkingCopies::Instance().Find(R.Document_nr); E && E->Path == Path)
        return Info.lastModified().toMSecsSinceEpoch() != E->MTimeMs || Bytes.size() != E->Size
               || Hash(Bytes) != E->Hash;
    // A copy of an earlier run: compared with what the database holds.
    return DmsSeconds(FileDateTime(Path)) != DmsSeconds(R.FileDate) || Bytes.size() != R.FileSize
           || Bytes != Unpacked(R.Content);
}

} // namespace

// ------------------------------------------------------------ reading files

bool IsStoredDocumentType(TDocumentType Type)
{
    return Type == TDocumentType::dtDatabase || Type == TDocumentType::dtDatabaseReadOnly;
}

QString DocumentSizeRefusal(qint64 Limit, qint64 Size)
{
    if (Limit >= MaxStoredDocumentSize)
        return QStringLiteral("Im Datensafe der Datenbank sind nur Dateien mit einer maximalen Größe von %1 möglich. "
                              "Diese Datei hat jedoch eine Größe von %2.")
            .arg(FormatFileSize(Limit), FormatFileSize(Size));
    return QStringLiteral("Es sind nur Dateien mit einer maximalen Größe von %1 zulässig. Diese Datei hat jedoch "
                          "eine Größe von %2.")
        .arg(FormatFileSize(Limit), FormatFileSize(Size));
}

qint64 StoredDocumentSizeLimit()
{
    const qint64 Setting = SysConfiguration.DMSMaxSize;
    return Setting > 0 ? qMin<qint64>(Setting, MaxStoredDocumentSize) : MaxStoredDocumentSize;
}

bool ReadDocumentFile(const QString& FileName, TNewDocument& Doc, QString& Error)
{
    // Content, size and date come from this one read, so they agree.
    QByteArray Bytes;
    TDateTime Date = 0;
    if (!ReadFileBytes(FileName, Bytes, Date, Error))
        return false;
    try {
        Doc.Content = Compressed(Bytes);
    } catch (const std::exception& E) {
        Error = QString::fromUtf8(E.what());
        return false;
    }
    Doc.FileSize = Bytes.size();
    Doc.FileDate = Date;
    Doc.FileName = ExtractFileName(FileName);
    return true;
}

int NextDocumentNumber()
{
    const int N = engine::FieldInt(QStringLiteral("select (max(documentnumber)+1) as docnumber from documents"),
                                   QStringLiteral("docnumber"), {}, 1);
    return N < 1 ? 1 : N;
}

// ------------------------------------------------------------ adding

bool InsertDocumentWithLink(const TNewDocument& Doc, const QString& Project_nr, QString& Client_nr)
{
    const Busy Wait;
    const bool Stored = IsStoredDocumentType(Doc.Type);
    if (Stored && !ServerTakesValue(Doc.Content.size()))
        return false;
    QString Parent;
    if (!Project_nr.isEmpty()) {
        auto P = engine::Open(QStringLiteral("select parent_project_nr, client_nr from projects where project_nr = ?"),
                              {Project_nr});
        if (!P->Eof()) {
            Parent = P->FieldByName(QStringLiteral("parent_project_nr"))->AsString();
            if (Client_nr.isEmpty())
                Client_nr = P->FieldByName(QStringLiteral("client_nr"))->AsString();
        }
    }
    if (Client_nr.isEmpty())
        Client_nr = NumberedGUID(1);   // the placeholder client of records without one

    QString Cols = QStringLiteral("document_nr, documentnumber, type, filename, filecontent, filedate, filesize, title, "
                                  "keywords, parameter, comment, documentfolder_nr, securitylevel, ShowInTimepanel, "
                                  "ProjectGlobal, date_created, creator_nr, LastChange");
    QString Marks = QStringLiteral("?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, :now, ?, :utcnow");
    QVariantList P{Doc.Document_nr,
                   Doc.DocumentNumber > 0 ? QVariant(Doc.DocumentNumber) : QVariant(),
                   int(Doc.Type),
                   Doc.FileName,
                   Stored ? QVariant(Doc.Content) : QVariant(),
                   Stored ? engine::DateOrNullParam(Doc.FileDate) : QVariant(),
                   Stored ? QVariant(qint64(Doc.FileSize)) : QVariant(),
                   Doc.Title,
                   DmsTextOrNull(Doc.Keywords),
                   DmsTextOrNull(Doc.Parameter),
                   DmsTextOrNull(Doc.Comment),
                   Doc.Folder_nr.isEmpty() ? CentralDocumentFolder : Doc.Folder_nr,
                   Doc.SecurityLevel,
                   int(Doc.ShowInTimepanel),
                   int(Doc.ProjectGlobal),
                   CurrentUserNr};
    if (ColumnExists(QStringLiteral("documents"), QStringLiteral("LastChangeBy_Nr"))) {
        Cols += QStringLiteral(", LastChangeBy_Nr");
        Marks += QStringLiteral(", ?");
        P << CurrentUserNr;
    }

    engine::Transaction T;
    if (!engine::Exec(QStringLiteral("insert into documents (") + Cols + QStringLiteral(") values (") + Marks
                          + QStringLiteral(")"),
                      P))
        return false;
    if (!engine::Exec(QStringLiteral("insert into documentprojects (documentproject_nr, project_nr, parent_project_nr, "
                                     "document_nr, date_created, creator_nr, client_nr, LastChange) "
                                     "values (?, ?, ?, ?, :now, ?, ?, :utcnow)"),
                      {NewGUIDString(), KeyOrNull(Project_nr), KeyOrNull(Parent), Doc.Document_nr, CurrentUserNr,
                       Client_nr}))
        return false;
    T.Commit();
    return true;
}

bool AddDocumentToProject(QString FileName, QString& Document_nr, QString& Project_nr, QString& Client_nr,
                          TDocumentType DocumentType, bool LockType, const QString& Parameter, QWidget* Owner)
{
    if (FileName.isEmpty()
        && !SelectFileDialog(QStringLiteral("Datei wählen"), QStringLiteral("Alle Dateien (*.*)|*.*"), FileName, Owner,
                             false))
        return false;
    if (FileName.isEmpty())
        return false;
    TNewDocument Doc;
    if (!ShowDocumentAdd(FileName, Document_nr, Project_nr, Client_nr, DocumentType, LockType, Parameter, QString(),
                         Doc))
        return false;
    return InsertDocumentWithLink(Doc, Project_nr, Client_nr);
}

bool StoreFileAsDocument(const QString& FileName, const QString& Title, const QString& Client_nr,
                         const QString& Project_nr, const QString& Folder_nr, QString& Document_nr)
{
    const Busy Wait;
    TNewDocument Doc;
    QString Error;
    if (!ReadDocumentFile(FileName, Doc, Error)) {
        ShowError(QStringLiteral("Die Datei \"%1\" kann nicht gespeichert werden.\r\n\r\n%2").arg(FileName, Error),
                  QStringLiteral("Dokument speichern"));
        return false;
    }
    Doc.Document_nr = NewGUIDString();
    Doc.Type = TDocumentType::dtDatabaseReadOnly;
    Doc.Title = Title;
    Doc.Folder_nr = Folder_nr;
    Doc.SecurityLevel = qBound(0, CurrentUserSecuritylevel, 5);
    Doc.ShowInTimepanel = false;
    Doc.ProjectGlobal = false;
    QString Client = Client_nr;
    if (!InsertDocumentWithLink(Doc, Project_nr, Client))
        return false;
    Document_nr = Doc.Document_nr;
    return true;
}

// ------------------------------------------------------------ removing

bool KLFuncsDMS::RemoveDocumentFromProject(const QString& DocumentProject_nr, bool Ask)
{
    if (Ask
        && !AskYesNoIcon(QStringLiteral("Wollen Sie wirklich das Dokument aus dem Projekt entfernen?"),
                         QStringLiteral("Dokument entfernen"), QString(), 0, QStringLiteral("icoDelete")))
        return false;
    const Busy Wait;
    const QString Document_nr = engine::FieldText(
        QStringLiteral("select document_nr from documentprojects where documentproject_nr = ? and storniert is null"),
        QStringLiteral("document_nr"), {DocumentProject_nr});
    if (Document_nr.isEmpty())
        return false;
    engine::Transaction T;
    if (engine::ExecRows(QStringLiteral("update documentprojects set storniert = :now, LastChange = :utcnow "
                                        "where documentproject_nr = ? and storniert is null"),
                         {DocumentProject_nr})
        != 1)
        return false;
    // Other projects and clients keep the document.
    if (!engine::CheckCount(QStringLiteral("select count(*) as anzahl from documentprojects "
                                           "where document_nr = ? and storniert is null"),
                            {Document_nr})
        && engine::ExecRows(QStringLiteral("update documents set storniert = :now, LastChange = :utcnow "
                                           "where document_nr = ? and storniert is null"),
                            {Document_nr})
               < 0)
        return false;
    T.Commit();
    return true;
}

// ------------------------------------------------------------ opening

bool MayReadDocument(int SecurityLevel)
{
    if (SecurityLevel <= CurrentUserSecuritylevel)
        return true;
    ShowError(QStringLiteral("Dieses Dokument hat die Sicherheitsstufe \"%1\". Sie haben Zugriff auf Dokumente bis "
                             "zur Sicherheitsstufe \"%2\".")
                  .arg(LevelText(SecurityLevel), LevelText(CurrentUserSecuritylevel)),
              QStringLiteral("Zugriff verweigert"));
    return false;
}

QString DocumentWorkingCopy(const QString& Document_nr, const QString& StoredFileName)
{
    const QString Folder = QString(Document_nr).remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    return WorkingFolderRoot() + QLatin1Char('/') + PlainFileName(Folder) + QLatin1Char('/')
           + PlainFileName(StoredFileName);
}

bool WriteBackWorkingCopy(const QString& Document_nr)
{
    const TDocumentRow R = ReadDocumentRow(Document_nr, true);
    if (!R.Found || R.Type != TDocumentType::dtDatabase || R.State != dsCheckedOut || R.Holder != CurrentUserNr)
        return true;
    const QString Path = DocumentWorkingCopy(Document_nr, R.FileName);
    if (!QFileInfo(Path).isFile())
        return true;
    QByteArray Bytes;
    TDateTime Date = 0;
    QString Error;
    if (!ReadFileBytes(Path, Bytes, Date, Error)) {
        ShowError(QStringLiteral("Die Arbeitskopie \"%1\" kann nicht zurückgeschrieben werden.\r\n\r\n%2").arg(Path, Error),
                  QStringLiteral("Dokument speichern"));
        return false;
    }
    if (!WorkingCopyChanged(R, Path, Bytes)) {
        TWorkingCopies::Instance().Record(Document_nr, Path, Bytes);
        return true;
    }
    const qint64 Size = Bytes.size();
    const QByteArray Content = Compressed(Bytes);
    if (!ServerTakesValue(Content.size()))
        return false;
    QString SQL = QStringLiteral("update documents set filecontent = ?, filedate = ?, filesize = ?, LastChange = :utcnow");
    QVariantList P{Content, engine::DateOrNullParam(Date), Size};
    if (ColumnExists(QStringLiteral("documents"), QStringLiteral("LastChangeBy_Nr"))) {
        SQL += QStringLiteral(", LastChangeBy_Nr = ?");
        P << CurrentUserNr;
    }
    SQL += QStringLiteral(" where document_nr = ? and storniert is null");
    P << Document_nr;
    if (engine::ExecRows(SQL, P) != 1)
        return false;
    TWorkingCopies::Instance().Record(Document_nr, Path, Bytes);
    return true;
}

void RemoveWorkingCopy(const QString& Document_nr)
{
    TWorkingCopies::Instance().Forget(Document_nr);
    const QString File = DocumentWorkingCopy(Document_nr, QStringLiteral("x"));
    QDir(QFileInfo(File).absolutePath()).removeRecursively();
}

namespace {

bool EditDocument(TDocumentRow R)
{
    if (R.Holder.isEmpty()) {
        if (!AskYesNo(QStringLiteral("Sie müssen die Datei erst auschecken bevor Sie sie bearbeiten können.\r\n\r\n"
                                     "Wollen Sie die Datei nun auschecken?"),
                      QStringLiteral("Datei gesperrt")))
            return false;
        CheckOutDocument(R.Document_nr);
        R = ReadDocumentRow(R.Document_nr, true);
        if (!R.Found)
            return false;
    }
    if (R.Holder != CurrentUserNr) {
        ShowError(QStringLiteral("Diese Datei wurde bereits von Mitarbeiter \"%1\" ausgecheckt und kann derzeit nicht "
                                 "bearbeitet werden.")
                      .arg(UserShortcut(R.Holder)),
                  QStringLiteral("Datei gesperrt"));
        return false;
    }
    const QString Work = DocumentWorkingCopy(R.Document_nr, R.FileName);
    if (QFileInfo(Work).isFile()) {
        // Left from an earlier run, or opened before: its changes count.
        if (!WriteBackWorkingCopy(R.Document_nr))
            return false;
    } else {
        if (!MakePrivateFolder(QFileInfo(Work).absolutePath()))
            return false;
        Unpack(R, Work);
        QFile F(Work);
        TWorkingCopies::Instance().Record(R.Document_nr, Work, F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray());
    }
    if (RefuseProgram(Work, R.Parameter))
        return false;
    return OpenOnDesktop(Work, false);
}

} // namespace

bool KLFuncsDMS::OpenDocument(const QString& Document_nr, bool Edit, bool OpenWith)
{
    const Busy Wait;
    const TDocumentRow R = ReadDocumentRow(Document_nr, true);
    if (!R.Found || !MayReadDocument(R.SecurityLevel))
        return false;
    if (Edit && R.Type == TDocumentType::dtDatabase)
        return EditDocument(R);
    QString Work = R.FileName;
    if (IsStoredDocumentType(R.Type)) {
        Work = NewTempCopyName(R.FileName);
        Unpack(R, Work);
        SetFileReadOnly(Work, true);
    }
    if (RefuseProgram(Work, R.Parameter))
        return false;
    return OpenOnDesktop(Work, OpenWith);
}

// ------------------------------------------------------------ copies and mail

bool SaveDocumentToFile(const QString& Document_nr, const QString& FileName, bool AskForName, QString& SavedFileName,
                        QWidget* Owner)
{
    SavedFileName.clear();
    TDocumentRow R;
    {
        const Busy Wait;
        R = ReadDocumentRow(Document_nr, true);
    }
    if (!R.Found || !MayReadDocument(R.SecurityLevel))
        return false;
    // A link or a note is no copy of its own: its path is the answer.
    if (R.Type == TDocumentType::dtLink || R.Type == TDocumentType::dtText) {
        SavedFileName = R.FileName;
        return true;
    }
    QString Target = FileName;
    if (AskForName) {
        if (Target.isEmpty())
            Target = PlainFileName(R.FileName);
        if (!SelectFileDialog(QStringLiteral("Datei speichern"), QStringLiteral("Alle Dateien (*.*)|*.*"), Target, Owner,
                              true))
            return false;
    }
    const Busy Wait;
    // A template keeps its path: the file found there is copied.
    const bool FromPath = R.Type == TDocumentType::dtDatabaseTemplate && R.Content.isEmpty();
    if (Target.isEmpty())
        Target = NewNamedCopy(R.FileName);
    if (QFileInfo::exists(Target) && !QFile::remove(Target)) {
        ShowError(QStringLiteral("Die Datei \"%1\" kann nicht überschrieben werden.").arg(Target),
                  QStringLiteral("Datei speichern"));
        return false;
    }
    if (FromPath) {
        if (!QFileInfo(R.FileName).isFile() || !QFile::copy(R.FileName, Target)) {
            ShowError(QStringLiteral("\"") + R.FileName + QStringLiteral("\"\r\n\r\n") + ShellErrorText(2),
                      QStringLiteral("Datei speichern"));
            return false;
        }
        SetFileDate(Target, FileDateTime(R.FileName));
    } else {
        Unpack(R, Target);
    }
    SavedFileName = Target;
    return true;
}

bool KLFuncsDMS::SendDocumentsByEmail(const QString& Document_nrs)
{
    TStringList Attachments;
    for (const QString& Key : Document_nrs.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QString Saved;
        SaveDocumentToFile(Key.trimmed(), QString(), false, Saved, nullptr);
        if (!Saved.isEmpty() && QFileInfo(Saved).isFile())
            Attachments.Add(Saved);
    }
    if (Attachments.Count() == 0)
        return false;
    // The mail program's text lists the attachments.
    return SendMailMAPIFiles(Attachments, QString(), QString(),
                             QStringLiteral("Datei: ") + ExtractFileName(Attachments[0]), QString());
}

// ------------------------------------------------------------ hooks

namespace {

// The commands that call these run in event handlers: a failure of a file
// or of the database is shown there and gives false.
template <typename F>
bool Guarded(const F& Call)
{
    try {
        return Call();
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()), QStringLiteral("Dokument"));
        return false;
    }
}

} // namespace

void InstallDocumentStore()
{
    AddDocumentToProjectHook = [](TAddDocumentRequest& R) {
        return AddDocumentToProject(R.FileName, R.Document_nr, R.Project_nr, R.Client_nr, R.DocumentType,
                                    R.TypeLocked, R.Parameter, R.Owner);
    };
    StoreFileAsDocumentHook = [](TStoreFileRequest& R) {
        return StoreFileAsDocument(R.FileName, R.Title, R.Client_nr, R.Project_nr, R.Folder_nr, R.Document_nr);
    };
    RemoveDocumentFromProjectHook = [](const QString& Nr, bool Ask) {
        return Guarded([&] { return KLFuncsDMS::RemoveDocumentFromProject(Nr, Ask); });
    };
    OpenDocumentHook = [](const QString& Nr, bool Edit, bool OpenWith) {
        return Guarded([&] { return KLFuncsDMS::OpenDocument(Nr, Edit, OpenWith); });
    };
    SaveDocumentToFileHook = [](const QString& Nr, const QString& FileName) {
        QString Saved;
        return Guarded([&] { return SaveDocumentToFile(Nr, FileName, FileName.isEmpty(), Saved, nullptr); })
               && !Saved.isEmpty();
    };
    SendDocumentsByEmailHook = [](const QString& Nrs) { return Guarded([&] { return KLFuncsDMS::SendDocumentsByEmail(Nrs); }); };
    ShowDocumentEditByLinkHook = [](const QString& Nr) { return Guarded([&] { return FormDocument::ShowDocumentEditByLink(Nr); }); };
    BeforeCheckInDocumentHook = [](const QString& Nr) { return Guarded([&] { return WriteBackWorkingCopy(Nr); }); };
    AfterCheckInDocumentHook = [](const QString& Nr) { RemoveWorkingCopy(Nr); };
}

} // namespace kl
