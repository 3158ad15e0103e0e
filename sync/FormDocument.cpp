#include "sync/FormDocument.h"

#include "base/dzDialogHook.h"
#include "base/dzFiles.h"
#include "base/dzFuncs.h"
#include "base/dzNumbers.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzWizardHeader.h"
#include "core/KLDesktopAlert.h"   // CurrentUserSecuritylevel
#include "core/KLSysConfiguration.h"
#include "timing/KLEngineSQL.h"

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kl {

namespace {

const char* const TypeTexts[] = {"Datensafe", "Datensafe (nicht editierbar)", "Verknüpfung", "Vorlage"};
const int TypeBits[] = {1, 2, 4, 16};
const char* const LevelTexts[] = {"keine", "Niedrig", "Mittel", "Hoch", "Sehr hoch", "Streng vertraulich"};
constexpr int MaxInputLength = 80;

bool HasParameterExtension(const QString& FileName)
{
    const QString L = FileName.toLower();
    return L.endsWith(QLatin1String(".exe")) || L.endsWith(QLatin1String(".bat")) || L.endsWith(QLatin1String(".vbs"));
}

} // namespace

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
    resize(600, 360);

    auto* Body = new QWidget(this);
    Body->setObjectName(QStringLiteral("paEdit"));
    auto* G = new QGridLayout(Body);
    G->setContentsMargins(10, 6, 10, 6);
    int Row = 0;
    auto Add = [&](const QString& Caption, QWidget* W) {
        auto* L = new QLabel(Caption, Body);
        L->setBuddy(W);
        G->addWidget(L, Row, 0);
        G->addWidget(W, Row++, 1);
    };

    edTitel = new QLineEdit(Body);
    edTitel->setObjectName(QStringLiteral("edTitel"));
    edTitel->setMaxLength(MaxInputLength);
    Add(QStringLiteral("&Titel"), edTitel);
    edFilename = new QLineEdit(Body);
    edFilename->setObjectName(QStringLiteral("edFilename"));
    edFilename->setReadOnly(true);
    Add(QStringLiteral("&Datei"), edFilename);
    cbTyp = new QComboBox(Body);
    cbTyp->setObjectName(QStringLiteral("cbTyp"));
    for (int i = 0; i < 4; ++i)
        cbTyp->addItem(QString::fromUtf8(TypeTexts[i]), i);
    Add(QStringLiteral("T&yp"), cbTyp);
    edDocumentNumber = new QLineEdit(Body);
    edDocumentNumber->setObjectName(QStringLiteral("edDocumentNumber"));
    edDocumentNumber->setReadOnly(true);
    Add(QStringLiteral("Dokument-Nr."), edDocumentNumber);
    cbSicherheitsstufe = new QComboBox(Body);
    cbSicherheitsstufe->setObjectName(QStringLiteral("cbSicherheitsstufe"));
    // Nobody files a document above the own security level.
    const int Own = qBound(0, CurrentUserSecuritylevel, 5);
    for (int i = 0; i <= Own; ++i)
        cbSicherheitsstufe->addItem(QString::fromUtf8(LevelTexts[i]), i);
    Add(QStringLiteral("&Sicherheitsstufe"), cbSicherheitsstufe);

    paParameters = new QWidget(Body);
    paParameters->setObjectName(QStringLiteral("paParameters"));
    auto* PL = new QHBoxLayout(paParameters);
    PL->setContentsMargins(0, 0, 0, 0);
    cbParameter = new QComboBox(paParameters);
    cbParameter->setObjectName(QStringLiteral("cbParameter"));
    cbParameter->setEditable(true);
    cbParameter->lineEdit()->setMaxLength(MaxInputLength);
    auto* PLabel = new QLabel(QStringLiteral("Aufrufparameter"), paParameters);
    PLabel->setBuddy(cbParameter);
    PLabel->setMinimumWidth(80);
    PL->addWidget(PLabel);
    PL->addWidget(cbParameter, 1);
    G->addWidget(paParameters, Row++, 0, 1, 2);

    chkbxProjectGlobal = new QCheckBox(QStringLiteral("Allgemeine Projektdatei"), Body);
    chkbxProjectGlobal->setObjectName(QStringLiteral("chkbxProjectGlobal"));
    chkbxProjectGlobal->setToolTip(QStringLiteral("Datei ist sowohl im Hauptprojekt als auch in allen Unterprojekten sichtbar"));
    G->addWidget(chkbxProjectGlobal, Row++, 1);
    chkbxShowInTimepanel = new QCheckBox(QStringLiteral("Aufrufbar aus Zeitleiste"), Body);
    chkbxShowInTimepanel->setObjectName(QStringLiteral("chkbxShowInTimepanel"));
    chkbxShowInTimepanel->setToolTip(QStringLiteral("Datei kann aus der Zeitleiste aufgerufen werden"));
    G->addWidget(chkbxShowInTimepanel, Row++, 1);
    G->setRowStretch(Row, 1);
    InsertIntoMain(Body, 1);

    QObject::connect(edTitel, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    QObject::connect(cbTyp, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    QObject::connect(btnOk, &QPushButton::clicked, this, [this] {
        if (!btnOkClick())
            SetModalResult(mrNone);
    });
}

void TFrmDocument::PrepareAdd(const QString& FileName, TDocumentType Type, bool LockType, const QString& Parameter,
                              int DocumentNumber)
{
    edFilename->setText(FileName);
    edTitel->setText(ExtractFileName(FileName).left(MaxInputLength));
    const int T = int(Type);
    cbTyp->setCurrentIndex(T >= 0 && T < cbTyp->count() ? T : int(TDocumentType::dtLink));
    cbTyp->setEnabled(!LockType);
    chkbxProjectGlobal->setChecked(false);
    chkbxShowInTimepanel->setChecked(true);
    cbParameter->setEditText(Parameter.left(MaxInputLength));
    cbSicherheitsstufe->setCurrentIndex(cbSicherheitsstufe->count() - 1);
    edDocumentNumber->setText(QString::number(DocumentNumber > 0 ? DocumentNumber : NextDocumentNumber()));
    UpdateControls();
    edTitel->setFocus();
}

TDocumentType TFrmDocument::DocumentType() const { return TDocumentType(qMax(0, cbTyp->currentIndex())); }

int TFrmDocument::SecurityLevel() const { return qMax(0, cbSicherheitsstufe->currentIndex()); }

void TFrmDocument::UpdateControls()
{
    paParameters->setVisible(HasParameterExtension(edFilename->text()));
    chkbxProjectGlobal->setEnabled(!aproject_nr.isEmpty());
    if (aproject_nr.isEmpty())
        chkbxProjectGlobal->setChecked(false);
    btnOk->setEnabled(!edTitel->text().trimmed().isEmpty() && !afolder_nr.isEmpty()
                      && (!aclient_nr.isEmpty() || !aproject_nr.isEmpty()));
}

bool TFrmDocument::btnOkClick()
{
    const TDocumentType Type = DocumentType();
    const QString FileName = edFilename->text();
    if (!(SysConfiguration.DMSTypes & TypeBits[int(Type)])) {
        ShowInfoMessage(QStringLiteral("Der Dokumenttyp \"%1\" wurde vom Administrator nicht zugelassen").arg(cbTyp->currentText()),
                        QStringLiteral("Pflichteingabe"));
        cbTyp->setFocus();
        return false;
    }
    const QString Name = FileName.toLower().trimmed().toUpper();
    const QString Include = SysConfiguration.DMSIncludeFiles.trimmed().toUpper();
    const QString Exclude = SysConfiguration.DMSExcludefiles.trimmed().toUpper();
    if ((!Include.isEmpty() && !MatchesMaskList(Name, Include)) || (!Exclude.isEmpty() && MatchesMaskList(Name, Exclude))) {
        ShowError(QStringLiteral("Dateien mit der Endung \"%1\" sind vom Administrator nicht zugelassen.\r\n\r\n"
                                 "Erlaubte Endungen sind: %2\r\nVerbotene Endungen sind: %3")
                      .arg(ExtractFileExt(FileName), SysConfiguration.DMSIncludeFiles, SysConfiguration.DMSExcludefiles),
                  QStringLiteral("Unzulässige Dateiendung"));
        edFilename->setFocus();
        return false;
    }
    if (SysConfiguration.DMSMaxSize > 0 && Type != TDocumentType::dtLink) {
        const qint64 Size = FileSize64(FileName);
        if (Size > SysConfiguration.DMSMaxSize) {
            ShowError(QStringLiteral("Es sind nur Dateien mit einer maximalen Größe von %1 zulässig. Diese Datei hat jedoch eine Größe von %2.")
                          .arg(FormatFileSize(SysConfiguration.DMSMaxSize), FormatFileSize(Size)),
                      QStringLiteral("Unzulässige Dateigröße"));
            edFilename->setFocus();
            return false;
        }
    }
    if (aclient_nr.isEmpty() && aproject_nr.isEmpty()) {
        ShowInfoMessage(QStringLiteral("Sie müssen entweder einen Kunden oder ein Projekt wählen an das Sie das Dokument anhängen wollen."),
                        QStringLiteral("Programmhinweis"));
        return false;
    }

    TNewDocument D;
    D.Document_nr = NewGUIDString();
    D.DocumentNumber = edDocumentNumber->text().toInt();
    D.Type = Type;
    D.FileName = FileName;   // a link keeps the full path
    D.Title = edTitel->text().trimmed();
    D.Parameter = cbParameter->currentText().trimmed();
    D.Folder_nr = afolder_nr;
    D.SecurityLevel = cbSicherheitsstufe->currentData().toInt();
    D.ShowInTimepanel = chkbxShowInTimepanel->isChecked();
    D.ProjectGlobal = chkbxProjectGlobal->isEnabled() && chkbxProjectGlobal->isChecked();
    if (IsStoredDocumentType(Type)) {
        BeginWait();
        QString Error;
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
    return true;
}

bool ShowDocumentAdd(const QString& FileName, QString& Document_nr, QString& Project_nr, QString& Client_nr,
                     TDocumentType DocumentType, bool LockType, const QString& Parameter, const QString& Folder_nr,
                     TNewDocument& Doc)
{
    if (Client_nr.isEmpty() && !Project_nr.isEmpty())
        Client_nr = engine::FieldText(QStringLiteral("select client_nr from projects where project_nr = ?"),
                                      QStringLiteral("client_nr"), {Project_nr});
    TFrmDocument F(QApplication::activeWindow());
    F.aproject_nr = Project_nr;
    F.aclient_nr = Client_nr;
    F.afolder_nr = Folder_nr.isEmpty() ? CentralDocumentFolder : Folder_nr;
    F.PrepareAdd(FileName, DocumentType, LockType, Parameter, 0);
    const bool Ok = ShowModalForm(F) == mrOk && F.ModalResult() == mrOk && !F.adocument_nr.isEmpty();
    Project_nr = F.aproject_nr;
    Client_nr = F.aclient_nr;
    if (!Ok)
        return false;
    Doc = F.Document;
    Document_nr = F.adocument_nr;
    return true;
}

} // namespace kl
