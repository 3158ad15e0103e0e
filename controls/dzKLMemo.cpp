/*
 * Holds what the memo adds to the shared phrase edit: storing a phrase, and plain-text files read
 * and written through a string list.
 */
#include "controls/dzKLMemo.h"

#include "core/KLDataset.h"
#include "core/KLFuncs.h"
#include "core/KLFuncsREST.h"

namespace kl {

TdzKLMemo::TdzKLMemo(QWidget* Parent) : TTextphraseEdit<QPlainTextEdit>(DataLayerTextphraseSource(), Parent)
{
    setObjectName(QStringLiteral("dzKLMemo"));
}

// In REST mode RESTInsertTextphrase stores the phrase, otherwise InsertTextphrase does; the group
// is the control's own.
QString TdzKLMemo::AddTextphrase(const QString& sTextphrase)
{
    const QString Text = sTextphrase.isEmpty() ? toPlainText() : sTextphrase;
    return RESTMode ? RESTInsertTextphrase(Text, TextphrasesGroupID()) : InsertTextphrase(Text, TextphrasesGroupID());
}

void TdzKLMemo::LoadFromFile(const QString& FileName)
{
    TStringList Lines;
    Lines.LoadFromFile(FileName);
    QStringList Text;
    for (int i = 0; i < Lines.Count(); ++i)
        Text << Lines[i];
    // Joining puts no line break after the last line.
    setPlainText(Text.join(QLatin1Char('\n')));
}

void TdzKLMemo::SaveToFile(const QString& FileName)
{
    TStringList Lines;
    Lines.SetText(toPlainText());
    Lines.SaveToFile(FileName);
}

} // namespace kl
