/*
 * Keeps a table of pictures by lower-case name and hands out copies. The built-in ones enter the
 * table as drawing functions when it is first used; a lookup runs the function once, stores the
 * result and drops the function. Registered pictures go in ready-made. Because a lookup can change
 * the table, lookups count as writes where threads are concerned.
 */
#include "controls/dzResourcePictures.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <functional>
#include <utility>

namespace kl {

namespace {

// Background themes: 64 x 26, an end cap of 10 pixels at each side (the
// three-part drawing stretches the middle). Themes 4, 14 and 15 are light
// (black text), the others dark (white text).
struct ThemeColours { QRgb Top, Bottom; };

const ThemeColours Themes[15] = {
    {0xff3a5f9a, 0xff14264a}, {0xff6a6a6a, 0xff2e2e2e}, {0xff5b7ea6, 0xff2b4766},
    {0xfff4f4f4, 0xffc4c8cc}, {0xff3f8a4a, 0xff1a4a22}, {0xffa64040, 0xff5a1616},
    {0xff7a4f9a, 0xff3c2052}, {0xff2f8a8a, 0xff0f4848}, {0xff4a4a52, 0xff18181c},
    {0xff8a6440, 0xff4a3018}, {0xff2c3e78, 0xff0c1636}, {0xff5f6f7f, 0xff2c3640},
    {0xff6f7a38, 0xff363c14}, {0xffdcecfa, 0xff9ec4e6}, {0xfff6eed8, 0xffd2c29a},
};

// N counts from 1 and is not checked, so it must lie in 1 to 15.
QImage ThemePicture(int N)
{
    const ThemeColours& c = Themes[N - 1];
    QImage img(64, 26, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The step from the upper to the lower colour is squeezed between y = 11.7 and y = 14.3 of the
    // 26 pixels, which gives a glossy edge across the middle.
    QLinearGradient g(0, 0, 0, 26);
    g.setColorAt(0, QColor::fromRgb(c.Top));
    g.setColorAt(0.45, QColor::fromRgb(c.Top).darker(108));
    g.setColorAt(0.55, QColor::fromRgb(c.Bottom).lighter(112));
    g.setColorAt(1, QColor::fromRgb(c.Bottom));
    p.setPen(QColor::fromRgb(c.Bottom).darker(130));
    p.setBrush(g);
    // The half-pixel offset puts the one-pixel outline on whole pixels, so its straight sides stay
    // sharp under antialiasing.
    p.drawRoundedRect(QRectF(0.5, 0.5, 63, 25), 4, 4);
    p.setPen(QColor(255, 255, 255, 70));
    p.drawLine(QPointF(4, 1.5), QPointF(60, 1.5));
    return img;
}

enum class Symbol { Info, Warning, Hint };

// All measures are fractions of Size, so one drawing serves both the 32 and the 16 pixel form. The
// outline is Size / 32 wide: one pixel at 32, half a pixel at 16.
QImage SymbolPicture(Symbol Kind, int Size)
{
    QImage img(Size, Size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = Size;
    const QRectF disc(s * 0.06, s * 0.06, s * 0.88, s * 0.88);
    switch (Kind) {
    case Symbol::Info: {
        // The centre of the gradient sits up and left of the disc's centre, so the light seems to
        // come from there.
        QRadialGradient g(disc.center() - QPointF(s * 0.15, s * 0.15), s * 0.6);
        g.setColorAt(0, QColor(110, 170, 240));
        g.setColorAt(1, QColor(20, 80, 170));
        p.setPen(QPen(QColor(15, 60, 130), s / 32.0));
        p.setBrush(g);
        p.drawEllipse(disc);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(s * 0.43, s * 0.2, s * 0.14, s * 0.14));
        p.drawRoundedRect(QRectF(s * 0.43, s * 0.4, s * 0.14, s * 0.38), s * 0.03, s * 0.03);
        break;
    }
    case Symbol::Warning: {
        QPainterPath tri;
        tri.moveTo(s * 0.5, s * 0.06);
        tri.lineTo(s * 0.96, s * 0.9);
        tri.lineTo(s * 0.04, s * 0.9);
        tri.closeSubpath();
        QLinearGradient g(0, 0, 0, s);
        g.setColorAt(0, QColor(255, 225, 90));
        g.setColorAt(1, QColor(230, 160, 0));
        p.setPen(QPen(QColor(150, 100, 0), s / 32.0));
        p.setBrush(g);
        p.drawPath(tri);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 30, 0));
        p.drawRoundedRect(QRectF(s * 0.44, s * 0.32, s * 0.12, s * 0.32), s * 0.03, s * 0.03);
        p.drawEllipse(QRectF(s * 0.44, s * 0.7, s * 0.12, s * 0.12));
        break;
    }
    case Symbol::Hint: {
        // a light bulb
        QRadialGradient g(QPointF(s * 0.42, s * 0.3), s * 0.45);
        g.setColorAt(0, QColor(255, 250, 190));
        g.setColorAt(1, QColor(240, 200, 30));
        p.setPen(QPen(QColor(160, 120, 0), s / 32.0));
        p.setBrush(g);
        p.drawEllipse(QRectF(s * 0.2, s * 0.04, s * 0.6, s * 0.6));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(120, 120, 130));
        p.drawRect(QRectF(s * 0.36, s * 0.64, s * 0.28, s * 0.2));
        p.drawRoundedRect(QRectF(s * 0.4, s * 0.84, s * 0.2, s * 0.1), s * 0.03, s * 0.03);
        break;
    }
    }
    return img;
}

// A picture, or what draws it when it is first looked up.
struct TStoredPicture {
    QImage Image;
    // Empty once Image is valid, and from the start for registered pictures.
    std::function<QImage()> Draw;
};

// Names must be inserted in lower case, since lookups fold the wanted name to lower case and
// compare exactly.
QHash<QString, TStoredPicture>& Store()
{
    static QHash<QString, TStoredPicture> store = [] {
        QHash<QString, TStoredPicture> s;
        // n is captured by value because the lambda runs long after the loop has ended; the
        // symbols below copy Kind for the same reason.
        for (int n = 1; n <= 15; ++n)
            s.insert(QStringLiteral("pngtheme%1").arg(n), {QImage(), [n] { return ThemePicture(n); }});
        const std::pair<const char*, Symbol> Symbols[] = {
            {"pnginfo", Symbol::Info}, {"pngwarning", Symbol::Warning}, {"pnghint", Symbol::Hint}};
        for (const auto& [Name, Kind] : Symbols) {
            s.insert(QString::fromLatin1(Name), {QImage(), [Kind = Kind] { return SymbolPicture(Kind, 32); }});
            s.insert(QString::fromLatin1(Name) + QStringLiteral("_s"), {QImage(), [Kind = Kind] { return SymbolPicture(Kind, 16); }});
        }
        return s;
    }();
    return store;
}

} // namespace

bool FindPngResource(const QString& Name, QImage& Image)
{
    const auto it = Store().find(Name.toLower());
    if (it == Store().end())
        return false;
    if (it->Draw) {
        it->Image = it->Draw();
        it->Draw = nullptr;
    }
    // QImage shares its pixels until one side writes, so this copy is cheap and a caller that
    // paints on it leaves the stored picture as it was.
    Image = it->Image;
    return true;
}

void RegisterPngResource(const QString& Name, const QImage& Image)
{
    // The empty function marks the picture as finished. Registering a built-in name replaces that
    // entry whether or not it was drawn already; copies handed out earlier stay unchanged.
    Store().insert(Name.toLower(), {Image, nullptr});
}

} // namespace kl
