/*
 * Exercises the file helpers on real files in temporary folders: copying with progress, error
 * codes and retries, file facts, special folders, temporary files, drives and mask searches. Small
 * helpers prepare content and write times, and many checks read the result back from disk. Several
 * tests replace state of the whole process, such as the wait and Escape hooks, the XDG variables
 * or the current folder, and put it back for the tests that follow. The expected values suit
 * Linux, with /proc as a place that takes no files and drive letters that lead nowhere.
 */
#include "base/dzFiles.h"

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace kl;

QByteArray RandomBytes(int Size)
{
    QByteArray Data(Size, Qt::Uninitialized);
    for (char& C : Data)
        C = char(QRandomGenerator::global()->bounded(256));
    return Data;
}

// Makes missing parent folders and replaces an existing file. A failed ASSERT leaves just this
// helper, so the calling test still goes on.
void FilesWriteFile(const QString& Name, const QByteArray& Data)
{
    QDir().mkpath(QFileInfo(Name).path());
    QFile File(Name);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Data);
}

// A file that cannot be opened gives the same empty array as an empty file; existence needs a
// check of its own.
QByteArray ReadFile(const QString& Name)
{
    QFile File(Name);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

void SetWriteTime(const QString& Name, const QDateTime& Time)
{
    QFile File(Name);
    // ReadWrite keeps the content, where WriteOnly alone would truncate it. setFileTime needs the
    // file open.
    ASSERT_TRUE(File.open(QIODevice::ReadWrite));
    ASSERT_TRUE(File.setFileTime(Time, QFileDevice::FileModificationTime));
}

// Counts the waits of a copy and does each of them.
struct CountingWait {
    int Calls = 0;
    std::function<void()> OnFirst;
    // Takes the previous hook before the constructor body replaces it; the waits are passed on to
    // it and so last their real time.
    std::function<bool(int)> Saved = WaitMillisecondsHook;

    CountingWait()
    {
        // The lambda holds this, so the object must neither move nor end while a copy may still
        // wait.
        WaitMillisecondsHook = [this](int Ms) {
            // Counting comes first, so OnFirst runs once, ahead of the first wait itself.
            if (++Calls == 1 && OnFirst)
                OnFirst();
            return Saved(Ms);
        };
    }
    ~CountingWait() { WaitMillisecondsHook = Saved; }
};

// ------------------------------------------------------------ CopyFileProgress

TEST(CopyFileProgress, CopiesInBlocksOverAReadOnlyDestination)
{
    QTemporaryDir Dir;
    const QString Source = Dir.filePath(QStringLiteral("source.bin"));
    const QString Dest = Dir.filePath(QStringLiteral("dest.bin"));
    const QByteArray Data = RandomBytes(CopyBlockSize);
    FilesWriteFile(Source, Data);
    // Differs from the destination's mode, so the comparison at the end shows that the permissions
    // were carried over.
    QFile::setPermissions(Source, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    const QDateTime Written(QDate(2020, 5, 1), QTime(12, 30, 15));
    SetWriteTime(Source, Written);
    FilesWriteFile(Dest, "old content");
    QFile::setPermissions(Dest, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);

    std::vector<std::pair<qint64, qint64>> Calls;
    TFileError Error;
    CopyFileProgress(Source, Dest, true, Error, [&](const QString& S, const QString& D, qint64 Total, qint64 Block) {
        EXPECT_EQ(S, Source);
        EXPECT_EQ(D, Dest);
        Calls.emplace_back(Total, Block);
        return true;
    });

    EXPECT_EQ(Error.Error, 0);
    EXPECT_EQ(Error.Source, Source);
    // A file of exactly one block reads a second, empty block.
    EXPECT_EQ(Calls, (std::vector<std::pair<qint64, qint64>>{{CopyBlockSize, CopyBlockSize}, {CopyBlockSize, 0}}));
    EXPECT_EQ(ReadFile(Dest), Data);
    EXPECT_EQ(QFile::permissions(Dest), QFile::permissions(Source));
    EXPECT_EQ(QFileInfo(Dest).lastModified(), Written);
}

TEST(CopyFileProgress, ExpandsTheDestinationAndCreatesItsFolders)
{
    QTemporaryDir Dir;
    const QString Source = Dir.filePath(QStringLiteral("a.txt"));
    FilesWriteFile(Source, "abc");
    const QString OldCurrent = QDir::currentPath();
    // The destination below is relative, so it is resolved against this folder.
    QDir::setCurrent(Dir.path());

    TFileError Error;
    CopyFileProgress(Source, QStringLiteral("sub/deeper/../copy.txt"), false, Error);

    // Put back before the checks, because the current folder belongs to the whole process and this
    // one is deleted with Dir.
    QDir::setCurrent(OldCurrent);
    EXPECT_EQ(Error.Error, 0);
    // The ".." cancels "deeper", so sub/deeper/../copy.txt becomes sub/copy.txt. canonicalPath is
    // needed in case the temporary folder is reached through a link, which the current folder
    // shows resolved.
    EXPECT_EQ(Error.Dest, QDir(Dir.path()).canonicalPath() + QStringLiteral("/sub/copy.txt"));
    EXPECT_EQ(ReadFile(Error.Dest), "abc");
}

TEST(CopyFileProgress, FailuresLeaveNoDestination)
{
    QTemporaryDir Dir;
    const QString Source = Dir.filePath(QStringLiteral("source.bin"));
    const QString Dest = Dir.filePath(QStringLiteral("dest.bin"));
    // Three blocks, so a stop at the first callback comes while most of the content is still
    // uncopied.
    FilesWriteFile(Source, RandomBytes(3 * CopyBlockSize));
    const auto Stop = [](const QString&, const QString&, qint64, qint64) { return false; };

    struct Case {
        const char* What;
        QString Source;
        QString Dest;
        TCopyProgressEvent Progress;
        int Error;
    };
    // Expected codes: 2 when the source is missing or is a folder, 1 when the callback returns
    // false, 5 when the destination cannot be created. An empty Progress means a copy without a
    // callback.
    const Case Cases[] = {
        {"missing source", Dir.filePath(QStringLiteral("missing.bin")), Dest, {}, 2},
        {"folder as source", Dir.path(), Dest, {}, 2},
        {"stopped by the callback", Source, Dest, Stop, 1},
        {"destination not creatable", Source, QStringLiteral("/proc/kl-no-such/dest.bin"), {}, 5},
    };
    for (const Case& C : Cases) {
        TFileError Error;
        CopyFileProgress(C.Source, C.Dest, false, Error, C.Progress);
        EXPECT_EQ(Error.Error, C.Error) << C.What;
        EXPECT_FALSE(QFileInfo::exists(C.Dest)) << C.What;
    }
}

TEST(CopyFileProgress, OntoItselfKeepsTheSource)
{
    QTemporaryDir Dir;
    const QString Source = Dir.filePath(QStringLiteral("source.bin"));
    FilesWriteFile(Source, "keep me");
    TFileError Error;
    // The "./" makes the two names differ as text although they mean one file, so comparing the
    // strings as given would not notice it. Opening the destination for writing would then
    // truncate the source.
    CopyFileProgress(Source, Dir.filePath(QStringLiteral("./source.bin")), false, Error);
    EXPECT_EQ(Error.Error, 5);
    EXPECT_EQ(ReadFile(Source), "keep me");
}

TEST(CopyFileProgress, TooLongPathRaisesBeforeAnythingIsOpened)
{
    QTemporaryDir Dir;
    const QString Source = Dir.filePath(QStringLiteral("a.txt"));
    FilesWriteFile(Source, "abc");
    const QString Dest = Dir.filePath(QStringLiteral("copy.txt"));
    // Fills the name up to one character over the limit: with a folder path of 20 characters and a
    // limit of 260, 240 times x gives 20 + 1 + 240 = 261.
    const QString Long = Dir.path() + u'/' + QString(MaxCopyPathLength + 1 - Dir.path().size() - 1, u'x');
    ASSERT_EQ(Long.size(), MaxCopyPathLength + 1);

    TFileError Error;
    try {
        // The long source does not exist either, yet the length must raise an exception instead of
        // giving error 2.
        CopyFileProgress(Long, Dest, false, Error);
        ADD_FAILURE() << "no exception";
    } catch (const EInOutError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("   FEHLER: Dateipfad ist länger als 260 Zeichen (\"") + Long + "\")");
    }
    // The limit holds for the destination as well, here with a source that could be copied.
    EXPECT_THROW(CopyFileProgress(Source, Long, false, Error), EInOutError);
    EXPECT_FALSE(QFileInfo::exists(Long));
    EXPECT_FALSE(QFileInfo::exists(Dest));
}

TEST(CopyFileProgress, NotEnoughFreeSpaceGivesError20)
{
    QTemporaryDir Dir;
    const QString Source = Dir.filePath(QStringLiteral("huge.bin"));
    const QString Dest = Dir.filePath(QStringLiteral("copy.bin"));
    // A sparse file larger than the free space takes no space itself.
    const qint64 Free = QStorageInfo(Dir.path()).bytesAvailable();
    QFile Huge(Source);
    ASSERT_TRUE(Huge.open(QIODevice::WriteOnly));
    // The extra 1 GiB keeps the file too large even if some space is freed before the copy asks
    // for it.
    if (!Huge.resize(Free + (qint64(1) << 30)))
        GTEST_SKIP() << "no sparse file of that size here";
    Huge.close();

    int Calls = 0;
    TFileError Error;
    // Were the space not checked, the callback would stop the copy at once.
    CopyFileProgress(Source, Dest, false, Error, [&](const QString&, const QString&, qint64, qint64) {
        ++Calls;
        return false;
    });
    EXPECT_EQ(Error.Error, 20);
    // No callback at all shows that the space is checked before the first block.
    EXPECT_EQ(Calls, 0);
    EXPECT_FALSE(QFileInfo::exists(Dest));
}

TEST(CopyFileProgress, DenyWriteWaitsForTheWriter)
{
    QTemporaryDir Dir;
    const QString Source = Dir.filePath(QStringLiteral("open.db"));
    const QString Dest = Dir.filePath(QStringLiteral("copy.db"));
    FilesWriteFile(Source, "data");
    QFile Writer(Source);
    ASSERT_TRUE(Writer.open(QIODevice::ReadWrite));

    {  // without DenyWrite the writer does not matter
        TFileError Error;
        CopyFileProgress(Source, Dest, false, Error);
        EXPECT_EQ(Error.Error, 0);
    }
    {  // the writer closes during the first wait
        CountingWait Wait;
        // Closing the writer inside the wait lets the next attempt succeed, hence exactly one
        // counted wait.
        Wait.OnFirst = [&] { Writer.close(); };
        TFileError Error;
        CopyFileProgress(Source, Dest, true, Error);
        EXPECT_EQ(Error.Error, 0);
        EXPECT_EQ(Wait.Calls, 1);
    }
    {  // a writer that stays: about ten seconds of retries, then 102
        ASSERT_TRUE(Writer.open(QIODevice::ReadWrite));
        // The copies above left this file behind; it has to go for the last check to mean
        // anything.
        QFile::remove(Dest);
        CountingWait Wait;
        QElapsedTimer Clock;
        Clock.start();
        TFileError Error;
        CopyFileProgress(Source, Dest, true, Error);
        EXPECT_EQ(Error.Error, 102);
        // Ten waits in at least ten seconds make about one second each; the upper bound leaves
        // three seconds for a slow machine.
        EXPECT_GE(Clock.elapsed(), 10000);
        EXPECT_LT(Clock.elapsed(), 13000);
        EXPECT_EQ(Wait.Calls, 10);
        EXPECT_FALSE(QFileInfo::exists(Dest));
    }
}

// ------------------------------------------------------------ file facts and folders

TEST(FileFacts, SizeTimeAndReadOnly)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("f.txt"));
    FilesWriteFile(Name, QByteArray(123, 'x'));
    SetWriteTime(Name, QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));

    EXPECT_EQ(FileSize64(Name), 123);
    // Missing files and folders both give -1, which keeps 0 free for an empty file.
    EXPECT_EQ(FileSize64(Dir.filePath(QStringLiteral("missing"))), -1);
    EXPECT_EQ(FileSize64(Dir.path()), -1);
    EXPECT_DOUBLE_EQ(FileDateTime(Name), EncodeDateTime(2021, 3, 4, 5, 6, 7, 0));
    EXPECT_EQ(FileDateTime(Dir.filePath(QStringLiteral("missing"))), 0);

    const QFile::Permissions Start = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                     | QFile::WriteGroup | QFile::ReadOther;
    QFile::setPermissions(Name, Start);
    EXPECT_TRUE(SetFileReadOnly(Name, true));
    // The User flags describe whoever runs the test, so they are masked out. Of the start mode
    // 0764 the write bits of owner and group go, leaving 0544.
    EXPECT_EQ(QFile::permissions(Name) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ReadOther);
    // Not an exact way back: the owner can write again but the group cannot, so 0544 becomes 0744
    // and not 0764.
    EXPECT_TRUE(SetFileReadOnly(Name, false));
    EXPECT_EQ(QFile::permissions(Name) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ReadOther);
}

