/*
 * Carries the database-wide settings between the ini text in table system and the public fields of
 * one global object. ReadConfig fetches the text over the main connection or, in REST mode,
 * through the web server and decodes it field by field; WriteConfig goes the other way and hands
 * the text to WriteParamsToDB. Both work on the shared list sysparams, so entries with other keys
 * survive a round trip. The web server's and the proxy's passwords take a detour through the
 * user's secret store. ReadConfig has to run before WriteConfig, which stores the fields just as
 * they stand.
 */
#include "core/KLSysConfiguration.h"
#include "core/KLUserSecrets.h"

#include "core/KLDataset.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsNotify.h"
#include "core/KLFuncsSession.h"

#include "ado/ADODB.h"
#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzFuncs.h"
#include "base/dzSettings.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>

#include <climits>

namespace kl {

// When true, and neither U3 nor portable mode applies, ReadConfig takes the folders from the
// program folder; WriteConfig then leaves the stored paths alone.
bool IsSyncClientDatabase = false;
const char* const DefaultTemplateAddressline = "Kelvo GmbH \u00b7 Musterstra\u00dfe 1 \u00b7 12345 Musterstadt";

// Its constructor must not use Section, which is built later in this unit, nor a database: it
// creates the empty list and no more.
TSysConfiguration SysConfiguration;

namespace {

// Reading and writing share this ini section; with another name here, stored settings would read
// as their defaults.
const QString Section = QStringLiteral("Config");
// The section of the user's secret store that holds the passwords of these settings.
const QString SystemSecretSection = QStringLiteral("System");

// The web server's and the proxy's passwords: every user of the database
// reads system.settings, so they stand in the administrator's own secret
// store of this computer. An administrator's session moves a password that
// an older text still holds (scrambled) there and removes it from the text
// (Moved: the text is to be stored again).
QString ReadSystemSecret(TStringList& Params, const char* Key, bool& Moved)
{
    const QString Name = QLatin1String(Key);
    const QString Stored = ReadUserParams(&Params, Section, Name, QString()).toString();
    // A move ends with the text being written back over the main connection. Without one, in REST
    // mode or for an ordinary user the text is therefore only read: its value comes first, the
    // store's second.
    if (!CurrentUserIsAdmin || RESTMode || !MainConnection)
        return Stored.isEmpty() ? ReadUserSecret(SystemSecretSection, Name) : DecodeStoredPassword(Stored);
    // In the text the password stands under Config, in the store under System, both times with the
    // same key.
    const QString Plain = TakeSecret(Params, Section, Name, [](const QString& S) { return DecodeStoredPassword(S); },
                                     SystemSecretSection, Name);
    // An entry counts as moved only if it was there before and is gone now; one the store refused
    // is still in the text. The "or" keeps the result of an earlier call, as ReadConfig passes one
    // flag for both passwords.
    Moved = Moved || (!Stored.isEmpty() && ReadUserParams(&Params, Section, Name, QString()).toString().isEmpty());
    return Plain;
}

void WriteSystemSecret(TStringList& Params, const char* Key, const QString& Plain)
{
    // PutSecret brings the password into the store and its entry out of the text. If that fails,
    // the scrambled form goes into the text, where an administrator's next ReadConfig finds it and
    // tries the move again.
    const QString Name = QLatin1String(Key);
    if (!PutSecret(Params, Section, Name, Plain, SystemSecretSection, Name))
        WriteUserParams(Params, Section, Name, EncodeStoredPassword(Plain));   // no store: kept as before
}

QString SysConfigurationProgramFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).absolutePath() + QLatin1Char('/');
}

QString SubFolder(const QString& Folder, const QString& Name)
{
    // Adds a separator only where one is missing: "/opt/app" and "/opt/app/" with "templates" both
    // give "/opt/app/templates/". An empty Folder gives the relative "templates/".
    QString F = Folder;
    if (!F.isEmpty() && !F.endsWith(QLatin1Char('/')) && !F.endsWith(QLatin1Char('\\')))
        F += QLatin1Char('/');
    return F + Name + QLatin1Char('/');
}

// The same three modes that ReadConfig tests before it turns to the stored paths. A mode added
// there belongs here too, or WriteConfig would replace the shared paths with local ones.
bool FolderModeSpecial() { return IsU3Mode || IsPortableMode || IsSyncClientDatabase; }

} // namespace

TSysConfiguration::TSysConfiguration() : sysparams(nullptr), FParams(std::make_unique<TStringList>())
{
    // Set in the body because sysparams is declared before FParams and so is initialised first,
    // when there is no list to point to yet.
    sysparams = FParams.get();
}

