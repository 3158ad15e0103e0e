#pragma once
// The splash window of the program start: a frameless, always-on-top,
// translucent window with the product picture, the version line and a status
// text, faded in. The program start creates it and shows "Lädt ..."; the
// start-up steps report on it through SplashMessage; its timer hides it three
// seconds after creation, a click hides it too, and a later message shows it
// again without fading.

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QTimer;

namespace kl {

class TFrmSplash : public QWidget {
    Q_OBJECT
public:
    // The first splash window created becomes the one SplashMessage uses.
    explicit TFrmSplash(QWidget* Owner = nullptr);
    ~TFrmSplash() override;

    // Draws the picture with the version line and Text and shows it; with
    // Fade the window's opacity rises from 0 in steps of 10 (of 255). Does
    // nothing while an earlier call is still running.
    void Execute(bool Fade, const QString& Text);
    // Execute without fading.
    void DisplayMessage(const QString& Text);

    // The version line built at creation.
    QString sVersion;
    // Set while Execute runs.
    bool noevents = false;

    QLabel* imgLogo;
    QLabel* lbVersion;
    QLabel* imgU3;
    QTimer* CloseTimer;

    // The picture as last shown: premultiplied ARGB, the texts drawn on it.
    const QImage& Picture() const { return FPicture; }

protected:
    void showEvent(QShowEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    void FormCreate();
    void FormShow();
    void CloseTimerTimer();
    void imgLogoClick();

    QImage FPicture;
    QPoint FPressPos;
    bool FPressed = false;
};

// The one splash window, null when there is none.
TFrmSplash* FrmSplash();

// Shows Text on the splash window when one exists and always writes it to the
// debug output.
void SplashMessage(const QString& Text);

// The product picture: 32-bit ARGB with per-pixel alpha.
QImage SplashPicture();

// The program modes, registered by the shared configuration at start-up;
// without them the program runs in neither mode.
extern std::function<bool()> SplashIsU3Mode;
extern std::function<bool()> SplashIsPortableMode;
// The database patch level the program is built for, shown after the
// version; set with the modes (0 until then).
extern int SplashPatchLevel;

// Waits for the next step of the fade: by default about 10 ms, handling the
// pending events meanwhile. Tests step the fade without waiting.
extern std::function<void()> SplashFadeWait;

} // namespace kl
