/*
 * Runs the modal dialog for adding a document to a client or project and for editing the data of a
 * stored one. The free functions at the end create the form, set its numbers, call PrepareAdd or
 * PrepareEdit and show it; the numbers must come first because UpdateControls reads them. While
 * the form is open, edits and picker changes lead to UpdateControls, which decides whether OK can
 * be pressed. In add mode OK checks the file and collects a TNewDocument that the caller gets
 * back, with no document row written here. In edit mode OK updates the row in a transaction.
 */
#include "sync/FormDocument.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzFiles.h"
#include "base/dzFuncs.h"
#include "base/dzNumbers.h"
#include "base/dzShell.h"
#include "base/dzWindowFuncs.h"
#include "base/hhfuncs.h"
#include "controls/KLEditLimits.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLSQLComboBox.h"
#include "controls/dzMRUComboBox.h"
#include "controls/dzWizardHeader.h"
#include "core/KLDesktopAlert.h"   // CurrentUserSecuritylevel
#include "core/KLFuncs.h"          // NewDocumentFolder, DeleteDocumentFolder
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"
#include "timing/KLEngineSQL.h"
#include "trees/dzKLPicker.h"

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kl {

namespace {

// The position in this array is the integer value of TDocumentType and the index in cbTyp.
// TypeTexts, TypeBits and the loop that fills cbTyp have to keep the same order and length.
const char* const TypeTexts[] = {"Datensafe", "Datensafe (nicht editierbar)", "Verknüpfung", "Vorlage"};
// Bit in SysConfiguration.DMSTypes that permits the type at the same position. The values are not
// a plain shift of the index: the fourth type has 16, not 8. With DMSTypes = 5 the first and third
// types are permitted.
const int TypeBits[] = {1, 2, 4, 16};
// Indexed by security level 0 to 5. The constructor clamps the user's level to this range before
// it reads the array.
const char* const LevelTexts[] = {"keine", "Niedrig", "Mittel", "Hoch", "Sehr hoch", "Streng vertraulich"};
constexpr int MaxInputLength = 80;

const QString ClientRights = QStringLiteral("{8E8B55ED-2E21-4C03-923D-ADF737765737};{5FF26B89-8EB9-4C30-BB62-4F83A2D18EB7}");
const QString CreateFolderRight = QStringLiteral("{E049C6BA-4688-419F-842E-6D0B0D7EF5BD}");
const QString DeleteFolderRight = QStringLiteral("{65797719-8B27-440C-9DFC-4FDE7D1AFF3B}");

// Decides whether the row for call parameters is shown. The name is lowered first, so "Setup.EXE"
// counts, while a name with a blank after the extension does not.
bool HasParameterExtension(const QString& FileName)
{
    const QString L = FileName.toLower();
    return L.endsWith(QLatin1String(".exe")) || L.endsWith(QLatin1String(".bat")) || L.endsWith(QLatin1String(".vbs"));
}

// An invalid QVariant is bound as SQL null, so an emptied field is stored as null and not as an
// empty string.
QVariant TextOrNull(const QString& Text) { return Text.isEmpty() ? QVariant() : QVariant(Text); }

// Finds the client behind a project when a caller knows just the project number.
QString ProjectClient(const QString& Project_nr)
{
    return engine::FieldText(QStringLiteral("select client_nr from projects where project_nr = ?"),
                             QStringLiteral("client_nr"), {Project_nr});
}

// The list gets its section here but is not opened. FormShowOnce opens it later, since that needs
// UserParamStore and must not lose the text set by PrepareAdd or PrepareEdit.
TdzMRUComboBox* NewMRU(QWidget* Parent, const char* Name, const QString& Section)
{
    auto* C = new TdzMRUComboBox(Parent);
    C->setObjectName(QLatin1String(Name));
    C->Section = Section;
    C->setEditable(true);
    C->lineEdit()->setMaxLength(MaxInputLength);
    return C;
}

QToolButton* NewToolButton(QWidget* Parent, const char* Name, const QString& Text, const QString& Hint)
{
    auto* B = new QToolButton(Parent);
    B->setObjectName(QLatin1String(Name));
    B->setText(Text);
    B->setToolTip(Hint);
    return B;
}

} // namespace

// Builds the rows from top to bottom, then connects the signals and finally opens the folder list.
// The rows appear in the order of the Add calls, because each call takes the next value of Row.
TFrmDocument::TFrmDocument(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("FrmDocument"));
    setWindowTitle(QStringLiteral("Dokument"));
    SetHelpTopic(QStringLiteral("documents_edit.htm"));
    dialogheader->SetTitel(QStringLiteral("Dokument hinzufügen"));
    TStringList Lines;
    Lines.Add(QStringLiteral("Bitte geben Sie den Titel des Dokumentes ein und legen Sie fest, ob Sie eine Verknüpfung "
                             "auf die Datei anlegen oder die Datei in den Datensafe der Datenbank importieren möchten."));
    dialogheader->SetText(Lines);
    // The header text takes two lines.
    dialogheader->setFixedHeight(80);
    resize(620, 560);

    auto* Body = new QWidget(this);
    Body->setObjectName(QStringLiteral("paEdit"));
    auto* G = new QGridLayout(Body);
    G->setContentsMargins(10, 6, 10, 6);
    int Row = 0;
    // Puts a caption and its field into the next grid row, with an optional button to the right of
    // the field. The buddy is what makes the & shortcut in a caption move the focus to the field.
    auto Add = [&](const QString& Caption, QWidget* W, QWidget* Right = nullptr) {
        auto* L = new QLabel(Caption, Body);
        L->setBuddy(W);
        G->addWidget(L, Row, 0);
        if (Right) {
            auto* Box = new QHBoxLayout();
            Box->addWidget(W, 1);
            Box->addWidget(Right);
            G->addLayout(Box, Row++, 1);
        } else {
            G->addWidget(W, Row++, 1);
        }
    };

    edTitel = new QLineEdit(Body);
    edTitel->setObjectName(QStringLiteral("edTitel"));
    edTitel->setMaxLength(MaxInputLength);
    Add(QStringLiteral("&Titel"), edTitel);
    edFilename = new QLineEdit(Body);
    edFilename->setObjectName(QStringLiteral("edFilename"));
    LimitEditToColumn(edFilename, QStringLiteral("documents"), QStringLiteral("filename"));
    btnFilename = NewToolButton(Body, "btnFilename", QStringLiteral("..."), QStringLiteral("Datei wählen"));
    Add(QStringLiteral("&Datei"), edFilename, btnFilename);
    cbTyp = new QComboBox(Body);
    cbTyp->setObjectName(QStringLiteral("cbTyp"));
    // The item data repeats the index, and DocumentType() casts the index straight to the enum.
    // Sorting or leaving out entries here would therefore change the type that gets stored.
    for (int i = 0; i < 4; ++i)
        cbTyp->addItem(QString::fromUtf8(TypeTexts[i]), i);
    btnOpen = new QPushButton(QStringLiteral("Öffnen"), Body);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    btnOpen->setToolTip(QStringLiteral("Dokument öffnen / ausführen"));
    Add(QStringLiteral("T&yp"), cbTyp, btnOpen);
    edDocumentNumber = new QLineEdit(Body);
    edDocumentNumber->setObjectName(QStringLiteral("edDocumentNumber"));
    edDocumentNumber->setReadOnly(true);
    Add(QStringLiteral("Dokument-Nr."), edDocumentNumber);
    cbKeywords = NewMRU(Body, "cbKeywords", QStringLiteral("MRUDocumentKeyWords"));
    Add(QStringLiteral("&Stichwörter"), cbKeywords);

    cbDocumentFolder = new TdzKLSQLComboBox(Body);
    cbDocumentFolder->setObjectName(QStringLiteral("cbDocumentFolder"));
    // Folders with a value in storniert are left out. The key column supplies the number that
    // Folder_nr() returns and SetFolder_nr() selects.
    cbDocumentFolder->SetSQLText(QStringLiteral("select foldername,documentfolder_nr, 0 as icon\r\n"
                                                "from documentfolders \r\nwhere storniert is null \r\n"
                                                "order by ")
                                 + SQLNameOrder("foldername"));
    cbDocumentFolder->DisplayFieldname = QStringLiteral("foldername");
    cbDocumentFolder->Keyfieldname = QStringLiteral("documentfolder_nr");
    cbDocumentFolder->EmptyText = QStringLiteral("< Ablageverzeichnis wählen >");
    auto* FolderButtons = new QWidget(Body);
    auto* FB = new QHBoxLayout(FolderButtons);
    FB->setContentsMargins(0, 0, 0, 0);
    btnAddFolder = NewToolButton(FolderButtons, "btnAddFolder", QStringLiteral("+"),
                                 QStringLiteral("Neues zentrales Ablageverzeichnis anlegen"));
    btnDeleteFolder = NewToolButton(FolderButtons, "btnDeleteFolder", QStringLiteral("–"),
                                    QStringLiteral("Zentrales Ablageverzeichnis löschen"));
    FB->addWidget(btnAddFolder);
    FB->addWidget(btnDeleteFolder);
    Add(QStringLiteral("&Ablage"), cbDocumentFolder, FolderButtons);

    cbSicherheitsstufe = new QComboBox(Body);
    cbSicherheitsstufe->setObjectName(QStringLiteral("cbSicherheitsstufe"));
    // Nobody files a document above the own security level.
    const int Own = qBound(0, CurrentUserSecuritylevel, 5);
    for (int i = 0; i <= Own; ++i)
        cbSicherheitsstufe->addItem(QString::fromUtf8(LevelTexts[i]), i);
    Add(QStringLiteral("Sicherheitss&tufe"), cbSicherheitsstufe);

    paParameters = new QWidget(Body);
    paParameters->setObjectName(QStringLiteral("paParameters"));
    auto* PL = new QHBoxLayout(paParameters);
    PL->setContentsMargins(0, 0, 0, 0);
    cbParameter = NewMRU(paParameters, "cbParameter", QStringLiteral("MRUDocumentParameters"));
    auto* PLabel = new QLabel(QStringLiteral("Aufrufparameter"), paParameters);
    PLabel->setBuddy(cbParameter);
    PLabel->setMinimumWidth(80);
    PL->addWidget(PLabel);
    PL->addWidget(cbParameter, 1);
    G->addWidget(paParameters, Row++, 0, 1, 2);

    memBeschreibung = new QPlainTextEdit(Body);
    memBeschreibung->setObjectName(QStringLiteral("memBeschreibung"));
    // Tab moves on to the next control instead of putting a tab character into the text.
    memBeschreibung->setTabChangesFocus(true);
    Add(QStringLiteral("&Beschreibung"), memBeschreibung);

    chkbxProjectGlobal = new QCheckBox(QStringLiteral("Allgemeine Projektdatei"), Body);
    chkbxProjectGlobal->setObjectName(QStringLiteral("chkbxProjectGlobal"));
    chkbxProjectGlobal->setToolTip(QStringLiteral("Datei ist sowohl im Hauptprojekt als auch in allen Unterprojekten sichtbar"));
    G->addWidget(chkbxProjectGlobal, Row++, 1);
    chkbxShowInTimepanel = new QCheckBox(QStringLiteral("Aufrufbar aus Zeitleiste"), Body);
    chkbxShowInTimepanel->setObjectName(QStringLiteral("chkbxShowInTimepanel"));
    chkbxShowInTimepanel->setToolTip(QStringLiteral("Datei kann aus der Zeitleiste aufgerufen werden"));
    G->addWidget(chkbxShowInTimepanel, Row++, 1);

    gbZuordnung = new QGroupBox(QStringLiteral("Zuordnung"), Body);
    gbZuordnung->setObjectName(QStringLiteral("gbZuordnung"));
    auto* ZL = new QVBoxLayout(gbZuordnung);
    // Builds one caption and picker pair in its own widget, so that FormShowOnce can hide the
    // client line as a whole. The picker is created under the group box and moved into the panel
    // here.
    auto Panel = [&](const char* Name, const QString& Caption, QWidget* Picker) {
        auto* P = new QWidget(gbZuordnung);
        P->setObjectName(QLatin1String(Name));
        auto* L = new QHBoxLayout(P);
        L->setContentsMargins(0, 0, 0, 0);
        auto* Label = new QLabel(Caption, P);
        Label->setMinimumWidth(80);
        Label->setBuddy(Picker);
        Picker->setParent(P);
        L->addWidget(Label);
        L->addWidget(Picker, 1);
        ZL->addWidget(P);
        return P;
    };
    cbClient = new TKLPickClient(gbZuordnung);
    cbClient->setObjectName(QStringLiteral("cbClient"));
    paClient = Panel("paClient", QStringLiteral("&Kunde"), cbClient);
    cbProject = new TKLPickProject(gbZuordnung);
    cbProject->setObjectName(QStringLiteral("cbProject"));
    paProject = Panel("paProject", QStringLiteral("&Projekt"), cbProject);
    G->addWidget(gbZuordnung, Row++, 0, 1, 2);
    // Row now points below the last used row, so this empty row takes the spare height.
    G->setRowStretch(Row, 1);
    InsertIntoMain(Body, 1);

    // The connections come after all widgets exist, because UpdateControls touches controls from
    // the whole form, btnOk and both assignment panels included. A signal during construction
    // would otherwise meet pointers that are not set yet.
    const auto Update = [this] { UpdateControls(); };
    QObject::connect(edTitel, &QLineEdit::textChanged, this, Update);
    QObject::connect(edFilename, &QLineEdit::textChanged, this, Update);
    QObject::connect(cbTyp, &QComboBox::currentIndexChanged, this, Update);
    QObject::connect(cbParameter, &QComboBox::currentTextChanged, this, Update);
    QObject::connect(cbDocumentFolder, &QComboBox::currentIndexChanged, this, Update);
    // FLoading keeps the pickers quiet while FormShowOnce fills them. Without it, setting the
    // client could run ClientChanged, which would overwrite aproject_nr before the project picker
    // has received it.
    cbClient->OnSelectionChanged = [this](QObject*) {
        if (!FLoading)
            ClientChanged();
    };
    cbProject->OnSelectionChanged = [this](QObject*) {
        if (FLoading)
            return;
        aproject_nr = cbProject->project_nr();
        UpdateControls();
    };
    QObject::connect(btnOpen, &QPushButton::clicked, this, [this] { btnOpenClick(); });
    QObject::connect(btnAddFolder, &QToolButton::clicked, this, [this] { btnAddFolderClick(); });
    QObject::connect(btnDeleteFolder, &QToolButton::clicked, this, [this] { btnDeleteFolderClick(); });
    QObject::connect(btnFilename, &QToolButton::clicked, this, [this] { btnFilenameClick(); });
    // A refused or failed OK sets the result back to mrNone, and both callers demand mrOk.
    // Exceptions are caught here because Qt does not support them passing from a slot through its
    // event loop.
    QObject::connect(btnOk, &QPushButton::clicked, this, [this] {
        bool Done = false;
        try {
            Done = btnOkClick();
        } catch (const std::exception& E) {
            ShowError(QString::fromUtf8(E.what()), QStringLiteral("Dokument"));
        }
        if (!Done)
            SetModalResult(mrNone);
    });
    // Opened last, when the index change of the combo box can already reach UpdateControls.
    cbDocumentFolder->Open();
}

