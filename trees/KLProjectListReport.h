#pragma once
// The printed project list's script procedures, shared by the project tree's
// list and the project manager's list: zebra rows, the colours of late,
// exceeded and finished projects, the state texts, the hours and minutes of
// the time columns and the group's subtotal.
#include <QString>

namespace kl {

class TfrxReport;

// Minutes as "3 h 20 min", each part only when not 0 (0: empty).
QString ProjectListHoursMinutes(int Minutes);

// Registers GroupHeaderOnBeforePrint, MasterDataOnBeforePrint,
// MemoOnBeforePrint, dblbProjectnameOnBeforePrint, dblbStatusOnBeforePrint
// and memoZwischensummeOnBeforePrint on Report. The subtotal sums the row
// field SumField ("minutesneeded", or "minutesneededuser" for a list of
// users' minutes).
void RegisterProjectListHandlers(TfrxReport& Report, const QString& SumField);

} // namespace kl
