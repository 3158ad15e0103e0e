/*
 * Exercises the text phrases of the memo controls: a shortcut before the caret is looked up in the
 * table textphrases and replaced by the stored phrase, on F4 or, with automatic insertion switched
 * on, on a typed blank. The first tests call the helper functions directly. The others run per
 * database kind through a fixture that fills the table and sets the global connection, user and
 * rights, which the controls then work with. Rights, group and the stored switch have to be in
 * place before Loaded() is called, since the tests expect the control to have picked them up
 * there.
 */
#include "controls/dzKLDBMemo.h"
#include "controls/dzKLMemo.h"
#include "controls/dzKLRichEdit.h"
#include "controls/dzRichEditFuncs.h"

#include "controls/dzDataSource.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"
#include "support/CoreFixtures.h"
#include "PaintedTestUtil.h"

#include "ado/ADODB.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <map>

using namespace kl;
using namespace kl::test;

// ------------------------------------------------------------ without a database

TEST(Textphrases, TheWordAtTheCaret)
{
    // Start and End form a half-open range in Text, the part a replacement would overwrite; it can
    // be longer than Word.
    struct Case {
        const char* Text;
        int Caret;
        const char* Word;
        int Start, End;
    };
    // With "Hallo mfg" and the caret at 9 the range is 6 to 9, just the word. In "mfg Rest" the
    // caret at 3 gives 0 to 4, because the blank at index 3 is taken along. Where there is no word
    // at all, the range is empty and sits at the caret, as in 4 to 4 for the line breaks.
    for (const Case& C : {
             Case{"", 0, "", 0, 0},
             Case{"Hallo mfg", 9, "mfg", 6, 9},            // at the end: exactly the word
             Case{"mfg Rest", 3, "mfg", 0, 4},             // a following blank is part of the range
             Case{"mf|g", 2, "mf|", 0, 3},                 // punctuation spoils the lookup
             Case{"Grüße", 5, "Grüße", 0, 5},              // umlauts and ß are word characters
             Case{"café", 4, "café", 0, 4},               // é is not: the word ends there
             Case{"ab-cd", 5, "cd", 3, 5},
             Case{"abc \r\n\r\n", 7, "abc", 0, 4},         // back to the nearest word
             Case{"\r\n\r\n", 4, "", 4, 4},
             Case{"wort", 1, "wort", 0, 4},               // caret inside the word
         }) {
        // Converted first because the offsets count QString characters, not UTF-8 bytes: "Grüße"
        // is 5 characters long but 7 bytes.
        const QString T = QString::fromUtf8(C.Text);
        const TTextphraseWord W = FindTextphraseWord(T, C.Caret, 0);
        EXPECT_EQ(W.Word, QString::fromUtf8(C.Word)) << C.Text;
        EXPECT_EQ(W.Start, C.Start) << C.Text;
        EXPECT_EQ(W.End, C.End) << C.Text;
    }
}

TEST(Textphrases, MenuCaption)
{
    // Without a shortcut the bracket is left out altogether instead of staying empty.
    EXPECT_EQ(TextphraseMenuCaption(1, QStringLiteral("Kurz"), QString()), QStringLiteral("1. Kurz"));
    // Line breaks are removed without a blank in their place, and the shortcut is shown in
    // capitals whatever its stored case.
    EXPECT_EQ(TextphraseMenuCaption(2, QStringLiteral("Mit\r\nUmbruch"), QStringLiteral("mu")),
              QStringLiteral("2. MitUmbruch [MU]"));
    // 45 characters are cut to 40 and get three dots; the next check has exactly 40, the longest
    // text that stays whole.
    const QString Long = QString(45, QLatin1Char('x'));
    EXPECT_EQ(TextphraseMenuCaption(3, Long, QString()), QStringLiteral("3. ") + QString(40, QLatin1Char('x')) + "...");
    EXPECT_EQ(TextphraseMenuCaption(4, QString(40, QLatin1Char('y')), QString()),
              QStringLiteral("4. ") + QString(40, QLatin1Char('y')));
}

