/*
 * Turns a command line into at most one action. KommandozeileAuswerten tests the switches in a
 * fixed order, then either calls an entry of the shared table CommandVerbActions or acts on
 * GlobalProjectList itself, with IdentifyProject finding the project. InstallCommandVerbs must
 * have run before the table and the main window's hook lead to the project manager; until then an
 * empty entry is skipped.
 */
#include "timing/KLCommandVerbs.h"

#include "timing/FormMain.h"
#include "timing/KLClasses.h"
#include "timing/KLProjectManagerIntf.h"

#include "base/dzNumbers.h"
#include "base/dzShell.h"
#include "base/dzSystemInfo.h"
#include "controls/dzDialogsExt.h"
#include "core/KLFuncsConfig.h"

#include "rtl/SysUtils.h"

#include <QCoreApplication>

namespace kl {

TCommandVerbActions CommandVerbActions;

namespace {

void Run(const std::function<void()>& F)
{
    if (F)
        F();
}

// Gives -1 both for a missing "cmd" and for one that is no integer, so neither can pass for verb 0
// (start), 1 (stop) or 2 (pause).
int CmdValue(const QString& CommandLine)
{
    if (!HasParamIn(QStringLiteral("cmd"), CommandLine))
        return -1;
    bool Ok = false;
    const int V = GetParamValueFrom(QStringLiteral("cmd"), CommandLine).trimmed().toInt(&Ok);
    return Ok ? V : -1;
}

} // namespace

// V is overwritten at each step, so Value receives the last text tried, not one rejected earlier.
// A well-formed GUID or a numeric project number ends the search even when no project has it: the
// name is then not tried.
TProject* IdentifyProject(const QString& CommandLine, QString* Value)
{
    TProjectList* PL = GlobalProjectList;
    QString V = GetParamValueFrom(QStringLiteral("project_nr"), CommandLine);
    TProject* P = nullptr;
    if (IsGUID(V, false)) {
        P = PL ? PL->FindByNr(V) : nullptr;
    } else {
        V = GetParamValueFrom(QStringLiteral("projectnumber"), CommandLine);
        if (IsNumeric(V)) {
            P = PL ? PL->FindByProjectNumber(V) : nullptr;
        } else {
            V = GetParamValueFrom(QStringLiteral("projectname"), CommandLine);
            if (!V.isEmpty() && PL)
                P = PL->FindByName(V, PL->User_Nr());
        }
    }
    if (Value)
        *Value = V;
    return P;
}

void KommandozeileAuswerten(const QString& CommandLine)
{
    const TCommandVerbActions& A = CommandVerbActions;
    auto Has = [&CommandLine](const char* Name) { return HasParamIn(QLatin1String(Name), CommandLine); };
    const int Cmd = CmdValue(CommandLine);
    TProjectList* PL = GlobalProjectList;

    // The order of the branches is the precedence: a line with both "p" and "q" pauses and does
    // not quit.
    if (Has("p")) {
        Run(A.Pause);
    } else if (Has("q") || Has("quit")) {
        Run(A.Quit);
    } else if (Has("s") || Has("statistic")) {
        Run(A.Statistics);
    } else if (Has("createlink") || Has("createlinkandquit")) {
        if (A.CreateLinks)
            A.CreateLinks(Has("createlinkandquit"));
    } else if (Has("backup")) {
        Run(A.Backup);
    } else if (Cmd == 0 || Has("start")) {
        // An unknown project leaves the active one running.
        if (TProject* P = IdentifyProject(CommandLine); P && PL)
            PL->SetActiveProject(P);
    } else if (Cmd == 1 || Has("stop") || Cmd == 2 || Has("pause")) {
        // Stop wins over pause when a line holds both, for example "stop" together with cmd 2.
        const bool Stop = Cmd == 1 || Has("stop");
        QString Value;
        TProject* P = IdentifyProject(CommandLine, &Value);
        // Acts when the line names the active project or none. If A is being recorded and the line
        // names B, or a project that is not found, A goes on.
        if (PL && ((P && P == PL->ActiveProject()) || Value.isEmpty())) {
            if (Stop)
                PL->SetActiveProject(nullptr);
            else
                PL->Pause(false);
        }
    } else if (Has("sync")) {
        Run(A.Synchronise);
    } else if (Has("timestamp_new")) {
        Run(A.LateEntry);
    } else if (Has("project_new")) {
        Run(A.NewProject);
    } else if (Has("history_new")) {
        Run(A.NewHistory);
    } else if (Has("task_new")) {
        Run(A.NewTask);
    }
    // "-u3halt" and "-u3stop" act in U3 mode only, which this system never is.
}

void InstallCommandVerbs(TfrmMainKL& Main)
{
    // The lambdas keep this pointer, so Main must outlive their last call. The project manager is
    // asked for anew at each call and may be null.
    TfrmMainKL* M = &Main;
    auto PM = [M] { return M->Projectmanager(); };
    TCommandVerbActions& A = CommandVerbActions;
    A.Pause = [PM] { if (auto* P = PM()) P->acAktionPauseExecute(false); };
    A.Quit = [PM] { if (auto* P = PM()) P->acBeendenExecute(false); };
    A.Synchronise = [PM] { if (auto* P = PM(); P && P->SyncEnabled()) P->miDatenbanksynchronisierenClick(); };
    A.NewProject = [PM] { if (auto* P = PM()) P->acProjektNeuExecute(); };
    A.NewTask = [PM] { TriggerAction(PM(), QStringLiteral("miNeueAufgabe")); };
    A.CreateLinks = [](bool AndQuit) {
        // The try stands inside the loop: a link that fails is reported and the next folder is
        // still tried. Quitting follows even after failures.
        for (const char* Folder : {"Startup", "Desktop", "Programs"}) {
            try {
                CreateShellLink(ProgramTitle, QCoreApplication::applicationFilePath(), QString(),
                                QString::fromLatin1(Folder), false);
            } catch (const Exception& E) {
                ShowError(E.Message(), QStringLiteral("Programmverknüpfung"));
            }
        }
        if (AndQuit)
            QCoreApplication::quit();
    };
    MainWindowHooks.KommandozeileAuswerten = [](const QString& CommandLine) {
        try {
            KommandozeileAuswerten(CommandLine);
        } catch (const Exception& E) {
            ShowError(E.Message());
        }
    };
}

} // namespace kl
