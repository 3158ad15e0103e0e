/*
 * Turns one field list per table into two things: a plain struct with typed members, and an entity
 * class whose base reaches that struct through an untyped pointer and a description. The entity
 * constructor binds the record first; only then are the UUID, the parent list or JSON values
 * applied, because those steps work on the bound record. From there the calls on TKLObject have
 * what the free record routines need, a description plus a record address, and each field is found
 * through its Access function. Parent lists and entities refer to each other by raw pointer, so
 * neither keeps the other alive. A new entity needs a field list, a record, an entity declaration
 * and an entry in the class table.
 */
#pragma once
// The entity model: every record the program exchanges with the web server
// as an object. An entity holds a plain record (`fields`) whose fields mirror
// one table row, and moves it field by field between a dataset row, a JSON
// object, HTTP form parameters and the record itself. All conversions walk a
// static description of the record's fields in declaration order (name,
// kind, attribute, access); no conversion is written per entity.
//
// Wire rules: every text travels in Text64 form; "filecontent" and
// "datainfoext" hold raw bytes (Text64 text in the record and on the wire,
// bytes in the database); "_lastread"/"_lastwrite" live only in the record.

#include "rtl/Currency.h"
#include "rtl/DateUtils.h"

#include <QByteArray>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace kl {

// Only pointers, references and a unique_ptr result use these types here, so a declaration is
// enough. A caller that receives the unique_ptr<TStringList> must include the full type, since
// destroying it needs the destructor.
class TDataSet;
class TStringList;

// ------------------------------------------------------------ field description

// The value kinds of record fields. Unsupported stands for any other kind a
// description might name; every conversion refuses it.
enum class TKLFieldKind { Integer, Int64, Boolean, DateTime, Currency, Extended, Text, AnsiText, Unsupported };

// The attribute of a record field.
class DBFieldValueAttribute {
public:
    // TKLFieldInfo holds an attribute by value even when its HasAttribute is false, so an
    // attribute must be constructible without arguments.
    DBFieldValueAttribute() = default;
    // The three flags are neighbouring bools in the order list, key, read-only, so swapped
    // arguments still compile. Only the name's pointer is kept: the text must live as long as the
    // attribute, as a string literal does.
    DBFieldValueAttribute(const char* aDatabaseFieldname, bool aIsInList, bool aIsPrimaryKey, bool aIsReadOnly)
        : FDatabaseFieldname(aDatabaseFieldname), FIsInList(aIsInList), FIsPrimaryKey(aIsPrimaryKey),
          FIsReadOnly(aIsReadOnly)
    {
    }
    // For fields whose column has the field's own name. A column name must be passed together with
    // all three flags: ("x", true, false) would select this overload, because a pointer converts
    // to bool, and the name would be lost as true.
    DBFieldValueAttribute(bool aIsInList, bool aIsPrimaryKey, bool aIsReadOnly)
        : DBFieldValueAttribute("", aIsInList, aIsPrimaryKey, aIsReadOnly)
    {
    }
    // Empty means that the column is called like the field. The text is not owned.
    const char* FDatabaseFieldname = "";
    // Decides whether ReadListFieldsFromJSON touches the field. A field without it keeps its
    // earlier value when a list row is read.
    bool FIsInList = false;
    // The flag, not the position in the list, marks the key, so the key routines need no rule that
    // the key comes first.
    bool FIsPrimaryKey = false;
    // The field lists below know only the flags K and L, so none of them can ask for a read-only
    // field.
    bool FIsReadOnly = false;
};

// One entry of a record description.
struct TKLFieldInfo {
    // Only the pointer is held, so the text needs static lifetime. It may differ from the C++
    // member: typename_ is described as "typename".
    const char* Name;                 // as declared, e.g. "FromTime"
    // Must match the real type of the member that Access returns. A void pointer carries no type,
    // so with a wrong kind a conversion would read or write the member's memory as something else.
    TKLFieldKind Kind;
    // Separates a field with no attribute from one whose attribute merely has default values;
    // FindDBFieldAttribute answers nullptr for the former.
    bool HasAttribute;
    DBFieldValueAttribute Attribute;
    // Takes a non-const record, so routines that receive a const void* have to cast the const away
    // before the call and must then only read through the result.
    void* (*Access)(void* Record);    // the field inside a record instance
    // Has meaning only for the kind Unsupported. The default lets the entries of all other kinds
    // leave it out.
    int UnsupportedTypeKind = 0;      // the kind's number for the error text
};

// The run-time picture of one record struct. It holds no record data, so one instance serves all
// records of that type, and the record's address is passed separately to each routine.
struct TKLRecordInfo {
    const char* RecordName;
    std::vector<TKLFieldInfo> Fields;  // declaration order
};

// The field's attribute, nullptr when it has none.
const DBFieldValueAttribute* FindDBFieldAttribute(const TKLFieldInfo& Field);
// The column of a field: the attribute's database field name, else the field name.
QString FieldColumnName(const TKLFieldInfo& Field);

// Results of the integer operations.
constexpr int klrOk = 0;
// Kept apart from klrFailed so that a caller can tell a missing row from an operation that went
// wrong.
constexpr int klrNoRow = 1;
// The same number that FromJSONString gives for text that is not a JSON object, so the value is
// part of what callers see and cannot be changed alone.
constexpr int klrFailed = 5;

// Record routines; Record points at a record of the described type.
int ReadRecordFromDataset(TDataSet* ds, const TKLRecordInfo& Info, void* Record);
// Columns are addressed by FieldColumnName, not by member name: the member canceled, for example,
// is written to the column storniert.
int WriteRecordToDataset(TDataSet* ds, const TKLRecordInfo& Info, const void* Record);
// Meant for the full form of a record. A list row may lack the other fields: a note's list fields
// are note_nr, client_nr, project_nr and subject, without text. Such a row belongs to
// ReadListFieldsFromJSON, because a missing member raises when an entity is read from JSON.
int RecordFromJSONText(const QString& Text, const TKLRecordInfo& Info, void* Record);
QString RecordToJSONText(const TKLRecordInfo& Info, const void* Record);
// Only the fields marked as list fields, from a parsed JSON object.
void ReadListFieldsFromJSON(const QJsonObject& Object, const TKLRecordInfo& Info, void* Record);
void RecordToHTTPParameters(const TKLRecordInfo& Info, const void* Record, TStringList& Params);
void RecordFromHTTPParameters(const TKLRecordInfo& Info, void* Record, const TStringList& Params);
// Needs the description because the members have different types. Filling the memory with zero
// bytes instead would corrupt the QString members, which manage their own storage.
void ClearRecord(const TKLRecordInfo& Info, void* Record);
// TKLLoginTokenData flags no field as key, so code that runs over all entity classes must be ready
// for a record without a marked key.
QString GetRecordPrimaryKeyName(const TKLRecordInfo& Info);
// Each field flagged K in the lists below is of kind Text, so the key is already a string in the
// record and needs no number conversion.
QString GetRecordPrimaryKeyValue(const TKLRecordInfo& Info, const void* Record);
// Writes whichever field carries the key flag. For TKLUserStatusData that is user_nr, so setting
// the key of a user status selects the user it belongs to.
void SetRecordPrimaryKeyValue(const TKLRecordInfo& Info, void* Record, const QString& Value);
// TKLSystemData, TKLUserStatusData and TKLLoginTokenData have no lastchange member, so do not
// build a change check on this value for them.
TDateTime GetRecordLastChange(const TKLRecordInfo& Info, const void* Record);

