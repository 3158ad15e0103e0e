// The in-memory dataset: cursor, editing, Locate, field conversions.
#include "ado/DB.h"
#include "ado/DBValues.h"
#include "rtl/DateUtils.h"
#include "rtl/Variants.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace kl;

namespace {

// Three rows: (1, "Müller", 1.5), (2, "meier", NULL), (3, "Schmidt", 2.25).
class MemDataSet : public testing::Test {
protected:
    // The three field definitions must come before the first AppendRecord, because a dataset that
    // is already open refuses further ones. No test of this fixture calls Open; appending the
    // first row is enough to open it.
    void SetUp() override
    {
        Ds.AddFieldDef("id", ftInteger);
        Ds.AddFieldDef("name", ftWideString, 40);
        Ds.AddFieldDef("factor", ftFloat);
        Ds.AppendRecord({1, "Müller", 1.5});
        Ds.AppendRecord({2, "meier", QVariant()});
        Ds.AppendRecord({3, "Schmidt", 2.25});
        // AppendRecord leaves the cursor on the new row, so First brings it back. The tests rely
        // on starting at RecNo 1 with Bof set.
        Ds.First();
    }
    // Collects the ids in row order by walking the whole dataset. The walk moves the cursor and
    // leaves it on the last row with Eof set, so a test that needs another row must position again
    // afterwards.
    QList<int> Ids()
    {
        QList<int> r;
        for (Ds.First(); !Ds.Eof(); Ds.Next())
            r << Ds.FieldByName("id")->AsInteger();
        return r;
    }
    TDataSet Ds;
};

TEST_F(MemDataSet, WalksForwardAndBackwardWithDelphiFlags)
{
    EXPECT_EQ(Ds.RecordCount(), 3);
    EXPECT_TRUE(Ds.Bof());
    EXPECT_FALSE(Ds.Eof());
    EXPECT_EQ(Ds.RecNo(), 1);
    EXPECT_EQ(Ids(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(Ds.RecNo(), 3);   // Next past the end stays on the last row

    Ds.Last();
    EXPECT_TRUE(Ds.Eof());      // as Delphi's Last
    // The field was defined as "id"; finding it as "ID" shows that the lookup by name ignores
    // case.
    EXPECT_EQ(Ds.FieldByName("ID")->AsInteger(), 3);
    QList<int> back;
    // Bof becomes true only when Prior fails to get before the first row, not on reaching it. Row
    // 1 is therefore still read, and the loop collects 3, 2, 1.
    while (!Ds.Bof()) {
        back << Ds.Fields(0)->AsInteger();
        Ds.Prior();
    }
    EXPECT_EQ(back, (QList<int>{3, 2, 1}));

    // RecNo counts from 1, so this is the row with the NULL factor. The typed getters turn NULL
    // into 0.0 or an empty string; only IsNull and Value can tell it from a stored zero.
    Ds.SetRecNo(2);
    EXPECT_EQ(Ds.FieldByName("name")->AsString(), "meier");
    EXPECT_TRUE(Ds.FieldByName("factor")->IsNull());
    EXPECT_TRUE(VarIsNull(Ds.FieldByName("factor")->Value()));
    EXPECT_EQ(Ds.FieldByName("factor")->AsFloat(), 0.0);
    EXPECT_EQ(Ds.FieldByName("factor")->AsString(), "");
}

TEST_F(MemDataSet, LocateByOneOrSeveralFieldsWithOptions)
{
    // A recNo of 0 means that no row may match. Options of 0 ask for the whole value with exact
    // case.
    struct Case { const char* fields; QVariantList values; TLocateOptions options; int recNo; };
    // The cases come in pairs that differ in one point. "Sch" is a prefix of "Schmidt" but fails
    // without loPartialKey, while "sch" finds row 3 once both options are set. For "id; name" the
    // id 3 exists, but its name is not Müller, so all listed fields must match in the same row;
    // the blank after the semicolon is tolerated, since an unknown field name would throw.
    const Case cases[] = {
        {"name", {"meier"}, 0, 2},
        {"name", {"MEIER"}, 0, 0},
        {"name", {"MÜLLER"}, loCaseInsensitive, 1},
        {"name", {"Sch"}, 0, 0},
        {"name", {"sch"}, loPartialKey | loCaseInsensitive, 3},
        {"id;name", {3, "Schmidt"}, 0, 3},
        {"id; name", {3, "Müller"}, 0, 0},
        {"factor", {QVariant()}, 0, 2},          // NULL finds NULL
        {"factor", {"2.25"}, 0, 3},              // converted to the field's type
        {"id", {"x"}, 0, 0},                     // not convertible: no match, no error
    };
    for (const Case& c : cases) {
        // Each case starts from row 1. Without this, the check further down that a failed Locate
        // leaves RecNo at 1 would depend on where the previous case ended.
        Ds.First();
        const bool found = Ds.Locate(c.fields, c.values, c.options);
        EXPECT_EQ(found, c.recNo != 0) << c.fields << " " << c.values.value(0).toString().toStdString();
        if (c.recNo) {
            EXPECT_EQ(Ds.RecNo(), c.recNo) << c.fields;
        } else {
            EXPECT_EQ(Ds.RecNo(), 1) << "a failed Locate leaves the cursor";
        }
    }
    // A wrong field name, or fewer values than fields, is an error of the caller and throws. A
    // value that cannot be converted, such as "x" for the id above, merely finds nothing.
    EXPECT_THROW(Ds.Locate("nosuch", {1}), EDatabaseError);
    EXPECT_THROW(Ds.Locate("id;name", {1}), EDatabaseError);
}

TEST_F(MemDataSet, EditAppendInsertPostCancelDelete)
{
    // Cancel must bring back the stored text of row 2 and leave the cursor there, so the same row
    // can be edited again right away.
    Ds.SetRecNo(2);
    Ds.Edit();
    Ds.FieldByName("name")->SetAsString("Meier-Lüdenscheidt");
    EXPECT_EQ(Ds.State(), dsEdit);
    Ds.Cancel();
    EXPECT_EQ(Ds.FieldByName("name")->AsString(), "meier");

    Ds.Edit();
    Ds.FieldByName("factor")->SetAsFloat(0.5);
    Ds.Post();
    EXPECT_EQ(Ds.State(), dsBrowse);
    EXPECT_EQ(Ds.FieldByName("factor")->AsFloat(), 0.5);

    // With the cursor on id 1, Insert puts the new row in front of it, and after Post the new row
    // is number 1.
    Ds.First();
    Ds.Insert();   // before the current row
    Ds.FieldByName("id")->SetAsInteger(0);
    Ds.Post();
    EXPECT_EQ(Ds.RecNo(), 1);
    // The insert made four rows, so the appended one is number 5 wherever the cursor stood before.
    Ds.Append();
    Ds.FieldByName("id")->SetAsInteger(4);
    Ds.Post();
    EXPECT_EQ(Ds.RecNo(), 5);
    EXPECT_EQ(Ids(), (QList<int>{0, 1, 2, 3, 4}));

    // Deleting the last row leaves Eof set, so a "while not Eof" loop ends.
    Ds.Last();
    Ds.Delete();
    EXPECT_TRUE(Ds.Eof());
    // With the last row gone, the cursor falls back to the row before it, id 3, while Eof is set
    // all the same.
    EXPECT_EQ(Ds.FieldByName("id")->AsInteger(), 3);
    // Deleting any other row keeps the position: the following row moves up, so after id 0 is
    // removed the cursor stands on id 1.
    Ds.First();
    Ds.Delete();
    EXPECT_EQ(Ds.FieldByName("id")->AsInteger(), 1);
    EXPECT_EQ(Ids(), (QList<int>{1, 2, 3}));

    // An Append left by moving on is posted when changed, dropped when not.
    Ds.Append();
    // The changed field is what makes First post this row. The second Append below sets nothing
    // and vanishes, so exactly one row, id 9, is added.
    Ds.FieldByName("id")->SetAsInteger(9);
    Ds.First();
    Ds.Append();
    Ds.First();
    EXPECT_EQ(Ids(), (QList<int>{1, 2, 3, 9}));
}

TEST_F(MemDataSet, WrongUseGivesDatabaseErrors)
{
    EXPECT_THROW(Ds.Post(), EDatabaseError);                            // browsing
    EXPECT_THROW(Ds.FieldByName("id")->SetAsInteger(5), EDatabaseError); // not editing
    EXPECT_THROW(Ds.FieldByName("nosuch"), EDatabaseError);
    // FindField answers nullptr for an unknown name where FieldByName throws, so it is the one to
    // use when a field may be absent.
    EXPECT_EQ(Ds.FindField("nosuch"), nullptr);
    EXPECT_THROW(Ds.AddFieldDef("more", ftInteger), EDatabaseError);   // open
    // Caught by hand instead of with EXPECT_THROW because the message is inspected too: it must
    // name the field that was asked for.
    try {
        Ds.FieldByName("Nachname");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains("Nachname"));
    }
    // After Close, reading and moving throw, but RecordCount still answers, with 0.
    Ds.Close();
    EXPECT_THROW(Ds.Fields(0)->AsInteger(), EDatabaseError);
    EXPECT_THROW(Ds.Next(), EDatabaseError);
    EXPECT_EQ(Ds.RecordCount(), 0);

    // No row is appended here, so Open has to be called explicitly. With no rows Bof and Eof hold
    // together; Edit and Delete need a current row and throw, whereas reading a field gives NULL.
    TDataSet empty;
    empty.AddFieldDef("id", ftInteger);
    empty.Open();
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty.Eof() && empty.Bof());
    EXPECT_THROW(empty.Edit(), EDatabaseError);
    EXPECT_THROW(empty.Delete(), EDatabaseError);
    EXPECT_TRUE(empty.Fields(0)->IsNull());   // reading an empty dataset is NULL
    // Two values for a single field are refused rather than cut to fit.
    EXPECT_THROW(empty.AppendRecord({1, 2}), EDatabaseError);
}

TEST_F(MemDataSet, HooksRunAroundPostAndOpen)
{
    // Records the order in which the hooks run. The lambdas hold it by reference, so it has to
    // outlive the posts below.
    QStringList calls;
    // The name is noted before it is checked, so a refused Post leaves its "before:" entry too.
    // The exception leaves through Post to the caller and keeps AfterPost from running.
    Ds.BeforePost = [&](TDataSet* d) {
        calls << "before:" + d->FieldByName("name")->AsString();
        if (d->FieldByName("name")->AsString().isEmpty())
            throw EDatabaseError("Name fehlt");
    };
    Ds.AfterPost = [&](TDataSet*) { calls << "after"; };
    Ds.Edit();
    Ds.FieldByName("name")->SetAsString("");
    EXPECT_THROW(Ds.Post(), EDatabaseError);
    EXPECT_EQ(Ds.State(), dsEdit);   // a refused Post keeps the edit
    Ds.FieldByName("name")->SetAsString("Neu");
    Ds.Post();
    // Three entries for two posts: the refused one gives "before:" with the empty name and no
    // "after", the accepted one gives both.
    EXPECT_EQ(calls, (QStringList{"before:", "before:Neu", "after"}));
}

TEST(MemDataSetFields, ConvertByFieldTypeWithGermanFormats)
{
    TDataSet ds;
    ds.AddFieldDef("i", ftInteger);
    ds.AddFieldDef("f", ftFloat);
    ds.AddFieldDef("b", ftBoolean);
    ds.AddFieldDef("d", ftDateTime);
    ds.AddFieldDef("m", ftCurrency);
    ds.AddFieldDef("s", ftWideString, 10);
    ds.AddFieldDef("blob", ftBlob);
    const TDateTime when = EncodeDateTime(2012, 1, 2, 13, 5, 9, 0);
    // Several values are given in another type than their field has: the text "42" for the
    // integer, 1 for the boolean, 12 for the text. Each is converted when it is stored, which the
    // type checks below confirm.
    ds.AppendRecord({"42", 1.5, 1, DateTimeToQDateTime(when), QVariant::fromValue(Currency::FromDouble(12.34)),
                     12, QByteArray("\x00\x01", 2)});
    // The field pointers are fetched once and read whatever the current row or its edit buffer
    // holds, so they stay usable through the Edit further down.
    TField* i = ds.FieldByName("i");
    TField* f = ds.FieldByName("f");
    TField* b = ds.FieldByName("b");
    TField* d = ds.FieldByName("d");
    TField* m = ds.FieldByName("m");
    TField* s = ds.FieldByName("s");
    EXPECT_EQ(i->Value().metaType().id(), QMetaType::Int);
    EXPECT_EQ(i->AsInteger(), 42);
    EXPECT_EQ(f->AsString(), "1,5");
    // The integer reading rounds: 1.5 gives 2, where cutting off would give 1.
    EXPECT_EQ(f->AsInteger(), 2);
    EXPECT_TRUE(b->AsBoolean());
    EXPECT_EQ(b->AsString(), "True");
    EXPECT_EQ(VarType(b->Value()), varBoolean);
    // Compared with a few units of rounding allowed, because the value went through QDateTime and
    // back.
    EXPECT_DOUBLE_EQ(d->AsDateTime(), when);
    EXPECT_EQ(d->AsString(), "02.01.2012 13:05:09");
    EXPECT_EQ(VarType(d->Value()), varDate);
    EXPECT_EQ(m->AsCurrency(), Currency::FromDouble(12.34));
    EXPECT_EQ(m->AsString(), "12,34");
    EXPECT_EQ(VarType(m->Value()), varCurrency);
    EXPECT_EQ(s->AsString(), "12");
    EXPECT_EQ(ds.FieldByName("blob")->AsBytes(), QByteArray("\x00\x01", 2));

    // The setters below need the edit state; while browsing they throw.
    ds.Edit();
    f->SetAsString("2,75");
    EXPECT_EQ(f->AsFloat(), 2.75);
    d->SetAsString("03.02.2013 08:00:00");
    EXPECT_DOUBLE_EQ(d->AsDateTime(), EncodeDateTime(2013, 2, 3, 8, 0, 0, 0));
    // Besides the German form, a date field takes the SQL form with the year first.
    d->SetAsString("2013-02-03 09:30:00");
    EXPECT_DOUBLE_EQ(d->AsDateTime(), EncodeDateTime(2013, 2, 3, 9, 30, 0, 0));
    b->SetAsString("False");
    EXPECT_FALSE(b->AsBoolean());
    i->SetAsString("");
    EXPECT_TRUE(i->IsNull());   // empty text clears a non-text field
    s->SetAsString("");
    EXPECT_FALSE(s->IsNull());  // but stays an empty text in a text field
    // Currency counts in ten-thousandths, so 1,005 becomes 10050 exactly, with no rounding to
    // cents.
    m->SetAsString("1,005");
    EXPECT_EQ(m->AsCurrency().Raw(), 10050);
    EXPECT_THROW(i->SetAsString("zwölf"), EConvertError);
    // 2 to the power of 40 does not fit into a 32-bit integer. It must raise an error, not store
    // the lower bits, which would be 0.
    EXPECT_THROW(i->SetValue(qlonglong(1) << 40), EConvertError);
    EXPECT_THROW(d->SetAsString("gestern"), EConvertError);
    i->SetValue(VarNull());
    EXPECT_TRUE(i->IsNull());
    s->SetAsInteger(7);
    EXPECT_EQ(s->AsString(), "7");
    // The failed conversions above did not end the edit; otherwise Post would throw here.
    ds.Post();
}

// The stored cells read without a QVariant give what the QVariant gives;
// while a row is edited the edit buffer counts, not the stored bytes.
TEST(MemDataSetFields, StoredTextsAndNumbersReadStraightWhileBrowsing)
{
    TDataSet ds;
    ds.AddFieldDef("s", ftWideString, 20);
    ds.AddFieldDef("i", ftInteger);
    ds.AddFieldDef("d", ftDateTime);
    ds.AddFieldDef("m", ftCurrency);
    const TDateTime when = EncodeDateTime(2026, 6, 10, 8, 30, 0, 0);
    ds.AppendRecord({"Grüße", 7, DateTimeToQDateTime(when), QVariant::fromValue(Currency::FromRaw(123456))});
    // The second row puts an empty text next to three NULLs, so the two can be told apart below.
    ds.AppendRecord({"", QVariant(), QVariant(), QVariant()});
    ds.First();
    TField* s = ds.FieldByName("s");
    TField* i = ds.FieldByName("i");
    TField* d = ds.FieldByName("d");
    TField* m = ds.FieldByName("m");
    // A view owns no bytes. It has to be fetched again with AsUtf8 after each move, edit or
    // cancel, as is done below.
    QByteArrayView bytes;
    ASSERT_TRUE(s->AsUtf8(bytes));
    EXPECT_EQ(QString::fromUtf8(bytes), "Grüße");
    EXPECT_EQ(s->AsString(), "Grüße");
    EXPECT_FALSE(i->AsUtf8(bytes)) << "not a text field";
    EXPECT_EQ(i->AsFloat(), 7.0);
    // A date is a count of days as a floating-point number, so the integer 7 reads as day 7.
    EXPECT_EQ(i->AsDateTime(), 7.0);
    EXPECT_EQ(d->AsFloat(), when);
    EXPECT_EQ(d->AsDateTime(), when);
    EXPECT_EQ(m->AsCurrency().Raw(), 123456);
    EXPECT_EQ(m->AsFloat(), 12.3456);

    ds.Next();
    ASSERT_TRUE(s->AsUtf8(bytes));
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_FALSE(s->AsString().isNull()) << "an empty text is no NULL";
    // For NULL cells the direct reading gives the zero of the type, just as the other getters do.
    EXPECT_EQ(i->AsFloat(), 0.0);
    EXPECT_EQ(d->AsDateTime(), 0.0);
    EXPECT_EQ(m->AsCurrency(), Currency());

    ds.First();
    ds.Edit();
    s->SetAsString("neu");
    i->SetAsInteger(9);
    m->SetAsCurrency(Currency::FromRaw(5));
    // False tells the caller to use AsString, which reads the edit buffer. The stored bytes still
    // say "Grüße" until Post.
    EXPECT_FALSE(s->AsUtf8(bytes)) << "the stored bytes are not the edited value";
    EXPECT_EQ(s->AsString(), "neu");
    EXPECT_EQ(i->AsFloat(), 9.0);
    EXPECT_EQ(m->AsCurrency().Raw(), 5);
    ds.Cancel();
    ASSERT_TRUE(s->AsUtf8(bytes));
    EXPECT_EQ(QString::fromUtf8(bytes), "Grüße");
    EXPECT_EQ(i->AsFloat(), 7.0);
    ds.Close();
    EXPECT_THROW(s->AsUtf8(bytes), EDatabaseError);
}

TEST(SqlDateTimeText, ParsesTheFormsDatabasesWrite)
{
    struct Case { const char* text; bool ok; TDateTime value; };
    // For refused texts the value is not looked at. Before day 0 the fraction counts away from
    // zero: 1899-12-29 is day -1 and 06:00 is a quarter, which gives -1.25 and not -0.75. The year
    // 2000 has a 29 February, 1900 has none, being divisible by 100 but not by 400. A fraction of
    // ".5" means 500 milliseconds, not 5.
    const Case cases[] = {
        {"2012-01-02 13:05:09", true, EncodeDateTime(2012, 1, 2, 13, 5, 9, 0)},
        {"2012-01-02T13:05:09", true, EncodeDateTime(2012, 1, 2, 13, 5, 9, 0)},
        {"2012-01-02T13:05:09.045Z", true, EncodeDateTime(2012, 1, 2, 13, 5, 9, 45)},
        {"2012-01-02 13:05:09.5", true, EncodeDateTime(2012, 1, 2, 13, 5, 9, 500)},
        {"2012-01-02 13:05", true, EncodeDateTime(2012, 1, 2, 13, 5, 0, 0)},
        {"2012-01-02", true, EncodeDate(2012, 1, 2)},
        {"13:05:09", true, EncodeTime(13, 5, 9, 0)},
        {"1899-12-29 06:00:00", true, -1.25},   // Delphi's encoding before day 0
        {"2012-02-30 00:00:00", false, 0},
        {"2012-01-02 24:00:00", false, 0},
        {"02.01.2012", false, 0},
        {"2012-01-02 13:05:09 x", false, 0},
        {"", false, 0},
        // The common form of 19 characters, read at once from UTF-8.
        {"2000-02-29 23:59:59", true, EncodeDateTime(2000, 2, 29, 23, 59, 59, 0)},
        {"0001-01-01 00:00:00", true, EncodeDate(1, 1, 1)},
        {"1899-12-29 18:00:00", true, -1.75},
        {"1900-02-29 00:00:00", false, 0},
        {"2012-13-02 00:00:00", false, 0},
        {"2012-01-00 00:00:00", false, 0},
        {"0000-01-02 00:00:00", false, 0},
        {"2012-01-02 13:60:00", false, 0},
        {"2012-01-02 13:05:60", false, 0},
        {"2012-01-02x13:05:09", false, 0},
        {"2012-01-02 1a:05:09", false, 0},
        {"2012/01/02 13:05:09", false, 0},
    };
    for (const Case& c : cases) {
        TDateTime v = 0;
        EXPECT_EQ(dbvalues::ParseSqlDateTime(QString::fromLatin1(c.text), v), c.ok) << c.text;
        if (c.ok) {
            // The tolerance of 1e-9 days is about 0.09 milliseconds, so an error of a single
            // millisecond would still show.
            EXPECT_NEAR(v, c.value, 1e-9) << c.text;
        }
        // The UTF-8 reading gives the very same value.
        TDateTime u = 0;
        EXPECT_EQ(dbvalues::ParseSqlDateTime(QByteArrayView(c.text), u), c.ok) << c.text;
        if (c.ok) {
            // Compared exactly, since both overloads have to end in the same double whichever way
            // they read the text.
            EXPECT_EQ(u, v) << c.text;
        }
    }
    // Milliseconds are cut off: 9.999 seconds stays 09 and does not become 10.
    EXPECT_EQ(dbvalues::FormatSqlDateTime(EncodeDateTime(2012, 1, 2, 13, 5, 9, 999)), "2012-01-02 13:05:09");
    EXPECT_EQ(dbvalues::FormatSqlDateTime(-1.25), "1899-12-29 06:00:00");
}

TEST(SqlDecimalText, IsExactCurrency)
{
    struct Case { const char* text; bool ok; qint64 raw; };
    // Raw values are ten-thousandths. "0.00005" is half a unit and rounds to 1, "1.23454" is
    // 12345.4 units and rounds to 12345. The decimal sign is the point, so "1,5" is refused, and a
    // sign without digits is no number.
    const Case cases[] = {
        {"12.3456", true, 123456}, {"-0.5", true, -5000}, {"7", true, 70000},
        {"0.00005", true, 1}, {"1.23454", true, 12345}, {"", false, 0}, {"1,5", false, 0}, {"-", false, 0},
    };
    for (const Case& c : cases) {
        Currency v;
        EXPECT_EQ(dbvalues::ParseDecimal(QString::fromLatin1(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v.Raw(), c.raw) << c.text;
        }
    }
    EXPECT_EQ(dbvalues::FormatDecimal(Currency::FromRaw(-123456)), "-12.3456");
    // Five units need leading zeros after the point; without them the result would read 0.5.
    EXPECT_EQ(dbvalues::FormatDecimal(Currency::FromRaw(5)), "0.0005");
}

// Enough rows that the rows and their texts outgrow the small blocks; each
// value type keeps its form, "" stays apart from NULL.
TEST(MemDataSetRows, ManyRowsKeepEveryValueThroughInsertAndDelete)
{
    TDataSet ds;
    ds.AddFieldDef("id", ftInteger);
    ds.AddFieldDef("big", ftLargeint);
    ds.AddFieldDef("text", ftWideString, 60);
    ds.AddFieldDef("when", ftDateTime);
    ds.AddFieldDef("flag", ftBoolean);
    ds.AddFieldDef("money", ftCurrency);
    ds.AddFieldDef("bytes", ftBlob);
    ds.AddFieldDef("f", ftFloat);
    const int n = 30000;
    // The text mixes characters of one, two, three and four UTF-8 bytes, so its length in bytes
    // differs from its length in QChars.
    const QString umlauts = QString::fromUtf8("Grüße – 😀 ");
    // Every value is computed from i, so the check below can work out the whole row from its id
    // alone. The factor for "big" goes beyond 32 bits from the second row on, and every seventh
    // text is NULL.
    for (int i = 0; i < n; ++i)
        ds.AppendRecord({i, qlonglong(i) * 10000000000LL, i % 7 == 0 ? QVariant() : QVariant(umlauts + QString::number(i)),
                         EncodeDateTime(2024, 1, 1 + i % 28, 0, 0, 0, 0), i % 2 == 0,
                         QVariant::fromValue(Currency::FromRaw(i)), QByteArray(1, char(i)), i + 0.5});
    // Row 15000 holds id 14999. The new row goes in front of it with only two fields set, so its
    // other fields must read as NULL.
    ds.SetRecNo(n / 2);
    ds.Insert();
    ds.FieldByName("id")->SetAsInteger(-1);
    ds.FieldByName("text")->SetAsString("");
    ds.Post();
    // Removing a row near the start moves the later ones up by one, so the inserted row ends at
    // number 14999. One insert and one delete leave the count at n.
    ds.SetRecNo(10);
    ds.Delete();   // id 9
    ASSERT_EQ(ds.RecordCount(), n);
    // The chosen rows are the two ends and both sides of the places where a row was deleted and
    // inserted.
    for (const int recNo : {1, 9, 10, n / 2 - 1, n / 2, n / 2 + 1, n}) {
        ds.SetRecNo(recNo);
        const int id = ds.FieldByName("id")->AsInteger();
        SCOPED_TRACE(id);
        if (recNo == n / 2 - 1) {
            EXPECT_EQ(id, -1);
            EXPECT_FALSE(ds.FieldByName("text")->IsNull());
            EXPECT_EQ(ds.FieldByName("text")->AsString(), "");
            EXPECT_TRUE(ds.FieldByName("big")->IsNull());
            continue;
        }
        // Up to row 9 the id is one less than the row number. Behind the deleted id 9 they are
        // equal, so row 10 has id 10. Behind the inserted row the id is one less again: row 15000
        // has id 14999.
        EXPECT_EQ(id, recNo <= 9 ? recNo - 1 : recNo < n / 2 - 1 ? recNo : recNo - 1);
        EXPECT_EQ(ds.FieldByName("big")->AsLargeInt(), qint64(id) * 10000000000LL);
        EXPECT_EQ(ds.FieldByName("text")->IsNull(), id % 7 == 0);
        if (id % 7 != 0) {
            EXPECT_EQ(ds.FieldByName("text")->AsString(), umlauts + QString::number(id));
        }
        EXPECT_EQ(ds.FieldByName("when")->AsDateTime(), EncodeDateTime(2024, 1, 1 + id % 28, 0, 0, 0, 0));
        EXPECT_EQ(ds.FieldByName("flag")->AsBoolean(), id % 2 == 0);
        EXPECT_EQ(ds.FieldByName("money")->AsCurrency().Raw(), id);
        EXPECT_EQ(ds.FieldByName("bytes")->AsBytes(), QByteArray(1, char(id)));
        EXPECT_EQ(ds.FieldByName("f")->AsFloat(), id + 0.5);
    }
    // The last id, 29999, leaves a remainder of 4 when divided by 7, so its text is not NULL and
    // can be searched for.
    EXPECT_TRUE(ds.Locate("text", {umlauts + QString::number(n - 1)}));
    EXPECT_EQ(ds.RecNo(), n);
}

} // namespace

// A dataset filled after others were closed takes over their memory: its
// cells are its own (NULL stays NULL, no text of the earlier rows shows),
// on the thread that read it and on a worker that ends while its rows live on.
TEST(MemDataSetRows, MemoryOfClosedDataSetsHoldsNothingOfThem)
{
    // Every third text is NULL, starting with row 0, so cells that take over old memory without
    // being reset would show up as text where NULL belongs.
    auto Fill = [](TDataSet& Ds, int Rows, const QString& Text) {
        Ds.AddFieldDef("id", ftInteger);
        Ds.AddFieldDef("text", ftWideString, 60);
        for (int i = 0; i < Rows; ++i)
            Ds.AppendRecord({i, i % 3 == 0 ? QVariant() : QVariant(Text + QString::number(i))});
    };
    // An ASSERT inside this lambda leaves only the lambda; the test itself goes on with the next
    // size.
    auto Check = [](TDataSet& Ds, int Rows, const QString& Text) {
        ASSERT_EQ(Ds.RecordCount(), Rows);
        for (Ds.First(); !Ds.Eof(); Ds.Next()) {
            const int i = Ds.FieldByName("id")->AsInteger();
            ASSERT_EQ(Ds.FieldByName("text")->IsNull(), i % 3 == 0) << i;
            if (i % 3 != 0)
                ASSERT_EQ(Ds.FieldByName("text")->AsString(), Text + QString::number(i));
        }
    };
    // Large and small sizes alternate, so memory is taken over both by a dataset as big as the one
    // before and by a much smaller one.
    for (const int Rows : {20000, 50, 20000, 3}) {
        {
            // Six text columns without a NULL give rows of another shape, and the closing brace
            // frees them before Ds is filled. Leftovers would show as "alt".
            TDataSet Wide;   // other cells, freed before the next fill
            for (int c = 0; c < 6; ++c)
                Wide.AddFieldDef(QStringLiteral("c%1").arg(c), ftWideString, 20);
            for (int i = 0; i < Rows; ++i)
                Wide.AppendRecord({"alt", "alt", "alt", "alt", "alt", "alt"});
        }
        TDataSet Ds;
        Fill(Ds, Rows, QStringLiteral("neu "));
        Check(Ds, Rows, QStringLiteral("neu "));
    }
    // Declared outside the thread, so the rows filled there are still alive when the worker has
    // ended.
    std::unique_ptr<TDataSet> FromWorker;
    std::thread Worker([&] {
        FromWorker = std::make_unique<TDataSet>();
        Fill(*FromWorker, 5000, QStringLiteral("Faden "));
        // This one is destroyed on the worker as its function returns, while FromWorker keeps its
        // rows: the thread ends with both freed and living rows behind it.
        TDataSet Closed;
        Fill(Closed, 5000, QStringLiteral("weg "));
    });
    // Join comes before the first look at FromWorker; until then the worker may still be writing
    // to the pointer and the rows.
    Worker.join();
    Check(*FromWorker, 5000, QStringLiteral("Faden "));
    // Frees on this thread the rows that the worker allocated; the next dataset is then filled
    // with that memory already given back.
    FromWorker.reset();
    TDataSet After;
    Fill(After, 5000, QStringLiteral("danach "));
    Check(After, 5000, QStringLiteral("danach "));
}
