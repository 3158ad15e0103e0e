#pragma once
// The settings that hold for every user of one database, kept as ini text in
// system.settings of the row with the highest patch level.

#include "rtl/Currency.h"

#include <QString>

#include <memory>

namespace kl {

class TStringList;

// The open database is an active synchronisation client database of the
// session user; the login sets it before the system configuration is read.
extern bool IsSyncClientDatabase;

// The sender line the address templates start with until one is stored.
extern const char* const DefaultTemplateAddressline;

class TSysConfiguration {
public:
    TSysConfiguration();
    ~TSysConfiguration();
    TSysConfiguration(const TSysConfiguration&) = delete;
    TSysConfiguration& operator=(const TSysConfiguration&) = delete;

    // Reads the text and fills the fields; false (fields unchanged) when
    // there is no system row or the web server gave none.
    bool ReadConfig();
    // Only for an administrator session or with ForceWrite; false otherwise.
    bool WriteConfig(bool ForceWrite);
    bool ReadParamsFromDB();
    bool ReadParamsFromREST();
    // Stores sysparams when it differs from the stored text; errors shown, false.
    bool WriteParamsToDB();

    bool ModuleActiveHistory = false;
    bool ModuleActiveTodo = false;
    bool ModuleActiveClients = false;
    bool ModuleActiveDMS = false;
    bool ModuleActiveSync = false;
    bool ModuleActiveReporting = false;
    bool ModuleActiveInvoice = false;
    bool ModuleActiveProjectItems = false;
    int DMSTypes = 0;
    QString DMSIncludeFiles;   // file masks separated by ";"
    QString DMSExcludefiles;
    int DMSMaxSize = 0;
    bool DMSAutoCheckIn = false;
    bool DMSAutoCheckOut = false;
    bool DMSArchivierung = false;
    QString invoice_prefix;
    int invoice_next_number = 0;  // not stored in the text: the counter of table system
    int invoice_leading_zeros = 0;
    Currency invoice_default_vat;
    QString invoice_template;
    QString ReportPath;
    bool ReportPathNotFound = false;  // not stored: set by the report menus
    bool ReportsShowInPM = false;
    bool ReportsGroupedMenue = false;
    QString template_Addressline;
    QString template_AddressBlock;
    QString template_Logofilename;
    QString Printtemplate;
    QString Templatepath;
    QString WebserverUrl;
    int WebserverPort = 0;
    QString WebserverUsername;
    QString WebserverPassword;
    bool WebserverLoginActive = false;
    bool WebserverCompress = false;
    QString ProxyServer;
    int ProxyPort = 0;
    QString ProxyUsername;
    QString ProxyPassword;
    bool ProxyActive = false;
    QString ServerIP;             // address of the connection check; empty: no ping
    bool ManualEntryRangeActive = false;
    int ManualEntryRange = 0;     // days
    TStringList* sysparams;       // owned

private:
    std::unique_ptr<TStringList> FParams;
};

// Lives from program start to program end.
extern TSysConfiguration SysConfiguration;

} // namespace kl
