#pragma once
// "Kundennotiz": one note of a client with its subject, date and text.
// ShowNoteEdit loads the note or prepares a new one and shows the dialog
// modally; a new note exists only after Ok.

#include "controls/FormKLBaseDialog.h"

#include "rtl/DateUtils.h"

#include <memory>

class QCheckBox;
class QLineEdit;

namespace kl {

class TADODataSet;
class TDataSource;
class TdzKLDBMemo;
class TKLPickClient;
class TKLPickDate;
class TKLPickUser;

class TFrmNoteEdit : public TfrmKLBaseDialog {
public:
    explicit TFrmNoteEdit(QWidget* Owner = nullptr);
    ~TFrmNoteEdit() override;

    QWidget* paUser = nullptr;
    TKLPickUser* cbUser = nullptr;
    TKLPickClient* cbClient = nullptr;
    QLineEdit* dbedBetreff = nullptr;
    TKLPickDate* DBDateEditBis = nullptr;
    TdzKLDBMemo* DBMemo = nullptr;
    QCheckBox* chkbxAddTextphrase = nullptr;

    std::unique_ptr<TADODataSet> Query;
    TDataSource* Source = nullptr;

    // Opens the note Note_nr; false when there is none.
    bool LoadNote(const QString& Note_nr);
    // Appends the row of a new note (Date 0: now) and returns its key.
    QString PrepareNote(const QString& Client_nr, const QString& Text, TDateTime Date);

    void UpdateOkButton();
    // Writes and posts the row; false (the dialog stays open) when that failed.
    bool btnOkClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void EditRow();
    bool FShown = false;
    bool FNoEvents = false;
};

// Edits the note Note_nr, or creates one of Client_nr with Text and Date
// (0: now) when Note_nr is empty; Note_nr then holds the new key. True on Ok.
bool ShowNoteEdit(QString& Note_nr, const QString& Client_nr, const QString& Text, TDateTime Date);

// The start-up routine of the note and contact dialogs: the project
// manager's new note and the invoice editor's contact button open them.
void InstallNoteDialogs();

} // namespace kl
