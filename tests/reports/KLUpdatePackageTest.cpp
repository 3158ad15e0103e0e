// The installer of update packages: a verified package replaces the files of
// an installation folder; every refused or failed one leaves it as it was.
#include "reports/KLUpdatePackage.h"

#include "support/UpdatePackages.h"
#include "core/KLFuncsConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kl;
using namespace kl::test;

namespace {

// Each test runs against a throwaway installation: SetUp fills a "prog" folder with the client
// files of 5.2.1, a manifest naming that version and one local file, and points the global
// configuration at a file beside that folder. The tests then write a package signed with Key, hand
// it to InstallUpdatePackages and compare the folder with the package or with a fingerprint taken
// before. The configuration holds the public key and lies outside Dest(), so changing keys never
// changes a fingerprint.
class UpdatePackage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file name is process-wide state, so it is saved for TearDown, and it must be
        // redirected before SetKey writes the test's public key.
        FSavedConfig = GlobalConfigFileName;
        GlobalConfigFileName = FDir.filePath(QStringLiteral("Kelvo.ini"));
        SetKey(Key.PublicPem());
        ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("prog")));
        // An installation of 5.2.1 with a file of its own beside the program files.
        for (const TestPackageFile& F : ClientFiles(QStringLiteral("5.2.1")))
            Put(F.Name, F.Content, F.Program);
        Put(QStringLiteral("Kelvo.ini.local"), "eigene Datei", false);
        // Nothing has been installed by a package yet, so the manifest is written by hand.
        // InstalledVersion reads 5.2.1 for this folder, and that is the version the newer, older
        // and equal packages are measured against.
        TestPackage Old;
        Old.Version = QStringLiteral("5.2.1");
        Old.Files = ClientFiles(QStringLiteral("5.2.1"));
        QFile M(Dest() + "/manifest.json");
        ASSERT_TRUE(M.open(QIODevice::WriteOnly));
        M.write(Old.Manifest());
    }
    void TearDown() override { GlobalConfigFileName = FSavedConfig; }

    // An empty array stores an empty value, which the tests use for "no key set". PEM text is
    // plain ASCII, so the Latin-1 conversion loses nothing.
    void SetKey(const QByteArray& Pem) { WriteGlobalParam("Security", "UpdatePublicKey", QString::fromLatin1(Pem)); }
    QString Dest() const { return FDir.filePath(QStringLiteral("prog")); }
    QString Pkg(const QString& Name = QStringLiteral("klupdateclient.zip")) const { return FDir.filePath(Name); }
    // An ASSERT here leaves only this helper and the caller carries on. No folders are created, so
    // the directory part of Name must already exist.
    void Put(const QString& Name, const QByteArray& Data, bool Program)
    {
        QFile F(Dest() + u'/' + Name);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Data);
        F.close();
        // Qt's hex digits stand for owner, user, group and other: 0x7755 is rwxr-xr-x on disk and
        // 0x6644 is rw-r--r--.
        F.setPermissions(Program ? QFileDevice::Permissions(0x7755) : QFileDevice::Permissions(0x6644));
    }
    // A file that cannot be opened reads as empty, so a missing file fails the comparison with any
    // content that is not empty.
    QByteArray Read(const QString& Name) const
    {
        QFile F(Dest() + u'/' + Name);
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    }

    TestUpdateKey Key;
    QTemporaryDir FDir;
    QString FSavedConfig;
};

} // namespace

