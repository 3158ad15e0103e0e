#pragma once
// Where the project manager's help comes from: the help file of the
// program for its kind of installation, and when the online manual takes
// its place.
#include <QString>

#include <functional>

namespace kl {

struct THelpPlace {
    QString ProgramFile;       // the program's own path
    bool GermanSystem = false;
    bool U3Mode = false;
    bool PortableMode = false;
    QString U3DeviceExecPath;  // the U3 device's program folder
};

// The help file: in U3 mode the program's name with ".chm" in the device's
// program folder, in portable mode the same name in "Other/Help" of the
// program folder; otherwise the program's path with ".chm", on a German
// system "_de.chm" when its pages are there.
QString HelpFileOf(const THelpPlace& Place);

struct THelpSource {
    QString ChmFile;
    QString ExternalDomain;  // the online manual when it replaces the file
    bool PagesThere = false;

    // Without pages and without a manual nothing can be opened.
    bool Usable() const { return PagesThere || !ExternalDomain.isEmpty(); }
};

// The help file of Place, replaced by ManualURL when its pages are missing
// or lie on a network drive (and a manual address is configured).
THelpSource HelpSourceOf(const THelpPlace& Place, const QString& ManualURL,
                         const std::function<bool(const QString& Path)>& OnNetworkDrive);

// The place of this program and session.
THelpPlace CurrentHelpPlace();

} // namespace kl
