/*
 * Runs the desktop functions for opening, linking, executing and choosing files against temporary
 * folders and replaced handlers, and compares the outcome with exact paths, texts and addresses.
 * Tests that depend on the desktop's own folders use the fixture DesktopFolders, which points the
 * XDG variables into a temporary folder; the tests then fill it with desktop entries and
 * association lists. Addresses, message dialogs and file choosers are caught by recorder objects,
 * which have to exist before the function under test is called and are inspected afterwards. The
 * process tests, in contrast, start real programs such as sh and sleep.
 */
#include "base/dzShell.h"
#include "base/dzSystemInfo.h"

#include "ShellTestSupport.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

using namespace kl;
using kl::test::ShellDialogRecorder;
using kl::test::ScopedEnv;
using kl::test::UrlRecorder;

namespace {

// Creates missing parent folders first and returns Path, so a call can stand directly inside a
// table of cases. A string literal passed as Content ends at its first zero byte; content with a
// zero inside needs a QByteArray with an explicit length. A failed open is reported but does not
// stop the test.
QString WriteFile(const QString& Path, const QByteArray& Content, bool Executable = false)
{
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Content);
    f.close();
    // Adds to the permissions the file already has, so it stays readable and writable as created.
    if (Executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return Path;
}

// The user's and the system's folders of the desktop, in a temporary folder.
class DesktopFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running with variables that point nowhere
        // useful.
        ASSERT_TRUE(Dir.isValid());
        // Each variable gets a subfolder of its own, so an expected path shows which of them was
        // used: "config" and "data" for the user, "sysconfig" and "share" for the system.
        Env.Set("XDG_CONFIG_HOME", (Dir.path() + "/config").toUtf8());
        Env.Set("XDG_DATA_HOME", (Dir.path() + "/data").toUtf8());
        Env.Set("XDG_CONFIG_DIRS", (Dir.path() + "/sysconfig").toUtf8());
        // The machine's own programs and associations stay out of sight: only
        // its type database is seen, through a link in the test's own folder.
        Env.Set("XDG_DATA_DIRS", (Dir.path() + "/share").toUtf8());
        // The folder has to exist before the link is made in it, since QFile::link creates no
        // parent folders.
        QDir().mkpath(Path("share"));
        if (QFileInfo::exists("/usr/share/mime/mime.cache"))
            QFile::link("/usr/share/mime", Path("share/mime"));
    }
    // Only joins the names; nothing is created, so it also serves for files that must be missing.
    QString Path(const QString& Rel) const { return Dir.path() + QLatin1Char('/') + Rel; }

    // Members are destroyed in reverse order, so Env goes before the folder its values point to is
    // removed.
    QTemporaryDir Dir;
    ScopedEnv Env;
};

} // namespace

// Codes with a text of their own are compared literally, including the carriage return inside the
// texts for 19 and 20. Codes without one, here 31 and -7, get the general text with the number in
// brackets, sign included.
TEST(ShellErrorText, TableAndUnknownCodes)
{
    struct Case { int Code; const char* Text; };
    for (const Case& c : {
             Case{0, "Zuwenig Speicher, ausführbare Datei war zerstört, Relokationswerte waren ungültig"},
             Case{2, "Datei wurde nicht gefunden."},
             Case{11, "Ungültige ausführbare Datei. Entweder keine Windows-Anwendung oder Fehler in der EXE-Datei."},
             Case{19, "Versuch, eine komprimierte ausführbare Datei zu laden.\rDie Datei muss dekomprimiert "
                      "werden, bevor sie geladen werden kann."},
             Case{20, "Ungültige dynamische Linkbibliothek (DLL).\rEine der DLLs, die benötigt wurde, um die "
                      "Anwendung auszuführen, war beschädigt."},
             Case{31, "Ein Unbekannter Fehler ist aufgetreten. (31)"},
             Case{-7, "Ein Unbekannter Fehler ist aufgetreten. (-7)"},
         })
        EXPECT_EQ(ShellErrorText(c.Code), QString::fromUtf8(c.Text)) << c.Code;
}

