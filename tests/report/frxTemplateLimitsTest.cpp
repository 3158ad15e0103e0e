// Templates anyone may put into the shared report folder: the smallest
// hostile ones are refused with an error that names the object, and a few
// hundred mutated templates go through load and prepare without a crash or a
// hang.
#include "report/frxXMLSerializer.h"

#include "report/frxClass.h"
#include "report/frxEngine.h"

#include <QElapsedTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

using namespace kl;

namespace {

// Wraps the parts in a complete report with one query, named Q and reached by its alias q. Both
// parts go in unescaped, so callers pass valid XML; an empty PageAttributes leaves just a blank
// before the bracket.
QByteArray Template(const QString& PageAttributes, const QString& Bands)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Name=\"R\">\n"
                           "<TfrxDataPage Name=\"Data\"><TfrxADOQuery Name=\"Q\" UserName=\"q\" SQL.Text=\"select 1\"/>"
                           "</TfrxDataPage>\n<TfrxReportPage Name=\"Page1\" ")
            + PageAttributes + u'>' + Bands + QStringLiteral("</TfrxReportPage></TfrxReport>\n"))
        .toUtf8();
}

// Three rows for every query.
void GiveRows(TfrxReport& R)
{
    // Stands in for the database: a fresh source per call, owned by whoever called. The minutes
    // are 30, -5 and an empty value, so sums and comparisons meet a negative and a missing number.
    R.QueryFactory = [](TfrxADOQuery&) -> std::unique_ptr<TfrxDataSource> {
        auto s = std::make_unique<TfrxMemoryDataSource>(QStringList{"name", "minutes"});
        s->AddRow({TfrxValue::Str("Alpha"), TfrxValue::Int(30)});
        s->AddRow({TfrxValue::Str("Beta"), TfrxValue::Int(-5)});
        s->AddRow({TfrxValue::Str("Gamma"), TfrxValue()});
        return s;
    };
}

// The band finds its rows by the alias q from Template. After XML decoding the memo's text is
// [q."name"], so a report with these rows prints Alpha, Beta and Gamma.
const QString Rows = QStringLiteral("<TfrxMasterData Name=\"MD\" Top=\"200\" Height=\"20\" DataSetName=\"q\">"
                                    "<TfrxMemoView Name=\"mName\" Width=\"200\" Height=\"18\" Text=\"[q.&#34;name&#34;]\"/>"
                                    "</TfrxMasterData>");

// The ampersand has to be replaced first: done last, it would turn the "&lt;" made from "<" into
// "&amp;lt;". Name is inserted as it is. Filling both places in one arg call keeps a "%1" inside
// the text from being replaced.
QString Memo(const QString& Name, const QString& Text)
{
    QString t = Text;
    t.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'"', QStringLiteral("&quot;"));
    return QStringLiteral("<TfrxReportTitle Name=\"Title\" Height=\"20\"><TfrxMemoView Name=\"%1\" Width=\"300\" "
                          "Height=\"18\" Text=\"%2\"/></TfrxReportTitle>").arg(Name, t);
}

}  // namespace

