#include "timing/KLStartupWarmUp.h"

#include <QDBusConnection>
#include <QFontDatabase>
#include <QImageReader>
#include <QMimeDatabase>
#include <QSqlDatabase>

namespace kl {

namespace {

// The D-Bus connection manager with its thread (the session events connect
// first), the image format plugins, the MIME database and the SQLite
// driver's plugin, in the order the start needs them.
void FillPluginCaches()
{
    const QString Name = QStringLiteral("kl-startup-warm-up");
    // An address of no transport: nothing is connected, but the manager
    // stands.
    QDBusConnection::connectToBus(QStringLiteral("disabled:"), Name);
    QDBusConnection::disconnectFromBus(Name);
    QImageReader::supportedImageFormats();
    QMimeDatabase().mimeTypeForName(QStringLiteral("application/octet-stream"));
    // By a connection of this thread that is gone again at once.
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
    QSqlDatabase::removeDatabase(Name);
}

} // namespace

TStartupWarmUp::TStartupWarmUp() : FFonts([] { QFontDatabase::families(); }), FPlugins(FillPluginCaches) {}

TStartupWarmUp::~TStartupWarmUp()
{
    for (std::thread* T : {&FFonts, &FPlugins})
        if (T->joinable())
            T->join();
}

} // namespace kl
