// Scanning through SANE's scanimage against its test backend, which Debian
// ships disabled: every test gets a SANE configuration folder of its own
// that enables it (two virtual devices, 50 dpi, 80 x 100 mm).
#include "win/Scanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using kl::TScanner;

// Runs the event loop until Done holds or TimeoutMs has passed. Done is asked first, so a
// condition that already holds returns true without handling an event.
template <typename F>
bool WaitFor(F Done, int TimeoutMs = 20000)
{
    QElapsedTimer T;
    T.start();
    while (!Done()) {
        if (T.elapsed() > TimeoutMs)
            return false;
        // The scan's progress reaches the test through the event loop. processEvents returns at
        // once when nothing is pending, so the short sleep keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

class ScannerTest : public ::testing::Test {
protected:
    QTemporaryDir Config, Temp;
    // Read while the fixture is constructed, so before SetUp changes the variables that TearDown
    // puts back.
    QByteArray SavedConfig = qgetenv("SANE_CONFIG_DIR"), SavedTemp = qgetenv("TMPDIR"), SavedPath = qgetenv("PATH");

    void SetUp() override
    {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("scanimage")).isEmpty())
            << "scanimage is missing: scripts/deps installs sane-utils";
        WriteConfig("test\n", "number_of_devices 2\nresolution 50.0\ntest-picture \"Color pattern\"\n"
                              "br_x 80.0\nbr_y 100.0\n");
        // Child processes inherit these. TMPDIR also moves this process's temporary folders into
        // Temp, where TempEntries can see what a scan leaves behind.
        qputenv("SANE_CONFIG_DIR", Config.path().toLocal8Bit());
        qputenv("TMPDIR", Temp.path().toLocal8Bit());
    }
    void TearDown() override
    {
        qputenv("SANE_CONFIG_DIR", SavedConfig);
        qputenv("TMPDIR", SavedTemp);
        qputenv("PATH", SavedPath);
    }
    // Replaces both files as a whole. Dll lists the backends SANE loads, so an empty text leaves
    // it without a device.
    void WriteConfig(const char* Dll, const char* Test)
    {
        for (const auto& [Name, Text] : {std::pair{"dll.conf", Dll}, std::pair{"test.conf", Test}}) {
            QFile F(Config.filePath(QLatin1String(Name)));
            ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
            F.write(Text);
        }
    }
    // Runs scanimage on the test device itself.
    bool Scan(const QStringList& Args)
    {
        QProcess P;
        P.start(QStringLiteral("scanimage"), QStringList{QStringLiteral("--device-name=test:0")} + Args);
        return P.waitForFinished(30000) && P.exitCode() == 0;
    }
    // A stand-in scanimage in a folder of its own, first on PATH.
    QString FakeScanimage(const QByteArray& Script)
    {
        // Returns the script's path, or an empty string when it cannot be written. The bin folder
        // lies inside Temp, so tests that use it have to filter TempEntries.
        const QString Fake = Temp.filePath(QStringLiteral("bin/scanimage"));
        QDir(Temp.path()).mkpath(QStringLiteral("bin"));
        QFile F(Fake);
        if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        F.write("#!/bin/sh\n" + Script);
        // Closed before it is run: the text has to be written out, and Linux refuses to execute a
        // file that is still open for writing.
        F.close();
        QFile::setPermissions(Fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFileInfo(Fake).path().toLocal8Bit() + ":/usr/bin:/bin");
        return Fake;
    }
    QStringList TempEntries() const { return QDir(Temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries); }
};

