/*
 * Checks how a help request becomes a page to open, from the address text up to the application's
 * help event, and how the debug log is written. The fixture tests work on a temporary folder of
 * pages and replace the browser, the Ctrl key and the message dialog with lambdas that record what
 * the help code asks for. These replacements live outside the fixture object and have to be
 * cleared after each test. A THookHelpSystem takes over the application's help handler while it
 * exists and gives it back when destroyed.
 */
#include "base/hhfuncs.h"

#include "base/dzDialogHook.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace kl;

namespace {

// No .chm file is ever created here: Chm() only builds a path, and the help code derives the
// neighbouring ".help" folder from it.
class HelpTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // Empty files are enough, because the tests look only at whether a page is found and which
        // address is opened. The name with a blank is there for topics that spell it as %20.
        for (const char* Page : {"kelvo_de.help/sync_run.htm", "kelvo_de.help/index.htm",
                                 "kelvo_de.help/sub/page one.htm"}) {
            const QString Path = Dir.filePath(Page);
            // QFile does not create missing folders, so the path has to exist before the open.
            QDir().mkpath(QFileInfo(Path).path());
            QFile F(Path);
            ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        }
        // OpenWorks is read at the time of the call, so a test can make the browser refuse after
        // it has built its help object.
        HelpOpenURL = [this](const QUrl& Url) {
            Opened << Url;
            return OpenWorks;
        };
        HelpCtrlDown = [this] { return CtrlDown; };
        TaskDialogHandler = [this](const TTaskDialogRequest& R) {
            Messages << R;
            return 1;
        };
    }
    void TearDown() override
    {
        // The lambdas hold a pointer to this fixture, and one test's ApplicationOnHelp refers to a
        // local counter. Left in place, they would be called after those objects are gone.
        HelpOpenURL = nullptr;
        HelpCtrlDown = nullptr;
        TaskDialogHandler = nullptr;
        ApplicationOnHelp = nullptr;
    }
    QString Chm(const char* Name) const { return Dir.filePath(Name); }
    QUrl Page(const QString& Path) const { return QUrl::fromLocalFile(Dir.filePath("kelvo_de.help/" + Path)); }

    QTemporaryDir Dir;
    QList<QUrl> Opened;
    QList<TTaskDialogRequest> Messages;
    bool OpenWorks = true;
    bool CtrlDown = false;
};

} // namespace