// A field's value as a variant of its kind (QString, int, qint64, bool,
// double for date-times and extended floats, Currency, QByteArray) and back.
QVariant GetRecordFieldValue(const TKLFieldInfo& Field, const void* Record);
// Value should hold the type that GetRecordFieldValue yields for the field's kind. Currency is not
// a built-in QVariant type: it is wrapped with QVariant::fromValue and taken out with
// value<Currency>().
void SetRecordFieldValue(const TKLFieldInfo& Field, void* Record, const QVariant& Value);
// The result points into Info.Fields and so lasts only as long as that vector stays unchanged.
// Keep the pointer only for descriptions that live for the whole run.
const TKLFieldInfo* FindRecordField(const TKLRecordInfo& Info, const QString& Name);

// ------------------------------------------------------------ the object base

class TKLObject;
// A dictionary from UUID text to entity; it does not own the entities.
using TKLObjectList = QMap<QString, TKLObject*>;

// The type-erased side of an entity. It knows its record only as an address, a size and a
// description, which lets one set of conversions serve all record types. The protected constructor
// and the pure GetObjectname mean that objects exist only through derived classes.
class TKLObject {
public:
    // Virtual because entities are handed out and deleted as TKLObject, for example by
    // TKLEntityClassInfo::Make. Without it the strings in the derived record would not be
    // released.
    virtual ~TKLObject();
    // DataFields points into the object itself. A member-wise copy would keep pointing at the
    // record of the source, so edits would land in the wrong object and the pointer would dangle
    // once the source is gone.
    TKLObject(const TKLObject&) = delete;
    TKLObject& operator=(const TKLObject&) = delete;

    // The classes made by KL_DECLARE_ENTITY override only GetObjectname, so they all share the
    // base version of this method and of GetPrimaryKey.
    virtual QString GetUUID() const;
    virtual QString GetPrimaryKey() const;
    // Each class returns a fixed literal, not a name derived from its type: TKLObjectLogin, for
    // instance, answers "login" although its record is TKLLoginTokenData.
    virtual QString GetObjectname() const = 0;
    // Set the UUID before the object enters a list: the list is keyed by UUID and Remove looks up
    // the current one. The entity constructors keep this order, SetUUID first and AttachToParent
    // second. They call it during construction, so an override in a class derived further would
    // not run there.
    virtual void SetUUID(const QString& Value);

    // These short forms are not virtual but forward to the virtual getters, so an override is
    // honoured whichever form the caller uses.
    QString UUID() const { return GetUUID(); }
    QString PrimaryKey() const { return GetPrimaryKey(); }
    QString Objectname() const { return GetObjectname(); }
    // The object keeps no date of its own; the value comes from the bound record and therefore
    // follows each change of the record's lastchange field.
    TDateTime LastChange() const;
    // The usual 36-character form loses its 4 hyphens, 36 - 4 = 32. With braces it is 38
    // characters and loses 6.
    QString UUIDCompressed() const;   // 32 hexadecimal digits
    // A borrowed pointer. The list must outlive its use here, or be taken away with
    // SetParentList(nullptr) before it is destroyed.
    TKLObjectList* ParentList() const { return FParentList; }
    // Only stores the pointer: it neither enters this object into the new list nor takes it out of
    // the old one. Call Remove first when the object moves from one list to another, since Remove
    // works on the list stored here.
    void SetParentList(TKLObjectList* Value) { FParentList = Value; }

    // Takes the entry with this object's UUID out of ParentList.
    void Remove();
    virtual void Clear();
    // HasChanged compares this text with UnmodifiedData, so an override must give the same text
    // for the same record each time. A changing member order or a time of creation in the text
    // would make untouched objects look modified.
    virtual QString ToJSONString() const;
    // 0, or 5 for text that is not a JSON object; a missing member raises.
    virtual int FromJSONString(const QString& sJSON);
    // True when ToJSONString differs from UnmodifiedData (always for an
    // object not created from JSON).
    virtual bool HasChanged() const;
    // The result is a klr code, and success is 0. Compare it with klrOk; used directly as a
    // condition it would read as false on success.
    virtual int ReadFromDataset(TDataSet* ds, TDateTime lastchange, bool CheckLastChange);
    virtual int WriteToDataset(TDataSet* ds, TDateTime lastchange, bool CheckLastChange);

    void ToHTTPParameters(TStringList& slHTTPParams) const;
    // Creates the list itself and passes ownership to the caller, while the overload above works
    // on a list the caller already has.
    std::unique_ptr<TStringList> ToHTTPParameters() const;
    void FromHTTPParameters(const TStringList& slHTTPParams);
    // For a record that is not wrapped in an entity. Description and address must belong together,
    // such as TKLNoteData::Info() with the address of a TKLNoteData; the void pointer prevents any
    // check by the compiler.
    static void ToHTTPParameters(const TKLRecordInfo& ATypeInfo, const void* fields, TStringList& slHTTPParams);
    static void FromHTTPParameters(const TKLRecordInfo& ATypeInfo, void* fields, const TStringList& slHTTPParams);

    // The baseline for HasChanged, kept as JSON text and not as a second record. The comparison
    // therefore sees only what the JSON form carries: a new _lastread value, which stays in the
    // record, does not count as a change.
    QString UnmodifiedData;
    // Shared by all entities of the same record type and not owned. It is null until Bind has run.
    const TKLRecordInfo* DataTypeInfo = nullptr;
    // The address of the derived object's own `fields` member, so it must never be freed and is
    // valid exactly as long as the entity.
    void* DataFields = nullptr;
    // The record's size in bytes, from sizeof in TKLEntity. It includes padding and the handles of
    // strings, not their text, so it says nothing about the length of the JSON form.
    int DataFieldsSize = 0;

protected:
    // Leaves the object without a record. The derived constructor must call Bind before any
    // conversion, which TKLEntity does for all entity classes.
    TKLObject() = default;
    // Info and Fields must describe the same struct, and both must stay valid for the object's
    // lifetime. TKLEntity ensures this by taking all three arguments from its one template
    // parameter.
    void Bind(const TKLRecordInfo* Info, void* Fields, int Size);
    // The steps of Create(Auuid, AParent) and CreateFromJSON after the entity's Create.
    void AttachToParent(TKLObjectList* AParent);
    // Runs after the entity's constructor has finished, so the defaults set there are already in
    // place and the JSON values overwrite them. In the opposite order the defaults would replace
    // loaded data.
    void InitFromJSON(const QString& sJSON);

private:
    // Null while the object belongs to no list. Not owned, just as the list does not own the
    // object.
    TKLObjectList* FParentList = nullptr;
};

