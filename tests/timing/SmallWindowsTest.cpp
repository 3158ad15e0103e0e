// The tip of the day, the welcome window and the about box, offscreen,
// answered through the dialog layer's responder.
#include "EngineFixture.h"

#include "timing/FormInfo.h"
#include "timing/FormTipOfTheDay.h"
#include "timing/FormWelcome.h"

#include "base/dzFiles.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsConfig.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kl;
using namespace kl::test;

namespace {

// Looks for a label of that object name first, then for a text box. The "<missing>" it returns
// otherwise makes a comparison fail with a readable value instead of crashing on a null pointer.
QString Text(QDialog& F, const char* Name)
{
    if (auto* L = F.findChild<QLabel*>(QString::fromLatin1(Name)))
        return L->text();
    if (auto* M = F.findChild<QPlainTextEdit*>(QString::fromLatin1(Name)))
        return M->toPlainText();
    return QStringLiteral("<missing>");
}

void Click(QDialog& F, const char* Name)
{
    auto* B = F.findChild<QPushButton*>(QString::fromLatin1(Name));
    // The assertion leaves only this helper; the responder that called it carries on.
    ASSERT_NE(B, nullptr) << Name;
    B->click();
}

// A shared configuration file of its own, the tip settings kept.
class SmallWindowsTest : public testing::Test {
protected:
    QTemporaryDir Dir;
    // The members take the current values when the fixture is constructed, before SetUp changes
    // the globals. Configuration must therefore exist by then.
    QString SavedIni = GlobalConfigFileName;
    QString SavedData = PortableDataPath;
    int SavedTip = Configuration->Tipnumber;
    bool SavedShowTips = Configuration->ShowTipsAtStartup;
    void SetUp() override
    {
        GlobalConfigFileName = Dir.filePath(QStringLiteral("Kelvo.ini"));
        // The demo database is looked for in a data folder of this test's own.
        IsPortableMode = true;
        PortableDataPath = Dir.path();
    }
    void TearDown() override
    {
        // The responders capture locals of the test body by reference, and those are gone by now.
        ModalFormResponder = nullptr;
        GlobalConfigFileName = SavedIni;
        IsPortableMode = false;
        PortableDataPath = SavedData;
        Configuration->Tipnumber = SavedTip;
        Configuration->ShowTipsAtStartup = SavedShowTips;
    }
};

} // namespace

TEST_F(SmallWindowsTest, TipsWrapBothWaysAndTheSettingsFollow)
{
    // The texts run from 1008 to 1032, which makes 25 tips: tip n has the number 1007 + n, and
    // both neighbours of the range are empty.
    EXPECT_EQ(TipOfTheDayText(1007), QString());
    EXPECT_TRUE(TipOfTheDayText(1032).startsWith(QStringLiteral("Wenn Sie ein Tastaturkürzel")));
    EXPECT_EQ(TipOfTheDayText(1033), QString());

    // Opening after tip 25 shows tip 1 again.
    Configuration->Tipnumber = 24;
    // Tipnumber counts from 0 while the window counts from 1. Opening moves on by one, so 24
    // becomes 25, which wraps to 0 and shows as "1 / 25".
    Configuration->ShowTipsAtStartup = true;
    std::vector<QString> Counters;
    QString Title, First;
    ModalFormResponder = [&](QDialog& F) {
        Title = F.windowTitle();
        Counters.push_back(Text(F, "lbNr"));
        First = Text(F, "memTips");
        Click(F, "btnPrevTip");  // back to 25
        Counters.push_back(Text(F, "lbNr"));
        Click(F, "btnNextTip");  // and on to 1
        Counters.push_back(Text(F, "lbNr"));
        Click(F, "btnNextTip");
        Counters.push_back(Text(F, "lbNr"));
        auto* C = F.findChild<QCheckBox*>(QStringLiteral("chkbxShowTipsAtStartup"));
        EXPECT_TRUE(C->isChecked());
        C->click();
        Click(F, "btnClose");
        // The responder takes the place of the modal loop, so it hands back the result the clicked
        // button left in the dialog.
        return F.result();
    };
    ShowTipOfTheDay(nullptr);
    EXPECT_EQ(Counters, (std::vector<QString>{QStringLiteral("1 / 25"), QStringLiteral("25 / 25"), QStringLiteral("1 / 25"),
                                              QStringLiteral("2 / 25")}));
    EXPECT_EQ(First, TipOfTheDayText(1008));
    EXPECT_EQ(Title, ProgramTitle + QStringLiteral(" - Tipp des Tages"));
    // The last tip shown was "2 / 25", which is 1 when counted from 0.
    EXPECT_EQ(Configuration->Tipnumber, 1);
    EXPECT_FALSE(Configuration->ShowTipsAtStartup);

    // The previous tip from tip 1 is the last one; the next opening goes on from there.
    Configuration->Tipnumber = -1;  // shows tip 1 (0) on opening
    ModalFormResponder = [&](QDialog& F) {
        Counters = {Text(F, "lbNr")};
        Click(F, "btnPrevTip");
        Counters.push_back(Text(F, "lbNr"));
        // This answer leaves without a click on btnClose, and the number of the tip shown is kept
        // all the same.
        return int(mrCancel);
    };
    ShowTipOfTheDay(nullptr);
    EXPECT_EQ(Counters, (std::vector<QString>{QStringLiteral("1 / 25"), QStringLiteral("25 / 25")}));
    EXPECT_EQ(Configuration->Tipnumber, 24);
}