TEST(Textphrases, RichEditContent)
{
    // A missing editor counts as empty content, so callers need no check of their own.
    EXPECT_TRUE(GetRichEditContent(nullptr).isEmpty());
    QTextEdit E;
    E.setHtml(QStringLiteral("<b>fett</b> normal"));
    const QString Before = E.toHtml();
    // Empty content leaves the editor as it was; it does not clear it.
    SetRichEditContent(QString(), &E, false);
    EXPECT_EQ(E.toHtml(), Before);
    // No expectation here: the call just has to return with a null editor.
    SetRichEditContent(QStringLiteral("x"), nullptr, false);

    QTextEdit Copy;
    SetRichEditContent(GetRichEditContent(&E), &Copy, false);
    EXPECT_EQ(Copy.toPlainText(), QStringLiteral("fett normal"));
    QTextCursor C(Copy.document());
    // In "fett normal" the positions 5 to 11 select "normal". With the last argument true only
    // this selection is replaced, with false the whole document.
    C.setPosition(5);
    C.setPosition(11, QTextCursor::KeepAnchor);
    Copy.setTextCursor(C);
    SetRichEditContent(QStringLiteral("<i>kursiv</i>"), &Copy, true);
    EXPECT_EQ(Copy.toPlainText(), QStringLiteral("fett kursiv"));
    // The same function also takes RTF: the control words disappear and just the text "Alt"
    // arrives.
    SetRichEditContent(QStringLiteral("{\\rtf1\\ansi Alt}"), &Copy, false);
    EXPECT_EQ(Copy.toPlainText(), QStringLiteral("Alt"));
}

// ------------------------------------------------------------ with a database

namespace {

// The right the fixture grants. With an empty UserRights list the phrases are inactive after
// Loaded().
const char* const RightShow = "{4BABA7B8-0B1A-4054-A7B3-8006C0AE6D9A}";

// Gives each test a known set of phrases and a logged-in user without admin status. SetUp points
// the global session state at members of the fixture, so TearDown has to undo that before those
// members go.
class TextphraseEditTest : public testing::TestWithParam<TestDbKind> {
protected:
    // One database per kind, shared by the tests of the suite; a test opens just its own
    // connection to it. Rows therefore outlast a test, which is why SetUp starts with an empty
    // table.
    static std::map<TestDbKind, std::unique_ptr<TestDatabase>> Patched;
    std::unique_ptr<TADOConnection> Conn;
    std::unique_ptr<TConfiguration> Config;
    DialogRecorder Dialogs;
    // The test framework builds a new fixture object for each test, so both user keys are new each
    // time as well.
    QString Me = NewGUIDString(), Other = NewGUIDString();
    QString MfgKey, HistKey;

