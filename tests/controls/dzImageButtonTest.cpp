/*
 * Checks the shared icon lists and the image button that draws from them, mostly by looking for
 * exact colours in the button's rendered picture. Plain squares of a known colour serve as
 * symbols, so counting their pixels and taking their bounds shows which image was drawn, where, at
 * what scale and whether it was recoloured. Hover and leave are sent as synthetic events, which
 * needs no real pointer and no visible window. The last test writes sheets for inspection by eye.
 */
#include "controls/dzImageButton.h"

#include "controls/FormKLIcons.h"
#include "base/dzShell.h"
#include "PaintedTestUtil.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

using namespace kl;
using namespace kl::test;

namespace {

// Leaves a transparent margin of 2 pixels, so size 16 gives a 12 x 12 square at (2, 2). The margin
// scales with the symbol, which makes both offset and scale readable from the bounds.
QImage ButtonSquare(int Size, QColor C)
{
    QImage I(Size, Size, QImage::Format_ARGB32);
    I.fill(Qt::transparent);
    QPainter P(&I);
    P.fillRect(2, 2, Size - 4, Size - 4, C);
    return I;
}

// Demands an exact, fully opaque match. A pixel that was blended, brightened or greyed no longer
// counts, and the state tests rely on that.
bool IsColour(QRgb P, QColor C) { return qRed(P) == C.red() && qGreen(P) == C.green() && qBlue(P) == C.blue() && qAlpha(P) == 255; }

int Count(const QImage& I, QColor C)
{
    int N = 0;
    for (int y = 0; y < I.height(); ++y)
        for (int x = 0; x < I.width(); ++x)
            N += IsColour(I.pixel(x, y), C);
    return N;
}

QRect Bounds(const QImage& I, QColor C)
{
    // Starts as a null rectangle, which united() ignores: the first match sets it, and without a
    // match it stays null.
    QRect R;
    for (int y = 0; y < I.height(); ++y)
        for (int x = 0; x < I.width(); ++x)
            if (IsColour(I.pixel(x, y), C))
                R = R.united(QRect(x, y, 1, 1));
    return R;
}

void Hover(QWidget* W, bool Inside)
{
    if (Inside) {
        QEnterEvent E(QPointF(5, 5), QPointF(5, 5), W->mapToGlobal(QPointF(5, 5)));
        // sendEvent delivers synchronously, so the button has reacted by the time Hover returns.
        QApplication::sendEvent(W, &E);
    } else {
        QEvent E(QEvent::Leave);
        QApplication::sendEvent(W, &E);
    }
}

} // namespace

TEST(TfrmKLIcons, ListsHaveTheirCountsAndSizes)
{
    TfrmKLIcons* F = KLIcons();
    ASSERT_NE(F, nullptr);
    EXPECT_EQ(F->objectName(), QStringLiteral("frmKLIcons"));
    EXPECT_FALSE(F->isVisible());
    struct Case { const char* Name; int Count; int Size; };
    const Case Cases[] = {
        {"ilProjectTree", 230, 16}, {"ilButtons", 125, 16}, {"ilProjecttypeIcons", 220, 16},
        {"ilContactTypes", 7, 16}, {"ilRelationState", 7, 16}, {"ilDocuments", 5, 16},
        {"ilMinitoolbar", 3, 10}, {"ilZusatz", 8, 24}, {"ilMemo", 9, 16},
        {"ilRichEditToolbar", 12, 16}, {"ilTodoCategory", 0, 16},
    };
    for (const Case& c : Cases) {
        const TPngImageList* L = F->ListByName(QString::fromLatin1(c.Name));
        ASSERT_NE(L, nullptr) << c.Name;
        EXPECT_EQ(L->Count(), c.Count) << c.Name;
        EXPECT_EQ(L->Width(), c.Size) << c.Name;
        // An empty list has no last image to measure, but its width is still checked above.
        if (c.Count) {
            EXPECT_EQ(L->Image(c.Count - 1).size(), QSize(c.Size, c.Size)) << c.Name;
        }
    }
    // Project-type icon n is project-tree image n + 10; neighbours differ.
    EXPECT_EQ(F->ilProjecttypeIcons->Image(0), F->ilProjectTree->Image(10));
    // Both lists end together: 219 + 10 = 229 is the last index of the 230 tree images.
    EXPECT_EQ(F->ilProjecttypeIcons->Image(219), F->ilProjectTree->Image(229));
    EXPECT_NE(F->ilProjectTree->Image(10), F->ilProjectTree->Image(11));
    EXPECT_NE(F->imgCheckedIn, F->imgCheckedOut);
    EXPECT_EQ(F->imgCheckedIn.size(), QSize(16, 16));
    // With 125 images the last index is 124, so 125 is the first one outside and yields a null
    // image instead of failing.
    EXPECT_TRUE(F->ilButtons->Image(125).isNull());
    EXPECT_EQ(KLIcons(), F);
}

