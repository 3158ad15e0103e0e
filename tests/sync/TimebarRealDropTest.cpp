// Files dragged with the real mouse onto the shown time bar: the program runs
// on a private X display (xcb), a second window offers three files, one of
// them a desktop link, and xdotool drags them onto the bar. The document
// dialog is only confirmed; what the database then holds is compared, and the
// link's program must not have run. Afterwards the bar is docked at the top
// and at the bottom under a window manager, with its user, project and times,
// and photographed.
#include "timing/StartupFixture.h"

#include "sync/FormDocument.h"
#include "sync/KLFuncsDMS.h"

#include "support/XvfbChild.h"

#include "controls/dzLabel.h"
#include "core/KLSysConfiguration.h"
#include "platform/win/dzAppBarFuncs.h"
#include "timing/FormTimepanel.h"

#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPalette>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <QtTest/QTest>

using namespace kl;
using namespace kl::test;

namespace {

constexpr const char* TimebarRealDropChildFlag = "KL_TIMEBAR_DROP_CHILD";

// A window from which the mouse drags a list of files, as a file manager does.
class TFileSource : public QLabel {
public:
    QStringList Files;
    using QLabel::QLabel;

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* Drag = new QDrag(this);
        auto* Mime = new QMimeData;
        QList<QUrl> Urls;
        for (const QString& F : Files)
            Urls << QUrl::fromLocalFile(F);
        Mime->setUrls(Urls);
        Drag->setMimeData(Mime);
        Drag->exec(Qt::CopyAction | Qt::LinkAction);
    }
};

class TimebarRealDropTest : public StartupTest {
public:
    TfrmTimePanel* Bar = nullptr;
    bool SavedModule = false;
    QProcess Wm;

    void SetUp() override
    {
        if (!IsXvfbChild(TimebarRealDropChildFlag))
            GTEST_SKIP() << "runs as the child of TimebarUnderX.RealFileDrop";
        StartupTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        MakeUser({}, true, true);
        SavedModule = SysConfiguration.ModuleActiveDMS;
        InstallDocumentStore();
    }
    void TearDown() override
    {
        if (!IsXvfbChild(TimebarRealDropChildFlag))
            return;
        if (Bar)
            Bar->RemoveAppbar();
        HideTimePanel(false, true);
        if (Wm.state() != QProcess::NotRunning) {
            Wm.terminate();
            if (!Wm.waitForFinished(5000))
                Wm.kill();
            Wm.waitForFinished(2000);
        }
        AddDocumentToProjectHook = nullptr;
        SysConfiguration.ModuleActiveDMS = SavedModule;
        StartupTest::TearDown();
    }
    QString File(const QString& Name, const QByteArray& Content, bool Executable = false)
    {
        QFile F(Home.filePath(Name));
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Content);
        F.close();
        if (Executable)
            F.setPermissions(F.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
        return F.fileName();
    }
    // Docks the bar at the top; a window manager that came up too late for
    // the first try takes it on a later one.
    bool DockAtTheTop()
    {
        Configuration->UseAppbar = true;
        for (int Try = 0; Try < 8; ++Try) {
            Bar->CreateAppbar(ABE_TOP);
            if (QTest::qWaitFor([&] { return Bar->screen()->availableGeometry().top() == Bar->height(); }, 1500))
                return true;
            Bar->RemoveAppbar();
            QTest::qWait(200);
        }
        return false;
    }
    void Shot(const QString& Name)
    {
        Bar->RenderTimepanelData();
        Bar->repaint();
        QTest::qWait(400);
        const QString Shots = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
        QDir().mkpath(Shots);
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(Shots + QLatin1Char('/') + Name)) << Name.toStdString();
    }
};

} // namespace

