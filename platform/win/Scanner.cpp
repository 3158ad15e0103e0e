/*
 * Runs the scanimage program to list devices and scan pages, and reads and writes plain TIFF
 * files. LoadSourceManager must find the program and a source must be set before Acquire starts a
 * background process that writes into a temporary folder. When the process ends, ProcessDone loads
 * the pages, removes the folder, hands on the images and emits ScanFinished. FProcess marks a
 * running scan, and it is cleared together with the folder's ownership when a scan ends or is
 * stopped. The TIFF reader checks offsets against the file size before it copies pixel data.
 */
#include "win/Scanner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>

namespace kl {

namespace {

const QString ProgramName = QStringLiteral("scanimage");
// Listing may wait for network scanners to answer.
constexpr int ListTimeoutMs = 60000;

// Must give the same names as the batch pattern in Acquire, because ProcessDone looks for the
// pages through it.
QString PagePath(const QString& Dir, int Page)
{
    return Dir + QStringLiteral("/page") + QString::number(Page) + QStringLiteral(".tif");
}

} // namespace

TScanner::TScanner(QObject* Owner) : QObject(Owner) {}

// Stops a running scan, so no process is left writing into a folder that is about to go.
TScanner::~TScanner()
{
    StopProcess();
}

bool TScanner::LoadSourceManager()
{
    FProgram = QStandardPaths::findExecutable(ProgramName);
    return !FProgram.isEmpty();
}

void TScanner::UnloadSourceManager(bool Force)
{
    if (Force)
        StopProcess();
    FProgram.clear();
    // Without Force a running scan goes on, as ProcessDone needs neither of these fields, but
    // Acquire refuses until both are set again.
    FSource.clear();
}

// Blocks the calling thread until scanimage ends, up to ListTimeoutMs. A failed start, a timeout,
// a crash and a nonzero exit code all give an empty list.
QList<TScanner::TSource> TScanner::Sources()
{
    QList<TSource> List;
    if (!SourceManagerLoaded())
        return List;
    QProcess P;
    P.setProgram(FProgram);
    // One line per device, with a tab between the device name and its description. The name can
    // hold spaces and colons, so these could not divide the two.
    P.setArguments({QStringLiteral("--formatted-device-list=%d\t%v %m, %t%n")});
    P.setStandardInputFile(QProcess::nullDevice());
    P.start();
    if (!P.waitForFinished(ListTimeoutMs)) {
        P.kill();
        P.waitForFinished(1000);
        return List;
    }
    if (P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0)
        return List;
    const QStringList Lines = QString::fromLocal8Bit(P.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& Line : Lines) {
        // A line without a tab is taken whole as the name, with an empty description.
        const qsizetype Tab = Line.indexOf(QLatin1Char('\t'));
        const QString Name = (Tab < 0 ? Line : Line.left(Tab)).trimmed();
        if (Name.isEmpty())
            continue;
        List.append({Name, Tab < 0 ? QString() : Line.mid(Tab + 1).trimmed()});
    }
    return List;
}

TScanner::TSelectResult TScanner::SelectSource(const TSourceChooser& Chooser)
{
    const QList<TSource> List = Sources();
    if (List.isEmpty())
        return srNoSource;
    // A missing chooser counts as a cancel, as does any index outside the list. The source chosen
    // earlier then stays.
    const int Index = Chooser ? Chooser(List) : -1;
    if (Index < 0 || Index >= List.size())
        return srCancelled;
    FSource = List[Index].Name;
    return srSelected;
}

bool TScanner::Acquire()
{
    if (!SourceManagerLoaded() || FSource.isEmpty() || Busy())
        return false;
    FLastError.clear();
    // The folder is removed when this object is destroyed, which every path that ends a scan
    // relies on for cleaning up.
    FPageDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kl-scan-XXXXXX"));
    if (!FPageDir->isValid()) {
        FPageDir.reset();
        return false;
    }
    // The device name goes on as one argument, glued to its option, so
    // that no name can pass for another option.
    QStringList Args{QStringLiteral("--device-name=") + FSource, QStringLiteral("--format=tiff")};
    if (PageCount == 1) {
        Args << QStringLiteral("--output-file=") + PagePath(FPageDir->path(), 1);
    } else {
        // scanimage fills in the page number with printf: a "%" of the
        // folder's own name must stay literal.
        QString Pattern = FPageDir->path();
        Pattern.replace(QLatin1Char('%'), QStringLiteral("%%"));
        Args << QStringLiteral("--batch=") + Pattern + QStringLiteral("/page%d.tif");
        // With PageCount 0 no count is passed, so the batch runs until scanimage itself stops.
        if (PageCount > 1)
            Args << QStringLiteral("--batch-count=") + QString::number(PageCount);
    }
    FProcess = new QProcess(this);
    FProcess->setProgram(FProgram);
    FProcess->setArguments(Args);
    FProcess->setStandardInputFile(QProcess::nullDevice());
    // Standard output is dropped, as the pages go to files. Standard error stays readable for
    // ProcessDone.
    FProcess->setStandardOutputFile(QProcess::nullDevice());
    QProcess* P = FProcess;
    // The process is captured and compared, so a signal from an earlier process cannot finish a
    // newer scan.
    connect(P, &QProcess::finished, this, [this, P](int Code, QProcess::ExitStatus Status) {
        if (P == FProcess)
            ProcessDone(Status == QProcess::NormalExit && Code == 0);
    });
    FProcess->start();
    if (!FProcess->waitForStarted(10000)) {
        FLastError = FProcess->errorString();
        // Disconnected before the delete, so that ProcessDone cannot run for a process that never
        // started.
        FProcess->disconnect(this);
        delete FProcess;
        FProcess = nullptr;
        FPageDir.reset();
        return false;
    }
    return true;
}

// Called from the process's own finished signal, which is why the process is released with
// deleteLater and not deleted at once.
void TScanner::ProcessDone(bool Ok)
{
    QProcess* P = FProcess;
    // Cleared before the handlers run: Busy is false by then, so OnAcquire may start the next
    // scan. Moving the folder to a local keeps that scan's folder apart from this one.
    FProcess = nullptr;
    const QString Errors = QString::fromLocal8Bit(P->readAllStandardError()).trimmed();
    P->deleteLater();
    std::unique_ptr<QTemporaryDir> Dir = std::move(FPageDir);

    // The pages scanimage finished, in order; a batch that ran out of
    // paper still hands on what it scanned.
    QList<QImage> Pages;
    // Stops at the first page that is missing or unreadable. If page 3 cannot be read, pages 1 and
    // 2 are handed on and page 4 is not looked at.
    for (int Page = 1; QFileInfo::exists(PagePath(Dir->path(), Page)); ++Page) {
        QImage I = ReadTiffImage(PagePath(Dir->path(), Page));
        if (I.isNull())
            break;
        Pages.append(I);
    }
    Dir.reset();
    // A failure without pages or error text still needs a message, so the program's name stands
    // in.
    if (Pages.isEmpty())
        FLastError = Errors.isEmpty() && !Ok ? QStringLiteral("scanimage") : Errors;
    else if (!Ok)
        FLastError = Errors;

    // A handler may delete the scanner. The loop uses the local list and checks Self after each
    // call, before it touches a member again.
    const QPointer<TScanner> Self(this);
    for (const QImage& I : Pages) {
        if (OnAcquire)
            OnAcquire(I);
        if (!Self)
            return;
    }
    // Success means that at least one page arrived, even if scanimage exited with an error;
    // LastError then holds its text.
    emit ScanFinished(!Pages.isEmpty(), int(Pages.size()));
}

void TScanner::StopProcess()
{
    if (!FProcess)
        return;
    QProcess* P = FProcess;
    FProcess = nullptr;
    // Disconnecting first means that a stopped scan hands on no pages and emits no ScanFinished.
    P->disconnect(this);
    P->kill();
    // Waits for the process to end before its folder is removed; this can block for up to three
    // seconds.
    P->waitForFinished(3000);
    delete P;
    FPageDir.reset();
}

// ------------------------------------------------------------ TIFF

namespace {

// Reads numbers in the byte order the header names. It keeps only a reference to the data, which
// must outlive it, and U16 and U32 do not check their offset, so the caller must do so first.
class TTiffReader {
public:
    explicit TTiffReader(const QByteArray& Data) : D(Data) {}

