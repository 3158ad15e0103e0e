/*
 * Binds a plain-text editor to one field of a data source. Data set and row changes pull the
 * field's text into the editor through DataChange, while inserted phrases and loaded files are
 * written to the field. Loading, saving and showing all ask Field first, which yields null until
 * source, data set and field name are in place.
 */
#include "controls/dzKLDBMemo.h"

#include "controls/dzDataSource.h"

#include "core/KLFuncs.h"
#include "rtl/Classes.h"

namespace kl {

TdzKLDBMemo::TdzKLDBMemo(QWidget* Parent) : TTextphraseEdit<QPlainTextEdit>(DirectTextphraseSource(), Parent)
{
    setObjectName(QStringLiteral("dzKLDBMemo"));
    SetTextphrasesAutoCorrect(false);
}

void TdzKLDBMemo::SetDataSource(TDataSource* Value)
{
    // The old source is cut off first, else its row changes would go on refreshing the memo.
    if (FDataSource)
        QObject::disconnect(FDataSource, nullptr, this, nullptr);
    FDataSource = Value;
    if (Value) {
        QObject::connect(Value, &TDataSource::DataSetChanged, this, [this] { DataChange(); });
        QObject::connect(Value, &TDataSource::RowChanged, this, [this] { DataChange(); });
    }
    DataChange();
}

TField* TdzKLDBMemo::Field() const
{
    if (!FDataSource || !FDataSource->DataSet() || !FDataSource->Active() || DataField.isEmpty())
        return nullptr;
    return FDataSource->DataSet()->FindField(DataField);
}

void TdzKLDBMemo::DataChange()
{
    const TField* F = Field();
    const QString Text = F ? F->AsString() : QString();
    // Setting the text resets the cursor and the undo history, so a refresh with equal text leaves
    // the editor alone.
    if (toPlainText() != Text)
        setPlainText(Text);
}

bool TdzKLDBMemo::PhrasePartAllowed() const
{
    return FDataSource && FDataSource->DataSet();
}

bool TdzKLDBMemo::HandlesEditKeys() const
{
    return FDataSource && FDataSource->DataSet();
}

QString TdzKLDBMemo::AddTextphrase(const QString& sTextphrase)
{
    return InsertTextphrase(sTextphrase.isEmpty() ? toPlainText() : sTextphrase, TextphrasesGroupID());
}

void TdzKLDBMemo::InsertText(const QString& Txt)
{
    // Edit mode comes before the insertion: a refresh arriving after it would put the field's old
    // text back.
    if (FDataSource && FDataSource->DataSet() && FDataSource->Active() && !FDataSource->Editing())
        FDataSource->Edit();
    TTextphraseEdit<QPlainTextEdit>::InsertText(Txt);
    if (TField* F = Field())
        F->SetAsString(toPlainText());
}

void TdzKLDBMemo::LoadFromFile(const QString& FileName)
{
    TField* F = Field();
    if (!F)
        return;
    TStringList Lines;
    Lines.LoadFromFile(FileName);
    // A field was found, so FDataSource is set here and needs no check of its own.
    if (!FDataSource->Editing())
        FDataSource->Edit();
    F->Clear();
    F->SetAsString(Lines.Text());
    DataChange();
}

void TdzKLDBMemo::SaveToFile(const QString& FileName)
{
    const TField* F = Field();
    if (!F)
        return;
    TStringList Lines;
    Lines.SetText(F->AsString());
    Lines.SaveToFile(FileName);
}

} // namespace kl