TEST(IsDirWriteProtected, WritesAndRemovesItsTestFile)
{
    QTemporaryDir Dir;
    EXPECT_FALSE(IsDirWriteProtected(Dir.path()));
    // Hidden and System are listed too, so a leftover test file could not escape notice.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList());
    EXPECT_TRUE(IsDirWriteProtected(QStringLiteral("/proc")));  // even for root
    // A missing folder counts as write protected and must not be created by the question.
    EXPECT_TRUE(IsDirWriteProtected(Dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("missing"))));
}

// A link named like a test file is never written through, nor removed.
TEST(IsDirWriteProtected, NeverWritesThroughALink)
{
    QTemporaryDir Dir, Other;
    const QString Target = Other.filePath(QStringLiteral("secret.txt"));
    QFile T(Target);
    ASSERT_TRUE(T.open(QIODevice::WriteOnly));
    T.write("Original");
    T.close();
    for (const char* Name : {"checkwriteaccess.txt", "checkwriteaccess-000000.txt"})
        ASSERT_TRUE(QFile::link(Target, Dir.filePath(QString::fromLatin1(Name))));
    EXPECT_FALSE(IsDirWriteProtected(Dir.path()));
    ASSERT_TRUE(T.open(QIODevice::ReadOnly));
    EXPECT_EQ(T.readAll(), QByteArray("Original"));
    // Both links are still there, and no test file was left beside them.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(), 2);
}

