#pragma once
// The document store: a file kept in the database as one zlib stream
// ("Datensafe") or recorded as a link to its path, attached to a project or
// a client. Adding goes through the document dialog; the document row and
// its attachment are written together, so that no document is left without
// an attachment.
#include "base/KLIncludes.h"   // TDocumentType

#include <QByteArray>
#include <QString>

class QWidget;

namespace kl {

// The folder every document is filed in unless another is chosen.
extern const QString CentralDocumentFolder;

// A document as the dialog prepared it, not yet written.
struct TNewDocument {
    QString Document_nr;
    int DocumentNumber = 0;                // 0: none
    TDocumentType Type = TDocumentType::dtLink;
    QString FileName;                      // stored types: the bare name; else the full path
    QByteArray Content;                    // stored types: the compressed file
    TDateTime FileDate = 0;                // stored types
    qint64 FileSize = -1;                  // stored types: bytes of the file
    QString Title;
    QString Parameter;
    QString Folder_nr;
    int SecurityLevel = 0;
    bool ShowInTimepanel = true;
    bool ProjectGlobal = false;
};

// The types whose file is kept in the database.
bool IsStoredDocumentType(TDocumentType Type);

// Reads FileName once and fills Doc's content (a zlib stream at level 1 of
// exactly the bytes read), size, date and bare name. False with Error set
// when the file cannot be read.
bool ReadDocumentFile(const QString& FileName, TNewDocument& Doc, QString& Error);

// max(documentnumber)+1, at least 1.
int NextDocumentNumber();

// Writes the documents row of Doc and its documentprojects row in one
// transaction. Client_nr empty: the project's client, else the placeholder
// client. False (nothing written, the error shown) when a statement failed.
bool InsertDocumentWithLink(const TNewDocument& Doc, const QString& Project_nr, QString& Client_nr);

// Adds a document through the dialog ("Dokument hinzufügen") and attaches it
// to Project_nr and Client_nr. Without FileName the user picks a file first.
// False when the user cancelled or nothing could be written; on true
// Document_nr is the new key and Client_nr the attachment's client.
bool AddDocumentToProject(QString FileName, QString& Document_nr, QString& Project_nr, QString& Client_nr,
                          TDocumentType DocumentType, bool LockType, const QString& Parameter, QWidget* Owner);

// Fills the engine's AddDocumentToProjectHook with AddDocumentToProject.
void InstallDocumentStore();

} // namespace kl
