/*
 * Holds the hook variables through which the project manager reaches windows built above it. All
 * but SuspendSystemHook start empty, and calling an empty std::function throws, so a caller has to
 * test the hook first.
 */
#include "projects/KLProjectsHooks.h"

#include "base/dzSystemInfo.h"

namespace kl {

std::function<void(QWidget* Owner)> ShowUserManagerHook;
std::function<void(QWidget* Owner)> ShowProjectsAssignHook;
std::function<void(QWidget* Owner)> ShowInvoiceManagerHook;
std::function<bool(QWidget* Owner, TConfigCommand Command, const QString& Data)> ShowConfigHook;
std::function<QWidget*(QWidget* Parent, const QString& Client_nr, const QString& Project_nr)> ShowProjectTimeChartHook;
std::function<QWidget*(QWidget* Parent, const QString& Name, const TChartSeriesData& Data)> ShowSeriesChartHook;
std::function<bool(bool Manual, bool CheckBuild)> CheckForProgramUpdateHook;
std::function<bool(const QString& Project_nr, const QString& FieldName)> ShowEmailtextEditHook;
std::function<TSyncRunResult(QWidget* Owner, const QString& SyncClient_nr)> RunSyncHook;
// Filled from the start, so it works without an installer; the lambda passes Mode on unchanged.
std::function<bool(int Mode)> SuspendSystemHook = [](int Mode) { return SuspendSystem(Mode); };

} // namespace kl