// Covers the ways out that do not pass through a successful OK, such as cancelling. After a
// successful OK the flag is already false and the call does nothing.
TFrmDocument::~TFrmDocument() { CloseLists(); }

// Closes both lists once. FListsOpen is set by FormShowOnce when there is a UserParamStore, so a
// form that was never shown has nothing to close.
void TFrmDocument::CloseLists()
{
    if (!FListsOpen)
        return;
    FListsOpen = false;
    cbKeywords->Close();
    cbParameter->Close();
}

// Has to run before CloseLists, which clears FListsOpen and would turn this into a no-op. It is
// called after a successful OK, so texts from a cancelled or refused dialog are not sent to the
// lists from here.
void TFrmDocument::RememberTexts()
{
    if (!FListsOpen)
        return;
    // The lists take a text when the user leaves them; Ctrl+Enter leaves none.
    for (TdzMRUComboBox* C : {cbKeywords, cbParameter}) {
        // sendEvent delivers at once and does not take ownership, so the event can live on the
        // stack.
        QFocusEvent Leave(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(C, &Leave);
    }
}

// Fills the form for a new document. The caller sets aproject_nr and aclient_nr beforehand, as the
// closing UpdateControls derives the state of OK and of the project check box from them.
void TFrmDocument::PrepareAdd(const QString& FileName, TDocumentType Type, bool LockType, const QString& Parameter,
                              const QString& Folder_nr, int DocumentNumber)
{
    Editing = false;
    dialogheader->SetTitel(QStringLiteral("Dokument hinzufügen"));
    edFilename->setText(FileName);
    edTitel->setText(ExtractFileName(FileName).left(MaxInputLength));
    const int T = int(Type);
    // A type outside the list falls back to a link. With four entries, 0 to 3 are taken as they
    // are and 7 becomes dtLink.
    cbTyp->setCurrentIndex(T >= 0 && T < cbTyp->count() ? T : int(TDocumentType::dtLink));
    cbTyp->setEnabled(!LockType);
    chkbxProjectGlobal->setChecked(false);
    chkbxShowInTimepanel->setChecked(true);
    cbParameter->setEditText(Parameter.left(MaxInputLength));
    SetFolder_nr(Folder_nr);
    // Preselects the highest level this user may give; with the entries 0 to 3 that is level 3.
    cbSicherheitsstufe->setCurrentIndex(cbSicherheitsstufe->count() - 1);
    // A number of 0 or less asks for the next free one from NextDocumentNumber. ShowDocumentAdd
    // passes 0 and so takes this way.
    edDocumentNumber->setText(QString::number(DocumentNumber > 0 ? DocumentNumber : NextDocumentNumber()));
    UpdateControls();
}

// Loads the row named by adocument_nr. False means that the document does not exist or that its
// security level may not be read by this user; the caller then does not show the form.
bool TFrmDocument::PrepareEdit()
{
    Editing = true;
    dialogheader->SetTitel(QStringLiteral("Dokument bearbeiten"));
    auto Q = engine::Open(QStringLiteral("select documentnumber,parameter,filename,title,keywords,type,comment,"
                                         "ShowInTimepanel,ProjectGlobal,documentfolder_nr,securitylevel "
                                         "from documents where document_nr = ? "),
                          {adocument_nr});
    if (!Q || Q->Eof())
        return false;
    const auto S = [&](const char* F) { return Q->FieldByName(QLatin1String(F))->AsString(); };
    const auto I = [&](const char* F) { return Q->FieldByName(QLatin1String(F))->AsInteger(); };
    // Checked before the first field is filled, so nothing of a document the user may not read
    // gets into the form.
    if (!MayReadDocument(I("securitylevel")))
        return false;
    edTitel->setText(S("title"));
    edFilename->setText(S("filename"));
    const int T = I("type");
    // An unknown type leaves the box without a selection instead of showing a wrong one.
    // DocumentType() then reports 0, but the edit path does not write the type.
    cbTyp->setCurrentIndex(T >= 0 && T < cbTyp->count() ? T : -1);
    cbKeywords->setEditText(S("keywords"));
    cbParameter->setEditText(S("parameter"));
    memBeschreibung->setPlainText(S("comment"));
    chkbxShowInTimepanel->setChecked(I("ShowInTimepanel") != 0);
    chkbxProjectGlobal->setChecked(I("ProjectGlobal") != 0);
    SetFolder_nr(S("documentfolder_nr"));
    // The list ends at the user's own level, so the index is kept inside it. With four entries a
    // stored 2 stays 2, and a negative value becomes 0.
    cbSicherheitsstufe->setCurrentIndex(qBound(0, I("securitylevel"), cbSicherheitsstufe->count() - 1));
    edDocumentNumber->setText(QString::number(I("documentnumber")));
    // File, type, client and project are fixed once the document is stored. WriteEdit has no
    // column for them, so a change made here would be lost.
    edFilename->setEnabled(false);
    btnFilename->setEnabled(false);
    cbTyp->setEnabled(false);
    cbClient->setEnabled(false);
    cbProject->setEnabled(false);
    UpdateControls();
    return true;
}

// Spontaneous show events come from the window system, for instance when a minimised window
// returns. They must not start the first-time setup.
void TFrmDocument::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    if (!Event->spontaneous())
        FormShowOnce();
}

