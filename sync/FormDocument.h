#pragma once
// "Dokument": adds a document for a file or edits the properties of one.
// The user sets the title, the type (stored in the database or a link to
// the file), keywords, description, folder, the call parameter, the
// security level, whether the document is offered in the time bar and shown
// for all sub-projects, and the client and project it is attached to. OK
// checks what the administrator permits and, for a stored type, reads the
// file. Adding writes nothing here: the caller writes the document together
// with its attachment. Editing writes the row's properties.
#include "controls/FormKLBaseDialog.h"

#include "sync/KLFuncsDMS.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace kl {

class TdzKLSQLComboBox;
class TdzMRUComboBox;
class TKLPickClient;
class TKLPickProject;

class TFrmDocument : public TfrmKLBaseDialog {
public:
    explicit TFrmDocument(QWidget* Owner = nullptr);
    ~TFrmDocument() override;

    QLineEdit* edTitel = nullptr;
    QLineEdit* edFilename = nullptr;
    QToolButton* btnFilename = nullptr;
    QComboBox* cbTyp = nullptr;
    QLineEdit* edDocumentNumber = nullptr;
    QPlainTextEdit* memBeschreibung = nullptr;
    QCheckBox* chkbxProjectGlobal = nullptr;
    QCheckBox* chkbxShowInTimepanel = nullptr;
    QComboBox* cbSicherheitsstufe = nullptr;
    TdzMRUComboBox* cbKeywords = nullptr;
    QWidget* paParameters = nullptr;
    TdzMRUComboBox* cbParameter = nullptr;
    TdzKLSQLComboBox* cbDocumentFolder = nullptr;
    QToolButton* btnAddFolder = nullptr;
    QToolButton* btnDeleteFolder = nullptr;
    QGroupBox* gbZuordnung = nullptr;
    QWidget* paClient = nullptr;
    TKLPickClient* cbClient = nullptr;
    QWidget* paProject = nullptr;
    TKLPickProject* cbProject = nullptr;
    QPushButton* btnOpen = nullptr;

    QString adocument_nr;   // empty while adding, until OK
    QString aproject_nr;
    QString aclient_nr;
    // Editing an existing row (the keys set, nothing added).
    bool Editing = false;
    // The document prepared by OK while adding.
    TNewDocument Document;

    // Fills the controls for adding FileName.
    void PrepareAdd(const QString& FileName, TDocumentType DocumentType, bool LockType, const QString& Parameter,
                    const QString& Folder_nr, int DocumentNumber);
    // Fills the controls from the row of adocument_nr; false when there is none.
    bool PrepareEdit();
    TDocumentType DocumentType() const;
    int SecurityLevel() const;
    QString Folder_nr() const;
    void SetFolder_nr(const QString& Folder_nr);
    void UpdateControls();
    // The checks and the reading of the file (adding) or the update of the
    // row (editing); false keeps the dialog open.
    bool btnOkClick();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void FormShowOnce();
    void btnOpenClick();
    void btnAddFolderClick();
    void btnDeleteFolderClick();
    void btnFilenameClick();
    void ClientChanged();
    bool CheckAddedFile();
    bool WriteEdit();
    void CloseLists();
    void RememberTexts();
    bool FShown = false;
    bool FLoading = false;
    bool FListsOpen = false;
};

// The modal add dialog for FileName. True on OK with Doc prepared (its key
// also in Document_nr); Project_nr and Client_nr are the attachment's
// (Client_nr the project's client when it was empty), also after a cancel.
bool ShowDocumentAdd(const QString& FileName, QString& Document_nr, QString& Project_nr, QString& Client_nr,
                     TDocumentType DocumentType, bool LockType, const QString& Parameter, const QString& Folder_nr,
                     TNewDocument& Doc);

// The modal edit dialog of a document; true when OK stored the changes.
bool ShowDocumentEdit(const QString& Document_nr, const QString& Project_nr, const QString& Client_nr);
namespace FormDocument {
// The same for the document behind an attachment; false without one. (The
// engine's hook of this name calls it.)
bool ShowDocumentEditByLink(const QString& DocumentProject_nr);
} // namespace FormDocument

} // namespace kl
