/*
 * Checks the routines that ask the process and its surroundings for facts: command-line switches,
 * version numbers, environment, user name, registry settings, installed programs and the time
 * since the last input. Most of these facts are global state, so the tests replace them, call the
 * routine and put the old state back. EnvVar does this by scope for environment variables; the
 * application version, the message handler and the input clock are saved or reset by hand. Those
 * hand-made steps have to be reached at the end of the test, or later tests would see the replaced
 * values.
 */
#include "base/dzSystemInfo.h"

#include "rtl/SysUtils.h"
#include "win/Registry.h"
#include "win/UserSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

using namespace kl;

// Sets an environment variable for one scope.
class EnvVar {
public:
    // The old value is read in the initialisers, before the body changes the variable. A null
    // Value removes the variable, while an empty one that is not null sets it to nothing.
    EnvVar(const char* Name, const QByteArray& Value)
        : FName(Name), FOld(qgetenv(Name)), FWasSet(qEnvironmentVariableIsSet(Name))
    {
        if (Value.isNull())
            qunsetenv(Name);
        else
            qputenv(Name, Value);
    }
    // FOld alone cannot tell an unset variable from one set to an empty value, so FWasSet decides
    // between removing and restoring it.
    ~EnvVar()
    {
        if (FWasSet)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    // Only the pointer is kept, so the name has to outlive the object; string literals do.
    const char* FName;
    QByteArray FOld;
    bool FWasSet;
};

// ------------------------------------------------------------ command line

TEST(GetParamValue, FirstSwitchBeginningWithTheNameDecides)
{
    struct Case {
        QStringList Arguments;
        const char* Name;
        const char* Value;
    };
    // A switch starts with "-", "/" or "\\" and may carry a value behind "=" or ":"; without
    // either the result is "TRUE". Case is ignored and quotes are removed. An empty result can
    // mean a missing switch, an empty value or, as for "-qx" before "-q", that an earlier longer
    // word ended the search.
    const Case Cases[] = {
        {{"kelvo", "-LocalID=de"}, "localid", "de"},
        {{"kelvo", "\"-LocalID:en\""}, "LocalID", "en"},
        {{"kelvo", "/q"}, "q", "TRUE"},
        {{"kelvo", "-qx", "-q"}, "q", ""},           // a longer word ends the search
        {{"kelvo", "data.kld", "-other", "\\q=1"}, "q", "1"},
        {{"kelvo", "-x:\"a b\""}, "x", "a b"},
        {{"kelvo", "-x="}, "x", ""},
        {{"-q"}, "q", ""},                           // the program itself is no parameter
        {{"kelvo", "q"}, "q", ""},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(GetParamValue(QString::fromUtf8(C.Name), C.Arguments), QString::fromUtf8(C.Value))
            << C.Arguments.join(u' ').toStdString();

    // Values are cut to 255 characters, so 45 of the 300 are lost.
    const QString Long(300, u'v');
    EXPECT_EQ(GetParamValue(QStringLiteral("p"), {QStringLiteral("kelvo"), QStringLiteral("-p=") + Long}),
              Long.left(255));
}

TEST(GetParamValueFrom, LooksBehindTheProgramPath)
{
    const QString Program = QCoreApplication::applicationFilePath();
    struct Case {
        QString CommandLine;
        const char* Name;
        const char* Value;
    };
    // Here the whole command line is one string, so the program path has to be skipped first,
    // quoted or not and in any case. Only the first ":" or "=" separates name and value:
    // /path=c:/x gives "c:/x", and the slash inside it starts no new switch.
    const Case Cases[] = {
        {u'"' + Program + QStringLiteral("\" -debug"), "debug", "TRUE"},
        {Program.toUpper() + QStringLiteral(" /Q"), "q", "TRUE"},
        {QStringLiteral("x -developer"), "dev", ""},   // whole names only
        {Program + QStringLiteral(" -LocalID:de /path=c:/x"), "localid", "de"},
        {Program + QStringLiteral(" -LocalID:de /path=c:/x"), "path", "c:/x"},
        {QStringLiteral("kelvo \"-file=a b\""), "file", "a b"},
        {QStringLiteral("kelvo -a -b=\"v\""), "b", "v"},
        {QStringLiteral("kelvo -a"), "b", ""},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(GetParamValueFrom(QString::fromUtf8(C.Name), C.CommandLine), QString::fromUtf8(C.Value))
            << C.CommandLine.toStdString();
    EXPECT_TRUE(HasParamIn(QStringLiteral("debug"), Program + QStringLiteral(" -debug")));
    EXPECT_FALSE(HasParamIn(QStringLiteral("dev"), QStringLiteral("-developer")));
}

// ------------------------------------------------------------ versions

TEST(VersionTexts, ComeFromTheApplicationVersion)
{
    const QString Saved = QCoreApplication::applicationVersion();
    const QString Program = QCoreApplication::applicationFilePath();
    struct Case {
        const char* Version;
        const char* Text;          // GetFileVersionText without the build word
        const char* BuildWordText; // with it
        const char* Numbers;
    };
    const Case Cases[] = {
        {"2.1.0.0", "2.1", "2.1", "2.1.0.0"},
        {"2.1.3.0", "2.1.3", "2.1.3", "2.1.3.0"},
        {"2.1.3.7", "2.1.3.007", "2.1.3 Build 007", "2.1.3.7"},
        {"2.1", "2.1", "2.1", "2.1.0.0"},
        {"0.1.0.1234", "0.1.0.1234", "0.1.0 Build 1234", "0.1.0.1234"},
        {"", "0.0", "0.0", "0.0.0.0"},
        {"1.x", "0.0", "0.0", "0.0.0.0"},
    };
    for (const Case& C : Cases) {
        QCoreApplication::setApplicationVersion(QString::fromUtf8(C.Version));
        EXPECT_EQ(GetFileVersionText(Program, false), QString::fromUtf8(C.Text)) << C.Version;
        EXPECT_EQ(GetFileVersionText(Program, true), QString::fromUtf8(C.BuildWordText)) << C.Version;
        EXPECT_EQ(GetProgramVersionText(true), QStringLiteral("Version ") + QString::fromUtf8(C.BuildWordText));
        EXPECT_EQ(GetFileVersionNumbers(Program), QString::fromUtf8(C.Numbers)) << C.Version;
    }

    // Other files have no version here; missing ones give nothing at all.
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1.3.7"));
    QTemporaryDir Dir;
    const QString Other = Dir.filePath(QStringLiteral("other.bin"));
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(Other).open(QIODevice::WriteOnly);
    quint16 Major = 9, Minor = 9, Release = 9, Build = 9;
    EXPECT_TRUE(ReadFileVersion(Program, Major, Minor, Release, Build));
    EXPECT_EQ((std::vector<int>{Major, Minor, Release, Build}), (std::vector<int>{2, 1, 3, 7}));
    EXPECT_FALSE(ReadFileVersion(Other, Major, Minor, Release, Build));
    EXPECT_EQ(GetFileVersionText(Other, true), QStringLiteral("0.0"));
    EXPECT_EQ(GetFileVersionText(Dir.filePath(QStringLiteral("missing")), true), QString());
    EXPECT_EQ(GetFileVersionNumbers(Dir.filePath(QStringLiteral("missing"))), QString());
    QCoreApplication::setApplicationVersion(Saved);
}

// ------------------------------------------------------------ names and environment

TEST(GetEnvVar, GivesTheWholeValue)
{
    const QByteArray Long(300, 'v');
    const EnvVar Set("KL_TEST_LONG_VALUE", Long);
    EXPECT_EQ(GetEnvVar(QStringLiteral("KL_TEST_LONG_VALUE")).size(), 300);
    const EnvVar Unset("KL_TEST_NOT_SET", QByteArray());
    EXPECT_EQ(GetEnvVar(QStringLiteral("KL_TEST_NOT_SET")), QString());
}

TEST(GetWindowsUserName, IsTheLoginNotUserVariable)
{
    // A false USER shows that the name is taken from the account of the process, as getpwuid gives
    // it.
    const EnvVar User("USER", "somebody-else");
    EXPECT_EQ(GetWindowsUserName(), QString::fromLocal8Bit(getpwuid(getuid())->pw_name));
}

TEST(IsDeveloperMachine, NamesComeFromTheRegistry)
{
    QTemporaryDir Dir;
    // Dir is declared before Config, so the variable is restored before the folder it points to is
    // deleted.
    const EnvVar Config("XDG_CONFIG_HOME", QFile::encodeName(Dir.path()));
    EXPECT_FALSE(IsDeveloperMachine(false));  // no names stored

    const QString Key = QStringLiteral("Software\\kl_base_tests\\Configuration");
    TRegistry Registry;
    ASSERT_TRUE(Registry.OpenKey(Key, true));
    Registry.WriteString(QStringLiteral("DeveloperUserNames"), QString());
    EXPECT_FALSE(IsDeveloperMachine(false));
    // The stored list is separated by semicolons. The blanks around the user's name and its upper
    // case show that entries are trimmed and compared without regard to case.
    Registry.WriteString(QStringLiteral("DeveloperUserNames"),
                         QStringLiteral("HANS; ") + GetWindowsUserName().toUpper() + QStringLiteral(" ;OTTO"));
    EXPECT_TRUE(IsDeveloperMachine(false));
    EXPECT_FALSE(IsDeveloperMachine(true));  // there is no workgroup "ARBEITSGRUPPE" here
}

// ------------------------------------------------------------ messages and the process

TEST(LockComputer, WithoutTheLoginManagerSaysSo)
{
    QStringList Shown;
    // The handler holds a reference to the local Shown, so it is taken out again before the test
    // returns.
    PlainMessageHandler = [&Shown](const QString& Text) { Shown.append(Text); };
    {
        // With PATH naming only an empty folder, no helper program can be found through it. The
        // block ends before the check, so PATH is already restored there.
        QTemporaryDir Empty;
        const EnvVar Path("PATH", QFile::encodeName(Empty.path()));
        LockComputer();
    }
    PlainMessageHandler = nullptr;
    EXPECT_EQ(Shown, QStringList{QStringLiteral("DLL nicht gefunden !")});
}

TEST(TerminateOwnProcessDeathTest, EndsWithExitCodeZero)
{
    // In this style the child process runs the test program afresh instead of only being forked,
    // which matters once other threads exist. The ending process is that child, and the test run
    // goes on.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(TerminateOwnProcess(), ::testing::ExitedWithCode(0), "");
}

// ------------------------------------------------------------ idle time

TEST(GetIdleSeconds, DoesNotWrapAfter49Days)
{
    const EnvVar Display("DISPLAY", QByteArray());  // the application's own input count
    const auto SavedClock = win::InputClock;
    qint64 Clock = (qint64(1) << 32) - 1000;  // just before a 32-bit millisecond counter wraps
    win::InputClock = [&Clock] { return Clock; };

    QObject Receiver;
    // Sending a key press sets the moment of the last input to the replaced clock's time, so the
    // idle time starts at 0.
    QKeyEvent Key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(&Receiver, &Key);
    EXPECT_EQ(GetIdleSeconds(), 0);
    Clock += 5500;
    EXPECT_EQ(GetIdleSeconds(), 5);
    // The factor has to be 64 bits wide: 50 days are 4,320,000,000 ms, more than 32 bits hold. The
    // 5500 ms before them count as 5 whole seconds, which gives 4,320,005 in all.
    Clock += qint64(50) * 24 * 3600 * 1000;
    EXPECT_EQ(GetIdleSeconds(), 50 * 24 * 3600 + 5);

    // The replaced clock refers to the local variable Clock and must not be called after the test
    // has returned.
    win::InputClock = SavedClock;
}

} // namespace
