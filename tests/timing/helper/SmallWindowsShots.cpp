// Pictures of the tip of the day, the welcome window and the about box as a
// user sees them, for a look on an X display:
//   kl_small_windows_shots <folder>
#include "timing/FormInfo.h"
#include "timing/FormTipOfTheDay.h"
#include "timing/FormWelcome.h"

#include "base/dzDialogHook.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsConfig.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Points the configuration at a temporary folder, then opens three dialogs in turn. The responder
// in main receives each one, has Shot write its picture and answers mrOk, so nobody has to click.
// Name, Ok and Out are shared between main and the responder, which is why Name is set before each
// dialog that has no tab widget. The exit code is 2 without a folder argument, 1 if a picture
// could not be saved, otherwise 0.
void Settle(int Ms)
{
    QElapsedTimer T;
    T.start();
    while (T.elapsed() < Ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool Shot(QWidget& W, const QString& File)
{
    W.raise();
    W.activateWindow();
    Settle(500);
    const QRect G = W.frameGeometry();
    // Window 0 stands for the whole screen, so the frame is in the picture, but so is whatever
    // covers it; hence the raise and the wait above.
    const QPixmap P = W.screen()->grabWindow(0, G.x(), G.y(), G.width(), G.height());
    const bool Ok = P.save(File);
    std::printf("%s %s\n", Ok ? "written" : "FAILED", qPrintable(File));
    return Ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication App(argc, argv);
    if (argc < 2)
        return 2;
    const QDir Out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(Out.path());
    QTemporaryDir Data;
    kl::GlobalConfigFileName = Data.filePath(QStringLiteral("Kelvo.ini"));
    kl::IsPortableMode = true;
    kl::PortableDataPath = Data.path();
    QDir().mkpath(Data.filePath(QStringLiteral("Database")));
    // Opening for writing is enough to create the empty file.
    QFile(Data.filePath(QStringLiteral("Database/kl_demo.db"))).open(QIODevice::WriteOnly);
    kl::WriteGlobalParam(QStringLiteral("General"), QStringLiteral("IntroductionVideoURL"), QStringLiteral("https://video.example/kelvo"));
    kl::WriteGlobalParam(QStringLiteral("General"), QStringLiteral("SupportURL"), QStringLiteral("https://support.example"));
    kl::WriteGlobalParam(QStringLiteral("General"), QStringLiteral("SupportEMail"), QStringLiteral("hilfe@support.example"));
    kl::Configuration->Tipnumber = 0;

    bool Ok = true;
    QString Name;
    kl::ModalFormResponder = [&](QDialog& F) {
        if (auto* P = F.findChild<QTabWidget*>(QStringLiteral("PageControl"))) {
            // Shot stands left of the &&, so a failed picture does not keep the later ones from
            // being taken.
            Ok = Shot(F, Out.filePath(QStringLiteral("Info_info.png"))) && Ok;
            P->setCurrentIndex(1);
            Ok = Shot(F, Out.filePath(QStringLiteral("Info_contact.png"))) && Ok;
        } else {
            Ok = Shot(F, Out.filePath(Name)) && Ok;
        }
        return int(kl::mrOk);
    };
    Name = QStringLiteral("TipOfTheDay.png");
    kl::ShowTipOfTheDay(nullptr);
    Name = QStringLiteral("Welcome.png");
    bool Demo = false;
    kl::ShowWelcome(Demo);
    kl::ShowInfo();
    kl::ModalFormResponder = nullptr;
    return Ok ? 0 : 1;
}
