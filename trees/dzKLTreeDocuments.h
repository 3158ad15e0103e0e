#pragma once
// The documents filed for a client or a project: one folder node per
// document folder, the folder's documents as its children. A document is
// listed once per live project link; cancelled documents and links never.
//
// Every filter value and key is bound; the text filter matches %, _ and !
// as typed. Links are looked at on disk while reading: a link whose target
// is gone stays listed, grey, without size and date.
//
// A document dragged from another documents tree onto a folder moves the
// document that was dragged (the source tree's focused document). Dropped
// files become link documents through the document store; a dropped desktop
// entry (".desktop", this system's shell link) stands for its target, and
// its arguments go along as the stored parameter, which is never run.

#include "trees/KLFuncsTree.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QStringList>

class QImage;

namespace kl {

class TScanner;

enum TdzKLTreeDocumentsFilterFileType { kldsAll, kldsDatabase, kldsDatabaseReadOnly, kldsLink, kldsTemplate };

enum TdzKLTreeDocumentsColumn {
    kldTitle, kldDocumenttype, kldDocumentstate, kldSecuritylevel, kldFiledate, kldFilesize, kldFilename,
    kldClientname, kldProjectname, kldDocumentNumber
};
using TdzKLTreeDocumentsColumns = unsigned; // bit (1 << column) per member
// kldTitle .. kldFilename.
constexpr TdzKLTreeDocumentsColumns DefaultDocumentsColumns = 127;

enum TdzKLTreeDocumentsPopupmenuCommand {
    pmcdOpen, pmcdOpenWith, pmcdOpenEdit, pmcdFindOnDisk, pmcdSendByEmail, pmcdSendToSafe, pmcdSaveAs,
    pmcdCheckOut, pmcdCheckIn, pmcdFileProperties, pmcdDelete, pmcdEdit, pmcdNew, pmcdNewFromScanner,
    pmcdPrint, pmcdNewOpenPopupmenu, pmcdFolderCreate, pmcdFolderDelete, pmcdFolderRename
};

// Header column indexes (creation order).
enum TdzKLTreeDocumentsHeaderColumn {
    vtcTitle, vtcDocumentNumber, vtcDocumenttype, vtcDocumentstate, vtcSecuritylevel, vtcFiledate, vtcFilesize,
    vtcFilename, vtcClientname
};

class TdzKLTreeDocuments : public TdzKLCustomTree {
    Q_OBJECT
public:
    explicit TdzKLTreeDocuments(QWidget* Parent = nullptr);
    ~TdzKLTreeDocuments() override;

    // ---- properties
    TdzKLTreeDocumentsColumns ColumnsAvailable() const { return fColumnsAvailable; }
    void SetColumnsAvailable(TdzKLTreeDocumentsColumns Value);
    QString MasterClient_Nr() const { return fMasterClient_Nr; }
    void SetMasterClient_Nr(const QString& Value);
    QString MasterProject_Nr() const { return fMasterProject_Nr; }
    void SetMasterProject_Nr(const QString& Value);

    QString FilterText;
    TDateTime FilterDateFrom = 0, FilterDateTill = 0; // 0: open
    TdzKLTreeDocumentsFilterFileType FilterFiletype = kldsAll;
    QString FilterDocumentnumber;

    // The number of document nodes.
    int Count() const;
    TDocumentRec* SelectedData() const;
    QString SelectedDocument_Nr() const;
    void SetSelectedDocument_Nr(const QString& Value);
    int SelectedDocumentsCount() const;

    // ---- reading
    bool Read(const QString& Document_nr) override;
    // The statement for the masters and filters with its bound values.
    QString BuildSQL(const QString& document_nr, QVariantList& Params) const;
    QString GetSQLSortOrder() const;
    TDocumentRec* FindByNr(const QString& Document_nr) const;
    bool ReadUserparams(const QString& settingsname = {}) override;
    bool WriteUserparams(const QString& settingsname = {}) override;

    // ---- deleting
    bool DeleteByNr(const QString& Document_nr, bool ask);
    bool DeleteSelected(bool ask);
    virtual bool DeleteDocumentInDB(const QString& document_nr);
    bool DeleteByNrInDB(const QString& guid_nr) override { return DeleteDocumentInDB(guid_nr); }

