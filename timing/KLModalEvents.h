#pragma once
// While a modal window runs, the program's always-on-top windows step back:
// the time bar and the favourites bar turn translucent, the favourites bar
// leaves the top, the tray icon has no menu and the time bar skips its
// refresh. When the last modal window closes, all of it comes back.
#include <QObject>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace kl {

class TfrmMainKL;

class TModalEvents : public QObject {
public:
    // Watches the application's windows for Main (and lives as its child).
    explicit TModalEvents(TfrmMainKL& Main);

    // The first modal window was shown / the last one closed.
    void ApplicationEventsModalBegin();
    void ApplicationEventsModalEnd();
    // Modal windows shown now.
    int OpenCount() const { return int(FOpen.size()); }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Prune();

    TfrmMainKL& FMain;
    QList<QPointer<QWidget>> FOpen;
};

// The opacity a translucency setting with its factor in percent gives
// (1 without translucency).
double ConfiguredOpacity(bool Transparent, int Factor);

// The opacity, out of 255, of the program's windows while a modal one runs.
constexpr int ModalWindowOpacity = 100;

// Makes the watcher for Main (once).
TModalEvents* InstallModalEvents(TfrmMainKL& Main);

} // namespace kl
