/*
 * Checks the window helpers behind list cells, tool bars, tree menus, the module list, desktop
 * alerts, the input query and the task-category images. The helpers work on real Qt objects built
 * in the test, so the checks read back pixels, widget properties and recorded callbacks. Several
 * helpers are reached through global hooks or read global switches and connections, so a test or
 * fixture that sets one has to put it back for the tests that follow. The category images are
 * parameterised by database kind and share one patched database per kind.
 */
#include "controls/KLFuncsWindows.h"

#include "controls/FormKLIcons.h"
#include "controls/dzKLDesktopAlert.h"
#include "controls/dzListView.h"

#include "base/KLMenuItemExtended.h"
#include "base/dzDb.h"
#include "core/KLDesktopAlert.h"
#include "core/KLFuncs.h"
#include "base/dzDialogHook.h"
#include <QDialog>
#include <QLineEdit>
#include "core/KLSysConfiguration.h"
#include "support/CoreFixtures.h"
#include "PaintedTestUtil.h"

#include "ado/ADODB.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <map>

using namespace kl;
using namespace kl::test;

// ------------------------------------------------------------ list cells

TEST(KLFuncsWindows, CornerMarkIsASmallTriangleTopRight)
{
    DrawCornerMark(nullptr, QRect(0, 0, 20, 10));   // nothing without a canvas
    QImage I(20, 10, QImage::Format_RGB32);
    I.fill(Qt::white);
    {
        QPainter P(&I);
        DrawCornerMark(&P, QRect(0, 0, 20, 10));
    }
    const QRgb Mark = qRgb(0xDD, 0xAC, 0xAC);
    // The points pin a triangle with legs of five pixels: in a cell 20 wide it spans x 15 to 19 in
    // row 0, while in row 4 x 19 is marked and x 15 is white again.
    EXPECT_EQ(I.pixel(19, 0), Mark);
    EXPECT_EQ(I.pixel(15, 0), Mark);
    EXPECT_EQ(I.pixel(19, 4), Mark);
    EXPECT_EQ(I.pixel(14, 0), qRgb(255, 255, 255));
    EXPECT_EQ(I.pixel(19, 5), qRgb(255, 255, 255));
    EXPECT_EQ(I.pixel(15, 4), qRgb(255, 255, 255));
    EXPECT_EQ(BoundsOf(I, [&](QRgb C) { return C == Mark; }), QRect(15, 0, 5, 5));
}

// ------------------------------------------------------------ tool bars

namespace {

// A tool bar that records the sender of its button clicks. The handlers capture this, so a Bar has
// to outlive the clicks on its buttons.
struct Bar {
    QToolBar ToolBar;
    std::vector<QObject*> Clicks;
    TToolButton* Add(const QString& Caption, int Tag, bool Visible = true, TToolButtonStyle Style = tbsButton)
    {
        return AddToolbarButton(&ToolBar, Caption, Tag, 3, QStringLiteral("Hinweis ") + Caption, Visible,
                                [this](QObject* S) { Clicks.push_back(S); }, Style);
    }
};

} // namespace

