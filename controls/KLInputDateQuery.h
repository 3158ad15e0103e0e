#pragma once
// The one-date question: a small modal dialog in the layout of the one-line
// input, with the program's date edit in place of the text edit.

#include "rtl/DateUtils.h"

#include <QString>

class QWidget;

namespace kl {

// Shows the dialog with Date preset. On OK Date receives the chosen date
// (whole days) and the result is true; on cancel Date stays unchanged.
bool InputDateQuery(QWidget* Owner, const QString& Caption, const QString& Prompt, TDateTime& Date);

} // namespace kl
