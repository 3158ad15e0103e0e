#pragma once
// The white header strip at the top of a dialog: a bold title, explanatory
// text lines, an optional symbol at the right or the left and a separator
// line. The header lays out its four children itself.

#include "base/dzWindowFuncs.h"
#include "rtl/Classes.h"

#include <QImage>
#include <QMargins>
#include <QWidget>

class QFrame;

namespace kl {

class TdzImage;
class TdzLabel;

enum TdzIcontyp { itInfo, itWarning, itHint, itInfoSmall, itWarningSmall, itHintSmall, itNone };
enum TdzSeparatorPos { spTop, spBottom, spNone };
enum TdzWizardHeaderGlyphPos { gpLeft, gpRight };

// The name of the symbol resource of a type; empty for itNone.
QString IcontypResourceName(TdzIcontyp Typ);

class TdzWizardheader : public QWidget {
public:
    explicit TdzWizardheader(QWidget* Parent = nullptr);
    ~TdzWizardheader() override;

    const QString& Titel() const { return FTitel; }
    void SetTitel(const QString& Value);
    const TStringList& Text() const { return FText; }
    void SetText(const TStringList& Value);
    TdzIcontyp Typ() const { return FTyp; }
    void SetTyp(TdzIcontyp Value);
    const QImage& Glyph() const { return FGlyph; }
    void SetGlyph(const QImage& Value);
    bool GlyphShow() const { return FGlyphShow; }
    void SetGlyphShow(bool Value);
    TdzWizardHeaderGlyphPos GlyphPos() const { return FGlyphPos; }
    void SetGlyphPos(TdzWizardHeaderGlyphPos Value);
    int GlyphOffset() const { return FGlyphOffset; }
    void SetGlyphOffset(int Value);
    bool ShowTitel() const { return FShowTitel; }
    void SetShowTitel(bool Value);
    bool ShowText() const { return FShowText; }
    void SetShowText(bool Value);
    TdzSeparatorPos Separator() const { return FSeparator; }
    void SetSeparator(TdzSeparatorPos Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);

    // Repaints and brings the children up to date.
    void Invalidate();
    // Places the symbol and sets the margins of title and text.
    void Resize();

    TdzLabel* lbHeader = nullptr;
    TdzLabel* lbText = nullptr;
    QFrame* bevel = nullptr;
    TdzImage* image = nullptr;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void UpdateChildren();
    void PlaceSeparator();
    void Realign();

    QString FTitel = QStringLiteral("Titel");
    TStringList FText;
    TdzIcontyp FTyp = itNone;
    QImage FGlyph;
    bool FGlyphShow = true;
    TdzWizardHeaderGlyphPos FGlyphPos = gpRight;
    int FGlyphOffset = 8;
    bool FShowTitel = true;
    bool FShowText = true;
    TdzSeparatorPos FSeparator = spBottom;
    TColor FColor = clWhite;
    QMargins FTitleMargins{8, 8, 8, 8};
    QMargins FTextMargins{8, 0, 8, 8};
    bool FUpdating = false;
};

} // namespace kl
