/*
 * Checks TRegistry, which keeps registry keys and values in a file below XDG_CONFIG_HOME, one
 * registry.ini for each program named after Software\. The fixture points that variable at a fresh
 * folder, which must happen before a test touches the store. Values are written through one object
 * and read through another to show that they come from the file. The last tests look at the file
 * itself: its mode, and whether two processes writing it together keep each other's values.
 */
#include "win/Registry.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace kl;

namespace {

// Each test gets its own config folder, so the store starts empty.
class RegistryTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    // Read when the fixture is constructed, before SetUp replaces the variable.
    QByteArray OldConfig = qgetenv("XDG_CONFIG_HOME");

    void SetUp() override { qputenv("XDG_CONFIG_HOME", Dir.path().toUtf8()); }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", OldConfig); }

    QString StoreFile() const { return Dir.filePath("probe/registry.ini"); }
};

TEST_F(RegistryTest, ValuesOfEveryTypeSurviveARestart)
{
    // Holds what has a meaning in an INI file, from line breaks and quotes to blanks at the end,
    // so it survives only if the store escapes it.
    const QString Awkward = QStringLiteral("line 1\r\nline 2\t\"quoted\" back\\slash ; [x] =  ");
    {
        // The block destroys the writer before the reader opens the key, which stands for a
        // program restart.
        TRegistry Reg;
        ASSERT_TRUE(Reg.OpenKey("Software\\probe\\Forms\\Sub", true));
        Reg.WriteInteger("Int", -123456);
        Reg.WriteBool("Bool", true);
        Reg.WriteString("Str", Awkward);
        Reg.WriteString("Empty", QString());
        Reg.WriteExpandString("Exp", "%HOME%/x");
        // The length is given because the first byte is zero and would end the array.
        Reg.WriteBinaryData("Bin", QByteArray("\x00\xff\x10", 3));
        // -1/3 has no finite decimal form; the comparison below is exact, so the stored value must
        // not lose a bit.
        Reg.WriteFloat("Float", -1.0 / 3);
        Reg.WriteDateTime("Date", 45000.75);
        Reg.WriteCurrency("Money", Currency::FromRaw(-123456789));
        // The name itself contains "=", brackets and "%20", which must come back as these
        // characters and not be decoded to a blank.
        Reg.WriteString("a=b [c]; %20", "odd name");
    }
    ASSERT_TRUE(QFile::exists(StoreFile()));

    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKeyReadOnly("SOFTWARE\\probe\\forms\\SUB"));  // key names ignore case
    EXPECT_EQ(Reg.ReadInteger("int"), -123456);
    EXPECT_TRUE(Reg.ReadBool("Bool"));
    EXPECT_EQ(Reg.ReadString("Str"), Awkward);
    EXPECT_EQ(Reg.ReadString("Empty"), QString());
    EXPECT_EQ(Reg.ReadString("Exp"), QStringLiteral("%HOME%/x"));
    EXPECT_EQ(Reg.ReadBinaryData("Bin"), QByteArray("\x00\xff\x10", 3));
    EXPECT_EQ(Reg.ReadFloat("Float"), -1.0 / 3);
    EXPECT_EQ(Reg.ReadDateTime("Date"), 45000.75);
    EXPECT_EQ(Reg.ReadCurrency("Money").Raw(), -123456789);
    EXPECT_EQ(Reg.ReadString("A=B [C]; %20"), QStringLiteral("odd name"));
    struct Case { const char* Name; TRegDataType Type; };
    // Booleans are kept as integers and floats as binary data; asking for a missing value's type
    // does not raise.
    for (const Case& C : {Case{"Int", rdInteger}, Case{"Bool", rdInteger}, Case{"Str", rdString},
                          Case{"Exp", rdExpandString}, Case{"Bin", rdBinary}, Case{"Float", rdBinary},
                          Case{"Missing", rdUnknown}})
        EXPECT_EQ(Reg.GetDataType(QString::fromUtf8(C.Name)), C.Type) << C.Name;

    // Special values keep their bits.
    TRegistry W;
    ASSERT_TRUE(W.OpenKey("Software\\probe\\Forms\\Sub", false));
    W.WriteFloat("Inf", std::numeric_limits<double>::infinity());
    W.WriteInteger("Min", std::numeric_limits<int>::min());
    // Reg was opened before W wrote these values and sees them without opening the key again.
    EXPECT_TRUE(std::isinf(Reg.ReadFloat("Inf")));
    EXPECT_EQ(Reg.ReadInteger("Min"), std::numeric_limits<int>::min());
}