TEST(HelpURLs, ViewerFormAndPagesFolder)
{
    struct Case { const char* File; const char* Topic; const char* Win; THostType Host; const char* Url; };
    // Row one: the backslash becomes a slash, %20 a blank, and a leading slash is added. Row two:
    // blanks around file and topic are trimmed, and htHHexe adds the mk: prefix and ">main" for
    // the window. Without a file only the topic remains, without a topic only the file.
    const Case Cases[] = {
        {"kelvo.chm", "sub\\page%20one.htm", "", htHHAPI, "kelvo.chm::/sub/page one.htm"},
        {" kelvo.chm ", " /a.htm ", "main", htHHexe, "mk:@MSITStore:kelvo.chm::/a.htm>main"},
        {"", "a.htm", "", htHHAPI, "/a.htm"},
        {"kelvo.chm", "", "", htKeyHHexe, "kelvo.chm"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(HHFormatURL(C.File, C.Topic, C.Win, C.Host), QString(C.Url)) << C.Topic;

    EXPECT_EQ(HelpPagesFolder("/opt/kelvo/kelvo_de.chm"), "/opt/kelvo/kelvo_de.help");
    // The extension is recognised in capitals too, and the rest of the name keeps its case.
    EXPECT_EQ(HelpPagesFolder("/opt/kelvo/KELVO.CHM"), "/opt/kelvo/KELVO.help");
    EXPECT_EQ(HelpPagesFolder("/opt/kelvo/kelvo"), "/opt/kelvo/kelvo.help");  // never the program itself
    // An existing folder given with a trailing slash is itself the pages folder: it loses the
    // slash and gets no suffix.
    QTemporaryDir D;
    EXPECT_EQ(HelpPagesFolder(D.path() + "/"), D.path());
}

TEST_F(HelpTest, TopicOpensThePageOrTheOnlineManual)
{
    struct Case {
        const char* ChmFile;
        const char* Domain;
        THostType Host;
        const char* Topic;
        int Result;
        QUrl Url;  // empty: nothing opened
    };
    const QUrl None;
    // "#oben" has to end up as the URL's fragment, since no file has that name. A missing page and
    // a missing folder give the same code. The last two rows fail although the page exists,
    // because the host type decides first.
    const Case Cases[] = {
        {"kelvo_de.chm", "", htHHAPI, "sync_run.htm", 0, Page("sync_run.htm")},
        {"kelvo_de.chm", "", htHHAPI, "sub\\page%20one.htm", 0, Page("sub/page one.htm")},
        {"kelvo_de.chm", "", htHHAPI, " /sync_run.htm#oben", 0, [&] { QUrl U = Page("sync_run.htm"); U.setFragment("oben"); return U; }()},
        {"kelvo_de.chm", "", htHHAPI, "missing.htm", HH_NOT_INSTALLED, None},
        {"none.chm", "", htHHAPI, "sync_run.htm", HH_NOT_INSTALLED, None},
        // The manual's address wins and the help folder is not looked at.
        {"none.chm", "https://handbuch.example/pro2", htHHAPI, "sync_run.htm", 0,
         QUrl("https://handbuch.example/pro2/sync_run.htm")},
        // No address configured (only the suffix is left) or no web address: the folder.
        {"kelvo_de.chm", "/pro2", htHHAPI, "sync_run.htm", 0, Page("sync_run.htm")},
        {"kelvo_de.chm", "file:///usr/bin/pro2", htHHAPI, "sync_run.htm", 0, Page("sync_run.htm")},
        {"kelvo_de.chm", "", htKeyHHexe, "sync_run.htm", HH_NO_KEYHH, None},
        {"kelvo_de.chm", "", htHHexe, "sync_run.htm", HH_NO_HHEXE, None},
    };
    for (const Case& C : Cases) {
        Opened.clear();
        Messages.clear();
        THookHelpSystem Help(Chm(C.ChmFile), "", C.Host);
        Help.FExternalDomain = C.Domain;
        const std::string What = std::string(C.ChmFile) + " " + C.Domain + " " + C.Topic;
        EXPECT_EQ(Help.HelpTopic(C.Topic), C.Result) << What;
        // An empty Url marks a row that must fail: exactly one warning and nothing opened. The
        // other rows need exactly one address and no message.
        if (C.Url.isEmpty()) {
            EXPECT_TRUE(Opened.isEmpty()) << What;
            ASSERT_EQ(Messages.size(), 1) << What;
            EXPECT_EQ(Messages[0].Icon, tiWarning);
        } else {
            EXPECT_EQ(Opened, QList<QUrl>{C.Url}) << What << " " << Opened.value(0).toString().toStdString();
            EXPECT_TRUE(Messages.isEmpty()) << What;
        }
    }
}

TEST_F(HelpTest, MessagesOfMissingHelpAndOfARefusedBrowser)
{
    THookHelpSystem Help(Chm("none.chm"), "", htHHAPI);
    Help.HelpTopic("x.htm");
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0].Content, "The help pages are not installed on this PC.");

    Messages.clear();
    OpenWorks = false;
    Help.FExternalDomain = "https://handbuch.example/pro2";
    // The result stays 0 when the browser refuses; the failure shows only in the message.
    EXPECT_EQ(Help.HelpTopic("x.htm"), 0);
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0].Content,
              "Function ShellExecute(https://handbuch.example/pro2/x.htm, )\rReturned: [Error:31] General Failure");
}

TEST_F(HelpTest, CtrlShowsTheLinkAndCopiesItAlsoWhenHelpFails)
{
    CtrlDown = true;
    THookHelpSystem Help(Chm("kelvo_de.chm"), "", htHHAPI);
    EXPECT_EQ(Help.HelpTopic("missing.htm"), HH_NOT_INSTALLED);
    ASSERT_EQ(Messages.size(), 2);  // the error, then the link
    EXPECT_EQ(Messages[1].Content, "Hilfethema:                          \r\n\r\nCHM-Datei: " + Chm("kelvo_de.chm") +
                                       "\r\n\r\nTopic: missing.htm\r\n\r\n(Link wurde in die Zwischenablage kopiert)");
    // Without a web address the clipboard gets the bare topic; with one, as below, it gets the
    // full address.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "missing.htm");

    Help.FExternalDomain = "https://handbuch.example/pro2";
    Help.HelpTopic("sync_run.htm");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://handbuch.example/pro2/sync_run.htm");
}

