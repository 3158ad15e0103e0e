/*
 * Exercises the task dialog layer without a person at the screen. A TUser puts itself in as
 * DialogResponder, copies what the dialog would show into a TSeen and then lets its TAct press a
 * button, so it must exist before the call that opens the dialog. DialogsTest gives the tests
 * their own configuration directory and clears the global hooks afterwards; RememberTest repeats
 * tests for two stores, and CountdownTest supplies the clock. The window tests install no TUser,
 * so a real Qt dialog opens, and OnWindow operates it from a timer.
 */
#include "controls/dzDialogsExt.h"

#include "base/dzDialogHook.h"
#include "base/dzSettings.h"
#include "base/dzAppTitle.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzResourcePictures.h"
#include "rtl/Classes.h"
#include "rtl/DateUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kl::test {

// Stand-ins for the always-on-top tool window and an ordinary form.
class TfrmTimePanel : public QWidget {
    Q_OBJECT
};
// Differs from TfrmTimePanel in nothing but its class name, which Q_OBJECT makes readable at run
// time. ParentOfTheDialog expects this one to become the owner and the panel to be passed over.
class TfrmSomeForm : public QWidget {
    Q_OBJECT
};

} // namespace kl::test

using namespace kl;

namespace {

// Tests can share this key because each one starts with an empty configuration directory and its
// own parameter lists, so an answer remembered in one test does not silence a dialog in another.
const QString Key = QStringLiteral("{8CE4457B-E0B5-4852-ADAF-65E54A0A96A4}");

// What the responder saw of one dialog, as it would have been shown.
struct TSeen {
    QString Title, Instruction, Content, Footer, VerificationText, DontShowKey;
    TTaskDialogIcon Icon = tiBlank;
    bool HasCustomIcon = false;
    TTaskDialogFooterIcon FooterIcon = tfiBlank;
    TTaskDialogOptions Options = 0;
    TTaskDialogPosition Position = dpScreenCenter;
    // Not owned and only compared by address; the widget may be gone by the time the record is.
    QWidget* Owner = nullptr;
    bool ApplicationIsParent = true;
    int MinWidth = 0;
    // Codes and Captions run in parallel: entry i of both describes the same button, in the order
    // shown.
    QList<int> Codes;
    QStringList Captions;
    // 0 means that no button is the default.
    int DefaultCode = 0;
};

using TAct = std::function<int(TdzTaskDialog& D)>;

// A user who presses Code, ticking the box first when Tick is set.
TAct Press(int Code, bool Tick = false)
{
    // Captures by value, since the returned function outlives this call.
    return [=](TdzTaskDialog& D) {
        // The tick has to come before the press: it can disable the very button that is pressed
        // next, as with Press(7, true) on a yes/no dialog in mode 1, which is then refused.
        if (Tick)
            D.SetVerifyChecked(true);
        return Code;
    };
}

TAct Escape(bool Tick = false)
{
    return [=](TdzTaskDialog& D) {
        if (Tick)
            D.SetVerifyChecked(true);
        // The answer comes from the dialog's own handling of Escape, for example 7 on a yes/no
        // dialog or 1 on one with only OK. The 0 returned afterwards is no button code and does
        // not replace it.
        D.PressEscape();
        return 0;
    };
}

// Answers every dialog with Act and records what it saw.
struct TUser {
    QList<TSeen> Seen;
    // Read anew for each dialog, so a test may assign another action between two calls and keep
    // the same record.
    TAct Act;

    // Initialised before the constructor body replaces the responder. Nested users therefore work
    // like a stack: the inner one answers until its scope ends, then the outer one takes over
    // again.
    TDialogResponder Previous = DialogResponder;

    explicit TUser(TAct A) : Act(std::move(A))
    {
        // The responder holds this, so the object must stay where it was built and outlive the
        // dialogs it answers; a copy would leave the responder bound to the original.
        DialogResponder = [this](TdzTaskDialog& D, const QString& DontShowKey) {
            // The record is taken before Act runs. It shows the dialog as opened, without a tick
            // or title change made by Act, and it counts a dialog even if the press is then
            // refused with an exception.
            TSeen S;
            S.Title = D.Title;
            S.Instruction = D.Instruction;
            S.Content = D.Content;
            S.Footer = D.Footer;
            S.VerificationText = D.VerificationText;
            S.DontShowKey = DontShowKey;
            S.Icon = D.Icon;
            S.HasCustomIcon = !D.CustomIcon.isNull();
            S.FooterIcon = D.FooterIcon;
            S.Options = D.Options;
            S.Position = D.DialogPosition;
            S.Owner = D.Owner;
            S.ApplicationIsParent = D.ApplicationIsParent;
            S.MinWidth = D.NonNativeMinFormWidth;
            for (const auto& B : D.Buttons()) {
                S.Codes << B.Code;
                S.Captions << B.Caption;
            }
            S.DefaultCode = D.DefaultButtonCode();
            Seen << S;
            return Act(D);
        };
    }
    ~TUser() { DialogResponder = Previous; }
    int Calls() const { return int(Seen.size()); }
    // Needs at least one recorded dialog. The reference is good only until the next dialog is
    // appended, so read it straight after the call under test.
    const TSeen& Last() const { return Seen.back(); }
};

class DialogsTest : public ::testing::Test {
protected:
    QTemporaryDir Config;
    // Member initialisers run before SetUp, so this and OldShiftDown hold the values from before
    // the test.
    QByteArray OldConfig = qgetenv("XDG_CONFIG_HOME");
    bool ShiftDown = false;
    std::function<bool()> OldShiftDown = LeftShiftDown;