// The entity's record bound to the base.
template <class TRecord>
class TKLEntity : public TKLObject {
public:
    // Typed access for code that knows the entity. It is the same memory that DataFields points
    // to, so a value assigned here is seen by the conversions at once, with no step to synchronise
    // them.
    TRecord fields;

protected:
    // Bind is called in the body, not from an initialiser of the base, because `fields` is
    // constructed only after the base class. When the body runs the record is complete, and the
    // constructors of the entity classes can already set defaults in it.
    TKLEntity() { Bind(&TRecord::Info(), &fields, int(sizeof(TRecord))); }
};

// ------------------------------------------------------------ the records
//
// One list per record: F(name, kind, column, flags), in declaration order.
// Kinds: Text, Int, Bool, Date (date-time), Money (currency), Ext (extended
// float). Column "" means the field name. Flags: K key, L list field.

#define KL_FIELDS_CLIENT(F)                                                                            \
    F(client_nr, Text, "", KL) F(clientname, Text, "", L) F(vatid, Text, "", 0) F(info, Text, "", 0)      \
    F(clientreference, Text, "", L) F(clientid, Int, "", L) F(active, Bool, "", L)                        \
    F(relationstate, Int, "", 0) F(relationcomment, Text, "", 0) F(relationstatedate, Date, "", 0)        \
    F(priceperbillingunit, Money, "", 0) F(billingunit, Int, "", 0) F(hasvat, Bool, "", 0)                \
    F(keywords, Text, "", 0) F(userdefined1, Text, "", 0) F(userdefined2, Text, "", 0)                    \
    F(userdefined3, Text, "", 0) F(userdefined4, Text, "", 0) F(userdefined5, Text, "", 0)                \
    F(userdefined6, Text, "", 0) F(userdefined7, Text, "", 0) F(userdefined8, Text, "", 0)                \
    F(userdefined9, Text, "", 0) F(userdefined10, Text, "", 0) F(datecreated, Date, "date_created", 0)    \
    F(creator_nr, Text, "", 0) F(lastchange, Date, "", 0) F(canceled, Date, "storniert", 0)               \
    F(_lastread, Date, "", 0) F(_lastwrite, Date, "", 0)

// state is a text here but a number in the project, timestamp, document and project progress
// records, so code that handles fields by name must look at the kind as well.
#define KL_FIELDS_CONTACT(F)                                                                           \
    F(contact_nr, Text, "", KL) F(client_nr, Text, "", L) F(name, Text, "", L) F(description, Text, "", L) \
    F(contacttype, Int, "", L) F(phone1, Text, "", 0) F(phone2, Text, "", 0) F(fax, Text, "", 0)           \
    F(mobile, Text, "", 0) F(email1, Text, "", 0) F(email2, Text, "", 0) F(address1, Text, "", 0)         \
    F(address2, Text, "", 0) F(zip, Text, "", 0) F(city, Text, "", 0) F(country, Text, "", 0)             \
    F(state, Text, "", 0) F(website, Text, "", 0) F(salutation, Int, "", 0) F(title, Int, "", 0)          \
    F(active, Bool, "", 0) F(imported, Bool, "", 0) F(comment, Text, "", 0) F(textualaddress, Text, "", 0) \
    F(birthday, Date, "", 0) F(datecreated, Date, "date_created", 0) F(creator_nr, Text, "", 0)           \
    F(lastchange, Date, "", 0) F(canceled, Date, "storniert", 0)

// Several members have unrelated column names: description is stored in comment, incharge_nr in
// user_nr and hastimeaccount in timeaccount. SQL written by hand must use the column, while code
// that works on the record uses the member. parent_project_nr holds the key of another record of
// this same type.
#define KL_FIELDS_PROJECT(F)                                                                           \
    F(project_nr, Text, "", KL) F(parent_project_nr, Text, "", L) F(client_nr, Text, "", L)               \
    F(projectname, Text, "", L) F(projecttype_nr, Text, "", L) F(projectnumber, Text, "", L)              \
    F(description, Text, "comment", 0) F(incharge_nr, Text, "user_nr", 0) F(datebegin, Date, "startdate", 0) \
    F(dateend, Date, "enddate", 0) F(datestarted, Date, "", 0) F(datefinished, Date, "", 0)               \
    F(state, Int, "", L) F(priority, Int, "", 0) F(progress, Int, "", L) F(minutesneeded, Int, "", L)     \
    F(minutesestimated, Int, "", L) F(progressmode, Int, "", 0) F(progressquery, Int, "", 0)              \
    F(hastimeaccount, Bool, "timeaccount", 0) F(teamproject, Bool, "", 0) F(accountmode, Int, "", L)      \
    F(roundmode, Int, "", 0) F(fulltimestampmode, Int, "", 0) F(fulltimestampthreshold, Int, "", 0)       \
    F(getpricefrom, Int, "", 0) F(priceperbillingunit, Money, "", 0) F(flatrateprice, Money, "", 0)       \
    F(billingunit, Int, "", 0) F(subprojectorder, Int, "", L) F(submenu, Bool, "", L)                     \
    F(addhistorymode, Int, "", 0) F(addtimestampmode, Int, "", 0) F(addhistorytext, Text, "", 0)          \
    F(addtimestamptext, Text, "", 0) F(blinking, Bool, "", 0) F(noidlepause, Bool, "", 0)                 \
    F(NotifyOnProgress, Bool, "", 0) F(NotifyOnStateChange, Bool, "", 0) F(NotifyOnQuickReport, Bool, "", 0) \
    F(NotifyOnProgressValue, Int, "", 0) F(NotifyOnProgressRecepients, Text, "", 0)                       \
    F(NotifyOnStateChangeRecepients, Text, "", 0) F(NotifyOnQuickReportRecepients, Text, "", 0)           \
    F(NotifyOnProgressText, Text, "", 0) F(NotifyOnQuickReportText, Text, "", 0)                          \
    F(NotifyOnStateChangeText, Text, "", 0) F(archived, Date, "", 0) F(datecreated, Date, "date_created", 0) \
    F(creator_nr, Text, "", 0) F(lastchange, Date, "", 0) F(canceled, Date, "storniert", 0)               \
    F(_lastread, Date, "", 0)

