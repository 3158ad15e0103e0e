#include "win/UserSession.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace kl::win {

QString LoginUserName()
{
    long Size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (Size <= 0)
        Size = 16384;
    std::vector<char> Buffer(static_cast<size_t>(Size));
    passwd Entry{};
    passwd* Found = nullptr;
    const int Rc = getpwuid_r(getuid(), &Entry, Buffer.data(), Buffer.size(), &Found);
    if (!Found) {
        errno = Rc ? Rc : ENOENT;
        return {};
    }
    return QString::fromLocal8Bit(Found->pw_name);
}

// ------------------------------------------------------------ input seen by the application

std::function<qint64()> InputClock = [] {
    using namespace std::chrono;
    return qint64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
};

namespace {

std::atomic<qint64> LastInput = 0;

class InputWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        switch (Event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
            LastInput = InputClock();
            break;
        default:
            break;
        }
        return QObject::eventFilter(Watched, Event);
    }
};

QPointer<InputWatcher> Watcher;

void InstallInputWatcher()
{
    QCoreApplication* App = QCoreApplication::instance();
    if (!App || QThread::currentThread() != App->thread() || Watcher)
        return;
    Watcher = new InputWatcher(App);
    App->installEventFilter(Watcher);
    LastInput = InputClock();
}

} // namespace

// Watch from the moment the application object exists, so that the input
// before the first question counts too.
Q_COREAPP_STARTUP_FUNCTION(InstallInputWatcher)

qint64 ApplicationIdleMilliseconds()
{
    InstallInputWatcher();
    return qMax<qint64>(0, InputClock() - LastInput);
}

qint64 IdleMilliseconds()
{
    const qint64 X11 = X11IdleMilliseconds();
    return X11 >= 0 ? X11 : ApplicationIdleMilliseconds();
}

} // namespace kl::win

// ------------------------------------------------------------ X11
// Xlib's macros (KeyPress, None, Bool, ...) clash with Qt's names, so its
// headers come after all Qt code of this file.

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace kl::win {

qint64 X11IdleMilliseconds()
{
    const QByteArray Name = qgetenv("DISPLAY");
    if (Name.isEmpty())
        return -1;
    // A connection of our own per question: a kept one would take the whole
    // program down through Xlib's I/O error handler once its server is gone.
    Display* Dpy = XOpenDisplay(Name.constData());
    if (!Dpy)
        return -1;
    qint64 Result = -1;
    int EventBase = 0;
    int ErrorBase = 0;
    if (XScreenSaverQueryExtension(Dpy, &EventBase, &ErrorBase)) {
        if (XScreenSaverInfo* Info = XScreenSaverAllocInfo()) {
            if (XScreenSaverQueryInfo(Dpy, DefaultRootWindow(Dpy), Info))
                Result = qint64(Info->idle);
            XFree(Info);
        }
    }
    XCloseDisplay(Dpy);
    return Result;
}

std::optional<bool> X11KeyDown(unsigned long Keysym)
{
    auto* App = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* X11 = App ? App->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* Dpy = X11 ? X11->display() : nullptr;
    if (!Dpy)
        return std::nullopt;
    const KeyCode Code = XKeysymToKeycode(Dpy, KeySym(Keysym));
    if (Code == 0)
        return false;
    char Keys[32];
    XQueryKeymap(Dpy, Keys);
    return (Keys[Code / 8] & (1 << (Code % 8))) != 0;
}

} // namespace kl::win
