/*
 * Checks how the debug log picks its file name and folder and what it writes, with the clock
 * pinned so that names and lines can be compared exactly. The fixture points the XDG variables
 * into a temporary folder before a test and resets the clock override and DebugMode, which are
 * shared by the whole process, after it. Tests choose the log folder through the stored setting or
 * leave it unusable to reach the fallback.
 */
#include "base/dzDebugLog.h"

#include "ShellTestSupport.h"
#include "base/dzSettings.h"
#include "base/dzSystemInfo.h"
#include "rtl/CodePage1252.h"
#include "rtl/DateUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kl;
using kl::test::ScopedEnv;

namespace {

// A registry store and data folder of their own, the clock at 5 March 2012 10:11:12.
class DebugLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Env.Set("XDG_CONFIG_HOME", (Dir.path() + "/config").toUtf8());
        // Names the folder without creating it; a test that wants a working fallback has to make
        // it first.
        Env.Set("XDG_DATA_HOME", (Dir.path() + "/data").toUtf8());
        SetNowOverride([] { return EncodeDateTime(2012, 3, 5, 10, 11, 12, 0); });
    }
    void TearDown() override
    {
        SetNowOverride(nullptr);
        DebugMode = false;
    }
    QString LogFolder() const { return Dir.path() + "/logs"; }
    void UseLogFolder(const QString& Folder)
    {
        WriteRegistryValue("Configuration", "Logfilepath", QVariant(Folder));
    }

    QTemporaryDir Dir;
    ScopedEnv Env;
};

} // namespace

TEST_F(DebugLog, FileNamePerPeriodInTheProgramFolder)
{
    const QString base = QCoreApplication::applicationDirPath() + "/kl_base_tests";
    // The argument sets how much of the date enters the name: 0 nothing, 1 the day, 2 the month, 3
    // the year.
    EXPECT_EQ(GetLogFileName(0), base + ".log");
    EXPECT_EQ(GetLogFileName(1), base + " 2012-03-05.log");
    EXPECT_EQ(GetLogFileName(2), base + " 2012-03.log");
    EXPECT_EQ(GetLogFileName(3), base + " 2012.log");
}

TEST_F(DebugLog, FolderFromTheSettingElseLocalData)
{
    QDir().mkpath(LogFolder());
    UseLogFolder(LogFolder());
    EXPECT_EQ(GetLogFileName(1), LogFolder() + "/kl_base_tests 2012-03-05.log");
    // A folder that cannot be written to gives way to the local application data.
    UseLogFolder(Dir.path() + "/nicht-da");
    QDir().mkpath(Dir.path() + "/data");
    EXPECT_EQ(GetLogFileName(0), Dir.path() + "/data/kl_base_tests.log");
}

TEST_F(DebugLog, WritesLinesOnlyInDebugMode)
{
    QDir().mkpath(LogFolder());
    UseLogFolder(LogFolder());
    const QString file = LogFolder() + "/kl_base_tests.log";

    WriteLogEntry("nicht geschrieben");
    EXPECT_FALSE(QFile::exists(file));

    DebugMode = true;
    WriteLogEntry(QString::fromUtf8("DB: Verbindung hergestellt."));
    // The clock moves on by one second, so the second line shows that the time is taken per entry.
    SetNowOverride([] { return EncodeDateTime(2012, 3, 5, 10, 11, 13, 0); });
    WriteLogEntry(QString::fromUtf8("Grüße"));

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString user = GetWindowsUserName();
    // Compared as raw bytes: ü and ß take one byte each in code page 1252, and lines end in CR LF.
    const QByteArray expected = StringToCp1252("05.03.2012 10:11:12 " + user + ": DB: Verbindung hergestellt.\r\n" +
                                               "05.03.2012 10:11:13 " + user + QString::fromUtf8(": Grüße\r\n"));
    EXPECT_EQ(f.readAll(), expected);
}

TEST_F(DebugLog, ErrorsAreSwallowed)
{
    // The log folder falls back to a local data folder that does not exist.
    UseLogFolder(Dir.path() + "/nicht-da");
    DebugMode = true;
    EXPECT_NO_THROW(WriteLogEntry("geht verloren"));
    EXPECT_FALSE(QFile::exists(Dir.path() + "/data/kl_base_tests.log"));
}