// There is no creation date in this record. TillTimeBeforeRounding is not a list field, so after
// reading list rows only TillTime is filled.
#define KL_FIELDS_TIMESTAMP(F)                                                                         \
    F(times_nr, Text, "", KL) F(itemdate, Date, "", L) F(FromTime, Date, "", L) F(TillTime, Date, "", L)  \
    F(minutesneeded, Int, "", L) F(state, Int, "", L) F(manualentry, Bool, "", L) F(comment, Text, "", L) \
    F(project_nr, Text, "", L) F(user_nr, Text, "", L) F(todo_nr, Text, "", L)                            \
    F(TillTimeBeforeRounding, Date, "", 0) F(fulltimestampmode, Int, "", 0) F(creator_nr, Text, "", 0)    \
    F(lastchange, Date, "", 0) F(LastChangeBy_Nr, Text, "", 0) F(canceled, Date, "storniert", 0)          \
    F(_lastread, Date, "", 0)

// hoursday and hoursdayplan are float columns: carried as extended floats.
#define KL_FIELDS_USER(F)                                                                              \
    F(user_nr, Text, "", KL) F(loginname, Text, "shortcut", L) F(firstname, Text, "", L)                  \
    F(lastname, Text, "", L) F(persnr, Int, "", L) F(email, Text, "", 0) F(costcenter, Text, "", 0)       \
    F(changepwonlogin, Bool, "", 0) F(active, Bool, "", 0) F(isadmin, Bool, "admin", L)                   \
    F(isloggedin, Bool, "", 0) F(securitylevel, Int, "", 0) F(priceperbillingunitinternal, Money, "", 0)  \
    F(priceperbillingunit, Money, "", 0) F(billingunit, Int, "", 0) F(lastlogin, Date, "", 0)             \
    F(lastlogout, Date, "", 0) F(logincomputer, Text, "", 0) F(activeproject_nr, Text, "", L)             \
    F(lastactiveproject_nr, Text, "", 0) F(activetodo_nr, Text, "", 0) F(lastactivetodo_nr, Text, "", 0)  \
    F(sendemailreportsto, Text, "", 0) F(password, Text, "", 0) F(settings, Text, "", 0)                  \
    F(hasreporting, Bool, "", 0) F(hoursday, Ext, "", 0) F(hoursdayplan, Ext, "", 0) F(daysweek, Int, "", 0) \
    F(datecreated, Date, "date_created", 0) F(creator_nr, Text, "", 0) F(lastchange, Date, "", 0)         \
    F(canceled, Date, "storniert", 0) F(_lastread, Date, "", 0)

// The names cross over: the member subject is stored in the column text, and the member text in
// the column comment. A task with subject "Call" and text "Ring back" thus has text = "Call" and
// comment = "Ring back" in its row. Mixing up the two names would put the long text in place of
// the subject.
#define KL_FIELDS_TASK(F)                                                                              \
    F(todo_nr, Text, "", KL) F(project_nr, Text, "", L) F(user_nr, Text, "", L) F(priority, Int, "", L)   \
    F(subject, Text, "text", L) F(todonumber, Int, "", L) F(progress, Int, "", L) F(taskstate, Int, "", L) \
    F(text, Text, "comment", 0) F(datestart, Date, "ToBeDoneFrom", 0) F(datedue, Date, "ToBeDoneTill", 0) \
    F(datedone, Date, "DoneDate", 0) F(dateread, Date, "ReadDate", 0) F(MinutesEstimated, Int, "", 0)     \
    F(MinutesNeeded, Int, "", 0) F(taskstatecomment, Text, "", 0) F(followuptodo_nr, Text, "", 0)         \
    F(todocategory_nr, Text, "", 0) F(datecreated, Date, "date_created", 0) F(creator_nr, Text, "", 0)    \
    F(lastchange, Date, "", 0) F(canceled, Date, "storniert", 0) F(_lastread, Date, "", 0)

// Unlike in a task, subject and text are stored in columns of the same names. text is no list
// field, so a list row leaves the note's body unset.
#define KL_FIELDS_NOTE(F)                                                                              \
    F(note_nr, Text, "", KL) F(client_nr, Text, "", L) F(project_nr, Text, "", L) F(subject, Text, "", L) \
    F(text, Text, "", 0) F(datecreated, Date, "date_created", 0) F(creator_nr, Text, "", 0)               \
    F(lastchange, Date, "", 0) F(canceled, Date, "storniert", 0) F(_lastread, Date, "", 0)

// Here text is a list field, so list rows already bring the whole entry and no second read is
// needed to show it.
#define KL_FIELDS_HISTORY(F)                                                                           \
    F(history_nr, Text, "", KL) F(project_nr, Text, "", L) F(user_nr, Text, "", L) F(text, Text, "", L)   \
    F(itemdate, Date, "", L) F(datecreated, Date, "date_created", 0) F(creator_nr, Text, "", 0)           \
    F(lastchange, Date, "", 0) F(canceled, Date, "storniert", 0) F(_lastread, Date, "", 0)

// Links a user to a project under a key of its own. The minutes, progress and times are not list
// fields; list rows bring the two linked keys only.
#define KL_FIELDS_USERPROJECT(F)                                                                       \
    F(userproject_nr, Text, "", KL) F(project_nr, Text, "", L) F(user_nr, Text, "", L)                    \
    F(MinutesNeeded, Int, "", 0) F(Progress, Int, "", 0) F(TimeActivated, Date, "", 0)                    \
    F(LastStarted, Date, "", 0) F(datecreated, Date, "date_created", 0) F(creator_nr, Text, "", 0)        \
    F(lastchange, Date, "", 0) F(canceled, Date, "storniert", 0) F(_lastread, Date, "", 0)

// Members such as date_due and date_payed have the underscore in the member name itself, so their
// column name stays empty. Only datecreated is mapped, to date_created. vat is an amount of money,
// not a rate.
#define KL_FIELDS_INVOICE(F)                                                                           \
    F(invoice_nr, Text, "", KL) F(invoicename, Text, "", L) F(invoicedate, Date, "", L)                   \
    F(invoicenumber, Text, "", L) F(client_nr, Text, "", L) F(project_nr, Text, "", L)                    \
    F(contact_nr, Text, "", L) F(shipping_contact_nr, Text, "", L) F(total, Money, "", L)                 \
    F(vat, Money, "", L) F(comment, Text, "", L) F(paymentterms, Text, "", 0) F(templatename, Text, "", 0) \
    F(invoicecomment, Text, "", 0) F(hasvat, Bool, "", 0) F(date_due, Date, "", L)                        \
    F(date_printed, Date, "", L) F(date_payed, Date, "", L) F(date_reminder, Date, "", L)                 \
    F(datecreated, Date, "date_created", 0) F(creator_nr, Text, "", 0) F(lastchange, Date, "", 0)         \
    F(canceled, Date, "storniert", 0) F(_lastread, Date, "", 0)

