/*
 * Builds wizard headers, changes their properties through the setters and compares the geometry,
 * visibility, captions and pictures of the child widgets with fixed pixel values. The numbers come
 * from a header of 400 x 70, a margin of 8 around title, text and symbol, and a separator 2 pixels
 * high. Expected pictures are loaded by resource name, so a symbol is checked by its image and not
 * just by its type. The last test checks no layout and saves a picture of two headers instead.
 */
#include "controls/dzWizardHeader.h"

#include "controls/dzImage.h"
#include "controls/dzLabel.h"
#include "controls/dzResourcePictures.h"
#include "PaintedTestUtil.h"

#include <QFrame>
#include <gtest/gtest.h>

#include <memory>

using namespace kl;
using namespace kl::test;

namespace {

// A header shown (offscreen) at 400 x 70, so that it lays out as on a form.
std::unique_ptr<TdzWizardheader> NewHeader()
{
    auto H = std::make_unique<TdzWizardheader>();
    H->resize(400, 70);
    // A child's isVisible() is true only when its parents are shown too, so the visibility checks
    // below depend on this call.
    H->show();
    return H;
}

QImage Resource(const char* Name)
{
    QImage I;
    FindPngResource(QString::fromLatin1(Name), I);
    return I;
}

} // namespace

TEST(TdzWizardheader, Defaults)
{
    TdzWizardheader H;
    // The captions are checked twice, as property and on the label, so a default that never
    // reaches its label is noticed.
    EXPECT_EQ(H.Titel(), QStringLiteral("Titel"));
    EXPECT_EQ(H.Text().ToQStringList(), QStringList{QStringLiteral("Text")});
    EXPECT_EQ(H.height(), 70);
    EXPECT_EQ(H.Color(), clWhite);
    EXPECT_EQ(H.lbHeader->Caption(), QStringLiteral("Titel"));
    EXPECT_EQ(H.lbText->Caption(), QStringLiteral("Text"));
    EXPECT_TRUE(H.lbHeader->font().bold());
    EXPECT_TRUE(H.lbText->WordWrap());
    // This header is never shown, so isVisible() would be false whatever the image's own state;
    // isVisibleTo() asks whether it would appear together with H.
    EXPECT_FALSE(H.image->isVisibleTo(&H));  // no glyph, itNone
    // The children are looked up by object name, so renaming one of them breaks this loop even if
    // the member pointer still works.
    for (const char* Name : {"lbHeader", "lbText", "bevel", "image"})
        EXPECT_NE(H.findChild<QWidget*>(QString::fromLatin1(Name)), nullptr) << Name;
}

TEST(TdzWizardheader, SymbolPlacementAndMargins)
{
    struct Case {
        const char* Name;
        bool GlyphShow;
        TdzIcontyp Typ;
        TdzWizardHeaderGlyphPos Pos;
        bool Visible;
        QRect Image;
        int TextLeft;   // of title and text
        int TextRight;  // right margin of title and text
    };
    // With itNone the right margin stays at 32 + 8 = 40 although nothing is drawn; it shrinks to 8
    // only when GlyphShow is off. A symbol at the left moves the text to 8 + 32 + 8 = 48 and frees
    // the right side.
    const Case Cases[] = {
        {"small warning at the right", true, itWarningSmall, gpRight, true, QRect(400 - 16 - 8, 8, 16, 16), 8, 16 + 8},
        {"info at the right", true, itInfo, gpRight, true, QRect(400 - 32 - 8, 8, 32, 32), 8, 32 + 8},
        {"info at the left", true, itInfo, gpLeft, true, QRect(8, 8, 32, 32), 8 + 32 + 8, 8},
        {"no symbol", true, itNone, gpRight, false, QRect(), 8, 32 + 8},
        {"symbol hidden", false, itHint, gpRight, false, QRect(), 8, 8},
    };
    for (const Case& c : Cases) {
        auto H = NewHeader();
        H->SetGlyphPos(c.Pos);
        H->SetTyp(c.Typ);
        // Comes last, so in the "symbol hidden" case the header already has a type when the symbol
        // is switched off.
        H->SetGlyphShow(c.GlyphShow);
        EXPECT_EQ(H->image->isVisible(), c.Visible) << c.Name;
        if (c.Visible) {
            EXPECT_EQ(H->image->geometry(), c.Image) << c.Name;
            EXPECT_EQ(H->image->Picture(), Resource(qPrintable(IcontypResourceName(c.Typ)))) << c.Name;
        }
        if (!c.GlyphShow) {
            // A symbol switched off is also moved out above the top edge: at a height of 32 it
            // sits at y = -32, its lower edge touching 0.
            EXPECT_EQ(H->image->y(), -H->image->height()) << c.Name;
        }
        EXPECT_EQ(H->lbHeader->x(), c.TextLeft) << c.Name;
        // Computed from x and width because QRect::right() would be one pixel less. For the info
        // symbol at the right, the title spans 8 to 360, which leaves 40.
        EXPECT_EQ(400 - (H->lbHeader->x() + H->lbHeader->width()), c.TextRight) << c.Name;
        EXPECT_EQ(H->lbText->x(), c.TextLeft) << c.Name;
        EXPECT_EQ(400 - (H->lbText->x() + H->lbText->width()), c.TextRight) << c.Name;
        // title from the top with margin 8, the text right below it, 8 above the separator
        EXPECT_EQ(H->lbHeader->y(), 8) << c.Name;
        EXPECT_EQ(H->lbText->y(), 8 + H->lbHeader->height() + 8) << c.Name;
        EXPECT_EQ(H->lbText->y() + H->lbText->height(), 70 - 2 - 8) << c.Name;
    }
}

