#pragma once
// Printing prepared pages through Qt's printer (a device or, with an output
// file name, a file).
#include <QString>

class QPrinter;

namespace kl {

class TfrxPreparedPages;

// Prints all pages, or FromPage..ToPage (1-based, 0 = to the end), Copies times.
// False with ErrorText when the printer cannot be started.
bool frxPrintPages(const TfrxPreparedPages& Pages, QPrinter& Printer, QString& ErrorText, int FromPage = 1,
                   int ToPage = 0, int Copies = 1);

}  // namespace kl