// daterange_minutesneeded is a text here but an integer in the project item, so copying it between
// the two needs a conversion. vat is an amount, while vatpercentage is the rate and is carried as
// a float.
#define KL_FIELDS_INVOICEITEM(F)                                                                       \
    F(invoiceitem_nr, Text, "", KL) F(itemtext, Text, "", L) F(itemdate, Date, "", L)                     \
    F(invoice_nr, Text, "", L) F(itemunit_nr, Text, "", L) F(projectitem_nr, Text, "", L)                 \
    F(catalogitem_nr, Text, "", L) F(quantity, Ext, "", L) F(price, Money, "", L) F(total, Money, "", L)  \
    F(vat, Money, "", L) F(vatpercentage, Ext, "", L) F(orderpos, Int, "", L) F(comment, Text, "", L)     \
    F(daterange_project_nr, Text, "", 0) F(daterange_minutesneeded, Text, "", 0)                          \
    F(daterange_subprojects, Bool, "", 0) F(daterange_hidehours, Bool, "", 0)                             \
    F(daterange_from, Date, "", 0) F(daterange_till, Date, "", 0) F(datecreated, Date, "date_created", 0) \
    F(creator_nr, Text, "", 0) F(lastchange, Date, "", 0) F(canceled, Date, "storniert", 0)

// quantity is a float column: carried as an extended float.
#define KL_FIELDS_PROJECTITEM(F)                                                                       \
    F(projectitem_nr, Text, "", KL) F(projectitemname, Text, "", L) F(itemdate, Date, "", L)              \
    F(project_nr, Text, "", L) F(user_nr, Text, "", L) F(catalogitem_nr, Text, "", L)                     \
    F(itemunit_nr, Text, "", L) F(accountable, Bool, "", L) F(quantity, Ext, "", L)                       \
    F(price_accountable, Money, "", L) F(price_payable, Money, "", L) F(location, Text, "", 0)            \
    F(comment, Text, "", 0) F(daterange_from, Date, "", 0) F(daterange_till, Date, "", 0)                 \
    F(daterange_minutesneeded, Int, "", 0) F(daterange_subprojects, Bool, "", 0)                          \
    F(datecreated, Date, "date_created", 0) F(creator_nr, Text, "", 0) F(lastchange, Date, "", 0)         \
    F(canceled, Date, "storniert", 0)

// price_payable stands before price_accountable, the reverse of the project item. Assign these
// members by name, since code relying on position would exchange the two prices.
#define KL_FIELDS_CATALOGITEM(F)                                                                       \
    F(catalogitem_nr, Text, "", KL) F(itemname, Text, "", L) F(itemnumber, Int, "", L)                    \
    F(itemunit_nr, Text, "", L) F(itemcategory_nr, Text, "", L) F(vatpercentage, Ext, "", L)              \
    F(quantity, Ext, "", L) F(price_payable, Money, "", L) F(price_accountable, Money, "", L)             \
    F(comment, Text, "", L) F(accountable, Bool, "", 0) F(active, Bool, "", 0) F(lastchange, Date, "", 0) \
    F(canceled, Date, "storniert", 0)

// shortcut is both member and column here. In the user record the same column name belongs to the
// member loginname.
#define KL_FIELDS_ITEMUNIT(F)                                                                          \
    F(itemunit_nr, Text, "", KL) F(itemunitname, Text, "", L) F(shortcut, Text, "", L) F(active, Bool, "", L) \
    F(datecreated, Date, "date_created", 0) F(creator_nr, Text, "", 0) F(lastchange, Date, "", 0)         \
    F(canceled, Date, "storniert", 0)

// filecontent is declared as Text but holds Text64 text, so it must be decoded before use as file
// data and its length is not the file's size. It is no list field, which keeps document lists free
// of file contents. filesize is an int, which ends at 2,147,483,647 bytes where int has 32 bits.
#define KL_FIELDS_DOCUMENT(F)                                                                          \
    F(document_nr, Text, "", KL) F(title, Text, "", L) F(filename, Text, "", L) F(filedate, Date, "", L)  \
    F(filesize, Int, "", L) F(documentnumber, Int, "", L) F(documentfolder_nr, Text, "", L)               \
    F(state, Int, "", L) F(securitylevel, Int, "", L) F(documenttype, Int, "type", L)                     \
    F(filecontent, Text, "", 0) F(comment, Text, "", 0) F(version, Text, "", 0) F(keywords, Text, "", 0)  \
    F(parameter, Text, "", 0) F(password, Text, "", 0) F(checkedoutby_nr, Text, "", 0)                    \
    F(checkedoutdate, Date, "", 0) F(projectglobal, Bool, "", 0) F(ShowInTimepanel, Bool, "", 0)          \
    F(datecreated, Date, "date_created", 0) F(creator_nr, Text, "", 0) F(lastchange, Date, "", 0)         \
    F(lastchangeby_nr, Text, "", 0) F(canceled, Date, "storniert", 0) F(_lastread, Date, "", 0)

// The parent's key is spelled parent_document_folder_nr, with one underscore more than
// documentfolder_nr. As no column is given, the database column has that spelling too.
#define KL_FIELDS_DOCUMENTFOLDER(F)                                                                    \
    F(documentfolder_nr, Text, "", KL) F(foldername, Text, "", L) F(parent_document_folder_nr, Text, "", L) \
    F(comment, Text, "", 0) F(datecreated, Date, "date_created", 0) F(creator_nr, Text, "", 0)            \
    F(lastchange, Date, "", 0) F(canceled, Date, "storniert", 0)

// All key members are list fields, so a list row is enough to follow the link from a document to
// its project and client.
#define KL_FIELDS_DOCUMENTPROJECT(F)                                                                   \
    F(documentproject_nr, Text, "", KL) F(document_nr, Text, "", L) F(project_nr, Text, "", L)            \
    F(parent_project_nr, Text, "", L) F(client_nr, Text, "", L) F(datecreated, Date, "date_created", 0)   \
    F(creator_nr, Text, "", 0) F(lastchange, Date, "", 0) F(canceled, Date, "storniert", 0)

#define KL_FIELDS_USERGROUP(F)                                                                         \
    F(usergroup_nr, Text, "", KL) F(groupname, Text, "", L) F(description, Text, "", L)                   \
    F(IsDefault, Bool, "", 0) F(lastchange, Date, "", 0) F(canceled, Date, "storniert", 0)

