#pragma once
// "Datenbank synchronisieren ..." of the project manager: one run of the
// user's sync account, with its summary and, when the user agrees, the
// exchange.

namespace kl {

// Fills the project manager's RunSyncHook; called at start-up.
void InstallRunSyncCommand();

} // namespace kl