TEST_F(SmallWindowsTest, WelcomeClosedByItsCloseBoxEndsTheStart)
{
    // Result is what ShowWelcome returns, true meaning that the start goes on; Demo is whether it
    // asked for the demo database.
    struct Case { const char* Name; std::function<void(QDialog&)> Act; bool Result; bool Demo; };
    const Case Cases[] = {
        {"close box", [](QDialog& F) { F.close(); }, false, false},
        {"Beenden", [](QDialog& F) { Click(F, "btnEnd"); }, false, false},
        {"Weiter", [](QDialog& F) { Click(F, "btnCancel"); }, true, false},
        {"Escape is Weiter", [](QDialog& F) {
             // The key goes straight to the dialog, so the test does not depend on keyboard focus.
             // A plain QDialog rejects on Escape and on its close box alike, but here Escape must
             // go on and the close box must end the start.
             QKeyEvent E(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&F, &E);
         }, true, false},
        {"demo database", [](QDialog& F) { Click(F, "btnDemoDB"); }, true, true},
    };
    // An empty file is enough, since the welcome window is tested here and nothing opens the
    // database. It is there for all cases, so the demo button has its file when its turn comes.
    const QString DemoFile = WelcomeDemoDatabaseFile();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(DemoFile).path()));
    {
        QFile D(DemoFile);
        ASSERT_TRUE(D.open(QIODevice::WriteOnly));
    }
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        ModalFormResponder = [&C](QDialog& F) {
            C.Act(F);
            return F.result();
        };
        // Reset for each case, so a true from an earlier one cannot pass for an answer.
        bool Demo = false;
        EXPECT_EQ(ShowWelcome(Demo), C.Result);
        EXPECT_EQ(Demo, C.Demo);
    }
    QFile::remove(DemoFile);
    // rmdir removes the folder only if it is empty.
    QDir().rmdir(QFileInfo(DemoFile).path());
}