    // Releases the databases when the suite ends, not as late as the destruction of static objects
    // at program exit.
    static void TearDownTestSuite() { Patched.clear(); }
    void SetUp() override
    {
        KL_REQUIRE_DB(GetParam());
        // operator[] creates an empty pointer the first time a kind is seen. Taking it by
        // reference lets the database stay in the map for the following tests.
        auto& Db = Patched[GetParam()];
        ASSERT_TRUE(EnsurePatchedDatabase(Db, GetParam()));
        Conn = Db->Connect();
        // A plain pointer to an object that Conn owns; it must not be used after Conn.reset().
        MainConnection = Conn.get();
        CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
        Config = std::make_unique<TConfiguration>();
        CurrentUserNr = Me;
        CurrentUserIsAdmin = false;
        CurrentUserName = QStringLiteral("Erika Muster");
        UserRights.Clear();
        UserRights.Add(QLatin1String(RightShow) + QLatin1Char('='));
        ASSERT_TRUE(ExecSQLPlain(QStringLiteral("delete from textphrases")));
        // The arguments after the text are group, active, creator and global. Eight rows follow:
        // "aus" is inactive and "frmd" is another user's private phrase, so this user can reach
        // the other six.
        MfgKey = Add("mfg", "Mit freundlichen Grüßen", 0, 1, Me, 0);
        HistKey = Add("hist", "Historie erledigt", 2, 1, Me, 0);
        Add("td", "Aufgabe angelegt", 1, 1, Me, 0);
        Add("aus", "Abgeschaltet", 0, 0, Me, 0);
        Add("leer", "Aktiv ohne Angabe", 0, QVariant(), Me, 0);
        Add("frmd", "Fremd und privat", 0, 1, Other, 0);
        Add("glob", "Fremd aber global", 0, 1, Other, 1);
        Add("lang", "Ein sehr langer Textbaustein mit mehr als vierzig Zeichen", 0, 1, Me, 0);
    }
    void TearDown() override
    {
        // The message calls front() on the list, which is fine for an empty one, since the macro
        // evaluates the streamed part only if the check fails.
        EXPECT_TRUE(Dialogs.Requests.empty()) << Dialogs.Requests.front().Content.toStdString();
        CurrentUserNr.clear();
        CurrentUserName.clear();
        UserRights.Clear();
        Config.reset();
        // Cleared before Conn is released, otherwise the global would point to a destroyed
        // connection for a moment.
        MainConnection = nullptr;
        CurrentDatabaseType = adtAccess;
        Conn.reset();
    }
    // Inserts one phrase and returns its new key. A failed insert is reported with EXPECT, because
    // ASSERT can't be used in a function that returns a value.
    QString Add(const char* Shortcut, const char* Text, int Group, const QVariant& Active, const QString& Creator,
                int Global)
    {
        const QString Key = NewGUIDString();
        // An invalid Active is passed as a null of integer type, so the column holds NULL while
        // the parameter still has a type. The row "leer" relies on this.
        EXPECT_TRUE(ExecSQLPlain(QStringLiteral("insert into textphrases (textphrase_nr, shortcut, textphrase, groupid, "
                                                "active, isglobal, creator_nr) values (?, ?, ?, ?, ?, ?, ?)"),
                                 nullptr,
                                 {Key, QString::fromUtf8(Shortcut), QString::fromUtf8(Text), Group,
                                  Active.isValid() ? Active : QVariant(QMetaType(QMetaType::Int)), Global, Creator}));
        return Key;
    }
    // Sends real key events instead of setting the text, so that the control's own key handling
    // runs.
    static void Type(QWidget* W, const QString& Text, Qt::Key Final)
    {
        QTest::keyClicks(W, Text);
        QTest::keyClick(W, Final);
    }
    // Separators become "-", so one list comparison covers captions, order and grouping.
    static QStringList Captions(const QMenu* M)
    {
        QStringList R;
        for (const QAction* A : M->actions())
            R << (A->isSeparator() ? QStringLiteral("-") : A->text());
        return R;
    }
    // Finds the submenu by its object name, independent of the caption, and returns null if there
    // is none. M itself must not be null.
    static QMenu* PhraseMenu(QMenu* M)
    {
        for (QAction* A : M->actions())
            if (A->objectName() == QLatin1String("miTextphrases"))
                return A->menu();
        return nullptr;
    }
};
std::map<TestDbKind, std::unique_ptr<TestDatabase>> TextphraseEditTest::Patched;

} // namespace

