// Busy cursor, form placement, enabling, focus, keyboard and waiting, and the
// two small bases of the pickers and run-time menu items.
#include "base/dzWindowFuncs.h"

#include "base/KLMenuItemExtended.h"
#include "base/dzFiles.h"
#include "base/dzKLPickerBase.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QAbstractItemView>
#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

using namespace kl;

namespace windowfuncs_test {

// Stands for the to-do tool window: placement knows it by its class name.
class TfrmToDoList : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// A control of the program's own made of other controls.
class Composite : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

} // namespace windowfuncs_test

using windowfuncs_test::Composite;
using windowfuncs_test::TfrmToDoList;

namespace {

// One pass is not enough, because handling an event may post new ones: showing and activating a
// window brings further events that the next pass delivers. Three passes give such chains room to
// finish without an endless loop.
void Settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Leaves W as the active window, which the tests need wherever a null window stands for the active
// one, focus is asked for, or a form is placed by the active form's screen.
void ShowActive(QWidget& W)
{
    W.show();
    W.activateWindow();
    Settle();
}

QPoint FramePos(const QWidget& W)
{
    return W.frameGeometry().topLeft();
}

// Counts the key events that reach a widget.
struct KeyCounter : QObject {
    int Keys = 0;
    bool eventFilter(QObject*, QEvent* E) override
    {
        if (E->type() == QEvent::KeyPress || E->type() == QEvent::KeyRelease)
            ++Keys;
        // Returning false lets the event go on to the widget, so counting does not change what the
        // control does with the key.
        return false;
    }
};

// The event waits in the queue until events are processed, so code under test can find it pending
// or drop it. The queue takes ownership and deletes the event, hence the allocation with new.
void PostKey(QWidget* To, QEvent::Type Type, int Key)
{
    QCoreApplication::postEvent(To, new QKeyEvent(Type, Key, Qt::NoModifier));
}

// Delivered at once, before the call returns, so the event may live on the stack and a flush of
// the queue cannot remove it.
void SendKey(QWidget* To, QEvent::Type Type, int Key)
{
    QKeyEvent E(Type, Key, Qt::NoModifier);
    QCoreApplication::sendEvent(To, &E);
}

// Tells a widget that was itself switched off from one that is disabled merely because its parent
// is. isEnabled() gives false for both, so it could not show how far SetControlsEnabled reached.
bool ExplicitlyDisabled(const QWidget* W)
{
    return W->testAttribute(Qt::WA_ForceDisabled);
}

} // namespace

// ============================================================ busy cursor