// Each template is refused, by load or by prepare, with the name of the object
// that is wrong.
TEST(HostileTemplates, AreRefusedWithTheNameOfTheObject)
{
    // The text is 10,000 opening brackets, a 1 and as many closing ones. It is a valid expression,
    // so the refusal has to come from its depth and not from a syntax error.
    const QString deep = QString(10000, u'(') + u'1' + QString(10000, u')');
    QString chain = QStringLiteral("1");
    // Flat to read, 100,000 additions on one level, yet the same refusal is expected as for the
    // nested brackets.
    for (int i = 0; i < 100000; ++i) chain += QStringLiteral("+1");
    QString nested;
    // All elements are closed again, so the XML is well formed and the depth is what gets refused.
    // With report, page and title as levels 1 to 3, m0 is level 4 and m61 level 65, the first one
    // beyond 64. That is why the case expects m61.
    for (int i = 0; i < 50000; ++i) nested += QStringLiteral("<TfrxMemoView Name=\"m%1\">").arg(i);
    for (int i = 0; i < 50000; ++i) nested += QStringLiteral("</TfrxMemoView>");
    // The memo shows v0, and the loop below gives v0 the value <v1>, v1 the value <v2> and so on
    // up to v999. Resolving one name therefore leads through the whole chain.
    QString variables = QStringLiteral("<TfrxReportTitle Name=\"Title\" Height=\"20\"><TfrxMemoView Name=\"mVar\" "
                                       "Width=\"300\" Height=\"18\" Text=\"[v0]\"/></TfrxReportTitle>");
    struct Case {
        const char* What;
        QByteArray Xml;
        // Searched for as a part of the message, like Says. The colon in entries such as "T:" asks
        // for the form in which the message names the object.
        const char* Names;       // in the error
        const char* Says;
    };
    // In the two-header case the error has to name PH2: the first 300 units are accepted, the 600
    // of both are not. The single header of 900 is refused although it allows splitting. Of the
    // two bands that point at each other, A is the one to be named.
    const Case Cases[] = {
        {"a band that is its own child",
         Template(QString(), QStringLiteral("<TfrxReportTitle Name=\"T\" Height=\"20\" Child=\"T\"/>") + Rows), "T:",
         "im Kreis"},
        {"the same, keeping its child",
         Template(QString(), QStringLiteral("<TfrxReportTitle Name=\"T\" Height=\"20\" Child=\"T\" KeepChild=\"True\"/>") + Rows),
         "T:", "im Kreis"},
        {"two bands each the other's child",
         Template(QString(), QStringLiteral("<TfrxChild Name=\"A\" Height=\"20\" Child=\"B\" KeepChild=\"True\"/>"
                                            "<TfrxChild Name=\"B\" Height=\"20\" Child=\"A\"/>") + Rows),
         "A:", "im Kreis"},
        {"two page headers taller than the page",
         Template(QStringLiteral("PaperHeight=\"100\""),
                  QStringLiteral("<TfrxPageHeader Name=\"PH1\" Top=\"0\" Height=\"300\"/>"
                                 "<TfrxPageHeader Name=\"PH2\" Top=\"50\" Height=\"300\"/>") + Rows),
         "PH2:", "höher als die Seite"},
        {"one page header taller than the page",
         Template(QStringLiteral("PaperHeight=\"100\""), QStringLiteral("<TfrxPageHeader Name=\"PH\" Height=\"900\" AllowSplit=\"True\"/>") + Rows),
         "PH:", "höher als die Seite"},
        {"an expression 10,000 brackets deep", Template(QString(), Memo(QStringLiteral("mDeep"), u'[' + deep + u']')),
         "mDeep:", "zu tief verschachtelt"},
        {"a sum of 100,000 terms", Template(QString(), Memo(QStringLiteral("mLong"), u'[' + chain + u']')), "mLong:",
         "zu tief verschachtelt"},
        {"variables 1,000 deep", Template(QString(), variables), "mVar:", "zu tief verschachtelte Variablen"},
        {"50,000 nested elements",
         Template(QString(), QStringLiteral("<TfrxReportTitle Name=\"T\" Height=\"20\">") + nested + QStringLiteral("</TfrxReportTitle>")),
         "\"m61\"", "tiefer als 64 Ebenen"},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.What);
        TfrxReport r;
        QString error;
        // A template may be refused here or later in PrepareReport, and both count. When loading
        // succeeds, error is replaced by the report's own messages, so the two checks at the end
        // serve both ways.
        const bool loaded = frxLoadReportFromXML(r, c.Xml, error);
        if (loaded) {
            GiveRows(r);
            // Set for each template that loads, although mVar alone refers to them; the other
            // cases are not affected.
            for (int i = 0; i < 1000; ++i)
                r.SetVariable(QStringLiteral("v%1").arg(i), QStringLiteral("<v%1>").arg(i + 1));
            QElapsedTimer t;
            t.start();
            EXPECT_FALSE(r.PrepareReport());
            // A refusal that takes five seconds or more fails as well, so a limit has to act
            // before the work is done and not after it.
            EXPECT_LT(t.elapsed(), 5000);
            error = r.Errors.join(u'\n');
        }
        // The message is cut to 300 characters for the test's output. fromUtf8 is needed for the
        // umlaut in "höher".
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.Names))) << error.left(300).toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.Says))) << error.left(300).toStdString();
    }
}

