#pragma once
// The start-up routine of the records library: fills the hooks of the lower
// folders with the invoice editor, the invoice manager and the client dialog.

namespace kl {

void InstallRecords();

} // namespace kl
