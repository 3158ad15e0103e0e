#pragma once
// Moving formatted content into and out of a rich edit. The stored form of
// a rich edit is RTF: this program writes the formats its tool bar makes
// (bold, italic, underline, text colour, font name and size, alignment,
// bullet and numbered lists, links) and reads them back. RTF from other
// writers reads as its plain text; text that is not RTF reads as HTML when
// it looks like HTML, else as plain text.

#include <QString>

class QTextDocument;
class QTextEdit;

namespace kl {

// The document as RTF of this program's writer.
QString DocumentToRtf(const QTextDocument& Document);
// Replaces Document's content by the RTF written by DocumentToRtf; false,
// with Document left as it was, for any other text.
bool RtfToDocument(const QString& Rtf, QTextDocument& Document);
// True for a text that starts as RTF does.
bool IsRtfText(const QString& Text);

// The editor's content as RTF; "" without an editor.
QString GetRichEditContent(QTextEdit* RichEdit);
// An empty Text leaves the editor unchanged; IntoSelection replaces only the selection.
void SetRichEditContent(const QString& Text, QTextEdit* RichEdit, bool IntoSelection);

} // namespace kl