TEST(BusyCursor, NestsAndRestoresTheCursorBefore)
{
    // Starts from a count of zero and no override cursor, whatever an earlier test left open.
    ResetWait();
    // A cursor set from elsewhere lies below the wait cursor on the override stack; the last
    // EndWait has to uncover it again, not clear the stack.
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    // Dereferences the override cursor, so it may be called only while one is set. The checks for
    // no cursor compare the pointer itself with null.
    const auto Shape = [] { return QGuiApplication::overrideCursor()->shape(); };

    BeginWait();
    BeginWait();
    EXPECT_EQ(Shape(), Qt::WaitCursor);
    EndWait();
    EXPECT_EQ(Shape(), Qt::WaitCursor);  // still one open
    EndWait();
    EXPECT_EQ(Shape(), Qt::CrossCursor);
    EndWait();                           // one too many: nothing
    EXPECT_EQ(Shape(), Qt::CrossCursor);

    BeginWait();
    // The reset takes away the foreign cross cursor along with the wait cursor, so no override is
    // left.
    ResetWait();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // An EndWait with nothing open must not take the count to -1. If it did, the next BeginWait
    // would only reach 0 and the wait cursor checked below might not appear.
    EndWait();
    BeginWait();
    EXPECT_EQ(Shape(), Qt::WaitCursor);  // the counter really restarted at 0
    EndWait();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(Redraw, LockAndUnlockTheGivenOrTheActiveWindow)
{
    QWidget W;
    W.resize(100, 100);
    ShowActive(W);
    ASSERT_EQ(QApplication::activeWindow(), &W);
    // Null stands for the active window, which is why the test first asserts that W is active.
    LockRedraw(nullptr);
    EXPECT_FALSE(W.updatesEnabled());
    UnlockRedraw(nullptr, true);
    EXPECT_TRUE(W.updatesEnabled());

    QWidget Other;
    LockRedraw(&Other);
    EXPECT_FALSE(Other.updatesEnabled());
    EXPECT_TRUE(W.updatesEnabled());
    UnlockRedraw(&Other, false);
    EXPECT_TRUE(Other.updatesEnabled());
}

// ============================================================ form placement (one screen)

class Placement : public ::testing::Test {
protected:
    // Placement may depend on the mouse, the active form and the owner, so all three are put on
    // the primary screen before each test.
    void SetUp() override
    {
        Screen = QGuiApplication::primaryScreen()->availableGeometry();
        QCursor::setPos(Screen.center());
        Owner.setGeometry(100, 100, 400, 300);
        ShowActive(Owner);
    }
    // Where a frame of this size is centred in R.
    static QPoint Centred(const QRect& R, const QSize& Size)
    {
        // The integer division drops an odd pixel. For R at (100, 100) sized 400 x 300 and a frame
        // of 100 x 50 the result is (100 + 150, 100 + 125) = (250, 225).
        return {R.left() + (R.width() - Size.width()) / 2, R.top() + (R.height() - Size.height()) / 2};
    }
    QRect Screen;
    QWidget Owner;
};

TEST_F(Placement, OwnedFormsOwnerlessFormsAndToolWindows)
{
    QWidget Dialog(&Owner, Qt::Dialog);  // owned, default position
    Dialog.resize(100, 50);
    PlaceForm(&Dialog);
    EXPECT_EQ(FormPosition(&Dialog), poOwnerFormCenter);
    EXPECT_EQ(FramePos(Dialog), Centred(Owner.frameGeometry(), Dialog.frameGeometry().size()));

    // Has the same visible owner as the dialog above, yet is centred on the screen and ends as
    // poDesigned: the class name decides before ownership does.
    TfrmToDoList Tool(&Owner, Qt::Tool);
    Tool.resize(120, 80);
    PlaceForm(&Tool);
    EXPECT_EQ(FormPosition(&Tool), poDesigned);
    EXPECT_EQ(FramePos(Tool), Centred(Screen, Tool.frameGeometry().size()));

    QWidget Lone;
    Lone.resize(200, 100);
    // Moved away from the centre so that a PlaceForm that does nothing would fail the check.
    Lone.move(5, 5);
    PlaceForm(&Lone);
    EXPECT_EQ(FormPosition(&Lone), poScreenCenter);
    EXPECT_EQ(FramePos(Lone), Centred(Screen, Lone.frameGeometry().size()));

    Owner.hide();  // an owner that is not visible counts as none
    QWidget Hidden(&Owner, Qt::Dialog);
    Hidden.resize(60, 60);
    PlaceForm(&Hidden);
    EXPECT_EQ(FormPosition(&Hidden), poScreenCenter);
    EXPECT_EQ(FramePos(Hidden), Centred(Screen, Hidden.frameGeometry().size()));
}

TEST_F(Placement, FixedAndSystemPositionsStayButEndFullyVisible)
{
    QWidget Fixed(&Owner, Qt::Dialog);
    Fixed.setGeometry(20, 30, 100, 50);
    // An explicit position must be set before PlaceForm, which otherwise picks a centred one for
    // an owned form, as the previous test shows.
    SetFormPosition(&Fixed, poDesigned);
    PlaceForm(&Fixed);
    EXPECT_EQ(FormPosition(&Fixed), poDesigned);
    EXPECT_EQ(FramePos(Fixed), QPoint(20, 30));

    QWidget System;
    System.setGeometry(40, 50, 100, 50);
    SetFormPosition(&System, poDefault);
    PlaceForm(&System);
    EXPECT_EQ(FormPosition(&System), poDefault);
    EXPECT_EQ(FramePos(System), QPoint(40, 50));

    QWidget Outside(&Owner, Qt::Dialog);  // hangs over the bottom-right edge
    // With a width of 200 starting 50 left of the last column, the form reaches 149 pixels past
    // the right edge; with a height of 100 starting 20 above the last row, it reaches 79 below the
    // bottom.
    Outside.setGeometry(Screen.right() - 50, Screen.bottom() - 20, 200, 100);
    SetFormPosition(&Outside, poDesigned);
    PlaceForm(&Outside);
    // Takes the whole monitor, not the available area that the centring checks use: the form is
    // moved back just until its corner meets the monitor's.
    const QRect Monitor = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(Outside.frameGeometry().bottomRight(), Monitor.bottomRight());
}

TEST_F(Placement, FitFormToWorkArea)
{
    QWidget F;
    F.resize(200, 100);
    struct Case { QPoint From; QPoint To; };
    // The expected points hold for a work area that begins at (0, 0). In the third case both axes
    // are corrected on their own: x goes from -40 to 0, y from the screen's height to 100 above
    // it.
    for (const Case& c : {
             Case{{50, 60}, {50, 60}},
             Case{{Screen.width() + 300, 10}, {Screen.width() - 200, 10}},  // beyond the right edge
             Case{{-40, Screen.height()}, {0, Screen.height() - 100}},
         }) {
        F.move(c.From);
        FitFormToWorkArea(&F);
        EXPECT_EQ(FramePos(F), c.To);
    }
    // Relative: centred by RelativeTo's size from the active form's position.
    QWidget Relative;
    // Relative is neither shown nor placed, so just its size counts. Owner is still the active
    // form, and F lands 50 right of and 50 below its corner: (300 - 200) / 2 and (200 - 100) / 2.
    Relative.resize(300, 200);
    FitFormToWorkArea(&F, &Relative);
    EXPECT_EQ(FramePos(F), FramePos(Owner) + QPoint((300 - 200) / 2, (200 - 100) / 2));
}

// A work area below a bar docked at the top edge of a 1024 x 768 screen.
TEST(FrameInside, MovesAsLittleAsMayBe)
{
    // Spans x from 0 up to 1024 and y from 30 up to 744, the end values being outside. Both ends
    // matter, since a frame may have to move down from the bar or up from the bottom.
    const QRect Work(0, 30, 1024, 714);
    struct Case { QRect Frame; QPoint To; };
    // Each axis moves by itself. A bottom at 320 + 695 = 1015 is past 744, so the top becomes 744
    // - 695 = 49. The corner case gives 1024 - 400 = 624 and 744 - 300 = 444. A frame that cannot
    // fit keeps its top left corner inside, at (0, 30).
    for (const Case& c : {
             Case{{100, 200, 400, 300}, {100, 200}},   // inside: stays
             Case{{100, 0, 400, 300}, {100, 30}},      // under the docked bar
             Case{{100, 320, 400, 695}, {100, 49}},    // reaches below the screen
             Case{{900, 500, 400, 300}, {624, 444}},   // over the bottom right corner
             Case{{-50, 40, 1100, 800}, {0, 30}},      // larger than the work area
         })
        EXPECT_EQ(FrameInside(c.Frame, Work), c.To) << c.Frame.x() << "," << c.Frame.y();
}

TEST(Overlap, RectanglesAndWindows)
{
    // Covers the pixels 0 to 9 on both axes, so a rectangle starting at 10 touches it without
    // sharing a pixel, while one starting at (9, 9) shares exactly one.
    const QRect A(0, 0, 10, 10);
    struct Case { QRect B; bool Overlap; };
    for (const Case& c : {
             Case{QRect(10, 0, 10, 10), false},  // touching on the right
             Case{QRect(0, 10, 10, 10), false},  // touching below
             Case{QRect(9, 9, 5, 5), true},
             Case{QRect(2, 2, 3, 3), true},
             Case{QRect(5, 5, 0, 0), false},
         })
        EXPECT_EQ(RectsOverlap(A, c.B), c.Overlap) << c.B.x() << "," << c.B.y();
    // Half of 601 is 300.5 and gives 300; below, half of -103 is -51.5 and gives -51. Both are cut
    // towards zero; rounding down would make the second -52.
    EXPECT_EQ(HalfDifference(801, 200), 300);
    EXPECT_EQ(HalfDifference(100, 203), -51);

    QWidget Tool, Panel;
    Tool.setGeometry(0, 0, 100, 100);
    Panel.setGeometry(50, 50, 100, 20);
    EXPECT_TRUE(WindowsOverlap(&Tool, &Panel));
    // Panel now starts at x = 100, just after Tool's last column 99, so the two touch without
    // overlapping.
    Panel.move(100, 0);
    EXPECT_FALSE(WindowsOverlap(&Tool, &Panel));
    EXPECT_FALSE(WindowsOverlap(&Tool, nullptr));
    EXPECT_FALSE(WindowsOverlap(nullptr, &Panel));
}

// ============================================================ two monitors
// The offscreen platform takes its screens from a file given when the
// application starts, so the checks run in a second run of this program.

TEST(PlaceFormTwoMonitors, InAProgramWithTwoScreens)
{
    if (qEnvironmentVariableIsSet("KL_TWO_MONITOR_CHILD"))
        GTEST_SKIP() << "the child run itself";
    // Deletes the folder with the screen file when it goes out of scope, so it has to outlive the
    // child process that reads the file.
    QTemporaryDir Dir;
    QFile Config(Dir.filePath("screens.json"));
    ASSERT_TRUE(Config.open(QIODevice::WriteOnly));
    // A is the primary; B lies left of and above it.
    Config.write(R"({"screens":[
        {"name":"A","x":0,"y":0,"width":1280,"height":1024,"logicalDpi":96,"logicalBpp":32},
        {"name":"B","x":-1024,"y":-100,"width":1024,"height":768,"logicalDpi":96,"logicalBpp":32}]})");
    // Writes out the buffered text; the child could otherwise start with an empty or partial file.
    Config.close();
    QProcess Child;
    // setProcessEnvironment replaces the whole environment, so the child starts from a copy of
    // this one with two variables added or changed.
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert("KL_TWO_MONITOR_CHILD", "1");
    Env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + Config.fileName());
    Child.setProcessEnvironment(Env);
    // Puts the child's error output into the same text, so a failure here shows the child's failed
    // checks in its message.
    Child.setProcessChannelMode(QProcess::MergedChannels);
    Child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PlaceFormTwoMonitorsChild.*"});
    ASSERT_TRUE(Child.waitForFinished(60000));
    const QByteArray Out = Child.readAll();
    EXPECT_EQ(Child.exitCode(), 0) << Out.constData();
    // The exit code alone proves little, as a run in which the test was skipped also ends with 0.
    // This line of output shows that one test really ran and passed.
    EXPECT_TRUE(Out.contains("[  PASSED  ] 1 test")) << Out.constData();
}