TEST(KLFuncsWindows, ToolbarButtons)
{
    Bar B;
    // The caption "-" decides alone: the tag 7, the hidden state and the drop-down style passed
    // with it are ignored, and the result is a visible separator with tag 0 and no menu.
    TToolButton* Sep = B.Add(QStringLiteral("-"), 7, false, tbsDropDown);
    EXPECT_EQ(Sep->Style, tbsSeparator);
    EXPECT_EQ(Sep->width(), 4);
    EXPECT_EQ(Sep->Tag, 0);
    EXPECT_TRUE(Sep->text().isEmpty());
    EXPECT_TRUE(Sep->toolTip().isEmpty());
    EXPECT_TRUE(Sep->IsVisible());
    EXPECT_EQ(Sep->menu(), nullptr);

    // The access-key mark is taken out of the caption but stays in the hint, which is used as
    // given.
    TToolButton* Save = B.Add(QStringLiteral("&Speichern"), 5);
    EXPECT_EQ(Save->text(), QStringLiteral("Speichern"));
    EXPECT_EQ(Save->toolTip(), QStringLiteral("Hinweis &Speichern"));
    EXPECT_EQ(Save->ImageIndex, 3);
    EXPECT_FALSE(Save->icon().isNull());
    Save->click();
    ASSERT_EQ(B.Clicks.size(), 1u);
    EXPECT_EQ(B.Clicks[0], Save);

    // Two buttons share tag 5 from here on. The lookup returns the one added first, so the setters
    // below act on Save, and the unchanged hint of Twin shows that they stop at the first match.
    TToolButton* Twin = B.Add(QStringLiteral("Zweiter"), 5);
    EXPECT_EQ(FindToolbarButton(&B.ToolBar, 5), Save);
    EXPECT_EQ(FindToolbarButton(&B.ToolBar, 99), nullptr);
    EXPECT_EQ(FindToolbarButton(nullptr, 5), nullptr);

    SetToolbarButtonHint(&B.ToolBar, 5, QStringLiteral("Neu"));
    EXPECT_EQ(Save->toolTip(), QStringLiteral("Neu"));
    EXPECT_EQ(Twin->toolTip(), QStringLiteral("Hinweis Zweiter"));
    SetToolbarButtonImage(&B.ToolBar, 5, -1);
    EXPECT_TRUE(Save->icon().isNull());
    SetToolbarButtonVisible(&B.ToolBar, 5, false);
    EXPECT_FALSE(IsToolbarButtonVisible(&B.ToolBar, 5));
    // An unknown tag gives the same answer as a hidden button, so the result does not tell the two
    // apart.
    EXPECT_FALSE(IsToolbarButtonVisible(&B.ToolBar, 99));
    SetToolbarButtonHint(&B.ToolBar, 99, QStringLiteral("x"));   // no button: nothing

    // The drop-down style brings its menu with the same tag and the images.
    int Popups = 0;
    TToolButton* Drop = AddToolbarButton(&B.ToolBar, QStringLiteral("Mehr"), 9, 1, QString(), true, nullptr,
                                         tbsDropDown, [&](QObject*) { ++Popups; }, nullptr, true);
    auto* M = dynamic_cast<TToolButtonMenu*>(Drop->menu());
    ASSERT_NE(M, nullptr);
    EXPECT_EQ(M->parent(), Drop);
    EXPECT_EQ(M->Tag, 9);
    EXPECT_TRUE(M->ShowCheckMarks);
    EXPECT_EQ(M->Images, KLIcons()->ilButtons);
    EXPECT_EQ(M->ImageSize, QSize(18, 18));
    emit M->aboutToShow();
    EXPECT_EQ(Popups, 1);

    // A control of the bar by its name.
    auto* Edit = new QWidget(&B.ToolBar);
    Edit->setObjectName(QStringLiteral("edSearch"));
    // QToolBar shows and hides an embedded widget through the action that addWidget returns, so
    // the check reads the visibility of the action.
    QAction* EditAction = B.ToolBar.addWidget(Edit);
    SetToolbarControlVisible(&B.ToolBar, QStringLiteral("edSearch"), false);
    EXPECT_FALSE(EditAction->isVisible());
}

