/*
 * Adds to the shared phrase edit what the rich control needs: storing phrases, files and links.
 * Loading and saving go through plain text, so formatting is not written to the file.
 */
#include "controls/dzKLRichEdit.h"

#include "base/dzShell.h"
#include "core/KLFuncs.h"
#include "rtl/Classes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>

namespace kl {

TdzKLRichEdit::TdzKLRichEdit(QWidget* Parent) : TTextphraseEdit<QTextEdit>(DataLayerTextphraseSource(), Parent)
{
    setObjectName(QStringLiteral("dzKLRichEdit"));
}

QString TdzKLRichEdit::AddTextphrase(const QString& sTextphrase)
{
    return InsertTextphrase(sTextphrase.isEmpty() ? toPlainText() : sTextphrase, TextphrasesGroupID());
}

void TdzKLRichEdit::LoadFromFile(const QString& FileName)
{
    TStringList Lines;
    Lines.LoadFromFile(FileName);
    QStringList Text;
    for (int i = 0; i < Lines.Count(); ++i)
        Text << Lines[i];
    setPlainText(Text.join(QLatin1Char('\n')));
}

void TdzKLRichEdit::SaveToFile(const QString& FileName)
{
    TStringList Lines;
    Lines.SetText(toPlainText());
    Lines.SaveToFile(FileName);
}

// The clipboard may hold data without text, or none at all, hence both tests.
bool TdzKLRichEdit::PasteEnabled() const
{
    const QMimeData* Data = QGuiApplication::clipboard()->mimeData();
    return !isReadOnly() && Data && Data->hasText();
}

QString TdzKLRichEdit::LinkAt(const QPoint& Pos) const
{
    return anchorAt(Pos);
}

void TdzKLRichEdit::mouseReleaseEvent(QMouseEvent* Event)
{
    // Read before the base class handles the release, so that the link is the one clicked,
    // whatever that handling changes.
    const QString Link = Event->button() == Qt::LeftButton ? anchorAt(Event->position().toPoint()) : QString();
    TTextphraseEdit<QTextEdit>::mouseReleaseEvent(Event);
    if (Link.isEmpty())
        return;
    // QTextEdit opens no links itself; a handler set here takes the place of the desktop.
    if (OnURLClick)
        OnURLClick(this, Link);
    else
        ShellOpen(Link);
}

} // namespace kl