// A chain of children prints one after another, however long it is, and
// bands that fit the page are never refused.
TEST(HostileTemplates, LongChildChainsAndFullHeadersStillPrint)
{
    QString bands;
    // C0 names C1 as its child, C1 names C2, up to C19999, which names none. At 0.01 each, the
    // 20,000 bands are 200 units high together. Unlike the circles above, this chain has an end,
    // so its length must not lead to a refusal.
    for (int i = 0; i < 20000; ++i)
        bands += QStringLiteral("<TfrxChild Name=\"C%1\" Height=\"0.01\"%2/>")
                     .arg(i)
                     .arg(i + 1 < 20000 ? QStringLiteral(" Child=\"C%1\"").arg(i + 1) : QString());
    TfrxReport r;
    QString error;
    ASSERT_TRUE(frxLoadReportFromXML(
        r, Template(QString(), QStringLiteral("<TfrxReportTitle Name=\"T\" Height=\"20\" Child=\"C0\"/>") + bands), error))
        << error.toStdString();
    EXPECT_TRUE(r.PrepareReport()) << r.Errors.join(u'\n').toStdString();

    // Page headers that leave a little room print every row.
    TfrxReport h;
    // Between the margins 80 of the 100 mm are left, and the two headers take 150 + 130 = 280
    // units of that on each page. What remains must still hold a row of 20 units.
    ASSERT_TRUE(frxLoadReportFromXML(
        h, Template(QStringLiteral("PaperHeight=\"100\" TopMargin=\"10\" BottomMargin=\"10\""),
                    QStringLiteral("<TfrxPageHeader Name=\"PH1\" Height=\"150\"/><TfrxPageHeader Name=\"PH2\" Top=\"1\" "
                                   "Height=\"130\"/>") + Rows), error));
    GiveRows(h);
    ASSERT_TRUE(h.PrepareReport()) << h.Errors.join(u'\n').toStdString();
    QStringList all;
    // The rows may spread over several pages, so the texts of all pages are joined. The headers
    // hold no memos; the three names are therefore the complete list, in order and without
    // repeats.
    for (int p = 0; p < h.PreparedPages()->Count(); ++p) all += h.PreparedPages()->PageTexts(p);
    EXPECT_EQ(all, (QStringList{"Alpha", "Beta", "Gamma"}));
}

// ------------------------------------------------------------------ mutations

namespace {

// An element with its subtree, held by value: copying one copies all that lies below it. Text
// between tags is not kept, since the templates carry their values in attributes.
struct TElement {
    QString Tag;
    QXmlStreamAttributes Attrs;
    std::vector<TElement> Children;
};

// The reader has to stand on the start tag of e and is left on its end tag. readNextStartElement
// returns false at that end tag and on an error alike, so hasError has to tell the two apart.
bool ReadTree(QXmlStreamReader& x, TElement& e)
{
    e.Tag = x.name().toString();
    e.Attrs = x.attributes();
    while (x.readNextStartElement()) {
        e.Children.emplace_back();
        if (!ReadTree(x, e.Children.back())) return false;
    }
    return !x.hasError();
}

void WriteTree(QXmlStreamWriter& w, const TElement& e)
{
    w.writeStartElement(e.Tag);
    w.writeAttributes(e.Attrs);
    for (const TElement& c : e.Children) WriteTree(w, c);
    w.writeEndElement();
}

// Lists e first and then its descendants in document order. The pointers lead into the Children
// vectors and are good until one of these is changed.
void Collect(TElement& e, std::vector<TElement*>& all)
{
    all.push_back(&e);
    for (TElement& c : e.Children) Collect(c, all);
}

class TMutator {
public:
    explicit TMutator(unsigned Seed) : Rng(Seed) {}

