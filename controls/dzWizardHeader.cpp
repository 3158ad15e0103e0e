/*
 * Paints a strip in one colour and lays out a title, a text, a symbol and a separator line on it
 * as child widgets. Setters that change the symbol or what is shown first let Resize work out the
 * symbol's place and the margins, then let Invalidate bring captions and visibility up to date.
 * UpdateChildren corrects margins that Resize has set, so it has to run after it. Both end in
 * Realign, which turns the margins into geometry. A resize event takes the same two steps.
 */
#include "controls/dzWizardHeader.h"

#include "controls/dzImage.h"
#include "controls/dzLabel.h"

#include <QFrame>
#include <QPainter>

namespace kl {

QString IcontypResourceName(TdzIcontyp Typ)
{
    switch (Typ) {
    case itInfo: return QStringLiteral("PNGINFO");
    case itWarning: return QStringLiteral("PNGWARNING");
    case itHint: return QStringLiteral("PNGHINT");
    case itInfoSmall: return QStringLiteral("PNGINFO_S");
    case itWarningSmall: return QStringLiteral("PNGWARNING_S");
    case itHintSmall: return QStringLiteral("PNGHINT_S");
    case itNone: break;
    }
    // Reached for itNone and for a number outside the enum.
    return {};
}

TdzWizardheader::TdzWizardheader(QWidget* Parent) : QWidget(Parent)
{
    FText.Add(QStringLiteral("Text"));
    // The children do not exist yet. Resize, UpdateChildren and resizeEvent test image, which is
    // created last, before they touch a child.
    resize(185, 70);

    lbHeader = new TdzLabel(this);
    lbHeader->setObjectName(QStringLiteral("lbHeader"));
    QFont HeaderFont(QStringLiteral("Arial"), 11);
    HeaderFont.setBold(true);
    HeaderFont.setStyleStrategy(QFont::PreferAntialias);
    lbHeader->setFont(HeaderFont);
    lbHeader->SetShowAccelChar(false);

    lbText = new TdzLabel(this);
    lbText->setObjectName(QStringLiteral("lbText"));
    QFont TextFont(QStringLiteral("MS Sans Serif"), 8);
    TextFont.setStyleStrategy(QFont::PreferAntialias);
    lbText->setFont(TextFont);
    lbText->SetShowAccelChar(false);
    lbText->SetAutoSize(false);  // it fills the rest of the header
    lbText->SetWordWrap(true);
    lbText->SetLayout(tlTop);

    bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("bevel"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setLineWidth(1);

    image = new TdzImage(this);
    image->setObjectName(QStringLiteral("image"));
    image->resize(32, 32);
    image->SetAutoSize(true);
    image->SetProportional(true);
    image->SetCenter(true);
    image->move(image->x(), FGlyphOffset);

    Resize();
    Invalidate();
}

TdzWizardheader::~TdzWizardheader() = default;

void TdzWizardheader::SetTitel(const QString& Value)
{
    FTitel = Value;
    lbHeader->SetCaption(Value);
    Invalidate();
}

void TdzWizardheader::SetText(const TStringList& Value)
{
    FText.Assign(Value);
    lbText->SetCaption(FText.ToQStringList().join(QLatin1Char('\n')));
    Invalidate();
}

void TdzWizardheader::SetTyp(TdzIcontyp Value)
{
    FTyp = Value;
    QImage Picture;
    // When the load reports failure, image keeps the picture it had. FGlyph is left alone here, so
    // it can differ from what image shows.
    if (LoadPngResourceImage(IcontypResourceName(Value), Picture))
        image->SetPicture(Picture);
    Resize();
    Invalidate();
}

void TdzWizardheader::SetGlyph(const QImage& Value)
{
    if (!Value.isNull()) {
        // UpdateChildren tests FGlyph to decide whether there is a symbol to show, so it is kept
        // in step with the picture.
        FGlyph = TransparentCopy(Value);
        image->SetPicture(FGlyph);
    } else {
        FGlyph = QImage();
        image->SetPicture(QImage());
    }
    Resize();
    Invalidate();
}

void TdzWizardheader::SetGlyphShow(bool Value)
{
    FGlyphShow = Value;
    Resize();
    Invalidate();
}

void TdzWizardheader::SetGlyphPos(TdzWizardHeaderGlyphPos Value)
{
    FGlyphPos = Value;
    Resize();
    Invalidate();
}

void TdzWizardheader::SetGlyphOffset(int Value)
{
    FGlyphOffset = Value;
    Resize();
    Invalidate();
}

void TdzWizardheader::SetShowTitel(bool Value)
{
    FShowTitel = Value;
    Resize();
    Invalidate();
}

void TdzWizardheader::SetShowText(bool Value)
{
    FShowText = Value;
    Resize();
    Invalidate();
}

void TdzWizardheader::SetSeparator(TdzSeparatorPos Value)
{
    if (FSeparator == Value)
        return;
    FSeparator = Value;
    bevel->hide();
    if (Value != spNone) {
        PlaceSeparator();
        bevel->show();
    }
    // The line takes 2 pixels from the area of title and text, so both are laid out again; the
    // margins do not depend on it.
    Realign();
}

void TdzWizardheader::SetColor(TColor Value)
{
    if (FColor == Value)
        return;
    FColor = Value;
    // The colour moves nothing, so a repaint without a new layout is enough.
    update();
}

void TdzWizardheader::Resize()
{
    if (!image)
        return;
    const int ImageWidth = image->width();
    if (!FGlyphShow) {
        FTitleMargins = QMargins(8, 8, 8, 8);
        FTextMargins.setLeft(8);
        FTextMargins.setRight(8);
    } else if (FGlyphPos == gpRight) {
        // With a width of 185, a symbol 32 wide and an offset of 8 the symbol starts at 145, and
        // the right margin of 40 ends title and text at 145 as well.
        image->move(width() - ImageWidth - FGlyphOffset, image->y());
        FTitleMargins = QMargins(8, 8, ImageWidth + 8, 8);
        FTextMargins.setLeft(8);
        FTextMargins.setRight(ImageWidth + 8);
    } else {
        image->move(FGlyphOffset, image->y());
        const int ImageRight = image->x() + ImageWidth;
        // Offset 8 and symbol width 32 give ImageRight 40, so title and text start at 48.
        FTitleMargins = QMargins(ImageRight + 8, 8, 8, 8);
        FTextMargins.setLeft(ImageRight + 8);
        FTextMargins.setRight(8);
    }
    FTextMargins.setTop(0);
    FTextMargins.setBottom(8);
    // A symbol that is switched off is parked just above the upper edge.
    image->move(image->x(), FGlyphShow ? FGlyphOffset : -image->height());
    PlaceSeparator();
    Realign();
}

void TdzWizardheader::Invalidate()
{
    update();
    UpdateChildren();
}

void TdzWizardheader::UpdateChildren()
{
    // The resize() below can lead through resizeEvent back to this method; FUpdating ends that
    // inner call at once.
    if (FUpdating || !image)
        return;
    FUpdating = true;
    lbText->SetCaption(FText.ToQStringList().join(QLatin1Char('\n')));
    const bool TextVisible = !Trim(FText.Text()).isEmpty() && FShowText;
    lbText->setVisible(TextVisible);
    if (!TextVisible) {
        lbText->resize(lbText->width(), 0);
        if (height() != 36)
            resize(width(), 36);
    }

    lbHeader->SetCaption(FTitel);
    const bool TitelVisible = !Trim(FTitel).isEmpty() && FShowTitel;
    lbHeader->setVisible(TitelVisible);
    // Without a title the text brings its own 8 pixels of space at the top. Resize has set this
    // margin to 0 before.
    FTextMargins.setTop(TitelVisible ? 0 : 8);
    lbHeader->SetAutoSize(TitelVisible);
    if (!TitelVisible)
        lbHeader->resize(lbHeader->width(), 0);
    FTitleMargins.setTop(TitelVisible ? 8 : 0);
    FTitleMargins.setBottom(TitelVisible ? 8 : 0);

    // A glyph or a type other than itNone counts as a symbol.
    image->setVisible(FGlyphShow && !(FGlyph.isNull() && FTyp == itNone));
    PlaceSeparator();
    Realign();
    FUpdating = false;
}

void TdzWizardheader::PlaceSeparator()
{
    bevel->setVisible(FSeparator != spNone);
    // For a bottom line this lies just below the strip. Each caller goes on to Realign, which
    // moves the line up to height() - 2.
    bevel->move(0, FSeparator == spTop ? 0 : height());
}

void TdzWizardheader::Realign()
{
    const int W = width();
    int Top = 0;
    int Bottom = height();
    if (FSeparator == spTop) {
        bevel->setGeometry(0, 0, W, 2);
        Top = 2;
    } else if (FSeparator == spBottom) {
        bevel->setGeometry(0, Bottom - 2, W, 2);
        Bottom -= 2;
    }
    // isVisibleTo tells whether the label would show once the header does, so the layout also
    // works before the header is on screen.
    if (lbHeader->isVisibleTo(this)) {
        const QMargins& M = FTitleMargins;
        lbHeader->setGeometry(M.left(), Top + M.top(), qMax(0, W - M.left() - M.right()), lbHeader->height());
        Top += M.top() + lbHeader->height() + M.bottom();
    }
    if (lbText->isVisibleTo(this)) {
        const QMargins& M = FTextMargins;
        // Height 70, a bottom line and a title 18 high: Bottom is 68, Top is 8 + 18 + 8 = 34, and
        // the text gets 68 - 8 - 34 = 26 pixels. qMax stops a small strip from yielding negative
        // sizes.
        lbText->setGeometry(M.left(), Top + M.top(), qMax(0, W - M.left() - M.right()),
                            qMax(0, Bottom - M.bottom() - Top - M.top()));
    }
}

void TdzWizardheader::paintEvent(QPaintEvent*)
{
    QPainter Canvas(this);
    Canvas.fillRect(rect(), TColorToQColor(FColor));
}

void TdzWizardheader::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    if (!image)
        return;
    Resize();
    UpdateChildren();
}

} // namespace kl