// scanimage's TIFF of every mode and depth reads as the same picture as its
// PNM of the same scan (which Qt reads itself).
TEST_F(ScannerTest, TiffOfScanimageReadsAsItsPnm)
{
    struct Case { const char* Mode; const char* Depth; QImage::Format Format; };
    for (const Case& C : {Case{"Gray", "1", QImage::Format_Mono}, Case{"Gray", "8", QImage::Format_Grayscale8},
                          Case{"Gray", "16", QImage::Format_Grayscale8}, Case{"Color", "8", QImage::Format_RGB888},
                          Case{"Color", "16", QImage::Format_RGB888}}) {
        SCOPED_TRACE(std::string(C.Mode) + " " + C.Depth);
        const QStringList Args{QStringLiteral("--mode=") + QLatin1String(C.Mode),
                               QStringLiteral("--depth=") + QLatin1String(C.Depth)};
        const QString Tif = Temp.filePath(QStringLiteral("p.tif")), Pnm = Temp.filePath(QStringLiteral("p.pnm"));
        // Two separate runs give the same picture because the test backend draws a fixed pattern,
        // so the two files can be compared pixel by pixel.
        ASSERT_TRUE(Scan(Args + QStringList{QStringLiteral("--format=tiff"), QStringLiteral("--output-file=") + Tif}));
        ASSERT_TRUE(Scan(Args + QStringList{QStringLiteral("--format=pnm"), QStringLiteral("--output-file=") + Pnm}));
        const QImage T = kl::ReadTiffImage(Tif);
        const QImage P = QImage(Pnm, "PPM").convertToFormat(QImage::Format_RGB888);
        ASSERT_FALSE(T.isNull());
        ASSERT_FALSE(P.isNull());
        EXPECT_EQ(T.format(), C.Format);
        // 80 mm at 50 dpi is 80 / 25.4 * 50 = 157.48 pixels and 100 mm is 196.85; both are cut to
        // whole pixels, not rounded.
        EXPECT_EQ(T.size(), QSize(157, 196));
        EXPECT_EQ(T.dotsPerMeterX(), 1969); // 50 dpi
        const QImage R = T.convertToFormat(QImage::Format_RGB888);
        ASSERT_EQ(R.size(), P.size());
        // The largest channel difference in the whole picture: one check at the end instead of up
        // to 157 * 196 = 30772 failure messages per mode.
        int Worst = 0;
        for (int Y = 0; Y < R.height(); ++Y)
            for (int X = 0; X < R.width(); ++X) {
                const QRgb A = R.pixel(X, Y), B = P.pixel(X, Y);
                Worst = std::max({Worst, std::abs(qRed(A) - qRed(B)), std::abs(qGreen(A) - qGreen(B)),
                                  std::abs(qBlue(A) - qBlue(B))});
            }
        EXPECT_LE(Worst, 1) << "16-bit samples may round differently";
    }
}

TEST_F(ScannerTest, WrittenTiffReadsBackAndBrokenFilesAreRefused)
{
    // 33 pixels need 5 bytes in line art, with one bit used in the last, and QImage pads its rows
    // to 4 bytes (grey 33 to 36, RGB888 99 to 100). Code that confuses row length with padded
    // length therefore fails the comparison.
    QImage Rgb(33, 7, QImage::Format_RGB32);
    for (int Y = 0; Y < Rgb.height(); ++Y)
        for (int X = 0; X < Rgb.width(); ++X)
            Rgb.setPixel(X, Y, qRgb(X * 7, Y * 30, (X * Y) % 256));
    Rgb.setDotsPerMeterX(11811); // 300 dpi
    Rgb.setDotsPerMeterY(11811);
    QImage Grey = Rgb.convertToFormat(QImage::Format_Grayscale8);
    // The same bits as black-is-zero and as white-is-zero line art.
    QImage Mono = Rgb.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    Mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    QImage WhiteIsZero = Mono;
    WhiteIsZero.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    struct Case { const char* Name; QImage Image; QImage::Format Format; };
    for (const Case& C : {Case{"rgb", Rgb, QImage::Format_RGB888}, Case{"grey", Grey, QImage::Format_Grayscale8},
                          Case{"mono", Mono, QImage::Format_Mono}, Case{"mono white", WhiteIsZero, QImage::Format_Mono}}) {
        SCOPED_TRACE(C.Name);
        const QString F = Temp.filePath(QStringLiteral("w.tif"));
        ASSERT_TRUE(kl::WriteTiffImage(C.Image, F));
        QFile File(F);
        ASSERT_TRUE(File.open(QIODevice::ReadOnly));
        EXPECT_EQ(File.read(4), QByteArray("II*\0", 4));
        const QImage Back = kl::ReadTiffImage(F);
        EXPECT_EQ(Back.format(), C.Format);
        EXPECT_EQ(Back.dotsPerMeterX(), 11811);
        // Both sides go through RGB32 because the formats may differ, RGB32 written against RGB888
        // read, and because line art has to be compared by colour, not by bit.
        EXPECT_EQ(Back.convertToFormat(QImage::Format_RGB32), C.Image.convertToFormat(QImage::Format_RGB32));
    }

    // Cut short, compressed, or no TIFF at all.
    const QString F = Temp.filePath(QStringLiteral("w.tif"));
    ASSERT_TRUE(kl::WriteTiffImage(Rgb, F));
    QFile File(F);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QByteArray Good = File.readAll();
    File.close();
    QByteArray Compressed = Good;
    const qsizetype Ifd = qFromLittleEndian<quint32>(Good.constData() + 4);
    // The directory starts with a 2-byte entry count; each entry has 12 bytes, with the tag at 0
    // and the value at 8. The 13 is fixed here, so the compression tag 259 must be among the first
    // 13 entries, or Compressed stays a good file.
    for (qsizetype E = Ifd + 2; E < Ifd + 2 + 13 * 12; E += 12)
        if (qFromLittleEndian<quint16>(Good.constData() + E) == 259)
            Compressed[E + 8] = 5; // LZW
    // The last one is a complete 1 x 1 PPM, which Qt can read: a .tif name must not let another
    // format through.
    for (const QByteArray& Bad : {Good.left(Good.size() / 2), Compressed, QByteArray("P6\n1 1\n255\nabc")}) {
        QFile B(F);
        ASSERT_TRUE(B.open(QIODevice::WriteOnly | QIODevice::Truncate));
        B.write(Bad);
        B.close();
        EXPECT_TRUE(kl::ReadTiffImage(F).isNull());
    }
    EXPECT_TRUE(kl::ReadTiffImage(Temp.filePath(QStringLiteral("missing.tif"))).isNull());
    EXPECT_FALSE(kl::WriteTiffImage(QImage(), F));
}