TEST(PlaceFormTwoMonitorsChild, Placement)
{
    // An ordinary run of the whole program does not have the two screens this test relies on.
    if (!qEnvironmentVariableIsSet("KL_TWO_MONITOR_CHILD"))
        GTEST_SKIP() << "runs inside PlaceFormTwoMonitors";
    const QList<QScreen*> Screens = QGuiApplication::screens();
    ASSERT_EQ(Screens.size(), 2);
    const QRect B = Screens[1]->availableGeometry();
    // B covers x from -1024 to -1 and y from -100 to 667. The negative coordinates show up
    // placement code that takes every screen to start at (0, 0).
    ASSERT_EQ(B, QRect(-1024, -100, 1024, 768));
    const auto CentredOnB = [&B](const QWidget& W) {
        const QSize S = W.frameGeometry().size();
        return QPoint(B.left() + (B.width() - S.width()) / 2, B.top() + (B.height() - S.height()) / 2);
    };

    QCursor::setPos(-500, 200);  // the mouse on B
    QWidget Owner;
    Owner.setGeometry(-900, 0, 300, 200);
    ShowActive(Owner);
    ASSERT_EQ(QApplication::activeWindow(), &Owner);

    TfrmToDoList Tool(&Owner, Qt::Tool);
    Tool.resize(200, 100);
    PlaceForm(&Tool);
    EXPECT_EQ(FramePos(Tool), CentredOnB(Tool));

    QWidget Dialog(&Tool, Qt::Dialog);  // owned by the tool window, once it shows
    Dialog.resize(100, 50);
    // An owner that is not visible counts as none, so the tool window must be on screen before the
    // dialog can be centred on it.
    Tool.show();
    Settle();
    PlaceForm(&Dialog);
    const QRect T = Tool.frameGeometry();
    EXPECT_EQ(FramePos(Dialog), QPoint(T.left() + (T.width() - 100) / 2, T.top() + (T.height() - 50) / 2));

    QWidget Lone;  // no owner: the screen of the active form
    Lone.resize(240, 120);
    // Owner and Tool both stand on B, so B is expected whichever of them is active now.
    PlaceForm(&Lone);
    EXPECT_EQ(FramePos(Lone), CentredOnB(Lone));

    QWidget Other;
    Other.resize(100, 80);
    CenterFormOnMonitorOf(&Other, &Owner);
    EXPECT_EQ(FramePos(Other), CentredOnB(Other));

    // Beyond the primary work area: back to its right edge.
    Other.move(1500, 50);
    // At x = 1500 the form lies on neither screen, A ending at 1280. It comes back to 1280 - 100 =
    // 1180, while y = 50 already fits and stays.
    FitFormToWorkArea(&Other);
    EXPECT_EQ(FramePos(Other), QPoint(1280 - 100, 50));

    // With the mouse on A the tool window, centred on B, is pulled onto A.
    QCursor::setPos(600, 500);
    TfrmToDoList Tool2(&Owner, Qt::Tool);
    Tool2.resize(200, 100);
    PlaceForm(&Tool2);
    // Centred on B, x would be -1024 + (1024 - 200) / 2 = -612 and y -100 + (768 - 100) / 2 = 234.
    // Bringing the form onto A changes x to 0; y = 234 is already within A's height.
    EXPECT_EQ(FramePos(Tool2), QPoint(0, CentredOnB(Tool2).y()));
}

