/*
 * Exercises the three places where settings live: the registry store, ini files and the section
 * text of user parameters, then the window bounds kept in the registry store. In each, the type of
 * the default passed to a read decides how the stored entry is interpreted, and an entry that does
 * not fit yields that default. The fixture redirects the configuration and data folders through
 * environment variables to empty temporary folders, so these must be set before the first read or
 * write. FormatSettings and the two hooks are global and are put back after use.
 */
#include "base/dzSettings.h"

#include "base/dzDialogHook.h"
#include "rtl/Currency.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <unistd.h>

namespace kl::test {

// A form class of its own, in a namespace, as the product's forms are.
class TfrmBoundsProbe : public QWidget {
    Q_OBJECT
};

} // namespace kl::test

using namespace kl;

namespace {

// A fresh user profile: empty config and data folders, German settings.
class SettingsTest : public ::testing::Test {
protected:
    // Members are built before SetUp runs, so OldConfig and OldData still hold the values from
    // before the redirection.
    QTemporaryDir Config, Data;
    QByteArray OldConfig = qgetenv("XDG_CONFIG_HOME"), OldData = qgetenv("XDG_DATA_HOME");

    void SetUp() override
    {
        qputenv("XDG_CONFIG_HOME", Config.path().toUtf8());
        qputenv("XDG_DATA_HOME", Data.path().toUtf8());
        FormatSettings = GermanFormatSettings();
    }
    void TearDown() override
    {
        // The old folders come back before the temporary ones are deleted, so later tests do not
        // point at missing paths.
        qputenv("XDG_CONFIG_HOME", OldConfig);
        qputenv("XDG_DATA_HOME", OldData);
        FormatSettings = GermanFormatSettings();
        // A test may leave a hook here that refers to its local variables, which are gone by now.
        FitFormToWorkAreaHook = nullptr;
    }
    static QString Program() { return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(); }
    // The registry store is an ini file under the configuration folder, in a subfolder named after
    // the running test program.
    QString StoreFile() const { return Config.filePath(Program() + "/registry.ini"); }
};

// Collects the messages of the dialog layer.
struct SettingsDialogRecorder {
    QStringList Messages;
    SettingsDialogRecorder()
    {
        TaskDialogHandler = [this](const TTaskDialogRequest& R) {
            Messages << R.Content;
            // Answers the request at once, so no window waits for a click.
            return 1;
        };
    }
    ~SettingsDialogRecorder() { TaskDialogHandler = nullptr; }
};

// Lets a test write its lines as a braced list.
TStringList Lines(const QStringList& L) { return TStringList(L); }

// --- registry ----------------------------------------------------------------------

TEST_F(SettingsTest, RegistryDefaultsOnAFreshProfile)
{
    EXPECT_EQ(ReadRegistryValue("Forms", "TfrmX_left", 120), QVariant(120));
    EXPECT_EQ(ReadRegistryValue("Forms", "TfrmX_left", QString("x")), QVariant(QString("x")));
    // Reading a missing value must leave no trace: neither the store file nor its folder is
    // created.
    EXPECT_FALSE(QFile::exists(StoreFile()));
    EXPECT_FALSE(QFileInfo::exists(Config.filePath(Program())));
}

TEST_F(SettingsTest, RegistryValuesByKind)
{
    // The 250 milliseconds show that the store keeps fractions of a second, which the ini text
    // below does not.
    const QDateTime When(QDate(2024, 3, 31), QTime(2, 30, 15, 250));
    struct Case { const char* Name; QVariant Value; QVariant Default; QVariant Expected; };
    // Value is written, Default selects the type for reading, and Expected is what must come back.
    // Int64 is the one entry that changes: 0x100000007 keeps its lower 32 bits, which are 7.
    const Case Cases[] = {
        {"Int", 42, 0, 42},
        {"Negative", -5, 0, -5},
        {"Int64", QVariant::fromValue(qint64(0x100000007LL)), QVariant::fromValue(qint64(0)),
         QVariant::fromValue(qint64(7))},  // cut to 32 bits
        {"Word", QVariant::fromValue(ushort(65535)), QVariant::fromValue(ushort(0)), QVariant::fromValue(ushort(65535))},
        {"LongWord", QVariant::fromValue(uint(4000000000u)), QVariant::fromValue(uint(0)),
         QVariant::fromValue(uint(4000000000u))},
        {"Double", 2.0 / 3, 0.0, 2.0 / 3},
        {"Single", QVariant::fromValue(1.5f), QVariant::fromValue(0.0f), QVariant::fromValue(1.5f)},
        {"Money", QVariant::fromValue(Currency::FromRaw(123456)), QVariant::fromValue(Currency()),
         QVariant::fromValue(Currency::FromRaw(123456))},
        {"Date", VarFromDateTime(QDateTimeToDateTime(When)), VarFromDateTime(0), VarFromDateTime(QDateTimeToDateTime(When))},
        {"Bool", true, false, true},
        {"Text", QString("Grüße\r\n\"x\""), QString(), QString("Grüße\r\n\"x\"")},
        {"Ansi", QByteArray("Stra\xdf" "e"), QByteArray(), QByteArray("Stra\xdf" "e")},
    };
    // All values are written before the first is read, so a write that damaged an earlier entry
    // would show up.
    for (const Case& C : Cases)
        WriteRegistryValue("Test", C.Name, C.Value);
    for (const Case& C : Cases) {
        const QVariant V = ReadRegistryValue("Test", C.Name, C.Default);
        // QVariant can treat values of different number types as equal, so the type is compared
        // separately.
        EXPECT_EQ(V.metaType(), C.Expected.metaType()) << C.Name;
        // Dates are compared as day numbers with floating-point tolerance, and Currency by its own
        // comparison.
        if (C.Expected.metaType().id() == QMetaType::QDateTime)
            EXPECT_DOUBLE_EQ(VarToDateTime(V), VarToDateTime(C.Expected)) << C.Name;
        else if (C.Expected.metaType() == QMetaType::fromType<Currency>())
            EXPECT_EQ(V.value<Currency>(), C.Expected.value<Currency>()) << C.Name;
        else
            EXPECT_EQ(V, C.Expected) << C.Name;
    }
    // A boolean is stored as a number, so an integer default reads it as 1.
    EXPECT_EQ(ReadRegistryValue("Test", "Bool", 0), QVariant(1));

    // Kinds the registry does not keep: nothing written, the default read.
    WriteRegistryValue("Test", "List", QStringList{"a"});
    WriteRegistryValue("Test", "Empty", QVariant());
    EXPECT_EQ(ReadRegistryValue("Test", "List", 9), QVariant(9));
    EXPECT_EQ(ReadRegistryValue("Test", "Empty", 9), QVariant(9));
    // A default of an unsupported type comes back as it is, even though the entry exists.
    EXPECT_EQ(ReadRegistryValue("Test", "Int", QStringList{"d"}), QVariant(QStringList{"d"}));
}

// A value stored with another type reads as the default, in every store.
TEST_F(SettingsTest, ABadlyTypedValueReadsAsTheDefault)
{
    WriteRegistryValue("Test", "D", 1.25);
    WriteRegistryValue("Test", "I", 3);
    WriteRegistryValue("Login", "RememberUsername", QStringLiteral("ja"));
    EXPECT_EQ(ReadRegistryValue("Test", "D", QString("d")), QVariant(QString("d")));
    // There is no conversion between number kinds: a stored 1.25 is not cut to 1 for an integer
    // default, and the stored 3 below is not widened for a double or Currency.
    EXPECT_EQ(ReadRegistryValue("Test", "D", 7), QVariant(7));
    EXPECT_EQ(ReadRegistryValue("Test", "I", 0.5), QVariant(0.5));
    EXPECT_EQ(ReadRegistryValue("Test", "I", QVariant::fromValue(Currency(2))).value<Currency>(), Currency(2));
    // Both defaults are tried, so a fixed true or false for the text "ja" could not pass for the
    // fallback.
    EXPECT_EQ(ReadRegistryValue("Login", "RememberUsername", true), QVariant(true));
    EXPECT_EQ(ReadRegistryValue("Login", "RememberUsername", false), QVariant(false));
    // This reader has no default parameter, so a value that is not text gives an empty string.
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, "Software\\" + Program() + "\\Test\\D"), QString());
    EXPECT_EQ(ReadRegistryValue("Test", "D", 0.0), QVariant(1.25));  // nothing was changed

    // The same rule for ini files. The file is written directly because these entries must contain
    // text that does not match the type asked for.
    const QString F = Data.filePath("typed.ini");
    QFile File(F);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("[Login]\nRememberUsername=ja\nWhen=gestern\nSize=-\n");
    File.close();
    EXPECT_EQ(ReadIniValue(F, "Login", "RememberUsername", true), QVariant(true));
    EXPECT_EQ(ReadIniValue(F, "Login", "RememberUsername", 4.5), QVariant(4.5));
    EXPECT_DOUBLE_EQ(VarToDateTime(ReadIniValue(F, "Login", "When", VarFromDateTime(2.5))), 2.5);
    EXPECT_EQ(ReadIniValue(F, "Login", "Size", 3), QVariant(3));

    const TStringList P = Lines({"[Login]", "RememberUsername=ja", "Amount=viel", "Huge=1e300"});
    EXPECT_EQ(ReadUserParams(&P, "Login", "RememberUsername", true), QVariant(true));
    EXPECT_EQ(ReadUserParams(&P, "Login", "Amount", 9.0), QVariant(9.0));
    // 1e300 is a readable number but far beyond the range of Currency, so it counts as unreadable
    // and gives 4.
    EXPECT_EQ(ReadUserParams(&P, "Login", "Huge", QVariant::fromValue(Currency(4))).value<Currency>(), Currency(4));
}

