#pragma once
// The users tree: the users flat, by the first letter of the last name, by
// workgroup or by user group, with filters for name, personnel number,
// state, letter, workgroup, user group, project assignment and an explicit
// key list. Every filter value is bound. Deleting refuses the logged-in
// user, the built-in administrator and the last active administrator; the
// deleted user's open stamp is cancelled, and times handed to another user
// take their project totals with them.

#include "trees/KLFuncsTree.h"

#include "rtl/Classes.h" // TStringList

namespace kl {

enum TdzKLTreeUsersOptionExt {
    kluoNoKLADMIN, kluoCheckboxes, klShowOnlyUserNotAssignedToProject, klUseFilterGUIDS, kluoMultiSelect
};
using TdzKLTreeUsersOptionsExt = unsigned; // bit (1 << TdzKLTreeUsersOptionExt) per member
enum TdzKLTreeUsersPopupmenuCommand { pmcuNew, pmcuEdit, pmcuDelete, pmcuPrint };
enum TdzKLTreeUsersFilterState { klfsuAll, klfsuActive, klfsuInactive };
enum TdzKLTreeUsersGroupBy { klgbuNone, klgbuAlphabet, klgbuWorkgroup, klgbuUsergroup };
enum TdzKLTreeUsersColumn {
    klusAdmin, klusActive, klusPersnr, klusUsername, klusFirstname, klusLastname, klusKostenstelle,
    klusLastLogin, klusSecurityLevel, klusHoursPerDay, klusPlannedHoursPerDay, klusDaysPerWeek, klusEmail
};
using TdzKLTreeUsersColumns = unsigned; // bit (1 << TdzKLTreeUsersColumn) per member
constexpr TdzKLTreeUsersColumns AllUsersColumns = 0x1FFF;

// The user picker dialog (Title, Text; true and the chosen key on OK),
// registered by the picker dialogs; tests install their own.
using TShowUserPickerFunc = std::function<bool(QWidget* Owner, const QString& Title, const QString& Text,
                                               QString& User_Nr)>;
extern TShowUserPickerFunc ShowUserPickerHook;

class TdzKLTreeUsers : public TdzKLCustomTree {
    Q_OBJECT
public:
    explicit TdzKLTreeUsers(QWidget* Parent = nullptr);
    ~TdzKLTreeUsers() override;

    TdzKLTreeUsersOptionsExt DisplayOptions() const { return FDisplayOptions; }
    void SetDisplayOptions(TdzKLTreeUsersOptionsExt Value);
    bool HasDisplayOption(TdzKLTreeUsersOptionExt O) const { return (FDisplayOptions & (1u << O)) != 0; }
    TdzKLTreeUsersColumns ColumnsAvailable() const { return FColumnsAvailable; }
    void SetColumnsAvailable(TdzKLTreeUsersColumns Value);

    QString FilterText;
    int FilterPersnr = 0;
    TdzKLTreeUsersFilterState FilterState = klfsuActive;
    int FilterAlphabet = 0;
    QString FilterWorkgroup_Nr, FilterUsergroup_Nr, FilterProject_Nr;
    const TStringList& FilterGUIDS() const { return FFilterGUIDS; }
    void SetFilterGUIDS(const TStringList& Value) { FFilterGUIDS.Assign(Value); }
    // An extra condition of the program's own (never outside text).
    QString FilterSQL;
    TDateTime FilterDateFrom = 0, FilterDateTill = 0;
    TdzKLTreeUsersGroupBy GroupBy = klgbuNone;

    QString SelectedUser_Nr() const;
    void SetSelectedUser_Nr(const QString& Value);
    TUserRec* SelectedData() const { return Rec(FocusedNode()); }
    int Count() const;
    int ActiveUserCount() const;
    int TotalUserCount() const { return FTotalUserCount; }

    bool Read(const QString& user_nr) override;
    virtual bool DeleteByNr(const QString& user_nr, bool ask);
    bool ExecuteActionNew(QString& guid_nr) override;
    bool ExecuteActionDelete(const QString& guid_nr) override;
    bool ExecuteActionEdit(const QString& guid_nr) override;
    bool ExecuteActionPrint(const QString& guid_nr) override;
    virtual QString ExecutePopupmenuCommand(int pmcmd, const QString& guid_nr);

    TUserRec* FindByNr(const QString& user_nr) const;
    void DeleteSelected(bool ask);
    int SelectedUsersCount() const;
    bool CheckEnabled(int pmcmd, const QString& guid_nr) const;
    bool ReadUserparams(const QString& settingsname = {}) override;
    bool WriteUserparams(const QString& settingsname = {}) override;

    void CreateHeader() override;
    void PopupmenuPopup() override;
    void PopupmenuItemClick(QAction* Sender) override;
    void DisplayStatus() override;
    bool DeleteByNrInDB(const QString& guid_nr) override;

    QString NodeKey(const QModelIndex& Index) const override;
    QVariant NodeText(const QModelIndex& Index, int Column) const override;
    QVariant NodeForeground(const QModelIndex& Index, int Column) const override;
    QVariant NodeFont(const QModelIndex& Index, int Column) const override;
    QVariant NodeBackground(const QModelIndex& Index, int Column) const override;
    bool NodeLess(const TdzKLTreeNodeItem* A, const TdzKLTreeNodeItem* B, int Column) const override;
    bool NodeFocusable(const QModelIndex& Index) const override;

    TUserRec* Rec(const QModelIndex& Index) const;
    void BuildSQL(QString& SQL, QVariantList& Params) const;

protected:
    void FocusChanged(const QModelIndex& Current) override;

private:
    // Why user_nr may not be deleted (empty: it may).
    QString DeleteRefusal(const QString& user_nr) const;
    // Hands the times and entries of From to To with their project totals.
    bool TransferTimes(const QString& From, const QString& To);

    TdzKLTreeUsersOptionsExt FDisplayOptions = 1u << kluoNoKLADMIN;
    TdzKLTreeUsersColumns FColumnsAvailable = AllUsersColumns;
    TStringList FFilterGUIDS;
    int FTotalUserCount = 0;
    bool FRead = false;
};

} // namespace kl
