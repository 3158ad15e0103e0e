// A program that uses the single-instance channel as kelvo does, for the
// tests with real processes:
//   helper <instance> run [args...]  primary: prints "primary", then one line
//                                   per relayed command line ("line:" + text)
//                                   and "close" for a close request (and ends);
//                                   second: relays its command line, exit 3
//                                   when relayed, 4 when not.
//   helper <instance> close          sends the close request: exit 3 or 4.
// A start the check refuses prints "refused" and exits with 6.
#include "win/SingleInstance.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    const QStringList Args = App.arguments();
    if (Args.size() < 3)
        return 2;
    kl::TSingleInstance Instance(Args[1]);
    const auto Say = [](const QString& S) {
        std::fputs((S + u'\n').toUtf8().constData(), stdout);
        std::fflush(stdout);
    };
    if (!Instance.TryBecomePrimary()) {
        if (!Instance.Refusal().isEmpty()) {
            Say(QStringLiteral("refused"));
            return 6;
        }
        const bool Ok = Args[2] == QLatin1String("close")
                            ? Instance.SendCloseRequest()
                            : Instance.RelayCommandLine(kl::TSingleInstance::ProcessCommandLine(Args));
        return Ok ? 3 : 4;
    }
    if (Args[2] != QLatin1String("run"))
        return 5;
    QObject::connect(&Instance, &kl::TSingleInstance::CommandLineReceived,
                     [&](const QString& Line) { Say(QStringLiteral("line:") + Line); });
    QObject::connect(&Instance, &kl::TSingleInstance::CloseRequested, [&] {
        Say(QStringLiteral("close"));
        App.quit();
    });
    Say(Instance.IsListening() ? QStringLiteral("primary") : QStringLiteral("primary-without-channel"));
    return App.exec();
}