TEST_F(SettingsTest, RegistryPathsAndOtherRoots)
{
    // The cut is at the last backslash: "a\b\c" gives the key "a\b" and the name "c". Without a
    // backslash the whole text is the name, with one at the end the name is empty, and a forward
    // slash does not separate.
    struct Case { const char* Path; const char* Key; const char* Name; };
    for (const Case& C : {Case{"a\\b\\c", "a\\b", "c"}, Case{"abc", "", "abc"}, Case{"a/b", "", "a/b"},
                          Case{"a\\", "a", ""}, Case{"\\x", "", "x"}, Case{"", "", ""}}) {
        QString Key, Name;
        SplitRegistryPath(QString::fromLatin1(C.Path), Key, Name);
        EXPECT_EQ(Key, QString::fromLatin1(C.Key)) << C.Path;
        EXPECT_EQ(Name, QString::fromLatin1(C.Name)) << C.Path;
    }

    // Writing under the machine root is refused with false and without an exception.
    EXPECT_FALSE(WriteRegValue(HKEY_LOCAL_MACHINE, "Software\\kelvo\\X\\Y", 1));
    // A list cannot be stored, yet the call reports true; the next read gets its default and so
    // shows that nothing was written.
    EXPECT_TRUE(WriteRegValue(HKEY_CURRENT_USER, "Software\\" + Program() + "\\X\\Y", QStringList{}));
    EXPECT_EQ(ReadRegValue(HKEY_CURRENT_USER, "Software\\" + Program() + "\\X\\Y", 5), QVariant(5));
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, "Software\\" + Program() + "\\X\\Missing"), QString());
    EXPECT_EQ(ReadWindowsNTValue("ProductName"), QString());

    EXPECT_EQ(GetRegisteredOwner(), QString());
    // The owner's name comes from this value under the current user. It must be missing for the
    // check above, so the order of the steps matters.
    ASSERT_TRUE(WriteRegValue(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\Common\\UserInfo\\Username",
                              QString("Anna Berg")));
    EXPECT_EQ(GetRegisteredOwner(), QString("Anna Berg"));
}