// Points the XDG folders into a temporary folder for one test.
class XdgFolders {
public:
    XdgFolders()
    {
        for (const char* Name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            // qgetenv gives an empty value for an unset variable too, so WasSet records the
            // difference for the destructor.
            FSaved.append({Name, qgetenv(Name), qEnvironmentVariableIsSet(Name)});
            qputenv(Name, QFile::encodeName(FDir.filePath(QString::fromLatin1(Name))));
        }
        QDir().mkpath(Config());
        // Qt reads the documents and desktop folders from this file in the configuration folder,
        // so it must be in place before they are asked for.
        QFile Dirs(Config() + QStringLiteral("/user-dirs.dirs"));
        if (Dirs.open(QIODevice::WriteOnly))
            Dirs.write("XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(Documents()) + "\"\nXDG_DESKTOP_DIR=\""
                       + QFile::encodeName(FDir.filePath(QStringLiteral("Schreibtisch"))) + "\"\n");
    }
    // Runs before FDir is destroyed, so the variables no longer point into the folder when it is
    // removed.
    ~XdgFolders()
    {
        for (const auto& [Name, Value, WasSet] : FSaved) {
            if (WasSet)
                qputenv(Name, Value);
            else
                qunsetenv(Name);
        }
    }
    QString Config() const { return FDir.filePath(QStringLiteral("XDG_CONFIG_HOME")); }
    QString Data() const { return FDir.filePath(QStringLiteral("XDG_DATA_HOME")); }
    QString Documents() const { return FDir.filePath(QStringLiteral("Dokumente")); }
    QString Path() const { return FDir.path(); }

private:
    struct Saved {
        // Just the pointer is kept, which is enough because the names are string literals.
        const char* Name;
        QByteArray Value;
        bool WasSet;
    };
    QTemporaryDir FDir;
    QList<Saved> FSaved;
};

