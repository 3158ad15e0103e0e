/*
 * Drives a push button with simulated presses, menu choices and rendered pictures. It checks what
 * a button type sets, when a help button is enabled, how a drop-down list is built and reports its
 * choice, and how the modes look when enabled, disabled or hot. A test that opens a list first
 * arms InNextMenu and then presses the button; the checks after the press rely on it returning
 * only when the list has closed. The look is tested by counting pixels of given colours, so that
 * test sets the style itself.
 */
#include "controls/dzButton.h"
#include "controls/dzPopupmenu.h"

#include "PaintedTestUtil.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kl;
using namespace kl::test;

namespace {

// Plays the user in the next menu that opens.
void InNextMenu(const std::function<void(QMenu&)>& Act)
{
    // The timer fires when an event loop next runs, which is the loop of the opened menu, so this
    // has to be armed before the press. Act is copied because the caller's temporary function
    // object is gone by then.
    QTimer::singleShot(0, [Act] {
        auto* M = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // In a lambda this returns from the lambda only and the test goes on, which is why callers
        // also check a flag or a list filled by Act.
        ASSERT_NE(M, nullptr);
        Act(*M);
        // Ends the menu even if Act triggered nothing; otherwise the press that opened it would
        // keep waiting.
        M->close();
    });
}

QList<QIcon> Icons(int Count)
{
    QList<QIcon> L;
    for (int i = 0; i < Count; ++i) {
        QPixmap P(16, 16);
        // Hues are 40 degrees apart, so the first nine icons differ; the tenth (9 * 40 = 360) is
        // back at hue 0.
        P.fill(QColor::fromHsv(i * 40 % 360, 200, 220));
        L << QIcon(P);
    }
    return L;
}

int CountColour(const QImage& I, QRgb C)
{
    // The mask drops the alpha byte, so a pixel matches by its red, green and blue alone.
    return CountPixels(I, [C](QRgb P) { return (P & 0xFFFFFF) == (C & 0xFFFFFF); });
}

} // namespace

TEST(TdzButton, TypesBringGlyphCaptionAndSize)
{
    QWidget Form;
    // Cancel also decides the expected ModalResult: 2 for the two types with true, 0 for the
    // others, bstOk included.
    struct Case { TdzButtonType Type; const char* Caption; QSize Size; const char* Name; bool Cancel; };
    for (const Case& C : {Case{bstOk, "&OK", {85, 26}, "btnok", false}, Case{bstCancel, "Abbruch", {85, 26}, "btncancel", true},
                          Case{bstClose, "Schließen", {85, 26}, "btnclose", true},
                          Case{bstSaveAndClose, "Sp&eichern und Schließen", {152, 26}, "btnsaveandclose", false},
                          Case{bstUp, "", {22, 22}, "btnup", false}, Case{bstFind, "S&uchen", {85, 26}, "btnsearch", false}}) {
        // The buttons stay children of Form until the test ends, so their names remain taken. The
        // second OK button below depends on that.
        auto* B = new TdzButton(&Form);
        // Named before the type is set, because setting the type is expected to replace this name.
        B->setObjectName(QStringLiteral("dzButton1"));
        B->SetButtonType(C.Type);
        EXPECT_EQ(B->text(), QString::fromUtf8(C.Caption)) << C.Name;
        EXPECT_EQ(B->size(), C.Size) << C.Name;
        EXPECT_EQ(B->objectName(), QLatin1String(C.Name));
        EXPECT_EQ(B->Cancel, C.Cancel) << C.Name;
        EXPECT_EQ(B->ModalResult, C.Cancel ? 2 : 0) << C.Name;
        EXPECT_EQ(B->Glyph().height(), 16);
        EXPECT_EQ(B->NumGlyphs(), 2);  // normal and grey
    }
    // A second OK button gets the first free number.
    auto* B2 = new TdzButton(&Form);
    B2->setObjectName(QStringLiteral("dzButton2"));
    B2->SetButtonType(bstOk);
    EXPECT_EQ(B2->objectName(), QStringLiteral("btnok1"));
    EXPECT_EQ(ButtonTypeResourceName(bstFind), QStringLiteral("CSBTNSEARCH"));
}