TEST(ShellOpen, AddressesGoToTheDesktop)
{
    // Both recorders come before the first call, so that they catch what it opens or shows.
    UrlRecorder urls;
    ShellDialogRecorder dialogs;
    for (const char* address : {"mailto:info@example.com", "https://example.com/a?b=1", "HTTP://example.com/",
                                "tel:+49 89 1234"})
        EXPECT_TRUE(ShellOpen(QString::fromUtf8(address))) << address;
    // Four addresses must give exactly four openings in the same order; the check is fatal because
    // the lines below index into the list.
    ASSERT_EQ(urls.Opened.size(), 4);
    EXPECT_EQ(urls.Opened[0].scheme(), "mailto");
    EXPECT_EQ(urls.Opened[0].path(), "info@example.com");
    EXPECT_EQ(urls.Opened[1].toString(), "https://example.com/a?b=1");
    EXPECT_EQ(urls.Opened[2].scheme(), "http");
    EXPECT_EQ(urls.Opened[3].scheme(), "tel");
    EXPECT_TRUE(dialogs.Requests.empty());
}

// A refusal is silent: ShellOpen returns false without a dialog, unlike the case of a missing
// file.
TEST(ShellOpen, DocumentsOpenProgramsDoNot)
{
    QTemporaryDir dir;
    const QString doc = WriteFile(dir.filePath("Bericht März.txt"), "Hallo");
    struct Case { QString Path; const char* Why; };
    // The files are written while the table is built. run.txt has the content and suffix of an
    // ordinary text file, so only its execute permission can be the reason for refusal; the others
    // lack that permission and must be recognised by name or content.
    const std::vector<Case> refused = {
        {WriteFile(dir.filePath("run.txt"), "Hallo", true), "execute permission"},
        {WriteFile(dir.filePath("setup.sh"), "#!/bin/sh\necho x\n"), "shell script"},
        {WriteFile(dir.filePath("start.desktop"), "[Desktop Entry]\nType=Application\nExec=xterm\n"),
         "desktop entry"},
        {WriteFile(dir.filePath("setup.exe"), "MZ\x90\0"), "Windows program"},
    };
    UrlRecorder urls;
    ShellDialogRecorder dialogs;

    EXPECT_TRUE(ShellOpen(doc));
    ASSERT_EQ(urls.Opened.size(), 1);
    EXPECT_EQ(urls.Opened[0], QUrl::fromLocalFile(doc));
    for (const Case& c : refused)
        EXPECT_FALSE(ShellOpen(c.Path)) << c.Why;
    // An address inside other text is handed on in no form.
    EXPECT_FALSE(ShellOpen(dir.filePath("setup.exe") + " http://example.com"));
    // Still the single opening of doc: the five refused calls added none. The last of them names
    // no existing file, yet it brings up no dialog either.
    EXPECT_EQ(urls.Opened.size(), 1);
    EXPECT_TRUE(dialogs.Requests.empty());
}

TEST(ShellOpen, MissingFileShowsItsNameInQuotes)
{
    QTemporaryDir dir;
    UrlRecorder urls;
    ShellDialogRecorder dialogs;
    const QString missing = dir.filePath("fehlt.pdf");
    EXPECT_FALSE(ShellOpen(missing));
    EXPECT_FALSE(ShellOpen(dir.path()));  // a folder is no file
    // The folder counts as a missing file and brings its own dialog, hence two requests.
    ASSERT_EQ(dialogs.Requests.size(), 2u);
    EXPECT_EQ(dialogs.Requests[0].Content, "Datei nicht gefunden \"" + missing + "\"");
    EXPECT_EQ(dialogs.Requests[0].Icon, tiError);
    EXPECT_TRUE(urls.Opened.isEmpty());
}

TEST(ExecuteAndWait, ExitCodesTimeOutAndNoShell)
{
    // The double quotes keep "exit 3" together as one argument, and the program's exit code comes
    // back as the result. The last parameter is the waiting time in milliseconds.
    EXPECT_EQ(ExecuteAndWait("sh -c \"exit 3\"", 1, 10000), 3);
    // Without a shell ";" is an argument like any other: sh runs "exit 4" only.
    EXPECT_EQ(ExecuteAndWait("sh -c \"exit 4\" ; exit 9", 1, 10000), 4);
    // A waiting time of -1 sets no limit: the call outlasts the sleep of 0.2 seconds and returns
    // the real exit code 2.
    EXPECT_EQ(ExecuteAndWait("sh -c \"sleep 0.2; exit 2\"", 1, -1), 2);
    // With 0 the call does not wait for the end, and 50 ms is far less than the one second of
    // sleep, so in both cases the program is reported as still running.
    EXPECT_EQ(ExecuteAndWait("sleep 1", 1, 0), STILL_ACTIVE);
    EXPECT_EQ(ExecuteAndWait("sleep 1", 1, 50), STILL_ACTIVE);
    // As a result, -1 means that nothing could be started, be it an unknown program or an empty
    // command.
    EXPECT_EQ(ExecuteAndWait("/nonexistent/program -x", 1, 1000), -1);
    EXPECT_EQ(ExecuteAndWait("", 1, 1000), -1);
}