TEST(SpecialFolders, AreTheXdgFolders)
{
    XdgFolders Xdg;
    QDir().mkpath(Xdg.Documents());
    EXPECT_EQ(GetAppDataDir(), Xdg.Config());
    EXPECT_EQ(GetLocalAppDataDir(), Xdg.Data());
    EXPECT_EQ(GetMyDocumentsDir(), Xdg.Documents());
    // Expected from the entry in user-dirs.dirs, although this folder is never created.
    EXPECT_EQ(GetDesktopDir(), Xdg.Path() + QStringLiteral("/Schreibtisch"));
    // Unlike the folders above, this one ends in a slash.
    EXPECT_EQ(GetTempDir(), QDir::tempPath() + u'/');
    EXPECT_EQ(GetProgramFilesDir(), QString());

    const QString AppDocuments = GetAppDocumentsDir();
    EXPECT_EQ(AppDocuments, Xdg.Documents() + QStringLiteral("/kl_base_tests"));
    // The call creates the program's own subfolder, as nothing else here does.
    EXPECT_TRUE(QFileInfo(AppDocuments).isDir());
}

// ------------------------------------------------------------ temporary files

TEST(CreateTempFile, MakesANewEmptyFileWithTheExtension)
{
    // With false the file is left to the caller, so the loop removes both.
    const QString A = CreateTempFile(QStringLiteral(".pdf"), false);
    const QString B = CreateTempFile(QStringLiteral(".pdf"), false);
    EXPECT_NE(A, B);
    for (const QString& Name : {A, B}) {
        const QFileInfo Info(Name);
        EXPECT_EQ(Info.path(), QDir::tempPath());
        EXPECT_TRUE(Info.fileName().startsWith(QStringLiteral("TMP"))) << Name.toStdString();
        EXPECT_TRUE(Name.endsWith(QStringLiteral(".pdf")));
        EXPECT_TRUE(Info.isFile());
        EXPECT_EQ(Info.size(), 0);
        QFile::remove(Name);
    }
}

