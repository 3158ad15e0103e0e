#pragma once
// Scanning paper documents through SANE's command-line front end
// `scanimage` (package sane-utils).
//
// The "source manager" is the scanimage program: it counts as loaded when
// it is found on PATH. A source is one of the devices `scanimage -L`
// reports; the user picks it through the chooser the caller hands in. A
// scan runs scanimage in the background (never a shell: an argument list,
// the device name exactly as scanimage reported it) and writes one TIFF
// per page into a new temporary folder; when it ends, each page is read
// into an image and handed to OnAcquire on the main thread, page by page,
// and the folder is removed.
//
// ReadTiffImage and WriteTiffImage read and write plain uncompressed TIFF
// (the kind scanimage writes: grey, line art or RGB, 1, 8 or 16 bits).

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QProcess;
class QTemporaryDir;

namespace kl {

class TScanner : public QObject {
    Q_OBJECT
public:
    struct TSource {
        QString Name;        // what scanimage takes as the device name
        QString Description; // vendor, model and type
    };
    enum TSelectResult { srSelected, srCancelled, srNoSource };
    // Answers the index of the chosen source, or -1 when the user cancelled.
    using TSourceChooser = std::function<int(const QList<TSource>& Sources)>;

    explicit TScanner(QObject* Owner = nullptr);
    ~TScanner() override;

    // ---- the source manager
    // Looks for scanimage; false when it is not there.
    bool LoadSourceManager();
    // Forgets the program and the chosen source; a running scan is stopped
    // first when Force is set, otherwise it is left to finish.
    void UnloadSourceManager(bool Force = false);
    bool SourceManagerLoaded() const { return !FProgram.isEmpty(); }
    QString ProgramPath() const { return FProgram; }

    // ---- sources
    // The devices scanimage lists (waits for it: listing is short); empty
    // without the source manager or when scanimage fails.
    QList<TSource> Sources();
    // Lists the sources and lets Chooser pick one.
    TSelectResult SelectSource(const TSourceChooser& Chooser);
    QString Source() const { return FSource; }
    void SetSource(const QString& Name) { FSource = Name; }

    // ---- acquiring
    // Pages per scan: 1 scans one page; more scans that many in a batch;
    // 0 scans a batch until the feeder is empty.
    int PageCount = 1;
    // Starts scanning from the chosen source in the background. False when
    // there is no source manager or source, a scan is running already, or
    // scanimage cannot be started.
    bool Acquire();
    bool Busy() const { return FProcess != nullptr; }

    // Once per scanned page, on the main thread, in page order.
    std::function<void(const QImage& Bitmap)> OnAcquire;

    // The last scan's error output when it failed, else empty.
    QString LastError() const { return FLastError; }

signals:
    // After the last page of a scan was handed on; Pages is how many.
    void ScanFinished(bool Ok, int Pages);

private:
    void ProcessDone(bool Ok);
    void StopProcess();

    QString FProgram;
    QString FSource;
    QString FLastError;
    QProcess* FProcess = nullptr;
    std::unique_ptr<QTemporaryDir> FPageDir;
};

// Reads an uncompressed TIFF file (first image) into a greyscale, mono or
// RGB image; a null image when the file cannot be read, uses anything else
// (compression, tiles, planes, other sample layouts) or has more than
// MaxTiffPixels pixels (a letter page at 1200 dpi has 135 million).
constexpr quint64 MaxTiffPixels = 200000000;
QImage ReadTiffImage(const QString& FileName);
// Writes Image as an uncompressed little-endian TIFF: line art for a
// two-colour mono image, grey for a grey one, RGB otherwise; false when
// the file cannot be written.
bool WriteTiffImage(const QImage& Image, const QString& FileName);

} // namespace kl