// ============================================================ controls and windows

TEST(Controls, FindParentForm)
{
    // Edit sits two levels down, so the search has to climb through the group box. A form given
    // directly is its own answer.
    QDialog Form;
    auto* Box = new QGroupBox(&Form);
    auto* Edit = new QLineEdit(Box);
    EXPECT_EQ(FindParentForm(Edit), &Form);
    EXPECT_EQ(FindParentForm(&Form), &Form);
    QWidget Owned(&Form, Qt::Dialog);  // a window of its own, not a control of Form
    EXPECT_EQ(FindParentForm(&Owned), &Owned);
    EXPECT_EQ(FindParentForm(nullptr), nullptr);
}

// Plain widgets, frames, group boxes and scroll areas are passed through and stay enabled, while
// the controls in them are switched off. A tab widget or a composite control met on the way is
// switched off as a whole, and its inner widgets follow through their parent.
TEST(Controls, SetControlsEnabledDescendsIntoContainersOnly)
{
    QWidget Form;
    auto* Panel = new QWidget(&Form);
    auto* PanelEdit = new QLineEdit(Panel);
    auto* Frame = new QFrame(&Form);
    auto* FrameCheck = new QCheckBox(Frame);
    auto* Group = new QGroupBox(&Form);
    auto* GroupCheck = new QCheckBox(Group);
    auto* Tabs = new QTabWidget(&Form);
    auto* Page = new Composite;
    Tabs->addTab(Page, "Seite");
    auto* PageButton = new QPushButton(Page);
    auto* Scroll = new QScrollArea(&Form);
    // The same class as Own below, but as the content of a scroll area it is descended into: Spin
    // gets disabled and Content does not.
    auto* Content = new Composite;
    auto* Spin = new QSpinBox(Content);
    Scroll->setWidget(Content);
    auto* Own = new Composite(&Form);
    auto* OwnInner = new QPushButton(Own);
    auto* Button = new QPushButton(&Form);
    auto* OwnedDialog = new QDialog(&Form);

    SetControlsEnabled(&Form, false);
    for (QWidget* W : std::initializer_list<QWidget*>{PanelEdit, FrameCheck, GroupCheck, Tabs, Spin, Own, Button})
        EXPECT_TRUE(ExplicitlyDisabled(W)) << W->metaObject()->className();
    for (QWidget* W : std::initializer_list<QWidget*>{&Form, Panel, Frame, Group, Scroll, Content, OwnInner,
                                                      Page, PageButton, OwnedDialog})
        EXPECT_FALSE(ExplicitlyDisabled(W)) << W->metaObject()->className();
    EXPECT_FALSE(Spin->isEnabled());
    EXPECT_FALSE(OwnInner->isEnabled());  // through its disabled parent

    // Given as the starting point, the tab widget is opened up, unlike when the walk from Form met
    // it and stopped there.
    SetControlsEnabled(Tabs, false);  // the pages of a tab widget are descended into
    EXPECT_TRUE(ExplicitlyDisabled(PageButton));
    EXPECT_FALSE(ExplicitlyDisabled(Page));

    SetFormEnabled(&Form, true);
    // PageButton is left out because it was disabled by the separate call on Tabs. Enabling from
    // Form stops at Tabs and does not reach it, so its own flag remains.
    for (QWidget* W : Form.findChildren<QWidget*>())
        EXPECT_FALSE(ExplicitlyDisabled(W) && W != PageButton) << W->metaObject()->className();
    EXPECT_TRUE(Button->isEnabled());
    // Switches off the form as well as its controls, whereas SetControlsEnabled left the form
    // itself enabled.
    SetFormEnabled(&Form, false);
    EXPECT_FALSE(Form.isEnabled());
    EXPECT_TRUE(ExplicitlyDisabled(Button));
}

