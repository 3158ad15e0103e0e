// A desktop alert stays on top, also above a modal question that blocks it:
// in real windows under openbox, a real click on the question's button where
// an alert stands over it reaches the button, and the alert takes its own
// clicks again once the question is gone.
#include "support/XvfbChild.h"
#include "timing/XDesktop.h"

#include "controls/dzKLDesktopAlert.h"

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kl;
using namespace kl::test;

namespace {

bool RealClick(QPoint At)
{
    QProcess P;
    P.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(At.x()), QString::number(At.y()),
                                        QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("click"),
                                        QStringLiteral("1")});
    return P.waitForFinished(20000) && P.exitCode() == 0;
}

TEST(DesktopAlertUnderX, ChildAClickOnAQuestionsButtonUnderAnAlertReachesTheButton)
{
    if (!IsXvfbChild("KL_ALERT_X_CHILD"))
        GTEST_SKIP() << "runs under openbox, started by DesktopAlertUnderX.AClickOnAQuestionsButtonUnderAnAlertReachesTheButton";
    QDialog Question;
    Question.setWindowTitle(QStringLiteral("Frage"));
    auto* Ok = new QPushButton(QStringLiteral("Ok"), &Question);
    (new QVBoxLayout(&Question))->addWidget(Ok);
    QObject::connect(Ok, &QPushButton::clicked, &Question, &QDialog::accept);
    Question.resize(300, 200);
    Question.setWindowModality(Qt::ApplicationModal);
    Question.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Question, 30000));

    // The alert comes while the question is open and stands over its button.
    bool AlertClicked = false;
    auto* Alert = new TdzKLDesktopalert(nullptr);
    Alert->HeaderText = QStringLiteral("Kelvo");
    Alert->MessageText = QStringLiteral("Sie haben ein neues Projekt zugewiesen bekommen.");
    Alert->AutoFree = false;
    Alert->Clickable = true;
    Alert->OnClick = [&](TdzKLDesktopalert*, int) { AlertClicked = true; };
    Alert->resize(340, 88);
    QTest::qWait(300);
    const QPoint Button = Ok->mapToGlobal(Ok->rect().center());
    Alert->move(Button - QPoint(170, 44));
    Alert->Execute();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Alert, 30000));
    QTest::qWait(500);
    ASSERT_TRUE(Alert->frameGeometry().contains(Button));

    ASSERT_TRUE(RealClick(Button));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Question.isVisible(); }, 10000)) << "the click did not reach \"Ok\"";
    EXPECT_EQ(Question.result(), QDialog::Accepted);
    EXPECT_FALSE(AlertClicked);

    // Without the question the alert takes a click on its message.
    QTest::qWait(500);
    ASSERT_TRUE(Alert->isVisible());
    ASSERT_TRUE(RealClick(Alert->mapToGlobal(Alert->MessageRect().center())));
    EXPECT_TRUE(QTest::qWaitFor([&] { return AlertClicked; }, 10000)) << "the alert takes no click after the question";
    delete Alert;
}

TEST(DesktopAlertUnderX, AClickOnAQuestionsButtonUnderAnAlertReachesTheButton)
{
    if (const QString Why = XvfbChildMissing({QStringLiteral("openbox"), QStringLiteral("xdotool")}); !Why.isEmpty()) {
        if (qEnvironmentVariableIntValue("KL_TEST_REQUIRE_MYSQL"))
            FAIL() << Why.toStdString() << " (scripts/deps installs it)";
        GTEST_SKIP() << Why.toStdString();
    }
    TXDesktop Desktop;
    const QString Failed = Desktop.Start(1024, 768, QProcessEnvironment::systemEnvironment());
    ASSERT_TRUE(Failed.isEmpty()) << Failed.toStdString();
    ExpectXvfbChildPassed(RunTestOnDisplay(
        QStringLiteral("DesktopAlertUnderX.ChildAClickOnAQuestionsButtonUnderAnAlertReachesTheButton"), "KL_ALERT_X_CHILD",
        Desktop.Env));
}

} // namespace
