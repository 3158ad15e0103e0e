#pragma once
// The start-up routine of the libraries KLAdmin links besides admin/; defined
// by the program (programs/KLAdminModules.cpp), not by this library.

namespace kl {

void RegisterAdminModules();

} // namespace kl