TEST(ShellExecuteElevated, NotAvailable)
{
    // By the convention of ShellExecute, values up to 32 are errors and greater ones mean success.
    EXPECT_LE(ShellExecuteElevated("/bin/true", "", "", 1), 32);
}

TEST_F(DesktopFolders, ShellFolderPaths)
{
    struct Case { const char* Folder; bool AllUsers; QString Expected; };
    // Names are compared without regard to case. "Startup" with AllUsers gives the same folder as
    // "Common Startup", but a "Common" name without AllUsers gives an empty path, as do
    // unsupported names.
    for (const Case& c : {
             Case{"Startup", false, Path("config/autostart")},
             Case{"startup", false, Path("config/autostart")},
             Case{"Programs", false, Path("data/applications")},
             Case{"Startup", true, Path("sysconfig/autostart")},
             Case{"Common Startup", true, Path("sysconfig/autostart")},
             Case{"Common Programs", true, Path("share/applications")},
             Case{"Common Startup", false, QString()},
             Case{"Desktop", true, QString()},
             Case{"Favorites", false, QString()},
         })
        EXPECT_EQ(ShellFolderPath(c.Folder, c.AllUsers), c.Expected) << c.Folder << " " << c.AllUsers;
    // Only the presence of a path is checked for the user's desktop, not its value.
    EXPECT_FALSE(ShellFolderPath("Desktop", false).isEmpty());
}

TEST_F(DesktopFolders, AutostartLinkRoundTrip)
{
    // The blank in the folder name makes the program path one that needs quoting in the entry.
    const QString program = WriteFile(Path("Programme/Kelvo 2/kelvo"), "\x7f" "ELF", true);
    // The second argument contains blanks, so its quotes have to survive writing and reading;
    // without them it would fall into three arguments.
    const QString arguments = "-minimized \"C:/Meine Dateien/a b.txt\"";
    EXPECT_FALSE(ShellLinkExists("Kelvo", "Startup", false));
    EXPECT_TRUE(CreateShellLink("Kelvo", program, arguments, "Startup", false));
    EXPECT_TRUE(QFileInfo::exists(Path("config/autostart/Kelvo.desktop")));
    EXPECT_TRUE(ShellLinkExists("Kelvo", "Startup", false));

    QString path, workDir, args, description;
    EXPECT_TRUE(ReadShellLink(Path("config/autostart/Kelvo.desktop"), path, workDir, args, description));
    EXPECT_EQ(path, program);
    // No working folder was passed to CreateShellLink; it is taken from the folder of the program.
    EXPECT_EQ(workDir, Path("Programme/Kelvo 2"));
    EXPECT_EQ(args, arguments);
    EXPECT_EQ(description, "");

    EXPECT_TRUE(DeleteShellLink("Kelvo", "Startup", false));
    EXPECT_FALSE(ShellLinkExists("Kelvo", "Startup", false));
    // A second deletion finds nothing and returns false instead of throwing.
    EXPECT_FALSE(DeleteShellLink("Kelvo", "Startup", false));
}