TEST_F(UpdatePackage, AVerifiedPackageReplacesTheProgramFilesAndLeavesItsManifest)
{
    TestPackage P;
    ASSERT_TRUE(P.Write(Pkg(), Key));
    EXPECT_TRUE(IsFileSigned(Pkg()));
    EXPECT_EQ(InstalledVersion(Dest()), QStringLiteral("5.2.1"));

    const TUpdateInstallResult R = InstallUpdatePackages({Pkg()}, Dest());
    ASSERT_TRUE(R.Ok()) << R.ErrorText.toStdString();
    EXPECT_EQ(R.InstalledFiles, ClientPackageFiles());
    for (const TestPackageFile& F : P.Files) {
        EXPECT_EQ(Read(F.Name), F.Content) << F.Name.toStdString();
        const QFileDevice::Permissions Mode = QFileInfo(Dest() + u'/' + F.Name).permissions();
        // The execute bit for others separates the two modes: it must be set for program files and
        // clear for the rest, whatever the replaced file had.
        EXPECT_EQ(bool(Mode & QFileDevice::ExeOther), F.Program) << F.Name.toStdString();
        EXPECT_TRUE(Mode & QFileDevice::ReadOther);
        // The name with an underscore added is where the old file is moved aside during the copy.
        // It must be gone after a successful install.
        EXPECT_FALSE(QFileInfo::exists(Dest() + u'/' + F.Name + u'_'));
    }
    EXPECT_EQ(Read("Kelvo.ini.local"), QByteArray("eigene Datei"));
    EXPECT_EQ(Read("manifest.json"), P.Manifest());
    EXPECT_EQ(InstalledVersion(Dest()), QStringLiteral("5.3.0.1"));
    // Nothing of the unpacking stays behind.
    const QStringList Left = QDir(Dest()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The count is exact and includes hidden entries, so a forgotten temporary file or moved-aside
    // file would raise it.
    EXPECT_EQ(Left.size(), ClientPackageFiles().size() + 3) << Left.join(u' ').toStdString();

    // The same package again is not newer than what it installed.
    EXPECT_EQ(InstallUpdatePackages({Pkg()}, Dest()).Error, TUpdateInstallError::NotNewer);
}

// A folder where a program file belongs is replaced by the file, and
// nothing of it is left beside the file.
TEST_F(UpdatePackage, AFolderInThePlaceOfAProgramFileGoesWithTheInstall)
{
    TestPackage P;
    ASSERT_TRUE(P.Write(Pkg(), Key));
    const TestPackageFile& F = P.Files.back();
    const QString Path = Dest() + u'/' + F.Name;
    // The file has to go first, because mkpath cannot create a folder where a file of that name
    // exists. The folder gets content two levels down, so removing it takes a recursive delete.
    ASSERT_TRUE(QFile::remove(Path));
    ASSERT_TRUE(QDir().mkpath(Path + QStringLiteral("/inner")));
    QFile Inside(Path + QStringLiteral("/inner/data.txt"));
    ASSERT_TRUE(Inside.open(QIODevice::WriteOnly));
    Inside.write("alt");
    Inside.close();

    const TUpdateInstallResult R = InstallUpdatePackages({Pkg()}, Dest());
    ASSERT_TRUE(R.Ok()) << R.ErrorText.toStdString();
    EXPECT_EQ(Read(F.Name), F.Content);
    EXPECT_FALSE(QFileInfo::exists(Path + u'_'));
    EXPECT_TRUE(R.LeftBehind.isEmpty());
}

TEST_F(UpdatePackage, EveryRefusedPackageLeavesTheFolderByteForByte)
{
    const TestUpdateKey Other;
    struct Case {
        const char* What;
        // Spoil runs before the package is written and signed, so it changes what Write produces
        // rather than the finished file.
        std::function<void(TestPackage&)> Spoil;
        TUpdateInstallError Error;
        // "-" stands for no key at all, since empty already means the right one. Every package is
        // signed with Key; the "another key" case changes the configured public key instead.
        QByteArray KeyPem;  // empty: the right key
        TPackageCheck Check = TPackageCheck::Valid;
    };
    // Older and equal versions pass the check as Valid and are refused only by the installer, with
    // NotNewer. In all other cases the check itself fails and the installer answers NotVerified.
    const QList<Case> Cases{
        {"one byte changed", [](TestPackage& P) { P.FlipByteOf = 2; }, TUpdateInstallError::NotVerified, {}, TPackageCheck::WrongHash},
        {"signed with another key", [](TestPackage&) {}, TUpdateInstallError::NotVerified, Other.PublicPem(), TPackageCheck::BadSignature},
        {"no key set", [](TestPackage&) {}, TUpdateInstallError::NotVerified, "-", TPackageCheck::NoKey},
        {"no signature", [](TestPackage& P) { P.NoSignature = true; }, TUpdateInstallError::NotVerified, {}, TPackageCheck::NoSignature},
        {"../x", [](TestPackage& P) { P.Unlisted << TestPackageFile{"../x", "x"}; }, TUpdateInstallError::NotVerified, {}, TPackageCheck::UnsafeEntry},
        {"/tmp/x", [](TestPackage& P) { P.Unlisted << TestPackageFile{"/tmp/x", "x"}; }, TUpdateInstallError::NotVerified, {}, TPackageCheck::UnsafeEntry},
        {"a\\b", [](TestPackage& P) { P.Unlisted << TestPackageFile{"a\\b", "x"}; }, TUpdateInstallError::NotVerified, {}, TPackageCheck::UnsafeEntry},
        {"listed ../kelvo",
         [](TestPackage& P) { P.Files << TestPackageFile{"../kelvo", "x", true}; },
         TUpdateInstallError::NotVerified, {}, TPackageCheck::UnsafeEntry},
        {"symlink entry", [](TestPackage& P) { P.SymlinkEntry = "History.txt"; P.Files.removeLast(); },
         TUpdateInstallError::NotVerified, {}, TPackageCheck::UnsafeEntry},
        {"unlisted file", [](TestPackage& P) { P.Unlisted << TestPackageFile{"kelvo.en_", "x"}; },
         TUpdateInstallError::NotVerified, {}, TPackageCheck::UnlistedEntry},
        {"file outside the lists", [](TestPackage& P) { P.Files << TestPackageFile{"libevil.so", "x"}; },
         TUpdateInstallError::NotVerified, {}, TPackageCheck::UnlistedEntry},
        {"wrong size",
         [](TestPackage& P) {
             // Qt's JSON values are copies, so the changed entry must be put back into the array
             // and the array into the object. The expected result is WrongSize, not BadSignature,
             // so the edited manifest still carries a matching signature.
             P.EditManifest = [](QJsonObject& O) {
                 QJsonArray A = O["files"].toArray();
                 QJsonObject F = A[1].toObject();
                 F["size"] = F["size"].toDouble() + 1;
                 A[1] = F;
                 O["files"] = A;
             };
         },
         TUpdateInstallError::NotVerified, {}, TPackageCheck::WrongSize},
        {"older version",
         [](TestPackage& P) {
             P.Version = "5.2";
             P.Files = ClientFiles("5.2");
         },
         TUpdateInstallError::NotNewer, {}, TPackageCheck::Valid},
        {"equal version",
         [](TestPackage& P) {
             P.Version = "5.2.1.0";
             P.Files = ClientFiles("5.2.1");
         },
         TUpdateInstallError::NotNewer, {}, TPackageCheck::Valid},
        {"another program", [](TestPackage& P) { P.Program = "klother"; }, TUpdateInstallError::NotVerified, {}, TPackageCheck::BadManifest},
    };
    // One fingerprint serves all cases, so each refusal must leave the folder exactly as the
    // fixture made it.
    const auto Before = FolderFingerprint(Dest());
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        TestPackage P;
        C.Spoil(P);
        ASSERT_TRUE(P.Write(Pkg(), Key));
        // The key is set anew for each case, because the configuration keeps the one from the case
        // before.
        SetKey(C.KeyPem.isEmpty() ? Key.PublicPem() : C.KeyPem == "-" ? QByteArray() : C.KeyPem);
        EXPECT_EQ(CheckUpdatePackage(Pkg(), UpdatePublicKey()), C.Check);
        EXPECT_EQ(IsFileSigned(Pkg()), C.Check == TPackageCheck::Valid);
        const TUpdateInstallResult R = InstallUpdatePackages({Pkg()}, Dest());
        EXPECT_EQ(R.Error, C.Error) << R.ErrorText.toStdString();
        EXPECT_FALSE(R.ErrorText.isEmpty());
        EXPECT_EQ(FolderFingerprint(Dest()), Before);
    }
    // The package of the last case is still in place. With the key removed as well, the message
    // must name the missing key.
    SetKey(QByteArray());
    EXPECT_TRUE(InstallUpdatePackages({Pkg()}, Dest()).ErrorText.contains(NoUpdateKeyText()));
}