// --- ini files ---------------------------------------------------------------------

TEST_F(SettingsTest, IniValuesByKind)
{
    const QString F = Data.filePath("test.ini");
    // Whole seconds only, since the ini text has no place for milliseconds and the value must come
    // back exactly.
    const TDateTime When = EncodeDateTime(2023, 12, 24, 18, 5, 9, 0);
    WriteIniValue(F, "S", "Int", 42);
    // 2^40 is kept in full here, while the registry store cuts such a value to 32 bits.
    WriteIniValue(F, "S", "Big", QVariant::fromValue(qint64(1) << 40));
    WriteIniValue(F, "S", "LongWord", QVariant::fromValue(uint(4000000000u)));
    WriteIniValue(F, "S", "Double", 1.5);
    WriteIniValue(F, "S", "Single", QVariant::fromValue(0.1f));
    WriteIniValue(F, "S", "Date", VarFromDateTime(When));
    WriteIniValue(F, "S", "Yes", true);
    WriteIniValue(F, "S", "No", false);
    WriteIniValue(F, "S", "Text", QString("a = b"));
    WriteIniValue(F, "S", "Ansi", QByteArray("\xe4"));
    WriteIniValue(F, "S", "Money", QVariant::fromValue(Currency(5)));  // not kept in ini files
    WriteIniValue(F, "S", "List", QStringList{"x"});
    QFile File(F);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    // The bytes are compared to fix the format on disk: German decimal comma and date, 1 and 0 for
    // booleans, and UTF-8 text, so the single byte E4 becomes C3 A4. Money and List leave no line
    // at all.
    EXPECT_EQ(File.readAll(), QByteArray("[S]\nInt=42\nBig=1099511627776\nLongWord=4000000000\nDouble=1,5\n"
                                         "Single=0,1\nDate=24.12.2023 18:05:09\nYes=1\nNo=0\nText=a = b\n"
                                         "Ansi=\xc3\xa4\n"));

    // Sections and names are found regardless of case.
    EXPECT_EQ(ReadIniValue(F, "s", "INT", 0), QVariant(42));
    EXPECT_EQ(ReadIniValue(F, "S", "Big", QVariant::fromValue(qint64(0))), QVariant::fromValue(qint64(1) << 40));
    EXPECT_EQ(ReadIniValue(F, "S", "LongWord", QVariant::fromValue(uint(0))), QVariant::fromValue(uint(4000000000u)));
    EXPECT_EQ(ReadIniValue(F, "S", "Double", 0.0), QVariant(1.5));
    EXPECT_EQ(ReadIniValue(F, "S", "Single", QVariant::fromValue(0.0f)), QVariant::fromValue(0.1f));
    EXPECT_DOUBLE_EQ(VarToDateTime(ReadIniValue(F, "S", "Date", VarFromDateTime(0))), When);
    EXPECT_EQ(ReadIniValue(F, "S", "Yes", false), QVariant(true));
    EXPECT_EQ(ReadIniValue(F, "S", "No", true), QVariant(false));
    EXPECT_EQ(ReadIniValue(F, "S", "Text", QString()), QVariant(QString("a = b")));
    // The two UTF-8 bytes turn back into the one byte that was written.
    EXPECT_EQ(ReadIniValue(F, "S", "Ansi", QByteArray()), QVariant(QByteArray("\xe4")));
    // Currency is not supported in ini files, so the default 7 wins although the entry holds 42.
    EXPECT_EQ(ReadIniValue(F, "S", "Int", QVariant::fromValue(Currency(7))).value<Currency>(), Currency(7));
}