// Line art of any size fits a small file: the reader refuses a picture
// above its fixed bound before it makes the image.
TEST_F(ScannerTest, ALineArtTiffAboveTheBoundIsRefused)
{
    // Builds an uncompressed line art TIFF by hand, independent of WriteTiffImage: 8 bytes of
    // header, a directory of eight entries, then the rows. Returns the file's path.
    auto Write = [&](quint32 Width, quint32 Height) {
        const quint32 RowBytes = (Width + 7) / 8;
        // Tag, field type (4 is 32 bits, 3 is 16 bits) and index into Values; TIFF wants the tags
        // in ascending order.
        const quint16 Entries[][3] = {{256, 4, 0}, {257, 4, 1}, {258, 3, 2}, {259, 3, 3}, {262, 3, 4},
                                      {273, 4, 5}, {277, 3, 6}, {279, 4, 7}};
        // The pixels start at 8 + 2 + 96 + 4 = 110, after the header, entry count, entries and
        // next-directory offset. Another entry would change the count of 8 here and in U16(8).
        const quint32 Values[] = {Width, Height, 1, 1, 1, 8 + 2 + 8 * 12 + 4, 1, RowBytes * Height};
        QByteArray B("II*\0", 4);
        auto U16 = [&](quint16 V) { B.append(char(V & 0xFF)).append(char(V >> 8)); };
        auto U32 = [&](quint32 V) { U16(quint16(V & 0xFFFF)); U16(quint16(V >> 16)); };
        U32(8);
        U16(8);
        for (const auto& E : Entries) {
            U16(E[0]);
            U16(E[1]);
            U32(1);
            if (E[1] == 3) { U16(quint16(Values[E[2]])); U16(0); } else U32(Values[E[2]]);
        }
        U32(0);
        // The rows are there in full, 2500 * 10001 bytes for the large picture, so its refusal
        // cannot come from a short file.
        B.append(QByteArray(qsizetype(RowBytes) * Height, '\x55'));
        const QString F = Temp.filePath(QStringLiteral("lineart.tif"));
        QFile Out(F);
        EXPECT_TRUE(Out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Out.write(B);
        return F;
    };
    // Shows that the hand-made layout is readable; otherwise the refusal below would prove
    // nothing.
    const QImage Small = kl::ReadTiffImage(Write(70, 9));
    EXPECT_EQ(Small.size(), QSize(70, 9));
    EXPECT_EQ(Small.format(), QImage::Format_Mono);
    // 200,020,000 pixels have to lie above the bound; if MaxTiffPixels is raised past that, the
    // test stops here and needs a larger picture.
    ASSERT_GT(quint64(20000) * 10001, kl::MaxTiffPixels);
    EXPECT_TRUE(kl::ReadTiffImage(Write(20000, 10001)).isNull());
}

TEST_F(ScannerTest, ChosenSourceScansOnePageInTheBackground)
{
    TScanner S;
    ASSERT_TRUE(S.LoadSourceManager());
    const QList<TScanner::TSource> Sources = S.Sources();
    ASSERT_EQ(Sources.size(), 2);
    EXPECT_EQ(Sources[0].Name, "test:0");
    EXPECT_EQ(Sources[1].Name, "test:1");
    EXPECT_EQ(Sources[1].Description, "Noname frontend-tester, virtual device");

    // The chooser gets the list and returns an index; -1 cancels and leaves no source set.
    EXPECT_EQ(S.SelectSource([](const auto&) { return -1; }), TScanner::srCancelled);
    EXPECT_EQ(S.Source(), QString());
    EXPECT_FALSE(S.Acquire()) << "no source chosen";
    ASSERT_EQ(S.SelectSource([](const auto& L) { return int(L.size()) - 1; }), TScanner::srSelected);
    EXPECT_EQ(S.Source(), "test:1");

    std::vector<QImage> Pages;
    std::vector<std::pair<bool, int>> Finished;
    S.OnAcquire = [&](const QImage& I) { Pages.push_back(I); };
    QObject::connect(&S, &TScanner::ScanFinished, [&](bool Ok, int N) { Finished.emplace_back(Ok, N); });
    ASSERT_TRUE(S.Acquire());
    EXPECT_TRUE(S.Busy());
    EXPECT_TRUE(Pages.empty()) << "the pages arrive through the event loop";
    EXPECT_FALSE(S.Acquire()) << "one scan at a time";
    ASSERT_TRUE(WaitFor([&] { return !Finished.empty(); }));
    // The wait was for ScanFinished, so the page must have been handed on by then.
    ASSERT_EQ(Pages.size(), 1u);
    EXPECT_EQ(Pages[0].size(), QSize(157, 196));
    EXPECT_EQ(Finished[0], std::make_pair(true, 1));
    EXPECT_FALSE(S.Busy());
    EXPECT_EQ(TempEntries(), QStringList()) << "the page folder is removed";

    // A batch of two pages.
    S.PageCount = 2;
    // The same scanner again: Pages now totals 1 + 2 = 3, while ScanFinished counts the two pages
    // of this scan alone.
    ASSERT_TRUE(S.Acquire());
    ASSERT_TRUE(WaitFor([&] { return Finished.size() == 2; }));
    EXPECT_EQ(Pages.size(), 3u);
    EXPECT_EQ(Finished[1], std::make_pair(true, 2));
    EXPECT_EQ(TempEntries(), QStringList());
}

TEST_F(ScannerTest, WithoutScanimageOrDevicesThereIsNoSource)
{
    TScanner S;
    // No device: SANE without any backend.
    WriteConfig("", "");
    // Loading succeeds because scanimage is found. That it lists no device shows when a source is
    // to be chosen, and the chooser must not be asked about an empty list.
    ASSERT_TRUE(S.LoadSourceManager());
    int Asked = 0;
    EXPECT_EQ(S.SelectSource([&](const auto&) { return ++Asked, 0; }), TScanner::srNoSource);
    EXPECT_EQ(Asked, 0);

    // No scanimage on PATH.
    qputenv("PATH", Temp.path().toLocal8Bit());
    EXPECT_FALSE(S.LoadSourceManager());
    EXPECT_FALSE(S.SourceManagerLoaded());
    EXPECT_TRUE(S.Sources().isEmpty());
    // A source is set by name so that the refusal below comes from the missing program.
    S.SetSource(QStringLiteral("test:0"));
    EXPECT_FALSE(S.Acquire());
}

// The scanner goes while scanimage still runs: the program is stopped, no
// page arrives, and the page folder is removed.
TEST_F(ScannerTest, FreedWhileScanning)
{
    // exec puts sleep in the shell's place; otherwise stopping the shell would leave sleep
    // running.
    const QString Fake = FakeScanimage("exec sleep 30\n");
    ASSERT_FALSE(Fake.isEmpty());
    int Pages = 0;
    QElapsedTimer T;
    {
        TScanner S;
        ASSERT_TRUE(S.LoadSourceManager());
        EXPECT_EQ(S.ProgramPath(), Fake);
        S.SetSource(QStringLiteral("test:0"));
        S.OnAcquire = [&](const QImage&) { ++Pages; };
        ASSERT_TRUE(S.Acquire());
        EXPECT_EQ(TempEntries().filter(QStringLiteral("kl-scan-")).size(), 1);
        // Started last in the block, so it times the destructor alone; one that waited out the
        // script's 30 seconds would fail the check below.
        T.start();
    }
    EXPECT_LT(T.elapsed(), 5000);
    // Gives events left behind a chance to deliver a page after the scanner is gone.
    QCoreApplication::processEvents();
    EXPECT_EQ(Pages, 0);
    EXPECT_EQ(TempEntries().filter(QStringLiteral("kl-scan-")), QStringList());
}

// The device name reaches scanimage as the one argument it was listed as,
// whatever it holds; a failed scan hands on no page and keeps the error.
TEST_F(ScannerTest, DeviceNameIsOneArgumentAndAFailedScanReportsItsError)
{
    const QString Args = Temp.filePath(QStringLiteral("args"));
    // Each run appends its arguments, one per line. A listing run answers with one device, its
    // name and description split by a tab; the single quotes keep the script's own shell from
    // expanding $(id). Any other run writes the error and fails.
    ASSERT_FALSE(FakeScanimage("for a in \"$@\"; do echo \"$a\" >> '" + Args.toLocal8Bit() + "'; done\n"
                               "case \"$1\" in --formatted-device-list=*)\n"
                               "  printf 'net:host;touch x $(id) -L\\tAcme Scan, flatbed\\n'; exit 0;;\n"
                               "esac\n"
                               "echo 'scanimage: open of device failed: Invalid argument' >&2; exit 1\n")
                     .isEmpty());
    TScanner S;
    ASSERT_TRUE(S.LoadSourceManager());
    ASSERT_EQ(S.SelectSource([](const auto& L) { return L.size() == 1 ? 0 : -1; }), TScanner::srSelected);
    EXPECT_EQ(S.Source(), "net:host;touch x $(id) -L");
    int Pages = 0;
    std::vector<std::pair<bool, int>> Finished;
    S.OnAcquire = [&](const QImage&) { ++Pages; };
    QObject::connect(&S, &TScanner::ScanFinished, [&](bool Ok, int N) { Finished.emplace_back(Ok, N); });
    ASSERT_TRUE(S.Acquire());
    ASSERT_TRUE(WaitFor([&] { return !Finished.empty(); }));
    EXPECT_EQ(Finished[0], std::make_pair(false, 0));
    EXPECT_EQ(Pages, 0);
    EXPECT_EQ(S.LastError(), "scanimage: open of device failed: Invalid argument");
    EXPECT_EQ(TempEntries().filter(QStringLiteral("kl-scan-")), QStringList());

    QFile F(Args);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList Seen = QString::fromLocal8Bit(F.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One argument from the listing and three from the scan; a name split at its spaces would give
    // more lines.
    ASSERT_EQ(Seen.size(), 4);
    EXPECT_EQ(Seen[1], "--device-name=net:host;touch x $(id) -L");
    EXPECT_EQ(Seen[2], "--format=tiff");
    EXPECT_TRUE(Seen[3].startsWith(QStringLiteral("--output-file=") + Temp.path() + QStringLiteral("/kl-scan-")));
    EXPECT_TRUE(Seen[3].endsWith(QStringLiteral("/page1.tif")));
    // Had a shell read the name, its touch command would have made x in the working folder.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("x")));
}

} // namespace
