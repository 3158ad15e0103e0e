#pragma once
// The notes of one client: date, creator, subject and text of every live
// note, newest first, filtered by subject, text and a date range. From it
// the user writes, edits, deletes and prints notes. Every filter value and
// key reaches the database as a bound value.

#include "trees/KLFuncsTree.h"

#include "rtl/DateUtils.h"

namespace kl {

enum TdzKLTreeNotesOptionExt { kloeNoOption };
using TdzKLTreeNotesOptionsExt = unsigned;  // bit (1 << TdzKLTreeNotesOptionExt) per member
enum TdzKLTreeNotesColumn { klncDate, klncCreator, klncSubject, klncText };
using TdzKLTreeNotesColumns = unsigned;     // bit (1 << TdzKLTreeNotesColumn) per member
enum TdzKLTreeNotesPopupmenuCommand { pmcnNew, pmcnEdit, pmcnDelete, pmcnPrint };

class TdzKLTreeNotes : public TdzKLCustomTree {
public:
    explicit TdzKLTreeNotes(QWidget* Parent = nullptr);
    ~TdzKLTreeNotes() override;

    TdzKLTreeNotesOptionsExt OptionsExt = 0;  // stored, without effect
    TdzKLTreeNotesColumns ColumnsAvailable() const { return FColumnsAvailable; }
    void SetColumnsAvailable(TdzKLTreeNotesColumns Value);

    QString FilterSubject;
    QString FilterText;
    TDateTime FilterDateFrom = 0;  // 0: open
    TDateTime FilterDateTill = 0;  // 0: open; else the whole day counts
    QString MasterClient_Nr() const { return FMasterClient_Nr; }
    void SetMasterClient_Nr(const QString& Value);
    QString SelectedNote_Nr() const;
    void SetSelectedNote_Nr(const QString& Value);
    QString SelectedListNote_Nr() const;
    TNoteRec* SelectedData() const { return Rec(FocusedNode()); }
    int Count() const;

    // The statement of the current filters and master, its values bound.
    QString BuildSQL(QVariantList& Params) const;
    // The values bound to SQL_data.
    const QVariantList& SQLParams() const { return FParams; }

    bool Read(const QString& note_nr) override;
    void ExecutePopupmenuCommand(int pmcmd, const QString& guid_nr);
    bool CheckEnabled(int pmcmd, const QString& guid_nr) const;
    TNoteRec* FindByNr(const QString& note_nr) const;
    bool DeleteByNr(const QString& note_nr, bool ask);
    bool DeleteSelected(bool ask);
    bool DeleteByNrInDB(const QString& guid_nr) override;
    virtual bool DeleteNoteByNrInDB(const QString& note_nr);

    bool ExecuteActionDelete(const QString& guid_nr) override;
    bool ExecuteActionEdit(const QString& guid_nr) override;
    bool ExecuteActionNew(QString& guid_nr) override;
    bool ExecuteActionPrint(const QString& guid_nr) override;
    bool Print(const QString& guid_nr, bool Preview) override;
    bool ReadUserparams(const QString& settingsname) override;
    bool WriteUserparams(const QString& settingsname) override;

    void CreateHeader() override;
    void CreateToolbar() override;
    void PopupmenuPopup() override;
    void PopupmenuItemClick(QAction* Sender) override;
    void ToolbuttonClick(QAction* Sender) override;
    void ToolbuttonDropdownPopup(QMenu* Sender) override;
    void DisplayStatus() override;

    TNoteRec* Rec(const QModelIndex& Index) const;
    QString NodeKey(const QModelIndex& Index) const override;
    QVariant NodeText(const QModelIndex& Index, int Column) const override;
    QVariant NodeHint(const QModelIndex& Index, int Column) const override;
    bool NodeLess(const TdzKLTreeNodeItem* A, const TdzKLTreeNodeItem* B, int Column) const override;

protected:
    void FocusChanged(const QModelIndex& Current) override;

private:
    QString FMasterClient_Nr;
    TdzKLTreeNotesColumns FColumnsAvailable = 0xF;
    QVariantList FParams;
};

} // namespace kl
