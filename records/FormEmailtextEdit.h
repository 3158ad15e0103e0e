#pragma once
// "E-Mailtext bearbeiten": the text of one of a project's three notification
// mails (progress, state change, quick report), kept in its column of
// projects. "%TEXT%" in it stands for the generated part of the message.
#include "controls/FormKLBaseDialog.h"

#include <QStringList>

#include <memory>

class QLabel;

namespace kl {

class TADODataSet;
class TDataSource;
class TdzKLDBMemo;

class TFrmEmailtextEdit : public TfrmKLBaseDialog {
public:
    explicit TFrmEmailtextEdit(QWidget* Owner = nullptr);
    ~TFrmEmailtextEdit() override;

    std::unique_ptr<TADODataSet> adsProjects;
    TDataSource* DataSource = nullptr;
    TdzKLDBMemo* DBMemo = nullptr;

    // Opens the column FieldName of the project's row; false when there is
    // no such row or the column is not one of the three texts.
    bool Open(const QString& Project_nr, const QString& FieldName);
    // Writes the text into the row; false (the dialog stays open) when that failed.
    bool btnOkClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* Event) override;
};

// The three columns of projects that hold the notification texts.
const QStringList& EmailtextColumns();

// Edits the text FieldName (one of EmailtextColumns) of the project; true
// when it was saved with Ok.
bool ShowEmailtextEdit(const QString& Project_nr, const QString& FieldName);

// Fills the project properties dialog's hook.
void InstallEmailtextEdit();

} // namespace kl