TEST_F(UpdatePackage, AFailureInTheMiddleOfTheCopyRestoresEveryFile)
{
    TestPackage Client;
    TestPackage Server;
    Server.Files = ServerFiles(Server.Version);
    ASSERT_TRUE(Client.Write(Pkg(), Key));
    ASSERT_TRUE(Server.Write(Pkg("klupdateserver.zip"), Key));
    // An older KLAdmin gives the server package something to replace, so the rollback has a file
    // of that package to restore too.
    Put("KLAdmin", "#!/bin/sh\necho KLAdmin alt\n", true);
    const auto Before = FolderFingerprint(Dest());

    // The third file cannot be put in place: its old file cannot be moved aside.
    ASSERT_TRUE(QDir(Dest()).mkpath(QStringLiteral("KLReport_/voll")));
    // The blocking folder is part of the state to be restored, so this attempt needs a fingerprint
    // of its own.
    const auto BeforeBlocked = FolderFingerprint(Dest());
    TUpdateInstallResult R = InstallUpdatePackages({Pkg(), Pkg("klupdateserver.zip")}, Dest());
    EXPECT_EQ(R.Error, TUpdateInstallError::CopyError);
    EXPECT_TRUE(R.ErrorText.contains("KLReport"));
    EXPECT_EQ(FolderFingerprint(Dest()), BeforeBlocked);
    ASSERT_TRUE(QDir(Dest() + "/KLReport_").removeRecursively());

    // A stop before the last file (the server's) undoes the client's too.
    TUpdateInstallOptions O;
    // Returning false stops the install. By the time KLAdmin.en is reached, the client's files
    // have been handled, so the rollback has to span both packages.
    O.OnFile = [](const QString& File, int, int) { return File != QStringLiteral("KLAdmin.en"); };
    R = InstallUpdatePackages({Pkg(), Pkg("klupdateserver.zip")}, Dest(), O);
    EXPECT_EQ(R.Error, TUpdateInstallError::Aborted);
    EXPECT_EQ(FolderFingerprint(Dest()), Before);

    R = InstallUpdatePackages({Pkg(), Pkg("klupdateserver.zip")}, Dest());
    ASSERT_TRUE(R.Ok()) << R.ErrorText.toStdString();
    EXPECT_EQ(R.InstalledFiles, ClientPackageFiles() + ServerPackageFiles());
    EXPECT_EQ(Read("KLAdmin"), Server.Files[0].Content);
}