TEST_F(SettingsTest, IniReadRules)
{
    const QString F = Data.filePath("rules.ini");
    QFile File(F);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    // Written directly, because these are entries a user might type and WriteIniValue would not
    // produce.
    File.write("[R]\nHex=0x1F\nJunk=abc\nTwo=2\nPoint=1.5\nEmpty=\nBadDate=32.13.2020\n");
    File.close();

    // Hexadecimal text is accepted for integers: 0x1F is 31.
    EXPECT_EQ(ReadIniValue(F, "R", "Hex", 0), QVariant(31));
    EXPECT_EQ(ReadIniValue(F, "R", "Junk", 7), QVariant(7));
    // A number other than 0 and 1 is still true as a boolean, while text that is no number falls
    // back to the default.
    EXPECT_EQ(ReadIniValue(F, "R", "Two", false), QVariant(true));
    EXPECT_EQ(ReadIniValue(F, "R", "Junk", true), QVariant(true));
    // An entry without a value exists, so as text it is empty and does not give the default. As a
    // number it is unreadable and does, as the check with 0.5 below shows.
    EXPECT_EQ(ReadIniValue(F, "R", "Empty", QString("d")), QVariant(QString()));
    // A missing entry gives the default exactly, milliseconds and all.
    const TDateTime Exact = EncodeDateTime(2020, 1, 2, 3, 4, 5, 678);
    EXPECT_DOUBLE_EQ(VarToDateTime(ReadIniValue(F, "R", "Missing", VarFromDateTime(Exact))), Exact);
    EXPECT_EQ(ReadIniValue(F, "Missing", "Hex", 0.25), QVariant(0.25));
    EXPECT_EQ(ReadIniValue(Data.filePath("none.ini"), "R", "Hex", 3), QVariant(3));

    EXPECT_EQ(ReadIniValue(F, "R", "Junk", 0.5), QVariant(0.5));
    // The point does not match the German comma, so 1.5 is unreadable here. After the switch of
    // the separator the same entry reads as 1.5.
    EXPECT_EQ(ReadIniValue(F, "R", "Point", 0.5), QVariant(0.5));  // German settings
    EXPECT_EQ(ReadIniValue(F, "R", "Empty", 0.5), QVariant(0.5));
    EXPECT_DOUBLE_EQ(VarToDateTime(ReadIniValue(F, "R", "BadDate", VarFromDateTime(1.5))), 1.5);
    FormatSettings.DecimalSeparator = u'.';
    EXPECT_EQ(ReadIniValue(F, "R", "Point", 0.0), QVariant(1.5));
}