// A link with its own key: the pair of user and group does not identify the record, so removing a
// membership needs userusergroup_nr.
#define KL_FIELDS_USERUSERGROUP(F)                                                                     \
    F(userusergroup_nr, Text, "", KL) F(user_nr, Text, "", L) F(usergroup_nr, Text, "", L)                \
    F(lastchange, Date, "", 0) F(canceled, Date, "storniert", 0)

// The link between a group and a right; right_nr holds the key of a TKLRightData record.
#define KL_FIELDS_USERGROUPRIGHT(F)                                                                    \
    F(usergroupright_nr, Text, "", KL) F(right_nr, Text, "", L) F(usergroup_nr, Text, "", L)              \
    F(lastchange, Date, "", 0) F(canceled, Date, "storniert", 0)

#define KL_FIELDS_RIGHT(F)                                                                             \
    F(right_nr, Text, "", KL) F(rightname, Text, "", L) F(rightsgroup, Text, "", L)                       \
    F(lastchange, Date, "", 0) F(canceled, Date, "storniert", 0)

// Icon and IsDefault are written with capitals, whereas the project type has a lower-case icon.
// Row dictionaries made by JSONArrayToRowList use lower-case keys for both.
#define KL_FIELDS_WORKGROUP(F)                                                                         \
    F(workgroup_nr, Text, "", KL) F(groupname, Text, "", L) F(description, Text, "", L)                   \
    F(IsDefault, Bool, "", 0) F(Icon, Int, "", 0) F(lastchange, Date, "", 0) F(canceled, Date, "storniert", 0)

#define KL_FIELDS_WORKGROUPUSER(F)                                                                     \
    F(workgroupuser_nr, Text, "", KL) F(user_nr, Text, "", L) F(workgroup_nr, Text, "", L)                \
    F(lastchange, Date, "", 0) F(canceled, Date, "storniert", 0)

#define KL_FIELDS_TEXTPHRASE(F)                                                                        \
    F(textphrase_nr, Text, "", KL) F(shortcut, Text, "", L) F(textphrase, Text, "", L) F(groupid, Int, "", 0) \
    F(active, Bool, "", 0) F(isglobal, Bool, "", 0) F(datecreated, Date, "date_created", 0)               \
    F(creator_nr, Text, "", 0) F(lastchange, Date, "", 0) F(canceled, Date, "storniert", 0)

// active is not a list field here, unlike in the client category, so a list row does not tell
// whether the category is in use.
#define KL_FIELDS_TODOCATEGORY(F)                                                                      \
    F(todocategory_nr, Text, "", KL) F(categoryname, Text, "", L) F(comment, Text, "", L)                 \
    F(color, Int, "", 0) F(active, Bool, "", 0) F(lastchange, Date, "", 0) F(canceled, Date, "storniert", 0)

// "typename" is a C++ keyword: the member is typename_, the field name "typename".
#define KL_FIELDS_PROJECTTYPE(F)                                                                       \
    F(projecttype_nr, Text, "", KL) F(typename_, Text, "", L) F(description, Text, "", L) F(icon, Int, "", 0) \
    F(active, Bool, "", 0) F(datecreated, Date, "date_created", 0) F(creator_nr, Text, "", 0)             \
    F(lastchange, Date, "", 0) F(canceled, Date, "storniert", 0) F(canceledby_nr, Text, "storniertvon_nr", 0)

// The cancellation date is called storniert as a member too. Generic code that looks for a field
// named canceled finds none in this record, although the column is the same as elsewhere.
#define KL_FIELDS_CLIENTSELECTION(F)                                                                   \
    F(clientselection_nr, Text, "", KL) F(selectionname, Text, "", L) F(comment, Text, "", L)             \
    F(selectioncount, Int, "", 0) F(selectionguids, Text, "", 0) F(datecreated, Date, "date_created", 0)  \
    F(creator_nr, Text, "", 0) F(lastchange, Date, "", 0) F(storniert, Date, "", 0)

#define KL_FIELDS_CLIENTCATEGORY(F)                                                                    \
    F(clientcategory_nr, Text, "", KL) F(categoryname, Text, "", L) F(comment, Text, "", L)               \
    F(active, Bool, "", L) F(lastchange, Date, "", 0) F(canceled, Date, "storniert", 0)

// Links a client to a category; both keys are list fields, so list rows describe the link
// completely.
#define KL_FIELDS_CLIENTCLIENTCATEGORY(F)                                                              \
    F(clientclientcategory_nr, Text, "", KL) F(client_nr, Text, "", L) F(clientcategory_nr, Text, "", L)  \
    F(lastchange, Date, "", 0) F(canceled, Date, "storniert", 0)

// parameter is a text column ("8-0;9-30"): carried as text.
#define KL_FIELDS_MESSAGING(F)                                                                         \
    F(messaging_nr, Text, "", KL) F(user_nr, Text, "", L) F(messagetype, Int, "", L) F(command, Int, "", L) \
    F(parameter, Text, "", L) F(notificationobject, Text, "", L) F(notificationobject_nr, Text, "", L)    \
    F(date_done, Date, "", 0) F(date_valid_till, Date, "", 0) F(result, Int, "", 0)                       \
    F(datecreated, Date, "date_created", 0) F(creator_nr, Text, "", 0) F(lastchange, Date, "", 0)         \
    F(canceled, Date, "storniert", 0)

// datecreated is stored in the column itemdate, not in date_created as in the other records that
// have this member.
#define KL_FIELDS_PROJECTPROGRESS(F)                                                                   \
    F(projectprogress_nr, Text, "", KL) F(user_nr, Text, "", L) F(project_nr, Text, "", L)                \
    F(state, Int, "", L) F(progress, Int, "", L) F(datecreated, Date, "itemdate", 0)                      \
    F(lastchange, Date, "", 0) F(canceled, Date, "storniert", 0)

// Only the key is flagged as a list field, so reading this record as a list row fills system_nr
// and nothing else. It has neither lastchange nor canceled.
#define KL_FIELDS_SYSTEM(F)                                                                            \
    F(system_nr, Text, "", KL) F(database_nr, Text, "", 0) F(patchleveldb, Int, "", 0)                    \
    F(patchlevelapplication, Int, "", 0) F(currentusercount, Int, "", 0) F(version, Text, "", 0)          \
    F(databasetype, Int, "", 0) F(databasename, Text, "", 0) F(isdemodb, Bool, "", 0)                     \
    F(dblanguageid, Int, "", 0) F(messagingactive, Bool, "", 0) F(messaginginterval, Int, "", 0)          \
    F(userfields, Text, "", 0) F(invoice_next_number, Int, "", 0) F(timezonebias, Int, "", 0)             \
    F(timezonename, Text, "", 0) F(currentservertime, Date, "", 0) F(RESTAPILevel, Int, "", 0)            \
    F(_lastread, Date, "", 0)

