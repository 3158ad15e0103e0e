#pragma once
// Helpers of the painted-control tests: rendering a widget offscreen,
// finding pixels, and PNG screenshots in the build folder for a person to
// look at (nothing is compared against them).

#include "base/dzWindowFuncs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <functional>

namespace kl::test {

inline QImage Render(QWidget& Widget)
{
    return Widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline QRgb Rgb(TColor Color)
{
    return TColorToQColor(Color).rgb();
}

inline int CountPixels(const QImage& Image, const std::function<bool(QRgb)>& Match)
{
    int N = 0;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            N += Match(Image.pixel(x, y)) ? 1 : 0;
    return N;
}

// The smallest rectangle holding every matching pixel; empty when none matches.
inline QRect BoundsOf(const QImage& Image, const std::function<bool(QRgb)>& Match)
{
    QRect R;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if (Match(Image.pixel(x, y)))
                R = R.united(QRect(x, y, 1, 1));
    return R;
}

// True when the picture was written.
inline bool SaveScreenshot(QWidget& Widget, const QString& Name)
{
    const QString Dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(Dir);
    return Widget.grab().save(Dir + QLatin1Char('/') + Name + QStringLiteral(".png"));
}

// The application's style for the time of a test ("Windows" is the style
// that counts as no visual style).
class ScopedStyle {
public:
    explicit ScopedStyle(const QString& Name) : FOld(QApplication::style()->name())
    {
        QApplication::setStyle(QStyleFactory::create(Name));
    }
    ~ScopedStyle() { QApplication::setStyle(QStyleFactory::create(FOld)); }
    ScopedStyle(const ScopedStyle&) = delete;
    ScopedStyle& operator=(const ScopedStyle&) = delete;

private:
    QString FOld;
};

} // namespace kl::test