TEST(CreateTempFileDeathTest, DeleteAtExitRemovesTheFileAtProgramEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again from the start: it finds the list's name
    // in the environment that the parent set.
    static QTemporaryDir Dir;
    // In the child the variable is already set, so it writes to the parent's list and not into the
    // folder that its own static Dir makes.
    if (!qEnvironmentVariableIsSet("KL_TEMPFILE_LIST"))
        qputenv("KL_TEMPFILE_LIST", QFile::encodeName(Dir.filePath(QStringLiteral("names.txt"))));
    const QString ListName = qEnvironmentVariable("KL_TEMPFILE_LIST");

    EXPECT_EXIT(
        {
            QFile Names(ListName);
            if (Names.open(QIODevice::WriteOnly)) {
                // The first file is to vanish at exit and the second to stay; the order matters
                // for the checks in the parent.
                Names.write(QFile::encodeName(CreateTempFile(QStringLiteral(".pdf"), true)) + '\n');
                Names.write(QFile::encodeName(CreateTempFile(QStringLiteral(".txt"), false)) + '\n');
                // std::exit does not destroy local objects, so without this close the buffered
                // names might not reach the disk.
                Names.close();
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");

    const QList<QByteArray> Names = ReadFile(ListName).split('\n');
    // Two lines split into three parts, the last one empty. Fewer than two means that the child
    // wrote no full list, and the indexes below would be out of range.
    ASSERT_GE(Names.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(Names[0])));
    EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(Names[1])));
    QFile::remove(QFile::decodeName(Names[1]));
    qunsetenv("KL_TEMPFILE_LIST");
}

// ------------------------------------------------------------ drives

TEST(Drives, DriveLettersAreNotAvailable)
{
    QTemporaryDir Dir;
    // A digit before the colon is an invalid drive and raises, while a letter is valid but simply
    // not available.
    EXPECT_THROW(DriveAvailable(QStringLiteral("1:\\Daten")), EConvertError);
    EXPECT_FALSE(DriveAvailable(QStringLiteral("c:\\")));
    EXPECT_TRUE(DriveAvailable(Dir.path()));
    EXPECT_FALSE(DriveAvailable(Dir.filePath(QStringLiteral("missing"))));
    EXPECT_EQ(DriveVolumeLabel(u'c'), QStringLiteral("[]"));
    EXPECT_EQ(NetworkDriveTarget(u'Z'), QStringLiteral("[]"));

    TStringList List;
    // An old entry shows that the list is emptied even when no drive is found.
    List.Add(QStringLiteral("stale"));
    GetDriveList(List, DriveTypeBit(TDriveType::Fixed) | DriveTypeBit(TDriveType::Removable));
    EXPECT_EQ(List.Count(), 0);

    // Start values that no real answer has, so a success that leaves them untouched fails below.
    qint64 Total = -1;
    qint64 Free = -1;
    EXPECT_FALSE(DiskFreeSpace(QStringLiteral("C:"), Total, Free));
    // A file that does not exist yet is asked on the file system of its folder.
    ASSERT_TRUE(DiskFreeSpace(Dir.filePath(QStringLiteral("not/yet/there.bin")), Total, Free));
    EXPECT_GT(Total, 0);
    EXPECT_GT(Free, 0);
    EXPECT_LE(Free, Total);
    EXPECT_FALSE(IsNetworkDrive(Dir.path()));
}