TEST_F(RegistryTest, ReadingAnotherTypeRaises)
{
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey("Software\\probe\\S", true));
    Reg.WriteFloat("F", 1.5);
    Reg.WriteInteger("I", 1);
    Reg.WriteBinaryData("B4", QByteArray(4, '\1'));
    EXPECT_THROW(Reg.ReadString("F"), ERegistryException);
    EXPECT_THROW(Reg.ReadInteger("F"), ERegistryException);
    EXPECT_THROW(Reg.ReadBool("F"), ERegistryException);
    EXPECT_THROW(Reg.ReadFloat("I"), ERegistryException);
    EXPECT_THROW(Reg.ReadFloat("B4"), ERegistryException);  // binary, but not 8 bytes
    EXPECT_THROW(Reg.ReadCurrency("B4"), ERegistryException);
    // A missing number raises, while a missing string reads as empty.
    EXPECT_THROW(Reg.ReadInteger("Missing"), ERegistryException);
    EXPECT_EQ(Reg.ReadString("Missing"), QString());
    // No exception would pass this block unnoticed; the EXPECT_THROW for F above covers that.
    try {
        Reg.ReadString("F");
    } catch (const ERegistryException& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Invalid data type for 'F'"));
    }
}

TEST_F(RegistryTest, KeysAndWhatDoesNotExistHere)
{
    TRegistry Reg;
    EXPECT_FALSE(Reg.OpenKey("Software\\probe\\Missing", false));
    EXPECT_FALSE(Reg.OpenKeyReadOnly("Software\\probe\\Missing"));
    EXPECT_FALSE(QFile::exists(StoreFile()));  // reading creates nothing

    ASSERT_TRUE(Reg.OpenKey("Software\\probe\\A\\B", true));
    EXPECT_TRUE(Reg.KeyExists("Software\\probe\\A\\B"));
    EXPECT_TRUE(Reg.KeyExists("Software\\probe\\A"));  // a parent key exists with its children
    EXPECT_TRUE(Reg.KeyExists("Software\\probe"));
    EXPECT_FALSE(Reg.KeyExists("Software\\probe\\AB"));
    EXPECT_FALSE(Reg.ValueExists("V"));

    TRegistry ReadOnly;
    ASSERT_TRUE(ReadOnly.OpenKeyReadOnly("Software\\probe\\A\\B"));
    EXPECT_THROW(ReadOnly.WriteInteger("V", 1), ERegistryException);
    EXPECT_FALSE(ReadOnly.ValueExists("V"));

    TRegistry Machine(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(Machine.OpenKey("Software\\probe", true));
    EXPECT_FALSE(Machine.OpenKeyReadOnly("Software\\Microsoft\\Windows NT\\CurrentVersion"));
    // Refused are a key without a program name, one outside Software, and program names that are
    // no plain folder name.
    for (const char* Key : {"Software", "System\\probe", "Software\\..\\x", "Software\\a/b\\c"})
        EXPECT_FALSE(Reg.OpenKey(QString::fromUtf8(Key), true)) << Key;
    EXPECT_TRUE(TRegistry::StoreFileName("..").isEmpty());
    EXPECT_EQ(TRegistry::StoreFileName("KLAdmin"), Dir.filePath("KLAdmin/registry.ini"));
}

TEST_F(RegistryTest, StoreIsPerProgram)
{
    TRegistry A, B;
    ASSERT_TRUE(A.OpenKey("Software\\kelvo\\General", true));
    ASSERT_TRUE(B.OpenKey("Software\\KLAdmin\\General", true));
    A.WriteInteger("X", 1);
    B.WriteInteger("X", 2);
    EXPECT_EQ(A.ReadInteger("X"), 1);
    EXPECT_EQ(B.ReadInteger("X"), 2);
    EXPECT_TRUE(QFile::exists(Dir.filePath("kelvo/registry.ini")));
    EXPECT_TRUE(QFile::exists(Dir.filePath("KLAdmin/registry.ini")));
}

// The store holds the mail and FTP passwords: only its owner reads it.
TEST_F(RegistryTest, StoreIsReadableByItsOwnerOnly)
{
    auto Mode = [](const QString& Path) {
        // A failed stat gives -1, which equals no expected mode.
        struct stat St {};
        return ::stat(QFile::encodeName(Path).constData(), &St) == 0 ? int(St.st_mode & 0777) : -1;
    };
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey("Software\\probe\\Secrets", true));
    // The mode is right as soon as OpenKey creates the file, before a password is in it.
    EXPECT_EQ(Mode(StoreFile()), 0600);
    EXPECT_EQ(Mode(Dir.filePath("probe")), 0700);
    Reg.WriteString("Password", "geheim");
    EXPECT_EQ(Mode(StoreFile()), 0600) << "after the rewrite";

    // A store made readable (by an older version, say) is private again after the next write.
    ASSERT_TRUE(QFile::setPermissions(StoreFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                       | QFile::ReadOther));
    Reg.WriteString("Password", "anders");
    EXPECT_EQ(Mode(StoreFile()), 0600);
    EXPECT_EQ(Reg.ReadString("Password"), "anders");
}

