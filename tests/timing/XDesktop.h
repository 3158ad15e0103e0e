#pragma once
// A private X desktop for tests that run programs as their own processes: a
// virtual X server on a free display with a grey root and openbox managing
// its windows (struts honoured), on request a tray host, read from outside
// through Xlib.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QProcess>
#include <QString>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>
#include <vector>

namespace kl::test {

// Waits until Check holds (the window manager answers on its own time).
inline bool WaitFor(const std::function<bool()>& Check, int Ms = 5000)
{
    QDeadlineTimer Deadline(Ms);
    while (!Check()) {
        if (Deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

inline std::vector<long> CardinalProperty(Display* D, Window W, const char* Name, bool* Exists = nullptr)
{
    std::vector<long> Values;
    Atom Type = None;
    int Format = 0;
    unsigned long Count = 0, After = 0;
    unsigned char* Data = nullptr;
    if (Exists)
        *Exists = false;
    if (XGetWindowProperty(D, W, XInternAtom(D, Name, False), 0, 1024, False, AnyPropertyType, &Type, &Format, &Count,
                           &After, &Data) == Success && Type != None) {
        if (Exists)
            *Exists = true;
        if (Format == 32)
            for (unsigned long I = 0; I < Count; ++I)
                Values.push_back(reinterpret_cast<long*>(Data)[I]);
    }
    if (Data)
        XFree(Data);
    return Values;
}

// Where the pictures go: build/screenshots.
inline QString ScreenshotFolder()
{
    const QString Dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
    QDir().mkpath(Dir);
    return QDir(Dir).absolutePath();
}

class TXDesktop {
public:
    ~TXDesktop() { Stop(); }

    // Xvfb of W x H and openbox with the environment Base; empty when both
    // run and openbox manages windows, else what went wrong.
    QString Start(int W, int H, const QProcessEnvironment& Base)
    {
        Server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                              QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
                                              QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(W).arg(H)});
        if (!Server.waitForStarted(5000))
            return QStringLiteral("Xvfb did not start");
        while (!Server.canReadLine() && Server.waitForReadyRead(10000)) {
        }
        DisplayName = ":" + Server.readLine().trimmed();
        if (DisplayName.size() < 2)
            return QStringLiteral("Xvfb did not come up");
        Env = Base;
        Env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(DisplayName));
        Dpy = XOpenDisplay(DisplayName.constData());
        if (!Dpy)
            return QStringLiteral("cannot open display %1").arg(QString::fromLatin1(DisplayName));
        Root = DefaultRootWindow(Dpy);
        // A grey desktop, so the windows show on the screenshots.
        XSetWindowBackground(Dpy, Root, 0x909090);
        XClearWindow(Dpy, Root);
        XSync(Dpy, False);
        Wm.setProcessEnvironment(Env);
        Wm.start(QStringLiteral("openbox"), {});
        if (!Wm.waitForStarted(5000))
            return QStringLiteral("openbox did not start");
        if (!WaitFor([&] {
                return CardinalProperty(Dpy, Root, "_NET_WORKAREA").size() >= 4
                    && !CardinalProperty(Dpy, Root, "_NET_SUPPORTING_WM_CHECK").empty();
            }))
            return QStringLiteral("openbox did not come up");
        // Openbox announces itself before it manages new windows: wait until
        // a probe window is managed (mapped again if it came too early).
        const Window Probe = XCreateSimpleWindow(Dpy, Root, 0, 0, 10, 10, 0, 0, 0);
        bool Managed = false;
        for (int Try = 0; Try < 10 && !Managed; ++Try) {
            XMapWindow(Dpy, Probe);
            XSync(Dpy, False);
            Managed = WaitFor([&] {
                for (long Client : CardinalProperty(Dpy, Root, "_NET_CLIENT_LIST"))
                    if (Window(Client) == Probe)
                        return true;
                return false;
            }, 1000);
            if (!Managed) {
                XUnmapWindow(Dpy, Probe);
                XSync(Dpy, False);
            }
        }
        XDestroyWindow(Dpy, Probe);
        XSync(Dpy, False);
        return Managed ? QString() : QStringLiteral("openbox manages no window");
    }

    // A tray host (trayer, a dock at the bottom right) on the running
    // desktop; empty once it owns the tray selection, else what went wrong.
    QString StartTray()
    {
        Tray.setProcessEnvironment(Env);
        Tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                                              QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                                              QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--SetDockType"),
                                              QStringLiteral("true"), QStringLiteral("--SetPartialStrut"), QStringLiteral("true"),
                                              QStringLiteral("--transparent"), QStringLiteral("false")});
        if (!Tray.waitForStarted(5000))
            return QStringLiteral("trayer did not start");
        const Atom Selection = XInternAtom(Dpy, "_NET_SYSTEM_TRAY_S0", False);
        if (!WaitFor([&] { return XGetSelectionOwner(Dpy, Selection) != None; }, 10000))
            return QStringLiteral("trayer owns no tray selection");
        return {};
    }

    // The client area of W on the screen.
    QRect Placed(Window W) const
    {
        XSync(Dpy, False);
        int X = 0, Y = 0;
        Window Child = 0;
        XWindowAttributes A{};
        XGetWindowAttributes(Dpy, W, &A);
        XTranslateCoordinates(Dpy, W, Root, 0, 0, &X, &Y, &Child);
        return QRect(X, Y, A.width, A.height);
    }

    // The pop-up menus on the screen (mapped windows the manager leaves alone).
    QList<QRect> Menus() const
    {
        QList<QRect> Found;
        Window RootOut = 0, ParentOut = 0, *Children = nullptr;
        unsigned Count = 0;
        if (!XQueryTree(Dpy, Root, &RootOut, &ParentOut, &Children, &Count))
            return Found;
        for (unsigned I = 0; I < Count; ++I) {
            XWindowAttributes A{};
            if (XGetWindowAttributes(Dpy, Children[I], &A) && A.override_redirect && A.map_state == IsViewable
                && A.width > 20 && A.height > 10)
                Found << Placed(Children[I]);
        }
        if (Children)
            XFree(Children);
        return Found;
    }

    // The process that made window W (its _NET_WM_PID), 0 if it names none.
    long WindowPid(Window W) const
    {
        const std::vector<long> V = CardinalProperty(Dpy, W, "_NET_WM_PID");
        return V.empty() ? 0 : V.front();
    }

    // The small viewable window of the process Owner below W that the tray
    // host holds (the embedded tray icon); 0 if none.
    Window EmbeddedIcon(Window W, long Owner, bool Host = false) const
    {
        Window RootOut = 0, ParentOut = 0, *Children = nullptr;
        unsigned Count = 0;
        Window Found = 0;
        if (!XQueryTree(Dpy, W, &RootOut, &ParentOut, &Children, &Count))
            return 0;
        for (unsigned I = 0; I < Count && !Found; ++I) {
            XWindowAttributes A{};
            if (!XGetWindowAttributes(Dpy, Children[I], &A) || A.map_state != IsViewable)
                continue;
            const long Of = WindowPid(Children[I]);
            if (Host && Of == Owner && A.width <= 64 && A.height <= 64)
                Found = Children[I];
            else
                Found = EmbeddedIcon(Children[I], Owner, Host || Of == long(Tray.processId()));
        }
        if (Children)
            XFree(Children);
        return Found;
    }

    void Stop()
    {
        if (Dpy)
            XCloseDisplay(Dpy);
        Dpy = nullptr;
        for (QProcess* P : {&Tray, &Wm, &Server})
            if (P->state() != QProcess::NotRunning) {
                P->terminate();
                if (!P->waitForFinished(5000))
                    P->kill();
                P->waitForFinished(2000);
            }
    }

    // xdotool on this desktop: true when it ran and ended with 0; its output in Out.
    bool Xdotool(const QStringList& Args, QString* Out = nullptr) const
    {
        QProcess P;
        P.setProcessEnvironment(Env);
        P.start(QStringLiteral("xdotool"), Args);
        const bool Ok = P.waitForFinished(20000) && P.exitCode() == 0;
        if (Out)
            *Out = QString::fromLocal8Bit(P.readAllStandardOutput()).trimmed();
        return Ok;
    }
    bool Keys(const QStringList& Keys) const
    {
        return Xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150")} + Keys);
    }
    bool Type(const QString& Text) const
    {
        return Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), Text});
    }
    bool ClickAt(QPoint P, int Button = 1, int Clicks = 1) const
    {
        return Xdotool({QStringLiteral("mousemove"), QString::number(P.x()), QString::number(P.y()), QStringLiteral("sleep"),
                        QStringLiteral("0.2"), QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(Clicks),
                        QStringLiteral("--delay"), QStringLiteral("120"), QString::number(Button)});
    }
    // The title of W without the application's name that Qt appends.
    QString Title(Window W) const
    {
        Atom Type = None;
        int Format = 0;
        unsigned long Count = 0, After = 0;
        unsigned char* Data = nullptr;
        QString Name;
        if (XGetWindowProperty(Dpy, W, XInternAtom(Dpy, "_NET_WM_NAME", False), 0, 1024, False,
                               XInternAtom(Dpy, "UTF8_STRING", False), &Type, &Format, &Count, &After, &Data) == Success
            && Data)
            Name = QString::fromUtf8(reinterpret_cast<const char*>(Data), int(Count));
        if (Data)
            XFree(Data);
        const qsizetype Dash = Name.lastIndexOf(QString::fromUtf8(" \u2014 "));
        if (Dash > 0)
            Name.truncate(Dash);
        return Name;
    }

    // The screen as it stands, as a picture.
    QImage Grab(const QRect& Part = QRect()) const
    {
        XWindowAttributes A{};
        XGetWindowAttributes(Dpy, Root, &A);
        const QRect R = Part.isNull() ? QRect(0, 0, A.width, A.height) : Part & QRect(0, 0, A.width, A.height);
        XImage* X = XGetImage(Dpy, Root, R.x(), R.y(), unsigned(R.width()), unsigned(R.height()), AllPlanes, ZPixmap);
        if (!X)
            return QImage();
        QImage Image(R.size(), QImage::Format_RGB32);
        for (int Y = 0; Y < R.height(); ++Y)
            for (int Col = 0; Col < R.width(); ++Col)
                Image.setPixel(Col, Y, QRgb(XGetPixel(X, Col, Y) & 0xffffff));
        XDestroyImage(X);
        return Image;
    }

    QProcess Server, Wm, Tray;
    QByteArray DisplayName;
    QProcessEnvironment Env;
    Display* Dpy = nullptr;
    Window Root = 0;
};

} // namespace kl::test
