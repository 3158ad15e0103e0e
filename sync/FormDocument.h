#pragma once
// "Dokument": adds a document for a file. The user sets the title, the
// type (stored in the database or a link to the file), the call parameter,
// the security level and whether the document is offered in the time bar and
// shown for all sub-projects. OK checks what the administrator permits and,
// for a stored type, reads the file; nothing is written here: the caller
// writes the document together with its attachment.
#include "controls/FormKLBaseDialog.h"

#include "sync/KLFuncsDMS.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace kl {

class TFrmDocument : public TfrmKLBaseDialog {
public:
    explicit TFrmDocument(QWidget* Owner = nullptr);

    QLineEdit* edTitel = nullptr;
    QLineEdit* edFilename = nullptr;
    QComboBox* cbTyp = nullptr;
    QLineEdit* edDocumentNumber = nullptr;
    QCheckBox* chkbxProjectGlobal = nullptr;
    QCheckBox* chkbxShowInTimepanel = nullptr;
    QComboBox* cbSicherheitsstufe = nullptr;
    QWidget* paParameters = nullptr;
    QComboBox* cbParameter = nullptr;

    QString adocument_nr;   // empty until OK
    QString aproject_nr;
    QString aclient_nr;
    QString afolder_nr;
    // The document prepared by OK.
    TNewDocument Document;

    // Fills the controls for adding FileName.
    void PrepareAdd(const QString& FileName, TDocumentType DocumentType, bool LockType, const QString& Parameter,
                    int DocumentNumber);
    TDocumentType DocumentType() const;
    int SecurityLevel() const;
    void UpdateControls();
    // The checks and the reading of the file; false keeps the dialog open.
    bool btnOkClick();
};

// The modal add dialog for FileName. True on OK with Doc prepared (its key
// also in Document_nr); Project_nr and Client_nr are the attachment's
// (Client_nr the project's client when it was empty), also after a cancel.
bool ShowDocumentAdd(const QString& FileName, QString& Document_nr, QString& Project_nr, QString& Client_nr,
                     TDocumentType DocumentType, bool LockType, const QString& Parameter, const QString& Folder_nr,
                     TNewDocument& Doc);

} // namespace kl