// Does the setup that depends on values set after construction. FShown makes it run once even if
// the form is hidden and shown again, which keeps the user's later choices from being overwritten.
void TFrmDocument::FormShowOnce()
{
    if (FShown)
        return;
    FShown = true;
    FLoading = true;
    paClient->setVisible(SysConfiguration.ModuleActiveClients);
    if (SysConfiguration.ModuleActiveClients) {
        cbClient->Setclient_nr(aclient_nr);
        if (!HasRight(ClientRights))
            cbClient->setEnabled(false);
    }
    // The client goes first because it determines which projects are on offer; the project is then
    // selected from that set.
    cbProject->Setclient_nr(aclient_nr);
    cbProject->Setproject_nr(aproject_nr);
    FLoading = false;
    if (UserParamStore) {
        // The texts are saved before the lists open and put back afterwards, so the values from
        // PrepareAdd or PrepareEdit stand whatever opening does to the edit fields.
        const QString Keywords = cbKeywords->currentText(), Parameter = cbParameter->currentText();
        cbKeywords->Open(UserParamStore);
        cbParameter->Open(UserParamStore);
        cbKeywords->setEditText(Keywords);
        cbParameter->setEditText(Parameter);
        FListsOpen = true;
    }
    // Applies to edited documents too: one stored without a positive number gets the next one, and
    // WriteEdit saves it with the rest.
    if (edDocumentNumber->text().toInt() <= 0)
        edDocumentNumber->setText(QString::number(NextDocumentNumber()));
    edTitel->setFocus();
    UpdateControls();
}