TEST_P(TextphraseEditTest, SpaceAndF4ExpandAShortcut)
{
    TdzKLMemo M;
    M.Loaded();
    WriteUserParam(QStringLiteral("Textphrases"), QStringLiteral("AutoCorrect"), true);
    EXPECT_FALSE(M.TextphrasesAutoCorrect());   // read at loading: the user's switch was off then
    M.Loaded();
    ASSERT_TRUE(M.TextphrasesActive());
    ASSERT_TRUE(M.TextphrasesAutoCorrect());

    // At the end of the text, in other case: replaced, the space follows.
    Type(&M, QStringLiteral("Gruss: MfG"), Qt::Key_Space);
    // The word "MfG" covers 7 to 10 and is found despite its case. The phrase replaces that range
    // and the typed blank comes after it.
    EXPECT_EQ(M.toPlainText(), QStringLiteral("Gruss: Mit freundlichen Grüßen "));
    EXPECT_EQ(M.textCursor().position(), M.toPlainText().size());
    // A selection left behind would be overwritten by the next key.
    EXPECT_FALSE(M.textCursor().hasSelection());

    // Unknown, not active, another user's private phrase: the space is just typed.
    for (const char* Word : {"xyz", "aus", "frmd"}) {
        M.clear();
        Type(&M, QString::fromLatin1(Word), Qt::Key_Space);
        EXPECT_EQ(M.toPlainText(), QString::fromLatin1(Word) + QLatin1Char(' ')) << Word;
    }
    // Active empty and global phrases are found; F4 works without automatic insertion.
    M.SetTextphrasesAutoCorrect(false);
    // F4 inserts the bare phrase; unlike the blank key it adds nothing after it.
    for (const auto& [Word, Phrase] : {std::pair{"leer", "Aktiv ohne Angabe"}, std::pair{"glob", "Fremd aber global"}}) {
        M.clear();
        Type(&M, QString::fromLatin1(Word), Qt::Key_F4);
        EXPECT_EQ(M.toPlainText(), QString::fromUtf8(Phrase)) << Word;
    }
    M.clear();
    // With the switch off a blank is just a character, even after a valid shortcut.
    Type(&M, QStringLiteral("mfg"), Qt::Key_Space);
    EXPECT_EQ(M.toPlainText(), QStringLiteral("mfg "));
    // A shortcut in the middle: the blank after it stays; a comma spoils the word.
    M.setPlainText(QStringLiteral("mfg, Ende"));
    // At position 3 the comma is taken into the word, as in the "mf|g" case above, and "mfg," is
    // no stored shortcut.
    QTextCursor Comma = M.textCursor();
    Comma.setPosition(3);
    M.setTextCursor(Comma);
    QTest::keyClick(&M, Qt::Key_F4);
    EXPECT_EQ(M.toPlainText(), QStringLiteral("mfg, Ende"));
    M.setPlainText(QStringLiteral("mfg Ende"));
    QTextCursor C = M.textCursor();
    // The range found is 0 to 4 including the blank, yet the blank is still there afterwards. The
    // caret ends at 23, the length of the phrase, directly before it.
    C.setPosition(3);
    M.setTextCursor(C);
    QTest::keyClick(&M, Qt::Key_F4);
    EXPECT_EQ(M.toPlainText(), QStringLiteral("Mit freundlichen Grüßen Ende"));
    EXPECT_EQ(M.textCursor().position(), 23);
    // F4 on an empty field changes nothing.
    M.clear();
    QTest::keyClick(&M, Qt::Key_F4);
    EXPECT_TRUE(M.toPlainText().isEmpty());
}

TEST_P(TextphraseEditTest, TheGroupNarrowsThePhrases)
{
    TdzKLMemo M;
    // Set before Loaded(), which is when the control gets ready to offer phrases.
    M.SetTextphrasesGroupID(kltpTodo);
    M.Loaded();
    // "td" is in group 1, "mfg" in group 0 and "hist" in group 2. With kltpTodo the first two are
    // found, so group 0 counts for this group too, and "hist" stays as typed.
    for (const auto& [Word, Result] : {std::pair{"td", "Aufgabe angelegt"}, std::pair{"mfg", "Mit freundlichen Grüßen"},
                                       std::pair{"hist", "hist"}}) {
        M.clear();
        Type(&M, QString::fromLatin1(Word), Qt::Key_F4);
        EXPECT_EQ(M.toPlainText(), QString::fromUtf8(Result)) << Word;
    }
    M.BuildTextphraseMenu();
    QMenu* P = PhraseMenu(M.PopupMenu());
    ASSERT_NE(P, nullptr);
    // The menu has to apply the same group filter as the F4 lookup.
    const QString Listed = Captions(P).join(QLatin1Char('|'));
    EXPECT_TRUE(Listed.contains(QStringLiteral("Aufgabe angelegt [TD]")));
    EXPECT_FALSE(Listed.contains(QStringLiteral("Historie")));
}

