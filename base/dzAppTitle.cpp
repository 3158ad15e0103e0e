/*
 * Holds one title per process in a function-local static, built on first use; setting an empty
 * title brings the application name back.
 */
#include "base/dzAppTitle.h"

#include <QCoreApplication>

namespace kl {

namespace {

QString& StoredApplicationTitle()
{
    static QString Title;
    return Title;
}

} // namespace

QString ApplicationTitle()
{
    const QString& T = StoredApplicationTitle();
    return T.isEmpty() ? QCoreApplication::applicationName() : T;
}

void SetApplicationTitle(const QString& Title)
{
    StoredApplicationTitle() = Title;
}

} // namespace kl
