// The entity records against the table of what they must hold, the entities
// against the real schema of a new database, and a row of every entity's
// table through the entity, JSON and form parameters back into the table.

#include "core/KLClassesNEW.h"

#include "ado/ADODB.h"
#include "base/dzCrypt.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "support/CoreFixtures.h"
#include "support/TestDatabases.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <map>

using namespace kl;
using kl::test::TestDbKind;

namespace {

// ------------------------------------------------------------ expectations
//
// One line per entity class: "class: field kind[=column] [flags], ...".
// Kinds: T text, I integer, B Boolean, D date-time, C currency, E extended
// float. Flags: K key, L list field. Users' hoursday and hoursdayplan and
// project items' quantity are extended floats (float columns); messaging's
// parameter is text (a text column).
const char* const Fields[] = {
    "TKLObjectClient: client_nr T KL, clientname T L, vatid T, info T, clientreference T L, clientid I L, active B L, relationstate I, relationcomment T, relationstatedate D, priceperbillingunit C, billingunit I, hasvat B, keywords T, userdefined1 T, userdefined2 T, userdefined3 T, userdefined4 T, userdefined5 T, userdefined6 T, userdefined7 T, userdefined8 T, userdefined9 T, userdefined10 T, datecreated D=date_created, creator_nr T, lastchange D, canceled D=storniert, _lastread D, _lastwrite D",
    "TKLObjectContact: contact_nr T KL, client_nr T L, name T L, description T L, contacttype I L, phone1 T, phone2 T, fax T, mobile T, email1 T, email2 T, address1 T, address2 T, zip T, city T, country T, state T, website T, salutation I, title I, active B, imported B, comment T, textualaddress T, birthday D, datecreated D=date_created, creator_nr T, lastchange D, canceled D=storniert",
    "TKLObjectProject: project_nr T KL, parent_project_nr T L, client_nr T L, projectname T L, projecttype_nr T L, projectnumber T L, description T=comment, incharge_nr T=user_nr, datebegin D=startdate, dateend D=enddate, datestarted D, datefinished D, state I L, priority I, progress I L, minutesneeded I L, minutesestimated I L, progressmode I, progressquery I, hastimeaccount B=timeaccount, teamproject B, accountmode I L, roundmode I, fulltimestampmode I, fulltimestampthreshold I, getpricefrom I, priceperbillingunit C, flatrateprice C, billingunit I, subprojectorder I L, submenu B L, addhistorymode I, addtimestampmode I, addhistorytext T, addtimestamptext T, blinking B, noidlepause B, NotifyOnProgress B, NotifyOnStateChange B, NotifyOnQuickReport B, NotifyOnProgressValue I, NotifyOnProgressRecepients T, NotifyOnStateChangeRecepients T, NotifyOnQuickReportRecepients T, NotifyOnProgressText T, NotifyOnQuickReportText T, NotifyOnStateChangeText T, archived D, datecreated D=date_created, creator_nr T, lastchange D, canceled D=storniert, _lastread D",
    "TKLObjectTimestamp: times_nr T KL, itemdate D L, FromTime D L, TillTime D L, minutesneeded I L, state I L, manualentry B L, comment T L, project_nr T L, user_nr T L, todo_nr T L, TillTimeBeforeRounding D, fulltimestampmode I, creator_nr T, lastchange D, LastChangeBy_Nr T, canceled D=storniert, _lastread D",
    "TKLObjectUser: user_nr T KL, loginname T=shortcut L, firstname T L, lastname T L, persnr I L, email T, costcenter T, changepwonlogin B, active B, isadmin B=admin L, isloggedin B, securitylevel I, priceperbillingunitinternal C, priceperbillingunit C, billingunit I, lastlogin D, lastlogout D, logincomputer T, activeproject_nr T L, lastactiveproject_nr T, activetodo_nr T, lastactivetodo_nr T, sendemailreportsto T, password T, settings T, hasreporting B, hoursday E, hoursdayplan E, daysweek I, datecreated D=date_created, creator_nr T, lastchange D, canceled D=storniert, _lastread D",
    "TKLObjectTask: todo_nr T KL, project_nr T L, user_nr T L, priority I L, subject T=text L, todonumber I L, progress I L, taskstate I L, text T=comment, datestart D=ToBeDoneFrom, datedue D=ToBeDoneTill, datedone D=DoneDate, dateread D=ReadDate, MinutesEstimated I, MinutesNeeded I, taskstatecomment T, followuptodo_nr T, todocategory_nr T, datecreated D=date_created, creator_nr T, lastchange D, canceled D=storniert, _lastread D",
    "TKLObjectNote: note_nr T KL, client_nr T L, project_nr T L, subject T L, text T, datecreated D=date_created, creator_nr T, lastchange D, canceled D=storniert, _lastread D",
    "TKLObjectHistory: history_nr T KL, project_nr T L, user_nr T L, text T L, itemdate D L, datecreated D=date_created, creator_nr T, lastchange D, canceled D=storniert, _lastread D",
    "TKLObjectUserProject: userproject_nr T KL, project_nr T L, user_nr T L, MinutesNeeded I, Progress I, TimeActivated D, LastStarted D, datecreated D=date_created, creator_nr T, lastchange D, canceled D=storniert, _lastread D",
    "TKLObjectInvoice: invoice_nr T KL, invoicename T L, invoicedate D L, invoicenumber T L, client_nr T L, project_nr T L, contact_nr T L, shipping_contact_nr T L, total C L, vat C L, comment T L, paymentterms T, templatename T, invoicecomment T, hasvat B, date_due D L, date_printed D L, date_payed D L, date_reminder D L, datecreated D=date_created, creator_nr T, lastchange D, canceled D=storniert, _lastread D",
    "TKLObjectInvoiceitem: invoiceitem_nr T KL, itemtext T L, itemdate D L, invoice_nr T L, itemunit_nr T L, projectitem_nr T L, catalogitem_nr T L, quantity E L, price C L, total C L, vat C L, vatpercentage E L, orderpos I L, comment T L, daterange_project_nr T, daterange_minutesneeded T, daterange_subprojects B, daterange_hidehours B, daterange_from D, daterange_till D, datecreated D=date_created, creator_nr T, lastchange D, canceled D=storniert",
    "TKLObjectProjectItem: projectitem_nr T KL, projectitemname T L, itemdate D L, project_nr T L, user_nr T L, catalogitem_nr T L, itemunit_nr T L, accountable B L, quantity E L, price_accountable C L, price_payable C L, location T, comment T, daterange_from D, daterange_till D, daterange_minutesneeded I, daterange_subprojects B, datecreated D=date_created, creator_nr T, lastchange D, canceled D=storniert",
    "TKLObjectCatalogitem: catalogitem_nr T KL, itemname T L, itemnumber I L, itemunit_nr T L, itemcategory_nr T L, vatpercentage E L, quantity E L, price_payable C L, price_accountable C L, comment T L, accountable B, active B, lastchange D, canceled D=storniert",
    "TKLObjectItemunit: itemunit_nr T KL, itemunitname T L, shortcut T L, active B L, datecreated D=date_created, creator_nr T, lastchange D, canceled D=storniert",
    "TKLObjectDocument: document_nr T KL, title T L, filename T L, filedate D L, filesize I L, documentnumber I L, documentfolder_nr T L, state I L, securitylevel I L, documenttype I=type L, filecontent T, comment T, version T, keywords T, parameter T, password T, checkedoutby_nr T, checkedoutdate D, projectglobal B, ShowInTimepanel B, datecreated D=date_created, creator_nr T, lastchange D, lastchangeby_nr T, canceled D=storniert, _lastread D",
    "TKLObjectDocumentfolder: documentfolder_nr T KL, foldername T L, parent_document_folder_nr T L, comment T, datecreated D=date_created, creator_nr T, lastchange D, canceled D=storniert",
    "TKLObjectDocumentProject: documentproject_nr T KL, document_nr T L, project_nr T L, parent_project_nr T L, client_nr T L, datecreated D=date_created, creator_nr T, lastchange D, canceled D=storniert",
    "TKLObjectUsergroup: usergroup_nr T KL, groupname T L, description T L, IsDefault B, lastchange D, canceled D=storniert",
    "TKLObjectUserUsergroup: userusergroup_nr T KL, user_nr T L, usergroup_nr T L, lastchange D, canceled D=storniert",
    "TKLObjectUsergroupRight: usergroupright_nr T KL, right_nr T L, usergroup_nr T L, lastchange D, canceled D=storniert",
    "TKLObjectRight: right_nr T KL, rightname T L, rightsgroup T L, lastchange D, canceled D=storniert",
    "TKLObjectWorkgroup: workgroup_nr T KL, groupname T L, description T L, IsDefault B, Icon I, lastchange D, canceled D=storniert",
    "TKLObjectWorkgroupUser: workgroupuser_nr T KL, user_nr T L, workgroup_nr T L, lastchange D, canceled D=storniert",
    "TKLObjectTextphrase: textphrase_nr T KL, shortcut T L, textphrase T L, groupid I, active B, isglobal B, datecreated D=date_created, creator_nr T, lastchange D, canceled D=storniert",
    "TKLObjectTodoCategory: todocategory_nr T KL, categoryname T L, comment T L, color I, active B, lastchange D, canceled D=storniert",
    "TKLObjectProjecttype: projecttype_nr T KL, typename T L, description T L, icon I, active B, datecreated D=date_created, creator_nr T, lastchange D, canceled D=storniert, canceledby_nr T=storniertvon_nr",
    "TKLObjectClientSelection: clientselection_nr T KL, selectionname T L, comment T L, selectioncount I, selectionguids T, datecreated D=date_created, creator_nr T, lastchange D, storniert D",
    "TKLObjectClientCategory: clientcategory_nr T KL, categoryname T L, comment T L, active B L, lastchange D, canceled D=storniert",
    "TKLObjectClientClientCategory: clientclientcategory_nr T KL, client_nr T L, clientcategory_nr T L, lastchange D, canceled D=storniert",
    "TKLObjectMessaging: messaging_nr T KL, user_nr T L, messagetype I L, command I L, parameter T L, notificationobject T L, notificationobject_nr T L, date_done D, date_valid_till D, result I, datecreated D=date_created, creator_nr T, lastchange D, canceled D=storniert",
    "TKLObjectProjectProgress: projectprogress_nr T KL, user_nr T L, project_nr T L, state I L, progress I L, datecreated D=itemdate, lastchange D, canceled D=storniert",
    "TKLObjectSystem: system_nr T KL, database_nr T, patchleveldb I, patchlevelapplication I, currentusercount I, version T, databasetype I, databasename T, isdemodb B, dblanguageid I, messagingactive B, messaginginterval I, userfields T, invoice_next_number I, timezonebias I, timezonename T, currentservertime D, RESTAPILevel I, _lastread D",
    "TKLObjectUserStatus: user_nr T KL, activeproject_nr T, activetimes_nr T, activetodo_nr T, activeprojectname T, activetodosubject T, activeprojecticon I, activeprojectaccountmode I, activetimestampstart D, activetimestampend D, activetimestamptotal I, UserMinutesNeededToday I, UserMinutesNeededWeek I, UserMinutesNeededMonth I, ProjectMinutesNeededDay I, ProjectMinutesNeededTotal I, MainProjectMinutesNeededtotal I, MinutesEstimatedProject I, MinutesEstimatedMainProject I, MinutesEstimatedTodo I, TotalMoneyActiveProject E, TotalMoneyActiveMainProject E, _lastread D",
    "TKLObjectLogin: logintoken_nr T, database_nr T, user_nr T, ip T, logindate D, validtill D",
};

// Values a new entity carries; every other field is empty, 0 or false.
const std::map<QString, std::map<QString, QVariant>> Defaults = {
    {"TKLObjectContact", {{"active", true}}},
    {"TKLObjectProject", {{"accountmode", 2}, {"teamproject", true}, {"billingunit", 60},
                          {"subprojectorder", 0}, {"submenu", true}, {"state", 0}}},
    {"TKLObjectTask", {{"priority", 3}}},
    {"TKLObjectInvoiceitem", {{"itemdate", Date()}}},
    {"TKLObjectCatalogitem", {{"active", true}, {"accountable", true}}},
    {"TKLObjectItemunit", {{"active", true}}},
};

// One parsed entry of the Fields table. Key and List stay false when the entry has no flags, and
// Column equals Name unless the entry names another column.
struct ExpectedField {
    QString Name, Kind, Column;
    bool Key = false, List = false;
};

// Splits each line of Fields at the first colon into class and entries, then each entry at its
// blanks into name, kind and flags. The vectors keep the order of the text, which the field test
// compares position by position.
std::map<QString, std::vector<ExpectedField>> ParseFields()
{
    std::map<QString, std::vector<ExpectedField>> Result;
    for (const char* Line : Fields) {
        const QString L = QString::fromLatin1(Line);
        const QString Class = L.section(':', 0, 0);
        // A class listed twice would have its fields appended to the same vector, leaving the map
        // one entry short; the count of 34 in the field test would notice.
        auto& List = Result[Class];
        for (const QString& Item : L.section(':', 1).split(',')) {
            // The entry must be trimmed first: the blank after each comma would otherwise give an
            // empty P[0] and shift the rest by one.
            const QStringList P = Item.trimmed().split(' ');
            ExpectedField F;
            F.Name = P[0];
            F.Kind = P[1].section('=', 0, 0);
            // "canceled D=storniert" gives name canceled, kind D and column storniert, while
            // "vatid T" gives column vatid. Names can cross: a task's subject is in column text,
            // and its text in column comment.
            F.Column = P[1].contains('=') ? P[1].section('=', 1) : F.Name;
            if (P.size() > 2) {
                F.Key = P[2].contains('K');
                F.List = P[2].contains('L');
            }
            List.push_back(F);
        }
    }
    return Result;
}

// Turns a record's kind into the letter used in Fields, so both sides can be compared as text. A
// kind without a letter becomes "?", which no entry uses, and therefore shows up as a fault.
QString KindLetter(TKLFieldKind K)
{
    switch (K) {
    case TKLFieldKind::Text: return "T";
    case TKLFieldKind::Integer: return "I";
    case TKLFieldKind::Boolean: return "B";
    case TKLFieldKind::DateTime: return "D";
    case TKLFieldKind::Currency: return "C";
    case TKLFieldKind::Extended: return "E";
    default: return "?";
    }
}

// Searches by exact class name and returns nullptr when there is none. The pointer leads into the
// list from KLEntityClasses(), so it may be used only while that list lives.
const TKLEntityClassInfo* FindClass(const QString& Name)
{
    for (const TKLEntityClassInfo& C : KLEntityClasses())
        if (Name == QLatin1String(C.ClassName))
            return &C;
    return nullptr;
}

} // namespace