// A combo box without a selection has index -1, which would be no valid enum value and no valid
// index into TypeBits. It is raised to 0.
TDocumentType TFrmDocument::DocumentType() const { return TDocumentType(qMax(0, cbTyp->currentIndex())); }

int TFrmDocument::SecurityLevel() const { return qMax(0, cbSicherheitsstufe->currentIndex()); }

QString TFrmDocument::Folder_nr() const { return cbDocumentFolder->GUID_Nr(); }

void TFrmDocument::SetFolder_nr(const QString& Folder_nr) { cbDocumentFolder->SetGUID_Nr(Folder_nr); }

// Runs when the user picks another client. The project number is read back after the picker has
// been narrowed, since the former project need not belong to the new client.
void TFrmDocument::ClientChanged()
{
    aclient_nr = cbClient->client_nr();
    // The project picker offers the client's projects.
    cbProject->Setclient_nr(aclient_nr);
    aproject_nr = cbProject->project_nr();
    UpdateControls();
}

// Recomputes the state of the controls from the current input. It can be called at any time after
// construction and in any number, as it depends on the fields and not on its own earlier results.
void TFrmDocument::UpdateControls()
{
    const QString Folder = Folder_nr();
    btnAddFolder->setEnabled(HasRight(CreateFolderRight));
    // The central folder cannot be deleted because btnDeleteFolderClick falls back to it after
    // removing another one.
    btnDeleteFolder->setEnabled(HasRight(DeleteFolderRight) && !Folder.isEmpty() && Folder != CentralDocumentFolder);
    paParameters->setVisible(HasParameterExtension(edFilename->text()));
    // isHidden tells whether a panel was hidden itself. isVisible would also be false while the
    // form or the group box is not shown, so a hidden group could never come back.
    gbZuordnung->setVisible(!paClient->isHidden() || !paProject->isHidden());
    const bool HasProject = !aproject_nr.isEmpty();
    chkbxProjectGlobal->setEnabled(HasProject);
    // A document without a project cannot be common to subprojects, so the tick is removed and not
    // just greyed out. This is why aproject_nr must be set before PrepareEdit: otherwise the
    // loaded tick would be lost.
    if (!HasProject)
        chkbxProjectGlobal->setChecked(false);
    // Title and folder are required, plus a client or a project. A title of blanks counts as
    // empty, matching the trimmed title that is stored later.
    btnOk->setEnabled(!edTitel->text().trimmed().isEmpty() && !Folder.isEmpty()
                      && (!aclient_nr.isEmpty() || HasProject));
}

