/*
 * Checks where the configuration file is searched for, how values written to it are read back, and
 * what the start-up routine puts into the global variables. The fixture leads the home, config and
 * data folders into a temporary directory, so the outcome depends on files each test makes itself.
 * GetConfigFileName searches afresh on a call, whereas WriteGlobalParam settles on a path and
 * keeps it in GlobalConfigFileName, which a test must clear to imitate a restart. The mode flags,
 * the keys and that path are process-wide, which is why the fixture resets them around each test.
 */
#include "core/KLFuncsConfig.h"

#include "base/FormSplash.h"
#include "core/KLFuncsPatchlevel.h"
#include "base/dzCrypt.h"
#include "base/dzSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace kl;

namespace {

// A new user: home, config and data folders in a temporary folder, no
// KLDBCONFIGPATH, neither program mode; everything put back afterwards.
class ConfigFileTest : public ::testing::Test {
protected:
    QTemporaryDir Root;
    // An empty optional means that the variable was not set at all, which TearDown must tell apart
    // from one set to an empty text.
    std::map<QByteArray, std::optional<QByteArray>> SavedEnv;

    void SetEnv(const char* Name, const QString& Value)
    {
        // Just the first change of a name is recorded. SetUp removes KLDBCONFIGPATH and a test may
        // set it afterwards; saving again would replace the real original with the fixture's own
        // value.
        if (!SavedEnv.count(Name))
            SavedEnv[Name] = qEnvironmentVariableIsSet(Name) ? std::optional(qgetenv(Name)) : std::nullopt;
        qputenv(Name, Value.toUtf8());
    }
    void UnsetEnv(const char* Name)
    {
        // Going through SetEnv records the original value before the variable is removed.
        SetEnv(Name, QString());
        qunsetenv(Name);
    }
    QString Dir(const QString& Sub) const
    {
        QDir().mkpath(Root.filePath(Sub));
        return Root.filePath(Sub);
    }
    static void Touch(const QString& File)
    {
        // Makes the parent folders first, since opening a file for writing does not create them.
        QDir().mkpath(QFileInfo(File).path());
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("[General]\n");
    }
    QString Home() const { return Root.filePath("home"); }
    QString Local() const { return Root.filePath("data/Kelvo"); }
    QString Roaming() const { return Root.filePath("config/Kelvo"); }