// Makes one object of each class and compares its type information with Fields, then its key and
// starting values. Field differences are gathered per class, so a single run reports them all.
TEST(KLEntityFields, EveryEntityHoldsItsFieldsInOrder)
{
    const auto Expected = ParseFields();
    // The equal counts, together with the search by name below, tie the two lists to each other: a
    // class added to the program but not to Fields fails here.
    ASSERT_EQ(Expected.size(), 34u);
    EXPECT_EQ(KLEntityClasses().size(), 34u);
    for (const auto& [Class, List] : Expected) {
        const TKLEntityClassInfo* C = FindClass(Class);
        ASSERT_TRUE(C) << Class.toStdString();
        const auto O = C->Make();
        const TKLRecordInfo& Info = *O->DataTypeInfo;
        QStringList Faults;
        if (Info.Fields.size() != List.size())
            Faults << QString("%1 fields, expected %2").arg(Info.Fields.size()).arg(List.size());
        // Only the positions both lists have are compared, as the sizes may differ. A field
        // inserted in the middle makes each following position report a fault too, so the first
        // one reported is the place to look.
        for (size_t I = 0; I < std::min(Info.Fields.size(), List.size()); ++I) {
            const TKLFieldInfo& A = Info.Fields[I];
            const ExpectedField& E = List[I];
            // A field may have no attribute at all; it then counts as neither key, list field nor
            // read-only.
            const DBFieldValueAttribute* At = FindDBFieldAttribute(A);
            // For the client key this gives "client_nr T=client_nr KL". The expected text has no
            // place for R, so a field marked read-only is reported as a fault.
            const QString Got = QString("%1 %2=%3 %4%5%6")
                                    .arg(QLatin1String(A.Name), KindLetter(A.Kind), FieldColumnName(A))
                                    .arg(At && At->FIsPrimaryKey ? "K" : "", At && At->FIsInList ? "L" : "",
                                         At && At->FIsReadOnly ? "R" : "");
            const QString Want = QString("%1 %2=%3 %4%5").arg(E.Name, E.Kind, E.Column)
                                     .arg(E.Key ? "K" : "", E.List ? "L" : "");
            if (Got != Want)
                Faults << "field " + QString::number(I) + ": " + Got + ", expected " + Want;
        }
        EXPECT_TRUE(Faults.isEmpty()) << Class.toStdString() << ":\n  " << Faults.join("\n  ").toStdString();

        // The key and the defaults of a new object.
        const auto KeyIt = std::find_if(List.begin(), List.end(), [](const ExpectedField& F) { return F.Key; });
        // TKLObjectLogin has no field with flag K, so its PrimaryKey() must be empty; for the
        // others it is the field name, not the column name.
        EXPECT_EQ(O->PrimaryKey(), KeyIt == List.end() ? QString() : KeyIt->Name) << Class.toStdString();
        const auto D = Defaults.find(Class);
        for (const TKLFieldInfo& F : Info.Fields) {
            const QVariant V = GetRecordFieldValue(F, O->DataFields);
            QVariant Want;
            // Want stays invalid for a field without an entry in Defaults, and that is what
            // selects the test for emptiness below.
            if (D != Defaults.end() && D->second.count(F.Name))
                Want = D->second.at(F.Name);
            // Currency is compared in its own type and text by its length. The remaining kinds are
            // read as numbers, so false, 0 and a date of 0 all count as empty.
            const bool Empty = F.Kind == TKLFieldKind::Currency ? V.value<Currency>() == Currency()
                               : F.Kind == TKLFieldKind::Text ? V.toString().isEmpty()
                                                              : V.toDouble() == 0;
            // The listed defaults are numbers, Booleans or a date, so one numeric comparison
            // serves them all: true is compared as 1, and priority 3 as 3.
            if (Want.isValid())
                EXPECT_EQ(V.toDouble(), Want.toDouble()) << Class.toStdString() << "." << F.Name;
            else
                EXPECT_TRUE(Empty) << Class.toStdString() << "." << F.Name << " is not empty";
        }
    }
}