TEST(TfrmKLIcons, SystemImagesAreTheShellsFileIcons)
{
    TSysImageList* S = KLIcons()->SysImages;
    ASSERT_NE(S, nullptr);
    const int Pdf = S->IndexOfFile(QStringLiteral("report.pdf"));
    const int Txt = S->IndexOfFile(QStringLiteral("notes.txt"));
    EXPECT_NE(Pdf, Txt);
    // The index depends on the extension, not on the rest of the name, and upper or lower case
    // makes no difference.
    EXPECT_EQ(S->IndexOfFile(QStringLiteral("other.PDF")), Pdf);
    EXPECT_EQ(Pdf, GetSystemIconIndex(QStringLiteral("x.pdf"), FILE_ATTRIBUTE_NORMAL));
    EXPECT_GE(S->Count(), 3);
    EXPECT_EQ(S->Image(Pdf).size(), QSize(16, 16));
    EXPECT_TRUE(S->Image(S->Count() + 5).isNull());
}

TEST(TdzImageButton, SymbolFromListOrGlyph)
{
    // Declared before the button, which gets a pointer to it, so the list is destroyed after the
    // button.
    TPngImageList List(16, 16);
    List.Add(ButtonSquare(16, Qt::red));
    TdzImageButton B;
    EXPECT_EQ(B.size(), QSize(20, 20));
    EXPECT_EQ(Count(B.Picture(), Qt::red), 0);
    B.SetGlyph(ButtonSquare(16, Qt::blue));
    // The 16-pixel glyph is centred in the 20-pixel button at offset 2; its own margin of 2 puts
    // the blue at 4.
    EXPECT_EQ(Bounds(B.Picture(), Qt::blue), QRect(4, 4, 12, 12));
    B.SetImages(&List);
    B.SetImageindex(0);
    EXPECT_GT(Count(B.Picture(), Qt::red), 0);
    EXPECT_EQ(Count(B.Picture(), Qt::blue), 0);
    // The list holds one image, so 1 is the first index past the end. Each index outside the list
    // falls back to the glyph, which was hidden while index 0 was valid.
    for (int Out : {-1, 1, 7}) {
        B.SetImageindex(Out);
        EXPECT_EQ(Count(B.Picture(), Qt::red), 0) << Out;
        EXPECT_GT(Count(B.Picture(), Qt::blue), 0) << Out;
    }
    // Empty glyph: only the disc.
    B.SetGlyph(QImage());
    EXPECT_EQ(B.Picture(), B.Background());
}

TEST(TdzImageButton, LargeSizeDoublesTheSymbol)
{
    TdzImageButton B;
    B.move(7, 9);
    B.SetGlyph(ButtonSquare(16, Qt::blue));
    // Resizing keeps the position. The doubled glyph starts at (60 - 32) / 2 = 14 and its margin
    // grows to 4, so the blue starts at 18.
    B.SetButtonSize(dzbsLarge);
    EXPECT_EQ(B.geometry(), QRect(7, 9, 60, 60));
    EXPECT_EQ(B.Background().size(), QSize(60, 60));
    // 12 x 12 blue inside the 16 x 16 glyph, drawn at 32 x 32 centred at 14.
    EXPECT_EQ(Bounds(B.Picture(), Qt::blue), QRect(18, 18, 24, 24));
    B.SetButtonSize(dzbsMiddle);
    EXPECT_EQ(B.size(), QSize(40, 40));
}