// The key is the user's own key, so there is one status for a user and no separate identifier. The
// two money totals are extended floats and not Currency, so compare them with a tolerance.
#define KL_FIELDS_USERSTATUS(F)                                                                        \
    F(user_nr, Text, "", KL) F(activeproject_nr, Text, "", 0) F(activetimes_nr, Text, "", 0)              \
    F(activetodo_nr, Text, "", 0) F(activeprojectname, Text, "", 0) F(activetodosubject, Text, "", 0)     \
    F(activeprojecticon, Int, "", 0) F(activeprojectaccountmode, Int, "", 0)                              \
    F(activetimestampstart, Date, "", 0) F(activetimestampend, Date, "", 0)                               \
    F(activetimestamptotal, Int, "", 0) F(UserMinutesNeededToday, Int, "", 0)                             \
    F(UserMinutesNeededWeek, Int, "", 0) F(UserMinutesNeededMonth, Int, "", 0)                            \
    F(ProjectMinutesNeededDay, Int, "", 0) F(ProjectMinutesNeededTotal, Int, "", 0)                       \
    F(MainProjectMinutesNeededtotal, Int, "", 0) F(MinutesEstimatedProject, Int, "", 0)                   \
    F(MinutesEstimatedMainProject, Int, "", 0) F(MinutesEstimatedTodo, Int, "", 0)                        \
    F(TotalMoneyActiveProject, Ext, "", 0) F(TotalMoneyActiveMainProject, Ext, "", 0) F(_lastread, Date, "", 0)

// No field is flagged, neither as key nor for lists: ReadListFieldsFromJSON would fill nothing,
// and a search for the key flag finds no field.
#define KL_FIELDS_LOGINTOKEN(F)                                                                        \
    F(logintoken_nr, Text, "", 0) F(database_nr, Text, "", 0) F(user_nr, Text, "", 0) F(ip, Text, "", 0)  \
    F(logindate, Date, "", 0) F(validtill, Date, "", 0)

// Member types of the kinds.
#define KL_CTYPE_Text QString
// The suffix must equal the kind written in the lists, because it is pasted onto the macro name.
// TKLFieldKind also has Int64 and AnsiText, but without such a pair of macros a list cannot
// declare members of these kinds.
#define KL_CTYPE_Int int
#define KL_CTYPE_Bool bool
#define KL_CTYPE_Date TDateTime
#define KL_CTYPE_Money Currency
#define KL_CTYPE_Ext double
#define KL_INIT_Text
// A plain int member without this would hold an indeterminate value in a new record. Text and
// Money expand to nothing because QString and Currency are classes with a default constructor.
#define KL_INIT_Int = 0
#define KL_INIT_Bool = false
#define KL_INIT_Date = 0
#define KL_INIT_Money
#define KL_INIT_Ext = 0

// F(progress, Int, "", L) becomes `int progress = 0;`, and F(subject, Text, "text", L) becomes
// `QString subject;`. Column and flags are dropped here, since they matter to the description and
// not to the struct.
#define KL_DECLARE_MEMBER(name, kind, column, flags) KL_CTYPE_##kind name KL_INIT_##kind;

// The member macro is passed to the list by name, so the struct's member order is the order of the
// list. Info() is only declared: each record needs its own definition, or the program will not
// link.
#define KL_DECLARE_RECORD(Record, List)         \
    struct Record {                             \
        List(KL_DECLARE_MEMBER)                 \
        static const TKLRecordInfo& Info();     \
    };

// Struct name and list are paired by hand, and a wrong pairing still compiles. TKLEntity relies on
// two things from each struct: a default constructor and the static Info().
KL_DECLARE_RECORD(TKLClientData, KL_FIELDS_CLIENT)
KL_DECLARE_RECORD(TKLContactData, KL_FIELDS_CONTACT)
KL_DECLARE_RECORD(TKLProjectData, KL_FIELDS_PROJECT)
KL_DECLARE_RECORD(TKLTimestampData, KL_FIELDS_TIMESTAMP)
KL_DECLARE_RECORD(TKLUserData, KL_FIELDS_USER)
KL_DECLARE_RECORD(TKLTaskData, KL_FIELDS_TASK)
KL_DECLARE_RECORD(TKLNoteData, KL_FIELDS_NOTE)
KL_DECLARE_RECORD(TKLHistoryData, KL_FIELDS_HISTORY)
KL_DECLARE_RECORD(TKLUserprojectData, KL_FIELDS_USERPROJECT)
KL_DECLARE_RECORD(TKLInvoiceData, KL_FIELDS_INVOICE)
KL_DECLARE_RECORD(TKLInvoiceItemData, KL_FIELDS_INVOICEITEM)
KL_DECLARE_RECORD(TKLProjectItemData, KL_FIELDS_PROJECTITEM)
KL_DECLARE_RECORD(TKLCatalogitemData, KL_FIELDS_CATALOGITEM)
KL_DECLARE_RECORD(TKLItemUnitData, KL_FIELDS_ITEMUNIT)
KL_DECLARE_RECORD(TKLDocumentData, KL_FIELDS_DOCUMENT)
KL_DECLARE_RECORD(TKLDocumentFolderData, KL_FIELDS_DOCUMENTFOLDER)
KL_DECLARE_RECORD(TKLDocumentProjectData, KL_FIELDS_DOCUMENTPROJECT)
KL_DECLARE_RECORD(TKLUsergroupData, KL_FIELDS_USERGROUP)
KL_DECLARE_RECORD(TKLUserusergroupData, KL_FIELDS_USERUSERGROUP)
KL_DECLARE_RECORD(TKLUsergroupRightData, KL_FIELDS_USERGROUPRIGHT)
KL_DECLARE_RECORD(TKLRightData, KL_FIELDS_RIGHT)
KL_DECLARE_RECORD(TKLWorkgroupData, KL_FIELDS_WORKGROUP)
KL_DECLARE_RECORD(TKLWorkgroupUserData, KL_FIELDS_WORKGROUPUSER)
KL_DECLARE_RECORD(TKLTextphraseData, KL_FIELDS_TEXTPHRASE)
KL_DECLARE_RECORD(TKLTodoCategoryData, KL_FIELDS_TODOCATEGORY)
KL_DECLARE_RECORD(TKLProjecttypeData, KL_FIELDS_PROJECTTYPE)
KL_DECLARE_RECORD(TKLClientselectionData, KL_FIELDS_CLIENTSELECTION)
KL_DECLARE_RECORD(TKLClientCategoryData, KL_FIELDS_CLIENTCATEGORY)
KL_DECLARE_RECORD(TKLClientClientCategoryData, KL_FIELDS_CLIENTCLIENTCATEGORY)
KL_DECLARE_RECORD(TKLMessagingData, KL_FIELDS_MESSAGING)
KL_DECLARE_RECORD(TKLProjectProgressData, KL_FIELDS_PROJECTPROGRESS)
KL_DECLARE_RECORD(TKLSystemData, KL_FIELDS_SYSTEM)
KL_DECLARE_RECORD(TKLUserStatusData, KL_FIELDS_USERSTATUS)
KL_DECLARE_RECORD(TKLLoginTokenData, KL_FIELDS_LOGINTOKEN)

