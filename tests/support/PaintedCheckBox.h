#pragma once
// Where a list paints a check box, found in a picture of it as a user sees
// it: the click of a test then goes where the user's would.
#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdlib>

namespace kl::test {

// The inside of the first unticked check box from the left in Image, null
// for none: a square of white of a box's size framed by darker pixels. A
// category square has its colour inside and a row's highlight is no square,
// so neither is taken for it.
inline QRect PaintedCheckBox(const QImage& Image)
{
    auto White = [&](int X, int Y) {
        const QColor C = Image.pixelColor(X, Y);
        return C.red() > 225 && C.green() > 225 && C.blue() > 225;
    };
    auto Frame = [&](int X, int Y) { return X >= 0 && Y >= 0 && X < Image.width() && Y < Image.height() && !White(X, Y); };
    auto Box = [&](int X, int Y) {
        int W = 0, H = 0;
        while (X + W < Image.width() && White(X + W, Y))
            ++W;
        while (Y + H < Image.height() && White(X, Y + H))
            ++H;
        if (W < 7 || W > 16 || H < 7 || H > 16 || std::abs(W - H) > 2)
            return QRect();
        for (int Dy = 0; Dy < H; ++Dy)
            for (int Dx = 0; Dx < W; ++Dx)
                if (!White(X + Dx, Y + Dy))
                    return QRect();
        for (int D = -1; D <= W; ++D)
            if (!Frame(X + D, Y - 1) || !Frame(X + D, Y + H))
                return QRect();
        for (int D = 0; D < H; ++D)
            if (!Frame(X - 1, Y + D) || !Frame(X + W, Y + D))
                return QRect();
        return QRect(X, Y, W, H);
    };
    for (int X = 1; X < Image.width(); ++X)
        for (int Y = 1; Y < Image.height(); ++Y)
            if (White(X, Y) && Frame(X - 1, Y) && Frame(X, Y - 1))
                if (const QRect R = Box(X, Y); R.isValid())
                    return R;
    return QRect();
}

} // namespace kl::test
