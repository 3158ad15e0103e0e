#pragma once
// Moving formatted content into and out of a rich edit. The formatted form
// of this program's rich edits is their HTML; an old RTF text is taken as
// its plain text.

#include <QString>

class QTextEdit;

namespace kl {

// "" without an editor.
QString GetRichEditContent(QTextEdit* RichEdit);
// An empty Text leaves the editor unchanged; IntoSelection replaces only the selection.
void SetRichEditContent(const QString& Text, QTextEdit* RichEdit, bool IntoSelection);

} // namespace kl