// Tests a new file against the administrator's settings in the order type, name, size. The first
// failure shows its message, puts the focus on the field concerned and returns false.
bool TFrmDocument::CheckAddedFile()
{
    const TDocumentType Type = DocumentType();
    const QString FileName = edFilename->text();
    if (!(SysConfiguration.DMSTypes & TypeBits[int(Type)])) {
        ShowInfoMessage(QStringLiteral("Der Dokumenttyp \"%1\" wurde vom Administrator nicht zugelassen").arg(cbTyp->currentText()),
                        QStringLiteral("Pflichteingabe"));
        cbTyp->setFocus();
        return false;
    }
    // Name and masks are both raised to upper case, so case plays no part in the comparison.
    const QString Name = FileName.toLower().trimmed().toUpper();
    const QString Include = SysConfiguration.DMSIncludeFiles.trimmed().toUpper();
    const QString Exclude = SysConfiguration.DMSExcludefiles.trimmed().toUpper();
    // An empty list imposes no restriction. With both lists filled the name has to match the
    // include list and must not match the exclude list, so a name found in both is refused.
    if ((!Include.isEmpty() && !MatchesMaskList(Name, Include)) || (!Exclude.isEmpty() && MatchesMaskList(Name, Exclude))) {
        ShowError(QStringLiteral("Dateien mit der Endung \"%1\" sind vom Administrator nicht zugelassen.\r\n\r\n"
                                 "Erlaubte Endungen sind: %2\r\nVerbotene Endungen sind: %3")
                      .arg(ExtractFileExt(FileName), SysConfiguration.DMSIncludeFiles, SysConfiguration.DMSExcludefiles),
                  QStringLiteral("Unzulässige Dateiendung"));
        edFilename->setFocus();
        return false;
    }
    // The size matters just for types whose content is taken into the database. A file of exactly
    // the limit passes, one byte more is refused.
    if (IsStoredDocumentType(Type)) {
        // Without a limit of the administrator's the store's own holds.
        const qint64 Limit = StoredDocumentSizeLimit();
        const qint64 Size = FileSize64(FileName);
        if (Size > Limit) {
            ShowError(DocumentSizeRefusal(Limit, Size), QStringLiteral("Unzulässige Dateigröße"));
            edFilename->setFocus();
            return false;
        }
    }
    return true;
}

