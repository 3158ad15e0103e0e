#pragma once
// The start-up routine of the records library: fills the hooks of the lower
// folders with the invoice editor and the invoice manager.

namespace kl {

void InstallRecords();

} // namespace kl