TEST(TdzButton, HelpButtonNeedsHelp)
{
    QWidget Form;
    // Declared after Form, so the buttons are destroyed first and leave their parent; in the other
    // order Form would delete objects on the stack.
    TdzButton Plain(&Form);
    Plain.SetButtonType(bstHelp);
    TdzButton WithContext(&Form);
    WithContext.SetButtonType(bstHelp);
    // Context and handler come after SetButtonType, so the enabled state cannot be settled there.
    // It is checked once the form is shown.
    WithContext.HelpContext = 12;
    TdzButton WithHandler(&Form);
    WithHandler.SetButtonType(bstHelp);
    QObject::connect(&WithHandler, &QPushButton::clicked, [] {});
    Form.show();
    EXPECT_FALSE(Plain.isEnabled());
    EXPECT_TRUE(WithContext.isEnabled());
    EXPECT_TRUE(WithHandler.isEnabled());
    QWidget HelpForm;
    // Here the context belongs to the window; the button itself has neither context nor handler.
    HelpForm.setProperty("HelpContext", 5);
    TdzButton OnHelpForm(&HelpForm);
    OnHelpForm.SetButtonType(bstHelp);
    HelpForm.show();
    EXPECT_TRUE(OnHelpForm.isEnabled());
}

TEST(TdzButton, PrintDropDownWithStandardChoices)
{
    QWidget Form;
    TdzButton B(&Form);
    B.SetButtonType(bstPrint);
    B.SetButtonMode(bmDropdown);
    Form.show();
    QStringList Seen;
    QStringList Order;
    int PopupTag = 0;
    B.OnPopup = [&] { Order << QStringLiteral("popup"); };
    B.OnPopupClick = [&](int Tag, const QString&, const QString& Caption) {
        PopupTag = Tag;
        Order << Caption;
    };
    QObject::connect(&B, &QPushButton::clicked, [&] { Order << QStringLiteral("click"); });
    InNextMenu([&](QMenu& M) {
        for (QAction* A : M.actions())
            Seen << A->text();
        // The list opens one pixel below the button: with a height of 26 its top is at y = 27 in
        // button coordinates.
        EXPECT_EQ(M.pos(), B.mapToGlobal(QPoint(0, B.height() + 1)));
        M.actions()[1]->trigger();
    });
    // Only a press is sent, no release, so the "click" in Order cannot come from the usual press
    // and release of a QPushButton.
    QTest::mousePress(&B, Qt::LeftButton);
    EXPECT_EQ(Seen, (QStringList{QStringLiteral("Einzelauswahl / Einstellungen"),
                                 QStringLiteral("Standardlisten als Vorschau"),
                                 QStringLiteral("Standardlisten auf Drucker")}));
    // The tag is not the list index: the entry at index 1 reports tag 2.
    EXPECT_EQ(PopupTag, 2);
    // The form's handler runs after the list has closed.
    EXPECT_EQ(Order, (QStringList{QStringLiteral("popup"), QStringLiteral("Standardlisten als Vorschau"),
                                  QStringLiteral("click")}));
}

TEST(TdzButton, DropDownLinesAndImages)
{
    QWidget Form;
    TdzButton B(&Form);
    B.SetButtonMode(bmDropdown);
    TStringList Items;
    // The fields are caption, hint, enabled flag and image index. The quotes in the next line keep
    // its semicolon inside the caption, and its left out fields mean enabled.
    Items.Add(QStringLiteral("Export;csv;0;5"));
    Items.Add(QStringLiteral("\"Drucken; sofort\";print"));
    B.SetDropDownItems(Items);
    Form.show();
    // Image index 5 exists among six images (0 to 5) but not among five, where the entry must
    // simply have no icon.
    for (int Count : {6, 5}) {
        const QList<QIcon> Images = Icons(Count);
        B.SetDropdownImagelist(&Images);
        bool Checked = false;
        InNextMenu([&](QMenu& M) {
            ASSERT_EQ(M.actions().size(), 2);
            QAction* Export = M.actions()[0];
            EXPECT_EQ(Export->text(), QStringLiteral("Export"));
            EXPECT_EQ(Export->toolTip(), QStringLiteral("csv"));
            EXPECT_FALSE(Export->isEnabled());
            EXPECT_EQ(Export->icon().isNull(), Count < 6) << Count;
            EXPECT_TRUE(dynamic_cast<TdzMenuItem*>(Export));
            EXPECT_EQ(M.actions()[1]->text(), QStringLiteral("Drucken; sofort"));
            EXPECT_TRUE(M.actions()[1]->isEnabled());
            Checked = true;
        });
        QTest::mousePress(&B, Qt::LeftButton);
        // Shows that the lambda ran to its end and was not left early by an ASSERT.
        EXPECT_TRUE(Checked);
    }
    // With a form's menu that menu opens instead; a print button fills an empty one.
    QMenu Menu;
    TdzButton P(&Form);
    P.setObjectName(QStringLiteral("btnPrint"));
    P.SetButtonMode(bmDropdown);
    P.SetDropDownMenu(&Menu);
    // The type is set last, when the empty menu is already attached; its three entries must be
    // there without the list having been opened.
    P.SetButtonType(bstPrint);
    ASSERT_EQ(Menu.actions().size(), 3);
    EXPECT_EQ(Menu.actions()[0]->objectName(), QStringLiteral("btnPrintConfig"));
    EXPECT_EQ(Menu.actions()[2]->objectName(), QStringLiteral("btnPrintPrint"));
    bool Opened = false;
    // Compares addresses: the form's own menu must open, not a copy with the same entries.
    InNextMenu([&](QMenu& M) { Opened = &M == &Menu; });
    QTest::mousePress(&P, Qt::LeftButton);
    EXPECT_TRUE(Opened);
}