TEST_F(SmallWindowsTest, WelcomeSwitchAndOptionsShown)
{
    // At start (the setting on) the box is ticked: closing untouched switches
    // the start-up display off; from the help menu after that it is unticked
    // and closing untouched switches it on again.
    bool Ticked = false;
    ModalFormResponder = [&Ticked](QDialog& F) {
        Ticked = F.findChild<QCheckBox*>(QStringLiteral("chkbxAutoWelcome"))->isChecked();
        Click(F, "btnCancel");
        return F.result();
    };
    bool Demo = false;
    ASSERT_TRUE(ShowWelcome(Demo));
    EXPECT_TRUE(Ticked);
    // The default passed is the opposite of the expected value, here and in the second reading
    // below, so the checks pass only if the window really wrote the setting.
    EXPECT_FALSE(ReadGlobalParam(QStringLiteral("General"), QStringLiteral("ShowWelcome"), true).toBool());
    ASSERT_TRUE(ShowWelcome(Demo));
    EXPECT_FALSE(Ticked);
    EXPECT_TRUE(ReadGlobalParam(QStringLiteral("General"), QStringLiteral("ShowWelcome"), false).toBool());

    // Without the video address and the demo file their options are hidden;
    // with both they show. The workflow option always shows.
    std::map<QString, bool> Shown;
    ModalFormResponder = [&Shown](QDialog& F) {
        // isVisible is true only while the dialog and the parents of the panel are shown, so it
        // has to be asked inside the responder. The panels are looked up as plain QWidget,
        // whatever their exact type.
        for (const char* P : {"paVideo", "paDemoDB", "paWorkflow", "paHandbook"})
            Shown[QString::fromLatin1(P)] = F.findChild<QWidget*>(QString::fromLatin1(P))->isVisible();
        Click(F, "btnCancel");
        return F.result();
    };
    const QString DemoFile = WelcomeDemoDatabaseFile();
    // Shows that no other test left the file behind; otherwise the hidden demo option below would
    // prove nothing.
    ASSERT_FALSE(QFile::exists(DemoFile));
    ShowWelcome(Demo);
    EXPECT_FALSE(Shown[QStringLiteral("paVideo")]);
    EXPECT_FALSE(Shown[QStringLiteral("paDemoDB")]);
    EXPECT_TRUE(Shown[QStringLiteral("paWorkflow")]);
    EXPECT_FALSE(Shown[QStringLiteral("paHandbook")]);  // no help system here
    EXPECT_EQ(DemoFile, Dir.filePath(QStringLiteral("Database/kl_demo.db")));
    // Outside portable mode the path lies under the program folder. The flag is set back before
    // the next ShowWelcome, which must find the file in the temporary folder.
    IsPortableMode = false;
    EXPECT_EQ(WelcomeDemoDatabaseFile(), QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Database/kl_demo.db")));
    IsPortableMode = true;
    WriteGlobalParam(QStringLiteral("General"), QStringLiteral("IntroductionVideoURL"), QStringLiteral("https://video.example/kelvo"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(DemoFile).path()));
    {
        QFile D(DemoFile);
        ASSERT_TRUE(D.open(QIODevice::WriteOnly));
    }
    ShowWelcome(Demo);
    // The file and its folder go before the results are checked, as Shown already holds what the
    // window displayed.
    QFile::remove(DemoFile);
    QDir().rmdir(QFileInfo(DemoFile).path());
    EXPECT_TRUE(Shown[QStringLiteral("paVideo")]);
    EXPECT_TRUE(Shown[QStringLiteral("paDemoDB")]);
}

namespace {

// Runs the about box and its support export on the engine fixture's database. The responder is
// cleared before the base class tears down, because it refers to locals of the finished test.
class AboutBoxTest : public EngineTest {
public:
    void TearDown() override
    {
        ModalFormResponder = nullptr;
        EngineTest::TearDown();
    }
};

// Returns the contents of all files in the archive as one string. Latin-1 turns every byte into
// one character, so ASCII text is found whatever the encoding. If unzip is not there or takes too
// long, the string is empty, so callers need a positive check besides a search for what must be
// absent.
QString Unzipped(const QString& ZipFile)
{
    QProcess P;
    P.start(QStringLiteral("unzip"), {QStringLiteral("-p"), ZipFile});
    if (!P.waitForFinished(30000))
        return QString();
    return QString::fromLatin1(P.readAllStandardOutput());
}

} // namespace

TEST_P(AboutBoxTest, TheSupportCopyHoldsNoPasswordOrSyncParameters)
{
    // The three secrets share the beginning "Geheim", so one search covers them all, and the rest
    // of each word tells which table it came from.
    Exec(QStringLiteral("update users set password = 'Geheim1Users' where user_nr = ?"), {User});
    Exec(QStringLiteral("insert into syncclients (syncclient_nr, user_nr, params) values (?, ?, 'Connection=Geheim2Sync')"),
         {NewGUIDString(), User});
    const QString Doc = NewGUIDString();
    Exec(QStringLiteral("insert into documents (document_nr, title, password) values (?, 'Vertrag', 'Geheim3Doc')"), {Doc});
    const QString Prj = MakeProject({.Name = QStringLiteral("Supportprojekt")});
    // A value in storniert marks the project as cancelled; the export must still carry it.
    Exec(QStringLiteral("update projects set storniert = ") + SQLDateTime(Clock) + QStringLiteral(" where project_nr = ?"), {Prj});

    QString FileName = Dir.filePath(QStringLiteral("kldatabase.zip"));
    ASSERT_TRUE(ExportSupportDatabase(FileName));
    const QString Xml = Unzipped(FileName);
    // An empty text would also hold no secret, so the export has to be proved present first.
    ASSERT_FALSE(Xml.isEmpty());
    EXPECT_FALSE(Xml.contains(QStringLiteral("Geheim"))) << "a secret left the database";
    EXPECT_TRUE(Xml.contains(QStringLiteral("TESTER")));
    EXPECT_TRUE(Xml.contains(QStringLiteral("Vertrag")));
    EXPECT_TRUE(Xml.contains(QStringLiteral("Supportprojekt")));  // cancelled rows included
    // The password column stays in the copy as an empty element, and the syncclients table keeps
    // its records: values are blanked, rows are not dropped.
    EXPECT_TRUE(Xml.contains(QStringLiteral("<PASSWORD/>")));
    EXPECT_TRUE(Xml.contains(QStringLiteral("<syncclients><records>")));
}

TEST_P(AboutBoxTest, LinksFromTheSettingsAndSystemInfo)
{
    // No support addresses set: no links, no mail button.
    std::map<QString, bool> Visible;
    QStringList Pages;
    QString Title, Info, Clip;
    // Shared by both openings below. It fills the captured variables anew each time, so the checks
    // after ShowInfo see the latest opening.
    const auto Look = [&](QDialog& F) {
        Title = F.windowTitle();
        for (const char* N : {"lbWebsite", "lbUrlInfo", "lbEMail", "btnSendMail", "lbVersion"})
            if (QWidget* W = F.findChild<QWidget*>(QString::fromLatin1(N)))
                Visible[QString::fromLatin1(N)] = !W->isHidden();
        auto* P = F.findChild<QTabWidget*>(QStringLiteral("PageControl"));
        Pages.clear();
        for (int i = 0; i < P->count(); ++i)
            Pages << P->tabText(i);
        EXPECT_EQ(P->currentIndex(), 0);
        P->setCurrentWidget(F.findChild<QWidget*>(QStringLiteral("tsSystem")));
        Info = Text(F, "memInfo");
        Click(F, "btnCopyClipboard");
        Clip = QGuiApplication::clipboard()->text();
        Click(F, "btnOK");
        return F.result();
    };
    ModalFormResponder = Look;
    ShowInfo();
    EXPECT_TRUE(Title.startsWith(QStringLiteral("Über ")));
    EXPECT_TRUE(Title.endsWith(QStringLiteral(" ...")));
    EXPECT_FALSE(Visible[QStringLiteral("lbWebsite")]);
    EXPECT_FALSE(Visible[QStringLiteral("lbEMail")]);
    EXPECT_FALSE(Visible[QStringLiteral("btnSendMail")]);
    EXPECT_TRUE(Visible[QStringLiteral("lbVersion")]);
    EXPECT_FALSE(Info.isEmpty());
    EXPECT_EQ(Clip, Info);
    // History.txt in the program folder adds its page.
    const QString History = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("History.txt"));
    // The program folder is real and not the test's own, so a History.txt that is already there is
    // neither overwritten nor deleted.
    const bool HadHistory = QFile::exists(History);
    EXPECT_EQ(Pages.contains(QStringLiteral("Historie")), HadHistory);
    if (!HadHistory) {
        // The file object closes at the end of this block, so the text is on disk before the
        // window opens again.
        QFile H(History);
        ASSERT_TRUE(H.open(QIODevice::WriteOnly));
        H.write("1.0 erste Fassung\n");
    }

    WriteGlobalParam(QStringLiteral("General"), QStringLiteral("SupportURL"), QStringLiteral("https://support.example"));
    WriteGlobalParam(QStringLiteral("General"), QStringLiteral("SupportEMail"), QStringLiteral("hilfe@support.example"));
    QString MailLink;
    ModalFormResponder = [&](QDialog& F) {
        // The link is read before Look, which closes the window with OK.
        MailLink = F.findChild<QLabel*>(QStringLiteral("lbEMail"))->text();
        return Look(F);
    };
    ShowInfo();
    if (!HadHistory)
        QFile::remove(History);
    EXPECT_TRUE(Visible[QStringLiteral("lbWebsite")]);
    EXPECT_TRUE(Visible[QStringLiteral("lbUrlInfo")]);
    EXPECT_TRUE(Visible[QStringLiteral("lbEMail")]);
    EXPECT_TRUE(Visible[QStringLiteral("btnSendMail")]);
    EXPECT_TRUE(MailLink.contains(QStringLiteral("mailto:hilfe@support.example")));
    // The history page has its fixed place between contact and system information.
    EXPECT_EQ(Pages, (QStringList{QStringLiteral("Info"), QStringLiteral("Kontakt"), QStringLiteral("Historie"),
                                  QStringLiteral("Systeminfo")}));
}

