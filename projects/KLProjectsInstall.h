#pragma once
// The start-up routine of the project manager library: it fills the hooks
// that the lower folders leave for the project manager window.

namespace kl {

// Makes CreateProjectManagerHook build the project manager window and fills
// the main window's reconciliation of the project times.
void InstallProjectManager();

} // namespace kl