TEST(Windows, ModalTopmostAndFocus)
{
    QDialog Modal;
    EXPECT_FALSE(IsModalFormShowing());
    // Has to be set while the dialog is hidden, since a change of modality does not take effect on
    // a visible window. show() then returns at once, where exec() would block the test.
    Modal.setWindowModality(Qt::ApplicationModal);
    Modal.show();
    Settle();
    EXPECT_TRUE(IsModalFormShowing());
    Modal.hide();
    Settle();
    EXPECT_FALSE(IsModalFormShowing());

    QWidget Form;
    Form.setGeometry(50, 60, 200, 100);
    ShowActive(Form);
    // Changing window flags in Qt hides the widget and may recreate its native window. The form
    // must therefore be visible again afterwards, at the same place, and the native window must
    // carry the flag too.
    const QRect Before = Form.frameGeometry();
    SetFormTopmost(&Form, true);
    Settle();
    EXPECT_TRUE(Form.isVisible());
    EXPECT_TRUE(Form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(Form.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(Form.frameGeometry(), Before);
    SetFormTopmost(&Form, false);
    Settle();
    EXPECT_TRUE(Form.isVisible());
    EXPECT_FALSE(Form.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));

    auto* Edit = new QLineEdit(&Form);
    auto* Disabled = new QLineEdit(&Form);
    auto* Hidden = new QLineEdit(&Form);
    // A child created after its parent was shown stays hidden until it is shown itself, and a
    // hidden control cannot take the focus.
    Edit->show();
    Disabled->show();
    Disabled->setEnabled(false);
    ShowActive(Form);
    SafeSetFocus(Disabled);
    EXPECT_FALSE(Disabled->hasFocus());
    Hidden->hide();
    SafeSetFocus(Hidden);
    EXPECT_FALSE(Hidden->hasFocus());
    SafeSetFocus(Edit);
    EXPECT_TRUE(Edit->hasFocus());
    // Null must be accepted and do nothing; there is no result to check beyond getting past the
    // call.
    SafeSetFocus(nullptr);
}

TEST(Controls, SetTextSilentlyDetachesOnChangeForTheSetOnly)
{
    TKLCustomSearchPicker Picker;
    Picker.setObjectName("Picker");
    int Changes = 0;
    QObject* Sender = nullptr;
    Picker.OnChange = [&](QObject* S) {
        ++Changes;
        Sender = S;
    };
    Picker.setText("a");
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Sender, &Picker);
    // The handler is off while the text is set, so the text changes and the count stays at 1. The
    // next setText proves that the handler was put back.
    SetTextSilently(&Picker, "still");
    EXPECT_EQ(Picker.text(), "still");
    EXPECT_EQ(Changes, 1);
    Picker.setText("b");  // the handler is back
    EXPECT_EQ(Changes, 2);
    SetTextSilently(nullptr, "x");
}