// Returns true when the dialog may close with mrOk. Editing skips the file check, because the file
// is not read again and a later change of the administrator's settings should not block a change
// of title.
bool TFrmDocument::btnOkClick()
{
    if (!Editing && !CheckAddedFile())
        return false;
    if (aclient_nr.isEmpty() && aproject_nr.isEmpty()) {
        ShowInfoMessage(QStringLiteral("Sie müssen entweder einen Kunden oder ein Projekt wählen an das Sie das Dokument anhängen wollen."),
                        QStringLiteral("Programmhinweis"));
        return false;
    }
    if (Editing) {
        BeginWait();
        const bool Written = WriteEdit();
        EndWait();
        // The typed texts enter the lists after the row is written. When the write fails the lists
        // stay open for the next try.
        if (Written) {
            RememberTexts();
            CloseLists();
        }
        return Written;
    }
    const TDocumentType Type = DocumentType();
    const QString FileName = edFilename->text();
    // Everything is collected in a local record first. Document and adocument_nr are set after the
    // file has been read, so a failed read leaves adocument_nr empty, which ShowDocumentAdd takes
    // as no result.
    TNewDocument D;
    D.Document_nr = NewGUIDString();
    D.DocumentNumber = edDocumentNumber->text().toInt();
    D.Type = Type;
    D.FileName = FileName;   // a link keeps the full path
    D.Title = edTitel->text().trimmed();
    D.Keywords = cbKeywords->currentText().trimmed();
    D.Parameter = cbParameter->currentText().trimmed();
    D.Comment = memBeschreibung->toPlainText();
    D.Folder_nr = Folder_nr();
    D.SecurityLevel = cbSicherheitsstufe->currentData().toInt();
    D.ShowInTimepanel = chkbxShowInTimepanel->isChecked();
    D.ProjectGlobal = chkbxProjectGlobal->isEnabled() && chkbxProjectGlobal->isChecked();
    if (IsStoredDocumentType(Type)) {
        BeginWait();
        QString Error;
        // Receives D by reference along with the path, and Error supplies the reason for the
        // message. Types that are not stored skip this step and carry just the path.
        const bool Read = ReadDocumentFile(FileName, D, Error);
        EndWait();
        if (!Read) {
            ShowError(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.\r\n\r\n%2").arg(FileName, Error),
                      QStringLiteral("Datei nicht lesbar"));
            edFilename->setFocus();
            return false;
        }
    }
    Document = D;
    adocument_nr = D.Document_nr;
    RememberTexts();
    CloseLists();
    return true;
}