TEST_P(AboutBoxTest, TheSupportMailGoesToTheDesktopMailClientWithTheCleanCopy)
{
    Exec(QStringLiteral("update users set password = 'Geheim1Users' where user_nr = ?"), {User});
    WriteGlobalParam(QStringLiteral("General"), QStringLiteral("SupportEMail"), QStringLiteral("hilfe@support.example"));
    // A mail client that writes down what it was given.
    const QString Bin = Dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(Bin));
    const QString Log = Dir.filePath(QStringLiteral("mail.txt"));
    {
        QFile Script(Bin + QStringLiteral("/xdg-email"));
        ASSERT_TRUE(Script.open(QIODevice::WriteOnly));
        // The script appends each argument as a line of its own, so an argument with spaces stays
        // whole and the order can be checked.
        Script.write(("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + Log + "'; done\n").toUtf8());
        // Closed before it is run: Linux refuses to execute a file that is still open for writing.
        Script.close();
        Script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray SavedPath = qgetenv("PATH");
    // The test's folder stands first in the search path, so this script is found before an
    // installed xdg-email.
    qputenv("PATH", Bin.toUtf8() + ":" + SavedPath);
    // The copy goes to the temporary folder: one of this test's own.
    const QByteArray SavedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", Dir.path().toUtf8());
    // Asked only after TMPDIR is changed, so that the name lies in the test's folder. An old copy
    // is removed so that the one found later comes from this run.
    const QString Zip = GetTempDir() + QStringLiteral("kldatabase.zip");
    QFile::remove(Zip);

    for (const int Reply : {int(mrNo), int(mrYes)}) {
        Answer = Reply;
        // Emptied for each round, so the two dialogs counted below belong to the round answered
        // with Yes. In that round both questions get the same answer.
        Dialogs.clear();
        ModalFormResponder = [](QDialog& F) {
            F.findChild<QTabWidget*>(QStringLiteral("PageControl"))->setCurrentWidget(F.findChild<QWidget*>(QStringLiteral("tsSystem")));
            Click(F, "btnSendMail");
            Click(F, "btnOK");
            return F.result();
        };
        ShowInfo();
    }
    // The environment is restored before the assertions, because a failing one leaves the test at
    // once and later tests would inherit the changed paths.
    qputenv("PATH", SavedPath);
    // An unset TMPDIR reads as empty, and it is unset again instead of being left as an empty
    // value.
    if (SavedTmp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", SavedTmp);
    // No to the first question: nothing; then Yes to both.
    ASSERT_EQ(Dialogs.size(), 2u);
    EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Support-E-Mail versenden"));
    EXPECT_EQ(Dialogs[1].Instruction, QStringLiteral("Datenbank versenden"));
    QFile L(Log);
    ASSERT_TRUE(L.open(QIODevice::ReadOnly));
    const QStringList Args = QString::fromUtf8(L.readAll()).split(QLatin1Char('\n'));
    EXPECT_TRUE(Args.contains(QStringLiteral("Systemstatus")));
    EXPECT_TRUE(Args.contains(QStringLiteral("hilfe@support.example")));
    // indexOf gives -1 when the option is absent, which the next line catches. value() returns an
    // empty string if nothing follows the option, so the comparison fails without reading past the
    // end.
    const int Attach = int(Args.indexOf(QStringLiteral("--attach")));
    ASSERT_GE(Attach, 0);
    EXPECT_EQ(Args.value(Attach + 1), QFileInfo(Zip).absoluteFilePath());
    // The attached file itself is opened, so the password check covers what the mail client was
    // given and not just the export function.
    const QString Xml = Unzipped(Zip);
    EXPECT_TRUE(Xml.contains(QStringLiteral("TESTER")));
    EXPECT_FALSE(Xml.contains(QStringLiteral("Geheim")));
    QFile::remove(Zip);
}

KL_INSTANTIATE_DB_TESTS(AboutBoxTest);