// ------------------------------------------------------------ against the schema

namespace {

// Fields with no column of their own: the server computes them, or they
// live only in the record.
const QSet<QString> NoColumn = {
    "TKLObjectSystem.patchleveldb", "TKLObjectSystem.patchlevelapplication", "TKLObjectSystem.currentusercount",
    "TKLObjectSystem.version", "TKLObjectSystem.databasetype", "TKLObjectSystem.databasename",
    "TKLObjectSystem.timezonebias", "TKLObjectSystem.timezonename", "TKLObjectSystem.currentservertime",
    "TKLObjectSystem.RESTAPILevel", "TKLObjectMessaging.lastchange", "TKLObjectMessaging.canceled",
};

// Tells whether a column of type T can hold a field of kind K. Bytes marks a text field that
// carries raw bytes, which then needs a blob column and accepts no text column.
bool KindFits(TKLFieldKind K, TFieldType T, bool Bytes)
{
    const bool Int = T == ftInteger || T == ftSmallint || T == ftLargeint || T == ftWord || T == ftAutoInc;
    const bool Float = T == ftFloat || T == ftCurrency || T == ftBCD || T == ftFMTBcd;
    const bool Text = T == ftString || T == ftWideString || T == ftMemo || T == ftWideMemo || T == ftFixedChar;
    switch (K) {
    case TKLFieldKind::Text:
        // Texts in integer columns (rights groups, notification objects) lose nothing.
        return Bytes ? (T == ftBlob) : (Text || Int);
    case TKLFieldKind::Integer: return Int;
    // Databases differ in how they store Booleans, so an integer column fits as well as a Boolean
    // one. The reverse does not hold: an Integer field in a Boolean column is a fault.
    case TKLFieldKind::Boolean: return Int || T == ftBoolean;
    case TKLFieldKind::DateTime: return T == ftDateTime || T == ftDate || T == ftTimeStamp;
    // The two kinds share one answer, so this test does not tell a float column from a currency
    // column; the round trip below compares the actual values.
    case TKLFieldKind::Currency: case TKLFieldKind::Extended: return Float;
    default: return false;
    }
}

// Adds a query helper to the database fixture, whose connection Conn the tests share. Tests on
// this class run once per database kind, which GetParam() tells them.
class KLEntityDbTest : public kl::test::PatchedDatabaseTest {
protected:
    // Returns an opened dataset that the caller owns. Params fill the question marks of SQL in
    // order and have to be added before Open() runs the query. The dataset uses Conn without
    // owning it, so it must not outlive the fixture.
    std::unique_ptr<TADODataSet> Open(const QString& SQL, const QVariantList& Params = {})
    {
        auto DS = std::make_unique<TADODataSet>();
        DS->SetConnection(Conn.get());
        DS->SetCommandText(SQL);
        DS->Parameters().AddValues(Params);
        DS->Open();
        return DS;
    }
};

} // namespace

