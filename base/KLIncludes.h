/*
 * Gives the trees and the code around them one set of plain data types. The records are public
 * fields with start values and no logic of their own: nothing here checks a field or keeps two
 * fields in step, so the code that fills a record is responsible for both. Except in
 * TCatalogItemRec, a node-type field says which kind of row the record stands for. Some
 * enumeration values serve as table indexes or bit positions, so reordering members changes more
 * than names. TTimestampRec alone brings its own allocation functions.
 */
#pragma once
// The enumerations and node records shared by the list trees, the project
// manager, the dialogs and the reports. A node record is the data a tree keeps
// behind one of its nodes, filled from a database row; `node` is the handle of
// that tree node in its item model.
//
// The enumerations of the product routines that the records use (priority,
// document type and state, project state, rounding mode) are declared here
// too, because this folder cannot include the product headers above it; the
// product headers include this one.

#include "base/dzWindowFuncs.h" // TColor
#include "rtl/Currency.h"
#include "rtl/DateUtils.h" // TDateTime
#include "rtl/Graphics.h"  // TFontStyles
#include "rtl/KeyString.h"
#include "rtl/RecordPool.h"
#include "rtl/SharedString.h"

#include <QPersistentModelIndex>
#include <QString>
#include <QtGlobal>

namespace kl {

// The handle of a tree node: the persistent index of its row in the tree's model.
using TKLTreeNode = QPersistentModelIndex;

// ----------------------------------------------- enumerations of the product routines

enum TKLPriority { klpriASAP, klpriHighest, klpriHigh, klpriNormal, klpriLower, klpriLowest };
using TKLPriorities = unsigned; // bit (1 << TKLPriority) per member

// A scoped enumeration: its members need the TDocumentType:: prefix and do not turn into an int
// without a cast. The unscoped ones around it put their members straight into the namespace, so
// those names must not repeat there.
enum class TDocumentType { dtDatabase, dtDatabaseReadOnly, dtLink, dtDatabaseTemplate, dtText };
enum TDocumentState { dsNone, dsCheckedIn, dsCheckedOut };

// Column projects.state.
enum TProjectState { psRunning, psPaused, psCancled, psFinished, psInactive, psAccounted };
// The state filter of the project views.
enum TFilterProjectState {
    // The values are one higher than those of TProjectState because fpsAll takes 0: psRunning is 0
    // and fpsRunning 1, psAccounted is 5 and fpsAccounted 6. Casting one type to the other
    // therefore picks the wrong state, and fpsArchived has no counterpart at all.
    fpsAll, fpsRunning, fpsPaused, fpsCancled, fpsFinished, fpsInactive, fpsAccounted, fpsArchived
};

enum TKLRoundMinutesMode {
    // The values are positions, not minutes: rmm5min is 2 and rmm60min is 7, so code that rounds
    // has to translate them.
    rmmOff, rmmBillingPeriod, rmm5min, rmm10min, rmm15min, rmm30min, rmm45min, rmm60min
};

// ------------------------------------------------------------- shared enumerations

enum TdzKLTreeTodoTaskState {
    // The order is no scale of progress: kltdstCurrentlyRunning (7) follows kltdstDone (6), so a
    // test for values from kltdstDone upwards would take in running tasks as well.
    kltdstNotStarted, kltdstChecking, kltdstInProgress, kltdstPaused, kltdstWaiting,
    kltdstDeclined, kltdstDone, kltdstCurrentlyRunning
};
enum TKLProjectRefreshMode { prmNone, prmUser, prmAllUsers };
enum TKLAutoCommentPos { acpNone, acpStart, acpStop };
enum TKLExportmode { exCSV, exXML, exExcel, exClipboard };
enum TKLRoundTimestampMode { rtsmNone, rtsmTimestamp };
enum TProjectHistorieMode {
    // These are alternatives, not bits to be combined: hmTextOnStart | hmTextOnStop is 4 | 5,
    // which gives 5 and so just hmTextOnStop.
    hmNone, hmDialogOnStart, hmDialogOnStop, hmDialogOnStartStop, hmTextOnStart, hmTextOnStop, hmUser
};
enum class TProgressMode { pmNone, pmChangeProject, pmShutdown };
enum TKLTimeStampState { kltssAccountNormal, kltssDontAccount, kltssIsAccounted };
enum TKLGetPriceFromMode { gpmProject, gpmMainProject, gpmUser };
enum TKLAccountMode { klamNone, klamInternalOnly, klamInternalAndExternal };
// ctMisc has to stay the last member, because ContactTypeCount is ctMisc + 1, here 7. The order is
// also that of the caption sources in the .cpp file, so a new member needs its caption at the same
// position there.
enum TKLContactType { ctMain, ctInvoice, ctShipping, ctCEO, ctContact, ctFrontdesk, ctMisc };

enum TKLTodoNodeType {
    nttdTodo, nttdUser, nttdProjekt, nttdDate, nttdPriority, nttdTaskstate, nttdCategory
};
enum TKLHistoryNodeType { nthHistory, nthUser, nthProjekt, nthDate };
enum TKLTimestampNodeType {
    nttsTimestamp, nttsUser, nttsClient, nttsProjekt, nttsTeilprojekt, nttsDate, nttsTimestampTotal
};
enum TKLDocumentNodeType { ntdDocumentFolder, ntdDocument };
enum TProjectNodeType {
    // Shared by six record types, each of which starts with a kind of its own, such as ntClient in
    // TClientRec or ntInvoice in TInvoiceRec. Code that puts a record behind another kind of row,
    // for example a sum, has to set the field itself.
    ntProjekt, ntTeilprojekt, ntTodo, ntUser, ntDocument, ntDocuments, ntDocumentDummy, ntClient,
    ntProjektDummy, ntProjectItem, ntInvoice, ntInvoiceItem, ntInvoiceItemSum, ntProjectItemSum,
    ntInvoiceItemSumTotal, ntClientNote, ntProjectTotal
};
enum TKLContactNodeType {
    ntcClient, ntcContactType, ntcName, ntcAddress, ntcPhone, ntcFax, ntcEmail, ntcWeb, ntcInfo,
    ntcItem, ntcBirthday
};
enum TKLUserNodeType { ntuUser, ntuWorkgroup, ntuUsergroup };

enum TdzKLTreeOption {
    // Each value is a bit position in TdzKLTreeOptions. The 14 members use bits 0 to 13 of 32; a
    // member inserted in the middle would shift the bits of those after it.
    klopCreateHeaderPopupmenu, klopCreatePopupmenu, klopCreateToolbar, klopUseContextPopupmenu,
    klOpActionDisabledNew, klOpActionDisabledEdit, klOpActionDisabledDelete, klOpActionDisabledPrint,
    klOpCheckboxSupport, klOpActionDisabledCollapse, klOpDisableRefreshWithF5, klOpHotSupport,
    klOpActionDisabledExport, klOpAlternatingColors
};
// A set of tree options: bit (1 << TdzKLTreeOption) per member.
using TdzKLTreeOptions = quint32;
// The 1 is made unsigned before the shift, so that even bit 31 would be well defined.
// klopCreateToolbar has the value 2 and yields 4; several options are joined with |.
constexpr TdzKLTreeOptions TreeOptionBit(TdzKLTreeOption Option) { return TdzKLTreeOptions(1) << Option; }

// -------------------------------------------------------------------- node records
// Fields ending in _nr hold GUID keys as text.

struct TProjectRec {
    QString guid_nr;
    QString nodetext;
    // Qt keeps a persistent index on its row while rows are inserted, moved or sorted, and makes
    // it invalid when the row is removed. It is invalid as well until a row is assigned, so check
    // isValid before use.
    TKLTreeNode node;
    QString nodecomment;
    int nodeimageindex = 0;
    TColor nodecolor = clNone;
    TFontStyles nodefontstyle = 0;
    TProjectNodeType Nodetype = ntProjekt;
    bool noParent = false;
    QString project_nr;
    QString parent_project_nr;
    QString client_nr;
    QString clientname;
    QString parentname;
    QString projectname;
    QString projectnumber;
    TKLAccountMode accountmode = klamNone;
    TProjectState state = psRunning;
    int progress = 0;
    int minutesneeded = 0;
    int minutesestimated = 0;
    // Date fields start at 0 and have no flag beside them, so 0 is all that tells a date not yet
    // filled in from a real one.
    TDateTime StartDate = 0;
    TDateTime EndDate = 0;
    Currency PricePerBillingUnit;
    Currency FlatratePrice;
    bool Timeaccount = false;
    QString description;
    QString user_nr;
    QString username;
    QString userproject_nr;
    int minutesneededuser = 0;
    QString username_incharge;
    QString incharge_nr;
};

// relationstate is a bare int; no enumeration in this header names its values. Active starts as
// false, so a record whose row does not fill it counts as inactive.
struct TClientRec {
    TKLTreeNode node;
    QString nodecomment;
    int nodeimageindex = 0;
    TColor nodecolor = clNone;
    TFontStyles nodefontstyle = 0;
    TProjectNodeType Nodetype = ntClient;
    QString client_nr;
    QString clientname;
    int clientid = 0;
    int relationstate = 0;
    QString relationcomment;
    TDateTime relationstatedate = 0;
    bool Active = false;
    QString groupby;
};

struct TTodoRec {
    TKLTreeNode node;
    QString nodecomment;
    int nodeimageindex = 0;
    TKLTodoNodeType Nodetype = nttdTodo;
    QString groupby;
    QString groupbycategory;
    QString groupbytext;
    int duecount = 0;
    int totalcount = 0;
    QString todo_nr;
    QString subject;
    QString text;
    TDateTime date_created = 0;
    TDateTime startdate = 0;
    TDateTime duedate = 0;
    TDateTime donedate = 0;
    TDateTime Readdate = 0;
    // Set on purpose to a value other than 0: klpriNormal is 3, while a zeroed field would read as
    // klpriASAP.
    TKLPriority priority = klpriNormal;
    QString project_nr;
    QString parent_project_nr;
    QString client_nr;
    QString creatorname;
    QString creator_nr;
    QString username;
    QString user_nr;
    TColor color = clNone;
    TColor categorycolor = clNone;
    TdzKLTreeTodoTaskState TaskState = kltdstNotStarted;
    QString TaskStateComment;
    int Progress = 0;
    int todonumber = 0;
    QString todocategory_nr;
    QString categoryname;
    QString activetodo_nr;
    int minutesestimated = 0;
    QString followuptodo_nr;
    QString clientname;
    QString projectname;
    QString mainprojectname;
    QString fullprojectname;
    QString projectnumber;
};

// The texts that many entries of a list share (project, user, client,
// group) are TSharedStrings; the members are ordered so that none is padded.
struct TTimestampRec {
    TKLTreeNode node;
    QString nodecomment;
    TKeyString times_nr;
    TSharedString groupby;
    TSharedString groupbytext;
    TSharedString groupbyuser;
    TSharedString user_nr;
    TSharedString username;
    TSharedString LastChangeBy_Nr;
    TSharedString project_nr;
    TSharedString parent_project_nr;
    TSharedString client_nr;
    TSharedString projectname;
    TSharedString mainprojectname;
    TSharedString clientname;
    TSharedString projectnumber;
    TDateTime LastChange = 0;
    TDateTime storniert = 0;
    TDateTime FromTime = 0;
    TDateTime TillTime = 0;
    TDateTime itemdate = 0;
    TDateTime TillTimeBeforeRounding = 0;
    Currency PricePerBillingUnitExtern;
    Currency PricePerBillingUnitIntern;
    Currency PriceIntern;
    Currency PriceExtern;
    Currency Flatrateprice;
    // From here on come the narrower members: the int and enumeration fields, then the two bools.
    // Put a new member into the group of its size; a bool between two members aligned to eight
    // bytes would open a gap of seven bytes in each record.
    int nodeimageindex = 0;
    TKLTimestampNodeType nodetype = nttsTimestamp;
    int MinutesNeeded = 0;
    TKLRoundMinutesMode fulltimestampmode = rmmOff;
    TKLTimeStampState state = kltssAccountNormal;
    TKLGetPriceFromMode GetPriceFrom = gpmProject;
    TKLAccountMode Accountmode = klamNone;
    int BillingUnit = 0;
    int BillingUnitIntern = 0;
    bool nachtrag = false;
    bool Marker = false;
    // A long list holds them by the hundred thousand: from a pool of their own.
    static void* operator new(std::size_t Size) { return PooledNew<TTimestampRec>(Size); }
    // Receives the size of the deleted type, which has to match what operator new was asked for.
    // The struct has no virtual destructor, so never delete a derived object through a
    // TTimestampRec pointer. The pair serves single objects created with new; arrays and records
    // held by value bypass it. As it hides the global placement form, placement new on this type
    // must be written ::new.
    static void operator delete(void* P, std::size_t Size) noexcept { PooledDelete<TTimestampRec>(P, Size); }
};

// Field spelling differs between the records: nodeImageIndex here, nodeimageindex elsewhere, and
// nodetype beside Nodetype. Code written as a template over several records cannot rely on one
// spelling.
struct THistoryRec {
    TKLTreeNode node;
    TKLHistoryNodeType nodetype = nthHistory;
    QString groupby;
    int nodeImageIndex = 0;
    QString Text;
    QString Project_Nr;
    QString User_Nr;
    QString History_Nr;
    QString Projectname;
    QString clientname;
    QString Username;
    TDateTime itemdate = 0;
};

struct TDocumentRec {
    TKLTreeNode node;
    QString nodecomment;
    int nodeimageindex = 0;
    TColor nodecolor = clNone;
    TFontStyles nodefontstyle = 0;
    // The default is the second member, value 1; a folder row has to set ntdDocumentFolder
    // explicitly.
    TKLDocumentNodeType Nodetype = ntdDocument;
    QString documentfolder_nr;
    QString documentfoldername;
    QString creator_nr;
    QString creatorname;
    QString LastChangeBy_Nr;
    TDateTime LastChange = 0;
    QString document_nr;
    QString client_Nr;
    QString project_nr;
    QString title;
    QString filename;
    TDateTime filedate = 0;
    TDateTime date_created = 0;
    // 64 bits wide, since an int would end at 2147483647 bytes, just under 2 GB.
    qint64 filesize = 0;
    QString version;
    QString keywords;
    QString password;
    // The state and the CheckedOut fields below are independent members; code that changes the one
    // has to update the others with it.
    TDocumentState documentstate = dsNone;
    TDocumentType documenttype = TDocumentType::dtDatabase;
    int documentnumber = 0;
    TDateTime CheckedOutDate = 0;
    QString CheckedOutBy_Nr;
    QString CheckedOutBy;
    QString Description;
    QString Parameter;
    int Securitylevel = 0;
    bool ProjectGlobal = false;
    bool ShowInTimepanel = false;
    QString documentproject_nr;
    bool FileExists = false;
    QString clientname;
    QString projectname;
    QString mainprojectname;
    QString fullprojectname;
};

struct TUserRec {
    TKLTreeNode node;
    QString nodecomment;
    TKLUserNodeType nodetype = ntuUser;
    QString groupby;
    QString user_nr;
    QString username;
    QString firstname;
    QString lastname;
    QString email;
    QString kostenstelle;
    bool admin = false;
    int persnr = 0;
    TDateTime LastLogin = 0;
    int SecurityLevel = 0;
    // Hours as fractions, whereas the project, to-do and time records count whole minutes: 7.5
    // here corresponds to 450 there.
    double HoursPerDay = 0;
    double PlannedHoursPerDay = 0;
    double DaysPerWeek = 0;
    bool Active = false;
    bool IsLoggedIn = false;
};

struct TContactRec {
    TKLTreeNode node;
    QString nodetext;
    QString nodetext2;
    QString nodecomment;
    int nodeimageindex = 0;
    TColor nodecolor = clNone;
    TFontStyles nodefontstyle = 0;
    TKLContactNodeType Nodetype = ntcClient;
    QString contact_nr;
    QString client_Nr;
    QString Name;
    QString description;
    QString info;
    QString phone1;
    QString phone2;
    QString fax;
    QString mobile;
    QString email1;
    QString email2;
    QString address1;
    QString address2;
    QString zip;
    QString country;
    QString city;
    QString state;
    QString website;
    QString textualaddress;
    QString salutation;
    QString title;
    // Starts at 0, the empty entry of SalutationTexts. Only 0 to 4 are valid indexes of that
    // table, so check a number from elsewhere before using it as one.
    int iSalutation = 0;
    bool Active = false;
    TDateTime itemdate = 0;
    // Usable directly as an index of ContactTypeNames; the default ctMain is 0, whose source
    // caption is "Firmenanschrift".
    TKLContactType contacttype = ctMain;
    TDateTime birthday = 0;
};

struct TNoteRec {
    TKLTreeNode node;
    QString nodecomment;
    int nodeimageindex = 0;
    TColor nodecolor = clNone;
    TFontStyles nodefontstyle = 0;
    TProjectNodeType Nodetype = ntClientNote;
    QString note_nr;
    QString subject;
    QString text;
    TDateTime itemdate = 0;
    QString creatorname;
    QString creator_nr;
};

struct TInvoiceRec {
    TKLTreeNode node;
    QString nodetext;
    QString nodecomment;
    int nodeimageindex = 0;
    TColor nodecolor = clNone;
    TFontStyles nodefontstyle = 0;
    TProjectNodeType Nodetype = ntInvoice;
    QString invoice_nr;
    TDateTime invoicedate = 0;
    QString invoicenumber;
    QString invoicename;
    QString invoicecomment;
    Currency total;
    Currency vat;
    TDateTime date_printed = 0;
    TDateTime date_payed = 0;
    TDateTime date_due = 0;
    QString clientname;
    QString client_nr;
    QString project_nr;
    QString parent_project_nr;
    QString projectname;
    QString projectnumber;
};

// Refers to other records by key: invoice_nr to the invoice, projectitem_nr to a project item,
// catalogitem_nr to a catalogue item. As these are texts and not pointers, the records can be
// freed in any order. total, vat and price are stored separately; changing quantity or
// vatpercentage recalculates nothing.
struct TInvoiceItemRec {
    TKLTreeNode node;
    QString guid_nr;
    QString nodetext;
    QString nodecomment;
    int nodeimageindex = 0;
    TColor nodecolor = clNone;
    TFontStyles nodefontstyle = 0;
    TProjectNodeType Nodetype = ntInvoiceItem;
    bool nodedeleted = false;
    QString invoice_nr;
    QString invoiceitem_nr;
    TDateTime itemdate = 0;
    int orderpos = 0;
    Currency total;
    Currency vat;
    Currency price;
    double quantity = 0;
    double vatpercentage = 0;
    QString unitname;
    QString itemunit_nr;
    QString projectitem_nr;
    QString catalogitem_nr;
    int daterange_minutesneeded = 0;
    TDateTime daterange_from = 0;
    TDateTime daterange_till = 0;
    QString daterange_project_nr;
    bool daterange_hidehours = false;
};

struct TProjectItemRec {
    TKLTreeNode node;
    QString nodetext;
    QString nodecomment;
    int nodeimageindex = 0;
    TColor nodecolor = clNone;
    TFontStyles nodefontstyle = 0;
    TProjectNodeType Nodetype = ntProjectItem;
    QString ProjectItem_Nr;
    TDateTime itemdate = 0;
    QString project_nr;
    QString parent_project_nr;
    QString projectname;
    QString projectitemname;
    double quantity = 0;
    Currency PricePayable;
    Currency PriceAccountable;
    bool accountable = false;
    QString itemunit;
    QString username;
    QString user_nr;
    QString catalogitem_nr;
    QString itemunit_nr;
    bool accounted = false;
    TDateTime date_accounted = 0;
    int daterange_minutesneeded = 0;
    TDateTime daterange_from = 0;
    TDateTime daterange_till = 0;
    QString daterange_project_nr;
};

// The only node record here without a node-type field, so code that handles mixed rows cannot ask
// it for its kind.
struct TCatalogItemRec {
    TKLTreeNode node;
    QString guid_nr;
    QString nodetext;
    QString nodecomment;
    int nodeimageindex = 0;
    TColor nodecolor = clNone;
    TFontStyles nodefontstyle = 0;
    Currency PricePayable;
    Currency PriceAccountable;
    bool accountable = false;
    bool active = false;
    QString itemunit;
    double quantity = 0;
    int itemnumber = 0;
};

// ------------------------------------------------------------------- text tables

constexpr int ContactTypeCount = ctMisc + 1;
// The four salutations in the .cpp file plus the empty entry 0. A new salutation needs this number
// raised and its source text appended; inserting it earlier would change the meaning of numbers
// already stored.
constexpr int SalutationCount = 5;

// One caption per TKLContactType member, in order.
extern QString ContactTypeNames[ContactTypeCount];
// Indexed by the stored salutation number of a contact; index 0 is empty.
extern QString SalutationTexts[SalutationCount];

// Fills the two tables in the current interface language. Runs once when the
// program starts; call it again after the language has been chosen.
void LoadContactTexts();

} // namespace kl