TEST(Controls, FitComboBoxExDropDown)
{
    QComboBox Combo;
    Combo.addItems({"kurz", "ein ziemlich langer Eintrag der Liste"});
    // Measured with the font of the drop-down list, because that is where the entries are drawn
    // and its font may differ from the combo box's.
    const int Widest = QFontMetrics(Combo.view()->font()).horizontalAdvance("ein ziemlich langer Eintrag der Liste");
    Combo.resize(60, 24);
    FitComboBoxExDropDown(&Combo);
    EXPECT_EQ(Combo.view()->minimumWidth(), Widest + 16);

    QComboBox Wide;
    Wide.addItems({"kurz"});
    Wide.resize(600, 24);
    FitComboBoxExDropDown(&Wide);
    // The box is already 600 wide, more than its short entry needs, so the list keeps the default
    // minimum of 0.
    EXPECT_EQ(Wide.view()->minimumWidth(), 0);
}

TEST(MenuItems, RunTimeItemsCanBeToldFromTheFormsOwn)
{
    QMenu Menu;
    Menu.addAction("Fest");
    auto* Item = new TMenuItemExtended("Eintrag", &Menu);
    // The caption "-" makes the item a separator, and the dash does not remain as its text.
    auto* Separator = new TMenuItemExtended("-", &Menu);
    Menu.addAction(Item);
    Menu.addAction(Separator);
    EXPECT_TRUE(Separator->isSeparator());
    EXPECT_TRUE(Separator->text().isEmpty());
    EXPECT_FALSE(Item->isSeparator());
    // Published: reachable by name, as menus and reports address them.
    ASSERT_TRUE(Item->setProperty("Guid_Nr", "{00CD8624-43AE-4591-BEDE-216A68FC5990}"));
    // setProperty returns true only for a declared property. With an unknown name it would store a
    // dynamic property and return false, leaving the field untouched.
    ASSERT_TRUE(Item->setProperty("String1", "Daten"));
    EXPECT_EQ(Item->Guid_Nr, "{00CD8624-43AE-4591-BEDE-216A68FC5990}");
    EXPECT_EQ(Item->String1, "Daten");

    // actions() returns a list of its own, so deleting an action, which also takes it out of the
    // menu, does not disturb the loop.
    for (QAction* A : Menu.actions())
        if (qobject_cast<TMenuItemExtended*>(A))
            delete A;
    ASSERT_EQ(Menu.actions().size(), 1);
    EXPECT_EQ(Menu.actions().first()->text(), "Fest");
}

