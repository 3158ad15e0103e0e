#pragma once
// Which of some texts a picture of a window shows, read as a user reads it:
// each text is drawn in the window's font and sought in the picture; the one
// that matches best is the one shown. Texts that differ by a glyph (an "&"
// shown, taken as an access key, or doubled) differ by far more than two
// drawings of the same text do.
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <climits>
#include <vector>

namespace kl::test {

// The dark pixels of a picture: text drawn dark on a light ground.
struct TInk {
    int Width = 0, Height = 0;
    std::vector<char> Dark;
    int Count = 0;
    bool At(int X, int Y) const { return Dark[size_t(Y) * size_t(Width) + size_t(X)] != 0; }
};

inline TInk InkOf(const QImage& Image)
{
    TInk I{Image.width(), Image.height(), std::vector<char>(size_t(Image.width()) * size_t(Image.height())), 0};
    for (int Y = 0; Y < I.Height; ++Y)
        for (int X = 0; X < I.Width; ++X)
            if (qGray(Image.pixel(X, Y)) < 128) {
                I.Dark[size_t(Y) * size_t(I.Width) + size_t(X)] = 1;
                ++I.Count;
            }
    return I;
}

// Text as a label draws it in Font (Flags as QPainter::drawText takes them,
// e.g. Qt::TextShowMnemonic for a caption whose "&" marks an access key),
// cut to its dark pixels.
inline QImage DrawnText(const QString& Text, const QFont& Font, int Flags = 0)
{
    const QFontMetrics FM(Font);
    QImage Canvas(FM.horizontalAdvance(Text) + 20, FM.height() + 10, QImage::Format_RGB32);
    Canvas.fill(Qt::white);
    {
        QPainter P(&Canvas);
        P.setFont(Font);
        P.setPen(Qt::black);
        P.drawText(Canvas.rect(), int(Qt::AlignCenter) | Flags, Text);
    }
    int L = Canvas.width(), T = Canvas.height(), R = -1, B = -1;
    for (int Y = 0; Y < Canvas.height(); ++Y)
        for (int X = 0; X < Canvas.width(); ++X)
            if (qGray(Canvas.pixel(X, Y)) < 128) {
                L = std::min(L, X);
                R = std::max(R, X);
                T = std::min(T, Y);
                B = std::max(B, Y);
            }
    return R < 0 ? QImage() : Canvas.copy(QRect(QPoint(L, T), QPoint(R, B)));
}

// How far Shown stands from the drawn text at the place where it matches
// best: the pixels that differ there, as a share of the text's dark pixels
// (0 the same, 1 or more nothing alike).
inline double TextMismatch(const QImage& Shown, const QImage& Drawn)
{
    const TInk S = InkOf(Shown), D = InkOf(Drawn);
    if (D.Count == 0 || D.Width > S.Width || D.Height > S.Height)
        return 1e9;
    int Best = INT_MAX;
    for (int Oy = 0; Oy + D.Height <= S.Height; ++Oy)
        for (int Ox = 0; Ox + D.Width <= S.Width; ++Ox) {
            int Differ = 0;
            for (int Y = 0; Y < D.Height && Differ < Best; ++Y)
                for (int X = 0; X < D.Width; ++X)
                    Differ += S.At(Ox + X, Oy + Y) != D.At(X, Y);
            Best = std::min(Best, Differ);
        }
    return double(Best) / double(D.Count);
}

} // namespace kl::test