// Compares each entity's fields with the columns of its real table. Faults are collected per
// table, so a missing column does not hide the ones after it.
TEST_P(KLEntityDbTest, EveryFieldHasAColumnOfItsKind)
{
    for (const TKLEntityClassInfo& C : KLEntityClasses()) {
        // Classes with an empty table name have nothing to compare. The test looks at the first
        // character, so the name must not be a null pointer.
        if (!*C.Table)
            continue;
        const auto O = C.Make();
        // The condition is never true, so the result brings the columns and their types but no
        // rows, whatever the table holds.
        auto DS = Open(QString("select * from %1 where 1 = 0").arg(QLatin1String(C.Table)));
        QStringList Faults;
        for (const TKLFieldInfo& F : O->DataTypeInfo->Fields) {
            const QString Name = QLatin1String(C.ClassName) + "." + QLatin1String(F.Name);
            // NoColumn is keyed by class and field, as in "TKLObjectSystem.version", so a
            // document's version is still checked. The prefix has an underscore: _lastread is
            // skipped, lastchange is not.
            if (NoColumn.contains(Name) || QByteArray(F.Name).startsWith("_last"))
                continue;
            const TField* Col = DS->FindField(FieldColumnName(F));
            if (!Col) {
                Faults << QString("%1: no column %2").arg(QLatin1String(F.Name), FieldColumnName(F));
                continue;
            }
            // The content of a document is a Text field in the record but holds bytes in the
            // table, so it is the one field that must have a blob column.
            const bool Bytes = qstrcmp(F.Name, "filecontent") == 0;
            if (!KindFits(F.Kind, Col->DataType(), Bytes))
                Faults << QString("%1 (%2) in a column of type %3").arg(QLatin1String(F.Name), KindLetter(F.Kind))
                              .arg(int(Col->DataType()));
        }
        EXPECT_TRUE(Faults.isEmpty()) << C.Table << ":\n  " << Faults.join("\n  ").toStdString();
    }
}