TEST(TdzWizardheader, EmptyTextShrinksToThirtySixAndStays)
{
    auto H = NewHeader();
    // Lines of blanks count as no text, just like empty ones.
    H->SetText(TStringList(QStringList{QStringLiteral("  "), QString()}));
    EXPECT_FALSE(H->lbText->isVisible());
    EXPECT_EQ(H->lbText->height(), 0);
    EXPECT_EQ(H->height(), 36);
    // While the text is empty the header refuses the larger height.
    H->resize(400, 70);
    EXPECT_EQ(H->height(), 36);
    H->SetText(TStringList(QStringList{QStringLiteral("Zeile 1"), QStringLiteral("Zeile 2")}));
    EXPECT_TRUE(H->lbText->isVisible());
    EXPECT_EQ(H->lbText->Caption(), QStringLiteral("Zeile 1\nZeile 2"));
    // New text brings the label back, but the header does not grow again by itself.
    EXPECT_EQ(H->height(), 36);

    auto Hidden = NewHeader();
    // Here the default text is still set; switching it off has the same effect on the height as
    // emptying it.
    Hidden->SetShowText(false);
    EXPECT_FALSE(Hidden->lbText->isVisible());
    EXPECT_EQ(Hidden->height(), 36);
}

TEST(TdzWizardheader, EmptyTitelShowsOnlyTheTextFromEightPixels)
{
    // A blank title and a title switched off must give the same layout.
    for (const bool ByShowTitel : {false, true}) {
        auto H = NewHeader();
        if (ByShowTitel)
            H->SetShowTitel(false);
        else
            H->SetTitel(QStringLiteral("   "));
        EXPECT_FALSE(H->lbHeader->isVisible());
        EXPECT_EQ(H->lbHeader->height(), 0);
        EXPECT_EQ(H->lbText->y(), 8);
        H->resize(300, 70);  // a resize keeps it so
        EXPECT_EQ(H->lbText->y(), 8);
        // the right margin keeps room for the (hidden) symbol at the right
        EXPECT_EQ(H->lbText->width(), 300 - 8 - (32 + 8));
    }
}

TEST(TdzWizardheader, SeparatorAtTopBottomOrNone)
{
    auto H = NewHeader();
    EXPECT_TRUE(H->bevel->isVisible());
    EXPECT_EQ(H->bevel->geometry(), QRect(0, 68, 400, 2));
    H->SetSeparator(spTop);
    EXPECT_EQ(H->bevel->geometry(), QRect(0, 0, 400, 2));
    // The separator takes the top 2 pixels, so the title starts 8 below it, at 10.
    EXPECT_EQ(H->lbHeader->y(), 2 + 8);
    H->SetSeparator(spNone);
    EXPECT_FALSE(H->bevel->isVisible());
    EXPECT_EQ(H->lbHeader->y(), 8);
    // Without a separator its 2 pixels go to the text, which now ends at 62 instead of 60.
    EXPECT_EQ(H->lbText->y() + H->lbText->height(), 70 - 8);
}

TEST(TdzWizardheader, TheLastOfGlyphAndTypIsShown)
{
    auto H = NewHeader();
    // A size unlike the 16 and 32 of the built-in symbols shows that the placement follows the
    // picture: x = 400 - 24 - 8 = 368.
    QImage Own(24, 24, QImage::Format_ARGB32);
    Own.fill(qRgba(0, 200, 0, 255));
    H->SetGlyph(Own);
    EXPECT_TRUE(H->image->isVisible());
    EXPECT_EQ(H->image->Picture(), Own);
    EXPECT_EQ(H->image->geometry(), QRect(400 - 24 - 8, 8, 24, 24));
    H->SetTyp(itHint);
    EXPECT_EQ(H->image->Picture(), Resource("PNGHINT"));
    H->SetTyp(itNone);  // leaves the picture
    EXPECT_EQ(H->image->Picture(), Resource("PNGHINT"));
    EXPECT_TRUE(H->image->isVisible());  // the glyph is still set
    // Clearing the glyph also removes the picture that came from the type, as the type is itNone
    // by now.
    H->SetGlyph(QImage());
    EXPECT_TRUE(H->Glyph().isNull());
    EXPECT_TRUE(H->image->Picture().isNull());
    EXPECT_FALSE(H->image->isVisible());
}

TEST(TdzWizardheader, Screenshot)
{
    QWidget Sheet;
    Sheet.resize(420, 150);
    Sheet.setAutoFillBackground(true);
    // The sheet is the parent and deletes both headers when it goes out of scope.
    auto* First = new TdzWizardheader(&Sheet);
    First->setGeometry(0, 0, 420, 62);
    First->SetTitel(QStringLiteral("Projekt bearbeiten"));
    First->SetText(TStringList(QStringList{QStringLiteral("Hier ändern Sie die Angaben des Projekts."),
                                           QStringLiteral("Pflichtfelder sind fett gedruckt.")}));
    First->SetTyp(itInfo);
    auto* Second = new TdzWizardheader(&Sheet);
    Second->setGeometry(0, 70, 420, 70);
    Second->SetTitel(QStringLiteral("Warnung links, Trennlinie oben"));
    Second->SetText(TStringList(QStringList{QStringLiteral("Ein längerer Text, der in der Breite des Kopfes umbricht, "
                                                           "damit man sieht, wie die Zeilen laufen.")}));
    Second->SetGlyphPos(gpLeft);
    Second->SetTyp(itWarning);
    Second->SetSeparator(spTop);
    EXPECT_TRUE(SaveScreenshot(Sheet, QStringLiteral("dzWizardHeader")));
}