TEST(KLFuncsWindows, LeadingSeparators)
{
    struct Case {
        const char* Layout;   // '-' separator, 'b' button, lower case hidden: 's' hidden separator, 'h' hidden button
        const char* After;    // visibility after HideLeadingSeparator, '1'/'0'
    };
    // The first visible entry is hidden if it is a separator, and no second one after it: "--b"
    // gives "011". In "s-b" the first separator is hidden already, so the next one counts as
    // leading and "001" remains.
    for (const Case& C : {Case{"-b-b", "0111"}, Case{"b-b", "111"}, Case{"h-b", "001"}, Case{"s-b", "001"},
                          Case{"--b", "011"}}) {
        Bar B;
        std::vector<TToolButton*> Buttons;
        for (const char* P = C.Layout; *P; ++P) {
            const bool Separator = *P == '-' || *P == 's';
            TToolButton* T = B.Add(Separator ? QStringLiteral("-") : QStringLiteral("Knopf"), 1);
            // Hidden afterwards and not through the argument of Add, because a separator ignores
            // that argument and is created visible.
            if (*P == 's' || *P == 'h')
                T->SetVisible(false);
            Buttons.push_back(T);
        }
        HideLeadingSeparator(&B.ToolBar);
        QString Seen;
        for (TToolButton* T : Buttons)
            Seen += T->IsVisible() ? QLatin1Char('1') : QLatin1Char('0');
        EXPECT_EQ(Seen, QLatin1String(C.After)) << C.Layout;
        // Brings back the separators hidden by the call above and also those the layout itself
        // hid, so in "s-b" both are visible again.
        ShowAllSeparators(&B.ToolBar);
        for (size_t i = 0; i < Buttons.size(); ++i) {
            if (Buttons[i]->Style == tbsSeparator) {
                EXPECT_TRUE(Buttons[i]->IsVisible()) << C.Layout << " " << i;
            }
        }
    }
}

// ------------------------------------------------------------ tree menus

TEST(KLFuncsWindows, TreeMenuItemsAndSeparators)
{
    QMenu Menu;
    QMenu* Sub = Menu.addMenu(QStringLiteral("Neu"));
    auto Captions = [](const QMenu* M) {
        QStringList R;
        for (const QAction* A : M->actions())
            R << (A->isSeparator() ? QStringLiteral("-") : A->text());
        return R;
    };
    // The last argument places a separator: 0 adds none, 2 puts one before the item and 1 puts one
    // after it. Without a submenu the item goes into the menu itself, so that B follows a
    // separator there while C precedes one in Sub.
    InsertTreeMenuItem(new TMenuItemExtended(QStringLiteral("A"), &Menu), &Menu, nullptr, 0);
    InsertTreeMenuItem(new TMenuItemExtended(QStringLiteral("B"), &Menu), &Menu, nullptr, 2);
    InsertTreeMenuItem(new TMenuItemExtended(QStringLiteral("C"), &Menu), &Menu, Sub, 1);
    EXPECT_EQ(Captions(&Menu), (QStringList{QStringLiteral("Neu"), QStringLiteral("A"), QStringLiteral("-"),
                                            QStringLiteral("B")}));
    EXPECT_EQ(Captions(Sub), (QStringList{QStringLiteral("C"), QStringLiteral("-")}));
    TMenuItemExtended* S = AddTreeMenuSeparator(&Menu, nullptr);
    ASSERT_NE(S, nullptr);
    EXPECT_TRUE(S->isSeparator());
    EXPECT_EQ(Menu.actions().last(), S);
    for (const QMenu* M : {static_cast<const QMenu*>(&Menu), static_cast<const QMenu*>(Sub)})
        for (const QAction* A : M->actions())
            if (A->isSeparator())
                EXPECT_TRUE(A->text().isEmpty()) << "a separator's text shows beside its line in some styles";
}

// ------------------------------------------------------------ module list