// ============================================================ keyboard and waiting

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (QWidget* W : {&W1, &W2})
            W->resize(100, 100);
        E1 = new QLineEdit(&W1);
        E2 = new QLineEdit(&W2);
        E1->installEventFilter(&Count1);
        E2->installEventFilter(&Count2);
        // W2 is shown first so that W1 ends up as the active window; the Escape tests depend on
        // that difference.
        W2.show();
        ShowActive(W1);
        // A press is remembered until it is asked for, so one left by an earlier test is used up
        // here.
        while (EscapePressed()) {
        }
    }
    void TearDown() override
    {
        // A test may end with Escape still held. EscapePressed keeps answering true for a held
        // key, so without this release the loop below would not end.
        SendKey(E1, QEvent::KeyRelease, Qt::Key_Escape);
        while (EscapePressed()) {
        }
    }
    QWidget W1, W2;
    QLineEdit* E1 = nullptr;
    QLineEdit* E2 = nullptr;
    KeyCounter Count1, Count2;
};

TEST_F(Keyboard, FlushKeyMessagesOfOneOrAllWindows)
{
    PostKey(E1, QEvent::KeyPress, Qt::Key_A);
    PostKey(E1, QEvent::KeyRelease, Qt::Key_A);
    PostKey(E2, QEvent::KeyPress, Qt::Key_B);
    // The keys were posted to the line edit inside W1, so a window's flush covers its child
    // controls. The result is the number of events dropped: one press and one release.
    EXPECT_EQ(FlushKeyMessages(&W1), 2);
    Settle();
    EXPECT_EQ(Count1.Keys, 0);
    EXPECT_EQ(Count2.Keys, 1);  // the other window's key still arrives

    PostKey(E1, QEvent::KeyPress, Qt::Key_A);
    PostKey(E2, QEvent::KeyPress, Qt::Key_B);
    PostKey(E2, QEvent::KeyRelease, Qt::Key_B);
    // Without a window the keys of both are dropped: one for E1 and two for E2.
    EXPECT_EQ(FlushKeyMessages(), 3);
    Settle();
    EXPECT_EQ(Count1.Keys, 0);
    // Still the 1 from the first half; the two keys posted since then did not arrive.
    EXPECT_EQ(Count2.Keys, 1);
    EXPECT_EQ(FlushKeyMessages(), 0);
}