    bool Header()
    {
        // Eight bytes cover the byte-order mark and the directory offset that ReadTiffImage reads
        // next.
        if (D.size() < 8)
            return false;
        if (D.startsWith("II*\0"))
            Little = true;
        else if (D.startsWith(QByteArray("MM\0*", 4)))
            Little = false;
        else
            return false;
        return true;
    }
    // Both values come from 32-bit fields or small products, so the 64-bit sum cannot wrap.
    bool InRange(quint64 Offset, quint64 Length) const { return Offset + Length <= quint64(D.size()); }
    quint16 U16(quint64 Offset) const
    {
        const auto* P = reinterpret_cast<const uchar*>(D.constData()) + Offset;
        return Little ? qFromLittleEndian<quint16>(P) : qFromBigEndian<quint16>(P);
    }
    quint32 U32(quint64 Offset) const
    {
        const auto* P = reinterpret_cast<const uchar*>(D.constData()) + Offset;
        return Little ? qFromLittleEndian<quint32>(P) : qFromBigEndian<quint32>(P);
    }

    // The values of a SHORT or LONG entry (the first when only one counts).
    struct TEntry { quint16 Type = 0; quint32 Count = 0; quint64 Offset = 0; };
    bool Values(const TEntry& E, QList<quint32>& Out) const
    {
        const quint64 Size = E.Type == 3 ? 2 : E.Type == 4 ? 4 : 0;
        if (!Size || E.Count == 0 || E.Count > 1000000)
            return false;
        // Values of up to four bytes lie in the entry itself; longer ones lie where it points. One
        // SHORT is inline, while the three SHORTs of an RGB bits entry take six bytes and are
        // fetched by offset.
        const quint64 Offset = Size * E.Count <= 4 ? E.Offset : U32(E.Offset);
        if (!InRange(Offset, Size * E.Count))
            return false;
        Out.clear();
        for (quint32 I = 0; I < E.Count; ++I)
            Out.append(Size == 2 ? U16(Offset + 2 * I) : U32(Offset + 4 * I));
        return true;
    }
    double Rational(const TEntry& E) const
    {
        // A bad or zero-denominator resolution gives 0, which ReadTiffImage treats as unknown, so
        // the picture is still read.
        if (E.Type != 5 || E.Count < 1)
            return 0;
        const quint64 Offset = U32(E.Offset);
        if (!InRange(Offset, 8) || U32(Offset + 4) == 0)
            return 0;
        return double(U32(Offset)) / U32(Offset + 4);
    }

