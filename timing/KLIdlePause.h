#pragma once
// What the hidden main window does each time its message queue runs empty:
// the scheduled pause (a daily window such as the lunch break, optionally
// asked), the idle pause (no keyboard or mouse input for the set minutes;
// the first input resumes) and the notice of a system clock set back.
//
// The handler reaches the windows only through TIdlePauseWindow; the engine
// is GlobalProjectList and the settings are Configuration.
#include "rtl/DateUtils.h"

#include <QtGlobal>

#include <functional>

namespace kl {

struct TIdlePauseWindow {
    // The project manager exists (the pauses need it).
    std::function<bool()> ProjectManagerExists;
    // The project manager's acAktionPause (Idle false) or acAktionPauseIdle.
    std::function<void(bool Idle)> PauseAction;
    // The project manager's DisplayStatus.
    std::function<void()> DisplayStatus;
    // The program comes to the foreground.
    std::function<void()> ForceForeground;
    // StandbyActive or ConnectionLost of the main window: nothing runs.
    std::function<bool()> Suspended;
    // The system clock was set back (SysTimeChanged), and its reset.
    std::function<bool()> SysTimeChanged;
    std::function<void()> ResetSysTimeChanged;
    // LastValidDate := today.
    std::function<void(TDateTime Today)> SetLastValidDate;
    // Yes to the restart question: the program ends without its closing question.
    std::function<void()> CloseProgram;
};

// Seconds since the last keyboard or mouse input (GetIdleSeconds; tests
// replace it).
extern std::function<qint64()> IdleSecondsSource;

class TIdlePause {
public:
    explicit TIdlePause(TIdlePauseWindow Window) : Window(std::move(Window)) {}

    TIdlePauseWindow Window;
    // The re-entrancy guard: set around the handler's own dialogs and actions.
    bool NoEvents = false;

    // ApplicationEventsIdle.
    void ApplicationEventsIdle();

private:
    void ScheduledPause();
    void IdlePause();
    void ClockCheck();
};

class TfrmMainKL;

// The handler the program runs, built over the hidden main window; nullptr
// before InstallIdlePause.
extern TIdlePause* ProgramIdlePause;

// Builds ProgramIdlePause over Main (its flags, its project manager) and
// runs it every IntervalMs while the event loop turns, from the main
// window's timer (owned by Main, stopped with it).
void InstallIdlePause(TfrmMainKL& Main, int IntervalMs = 500);

} // namespace kl
