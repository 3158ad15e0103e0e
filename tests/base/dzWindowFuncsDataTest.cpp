// Colours, the 3-D frame, themes, RTF to plain text and the zlib helpers.
#include "base/dzWindowFuncs.h"

#include "rtl/Classes.h"

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace kl;

namespace {

struct Rgb {
    int R, G, B;
};
Rgb Split(TColor C)
{
    return {GetRValue(C), GetGValue(C), GetBValue(C)};
}
// EXPECT_EQ needs this comparison, and googletest finds PrintTo by its argument type, so a failure
// shows three components instead of raw bytes.
bool operator==(const Rgb& A, const Rgb& B)
{
    return A.R == B.R && A.G == B.G && A.B == B.B;
}
void PrintTo(const Rgb& C, std::ostream* Os)
{
    *Os << "(" << C.R << ", " << C.G << ", " << C.B << ")";
}

// The application palette for the time of a test.
struct ScopedPalette {
    // The member initialiser runs before the constructor's body, so Saved holds the palette from
    // before the change. The object needs a name; an unnamed one would restore the palette at the
    // end of its own statement.
    QPalette Saved = QApplication::palette();
    explicit ScopedPalette(const QPalette& P) { QApplication::setPalette(P); }
    ~ScopedPalette() { QApplication::setPalette(Saved); }
};

} // namespace

// ============================================================ colours