    const QByteArray& D;
    bool Little = true;
};

} // namespace

QImage ReadTiffImage(const QString& FileName)
{
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly))
        return {};
    const QByteArray Data = F.readAll();
    TTiffReader R(Data);
    if (!R.Header())
        return {};
    const quint32 Ifd = R.U32(4);
    if (!R.InRange(Ifd, 2))
        return {};
    const quint16 N = R.U16(Ifd);
    // Each directory entry takes 12 bytes. This one check covers all the unchecked reads of entry
    // fields in the loop below.
    if (!R.InRange(Ifd + 2, quint64(N) * 12))
        return {};

    // Starting values for tags the file leaves out. Photometric starts at a value no test accepts,
    // so a file without that tag is refused.
    quint32 Width = 0, Height = 0, Compression = 1, Photometric = 99, Spp = 1, RowsPerStrip = 0xFFFFFFFF;
    quint32 Planar = 1, FillOrder = 1, ResUnit = 2;
    QList<quint32> Bits{1}, StripOffsets, StripCounts, V;
    double XRes = 0, YRes = 0;
    for (quint16 I = 0; I < N; ++I) {
        const quint64 P = Ifd + 2 + quint64(I) * 12;
        const quint16 Tag = R.U16(P);
        const TTiffReader::TEntry E{R.U16(P + 2), R.U32(P + 4), P + 8};
        // Resolutions are rationals, which Values would refuse, so they are handled before it.
        if (Tag == 282 || Tag == 283) {
            (Tag == 282 ? XRes : YRes) = R.Rational(E);
            continue;
        }
        if (Tag == 322 || Tag == 323)
            return {}; // tiles
        const bool Known = Tag == 256 || Tag == 257 || Tag == 258 || Tag == 259 || Tag == 262 || Tag == 266
                           || Tag == 273 || Tag == 277 || Tag == 278 || Tag == 279 || Tag == 284 || Tag == 296;
        if (!Known)
            continue;
        // A known tag with an unusable type or count rejects the whole file. On success V holds at
        // least one value, so V[0] below is valid.
        if (!R.Values(E, V))
            return {};
        switch (Tag) {
        case 256: Width = V[0]; break;
        case 257: Height = V[0]; break;
        case 258: Bits = V; break;
        case 259: Compression = V[0]; break;
        case 262: Photometric = V[0]; break;
        case 266: FillOrder = V[0]; break;
        case 273: StripOffsets = V; break;
        case 277: Spp = V[0]; break;
        case 278: RowsPerStrip = V[0]; break;
        case 279: StripCounts = V; break;
        case 284: Planar = V[0]; break;
        case 296: ResUnit = V[0]; break;
        }
    }
    const quint32 Bps = Bits.isEmpty() ? 0 : Bits[0];
    // All samples must have the same depth, as the code below works with one Bps.
    for (quint32 B : Bits)
        if (B != Bps)
            return {};
    const bool Grey = Spp == 1 && (Photometric == 0 || Photometric == 1);
    const bool Rgb = Spp == 3 && Photometric == 2;
    if (Compression != 1 || Planar != 1 || FillOrder != 1 || (!Grey && !Rgb)
        || !(Bps == 8 || Bps == 16 || (Bps == 1 && Grey)))
        return {};
    if (Width == 0 || Height == 0 || Width > 100000 || Height > 100000 || quint64(Width) * Height > MaxTiffPixels
        || StripOffsets.isEmpty() || StripOffsets.size() != StripCounts.size())
        return {};
    // Rows are padded to whole bytes: a 1-bit row of 10 pixels takes (10 + 7) / 8 = 2 bytes.
    const quint64 RowBytes = (quint64(Width) * Spp * Bps + 7) / 8;
    const quint64 Total = RowBytes * Height;
    // Uncompressed pixels cannot exceed the file that holds them. Checking this first keeps a
    // false size from reserving a huge buffer.
    if (Total > quint64(Data.size()))
        return {};

    // The strips one after another hold the rows top to bottom.
    QByteArray Pixels;
    Pixels.reserve(qsizetype(Total));
    for (qsizetype S = 0; S < StripOffsets.size() && quint64(Pixels.size()) < Total; ++S) {
        // The last strip may be longer than the rows need; the surplus is cut off so that Pixels
        // never exceeds Total.
        const quint64 Len = std::min<quint64>(StripCounts[S], Total - quint64(Pixels.size()));
        if (!R.InRange(StripOffsets[S], Len))
            return {};
        Pixels.append(Data.constData() + StripOffsets[S], qsizetype(Len));
    }
    if (quint64(Pixels.size()) < Total)
        return {};
    Q_UNUSED(RowsPerStrip);

    const auto* Src = reinterpret_cast<const uchar*>(Pixels.constData());
    QImage Image;
    if (Bps == 1) {
        Image = QImage(int(Width), int(Height), QImage::Format_Mono);
        if (Image.isNull())
            return {};
        const QRgb Black = qRgb(0, 0, 0), White = qRgb(255, 255, 255);
        // Photometric 0 means that zero is white. For line art the colour table expresses this,
        // and the bits are copied unchanged.
        Image.setColorTable(Photometric == 0 ? QList<QRgb>{White, Black} : QList<QRgb>{Black, White});
        // Copied row by row, because QImage pads its scan lines to four bytes while the file's
        // rows end at a whole byte.
        for (quint32 Y = 0; Y < Height; ++Y)
            std::memcpy(Image.scanLine(int(Y)), Src + Y * RowBytes, size_t(RowBytes));
    } else {
        Image = QImage(int(Width), int(Height), Grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
        if (Image.isNull())
            return {};
        const quint64 Samples = quint64(Width) * Spp;
        for (quint32 Y = 0; Y < Height; ++Y) {
            uchar* Dst = Image.scanLine(int(Y));
            const uchar* Row = Src + Y * RowBytes;
            for (quint64 X = 0; X < Samples; ++X) {
                // 16-bit samples keep their upper byte.
                uchar Value = Bps == 8 ? Row[X] : (R.Little ? Row[2 * X + 1] : Row[2 * X]);
                Dst[X] = Photometric == 0 ? uchar(255 - Value) : Value;
            }
        }
    }
    if (Image.isNull())
        return {};
    // Unit 3 is dots per centimetre and 2 dots per inch: 300 dpi becomes 300 * 39.37, rounded to
    // 11811 per metre. Any other unit leaves the image's own default.
    const double PerMeter = ResUnit == 3 ? 100.0 : ResUnit == 2 ? 100.0 / 2.54 : 0;
    if (PerMeter > 0 && XRes > 0 && YRes > 0) {
        Image.setDotsPerMeterX(qRound(XRes * PerMeter));
        Image.setDotsPerMeterY(qRound(YRes * PerMeter));
    }
    return Image;
}