TEST_P(TextphraseEditTest, TheContextMenu)
{
    TdzKLMemo M;
    M.Loaded();
    M.BuildTextphraseMenu();
    QMenu* Menu = M.PopupMenu();
    ASSERT_NE(Menu, nullptr);
    EXPECT_EQ(Captions(Menu),
              (QStringList{"Textbaustein einfügen", "-", "Kopieren", "Ausschneiden", "Einfügen", "Alles auswählen", "-",
                           "Benutzername", "Datum", "Uhrzeit", "-", "Automatisches Einfügen aktiv"}));
    EXPECT_EQ(Menu->defaultAction()->text(), QStringLiteral("Textbaustein einfügen"));
    QMenu* P = PhraseMenu(Menu);
    ASSERT_NE(P, nullptr);
    // No group is set on this memo, so "td" and "hist" are listed as well: eight rows less "aus"
    // and "frmd" give six.
    const QStringList Listed = Captions(P);
    // Own, empty-active and global phrases; never inactive or private ones of others.
    EXPECT_EQ(Listed.size(), 6) << Listed.join(QLatin1Char('|')).toStdString();
    const QString Joined = Listed.join(QLatin1Char('|'));
    // The text is cut after 40 characters, in the middle of "als". The number before the dot is
    // left open, so the check doesn't depend on the sort order.
    EXPECT_TRUE(Joined.contains(QStringLiteral(". Ein sehr langer Textbaustein mit mehr al... [LANG]"))) << Joined.toStdString();
    EXPECT_FALSE(Listed.join(QLatin1Char('|')).contains(QStringLiteral("Abgeschaltet")));
    EXPECT_FALSE(Listed.join(QLatin1Char('|')).contains(QStringLiteral("privat")));
    // The menu has not been popped up, so it is given its size here before the picture is taken.
    M.PopupMenu()->adjustSize();
    EXPECT_TRUE(SaveScreenshot(*Menu, QStringLiteral("TextphraseMenu")));
    P->adjustSize();
    EXPECT_TRUE(SaveScreenshot(*P, QStringLiteral("TextphraseMenu_phrases")));

    // Rebuilding leaves the form's own items and adds a separator after them.
    auto* Own = new QAction(QStringLiteral("Eigener Befehl"), Menu);
    Menu->insertAction(Menu->actions().value(0), Own);
    M.BuildTextphraseMenu();
    EXPECT_EQ(Captions(Menu).mid(0, 3), (QStringList{"Eigener Befehl", "-", "Textbaustein einfügen"}));
    // The 12 generated entries plus the own command and its separator make 14. A higher number
    // would mean that the earlier generated entries were not removed.
    EXPECT_EQ(Captions(Menu).size(), 14);

    // A phrase chosen replaces the selection; date, user name, the switch.
    M.setPlainText(QStringLiteral("A B"));
    QTextCursor C = M.textCursor();
    // Selects the "B" of "A B", so the phrase must leave "A " alone.
    C.setPosition(2);
    C.setPosition(3, QTextCursor::KeepAnchor);
    M.setTextCursor(C);
    // Fetched again, because the rebuild above may have replaced the submenu.
    P = PhraseMenu(Menu);
    for (QAction* A : P->actions())
        if (A->text().contains(QStringLiteral("[MFG]")))
            A->trigger();
    EXPECT_EQ(M.toPlainText(), QStringLiteral("A Mit freundlichen Grüßen"));
    // Does nothing if no item has the caption; the expectation after the call then fails.
    auto Trigger = [&](const QString& Caption) {
        for (QAction* A : Menu->actions())
            if (A->text() == Caption)
                A->trigger();
    };
    M.setPlainText(QString());
    // Both items insert at the caret, which moves behind the inserted text, so name and date end
    // up joined without a blank.
    Trigger(QStringLiteral("Benutzername"));
    Trigger(QStringLiteral("Datum"));
    EXPECT_EQ(M.toPlainText(), QStringLiteral("Erika Muster") + DateToStr(Date()));
    EXPECT_FALSE(M.TextphrasesAutoCorrect());
    Trigger(QStringLiteral("Automatisches Einfügen aktiv"));
    EXPECT_TRUE(M.TextphrasesAutoCorrect());
    // Read with the default false, so true can only come from the stored setting: the menu item
    // changes the control and the user's setting together.
    EXPECT_TRUE(ReadUserParam(QStringLiteral("Textphrases"), QStringLiteral("AutoCorrect"), false).toBool());

    // Read-only: the inserting items are disabled, copying is not.
    M.setReadOnly(true);
    // Built anew after setReadOnly(), since the enabled states are examined on the fresh menu.
    M.BuildTextphraseMenu();
    for (QAction* A : Menu->actions()) {
        if (A->text() == QLatin1String("Datum") || A->text() == QLatin1String("Textbaustein einfügen")) {
            EXPECT_FALSE(A->isEnabled()) << A->text().toStdString();
        }
        if (A->text() == QLatin1String("Kopieren")) {
            EXPECT_TRUE(A->isEnabled());
        }
    }
}

