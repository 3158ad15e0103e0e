#pragma once
// Helpers shared by the rtl tests.

#include "rtl/SysUtils.h"

#include <QString>

namespace kl::test {

// Restores FormatSettings and the clock when the test ends.
class SettingsGuard {
public:
    SettingsGuard() : FSaved(FormatSettings) {}
    ~SettingsGuard()
    {
        FormatSettings = FSaved;
        SetNowOverride(nullptr);
    }
    SettingsGuard(const SettingsGuard&) = delete;
    SettingsGuard& operator=(const SettingsGuard&) = delete;

private:
    TFormatSettings FSaved;
};

inline QString U(const char* s) { return QString::fromUtf8(s); }

} // namespace kl::test
