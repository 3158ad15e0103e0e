/*
 * Watches the whole application for modal windows opening and closing, and dims the program's own
 * tool windows while at least one is open. The event filter keeps a list of the open ones; the
 * first entry calls ApplicationEventsModalBegin and the removal of the last calls
 * ApplicationEventsModalEnd. What the first changes on the tool windows, the second sets again
 * from the configuration and not from remembered values.
 */
#include "timing/KLModalEvents.h"

#include "timing/FormFavorites.h"
#include "timing/FormKLBaseToolwindow.h"
#include "timing/FormMain.h"
#include "timing/KLProjectManagerIntf.h"
#include "timing/FormTimepanel.h"

#include "base/FormSplash.h"
#include "base/dzWindowFuncs.h"
#include "core/KLConfiguration.h"

#include <QApplication>
#include <QEvent>
#include <QSystemTrayIcon>

namespace kl {

// Factor is a percentage, brought to whole steps of 0 to 255 first: 50 gives 127 and thus about
// 0.498. Values outside the range are clamped, so 120 gives 1.0.
double ConfiguredOpacity(bool Transparent, int Factor)
{
    return Transparent ? std::clamp(int(Factor * 2.55), 0, 255) / 255.0 : 1.0;
}

// Main is the parent and deletes this object; Qt then drops the filter by itself.
TModalEvents::TModalEvents(TfrmMainKL& Main) : QObject(&Main), FMain(Main)
{
    setObjectName(QStringLiteral("ApplicationEvents"));
    qApp->installEventFilter(this);
}

// Drops windows that are gone or hidden but still listed; left in, they would keep the count above
// zero and the end would not come.
void TModalEvents::Prune()
{
    FOpen.removeIf([](const QPointer<QWidget>& W) { return !W || !W->isVisible(); });
}

// Returns false on every path, so the watched windows still get their events. Nested dialogs count
// as one period: if A opens B, closing B leaves A in the list, and only closing A brings the end.
bool TModalEvents::eventFilter(QObject* Watched, QEvent* Event)
{
    const QEvent::Type T = Event->type();
    if (T != QEvent::Show && T != QEvent::Hide && T != QEvent::Destroy)
        return false;
    auto* W = qobject_cast<QWidget*>(Watched);
    if (!W || !W->isWindow())
        return false;
    if (T == QEvent::Show) {
        if (W->isModal() && !FOpen.contains(W)) {
            // Stale entries go before the new one is added, otherwise the size would not be 1 and
            // the beginning would be missed.
            Prune();
            FOpen.append(W);
            if (FOpen.size() == 1)
                ApplicationEventsModalBegin();
        }
    } else if (FOpen.contains(W)) {
        FOpen.removeAll(W);
        Prune();
        if (FOpen.isEmpty())
            ApplicationEventsModalEnd();
    }
    return false;
}

void TModalEvents::ApplicationEventsModalBegin()
{
    FMain.ModalDialogOpen = true;
    if (frmTimePanel)
        frmTimePanel->setWindowOpacity(ModalWindowOpacity / 255.0);
    if (TfrmFavorites* F = FMain.frmFavorites) {
        F->setWindowOpacity(ModalWindowOpacity / 255.0);
        // A tool window that stays on top could cover the modal window, so it gives up that place
        // until the end.
        SetFormTopmost(F, false);
    }
    if (TTodoWindowIntf* T = FMain.frmToDoList) {
        T->Form()->setWindowOpacity(ModalWindowOpacity / 255.0);
        SetFormTopmost(T->Form(), false);
        T->HidePreviewHint();
    }
    // The splash must not stand in front of the modal window.
    if (TFrmSplash* Splash = FrmSplash(); Splash && Splash->isVisible())
        Splash->hide();
    // No tray menu while a modal window runs.
    if (TProjectManagerIntf* PM = FMain.Projectmanager())
        PM->SetTrayMenuBlocked(true);
}

void TModalEvents::ApplicationEventsModalEnd()
{
    if (TProjectManagerIntf* PM = FMain.Projectmanager())
        PM->SetTrayMenuBlocked(false);
    if (frmTimePanel && Configuration) {
        // The configured translucency comes back whatever it is.
        frmTimePanel->setWindowOpacity(ConfiguredOpacity(Configuration->TimeWindowTransparent,
                                                         Configuration->TimeWindowTransparentFaktor));
        SetFormTopmost(frmTimePanel, true);
        if (TTodoWindowIntf* T = FMain.frmToDoList) {
            TfrmKLBaseToolwindow* W = T->Form();
            W->setWindowOpacity(ConfiguredOpacity(Configuration->ToDoTransparent, Configuration->ToDoTransparentFaktor));
            // Each window returns to the front only if its own IsStayOnTop says so. The favourites
            // below share the to-do window's translucency settings.
            SetFormTopmost(W, W->IsStayOnTop);
        }
        if (TfrmFavorites* F = FMain.frmFavorites) {
            F->setWindowOpacity(ConfiguredOpacity(Configuration->ToDoTransparent, Configuration->ToDoTransparentFaktor));
            SetFormTopmost(F, F->IsStayOnTop);
        }
        if (QWidget* Statistik = MainWindowHooks.StatistikWindow ? MainWindowHooks.StatistikWindow() : nullptr)
            Statistik->setWindowOpacity(1.0);
    }
    FMain.ModalDialogOpen = false;
}

// Returns the object already among Main's children, since a second filter would run the beginning
// and the end twice.
TModalEvents* InstallModalEvents(TfrmMainKL& Main)
{
    for (QObject* Child : Main.children())
        if (auto* Existing = dynamic_cast<TModalEvents*>(Child))
            return Existing;
    return new TModalEvents(Main);
}

} // namespace kl
