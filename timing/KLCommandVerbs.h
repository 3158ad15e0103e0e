#pragma once
// The verbs of a command line that drive the running program: the program's
// own command line at the end of the start-up and every line a second start
// relays (lower-cased). The first verb that matches is carried out, nothing
// else; a verb that names no known project does nothing.
#include <QString>

#include <functional>

namespace kl {

class TProject;

// The commands the verbs run. An empty entry: the verb does nothing.
struct TCommandVerbActions {
    std::function<void()> Pause;              // acAktionPause
    std::function<void()> Quit;               // acBeenden
    std::function<void()> Statistics;         // acAktionStatistik
    std::function<void(bool AndQuit)> CreateLinks;
    std::function<void()> Backup;             // acBackup
    std::function<void()> Synchronise;        // miDatenbanksynchronisieren
    std::function<void()> LateEntry;          // acAktivesProjektNachtrag
    std::function<void()> NewProject;         // miNeuesProjektTray
    std::function<void()> NewHistory;         // miHistorieerfassen
    std::function<void()> NewTask;            // miNeueAufgabe
};
extern TCommandVerbActions CommandVerbActions;

// The project a command line names (switches "project_nr", "projectnumber",
// "projectname", in that order), and the value of the last switch looked at.
TProject* IdentifyProject(const QString& CommandLine, QString* Value = nullptr);

// KommandozeileAuswerten: carries out the first verb of CommandLine.
void KommandozeileAuswerten(const QString& CommandLine);

// Fills MainWindowHooks.KommandozeileAuswerten and CommandVerbActions with
// what the project manager Main offers (Main: the hidden main window).
class TfrmMainKL;
void InstallCommandVerbs(TfrmMainKL& Main);

} // namespace kl