// The Exec line as a desktop reads it: quotes around arguments with
// reserved characters, "\" before " ` $ \ inside them, "%%" for "%", and
// then every "\" of the line doubled once more.
TEST_F(DesktopFolders, ExecLineFollowsTheDesktopEntryRules)
{
    // The path holds a blank, "$" and "%", which are each treated differently in the Exec line.
    const QString program = WriteFile(Path("a $b%c/prog"), "\x7f" "ELF", true);
    ASSERT_TRUE(CreateShellLink("Sonder", program, "50% \"x\\y\"", "Programs", false));
    QFile f(Path("data/applications/Sonder.desktop"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // In the file, "$" becomes "\$" by quoting and "\\$" by the second doubling; the backslash in
    // x\y becomes two and then four. The C++ literal doubles them yet again. "50%" needs no
    // quotes, only "%%". The temporary folder's own path is inserted unescaped, so it must contain
    // none of these characters.
    const QString expectedExec = "Exec=\"" + Path("a \\\\$b%%c/prog") + "\" 50%% \"x\\\\\\\\y\"";
    EXPECT_TRUE(text.contains(expectedExec + "\n")) << text.toStdString();

    QString path, workDir, args, description;
    ReadShellLink(f.fileName(), path, workDir, args, description);
    EXPECT_EQ(path, program);
    // The quotes around x\y are gone, because without a blank it is a single argument anyway.
    // Arguments come back equal in meaning, not always in spelling.
    EXPECT_EQ(args, "50% x\\y");
}

TEST_F(DesktopFolders, LinkToAFolderOrDocument)
{
    const QString folder = Path("Ablage/Projekt A");
    QDir().mkpath(folder);
    ASSERT_TRUE(CreateShellLink("Ablage", folder, "", "Programs", false));
    // Filled with "x" beforehand, so that an empty result proves the function cleared the variable
    // rather than left it alone.
    QString path = "x", workDir = "x", args = "x", description = "x";
    ReadShellLink(Path("data/applications/Ablage.desktop"), path, workDir, args, description);
    EXPECT_EQ(path, folder);
    EXPECT_EQ(args, "");
    // A link to a folder has no working folder, unlike one to a program.
    EXPECT_EQ(workDir, "");
}

TEST_F(DesktopFolders, ReadsForeignEntriesAndRefusesOtherFiles)
{
    // The entry holds several traps: a comment before the group, a translated Comment, the
    // placeholder %U, and a later group with another Exec. The first group's values must win, and
    // %U must not show up among the arguments.
    const QString foreign =
        WriteFile(Path("x.desktop"), "# comment\n[Desktop Entry]\nName=Editor\nComment=Texte bearbeiten\n"
                                     "Comment[en]=Edit texts\nExec=gedit --new-window %U\nPath=/tmp\n"
                                     "[Desktop Action new]\nExec=other\n");
    QString path, workDir, args, description;
    EXPECT_TRUE(ReadShellLink(foreign, path, workDir, args, description));
    EXPECT_EQ(path, "gedit");
    EXPECT_EQ(args, "--new-window");
    // Taken from the Path key, since gedit is given without a folder from which it could be
    // derived.
    EXPECT_EQ(workDir, "/tmp");
    EXPECT_EQ(description, "Texte bearbeiten");

    // A file with a key but no group header is refused with the same exception as a missing file.
    EXPECT_THROW(ReadShellLink(WriteFile(Path("plain.txt"), "Name=x\n"), path, workDir, args, description), EOSError);
    EXPECT_THROW(ReadShellLink(Path("missing.desktop"), path, workDir, args, description), EOSError);
}

TEST_F(DesktopFolders, LinkNamesStayInTheirFolder)
{
    const QString program = WriteFile(Path("bin/prog"), "x", true);
    // For the same bad name, creating throws, while asking and deleting just answer false.
    for (const char* name : {"", "..", "../../evil", "sub/name"}) {
        EXPECT_THROW(CreateShellLink(name, program, "", "Startup", false), EOSError) << name;
        EXPECT_FALSE(ShellLinkExists(name, "Startup", false)) << name;
        EXPECT_FALSE(DeleteShellLink(name, "Startup", false)) << name;
    }
    // "Favorites" has no folder here, as ShellFolderPath returns an empty path for it, so there is
    // no place to create the link.
    EXPECT_THROW(CreateShellLink("Kelvo", program, "", "Favorites", false), EOSError);
    // This is where "../../evil" would lead: two levels up from config/autostart is the temporary
    // folder itself.
    EXPECT_FALSE(QFileInfo::exists(Path("evil.desktop")));
}

// The file manager is asked over D-Bus; a stand-in dbus-send on PATH shows the call.
TEST(ShowFileProperties, AsksTheFileManager)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("args");
    // The script writes one argument per line to a ".part" file and renames it when done. Once the
    // file out exists it is therefore complete, which the waiting loop below relies on.
    WriteFile(dir.filePath("dbus-send"),
              ("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out + ".part' && mv '" + out + ".part' '" + out + "'\n").toUtf8(),
              true);
    ScopedEnv env;
    // The test's folder comes first so that its dbus-send is found before any other; the rest of
    // PATH stays because the script needs mv.
    env.Set("PATH", (dir.path() + ":" + qgetenv("PATH")).toUtf8());
    const QString file = WriteFile(dir.filePath("Angebot 1.pdf"), "%PDF-1.4\n");
    ShowFileProperties(file);
    QElapsedTimer t;
    t.start();
    // The script may still be running when ShowFileProperties returns, so the test polls for up to
    // five seconds. After a time-out the file cannot be opened and the test ends there.
    while (!QFile::exists(out) && t.elapsed() < 5000)
        QThread::msleep(20);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(args.contains("--dest=org.freedesktop.FileManager1"));
    EXPECT_TRUE(args.contains("org.freedesktop.FileManager1.ShowItemProperties"));
    // The file is passed as an encoded URL, in which the blank of "Angebot 1.pdf" is "%20".
    EXPECT_TRUE(args.contains("array:string:" + QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)));
}

TEST_F(DesktopFolders, AssociatedPrograms)
{
    // The two programs lie in different folders, and the two lists below name them in different
    // formats, so both the system's cache and the user's defaults have to be searched.
    WriteFile(Path("share/applications/viewer.desktop"), "[Desktop Entry]\nType=Application\nExec=viewer\n");
    WriteFile(Path("data/applications/editor.desktop"), "[Desktop Entry]\nType=Application\nExec=editor\n");
    WriteFile(Path("share/applications/mimeinfo.cache"),
              "[MIME Cache]\napplication/pdf=viewer.desktop;\nimage/png=gone.desktop;\n");
    WriteFile(Path("config/mimeapps.list"), "[Default Applications]\ntext/plain=editor.desktop\n");

    struct Case { QString File; bool Associated; const char* Why; };
    // A listed type is not enough: image/png names gone.desktop, which does not exist. The C
    // source is found through its parent type, as no list names its own type. The content of d.bin
    // has an explicit length because its fourth byte is zero.
    for (const Case& c : {
             Case{WriteFile(Path("docs/a.pdf"), "%PDF-1.4\n"), true, "listed in the cache"},
             Case{WriteFile(Path("docs/b.c"), "int main() {}\n"), true, "C source is a kind of text/plain"},
             Case{WriteFile(Path("docs/c.png"), "\x89PNG\r\n\x1a\n"), false, "its program is not installed"},
             Case{WriteFile(Path("docs/d.bin"), QByteArray("\x01\x02\x03\x00\xff", 5)), false, "unknown type"},
             Case{Path("docs/missing.pdf"), false, "no file"},
         })
        EXPECT_EQ(HasAssociatedProgram(c.File), c.Associated) << c.Why;
}

TEST_F(DesktopFolders, ExcelIsInstalledWhenAProgramTakesXlsx)
{
    WriteFile(Path("share/applications/mimeinfo.cache"),
              "[MIME Cache]\napplication/vnd.openxmlformats-officedocument.spreadsheetml.sheet=calc.desktop;\n");
    // The type is already listed at this point, but the entry calc.desktop is missing. The second
    // call must see the file added in between, so the first answer may not be kept.
    EXPECT_FALSE(IsExcelInstalled()) << "its program is not installed";
    WriteFile(Path("share/applications/calc.desktop"), "[Desktop Entry]\nType=Application\nExec=calc\n");
    EXPECT_TRUE(IsExcelInstalled());
}

TEST_F(DesktopFolders, OpenPDFFile)
{
    UrlRecorder urls;
    ShellDialogRecorder dialogs;
    const QString pdf = WriteFile(Path("docs/r.pdf"), "%PDF-1.4\n");
    // The file exists, but no program is associated with its type: the user gets a dialog and
    // nothing is opened.
    EXPECT_FALSE(OpenPDFFile(pdf));
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Instruction, "Kein PDF-Reader installiert");
    EXPECT_EQ(dialogs.Requests[0].Content,
              QString::fromUtf8("Sie müssen erst den Acrobat Reader oder ein anderes PDF-Anzeigeprogramm "
                                "installieren um eine PDF-Datei öffnen zu können."));
    EXPECT_TRUE(urls.Opened.isEmpty());

    // Adding the program and its association during the test is enough for the next call to
    // succeed.
    WriteFile(Path("share/applications/viewer.desktop"), "[Desktop Entry]\nType=Application\nExec=viewer\n");
    WriteFile(Path("share/applications/mimeinfo.cache"), "[MIME Cache]\napplication/pdf=viewer.desktop;\n");
    EXPECT_TRUE(OpenPDFFile(pdf));
    ASSERT_EQ(urls.Opened.size(), 1);
    EXPECT_EQ(urls.Opened[0], QUrl::fromLocalFile(pdf));
}