TEST_P(TimebarRealDropTest, ThreeFilesDraggedOntoTheBarChild)
{
    const QString Xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(Xdotool.isEmpty());
    const QString A = MakeProject(QStringLiteral("Alpha"));
    Clock = EncodeDateTime(2026, 6, 15, 8, 5, 0, 0);  // off the full hour: no reminder blinks
    ASSERT_TRUE(Start());
    SysConfiguration.ModuleActiveDMS = true;
    Bar = CreateTimebar(Main.get());
    ASSERT_TRUE(Bar);
    Bar->Initialize();
    GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(A));
    Bar->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Bar, 30000));
    ASSERT_TRUE(Bar->acceptDrops());

    const QByteArray Offer("Angebot\nPosition 1: 3 Stunden\n");
    const QString Marker = Home.filePath(QStringLiteral("werkzeug-lief"));
    const QString Text = File(QStringLiteral("Angebot.txt"), Offer);
    const QString Pdf = File(QStringLiteral("Plan mit Leer.pdf"), "%PDF-1.4\n");
    // The link's program would leave the marker file behind, were it run.
    const QString Tool = File(QStringLiteral("werkzeug.sh"), "#!/bin/sh\ntouch \"$1\"\n", true);
    const QString Link = File(QStringLiteral("Werkzeug.desktop"),
                              "[Desktop Entry]\nType=Application\nName=Werkzeug\nExec=" + Tool.toUtf8() + " "
                                  + Marker.toUtf8() + "\n",
                              true);

    QStringList Seen;
    FormAnswer = [&](QDialog& D) {
        auto& F = static_cast<TFrmDocument&>(D);
        Seen << F.edFilename->text();
        F.btnOk->click();
        return F.ModalResult();
    };
    TFileSource Source(QStringLiteral("Drei Dateien"));
    Source.Files = {Text, Pdf, Link};
    Source.setWindowTitle(QStringLiteral("Dateien"));
    Source.resize(250, 80);
    Source.move(600, 500);
    Source.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Source, 30000));
    QTest::qWait(300);

    QProcess Mouse;
    Mouse.start(Xdotool, XdotoolDragArgs(Source.mapToGlobal(Source.rect().center()),
                                         Bar->mapToGlobal(Bar->rect().center())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Seen.size() == 3; }, 20000)) << "the drop did not arrive: " << Seen.join(u',').toStdString();
    Mouse.waitForFinished(5000);
    EXPECT_EQ(Seen, (QStringList{Text, Pdf, Tool}));
    EXPECT_EQ(GlobalProjectList->ActiveProject()->DocumentCount, 3);

    auto D = OpenSQL(QStringLiteral("select d.type, d.filename, d.filecontent, d.parameter, p.project_nr "
                                    "from documents d join documentprojects p on p.document_nr = d.document_nr "
                                    "where d.storniert is null and p.storniert is null order by d.documentnumber"),
                     false, Conn.get());
    struct TRow { TDocumentType Type; QString Name; QString Parameter; };
    const TRow Expected[] = {
        {TDocumentType::dtDatabase, QStringLiteral("Angebot.txt"), {}},
        {TDocumentType::dtDatabase, QStringLiteral("Plan mit Leer.pdf"), {}},
        {TDocumentType::dtLink, Tool, Marker},
    };
    for (const TRow& R : Expected) {
        SCOPED_TRACE(R.Name.toStdString());
        ASSERT_FALSE(D->Eof());
        EXPECT_EQ(D->FieldByName("type")->AsInteger(), int(R.Type));
        EXPECT_EQ(D->FieldByName("filename")->AsString(), R.Name);
        EXPECT_EQ(D->FieldByName("parameter")->AsString(), R.Parameter);
        EXPECT_EQ(D->FieldByName("filecontent")->IsNull(), R.Type == TDocumentType::dtLink);
        EXPECT_EQ(D->FieldByName("project_nr")->AsString(), A);
        D->Next();
    }
    EXPECT_TRUE(D->Eof()) << "no further document";
    EXPECT_EQ(Int(QStringLiteral("select count(*) from documents")), 3);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from documentprojects")), 3);
    QTest::qWait(500);
    EXPECT_FALSE(QFileInfo::exists(Marker)) << "a dropped file was run";

    // The bar docked as a user has it: a window manager honours its strip.
    Source.hide();
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        return;  // no window manager here: nothing to dock in
    ASSERT_TRUE(StartWindowManager(Wm)) << "openbox manages no window";
    // A grey desktop behind, so the bar stands out on the pictures.
    QWidget Desktop;
    Desktop.setAttribute(Qt::WA_X11NetWmWindowTypeDesktop);
    QPalette Grey = Desktop.palette();
    Grey.setColor(QPalette::Window, QColor(0x90, 0x90, 0x90));
    Desktop.setPalette(Grey);
    Desktop.setAutoFillBackground(true);
    Desktop.setGeometry(Bar->screen()->geometry());
    Desktop.show();
    Clock += 47.0 / 1440;  // the project has run for 47 minutes
    ASSERT_TRUE(DockAtTheTop()) << "openbox reserved no strip for the bar";
    EXPECT_TRUE(QTest::qWaitFor([&] { return Bar->geometry().topLeft() == QPoint(0, 0); }, 3000));
    Shot(QStringLiteral("Timebar_docked_top.png"));
    // What the picture shows: the running project and its 47 minutes.
    EXPECT_EQ(Bar->lbActiveProject->Caption(), QStringLiteral("Alpha"));
    EXPECT_EQ(Bar->lbTime->Caption(), QStringLiteral("0:47"));
    EXPECT_EQ(Bar->lbTimeTotal->Caption(), QStringLiteral("0:47"));
    EXPECT_EQ(Bar->width(), Bar->screen()->geometry().width());
    SetAppBarEdge(Bar, Bar->abd, ABE_BOTTOM);
    const int H = Bar->height();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Bar->screen()->availableGeometry().bottom() == Bar->screen()->geometry().bottom() - H; }, 3000));
    Shot(QStringLiteral("Timebar_docked_bottom.png"));
}

KL_INSTANTIATE_DB_TESTS(TimebarRealDropTest);

TEST(TimebarUnderX, RealFileDrop)
{
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        GTEST_SKIP() << "already the child";
    if (const QString Why = XvfbChildMissing({QStringLiteral("xdotool")}); !Why.isEmpty())
        GTEST_SKIP() << Why.toStdString();
    const TXvfbChildRun R =
        RunTestOnXvfb(QStringLiteral("Db/TimebarRealDropTest.ThreeFilesDraggedOntoTheBarChild/SQLite"), TimebarRealDropChildFlag);
    ExpectXvfbChildPassed(R);
}
