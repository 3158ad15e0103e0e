// The shared about box: its pages, its place on the screen and the system
// report.

#include "AdminFixture.h"

#include "admin/FormAboutAdmin.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <optional>

using namespace kl;
using namespace kl::test;

namespace {
const bool InfoDlgHomeSet = (AdminHome(), true);
}

TEST(InfoDlg, PagesAndReport)
{
    AdminAnswers Answers;
    // The support address has to be in the configuration before the box is built, as the mail
    // label's tooltip is checked against it.
    WriteBytes(IniPath(), "[General]\nSupportEMail=hilfe@firma.example\n");
    GlobalConfigFileName = IniPath();
    ASSERT_FALSE(QFileInfo::exists(QCoreApplication::applicationDirPath() + "/History.txt"));
    // Stays -1 if the form hook is never called, so a box that failed to appear cannot pass.
    int Pages = -1;
    QString Current;
    QStringList Report;
    // Runs while the box is up and copies out what the later checks need, since its widgets are
    // reachable only through F.
    Answers.Form = [&](QDialog& F) {
        auto* Tabs = F.findChild<QTabWidget*>("PageControl");
        Pages = Tabs->count();
        Current = Tabs->currentWidget()->objectName();
        Report = F.findChild<QPlainTextEdit*>("memInfo")->toPlainText().split('\n');
        EXPECT_EQ(F.windowTitle(), QString::fromUtf8("Über KLAdmin ..."));
        // isHidden looks at the label's own flag, so a label on a page that is not in front does
        // not count as hidden.
        EXPECT_TRUE(F.findChild<QLabel*>("lbWebsite")->isHidden());
        EXPECT_FALSE(F.findChild<QLabel*>("lbEMail")->isHidden());
        EXPECT_EQ(F.findChild<QLabel*>("lbEMail")->toolTip(), "mailto:hilfe@firma.example?subject=Information");
        return int(mrOk);
    };
    ShowAboutDialog(3);
    EXPECT_EQ(Pages, 3);
    EXPECT_EQ(Current, "tsSystem");
    // Fatal, because the lines below index into the list.
    ASSERT_GE(Report.size(), 8);
    EXPECT_EQ(Report[0], "PROGRAMM");
    EXPECT_TRUE(Report[1].startsWith("  Programmname: "));
    EXPECT_TRUE(Report.contains("SYSTEMINFO"));
    EXPECT_TRUE(Report.back().startsWith("  Schreibrechte in Programmverzeichnis: "));
    for (const QString& L : Report)
        EXPECT_FALSE(L.contains("WOW64") || L.startsWith("U3")) << L.toStdString();

    // Shown again, the report is built anew and starts at its top.
    TfrmAboutAdmin Form;
    Form.show();
    // Old text scrolled down to 200 makes both a stale report and a kept scroll position visible.
    Form.memInfo->setPlainText(QString("x\n").repeated(500));
    Form.memInfo->verticalScrollBar()->setValue(200);
    // Switches away first, because a tab widget signals a change only when the current page really
    // changes.
    Form.PageControl->setCurrentWidget(Form.tsInfo);
    Form.PageControl->setCurrentWidget(Form.tsSystem);
    EXPECT_TRUE(Form.memInfo->toPlainText().startsWith("PROGRAMM\n"));
    EXPECT_EQ(Form.memInfo->verticalScrollBar()->value(), 0);
}

TEST(InfoDlg, HeldOnTheScreen)
{
    const QRect Screen(0, 0, 1280, 1024);
    const QSize Size(500, 400);
    struct Case {
        const char* What;
        std::optional<QRect> Owner;
        QPoint Expected;
    };
    // The box is centred on the owner, or on the screen without one, then held inside the screen.
    // Centred: (1280 - 500) / 2 = 390. Near the right edge: 1000 + (300 - 500) / 2 = 900, cut to
    // 1280 - 500 = 780. Top left: -300 + (100 - 500) / 2 = -500, raised to 0.
    for (const Case& C : std::vector<Case>{
             {"hidden main window: screen centre", std::nullopt, {390, 312}},
             {"over the main window", QRect(100, 100, 700, 600), {200, 200}},
             {"near the right and bottom edges", QRect(1000, 900, 300, 200), {780, 624}},
             {"beyond the top left", QRect(-300, -200, 100, 100), {0, 0}}}) {
        // A local copy provides an address to pass; without an owner the null pointer is passed,
        // not the empty rectangle.
        const QRect Owner = C.Owner.value_or(QRect());
        EXPECT_EQ(TfrmInfoDlg::DialogPosition(Screen, C.Owner ? &Owner : nullptr, Size), C.Expected) << C.What;
    }
}