TEST(GetSystemIconIndex, OneEntryPerTypeFromTheNameAlone)
{
    // None of these paths needs to exist: equal suffixes share an index whatever the folder.
    const int pdf = GetSystemIconIndex("/nirgends/a.pdf", FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetSystemIconIndex("/anderswo/b.pdf", FILE_ATTRIBUTE_NORMAL), pdf);
    EXPECT_NE(GetSystemIconIndex("/nirgends/a.txt", FILE_ATTRIBUTE_NORMAL), pdf);
    // The attribute outweighs the suffix: a folder named a.pdf does not get the index of a PDF
    // file.
    EXPECT_NE(GetSystemIconIndex("/nirgends/a.pdf", FILE_ATTRIBUTE_DIRECTORY), pdf);
    // Indexes below and beyond the list give an empty icon.
    EXPECT_TRUE(SystemIcon(-1).isNull());
    EXPECT_TRUE(SystemIcon(100000).isNull());
}

namespace {

// The chooser replaced: records the request and answers with Answer.
struct ChooserStub {
    // Installs itself in the global FileDialogHandler. The handler holds a pointer to this object,
    // so the stub must not be copied or moved while in use. Answer is filled in even when Accept
    // is false, which lets a test show that the caller ignores the selection after a cancel.
    explicit ChooserStub(bool Accept, QStringList Answer = {})
    {
        FileDialogHandler = [this, Accept, Answer](const TFileDialogRequest& R, QStringList& Selected) {
            Requests.push_back(R);
            Selected = Answer;
            return Accept;
        };
    }
    // Resets the handler to null, not to the one before. A stub that ends while a newer one is in
    // use would disable that one too, so tests with several stubs put the earlier ones in blocks.
    ~ChooserStub() { FileDialogHandler = nullptr; }
    std::vector<TFileDialogRequest> Requests;
};

// Pairs of label and pattern, separated by "|".
const QString AccessFilter = "Accessdatenbank (*.mdb)|*.mdb|Alle Dateien (*.*)|*.*";

} // namespace