// Two programs writing the store at once: every write arrives. The test
// program runs itself twice as the writers.
TEST_F(RegistryTest, TwoProgramsWritingAtOnceLoseNoWrite)
{
    const int Writes = 300;
    const QString Key = QStringLiteral("Software\\probe\\Race");
    // The child's half. Its own SetUp has pointed the variable at another temporary folder, so it
    // must switch to the parent's before it creates a TRegistry.
    if (const QString Writer = qEnvironmentVariable("KL_REGISTRY_WRITER"); !Writer.isEmpty()) {
        qputenv("XDG_CONFIG_HOME", qgetenv("KL_REGISTRY_DIR"));
        TRegistry Reg;
        ASSERT_TRUE(Reg.OpenKey(Key, true));
        // The names A0 to A299 and B0 to B299 never collide, so a value can only get lost when one
        // process writes back a store it read before the other's write.
        for (int i = 0; i < Writes; ++i)
            Reg.WriteInteger(Writer + QString::number(i), i);
        return;
    }
    std::vector<std::unique_ptr<QProcess>> Children;
    // Both start before either is waited for, so that their writes overlap.
    for (const char* Writer : {"A", "B"}) {
        auto P = std::make_unique<QProcess>();
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("KL_REGISTRY_WRITER"), QString::fromLatin1(Writer));
        Env.insert(QStringLiteral("KL_REGISTRY_DIR"), Dir.path());
        P->setProcessEnvironment(Env);
        P->setProcessChannelMode(QProcess::ForwardedChannels);
        P->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=RegistryTest.TwoProgramsWritingAtOnceLoseNoWrite")});
        ASSERT_TRUE(P->waitForStarted());
        Children.push_back(std::move(P));
    }
    for (auto& P : Children) {
        ASSERT_TRUE(P->waitForFinished(240000));
        EXPECT_EQ(P->exitStatus(), QProcess::NormalExit);
        // A failed check in a child shows up here, as googletest then returns a nonzero code.
        EXPECT_EQ(P->exitCode(), 0);
    }
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKeyReadOnly(Key));
    int Lost = 0;
    for (const char* Writer : {"A", "B"})
        for (int i = 0; i < Writes; ++i) {
            const QString Name = QString::fromLatin1(Writer) + QString::number(i);
            // ValueExists comes first because ReadInteger raises on a missing value.
            Lost += !Reg.ValueExists(Name) || Reg.ReadInteger(Name) != i;
        }
    EXPECT_EQ(Lost, 0);
}

} // namespace
