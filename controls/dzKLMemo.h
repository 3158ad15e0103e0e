#pragma once
// The memo with text phrases: comments, descriptions, e-mail texts.

#include "controls/dzKLTextphraseEdit.h"

#include <QPlainTextEdit>

namespace kl {

class TdzKLMemo : public TTextphraseEdit<QPlainTextEdit> {
public:
    explicit TdzKLMemo(QWidget* Parent = nullptr);

    // Stores the text (the whole text when empty) as a new phrase of the
    // control's group; the new textphrase_nr.
    QString AddTextphrase(const QString& sTextphrase = QString());
    void LoadFromFile(const QString& FileName);
    void SaveToFile(const QString& FileName);

protected:
    bool ActiveNeedsConnection() const override { return true; }
};

} // namespace kl
