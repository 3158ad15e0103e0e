#pragma once
// Qt's file dialog writes the sizes and dates of its list in the system's
// locale, whatever the interface language: on a machine set to C or English
// the list says "3 Dec 2025" beside German buttons. The programs' file
// dialogs write them in the interface language, as every other text of the
// dialog, and give the size, type and date columns the width they need.

class QFileDialog;

namespace kl {

// Sets the dialog's list up so (once; a second call changes nothing).
void ListInInterfaceLanguage(QFileDialog& Dialog);

// Does it for every file dialog the program shows, also those of Qt's
// static choosers.
void ListFileDialogsInInterfaceLanguage();

} // namespace kl