TEST_P(TextphraseEditTest, WithoutTheRightsOnlyEditingAndVariablesStay)
{
    UserRights.Clear();
    // The stored switch is on, but without the right it has no effect.
    WriteUserParam(QStringLiteral("Textphrases"), QStringLiteral("AutoCorrect"), true);
    TdzKLMemo M;
    M.Loaded();
    EXPECT_FALSE(M.TextphrasesActive());
    EXPECT_FALSE(M.TextphrasesAutoCorrect());
    EXPECT_EQ(M.PopupMenu(), nullptr);
    // F4 must leave "mfg" alone and the blank must be typed normally, which together gives "mfg ".
    Type(&M, QStringLiteral("mfg"), Qt::Key_F4);
    QTest::keyClick(&M, ' ');
    EXPECT_EQ(M.toPlainText(), QStringLiteral("mfg "));

    // The rich edit keeps its menu: editing and variables, no phrases, no switch.
    TdzKLRichEdit R;
    R.Loaded();
    ASSERT_NE(R.PopupMenu(), nullptr);
    R.BuildTextphraseMenu();
    // The list ends with a separator because the switch that would follow it is left out.
    EXPECT_EQ(Captions(R.PopupMenu()), (QStringList{"Kopieren", "Ausschneiden", "Einfügen", "Alles auswählen", "-",
                                                    "Benutzername", "Datum", "Uhrzeit", "-"}));
}

TEST_P(TextphraseEditTest, NoPhrasesListsKeineVorhanden)
{
    // Run before Loaded(), so the menu is built from an empty table.
    ASSERT_TRUE(ExecSQLPlain(QStringLiteral("delete from textphrases")));
    TdzKLMemo M;
    M.Loaded();
    // No BuildTextphraseMenu() here: Loaded() alone must already have built the menu.
    QMenu* P = PhraseMenu(M.PopupMenu());
    ASSERT_NE(P, nullptr);
    // Must stop the test on failure, as the next lines access the first action.
    ASSERT_EQ(P->actions().size(), 1);
    EXPECT_EQ(P->actions()[0]->text(), QStringLiteral("Keine vorhanden"));
    EXPECT_FALSE(P->actions()[0]->isEnabled());
    EXPECT_EQ(M.PopupMenu()->objectName(), QStringLiteral("pmTextphrases"));
}

