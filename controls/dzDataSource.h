#pragma once
// The link between a dataset and the data-aware controls (the data grid, the
// data-aware memo): the dataset's state and current row, the rows' texts for
// display, editing through the link, and notices when any of it changes.
//
// Opening, closing and posting are noticed through the dataset's hooks
// (AfterOpen, BeforeClose, AfterPost, chained to hooks set before); whoever
// changes the dataset in other ways calls DataChanged.
//
// Moving the row posts a pending edit first. When the post fails, its error
// is shown through the dialog layer ("Datenbankfehler"), the row does not
// change and the edit stays, so no typed value is lost.

#include "ado/DB.h"

#include <QObject>
#include <QStringList>

#include <vector>

namespace kl {

class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* Parent = nullptr);
    ~TDataSource() override;

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* Value);

    bool Active() const { return FDataSet && FDataSet->Active(); }
    TDataSetState State() const { return FDataSet ? FDataSet->State() : dsInactive; }
    bool Editing() const { return State() == dsEdit || State() == dsInsert; }

    // Rows as the controls show them: the dataset's rows, and while a row is
    // being inserted that row at its place.
    int RowCount() const;
    // 0-based; -1 without rows.
    int CurrentRow() const;
    // The row where a record is being inserted, -1 when none is.
    int InsertRow() const { return State() == dsInsert ? FInsertRow : -1; }
    // The shown text of a field in a row (the edit buffer for the row being
    // edited or inserted).
    QString RowText(int Row, int FieldIndex) const;

    // Moves to Row (0-based), posting a pending edit first; false (nothing
    // moved) when the post failed.
    bool SetCurrentRow(int Row);
    // Moves by Distance rows; the number of rows really moved (0 when a
    // pending edit could not be posted).
    int MoveBy(int Distance);

    void Edit();
    void Append();
    void Insert();
    // False when it failed; the error has been shown and the edit stays.
    bool Post();
    void Cancel();
    // Puts the current row into edit state when needed and sets the field.
    bool SetFieldText(int FieldIndex, const QString& Text);

    // Tells the controls that the dataset changed behind the link's back.
    void DataChanged();

    void DisableControls()
    {
        ++FDisableCount;
        ++FDisableCalls;
    }
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }
    // How often DisableControls was called (for the controls' own checks).
    int DisableCalls() const { return FDisableCalls; }

signals:
    // Rows or fields changed: open, close, post of an insert, DataChanged.
    void DataSetChanged();
    // Browse, edit or insert.
    void StateChanged();
    // The current row changed.
    void RowChanged(int Row);
    // A value of the current row changed.
    void RecordChanged(int Row);

private:
    void Reread();
    void RereadRow(int Row);
    void Hook();
    void Unhook();
    void NoteState();
    bool ShowPostError(const QString& Message);

    TDataSet* FDataSet = nullptr;
    std::vector<QStringList> FRows;
    int FInsertRow = -1;
    int FDisableCount = 0;
    int FDisableCalls = 0;
    TDataSetState FLastState = dsInactive;
    std::function<void(TDataSet*)> FPrevAfterOpen, FPrevBeforeClose, FPrevAfterPost;
    bool FHooked = false;
};

} // namespace kl