    // Whether a command may run now.
    virtual bool CheckEnabled(int pmcmd, const QString& guid_nr) const;

    // ---- commands (dzKLTreeDocumentsCommands.cpp)
    // Runs a command on guid_nr (the focused document when empty) and
    // answers the key, for pmcdNew the new document's.
    virtual QString ExecutePopupmenuCommand(int pmcmd, const QString& guid_nr);
    bool ExecuteActionNew(QString& guid_nr) override;
    bool ExecuteActionDelete(const QString& guid_nr) override;
    bool ExecuteActionEdit(const QString& guid_nr) override;
    bool ExecuteActionPrint(const QString& guid_nr) override;
    // The printed document list by folder; both arguments are not used (the
    // print dialog offers the preview). False when cancelled or never read.
    bool Print(const QString& guid_nr, bool Preview) override;
    void PopupmenuPopup() override;
    void PopupmenuItemClick(QAction* Sender) override;
    void ToolbuttonClick(QAction* Sender) override;
    void ToolbuttonDropdownPopup(QMenu* Sender) override;
    void CreateToolbar() override;
    void DisplayStatus() override;

    // ---- drag and drop
    // Source is a documents tree and the drop would land on Target: only a
    // folder node takes it; everything else is accepted.
    bool AcceptsDrop(QObject* Source, const QModelIndex& Target) const;
    // Moves Source's focused document into the folder of Target (a folder
    // node); reads again on success.
    bool DropDocument(const TdzKLTreeDocuments* Source, const QModelIndex& Target);
    // Files the dropped files as documents of the masters, one document
    // dialog each; reads again at the last added one. The number added.
    int DropFiles(const QStringList& Files);

    // ---- nodes
    TDocumentRec* Rec(const QModelIndex& Index) const;
    QString NodeKey(const QModelIndex& Index) const override;
    QVariant NodeText(const QModelIndex& Index, int Column) const override;
    QVariant NodeHint(const QModelIndex& Index, int Column) const override;
    QVariant NodeForeground(const QModelIndex& Index, int Column) const override;
    bool NodeLess(const TdzKLTreeNodeItem* A, const TdzKLTreeNodeItem* B, int Column) const override;
    // Column 0's image: for a folder the index in the documents' image list,
    // for a document the file-type icon index (GetSystemIconIndex).
    int NodeImageIndex(const QModelIndex& Index) const;

    void CreateHeader() override;
    void HeaderPopupColumnChange(int Column, bool Visible) override;

protected:
    void FocusChanged(const QModelIndex& Current) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void startDrag(Qt::DropActions Actions) override;

private:
    std::vector<QPersistentModelIndex> SelectedDocumentNodes() const;
    void AddRow(class TDataSet* Row, QPersistentModelIndex& Folder, QString& FolderKey);

    TdzKLTreeDocumentsColumns fColumnsAvailable = DefaultDocumentsColumns;
    QString fMasterClient_Nr, fMasterProject_Nr;

public:
    // ---- scanning (dzKLTreeDocumentsScan.cpp)
    // Lets the user choose a scanner and starts scanning in the background;
    // true when a scan was started. The pages arrive through TwainAcquire.
    bool ScanImageToDB();
    // Files one scanned page as a stored TIFF document of the masters and
    // reads the list again at it.
    void TwainAcquire(const QImage& Bitmap);
    // The scanner: none until the first scan, then until the tree goes.
    TScanner* Scanner() const;

private:
    // Owned by the tree's form; stopped and freed with the tree.
    struct TScannerHolder {
        QPointer<TScanner> Scanner;
        TScannerHolder() = default;
        TScannerHolder(const TScannerHolder&) = delete;
        TScannerHolder& operator=(const TScannerHolder&) = delete;
        ~TScannerHolder();
    };
    TScannerHolder fScanner;
};

// Shows the file selected in the desktop's file manager; without one that
// answers, the folder holding it opens.
void ShowInFileManager(const QString& FileName);

} // namespace kl
