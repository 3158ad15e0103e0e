// The time bar alone in a process on the X display of the test, driven by
// lines on standard input; each command is answered by one line "ok …" once
// its X requests have reached the server.
//   edgeclick       a left click at the left end of the project label
//   ctrljump        a mouse move with Ctrl over the project label
//   jumpback        the end of that jump
//   undock / dock   RemoveAppbar / CreateAppbar with the configured edge
//   hide / show     HideTimePanel with sliding, without release / show again
//   tool            a tool window at 300,300, 200 x 120 (answered with its
//                   window and place instead of the bar's)
//   toolpos         the tool window's window and place
//   quit
#include "timing/FormKLBaseToolwindow.h"
#include "timing/FormTimepanel.h"

#include "controls/dzLabel.h"
#include "core/KLConfiguration.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace {

void Settle(int Ms)
{
    QElapsedTimer T;
    T.start();
    while (T.elapsed() < Ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void Answer(QWidget* W, bool Docked)
{
    Settle(400);
    const QRect G = W->geometry();
    std::printf("ok %llu %d %d %d %d %d\n", static_cast<unsigned long long>(W->winId()), G.x(), G.y(), G.width(),
                G.height(), Docked ? 1 : 0);
    std::fflush(stdout);
}

void Answer(kl::TfrmTimePanel* Bar) { Answer(Bar, Bar->Docked()); }

} // namespace

int main(int argc, char** argv)
{
    QApplication App(argc, argv);
    kl::TConfiguration Config;
    kl::Configuration = &Config;
    Config.UseAppbar = true;
    Config.UseAppbarPos = argc > 1 ? std::atoi(argv[1]) : 1;
    // Light grey with black text, so the bar stands out on the black screen.
    Config.TimeWindowColor = 0xE0E0E0;
    Config.TimeWindowFontColor = 0;
    kl::TfrmTimePanel* Bar = kl::CreateTimebar(nullptr);
    Bar->show();
    Bar->lbActiveProject->SetCaption(QStringLiteral(">> kein Projekt <<"));
    Bar->lbActiveProject->setVisible(true);
    Answer(Bar);

    std::unique_ptr<kl::TfrmKLBaseToolwindow> Tool;
    QSocketNotifier Input(0, QSocketNotifier::Read);
    QObject::connect(&Input, &QSocketNotifier::activated, [&] {
        std::string Line;
        if (!std::getline(std::cin, Line)) {
            QCoreApplication::quit();
            return;
        }
        const QString Cmd = QString::fromStdString(Line).trimmed();
        if (Cmd == QLatin1String("edgeclick")) {
            const QPointF At(5, 5);
            QMouseEvent Press(QEvent::MouseButtonPress, At, Bar->lbActiveProject->mapToGlobal(At), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(Bar->lbActiveProject, &Press);
        } else if (Cmd == QLatin1String("ctrljump")) {
            const QPointF At(30, 5);
            QMouseEvent Move(QEvent::MouseMove, At, Bar->lbActiveProject->mapToGlobal(At), Qt::NoButton, Qt::NoButton,
                             Qt::ControlModifier);
            QCoreApplication::sendEvent(Bar->lbActiveProject, &Move);
        } else if (Cmd == QLatin1String("jumpback")) {
            Bar->TimerJumpbackTimer();
        } else if (Cmd == QLatin1String("undock")) {
            Bar->RemoveAppbar();
        } else if (Cmd == QLatin1String("dock")) {
            Bar->CreateAppbar(Config.UseAppbarPos);
        } else if (Cmd == QLatin1String("hide")) {
            kl::HideTimePanel(true, false);
        } else if (Cmd == QLatin1String("show")) {
            Bar->show();
        } else if (Cmd == QLatin1String("tool")) {
            Tool = std::make_unique<kl::TfrmKLBaseToolwindow>(QStringLiteral("frmTestTool"));
            Tool->show();
            Tool->resize(200, 120);
            Tool->move(300, 300);
            Answer(Tool.get(), false);
            return;
        } else if (Cmd == QLatin1String("toolpos") && Tool) {
            Answer(Tool.get(), false);
            return;
        } else if (Cmd == QLatin1String("quit")) {
            QCoreApplication::quit();
            return;
        }
        Answer(Bar);
    });
    return App.exec();
}
