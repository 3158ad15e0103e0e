// The schema that a new database reaches through UpdateDatabaseStructure
// (the run's patched template, which the patch engine built from an empty
// database, and a clone of it), compared with the table of what it must be:
// the tables, their columns with the column type of each type class in the
// dialect, the defaults, the primary keys and the indexes; and the patch log
// of that first run.

#include "core/KLFuncsPatchlevel.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "base/dzProgressHook.h"
#include "support/CoreFixtures.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

using namespace kl;
using kl::test::TestDatabase;
using kl::test::TestDbKind;
using kl::test::DialogRecorder;

namespace {

// ------------------------------------------------------------ expectations
//
// One line per table: "name: column class[=default], ...", then after "|"
// the indexes, "name(column)" ("name(a+b)" over two columns) or "@column" for the index named table +
// column + "Index" that the column routines create. The first column is the
// primary key. Classes: G GUID, D date-time, I integer, H 64-bit integer, N integer written
// "INTEGER" in every dialect, F float, B flag, Tn text(n), M money, X memo,
// L blob, Y long binary. A column or index followed by "[sqlite]" or
// "[mysql]" exists in that dialect only (the unique index of live invoice
// numbers: a partial index on SQLite, a virtual column on MariaDB).

const char* const Schema[] = {
    // users, rights, user groups and workgroups
    "users: user_nr G, lastname T50, firstname T50, password T80, email T128, activeproject_nr G, storniert D,"
    " admin I=0, creator_nr G, changepwonlogin I=0, accountingfactor F, storniertvon_nr G, date_created D,"
    " hoursday F=8, hoursdayplan F=7, persnr I, daysweek I=5, settings X, lastactiveproject_nr G, isloggedin I=0,"
    " lastlogin D, lastlogout D, logincomputer T80, securitylevel I=2, costcenter T20, shortcut T50, lastchange D,"
    " HasReporting B, SendEmailReportsTo T200, BillingUnit I=60, PricePerBillingUnit M=0,"
    " PricePerBillingUnitInternal M=0, active I=1, activetodo_nr G, lastactivetodo_nr G, LoginComputersPermitted T80"
    " | @lastchange, @billingunit, @priceperbillingunit, @priceperbillingunitinternal",
    "rights: right_nr G, rightname T80, rightsgroup N, storniert D, lastchange D | @storniert, @lastchange",
    "userrights: userright_nr G, right_nr G, user_nr G, rightsgroup I, storniertvon_nr G, storniert D, creator_nr G,"
    " date_created D | userrightsIndex(user_nr), userrights2Index(right_nr)",
    "usergroups: usergroup_nr G, groupname T80, storniert D, description T255, lastchange D, IsDefault B=0"
    " | @lastchange, @isdefault",
    "userusergroups: userusergroup_nr G, usergroup_nr G, user_nr G, storniert D, lastchange D"
    " | @storniert, @lastchange",
    "usergrouprights: usergroupright_nr G, right_nr G, usergroup_nr G, storniert D, lastchange D"
    " | usergrouprightsIndex(usergroup_nr), usergrouprights2Index(right_nr), @storniert, @lastchange",
    "workgroups: workgroup_nr G, groupname T80, storniert D, icon I, description T255, lastchange D, IsDefault B=0"
    " | @lastchange, @isdefault",
    "workgroupusers: workgroupuser_nr G, user_nr G, workgroup_nr G, storniert D, lastchange D"
    " | workgroupusersuserIndex(user_nr), wguuserworkgroupIndex(workgroup_nr), @lastchange",

    // projects, time stamps, history and project templates
    "projects: project_nr G, user_nr G, subprojectorder I, projectname T80, startdate D, enddate D, datestarted D,"
    " datefinished D, timeactivated D, plattform I, minutesneeded I, minutesestimated I, priority I, progress I,"
    " visible I=0, menuitem I=0, progressquery I=0, description T255, color I, shortcut I, addhistorymode I,"
    " addhistorytext T255, billingunit I=60, priceperbillingunit M=0, state I, storniert D, accountpartialbillingunit I=0,"
    " projecttype_nr G, parent_project_nr G, progressmode I, submenu I=0, storniertvon_nr G, creator_nr G,"
    " date_created D, notifyonprogress I=0, notifyonprogressvalue I, notifyonstatechange I=0, timeaccount I=0,"
    " teamproject I=0, flatrateprice M=0, projectnumber T20, comment X, client_nr G, notifyonprogressrecepients T255,"
    " notifyonstatechangerecepients T255, notifyonquickreport I=0, notifyonquickreportrecepients T255, blinking I=0,"
    " notifyonprogresstext X, notifyonquickreporttext X, notifyonstatechangetext X, lastchange D, GetPriceFrom I=0,"
    " AddTimestampMode I=0, AddTimestampText X, archived D, accountmode I=2, roundmode I=0, NoIdlePause I=0,"
    " fulltimestampthreshold I=0, fulltimestampmode I=0"
    " | projectsproject_nrIndex(project_nr), projectsuser_nrIndex(user_nr), projectsparentIndex(parent_project_nr),"
    " projectclientsIndex(client_nr), @lastchange, @getpricefrom",
    "times: times_nr G, project_nr G, user_nr G, fromtime D, tilltime D, minutesneeded I, storniert D, manualentry I=0,"
    " itemdate D, comment X, todo_nr G, lastchange D, creator_nr G, projectitem_nr G, invoiceitem_nr G, state I=0,"
    " fulltimestampmode I=0, LastChangeBy_Nr G, TillTimeBeforeRounding D"
    " | timestimes_nrIndex(times_nr), timesproject_nrIndex(project_nr), timesuser_nrIndex(user_nr),"
    " timestodoIndex(todo_nr), @lastchange, timesusertilltimeIndex(user_nr+tilltime),"
    " timesusersumsIndex(user_nr+fromtime+project_nr+minutesneeded+storniert), timesfromtimeIndex(fromtime) [sqlite],"
    " timesperiodsumsIndex(fromtime+project_nr+user_nr+minutesneeded+storniert) [mysql], timesitemdateIndex(itemdate)",
    "history: history_nr G, project_nr G, user_nr G, itemdate D, text X, storniert D, todo_nr G, storniertvon_nr G,"
    " creator_nr G, date_created D, system I=0, times_nr G, lastchange D"
    " | historyhistory_nrIndex(history_nr), historyproject_nrIndex(project_nr), historyuser_nrIndex(user_nr),"
    " historydatumIndex(itemdate), @times_nr, @lastchange",
    "userprojects: userproject_nr G, project_nr G, user_nr G, Menuitem I=0, shortcut I, timeactivated D,"
    " minutesneeded I=0, progress N=0, storniert D, submenu I=0, creator_nr G, date_created D, favouritecounter I=0,"
    " LastStarted D, lastchange D | userprojectsIndex(project_nr), userprojectsUserIndex(user_nr), @lastchange,"
    " userprojectsuserprojectIndex(user_nr+project_nr)",
    "projectprogress: projectprogress_nr G, project_nr G, user_nr G, itemdate D, state I, progress I, storniert D,"
    " lastchange D | projectprogressIndex(project_nr), @storniert, @lastchange",
    "projecttypes: projecttype_nr G, typename T80, storniert D, storniertvon_nr G, creator_nr G, date_created D,"
    " Icon I, description T255, lastchange D, active I=1 | @lastchange",
    "templates: template_nr G, templatename T80, templategroup_nr G, templateorder I, description T255, storniert D,"
    " preisproenheit M=0, abrechnungseinheit I=60, angefangeneEinheit I=0, preisproeinheit M=0, storniertvon_nr G,"
    " ersteller_nr G, erstelltdatum D, projecttype_Nr G, addhistorymode I, addhistorytext T255,"
    " NichtVerrechenbar I=0, pauschalpreis M=0, lastchange D, GetPriceFrom I=0"
    " | templates2Index(templategroup_nr), @lastchange, @getpricefrom",
    "templategroups: templategroup_nr G, templategroupname T80, storniert D, storniertvon_nr G, creator_nr G,"
    " date_created D, projecttype_nr G, lastchange D | @lastchange",

    // tasks, reminders, clients, contacts and notes
    "todo: todo_nr G, project_nr G, user_nr G, creator_nr G, itemdate D, donedate D, readdate D, priority I, text T128,"
    " comment X, enabled I=0, tobedonefrom D, tobedonetill D, color I, storniert D, storniertvon_nr G,"
    " minutesestimated I=0, minutesneeded I=0, lastchange D, date_created D, todonumber I, taskstate I,"
    " taskstatecomment X, progress I, todocategory_Nr G, followuptodo_Nr G, todotype I=0"
    " | todotodo_nrIndex(todo_nr), todoproject_nrIndex(project_nr), todouser_nrIndex(user_nr),"
    " tododatumIndex(itemdate), @lastchange, @todocategory_nr",
    "todocategory: todocategory_nr G, categoryname T80, comment T80, color I, active I, storniert D, lastchange D",
    "todogroups: todogroup_nr G, groupname T80, storniert D, color I",
    "reminders: reminder_nr G, tablename T50, user_nr G, guid_nr G, date_due D, state I, comment X, date_created D,"
    " creator_nr G, storniert D, lastchange D | RemindersIndex(user_nr), Reminders2Index(tablename)",
    "clients: client_nr G, clientname T80, storniertvon_nr G, creator_nr G, date_created D, info X, active I=0,"
    " vatid T12, clientreference T20, clientid I, storniert D, lastchange D, hasvat I=1, relationstate I=0,"
    " relationcomment X, relationstatedate D, keywords T80, BillingUnit I=60, PricePerBillingUnit M=0,"
    " userdefined1 T40, userdefined2 T40, userdefined3 T40, userdefined4 T40, userdefined5 T40, userdefined6 T40,"
    " userdefined7 T40, userdefined8 T40, userdefined9 T40, userdefined10 T40"
    " | @lastchange, @billingunit, @priceperbillingunit",
    "contacts: contact_nr G, client_nr G, name T50, description T50, storniertvon_nr G, creator_nr G, date_created D,"
    " comment X, active I=0, phone1 T40, phone2 T40, fax T40, mobile T40, email1 T40, email2 T40, address1 T40,"
    " address2 T40, zip T10, city T40, state T40, country T20, website T255, salutation I, title I, contacttype I,"
    " storniert D, lastchange D, imported B, birthday D, textualaddress X | @lastchange",
    "notes: note_nr G, client_nr G, project_nr G, subject T80, storniertvon_nr G, creator_nr G, date_created D, text X,"
    " storniert D, lastchange D | notesclientIndex(client_nr), notesprojectIndex(project_nr), @lastchange",
    "clientcategory: clientcategory_nr G, categoryname T80, comment X, active I, storniert D, lastchange D",
    "clientclientcategory: clientclientcategory_nr G, client_nr G, clientcategory_nr G, storniert D, lastchange D"
    " | clientclientcategoryIndex(clientcategory_nr)",
    "clientselection: clientselection_nr G, selectionname T80, comment X, selectioncount I, selectionguids X,"
    " date_created D, creator_nr G, storniert D, lastchange D",

    // documents, text phrases, invoices and the item catalogue
    "documents: document_nr G, originaldocument_nr G, creator_nr G, title T80, filename T255, filecontent Y,"
    " filedate D, filesize H, version T10, keywords T255, password T80, date_created D, storniert D, state I=0,"
    " type I, checkedoutdate D, CheckedOutBy_Nr G, comment X, securitylevel I=2, projectglobal I=0,"
    " showintimepanel I=0, parameter T255, lastchange D, documentfolder_nr G={11111111-1111-1111-1111-111111111111},"
    " documentnumber I, LastChangeBy_Nr G | @lastchange",
    "documentprojects: documentproject_nr G, project_nr G, document_nr G, creator_nr G, date_created D, storniert D,"
    " parent_project_nr G, client_nr G, lastchange D"
    " | documentprojectsIndex(document_nr), documentprojects2Index(project_nr), dpcIndex(client_nr), @lastchange",
    "documentfolders: documentfolder_nr G, foldername T80, comment X, parent_document_folder_nr G, date_created D,"
    " creator_nr G, storniert D, lastchange D",
    "textphrases: textphrase_nr G, shortcut T5, textphrase X, groupid I, active I, isglobal I, date_created D,"
    " creator_nr G, storniert D, lastchange D",
    "invoices: invoice_nr G, invoicedate D, invoicename T80, invoicenumber T20, invoicecomment X, date_due D,"
    " date_printed D, date_payed D, date_reminder D, client_nr G, project_nr G, total M, vat M, hasvat I, comment X,"
    " contact_nr G, shipping_contact_nr G, paymentterms T50, templatename T50, date_created D, creator_nr G,"
    " storniert D, lastchange D, invoicenumber_live T20 [mysql]"
    " | InvoicesIndex(client_nr), InvoicesNumberIndex(invoicenumber) [sqlite],"
    " InvoicesNumberIndex(invoicenumber_live) [mysql]",
    "invoiceitems: invoiceitem_nr G, itemdate D, itemtext T200, invoice_nr G, itemunit_nr G, projectitem_nr G,"
    " catalogitem_nr G, quantity F, price M, total M, vat M, vatpercentage F, orderpos I, comment X, date_created D,"
    " creator_nr G, storniert D, lastchange D, daterange_project_nr G, daterange_from D, daterange_till D,"
    " daterange_minutesneeded I, daterange_subprojects I, daterange_hidehours I=0 | InvoiceitemsIndex(invoice_nr)",
    "projectitems: projectitem_nr G, project_nr G, user_nr G, catalogitem_nr G, itemdate D, projectitemname T200,"
    " comment X, location T40, accountable I, quantity F, price_accountable M, price_payable M, daterange_from D,"
    " daterange_till D, daterange_minutesneeded I, daterange_subprojects I, date_created D, creator_nr G,"
    " storniert D, lastchange D, itemunit_nr G | ProjectitemsIndex(user_nr), Projectitems2Index(project_nr)",
    "catalogitems: catalogitem_nr G, itemname T80, itemnumber I, comment X, vatpercentage F, itemcategory_nr G,"
    " itemunit_nr G, accountable I, active I, price_payable M, price_accountable M, quantity F, storniert D,"
    " lastchange D",
    "itemunits: itemunit_nr G, itemunitname T80, shortcut T8, active I, date_created D, creator_nr G, storniert D,"
    " lastchange D",
    "itemcategory: itemcategory_nr G, itemcategoryname T80, date_created D, creator_nr G, storniert D, lastchange D",

    // system row, logs, reports and synchronisation
    "system: system_nr G, database_nr G, patchlevel I=0, usepassword I=0, isdemodb I=0, settings X, serverip T40,"
    " lastchange D, lastbackup D, datainfoext L, userfields X, invoice_next_number I=1, DBLanguageID I,"
    " logbookmode I=1, messagingactive I=0, messaginginterval I=5",
    "patchlog: patchlog_nr G, date_created D, username T20, oldpatchlevel I, newpatchlevel I, appname T80,"
    " appversion T20, successfull B, errors X | PatchlogIndex(date_created)",
    "logbook: logbook_nr G, creator_nr G, date_created D, date_error_resolved D, storniert D, patchlevel I,"
    " appversion T20, computername T20, username T40, entrytype I, errorcode I, errorresolved I, logtext X,"
    " notificationobject I, notificationobject_nr G",
    "messaging: messaging_nr G, user_nr G, date_created D, date_done D, date_valid_till D, creator_nr G,"
    " messagetype I, command I, parameter X, notificationobject I, notificationobject_nr G, result I",
    "updatelog: updatelog_nr G, username T40, storniert D, date_created D, date_start D, date_end D,"
    " date_finished D, isrunning I, nologin I, active I, updatemode I, internetupdate I, oldpatchlevel I,"
    " newpatchlevel I, oldappversion T20, newappversion T20, document_nr G, command I, comment X, logbook X,"
    " sourcepath X, destpath X, result I",
    "reports: report_nr G, reportname T80, description X, filename T255, securitylevel I, storniert D, lastchange D",
    "reportgroups: reportgroup_nr G, groupname T80, description X, storniert D, lastchange D",
    "reportreportgroups: reportreportgroup_nr G, report_nr G, reportgroup_nr G, visible B=1, storniert D,"
    " lastchange D | ReportReportGroupsIndex(reportgroup_nr), ReportReportGroups2Index(report_nr)",
    "reportworkgroups: reportworkgroup_nr G, report_nr G, workgroup_nr G, storniert D, lastchange D"
    " | ReportWorkgroupsIndex(Workgroup_Nr), ReportWorkgroups2Index(Report_Nr)",
    "reportpresets: ReportPreset_Nr G, user_nr G, report_nr G, filename T80, presetname T80, presets X",
    "syncdefs: syncdef_nr G, tablename T50, fieldnames X, lastchange D, order_id I",
    "syncclients: syncclient_nr G, clientdatabase_nr G, serverdatabase_nr G, user_nr G, date_created D, params X,"
    " IsActive B, LastSyncDate D, lastchange D, storniert D | SyncClientsUserIndex(user_nr)",
    "syncruns: syncrun_nr G, syncclient_nr G, serverrun_id I, serverdatabase_nr G, timestart D, timeend D,"
    " patchlevel I, appname T80, appversion T20, errors I, warnings I, syncmode I, outputfilename T255,"
    " heartbeat D, earliestwritten D, syncrangestart D, syncrangeend D"
    " | SyncRunsServerIndex(serverdatabase_nr), SyncRunsClientIndex(syncclient_nr),"
    " SyncRunsTimeStartIndex(timestart), SyncRunsTimeEndIndex(timeend)",
    "syncitems: syncitem_nr G, syncclient_nr G, tablename T50, guid_nr G, lastchange D, server I, result I"
    " | SyncItemsSyncClientIndex(syncclient_nr)",
    "synclog: synclog_nr G, syncrun_nr G, tablename T50, guid_nr G, date_created D, user_nr G"
    " | SyncLogUserIndex(user_nr)",
};

// Levels without a step of their own: the next step records its level.
const std::set<int> LevelsWithoutStep = {8, 37, 38, 47, 48, 49, 52, 61, 65};

struct ExpectedColumn {
    QString Name;
    QString Class;
    QString Default;          // empty: none given
    // Only columns with this flag are compared in ColumnsHaveTheirDefaults. A default that the
    // database has and the list does not mention is not reported there.
    bool HasDefault = false;
};

struct ExpectedTable {
    QString Name;
    std::vector<ExpectedColumn> Columns;
    // An index over several columns keeps them joined in index order, as in "user_nr+tilltime",
    // and the comparison splits them at the plus sign. InvoicesNumberIndex stands twice in the
    // list under one key; this works because its two entries carry different dialect tags and only
    // one of them survives parsing.
    std::map<QString, QString> Indexes;      // lower-case name -> lower-case column
};

// Takes a trailing "[sqlite]" or "[mysql]" off Def; false when it names the other dialect.
bool InDialect(QString& Def, TestDbKind Kind)
{
    // For "invoicenumber_live T20 [mysql]" the tag and the blank before it are cut off. The result
    // is true on MariaDB, where the caller goes on with "invoicenumber_live T20", and false on
    // SQLite, where the caller drops the entry. The cut has to come first, or the tag would be
    // read as part of the class.
    for (const auto& [Tag, K] : {std::pair{QStringLiteral("[sqlite]"), TestDbKind::SQLite},
                                 std::pair{QStringLiteral("[mysql]"), TestDbKind::MySQL}}) {
        if (Def.endsWith(Tag)) {
            Def = Def.chopped(Tag.size()).trimmed();
            return Kind == K;
        }
    }
    // An entry without a tag belongs to both dialects.
    return true;
}

// Turns the lines of Schema into expectations for one dialect. The text is cut at the first colon
// into table and rest, the rest at the bar into columns and indexes, and these at the commas. The
// order of the columns is kept, because the first one is taken as the primary key later on.
std::vector<ExpectedTable> ParseSchema(TestDbKind Kind)
{
    std::vector<ExpectedTable> Result;
    for (const char* Line : Schema) {
        const QString L = QString::fromUtf8(Line);
        ExpectedTable T;
        T.Name = L.section(':', 0, 0).trimmed();
        const QString Rest = L.section(':', 1);
        const QString ColumnPart = Rest.section('|', 0, 0);
        const QString IndexPart = Rest.section('|', 1);
        // The comma separates the columns, so a default in the list must not contain one. For the
        // same reason the columns of one index are joined by a plus sign.
        for (const QString& C : ColumnPart.split(',', Qt::SkipEmptyParts)) {
            QString Def = C.trimmed();
            if (!InDialect(Def, Kind))
                continue;
            ExpectedColumn Col;
            Col.Name = Def.section(' ', 0, 0);
            // Everything after the first blank is the class with its default. A column written
            // without a class gets an empty one, which TypeOfClass answers with "?", so the slip
            // shows up as a type fault.
            QString Class = Def.section(' ', 1);
            if (Class.contains('=')) {
                Col.HasDefault = true;
                // Taken before Class is shortened in the next step, since both come out of the
                // same text. For documentfolder_nr this is the GUID with its braces, and Class is
                // left as G.
                Col.Default = Class.section('=', 1);
                Class = Class.section('=', 0, 0);
            }
            Col.Class = Class;
            T.Columns.push_back(Col);
        }
        for (const QString& I : IndexPart.split(',', Qt::SkipEmptyParts)) {
            QString Def = I.trimmed();
            if (!InDialect(Def, Kind))
                continue;
            if (Def.startsWith('@')) {
                const QString Column = Def.mid(1).toLower();
                // In the table users, "@lastchange" becomes the key "userslastchangeindex" on the
                // column lastchange. The table name is used as it stands, so it has to be written
                // in lower case in the list to match the lower-case keys of ReadSchema.
                T.Indexes[T.Name + Column + "index"] = Column;
            } else {
                // "userrightsIndex(user_nr)" is split at the bracket into the key
                // "userrightsindex" and "user_nr)", from which chopped(1) takes the closing
                // bracket. A list such as "user_nr+tilltime" goes through unchanged.
                T.Indexes[Def.section('(', 0, 0).toLower()] = Def.section('(', 1).chopped(1).toLower();
            }
        }
        Result.push_back(T);
    }
    return Result;
}

// The declared column type of a class in a dialect, lower case without blanks
// (SQLite: as declared; MariaDB: information_schema COLUMN_TYPE).
QString TypeOfClass(TestDbKind Kind, const QString& Class)
{
    const bool My = Kind == TestDbKind::MySQL;
    // The length is part of the class, so text cannot stand in the table below: T80 gives
    // "varchar(80)" in both dialects.
    if (Class.startsWith('T'))
        return "varchar(" + Class.mid(1) + ")";
    static const std::map<QString, std::pair<const char*, const char*>> Types = {
        {"G", {"varchar(38)", "varchar(38)"}},
        {"D", {"datetime", "datetime"}},
        {"I", {"integer", "int(10)"}},
        {"H", {"integer", "bigint(20)"}},   // 64-bit
        {"N", {"integer", "int(11)"}},   // the literal "INTEGER"
        {"F", {"decimal(19,4)", "double"}},
        {"B", {"integer", "tinyint(1)"}},
        {"M", {"money", "double"}},  // SQLite: money columns declared MONEY read back as currency
        {"X", {"longtext", "longtext"}},
        {"L", {"image", "blob"}},
        {"Y", {"blob", "longblob"}},
    };
    // A class that is not in the table returns a text no database reports as a type. A typing
    // error in the list thus appears in the fault message of its column and does not pass as a
    // match.
    const auto It = Types.find(Class);
    if (It == Types.end())
        return "?" + Class;
    return My ? It->second.second : It->second.first;
}

// Spelling differences such as "DECIMAL(19, 4)" and "decimal(19,4)" must not count as different
// types, so case and blanks are removed. TypeOfClass writes its types in this form already.
QString NormalType(QString T)
{
    return T.toLower().remove(' ');
}

// A default as text without quotes or brackets; numbers in one form.
QString NormalDefault(const QVariant& V)
{
    // No default comes back as an empty text, which is also what a column with the default NULL
    // gets below.
    if (V.isNull())
        return {};
    QString S = V.toString().trimmed();
    // Quotes and brackets may be nested, so they are peeled off in pairs: "('0')" becomes "'0'"
    // and then "0". The size check keeps a single quote character from being taken for both the
    // opening and the closing one.
    while (S.size() >= 2 && ((S.startsWith('(') && S.endsWith(')')) || (S.startsWith('\'') && S.endsWith('\''))))
        S = S.mid(1, S.size() - 2).trimmed();
    // A column that may be null and has no default can be reported with the word NULL as its
    // default. That means the same as none at all.
    if (S.compare("NULL", Qt::CaseInsensitive) == 0)
        return {};
    bool Ok = false;
    const double D = S.toDouble(&Ok);
    // Numbers are compared by value: "0", "0.0" and "0.0000" all give "0". QString::number keeps
    // six significant digits, which is enough for the small numbers in the list. A GUID does not
    // convert and stays as text.
    return Ok ? QString::number(D) : S;
}

// ------------------------------------------------------------ what the database holds

struct ActualColumn {
    QString Name;
    QString Type;
    // Kept as the database reports it. The tests pass it through NormalDefault when they compare,
    // so the two dialects may quote it differently.
    QVariant Default;
    bool PrimaryKey = false;
};

struct ActualTable {
    std::vector<ActualColumn> Columns;
    // The columns stand in their order within the index, which is part of the comparison:
    // (user_nr, tilltime) is another index than (tilltime, user_nr).
    std::map<QString, QStringList> Indexes;  // lower-case name -> lower-case columns
    std::set<QString> ForeignKeyColumns;     // MariaDB indexes these itself
};

// Runs one statement and reports an error as a test failure without stopping the test. The caller
// then gets a query without rows, so its loop over next() simply does not run. The failure message
// carries the statement, because the callers do not check for errors themselves.
QSqlQuery Query(const QSqlDatabase& Db, const QString& SQL, const QVariantList& Params = {})
{
    QSqlQuery Q(Db);
    // Has to be set before the query is executed. The callers only move forward with next(), so
    // the driver need not keep the rows already read.
    Q.setForwardOnly(true);
    if (!Q.prepare(SQL))
        ADD_FAILURE() << SQL.toStdString() << ": " << Q.lastError().text().toStdString();
    for (const QVariant& P : Params)
        Q.addBindValue(P);
    if (!Q.exec())
        ADD_FAILURE() << SQL.toStdString() << ": " << Q.lastError().text().toStdString();
    return Q;
}

std::map<QString, ActualTable> ReadSchema(TestDbKind Kind, const QSqlDatabase& Db)
{
    std::map<QString, ActualTable> Result;
    if (Kind == TestDbKind::SQLite) {
        QStringList Names;
        for (QSqlQuery Q = Query(Db, "select name from sqlite_master where type = 'table' and name not like 'sqlite_%'");
             Q.next();)
            Names << Q.value(0).toString();
        for (const QString& N : Names) {
            ActualTable& T = Result[N];
            // The value of pk is the place of the column within the primary key, counted from 1,
            // and 0 outside it. Testing for more than 0 marks the second column of a combined key
            // as well, which ColumnsHaveTheTypesOfTheirClass then reports.
            for (QSqlQuery Q = Query(Db, "pragma table_info(\"" + N + "\")"); Q.next();)
                T.Columns.push_back({Q.value("name").toString(), NormalType(Q.value("type").toString()),
                                     Q.value("dflt_value"), Q.value("pk").toInt() > 0});
            QStringList IndexNames;
            // Origin "c" stands for an index made by CREATE INDEX. The ones SQLite creates itself
            // for a primary key or a unique constraint have another origin and would otherwise
            // show up as not in the schema.
            for (QSqlQuery Q = Query(Db, "pragma index_list(\"" + N + "\")"); Q.next();)
                if (Q.value("origin").toString() == "c")
                    IndexNames << Q.value("name").toString();
            for (const QString& I : IndexNames) {
                // The reference stays valid while the columns are added, because a std::map does
                // not move its entries.
                QStringList& Cols = T.Indexes[I.toLower()];
                for (QSqlQuery Q = Query(Db, "pragma index_info(\"" + I + "\")"); Q.next();)
                    Cols << Q.value("name").toString().toLower();
            }
        }
        return Result;
    }
    // The order by ordinal_position is needed so that Columns follows the table definition.
    // database() limits the result to the current database, since information_schema covers the
    // others on the server too.
    for (QSqlQuery Q = Query(Db, "select table_name, column_name, column_type, column_default, column_key"
                                 " from information_schema.columns where table_schema = database()"
                                 " order by table_name, ordinal_position");
         Q.next();)
        Result[Q.value(0).toString()].Columns.push_back(
            {Q.value(1).toString(), NormalType(Q.value(2).toString()), Q.value(3), Q.value(4).toString() == "PRI"});
    // Each row is one column of an index, and operator[] collects the rows under the index name.
    // Ordering by seq_in_index puts the columns in the order of the index. PRIMARY is left out
    // because the primary key is already checked with the columns.
    for (QSqlQuery Q = Query(Db, "select table_name, index_name, column_name from information_schema.statistics"
                                 " where table_schema = database() and index_name <> 'PRIMARY'"
                                 " order by table_name, index_name, seq_in_index");
         Q.next();)
        Result[Q.value(0).toString()].Indexes[Q.value(1).toString().toLower()] << Q.value(2).toString().toLower();
    // key_column_usage also lists primary and unique keys. Only the rows of a foreign key name a
    // referenced table. The set stays empty for SQLite, whose branch has returned by now.
    for (QSqlQuery Q = Query(Db, "select table_name, column_name from information_schema.key_column_usage"
                                 " where table_schema = database() and referenced_table_name is not null");
         Q.next();)
        Result[Q.value(0).toString()].ForeignKeyColumns.insert(Q.value(1).toString().toLower());
    return Result;
}

// ------------------------------------------------------------ one new database per dialect

// The run's patched template, which the patch engine built from an empty
// database, and a clone of it: the tests hold for both.
struct SchemaCase {
    // Kind and Clone together are the key in Created, so each case has a database object of its
    // own.
    TestDbKind Kind;
    bool Clone;
};

std::string SchemaCaseName(const testing::TestParamInfo<SchemaCase>& Info)
{
    // GoogleTest needs a different name for every case. The kind alone could not tell the two
    // cases of one dialect apart, which is why the suffix is added.
    return kl::test::DbKindName({Info.param.Kind, Info.index}) + (Info.param.Clone ? "_Clone" : "_Patched");
}

struct CreatedDatabase {
    // Db stands before Conn because members are destroyed in reverse order: the connection is
    // closed before the database object goes.
    std::unique_ptr<TestDatabase> Db;
    std::unique_ptr<TADOConnection> Conn;
    QString Failure;                 // why the patched database could not be had
    std::map<QString, ActualTable> Tables;
};

// Filled by SetUp on first use, since the static SetUpTestSuite could not ask GetParam for its
// case. All tests of a case share its entry, so they must only read from it; the one test that
// writes makes a clone for itself.
std::map<std::pair<TestDbKind, bool>, std::unique_ptr<CreatedDatabase>> Created;

class KLSchemaTest : public testing::TestWithParam<SchemaCase> {
protected:
    // The database is opened once per case and shared by the tests.
    void SetUp() override
    {
        KL_REQUIRE_DB(GetParam().Kind);
        auto& C = Created[{GetParam().Kind, GetParam().Clone}];
        // A failed creation also leaves an object here, one with a Failure text and no connection.
        // It is therefore not tried again, and each later test of the case stops at the assertion
        // below with the same reason.
        if (!C)
            C = Create(GetParam());
        New = C.get();
        ASSERT_TRUE(New->Conn) << New->Failure.toStdString();
    }
    // The connections and databases are released while the test program still runs, not when
    // static objects are destroyed at its end. After this the pointer New of a fixture would be
    // dangling.
    static void TearDownTestSuite() { Created.clear(); }