    void SetUp() override
    {
        // Sends the registry's store file to the temporary directory, which starts empty and is
        // deleted along with the fixture.
        qputenv("XDG_CONFIG_HOME", Config.path().toUtf8());
        SetApplicationTitle(QStringLiteral("Kelvo"));
        // Reads the member at every call, so a test can press and release Shift between two
        // dialogs by setting ShiftDown.
        LeftShiftDown = [this] { return ShiftDown; };
        DialogUserParams = nullptr;
    }
    void TearDown() override
    {
        qputenv("XDG_CONFIG_HOME", OldConfig);
        DialogResponder = nullptr;
        DialogUserParams = nullptr;
        TaskDialogHandler = nullptr;
        // An override may refer to a fixture member or to a local of the test body, as in
        // WindowCountdownAnswersByItself, so it has to go before anything reads the clock again.
        SetNowOverride(nullptr);
        LeftShiftDown = OldShiftDown;
        // An Escape the dialogs were sent stays seen until it is asked for.
        EscapePressed(nullptr);
    }
    QString RegistryFile() const
    {
        // The store file is named after the running program. Since the directory starts empty, the
        // mere existence of this file shows that something was written to the registry.
        return TRegistry::StoreFileName(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    }
};

// The codes of the standard buttons in the order shown; 0 stands for three
// custom buttons.
QList<int> CodesOf(TCommonButtons Buttons)
{
    if (Buttons == 0)
        return {100, 101, 102};
    QList<int> Codes;
    // The order of this table is the order of the buttons, not that of the codes or flags: cbYes |
    // cbNo | cbCancel gives 6, 7, 2.
    for (auto [Flag, Code] : {std::pair{cbOK, 1}, {cbYes, 6}, {cbNo, 7}, {cbCancel, 2}, {cbRetry, 4}, {cbClose, 3}})
        if (Buttons & Flag)
            Codes << Code;
    return Codes;
}
const QStringList ABC = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};

// --- result codes ------------------------------------------------------------------

TEST_F(DialogsTest, ResultCodesOfMessagesAndChoices)
{
    // With all six buttons shown, each code pressed below finds its button; a missing one would
    // throw instead of returning.
    const TCommonButtons All = cbOK | cbYes | cbNo | cbCancel | cbRetry | cbClose;
    struct Case {
        const char* Name;
        bool Choice;
        TCommonButtons Buttons;
        TAct Act;
        int Expected;
    };
    // Custom buttons have the codes 100 upwards, and the result of a choice is the code less 100:
    // 102 gives 2, and the cancel code 2 gives -98. A cancelled choice thus cannot be taken for an
    // index into the list. Escape means Cancel where there is one, otherwise No or the lone OK,
    // while the close box gives 2 even on a yes/no dialog.
    const Case Cases[] = {
        {"OK", false, All, Press(1), 1},
        {"Cancel button", false, All, Press(2), 2},
        {"Close button", false, All, Press(3), 3},
        {"Retry", false, All, Press(4), 4},
        {"Yes", false, All, Press(6), 6},
        {"No", false, All, Press(7), 7},
        {"close box", false, cbYes | cbNo, [](TdzTaskDialog& D) { D.CloseWindow(); return 0; }, 2},
        {"Esc with Cancel", false, cbYes | cbNo | cbCancel, Escape(), 2},
        {"Esc on yes/no", false, cbYes | cbNo, Escape(), 7},
        {"Esc on OK", false, cbOK, Escape(), 1},
        {"first custom", true, 0, Press(100), 0},
        {"third custom", true, 0, Press(102), 2},
        {"choice cancelled", true, 0, Press(2), -98},
        {"Esc on a choice", true, 0, Escape(), -98},
    };
    for (const Case& C : Cases) {
        TUser User(C.Act);
        const int R = C.Choice ? ShowTaskChoice("c", "i", tiQuestion, ABC, 0)
                               : ShowTaskMessage("c", "i", tiQuestion, C.Buttons);
        EXPECT_EQ(R, C.Expected) << C.Name;
    }
}

TEST_F(DialogsTest, PressingAButtonTheDialogDoesNotShowIsRefused)
{
    TUser User(Press(6));
    // Code 6 is Yes, and this dialog has only OK. The exception travels out through
    // ShowTaskMessage to the caller.
    EXPECT_THROW(ShowTaskMessage("c", "i", tiInformation, cbOK), EInvalidOperation);
}

TEST_F(DialogsTest, ButtonsCaptionsOrderAndDefault)
{
    TUser User(Press(1));
    // The flags are named in reverse to show that the layer sets the order; a bit set carries
    // none.
    ShowTaskMessage("c", "i", tiInformation, cbClose | cbRetry | cbCancel | cbNo | cbYes | cbOK);
    EXPECT_EQ(User.Last().Codes, QList<int>({1, 6, 7, 2, 4, 3}));
    EXPECT_EQ(User.Last().Captions,
              QStringList({"OK", "&Ja", "&Nein", "Abbrechen", "&Wiederholen", "&Abbrechen"}));

    // The default is OK, Yes or Retry, whichever is shown. Cancel does not become the default even
    // when it stands alone, hence the 0 in the last case.
    struct Case { TCommonButtons Buttons; int Default; };
    for (const Case& C : {Case{cbOK | cbCancel, 1}, Case{cbYes | cbNo | cbCancel, 6},
                          Case{cbRetry | cbCancel, 4}, Case{cbCancel, 0}}) {
        // Every set above contains cbCancel, so one answer fits them all.
        TUser U(Press(2));
        ShowTaskMessage("c", "i", tiInformation, C.Buttons);
        EXPECT_EQ(U.Last().DefaultCode, C.Default) << C.Buttons;
    }

    // The default of a choice is given as an index but recorded as a code: 1 becomes 101.
    TUser Choice(Press(101));
    EXPECT_EQ(ShowTaskChoice("c", "i", tiQuestion, ABC, 1), 1);
    EXPECT_EQ(Choice.Last().Codes, QList<int>({100, 101, 102}));
    EXPECT_EQ(Choice.Last().DefaultCode, 101);
    ShowTaskChoice("c", "i", tiQuestion, ABC, 5);
    EXPECT_EQ(Choice.Last().DefaultCode, 0);  // beyond the list: no button has the focus
}

TEST_F(DialogsTest, TextsAsTheLayerSetsThem)
{
    TUser User(Press(1));
    ShowTaskMessage("abc", "Heading", tiInformation, cbOK);
    // A message adds line ends to its text, two when there is a heading and one when there is
    // none. A choice, tested further down, passes its text on unchanged.
    EXPECT_EQ(User.Last().Content, "abc\r\n\r\n");
    EXPECT_EQ(User.Last().Instruction, "Heading");
    EXPECT_EQ(User.Last().Title, "Kelvo");
    EXPECT_EQ(User.Last().MinWidth, 400);
    EXPECT_TRUE(User.Last().VerificationText.isEmpty());
    ShowTaskMessage("abc", "", tiInformation, cbOK);
    EXPECT_EQ(User.Last().Content, "abc\r\n");

    TUser Choice(Press(100));
    // After the captions come the default index, key, remember mode, command links and footer
    // text; the footer icon follows the two null arguments, and the countdown tests add the
    // seconds and the timeout button.
    ShowTaskChoice("abc", "Heading", tiQuestion, ABC, 0, {}, 0, true, "Fuß", nullptr, nullptr, tfiWarning);
    EXPECT_EQ(Choice.Last().Content, "abc");
    EXPECT_EQ(Choice.Last().Footer, "Fuß");
    EXPECT_EQ(Choice.Last().FooterIcon, tfiWarning);
    EXPECT_TRUE(Choice.Last().Options & doCommandLinks);
    ShowTaskChoice("abc", "", tiQuestion, ABC, 0, {}, 0, false, "", nullptr, nullptr, tfiWarning);
    EXPECT_EQ(Choice.Last().FooterIcon, tfiBlank);  // no footer, no footer icon
    EXPECT_FALSE(Choice.Last().Options & doCommandLinks);
}

// --- wrappers ----------------------------------------------------------------------

TEST_F(DialogsTest, WrappersSetIconButtonsAndDefaultHeading)
{
    // The pictures must be registered before the calls, because looking up an unknown name throws
    // EResNotFound. Their pixels do not matter.
    const QImage Picture(16, 16, QImage::Format_ARGB32);
    RegisterPngResource("icoSave", Picture);
    RegisterPngResource("icoTestIcon", Picture);
    const TCommonButtons YNC = cbYes | cbNo | cbCancel;
    struct Case {
        const char* Heading;
        TTaskDialogIcon Icon;
        TCommonButtons Buttons;  // 0: the three save choices
        // Gets the heading to pass on; a null string asks the wrapper for its own default.
        std::function<void(const QString& Instruction)> Call;
    };
    // The variants that take a picture name still report tiQuestion as their icon, even the one
    // for a hint. The last two rows call the general functions, which supply no default heading
    // and leave it empty.
    const Case Cases[] = {
        {"Frage", tiQuestion, cbYes | cbNo, [](const QString& I) { AskYesNo("c", I); }},
        {"Frage", tiQuestion, cbYes | cbNo, [](const QString& I) { AskYesNoIcon("c", I, {}, 0, "icoTestIcon"); }},
        {"Frage", tiQuestion, YNC, [](const QString& I) { AskYesNoCancel("c", I); }},
        {"Hinweis", tiInformation, cbOK, [](const QString& I) { ShowInfoMessage("c", I); }},
        {"Hinweis", tiQuestion, cbOK, [](const QString& I) { ShowInfoIcon("c", I, {}, "icoTestIcon"); }},
        {"Warnung", tiWarning, cbOK, [](const QString& I) { ShowWarning("c", I); }},
        {"Bestätigung", tiQuestion, YNC, [](const QString& I) { AskConfirmation("c", I); }},
        {"Warnung", tiWarning, YNC, [](const QString& I) { AskWarning("c", I); }},
        {"Warnung", tiWarning, YNC, [](const QString& I) { AskWarningResult("c", I); }},
        {"Fehler", tiError, YNC, [](const QString& I) { AskError("c", I); }},
        {"Fehler", tiError, cbOK, [](const QString& I) { ShowError("c", I); }},
        {"Änderungen speichern", tiQuestion, 0, [](const QString& I) { AskSaveChanges("c", I); }},
        {"Änderungen speichern", tiQuestion, 0, [](const QString& I) { AskSaveChangesOnClose("c", I); }},
        {"", tiWarning, cbOK, [](const QString& I) { ShowTaskMessage("c", I, tiWarning, cbOK); }},
        {"", tiQuestion, cbOK, [](const QString& I) { ShowTaskMessageIcon("c", I, "icoTestIcon", cbOK); }},
    };
    // Code 2 is accepted here even by dialogs that show no Cancel button, like the close box, so a
    // single answer serves every row.
    TUser User(Press(2));
    for (const Case& C : Cases) {
        C.Call({});
        EXPECT_EQ(User.Last().Instruction, QString::fromUtf8(C.Heading)) << C.Heading;
        EXPECT_EQ(User.Last().Icon, C.Icon) << C.Heading;
        EXPECT_EQ(User.Last().Codes, CodesOf(C.Buttons)) << C.Heading;
        C.Call("Eigene");
        EXPECT_EQ(User.Last().Instruction, "Eigene") << C.Heading;
    }
}

TEST_F(DialogsTest, WrapperResults)
{
    // Only AskConfirmation and AskWarningResult keep No and Cancel apart, as 7 and 2. AskWarning
    // and AskError return false for both.
    struct Case { int Answer; bool YesNo, Warning, Error; int Confirmation; };
    for (const Case& C : {Case{6, true, true, true, 6}, Case{7, false, false, false, 7}, Case{2, false, false, false, 2}}) {
        TUser User(Press(C.Answer));
        // AskYesNo offers no Cancel button, so the cancel answer is left out for it.
        if (C.Answer != 2) {
            EXPECT_EQ(AskYesNo("c"), C.YesNo);
        }
        EXPECT_EQ(AskWarning("c"), C.Warning);
        EXPECT_EQ(AskError("c"), C.Error);
        EXPECT_EQ(AskConfirmation("c"), C.Confirmation);
        EXPECT_EQ(AskWarningResult("c"), C.Confirmation);
    }
}

TEST_F(DialogsTest, SaveChangesChoices)
{
    RegisterPngResource("icoSave", QImage(16, 16, QImage::Format_ARGB32));
    TUser User(Press(102));
    // This 2 is the index of "Nicht speichern" and must not be confused with the cancel code 2; a
    // cancelled choice gives -98. Index 1 is "Zurück".
    EXPECT_EQ(AskSaveChanges(), 2);
    EXPECT_EQ(User.Last().Captions, QStringList({"&Speichern", "Zurück", "&Nicht speichern"}));
    EXPECT_EQ(User.Last().Content, "Sie haben Änderungen vorgenommen, wollen Sie diese Änderungen speichern?");
    EXPECT_EQ(User.Last().Footer, "Wenn Sie \"Nicht speichern\" wählen, werden Ihre Änderungen verworfen.");
    EXPECT_EQ(User.Last().FooterIcon, tfiWarning);
    EXPECT_TRUE(User.Last().HasCustomIcon);
    EXPECT_TRUE(User.Last().Options & doCommandLinks);
    EXPECT_EQ(User.Last().DefaultCode, 100);

    EXPECT_EQ(AskSaveChangesOnClose(), 2);
    EXPECT_EQ(User.Last().Captions, QStringList({"&Speichern und schließen", "Zurück",
                                                 "Änderungen &verwerfen und schließen"}));
    EXPECT_EQ(User.Last().Content, "Sie haben Ihre Änderungen noch nicht gespeichert.\r\n\r\n"
                                   "Wollen Sie die Änderungen vor dem Beenden noch speichern?");
    // Only the plain save question explains in a footer that changes are discarded; here the
    // captions say so themselves.
    EXPECT_TRUE(User.Last().Footer.isEmpty());
}

TEST_F(DialogsTest, UnknownIconNameRaisesBeforeAnyDialog)
{
    TUser User(Press(6));
    EXPECT_THROW(AskYesNoIcon("c", "i", {}, 0, "icoNoSuchIcon"), EResNotFound);
    // The picture is looked up before the dialog is put together, so a wrong name fails without
    // the user being asked anything.
    EXPECT_EQ(User.Calls(), 0);
}

// --- parent ------------------------------------------------------------------------

TEST_F(DialogsTest, ParentOfTheDialog)
{
    TUser User(Press(1));
    QWidget Form;
    auto* Edit = new QLineEdit(&Form);
    ShowErrorOwner(Edit, "c");  // a control stands for its form
    EXPECT_EQ(User.Last().Owner, &Form);
    EXPECT_FALSE(User.Last().ApplicationIsParent);
    EXPECT_EQ(User.Last().Position, dpScreenCenter);  // the form is hidden
    // Same form, now visible: the position changes from the screen centre to the centre of the
    // owner.
    Form.show();
    ShowWarningOwner(&Form, "c");
    EXPECT_EQ(User.Last().Position, dpOwnerFormCenter);

    // Without a given parent: the active window, unless it is a tool window.
    kl::test::TfrmSomeForm Active;
    Active.show();
    QApplication::setActiveWindow(&Active);
    // The checks below depend on the active window, so they are skipped where activation has no
    // effect. Those with a given owner have already run by then.
    if (QApplication::activeWindow() != &Active)
        GTEST_SKIP() << "this platform does not activate windows";
    ShowError("c");
    EXPECT_EQ(User.Last().Owner, &Active);
    kl::test::TfrmTimePanel Panel;
    Panel.show();
    QApplication::setActiveWindow(&Panel);
    ShowError("c");
    // The active tool window is passed over and no other form takes its place: the dialog goes to
    // the application and to the centre of the screen.
    EXPECT_EQ(User.Last().Owner, nullptr);
    EXPECT_TRUE(User.Last().ApplicationIsParent);
    EXPECT_EQ(User.Last().Position, dpScreenCenter);
}

// --- remembered answers ------------------------------------------------------------

TEST(RememberMode, AnswersKeptPerMode)
{
    // Code 2 is among the tested codes but in none of the lists below: no mode here keeps a
    // cancelled dialog.
    const int Codes[] = {1, 6, 7, 100, 101, 102, 2};
    struct Case { int Mode; std::vector<int> Kept; };
    // Modes 0 and 3 keep every answer but Cancel. Mode 1 keeps OK, Yes and the first choice, mode
    // 2 No and the second choice, modes 4 to 6 one choice each. Mode 7 and the out-of-range 255
    // keep nothing.
    const Case Cases[] = {
        {0, {1, 6, 7, 100, 101, 102}}, {1, {1, 6, 100}}, {2, {7, 101}}, {3, {1, 6, 7, 100, 101, 102}},
        {4, {100}}, {5, {101}}, {6, {102}}, {7, {}}, {255, {}},
    };
    // Tries all 9 modes with all 7 codes, so an answer kept by mistake fails just as one that is
    // lost.
    for (const Case& C : Cases)
        for (int Code : Codes)
            EXPECT_EQ(RemembersResult(static_cast<unsigned char>(C.Mode), Code),
                      std::find(C.Kept.begin(), C.Kept.end(), Code) != C.Kept.end())
                << "mode " << C.Mode << " code " << Code;
}

TEST_F(DialogsTest, TickingTheBoxDisablesButtonsPerMode)
{
    struct Case { int Mode; QList<int> MessageDisabled; QList<int> ChoiceDisabled; };
    // Not simply the reverse of the answers a mode keeps. Mode 4 keeps only code 100, yet a ticked
    // message still leaves Yes enabled, and mode 7 keeps nothing but disables nothing. Modes 0 and
    // 3 leave even Cancel enabled, although it is not remembered.
    const Case Cases[] = {
        {0, {}, {}}, {1, {7, 2}, {101, 102}}, {2, {6, 2}, {100, 102}}, {3, {}, {}},
        {4, {7, 2}, {101, 102}}, {5, {6, 2}, {100, 102}}, {6, {6, 2}, {100, 101}}, {7, {}, {}}, {200, {}, {}},
    };
    for (const Case& C : Cases) {
        for (bool Choice : {false, true}) {
            QList<int> Disabled, AfterUntick;
            TUser User([&](TdzTaskDialog& D) {
                D.SetVerifyChecked(true);
                for (const auto& B : D.Buttons())
                    if (!B.Enabled)
                        Disabled << B.Code;
                // Unticking has to enable everything again. It is also what allows the answer 2
                // below, since Cancel is disabled in mode 1, for one, while the box is ticked.
                D.SetVerifyChecked(false);
                for (const auto& B : D.Buttons())
                    if (!B.Enabled)
                        AfterUntick << B.Code;
                // Cancelling writes nothing to the store. Any remembered answer would silence the
                // following cases, which use the same key.
                return 2;
            });
            const auto Mode = static_cast<unsigned char>(C.Mode);
            if (Choice)
                ShowTaskChoice("c", "i", tiQuestion, ABC, 0, Key, Mode);
            else
                ShowTaskMessage("c", "i", tiQuestion, cbYes | cbNo | cbCancel, Key, Mode);
            EXPECT_EQ(Disabled, Choice ? C.ChoiceDisabled : C.MessageDisabled) << "mode " << C.Mode << " choice " << Choice;
            EXPECT_TRUE(AfterUntick.isEmpty()) << "mode " << C.Mode;
        }
    }
}

TEST_F(DialogsTest, ModeOneOnYesNoDisablesNo)
{
    // The tick disables No in mode 1, and pressing a disabled button is refused just like pressing
    // a missing one.
    TUser User(Press(7, true));
    EXPECT_THROW(AskYesNo("c", "i", Key, 1), EInvalidOperation);
}

TEST_F(DialogsTest, WithoutAKeyNothingIsReadOrWritten)
{
    // A list with content that must still have its two lines afterwards. The second half of the
    // test repeats the question with no list set, where the registry would be used.
    TStringList Params(QStringList{"[x]", "a=1"});
    DialogUserParams = &Params;
    TUser User(Press(6, false));
    EXPECT_TRUE(AskYesNo("c"));
    EXPECT_TRUE(User.Last().VerificationText.isEmpty());
    EXPECT_EQ(Params.Count(), 2);
    DialogUserParams = nullptr;
    EXPECT_TRUE(AskYesNo("c"));
    EXPECT_FALSE(QFile::exists(RegistryFile()));
}

// The same behaviour in both stores.
enum class TStore { UserParams, Registry };

class RememberTest : public DialogsTest, public ::testing::WithParamInterface<TStore> {
protected:
    // Must not be empty: a choice ignores an empty list and uses the registry instead, as
    // EmptyUserParamsServeMessagesButNotChoices shows.
    TStringList Params{QStringList{"[Other]", "x=1"}};