// Defined here, where TStringList is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete the list.
TSysConfiguration::~TSysConfiguration() = default;

bool TSysConfiguration::ReadParamsFromDB()
{
    // The list is cleared before the query, so a failed read leaves it empty. ReadConfig puts its
    // copy back; a direct caller has to keep its own.
    sysparams->Clear();
    // Only the first row counts: with rows at levels 12 and 40 the settings come from 40.
    // WriteParamsToDB sorts the same way to reach the same row.
    auto DS = OpenSQL(QStringLiteral("select settings from system order by patchlevel desc"), true);
    if (!DS || DS->IsEmpty())
        return false;
    DS->First();
    sysparams->SetText(DS->FieldByName(QStringLiteral("settings"))->AsString());
    return true;
}

bool TSysConfiguration::ReadParamsFromREST()
{
    sysparams->Clear();
    // The query function is set from outside; as long as it is empty the read fails instead of
    // calling it.
    if (!RESTDataAccess.OpenSQL)
        return false;
    auto DS = RESTDataAccess.OpenSQL(QStringLiteral("select settings from system order by patchlevel desc"), {});
    if (!DS || DS->IsEmpty())
        return false;
    DS->First();
    sysparams->SetText(DS->FieldByName(QStringLiteral("settings"))->AsString());
    return true;
}