TEST(TdzImageButton, HoverBrightensDisabledGreys)
{
    const QColor Mid(100, 50, 150);
    TdzImageButton B;
    B.SetGlyph(ButtonSquare(16, Mid));
    B.SetDropdown(true);
    int Entered = 0, Left = 0;
    B.OnMouseEnter = [&](TdzImageButton*) { ++Entered; };
    B.OnMouseLeave = [&](TdzImageButton*) { ++Left; };
    const QImage Normal = B.Picture();
    // The arrow: 5 x 3 at (20 - 5 - 2, 20 - 3 - 2), navy.
    EXPECT_EQ(Bounds(Normal, TColorToQColor(clNavy)), QRect(13, 15, 5, 3));
    // The three rows of the arrow have 5, 3 and 1 pixels, nine in all.
    EXPECT_EQ(Count(Normal, TColorToQColor(clNavy)), 5 + 3 + 1);
    Hover(&B, true);
    EXPECT_EQ(Entered, 1);
    EXPECT_TRUE(B.MouseInside());
    const QImage Hot = B.Picture();
    // Brightening changes each pixel of the glyph, so the exact colour disappears. The point (10,
    // 10) lies inside the glyph and outside the arrow, which makes it a fair sample.
    EXPECT_EQ(Count(Hot, Mid), 0);
    EXPECT_GT(qGray(Hot.pixel(10, 10)), qGray(Normal.pixel(10, 10)));
    EXPECT_EQ(Bounds(Hot, Qt::black), QRect(13, 15, 5, 3));
    Hover(&B, false);
    EXPECT_EQ(Left, 1);
    EXPECT_EQ(B.Picture(), Normal);

    B.SetEnabled(false);
    const QImage Grey = B.Picture();
    const QRgb P = Grey.pixel(10, 10);
    EXPECT_EQ(qRed(P), qGreen(P));
    EXPECT_EQ(qGreen(P), qBlue(P));
    EXPECT_EQ(Bounds(Grey, TColorToQColor(clGray)), QRect(13, 15, 5, 3));
    // An enter event sent to a disabled button must leave both the hover state and the picture as
    // they were.
    Hover(&B, true);
    EXPECT_FALSE(B.MouseInside());
    EXPECT_EQ(B.Picture(), Grey);
}

TEST(TdzImageButton, ClickRunsTheEventThenOpensTheMenu)
{
    QWidget Form;
    auto* B = new TdzImageButton(&Form);
    B->move(10, 10);
    QMenu Menu;
    Menu.addAction(QStringLiteral("Eins"));
    B->SetDropDownMenu(&Menu);
    int Clicks = 0;
    B->OnClick = [&](TdzImageButton*) {
        ++Clicks;
        // Checked inside the handler, because only there can it be seen that the event runs before
        // the menu opens.
        EXPECT_FALSE(Menu.isVisible());
    };
    Form.show();
    // A menu alone is not enough: the first click runs the event only, until SetDropdown switches
    // the opening on.
    QTest::mouseClick(B, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(Clicks, 1);
    EXPECT_FALSE(Menu.isVisible());
    B->SetDropdown(true);
    // The test goes on while the menu is open, so the button has to open it without blocking; a
    // modal menu loop would hang here.
    QTest::mouseClick(B, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(Clicks, 2);
    EXPECT_TRUE(Menu.isVisible());
    EXPECT_EQ(Menu.pos(), B->mapToGlobal(QPoint(0, B->height())));
    Menu.hide();
}

TEST(TdzImageButton, Screenshot)
{
    QWidget Form;
    Form.setAutoFillBackground(true);
    auto* L = new QHBoxLayout(&Form);
    TfrmKLIcons* Icons = KLIcons();
    const TdzButtonSize Sizes[] = {dzbsSmall, dzbsMiddle, dzbsLarge};
    for (TdzButtonSize S : Sizes) {
        // The modes are plain, hovered, disabled and with arrow, using icons 3 to 6, for each of
        // the three sizes.
        for (int Mode = 0; Mode < 4; ++Mode) {
            auto* B = new TdzImageButton(&Form);
            B->SetImages(Icons->ilButtons);
            B->SetImageindex(3 + Mode);
            B->SetButtonSize(S);
            // Fixes the size just set, as the layout could otherwise stretch the button.
            B->setFixedSize(B->size());
            if (Mode == 1)
                Hover(B, true);
            if (Mode == 2)
                B->SetEnabled(false);
            if (Mode == 3)
                B->SetDropdown(true);
            L->addWidget(B);
        }
    }
    Form.show();
    EXPECT_TRUE(SaveScreenshot(Form, QStringLiteral("dzImageButton")));

    QWidget Lists;
    Lists.setAutoFillBackground(true);
    Lists.resize(16 * 24, 16 * 12);
    Lists.show();
    QImage Sheet(Lists.size(), QImage::Format_ARGB32);
    Sheet.fill(Qt::white);
    QPainter P(&Sheet);
    // Icons fill rows of 24: number 229 lands in column 13 of row 9, at (208, 144). That leaves
    // row 11 free for the toolbar icons.
    for (int i = 0; i < Icons->ilProjectTree->Count(); ++i)
        P.drawImage(QPoint(i % 24 * 16, i / 24 * 16), Icons->ilProjectTree->Image(i));
    for (int i = 0; i < Icons->ilRichEditToolbar->Count(); ++i)
        P.drawImage(QPoint(i * 16, 11 * 16), Icons->ilRichEditToolbar->Image(i));
    // Painting must be finished before the image is saved.
    P.end();
    EXPECT_TRUE(Sheet.save(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/FormKLIcons.png")));
}