TEST(KLFuncsWindows, ModuleListShowsTheSwitchesAndKeepsTheSelection)
{
    // The switches are global, so their values are kept here and written back at the end.
    const bool Saved[3] = {SysConfiguration.ModuleActiveTodo, SysConfiguration.ModuleActiveClients,
                           SysConfiguration.ModuleActiveInvoice};
    SysConfiguration.ModuleActiveTodo = true;
    SysConfiguration.ModuleActiveClients = false;
    SysConfiguration.ModuleActiveInvoice = true;
    TdzListView L;
    L.AddColumn(QStringLiteral("Modul"), 150);
    L.AddColumn(QStringLiteral("Beschreibung"), 300);
    // With nothing selected before, the first fill selects row 0. Row, image index and key run
    // together: row 6 has image 6 and the key "6".
    FillModuleList(&L);
    ASSERT_EQ(L.ItemCount(), 8);
    EXPECT_EQ(L.SelectedGuid(), QStringLiteral("0"));
    EXPECT_EQ(L.Item(0)->Caption(), QStringLiteral("Aufgabenverwaltung"));
    EXPECT_EQ(L.Item(5)->Caption(), QStringLiteral("Externes Reporting"));
    EXPECT_TRUE(L.Item(5)->SubItems().value(0).contains(QStringLiteral("\"KLReport\"")));
    EXPECT_EQ(L.Item(7)->Caption(), QStringLiteral("Leistungserfassung"));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(L.Item(i)->ImageIndex(), i);
        EXPECT_EQ(L.GetDataitem(i)->guid_nr, QString::number(i));
    }
    EXPECT_TRUE(L.Item(0)->Checked());
    EXPECT_FALSE(L.Item(1)->Checked());
    EXPECT_TRUE(L.Item(6)->Checked());

    // Selects row 6 and changes its switch before the second fill. The count stays 8, so the rows
    // are replaced and not appended; the selection is kept by its key while the check mark follows
    // the new value.
    L.SetSelectedGuid(QStringLiteral("6"));
    SysConfiguration.ModuleActiveInvoice = false;
    FillModuleList(&L);
    EXPECT_EQ(L.ItemCount(), 8);
    EXPECT_EQ(L.SelectedGuid(), QStringLiteral("6"));
    EXPECT_FALSE(L.Item(6)->Checked());
    SysConfiguration.ModuleActiveTodo = Saved[0];
    SysConfiguration.ModuleActiveClients = Saved[1];
    SysConfiguration.ModuleActiveInvoice = Saved[2];
}

// ------------------------------------------------------------ desktop alert

namespace {

// Removes the alerts a test leaves open. Alerts are stacked, so a leftover one would shift the
// position that the next test expects.
class DesktopAlertTest : public testing::Test {
protected:
    void TearDown() override
    {
        // topLevelWidgets returns its list by value, so deleting widgets inside the loop does not
        // disturb the iteration.
        for (QWidget* W : QApplication::topLevelWidgets())
            if (auto* A = dynamic_cast<TdzKLDesktopalert*>(W)) {
                A->AutoFree = false;
                delete A;
            }
        // The handlers may refer to locals of the test body, which are gone by now, so they must
        // not stay installed.
        ShowDesktopAlertHook = nullptr;
        DesktopAlertClickHandler = nullptr;
    }
    static int FontHeight(const TdzKLDesktopalert* A) { return QFontMetrics(A->font()).height(); }
};

} // namespace

