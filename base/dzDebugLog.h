#pragma once
// The optional debug log: while DebugMode is on, WriteLogEntry appends one
// line per call to <program>.log. The program start switches DebugMode on
// when the command line holds the switch "debug"; nothing else changes it.

#include <QString>

namespace kl {

extern bool DebugMode;

// The log file: the folder of the registry setting "Configuration" /
// "Logfilepath" (default: the program's folder; the local application-data
// folder when that one is write-protected), the program's file name without
// extension, for Period 1, 2, 3 a blank and the date as "yyyy-mm-dd",
// "yyyy-mm" or "yyyy", and ".log".
QString GetLogFileName(int Period);

// Appends "<short date> <long time> <user name>: <Text>" in Windows-1252 to
// GetLogFileName(0) while DebugMode is on. Never raises, never shows
// anything.
void WriteLogEntry(const QString& Text);

} // namespace kl