TEST(SelectFileDialog, StartsInAFolderWithNoName)
{
    QTemporaryDir dir;
    ChooserStub chooser(false);
    QString fileName = dir.path();
    EXPECT_FALSE(SelectFileDialog("Datei wählen", AccessFilter, fileName, nullptr, false));
    ASSERT_EQ(chooser.Requests.size(), 1u);
    const TFileDialogRequest& r = chooser.Requests[0];
    EXPECT_EQ(r.Kind, TFileDialogKind::Open);
    EXPECT_EQ(r.Title, "Datei wählen");
    // An existing folder passed as the file name becomes the starting folder, and the name stays
    // empty.
    EXPECT_EQ(r.Directory, dir.path());
    EXPECT_EQ(r.FileName, "");
    // The brackets are rebuilt from the pattern, and "*.*" becomes "*", so that names without a
    // dot match too.
    EXPECT_EQ(r.NameFilters, QStringList({"Accessdatenbank (*.mdb)", "Alle Dateien (*)"}));
    EXPECT_EQ(fileName, "");  // cancelled: the name that was filled in
}

TEST(SelectFileDialog, StartsWithTheNameAndReturnsTheChoice)
{
    QWidget owner;
    {
        ChooserStub chooser(false);
        QString fileName = "/daten/alt/kl.mdb";
        EXPECT_FALSE(SelectFileDialog("Speichern", "Text (*.csv)|*.csv;*.txt", fileName, &owner, true));
        ASSERT_EQ(chooser.Requests.size(), 1u);
        EXPECT_EQ(chooser.Requests[0].Kind, TFileDialogKind::Save);
        EXPECT_EQ(chooser.Requests[0].Directory, "/daten/alt");
        EXPECT_EQ(chooser.Requests[0].FileName, "/daten/alt/kl.mdb");
        EXPECT_EQ(chooser.Requests[0].Owner, &owner);
        // The label mentions only *.csv, but the pattern after "|" decides; its ";" turns into a
        // blank.
        EXPECT_EQ(chooser.Requests[0].NameFilters, QStringList({"Text (*.csv *.txt)"}));
        // Unlike a folder, a file name passed in is still there after a cancel.
        EXPECT_EQ(fileName, "/daten/alt/kl.mdb");
    }
    ChooserStub chooser(true, {"/daten/neu.mdb"});
    QString fileName = "/daten/alt/kl.mdb";
    EXPECT_TRUE(SelectFileDialog("Speichern", AccessFilter, fileName, nullptr, true));
    EXPECT_EQ(fileName, "/daten/neu.mdb");
}