TEST_F(SettingsTest, IniFileNameCase)
{
    QDir(Data.path()).mkdir("Conf");
    const QString Mixed = Data.filePath("Conf/Kelvo.ini");
    // A new file gets a name in lower case, but the folder part of the path is left alone.
    WriteIniValue(Mixed, "General", "A", 1);
    EXPECT_TRUE(QFile::exists(Data.filePath("Conf/kelvo.ini")));  // the folder keeps its case
    EXPECT_FALSE(QFile::exists(Mixed));
    EXPECT_EQ(ReadIniValue(Mixed, "General", "A", 0), QVariant(1));  // and the reader finds it

    // A file of the given name is used as it is.
    QDir(Data.path()).mkdir("Other");
    const QString Existing = Data.filePath("Other/Kelvo.ini");
    // Opening for writing creates an empty file with the mixed-case name. The writer must then use
    // it and not create a second one in lower case.
    ASSERT_TRUE(QFile(Existing).open(QIODevice::WriteOnly));
    WriteIniValue(Existing, "General", "B", 2);
    EXPECT_FALSE(QFile::exists(Data.filePath("Other/kelvo.ini")));
    EXPECT_EQ(ReadIniValue(Existing, "General", "B", 0), QVariant(2));

    // A folder that cannot be written: no file and no error.
    EXPECT_NO_THROW(WriteIniValue(Data.filePath("missing/x.ini"), "S", "K", 1));
    EXPECT_FALSE(QFileInfo::exists(Data.filePath("missing")));
}