    void SetUp() override
    {
        // The base class has to come first, because it resets DialogUserParams to null. In the
        // registry runs it stays null, and that is what selects the registry.
        DialogsTest::SetUp();
        if (GetParam() == TStore::UserParams)
            DialogUserParams = &Params;
    }
    // Reads the store directly, not through a dialog. A missing entry counts as false here;
    // HasFlag tells missing and false apart.
    bool Flag() const
    {
        return (GetParam() == TStore::UserParams ? ReadUserParams(&Params, "DontShowGUIDS", Key, false)
                                                 : ReadRegistryValue("DontShowGUIDS", Key, false))
            .toBool();
    }
    bool HasFlag() const
    {
        // Getting the default text back means that there is no entry, because a stored flag would
        // not read as "none".
        if (GetParam() == TStore::UserParams)
            return ReadUserParams(&Params, "DontShowGUIDS", Key, QString("none")) != QVariant(QString("none"));
        TRegistry R;
        const QString Program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
        return R.OpenKeyReadOnly("Software\\" + Program + "\\DontShowGUIDS") && R.ValueExists(Key);
    }
    // -1 is no button code and therefore stands for a code that was not written.
    QVariant Code() const
    {
        return GetParam() == TStore::UserParams ? ReadUserParams(&Params, "DontShowButtons", Key, -1)
                                                : ReadRegistryValue("DontShowButtons", Key, -1);
    }
    // Sets up a remembered answer without showing a dialog. The mode is not consulted, so codes
    // can be stored that the mode in use would not have kept.
    void Store(bool F, int C)
    {
        if (GetParam() == TStore::UserParams) {
            WriteUserParams(Params, "DontShowGUIDS", Key, F);
            WriteUserParams(Params, "DontShowButtons", Key, C);
        } else {
            WriteRegistryValue("DontShowGUIDS", Key, F);
            WriteRegistryValue("DontShowButtons", Key, C);
        }
    }
};

TEST_P(RememberTest, YesRememberedInModeOneIsAnsweredSilently)
{
    {
        TUser User(Press(6, true));
        EXPECT_TRUE(AskYesNo("c", "i", Key, 1));
        EXPECT_EQ(User.Last().VerificationText, "Dialog nicht wieder anzeigen");
        EXPECT_EQ(User.Last().DontShowKey, Key);
    }
    EXPECT_TRUE(Flag());
    EXPECT_EQ(Code(), QVariant(6));
    // Would press No if it were asked, so the result alone gives away a dialog that was shown
    // after all.
    TUser Later(Press(7));
    EXPECT_TRUE(AskYesNo("c", "i", Key, 1));
    // The stored code belongs to the key, not to the function that wrote it, so a plain message
    // gets the 6 back where AskYesNo gets true.
    EXPECT_EQ(ShowTaskMessage("c", "i", tiQuestion, cbYes | cbNo, Key, 1), 6);
    EXPECT_EQ(Later.Calls(), 0);
}

TEST_P(RememberTest, AnAnswerTheModeDoesNotKeepWritesFalseOnly)
{
    Store(true, 6);
    // Without Shift the stored answer would be returned and no dialog would open to change it.
    ShiftDown = true;
    TUser User(Press(7, false));  // in mode 1 No is only possible with the box unticked
    EXPECT_FALSE(AskYesNo("c", "i", Key, 1));
    EXPECT_FALSE(Flag());
    EXPECT_EQ(Code(), QVariant(6));  // the code stays as it was

    // Mode 7 keeps nothing: the caller still receives the 6, but despite the tick the flag is
    // written as false.
    TUser Ticked(Press(6, true));
    EXPECT_EQ(ShowTaskMessage("c", "i", tiQuestion, cbYes | cbNo, Key, 7), 6);
    EXPECT_FALSE(Flag());
}

TEST_P(RememberTest, EscOnYesNoIsNoAndRememberedInModesThatKeepIt)
{
    for (int Mode : {0, 2, 3}) {
        // From the second mode on, the store already holds an answer from the pass before; Shift
        // brings the dialog up regardless.
        ShiftDown = true;
        {
            // In mode 2 the tick disables Yes but leaves No, so Escape still finds the button it
            // stands for.
            TUser User(Escape(true));
            EXPECT_EQ(ShowTaskMessage("c", "i", tiQuestion, cbYes | cbNo, Key, static_cast<unsigned char>(Mode)), 7);
        }
        EXPECT_TRUE(Flag()) << Mode;
        EXPECT_EQ(Code(), QVariant(7)) << Mode;
        ShiftDown = false;
        // Would answer Yes, so the expected false can come only from the stored 7.
        TUser Later(Press(6));
        EXPECT_FALSE(AskYesNo("c", "i", Key, static_cast<unsigned char>(Mode)));
        EXPECT_EQ(Later.Calls(), 0);
    }
}

TEST_P(RememberTest, CancellingWritesNothing)
{
    {
        TUser User([](TdzTaskDialog& D) { D.SetVerifyChecked(true); D.CloseWindow(); return 0; });
        EXPECT_EQ(ShowTaskMessage("c", "i", tiQuestion, cbYes | cbNo, Key, 0), 2);
    }
    EXPECT_FALSE(HasFlag());
    EXPECT_EQ(Code(), QVariant(-1));

    // Now with an answer in place: cancelling with the box unticked leaves flag and code alone,
    // whereas an unticked Yes or No sets the flag to false.
    Store(true, 6);
    ShiftDown = true;
    TUser User(Press(2, false));
    EXPECT_EQ(AskConfirmation("c", "i", Key, 1), 2);
    EXPECT_TRUE(Flag());
    EXPECT_EQ(Code(), QVariant(6));
}

TEST_P(RememberTest, ShiftShowsARememberedDialogAgainAndUntickingClearsIt)
{
    Store(true, 6);
    TUser User(Press(6, false));
    EXPECT_TRUE(AskYesNo("c", "i", Key, 1));
    EXPECT_EQ(User.Calls(), 0);
    ShiftDown = true;
    // Trace: the stored Yes answers silently, then Shift opens the dialog, and its unticked answer
    // clears the flag. The last call therefore asks again without Shift, which makes two dialogs
    // in all.
    EXPECT_TRUE(AskYesNo("c", "i", Key, 1));
    EXPECT_EQ(User.Calls(), 1);
    EXPECT_FALSE(Flag());
    ShiftDown = false;
    AskYesNo("c", "i", Key, 1);
    EXPECT_EQ(User.Calls(), 2);
}

TEST_P(RememberTest, RememberedFlagWithoutCodeGivesSeven)
{
    if (GetParam() == TStore::UserParams)
        WriteUserParams(Params, "DontShowGUIDS", Key, true);
    else
        WriteRegistryValue("DontShowGUIDS", Key, true);
    TUser User(Press(1));
    // With the flag set but no code stored, the result is 7 even for a dialog that has only an OK
    // button. Callers must be ready for a code that is not among their buttons; AskYesNo turns it
    // into false.
    EXPECT_EQ(ShowTaskMessage("c", "i", tiInformation, cbOK, Key), 7);
    EXPECT_FALSE(AskYesNo("c", "i", Key));
    EXPECT_EQ(User.Calls(), 0);
}

TEST_P(RememberTest, ChoicesRememberTheCodeAndReturnTheIndex)
{
    {
        TUser User(Press(100, true));
        EXPECT_EQ(ShowTaskChoice("c", "i", tiQuestion, ABC, 0, Key, 4), 0);
    }
    EXPECT_TRUE(Flag());
    EXPECT_EQ(Code(), QVariant(100));
    TUser Later(Press(101));
    EXPECT_EQ(ShowTaskChoice("c", "i", tiQuestion, ABC, 0, Key, 4), 0);
    // Mode 4 would not have kept 101, but it counts only when an answer is written. A stored code
    // is returned as it is, here as index 101 - 100 = 1.
    Store(true, 101);
    EXPECT_EQ(ShowTaskChoice("c", "i", tiQuestion, ABC, 0, Key, 4), 1);
    EXPECT_EQ(Later.Calls(), 0);
}

// Names the runs after their store; by default they would only be numbered.
INSTANTIATE_TEST_SUITE_P(Stores, RememberTest, ::testing::Values(TStore::UserParams, TStore::Registry),
                         [](const auto& Info) {
                             return Info.param == TStore::UserParams ? std::string("UserParams")
                                                                     : std::string("Registry");
                         });

TEST_F(DialogsTest, EmptyUserParamsServeMessagesButNotChoices)
{
    TStringList Params;
    DialogUserParams = &Params;
    TUser User(Press(6, true));
    AskYesNo("c", "i", Key, 1);
    EXPECT_TRUE(ReadUserParams(&Params, "DontShowGUIDS", Key, false).toBool());
    // Has to be checked before the choice below, which does write to the registry.
    EXPECT_FALSE(QFile::exists(RegistryFile()));

    const QString ChoiceKey = QStringLiteral("{0EF44C34-F787-4A67-BB25-56EA6BE534A2}");
    TStringList Empty;
    DialogUserParams = &Empty;
    // Shows the difference from the message above: with an empty list the choice leaves that list
    // alone and remembers its answer in the registry.
    User.Act = Press(100, true);
    ShowTaskChoice("c", "i", tiQuestion, ABC, 0, ChoiceKey, 4);
    EXPECT_EQ(Empty.Count(), 0);
    EXPECT_TRUE(ReadRegistryValue("DontShowGUIDS", ChoiceKey, false).toBool());
    EXPECT_EQ(ReadRegistryValue("DontShowButtons", ChoiceKey, 0), QVariant(100));
}

// --- count-down --------------------------------------------------------------------

class CountdownTest : public DialogsTest {
protected:
    // Stands still until Pass moves it, so the tests do not depend on real time.
    TDateTime Clock = EncodeDateTime(2024, 3, 1, 10, 0, 0, 0);
    void SetUp() override
    {
        DialogsTest::SetUp();
        SetNowOverride([this] { return Clock; });
    }
    // Lets Ms pass and gives one timer beat.
    void Pass(TdzTaskDialog& D, int Ms)
    {
        // The clock moves before the beat, because the dialog works out what is left from the
        // clock and not from the number of beats.
        Clock = IncMilliSecond(Clock, Ms);
        D.TimerTick();
    }
};

TEST_F(CountdownTest, CaptionShowsTheRemainingTimeAndTheDialogAnswersInTheLastSecond)
{
    QStringList Titles;
    int ResultDuringCount = -1;
    TUser User([&](TdzTaskDialog& D) {
        // Of 30 s, 29.9 are left, and the title rounds down to 00:29. After 28.9 s more exactly 1
        // s is left and the dialog is still open; another 0.1 s leaves 0.9 s, shown as 00:00, and
        // the dialog answers.
        Pass(D, 100);
        Titles << D.Title;
        Pass(D, 28900);  // 1 s left
        Titles << D.Title;
        // 0 as modal result means that no answer has been given yet.
        ResultDuringCount = D.ModalResult();
        Pass(D, 100);
        Titles << D.Title;
        return 7;  // too late: the dialog has answered
    });
    EXPECT_TRUE(AskYesNo("c", "i", {}, 0, nullptr, 30));
    EXPECT_EQ(Titles, QStringList({"Kelvo (00:29)", "Kelvo (00:01)", "Kelvo (00:00)"}));
    EXPECT_EQ(ResultDuringCount, 0);
}

TEST_F(CountdownTest, WhichAnswerTheCountdownGives)
{
    struct Case {
        const char* Name;
        bool Choice;
        TCommonButtons Buttons;
        int TimeoutButton;
        int Expected;  // 0: stays open
    };
    // The timeout value is not always a result code. 2 picks No, so the result is 7 even with a
    // Cancel button present, and on a dialog with only OK it picks nothing and the dialog stays
    // open. A choice ends with its first entry, 100, although 7 was asked for.
    const Case Cases[] = {
        {"question, Yes", false, cbYes | cbNo, 6, 6},
        {"question, No by 7", false, cbYes | cbNo, 7, 7},
        {"question, No by 2", false, cbYes | cbNo | cbCancel, 2, 7},
        {"OK", false, cbOK, 1, 1},
        {"OK only, second button asked", false, cbOK, 2, 0},
        {"choice", true, 0, 7, 100},
    };
    for (const Case& C : Cases) {
        int Given = -1;
        TUser User([&](TdzTaskDialog& D) {
            Pass(D, 100);
            Pass(D, 15000);  // far beyond the end: a late timer still answers
            Given = D.ModalResult();
            // Counts only for the row whose dialog is still open; the others have their answer
            // from the countdown by now.
            return 2;
        });
        if (C.Choice)
            ShowTaskChoice("c", "i", tiQuestion, ABC, 0, {}, 0, false, {}, nullptr, nullptr, tfiBlank, 10, C.TimeoutButton);
        else
            ShowTaskMessage("c", "i", tiQuestion, C.Buttons, {}, 0, nullptr, nullptr, 10, C.TimeoutButton);
        EXPECT_EQ(Given, C.Expected) << C.Name;
    }
}

TEST_F(CountdownTest, CountdownClicksAButtonTheBoxDisabledAndIsRememberedLikeAClick)
{
    TUser User([&](TdzTaskDialog& D) {
        D.SetVerifyChecked(true);  // mode 2 disables Yes
        // One second past the end of the 30 s countdown, in a single beat.
        Pass(D, 31000);
        return 2;
    });
    EXPECT_TRUE(AskYesNo("c", "i", Key, 2, nullptr, 30));
    // The default is true so that a missing entry fails the test: the flag must really have been
    // written as false.
    EXPECT_FALSE(ReadRegistryValue("DontShowGUIDS", Key, true).toBool());  // 6 is not kept in mode 2
}

TEST_F(CountdownTest, AnHourOrMore)
{
    QString Title;
    TUser User([&](TdzTaskDialog& D) {
        // 3699.9 s are left, rounded down to 3699 = 3600 + 60 + 39. From one hour on, the hours
        // are shown without a leading zero.
        Pass(D, 100);
        Title = D.Title;
        return 1;
    });
    ShowInfoTimed("c", "i", {}, nullptr, 3700);
    EXPECT_EQ(Title, "Kelvo (1:01:39)");
}

// --- the window --------------------------------------------------------------------

QString DialogsExtScreenshotPath(const QString& Name)
{
    // Puts the pictures next to the test program, for viewing only; no test compares them.
    return QDir(QCoreApplication::applicationDirPath()).filePath(Name + QStringLiteral(".png"));
}

// Runs Act on the task dialog window once it is shown; closes it should Act
// leave it open.
void OnWindow(std::function<void(QDialog& Form)> Act)
{
    // Call this before the function that opens the dialog: that call blocks, and the timer fires
    // once the dialog's event loop is running. Whatever Act captures by reference must live until
    // the dialog has closed.
    QTimer::singleShot(0, [Act] {
        auto* Form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(Form, nullptr);
        Act(*Form);
        // Form may already be closed by Act, so it is compared with the active modal window and
        // not used directly. It is also the context of the second timer, which is dropped if the
        // form is destroyed within the two seconds.
        if (auto* F = qobject_cast<QDialog*>(QApplication::activeModalWidget()); F == Form)
            QTimer::singleShot(2000, Form, [Form] { Form->done(2); });
    });
}

TEST_F(DialogsTest, WindowShowsTheDialogAndPassesTheAnswers)
{
    QWidget Host;
    auto* Edit = new QLineEdit(&Host);
    auto* Other = new QLineEdit(&Host);
    new QVBoxLayout(&Host);
    Host.layout()->addWidget(Edit);
    Host.layout()->addWidget(Other);
    Host.show();
    QApplication::setActiveWindow(&Host);
    Edit->setFocus();
    bool NoDisabled = false, InstructionShown = false;
    OnWindow([&](QDialog& Form) {
        Form.grab().save(DialogsExtScreenshotPath("TaskDialog_message"));
        auto* Instruction = Form.findChild<QLabel*>("lblInstruction");
        auto* Content = Form.findChild<QLabel*>("lblContent");
        // The label shows plain \n for each \r\n, followed by the two line ends a message with a
        // heading adds. The & in the text has to survive and must not turn into a shortcut mark.
        InstructionShown = Instruction && Instruction->text() == "Wirklich löschen?" && Content
                           && Content->text() == "Der Eintrag & alles darunter\nwird entfernt.\n\n";
        Other->setFocus();  // the focus moves while the dialog is open
        Form.findChild<QCheckBox*>("chkVerification")->click();
        // Mode 1 keeps only Yes, so the tick just made must have disabled No in the real window as
        // well.
        NoDisabled = !Form.findChild<QPushButton*>("btnNo")->isEnabled();
        Form.findChild<QPushButton*>("btnYes")->click();
    });
    EXPECT_TRUE(AskYesNo("Der Eintrag & alles darunter\r\nwird entfernt.", "Wirklich löschen?", Key, 1));
    EXPECT_TRUE(InstructionShown);
    EXPECT_TRUE(NoDisabled);
    EXPECT_TRUE(ReadRegistryValue("DontShowGUIDS", Key, false).toBool());
    EXPECT_EQ(ReadRegistryValue("DontShowButtons", Key, 0), QVariant(6));
    // Focus was in Edit when the dialog opened and was moved to Other meanwhile; closing has to
    // return it to where it was at the start.
    EXPECT_EQ(Host.focusWidget(), Edit);
}

TEST_F(DialogsTest, WindowOwnedByABarAtTheBottomStandsInsideTheWorkArea)
{
    QWidget Bar(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    const QRect Area = Bar.screen()->availableGeometry();
    // The bar is 20 high and starts 19 above the last row, so it ends exactly on the bottom row of
    // the work area. A dialog simply centred on it would hang over the edge.
    Bar.setGeometry(Area.left() + 40, Area.bottom() - 19, 300, 20);
    Bar.show();
    QRect Placed;
    OnWindow([&](QDialog& Form) {
        // Taken with the window frame, because the title bar and borders must fit inside the work
        // area too.
        Placed = Form.frameGeometry();
        Form.findChild<QPushButton*>("btnNo")->click();
    });
    EXPECT_FALSE(AskYesNoOwner(&Bar, "Wollen Sie den Kelvo wirklich beenden?", "Programm beenden", {}, 0, {}));
    // An empty rectangle means that the window was not found or not placed, and the position check
    // would then say nothing.
    ASSERT_FALSE(Placed.isEmpty());
    EXPECT_TRUE(Area.contains(Placed)) << Placed.x() << "," << Placed.y() << " " << Placed.width() << "x" << Placed.height()
                                       << " in a work area of " << Area.width() << "x" << Area.height();
}

TEST_F(DialogsTest, WindowOfAChoiceWithCommandLinksAndFooter)
{
    bool Links = false, Focused = false;
    OnWindow([&](QDialog& Form) {
        Form.grab().save(DialogsExtScreenshotPath("TaskDialog_choice"));
        Links = qobject_cast<QCommandLinkButton*>(Form.findChild<QWidget*>("btnCustom0")) != nullptr
                && Form.findChild<QLabel*>("lblFooter") != nullptr;
        // Default index 1 belongs to btnCustom1; the object names count from 0 like the results.
        Focused = Form.focusWidget() == Form.findChild<QWidget*>("btnCustom1");
        QKeyEvent Esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Sent straight to the form, so the test does not depend on the platform delivering key
        // presses. Escape cancels the choice and gives -98.
        QApplication::sendEvent(&Form, &Esc);
    });
    EXPECT_EQ(ShowTaskChoice("Wie soll es weitergehen?", "Datenimport", tiWarning,
                             {"&Weiter", "Alles abbrechen", "Nur diese Tabelle überspringen"}, 1, {}, 0, true,
                             "Ein Abbruch lässt die bisher eingelesenen Daten stehen.", nullptr, nullptr,
                             tfiInformation),
              -98);
    EXPECT_TRUE(Links);
    EXPECT_TRUE(Focused);
}

TEST_F(DialogsTest, WindowWithoutDefaultGivesNoChoiceTheFocusAndItsCloseBoxCancels)
{
    // Starts as true so that the test fails if the callback does not run.
    bool ButtonFocused = true;
    OnWindow([&](QDialog& Form) {
        ButtonFocused = qobject_cast<QAbstractButton*>(Form.focusWidget()) != nullptr;
        Form.close();
    });
    EXPECT_EQ(ShowTaskChoice("c", "i", tiQuestion, ABC, 5, {}, 0, true), -98);
    EXPECT_FALSE(ButtonFocused);
}

TEST_F(DialogsTest, WindowCountdownAnswersByItself)
{
    // Every reading of the clock moves it on by 0.4 s.
    TDateTime Clock = EncodeDateTime(2024, 3, 1, 10, 0, 0, 0);
    // Three readings already cover more than the one second of the countdown, whatever the real
    // time between them.
    SetNowOverride([&] { return Clock = IncMilliSecond(Clock, 400); });
    QTimer Guard;
    Guard.setSingleShot(true);
    QObject::connect(&Guard, &QTimer::timeout, [] {
        if (auto* F = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            F->done(2);
    });
    // Keeps a countdown that does not end from blocking the test run. If it is still active at the
    // end, the dialog closed without its help.
    Guard.start(5000);
    EXPECT_EQ(ShowTaskMessage("c", "i", tiQuestion, cbYes | cbNo, {}, 0, nullptr, nullptr, 1, 7), 7);
    EXPECT_TRUE(Guard.isActive());
}

// --- the hook of the lower units ---------------------------------------------------

TEST_F(DialogsTest, LowerUnitsReachTheLayer)
{
    // Must come before the calls below: they go through the functions of the lower units, which
    // reach this layer only once it is installed.
    InstallDialogLayer();
    TUser User(Press(1));
    // An empty heading is replaced by the default one of an error message.
    ShowErrorDialog("Verbindung verloren", QString());
    EXPECT_EQ(User.Last().Instruction, "Fehler");
    EXPECT_EQ(User.Last().Icon, tiError);
    EXPECT_EQ(User.Last().Codes, QList<int>({1}));
    ShowErrorDialog("x", "Datenbankfehler");
    EXPECT_EQ(User.Last().Instruction, "Datenbankfehler");

    TTaskDialogRequest Question;
    Question.Content = "Wiederholen?";
    Question.Instruction = "Übertragungsfehler";
    Question.Icon = tiQuestion;
    Question.CommonButtons = cbYes | cbNo;
    Question.DontShowKey = Key;
    Question.RememberMode = 1;
    User.Act = Press(6, true);
    EXPECT_EQ(ExecuteTaskDialog(Question), 6);
    EXPECT_EQ(ExecuteTaskDialog(Question), 6);
    // Two error messages and the first question make three.
    EXPECT_EQ(User.Calls(), 3);  // the second question was answered from the store

    // Has neither key nor heading: the answer is not remembered, so the dialog appears both times,
    // and the heading stays empty because a choice has no default for it.
    TTaskDialogRequest Choice;
    Choice.IsChoice = true;
    Choice.Buttons = ABC;
    Choice.CommandLinks = true;
    User.Act = Press(102);
    EXPECT_EQ(ExecuteTaskDialog(Choice), 2);
    EXPECT_TRUE(User.Last().Instruction.isEmpty());
    User.Act = Press(2);
    EXPECT_EQ(ExecuteTaskDialog(Choice), -98);
}

} // namespace

#include "dzDialogsExtTest.moc"
