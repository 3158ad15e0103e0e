#pragma once
// The dialog "Projektimport": projects from a delimited text file. File
// columns are mapped to five project fields, the rows may be filtered by one
// column; a row whose project number a live project has updates it, any
// other row becomes a new main project of the built-in client.

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace kl {

class TfrmImportProjectsCSV : public QDialog {
public:
    explicit TfrmImportProjectsCSV(QWidget* Parent = nullptr);
    ~TfrmImportProjectsCSV() override;

    QLineEdit* edFilename;
    QPushButton* btnFilename;
    QComboBox* cbTrennzeichen;
    QCheckBox* chkbxFieldnamesIncluded;
    QPushButton* btnOpen;
    QLabel* lbRecordcount;
    QTreeWidget* lvFields;
    QLineEdit* edField;
    QComboBox* cbFields;
    QLineEdit* edFilterText;
    QComboBox* cbFilterField;
    QPushButton* btnHelp;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    // The file's records, its column names and the first data record.
    QList<QStringList> sl;
    QStringList slFieldnames;
    QStringList slPreview;
    QChar Trennzeichen = u';';
    QString fname;
    int NewCount = 0;
    int ChangedCount = 0;

    void FormShow();
    void edFilenameExit();
    void lvFieldsChange();
    void cbFieldsChange();
    void edFilterTextButtonClick();
    void btnOkClick();
    int CountImportRows() const;
    // The value of target row Row's column in Line; empty when not mapped.
    QString GetMappedValue(int Row, const QStringList& Line) const;
    void UpdateImportButtons();
    // The mapped column of each target row (-1: none).
    int Mapping(int Row) const;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void StoreSettings();
    void ShowMapping(int Row);
    bool Passes(const QStringList& Line) const;
    int FirstDataLine() const;
    bool FShown = false;
    int FFilterIndex = -1;
};

// Shows the dialog modally; true when it closed with OK.
bool ShowProjectImport(QWidget* Owner);

} // namespace kl
