#pragma once
// The data-aware memo with text phrases: note, history and e-mail-text
// records bound to a data source. Automatic insertion starts off; its
// database access goes to the connection directly.

#include "controls/dzKLTextphraseEdit.h"

#include <QPlainTextEdit>

namespace kl {

class TDataSource;
class TField;

class TdzKLDBMemo : public TTextphraseEdit<QPlainTextEdit> {
public:
    explicit TdzKLDBMemo(QWidget* Parent = nullptr);

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* Value);
    QString DataField;

    QString AddTextphrase(const QString& sTextphrase = QString());
    void InsertText(const QString& Txt) override;
    void LoadFromFile(const QString& FileName);
    void SaveToFile(const QString& FileName);

    // Shows the bound field of the current row.
    void DataChange();

protected:
    bool PhrasePartAllowed() const override;
    bool SwitchWhileInactive() const override { return true; }
    bool MenuOnlyWithText() const override { return false; }
    bool HandlesEditKeys() const override;

private:
    TField* Field() const;
    QPointer<TDataSource> FDataSource;
};

} // namespace kl