// Builds the whole file in memory in the order header, pixels, directory, extra values. The
// offsets are computed beforehand, so the order and sizes of what is appended must match them.
bool WriteTiffImage(const QImage& Source, const QString& FileName)
{
    if (Source.isNull())
        return false;
    QImage Image;
    quint16 Photometric = 1, Spp = 1, Bps = 8;
    if (Source.format() == QImage::Format_Mono || Source.format() == QImage::Format_MonoLSB) {
        Image = Source.convertToFormat(QImage::Format_Mono);
        const QList<QRgb> Colors = Image.colorTable();
        const int Zero = Colors.size() > 0 ? qGray(Colors[0]) : 0;
        const int One = Colors.size() > 1 ? qGray(Colors[1]) : 255;
        // The darker of the two colours decides the meaning of the bits: if colour 0 is the
        // lighter one, zero is written as white.
        Photometric = Zero <= One ? 1 : 0;
        Bps = 1;
    } else if (Source.format() == QImage::Format_Grayscale8 || Source.format() == QImage::Format_Grayscale16
               || (Source.format() == QImage::Format_Indexed8 && Source.isGrayscale())) {
        Image = Source.convertToFormat(QImage::Format_Grayscale8);
    } else {
        Image = Source.convertToFormat(QImage::Format_RGB888);
        Photometric = 2;
        Spp = 3;
    }
    const quint32 W = quint32(Image.width()), H = quint32(Image.height());
    const quint64 RowBytes = (quint64(W) * Spp * Bps + 7) / 8;
    const quint64 DataSize = RowBytes * H;
    // TIFF offsets are 32 bits wide, so this leaves room for the directory after the pixels.
    if (DataSize > 0xF0000000ULL)
        return false;

    const quint32 DataOffset = 8;
    // The directory must start at an even offset: 15 data bytes give 8 + 15 + 1 = 24. The pad byte
    // appended after the pixels belongs to this sum.
    const quint32 IfdOffset = DataOffset + quint32(DataSize) + (DataSize & 1);
    // Must equal the number of Entry calls below, since ExtraOffset is derived from it.
    constexpr quint16 Entries = 13;
    const quint32 ExtraOffset = IfdOffset + 2 + Entries * 12 + 4; // rationals, then the bits array
    // Per metre to per inch: 11811 * 0.0254 is 299.9994, rounded to 300. The minimum of 1 avoids a
    // zero resolution.
    const quint32 DotsX = quint32(qMax(1, qRound(Image.dotsPerMeterX() * 0.0254)));
    const quint32 DotsY = quint32(qMax(1, qRound(Image.dotsPerMeterY() * 0.0254)));

    QByteArray Out;
    Out.reserve(qsizetype(ExtraOffset + 32));
    auto Put16 = [&Out](quint16 V) { uchar B[2]; qToLittleEndian(V, B); Out.append(reinterpret_cast<char*>(B), 2); };
    auto Put32 = [&Out](quint32 V) { uchar B[4]; qToLittleEndian(V, B); Out.append(reinterpret_cast<char*>(B), 4); };
    auto Entry = [&](quint16 Tag, quint16 Type, quint32 Count, quint32 Value) {
        Put16(Tag);
        Put16(Type);
        Put32(Count);
        // A single SHORT fills the first two bytes of the value field, and the rest is zero.
        if (Type == 3 && Count == 1) {
            Put16(quint16(Value));
            Put16(0);
        } else {
            Put32(Value);
        }
    };

    Out.append("II*\0", 4);
    Put32(IfdOffset);
    for (quint32 Y = 0; Y < H; ++Y)
        Out.append(reinterpret_cast<const char*>(Image.constScanLine(int(Y))), qsizetype(RowBytes));
    if (DataSize & 1)
        Out.append('\0');

    Put16(Entries);
    // TIFF wants the entries in ascending tag order, so a new one belongs at its place by number.
    Entry(256, 4, 1, W);
    Entry(257, 4, 1, H);
    if (Spp == 1)
        Entry(258, 3, 1, Bps);
    else
        Entry(258, 3, 3, ExtraOffset + 16);
    Entry(259, 3, 1, 1);
    Entry(262, 3, 1, Photometric);
    // All rows form one strip, so a single offset and byte count are enough, and rows per strip is
    // the full height.
    Entry(273, 4, 1, DataOffset);
    Entry(277, 3, 1, Spp);
    Entry(278, 4, 1, H);
    Entry(279, 4, 1, quint32(DataSize));
    Entry(282, 5, 1, ExtraOffset);
    Entry(283, 5, 1, ExtraOffset + 8);
    Entry(284, 3, 1, 1);
    Entry(296, 3, 1, 2);
    // A next-directory offset of zero ends the file's list of images.
    Put32(0);
    // Two rationals of eight bytes each, then the bits per sample at ExtraOffset + 16, as the
    // entries above refer to them.
    Put32(DotsX);
    Put32(1);
    Put32(DotsY);
    Put32(1);
    for (int I = 0; I < 3; ++I)
        Put16(Bps);

    QFile F(FileName);
    if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool Ok = F.write(Out) == Out.size();
    F.close();
    // Buffered data may fail to reach the disk only when the file closes, so the error is checked
    // after that.
    return Ok && F.error() == QFile::NoError;
}

} // namespace kl