// ------------------------------------------------------------ the entities
//
// The entity's constructor is its Create (record bound, defaults set); the
// other constructors run it first: Create(Auuid), Create(Auuid, AParent).
// CreateFromJSON fills the record from JSON and keeps that form for HasChanged.

#define KL_DECLARE_ENTITY(Class, Record, Name)                                                 \
    class Class : public TKLEntity<Record> {                                                   \
    public:                                                                                    \
        Class();                                                                               \
        explicit Class(const QString& Auuid) : Class() { SetUUID(Auuid); }                     \
        Class(const QString& Auuid, TKLObjectList* AParent) : Class(Auuid) { AttachToParent(AParent); } \
        static std::unique_ptr<Class> CreateFromJSON(const QString& sJSON)                    \
        {                                                                                      \
            auto O = std::make_unique<Class>();                                                \
            O->InitFromJSON(sJSON);                                                            \
            return O;                                                                          \
        }                                                                                      \
        QString GetObjectname() const override { return QStringLiteral(Name); }                \
    };

KL_DECLARE_ENTITY(TKLObjectClient, TKLClientData, "client")
KL_DECLARE_ENTITY(TKLObjectContact, TKLContactData, "contact")
KL_DECLARE_ENTITY(TKLObjectProject, TKLProjectData, "project")
KL_DECLARE_ENTITY(TKLObjectTimestamp, TKLTimestampData, "timestamp")
KL_DECLARE_ENTITY(TKLObjectUser, TKLUserData, "user")
KL_DECLARE_ENTITY(TKLObjectTask, TKLTaskData, "task")
KL_DECLARE_ENTITY(TKLObjectNote, TKLNoteData, "note")
KL_DECLARE_ENTITY(TKLObjectHistory, TKLHistoryData, "history")
KL_DECLARE_ENTITY(TKLObjectUserProject, TKLUserprojectData, "userproject")
KL_DECLARE_ENTITY(TKLObjectInvoice, TKLInvoiceData, "invoice")
KL_DECLARE_ENTITY(TKLObjectInvoiceitem, TKLInvoiceItemData, "invoiceitem")
KL_DECLARE_ENTITY(TKLObjectProjectItem, TKLProjectItemData, "projectitem")
KL_DECLARE_ENTITY(TKLObjectCatalogitem, TKLCatalogitemData, "catalogitem")
KL_DECLARE_ENTITY(TKLObjectItemunit, TKLItemUnitData, "itemunit")
KL_DECLARE_ENTITY(TKLObjectDocument, TKLDocumentData, "document")
KL_DECLARE_ENTITY(TKLObjectDocumentfolder, TKLDocumentFolderData, "documentfolder")
KL_DECLARE_ENTITY(TKLObjectDocumentProject, TKLDocumentProjectData, "documentproject")
KL_DECLARE_ENTITY(TKLObjectUsergroup, TKLUsergroupData, "usergroup")
KL_DECLARE_ENTITY(TKLObjectUserUsergroup, TKLUserusergroupData, "userusergroup")
KL_DECLARE_ENTITY(TKLObjectUsergroupRight, TKLUsergroupRightData, "usergroupright")
KL_DECLARE_ENTITY(TKLObjectRight, TKLRightData, "right")
KL_DECLARE_ENTITY(TKLObjectWorkgroup, TKLWorkgroupData, "workgroup")
KL_DECLARE_ENTITY(TKLObjectWorkgroupUser, TKLWorkgroupUserData, "workgroupuser")
KL_DECLARE_ENTITY(TKLObjectTextphrase, TKLTextphraseData, "textphrase")
KL_DECLARE_ENTITY(TKLObjectTodoCategory, TKLTodoCategoryData, "todocategory")
KL_DECLARE_ENTITY(TKLObjectProjecttype, TKLProjecttypeData, "projecttype")
KL_DECLARE_ENTITY(TKLObjectClientSelection, TKLClientselectionData, "clientselection")
KL_DECLARE_ENTITY(TKLObjectClientCategory, TKLClientCategoryData, "clientcategory")
KL_DECLARE_ENTITY(TKLObjectClientClientCategory, TKLClientClientCategoryData, "clientclientcategory")
KL_DECLARE_ENTITY(TKLObjectMessaging, TKLMessagingData, "messaging")
KL_DECLARE_ENTITY(TKLObjectProjectProgress, TKLProjectProgressData, "projectprogress")
KL_DECLARE_ENTITY(TKLObjectSystem, TKLSystemData, "system")
KL_DECLARE_ENTITY(TKLObjectUserStatus, TKLUserStatusData, "userstatus")
KL_DECLARE_ENTITY(TKLObjectLogin, TKLLoginTokenData, "login")

// Every entity class once: a new object, its database table ("" for the
// records the web server computes), for tests and generic code.
struct TKLEntityClassInfo {
    // Plain pointers to text, so the entries should be filled with string literals.
    const char* ClassName;
    // Test for the empty string before building a query or opening a table from this name.
    const char* Table;
    // A plain function pointer, so it can hold a function or a lambda without captures. Each call
    // builds a separate entity with its record bound and its defaults set, owned by the caller.
    std::unique_ptr<TKLObject> (*Make)();
};
// The result is a shared list, returned by reference and read-only. KL_DECLARE_ENTITY registers
// nothing by itself, so a new entity class must be entered here too or generic code will pass it
// over.
const std::vector<TKLEntityClassInfo>& KLEntityClasses();

// ------------------------------------------------------------ JSON rows

// One dictionary per array element, from lower-case member name to value:
// numbers as double, every other member as its Text64-decoded text.
using TKLRow = QMap<QString, QVariant>;
// Elements keep the order of the array, but within a row QMap sorts by key, so the member order of
// the JSON text is lost. Look values up in lower case: "FromTime" is found under "fromtime", and
// two names that differ only in case share one entry. Whole numbers arrive as double as well and
// are exact up to 2^53.
std::vector<TKLRow> JSONArrayToRowList(const QJsonValue& Value);
// DataSet, or a new in-memory dataset when none is given (the caller owns
// it then). Number members give float fields, other members memo fields.
// An empty array gives a dataset without fields, not opened.
TDataSet* JSONArrayToDataSet(const QJsonValue& Value, TDataSet* DataSet = nullptr);

} // namespace kl
