#include "timing/KLStartupWarmUp.h"

#include <QFontDatabase>
#include <QImageReader>
#include <QMimeDatabase>

namespace kl {

TStartupWarmUp::TStartupWarmUp()
    : FThread([] {
          QFontDatabase::families();
          QImageReader::supportedImageFormats();
          QMimeDatabase().mimeTypeForName(QStringLiteral("application/octet-stream"));
      })
{
}

TStartupWarmUp::~TStartupWarmUp()
{
    if (FThread.joinable())
        FThread.join();
}

} // namespace kl