    void SetUp() override
    {
        // Only the home folder is made here. The config and data folders are merely named, so a
        // test can observe whether the lookup creates them.
        SetEnv("HOME", Dir("home"));
        SetEnv("XDG_CONFIG_HOME", Root.filePath("config"));
        SetEnv("XDG_DATA_HOME", Root.filePath("data"));
        UnsetEnv("KLDBCONFIGPATH");
        IsPortableMode = false;
        GlobalConfigFileName.clear();
    }
    void TearDown() override
    {
        for (const auto& [Name, Value] : SavedEnv) {
            if (Value)
                qputenv(Name.constData(), *Value);
            else
                qunsetenv(Name.constData());
        }
        IsPortableMode = false;
        PortableDataPath.clear();
        GlobalConfigFileName.clear();
        // The start-up test loads another password key; without this, later tests in the same
        // process would go on with it.
        PasswordKey = DefaultPasswordKey;
        TextKey = QString::fromLatin1(DefaultTextKey);
    }
};

TEST_F(ConfigFileTest, TheFirstFolderInOrderThatHoldsTheFileWins)
{
    const QString First = Dir("first"), Env = Dir("env");
    SetEnv("KLDBCONFIGPATH", Env + "/ ");   // trailing blank and separator go
    // Files added from the last place to the first: each new one wins.
    for (const QString& File : {Roaming() + "/Kelvo.ini", Local() + "/Kelvo.ini", Home() + "/Kelvo.ini",
                                Env + "/Kelvo.ini", First + "/Kelvo.ini"}) {
        // Earlier files stay in place, so round one has the roaming file alone and round five has
        // all five. The resulting precedence is argument, environment, home, local, roaming.
        Touch(File);
        EXPECT_EQ(GetConfigFileName(First + "\\"), File);
    }
}

TEST_F(ConfigFileTest, WithoutAnyFileTheRoamingFolderIsTakenAndBothProductFoldersAreMade)
{
    SetEnv("KLDBCONFIGPATH", Dir("empty"));
    EXPECT_EQ(GetConfigFileName(Dir("first")), Roaming() + "/Kelvo.ini");
    EXPECT_TRUE(QFileInfo(Local()).isDir());
    EXPECT_TRUE(QDir(Local()).isEmpty());
    EXPECT_TRUE(QFileInfo(Roaming()).isDir());

    // A file in the roaming folder is still found behind the empty ones.
    Touch(Roaming() + "/Kelvo.ini");
    EXPECT_EQ(GetConfigFileName(Dir("first")), Roaming() + "/Kelvo.ini");
}

TEST_F(ConfigFileTest, WhatANewInstallationWritesIsFoundAgainAndThePathStaysFixed)
{
    WriteGlobalParam("General", "ShowSplash", false);
    const QString Fixed = GlobalConfigFileName;
    EXPECT_EQ(Fixed, Roaming() + "/Kelvo.ini");
    // With the path forgotten, the next call has to search the folders again, as a newly started
    // program would.
    GlobalConfigFileName.clear();
    // The ini routines may store the new file under a lower-case name; the
    // next start must still take it.
    const QString Found = GetConfigFileName(QString());
    EXPECT_TRUE(QFileInfo(Found).isFile()) << Found.toStdString();
    EXPECT_EQ(ReadGlobalParam("General", "ShowSplash", true), QVariant(false));

    // Once fixed, a file that appears in an earlier folder is not looked at.
    Touch(Home() + "/Kelvo.ini");
    WriteIniValue(Home() + "/Kelvo.ini", "Messaging", "interval", 9);
    // The home file holds 9, but the default 5 comes back because the fixed roaming file has no
    // such entry.
    EXPECT_EQ(ReadGlobalParam("Messaging", "interval", 5), QVariant(5));
    EXPECT_EQ(ReadGlobalParam("Messaging", "missing", 7), QVariant(7));
}

TEST_F(ConfigFileTest, PortableModeUsesTheDataFolderEvenWithoutAFile)
{
    Touch(Dir("first") + "/Kelvo.ini");
    IsPortableMode = true;
    PortableDataPath = Root.filePath("stick/Data");
    EXPECT_EQ(GetConfigFileName(Dir("first")), Root.filePath("stick/Data/Kelvo.ini"));
    EXPECT_FALSE(QFileInfo(Roaming()).exists());

    QDir().mkpath(PortableDataPath);
    WriteGlobalParam("DBConnectionCheck", "PingTimeout", 20);
    // Looks for any file instead of a given name, because the ini routines may change the case of
    // the name.
    EXPECT_FALSE(QDir(PortableDataPath).isEmpty());
    EXPECT_EQ(ReadGlobalParam("DBConnectionCheck", "PingTimeout", 10), QVariant(20));
}

TEST_F(ConfigFileTest, PortableNeedsBothSubFolders)
{
    const QString P = Dir("prog");
    EXPECT_FALSE(IsPortableProgramFolder(P));
    Dir("prog/Data");
    EXPECT_FALSE(IsPortableProgramFolder(P));
    // Takes Data away again, so that App is tested on its own before both exist together.
    QDir(P).rmdir("Data");
    Dir("prog/App");
    EXPECT_FALSE(IsPortableProgramFolder(P));
    Dir("prog/Data");
    EXPECT_TRUE(IsPortableProgramFolder(P));
}

TEST_F(ConfigFileTest, UnitStartFillsTheGlobalValuesAndLoadsTheScramblerKeys)
{
    SetEnv("U3_DEVICE_SERIAL", "1234-ABCD");
    SetEnv("U3_APP_DATA_PATH", "/u3/data");
    UnsetEnv("U3_HOST_EXEC_PATH");
    const QString Env = Dir("env");
    SetEnv("KLDBCONFIGPATH", Env);
    WriteIniValue(Env + "/Kelvo.ini", "Scrambler", "PasswordKey", 4711);
    WriteIniValue(Env + "/Kelvo.ini", "General", "ManualURL", "https://handbuch.example");
    // Gives the list an entry beforehand, so that the count of 0 below proves that the start
    // empties it.
    UserRights.Add("{11111111-1111-1111-1111-111111111111}");

    InitKLFuncsConfig();

    const QString Prog = QCoreApplication::applicationDirPath();
    EXPECT_EQ(UserRights.Count(), 0);
    EXPECT_EQ(U3DeviceSerial, "1234-ABCD");
    EXPECT_EQ(U3AppDataPath, "/u3/data");
    EXPECT_EQ(U3HostExecPath, "");
    EXPECT_FALSE(IsU3Mode);  // no U3 drives here, whatever the environment says
    EXPECT_FALSE(IsPortableMode);
    EXPECT_EQ(PortableDataPath, Prog + "/Data");
    EXPECT_EQ(HelpFolder, Prog + "/Other/Help");
    EXPECT_EQ(ProgramTitle, "Kelvo");
    EXPECT_EQ(ManualURL, "https://handbuch.example/pro2");  // the installation's address, none built in
    EXPECT_TRUE(ProgramVersionText.startsWith("Version "));
    EXPECT_TRUE(ProgramVersionText.endsWith(QStringLiteral(" (PL%1)").arg(ProgramPatchLevel)));
    EXPECT_EQ(PasswordKey, 4711);
    EXPECT_EQ(SplashPatchLevel, ProgramPatchLevel) << "the splash names the same level";
    ASSERT_TRUE(SplashIsPortableMode);
    // The mode is changed after the start: the splash function must read the variable when called,
    // not return a value captured earlier.
    IsPortableMode = true;
    EXPECT_TRUE(SplashIsPortableMode());
    EXPECT_TRUE(GlobalConfigFileName.isEmpty());
}

} // namespace
