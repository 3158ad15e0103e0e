/*
 * Gathers the system report and carries out user actions on clients, categories, text phrases,
 * assignments, user settings and document folders. The actions turn their arguments into SQL with
 * bound values and mostly report success as a bool or a new key. Deleting means stamping the
 * storniert column, so null there marks a live row. Deletions that cover several tables take one
 * local and one UTC timestamp up front, and those of clients and folders group their core updates
 * in a transaction on MainConnection. Questions and notices go through request structs and hooks.
 */
#include "core/KLFuncs.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzFiles.h"
#include "base/dzLocalize.h"
#include "base/dzNumbers.h"
#include "base/dzProgressHook.h"
#include "base/dzShell.h"
#include "base/dzSystemInfo.h"
#include "base/dzWindowFuncs.h"
#include "core/DATAMOD.h"
#include "core/KLDataset.h"
#include "core/KLFuncsTexts.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsMessaging.h"
#include "core/KLFuncsNotify.h"
#include "core/KLFuncsPatchlevel.h"
#include "core/KLFuncsSession.h"
#include "core/KLVCard.h"

#include "ado/ADODB.h"
#include "rtl/Classes.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QMap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSysInfo>

#include <climits>

namespace kl {

namespace {

// The busy cursor for one scope.
class BusyCursor {
public:
    BusyCursor()
    {
        // Without a QGuiApplication there is no cursor to override. The comma joins both calls
        // under the one if, so FSet is true exactly when a cursor was pushed.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(Qt::WaitCursor), FSet = true;
    }
    ~BusyCursor()
    {
        // Qt keeps override cursors on a stack, so the pop has to match a push made by this
        // object; an unmatched one would take away an outer scope's wait cursor.
        if (FSet)
            QGuiApplication::restoreOverrideCursor();
    }
    // A copy would carry FSet along and pop the cursor a second time.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool FSet = false;
};

const QString Sep = QStringLiteral(" ");
const QString Sep2 = QStringLiteral("  ");

// Indents an entry below its section heading.
QString V(const QString& S) { return QStringLiteral("  ") + S; }

// Shared by the file databases and the connection-string type. An empty lastbackup value is
// replaced by the sentence that no backup exists yet.
QString BackupLine()
{
    const QString Last = OpenSQLFieldValue(QStringLiteral("select lastbackup from system"), QStringLiteral("lastbackup"),
                                           QString(), false)
                             .toString();
    return V(QStringLiteral("Letztes Backup: ") + (Last.isEmpty() ? QStringLiteral("Es wurde noch kein Backup angelegt") : Last));
}

// Flattens a multi-line server answer. The pairs of line break and tab must become semicolons
// before the remaining line breaks go; in the other order the pairs would no longer match and the
// parts would be joined by a bare tab. "5.7\n\tlog\n" becomes "5.7;log".
QString OneLine(const QString& S)
{
    QString R = S;
    R.replace(QStringLiteral("\n\t"), QStringLiteral(";"));
    R.remove(u'\n');
    return R;
}

// Appends the database section, choosing the queries by CurrentDatabaseType because the servers
// name their version and database functions differently. A type without a case adds nothing beyond
// the heading and the demo mark.
void AddDatabaseLines(QStringList& L)
{
    L << QStringLiteral("DATENBANK");
    if (OpenSQLFieldValue(QStringLiteral("select IsDemoDB from system"), QStringLiteral("IsDemoDB"), 0, true).toInt() != 0)
        L << V(QStringLiteral("DEMODATENBANK"));
    switch (CurrentDatabaseType) {
    case adtAccess:
    case adtSQLite: {
        L << V(CurrentDatabaseType == adtSQLite ? QStringLiteral("Datenbanktyp: SQLite")
                                                : QStringLiteral("Datenbanktyp: Microsoft Access"));
        if (!DatabaseFileName.isEmpty()) {
            L << V(QStringLiteral("Datenbankdatei: ") + DatabaseFileName);
            if (QFileInfo::exists(DatabaseFileName)) {
                // The formatter is given a 32-bit number, so the size is capped first. Without the
                // cap 3,000,000,000 bytes would wrap to -1,294,967,296; with it the row shows the
                // text for 2,147,483,647.
                const qint64 Size = FileSize64(DatabaseFileName);
                L << V(QStringLiteral("Datenbankgröße: ") + FormatByteCount(qint32(qMin<qint64>(Size, INT_MAX))));
            }
        }
        L << BackupLine();
        break;
    }
    case adtMSSQL:
    case adtMSSQLCS: {
        L << V(QStringLiteral("Datenbanktyp: Microsoft SQL-Server")) << Sep;
        QString Version = OpenSQLFieldValue(QStringLiteral("select @@version"), QStringLiteral("column1"), QString()).toString();
        // Pairs of line break and tab separate the parts of the version text. "A\n\tB" becomes
        // "A;B" and then two indented rows; a semicolon already in the text splits there as well.
        Version.replace(QStringLiteral("\n\t"), QStringLiteral(";"));
        if (!Version.isEmpty())
            for (const QString& Part : Version.split(u';'))
                L << V(Part);
        const QString Lang = OpenSQLFieldValue(QStringLiteral("select @@language as mylanguage"),
                                               QStringLiteral("mylanguage"), QString()).toString();
        const QString Fmt = OpenSQLFieldValue(
            QStringLiteral("SELECT dateformat as mydataformat FROM master..syslanguages WHERE name = @@LANGUAGE"),
            QStringLiteral("mydataformat"), QString()).toString();
        L << QStringLiteral("  %1 (%2)").arg(Lang, Fmt) << Sep;
        L << V(QStringLiteral("Servername: ")
               + OpenSQLFieldValue(QStringLiteral("select @@servername "), QStringLiteral("column1"), QString()).toString());
        break;
    }
    case adtMySQL: {
        // Without an alias the column is addressed by the expression's own text, so the field name
        // has to repeat the spelling in the query.
        const QString Version = OpenSQLFieldValue(QStringLiteral("select version()"), QStringLiteral("version()"), QString()).toString();
        const QString Db = OpenSQLFieldValue(QStringLiteral("select database()"), QStringLiteral("database()"), QString()).toString();
        L << V(QStringLiteral("Datenbanktyp: MySQL (V") + OneLine(Version) + QStringLiteral(") | Datenbank: ") + Db);
        break;
    }
    case adtOracle:
        L << V(QStringLiteral("Datenbanktyp: Oracle"));
        break;
    case adtConnectionString:
        L << V(QStringLiteral("Datenbanktyp: Connectionstring")) << BackupLine();
        break;
    default:
        break;
    }
}

// Names the configuration file in use, then looks for Kelvo.ini in the local application data
// folder, the KLDBCONFIGPATH folder and the home folder. A file found there that is not the one in
// use is listed as inactive, so a reader can tell an ignored file from the effective one.
void AddConfigurationLines(QStringList& L)
{
    const QString InUse = GetConfigFileName(QString());
    L << Sep2 << QStringLiteral("KONFIGURATIONSDATEI") << V(InUse);
    const QString EnvPath = GetEnvVar(QStringLiteral("KLDBCONFIGPATH"));
    const QStringList Places = {
        GetLocalAppDataDir() + QStringLiteral("/Kelvo"),
        EnvPath.isEmpty() ? QStringLiteral("/") : EnvPath,
        QDir::homePath(),
    };
    // Both sides are made absolute, so a relative spelling of the active file is not reported as
    // an alternative to itself.
    const QString InUseAbs = QFileInfo(InUse).absoluteFilePath();
    for (const QString& Folder : Places) {
        const QString F = QDir::cleanPath(Folder + QStringLiteral("/Kelvo.ini"));
        if (QFileInfo::exists(F) && QFileInfo(F).absoluteFilePath() != InUseAbs)
            L << Sep2 << QStringLiteral("ALTERNATIVE KONFIGURATIONSDATEI (DEAKTIV)") << V(F);
    }
}

} // namespace

// ------------------------------------------------------------ system information

QStringList BuildSystemInfoLines()
{
    // The list is built in display order, one entry per row. REST mode leaves out what describes a
    // direct database connection: the database section, its patch level, the DDL right, the ADO
    // version and the Access users. U3 mode leaves out the configuration files.
    QStringList L;
    L << QStringLiteral("KELVO") << Sep;
    // U3 is tested first, so with both flags set the stick is described and not the portable path.
    if (IsU3Mode) {
        L << QStringLiteral("U3")
          << V(QStringLiteral("Hersteller: ") + GetEnvVar(QStringLiteral("U3_DEVICE_VENDOR")) + QStringLiteral(" - ")
               + GetEnvVar(QStringLiteral("U3_DEVICE_PRODUCT")))
          << V(QStringLiteral("Stick-ID: ") + U3DeviceSerial)
          << V(QStringLiteral("Version: ") + GetEnvVar(QStringLiteral("U3_ENV_VERSION"))) << Sep;
    } else if (IsPortableMode) {
        L << QStringLiteral("PortableApp") << V(QStringLiteral("Pfad: ") + PortableDataPath) << Sep;
    }
    if (!RESTMode)
        AddDatabaseLines(L);
    if (!IsU3Mode)
        AddConfigurationLines(L);

    L << Sep << QStringLiteral("VERSION");
    L << V(QStringLiteral("Programmversion:\t\t") + GetFileVersionText(QCoreApplication::applicationFilePath(), true));
    L << V(QStringLiteral("Patchlevel Programm: \t") + QString::number(ProgramPatchLevel));
    if (!RESTMode) {
        const int Level = GetDBPatchLevel(0);
        // A database level below the program's is marked as out of date, for example 118 against
        // 120; an equal or higher level gets no mark.
        L << V(QStringLiteral("Patchlevel Datenbank : \t") + QString::number(Level)
               + (Level < ProgramPatchLevel ? QStringLiteral(" (nicht aktuell)") : QString()));
    }
    L << Sep2;

    L << QStringLiteral("INTERNES MESSAGING");
    L << V(QStringLiteral("Internes Messaging: ") + (MessagingActive ? QStringLiteral("Aktiv") : QStringLiteral("Deaktiviert")));
    L << V(QStringLiteral("Abfrageintervall: ")
           + QStringLiteral("%1 Sek.").arg(ReadGlobalParam(QStringLiteral("Messaging"), QStringLiteral("interval"), 5).toInt()));
    L << Sep;

    L << QStringLiteral("SYSTEMINFO");
    L << V(QStringList{QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion()}.join(u' '));
    // A locale name such as "de_DE" is cut at the underscore to "de" and raised to "DE" before it
    // goes to LanguageCodeToLCID.
    const QString SysCode = QLocale::system().name().section(u'_', 0, 0).toUpper();
    L << V(QStringLiteral("Betriebssystemsprache: ") + GetSystemLanguageName() + QStringLiteral(" (")
           + QString::number(LanguageCodeToLCID(SysCode)) + u')');
    const int LCID = CurrentLanguageID(7);
    L << V(QStringLiteral("Programmsprache: ") + LanguageCaption(LCID) + QStringLiteral(" (") + QString::number(LCID) + u')');
    // An empty AM text is taken as a 24-hour clock; otherwise both marks are shown in quotes so
    // that blanks in them can be seen.
    const QString AmPm = FormatSettings.TimeAMString.isEmpty()
                             ? QStringLiteral(" (24h)")
                             : QStringLiteral(" (12h/AM=\"") + FormatSettings.TimeAMString + QStringLiteral("\"/PM=\"")
                                   + FormatSettings.TimePMString + QStringLiteral("\")");
    L << V(QStringLiteral("Datumsformat: ") + FormatSettings.ShortDateFormat + u' ' + FormatSettings.ShortTimeFormat + u' '
           + AmPm + (TimeformatSetting == tfLanguage ? QStringLiteral(" (tfLanguage)") : QStringLiteral(" (tfWindows)")));
    const QString Theme = GetThemeFileName();
    L << V(QStringLiteral("Theme: ") + (Theme.isEmpty() ? QStringLiteral("< kein >") : Theme));
    L << Sep;

    if (IsWow64())
        L << V(QStringLiteral("WOW64 aktiv (64bit Windows)"));
    if (IsRemoteControlled())
        L << V(QStringLiteral("Windows-Fernsteuerung aktiv"));
    if (IsRemoteSession())
        L << V(QStringLiteral("Terminalserversession aktiv"));
    if (IsInVirtualPC())
        L << V(QStringLiteral("Läuft unter VirtualPC"));

    static const char* const Elevation[] = {"Benutzer (eingeschränkt)", "Administrator (eingeschränkt)",
                                            "Administrator (uneingeschränkt)"};
    const int E = GetElevationState();
    // A state outside 0 to 2 falls back to entry 0, the restricted user, which keeps the array
    // access in range and does not overstate the rights.
    L << V(QStringLiteral("Benutzerrechte: ") + QString::fromUtf8(Elevation[(E >= 0 && E <= 2) ? E : 0]));
    L << V(QStringLiteral("Schreibrechte in Programmverzeichnis: ")
           + (IsDirWriteProtected(QCoreApplication::applicationDirPath()) ? QStringLiteral("nicht vorhanden")
                                                                           : QStringLiteral("vorhanden")));
    if (!RESTMode) {
        L << V(QStringLiteral("Updateberechtigung für Datenbank: ")
               + (HasDDLRights(false) ? QStringLiteral("vorhanden") : QStringLiteral("nicht vorhanden")));
        L << V(QStringLiteral("ADO-Version: ") + GetADOVersion());
        if (CurrentDatabaseType == adtAccess)
            L << V(QStringLiteral("JET-Engine-Version: ") + GetJetVersion());
        L << Sep;
        // The user list comes from the Jet engine, so it is asked for with Access alone. A null
        // MainConnection or a failed query gives the error row, while an empty list gives just the
        // heading.
        if (CurrentDatabaseType == adtAccess && !IsU3Mode && !IsPortableMode) {
            L << QStringLiteral("AKTIVE ADO-BENUTZER:");
            TStringList Users;
            if (MainConnection && GetJetUserList(MainConnection, Users))
                for (int I = 0; I < Users.Count(); ++I)
                    L << Users[I];
            else
                L << QStringLiteral("<< FEHLER BEI ABFRAGE VON JET-ENGINE >>");
        }
    }
    return L;
}

// Fills the memo from BuildSystemInfoLines under a busy cursor, since the report runs a series of
// queries. A null memo is ignored.
void BuildSystemInfoText(QPlainTextEdit* Memo)
{
    if (!Memo)
        return;
    BusyCursor Busy;
    Memo->setUpdatesEnabled(false);
    Memo->setPlainText(BuildSystemInfoLines().join(u'\n'));
    Memo->setUpdatesEnabled(true);
    Memo->moveCursor(QTextCursor::Start);
    Memo->ensureCursorVisible();
}

// ------------------------------------------------------------ vCard import

bool ImportVCard(const QString& FileName)
{
    // A path that is missing or is a folder returns false without a dialog, while errors in
    // reading or parsing are shown. A card with a usable name becomes one client row and, if it
    // has contact details, one contact row.
    if (!QFileInfo(FileName).isFile())
        return false;
    TVCard Card;
    try {
        QFile F(FileName);
        // An open failure is raised as an exception so that it reaches the same dialog as a parse
        // error.
        if (!F.open(QIODevice::ReadOnly))
            throw Exception(F.errorString());
        Card = ParseVCard(F.readAll());
    } catch (const std::exception& E) {
        ShowErrorDialog(QStringLiteral("Fehler beim Einlesen der Datei: ") + FileName + QStringLiteral("\n\n")
                            + ExceptionText(E),
                        QStringLiteral("vCard-Import"));
        return false;
    }

    // The organization names the client. Failing that, the person does, as "Family, Given" or the
    // family name alone; a given name without a family name is not enough.
    QString ClientName = Card.Organization.trimmed();
    if (ClientName.isEmpty() && !Card.FamilyName.isEmpty()) {
        ClientName = Card.FamilyName;
        if (!Card.GivenName.isEmpty())
            ClientName += QStringLiteral(", ") + Card.GivenName;
        ClientName = ClientName.trimmed();
    }
    // A card without a usable name adds nothing but returns true, so ImportVCards counts it as
    // handled.
    if (ClientName.isEmpty())
        return true;

    const QString ClientNr = NewGUIDString();
    // The next number is one above the highest among the live clients: 41 gives 42. The default of
    // 1 covers the first client, and qMax below keeps a result of 0 or less from being stored.
    const int ClientId = OpenSQLFieldValue(
        QStringLiteral("select max(Clientid)+1 as Clientid from clients where storniert is null"),
        QStringLiteral("Clientid"), 1, true).toInt();
    // clientreference holds 20 characters.
    const QVariant Reference = Card.UniqueId.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(Card.UniqueId.left(20));
    // The client has to be stored first, as the contact refers to its key; on failure no contact
    // is written. The four bound values fill the question marks in order, while :date and :utcnow
    // are left to DataExecSQL.
    if (!DataExecSQL(QStringLiteral("insert into clients (client_nr, clientid, clientreference, date_created, active, "
                                    "relationstate, clientname, lastchange) values (?, ?, ?, :date, 1, 1, ?, :utcnow)"),
                     true, nullptr, nullptr, {ClientNr, qMax(ClientId, 1), Reference, ClientName}))
        return false;

    // The contact prefers the card's formatted name and otherwise uses "Given Family", the reverse
    // of the client's order. The final trim removes the leading blank when the given name is
    // missing.
    QString Name = Card.FormattedName.trimmed();
    if (Name.isEmpty()) {
        Name = Card.GivenName;
        if (!Card.FamilyName.isEmpty())
            Name += u' ' + Card.FamilyName;
        Name = Name.trimmed();
    }
    // The first address, e-mail and phone are used. value(0) gives a default-constructed entry for
    // an empty list, so a card without them needs no separate check.
    const TVCardAddress Adr = Card.Addresses.value(0);
    const QString EMail = Card.EMails.value(0);
    const QString Phone = Card.Phones.value(0);
    // A name or birthday alone does not make a contact; the client stays without one and the
    // import still succeeds.
    if (Adr.Street.isEmpty() && Adr.Country.isEmpty() && Adr.Locality.isEmpty() && Adr.PostalCode.isEmpty()
        && EMail.isEmpty() && Phone.isEmpty())
        return true;

    // Missing details are bound as SQL NULL and not as empty strings; a QVariant of string type
    // without a value carries that.
    const auto OrNull = [](const QString& S) { return S.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(S); };
    // The birthday is an SQL literal or the word null and goes into the text through %1, since a
    // bound "null" would be stored as text. A date value of 0 counts as no birthday.
    const QString Birthday = Card.Birthday > 0 ? SQLDateTime(Card.Birthday) : QStringLiteral("null");
    // The result is not evaluated: the client row already exists, and the return value speaks for
    // that row.
    DataExecSQL(QStringLiteral("insert into contacts (contact_nr, client_nr, birthday, imported, name, description, "
                               "contacttype, phone1, email1, address1, city, country, zip, lastchange, active, "
                               "date_created, salutation) values (?, ?, %1, 1, ?, 'Anschrift', 0, ?, ?, ?, ?, ?, ?, "
                               ":utcnow, 1, :date, 0)").arg(Birthday),
                true, nullptr, nullptr,
                {NewGUIDString(), ClientNr, Name, OrNull(Phone), OrNull(EMail), OrNull(Adr.Street),
                 OrNull(Adr.Locality), OrNull(Adr.Country), OrNull(Adr.PostalCode)});
    return true;
}

int ImportVCards(QWidget* ClientManager)
{
    const QString Start = ReadUserParam(QStringLiteral("Import"), QStringLiteral("vCardPath"), GetDesktopDir()).toString();
    TStringList Files;
    if (!SelectFilesDialog(QStringLiteral("vCard(s) importieren"),
                           QStringLiteral("vCard-Datei (*.vcf)|*.vcf|Alle Dateien (*.*)|*.*"),
                           Start.isEmpty() ? GetDesktopDir() : Start, ClientManager, Files))
        return 0;
    auto Progress = StartProgressExBase(QStringLiteral("Kundenimport aus vCard"), piImport, QString(), QString(),
                                        Files.Count(), 400, false, ClientManager);
    int Imported = 0;
    for (int I = 0; I < Files.Count(); ++I) {
        const QString File = Files[I];
        Progress->SetText(QStringLiteral("Importiere vCard ..."));
        Progress->SetText2(QStringLiteral("Datei: ") + QFileInfo(File).fileName());
        Progress->SetPosition(I);
        // The import loop keeps the event loop from running, so pending events are handled here;
        // otherwise the window would not repaint and a click on cancel would not arrive.
        QCoreApplication::processEvents();
        if (ImportVCard(File))
            ++Imported;
        // Checked after the import, so the current file is finished and counted. Leaving here
        // skips the line below, and the stored folder stays as it was before this file.
        if (Progress->Cancel())
            break;
        WriteUserParam(QStringLiteral("Import"), QStringLiteral("vCardPath"), QFileInfo(File).absolutePath());
    }
    Progress->Close(0);
    return Imported;
}

// ------------------------------------------------------------ clients

bool CancelClient(const QString& ClientNr)
{
    // Cancels a client with its projects, user assignments, times, items, invoices and tasks. The
    // first three tables go in one transaction and the rest follow after the commit. False means
    // that this first group was not written.
    if (ClientNr.isEmpty())
        return false;
    bool Result = false;
    if (IsGUID(ClientNr) && MainConnection) {
        // One pair of timestamps serves all the statements, so rows cancelled together carry the
        // same moment: storniert in local time, lastchange in UTC.
        const QString L = SQLDateTime(Now());
        const QString U = SQLDateTime(NowUTC());
        // The subquery picks the client's projects that are already cancelled, so it finds the
        // current ones only after the update of projects has run. It is appended once arg() has
        // filled in the timestamps, and brings its own question mark for ClientNr.
        const QString Projects =
            QStringLiteral("(select project_nr from projects where storniert is not null and client_nr = ?)");
        bool Ok = false;
        try {
            MainConnection->BeginTrans();
            // The && chain stops at the first failing statement, and the rollback then undoes the
            // ones before it. Clients and projects also record who cancelled them.
            Ok = ExecSQL(QStringLiteral("update clients set storniert = %1, lastchange = %2, storniertvon_nr = ? "
                                        "where client_nr = ? ").arg(L, U),
                         true, nullptr, nullptr, {CurrentUserNr, ClientNr})
                 && ExecSQL(QStringLiteral("update projects set storniert = %1, lastchange = %2, storniertvon_nr = ? "
                                           "where storniert is null and client_nr = ? ").arg(L, U),
                            true, nullptr, nullptr, {CurrentUserNr, ClientNr})
                 && ExecSQL(QStringLiteral("update userprojects set storniert = %1, lastchange = %2 where project_nr in ")
                                    .arg(L, U) + Projects,
                            true, nullptr, nullptr, {ClientNr});
            if (Ok)
                MainConnection->CommitTrans();
            else
                MainConnection->RollbackTrans();
        } catch (const std::exception& E) {
            // If BeginTrans itself raised, or the transaction has already ended, there is nothing
            // to roll back, and a further call could raise out of this handler.
            if (MainConnection->InTransaction())
                MainConnection->RollbackTrans();
            ShowErrorDialog(ExceptionText(E), QStringLiteral("Kunde stornieren"));
            Ok = false;
        }
        if (Ok) {
            // These rows are reached through their projects. The filter on storniert keeps the
            // date of rows cancelled earlier. The outcome here does not change the result, as the
            // client's cancellation is already committed.
            for (const char* Table : {"times", "projectitems", "invoices", "todo"})
                ExecSQL(QStringLiteral("update %1 set storniert = %2, lastchange = %3 where storniert is null and "
                                       "project_nr in ").arg(QLatin1String(Table), L, U) + Projects,
                        true, nullptr, nullptr, {ClientNr});
            Result = true;
        }
    }
    NotifyItemChanged(klitClient, klicsDelete, ClientNr, QString());
    return Result;
}

// ------------------------------------------------------------ client categories

QList<TClientCategoryItem> FillClientCategoryList(const QString& ClientNr)
{
    // The categories are loaded unchecked and then ticked from the client's live assignments. An
    // empty ClientNr leaves them unticked, and a first query without a dataset gives an empty
    // list.
    BusyCursor Busy;
    QList<TClientCategoryItem> Items;
    auto D = OpenSQL(QStringLiteral("select categoryname,clientcategory_nr from clientcategory where storniert is null "
                                    "order by ") + SQLNameOrder("categoryname"),
                     true);
    if (!D)
        return Items;
    // Keys are raised to upper case here and below, because == is case-sensitive and the two
    // tables may hold the same GUID in different case.
    for (D->First(); !D->Eof(); D->Next())
        Items << TClientCategoryItem{D->FieldByName(QStringLiteral("clientcategory_nr"))->AsString().toUpper(),
                                     D->FieldByName(QStringLiteral("categoryname"))->AsString(), false};
    if (!ClientNr.isEmpty()) {
        auto C = OpenSQL(QStringLiteral("select clientcategory_nr from clientclientcategory where storniert is null "
                                        "and client_nr = ? "),
                         true, nullptr, {ClientNr});
        if (C)
            for (C->First(); !C->Eof(); C->Next()) {
                const QString Key = C->FieldByName(QStringLiteral("clientcategory_nr"))->AsString().toUpper();
                for (TClientCategoryItem& I : Items)
                    if (I.Key == Key)
                        I.Checked = true;
            }
    }
    return Items;
}

// Writes the ticks of FillClientCategoryList back. Existing rows are reused: a tick sets storniert
// to null, no tick sets it to now. A ticked category without a row gets one inserted, and an
// unticked one without a row needs nothing. Categories missing from Items stay as they are.
void SaveClientCategories(const QList<TClientCategoryItem>& Items, const QString& ClientNr)
{
    if (ClientNr.isEmpty())
        return;
    BusyCursor Busy;
    // The client's rows, cancelled ones included: category -> row key.
    QMap<QString, QString> Rows;
    // Cancelled rows have to be included, or ticking a category again would insert a second row
    // beside the old one. Should a category have several rows, the last one read is the one
    // updated.
    if (auto D = OpenSQL(QStringLiteral("select clientclientcategory_nr, clientcategory_nr from clientclientcategory "
                                        "where client_nr = ? "),
                         true, nullptr, {ClientNr}))
        for (D->First(); !D->Eof(); D->Next())
            Rows.insert(D->FieldByName(QStringLiteral("clientcategory_nr"))->AsString().toUpper(),
                        D->FieldByName(QStringLiteral("clientclientcategory_nr"))->AsString());
    for (const TClientCategoryItem& I : Items) {
        const QString Key = I.Key.toUpper();
        if (Rows.contains(Key)) {
            ExecSQL(QStringLiteral("update clientclientcategory set storniert = %1, lastchange = :utcnow "
                                   "where clientclientcategory_nr = ?")
                        .arg(I.Checked ? QStringLiteral("null") : SQLDateTime(Now())),
                    true, nullptr, nullptr, {Rows.value(Key)});
        } else if (I.Checked) {
            ExecSQL(QStringLiteral("insert into clientclientcategory (clientclientcategory_nr, clientcategory_nr, "
                                   "client_nr, lastchange) values (?, ?, ?, :utcnow)"),
                    true, nullptr, nullptr, {NewGUIDString(), Key, ClientNr});
        }
    }
}

// The name is read first for the question. An answer other than yes returns false with nothing
// changed; with Ask false the deletion starts at once.
bool DeleteClientCategory(const QString& CategoryNr, bool Ask)
{
    const QString Name = OpenSQLFieldValue(QStringLiteral("select categoryname from clientcategory where "
                                                          "clientcategory_nr = ? "),
                                           QStringLiteral("categoryname"), QString(), true, nullptr, {CategoryNr})
                             .toString();
    if (Ask) {
        TTaskDialogRequest R;
        R.Instruction = QStringLiteral("Kundenkategorie löschen");
        R.Content = QStringLiteral("Wollen Sie die Kundenkategorie \"") + Name + QStringLiteral("\" wirklich löschen?");
        R.Icon = tiQuestion;
        R.CommonButtons = TCommonButtons(cbYes | cbNo);
        if (ExecuteTaskDialog(R) != mrYes)
            return false;
    }
    const QString L = SQLDateTime(Now());
    const QString U = SQLDateTime(NowUTC());
    // The category goes first; if that fails, its assignments are left alone. The result is true
    // when both updates succeeded.
    if (!ExecSQL(QStringLiteral("update clientcategory set storniert = %1, lastchange = %2 where clientcategory_nr = ?")
                     .arg(L, U),
                 true, nullptr, nullptr, {CategoryNr}))
        return false;
    return ExecSQL(QStringLiteral("update clientclientcategory set storniert = %1, lastchange = %2 "
                                  "where clientcategory_nr = ?").arg(L, U),
                   true, nullptr, nullptr, {CategoryNr});
}

// ------------------------------------------------------------ text phrases

QString InsertTextphrase(const QString& Text, KLTextphraseGroupID GroupId)
{
    // Stores the phrase without surrounding white space, as a non-global entry of the current
    // user, and returns its new key. An empty result means blank text or a failed insert.
    QString S = Text.trimmed();
    while (!S.isEmpty() && (S.endsWith(u'\r') || S.endsWith(u'\n') || S.endsWith(u' ')))
        S.chop(1);
    S = S.trimmed();
    if (S.isEmpty())
        return QString();
    const QString Nr = NewGUIDString();
    if (!DataExecSQL(QStringLiteral("insert into textphrases (textphrase_nr, textphrase, isglobal, active, groupid, "
                                    "creator_nr, date_created, lastchange) values (?, ?, 0, 1, ?, ?, :date, :utcnow)"),
                     true, nullptr, nullptr, {Nr, S, int(GroupId), CurrentUserNr}))
        return QString();
    return Nr;
}

// ------------------------------------------------------------ assignments

bool AssignProjectUser(const QString& ProjectNr, const QString& UserNr, bool Notify)
{
    // Looks for an earlier assignment, cancelled or not, so that a user taken off a project and
    // put back on it gets the old row with its progress. If there are several, the first by
    // userproject_nr is used.
    const QString Found = DataOpenSQLFieldValue(
        QStringLiteral("select userproject_nr from userprojects where user_nr = ? and project_nr = ? order by userproject_nr"),
        QStringLiteral("userproject_nr"), QString(), {UserNr, ProjectNr}).toString();
    bool Ok;
    if (!Found.isEmpty())
        Ok = DataExecSQL(QStringLiteral("update userprojects set storniert = null, lastchange = :utcnow "
                                        "where userproject_nr = ? and storniert is not null"),
                         true, nullptr, nullptr, {Found});
    else
        Ok = DataExecSQL(QStringLiteral("insert into userprojects (userproject_nr,user_nr,project_nr,creator_nr,"
                                        "date_created,menuitem,minutesneeded,progress,lastchange) "
                                        "values(?, ?, ?, ?, :now,1,0,0,:utcnow) "),
                         true, nullptr, nullptr, {NewGUIDString(), UserNr, ProjectNr, CurrentUserNr});
    // The message follows the stored row, and in REST mode none is posted from here.
    if (Ok && Notify && !RESTMode) {
        QString MessagingNr;
        PostMessagingCommand(klmcProjectAssigned, UserNr, ProjectNr, QString(), 0, MessagingNr);
    }
    return Ok;
}

namespace {

// Builds one update for both setters; an empty argument leaves its column alone. With project and
// user given, the text holds "project_nr = ?, user_nr = ?" and the parameters are project, user,
// task, so values must be added in the order of their question marks.
bool UpdateTodo(const QString& TodoNr, const QString& ProjectNr, const QString& UserNr, bool Notify)
{
    QString SQL = QStringLiteral("update todo set lastchange = :utcnow");
    QVariantList Params;
    if (!ProjectNr.isEmpty()) {
        SQL += QStringLiteral(", project_nr = ?");
        Params << ProjectNr;
    }
    if (!UserNr.isEmpty()) {
        SQL += QStringLiteral(", user_nr = ?");
        Params << UserNr;
        // A task given to someone else loses its read date, so the previous reader's date does not
        // carry over; assigning it to oneself keeps the date.
        if (UserNr.compare(CurrentUserNr, Qt::CaseInsensitive) != 0)
            SQL += QStringLiteral(", readdate = null");
    }
    SQL += QStringLiteral(" where todo_nr = ?");
    Params << TodoNr;
    const bool Ok = DataExecSQL(SQL, true, nullptr, nullptr, Params);
    // Without a UserNr there is no one to notify, so a mere change of project is silent.
    if (Ok && Notify && !UserNr.isEmpty()) {
        QString MessagingNr;
        PostMessagingCommand(klmcNewTask, UserNr, TodoNr, QString(), 0, MessagingNr);
    }
    return Ok;
}

} // namespace

// Both keys are required, since UpdateTodo would take an empty user as no change.
bool SetTodoUser(const QString& TodoNr, const QString& UserNr, bool Notify)
{
    if (TodoNr.isEmpty() || UserNr.isEmpty())
        return false;
    return UpdateTodo(TodoNr, QString(), UserNr, Notify);
}

// UserNr may be empty: the task then moves to the project and keeps its user.
bool SetTodoProject(const QString& TodoNr, const QString& ProjectNr, const QString& UserNr, bool Notify)
{
    if (TodoNr.isEmpty() || ProjectNr.isEmpty())
        return false;
    return UpdateTodo(TodoNr, ProjectNr, UserNr, Notify);
}

// ------------------------------------------------------------ user settings

namespace {

const QString PasteInstruction = QStringLiteral("Benutzereinstellungen überschreiben");
const QString LineBreak = QStringLiteral("\r\n");

// Yes/no question that returns the dialog's result. Callers compare it with mrYes, so a dialog
// ended in another way counts as a refusal.
int Ask(const QString& Instruction, const QString& Content, TTaskDialogIcon Icon, const QString& IconName = {})
{
    TTaskDialogRequest R;
    R.Instruction = Instruction;
    R.Content = Content;
    R.Icon = Icon;
    R.IconName = IconName;
    R.CommonButtons = TCommonButtons(cbYes | cbNo);
    return ExecuteTaskDialog(R);
}

// A notice without a decision: the button set stays at the request's default and the answer is
// dropped.
void Tell(const QString& Instruction, const QString& Content, TTaskDialogIcon Icon, const QString& IconName = {})
{
    TTaskDialogRequest R;
    R.Instruction = Instruction;
    R.Content = Content;
    R.Icon = Icon;
    R.IconName = IconName;
    ExecuteTaskDialog(R);
}

// A top-level window by its class name ("TfrmStatistik"), compared without
// regard to case with the class or with the object name (with or without
// the leading "T"); nullptr when none is open.
QWidget* FindFormByClassName(const QString& ClassName)
{
    const QString Plain = ClassName.startsWith(QLatin1Char('T'), Qt::CaseInsensitive) ? ClassName.mid(1) : ClassName;
    for (QWidget* W : QApplication::topLevelWidgets()) {
        QString Class = QString::fromLatin1(W->metaObject()->className());
        // Qt reports the class with its namespace. "kl::TfrmStatistik" is cut after the last colon
        // to "TfrmStatistik"; without a colon lastIndexOf gives -1 and mid(0) keeps the whole
        // name.
        Class = Class.mid(Class.lastIndexOf(QLatin1Char(':')) + 1);
        if (Class.compare(ClassName, Qt::CaseInsensitive) == 0
            || W->objectName().compare(ClassName, Qt::CaseInsensitive) == 0
            || W->objectName().compare(Plain, Qt::CaseInsensitive) == 0)
            return W;
    }
    return nullptr;
}

} // namespace

QString ReadUserSettingsText(const QString& UserNr)
{
    if (UserNr.isEmpty())
        return QString();
    return OpenSQLFieldValue(QStringLiteral("select settings from users where user_nr = ? "), QStringLiteral("settings"),
                             QString(), true, nullptr, {UserNr})
        .toString();
}

// Replaces another user's stored settings with the given text. An empty key returns silently; the
// user's own account, a user who is logged in and a text without "[General]" end the call with a
// notice. The question comes last, so it appears just when the paste can go ahead.
void PasteUserSettings(QWidget* UserManager, const QString& UserNr, const QString& SettingsText)
{
    Q_UNUSED(UserManager);
    if (UserNr.isEmpty())
        return;
    if (UserNr.compare(CurrentUserNr, Qt::CaseInsensitive) == 0) {
        Tell(PasteInstruction, QStringLiteral("Sie können die eigenen Benutzereinstellungen nicht überschreiben."),
             tiWarning, QStringLiteral("icoWarning"));
        return;
    }
    const QString Name = GetUserCaption(UserNr, false);
    if (OpenSQLFieldValue(QStringLiteral("select isloggedin from users where user_nr = ? "), QStringLiteral("isloggedin"),
                          0, true, nullptr, {UserNr})
            .toInt()
        == 1) {
        Tell(PasteInstruction,
             QStringLiteral("Der Benutzer '%1' darf nicht im Kelvo eingeloggt sein wenn die Einstellungen überschrieben "
                            "werden sollen.").arg(Name),
             tiWarning, QStringLiteral("icoWarning"));
        return;
    }
    if (!SettingsText.contains(QLatin1String("[General]"))) {
        Tell(PasteInstruction, QStringLiteral("Die Zwischenablage enthält keine gültigen Benutzereinstellungen."),
             tiWarning, QStringLiteral("icoWarning"));
        return;
    }
    if (Ask(PasteInstruction,
            QStringLiteral("Wollen Sie wirklich die Benutzereinstellungen des Benutzers\r\r\"") + Name
                + QStringLiteral("\"\r\rmit dem Inhalt der Zwischenablage überschreiben?"),
            tiWarning, QStringLiteral("icoWarning"))
        != mrYes)
        return;
    ExecSQL(QStringLiteral("update users set settings = ?, lastchange = :utcnow where user_nr = ? "), true, nullptr,
            nullptr, {SettingsText, UserNr});
}

// Clears the stored settings after a question. For another user that is all; for the current user
// the configuration is read again and the open windows are moved to their default places, as they
// would otherwise keep the old layout.
bool ResetUserSettings(QWidget* Owner, const QString& UserNr)
{
    Q_UNUSED(Owner);
    if (Ask(QStringLiteral("Mitarbeiter rücksetzen"),
            QStringLiteral("Hiermit können Sie die benutzerspezifischen Einstellungen dieses Mitarbeiters wie z.B. "
                           "Fenstergrößen, Fensterpositionen uvm. auf die Werkseinstellungen zurücksetzen.")
                + LineBreak + LineBreak + QStringLiteral("Wollen Sie fortfahren?"),
            tiQuestion)
        != mrYes)
        return false;
    if (!ExecSQL(QStringLiteral("update users set settings = NULL,lastchange = :utcnow where user_nr = ? "), true,
                 nullptr, nullptr, {UserNr}))
        return false;
    if (UserNr.compare(CurrentUserNr, Qt::CaseInsensitive) != 0)
        return true;

    if (Configuration)
        Configuration->ReadConfig(UserNr);
    const QScreen* Primary = QGuiApplication::primaryScreen();
    // Without a screen there is nothing to place, and the reset itself has already succeeded.
    if (!Primary)
        return true;
    // The work area leaves out space such as the task bar, the monitor rectangle does not. Centred
    // windows use the first, windows at the right edge the second.
    const QRect Work = Primary->availableGeometry();
    const QRect Monitor = Primary->geometry();
    if (QWidget* W = FindFormByClassName(QStringLiteral("TfrmTimepanel"))) {
        // Centred in width: a 400 pixel panel on a work area 1920 pixels wide and starting at 0
        // goes to x = 760.
        W->move(Work.left() + (Work.width() - W->width()) / 2, 0);
        W->update();
    }
    QWidget* Todo = FindFormByClassName(QStringLiteral("TfrmToDoList"));
    // QRect::right() is left + width - 1, hence the + 1. On a 1920 pixel monitor starting at 0 it
    // gives 1919, so a 300 pixel window goes to x = 1580 and ends flush with the edge.
    if (Todo)
        Todo->move(Monitor.right() + 1 - Todo->width(), Monitor.top());
    if (QWidget* W = FindFormByClassName(QStringLiteral("TfrmFavorites"))) {
        // Below a visible to-do list, otherwise at the top. A list at y = 0 with a height of 600
        // puts this window at 600, which is why the list has to be moved first.
        const int Top = Todo && Todo->isVisible() ? Todo->y() + Todo->height() : Monitor.top();
        W->move(Monitor.right() + 1 - W->width(), Top);
    }
    const int Height = SmallScreen ? 500 : 600;
    for (const char* Name : {"TfrmProjectmanager", "TfrmClientmanager", "TfrmStatistik"})
        if (QWidget* W = FindFormByClassName(QLatin1String(Name))) {
            // Resized before moving, because the centring uses the size the window then has. 800
            // by 600 in a work area of 1920 by 1040 starting at 0 goes to x = 560, y = 220.
            W->resize(800, Height);
            W->move(Work.left() + (Work.width() - W->width()) / 2, Work.top() + (Work.height() - W->height()) / 2);
        }
    // The loop has centred both windows, so at equal size they would cover each other. The offset
    // of 20 pixels turns 560, 220 into 580, 240 and leaves an edge of the project manager in view.
    if (QWidget* Stat = FindFormByClassName(QStringLiteral("TfrmStatistik")))
        if (QWidget* PM = FindFormByClassName(QStringLiteral("TfrmProjectmanager")))
            Stat->move(PM->pos() + QPoint(20, 20));
    return true;
}

// ------------------------------------------------------------ document folders

std::function<bool(const QString& Caption, const QString& Prompt, QString& Value, int MaxLength)> KLInputQueryHook;

namespace {

// DeleteDocumentFolder hands the documents of a deleted folder over to this one, which its
// question calls "Allgemein".
const QString GeneralDocumentFolder = QStringLiteral("{11111111-1111-1111-1111-111111111111}");

// A folder's name, at most what its column holds.
bool InputFolderName(const QString& Caption, const QString& Prompt, QString& Value)
{
    // Without a registered hook, or when the hook returns false, the callers change nothing. The
    // hook is tested first, so the column size is not looked up in vain.
    return KLInputQueryHook
           && KLInputQueryHook(Caption, Prompt, Value, ColumnSize(QStringLiteral("documentfolders"), QStringLiteral("foldername")));
}

} // namespace

// Name starts as the suggestion and takes the input. FolderNr is set once the insert has
// succeeded, so on a false result the caller's value is unchanged.
bool NewDocumentFolder(QString& FolderNr)
{
    QString Name = QStringLiteral("Neues Ablageverzeichnis");
    if (!InputFolderName(QStringLiteral("Neues Verzeichnis anlegen"), QStringLiteral("Name"), Name))
        return false;
    const QString Nr = NewGUIDString();
    if (!ExecSQL(QStringLiteral("insert into documentfolders (documentfolder_nr, foldername, date_created, creator_nr, "
                                "lastchange) values (?, ?, :date, ?, :utcnow)"),
                 true, nullptr, nullptr, {Nr, Name, CurrentUserNr}))
        return false;
    FolderNr = Nr;
    return true;
}

// Cancels the folder and moves its documents, after one question and a second one if it holds live
// documents. A refusal of either returns false before anything is written.
bool DeleteDocumentFolder(const QString& FolderNr)
{
    if (FolderNr.isEmpty() || !MainConnection)
        return false;
    const QString Name = OpenSQLFieldValue(QStringLiteral("select foldername from documentfolders where "
                                                          "documentfolder_nr = ? "),
                                           QStringLiteral("foldername"), QString(), true, nullptr, {FolderNr})
                             .toString();
    if (Ask(QStringLiteral("Ablageverzeichnis löschen"),
            QStringLiteral("Wollen Sie das zentrale Ablageverzeichnis") + LineBreak + LineBreak + QLatin1Char('"') + Name
                + QLatin1Char('"') + LineBreak + LineBreak + QStringLiteral("wirklich löschen?"),
            tiQuestion, QStringLiteral("icoDelete"))
        != mrYes)
        return false;
    const int Count = OpenSQLFieldValue(QStringLiteral("select count(*) as anzahl from documents where "
                                                       "documentfolder_nr = ? and storniert is null"),
                                        QStringLiteral("anzahl"), 0, true, nullptr, {FolderNr})
                          .toInt();
    // arg() is applied to the literal before it is joined with the name, so a folder name
    // containing "%1" is not mistaken for the place of the count.
    if (Count > 0
        && Ask(QStringLiteral("Dokumente verschieben"),
               QStringLiteral("Das Ablageverzeichnis \"") + Name + QStringLiteral("\" enthält %1 Dokumente. Diese "
                                                                                  "werden in das Verzeichnis "
                                                                                  "\"Allgemein\" verschoben.")
                                                                  .arg(Count)
                   + LineBreak + LineBreak + QStringLiteral("Wollen Sie trotzdem fortfahren?"),
               tiQuestion)
               != mrYes)
        return false;
    const QString L = SQLDateTime(Now());
    const QString U = SQLDateTime(NowUTC());
    bool Ok = false;
    try {
        MainConnection->BeginTrans();
        // Both updates stand or fall together, so no document is left pointing at a cancelled
        // folder. The move has no filter on storniert: with 3 live and 2 cancelled documents the
        // question says 3 and 5 rows move. Its parameters are the new folder, then the old one.
        Ok = ExecSQL(QStringLiteral("update documentfolders set storniert = %1, lastchange = %2 where "
                                    "documentfolder_nr = ? ").arg(L, U),
                     true, nullptr, nullptr, {FolderNr})
             && ExecSQL(QStringLiteral("update documents set LastChange = %1 , documentfolder_nr = ? where "
                                       "documentfolder_nr = ? ").arg(U),
                        true, nullptr, nullptr, {GeneralDocumentFolder, FolderNr});
        if (Ok)
            MainConnection->CommitTrans();
        else
            MainConnection->RollbackTrans();
    } catch (const std::exception& E) {
        if (MainConnection->InTransaction())
            MainConnection->RollbackTrans();
        ShowErrorDialog(ExceptionText(E), QStringLiteral("Ablageverzeichnis löschen"));
        Ok = false;
    }
    return Ok;
}

// Name supplies the suggestion and receives the input. Editing a copy keeps the caller's text
// intact when the prompt is cancelled.
bool RenameDocumentFolder(const QString& FolderNr, QString& Name)
{
    QString NewName = Name;
    if (!InputFolderName(QStringLiteral("Verzeichnis umbenennen"), QStringLiteral("Neuer Name"), NewName))
        return false;
    Name = NewName;
    return ExecSQL(QStringLiteral("update documentfolders set foldername = ?, lastchange = :utcnow where "
                                  "documentfolder_nr = ? "),
                   true, nullptr, nullptr, {Name, FolderNr});
}

} // namespace kl