// Updates the row of adocument_nr and returns true if exactly one row was changed. The values in P
// are bound by position, so each question mark added to the SQL needs its value appended at the
// same point.
bool TFrmDocument::WriteEdit()
{
    // LastChange uses the named :utcnow and has no entry in P. The eight question marks here
    // correspond to the eight values below.
    QString SQL = QStringLiteral("update documents set title = ?, keywords = ?, Parameter = ?, Securitylevel = ?, "
                                 "comment = ?, ShowInTimepanel = ?, ProjectGlobal = ?, documentfolder_nr = ?, "
                                 "LastChange = :utcnow");
    QVariantList P{edTitel->text().trimmed(),
                   TextOrNull(cbKeywords->currentText().trimmed()),
                   TextOrNull(cbParameter->currentText().trimmed()),
                   cbSicherheitsstufe->currentData().toInt(),
                   TextOrNull(memBeschreibung->toPlainText()),
                   int(chkbxShowInTimepanel->isChecked()),
                   int(chkbxProjectGlobal->isEnabled() && chkbxProjectGlobal->isChecked()),
                   Folder_nr()};
    // A text that is no positive number leaves the stored number untouched, as toInt returns 0 for
    // it.
    if (const int Number = edDocumentNumber->text().toInt(); Number > 0) {
        SQL += QStringLiteral(", documentnumber = ?");
        P << Number;
    }
    // The column is optional in the database, so it is named just where it exists. With a number
    // and this column P holds 8 + 1 + 1 values, and the key for the where clause makes 11.
    if (ColumnExists(QStringLiteral("documents"), QStringLiteral("LastChangeBy_Nr"))) {
        SQL += QStringLiteral(", LastChangeBy_Nr = ?");
        P << CurrentUserNr;
    }
    SQL += QStringLiteral(" where document_nr = ? and storniert is null");
    P << adocument_nr;
    engine::Transaction T;
    // Zero rows means that the document is gone or has been marked in storniert since it was
    // loaded. The function then returns without Commit.
    if (engine::ExecRows(SQL, P) != 1)
        return false;
    T.Commit();
    return true;
}