    // Reads the seed into a tree, changes it in one to six steps and writes it out again, so the
    // result is still well formed unless the last part damages bytes. A seed that cannot be read
    // comes back unchanged.
    QByteArray Mutate(const QByteArray& Seed)
    {
        QXmlStreamReader x(Seed);
        TElement root;
        if (!x.readNextStartElement() || !ReadTree(x, root)) return Seed;
        const int steps = 1 + Pick(6);
        for (int i = 0; i < steps; ++i) Step(root);
        QByteArray out;
        QXmlStreamWriter w(&out);
        w.writeStartDocument();
        WriteTree(w, root);
        w.writeEndDocument();
        // Now and then the bytes themselves.
        switch (Pick(8)) {
        // Pick returns at most size - 1, so at least one byte is cut off, and the result may be
        // empty.
        case 0: out.truncate(Pick(int(out.size()))); break;
        case 1:
            // Three places get a byte from 0 to 255. A place may be picked twice and a byte may
            // get its old value, so up to three bytes change.
            for (int i = 0; i < 3; ++i) out[Pick(int(out.size()))] = char(Pick(256));
            break;
        default: break;
        }
        return out;
    }

private:
    // Gives 0 to N - 1. For N of 0 or less it gives 0, because the distribution needs a range that
    // is not reversed; callers that use the result as an index have to rule out an empty list
    // first.
    int Pick(int N) { return N <= 0 ? 0 : int(std::uniform_int_distribution<int>(0, N - 1)(Rng)); }

    // Mixes numbers at and beyond sensible limits, empty and wrongly typed text, and names that
    // occur in the seeds, such as T, MD and q, so that a reference can also hit an existing
    // object.
    QString Value()
    {
        static const char* const values[] = {"-1", "0", "1", "2.5", "50", "5000", "1e7", "-1e7", "1e308", "NaN", "inf",
                                             "", "abc", "True", "False", "[", "]", "<q.\"name\">", "baClient",
                                             "smMaxHeight", "T", "MD", "Page1", "q", "x"};
        return QString::fromUtf8(values[Pick(int(std::size(values)))]);
    }

    // One to twelve parts are joined without regard to syntax. Most results are broken, with open
    // brackets or quotes, but "[", "Page#", "]" in a row gives a valid text.
    QString Expression()
    {
        static const char* const parts[] = {"[", "]", "(", ")", "<q.\"name\">", "<q.\"minutes\">", "<nix>", "SUM(",
                                            "COUNT(MD)", "iif(", ",", "'a'", "'", "1", "+", "-", "*", "/", "div",
                                            "Page#", "TotalPages#", "format('%d',", "Date", " ", "MD", ")"};
        QString t;
        const int n = 1 + Pick(12);
        for (int i = 0; i < n; ++i) t += QString::fromUtf8(parts[Pick(int(std::size(parts)))]);
        return t;
    }

    // The old value is left out before the new one is appended: two attributes of one name would
    // not be well-formed XML, and the reader would stop there before the report's own code saw the
    // change.
    void SetAttr(TElement& e, const QString& Name, const QString& V)
    {
        QXmlStreamAttributes a;
        for (const QXmlStreamAttribute& x : e.Attrs)
            if (x.name() != Name) a.append(x);
        a.append(Name, V);
        e.Attrs = a;
    }