TEST_F(Keyboard, EscapePressed)
{
    EXPECT_FALSE(EscapePressed());
    SendKey(E1, QEvent::KeyPress, Qt::Key_Escape);
    SendKey(E1, QEvent::KeyRelease, Qt::Key_Escape);
    EXPECT_TRUE(EscapePressed());   // pressed since the last question
    EXPECT_FALSE(EscapePressed());

    // The Escape that closed a window before a loop began stops no loop.
    SendKey(E1, QEvent::KeyPress, Qt::Key_Escape);
    SendKey(E1, QEvent::KeyRelease, Qt::Key_Escape);
    // Makes the press too old to count. The same press and release asked about without a pause
    // were reported above.
    QThread::msleep(400);
    EXPECT_FALSE(EscapePressed());

    SendKey(E1, QEvent::KeyPress, Qt::Key_Escape);
    SendKey(E1, QEvent::KeyRelease, Qt::Key_Escape);
    // Asking on behalf of an inactive window gives false and also uses up the press, so the
    // question after it finds nothing either.
    EXPECT_FALSE(EscapePressed(&W2));  // not the active window
    EXPECT_FALSE(EscapePressed());

    // The Escapes sent so far passed through the counter as well; the check below needs a count
    // from zero.
    Count1.Keys = 0;
    SendKey(E1, QEvent::KeyPress, Qt::Key_Escape);  // held down
    PostKey(E1, QEvent::KeyPress, Qt::Key_A);
    // Besides answering, the call removes pending keys, so what was typed during a long loop does
    // not reach the controls afterwards.
    EXPECT_TRUE(EscapePressed(&W1));
    EXPECT_TRUE(EscapePressed());    // still down
    Settle();
    EXPECT_EQ(Count1.Keys, 1);       // the Escape sent; the pending A was dropped
    SendKey(E1, QEvent::KeyRelease, Qt::Key_Escape);
    EXPECT_FALSE(EscapePressed());   // released, and its press was told already

    // Released while another program had the focus: the key is up once the
    // program lost the focus, and a wait for its release ends.
    SendKey(E1, QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_TRUE(EscapePressed());
    // Stands for the switch to another program. No key release is sent, so the loss of focus alone
    // must clear the held state.
    QEvent Deactivate(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(qApp, &Deactivate);
    EXPECT_FALSE(EscapePressed());
}

TEST_F(Keyboard, WaitMillisecondsAndTheHooksOfTheOtherUnits)
{
    QElapsedTimer T;
    T.start();
    // True means the full time passed. The upper limit is wide so that a busy machine does not
    // fail the test.
    EXPECT_TRUE(WaitMilliseconds(250));
    EXPECT_GE(T.elapsed(), 250);
    EXPECT_LT(T.elapsed(), 2000);

    // Posted, not sent, so the Escape is still in the queue when the wait begins. The wait must
    // process events itself to notice it and return false long before its 5000 ms are over.
    PostKey(E1, QEvent::KeyPress, Qt::Key_Escape);
    PostKey(E1, QEvent::KeyRelease, Qt::Key_Escape);
    T.restart();
    EXPECT_FALSE(WaitMilliseconds(5000));
    EXPECT_LT(T.elapsed(), 1000);

    // The file units wait and look for Escape through their hooks.
    PostKey(E1, QEvent::KeyPress, Qt::Key_Escape);
    T.restart();
    // Just a press is pending here, without a release. The wait is cut short as before, but the
    // key counts as held afterwards until TearDown releases it.
    EXPECT_FALSE(WaitMillisecondsHook(5000));
    EXPECT_LT(T.elapsed(), 1000);
    EXPECT_TRUE(EscapePressedHook());  // still down
}

#include "dzWindowFuncsTest.moc"