TEST_F(UpdatePackage, WithoutUnnamedFilesThePackageIsHashedBeforeItIsUnpacked)
{
    UpdateUnpackUnnamed = false;
    TestPackage Bad;
    Bad.FlipByteOf = 0;
    ASSERT_TRUE(Bad.Write(Pkg(), Key));
    const auto Before = FolderFingerprint(Dest());
    EXPECT_EQ(InstallUpdatePackages({Pkg()}, Dest()).Error, TUpdateInstallError::NotVerified);
    EXPECT_EQ(FolderFingerprint(Dest()), Before);
    TestPackage P;
    ASSERT_TRUE(P.Write(Pkg(), Key));
    const TUpdateInstallResult R = InstallUpdatePackages({Pkg()}, Dest());
    // The switch is global, so it is turned back on before the next ASSERT, which could leave the
    // test early.
    UpdateUnpackUnnamed = true;
    ASSERT_TRUE(R.Ok()) << R.ErrorText.toStdString();
    for (const TestPackageFile& F : P.Files) {
        EXPECT_EQ(Read(F.Name), F.Content) << F.Name.toStdString();
        EXPECT_EQ(bool(QFileInfo(Dest() + u'/' + F.Name).permissions() & QFileDevice::ExeOwner), F.Program);
    }
}

TEST(PackageVersionNewer, MissingPartsCountZero)
{
    struct Case { const char *A, *B; bool Newer; };
    for (const Case& C : {Case{"5.2.1", "5.2", true}, Case{"5.2", "5.2.1", false}, Case{"5.2.0", "5.2", false},
                          Case{"5.3", "5.2.9.999", true}, Case{"5.2.1.15", "5.2.1.12", true},
                          Case{"5.10", "5.9", true}, Case{"1.0", "", true}, Case{"", "", false}})
        EXPECT_EQ(PackageVersionNewer(C.A, C.B), C.Newer) << C.A << " / " << C.B;
}