    // Returns an object in every case. An exception while making the database or connecting is
    // turned into the Failure text, so that SetUp can report it as an assertion with its cause.
    static std::unique_ptr<CreatedDatabase> Create(const SchemaCase& Case)
    {
        auto C = std::make_unique<CreatedDatabase>();
        try {
            const auto& Recipe = kl::test::PatchedDatabaseRecipe();
            // The same recipe serves both ways: the template is the database the patch engine
            // built, the clone is a copy made from it. A fault that appears only in the clone
            // cases therefore points to the cloning.
            C->Db = Case.Clone ? TestDatabase::CloneOf(Case.Kind, Recipe) : TestDatabase::TemplateOf(Case.Kind, Recipe);
            C->Conn = C->Db->Connect();
        } catch (const std::exception& E) {
            C->Failure = QString::fromLocal8Bit(E.what());
            return C;
        }
        // A global setting of the program, put to the same value that the set-back test restores
        // at its end. ReadSchema does not depend on it, because it gets the dialect as an
        // argument.
        CurrentDatabaseType = adtAccess;
        C->Tables = ReadSchema(Case.Kind, C->Conn->Database());
        return C;
    }

    QSqlDatabase Database() const { return New->Conn->Database(); }

    // Points into Created, which owns the object; the fixture must not delete it.
    CreatedDatabase* New = nullptr;
};

TEST_P(KLSchemaTest, ANewDatabaseReachesTheProgramLevel)
{
    // The number is written out on purpose here and in the patch log test: raising the program
    // level makes both fail until the expectations are brought up to the new level.
    EXPECT_EQ(ProgramPatchLevel, 90);
    // An aggregate query returns one row even for an empty table. A missing system row would thus
    // not fail at next() but below, with the level 0 and the count 0.
    QSqlQuery Q = Query(Database(), "select max(patchlevel), count(*) from system");
    ASSERT_TRUE(Q.next());
    EXPECT_EQ(Q.value(0).toInt(), 90);
    EXPECT_EQ(Q.value(1).toInt(), 1);
}

// Every new database has its own number, a clone too.
TEST_P(KLSchemaTest, HasADatabaseNumberOfItsOwn)
{
    auto NumberOf = [](const QSqlDatabase& Db) {
        QSqlQuery Q = Query(Db, "select database_nr from system");
        return Q.next() ? Q.value(0).toString() : QString();
    };
    const QString Own = NumberOf(Database());
    EXPECT_TRUE(IsGUID(Own)) << Own.toStdString();
    if (GetParam().Clone) {
        const auto Template = TestDatabase::TemplateOf(GetParam().Kind, kl::test::PatchedDatabaseRecipe());
        const auto Other = TestDatabase::CloneOf(GetParam().Kind, kl::test::PatchedDatabaseRecipe());
        // The temporary connection lives until the end of the whole statement, so it is still open
        // while NumberOf reads.
        const QString FromTemplate = NumberOf(Template->Connect()->Database());
        const QString FromOther = NumberOf(Other->Connect()->Database());
        EXPECT_TRUE(IsGUID(FromOther)) << FromOther.toStdString();
        EXPECT_NE(Own, FromTemplate);
        // A second clone is needed for this: if cloning wrote one fixed new number, the comparison
        // with the template would pass, and only two clones side by side would show it.
        EXPECT_NE(Own, FromOther);
    }
}

TEST_P(KLSchemaTest, HoldsExactlyTheTablesOfTheSchema)
{
    std::set<QString> Expected, Actual;
    for (const ExpectedTable& T : ParseSchema(GetParam().Kind))
        Expected.insert(T.Name);
    for (const auto& [Name, T] : New->Tables)
        Actual.insert(Name);
    // Both directions are listed by name. Comparing the two sets directly would print all the
    // tables and leave the search for the difference to the reader.
    QStringList Missing, Extra;
    for (const QString& N : Expected)
        if (!Actual.count(N))
            Missing << N;
    for (const QString& N : Actual)
        if (!Expected.count(N))
            Extra << N;
    EXPECT_TRUE(Missing.isEmpty()) << "missing tables: " << Missing.join(", ").toStdString();
    EXPECT_TRUE(Extra.isEmpty()) << "tables not in the schema: " << Extra.join(", ").toStdString();
}

// Each table has exactly its columns, each with the type of its class in
// this dialect, and the first column as the only primary key.
TEST_P(KLSchemaTest, ColumnsHaveTheTypesOfTheirClass)
{
    for (const ExpectedTable& T : ParseSchema(GetParam().Kind)) {
        const auto It = New->Tables.find(T.Name);
        if (It == New->Tables.end())
            continue;   // reported by HoldsExactlyTheTablesOfTheSchema
        // Names are looked up in lower case, because the list and the database may spell a column
        // differently, as in "HasReporting", and SQL makes no difference. The pointers lead into
        // New->Tables, which the test does not change.
        std::map<QString, const ActualColumn*> Actual;
        for (const ActualColumn& C : It->second.Columns)
            Actual[C.Name.toLower()] = &C;
        // The faults of a table are collected and reported together, so a single run shows
        // everything that is wrong with it.
        QStringList Faults;
        std::set<QString> Seen;
        for (const ExpectedColumn& E : T.Columns) {
            Seen.insert(E.Name.toLower());
            const auto A = Actual.find(E.Name.toLower());
            if (A == Actual.end()) {
                Faults << "missing " + E.Name;
                continue;
            }
            const QString Want = TypeOfClass(GetParam().Kind, E.Class);
            if (A->second->Type != Want)
                Faults << E.Name + " is " + A->second->Type + ", expected " + Want;
            // The first column is recognised by its address, so E has to remain a reference into
            // T.Columns; a copy would match no position. Each column is checked, both for a
            // missing key mark on the first and for an unexpected one on the others.
            const bool Key = &E == &T.Columns.front();
            if (A->second->PrimaryKey != Key)
                Faults << E.Name + (Key ? " is not the primary key" : " is part of the primary key");
        }
        // The opposite direction: whatever the database has beyond the expected names is a fault
        // too. A missing column was noted in the loop above and does not come up here.
        for (const auto& [Name, C] : Actual)
            if (!Seen.count(Name))
                Faults << "column not in the schema: " + C->Name + " " + C->Type;
        EXPECT_TRUE(Faults.isEmpty()) << T.Name.toStdString() << ":\n  " << Faults.join("\n  ").toStdString();
    }
}

TEST_P(KLSchemaTest, ColumnsHaveTheirDefaults)
{
    for (const ExpectedTable& T : ParseSchema(GetParam().Kind)) {
        const auto It = New->Tables.find(T.Name);
        if (It == New->Tables.end())
            continue;
        QStringList Faults;
        for (const ExpectedColumn& E : T.Columns) {
            if (!E.HasDefault)
                continue;
            // A column that is not found leads to no fault in this test, since
            // ColumnsHaveTheTypesOfTheirClass reports it already.
            for (const ActualColumn& A : It->second.Columns) {
                if (A.Name.compare(E.Name, Qt::CaseInsensitive) != 0)
                    continue;
                const QString Got = NormalDefault(A.Default);
                // Both sides go through NormalDefault. The GUID default of documentfolder_nr, for
                // example, comes back from a database in quotes but stands without them in the
                // list.
                if (Got != NormalDefault(E.Default))
                    Faults << E.Name + " default " + (Got.isEmpty() ? "none" : Got) + ", expected " + E.Default;
            }
        }
        EXPECT_TRUE(Faults.isEmpty()) << T.Name.toStdString() << ":\n  " << Faults.join("\n  ").toStdString();
    }
}

// The indexes that a column does have, for the message on a missing one.
QString IndexesOn(const ActualTable& T, const QString& Column)
{
    QStringList Names;
    for (const auto& [Name, Columns] : T.Indexes)
        if (Columns.contains(Column))
            Names << Name;
    // This tells an index that exists under another name from one that was not created at all.
    return Names.isEmpty() ? QString(", no index on the column") : ", the column has " + Names.join(", ");
}

// Every index of the schema on its column, and no other index, except the
// ones MariaDB makes itself for a foreign key.
TEST_P(KLSchemaTest, HoldsExactlyTheIndexesOfTheSchema)
{
    for (const ExpectedTable& T : ParseSchema(GetParam().Kind)) {
        const auto It = New->Tables.find(T.Name);
        if (It == New->Tables.end())
            continue;
        const ActualTable& A = It->second;
        QStringList Faults;
        for (const auto& [Name, Column] : T.Indexes) {
            // Looked up by name first, then compared column by column. "user_nr+tilltime" is split
            // into two names that must be found in this order, so an index with the right columns
            // in the wrong order is a fault.
            const auto I = A.Indexes.find(Name);
            if (I == A.Indexes.end())
                Faults << "missing " + Name + " (" + Column + ")" + IndexesOn(A, Column);
            else if (I->second != Column.split('+'))
                Faults << Name + " is on (" + I->second.join(", ") + "), expected (" + Column + ")";
        }
        for (const auto& [Name, Columns] : A.Indexes) {
            if (T.Indexes.count(Name))
                continue;
            // MariaDB needs an index on the column of a foreign key and creates one if there is
            // none. Such an index is accepted under whatever name it has, but only with exactly
            // one column that is part of a foreign key; anything else extra is still reported.
            if (GetParam().Kind == TestDbKind::MySQL && Columns.size() == 1 && A.ForeignKeyColumns.count(Columns.front()))
                continue;
            Faults << "index not in the schema: " + Name + " (" + Columns.join(", ") + ")";
        }
        EXPECT_TRUE(Faults.isEmpty()) << T.Name.toStdString() << ":\n  " << Faults.join("\n  ").toStdString();
    }
}

// One row per step of the run: the creation (0 -> 2), then each level from
// 3 to 90 that has a step, each starting at the level the one before reached,
// all of them successful on a new database.
TEST_P(KLSchemaTest, PatchlogHoldsOneRowPerStep)
{
    struct Row { int Old, New; bool Ok; QString Errors; };
    std::vector<Row> Rows;
    // Sorting by the new level gives the order of the run, since on a new database a level is
    // reached only once.
    for (QSqlQuery Q = Query(Database(), "select oldpatchlevel, newpatchlevel, successfull, errors, patchlog_nr,"
                                         " date_created, appname from patchlog order by newpatchlevel");
         Q.next();) {
        Rows.push_back({Q.value(0).toInt(), Q.value(1).toInt(), Q.value(2).toInt() == 1, Q.value(3).toString()});
        // A GUID in braces has 38 characters: 32 hexadecimal digits, four hyphens and two braces.
        EXPECT_EQ(Q.value(4).toString().size(), 38) << "patchlog_nr of level " << Rows.back().New;
        EXPECT_FALSE(Q.value(5).isNull()) << "date_created of level " << Rows.back().New;
        EXPECT_FALSE(Q.value(6).toString().isEmpty()) << "appname of level " << Rows.back().New;
    }
    // Has to be fatal, because front() on an empty vector is undefined.
    ASSERT_FALSE(Rows.empty());
    EXPECT_EQ(Rows.front().Old, 0);
    EXPECT_EQ(Rows.front().New, 2);

    // The creation counts as level 2. From 3 to 90 there are 88 levels, nine of which have no
    // step, so 79 steps follow and 80 rows are expected in all.
    std::vector<int> ExpectedLevels = {2};
    for (int L = 3; L <= 90; ++L)
        if (!LevelsWithoutStep.count(L))
            ExpectedLevels.push_back(L);
    std::vector<int> Levels;
    for (const Row& R : Rows)
        Levels.push_back(R.New);
    EXPECT_EQ(Levels, ExpectedLevels);

    // The rows must form a chain without a gap. Level 8 has no row, for example, so the row of
    // level 9 has to start at 7, the level of the row before it.
    int Previous = 0;
    for (const Row& R : Rows) {
        EXPECT_EQ(R.Old, Previous) << "row of level " << R.New;
        EXPECT_TRUE(R.Ok) << "level " << R.New << " failed:\n" << R.Errors.toStdString();
        Previous = R.New;
    }
}

// A table as one text per column (name, type, default, key) and per index,
// in name order: a column moved to the end compares equal.
QStringList Described(const ActualTable& T)
{
    // For a column without a default the text ends in "=" unless it is the key, so one that gained
    // or lost a default differs. Names of columns are put in lower case and defaults go through
    // NormalDefault, which leaves only real differences between two databases of the same dialect.
    QStringList D;
    for (const ActualColumn& C : T.Columns)
        D << C.Name.toLower() + " " + C.Type + " =" + NormalDefault(C.Default) + (C.PrimaryKey ? " key" : "");
    // The columns of an index keep their order inside the text, so sorting the lines does not hide
    // a changed order within an index.
    for (const auto& [Name, Columns] : T.Indexes)
        D << "index " + Name + "(" + Columns.join('+') + ")";
    D.sort();
    return D;
}

// The level set back to 60 as an administrator does, then the structure
// update: every step from 61 on runs on its own result and on the data
// written since. It ends at the program's level with one successful row per
// step and the schema of a new database, and the data stays as it was.
TEST_P(KLSchemaTest, ADatabaseSetBackTo60ComesBackWithItsDataAndTheSchemaOfANewOne)
{
    // The test makes its own clone whatever the case says, so running it for both cases of a
    // dialect would do the same work twice.
    if (GetParam().Clone)
        GTEST_SKIP() << "once per dialect";
    kl::test::PatchEnginePausesOff NoPauses;
    // A database of its own, because the test writes data and changes the level. New stays
    // untouched and serves as the model for the comparison at the end.
    const auto Db = TestDatabase::CloneOf(GetParam().Kind, kl::test::PatchedDatabaseRecipe());
    const auto Conn = Db->Connect();
    // SetPatchlevel and UpdateDatabaseStructure are not given a connection. They depend on this
    // global and on the database type, so both have to describe the clone before the first call.
    MainConnection = Conn.get();
    CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
    // Runs on every way out of the test, also when an ASSERT leaves it early. Reset is declared
    // after Conn and so destroyed before it, which means that MainConnection no longer points to
    // the connection when that is deleted.
    struct TReset {
        ~TReset()
        {
            MainConnection = nullptr;
            CurrentDatabaseType = adtAccess;
        }
    } Reset;

    // Data that the steps from 61 on would overwrite or drop if they ran as
    // on a database that never reached them.
    const QString Client = NewGUIDString(), Contact = NewGUIDString(), Type = NewGUIDString(),
                  Main = NewGUIDString(), Sub = NewGUIDString(), Stamp = NewGUIDString(), Account = NewGUIDString(),
                  Run = NewGUIDString(), Preset = NewGUIDString(), Report = NewGUIDString();
    // The setup inserts no user with this number. The check at the end still expects the row, and
    // expects it inactive.
    const QString Placeholder = NumberedGUID(1);
    // Rows are written before the ones that refer to them: the client before its contact, the main
    // project before its subproject, the sync account before its run. Several values differ from
    // the column's default, such as BillingUnit 15 against 60, active 0 against 1 in projecttypes
    // and state 2 against 0 in times. A step that filled in the default again would therefore be
    // noticed.
    const QStringList Setup = {
        "insert into clients (client_nr, clientname, BillingUnit) values ('" + Client + "', 'Kunde', 15)",
        "insert into contacts (contact_nr, client_nr, name, active) values ('" + Contact + "', '" + Client + "', 'Alt', 0)",
        "insert into projecttypes (projecttype_nr, typename, active) values ('" + Type + "', 'Ruht', 0)",
        "insert into projects (project_nr, parent_project_nr, projectname, subprojectorder) values ('" + Main + "', '"
            + Main + "', 'Haupt', 0)",
        "insert into projects (project_nr, parent_project_nr, projectname, subprojectorder) values ('" + Sub + "', '"
            + Main + "', 'Unter', 0)",
        "insert into times (times_nr, project_nr, user_nr, state) values ('" + Stamp + "', '" + Main + "', '"
            + Placeholder + "', 2)",
        "insert into syncclients (syncclient_nr, user_nr, IsActive) values ('" + Account + "', '" + Placeholder + "', 1)",
        "insert into syncruns (syncrun_nr, syncclient_nr, heartbeat) values ('" + Run + "', '" + Account
            + "', '2026-01-02 03:04:05')",
        "insert into reportpresets (ReportPreset_Nr, presetname) values ('" + Preset + "', 'Monat')",
        "insert into reports (report_nr, reportname) values ('" + Report + "', 'Eigener')",
        "update system set DBLanguageID = 9",
    };
    for (const QString& SQL : Setup)
        ASSERT_TRUE(ExecSQLPlain(SQL, nullptr, {})) << SQL.toStdString();
    // The value is read by its column name, so every statement passed in has to call its count
    // "anzahl".
    const auto CountOf = [&](const QString& SQL) {
        return OpenSQLFieldValue(SQL, QStringLiteral("anzahl"), 0, false).toInt();
    };
    // Counted before the update, because these tables already have content in a new database. A
    // step that fills them a second time or empties them would change the numbers.
    const int Rights = CountOf("select count(*) as anzahl from rights");
    const int Items = CountOf("select count(*) as anzahl from catalogitems");
    // After the set-back the levels from 62 on occur twice in the patch log, once from the first
    // run and once from this one. The numbers of the existing rows are kept so that the new ones
    // can be told apart.
    std::set<QString> Before;
    for (QSqlQuery Q = Query(Conn->Database(), "select patchlog_nr from patchlog"); Q.next();)
        Before.insert(Q.value(0).toString());

    // The set-back writes a row to the patch log itself, from the program's level to 60, which is
    // expected below as the first new row.
    ASSERT_TRUE(SetPatchlevel(60));
    ASSERT_EQ(GetDBPatchLevel(0), 60);
    DialogRecorder Dialogs(6);
    TDZValueProgress Progress;
    EXPECT_TRUE(UpdateDatabaseStructure(&Progress, false));
    EXPECT_EQ(GetDBPatchLevel(0), ProgramPatchLevel);
    // The update has to get through without asking or reporting anything, so each recorded dialog
    // counts as a failure, with its text in the message.
    for (const TTaskDialogRequest& R : Dialogs.Requests)
        ADD_FAILURE() << R.Instruction.toStdString() << ": " << R.Content.toStdString();

    // The row of the set-back, then one successful row per step from 62 on.
    struct Row { int Old, New; bool Ok; QString Errors; };
    std::vector<Row> Rows;
    // The rows of the first run are filtered out here by number, not in the statement. Sorting by
    // the new level puts the row of the set-back, with 60, in front of the steps.
    for (QSqlQuery Q = Query(Conn->Database(), "select patchlog_nr, oldpatchlevel, newpatchlevel, successfull, errors"
                                               " from patchlog order by newpatchlevel");
         Q.next();)
        if (!Before.count(Q.value(0).toString()))
            Rows.push_back({Q.value(1).toInt(), Q.value(2).toInt(), Q.value(3).toInt() == 1, Q.value(4).toString()});
    // Levels 61 and 65 have no step, so the list runs 60, 62, 63, 64, 66 and so on. With the
    // program level at 90 that makes 28 steps and the set-back, 29 rows together.
    std::vector<int> Levels, ExpectedLevels = {60};
    for (int L = 61; L <= ProgramPatchLevel; ++L)
        if (!LevelsWithoutStep.count(L))
            ExpectedLevels.push_back(L);
    for (const Row& R : Rows)
        Levels.push_back(R.New);
    EXPECT_EQ(Levels, ExpectedLevels);
    // The chain starts at the program's level, because the first row leads from there down to 60.
    // The row of level 62 then has to start at 60, and that of 66 at 64.
    int Previous = ProgramPatchLevel;
    for (const Row& R : Rows) {
        EXPECT_EQ(R.Old, Previous) << "row of level " << R.New;
        EXPECT_TRUE(R.Ok) << "level " << R.New << " failed:\n" << R.Errors.toStdString();
        // Stricter than the test of the first run: a step marked as successful must not have left
        // a message either.
        EXPECT_EQ(R.Errors.trimmed(), "") << "level " << R.New;
        Previous = R.New;
    }

    const auto After = ReadSchema(GetParam().Kind, Conn->Database());
    std::set<QString> Names;
    for (const auto& [Name, T] : After)
        Names.insert(Name.toLower());
    std::set<QString> NewNames;
    for (const auto& [Name, T] : New->Tables)
        NewNames.insert(Name.toLower());
    // Compares the names alone, so a table that was lost or added shows up here. The loop below
    // skips a table it does not find.
    EXPECT_EQ(Names, NewNames);
    for (const auto& [Name, T] : New->Tables) {
        const auto It = After.find(Name);
        if (It != After.end()) {
            // Described leaves out the position of a column. A step that drops a column and adds
            // it again moves it to the end of the table, which is allowed here.
            EXPECT_EQ(Described(It->second), Described(T)) << Name.toStdString();
        }
    }

    // Each entry holds the part of a statement after "from", with the number of rows it must find.
    // A count of 1 fails both when the row was lost or changed and when a step wrote it a second
    // time.
    const struct {
        const char* What;
        QString SQL;
        int Count;
    } Kept[] = {
        {"the client's billing unit", "clients where client_nr = '" + Client + "' and BillingUnit = 15", 1},
        {"the inactive contact", "contacts where contact_nr = '" + Contact + "' and active = 0", 1},
        {"the inactive project type", "projecttypes where projecttype_nr = '" + Type + "' and active = 0", 1},
        {"the subproject's order", "projects where project_nr = '" + Sub + "' and subprojectorder = 0", 1},
        {"the stamp's state", "times where times_nr = '" + Stamp + "' and state = 2", 1},
        {"the inactive placeholder user", "users where user_nr = '" + Placeholder + "' and active = 0", 1},
        {"the sync account", "syncclients where syncclient_nr = '" + Account + "'", 1},
        {"the sync run's heartbeat", "syncruns where syncrun_nr = '" + Run + "' and heartbeat is not null", 1},
        {"the report preset", "reportpresets where ReportPreset_Nr = '" + Preset + "'", 1},
        {"the report", "reports where report_nr = '" + Report + "'", 1},
        {"the database's language", "system where DBLanguageID = 9", 1},
        {"the rights", "rights", Rights},
        {"the catalogue", "catalogitems", Items},
    };
    // Not fatal, so one run shows every piece of data that did not survive, each under its
    // description.
    for (const auto& K : Kept)
        EXPECT_EQ(CountOf("select count(*) as anzahl from " + K.SQL), K.Count) << K.What;
}

// Each dialect takes part twice, with the patched template and with a clone of it. SchemaCaseName
// puts both into the test name, so a failure shows which of the databases it concerns.
INSTANTIATE_TEST_SUITE_P(Db, KLSchemaTest,
                         testing::Values(SchemaCase{TestDbKind::SQLite, false}, SchemaCase{TestDbKind::SQLite, true},
                                         SchemaCase{TestDbKind::MySQL, false}, SchemaCase{TestDbKind::MySQL, true}),
                         SchemaCaseName);

} // namespace
