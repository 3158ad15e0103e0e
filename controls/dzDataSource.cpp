/*
 * Keeps a text copy of the dataset's records in FRows so that controls can draw rows without
 * moving the dataset's cursor. Hook wraps three dataset events, and their handlers refresh the
 * copy and emit the signals. Edits and moves go straight to the dataset, and moving or starting an
 * insert must first get past Post. FInsertRow holds the place of a record being inserted, which
 * the copy does not contain yet. The dataset is not owned and must outlive the link or be detached
 * with SetDataSet(nullptr).
 */
#include "controls/dzDataSource.h"

#include "base/dzDialogHook.h"
#include "rtl/SysUtils.h"

#include <algorithm>

namespace kl {

TDataSource::TDataSource(QObject* Parent) : QObject(Parent)
{
}

TDataSource::~TDataSource()
{
    Unhook();
}

void TDataSource::SetDataSet(TDataSet* Value)
{
    if (Value == FDataSet)
        return;
    // Must run before FDataSet is replaced, because the saved hooks are put back through that
    // pointer.
    Unhook();
    FDataSet = Value;
    Hook();
    Reread();
    FLastState = State();
    emit DataSetChanged();
    emit StateChanged();
}

void TDataSource::Hook()
{
    if (!FDataSet)
        return;
    FPrevAfterOpen = FDataSet->AfterOpen;
    FPrevBeforeClose = FDataSet->BeforeClose;
    FPrevAfterPost = FDataSet->AfterPost;
    FDataSet->AfterOpen = [this](TDataSet* D) {
        if (FPrevAfterOpen)
            FPrevAfterOpen(D);
        // Runs after the earlier hook, so changes that hook made to the records are in the copy.
        DataChanged();
    };
    FDataSet->BeforeClose = [this](TDataSet* D) {
        if (FPrevBeforeClose)
            FPrevBeforeClose(D);
        FRows.clear();
        FInsertRow = -1;
        // Set by hand because the event comes before the close, when the dataset need not report
        // itself inactive yet.
        FLastState = dsInactive;
        emit DataSetChanged();
        emit StateChanged();
    };
    FDataSet->AfterPost = [this](TDataSet* D) {
        if (FPrevAfterPost)
            FPrevAfterPost(D);
        // Noted before FInsertRow is reset, since that index is the sign that the post was an
        // insert.
        const bool Inserted = FInsertRow >= 0;
        FInsertRow = -1;
        // A plain edit refreshes one row. An insert or a changed record count shifts rows, so
        // everything is read again.
        if (Inserted || int(FRows.size()) != FDataSet->RecordCount()) {
            Reread();
            emit DataSetChanged();
        } else {
            RereadRow(CurrentRow());
            emit RecordChanged(CurrentRow());
        }
        NoteState();
    };
    FHooked = true;
}

void TDataSource::Unhook()
{
    if (!FDataSet || !FHooked)
        return;
    FDataSet->AfterOpen = FPrevAfterOpen;
    FDataSet->BeforeClose = FPrevBeforeClose;
    FDataSet->AfterPost = FPrevAfterPost;
    FHooked = false;
}

// Emits only on a real change, so overlapping paths such as Post and its AfterPost handler can
// both call it without a double notice.
void TDataSource::NoteState()
{
    const TDataSetState S = State();
    if (S != FLastState) {
        FLastState = S;
        emit StateChanged();
    }
}

// ------------------------------------------------------------ rows

void TDataSource::Reread()
{
    if (Editing())
        return;   // read again after the post
    FRows.clear();
    if (!Active())
        return;
    // Reading the records moves the cursor, so the 1-based position is kept and restored
    // afterwards.
    const int Kept = FDataSet->RecNo();
    const int N = FDataSet->RecordCount();
    FRows.reserve(size_t(N));
    for (int r = 1; r <= N; ++r) {
        FDataSet->SetRecNo(r);
        QStringList Texts;
        for (int f = 0; f < FDataSet->FieldCount(); ++f)
            Texts << FDataSet->Fields(f)->AsString();
        FRows.push_back(Texts);
    }
    if (Kept > 0)
        FDataSet->SetRecNo(Kept);
}

void TDataSource::RereadRow(int Row)
{
    // Fields gives the values of the current record only, so no other row can be refreshed here.
    if (!Active() || Row < 0 || Row >= int(FRows.size()) || Row != CurrentRow())
        return;
    QStringList Texts;
    for (int f = 0; f < FDataSet->FieldCount(); ++f)
        Texts << FDataSet->Fields(f)->AsString();
    FRows[size_t(Row)] = Texts;
}

int TDataSource::RowCount() const
{
    if (!Active())
        return 0;
    return FDataSet->RecordCount() + (State() == dsInsert ? 1 : 0);
}

int TDataSource::CurrentRow() const
{
    if (!Active())
        return -1;
    if (State() == dsInsert)
        return FInsertRow;
    return FDataSet->RecNo() - 1;
}

QString TDataSource::RowText(int Row, int FieldIndex) const
{
    if (!Active() || FieldIndex < 0 || FieldIndex >= FDataSet->FieldCount())
        return {};
    if (Editing() && Row == CurrentRow())
        return FDataSet->Fields(FieldIndex)->AsString();
    int R = Row;
    // Rows below the inserted one sit one place earlier in the copy. With FInsertRow 2, shown row
    // 3 comes from FRows[2], while row 2 itself was answered above from the edit buffer.
    if (State() == dsInsert && Row > FInsertRow)
        --R;
    if (R < 0 || R >= int(FRows.size()))
        return {};
    const QStringList& Texts = FRows[size_t(R)];
    return FieldIndex < Texts.size() ? Texts[FieldIndex] : QString();
}

// ------------------------------------------------------------ moving and editing

bool TDataSource::ShowPostError(const QString& Message)
{
    ShowErrorDialog(Message, QStringLiteral("Datenbankfehler"));
    return false;
}

bool TDataSource::Post()
{
    // No pending edit counts as success, which lets the moving and inserting methods use Post as
    // their gate.
    if (!Editing())
        return true;
    try {
        FDataSet->Post();
    } catch (const EAbort&) {
        // A BeforePost that discarded the row (cancelling the edit) aborts
        // without a message; the cursor may move on then.
        if (!Editing()) {
            FInsertRow = -1;
            emit DataSetChanged();
        }
        NoteState();
        return !Editing();
    } catch (const Exception& E) {
        NoteState();
        return ShowPostError(E.Message());
    }
    NoteState();
    return true;
}

void TDataSource::Cancel()
{
    if (!Editing())
        return;
    // Read before cancelling, because afterwards the state no longer tells an insert from an edit.
    const bool Inserted = State() == dsInsert;
    FDataSet->Cancel();
    FInsertRow = -1;
    if (Inserted)
        emit DataSetChanged();
    else
        emit RecordChanged(CurrentRow());
    NoteState();
}

void TDataSource::Edit()
{
    if (!Active() || Editing() || FDataSet->IsEmpty())
        return;
    FDataSet->Edit();
    NoteState();
}

void TDataSource::Append()
{
    if (!Active() || !Post())
        return;
    // Set before the dataset enters dsInsert, as CurrentRow relies on it from then on. With 5
    // records the new row is 5 and RowCount becomes 6.
    FInsertRow = FDataSet->RecordCount();
    FDataSet->Append();
    emit DataSetChanged();
    NoteState();
    emit RowChanged(CurrentRow());
}

void TDataSource::Insert()
{
    if (!Active() || !Post())
        return;
    // The new row takes the current record's place: RecNo 3 gives row 2, and the old record is
    // shown below it.
    FInsertRow = FDataSet->IsEmpty() ? 0 : FDataSet->RecNo() - 1;
    FDataSet->Insert();
    emit DataSetChanged();
    NoteState();
    emit RowChanged(CurrentRow());
}

bool TDataSource::SetFieldText(int FieldIndex, const QString& Text)
{
    if (!Active() || FieldIndex < 0 || FieldIndex >= FDataSet->FieldCount())
        return false;
    Edit();
    // Edit does nothing on an empty dataset, so this returns false without a message.
    if (!Editing())
        return false;
    try {
        FDataSet->Fields(FieldIndex)->SetAsString(Text);
    } catch (const Exception& E) {
        ShowErrorDialog(E.Message(), QStringLiteral("Fehler"));
        return false;
    }
    emit RecordChanged(CurrentRow());
    return true;
}

bool TDataSource::SetCurrentRow(int Row)
{
    if (!Active())
        return false;
    if (Row == CurrentRow())
        return true;
    if (!Post())
        return false;
    // Counted after Post, which may have added a record.
    const int N = FDataSet->RecordCount();
    if (N == 0)
        return true;
    const int Target = std::clamp(Row, 0, N - 1);
    if (Target != FDataSet->RecNo() - 1) {
        FDataSet->SetRecNo(Target + 1);
        emit RowChanged(Target);
    }
    return true;
}

int TDataSource::MoveBy(int Distance)
{
    if (!Active() || Distance == 0)
        return 0;
    if (!Post())
        return 0;
    const int N = FDataSet->RecordCount();
    if (N == 0)
        return 0;
    const int From = FDataSet->RecNo() - 1;
    // From row 2 of 5, a Distance of 10 stops at row 4 and the method returns 2.
    const int Target = std::clamp(From + Distance, 0, N - 1);
    if (Target != From) {
        FDataSet->SetRecNo(Target + 1);
        emit RowChanged(Target);
    }
    return Target - From;
}

void TDataSource::DataChanged()
{
    // During an insert the index must survive, because CurrentRow and RowText still need it.
    if (!Editing())
        FInsertRow = -1;
    Reread();
    emit DataSetChanged();
    NoteState();
    emit RowChanged(CurrentRow());
}

void TDataSource::EnableControls()
{
    // Calls nest, and only the one that brings the count to zero refreshes; surplus calls are
    // ignored. Signals are still emitted while disabled, so controls have to ask ControlsDisabled
    // themselves.
    if (FDisableCount > 0 && --FDisableCount == 0)
        DataChanged();
}

} // namespace kl