TEST_P(TextphraseEditTest, RichEditKeysAndLinks)
{
    TdzKLRichEdit R;
    R.Loaded();
    R.setPlainText(QStringLiteral("abc"));
    QTest::keyClick(&R, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(R.textCursor().selectedText(), QStringLiteral("abc"));
    QTest::keyClick(&R, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(R.toPlainText().isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("abc"));
    Type(&R, QStringLiteral("lang"), Qt::Key_F4);
    EXPECT_EQ(R.toPlainText(), QStringLiteral("Ein sehr langer Textbaustein mit mehr als vierzig Zeichen"));

    // "Einfügen" needs text on the clipboard.
    QGuiApplication::clipboard()->clear();
    R.BuildTextphraseMenu();
    for (QAction* A : R.PopupMenu()->actions())
        if (A->text() == QLatin1String("Einfügen")) {
            EXPECT_FALSE(A->isEnabled());
        }

    QString Clicked;
    R.OnURLClick = [&](TdzKLRichEdit*, const QString& U) { Clicked = U; };
    R.setHtml(QStringLiteral("<a href=\"https://example.org/x\">Verweis</a> Text"));
    R.resize(300, 100);
    R.show();
    // Position 0 is the start of the link; 8 pixels to the right of the caret hits its text. The
    // click goes to the viewport, which is where a text edit receives its mouse events.
    const QPoint P = R.cursorRect(QTextCursor(R.document())).center() + QPoint(8, 0);
    QTest::mouseClick(R.viewport(), Qt::LeftButton, {}, P);
    EXPECT_EQ(Clicked, QStringLiteral("https://example.org/x"));
}

TEST_P(TextphraseEditTest, DataAwareMemoWritesTheField)
{
    TADODataSet Q;
    Q.SetConnection(Conn.get());
    Q.SetCommandText(QStringLiteral("select textphrase_nr, textphrase from textphrases where textphrase_nr = '") + HistKey + "'");
    Q.Open();
    TDataSource S;
    S.SetDataSet(&Q);
    TdzKLDBMemo M;
    M.DataField = QStringLiteral("textphrase");
    M.SetDataSource(&S);
    M.Loaded();
    EXPECT_FALSE(M.TextphrasesAutoCorrect());
    EXPECT_EQ(M.toPlainText(), QStringLiteral("Historie erledigt"));
    QTextCursor C = M.textCursor();
    // The typed text has to be appended, so the caret goes behind the existing content first.
    C.movePosition(QTextCursor::End);
    M.setTextCursor(C);
    Type(&M, QStringLiteral(" mfg"), Qt::Key_F4);
    EXPECT_EQ(S.State(), dsEdit);
    // The field already has the new text before Post(), without the memo losing the focus.
    EXPECT_EQ(Q.FieldByName(QStringLiteral("textphrase"))->AsString(),
              QStringLiteral("Historie erledigt Mit freundlichen Grüßen"));
    ASSERT_TRUE(S.Post());
    // Reads the row through a separate query, so the value comes from the table and not from the
    // data set's buffer.
    EXPECT_EQ(OpenSQLFieldValue(QStringLiteral("select textphrase from textphrases where textphrase_nr = ?"),
                                QStringLiteral("textphrase"), QString(), true, nullptr, {HistKey})
                  .toString(),
              QStringLiteral("Historie erledigt Mit freundlichen Grüßen"));
    // The switch shows also while phrases are off.
    M.SetTextphrasesActive(false);
    EXPECT_EQ(M.PopupMenu(), nullptr);
}

TEST_P(TextphraseEditTest, AddTextphraseAndFiles)
{
    TdzKLMemo M;
    M.SetTextphrasesGroupID(kltpNotes);
    // The two line breaks at the end must not be stored.
    M.setPlainText(QStringLiteral("Rückruf vereinbart\n\n"));
    const QString Key = M.AddTextphrase();
    ASSERT_TRUE(IsGUID(Key));
    EXPECT_EQ(OpenSQLFieldValue(QStringLiteral("select textphrase from textphrases where textphrase_nr = ?"),
                                QStringLiteral("textphrase"), QString(), true, nullptr, {Key})
                  .toString(),
              QStringLiteral("Rückruf vereinbart"));
    // The default of -1 differs from a valid group, so a missing row can't pass as a match.
    EXPECT_EQ(OpenSQLFieldValue(QStringLiteral("select groupid from textphrases where textphrase_nr = ?"),
                                QStringLiteral("groupid"), -1, true, nullptr, {Key})
                  .toInt(),
              int(kltpNotes));
    EXPECT_TRUE(IsGUID(M.AddTextphrase(QStringLiteral("Nur dieser Text"))));

    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("memo.txt"));
    // The "ä" shows that writing and reading use the same encoding.
    M.setPlainText(QStringLiteral("Zeile 1\nZeile ä"));
    M.SaveToFile(File);
    TdzKLMemo Other;
    Other.LoadFromFile(File);
    EXPECT_EQ(Other.toPlainText(), QStringLiteral("Zeile 1\nZeile ä"));
}

// Without this the parameterised tests above would not run for any database.
KL_INSTANTIATE_DB_TESTS(TextphraseEditTest);
