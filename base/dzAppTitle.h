#pragma once
// The title windows and messages give the program (the one set, else the
// program's name). Not Qt's display name: Qt would append that to every
// window title ("Kelvo - Wegweiser — Kelvo").

#include <QString>

namespace kl {

QString ApplicationTitle();
void SetApplicationTitle(const QString& Title);

} // namespace kl