TEST(TdzButton, ModesAndDisabledLook)
{
    ScopedStyle Style(QStringLiteral("Fusion"));
    QWidget Form;
    Form.setObjectName(QStringLiteral("frmButtons"));
    auto* L = new QHBoxLayout(&Form);
    struct Case { const char* Name; TdzButtonType Type; TdzButtonMode Mode; bool Enabled; };
    std::vector<TdzButton*> Buttons;
    for (const Case& C : {Case{"normal", bstSave, bmButton, true}, Case{"disabled", bstSave, bmButton, false},
                          Case{"dropdown", bstPrint, bmDropdown, true}, Case{"dropdown_disabled", bstPrint, bmDropdown, false},
                          Case{"arrow", bstRight, bmButton, true}}) {
        auto* B = new TdzButton(&Form);
        B->SetButtonType(C.Type);
        B->SetButtonMode(C.Mode);
        B->setEnabled(C.Enabled);
        // Named after the type, since SetButtonType changes the object name.
        B->setObjectName(QLatin1String(C.Name));
        // Pins the size that came with the type, so that the layout cannot stretch the button.
        B->setFixedSize(B->size());
        L->addWidget(B);
        Buttons.push_back(B);
    }
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form, 30000));
    EXPECT_TRUE(SaveScreenshot(Form, QStringLiteral("dzButton_modes")));
    const QRgb Navy = qRgb(0, 0, 128), Grey = qRgb(128, 128, 128);
    // Index 2 is the enabled drop-down and 3 the disabled one, in the order of the cases above.
    const QImage Drop = Render(*Buttons[2]);
    const QImage DropOff = Render(*Buttons[3]);
    EXPECT_GT(CountColour(Drop, Navy), 0);
    EXPECT_EQ(CountColour(DropOff, Navy), 0);
    EXPECT_GT(CountColour(DropOff, qRgb(192, 192, 192)), 0);  // the silver line
    EXPECT_GT(CountColour(DropOff, Grey), 0);
    // A disabled glyph is grey: no strongly coloured pixels are left.
    auto Colourful = [](QRgb P) { return qAbs(qRed(P) - qBlue(P)) > 60 || qAbs(qGreen(P) - qBlue(P)) > 60; };
    // Navy (0, 0, 128) counts as colourful with a difference of 128, while a grey has equal parts
    // and a difference of 0.
    EXPECT_GT(CountPixels(Render(*Buttons[0]), Colourful), 0);
    EXPECT_EQ(CountPixels(Render(*Buttons[1]), Colourful), 0);
    EXPECT_EQ(CountPixels(DropOff, Colourful), 0);
    // Hot: entering marks it and reports.
    // Wherever an earlier test left the cursor, the mouse starts outside.
    QEvent Outside(QEvent::Leave);
    QApplication::sendEvent(Buttons[2], &Outside);
    int Entered = 0, Left = 0;
    // Set after the Leave event above, so that event is not counted and Left ends at 1.
    Buttons[2]->OnMouseEnter = [&] { ++Entered; };
    Buttons[2]->OnMouseLeave = [&] { ++Left; };
    QEnterEvent Enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // Sent straight to the button, so the test does not depend on the real mouse pointer.
    QApplication::sendEvent(Buttons[2], &Enter);
    EXPECT_TRUE(Buttons[2]->Hot());
    EXPECT_TRUE(SaveScreenshot(*Buttons[2], QStringLiteral("dzButton_dropdown_hot")));
    QEvent Leave(QEvent::Leave);
    QApplication::sendEvent(Buttons[2], &Leave);
    EXPECT_FALSE(Buttons[2]->Hot());
    EXPECT_EQ(Entered, 1);
    EXPECT_EQ(Left, 1);
    // The classic look without visual style.
    ScopedStyle Classic(QStringLiteral("Windows"));
    EXPECT_TRUE(SaveScreenshot(Form, QStringLiteral("dzButton_modes_classic")));
    EXPECT_GT(CountColour(Render(*Buttons[2]), Navy), 0);
}