namespace {

// A value for the field's column that the round trip must keep; Index
// varies the values between fields.
QVariant SampleValue(const TKLFieldInfo& F, const TField* Col, int Index)
{
    // The name is lowered first so that LastChangeBy_Nr counts too. The result matters only for
    // Text fields, where key-like names get a new GUID.
    const bool Guid = QByteArray(F.Name).toLower().endsWith("_nr");
    switch (F.Kind) {
    case TKLFieldKind::Text: {
        // All 256 byte values, including zero and those above 127, so a step that treats the
        // content as text or stops at a zero byte changes it.
        if (qstrcmp(F.Name, "filecontent") == 0) {
            QByteArray B;
            for (int I = 0; I < 256; ++I)
                B.append(char(I));
            return B;
        }
        if (Guid)
            return NewGUIDString();
        // Text fields over integer columns need digits that the column can store: index 3 gives
        // "43".
        if (Col->DataType() == ftInteger || Col->DataType() == ftSmallint || Col->DataType() == ftLargeint)
            return QString::number(40 + Index);
        // The text mixes umlauts with single and double quotes, the characters that SQL, JSON and
        // form parameters have to escape or encode.
        QString T = QStringLiteral("Grüße aus Köln, O'Brien sagt \"Maß\" %1").arg(Index);
        // Memo columns get 1500 more letters, all outside ASCII, so a length limit or a wrong byte
        // count on the way would cut the value.
        if (Col->DataType() == ftWideMemo || Col->DataType() == ftMemo)
            T += QString(1500, u'ä');
        // A bounded column gets only what fits, or the database could refuse or shorten it. Size
        // 20 leaves "Grüße aus Köln, O'Br"; below 36 characters the index at the end is lost, so
        // such columns share one text.
        if (Col->Size() > 0)
            T = T.left(Col->Size());
        return T;
    }
    case TKLFieldKind::Integer: return 1000 + Index;
    case TKLFieldKind::Boolean: return Index % 2 == 0;
    case TKLFieldKind::DateTime:
        // Every other date stays NULL.
        if (Index % 3 == 1)
            return QVariant();
        // Index 2 gives 04:30:02. Index 20 gives 02:30:20, which does not exist in Central
        // European time on this day, as the clocks go forward from 2 to 3; a detour through local
        // time would move it. Indexes 1, 4, 7 and so on have already returned null above.
        return EncodeDateTime(2026, 3, 29, 2 + Index % 20, 30, Index % 60, 0);
    // The raw value counts ten-thousandths: index 1 gives 12345679, that is 1234.5679. All four
    // decimals are in use, so rounding to cents would show.
    case TKLFieldKind::Currency: return QVariant::fromValue(Currency::FromRaw(12345678 + Index));
    // Both numbers are exact in binary, so they can be compared for equality after the trip
    // without a tolerance.
    case TKLFieldKind::Extended: return Index % 2 ? 7.5 : 0.125;
    default: return QVariant();
    }
}

// Writes one sample value straight into a column without using the entity code, so the starting
// row does not depend on the code under test. The setter follows the field's kind, not the type of
// the variant.
void SetSample(TField* Col, const QVariant& V, TKLFieldKind K)
{
    if (!V.isValid()) {
        Col->Clear();
        return;
    }
    switch (K) {
    case TKLFieldKind::DateTime: Col->SetAsDateTime(V.toDouble()); break;
    case TKLFieldKind::Currency: Col->SetAsCurrency(V.value<Currency>()); break;
    case TKLFieldKind::Extended: Col->SetAsFloat(V.toDouble()); break;
    case TKLFieldKind::Boolean:
        // The setter depends on the column, since Booleans may be stored in integer columns as 1
        // and 0.
        if (Col->DataType() == ftBoolean)
            Col->SetAsBoolean(V.toBool());
        else
            Col->SetAsInteger(V.toBool() ? 1 : 0);
        break;
    case TKLFieldKind::Integer: Col->SetAsInteger(V.toInt()); break;
    default:
        // SampleValue returns a byte array only for filecontent. Passing it through SetAsString
        // would turn the bytes into text and could alter them.
        if (V.metaType().id() == QMetaType::QByteArray)
            Col->SetAsBytes(V.toByteArray());
        else
            Col->SetAsString(V.toString());
    }
}

// Copies the current row into a map of column name to value. It outlives the dataset, and the
// lowered names let two separate reads be matched column by column.
std::map<QString, QVariant> RowValues(const TDataSet& DS)
{
    std::map<QString, QVariant> R;
    for (int I = 0; I < DS.FieldCount(); ++I)
        R[DS.Fields(I)->FieldName().toLower()] = DS.Fields(I)->Value();
    return R;
}

} // namespace