// ------------------------------------------------------------ FindFiles

class FindFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two days back lies before the start of today at whatever hour the test runs.
        const QDateTime Old = QDateTime::currentDateTime().addDays(-2);
        struct File {
            const char* Name;
            int Size;
            bool Old;
        };
        // The sizes are distinct powers of two, so a total tells exactly which files were counted:
        // 7 can only be 1 + 2 + 4.
        for (const File& F : {File{"a.doc", 1, false}, File{"b.PDF", 2, false}, File{"old.pdf", 4, true},
                              File{"~$lock.doc", 16, false}, File{"c.txt", 32, false},
                              File{"sub/d.pdf", 8, false}, File{"sub/~x.pdf", 64, false},
                              File{"~skip/e.pdf", 128, false}}) {
            const QString Name = Path(F.Name);
            FilesWriteFile(Name, QByteArray(F.Size, 'x'));
            if (F.Old)
                SetWriteTime(Name, Old);
        }
    }
    QString Path(const char* Name) const { return FDir.path() + u'/' + QString::fromUtf8(Name); }

    QTemporaryDir FDir;
};

TEST_F(FindFilesTest, MasksExcludesAndDates)
{
    struct Case {
        const char* Masks;
        const char* Exclude;
        bool Recursive;
        TDateTime MinDate;
        QStringList Found;
        qint64 Total;
    };
    // The second row shows that blanks, empty parts and quotes around a mask are ignored, and that
    // "~*" also keeps out what lies in the folder "~skip": 1 + 2 + 4 + 8 = 15, without 64 and 128.
    // With Date() as MinDate old.pdf drops out, 7 - 4 = 3, while 0 sets no limit. "*.pdf" finds
    // b.PDF, so case does not matter. Empty masks find nothing.
    const Case Cases[] = {
        {"*.doc;*.pdf", "~*", false, 0, {"a.doc", "b.PDF", "old.pdf"}, 7},
        {" *.doc ; ;\"*.pdf\"", "~*", true, 0, {"a.doc", "b.PDF", "old.pdf", "sub/d.pdf"}, 15},
        {"*.doc;*.pdf", "~*", false, Date(), {"a.doc", "b.PDF"}, 3},
        {"*.pdf;b*", "", false, 0, {"b.PDF", "old.pdf"}, 6},  // b.PDF matches twice, listed once
        {"*.doc", "", false, 0, {"a.doc", "~$lock.doc"}, 17},
        {"", "", true, 0, {}, 0},
    };
    for (const Case& C : Cases) {
        TStringList List;
        // Every case starts with an old entry, which the search has to clear.
        List.Add(QStringLiteral("stale"));
        const qint64 Total = FindFiles(FDir.path(), QString::fromUtf8(C.Masks), QString::fromUtf8(C.Exclude),
                                       C.Recursive, C.MinDate, List);
        QStringList Expected;
        for (const QString& F : C.Found)
            Expected.append(FDir.path() + u'/' + F);
        // The order is compared as well, not just the set of names.
        EXPECT_EQ(List.ToQStringList(), Expected) << C.Masks;
        EXPECT_EQ(Total, C.Total) << C.Masks;
    }
    TStringList List;
    // An empty folder name finds nothing, even with a recursive search.
    EXPECT_EQ(FindFiles(QString(), QStringLiteral("*.*"), QString(), true, 0, List), 0);
    EXPECT_EQ(List.Count(), 0);
}

TEST_F(FindFilesTest, EscapeStopsTheWholeSearch)
{
    const auto Saved = EscapePressedHook;
    int Calls = 0;
    EscapePressedHook = [&Calls] { return ++Calls == 2; };  // pressed after the second file, then released
    TStringList List;
    const qint64 Total = FindFiles(FDir.path(), QStringLiteral("*.*"), QString(), true, 0, List);
    // Restored before the checks, since the lambda refers to the local Calls.
    EscapePressedHook = Saved;
    // What was found before the key press is dropped, so a stopped search looks like an empty one.
    EXPECT_EQ(List.Count(), 0);
    EXPECT_EQ(Total, 0);
    EXPECT_EQ(Calls, 3);  // the search stopped at once; one more look for the release
}

} // namespace