// When editing, the stored document is opened by its number, since the path it came from need not
// exist on this machine. When adding, nothing is stored yet and the chosen file itself is opened.
void TFrmDocument::btnOpenClick()
{
    if (!adocument_nr.isEmpty() && Editing)
        KLFuncsDMS::OpenDocument(adocument_nr, false, false);
    else
        ShellOpen(edFilename->text());
}

void TFrmDocument::btnAddFolderClick()
{
    QString Folder;
    if (!NewDocumentFolder(Folder))
        return;
    // The list is read again first, as the new folder is not among its entries before that and
    // could not be selected.
    cbDocumentFolder->Reread();
    SetFolder_nr(Folder);
    UpdateControls();
}

void TFrmDocument::btnDeleteFolderClick()
{
    const QString Folder = Folder_nr();
    // Repeats the conditions of the button's state, so the central folder stays protected even if
    // the handler is called another way. DeleteDocumentFolder returning false leaves list and
    // selection unchanged.
    if (Folder.isEmpty() || Folder == CentralDocumentFolder || !DeleteDocumentFolder(Folder))
        return;
    cbDocumentFolder->Reread();
    SetFolder_nr(CentralDocumentFolder);
    UpdateControls();
}

void TFrmDocument::btnFilenameClick()
{
    QString FileName = edFilename->text();
    if (SelectFileDialog(QStringLiteral("Datei wählen"), QStringLiteral("Alle Dateien (*.*)|*.*"), FileName, this, false)) {
        edFilename->setText(FileName);
        // A title already typed is kept; an empty one is filled with the file name, cut to 80
        // characters. Setting either text triggers UpdateControls through textChanged.
        if (edTitel->text().trimmed().isEmpty())
            edTitel->setText(ExtractFileName(FileName).left(MaxInputLength));
    }
}

// Project_nr and Client_nr are input and output: the user's choice is written back even when the
// dialog is cancelled. Document_nr and Doc are set on success alone, and storing Doc is left to
// the caller.
bool ShowDocumentAdd(const QString& FileName, QString& Document_nr, QString& Project_nr, QString& Client_nr,
                     TDocumentType DocumentType, bool LockType, const QString& Parameter, const QString& Folder_nr,
                     TNewDocument& Doc)
{
    // A project given alone brings its client along, so the client picker starts with the right
    // one and the project picker offers that client's projects.
    if (Client_nr.isEmpty() && !Project_nr.isEmpty())
        Client_nr = ProjectClient(Project_nr);
    TFrmDocument F(QApplication::activeWindow());
    F.aproject_nr = Project_nr;
    F.aclient_nr = Client_nr;
    F.PrepareAdd(FileName, DocumentType, LockType, Parameter, Folder_nr.isEmpty() ? CentralDocumentFolder : Folder_nr, 0);
    const bool Ok = ShowModalForm(F) == mrOk && F.ModalResult() == mrOk && !F.adocument_nr.isEmpty();
    Project_nr = F.aproject_nr;
    Client_nr = F.aclient_nr;
    if (!Ok)
        return false;
    Doc = F.Document;
    Document_nr = F.adocument_nr;
    return true;
}

bool ShowDocumentEdit(const QString& Document_nr, const QString& Project_nr, const QString& Client_nr)
{
    if (Document_nr.isEmpty())
        return false;
    TFrmDocument F(QApplication::activeWindow());
    // All three numbers are set before PrepareEdit, which needs the document number for its query
    // and the project number to keep the tick for a common project file.
    F.adocument_nr = Document_nr;
    F.aproject_nr = Project_nr;
    F.aclient_nr = Client_nr.isEmpty() && !Project_nr.isEmpty() ? ProjectClient(Project_nr) : Client_nr;
    if (!F.PrepareEdit())
        return false;
    return ShowModalForm(F) == mrOk && F.ModalResult() == mrOk;
}

// Starts from a row in documentprojects instead of the document itself. The project and client of
// that link are passed on, so the dialog shows the assignment the user came from.
bool FormDocument::ShowDocumentEditByLink(const QString& DocumentProject_nr)
{
    auto Q = engine::Open(QStringLiteral("select document_nr, project_nr, client_nr from documentprojects "
                                         "where documentproject_nr = ? "),
                          {DocumentProject_nr});
    if (!Q || Q->Eof())
        return false;
    const QString Document_nr = Q->FieldByName(QStringLiteral("document_nr"))->AsString();
    if (Document_nr.isEmpty())
        return false;
    return ShowDocumentEdit(Document_nr, Q->FieldByName(QStringLiteral("project_nr"))->AsString(),
                            Q->FieldByName(QStringLiteral("client_nr"))->AsString());
}

} // namespace kl