bool TSysConfiguration::ReadConfig()
{
    // Read into a copy so that a failed read leaves the text and the fields as they were.
    TStringList Saved;
    Saved.Assign(*sysparams);
    if (!(RESTMode ? ReadParamsFromREST() : ReadParamsFromDB())) {
        sysparams->Assign(Saved);
        return false;
    }
    // Points to the live list, not to a copy: once ReadSystemSecret has removed an entry, later
    // reads work on the changed text.
    const TStringList* P = sysparams;
    auto B = [P](const char* Key, bool Default) {
        return ReadUserParams(P, Section, QLatin1String(Key), Default).toBool();
    };
    auto I = [P](const char* Key, int Default) {
        return ReadUserParams(P, Section, QLatin1String(Key), Default).toInt();
    };
    auto S = [P](const char* Key, const QString& Default) {
        return ReadUserParams(P, Section, QLatin1String(Key), Default).toString();
    };
    // Sizes, ports and counts only inside their range, else the default.
    auto IR = [P](const char* Key, int Default, int Min, int Max) {
        // A stored WebserverPort of 70000 lies outside 1 to 65535 and gives 8090.
        return ReadUserParamInRange(P, Section, QLatin1String(Key), Default, Min, Max);
    };
    // The width of invoices.invoicenumber.
    constexpr int MaxInvoiceNumberLength = 20;

    ModuleActiveHistory = B("HistorieAktiv", true);
    ModuleActiveTodo = B("AufgabenAktiv", true);
    ModuleActiveClients = B("KundenAktiv", true);
    ModuleActiveSync = B("SyncAktiv", true);
    ModuleActiveReporting = B("ReportingAktiv", true);
    ModuleActiveInvoice = B("InvoiceActive", true);
    ModuleActiveProjectItems = B("ProjectItemsActive", true);
    ModuleActiveDMS = B("DMSAktiv", true);
    DMSTypes = I("DMSTypes", 31);
    DMSIncludeFiles = S("DMSIncludeFiles", QString());
    DMSExcludefiles = S("DMSExcludefiles", QStringLiteral("*.DLL;*.EXE"));
    DMSMaxSize = IR("DMSMaxSize", 1024000, 0, INT_MAX);  // bytes, 0: no limit
    DMSAutoCheckOut = B("DMSAutoCheckOut", false);
    DMSAutoCheckIn = B("DMSAutoCheckIn", false);
    DMSArchivierung = B("DMSArchivierung", false);
    // The default depends on the day of reading, "2024-" during 2024. WriteConfig stores the
    // value, and from then on the year no longer changes by itself.
    invoice_prefix = S("invoice_prefix", QString::number(QDate::currentDate().year()) + QLatin1Char('-'));
    invoice_leading_zeros = IR("invoice_leading_zeros", 4, 0, MaxInvoiceNumberLength);
    // The default is wrapped as Currency so that value<Currency>() finds the type it asks for when
    // the key is missing as well.
    invoice_default_vat = ReadUserParams(P, Section, QStringLiteral("invoice_default_vat"),
                                         QVariant::fromValue(Currency(19))).value<Currency>();
    invoice_template = S("invoice_template", QStringLiteral("KL_INVOICE"));
    WebserverUrl = S("WebserverUrl", QString());
    WebserverPort = IR("WebserverPort", 8090, 1, 65535);
    WebserverUsername = S("WebserverUsername", QStringLiteral("admin"));
    bool SecretsMoved = false;
    WebserverPassword = ReadSystemSecret(*sysparams, "WebserverPassword", SecretsMoved);
    WebserverLoginActive = B("WebserverLoginActive", true);
    WebserverCompress = B("WebserverCompress", true);
    ProxyServer = S("ProxyServer", QString());
    ProxyPort = IR("ProxyPort", 0, 0, 65535);
    ProxyUsername = S("ProxyUsername", QString());
    ProxyPassword = ReadSystemSecret(*sysparams, "ProxyPassword", SecretsMoved);
    ProxyActive = B("ProxyActive", false);
    ReportsShowInPM = B("ReportsShowInPM", false);
    ReportsGroupedMenue = B("ReportsGroupedMenue", false);
    // These three texts are stored as hex, which keeps line breaks and special characters out of
    // the ini lines. The default is encoded first because HexToString is applied to whatever S
    // returns.
    template_Addressline = HexToString(S("Template_Addressline", StringToHex(QString::fromUtf8(DefaultTemplateAddressline))));
    template_AddressBlock = HexToString(S("Template_AddressBlock", QString()));
    template_Logofilename = HexToString(S("Template_Logofilename", QString()));
    Printtemplate = S("printtemplate", QStringLiteral("KLBASE"));

    // The first matching mode wins. In the three special modes the folders are derived anew at
    // each read and stored paths are ignored; only a normal installation uses Templatepath and
    // ReportPath from the text.
    if (IsU3Mode) {
        Templatepath = SubFolder(SubFolder(U3DeviceDocumentPath, QStringLiteral("Kelvo")), QStringLiteral("templates"));
        ReportPath = SubFolder(U3AppDataPath, QStringLiteral("Reports"));
    } else if (IsPortableMode) {
        Templatepath = SubFolder(PortableDataPath, QStringLiteral("Reports"));
        ReportPath = Templatepath;
    } else if (IsSyncClientDatabase) {
        Templatepath = SubFolder(SysConfigurationProgramFolder(), QStringLiteral("templates"));
        ReportPath = SubFolder(SysConfigurationProgramFolder(), QStringLiteral("Reports"));
    } else {
        Templatepath = S("Templatepath", SubFolder(SysConfigurationProgramFolder(), QStringLiteral("templates")));
        ReportPath = S("ReportPath", SubFolder(SysConfigurationProgramFolder(), QStringLiteral("Reports")));
    }
    ManualEntryRangeActive = B("ManualEntryRangeActive", false);
    ManualEntryRange = IR("ManualEntryRange", 14, 0, INT_MAX);  // days

    // Makes ReportPath end in exactly one slash: "D:/Reports//" becomes "D:/Reports/". A path of
    // nothing but separators leaves R empty and stays as it was, so "/" is not lost.
    QString R = ReportPath;
    while (R.endsWith(QLatin1Char('/')) || R.endsWith(QLatin1Char('\\')))
        R.chop(1);
    if (!R.trimmed().isEmpty())
        ReportPath = R + QLatin1Char('/');

    // In REST mode ServerIP keeps its former value, as this query needs a direct database
    // connection.
    if (!RESTMode) {
        ServerIP = OpenSQLFieldValue(QStringLiteral("select Serverip from system order by patchlevel desc"),
                                     QStringLiteral("Serverip"), QString(), true)
                       .toString()
                       .trimmed();
        // An address in the global parameters beats the one in the database, even in portable mode
        // or with the check disabled. Without it, those cases clear the database's address, which
        // turns the ping off.
        const QString FileIP = ReadGlobalParam(QStringLiteral("DBConnectionCheck"), QStringLiteral("ServerIP"),
                                               QString()).toString();
        if (!FileIP.isEmpty())
            ServerIP = FileIP;
        else if (IsU3Mode || IsPortableMode
                 || !ReadGlobalParam(QStringLiteral("DBConnectionCheck"), QStringLiteral("enabled"), true).toBool())
            ServerIP.clear();
    }
    // Stores the text without the moved passwords. If this write fails, ReadConfig still succeeds:
    // the fields are filled, and the next read finds the old entries and moves them again.
    if (SecretsMoved)
        WriteParamsToDB();
    return true;
}

