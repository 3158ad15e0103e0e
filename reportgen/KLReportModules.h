#pragma once
// The start-up routine of the libraries KLReport links besides reportgen/;
// defined by the program (programs/KLReportModules.cpp), not by this library.

namespace kl {

void RegisterReportModules();

} // namespace kl
