#include "controls/dzRichEditFuncs.h"

#include "base/dzWindowFuncs.h"

#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>

namespace kl {

QString GetRichEditContent(QTextEdit* RichEdit)
{
    return RichEdit ? RichEdit->toHtml() : QString();
}

void SetRichEditContent(const QString& Text, QTextEdit* RichEdit, bool IntoSelection)
{
    if (Text.isEmpty() || !RichEdit)
        return;
    const bool Rtf = Text.trimmed().startsWith(QLatin1String("{\\rtf"));
    const QTextDocumentFragment Fragment = Rtf ? QTextDocumentFragment::fromPlainText(RtfToPlainText(Text))
                                               : QTextDocumentFragment::fromHtml(Text);
    if (IntoSelection) {
        QTextCursor C = RichEdit->textCursor();
        C.insertFragment(Fragment);
        RichEdit->setTextCursor(C);
    } else {
        RichEdit->clear();
        RichEdit->textCursor().insertFragment(Fragment);
    }
}

} // namespace kl