// Makes a folder unwritable even for root (immutable flag) when chmod alone
// does not; undone on destruction.
struct WriteProtect {
    QString Folder;
    bool Immutable = false;
    explicit WriteProtect(const QString& F) : Folder(F)
    {
        // Takes away the right to write, which is enough to stop an ordinary user from creating
        // files in the folder.
        QFile::setPermissions(Folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
        // Root ignores the permission bits, so the immutable flag is needed. Setting it can fail,
        // for example on a file system without such flags, and only exit code 0 counts as success.
        if (geteuid() == 0)
            Immutable = QProcess::execute("chattr", {"+i", Folder}) == 0;
    }
    ~WriteProtect()
    {
        // The flag goes first, because permissions cannot be changed while it is set.
        if (Immutable)
            QProcess::execute("chattr", {"-i", Folder});
        // Sets a fixed rwxr-xr-x and does not restore whatever the folder had before.
        QFile::setPermissions(Folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                          | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }
    // Tells whether the protection can be relied on. A test should ask this before it expects
    // writes to fail.
    bool Works() const { return geteuid() != 0 || Immutable; }
};

TEST_F(SettingsTest, ProgramIniFile)
{
    const QString ExeDir = QCoreApplication::applicationDirPath();
    const QString Beside = ExeDir + '/' + Program().toLower() + ".ini";
    const QString Local = Data.filePath(Program() + '/' + Program() + ".ini");
    // A file left over from an aborted run would be chosen over the local one and break the first
    // checks.
    QFile::remove(Beside);

    // With false the name is just worked out. With true its folder is created as well, so the two
    // calls must come in this order.
    EXPECT_EQ(GetIniFileName(false), Local);
    EXPECT_FALSE(QFileInfo::exists(Data.filePath(Program())));
    EXPECT_EQ(GetIniFileName(true), Local);
    EXPECT_TRUE(QFileInfo(Data.filePath(Program())).isDir());

    // Removes the file on any way out, including a failed ASSERT or a skip. It is declared outside
    // the block of WriteProtect, so the folder is writable again by the time it runs.
    struct Remove { QString F; ~Remove() { QFile::remove(F); } } Cleanup{Beside};
    {
        // The block closes the file, so its content is on disk before the settings are read.
        QFile F(Beside);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("[General]\nLocalID=1031\n");
    }
    // A file beside the program takes precedence over the local one as long as its folder can be
    // written.
    EXPECT_EQ(GetIniFileName(false), Beside);
    EXPECT_EQ(ReadIniSetting("General", "LocalID", -1), QVariant(1031));
    // Finding the name must not leave this file in the program folder.
    EXPECT_FALSE(QFile::exists(ExeDir + "/checkwriteaccess.txt"));

    {
        WriteProtect Guard(ExeDir);
        if (!Guard.Works())
            GTEST_SKIP() << "the program folder cannot be made read-only here";
        // The file beside the program still exists but no longer counts, because its folder is
        // read-only. The local file was never created, so LocalID gives the default -1.
        EXPECT_EQ(GetIniFileName(false), Local);
        EXPECT_EQ(ReadIniSetting("General", "LocalID", -1), QVariant(-1));
    }
}

// --- user-parameter text -----------------------------------------------------------

TEST_F(SettingsTest, UserParamsCanonicalRewrite)
{
    TStringList P = Lines({"[A]", "x=1", "y=2"});
    WriteUserParams(P, "A", "x", 5);
    // A replaced entry moves to the end of its section, and a blank line closes each section.
    EXPECT_EQ(P.ToQStringList(), QStringList({"[A]", "y=2", "x=5", ""}));

    // One write tidies the whole text. Lines before the first section, comments and blank lines
    // go, spaces around names and values are trimmed, and sections whose names differ only in case
    // merge under the first spelling. A line without an equals sign is kept.
    TStringList Q = Lines({"orphan=1", "; comment", "  [ One ]  ", "  a  =  1 ", "", "[two]", "b=2",
                           "[ONE]", "c=3", "no equals"});
    WriteUserParams(Q, "Three", "d", QString("x y"));
    EXPECT_EQ(Q.ToQStringList(),
              QStringList({"[One]", "a=1", "c=3", "no equals", "", "[two]", "b=2", "", "[Three]", "d=x y", ""}));
    // Every entry of the name goes, so an older duplicate cannot hide the new value.
    TStringList D = Lines({"[S]", "k=old", "k=older"});
    WriteUserParams(D, "s", "K", 1);
    // The name takes the spelling of the last write.
    EXPECT_EQ(D.ToQStringList(), QStringList({"[S]", "K=1", ""}));
}

TEST_F(SettingsTest, UserParamsByKind)
{
    // Starts empty, so the first write has to create the section.
    TStringList P;
    const TDateTime When = EncodeDateTime(2024, 2, 29, 23, 59, 58, 0);
    WriteUserParams(P, "K", "Int", 12);
    WriteUserParams(P, "K", "Double", 2.5);
    WriteUserParams(P, "K", "Money", QVariant::fromValue(Currency::FromDouble(12.34)));
    WriteUserParams(P, "K", "Date", VarFromDateTime(When));
    WriteUserParams(P, "K", "Bool", true);
    WriteUserParams(P, "K", "Text", QString("Müller"));
    // Currency is kept here, unlike in ini files. Numbers and dates use the German form.
    EXPECT_EQ(P.ToQStringList(), QStringList({"[K]", "Int=12", "Double=2,5", "Money=12,34",
                                              "Date=29.02.2024 23:59:58", "Bool=1", "Text=Müller", ""}));

    EXPECT_EQ(ReadUserParams(&P, "k", "INT", 0), QVariant(12));
    EXPECT_EQ(ReadUserParams(&P, "K", "Double", 0.0), QVariant(2.5));
    EXPECT_EQ(ReadUserParams(&P, "K", "Money", QVariant::fromValue(Currency())).value<Currency>(),
              Currency::FromDouble(12.34));
    EXPECT_DOUBLE_EQ(VarToDateTime(ReadUserParams(&P, "K", "Date", VarFromDateTime(0))), When);
    EXPECT_EQ(ReadUserParams(&P, "K", "Bool", false), QVariant(true));
    EXPECT_EQ(ReadUserParams(&P, "K", "Text", QString()), QVariant(QString("Müller")));
    EXPECT_EQ(ReadUserParams(&P, "K", "Missing", 3), QVariant(3));
    // A null list is allowed and reads as if it had no entries.
    EXPECT_EQ(ReadUserParams(nullptr, "K", "Int", 3), QVariant(3));
}

TEST_F(SettingsTest, UserParamsReadRules)
{
    const TStringList P = Lines({"[N]", "Point=12.5", "Comma=12,5", "Junk=abc", "Hex=0x10", "Two=2",
                                 "BadDate=gestern", "  Spaced  =  v  "});
    const QVariant Money = QVariant::fromValue(Currency(99));
    // User parameters take both point and comma for Currency and double, whatever the separator in
    // force. An ini file under German settings would refuse 12.5.
    EXPECT_EQ(ReadUserParams(&P, "N", "Point", Money).value<Currency>(), Currency::FromDouble(12.5));
    EXPECT_EQ(ReadUserParams(&P, "N", "Comma", Money).value<Currency>(), Currency::FromDouble(12.5));
    EXPECT_EQ(ReadUserParams(&P, "N", "Point", 0.0), QVariant(12.5));
    EXPECT_EQ(ReadUserParams(&P, "N", "Junk", 9.0), QVariant(9.0));  // unreadable: the default
    EXPECT_EQ(ReadUserParams(&P, "N", "Junk", 7), QVariant(7));
    EXPECT_EQ(ReadUserParams(&P, "N", "Hex", 0), QVariant(16));
    EXPECT_EQ(ReadUserParams(&P, "N", "Two", false), QVariant(true));
    EXPECT_DOUBLE_EQ(VarToDateTime(ReadUserParams(&P, "N", "BadDate", VarFromDateTime(5.5))), 5.5);
    // Spaces around the name and the value do not count, and neither does case.
    EXPECT_EQ(ReadUserParams(&P, "N", "spaced", QString()), QVariant(QString("v")));
}

// A read sees every change of its list since the last read, in place or
// through WriteUserParams, and two lists read in turn keep their own values.
TEST_F(SettingsTest, UserParamsReadsFollowTheirList)
{
    TStringList A = Lines({"[S]", "Key=1"});
    const TStringList B = Lines({"[S]", "Key=2"});
    // Alternating between the lists shows that values remembered from one are not handed out for
    // the other.
    EXPECT_EQ(ReadUserParams(&A, "S", "Key", 0), QVariant(1));
    EXPECT_EQ(ReadUserParams(&B, "S", "Key", 0), QVariant(2));
    EXPECT_EQ(ReadUserParams(&A, "S", "Key", 0), QVariant(1));
    A.SetStrings(1, QStringLiteral("Key=3"));
    EXPECT_EQ(ReadUserParams(&A, "S", "Key", 0), QVariant(3));
    WriteUserParams(A, "S", "Other", 4);
    EXPECT_EQ(ReadUserParams(&A, "S", "Other", 0), QVariant(4));
    // The rewrite above ended the text with a blank line. The new line after it still belongs to
    // [S], because a section lasts until the next header.
    A.Add(QStringLiteral("Late=5"));
    EXPECT_EQ(ReadUserParams(&A, "S", "Late", 0), QVariant(5));
    A.Clear();
    EXPECT_EQ(ReadUserParams(&A, "S", "Key", 0), QVariant(0));
}

TEST_F(SettingsTest, UserParamsUnsupportedKinds)
{
    SettingsDialogRecorder Dialogs;
    TStringList P = Lines({"; note", "[S]", "x=1", "y=2"});
    // An empty QVariant has type number 0, which is the number named in the messages below.
    EXPECT_EQ(ReadUserParams(&P, "S", "x", QVariant()), QVariant());
    // The old entry is removed even though nothing can be written in its place, and the rewrite
    // drops the comment line too.
    WriteUserParams(P, "S", "x", QVariant());
    EXPECT_EQ(P.ToQStringList(), QStringList({"[S]", "y=2", ""}));  // removed, rewritten
    EXPECT_EQ(Dialogs.Messages,
              QStringList({"ReadUserParams: Feld \"x\" - Datentyp 0 wird nicht unterstützt!",
                           "WriteUserParams: Feld \"x\" - Datentyp 0 wird nicht unterstützt!"}));
    // With a null list the read returns before it looks at the type, so no third message appears.
    EXPECT_EQ(ReadUserParams(nullptr, "S", "x", QVariant()), QVariant());
    EXPECT_EQ(Dialogs.Messages.size(), 2);
}

// A value or name with a line break never adds an entry: the write raises
// and nothing changes, in ini files and in user parameters.
TEST_F(SettingsTest, AValueCannotAddEntries)
{
    // Written unchecked, this single value would become three lines and open a section of its own.
    const QString Injected = QStringLiteral("x\n[Security]\nInitialAdminPassword=owned");
    const QString F = Data.filePath("kelvo.ini");
    WriteIniValue(F, "General", "Name", QStringLiteral("alt"));
    QFile File(F);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QByteArray Before = File.readAll();
    File.close();
    EXPECT_THROW(WriteIniValue(F, "General", "Name", Injected), EIniFileException);
    EXPECT_THROW(WriteIniValue(F, "General", "Name", QStringLiteral("x\r\nName=y")), EIniFileException);
    // The rule covers names as well: a line break is refused there, and so is an equals sign,
    // which would shift the border between name and value.
    EXPECT_THROW(WriteIniValue(F, "General", "Security]\nInitialAdminPassword", QStringLiteral("owned")), EIniFileException);
    EXPECT_THROW(WriteIniValue(F, "General", "InitialAdminPassword=owned", QStringLiteral("")), EIniFileException);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    // Compared byte for byte, so not even a harmless rewrite may happen when a write raises.
    EXPECT_EQ(File.readAll(), Before);
    EXPECT_EQ(ReadIniValue(F, "Security", "InitialAdminPassword", QString("none")), QVariant(QString("none")));

    TStringList P = Lines({"[General]", "Name=alt"});
    const QString Was = P.Text();
    EXPECT_THROW(WriteUserParams(P, "General", "Name", Injected), EIniFileException);
    // Neither part has a line break, but together they would form the line "[Security=x]", which
    // has the brackets of a section header.
    EXPECT_THROW(WriteUserParams(P, "General", "[Security", QStringLiteral("x]")), EIniFileException);
    // Would be read back as the name a with the value "b=x".
    EXPECT_THROW(WriteUserParams(P, "General", "a=b", QStringLiteral("x")), EIniFileException);
    EXPECT_THROW(WriteUserParams(P, "General\n[Security]", "InitialAdminPassword", QStringLiteral("owned")),
                 EIniFileException);
    // The first item is valid and the second is not. The check has to cover the whole list before
    // the old section is replaced, or the text would be left half changed.
    EXPECT_THROW(WriteUserParamList(P, "General", Lines({"ok", "x\r[Security]"})), EIniFileException);
    EXPECT_EQ(P.Text(), Was);
    EXPECT_EQ(ReadUserParams(&P, "Security", "InitialAdminPassword", QString("none")), QVariant(QString("none")));
    EXPECT_EQ(ReadUserParams(&P, "General", "Name", QString()), QVariant(QString("alt")));
}

TEST_F(SettingsTest, UserParamSectionsAndLists)
{
    TStringList P = Lines({"[L]", "1=a=b", "2= \"quoted\" ", "3='single'", "x=plain", "[Keep]", "k=v"});
    TStringList List = Lines({"stale"});
    // Returns whole entries, trimmed but with their quotes, and replaces what the list held
    // before.
    ReadUserParamSection(P, "l", List);
    EXPECT_EQ(List.ToQStringList(), QStringList({"1=a=b", "2=\"quoted\"", "3='single'", "x=plain"}));
    // Returns the values alone. A pair of surrounding quotes, single or double, is removed, and a
    // value ends at a further equals sign, so "1=a=b" gives "a".
    ReadUserParamList(P, "L", List);
    EXPECT_EQ(List.ToQStringList(), QStringList({"a", "quoted", "single", "plain"}));
    ReadUserParamList(P, "Missing", List);
    EXPECT_EQ(List.Count(), 0);

    // The old section goes, and the new one is appended at the end with the spelling of this call
    // and its items numbered from 1.
    WriteUserParamList(P, "l", Lines({"p", "q", "r"}));
    EXPECT_EQ(P.ToQStringList(), QStringList({"[Keep]", "k=v", "", "[l]", "1=p", "2=q", "3=r", ""}));
    // An empty list removes the section and leaves no bare header behind.
    WriteUserParamList(P, "L", TStringList());
    EXPECT_EQ(P.ToQStringList(), QStringList({"[Keep]", "k=v", ""}));

    EraseUserParamSection(P, "KEEP");
    // Removing the last section leaves no lines at all, not even the closing blank one.
    EXPECT_EQ(P.Count(), 0);
}

// --- window bounds -----------------------------------------------------------------

TEST_F(SettingsTest, FormBoundsRoundTrip)
{
    test::TfrmBoundsProbe A;
    A.setGeometry(30, 40, 300, 200);
    SaveFormBounds(&A);
    // The entries are named after the class without its namespace, so two form classes of the same
    // name in different namespaces would share their bounds.
    EXPECT_EQ(ReadRegistryValue("Forms", "TfrmBoundsProbe_width", 0), QVariant(300));

    QWidget* Fitted = nullptr;
    // Starts with a form other than the expected null, so the last check shows that the hook was
    // given a null reference form.
    QWidget* Relative = &A;
    FitFormToWorkAreaHook = [&](QWidget* F, QWidget* R) { Fitted = F; Relative = R; };
    test::TfrmBoundsProbe B;
    B.setGeometry(0, 0, 100, 100);
    RestoreFormBounds(&B, false);
    EXPECT_EQ(B.geometry(), QRect(30, 40, 300, 200));
    // With false the stored bounds are applied as they are and the hook is not called; with true
    // the form goes through it afterwards.
    EXPECT_EQ(Fitted, nullptr);
    RestoreFormBounds(&B, true);
    EXPECT_EQ(Fitted, &B);
    EXPECT_EQ(Relative, nullptr);
}

TEST_F(SettingsTest, FixedFormReadsOnlyItsPosition)
{
    // All four values are stored, so a size that stays the same is due to the fixed form and not
    // to missing entries.
    WriteRegistryValue("Forms", "QDialog_left", 11);
    WriteRegistryValue("Forms", "QDialog_top", 22);
    WriteRegistryValue("Forms", "QDialog_width", 500);
    WriteRegistryValue("Forms", "QDialog_height", 400);
    QDialog D;
    D.setFixedSize(120, 80);
    // Equal minimum and maximum sizes make the form not sizeable, and restoring then moves it to
    // 11, 22 but keeps 120 by 80.
    EXPECT_FALSE(IsSizeableForm(&D));
    RestoreFormBounds(&D, false);
    EXPECT_EQ(D.pos(), QPoint(11, 22));
    EXPECT_EQ(D.size(), QSize(120, 80));

    // A form without stored values keeps its bounds.
    QWidget W;
    // Nothing is stored under QWidget, so position and size both have to stay.
    W.setGeometry(5, 6, 70, 80);
    RestoreFormBounds(&W, false);
    EXPECT_EQ(W.geometry(), QRect(5, 6, 70, 80));
    EXPECT_EQ(FormClassName(&W), QString("QWidget"));
}

} // namespace

#include "dzSettingsTest.moc"
