/*
 * Starts and ends pauses without the user's hand, from a timer that calls ApplicationEventsIdle.
 * Each pass first looks at the daily pause window, then at the idle time, and last at the system
 * clock. The steps share the project list's mode and its AutoPauseActive flag, which keeps the
 * idle step away while a scheduled pause runs. The dialogs turn the event loop, so the timer can
 * fire again while a question is open; NoEvents makes such a nested pass return at once.
 */
#include "timing/KLIdlePause.h"

#include "timing/FormMain.h"
#include "timing/FormMainMessaging.h"
#include "timing/KLClasses.h"
#include "timing/KLProjectManagerIntf.h"

#include "base/dzDb.h"
#include "base/dzSystemInfo.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzDialogsExt.h"
#include "core/KLConfiguration.h"

#include "rtl/SysUtils.h"

#include <QTimer>

#include <algorithm>

namespace kl {

std::function<qint64()> IdleSecondsSource = [] { return GetIdleSeconds(); };
TIdlePause* ProgramIdlePause = nullptr;

namespace {

// An unset hook counts as false: without ProjectManagerExists no pause runs, while without
// Suspended nothing is held back.
bool CallHook(const std::function<bool()>& F) { return F && F(); }
void RunHook(const std::function<void()>& F) { if (F) F(); }

// Sets a flag for the lifetime of the guard.
class TFlagGuard {
public:
    // The destructor sets the flag to false and not to its former value, so guards on the same
    // flag must not be nested. ApplicationEventsIdle keeps to this by returning when NoEvents is
    // already set.
    explicit TFlagGuard(bool& Flag) : FFlag(Flag) { FFlag = true; }
    ~TFlagGuard() { FFlag = false; }
private:
    bool& FFlag;
};

QString TimeText(TDateTime T) { return FormatDateTime(FormatSettings.ShortTimeFormat, T); }

} // namespace

// An exception in one step skips the remaining steps of this pass only.
void TIdlePause::ApplicationEventsIdle()
{
    if (NoEvents || CallHook(Window.Suspended))
        return;
    try {
        ScheduledPause();
        IdlePause();
        ClockCheck();
    } catch (const Exception& E) {
        // A failed pause or resume has told the user already; the next pass tries again.
        qWarning("idle: %s", qPrintable(E.Message()));
        // The two pause steps clear the flag through their guard, but ClockCheck sets it by hand;
        // without this line an exception from its dialog would leave the flag set and stop every
        // later pass.
        NoEvents = false;
    }
}

// Works in both directions: inside the window it starts the pause, after the window it ends a
// pause that it started itself. AutoPauseActive tells that pause from one the user made, which is
// left alone.
void TIdlePause::ScheduledPause()
{
    TProjectList* PL = GlobalProjectList;
    if (!Configuration || !Configuration->ActionAutoPauseActive || !PL || !CallHook(Window.ProjectManagerExists))
        return;
    const TDateTime N = Now();
    // A declined start stores the current time here, so the question does not come back on the
    // same day: after a No at noon, the passes return at this line until midnight.
    if (!(DateOf(PL->AutoPauseActiveDisabled) < DateOf(N)))
        return;
    const TFlagGuard Guard(NoEvents);
    const TDateTime T = TimeOf(N);
    const TDateTime From = TimeOf(Configuration->ActionAutoPauseFrom);
    const TDateTime Till = TimeOf(Configuration->ActionAutoPauseTill);
    const bool Ask = Configuration->ActionAutoPauseAsk;
    // Times cut to the second, so that 13:00:00 still lies inside the window
    // and 12:59:59.5 not yet: the stamp ends at the minute the pause begins.
    auto Seconds = [](TDateTime V) { return qRound64(double(V) * 86400000.0) / 1000; };
    // Both ends belong to the window. With 12:00 to 12:30 a pause can still start at 12:30:00, and
    // the branch below ends it from 12:30:01. From must not be later than Till, as a window across
    // midnight never matches.
    if (PL->ProjectMode() != TProjectMode::pmPause && Seconds(T) >= Seconds(From) && Seconds(T) <= Seconds(Till)
        && !PL->AutoPauseActive && PL->ActiveProject()) {
        RunHook(Window.ForceForeground);
        // With Ask off, Yes is true without a dialog.
        const bool Yes = !Ask
            || AskYesNoIcon(Format(QStringLiteral("Es ist jetzt %s Uhr.\r\rWollen Sie die eingeplante zeitgesteuerte Pause (%s - %s) nun aktivieren?"),
                                   TimeText(T), TimeText(From), TimeText(Till)),
                            QStringLiteral("Zeitgesteuerte Pause aktivieren"),
                            QStringLiteral("{544A9105-2746-4225-B62B-02036DB73DFD}"), 1, QStringLiteral("icoClock"),
                            nullptr, 30);
        if (Yes) {
            PL->AutoPauseActive = true;
            if (Window.PauseAction)
                Window.PauseAction(false);
            RunHook(Window.DisplayStatus);
        } else {
            PL->AutoPauseActiveDisabled = Now();
        }
    } else if (PL->ProjectMode() == TProjectMode::pmPause && Seconds(T) > Seconds(Till) && PL->AutoPauseActive) {
        RunHook(Window.ForceForeground);
        const bool Yes = !Ask
            || AskYesNoIcon(Format(QStringLiteral("Es ist jetzt %s Uhr.\r\rWollen Sie die laufende zeitgesteuerte Pause (%s - %s) nun wieder beenden?"),
                                   TimeText(T), TimeText(From), TimeText(Till)),
                            QStringLiteral("Zeitgesteuerte Pause beenden"),
                            QStringLiteral("{97FF990F-DF0E-4137-9BA9-DEC3646A5CFF}"), 1, QStringLiteral("icoClock"),
                            nullptr, 30);
        if (Yes) {
            // The mode changes before the flag is cleared, so if the change throws,
            // AutoPauseActive is still set and a later pass can try again.
            PL->SetProjectMode(TProjectMode::pmProject);
            PL->AutoPauseActive = false;
            RunHook(Window.DisplayStatus);
        }
    }
}

// Starts an idle pause once the input has been quiet for long enough and ends it at the next
// input. It leaves a scheduled pause alone, as nobody is expected at the keyboard then.
void TIdlePause::IdlePause()
{
    TProjectList* PL = GlobalProjectList;
    if (!Configuration || !Configuration->UseIdlePause || !PL || !CallHook(Window.ProjectManagerExists)
        || PL->AutoPauseActive)
        return;
    const TFlagGuard Guard(NoEvents);
    const qint64 Idle = IdleSecondsSource ? IdleSecondsSource() : 0;
    TProject* P = PL->ActiveProject();
    // The limit itself is not enough: with 10 minutes set, 600 idle seconds do nothing and 601
    // start the pause. A project marked NoIdlePause keeps running.
    if (Idle > qint64(Configuration->UseIdlePauseMinutes) * 60 && PL->ProjectMode() == TProjectMode::pmProject
        && P && !P->NoIdlePause) {
        // The idle minutes are not booked: the stamp ends at the minute of
        // the last input, never before its start.
        const TDateTime LastInput = Now() - double(Idle) / 86400.0;
        // At 12:00:00 with 601 idle seconds the last input was at 11:49:59. If the project was
        // started only at 11:55, without any input since, the later time wins and the stamp ends
        // at 11:55.
        PL->StampEnd = std::max(LastInput, P->TimeActivated);
        if (Window.PauseAction)
            Window.PauseAction(true);
        // The earlier end applies to this one pause; it is taken back so that it does not linger
        // for a later stamp.
        PL->StampEnd = 0;
        RunHook(Window.DisplayStatus);
    } else if (Idle == 0 && PL->ProjectMode() == TProjectMode::pmPauseIdle) {
        // Only pmPauseIdle is resumed by input, so a pause the user chose does not end because the
        // mouse moved. A pass that reads one second or more leaves the pause on.
        PL->SetProjectMode(TProjectMode::pmProject);
        RunHook(Window.DisplayStatus);
    }
}

// Today's date is stored only in a pass without a reported clock change, so the last valid date is
// not overwritten by the changed clock while the question is still due.
void TIdlePause::ClockCheck()
{
    if (CallHook(Window.SysTimeChanged)) {
        NoEvents = true;
        const bool Yes = AskYesNo(QStringLiteral("Die Systemzeit Ihres Computers hat sich verändert. Dies kann zu ungültigen Zeitstempeln führen. Bitte starten Sie deshalb das Programm neu.\r\n\r\nWollen Sie den Kelvo jetzt beenden?"),
                                  QStringLiteral("Systemzeit geändert"));
        if (Yes)
            RunHook(Window.CloseProgram);
        NoEvents = false;
        // Reset after either answer, so one clock change brings one question.
        RunHook(Window.ResetSysTimeChanged);
    } else if (Window.SetLastValidDate) {
        Window.SetLastValidDate(Date());
    }
}

// May be called again: the new handler replaces the old one. The hooks ask Main for its project
// manager on each call, so it may be made later than the handler.
void InstallIdlePause(TfrmMainKL& Main, int IntervalMs)
{
    TfrmMainKL* M = &Main;
    TIdlePauseWindow W;
    W.ProjectManagerExists = [M] { return M->Projectmanager() != nullptr; };
    W.PauseAction = [M](bool Idle) {
        if (TProjectManagerIntf* PM = M->Projectmanager())
            PM->acAktionPauseExecute(Idle);
    };
    W.DisplayStatus = [M] {
        if (TProjectManagerIntf* PM = M->Projectmanager())
            PM->DisplayStatus();
    };
    W.ForceForeground = [] { ForceAppForeground(); };
    // Besides standby and a lost connection, the start of the program and a closed main window
    // also hold the passes back.
    W.Suspended = [M] { return M->Messaging->StandbyActive || ConnectionLost || M->StartupInProgress || M->Closed; };
    W.SysTimeChanged = [M] { return M->Messaging->SysTimeChanged; };
    W.ResetSysTimeChanged = [M] { M->Messaging->SysTimeChanged = false; };
    W.SetLastValidDate = [M](TDateTime Today) { M->Messaging->LastValidDate = Today; };
    W.CloseProgram = [M] {
        // Set before close(), so that the flag already stands when the window handles its closing.
        M->Messaging->ProgramClosing = true;
        M->close();
    };
    // Built while the old handler still exists, so the two have different addresses and the old
    // timer, which keeps running on Main, fails its comparison in the lambda below.
    auto* Handler = new TIdlePause(std::move(W));
    delete ProgramIdlePause;
    ProgramIdlePause = Handler;
    auto* Timer = new QTimer(M);
    Timer->setObjectName(QStringLiteral("IdleTimer"));
    QObject::connect(Timer, &QTimer::timeout, M, [Handler] {
        if (ProgramIdlePause == Handler)
            Handler->ApplicationEventsIdle();
    });
    // The comparison keeps a replaced handler, already deleted above, from being deleted a second
    // time.
    QObject::connect(M, &QObject::destroyed, [Handler] {
        if (ProgramIdlePause == Handler) {
            delete Handler;
            ProgramIdlePause = nullptr;
        }
    });
    Timer->start(IntervalMs);
}

} // namespace kl
