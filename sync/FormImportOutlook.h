#pragma once
// Clients from the Outlook contact folder. There is no Outlook on this
// system: the import says so and ends.

class QWidget;

namespace kl {

// Always false: "Outlook ist nicht installiert.", nothing is written.
bool ShowImportOutlook(QWidget* Owner);

} // namespace kl
