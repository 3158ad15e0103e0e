#pragma once
// The document store: a file kept in the database as one zlib stream
// ("Datensafe") or recorded as a link to its path, attached to a project or
// a client. Adding goes through the document dialog; the document row and
// its attachment are written together, so that no document is left without
// an attachment. Documents are opened for viewing or editing, saved as
// copies, mailed and removed from a project here.
//
// Nothing stored is run: a document the desktop would start as a program is
// refused, and the stored call parameter is shown but never passed on.
// Copies for viewing and mailing go into a folder of this program's own
// (mode 0700); the working copy of a checked-out document lives in the data
// folder as long as the check-out is held, and every save of it is written
// back while the program runs.
#include "base/KLIncludes.h"   // TDocumentType

#include <QByteArray>
#include <QString>

class QWidget;

namespace kl {

// The folder every document is filed in unless another is chosen.
extern const QString CentralDocumentFolder;

// The largest file the store takes, whatever DMSMaxSize says: one value of
// that size (compressed it can grow by a few bytes) fits into a column of
// every supported database, and the file is held in memory once.
constexpr qint64 MaxStoredDocumentSize = 900LL * 1024 * 1024;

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
    QString Keywords;
    QString Parameter;
    QString Comment;
    QString Folder_nr;
    int SecurityLevel = 0;
    bool ShowInTimepanel = true;
    bool ProjectGlobal = false;
};

// The types whose file is kept in the database.
bool IsStoredDocumentType(TDocumentType Type);

// The text of the size refusal: Limit the largest size, Size the file's.
QString DocumentSizeRefusal(qint64 Limit, qint64 Size);
// The largest file that may be stored now: DMSMaxSize when set, never
// above MaxStoredDocumentSize.
qint64 StoredDocumentSizeLimit();

// Reads FileName once and fills Doc's content (a zlib stream at level 1 of
// exactly the bytes read), size, date and bare name. False with Error set
// when the file cannot be read or is larger than MaxStoredDocumentSize
// (checked before anything is read, and again on what was read).
bool ReadDocumentFile(const QString& FileName, TNewDocument& Doc, QString& Error);

// max(documentnumber)+1, at least 1.
int NextDocumentNumber();

// Writes the documents row of Doc and its documentprojects row in one
// transaction. Client_nr empty: the project's client, else the placeholder
// client. False (nothing written, the error shown) when a statement failed
// or the database server would refuse the content's size.
bool InsertDocumentWithLink(const TNewDocument& Doc, const QString& Project_nr, QString& Client_nr);

// Adds a document through the dialog ("Dokument hinzufügen") and attaches it
// to Project_nr and Client_nr. Without FileName the user picks a file first.
// False when the user cancelled or nothing could be written; on true
// Document_nr is the new key and Client_nr the attachment's client.
bool AddDocumentToProject(QString FileName, QString& Document_nr, QString& Project_nr, QString& Client_nr,
                          TDocumentType DocumentType, bool LockType, const QString& Parameter, QWidget* Owner);

// Stores FileName as a read-only stored document without dialog (invoices
// file their PDF this way) and attaches it; Document_nr is the new key.
bool StoreFileAsDocument(const QString& FileName, const QString& Title, const QString& Client_nr,
                         const QString& Project_nr, const QString& Folder_nr, QString& Document_nr);

// The engine declares hooks of the same names (timing/KLEngineHooks.h),
// which InstallDocumentStore fills with these.
namespace KLFuncsDMS {

// Cancels one attachment (after the question when Ask); the document itself
// is cancelled only when no other live attachment remains. False when the
// attachment was not live or the user said No.
bool RemoveDocumentFromProject(const QString& DocumentProject_nr, bool Ask);

// Opens a document: for viewing (a read-only copy of a stored one), with a
// program the user chooses (OpenWith), or for editing (Edit: a stored,
// editable document the logged-in user has checked out, asked for when it
// is not). True when the desktop took it.
bool OpenDocument(const QString& Document_nr, bool Edit, bool OpenWith);

// Hands the documents (keys separated by ";") to the desktop's mail program
// as attachments; false when none of them gave a file.
bool SendDocumentsByEmail(const QString& Document_nrs);

} // namespace KLFuncsDMS

// False (with a message) when the logged-in user's security level is below
// the document's.
bool MayReadDocument(int SecurityLevel);

// Saves a copy of the document: into FileName, or into a fresh folder of the
// program's own when FileName is empty; with AskForName the user chooses the
// target first. SavedFileName is the file written (a link's or a text's own
// path, nothing copied), empty when nothing was saved.
bool SaveDocumentToFile(const QString& Document_nr, const QString& FileName, bool AskForName,
                        QString& SavedFileName, QWidget* Owner);

// The working copy of a checked-out document: the folder and file it has in
// the program's data folder (whether it exists or not).
QString DocumentWorkingCopy(const QString& Document_nr, const QString& StoredFileName);
// Writes the working copy back when it differs from what the database holds
// (content, date or size); true when there was nothing to do or it was
// written. Only for the holder of the check-out.
bool WriteBackWorkingCopy(const QString& Document_nr);
// Ends the watch of a document's working copy and removes the copy.
void RemoveWorkingCopy(const QString& Document_nr);

// Fills the engine's document hooks with the routines above and the dialog.
void InstallDocumentStore();

} // namespace kl
