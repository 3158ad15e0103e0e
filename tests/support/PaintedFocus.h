#pragma once
// Where a window paints the field that has the keyboard focus, found in a
// picture of it as a user sees it: a field's place then comes from the
// window as it is laid out, not from a number that a change of the layout
// leaves behind.
#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>

#include <cstdlib>

namespace kl::test {

// The frame of the focused field in Image, null for none: the style outlines
// it in its strong blue, two long runs of it, one above the other, a field's
// height apart and of the same extent. A window's title bar is one run alone,
// and the lighter blues of gradients are not taken for it.
inline QRect PaintedFocusFrame(const QImage& Image)
{
    auto Blue = [&](int X, int Y) {
        const QColor C = Image.pixelColor(X, Y);
        return C.blue() - C.red() >= 90 && C.blue() - C.green() >= 25 && C.red() < 120;
    };
    struct TRun { int Y, Left, Right; };
    QList<TRun> Runs;
    for (int Y = 0; Y < Image.height(); ++Y) {
        int Start = -1, Longest = 0, Left = 0;
        for (int X = 0; X <= Image.width(); ++X) {
            if (X < Image.width() && Blue(X, Y)) {
                if (Start < 0)
                    Start = X;
                continue;
            }
            if (Start >= 0 && X - Start > Longest) {
                Longest = X - Start;
                Left = Start;
            }
            Start = -1;
        }
        if (Longest >= 30)
            Runs.push_back({Y, Left, Left + Longest - 1});
    }
    for (qsizetype I = 0; I < Runs.size(); ++I)
        for (qsizetype J = I + 1; J < Runs.size(); ++J) {
            const TRun& Top = Runs[I];
            const TRun& Bottom = Runs[J];
            const int Height = Bottom.Y - Top.Y;
            if (Height >= 12 && Height <= 48 && std::abs(Top.Left - Bottom.Left) <= 2
                && std::abs(Top.Right - Bottom.Right) <= 2)
                return QRect(QPoint(Top.Left, Top.Y), QPoint(Top.Right, Bottom.Y));
        }
    return QRect();
}

} // namespace kl::test