bool TSysConfiguration::WriteConfig(bool ForceWrite)
{
    if (!CurrentUserIsAdmin && !ForceWrite)
        return false;
    TStringList& P = *sysparams;
    // The keys have to match those in ReadConfig letter for letter, also where they differ from
    // the field name, as "KundenAktiv" does for ModuleActiveClients.
    auto W = [&P](const char* Key, const QVariant& Value) {
        WriteUserParams(P, Section, QLatin1String(Key), Value);
    };
    W("HistorieAktiv", ModuleActiveHistory);
    W("AufgabenAktiv", ModuleActiveTodo);
    W("KundenAktiv", ModuleActiveClients);
    W("SyncAktiv", ModuleActiveSync);
    W("ReportingAktiv", ModuleActiveReporting);
    W("InvoiceActive", ModuleActiveInvoice);
    W("ProjectItemsActive", ModuleActiveProjectItems);
    W("DMSAktiv", ModuleActiveDMS);
    W("DMSTypes", DMSTypes);
    W("DMSIncludeFiles", DMSIncludeFiles);
    W("DMSExcludefiles", DMSExcludefiles);
    W("DMSMaxSize", DMSMaxSize);
    W("DMSAutoCheckOut", DMSAutoCheckOut);
    W("DMSAutoCheckIn", DMSAutoCheckIn);
    W("DMSArchivierung", DMSArchivierung);
    W("invoice_prefix", invoice_prefix);
    W("invoice_leading_zeros", invoice_leading_zeros);
    W("invoice_default_vat", QVariant::fromValue(invoice_default_vat));
    W("invoice_template", invoice_template);
    W("WebserverUrl", WebserverUrl);
    W("WebserverPort", WebserverPort);
    W("WebserverUsername", WebserverUsername);
    // Has to come before WriteParamsToDB, since it may still remove the password's entry from the
    // list or add one.
    WriteSystemSecret(P, "WebserverPassword", WebserverPassword);
    W("WebserverLoginActive", WebserverLoginActive);
    W("WebserverCompress", WebserverCompress);
    W("ProxyServer", ProxyServer);
    W("ProxyPort", ProxyPort);
    W("ProxyUsername", ProxyUsername);
    WriteSystemSecret(P, "ProxyPassword", ProxyPassword);
    W("ProxyActive", ProxyActive);
    W("ReportsShowInPM", ReportsShowInPM);
    W("ReportsGroupedMenue", ReportsGroupedMenue);
    W("Template_Addressline", StringToHex(template_Addressline));
    W("Template_AddressBlock", StringToHex(template_AddressBlock));
    W("Template_Logofilename", StringToHex(template_Logofilename));
    W("printtemplate", Printtemplate);
    if (!FolderModeSpecial()) {
        W("Templatepath", Templatepath);
        W("ReportPath", ReportPath);
    }
    W("ManualEntryRangeActive", ManualEntryRangeActive);
    W("ManualEntryRange", ManualEntryRange);
    return WriteParamsToDB();
}

bool TSysConfiguration::WriteParamsToDB()
{
    try {
        // The row is fetched again for each write, because its key and its present text are both
        // needed. Without a system row nothing is stored and the result is still true.
        auto DS = OpenSQL(QStringLiteral("select system_nr,settings from system order by patchlevel desc"), false);
        if (!DS || DS->IsEmpty())
            return true;
        DS->First();
        const QString Text = sysparams->Text();
        // An unchanged text causes no update, so lastchange moves only when the settings really
        // differ.
        if (DS->FieldByName(QStringLiteral("settings"))->AsString() == Text)
            return true;
        const QVariant SystemNr = DS->FieldByName(QStringLiteral("system_nr"))->Value();
        // Raised inside the try block, so it ends in the error dialog and a false result like a
        // failed update.
        if (!MainConnection)
            throw Exception(QStringLiteral("Keine Datenbankverbindung."));
        // The text and the key are bound as parameters, so quotes or percent signs in the settings
        // affect neither the statement nor arg(), which fills in only the time.
        MainConnection->Execute(
            QStringLiteral("update system set settings = ?, lastchange = %1 where system_nr = ?")
                .arg(SQLDateTime(NowUTC())),
            {Text, SystemNr});
        return true;
    } catch (const Exception& E) {
        ShowErrorDialog(QStringLiteral("Fehler beim Schreiben der Benutzereinstellungen in die Datenbank.\r\r")
                            + E.Message(),
                        QStringLiteral("Systemeinstellungen"));
        return false;
    }
}

} // namespace kl
