#include "timing/KLStartupWarmUp.h"

#include <QFontDatabase>
#include <QImageReader>
#include <QMimeDatabase>
#include <QSqlDatabase>

namespace kl {

TStartupWarmUp::TStartupWarmUp()
    : FThread([] {
          QFontDatabase::families();
          QImageReader::supportedImageFormats();
          QMimeDatabase().mimeTypeForName(QStringLiteral("application/octet-stream"));
          // The SQLite driver's plugin, by a connection of this thread that
          // is gone again at once.
          const QString Name = QStringLiteral("kl-startup-warm-up");
          QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
          QSqlDatabase::removeDatabase(Name);
      })
{
}

TStartupWarmUp::~TStartupWarmUp()
{
    if (FThread.joinable())
        FThread.join();
}

} // namespace kl
