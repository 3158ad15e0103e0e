/*
 * Appends timestamped lines to a text log in a configured folder or the program's own.
 * WriteLogEntry does nothing unless DebugMode is set; otherwise it gets the path from
 * GetLogFileName and opens the file anew for each entry.
 */
#include "base/dzDebugLog.h"

#include "base/dzFiles.h"
#include "base/dzSettings.h"
#include "base/dzSystemInfo.h"
#include "rtl/CodePage1252.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace kl {

bool DebugMode = false;

QString GetLogFileName(int Period)
{
    const QString programDir = QCoreApplication::applicationDirPath();
    QString folder = ReadRegistryValue(QStringLiteral("Configuration"), QStringLiteral("Logfilepath"),
                                       QVariant(programDir))
                         .toString();
    // An empty folder setting means the program's own folder.
    if (folder.isEmpty())
        folder = programDir;
    // This applies to a configured folder as well as to the program's.
    if (IsDirWriteProtected(folder))
        folder = GetLocalAppDataDir();

    QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    switch (Period) {
    case 1: name += QLatin1Char(' ') + FormatDateTime(QStringLiteral("yyyy-mm-dd"), Date()); break;
    case 2: name += QLatin1Char(' ') + FormatDateTime(QStringLiteral("yyyy-mm"), Date()); break;
    case 3: name += QLatin1Char(' ') + FormatDateTime(QStringLiteral("yyyy"), Date()); break;
    default: break;
    }
    return IncludeTrailingPathDelimiter(folder) + name + QLatin1String(".log");
}

void WriteLogEntry(const QString& Text)
{
    if (!DebugMode)
        return;
    try {
        const QString line =
            FormatDateTime(FormatSettings.ShortDateFormat + QLatin1Char(' ') + FormatSettings.LongTimeFormat, Now()) +
            QLatin1Char(' ') + GetWindowsUserName() + QLatin1String(": ") + Text + QLatin1String("\r\n");
        // Period 0 gives the name without a date, so entries of all days go to one file; when it
        // cannot be opened, the entry is dropped silently.
        QFile f(GetLogFileName(0));
        if (f.open(QIODevice::WriteOnly | QIODevice::Append))
            f.write(StringToCp1252(line));
    } catch (...) {
        // the log never disturbs the program
    }
}

} // namespace kl
