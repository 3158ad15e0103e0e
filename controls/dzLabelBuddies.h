#pragma once
// Labels whose text carries an accelerator ("&Kunde") need the control the
// accelerator moves to; without one the ampersand is shown as it stands.

#include <QString>

class QWidget;

namespace kl {

// True when Text holds an accelerator: an "&" not doubled and not at the end.
bool HasAccelerator(const QString& Text);
// Every label below Root with an accelerator and no buddy gets as buddy the
// control beside it in its layout (the next cell of its row, else the cell
// below, else the next item of its box); a label with no such control
// loses the accelerator and shows its plain text.
void AssignLabelBuddies(QWidget* Root);

} // namespace kl