TEST_F(DesktopAlertTest, SizePlaceAndButtons)
{
    std::vector<std::pair<QString, int>> Clicks;
    // Joins key and kind, so that one comparison shows that the alert carried both.
    auto OnClick = [&](TdzKLDesktopalert* A, int Tag) { Clicks.emplace_back(A->guid_nr + A->objecttype, Tag); };
    const QString Three = QStringLiteral("Erste Zeile\r\nZweite Zeile\r\nDritte Zeile");
    TdzKLDesktopalert* A = ShowDesktopAlert(Three, false, 5, QStringLiteral("{G}"), QStringLiteral("todo"), OnClick, true);
    ASSERT_NE(A, nullptr);
    const QRect Work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(A->MessageLineCount(), 3);
    EXPECT_FALSE(A->MessageText.contains(QLatin1Char('\n')));
    // One font height per line plus 66: with a font 16 pixels high, three lines give 48 + 66 =
    // 114.
    EXPECT_EQ(A->height(), 3 * FontHeight(A) + 66);
    // A third of the work area, at most 400: a screen 1920 wide gives 400, one 900 wide gives 300.
    EXPECT_EQ(A->width(), qMin(400, Work.width() / 3));
    EXPECT_EQ(A->geometry().bottomRight(), Work.bottomRight());
    EXPECT_EQ(A->DisplayDuration, 0);
    EXPECT_FALSE(A->Image.isNull());
    ASSERT_EQ(A->Buttons().size(), 4u);
    // Pairs of image index and tag in button order. The click handler receives the tag, not the
    // position or the image.
    const int Expected[4][2] = {{2, 1}, {1, 2}, {14, 3}, {4, 4}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(A->Buttons()[i]->property("ImageIndex").toInt(), Expected[i][0]);
        EXPECT_EQ(A->Buttons()[i]->property("Tag").toInt(), Expected[i][1]);
    }
    EXPECT_TRUE(SaveScreenshot(*A, QStringLiteral("DesktopAlert_todo")));
    // The third button reports its tag 3, while a click on the text reports 0, a value that none
    // of the buttons carries.
    A->Buttons()[2]->click();
    QTest::mouseClick(A, Qt::LeftButton, {}, A->MessageRect().center());
    ASSERT_EQ(Clicks.size(), 2u);
    EXPECT_EQ(Clicks[0], std::make_pair(QStringLiteral("{G}todo"), 3));
    EXPECT_EQ(Clicks[1].second, 0);

    // Without buttons 20 pixels less; a message of another kind gets none.
    TdzKLDesktopalert* B = ShowDesktopAlert(Three, true, -1, QStringLiteral("{G}"), QStringLiteral("message"), OnClick, true);
    EXPECT_TRUE(B->Buttons().empty());
    EXPECT_EQ(B->height(), 3 * FontHeight(B) + 46);
    EXPECT_EQ(B->DisplayDuration, 5000);
    EXPECT_TRUE(B->Image.isNull());
    EXPECT_TRUE(B->Clickable);

    // Without a handler nothing can be clicked and nothing is attached.
    TdzKLDesktopalert* C = ShowDesktopAlert(QStringLiteral("Kurz"), true, -1, QStringLiteral("{G}"), QStringLiteral("todo"), nullptr, true);
    EXPECT_FALSE(C->Clickable);
    EXPECT_TRUE(C->guid_nr.isEmpty());
    EXPECT_TRUE(C->Buttons().empty());
    EXPECT_EQ(C->height(), FontHeight(C) + 46);

    // Shown together they stand one above the other at the right edge.
    EXPECT_EQ(B->geometry().bottom() + 1, A->y());
    // In Qt bottom() is y + height - 1, hence the + 1 in both checks: equality means that the
    // alerts touch without gap or overlap.
    EXPECT_EQ(C->geometry().bottom() + 1, B->y());
    EXPECT_EQ(C->geometry().right(), Work.right());
}

TEST_F(DesktopAlertTest, LongTextIsWrappedAndTheAlertFreesItselfWhenClosed)
{
    // A line of 67 characters holds 13 of these words (13 * 5 - 1 = 64, while 14 take 69), so 30
    // words need at least three lines.
    const QString Long = QString(QStringLiteral("Wort ")).repeated(30).trimmed();   // 149 characters
    // QPointer turns null when the alert is destroyed, which lets the last check ask for it
    // without touching freed memory.
    QPointer<TdzKLDesktopalert> A = ShowDesktopAlert(Long, true, -1, QString(), QString(), nullptr, false);
    ASSERT_TRUE(A);
    EXPECT_EQ(A->MessageLineCount(), 3);
    for (const QString& Line : A->MessageText.split(QLatin1Char('\r')))
        EXPECT_LE(Line.size(), 67);
    A->close();
    // Closing only posts the deletion, and no event loop runs here to carry it out, so the posted
    // deletions are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(A.isNull());
}

// Follows an alert from the core to the window and back: InstallDesktopAlert connects the two, and
// the click returns through the global handler instead of one passed with the call.
TEST_F(DesktopAlertTest, CoreAlertsReachTheWindow)
{
    InstallDesktopAlert();
    int Tag = -1;
    DesktopAlertClickHandler = [&](TdzKLDesktopalert* A, int T) {
        EXPECT_EQ(A->guid_nr, QStringLiteral("{K}"));
        Tag = T;
    };
    // This overload takes the kind before the key, the reverse of the one used above. Both are
    // strings, so swapped arguments would still compile.
    ShowDesktopAlert(QStringLiteral("Aufgabe fällig"), false, 3, true, QStringLiteral("todo"), QStringLiteral("{K}"));
    TdzKLDesktopalert* Shown = nullptr;
    for (QWidget* W : QApplication::topLevelWidgets())
        if (auto* A = dynamic_cast<TdzKLDesktopalert*>(W))
            Shown = A;
    ASSERT_NE(Shown, nullptr);
    EXPECT_EQ(Shown->objecttype, QStringLiteral("todo"));
    ASSERT_EQ(Shown->Buttons().size(), 4u);
    Shown->Buttons()[0]->click();
    EXPECT_EQ(Tag, 1);
}

