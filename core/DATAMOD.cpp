/*
 * Works out which database to use from the ini file, the run mode and a list of folders, builds
 * the ADO connection string for it and opens MainConnection with that string. ConnectDatabase
 * drives this: ChooseConnectionString picks the route, a builder writes the string, and a dialog
 * can step in when none results. Database files pass through BuildJetConnectionString, which may
 * replace the file name it is given. User interface code plugs in through the hooks. Connection
 * strings are scrambled before they go to the ini file and masked before they appear in an error
 * message.
 */
#include "core/DATAMOD.h"

#include "ado/ADOConnectionString.h"
#include "base/FormSplash.h"
#include "base/dzCrypt.h"
#include "base/dzDb.h"
#include "base/dzDebugLog.h"
#include "base/dzDialogHook.h"
#include "base/dzFiles.h"
#include "base/dzFuncs.h"
#include "base/dzSettings.h"
#include "base/dzString.h"
#include "base/dzSystemInfo.h"
#include "base/dzWindowFuncs.h"
#include "core/KLFuncsConfig.h"
#include "core/KLUserSecrets.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QList>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringDecoder>

namespace kl {

// The first Tdm constructed enters itself here, and its destructor clears the pointer again.
Tdm* dm = nullptr;
// Set while NormalConnection picks a database file. The U3, portable and demo routes and the
// server types leave it as it was.
QString DatabaseFileName;

// This hook and the two hint hooks may stay empty; ConnectDatabase tests each before the call.
TSelectDatabaseConnectionFunc SelectDatabaseConnectionHook;
std::function<void(const QString& Heading, const QString& Text, int CloseAfterMs)> ShowConnectHintHook;
std::function<void()> HideConnectHintHook;
// exit() only asks the event loop to stop and then returns, so code that ends the application must
// still leave its own function.
std::function<void()> TerminateApplicationHook = [] { QCoreApplication::exit(0); };

namespace {

const QString sInstruction = QStringLiteral("Datenbankverbindung");
const QString sIconDBConnect = QStringLiteral("icoDBConnect");
const QString sConnecting = QStringLiteral("Verbinde mit Datenbank ...");
const QString sSQLServerDefault =
    QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=KL;Integrated Security=SSPI;");
const QString sProductFolder = QStringLiteral("Kelvo");

// --------------------------------------------------------------- ini values

const QString SecGeneral = QStringLiteral("General");
const QString SecAllgemein = QStringLiteral("Allgemein");

// A key of both spellings of the general section: the General value wins.
QVariant ReadGeneral(const QString& Ini, const QString& AllgemeinKey, const QString& GeneralKey,
                     const QVariant& Default)
{
    // The inner read supplies the default of the outer one. With Datenbank=a.db under Allgemein
    // and Database=b.db under General the result is b.db; without the General entry it is a.db,
    // and without both it is Default.
    return ReadIniValue(Ini, SecGeneral, GeneralKey, ReadIniValue(Ini, SecAllgemein, AllgemeinKey, Default));
}

QVariant ReadGeneral(const QString& Ini, const QString& Key, const QVariant& Default)
{
    return ReadGeneral(Ini, Key, Key, Default);
}

QString ReadText(const QString& Ini, const QString& Section, const QString& Key, const QString& Default)
{
    return ReadIniValue(Ini, Section, Key, Default).toString();
}

QString ReadPassword(const QString& Ini, const QString& Section)
{
    // The entry is expected in the form ScrambleConfigValue produces. Unlike the connection string
    // it has no flag that marks it as plain text.
    return UnscrambleConfigValue(ReadText(Ini, Section, QStringLiteral("Password"), QString()));
}

// --------------------------------------------------------------- files

// A value of a connection string, quoted when it would not read back whole.
QString ConnectionValue(const QString& Value)
{
    // A semicolon would end the value early, a leading quote or brace would be taken for quoting,
    // and outer spaces would be lost. So a;b becomes "a;b", and "x becomes """x" because inner
    // quotes are doubled. A quote in the middle alone needs no quoting.
    if (Value.contains(u';') || Value.startsWith(u'"') || Value.startsWith(u'{') || Value != Value.trimmed())
        return u'"' + QString(Value).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    return Value;
}

// The local database file that stands for an Access file name.
QString LocalDatabaseFile(const QString& FileName)
{
    // An ini file may still name an Access file: D:/data/KL.MDB stands for D:/data/KL.db. Other
    // extensions pass unchanged.
    if (ExtractFileExt(FileName).compare(QStringLiteral(".mdb"), Qt::CaseInsensitive) == 0)
        return ChangeFileExt(FileName, QStringLiteral(".db"));
    return FileName;
}

QString InFolder(const QString& Base, const QString& SubPath)
{
    return CutTrailingSeparators(Base) + u'/' + SubPath;
}

QString ProgramFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString FirstExisting(const QStringList& Files)
{
    // The order of the list is the priority. isFile() also keeps a folder of the same name from
    // matching.
    for (const QString& F : Files)
        if (QFileInfo(F).isFile())
            return F;
    return QString();
}

// The file search of kind 0 without a configured path.
QString FindDatabaseFile()
{
    const QString Documents = GetMyDocumentsDir();
    const QString Local = GetLocalAppDataDir();
    const QString Roaming = GetAppDataDir();
    const QString Program = ProgramFolder();
    // The user's own folders come before the program folder, and where both names are looked for,
    // kl_alt.db wins over kl.db in the same place.
    return FirstExisting({
        InFolder(Documents, sProductFolder + QStringLiteral("/kl_alt.db")),
        InFolder(Documents, sProductFolder + QStringLiteral("/kl.db")),
        InFolder(Local, sProductFolder + QStringLiteral("/kl_alt.db")),
        InFolder(Local, sProductFolder + QStringLiteral("/kl.db")),
        InFolder(Roaming, sProductFolder + QStringLiteral("/kl.db")),
        InFolder(Program, QStringLiteral("Datenbank/kl_alt.db")),
        InFolder(Program, QStringLiteral("Datenbank/kl.db")),
        InFolder(Program, QStringLiteral("Database/kl.db")),
        InFolder(Program, QStringLiteral("kl_alt.db")),
        InFolder(Program, QStringLiteral("kl.db")),
    });
}

// kl.db in the user's data folder, created empty (SQLite takes an empty
// file as an empty database); empty when it cannot be made.
QString CreateDefaultDatabaseFile()
{
    const QString Folder = InFolder(GetLocalAppDataDir(), sProductFolder);
    const QString File = Folder + QStringLiteral("/kl.db");
    if (QFileInfo(File).isFile())
        return File;
    ForceDirectories(Folder);
    QFile F(File);
    // NewOnly makes open() fail if the file has appeared since the test above, so an existing
    // database is not truncated.
    if (!F.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return QString();
    F.close();
    return File;
}

// --------------------------------------------------------------- program

QString ProgramBaseName()
{
    // Lower case and without the last extension, so KLAdmin.exe compares equal to kladmin.
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toLower();
}

bool IsAdminProgram()
{
    return ProgramBaseName() == QLatin1String("kladmin");
}

bool FirstParamHasCreate()
{
    // Argument 0 is the program itself, and value(1) gives an empty string when there is no
    // parameter. Because contains() is used, a longer word with /create in it counts too.
    return QCoreApplication::arguments().value(1).toLower().contains(QLatin1String("/create"));
}

bool CtrlKeyDown()
{
    // The keyboard query needs a QGuiApplication. In a console program the cast yields null and
    // the key counts as not pressed.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
           && QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

void EndApplication()
{
    if (TerminateApplicationHook)
        TerminateApplicationHook();
}

void ShowConnectionInfo(const QString& Content)
{
    TTaskDialogRequest R;
    R.Content = Content;
    R.Instruction = sInstruction;
    R.Icon = tiInformation;
    R.IconName = sIconDBConnect;
    R.CommonButtons = cbOK;
    ExecuteTaskDialog(R);
}

bool AskSaveConnection()
{
    TTaskDialogRequest R;
    R.Content = QStringLiteral("Wollen Sie die Verbindungsdaten speichern?");
    R.Instruction = sInstruction;
    R.Icon = tiQuestion;
    R.CommonButtons = cbYes | cbNo;
    // Just the result 6 counts as consent; with every other result nothing is saved.
    return ExecuteTaskDialog(R) == 6;
}

void SaveConnection(const QString& Ini, const QString& ConnectionString, TADODatabaseType Type)
{
    // NormalConnection reads this number back and compares it with the adt constants, so their
    // values must not change once ini files exist.
    WriteIniValueKeepingName(Ini, SecGeneral, QStringLiteral("Databasetype"), int(Type));
    // MySQL has keys of its own, so saving it does not overwrite the stored string of another
    // type. The flag has to go with the text, since NormalConnection unscrambles the string only
    // when the flag is set.
    if (Type == adtMySQL) {
        WriteIniValueKeepingName(Ini, SecGeneral, QStringLiteral("ConnectionStringEncryptMySQL"), true);
        WriteIniValueKeepingName(Ini, SecGeneral, QStringLiteral("ConnectionStringMySQL"), ScrambleConfigValue(ConnectionString));
    } else {
        WriteIniValueKeepingName(Ini, SecGeneral, QStringLiteral("ConnectionStringEncrypt"), true);
        WriteIniValueKeepingName(Ini, SecGeneral, QStringLiteral("ConnectionString"), ScrambleConfigValue(ConnectionString));
    }
    ProtectConfigFile(Ini);
}

// --------------------------------------------------------------- step 2

QString DemoConnection(const QString& DataPath)
{
    // A named variable is needed because BuildJetConnectionString takes the file name by reference
    // and may change it.
    QString File = InFolder(DataPath, QStringLiteral("Database/kl_demo.db"));
    return BuildJetConnectionString(File, QStringLiteral("admin"), QString());
}

QString U3Connection(const QString& Ini, bool DemoDatabase)
{
    if (DemoDatabase)
        return DemoConnection(U3AppDataPath);
    // The application data path is searched before the device path, and kl_alt.db before kl.db in
    // each.
    QString File = FirstExisting({
        InFolder(U3AppDataPath, QStringLiteral("Datenbank/kl_alt.db")),
        InFolder(U3AppDataPath, QStringLiteral("Database/kl.db")),
        InFolder(U3DeviceExecPath, QStringLiteral("Datenbank/kl_alt.db")),
        InFolder(U3DeviceExecPath, QStringLiteral("Database/kl.db")),
    });
    if (File.isEmpty())
        return QString();
    return BuildJetConnectionString(File, ReadText(Ini, QStringLiteral("Access"), QStringLiteral("Username"), QStringLiteral("Admin")),
                                    ReadPassword(Ini, QStringLiteral("Access")));
}

QString PortableConnection(const QString& Ini, bool DemoDatabase)
{
    if (DemoDatabase)
        return DemoConnection(PortableDataPath);
    QString File = InFolder(PortableDataPath, QStringLiteral("Database/kl.db"));
    // Portable mode looks in this one place only. The empty result tells ConnectDatabase that
    // there is no connection yet.
    if (!QFileInfo(File).isFile())
        return QString();
    return BuildJetConnectionString(File, ReadText(Ini, QStringLiteral("Access"), QStringLiteral("Username"), QStringLiteral("Admin")),
                                    ReadPassword(Ini, QStringLiteral("Access")));
}

QString NormalDemoConnection()
{
    QString File = FirstExisting({
        InFolder(GetMyDocumentsDir(), sProductFolder + QStringLiteral("/kl_demo.db")),
        InFolder(GetLocalAppDataDir(), sProductFolder + QStringLiteral("/kl_demo.db")),
    });
    // The program folder is the last resort and is not tested here; BuildJetConnectionString
    // returns an empty string if the file is missing there as well.
    if (File.isEmpty())
        File = InFolder(ProgramFolder(), QStringLiteral("Database/kl_demo.db"));
    return BuildJetConnectionString(File, QStringLiteral("admin"), QString());
}

// The database file named by a configured connection string.
void TakeDatabaseFileName(const QString& ConnectionString)
{
    // The Jet branch goes by position: the data source has to be field 2 between the semicolons,
    // and what follows its "=" becomes the file name. The SQLite branch looks the value up by key
    // instead. For other strings DatabaseFileName stays unchanged.
    if (ConnectionString.contains(QLatin1String("Jet.OLEDB"))) {
        DatabaseFileName = GetCSVField(ConnectionString, 2, QStringLiteral(";"));
        if (DatabaseFileName.contains(QLatin1String("Data Source=")))
            DatabaseFileName = GetCSVField(DatabaseFileName, 2, QStringLiteral("="));
    } else if (DatabaseTypeFromConnectionString(ConnectionString) == adtSQLite) {
        DatabaseFileName = ConnectionStringValue(ConnectionString, {QStringLiteral("Database"), QStringLiteral("Data Source")});
    }
}

QString LocalFileConnection(const QString& Ini, QString Path)
{
    QString Result = BuildJetConnectionString(Path, ReadText(Ini, QStringLiteral("Access"), QStringLiteral("Username"), QStringLiteral("Admin")),
                                              ReadPassword(Ini, QStringLiteral("Access")));
    // Must come after the builder, which may have turned Path from .mdb to .db or to a copy in the
    // documents folder. DatabaseFileName then names the file really in use. Path is passed by
    // value, so the caller's name does not change.
    DatabaseFileName = Path;
    return Result;
}

QString NormalConnection(const QString& Ini)
{
    // A complete connection string wins over Databasetype and all single settings below.
    QString Result = ReadGeneral(Ini, QStringLiteral("ConnectionString"), QString()).toString();
    if (!Result.isEmpty()) {
        if (ReadGeneral(Ini, QStringLiteral("ConnectionStringEncrypt"), false).toBool())
            Result = UnscrambleConfigValue(Result);
        TakeDatabaseFileName(Result);
        return Result;
    }
    const QString DatabaseKey = QStringLiteral("Database");
    switch (ReadGeneral(Ini, QStringLiteral("Databasetype"), 0).toInt()) {
    case adtMSSQL: {
        const QString Sec = QStringLiteral("SQL-Server");
        // User name and password have an effect only when SecuritySQL is true; otherwise the
        // builder asks for Windows authentication and leaves both out.
        return BuildSQLServerConnectionString(
            ReadText(Ini, Sec, QStringLiteral("servername"), GetComputer()),
            ReadText(Ini, Sec, QStringLiteral("databasename"), QStringLiteral("KL")),
            ReadText(Ini, Sec, QStringLiteral("Username"), QStringLiteral("sa")), ReadPassword(Ini, Sec),
            ReadIniValue(Ini, Sec, QStringLiteral("SecuritySQL"), false).toBool());
    }
    case adtMySQL: {
        Result = ReadGeneral(Ini, QStringLiteral("ConnectionStringMySQL"), QString()).toString();
        if (!Result.isEmpty() && ReadGeneral(Ini, QStringLiteral("ConnectionStringEncryptMySQL"), false).toBool())
            Result = UnscrambleConfigValue(Result);
        // Besides choosing the string, this route changes the shared connection, and it does so
        // before ConnectDatabase opens it.
        if (MainConnection)
            MainConnection->CursorLocation = clUseClient;
        return Result;
    }
    case adtOracle: {
        const QString Sec = QStringLiteral("Oracle");
        return BuildOracleConnectionString(QString(),
                                           ReadText(Ini, Sec, QStringLiteral("databasename"), QStringLiteral("XE")),
                                           ReadText(Ini, Sec, QStringLiteral("Username"), QStringLiteral("system")),
                                           ReadPassword(Ini, Sec));
    }
    case adtAccess: {
        QString Path = ReadGeneral(Ini, QStringLiteral("Datenbank"), DatabaseKey, QString()).toString();
        // Three steps: the configured path, then the folder search, then a new empty file. The
        // path is still empty if the last step fails too, and the builder then returns an empty
        // string.
        if (Path.isEmpty())
            Path = FindDatabaseFile();
        if (Path.isEmpty())
            Path = CreateDefaultDatabaseFile();
        return LocalFileConnection(Ini, Path);
    }
    case adtSQLite: {
        const QString Path = ReadGeneral(Ini, QStringLiteral("Datenbank"), DatabaseKey, QString()).toString();
        // Unlike the Access case there is no search and no new file: without a configured path
        // there is no connection.
        return Path.isEmpty() ? QString() : LocalFileConnection(Ini, Path);
    }
    default:
        return QString();
    }
}

QString ChooseConnectionString(const QString& Ini, bool DemoDatabase)
{
    // U3 mode goes before portable mode, and both choose their own demo file, so the general demo
    // test has to come after them.
    if (IsU3Mode)
        return U3Connection(Ini, DemoDatabase);
    if (IsPortableMode)
        return PortableConnection(Ini, DemoDatabase);
    if (DemoDatabase)
        return NormalDemoConnection();
    return NormalConnection(Ini);
}

} // namespace

// ------------------------------------------------------------------ Tdm

Tdm::Tdm()
{
    ADOConnection.CommandTimeout = 10;
    ADOConnection.ConnectionTimeout = 10;
    ADOConnection.LoginPrompt = false;
    ADOConnection.SetProvider(QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
    ADOConnection.AfterConnect = [this](TADOConnection* C) { ADOConnectionAfterConnect(C); };
    ADOConnection.AfterDisconnect = [this](TADOConnection* C) { ADOConnectionAfterDisconnect(C); };
    if (!dm)
        dm = this;
}

Tdm::~Tdm()
{
    dmDestroy();
    if (MainConnection == &ADOConnection)
        MainConnection = nullptr;
    if (dm == this)
        dm = nullptr;
}

void Tdm::ADOConnectionAfterConnect(TADOConnection*)
{
    WriteLogEntry(QStringLiteral("DB: Verbindung hergestellt."));
}

void Tdm::ADOConnectionAfterDisconnect(TADOConnection*)
{
    WriteLogEntry(QStringLiteral("DB: Verbindung getrennt."));
}

void Tdm::dmDestroy()
{
    if (!IsLibraryModule())
        ADOConnection.Close();
}

// ------------------------------------------------------------ builders

QString BuildJetConnectionString(QString& DBFile, const QString&, const QString&)
{
    // From here on the tests and the copy apply to the .db name, not to the .mdb name that may
    // have been passed in.
    DBFile = LocalDatabaseFile(DBFile);
    const QString Folder = ExtractFileDir(DBFile);
    if (QFileInfo(DBFile).isFile() && IsDirWriteProtected(Folder)) {
        const QString CopyFolder = InFolder(GetMyDocumentsDir(), sProductFolder);
        TTaskDialogRequest R;
        R.Content = QStringLiteral("Sie haben KEINE Schreibrechte für die Datenbankdatei\r\n\r\n\"") + DBFile
                    + QStringLiteral("\"\r\n\r\nDies kommt i.d.R. durch eingeschränkte Zugriffsrechte auf den "
                                     "Ordner der Datei.\r\n\r\nWollen Sie stattdessen eine Kopie der Datenbank im "
                                     "Verzeichnis\r\n\r\n\"")
                    + CopyFolder + QStringLiteral("\"\r\n\r\nanlegen und diese verwenden? (empfohlen)");
        R.Instruction = QStringLiteral("Keine Schreibrechte vorhanden");
        R.Icon = tiWarning;
        R.CommonButtons = cbYes | cbNo | cbCancel;
        // Any result but 6 ends the application. The return is needed because EndApplication comes
        // back.
        if (ExecuteTaskDialog(R) != 6) {
            EndApplication();
            return QString();
        }
        ForceDirectories(CopyFolder);
        const QString Copy = CopyFolder + u'/' + ExtractFileName(DBFile);
        // A copy from an earlier run is kept, so the data entered in it is not replaced by the
        // write-protected file.
        if (!QFileInfo(Copy).exists())
            QFile::copy(DBFile, Copy);
        // If copying failed, DBFile stays with the original file.
        if (QFileInfo(Copy).isFile())
            DBFile = Copy;
    }
    if (!QFileInfo(DBFile).isFile())
        return QString();
    return QStringLiteral("Provider=MSDASQL.1;Driver=SQLite3 ODBC Driver;Database=") + ConnectionValue(DBFile)
           + u';';
}

QString BuildSQLServerConnectionString(const QString& Server, const QString& Database,
                                       const QString& UserName, const QString& Password,
                                       bool SQLServerAuthentication)
{
    // For server SRV, database KL, user sa and password a;b with SQL Server authentication the
    // result is Provider=SQLOLEDB.1;Password="a;b";Persist Security Info=True;User ID=sa;Initial
    // Catalog=KL;Data Source=SRV.
    QString S = QStringLiteral("Provider=SQLOLEDB.1;");
    if (SQLServerAuthentication && !Password.isEmpty())
        S += QStringLiteral("Password=") + ConnectionValue(Password) + u';';
    S += SQLServerAuthentication ? QStringLiteral("Persist Security Info=True;")
                                 : QStringLiteral("Persist Security Info=False;");
    if (!SQLServerAuthentication)
        S += QStringLiteral("Integrated Security=SSPI;");
    if (SQLServerAuthentication && !UserName.isEmpty())
        S += QStringLiteral("User ID=") + ConnectionValue(UserName) + u';';
    S += QStringLiteral("Initial Catalog=") + ConnectionValue(Database) + u';';
    S += QStringLiteral("Data Source=") + ConnectionValue(Server);
    return S;
}

QString BuildOracleConnectionString(const QString&, const QString& Database, const QString& UserName,
                                    const QString& Password)
{
    // An empty user name or password is left out altogether. The unnamed first parameter has no
    // influence on the string.
    QString S = QStringLiteral("Provider=OraOLEDB.Oracle.1;Persist Security Info=true;");
    if (!UserName.isEmpty())
        S += QStringLiteral("User ID=") + ConnectionValue(UserName) + u';';
    if (!Password.isEmpty())
        S += QStringLiteral("Password=") + ConnectionValue(Password) + u';';
    S += QStringLiteral("Data Source=") + ConnectionValue(Database);
    return S;
}

namespace {

// Where the values of "password=" and "pwd=" stand in S: from the character
// after "=" up to the next ";" (a quoted value up to its closing quote).
QList<std::pair<qsizetype, qsizetype>> PasswordValueSpans(const QString& S)
{
    QList<std::pair<qsizetype, qsizetype>> Spans;
    const qsizetype N = S.size();
    // Returns the length of the key that starts at I, or 0. It does not test what stands before I,
    // so a key name at the end of a longer word matches too. Near the end of S, mid() gives a
    // shorter piece, which simply does not match.
    auto KeyAt = [&S](qsizetype I) -> qsizetype {
        for (const QLatin1String Key : {QLatin1String("password"), QLatin1String("pwd")})
            if (QStringView(S).mid(I, Key.size()).compare(Key, Qt::CaseInsensitive) == 0)
                return Key.size();
        return 0;
    };
    qsizetype I = 0;
    while (I < N) {
        const qsizetype KeyLength = KeyAt(I);
        if (KeyLength == 0) {
            ++I;
            continue;
        }
        qsizetype Eq = I + KeyLength;
        while (Eq < N && S[Eq] == u' ')
            ++Eq;
        // The word was not followed by "=", so it is no key here; the search goes on behind it.
        if (Eq >= N || S[Eq] != u'=') {
            I += KeyLength;
            continue;
        }
        qsizetype End = Eq + 1;
        while (End < N && S[End] == u' ')
            ++End;
        if (End < N && (S[End] == u'"' || S[End] == u'\'' || S[End] == u'{')) {
            // A quoted value runs to its closing quote (doubled inside).
            const QChar Close = S[End] == u'{' ? u'}' : S[End];
            for (++End; End < N; ++End) {
                if (S[End] != Close)
                    continue;
                // Two closing characters in a row stand for one inside the value, so both are
                // skipped. If no closing character follows, the value runs to the end of the
                // string.
                if (End + 1 < N && S[End + 1] == Close) {
                    ++End;
                    continue;
                }
                ++End;
                break;
            }
        }
        while (End < N && S[End] != u';')
            ++End;
        // End is exclusive. In User ID=sa;Password=abc; the "=" stands at 19 and the span is {20,
        // 23}. Spaces after "=" and the quotes belong to the span.
        Spans.append({Eq + 1, End});
        // Going on behind the value means that a key name inside a password is not taken for
        // another key.
        I = End;
    }
    return Spans;
}

} // namespace

QString MaskConnectionPassword(const QString& ConnectionString)
{
    QString S = ConnectionString;
    // Each character is replaced by one star, so the length stays the same and later spans remain
    // valid. Password="a;b" becomes Password=*****, which lets UnmaskConnectionPassword find the
    // same place again.
    for (const auto& [Begin, End] : PasswordValueSpans(S))
        for (qsizetype K = Begin; K < End; ++K)
            S[K] = u'*';
    return S;
}

// Puts stored passwords back where the shown text still has only stars. The n-th password of Shown
// is paired with the n-th of Stored. Shown Password=***;Data Source=B and stored Password=abc;Data
// Source=A give Password=abc;Data Source=B.
QString UnmaskConnectionPassword(const QString& Shown, const QString& Stored)
{
    QString S = Shown;
    const auto Masked = PasswordValueSpans(Shown);
    const auto Values = PasswordValueSpans(Stored);
    // From the end, so that the earlier places stay where they are.
    for (qsizetype I = std::min(Masked.size(), Values.size()) - 1; I >= 0; --I) {
        const auto [Begin, End] = Masked[I];
        const QStringView Value = QStringView(S).mid(Begin, End - Begin);
        // An empty value or one with any other character was typed by the user and is kept.
        if (Value.isEmpty() || Value.count(u'*') != Value.size())
            continue;
        S.replace(Begin, End - Begin, Stored.mid(Values[I].first, Values[I].second - Values[I].first));
    }
    return S;
}

QString ScrambleConfigValue(const QString& Text)
{
    // The text is turned into UTF-8 and each byte is carried as one Latin-1 character, so that the
    // cipher and the hex conversion work on single bytes. An ä therefore passes through as two
    // characters.
    return StringToHex(XorEncrypt(QString::fromLatin1(Text.toUtf8()), PasswordKey));
}

QString UnscrambleConfigValue(const QString& Stored)
{
    const QByteArray Bytes = XorDecrypt(HexToString(Stored), PasswordKey).toLatin1();
    QStringDecoder Utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder call is carried out when its result is converted to QString; hasError() below is
    // meaningful only after that, so the type must not become auto.
    const QString Text = Utf8(Bytes);
    // Bytes that are not valid UTF-8 are read as Latin-1, so a value stored that way stays
    // readable: a lone byte E4 gives ä.
    return Utf8.hasError() ? QString::fromLatin1(Bytes) : Text;
}

// ------------------------------------------------------------ ConnectDatabase

void ConnectDatabase(const QString& IniFileName, bool DemoDatabase, bool Apply, bool ShowProgress,
                     bool Silent, bool NoDialog, bool AllowCtrlDialog, QString& ConnectionString)
{
    TADOConnection* const Main = MainConnection;
    bool HintShown = false;
    // Called after a successful open and from the catch block. HintShown makes sure that only a
    // hint put up by this call is taken down.
    auto HideHint = [&HintShown] {
        if (HintShown && HideConnectHintHook)
            HideConnectHintHook();
        HintShown = false;
    };
    try {
        const QString Ini = IniFileName.isEmpty() ? GetConfigFileName(QString()) : IniFileName;
        ConnectionString.clear();
        // The old string goes before the search starts, so an exception during the search cannot
        // leave the previous database configured.
        if (Apply && Main) {
            Main->Close();
            Main->SetConnectionString(QString());
        }

        QString Result = ChooseConnectionString(Ini, DemoDatabase);

        if (Apply && Main) {
            Main->Close();
            Main->SetConnectionString(Result);
        }

        // The key is asked for last, and only in normal mode when the caller allows the dialog.
        const bool CtrlForced = !IsU3Mode && !IsPortableMode && AllowCtrlDialog && CtrlKeyDown();
        // Holding Ctrl opens the dialog even if a string was found or NoDialog is set. Otherwise
        // it opens only when there is no string, /create was not given and NoDialog is false.
        if ((Result.isEmpty() && !FirstParamHasCreate() && !NoDialog) || CtrlForced) {
            // Preset for the dialog, which receives Result as its starting value. It must not
            // survive a cancelled dialog, so the else branch below clears it.
            Result = sSQLServerDefault;
            const bool Chosen = !IsAdminProgram() && SelectDatabaseConnectionHook
                                && SelectDatabaseConnectionHook(nullptr, Result, true, false, QString());
            if (Chosen) {
                if (Main) {
                    Main->SetConnectionString(Result);
                    // Opening comes before the question about saving: if it throws, the catch
                    // block takes over and a string that does not work is not written to the ini
                    // file.
                    Main->Open();
                    if (Main->Connected() && AskSaveConnection())
                        SaveConnection(Ini, Result, DatabaseTypeFromConnectionString(Result));
                }
            } else {
                Result.clear();
            }
        }
        // Set before the open below, so the caller receives the string even when that open fails.
        ConnectionString = Result;

        if (Apply && Main) {
            if (!Main->ConnectionString().isEmpty()) {
                if (ShowProgress) {
                    // The splash screen takes the message if there is one. The separate hint is
                    // the substitute and is the only one that HideHint removes.
                    if (FrmSplash()) {
                        SplashMessage(sConnecting);
                    } else if (ShowConnectHintHook) {
                        ShowConnectHintHook(ProgramTitle, sConnecting + QString(8, u' '), 10000);
                        HintShown = true;
                    }
                }
                // The dialog branch may have opened the connection already; closing first makes
                // this a fresh open in both cases.
                Main->Close();
                Main->Open();
                HideHint();
            } else if (IsAdminProgram() || ProgramBaseName() == QLatin1String("klupdater")) {
                // These programs keep running without a connection.
            } else {
                if (!Silent)
                    ShowConnectionInfo(QStringLiteral("Sie haben noch keine Datenbankverbindung definiert.\r\n\r\n"
                                                      "Das Programm wird nun beendet."));
                // A library must not end the program that has loaded it. The return also leaves
                // CurrentDatabaseType unchanged.
                if (!IsLibraryModule())
                    EndApplication();
                return;
            }
        }
    } catch (const std::exception& E) {
        // The hint has to go before the error message, since the failed open skipped the normal
        // call.
        HideHint();
        if (!Silent) {
            if (!IsLibraryModule())
                ForceAppForeground();
            // Drivers need the real password, but the user sees the string with stars. Main can be
            // null here, and then the string shown is empty.
            ShowConnectionInfo(QStringLiteral("Kelvo\r\n\r\nFehler beim Laden der Datenbank: Meldung \"")
                               + ExceptionText(E) + QStringLiteral("\"\r\n\r\nVerbindungsdaten:\r\n\"")
                               + MaskConnectionPassword(Main ? Main->ConnectionString() : QString())
                               + u'"');
        }
    }
    // This also runs after a failed open, so the type follows the configured string and not the
    // state of the connection.
    if (Main && !Main->ConnectionString().isEmpty())
        CurrentDatabaseType = DatabaseTypeOfConnection(Main);
}

} // namespace kl