    void Step(TElement& root)
    {
        // Collected anew in each step, because the step before may have changed a Children vector
        // and so moved the elements.
        std::vector<TElement*> all;
        Collect(root, all);
        TElement& e = *all[size_t(Pick(int(all.size())))];
        switch (Pick(7)) {
        case 0:
            if (!e.Attrs.isEmpty()) {
                const QXmlStreamAttribute a = e.Attrs[Pick(int(e.Attrs.size()))];
                SetAttr(e, a.name().toString(), Value());
            }
            break;
        case 1: {
            // Whatever has a name and is no memo counts here, also the page and the query. A Child
            // link can thus point to something that is no band, or to the element itself.
            std::vector<TElement*> bands;
            for (TElement* b : all)
                if (b->Tag.startsWith(QLatin1String("Tfrx")) && b->Tag != u"TfrxMemoView" && b->Attrs.hasAttribute(QStringLiteral("Name")))
                    bands.push_back(b);
            // The attribute and its value are drawn separately, so Child="True" and KeepChild="PH"
            // occur as well as sensible pairs.
            if (!bands.empty())
                SetAttr(e, Pick(2) ? QStringLiteral("Child") : QStringLiteral("KeepChild"),
                        Pick(2) ? bands[size_t(Pick(int(bands.size())))]->Attrs.value(QStringLiteral("Name")).toString()
                                : QStringLiteral("True"));
            break;
        }
        case 2:
            if (!e.Children.empty()) {
                // The twin keeps its Name, which gives the report two objects of the same name.
                TElement twin = e.Children[size_t(Pick(int(e.Children.size())))];
                e.Children.push_back(std::move(twin));
            }
            break;
        case 3:
            if (!e.Children.empty()) e.Children.erase(e.Children.begin() + Pick(int(e.Children.size())));
            break;
        case 4: {
            // The copy has to be made before it is appended, as an element cannot be copied into
            // itself while its Children change. It adds a level; for the root this puts a whole
            // report inside the report.
            TElement copy = e;
            e.Children.push_back(copy);
            break;
        }
        case 5: SetAttr(e, QStringLiteral("Text"), Expression()); break;
        case 6: SetAttr(e, QStringLiteral("Height"), Value()); break;
        }
    }

    std::mt19937 Rng;
};

// Ends the test program with the case's number when one case takes too long.
class TWatchdog {
public:
    explicit TWatchdog(std::chrono::seconds Limit) : FLimit(Limit), FThread([this] { Watch(); }) {}
    // The flag is set under the lock, so Watch cannot miss it between its check and its wait. The
    // join is required: destroying a thread that is still joinable ends the program.
    ~TWatchdog()
    {
        {
            std::lock_guard<std::mutex> l(FMutex);
            FDone = true;
        }
        FWake.notify_all();
        FThread.join();
    }
    // Restarts the clock, so the limit holds for one case and not for the whole run.
    void Case(int N)
    {
        std::lock_guard<std::mutex> l(FMutex);
        FCase = N;
        FStarted = std::chrono::steady_clock::now();
    }

private:
    void Watch()
    {
        std::unique_lock<std::mutex> l(FMutex);
        while (!FDone) {
            // The wait gives the mutex free, which lets Case get in. It ends after 200 ms or on
            // the destructor's signal, so a hang is noticed about 200 ms after the limit at the
            // latest.
            FWake.wait_for(l, std::chrono::milliseconds(200));
            if (!FDone && std::chrono::steady_clock::now() - FStarted > FLimit) {
                std::fprintf(stderr, "mutated template %d hangs\n", FCase);
                // A hanging case cannot be stopped from another thread, so the whole program ends.
                // The number is printed first, since no test report follows.
                std::abort();
            }
        }
    }
    std::chrono::seconds FLimit;
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FDone = false;
    int FCase = -1;
    std::chrono::steady_clock::time_point FStarted = std::chrono::steady_clock::now();
    // Has to stay the last member: members are initialised in the order of declaration, and the
    // thread reads the others as soon as it starts.
    std::thread FThread;
};

}  // namespace