TEST(KLFuncsWindows, InputQueryReachesCoreAndTakesAtMostItsSize)
{
    InstallInputQuery();
    struct Case {
        int MaxLength;
        const char* Typed;
        const char* Taken;
    };
    // A maximum of 0 means no limit, while 8 keeps the first eight characters of "Protokolle
    // 2026", which are "Protokol".
    for (const Case& C : {Case{0, "Neu", "Neu"}, Case{8, "Protokolle 2026", "Protokol"}}) {
        SCOPED_TRACE(C.MaxLength);
        ModalFormResponder = [&C](QDialog& F) {
            auto* Edit = F.findChild<QLineEdit*>();
            // EXPECT with a return of its own, because ASSERT returns without a value and cannot
            // be used in a lambda that returns int.
            EXPECT_NE(Edit, nullptr);
            if (!Edit)
                return int(mrCancel);
            EXPECT_EQ(Edit->text(), QStringLiteral("Alt"));
            QApplication::setActiveWindow(&F);
            Edit->clear();
            QTest::keyClicks(Edit, QString::fromUtf8(C.Typed));
            return int(mrOk);
        };
        QString V = QStringLiteral("Alt");
        EXPECT_TRUE(KLInputQueryHook(QStringLiteral("Verzeichnis umbenennen"), QStringLiteral("Neuer Name"), V, C.MaxLength));
        EXPECT_EQ(V, QString::fromUtf8(C.Taken));
    }
    // Both are globals. The responder also captures the loop variable C by reference, which no
    // longer exists here.
    ModalFormResponder = nullptr;
    KLInputQueryHook = nullptr;
}

// ------------------------------------------------------------ task-category images

namespace {

class CategoryImagesTest : public testing::TestWithParam<TestDbKind> {
protected:
    static std::map<TestDbKind, std::unique_ptr<TestDatabase>> Patched;
    std::unique_ptr<TADOConnection> Conn;
    DialogRecorder Dialogs;

    static void TearDownTestSuite() { Patched.clear(); }
    void SetUp() override
    {
        KL_REQUIRE_DB(GetParam());
        // A reference into the map, so a database made here stays for later tests of the same
        // kind. On first use operator[] has just inserted a null pointer.
        auto& Db = Patched[GetParam()];
        ASSERT_TRUE(EnsurePatchedDatabase(Db, GetParam()));
        Conn = Db->Connect();
        // FillTodoCategoryImages takes no connection, so connection and database kind are handed
        // over in globals. Conn remains the owner, which is why TearDown clears the pointer before
        // it resets Conn.
        MainConnection = Conn.get();
        CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
    }
    void TearDown() override
    {
        // A dialog raised during the test counts as a failure. The streamed text is evaluated only
        // when the check fails, so front() is not called on an empty list.
        EXPECT_TRUE(Dialogs.Requests.empty()) << Dialogs.Requests.front().Content.toStdString();
        MainConnection = nullptr;
        CurrentDatabaseType = adtAccess;
        Conn.reset();
    }
};
std::map<TestDbKind, std::unique_ptr<TestDatabase>> CategoryImagesTest::Patched;

} // namespace

