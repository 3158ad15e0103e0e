// The documents tree's commands: the pop-up menu, the tool bar and its
// drop-down menu, the four actions a window may replace, and the printed
// document list by folder. The work on the documents is the document
// store's (timing/KLEngineHooks) and the folder routines' (core/KLFuncs);
// here is decided when each is offered, what it gets and whether the list
// is read again.
#include "trees/dzKLTreeDocuments.h"

#include "timing/KLEngineHooks.h"

#include "base/dzDateTime.h"
#include "base/KLMenuItemExtended.h"
#include "base/dzShell.h"
#include "base/dzWindowFuncs.h"
#include "controls/FormKLIcons.h"
#include "controls/FormReportOptions.h"
#include "controls/KLFuncsFR.h"
#include "controls/KLFuncsWindows.h"
#include "controls/dzDialogsExt.h"
#include "core/KLDataset.h"
#include "core/KLFuncs.h"
#include "core/KLFuncsREST.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"

#include "rtl/SysUtils.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <memory>

namespace kl {

namespace {

// HasRight is asked for these keys before an entry or button is shown. A missing right hides the
// entry, while CheckEnabled decides whether a shown one is grey.
const char* const DocCommandsRightRead = "{A9629BF8-3AEA-477A-A5A3-9D155CEA5080}";
const char* const DocCommandsRightNew = "{79DD45DE-D874-42AB-A79B-6DBAC60FBFCA}";
const char* const DocCommandsRightEdit = "{D40E1CB3-EF39-447C-AC39-C57903E91F0C}";
const char* const DocCommandsRightDelete = "{E616F2CA-8141-45A1-A831-E1F1A3368A8F}";
const char* const DocCommandsRightFolderNew = "{E049C6BA-4688-419F-842E-6D0B0D7EF5BD}";
const char* const DocCommandsRightFolderEdit = "{8D519971-A853-4EB6-8305-40AE0BD5D594}";
const char* const DocCommandsRightFolderDelete = "{65797719-8B27-440C-9DFC-4FDE7D1AFF3B}";

bool DocCommandsRight(const char* A) { return HasRight(QLatin1String(A)); }

// Pairs BeginWait with EndWait on every way out of a block, so the early return in Print when the
// query gives no data ends the wait as well.
struct DocCommandsWait {
    DocCommandsWait() { BeginWait(); }
    ~DocCommandsWait() { EndWait(); }
};

// Two empty keys do not count as the same: "{ab}" matches "{AB}", but "" does not match "". A
// document without a recorded holder is therefore not taken for the current user's.
bool SameKey(const QString& A, const QString& B) { return !A.isEmpty() && A.compare(B, Qt::CaseInsensitive) == 0; }

} // namespace

// Shows the file selected in the file manager (org.freedesktop.FileManager1
// ShowItems over D-Bus); without a file manager that answers, the folder
// holding it opens on the desktop.
void ShowInFileManager(const QString& FileName)
{
    const QFileInfo Info(FileName);
    // The bus call wants a URI, so a relative name is made absolute first and characters such as
    // blanks or umlauts are percent-encoded.
    const QString Uri = QUrl::fromLocalFile(Info.absoluteFilePath()).toString(QUrl::FullyEncoded);
    QProcess P;
    // The arguments go to the process as a list, without a shell in between, so the file name
    // needs no quoting. --print-reply makes dbus-send wait for the answer, and that is what lets
    // its exit code tell whether a file manager responded.
    P.start(QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--type=method_call"),
             QStringLiteral("--dest=org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
             QStringLiteral("org.freedesktop.FileManager1.ShowItems"), QStringLiteral("array:string:") + Uri,
             QStringLiteral("string:")});
    // These waits block the caller: up to 3 seconds for the start, 5 for the answer and 1 after a
    // kill. If dbus-send cannot be started, the folder is opened at once.
    if (P.waitForStarted(3000)) {
        if (P.waitForFinished(5000) && P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0)
            return;
        if (P.state() != QProcess::NotRunning) {
            P.kill();
            P.waitForFinished(1000);
        }
    }
    // absolutePath is the folder without the file name. Passing the file itself would open the
    // document in its application.
    QDesktopServices::openUrl(QUrl::fromLocalFile(Info.absolutePath()));
}

// ------------------------------------------------------------ running commands

QString TdzKLTreeDocuments::ExecutePopupmenuCommand(int pmcmd, const QString& guid_nr)
{
    // Key serves the delete, edit and new actions, the read at the end and the callback. The other
    // document commands work on the focused record F or on the selection, whatever guid_nr was
    // passed.
    QString Key = guid_nr.isEmpty() ? SelectedDocument_Nr() : guid_nr;
    // A copy: a command may read the list again.
    const TDocumentRec* FocusedRec = SelectedData();
    const TDocumentRec F = FocusedRec ? *FocusedRec : TDocumentRec{};
    // Doc is false on a folder node, Node is true on a folder and on a document. Without a focused
    // row both are false and F is an empty record, so the cases below test them before using F.
    const bool Doc = FocusedRec && F.Nodetype == ntdDocument;
    const bool Node = FocusedRec != nullptr;
    // Collects whether the list must be read again, so that the read happens once, after the
    // switch. The delete, edit and new actions do their own reading and leave it false.
    bool Reread = false;
    switch (pmcmd) {
    case pmcdOpen:
    case pmcdOpenWith:
    case pmcdOpenEdit:
        if (Doc)
            Reread = OpenDocument(F.document_nr, pmcmd == pmcdOpenEdit, pmcmd == pmcdOpenWith);
        break;
    case pmcdFindOnDisk:
        if (Doc && !F.filename.isEmpty())
            ShowInFileManager(F.filename);
        break;
    case pmcdSendByEmail: {
        QStringList Keys;
        // Works on all selected documents, not just the focused one. Their keys go out in one
        // call, joined by semicolons as in "A;B"; with only folders selected nothing is sent.
        for (const QPersistentModelIndex& N : SelectedDocumentNodes())
            Keys << NodeKey(N);
        if (!Keys.isEmpty())
            SendDocumentsByEmail(Keys.join(QLatin1Char(';')));
        break;
    }
    case pmcdSendToSafe:
        // Only a link document can be moved into the database. The question comes before anything
        // is changed, so a No leaves the document as it was.
        if (!Doc || F.documenttype != TDocumentType::dtLink)
            break;
        if (!AskYesNoOwner(window(), QStringLiteral("Wollen Sie die gewählte Datei wirklich in den Datensafe schicken?"),
                           QString(), QString(), 0, QString()))
            break;
        {
            // The request carries the existing document, project and client numbers but asks for
            // the database type, and locks that type for the dialog.
            TAddDocumentRequest R;
            R.FileName = F.filename;
            R.Document_nr = F.document_nr;
            R.Project_nr = F.project_nr;
            R.Client_nr = F.client_Nr;
            R.DocumentType = TDocumentType::dtDatabase;
            R.TypeLocked = true;
            // The order matters: the old project link is removed only after the stored document
            // was added. If adding fails or is cancelled, the link stays and the document is not
            // lost from the list.
            if (AddDocumentToProject(R))
                Reread = RemoveDocumentFromProject(F.documentproject_nr, false);
        }
        break;
    case pmcdSaveAs:
        if (Doc)
            SaveDocumentToFile(F.document_nr, QString());
        break;
    case pmcdCheckOut:
        if (Doc)
            Reread = CheckOutDocument(F.document_nr);
        break;
    case pmcdCheckIn:
        if (Doc)
            Reread = CheckInDocument(F.document_nr);
        break;
    case pmcdFileProperties:
        if (Doc && F.documenttype == TDocumentType::dtLink)
            ShowFileProperties(F.filename);
        break;
    case pmcdDelete: ExecuteActionDelete(Key); break;
    case pmcdEdit: ExecuteActionEdit(Key); break;
    // Key is passed by reference and comes back as the new document's number, which is then the
    // answer of this method. It comes back empty when the user cancels, and unchanged when the
    // command is not allowed.
    case pmcdNew: ExecuteActionNew(Key); break;
    case pmcdNewFromScanner: Reread = ScanImageToDB(); break;
    case pmcdPrint: Print(QString(), true); break;
    case pmcdNewOpenPopupmenu:
        // Opens the menu at the button's lower left corner, the point (0, height) mapped to the
        // screen. Without the button or its menu nothing happens.
        if (TToolButton* B = FindToolbarButton(FToolbar, pmcdNewOpenPopupmenu); B && B->menu())
            B->menu()->popup(B->mapToGlobal(QPoint(0, B->height())));
        break;
    case pmcdFolderCreate: {
        // A new folder is listed once a document is filed in it.
        QString Folder;
        if (CheckEnabled(pmcdFolderCreate, QString()))
            NewDocumentFolder(Folder);
        break;
    }
    case pmcdFolderDelete:
        // The central folder stays whoever asks.
        if (Node && CheckEnabled(pmcdFolderDelete, QString()))
            Reread = DeleteDocumentFolder(F.documentfolder_nr);
        break;
    case pmcdFolderRename:
        // Node only asks for a focused row; whether that row permits the command is left to
        // CheckEnabled. The test is repeated here because the command can also arrive by a direct
        // call, without the menu having been built.
        if (Node && CheckEnabled(pmcdFolderRename, QString())) {
            // A copy of the present name goes in as the starting value, since the routine takes a
            // variable it can change.
            QString Name = F.documentfoldername;
            Reread = RenameDocumentFolder(F.documentfolder_nr, Name);
        }
        break;
    default:
        break;
    }
    // Reading replaces the tree's records, so from here on only Key and the copy F may be used,
    // not FocusedRec.
    if (Reread)
        Read(Key);
    // Runs for every command, including ones that were refused, cancelled or unknown. A listener
    // cannot conclude from the call that something changed.
    if (OnAfterExecuteCommand)
        OnAfterExecuteCommand(this, pmcmd, Key);
    return Key;
}

// Lets the window's own handler create the document if one is set, and otherwise opens the add
// dialog for the current masters. In both cases the list is read again at the new document when
// Reread is true.
bool TdzKLTreeDocuments::ExecuteActionNew(QString& guid_nr)
{
    if (!CheckEnabled(pmcdNew, QString()))
        return false;
    // Cleared only after the check: a refused call leaves the caller's key alone, while a
    // cancelled one returns it empty.
    guid_nr.clear();
    bool Reread = false;
    if (OnActionNewClicked) {
        OnActionNewClicked(this, guid_nr, Reread);
    } else {
        // The dialog starts with the link type but leaves it open to change, unlike the move into
        // the database above, which locks the type.
        TAddDocumentRequest R;
        R.Project_nr = fMasterProject_Nr;
        R.Client_nr = fMasterClient_Nr;
        R.DocumentType = TDocumentType::dtLink;
        R.TypeLocked = false;
        R.Owner = window();
        Reread = AddDocumentToProject(R);
        // The number is taken over only on success, so a cancelled dialog does not hand a
        // half-filled request's number to the caller.
        if (Reread)
            guid_nr = R.Document_nr;
    }
    if (Reread)
        Read(guid_nr);
    return Reread;
}

// A handler set by the window takes precedence. RunActionHandler gives an empty optional when the
// built-in deletion has to do the work, and otherwise a value that is passed straight on.
bool TdzKLTreeDocuments::ExecuteActionDelete(const QString& guid_nr)
{
    if (!CheckEnabled(pmcdDelete, QString()))
        return false;
    const QString Key = guid_nr.isEmpty() ? SelectedDocument_Nr() : guid_nr;
    if (const std::optional<bool> Reread = RunActionHandler(OnActionDeleteClicked, Key))
        return *Reread;
    // The built-in way deletes the selected documents, after asking. Key does not reach it; it is
    // meant for the handler.
    DeleteSelected(true);
    return false;
}

// Follows the same pattern as the delete action: check, then handler, then the built-in dialog for
// the focused document.
bool TdzKLTreeDocuments::ExecuteActionEdit(const QString& guid_nr)
{
    if (!CheckEnabled(pmcdEdit, QString()))
        return false;
    const QString Key = guid_nr.isEmpty() ? SelectedDocument_Nr() : guid_nr;
    if (const std::optional<bool> Reread = RunActionHandler(OnActionEditClicked, Key))
        return *Reread;
    const TDocumentRec* F = SelectedData();
    // The dialog is opened by the project link number, not the document number, because one
    // document can be listed under several projects. F points into the tree and must not be used
    // after the Read below.
    const bool Reread = F && ShowDocumentEditByLink(F->documentproject_nr);
    if (Reread)
        Read(Key);
    return Reread;
}

// Has no CheckEnabled test of its own. Without a handler the whole list is printed, as Print does
// not use the key.
bool TdzKLTreeDocuments::ExecuteActionPrint(const QString& guid_nr)
{
    const QString Key = guid_nr.isEmpty() ? SelectedDocument_Nr() : guid_nr;
    if (const std::optional<bool> Reread = RunActionHandler(OnActionPrintClicked, Key))
        return *Reread;
    Print(Key, true);
    return false;
}

// ------------------------------------------------------------ menus

void TdzKLTreeDocuments::PopupmenuPopup()
{
    if (!FPopupMenu)
        return;
    // The base class prepares the menu first; the entries below are appended to what it leaves.
    TdzKLCustomTree::PopupmenuPopup();
    QMenu* M = FPopupMenu;
    // Enabled greys an entry, Visible hides it. The command number is stored with the action, and
    // PopupmenuItemClick reads it back from there, so one click routine serves all entries.
    auto Item = [&](const char* Caption, int Command, int Image, bool Enabled, bool Visible = true) {
        return AddTreeMenuItem(M, nullptr, QString::fromUtf8(Caption), [this](QAction* A) { PopupmenuItemClick(A); },
                               Command, Image, Enabled, Visible, false, 0, false);
    };
    auto Separator = [&] { AddTreeMenuSeparator(M, nullptr); };
    // Also true when no document is selected. Entries that act on the focused record alone use it
    // to go grey as soon as two documents are selected.
    const bool Single = SelectedDocumentsCount() < 2;
    const TDocumentRec* F = SelectedData();
    const bool Doc = F && F->Nodetype == ntdDocument;
    const bool Link = Doc && F->documenttype == TDocumentType::dtLink;
    // Looks at the disk each time the menu opens, but for links only. For a stored document it is
    // false, so "Öffnen mit ..." is grey there and the file attributes entry is missing.
    const bool Exists = Link && !F->filename.isEmpty() && QFileInfo::exists(F->filename);
    const bool HasDoc = !SelectedDocument_Nr().isEmpty();
    if (F && F->Nodetype == ntdDocumentFolder) {
        Item("Neues Ablageverzeichnis anlegen", pmcdFolderCreate, 78, CheckEnabled(pmcdFolderCreate, QString()),
             DocCommandsRight(DocCommandsRightFolderNew) && !FReadOnly);
        Item("Ablageverzeichnis löschen", pmcdFolderDelete, 79, CheckEnabled(pmcdFolderDelete, QString()),
             DocCommandsRight(DocCommandsRightFolderDelete) && !FReadOnly);
        Item("Ablageverzeichnis umbenennen", pmcdFolderRename, 80, CheckEnabled(pmcdFolderRename, QString()),
             DocCommandsRight(DocCommandsRightFolderEdit) && !FReadOnly);
    }
    if (Doc) {
        const TDocumentType Type = F->documenttype;
        const bool Stored = Type == TDocumentType::dtDatabase;
        // Bold type and the default action mark this as the main command of a document. Item
        // returns the action for this purpose.
        QAction* Open = Item("Öffnen", pmcdOpen, -1, HasDoc && Single);
        QFont Bold = Open->font();
        Bold.setBold(true);
        Open->setFont(Bold);
        M->setDefaultAction(Open);
        Item("Öffnen mit ...", pmcdOpenWith, -1, Exists && Single);
        if (Stored && DocCommandsRight(DocCommandsRightEdit))
            Item("Öffnen zur Bearbeitung", pmcdOpenEdit, -1, !FReadOnly && Single && HasDoc, !FReadOnly);
        Separator();
        if (Link)
            Item("Datei auf Festplatte finden", pmcdFindOnDisk, 9, Exists && Single);
        // Stays enabled with several documents selected, because the command gathers the whole
        // selection rather than the focused record.
        if (Stored || Link || Type == TDocumentType::dtDatabaseReadOnly)
            Item("Per E-Mail versenden", pmcdSendByEmail, 8, true);
        if (Link)
            Item("Datei in Datensafe schicken", pmcdSendToSafe, 10, Exists && Single, DocCommandsRight(DocCommandsRightEdit) && !FReadOnly);
        Item("Speichern unter ...", pmcdSaveAs, 13, Single, !Link);
        if (Stored && DocCommandsRight(DocCommandsRightEdit)) {
            Separator();
            // At most one of the two entries is enabled. A free document can be checked out; one
            // held by the current user can be checked in; one held by somebody else leaves both
            // grey.
            const bool Out = F->documentstate == dsCheckedOut;
            Item("Auschecken (Sperren)", pmcdCheckOut, -1, !FReadOnly && Single && !Out, !FReadOnly);
            Item("Einchecken (Entsperren)", pmcdCheckIn, -1,
                 !FReadOnly && Out && Single && SameKey(F->CheckedOutBy_Nr, CurrentUserNr), !FReadOnly);
        }
        Separator();
        if (Exists)
            Item("Dateiattribute", pmcdFileProperties, -1, Single);
    }
    // The menu of a read-only tree ends here, without the entries that follow.
    if (FReadOnly)
        return;
    if (DocCommandsRight(DocCommandsRightNew)) {
        Separator();
        Item("Neues Dokument", pmcdNew, 0, CheckEnabled(pmcdNew, QString()));
        Item("Dokument einscannen", pmcdNewFromScanner, 6, CheckEnabled(pmcdNewFromScanner, QString()));
    }
    if (DocCommandsRight(DocCommandsRightDelete) && Doc) {
        // Opens the group for the delete and edit entries only if the entries for new documents
        // have not already done so, which avoids two separators in a row.
        if (!DocCommandsRight(DocCommandsRightNew))
            Separator();
        Item("&Löschen", pmcdDelete, 1, CheckEnabled(pmcdDelete, QString()));
    }
    if (DocCommandsRight(DocCommandsRightEdit) && Doc)
        Item("&Bearbeiten", pmcdEdit, 2, CheckEnabled(pmcdEdit, QString()));
    // Keeps a separator from standing at the top: with no focused row and no right to add
    // documents the menu may still be empty here.
    if (!M->actions().isEmpty())
        Separator();
    Item("Liste &drucken", pmcdPrint, 3, CheckEnabled(pmcdPrint, QString()), !HasOption(klOpActionDisabledPrint));
}

void TdzKLTreeDocuments::PopupmenuItemClick(QAction* Sender) { ExecutePopupmenuCommand(TreeTag(Sender), QString()); }

void TdzKLTreeDocuments::ToolbuttonClick(QAction* Sender) { ExecutePopupmenuCommand(TreeTag(Sender), QString()); }

void TdzKLTreeDocuments::ToolbuttonDropdownPopup(QMenu* Sender)
{
    TdzKLCustomTree::ToolbuttonDropdownPopup(Sender);
    // The same routine is called for the drop-down menus of this tree's bar, so the tag is checked
    // first and only the menu of the new button gets the entries. In a read-only tree they are
    // left out.
    const auto* Menu = dynamic_cast<TToolButtonMenu*>(Sender);
    if (!Menu || Menu->Tag != pmcdNewOpenPopupmenu || FReadOnly)
        return;
    auto Click = [this](QAction* A) { PopupmenuItemClick(A); };
    AddTreeMenuItem(Sender, nullptr, QStringLiteral("Neues Dokument"), Click, pmcdNew, 0, CheckEnabled(pmcdNew, QString()),
                    true, false, 0, false);
    AddTreeMenuItem(Sender, nullptr, QStringLiteral("Dokument einscannen"), Click, pmcdNewFromScanner, 6,
                    CheckEnabled(pmcdNewFromScanner, QString()), true, false, 0, false);
}

// ------------------------------------------------------------ tool bar

void TdzKLTreeDocuments::CreateToolbar()
{
    if (!FToolbar)
        return;
    TdzKLCustomTree::CreateToolbar();
    // Made once; a second call replaces this tree's buttons.
    for (const int Tag : {pmcdPrint, pmcdEdit, pmcdDelete, pmcdNewOpenPopupmenu})
        while (TToolButton* Old = FindToolbarButton(FToolbar, Tag)) {
            // The action is reached through the button, so it has to leave the bar before the
            // button is deleted. The loop repeats until no button with this tag is found.
            FToolbar->removeAction(Old->Action());
            delete Old;
        }
    // The empty key makes the command apply to the focused document at the time of the click, not
    // at the time the bar was built.
    auto Click = [this](QObject* Sender) {
        if (auto* B = dynamic_cast<TToolButton*>(Sender))
            ExecutePopupmenuCommand(B->Tag, QString());
    };
    AddToolbarButton(FToolbar, QStringLiteral("Liste &drucken"), pmcdPrint, 3, QStringLiteral("Dokumentliste drucken"), true,
                     Click);
    AddToolbarButton(FToolbar, QStringLiteral("&Bearbeiten"), pmcdEdit, 2, QStringLiteral("Dokument bearbeiten"), true, Click);
    AddToolbarButton(FToolbar, QStringLiteral("&Löschen"), pmcdDelete, 1, QStringLiteral("Dokument löschen"), true, Click);
    // A click on the button runs pmcdNewOpenPopupmenu, which opens the button's own menu;
    // ToolbuttonDropdownPopup supplies the two entries.
    AddToolbarButton(FToolbar, QStringLiteral("Neues Dokument"), pmcdNewOpenPopupmenu, 0,
                     QStringLiteral("Neues Dokument einfügen"), true, Click, tbsDropDown,
                     [this](QObject* Sender) { ToolbuttonDropdownPopup(qobject_cast<QMenu*>(Sender)); });
    DisplayStatus();
}

// Brings the bar in line with the present focus, rights and options. CheckEnabled greys buttons;
// rights, options and the read-only state hide them.
void TdzKLTreeDocuments::DisplayStatus()
{
    TdzKLCustomTree::DisplayStatus();
    if (!FToolbar)
        return;
    // The bar's own buttons (its extension arrow) are no TToolButton.
    for (QToolButton* Q : FToolbar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (auto* B = dynamic_cast<TToolButton*>(Q); B && B->Tag >= 0 && B->Style != tbsSeparator)
            B->setEnabled(CheckEnabled(B->Tag, QString()));
    // The order matters: all separators are shown first, then buttons are hidden, and only then
    // can it be seen which separator has ended up in front and must go.
    ShowAllSeparators(FToolbar);
    SetToolbarButtonVisible(FToolbar, pmcdNewOpenPopupmenu,
                            DocCommandsRight(DocCommandsRightNew) && !HasOption(klOpActionDisabledNew) && !FReadOnly);
    SetToolbarButtonVisible(FToolbar, pmcdEdit, DocCommandsRight(DocCommandsRightEdit) && !HasOption(klOpActionDisabledEdit) && !FReadOnly);
    SetToolbarButtonVisible(FToolbar, pmcdDelete, DocCommandsRight(DocCommandsRightDelete) && !HasOption(klOpActionDisabledDelete) && !FReadOnly);
    SetToolbarButtonVisible(FToolbar, pmcdPrint, DocCommandsRight(DocCommandsRightRead) && !HasOption(klOpActionDisabledPrint));
    HideLeadingSeparator(FToolbar);
}

// ------------------------------------------------------------ printed list

bool TdzKLTreeDocuments::Print(const QString& guid_nr, bool Preview)
{
    Q_UNUSED(guid_nr);
    Q_UNUSED(Preview);
    if (!CheckReportDataset(SQL_data))
        return false;
    TKLReportOptions Options;
    Options.templatename = SysConfiguration.Printtemplate;
    Options.reporttitle = QStringLiteral("Dokumentenliste");
    Options.showheader = true;
    Options.orientation = TKLReportOrientation::poLandscape;
    if (!ShowReportOptions(window(), QStringLiteral("Documents"), Options))
        return false;

    // Declared outside the block below because the print dialog still needs both, while the wait
    // indication has to end before that dialog opens.
    std::unique_ptr<TfrxReport> Report;
    std::unique_ptr<TDataSet> Data;
    QString ProjectCaption, ClientCaption, Range, RangeForFile;
    {
        DocCommandsWait W;
        // With a project set, the client is looked up from the project and the master client is
        // not consulted. With a client alone only the client caption is filled, and with neither
        // both stay empty.
        if (!fMasterProject_Nr.isEmpty()) {
            const QString Client =
                SelectSingleValue(QStringLiteral("select c.client_nr from clients c,projects p where p.project_nr = ? and "
                                                 "c.client_nr = p.client_nr"),
                                  QStringLiteral("client_nr"), QString(), {fMasterProject_Nr})
                    .toString();
            ProjectCaption = RESTMode ? RESTGetProjectCaption(fMasterProject_Nr, false, true)
                                      : GetProjectCaption(fMasterProject_Nr, false, true);
            ClientCaption = RESTMode ? RESTGetClientCaption(Client, true) : GetClientCaption(Client, true);
        } else if (!fMasterClient_Nr.isEmpty()) {
            ClientCaption = RESTMode ? RESTGetClientCaption(fMasterClient_Nr, true) : GetClientCaption(fMasterClient_Nr, true);
        }
        // Two forms of the same date range: the first is printed in the report, the second becomes
        // part of the proposed file name.
        GetDateRangeText(false, drdmStandard, Range, FilterDateFrom, FilterDateTill);
        GetDateRangeText(true, drdmStandard, RangeForFile, FilterDateFrom, FilterDateTill);
        // The statement of the last read with its values as they are now.
        QVariantList Params;
        // The report gets a data set of its own, so running through its rows does not move the one
        // the tree was read from.
        Data = DataOpenSQL(BuildSQL(QString(), Params), Params);
        if (!Data)
            return false;
        Report = CreateBaseReport(window(), Options.reporttitle, Options.templatename, ClientCaption, ProjectCaption,
                                  QString(), QString(), Range, QString(), Options.showheader, Options.orientation,
                                  Options.showsignaturefield, QString(), Data.get());
        TfrxReportPage* Page = GetReportPage(Report.get());

        // A group starts whenever the folder name differs from the previous row's. The rows must
        // therefore arrive sorted by folder, or a folder would get several headings.
        TfrxGroupHeader* GH = AddGroupHeaderBand(Page, QStringLiteral("<sqlquery.\"foldername\">"), true, 0.8, 3);
        GH->Name = QStringLiteral("GroupHeader");
        GH->KeepChild = true;
        // Folders can be folded in the preview, and start unfolded so that all documents are
        // visible at first.
        GH->DrillDown = true;
        GH->ExpandDrillDown = true;
        GH->OutlineText = QStringLiteral("<sqlquery.\"foldername\">");
        GH->OnBeforePrint = QStringLiteral("GroupHeaderOnBeforePrint");
        TfrxMemoView* Heading = AddBandMemo(GH, QStringLiteral("[sqlquery.\"foldername\"]"), haLeft, 0, 0.1, 0, baWidth, 2,
                                            QString(), 1, 10, true);
        Heading->Name = QStringLiteral("memGH");
        Heading->Height = 0.5 * ReportUnitsPerCm;
        // A template may give the heading its own behaviour.
        if (Report->Handlers.count(QStringLiteral("memghonbeforeprint")))
            Heading->OnBeforePrint = QStringLiteral("memGHOnBeforePrint");

        TfrxBand* Head = AddColumnHeaderBand(Page, 1.05);
        TfrxDataBand* MD = AddMasterDataBand(Report.get(), Page, QStringLiteral("sqlquery"), QString(), 5, 0.55, Data.get(),
                                             QStringLiteral("MasterData"));
        MD->Font.Size = 9;
        MD->OnBeforePrint = QStringLiteral("MasterDataOnBeforePrint");

        // Column ties an entry to the tree's header, Data is the report expression for the cell,
        // and Width is in centimetres.
        struct TCol {
            int Column;
            const char* Header;
            const char* Data;
            double Width;
            TfrxHAlign Align;
            double FontSize;
        };
        // The columns the printed list knows. Type, state, security level and size have no entry
        // here and are not printed even when the tree shows them.
        const TCol All[] = {
            {vtcTitle, "Bezeichnung", "• [sqlquery.\"title\"]", 8.5, haLeft, 9},
            {vtcDocumentNumber, "Dok.Nr.", "[sqlquery.\"documentnumber\"]", 2, haRight, 9},
            {vtcFilename, "Dateiname", "[sqlquery.\"filename\"]", 9.5, haLeft, 8},
            {vtcFiledate, "Letzte Änderung", "[sqlquery.\"lastchange\"]", 3, haLeft, 9},
            {vtcClientname, "Kunde / Projekt", "[sqlquery.\"clientname\"]", 6, haLeft, 9},
        };
        std::vector<const TCol*> Shown;
        for (const TCol& C : All)
            if (Header()->ColumnVisible(C.Column))
                Shown.push_back(&C);
        // Follows the order in which the user has arranged the columns on screen, not the order of
        // the table above. The pointers refer to All, which must outlive Shown.
        std::sort(Shown.begin(), Shown.end(), [this](const TCol* A, const TCol* B) {
            return Header()->ColumnPosition(A->Column) < Header()->ColumnPosition(B->Column);
        });
        const bool FileShown = std::any_of(Shown.begin(), Shown.end(), [](const TCol* C) { return C->Column == vtcFilename; });
        // One column takes the width the others leave over: the file name if it is shown,
        // otherwise the title. If neither is shown, the columns keep their fixed widths.
        const int Taker = FileShown ? vtcFilename : vtcTitle;
        const double PageCm = Page->ContentWidth() / ReportUnitsPerCm;
        double Others = 0;
        for (const TCol* C : Shown)
            if (C->Column != Taker)
                Others += C->Width;
        // Left runs in centimetres. The header call gets it converted to report units, the data
        // call gets it as it stands.
        double Left = 0;
        for (size_t i = 0; i < Shown.size(); ++i) {
            const TCol* C = Shown[i];
            // With all five columns the others need 8.5 + 2 + 3 + 6 = 19.5 cm. On 27.7 cm of
            // usable width the file name gets 8.2 cm; on 20 cm it would get 0.5, so half its own
            // width, 4.75 cm, applies and the row runs wider than the page.
            const double Width = C->Column == Taker ? qMax(C->Width / 2, PageCm - Others) : C->Width;
            TfrxMemoView* H = AddColumnHeaderMemo(Head, QString::fromUtf8(C->Header), C->Align, Width,
                                                  Left * ReportUnitsPerCm, baNone, 2, ftTop | ftBottom);
            // A single column gets the left style, since the first test wins.
            if (i == 0)
                H->Style = QStringLiteral("colheaderleft");
            else if (i + 1 == Shown.size())
                H->Style = QStringLiteral("colheaderright");
            const bool Date = C->Column == vtcFiledate;
            TfrxMemoView* D = AddDataMemo(MD, QString::fromUtf8(C->Data), C->Align, Width, Left, baNone, 2,
                                          Date ? FormatSettings.ShortDateFormat : QString(), 0, false, C->FontSize);
            if (Date) {
                D->DisplayFormat.Kind = fkDateTime;
                D->DisplayFormat.FormatStr = FormatSettings.ShortDateFormat;
            }
            // Each cell grows to the height of the tallest one in its row, so the row's background
            // stays even when a long file name wraps.
            D->StretchMode = smMaxHeight;
            D->OnBeforePrint = QStringLiteral("MemoOnBeforePrint");
            Left += Width;
        }

        TfrxBand* Comment = AddChildBand(Page, false, 0.6, 6);
        Comment->Name = QStringLiteral("ChildComment");
        Comment->Stretched = true;
        Comment->OnBeforePrint = QStringLiteral("ChildCommentOnBeforePrint");
        // Chains the bands: the document row is followed by its comment, and the comment by the
        // blank strip added below.
        MD->Child = Comment;
        TfrxMemoView* Text = AddBandMemo(Comment, QStringLiteral("[sqlquery.\"comment\"]"), haLeft, 15, 0, 0.5, baNone, 2,
                                         QString(), 0, 8, false);
        Text->Name = QStringLiteral("memComment");
        Text->Height = 0.4 * ReportUnitsPerCm;
        Text->Clipped = false;
        Text->StretchMode = smActualHeight;
        TfrxBand* Blank = AddChildBand(Page, false, 0.5, 7);
        Blank->Name = QStringLiteral("ChildBlank");
        Comment->Child = Blank;

        // The handlers stay with the report and are still needed by the print dialog, after this
        // block has ended. Each one therefore holds a share of the counter; a reference to a local
        // variable would no longer be valid then.
        auto Parity = std::make_shared<int>(0);
        Report->RegisterHandler(QStringLiteral("ChildCommentOnBeforePrint"), [](TfrxReport& R, TfrxComponent& S) {
            // Hides the comment band for documents whose comment is null or consists of blanks, so
            // they take up no empty line.
            const TfrxValue V = R.Calc(QStringLiteral("<sqlquery.\"comment\">"));
            S.Visible = !V.IsNull() && !V.ToString().trimmed().isEmpty();
        });
        // Starts the striping afresh in each folder. The first row flips 0 to 1 and is white, the
        // second flips back to 0 and is light grey, the third is white again.
        Report->RegisterHandler(QStringLiteral("GroupHeaderOnBeforePrint"), [Parity](TfrxReport&, TfrxComponent&) {
            *Parity = 0;
        });
        Report->RegisterHandler(QStringLiteral("MasterDataOnBeforePrint"), [Parity](TfrxReport&, TfrxComponent&) {
            *Parity = 1 - *Parity;
        });
        // The cast relies on this handler being set on memos only, as is done for the data cells
        // above.
        Report->RegisterHandler(QStringLiteral("MemoOnBeforePrint"), [Parity](TfrxReport&, TfrxComponent& S) {
            static_cast<TfrxMemoView&>(S).Color = *Parity == 0 ? TColor(0xF4F4F4) : frxclWhite;
        });
    }
    // Builds the proposed name from the parts that exist: client "A" and project "B" give "A_B_"
    // followed by the date range, and without masters the range stands alone.
    QString FileName;
    if (!ClientCaption.isEmpty())
        FileName += ClientCaption + QStringLiteral("_");
    if (!ProjectCaption.isEmpty())
        FileName += ProjectCaption + QStringLiteral("_");
    FileName += RangeForFile;
    return ShowPrintDialog(window(), Report.get(), QString(), FileName);
}

} // namespace kl