TEST(ColorConversion, ComponentsAndSystemColours)
{
    // Red is the lowest byte and blue the highest, so the components appear in reverse order in
    // the hex number.
    EXPECT_EQ(MakeRGB(0x12, 0x34, 0x56), 0x563412u);
    EXPECT_EQ(Split(clRed), (Rgb{255, 0, 0}));
    EXPECT_EQ(Split(clNavy), (Rgb{0, 0, 128}));

    // Each role gets a colour of its own, so a system colour read from the wrong role shows up.
    // Grey text comes from the disabled group, the other three from the active one.
    QPalette P = QApplication::palette();
    P.setColor(QPalette::Active, QPalette::Button, QColor(0x11, 0x22, 0x33));
    P.setColor(QPalette::Active, QPalette::Base, QColor(0xF0, 0xF1, 0xF2));
    P.setColor(QPalette::Active, QPalette::Highlight, QColor(0x01, 0x02, 0x03));
    P.setColor(QPalette::Disabled, QPalette::Text, QColor(0x77, 0x78, 0x79));
    const ScopedPalette Scope(P);

    struct Case { TColor In; TColor Out; };
    // Plain colours pass through unchanged, and so does clNone although it is no colour value.
    // System colours are looked up in the palette, in either number form, and an index without a
    // system colour gives black.
    for (const Case& c : {
             Case{clRed, clRed},
             Case{0x00ABCDEF, 0x00ABCDEF},
             Case{clNone, clNone},                      // not a system colour: kept
             Case{clBtnFace, MakeRGB(0x11, 0x22, 0x33)},
             Case{0x8000000F, MakeRGB(0x11, 0x22, 0x33)},  // the older form of clBtnFace
             Case{clWindow, MakeRGB(0xF0, 0xF1, 0xF2)},
             Case{clHighlight, MakeRGB(0x01, 0x02, 0x03)},
             Case{clGrayText, MakeRGB(0x77, 0x78, 0x79)},
             Case{clSystemColor | 25, clBlack},         // no such system colour
         })
        EXPECT_EQ(ColorToRGB(c.In), c.Out) << std::hex << c.In;

    EXPECT_EQ(TColorToQColor(clBtnFace), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(TColorToQColor(MakeRGB(1, 2, 3)), QColor(1, 2, 3));
    // clNone becomes fully transparent and clDefault an invalid QColor. On the way back both kinds
    // give clNone, so clDefault does not survive a round trip.
    EXPECT_EQ(TColorToQColor(clNone).alpha(), 0);
    EXPECT_FALSE(TColorToQColor(clDefault).isValid());
    EXPECT_EQ(QColorToTColor(QColor(10, 20, 30)), MakeRGB(10, 20, 30));
    EXPECT_EQ(QColorToTColor(QColor()), clNone);
    EXPECT_EQ(QColorToTColor(QColor(Qt::transparent)), clNone);
}

TEST(ColorConversion, LightenAndDarken)
{
    struct Case { TColor In; int Amount; Rgb Lighter; Rgb Darker; };
    // The amount is added to or taken from each component separately, with limits at 0 and 255.
    // For (250, 128, 10) and 20, lightening stops red at 255 and gives 148 and 30; darkening gives
    // 230 and 108 and stops blue at 0.
    for (const Case& c : {
             Case{clRed, 50, {255, 50, 50}, {205, 0, 0}},
             Case{MakeRGB(250, 128, 10), 20, {255, 148, 30}, {230, 108, 0}},
             Case{clBlack, 0, {0, 0, 0}, {0, 0, 0}},
         }) {
        EXPECT_EQ(Split(LightenColor(c.In, c.Amount)), c.Lighter);
        EXPECT_EQ(Split(DarkenColor(c.In, c.Amount)), c.Darker);
    }
}

TEST(ColorConversion, HsvBothWays)
{
    struct Case { double R, G, B, H, S, V; };
    // Hue is in degrees, S runs from 0 to 1, and V has the scale of the components. For (100, 150,
    // 200) V is the largest, 200; S is (200 - 100) / 200 = 0.5; with blue largest H is 60 * (4 +
    // (100 - 150) / 100) = 210.
    for (const Case& c : {
             Case{255, 0, 0, 0, 1, 255},
             Case{255, 255, 0, 60, 1, 255},
             Case{0, 255, 0, 120, 1, 255},
             Case{0, 0, 255, 240, 1, 255},
             Case{255, 0, 255, 300, 1, 255},
             Case{100, 150, 200, 210, 0.5, 200},
         }) {
        double H, S, V;
        RGBtoHSV(c.R, c.G, c.B, H, S, V);
        EXPECT_DOUBLE_EQ(H, c.H) << c.R << "," << c.G << "," << c.B;
        EXPECT_DOUBLE_EQ(S, c.S);
        EXPECT_DOUBLE_EQ(V, c.V);
        double R, G, B;
        HSVtoRGB(c.H, c.S, c.V, R, G, B);
        EXPECT_NEAR(R, c.R, 1e-9);
        EXPECT_NEAR(G, c.G, 1e-9);
        EXPECT_NEAR(B, c.B, 1e-9);
    }

    double H, S, V, R, G, B;
    // Grey has no hue, which is expressed as NaN. HSVtoRGB relies on that: with S = 0 it accepts
    // only NaN as H and throws for a number such as 10 below, so the pair can be passed on
    // unchanged.
    RGBtoHSV(90, 90, 90, H, S, V);  // grey: no hue
    EXPECT_TRUE(std::isnan(H));
    EXPECT_EQ(S, 0);
    HSVtoRGB(H, S, V, R, G, B);
    EXPECT_EQ(R, 90);
    EXPECT_EQ(B, 90);
    HSVtoRGB(360, 1, 255, R, G, B);  // 360 counts as 0
    EXPECT_EQ(R, 255);
    EXPECT_EQ(G, 0);

    try {
        HSVtoRGB(10, 0, 100, R, G, B);
        FAIL() << "no EColorError";
    } catch (const EColorError& E) {
        EXPECT_EQ(E.Message(), "HSVtoRGB: S = 0 and H has a value");
    }
}

TEST(ColorConversion, ScaleColorBrightness)
{
    struct Case { TColor In; double Factor; Rgb Out; };
    // The factor scales the brightness and keeps hue and saturation, so every component shrinks in
    // proportion: (100, 150, 200) at 0.9 gives (90, 135, 180). Fractions are cut off, not rounded:
    // 255 * 0.9 = 229.5 becomes 229.
    for (const Case& c : {
             Case{MakeRGB(200, 200, 200), 0.8, {160, 160, 160}},  // grey stays grey
             Case{clRed, 0.9, {229, 0, 0}},                       // 229.5 truncated
             Case{MakeRGB(100, 150, 200), 0.9, {90, 135, 180}},
             Case{MakeRGB(255, 128, 0), 0.8, {204, 102, 0}},
             Case{clBlack, 0.5, {0, 0, 0}},
         })
        EXPECT_EQ(Split(ScaleColorBrightness(c.In, c.Factor)), c.Out);

    QPalette P = QApplication::palette();
    P.setColor(QPalette::Active, QPalette::Button, QColor(100, 100, 100));
    const ScopedPalette Scope(P);
    EXPECT_EQ(Split(ScaleColorBrightness(clBtnFace, 0.5)), (Rgb{50, 50, 50}));  // resolved first

    // White times 2 would need components of 510, and such a result is refused with an exception
    // instead of being limited to 255.
    EXPECT_THROW(ScaleColorBrightness(clWhite, 2), ERangeError);
}

// ============================================================ drawing

TEST(PaintFrame3D, RingsAndCorners)
{
    QImage Img(10, 8, QImage::Format_RGB32);
    Img.fill(Qt::white);
    const QRect Rect(1, 1, 8, 6);  // pixels 1..8 x 1..6
    {
        // The painter lives in its own block so that it has finished with the image before pixels
        // are read.
        QPainter P(&Img);
        PaintFrame3D(P, Rect, clRed, 2, clBlue);
    }
    EXPECT_EQ(Rect, QRect(1, 1, 8, 6));
    const QRgb W = qRgb(255, 255, 255), R = qRgb(255, 0, 0), B = qRgb(0, 0, 255);
    struct Case { int X, Y; QRgb Colour; };
    // Width 2 means two rings, the second one pixel further in: x 2 to 7 and y 2 to 5. In each
    // ring the top-left colour stops one pixel short of the far corners, so the top-right and
    // bottom-left corners belong to the other colour. The rows check both sides of these limits.
    for (const Case& c : {
             Case{0, 0, W}, Case{9, 7, W},       // outside
             Case{1, 1, R}, Case{7, 1, R},       // top line up to the last but one pixel
             Case{8, 1, B},                      // top-right corner: bottom-right colour
             Case{1, 5, R}, Case{1, 6, B},       // left line, bottom-left corner
             Case{8, 6, B}, Case{4, 6, B}, Case{8, 3, B},
             Case{2, 2, R}, Case{6, 2, R}, Case{7, 2, B}, Case{2, 5, B}, Case{7, 5, B},  // second ring
             Case{3, 3, W}, Case{6, 4, W},       // inside both rings
         })
        EXPECT_EQ(Img.pixel(c.X, c.Y), c.Colour) << c.X << "," << c.Y;

    Img.fill(Qt::white);
    {
        QPainter P(&Img);
        DrawBevelLines(P, Rect, clRed, clBlue);
    }
    EXPECT_EQ(Img.pixel(1, 1), R);
    EXPECT_EQ(Img.pixel(2, 2), W);  // one ring only
}

// ============================================================ themes

TEST(Themes, QtStyleStandsForTheVisualStyle)
{
    // Only the name is kept, because setStyle takes ownership and deletes the style it replaces.
    // The original is created again by name at the end.
    const QString Saved = QApplication::style()->name();
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    EXPECT_TRUE(ThemesActive());
    EXPECT_EQ(GetThemeFileName(), "fusion");
    EXPECT_FALSE(IsClassicTheme());
    // The colour scheme follows the palette: light bars want dark text.
    const QPalette SavedPalette = QApplication::palette();
    // The scheme name is derived from the palette's brightness, not from the style: 240 for each
    // component counts as light and gives "Metallic", while the dark (40, 40, 48) gives
    // "NormalColor".
    QApplication::setPalette(QPalette(QColor(240, 240, 240)));
    EXPECT_EQ(GetThemeColorName(), "Metallic");
    EXPECT_FALSE(IsNormalColorTheme());
    QApplication::setPalette(QPalette(QColor(40, 40, 48)));
    EXPECT_EQ(GetThemeColorName(), "NormalColor");
    EXPECT_TRUE(IsNormalColorTheme());
    QApplication::setPalette(SavedPalette);

    // With this style there is no theme file and no scheme, so both names are empty rather than
    // left from Fusion.
    QApplication::setStyle(QStyleFactory::create("Windows"));  // the classic look
    EXPECT_FALSE(ThemesActive());
    EXPECT_EQ(GetThemeFileName(), "");
    EXPECT_EQ(GetThemeColorName(), "");
    EXPECT_TRUE(IsClassicTheme());
    QApplication::setStyle(QStyleFactory::create(Saved));
}

// ============================================================ RTF

TEST(RtfToPlainText, Table)
{
    struct Case { const char* In; const char* Out; };
    for (const Case& c : {
             // font table, bold word, paragraphs; the line breaks of the source vanish
             Case{"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}{\\f1\\fswiss Tahoma;}}\r\n"
                  "\\viewkind4\\uc1\\pard\\lang1031\\f0\\fs20 Hallo \\b fett\\b0\\par\r\nWelt\\par\r\n}",
                  "Hallo fett\r\nWelt\r\n"},
             Case{"Nur Text", "Nur Text"},
             Case{"", ""},
             Case{"{\\rtf1 offen", "{\\rtf1 offen"},                 // never closed
             Case{"{\\rtf1 a}}{", "{\\rtf1 a}}{"},                   // closed too early
             Case{"{\\rtf1\\ansi x\\}}", "x}"},                       // an escaped brace does not count
             Case{"{\\rtf1 {\\colortbl ;\\red255\\green0\\blue0;}rot}", "rot"},
             Case{"{\\rtf1 {\\*\\generator Riched20 10.0;}Text}", "Text"},
             Case{"{\\rtf1 M\\'fcller \\'80 \\'e4}", "Müller € ä"},
             Case{"{\\rtf1 a\\tab b\\line c\\~d}", "a\tb\r\nc d"},
             Case{"{\\rtf1 \\\\server\\{x\\}}", "\\server{x}"},
             Case{"{\\rtf1 \\u1082?\\u1080\\'e8 \\u8364?}", "ки €"},   // the fallback characters are skipped
             Case{"{\\rtf1 \\u-3913?}", "\xEF\x82\xB7"},                // negative: + 65536 (U+F0B7)
             Case{"{\\rtf1 Text}Rest", "Text"},
             Case{"{\\rtf1\\b0Fett}", "Fett"},                        // a letter after the parameter
         })
        EXPECT_EQ(RtfToPlainText(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;

    // Nesting no writer produces is left alone rather than read.
    const QString Deep = "{\\rtf1" + QString(100000, '{') + "x" + QString(100001, '}');
    EXPECT_EQ(RtfToPlainText(Deep), Deep);
}

// ============================================================ compression

namespace {

class Compression : public ::testing::Test {
protected:
    QString Path(const QString& Name) const { return Dir.filePath(Name); }
    // The ASSERT macro returns from the function it stands in, which has to be void for that; a
    // failure here ends Write but not the calling test. The file is closed, and so completely
    // written, when F goes out of scope.
    void Write(const QString& Name, const QByteArray& Data) const
    {
        QFile F(Path(Name));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Data);
    }
    // The placeholder keeps a missing file apart from an empty one, which is a valid result for
    // size 0.
    QByteArray Read(const QString& Name) const
    {
        QFile F(Path(Name));
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("<missing>");
    }
    // The bytes depend only on the position and a fixed start value, so every call with one size
    // gives the same data. In each run of 97 bytes, 60 repeat the letters a to g and 37 come from
    // the top bits of the generator, which leaves a part that hardly shrinks. The unsigned
    // arithmetic is meant to wrap.
    static QByteArray Sample(int Size)
    {
        QByteArray B(Size, Qt::Uninitialized);
        quint32 X = 12345;
        for (int i = 0; i < Size; ++i) {
            X = X * 1103515245u + 12345u;
            B[i] = char((i % 97 < 60) ? 'a' + (i % 7) : char(X >> 24));  // partly compressible
        }
        return B;
    }
    // Runs after each test of the fixture, so it also covers the calls that end with an exception.
    void TearDown() override { EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "busy cursor left on"; }

    QTemporaryDir Dir;
};

} // namespace

TEST_F(Compression, FileRoundTripsAtEveryLevel)
{
    const int Block = 655360;
    // The sizes cover no data, less than a block, exact multiples and a remainder of 7 bytes, the
    // places where a loop over blocks can drop or repeat its last step.
    for (int Size : {0, 1, 1000, Block, 2 * Block, 2 * Block + 7}) {
        const QByteArray Data = Sample(Size);
        Write("in", Data);
        // From the second level on, "z" and "out" already exist, so the calls also have to replace
        // old files completely. A longer old file must leave no remainder behind.
        for (TCompressionLevel L : {TCompressionLevel::clNone, TCompressionLevel::clFastest,
                                    TCompressionLevel::clDefault, TCompressionLevel::clMax}) {
            CompressFile(Path("in"), Path("z"), L);
            const QByteArray Z = Read("z");
            // Stops the test before the next line indexes the data, which would be out of range
            // for an empty result. Even an empty source has to give a zlib header.
            ASSERT_GE(Z.size(), 2);
            EXPECT_EQ(uchar(Z[0]), 0x78) << "zlib header";
            DecompressFile(Path("z"), Path("out"));
            EXPECT_EQ(Read("out"), Data) << "size " << Size << " level " << int(L);
        }
    }
    // The levels mean something: stored data is larger than the best compression.
    Write("in", Sample(100000));
    CompressFile(Path("in"), Path("none"), TCompressionLevel::clNone);
    CompressFile(Path("in"), Path("max"), TCompressionLevel::clMax);
    // Stored data outgrows its 100000 bytes, because zlib adds a header, block headers and a check
    // value.
    EXPECT_GT(Read("none").size(), 100000);
    EXPECT_LT(Read("max").size(), Read("none").size() / 2);
}

TEST_F(Compression, StreamsAreWrittenFromTheirPositionAndRewound)
{
    const QByteArray Data = Sample(70000);
    Write("in", Data);

    QBuffer Mem;
    Mem.open(QIODevice::ReadWrite);
    // Leaves the position at 4, so the compressed data has to follow these bytes without replacing
    // them. Afterwards the position is 0, not 4, and a reader has to skip the head itself.
    Mem.write("HEAD");
    CompressFileToStream(Path("in"), Mem, TCompressionLevel::clFastest);
    EXPECT_EQ(Mem.pos(), 0);
    EXPECT_TRUE(Mem.data().startsWith("HEAD"));

    QBuffer Z;
    // The data is set before opening, because QBuffer ignores setData while it is open.
    Z.setData(Mem.data().mid(4));  // the zlib part alone
    Z.open(QIODevice::ReadOnly);
    Z.seek(10);                    // read from the start anyway
    DecompressStreamToFile(Z, Path("out"));
    EXPECT_EQ(Read("out"), Data);

    QBuffer Source;
    Source.setData(Data);
    Source.open(QIODevice::ReadOnly);
    // Source position and destination position are treated differently: the source is read from
    // its start whatever its position, while output begins where the destination stands.
    Source.seek(500);
    QBuffer Dest;
    Dest.open(QIODevice::ReadWrite);
    CompressStream(Source, Dest, TCompressionLevel::clDefault);
    EXPECT_EQ(Dest.pos(), 0);
    DecompressStreamToFile(Dest, Path("out2"));
    EXPECT_EQ(Read("out2"), Data);  // the whole source, not from position 500
}

TEST_F(Compression, Errors)
{
    EXPECT_THROW(CompressFile(Path("missing"), Path("z"), TCompressionLevel::clDefault), EFOpenError);
    // The source is opened first, so a missing one leaves no empty destination behind.
    EXPECT_FALSE(QFile::exists(Path("z")));
    Write("in", "abc");
    EXPECT_THROW(CompressFile(Path("in"), Path("no/such/dir/z"), TCompressionLevel::clDefault), EFCreateError);

    Write("big", Sample(200000));
    CompressFile(Path("big"), Path("z"), TCompressionLevel::clDefault);
    QByteArray Z = Read("z");

    QByteArray Corrupt = Z;
    // Inverts 40 bytes well behind the header, so decompression begins normally and fails only
    // later.
    for (int i = 100; i < 140; ++i)
        Corrupt[i] = char(~Corrupt[i]);
    Write("corrupt", Corrupt);
    // The old content is not brought back after a failure: the destination is removed, so a caller
    // must not count on the earlier file.
    Write("out", "old content");
    EXPECT_THROW(DecompressFile(Path("corrupt"), Path("out")), EZDecompressionError);
    EXPECT_FALSE(QFile::exists(Path("out"))) << "half-written destination left behind";

    Write("cut", Z.left(Z.size() / 2));
    EXPECT_THROW(DecompressFile(Path("cut"), Path("out")), EZDecompressionError);
    Write("notzlib", "this is plain text");
    EXPECT_THROW(DecompressFile(Path("notzlib"), Path("out")), EZDecompressionError);

    QBuffer Cut;
    // A zlib stream ends with a four-byte check value. With three bytes gone the compressed data
    // itself is complete, but the end cannot be confirmed, and that has to count as an error.
    Cut.setData(Z.left(Z.size() - 3));  // without the complete check value
    Cut.open(QIODevice::ReadOnly);
    EXPECT_THROW(DecompressStreamToFile(Cut, Path("out")), EZDecompressionError);

    QBuffer Closed;
    EXPECT_THROW(CompressStream(Closed, Cut, TCompressionLevel::clDefault), EStreamError);
}

// A file given as its own destination (by the same name, another spelling of
// the path or a link) is kept as it is, and the call fails.
TEST_F(Compression, OntoItselfKeepsTheSource)
{
    const QByteArray Data = Sample(100000);
    Write("in", Data);
    CompressFile(Path("in"), Path("z"), TCompressionLevel::clDefault);
    const QByteArray Z = Read("z");
    ASSERT_TRUE(QFile::link(Path("in"), Path("link")));
    // Comparing the names as text would catch only the first of these. The check also has to come
    // before the destination is opened for writing, since that would empty the source.
    for (const QString& Dest : {Path("in"), Dir.path() + "/./in", Path("link")}) {
        EXPECT_THROW(CompressFile(Path("in"), Dest, TCompressionLevel::clDefault), EFCreateError) << Dest.toStdString();
        EXPECT_EQ(Read("in"), Data);
    }
    EXPECT_THROW(DecompressFile(Path("z"), Path("z")), EFCreateError);
    EXPECT_EQ(Read("z"), Z);

    // The stream calls get an open file instead of a source name, so the clash has to be found
    // through the QFile. It is tried with the file as source and then as destination.
    QFile Same(Path("z"));
    ASSERT_TRUE(Same.open(QIODevice::ReadWrite));
    EXPECT_THROW(DecompressStreamToFile(Same, Path("z")), EFCreateError);
    EXPECT_THROW(CompressFileToStream(Path("z"), Same, TCompressionLevel::clDefault), EFCreateError);
    Same.close();
    EXPECT_EQ(Read("z"), Z);
}