TEST_P(CategoryImagesTest, OnePicturePerActiveCategoryByName)
{
    ASSERT_TRUE(ExecSQLPlain(QStringLiteral("delete from todocategory")));
    const QString Insert = QStringLiteral(
        "insert into todocategory (todocategory_nr, categoryname, color, active, storniert) values (?, ?, ?, ?, ?)");
    struct Row {
        const char* Key;
        const char* Name;
        QVariant Color;
        int Active;
        bool Cancelled;
    };
    const QVariant Null;
    // The first three rows get a picture; "Aus" is inactive, and "Alt" is active but cancelled.
    // Colours hold red in the lowest byte, so 0xFF0000 is blue.
    for (const Row& R : {Row{"{11111111-1111-1111-1111-111111111111}", "Allgemein", QVariant(0x0000FF), 1, false},
                         Row{"{00000000-0000-0000-0000-0000000000A1}", "Blau", QVariant(0xFF0000), 1, false},
                         Row{"{00000000-0000-0000-0000-0000000000A2}", "Ohne", QVariant(int(clNone)), 1, false},
                         Row{"{00000000-0000-0000-0000-0000000000A3}", "Aus", QVariant(0x00FF00), 0, false},
                         Row{"{00000000-0000-0000-0000-0000000000A4}", "Alt", QVariant(0x00FF00), 1, true}})
        ASSERT_TRUE(ExecSQLPlain(Insert, nullptr,
                                 {QString::fromLatin1(R.Key), QString::fromUtf8(R.Name), R.Color, R.Active,
                                  R.Cancelled ? QVariant(QStringLiteral("2020-01-01 00:00:00")) : Null}));
    TPngImageList L(16, 16);
    // This entry has to disappear: if the fill appended to the list, the count would be 4 and not
    // 3.
    L.Add(QImage(16, 16, QImage::Format_ARGB32));
    FillTodoCategoryImages(&L);
    ASSERT_EQ(L.Count(), 3);   // Allgemein, Blau, Ohne
    const QImage Default = L.Image(0), Blue = L.Image(1), None = L.Image(2);
    // The outer frame is white, that is transparent.
    EXPECT_EQ(qAlpha(Blue.pixel(0, 0)), 0);
    // The default category: a silver frame (in 16-bit colour) and nothing inside.
    const QColor Silver = Default.pixelColor(1, 1);
    // The row stores 0x0000FF, yet its frame is silver, so the default category does not show its
    // stored colour. The tolerance covers rounding: a five-bit channel keeps 192 as 24, which
    // widens to about 197.
    for (int Part : {Silver.red(), Silver.green(), Silver.blue()})
        EXPECT_NEAR(Part, 0xC0, 8);
    EXPECT_EQ(qAlpha(Default.pixel(8, 8)), 0);
    // A colour: a darker frame and a gradient from the colour downwards.
    const QColor Frame = Blue.pixelColor(1, 1);
    EXPECT_LT(Frame.blue(), 230);
    EXPECT_GT(Frame.blue(), 150);
    const QColor Top = Blue.pixelColor(8, 2), Bottom = Blue.pixelColor(8, 13);
    // Near the top the gradient is still almost full blue. The bottom only has to be darker, so
    // its exact end value is left open.
    EXPECT_GT(Top.blue(), 230);
    EXPECT_LT(Top.red(), 20);
    EXPECT_LT(Bottom.blue(), Top.blue());
    // "none": a frame but no gradient.
    EXPECT_EQ(qAlpha(None.pixel(8, 8)), 0);
    EXPECT_EQ(qAlpha(None.pixel(1, 1)), 255);
    EXPECT_LT(None.pixelColor(1, 1).red(), 230);
    QImage Sheet(3 * 40, 40, QImage::Format_ARGB32);
    Sheet.fill(Qt::lightGray);
    {
        QPainter P(&Sheet);
        for (int i = 0; i < 3; ++i)
            P.drawImage(QRect(i * 40 + 4, 4, 32, 32), L.Image(i));
    }
    // Written for one database kind only, since the kinds share the file name and would overwrite
    // each other's picture.
    if (GetParam() == TestDbKind::SQLite) {
        EXPECT_TRUE(Sheet.save(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/TodoCategoryImages.png")));
    }
}

KL_INSTANTIATE_DB_TESTS(CategoryImagesTest);
