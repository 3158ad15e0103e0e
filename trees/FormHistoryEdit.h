#pragma once
// "Historie": one activity entry (a row of history) with its date and time,
// project, user and text. ShowHistoryEdit loads the entry or prepares a new
// one, shows the dialog modally and tells the open lists about a saved entry.
// Another user's entry is edited only with the right for other users'
// entries or as administrator.

#include "controls/FormKLBaseDialog.h"

#include "base/KLIncludes.h"
#include "rtl/DateUtils.h"

#include <memory>

class QCheckBox;
class QLabel;

namespace kl {

class TADODataSet;
class TDataSource;
class TdzDateTimeEdit;
class TdzKLDBMemo;
class TKLPickDate;
class TKLPickProject;
class TKLPickUser;

class TFrmHistoryEdit : public TfrmKLBaseDialog {
public:
    explicit TFrmHistoryEdit(QWidget* Owner = nullptr);
    ~TFrmHistoryEdit() override;

    TKLPickDate* DBDateEdit = nullptr;
    TdzDateTimeEdit* edTime = nullptr;
    QCheckBox* chkbxNoTime = nullptr;
    TKLPickProject* cbProject = nullptr;
    QWidget* paUser = nullptr;
    QLabel* lbUser = nullptr;
    TKLPickUser* cbUser = nullptr;
    QCheckBox* chkbxAddTextphrase = nullptr;
    TdzKLDBMemo* DBMemo = nullptr;

    std::unique_ptr<TADODataSet> Query;
    TDataSource* Source = nullptr;
    TKLAutoCommentPos AutoCommentPos = acpNone;

    // Opens the row of History_nr; false when there is none.
    bool LoadEntry(const QString& History_nr);
    // Appends the row of a new entry (ItemDate 0: now).
    bool PrepareEntry(const QString& Project_nr, const QString& Times_nr, const QString& Text, TDateTime ItemDate);
    // The key of the row.
    QString History_Nr() const;
    // The user may change this entry (an own entry, or the right for other
    // users' entries, or an administrator).
    bool MayEdit() const;

    void UpdateOkState();
    // Writes and posts the row; false (the dialog stays open) when that failed.
    bool btnOkClick();
    void btnCancelClick();
    void chkbxNoTimeClick();

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    TDateTime RowItemdate() const;
    bool FShown = false;
};

// The dialog for History_nr (empty: a new entry of Project_nr, belonging to
// Times_nr, with Text and ItemDate, 0 meaning now). Text is the saved text
// afterwards, empty when cancelled. True on "&Ok". Nothing is shown while the
// history module is off (false, Text unchanged).
bool ShowHistoryEdit(QWidget* Owner, const QString& History_nr, const QString& Project_nr,
                     TKLAutoCommentPos AutoCommentPos, bool ProjectSelectable, const QString& Times_nr, QString& Text,
                     TDateTime ItemDate);

// Fills the engine's ShowHistoryEditHook with the dialog.
void InstallHistoryEdit();

} // namespace kl