TEST_F(HelpTest, HelpEventRoutesContextRequests)
{
    int OldCalls = 0;
    // Installed before Help is built, so that Help finds it as the previous handler. It returns
    // false but sets CallHelp to true, which lets the test tell the two answers apart.
    ApplicationOnHelp = [&](quint16, qintptr, bool& CallHelp) {
        ++OldCalls;
        CallHelp = true;
        return false;
    };
    {
        THookHelpSystem Help(Chm("kelvo_de.chm"), "", htHHAPI);
        EXPECT_EQ(HookHelpSystem(), &Help);

        EXPECT_TRUE(ApplicationHelpContext(42));  // no table of contexts: the start page
        EXPECT_EQ(Opened, QList<QUrl>{Page("index.htm")});
        EXPECT_EQ(OldCalls, 0);

        QList<int> Contexts;
        QPoint Pos;
        // Once callbacks are set, context numbers go to them and no page is opened, which is why
        // Opened still has one entry at the end.
        Help.HelpCallback1 = [&](int Id) { Contexts << Id; };
        Help.HelpCallback2 = [&](int Id, QPoint P) { Contexts << Id; Pos = P; };
        bool CallHelp = true;
        EXPECT_TRUE(Help.HelpHook(HELP_CONTEXT, 7, CallHelp));
        EXPECT_FALSE(CallHelp);
        // The position is packed with x in the low 16 bits and y in the high ones, so this is
        // (120, 200). It is kept for the popup request that follows.
        EXPECT_TRUE(Help.HelpHook(HELP_SETPOPUP_POS, (200 << 16) | 120, CallHelp));
        EXPECT_TRUE(Help.HelpHook(HELP_CONTEXTPOPUP, 8, CallHelp));
        EXPECT_EQ(Contexts, (QList<int>{7, 8}));
        EXPECT_EQ(Pos, QPoint(120, 200));
        EXPECT_TRUE(Help.HelpHook(HELP_FINDER, 0, CallHelp));
        EXPECT_TRUE(CallHelp);  // left to the application
        EXPECT_EQ(Opened.size(), 1);

        // Only when allowed is the previous handler asked first; its answer counts.
        Help.FOKToCallOldHelpEvent = true;
        // The previous handler's false becomes the result, and CallHelp ends as false although
        // that handler set it to true.
        EXPECT_FALSE(Help.HelpHook(HELP_CONTEXT, 9, CallHelp));
        EXPECT_FALSE(CallHelp);
        EXPECT_EQ(OldCalls, 1);
    }
    // Help was destroyed at the end of the block, which clears the global pointer and restores the
    // earlier handler.
    EXPECT_EQ(HookHelpSystem(), nullptr);
    bool CallHelp = false;
    ASSERT_TRUE(ApplicationOnHelp);
    ApplicationOnHelp(HELP_CONTEXT, 1, CallHelp);
    EXPECT_EQ(OldCalls, 2);  // the previous handler is back
}

TEST(HelpLog, WrittenOnlyInDebugMode)
{
    QTemporaryDir Dir;
    const QString LogFile = Dir.filePath("HHDebug.txt");
    // The log is UTF-16 behind the two-byte mark FF FE, so the text starts at byte 2 and has (size
    // - 2) / 2 units.
    auto ReadLines = [&] {
        QFile F(LogFile);
        EXPECT_TRUE(F.open(QIODevice::ReadOnly));
        const QByteArray B = F.readAll();
        EXPECT_TRUE(B.startsWith("\xFF\xFE"));
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(B.constData() + 2), (B.size() - 2) / 2)
            .split("\r\n");
    };
    {
        QFile Old(LogFile);
        ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
        Old.write("old");
    }
    TDLogFile Quiet(Dir.path(), {"kelvo"});
    EXPECT_EQ(Quiet.FFilename, LogFile);
    EXPECT_FALSE(QFile::exists(LogFile)) << "an old log goes at start";
    Quiet.DebugOut("x");
    EXPECT_FALSE(QFile::exists(LogFile));

    TDLogFile Debug(Dir.path(), {"kelvo", "-DEBUG"});
    ASSERT_TRUE(Debug.FDebugMode);
    Debug.DebugOut("THookHelpSystem.Destroy");
    Debug.DebugOut("-");
    const QStringList L = ReadLines();
    // The text ends with a line break, so split() yields an empty last entry: the last written
    // line is at size - 2, the one before it at size - 3.
    ASSERT_GE(L.size(), 4);
    EXPECT_EQ(L[0], QString(80, u'='));
    EXPECT_EQ(L[1], "Log File:             \t" + LogFile);
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d   THookHelpSystem\\.Destroy$").match(L[L.size() - 3]).hasMatch())
        << L[L.size() - 3].toStdString();
    EXPECT_EQ(L[L.size() - 2], QString(80, u'-'));
    EXPECT_EQ(L.last(), "");

    // An empty file of this name in the log folder turns debug mode on without the argument. The
    // temporary QFile closes it at the end of the statement.
    QFile(Dir.filePath("debug.debug")).open(QIODevice::WriteOnly);
    EXPECT_TRUE(TDLogFile(Dir.path(), {"kelvo"}).FDebugMode);
}