TEST(MutatedTemplates, LoadAndPrepareWithoutCrashOrHang)
{
    // The three seeds cover different parts of the engine: title, child and page bands with page
    // numbers; groups with a sum, a condition and stretched rows; a landscape page with lines,
    // shapes, details and rich text.
    const QByteArray seeds[] = {
        Template(QStringLiteral("PaperHeight=\"120\""),
                 QStringLiteral("<TfrxReportTitle Name=\"T\" Height=\"30\" Child=\"C\"><TfrxMemoView Name=\"mT\" Width=\"300\" "
                                "Height=\"18\" Text=\"Titel [Page#] von [TotalPages#]\"/></TfrxReportTitle>"
                                "<TfrxChild Name=\"C\" Top=\"40\" Height=\"10\"/>"
                                "<TfrxPageHeader Name=\"PH\" Top=\"60\" Height=\"20\"/>") + Rows
                     + QStringLiteral("<TfrxPageFooter Name=\"PF\" Top=\"400\" Height=\"18\"><TfrxMemoView Name=\"mP\" "
                                      "Width=\"100\" Height=\"16\" Text=\"[Page#]\"/></TfrxPageFooter>")),
        Template(QString(),
                 QStringLiteral("<TfrxGroupHeader Name=\"GH\" Top=\"150\" Height=\"20\" Condition=\"q.&#34;name&#34;\" "
                                "ReprintOnNewPage=\"True\" KeepChild=\"True\" Child=\"GC\"><TfrxMemoView Name=\"mG\" "
                                "Width=\"200\" Height=\"18\" Text=\"[q.&#34;name&#34;]\"/></TfrxGroupHeader>"
                                "<TfrxChild Name=\"GC\" Top=\"175\" Height=\"10\"/>")
                     + QStringLiteral("<TfrxMasterData Name=\"MD\" Top=\"200\" Height=\"20\" DataSetName=\"q\" Stretched=\"True\" "
                                      "AllowSplit=\"True\"><TfrxMemoView Name=\"mM\" Width=\"80\" Height=\"18\" "
                                      "StretchMode=\"smActualHeight\" Text=\"[q.&#34;minutes&#34;] [iif(&lt;q.&#34;minutes&#34;&gt; &gt; 0, 'plus', 'minus')]\"/>"
                                      "</TfrxMasterData>"
                                      "<TfrxGroupFooter Name=\"GF\" Top=\"230\" Height=\"20\"><TfrxMemoView Name=\"mS\" "
                                      "Width=\"80\" Height=\"18\" Text=\"[SUM(&lt;q.&#34;minutes&#34;&gt;,MD)]\"/></TfrxGroupFooter>"
                                      "<TfrxReportSummary Name=\"RS\" Top=\"300\" Height=\"20\"/>")),
        Template(QStringLiteral("Orientation=\"poLandscape\" PaperWidth=\"297\" PaperHeight=\"210\""),
                 QStringLiteral("<TfrxColumnHeader Name=\"CH\" Top=\"10\" Height=\"20\"><TfrxLineView Name=\"L\" Width=\"500\" "
                                "Height=\"0\" Align=\"baWidth\"/><TfrxShapeView Name=\"S\" Width=\"20\" Height=\"10\" "
                                "Align=\"baRight\"/></TfrxColumnHeader>") + Rows
                     + QStringLiteral("<TfrxDetailData Name=\"DD\" Top=\"260\" Height=\"16\" DataSetName=\"q\"><TfrxRichView "
                                      "Name=\"Rich\" Width=\"300\" Height=\"16\" RichEdit.PropData=\"7B5C72746631207B5C6220667D7D\"/>"
                                      "</TfrxDetailData>")),
    };
    // A fixed start value repeats the same cases when the program is run again, so a case number
    // from the watchdog leads back to its template.
    TMutator mutator(20261216u);
    TWatchdog watchdog(std::chrono::seconds(20));
    int loaded = 0, prepared = 0, cases = 0;
    QElapsedTimer t;
    t.start();
    for (const QByteArray& seed : seeds) {
        for (int i = 0; i < 150; ++i) {
            // Counted before the mutation, so the watchdog's time includes it. Three seeds with
            // 150 rounds each give the numbers 0 to 449.
            watchdog.Case(cases++);
            const QByteArray xml = mutator.Mutate(seed);
            TfrxReport r;
            QString error;
            if (!frxLoadReportFromXML(r, xml, error)) {
                // Being refused is a valid result here, but not without a reason. The same holds
                // for PrepareReport below.
                EXPECT_FALSE(error.isEmpty());
                continue;
            }
            ++loaded;
            GiveRows(r);
            if (r.PrepareReport()) ++prepared;
            else EXPECT_FALSE(r.Errors.isEmpty());
        }
    }
    // The mutations reach the engine, and not only its refusals.
    EXPECT_GT(loaded, cases / 2);
    // With 450 cases the bounds are 225 and 112, so at least 226 templates have to load and 113
    // have to prepare. If the mutations became too destructive, the test would fail here instead
    // of testing nothing but refusals.
    EXPECT_GT(prepared, cases / 4);
    // Keeps the average below about 67 ms per template; the watchdog alone would accept 20 seconds
    // for each.
    EXPECT_LT(t.elapsed(), 30000) << cases << " templates";
}