// Writes a sample row by column, reads it into an entity, and passes it through JSON and form
// parameters into two further objects. The row is then deleted, written again from the last object
// and compared with the first reading. A value lost at any stage shows in the final comparison.
TEST_P(KLEntityDbTest, ARowOfEveryTableTravelsThroughEntityJsonAndFormUnchanged)
{
    // The sample keys point at rows that do not exist.
    if (GetParam() == TestDbKind::MySQL)
        Conn->Execute("SET FOREIGN_KEY_CHECKS = 0");
    for (const TKLEntityClassInfo& C : KLEntityClasses()) {
        if (!*C.Table)
            continue;
        SCOPED_TRACE(C.ClassName);
        const QString Table = QLatin1String(C.Table);
        const auto Source = C.Make();
        // The search result is dereferenced at once, so each class with a table needs a primary
        // key that names one of its fields.
        const QString KeyColumn = FieldColumnName(*FindRecordField(*Source->DataTypeInfo, Source->PrimaryKey()));
        // A new key for each table keeps the selects and deletes below to this one row, whatever
        // else the table holds.
        const QString Key = NewGUIDString();
        const QString Select = QString("select * from %1 where %2 = ?").arg(Table, KeyColumn);

        // The row, with a value in every column an entity field maps to.
        {
            // No row has this key yet, so the dataset opens empty and serves only to describe the
            // columns and take the appended row.
            auto DS = Open(Select, {Key});
            DS->Append();
            int Index = 0;
            for (const TKLFieldInfo& F : Source->DataTypeInfo->Fields) {
                // Fields the server computes have no column here and are passed over, as are the
                // _last fields even where a column exists.
                TField* Col = DS->FindField(FieldColumnName(F));
                if (!Col || QByteArray(F.Name).startsWith("_last"))
                    continue;
                // The first field gets the key itself, recognised by its address, so the key has
                // to be the first field of the record. Only the chosen branch is evaluated, so the
                // key uses up no index and the next mapped field starts at 1.
                SetSample(Col, &F == &Source->DataTypeInfo->Fields.front() ? QVariant(Key)
                                                                           : SampleValue(F, Col, ++Index), F.Kind);
            }
            DS->Post();
        }
        std::map<QString, QVariant> Original;
        {
            // The row is read again through a new dataset, so Original holds what the database
            // really stored, including column defaults and any rounding, not what was set.
            auto DS = Open(Select, {Key});
            ASSERT_FALSE(DS->IsEmpty());
            Original = RowValues(*DS);
            ASSERT_EQ(Source->ReadFromDataset(DS.get(), 0, false), 0);
        }
        EXPECT_EQ(Source->UUID(), Key);

        // Entity -> JSON -> entity -> form parameters -> entity.
        const QString Json = Source->ToJSONString();
        // Umlauts in the sample texts and the bytes of filecontent must therefore leave in an
        // escaped or encoded form.
        for (QChar Ch : Json)
            ASSERT_LT(Ch.unicode(), 128) << "the wire JSON is ASCII";
        // Each stage fills a newly made object, so a field that a format leaves out cannot be
        // covered by the value of the stage before.
        const auto FromJson = C.Make();
        ASSERT_EQ(FromJson->FromJSONString(Json), 0);
        TStringList Params;
        FromJson->ToHTTPParameters(Params);
        const auto FromForm = C.Make();
        // A made object starts with its class defaults, such as priority 3 for a task, so it is
        // cleared before the parameters go in.
        FromForm->Clear();
        FromForm->FromHTTPParameters(Params);

        // Into the emptied table.
        Conn->Execute(QString("delete from %1 where %2 = ?").arg(Table, KeyColumn), {Key});
        {
            auto DS = Open(Select, {Key});
            // The old row must really be gone; otherwise the comparison below could find the
            // original values without the entity having written them.
            ASSERT_TRUE(DS->IsEmpty());
            // The object's own LastChange() is handed over because the comparison below covers
            // lastchange like any other column.
            ASSERT_EQ(FromForm->WriteToDataset(DS.get(), FromForm->LastChange(), true), 0);
        }
        auto DS = Open(Select, {Key});
        ASSERT_FALSE(DS->IsEmpty());
        const auto Copy = RowValues(*DS);
        // The loop runs over the columns of the table, not the fields of the entity, so columns
        // without a field must also come out the same in both rows.
        for (const auto& [Name, Value] : Original) {
            // at() throws if the second reading lacks a column, so a missing one cannot pass as
            // null.
            const QVariant& Got = Copy.at(Name);
            // If either side is Currency, both are compared as text, so the same amount passes
            // even when the two variants differ in type.
            if (Value.metaType() == QMetaType::fromType<Currency>() || Got.metaType() == QMetaType::fromType<Currency>())
                EXPECT_EQ(Value.toString(), Got.toString()) << Name.toStdString();
            else
                EXPECT_EQ(Value, Got) << Table.toStdString() << "." << Name.toStdString();
        }
        // Removes the copy as well, so the table ends without the sample row.
        Conn->Execute(QString("delete from %1 where %2 = ?").arg(Table, KeyColumn), {Key});
    }
}

// Tests declared with TEST_P run only for parameters that are instantiated; without this line
// neither database test above would run.
KL_INSTANTIATE_DB_TESTS(KLEntityDbTest);