TEST(SelectFilesDialog, FilesReceiveTheChoiceOnlyWhenConfirmed)
{
    TStringList files;
    files.Add("/home/a/erste.vcf");
    files.Add("/home/a/zweite.vcf");
    {
        ChooserStub chooser(false, {"/x.vcf"});
        EXPECT_FALSE(SelectFilesDialog("vCard(s) importieren", "vCard-Datei (*.vcf)|*.vcf", "/home/a", nullptr, files));
        ASSERT_EQ(chooser.Requests.size(), 1u);
        EXPECT_EQ(chooser.Requests[0].Kind, TFileDialogKind::OpenFiles);
        EXPECT_EQ(chooser.Requests[0].Directory, "/home/a");
        // The first entry of the list is offered as the preselected name.
        EXPECT_EQ(chooser.Requests[0].FileName, "/home/a/erste.vcf");
        // The cancelled chooser did supply "/x.vcf", but the list keeps its two entries.
        EXPECT_EQ(files.Count(), 2);
    }
    ChooserStub chooser(true, {"/b/1.vcf", "/b/2.vcf", "/b/3.vcf"});
    EXPECT_TRUE(SelectFilesDialog("vCard(s) importieren", "vCard-Datei (*.vcf)|*.vcf", "/home/a", nullptr, files));
    // The choice replaces the old entries; it is not appended to them.
    EXPECT_EQ(files.ToQStringList(), QStringList({"/b/1.vcf", "/b/2.vcf", "/b/3.vcf"}));
}

TEST(BrowseForFolder, ExistingFoldersOnly)
{
    QTemporaryDir dir;
    QWidget window;
    // A child widget, to show that the dialog is given its top-level window as owner.
    QWidget child(&window);
    {
        ChooserStub chooser(true, {dir.path()});
        EXPECT_EQ(BrowseForFolder("Ordner", "/tmp", &child), dir.path());
        ASSERT_EQ(chooser.Requests.size(), 1u);
        EXPECT_EQ(chooser.Requests[0].Kind, TFileDialogKind::Folder);
        EXPECT_EQ(chooser.Requests[0].Directory, "/tmp");
        EXPECT_EQ(chooser.Requests[0].Owner, &window);
    }
    {
        // Confirmed, but the folder does not exist, so the result is empty as after a cancel.
        ChooserStub chooser(true, {dir.filePath("nicht-da")});
        EXPECT_EQ(BrowseForFolder("Ordner", "", nullptr), "");
    }
    // The reverse case: the folder exists, but the chooser was cancelled.
    ChooserStub chooser(false, {dir.path()});
    EXPECT_EQ(BrowseForFolder("Ordner", "", nullptr), "");
}

TEST(SelectFolder, SetsFolderOnlyWhenChosen)
{
    QTemporaryDir dir;
    // Serves as both the starting folder and the result, so it must survive a cancel unchanged.
    QString folder = "/start";
    {
        ChooserStub chooser(false);
        EXPECT_FALSE(SelectFolder("Zielverzeichnis", folder, nullptr));
        EXPECT_EQ(folder, "/start");
        EXPECT_EQ(chooser.Requests[0].Directory, "/start");
    }
    ChooserStub chooser(true, {dir.path()});
    EXPECT_TRUE(SelectFolder("Zielverzeichnis", folder, nullptr));
    EXPECT_EQ(folder, dir.path());
}
