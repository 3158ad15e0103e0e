/*
 * Runs the output of a report: the user picks printer, e-mail, file or FTP, and the report is
 * prepared once and sent that way. The caller sets report, title and file name on the dialog; its
 * first show then loads the remembered choices, so showing must precede output. Output stores the
 * choices, settles the target file, prepares the report and branches by mode into printing,
 * exporting, mailing or uploading. For mail and FTP the document is made in a temporary folder
 * that lives only as long as something may read it. FormPrintShowPrintDialog is the entry and can
 * also output directly, without waiting for input.
 */
#include "reports/FormPrint.h"

#include "reports/FormEMAILConfig.h"
#include "reports/FormEmailReport.h"
#include "reports/FormFTPConfig.h"

#include "controls/KLFuncsFR.h"
#include "controls/dzDialogPanel.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzMRUComboBox.h"
#include "controls/dzWizardHeader.h"
#include "core/KLFuncsConfig.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsSession.h"
#include "core/KLUserSecrets.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"
#include "base/DZInternet.h"
#include "base/dzDialogHook.h"
#include "base/dzFuncs.h"
#include "base/dzSettings.h"
#include "base/dzShell.h"
#include "report/frxClass.h"
#include "report/frxEngine.h"
#include "report/frxExportPDF.h"
#include "report/frxExportRTF.h"
#include "report/frxPreview.h"
#include "report/frxPrint.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QScreen>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace kl {

// Replaces the keyboard query in ShiftDown when set; when empty, the real keyboard decides.
std::function<bool()> PrintDialogShiftDown;
// Supplies the choice of users for btnAddUser2Click, which does nothing while this is empty. The
// result is read as user numbers separated by ";".
TSelectUsersFunc SelectUsersHook;
// Lets the program supply the printer for PrintPrepared. The pointer stays the property of the
// hook's side; a null result means that a printer is created here.
std::function<QPrinter*()> PrintDialogPrinter;

namespace {

// Parameter section of the dialog's own values, "cbPrintOptions" and "OutputRTF". The other
// choices are kept in Configuration.
const QString Print = QStringLiteral("Print");
const QString InvalidNameKey = QStringLiteral("{481A6631-0A06-4714-955E-E72EC83F73FD}");

bool ShiftDown()
{
    if (PrintDialogShiftDown) return PrintDialogShiftDown();
    // Asks for the state of the keys at this moment. The modifiers known from the last event could
    // be out of date when no key event reached this program.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

QString Param(const char* Section, const char* Key, const QVariant& Default = QString())
{
    return ReadUserParam(QLatin1String(Section), QLatin1String(Key), Default).toString();
}

// Counterpart of Param for passwords, which the settings dialogs keep through the secret
// functions.
QString StoredPassword(const char* Section, const char* Key)
{
    return ReadUserSecret(QLatin1String(Section), QLatin1String(Key));
}

// A name from data as a bare file name: no folder part, no "..".
QString BareFileName(const QString& Name)
{
    QString n = Name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole name. "..\Plan..pdf" becomes
    // "../Plan..pdf", then "Plan..pdf" and at last "Plan.pdf". The replacement is repeated because
    // one pass can leave a new pair: "a....b" turns into "a..b" first and only then into "a.b".
    n = n.mid(n.lastIndexOf(QLatin1Char('/')) + 1);
    while (n.contains(QStringLiteral(".."))) n.replace(QStringLiteral(".."), QStringLiteral("."));
    return n;
}

// Exchanges only the two endings this dialog produces, in upper or lower case: "Plan.PDF" with
// ".rtf" gives "Plan.rtf". Another ending counts as part of the name, so "Plan.v2" becomes
// "Plan.v2.pdf" and keeps its "v2".
QString WithExtension(const QString& FileName, const QString& Ext)
{
    const QFileInfo fi(FileName);
    const QString suffix = fi.suffix().toLower();
    if (suffix == QLatin1String("pdf") || suffix == QLatin1String("rtf"))
        return FileName.left(FileName.size() - suffix.size() - 1) + Ext;
    return FileName + Ext;
}

// Folders of files another program still reads (the desktop's mail program,
// a viewer); removed when the program ends.
std::vector<std::unique_ptr<QTemporaryDir>>& FoldersKeptUntilExit()
{
    // Destroying a QTemporaryDir deletes its folder. Being static, the list is destroyed at normal
    // program end, and until then each folder moved into it stays on disk.
    static std::vector<std::unique_ptr<QTemporaryDir>> Folders;
    return Folders;
}

QGroupBox* PrintGroup(QWidget* Parent, const char* Name, const QString& Caption)
{
    auto* g = new QGroupBox(Caption, Parent);
    g->setObjectName(QLatin1String(Name));
    return g;
}

}  // namespace

// Only builds the controls and connects them. Apart from the print option, the remembered values
// are loaded by the first show, because the caller sets printfile, printtitel and Report after
// construction.
TFrmPrint::TFrmPrint(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("FrmPrint"));
    setWindowTitle(QStringLiteral("Drucken"));
    dzdp->hide();
    dialogheader->SetTitel(QStringLiteral("Drucken"));
    dialogheader->SetText(TStringList());
    SetHelpTopic(QStringLiteral("print.htm"));
    btnOk->setText(QStringLiteral("&Ausgeben"));
    btnCancel->setText(QStringLiteral("Schließen"));
    btnHelp->setText(QStringLiteral("Hilfe"));

    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    gbOutputMode = PrintGroup(body, "rgOutputMode", QStringLiteral("Ausgabe"));
    auto* grid = new QGridLayout(gbOutputMode);
    // The ids 0 to 3 are the mode numbers used throughout: for the visible group in
    // UpdateControls, for the branches in Output and, by cast, for TOutputMode. The order of the
    // captions below must keep to them.
    rgOutputMode = new QButtonGroup(gbOutputMode);
    const QStringList modes = {QStringLiteral("&Drucker"), QStringLiteral("&E-Mail"),
                               QStringLiteral("&Datei (PDF,RTF)"), QStringLiteral("&FTP-Upload")};
    for (int i = 0; i < modes.size(); ++i) {
        auto* r = new QRadioButton(modes[i], gbOutputMode);
        r->setObjectName(QStringLiteral("rgOutputMode%1").arg(i));
        rgOutputMode->addButton(r, i);
        // Fills column by column in two rows: mode 1 goes to row 1, column 0 and mode 2 to row 0,
        // column 1.
        grid->addWidget(r, i % 2, i / 2);
    }
    layout->addWidget(gbOutputMode);

    gbPrinter = PrintGroup(body, "gbPrinter", QStringLiteral("Gewählter Drucker"));
    auto* pl = new QHBoxLayout(gbPrinter);
    lbPrinter = new QLabel(gbPrinter);
    lbPrinter->setObjectName(QStringLiteral("lbPrinter"));
    btnSetupPrinter = new QPushButton(QStringLiteral("Eigenschaften"), gbPrinter);
    btnSetupPrinter->setObjectName(QStringLiteral("btnSetupPrinter"));
    btnSetupPrinter->setToolTip(QStringLiteral("Druckereigenschaften ändern"));
    cbPrintOptions = new QComboBox(gbPrinter);
    cbPrintOptions->setObjectName(QStringLiteral("cbPrintOptions"));
    // The order is the Option number of PrintPrepared: 0 prints at once, 1 shows the preview, 2
    // opens the print dialog first. The index is also stored, so moving entries would change
    // remembered choices.
    cbPrintOptions->addItems({QStringLiteral("Direktdruck"), QStringLiteral("Vorschau anzeigen"),
                              QStringLiteral("Druckeigenschaften anzeigen")});
    pl->addWidget(lbPrinter, 1);
    pl->addWidget(cbPrintOptions);
    pl->addWidget(btnSetupPrinter);
    layout->addWidget(gbPrinter);

    gbEmail = PrintGroup(body, "gbEmail", QStringLiteral("E-Mail"));
    auto* el = new QGridLayout(gbEmail);
    cbEmail = new TdzMRUComboBox(gbEmail);
    cbEmail->setObjectName(QStringLiteral("cbEmail"));
    cbEmail->Section = QStringLiteral("MRUEmail");
    btnAddUser2 = new QToolButton(gbEmail);
    btnAddUser2->setObjectName(QStringLiteral("btnAddUser2"));
    btnAddUser2->setText(QStringLiteral("..."));
    btnAddUser2->setToolTip(QStringLiteral("Mitarbeiter zur Benachrichtigung wählen"));
    cbEmailSubject = new TdzMRUComboBox(gbEmail);
    cbEmailSubject->setObjectName(QStringLiteral("cbEmailSubject"));
    cbEmailSubject->Section = QStringLiteral("MRUEmailSubject");
    memEmailtext = new QPlainTextEdit(gbEmail);
    memEmailtext->setObjectName(QStringLiteral("memEmailtext"));
    lbEmail = new QLabel(gbEmail);
    lbEmail->setObjectName(QStringLiteral("lbEmail"));
    btnEmail = new QPushButton(QStringLiteral("Eigenschaften"), gbEmail);
    btnEmail->setObjectName(QStringLiteral("btnEmail"));
    btnEmail->setToolTip(QStringLiteral("E-Mail-Einstellungen ändern"));
    el->addWidget(new QLabel(QStringLiteral("Empfänger"), gbEmail), 0, 0);
    el->addWidget(cbEmail, 0, 1);
    el->addWidget(btnAddUser2, 0, 2);
    el->addWidget(new QLabel(QStringLiteral("Betreff"), gbEmail), 1, 0);
    el->addWidget(cbEmailSubject, 1, 1, 1, 2);
    el->addWidget(new QLabel(QStringLiteral("Text"), gbEmail), 2, 0);
    el->addWidget(memEmailtext, 2, 1, 1, 2);
    el->addWidget(lbEmail, 3, 1);
    el->addWidget(btnEmail, 3, 2);
    layout->addWidget(gbEmail);

    gbFile = PrintGroup(body, "gbFile", QStringLiteral("Datei"));
    auto* fl = new QHBoxLayout(gbFile);
    edFile = new QLineEdit(gbFile);
    edFile->setObjectName(QStringLiteral("edFile"));
    fl->addWidget(edFile);
    layout->addWidget(gbFile);

    gbFTP = PrintGroup(body, "gbFTP", QStringLiteral("FTP-Upload"));
    auto* tl = new QGridLayout(gbFTP);
    lbFTP = new QLabel(QStringLiteral("FTP-Server"), gbFTP);
    lbFTP->setObjectName(QStringLiteral("lbFTP"));
    edFTPpath = new QLineEdit(gbFTP);
    edFTPpath->setObjectName(QStringLiteral("edFTPpath"));
    btnFTP = new QPushButton(QStringLiteral("Eigenschaften"), gbFTP);
    btnFTP->setObjectName(QStringLiteral("btnFTP"));
    btnFTP->setToolTip(QStringLiteral("FTP-Einstellungen ändern"));
    tl->addWidget(lbFTP, 0, 0, 1, 2);
    tl->addWidget(btnFTP, 0, 2);
    tl->addWidget(new QLabel(QStringLiteral("Zielverzeichnis"), gbFTP), 1, 0);
    tl->addWidget(edFTPpath, 1, 1, 1, 2);
    layout->addWidget(gbFTP);

    gbOptionen = PrintGroup(body, "gbOptionen", QStringLiteral("Optionen"));
    auto* ol = new QVBoxLayout(gbOptionen);
    chkbxShowPDF = new QCheckBox(QStringLiteral("Dokumentdatei nach dem Erzeugen anzeigen"), gbOptionen);
    chkbxShowPDF->setObjectName(QStringLiteral("chkbxShowPDF"));
    // The two file types exclude each other because they share the parent gbOptionen. The mode
    // buttons have another parent, and so choosing a mode does not clear the file type.
    rbOutputFilePDF = new QRadioButton(QStringLiteral("PDF-Datei"), gbOptionen);
    rbOutputFilePDF->setObjectName(QStringLiteral("rbOutputFilePDF"));
    rbOutputFileRTF = new QRadioButton(QStringLiteral("RTF-Datei (Textverarbeitung)"), gbOptionen);
    rbOutputFileRTF->setObjectName(QStringLiteral("rbOutputFileRTF"));
    rbOutputFilePDF->setChecked(true);
    ol->addWidget(chkbxShowPDF);
    ol->addWidget(rbOutputFilePDF);
    ol->addWidget(rbOutputFileRTF);
    layout->addWidget(gbOptionen);
    InsertIntoMain(body);

    chkbxCloseDialog = new QCheckBox(QStringLiteral("Dialog nicht mehr anzeigen"), paButtons);
    chkbxCloseDialog->setObjectName(QStringLiteral("chkbxCloseDialog"));
    chkbxCloseDialog->setToolTip(QStringLiteral(
        "Diesen Dialog in Zukunft überspringen. Halten Sie beim öffnen die Umschalttaste (Shift) gedrückt um den "
        "Dialog wieder anzuzeigen."));
    // The cast is unchecked and needs a QHBoxLayout on the button panel.
    static_cast<QHBoxLayout*>(paButtons->layout())->insertWidget(0, chkbxCloseDialog);

    // Defaults to 1, the preview. The clamp keeps a stored value outside 0 to 2 from leaving the
    // box without a selection.
    cbPrintOptions->setCurrentIndex(std::clamp(ReadUserParam(Print, QStringLiteral("cbPrintOptions"), 1).toInt(), 0, 2));

    // idClicked comes from the user's clicks only. Code that sets the mode through
    // SetOutputModeIndex has to call UpdateControls itself, as LoadChoices does at its end.
    QObject::connect(rgOutputMode, &QButtonGroup::idClicked, this, [this] { UpdateControls(); });
    QObject::connect(rbOutputFilePDF, &QRadioButton::clicked, this, [this] { SetExtension(QStringLiteral(".pdf")); });
    QObject::connect(rbOutputFileRTF, &QRadioButton::clicked, this, [this] { SetExtension(QStringLiteral(".rtf")); });
    QObject::connect(btnAddUser2, &QToolButton::clicked, this, [this] { btnAddUser2Click(); });
    QObject::connect(edFile, &QLineEdit::textChanged, this, [this](const QString& Text) {
        // Only the part after the last separator is tested, so the folder in the text does not
        // count. The colour is just a hint while typing; CheckFileName asks the user when the
        // output starts.
        const bool bad = InvalidFileNameCharPos(QFileInfo(Text).fileName()) > 0;
        edFile->setStyleSheet(bad ? QStringLiteral("background-color: red") : QString());
    });
    QObject::connect(btnSetupPrinter, &QPushButton::clicked, this, [this] {
        QPrinter printer;
        QPrintDialog dlg(&printer, this);
        // The chosen name goes into the label, from where Output copies it to the configuration
        // and PrintPrepared takes it. Cancelling leaves the label as it was.
        if (ShowModalForm(dlg) == QDialog::Accepted) lbPrinter->setText(printer.printerName());
    });
    QObject::connect(btnEmail, &QPushButton::clicked, this, [this] {
        // The labels for mail server and FTP target show stored parameters, so they are read again
        // after the settings dialog has closed.
        ShowEmailConfig();
        UpdateControls();
    });
    QObject::connect(btnFTP, &QPushButton::clicked, this, [this] {
        ShowFTPConfig();
        UpdateControls();
    });
    // After the base's modal-result handler: stays open when nothing was output.
    QObject::connect(btnOk, &QPushButton::clicked, this, [this] {
        // mrNone takes back the result that would close the dialog, which lets the user correct
        // the input and try again.
        if (!Output()) SetModalResult(mrNone);
    });
}

TFrmPrint::~TFrmPrint()
{
    // Saved however the dialog ends, even without output. The constructor of the next dialog reads
    // it back.
    WriteUserParam(Print, QStringLiteral("cbPrintOptions"), cbPrintOptions->currentIndex());
}

// -1 when no mode is checked, which is the state before LoadChoices has run.
int TFrmPrint::OutputModeIndex() const { return rgOutputMode->checkedId(); }

void TFrmPrint::SetOutputModeIndex(int Value)
{
    // Limits the value to the existing buttons: 7 selects 3 and -1 selects 0. The previous button
    // is released by the exclusive group.
    if (QAbstractButton* b = rgOutputMode->button(std::clamp(Value, 0, 3))) b->setChecked(true);
}

void TFrmPrint::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window. Placing again would then move a dialog the user has put elsewhere.
    if (Event->spontaneous()) return;
    PlaceByOwner();
    // Once per dialog, so that hiding and showing it does not overwrite the user's input.
    if (!FLoaded) LoadChoices();
}

void TFrmPrint::PlaceByOwner()
{
    // The to-do windows are small tool windows at a screen edge: from them
    // the dialog comes up in the middle of the screen, as without an owner.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QString name = owner ? owner->objectName().toLower() : QString();
    const bool onScreen = !owner || name == u"frmtodolist" || name == u"frmtodolistrest";
    const QScreen* s = owner ? owner->screen() : screen();
    // Without a usable rectangle, such as when no screen is known, the dialog stays where it is.
    const QRect area = onScreen ? (s ? s->geometry() : QRect()) : owner->frameGeometry();
    if (area.isEmpty()) return;
    const QRect frame = frameGeometry();
    // Half of the spare space goes to each side: an area from 100 with width 800 and a frame of
    // width 500 gives 100 + 300 / 2 = 250. A dialog larger than its owner gets a negative share
    // and extends evenly beyond it.
    move(area.left() + (area.width() - frame.width()) / 2, area.top() + (area.height() - frame.height()) / 2);
}

void TFrmPrint::LoadChoices()
{
    FLoaded = true;
    cbEmail->Open(UserParamStore, true);
    cbEmailSubject->Open(UserParamStore, true);
    // The recipient is kept across the second Open and put back after it, so the address given by
    // the caller is not replaced by what opening the list leaves in the box.
    const QString given = cbEmail->currentText();
    cbEmail->Open(UserParamStore);
    cbEmailSubject->Open(UserParamStore);
    cbEmail->setCurrentText(given);
    if (!Configuration) return;
    SetOutputModeIndex(int(Configuration->OutputMode));
    lbPrinter->setText(Configuration->OutputPrinter.isEmpty() ? QStringLiteral("< keiner >")
                                                              : Configuration->OutputPrinter);
    // The caller's recipient goes first; the remembered one fills in only when none was given.
    if (cbEmail->currentText().isEmpty()) cbEmail->setCurrentText(Configuration->OutputEmail);
    cbEmailSubject->setCurrentText(printtitel);
    chkbxShowPDF->setChecked(Configuration->OutputShowPDF);
    memEmailtext->setPlainText(Configuration->OutputEmailtext);
    edFTPpath->setText(Configuration->OutputFTPPath);
    const bool rtf = ReadUserParam(Print, QStringLiteral("OutputRTF"), false).toBool();
    rbOutputFileRTF->setChecked(rtf);
    rbOutputFilePDF->setChecked(!rtf);
    chkbxCloseDialog->setChecked(Configuration->DirectPrint);
    // Must be set before the file name is made below, which takes its ending from it.
    extension = rtf ? QStringLiteral(".rtf") : QStringLiteral(".pdf");
    // The folder comes from the last output, the name from this report. With "/out/Old.pdf"
    // remembered and "Plan" as printfile, the box shows "/out/Plan.pdf". If nothing is remembered,
    // the user's files folder is taken.
    QString folder = QFileInfo(Configuration->OutputFile).path();
    if (Configuration->OutputFile.isEmpty()) folder = UserFilesFolder();
    edFile->setText(QDir(folder).filePath(BareFileName(WithExtension(QFileInfo(printfile).fileName(), extension))));
    UpdateControls();
}

void TFrmPrint::UpdateControls()
{
    // With no mode checked (-1) none of the four target groups is visible.
    const int mode = OutputModeIndex();
    gbPrinter->setVisible(mode == 0);
    gbEmail->setVisible(mode == 1);
    gbFile->setVisible(mode == 2);
    gbFTP->setVisible(mode == 3);
    // File type and display after creation matter to the three modes that write a document, not to
    // the printer.
    gbOptionen->setVisible(mode != 0);
    lbFTP->setText(Param("FTP", "Host") + QLatin1Char('/') + Param("FTP", "HostDir"));
    // Takes the same "UseSMTP" value that Output reads later to decide whether the temporary
    // folder must outlive the dialog.
    lbEmail->setText(ReadUserParam(QStringLiteral("Email"), QStringLiteral("UseSMTP"), false).toBool()
                         ? Param("Email", "SMTPServer")
                         : QStringLiteral("MAPI"));
    // The groups differ in height, so the window is fitted again to those now visible.
    adjustSize();
}

void TFrmPrint::SetExtension(const QString& Value)
{
    extension = Value;
    // An empty box stays empty; otherwise it would show a bare ".pdf" as if it were a name.
    if (!edFile->text().isEmpty()) edFile->setText(WithExtension(edFile->text(), Value));
}

// Appends the addresses of the chosen users to the text already in the recipient box, which is
// written back once at the end. Users without an address are named in a message and the loop goes
// on with the next one.
void TFrmPrint::btnAddUser2Click()
{
    if (!SelectUsersHook) return;
    const QString keys = SelectUsersHook(this, QStringLiteral("Empfänger wählen"),
                                         QStringLiteral("Bitte wählen Sie einen Mitarbeiter der die E-Mail empfangen soll."));
    if (keys.isEmpty()) return;
    QString text = cbEmail->currentText();
    for (const QString& raw : keys.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = raw.trimmed();
        const QString mail =
            SelectSingleValue(QStringLiteral("select email from users where user_nr = ?"), QStringLiteral("email"),
                              QString(), {key})
                .toString()
                .trimmed();
        if (!mail.isEmpty()) {
            // Compared in upper case, so an address already in the box is not added again because
            // of different spelling. This also covers a user chosen twice, since text grows within
            // the loop.
            if (text.toUpper().contains(mail.toUpper())) continue;
            // The separator is set only between entries: two addresses on an empty box give "a@x ;
            // b@x", without a leading ";".
            text += (text.isEmpty() ? QString() : QStringLiteral(" ; ")) + mail;
        } else {
            const QString shortcut = SelectSingleValue(QStringLiteral("select shortcut from users where user_nr = ?"),
                                                       QStringLiteral("shortcut"), QString(), {key})
                                         .toString();
            ShowInfoMessage(Format(QStringLiteral("Mitarbeiter \"%s\" hat keine E-Mailadresse"), shortcut));
        }
    }
    cbEmail->setCurrentText(text);
}

// The name checked as on leaving the file box; false when the user declines.
bool TFrmPrint::CheckFileName(QString& FileName)
{
    const QString name = QFileInfo(FileName).fileName();
    // The position counts from 1, and 0 or less means that the name is fine. For "a?b.pdf" with
    // position 2, mid(1, 1) shows the "?" to the user.
    const int pos = InvalidFileNameCharPos(name);
    if (pos <= 0) return true;
    const QString content = QStringLiteral("Dies ist kein gültiger Dateiname.\n\n\"") + name +
                            QStringLiteral("\"\n\nZeichen: \"") + name.mid(pos - 1, 1) +
                            QStringLiteral("\"\n\nWollen Sie die betroffenen Zeichen automatisch ersetzen und fortfahren?");
    if (!AskWarning(content, QStringLiteral("Ungültiger Ausgabename"), InvalidNameKey)) return false;
    // FileName is changed in place, so the caller continues with the corrected name.
    FileName = MakeValidFileName(FileName, true);
    return true;
}

// Called on closing as well as from Output, so the choice to skip the dialog is kept even when
// nothing was output.
void TFrmPrint::StoreDirectPrint()
{
    if (Configuration) Configuration->DirectPrint = chkbxCloseDialog->isChecked();
}

void TFrmPrint::closeEvent(QCloseEvent* Event)
{
    StoreDirectPrint();
    TfrmKLBaseDialog::closeEvent(Event);
}

// Writes the prepared report to FileName and reports a failure to the user itself; callers only
// pass the result on. Needs Report set and PrepareReport done, which Output sees to.
bool TFrmPrint::ExportTo(const QString& FileName, bool Rtf)
{
    bool ok;
    QString error;
    // The default folder (the documents folder) may not exist yet.
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    if (Rtf) {
        TfrxRTFExport e;
        e.FileName = FileName;
        ok = e.Export(*Report);
        // The text is copied because the exporter ends with this block while the message is built
        // after it.
        error = e.ErrorText;
    } else {
        TfrxPDFExport e;
        e.FileName = FileName;
        e.Title = printtitel;
        e.Author = QStringLiteral("Kelvo");
        e.Subject = cbEmailSubject->currentText();
        ok = e.Export(*Report);
        error = e.ErrorText;
    }
    if (!ok) {
        ShowErrorOwner(this, Format(QStringLiteral("Die Datei \"%s\" konnte nicht geschrieben werden:\n%s"),
                                    FileName, error),
                       QStringLiteral("Ausgabe"));
        return false;
    }
    // Applies to mail and FTP as well, since both export through here. The viewer may still have
    // the file open after the return, which is why Output then keeps the temporary folder.
    if (chkbxShowPDF->isChecked()) ShellOpen(FileName);
    return true;
}

// One of the two radio buttons is checked, so one format is written. The check for the file makes
// sure that mailing or uploading starts only with a document on disk.
bool TFrmPrint::ExportForSending(const QString& FileName)
{
    bool ok = false;
    if (rbOutputFileRTF->isChecked()) ok = ExportTo(FileName, true);
    if (!ok && rbOutputFilePDF->isChecked()) ok = ExportTo(FileName, false);
    return ok && QFileInfo::exists(FileName);
}

bool TFrmPrint::PrintPrepared(int Option)
{
    // The pages exist only after the report was prepared; without them there is nothing to show or
    // print.
    const TfrxPreparedPages* pages = Report->PreparedPages();
    if (!pages) return false;
    if (Option == 1) {
        QDialog dlg(this);
        dlg.setObjectName(QStringLiteral("frmPreview"));
        dlg.setWindowTitle(printtitel);
        auto* preview = new TfrxPreview(&dlg);
        preview->SetReport(Report);
        preview->ExportTitle = printtitel;
        // The handlers hold dlg by reference. That works because the preview is a child of dlg and
        // both end in this block.
        preview->OnExportError = [&dlg](const QString& Message) { ShowErrorOwner(&dlg, Message, QStringLiteral("Exportieren")); };
        preview->OnReportError = [&dlg](const QString& Message) { ShowErrorOwner(&dlg, Message, QStringLiteral("Vorschau")); };
        auto* l = new QVBoxLayout(&dlg);
        l->addWidget(preview);
        dlg.resize(900, 700);
        ShowModalForm(dlg);
        // Showing the preview counts as done, however it was closed, and so the print dialog
        // closes too.
        return true;
    }
    // Owns the printer only if it was created here. It is declared outside the block below because
    // printer still points to it while printing.
    std::unique_ptr<QPrinter> own;
    QPrinter* printer = PrintDialogPrinter ? PrintDialogPrinter() : nullptr;
    if (!printer) {
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (!Configuration || Configuration->OutputPrinter.isEmpty()) {
        } else if (QPrinterInfo::printerInfo(Configuration->OutputPrinter).isNull() == false) {
            own->setPrinterName(Configuration->OutputPrinter);
        }
        printer = own.get();
    }
    printer->setDocName(printtitel);
    if (Option == 2) {
        QPrintDialog dlg(printer, this);
        // Cancelling counts as not printed, which leaves the print dialog open for another choice.
        if (ShowModalForm(dlg) != QDialog::Accepted) return false;
    }
    QString error;
    if (!frxPrintPages(*pages, *printer, error)) {
        ShowErrorOwner(this, error, QStringLiteral("Drucken"));
        return false;
    }
    return true;
}

bool TFrmPrint::SendMail(const QString& FileName)
{
    // The last argument asks for the mail window, so the user can still edit recipients, subject
    // and text before sending, also when this dialog itself was skipped.
    return SendReportEmail(FileName, cbEmail->currentText(), cbEmailSubject->currentText(),
                           memEmailtext->toPlainText(), false, true);
}

// Connects with the stored FTP settings, the ones ShowFTPConfig writes. Only the target folder
// comes from this dialog, and it is appended to the stored one.
bool TFrmPrint::Upload(const QString& FileName)
{
    const QString ftp = QStringLiteral("FTP");
    auto number = [&](const char* Key, int Default) { return ReadUserParam(ftp, QLatin1String(Key), Default).toInt(); };
    TDZFtp f;
    f.Address = Param("FTP", "Host");
    f.Username = Param("FTP", "Username");
    f.Password = StoredPassword("FTP", "Password");
    f.TimeOut = number("Timeout", 30);
    f.Retries = number("Retries", 3);
    f.RetryDelay = number("RetryDelay", 1);
    f.Proxy = Param("FTP", "Proxy");
    f.ProxyPort = number("ProxyPort", 0);
    f.Passive = ReadUserParam(ftp, QStringLiteral("Passive"), false).toBool();
    f.FWType = number("FWType", 0);
    f.FWUserId = Param("FTP", "FWUserID");
    f.FWPassword = StoredPassword("FTP", "FWPassword");
    f.FWAuthenticate = ReadUserParam(ftp, QStringLiteral("FWAuthenticate"), false).toBool();
    // "host:port" names another port than 21.
    const qsizetype colon = f.Address.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) {
        bool ok = false;
        const int port = f.Address.mid(colon + 1).toInt(&ok);
        // A text after the colon that is no number leaves the address whole and the port
        // untouched.
        if (ok) {
            f.Port = port;
            f.Address = f.Address.left(colon);
        }
    }
    QString dir = Param("FTP", "HostDir");
    // Exactly one separator is put between the two parts when the stored folder has none:
    // "reports" and "2024" give "reports/2024". Either kind of slash at the end is accepted.
    if (!dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QLatin1Char('\\'))) dir += QLatin1Char('/');
    dir += edFTPpath->text();
    return f.Send(FileName, dir, QString(), true, true);
}

// Returns true only when the chosen way succeeded; the Ok handler closes the dialog on that. The
// choices are stored first, so they are remembered even if a later step fails or is cancelled.
bool TFrmPrint::Output()
{
    const int mode = OutputModeIndex();
    if (Configuration) {
        Configuration->OutputMode = TOutputMode(std::clamp(mode, 0, 3));
        // "< keiner >" is the label's text for no printer and must not be stored as a printer's
        // name. The same text is set in LoadChoices; both have to stay equal.
        if (lbPrinter->text() != QLatin1String("< keiner >")) Configuration->OutputPrinter = lbPrinter->text();
        Configuration->OutputEmail = cbEmail->currentText();
        Configuration->OutputFile = edFile->text();
        Configuration->OutputShowPDF = chkbxShowPDF->isChecked();
        Configuration->OutputEmailtext = memEmailtext->toPlainText();
        Configuration->OutputFTPPath = edFTPpath->text();
    }
    WriteUserParam(Print, QStringLiteral("OutputRTF"), rbOutputFileRTF->isChecked());
    StoreDirectPrint();

    const bool rtf = rbOutputFileRTF->isChecked();
    // What is mailed or uploaded is made in a fresh folder of its own, which
    // only this user can enter: no file or link of another user is there to
    // be read or followed. It goes again after sending.
    std::unique_ptr<QTemporaryDir> sendFolder;
    QString file = edFile->text();
    if (mode == 1 || mode == 3) {
        sendFolder = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("kelvo-XXXXXX")));
        if (!sendFolder->isValid()) {
            ShowErrorOwner(this, QStringLiteral("Der temporäre Ordner der Ausgabe kann nicht angelegt werden:\n")
                                     + sendFolder->errorString(),
                           QStringLiteral("Ausgabe"));
            return false;
        }
        file = sendFolder->filePath(BareFileName(printfile));
    }
    if (mode != 0) {
        file = WithExtension(file, rtf ? QStringLiteral(".rtf") : QStringLiteral(".pdf"));
        // The printer needs no file name, so mode 0 skips the check. Leaving here destroys
        // sendFolder and with it the temporary folder.
        if (!CheckFileName(file)) return false;
    }
    if (!Report) return false;
    // Preparing and sending can open further windows that process events; the disabled button
    // keeps a second output from being started meanwhile.
    btnOk->setEnabled(false);
    // A name already set by the report is kept. Otherwise "Plan.pdf" gives the name "Plan".
    if (Report->Name.isEmpty()) Report->Name = QFileInfo(file).completeBaseName();
    // Replaces the footers before the report is prepared, because the pages are made from the
    // objects as they stand then. An empty setting leaves the template's own text, and a missing
    // object or one of another type is skipped.
    const QString footerText = ReadUserParams(SysConfiguration.sysparams, QStringLiteral("Config"),
                                              QStringLiteral("Template_Footertext"), QString())
                                   .toString();
    if (!footerText.isEmpty())
        for (const char* name : {"FooterLeft", "lbFooterRight"})
            if (auto* m = dynamic_cast<TfrxMemoView*>(Report->FindObject(QLatin1String(name)))) m->Text = footerText;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The result is kept in a variable so that the wait cursor is taken back before an error
    // message can open.
    const bool prepared = Report->PrepareReport();
    QApplication::restoreOverrideCursor();
    bool done = false;
    if (!prepared) {
        ShowErrorOwner(this, Report->Errors.join(QLatin1Char('\n')), QStringLiteral("Drucken"));
    } else {
        switch (mode) {
        case 0: done = PrintPrepared(cbPrintOptions->currentIndex()); break;
        // The && stops at a failed export, so no mail is started without its document. The upload
        // below works the same way.
        case 1: done = ExportForSending(file) && SendMail(file); break;
        case 2: done = ExportTo(file, rtf); break;
        case 3: done = ExportForSending(file) && Upload(file); break;
        default: break;
        }
    }
    btnOk->setEnabled(true);
    // The desktop's mail program and a viewer read the file after we return.
    const bool stillRead = chkbxShowPDF->isChecked()
                           || (mode == 1 && !ReadUserParam(QStringLiteral("Email"), QStringLiteral("UseSMTP"), false).toBool());
    // Moving the folder into the list delays its deletion until the program ends. In the other
    // cases sendFolder still owns it and removes it on return, after sending over SMTP for
    // example.
    if (sendFolder && stillRead && QFileInfo::exists(file))
        FoldersKeptUntilExit().push_back(std::move(sendFolder));
    return done;
}

bool FormPrintShowPrintDialog(QWidget* Owner, TfrxReport* Report, const QString& Title, const QString& FileName,
                              const QString& EmailTo, bool Modal)
{
    // Gives the dialog the active window as owner when the caller names none, which PlaceByOwner
    // then uses for the position.
    if (!Owner) Owner = QApplication::activeWindow();
    TFrmPrint dlg(Owner);
    QString name = CleanFileName(FileName);
    // A name whose folder does not exist is moved to the temporary folder and keeps only its last
    // part: "/gone/Plan" becomes "Plan" in there.
    if (!name.isEmpty() && !QFileInfo(name).dir().exists()) name = QDir(QDir::tempPath()).filePath(QFileInfo(name).fileName());
    // These values must be set before the dialog is shown, as the first show takes recipient,
    // title and file name from them.
    dlg.cbEmail->setCurrentText(EmailTo);
    dlg.printfile = name;
    dlg.printtitel = Title;
    dlg.Report = Report;
    dlg.modalreport = Modal;
    if (Configuration && Configuration->DirectPrint && !ShiftDown()) {
        // Not only for display: show() brings the show event that runs LoadChoices. Without it no
        // output mode would be checked and Output would do nothing. Holding Shift skips this
        // branch and brings the dialog back.
        dlg.show();
        const bool done = dlg.Output();
        dlg.hide();
        return done;
    }
    // Ok closes the dialog only after a successful Output, so mrOk means that something was
    // output.
    return ShowModalForm(dlg) == mrOk;
}

void InstallPrintDialog()
{
    // From here on callers of the hook reach this dialog without having to include it. Has to run
    // before the first report is to be printed through the hook.
    ShowPrintDialogHook = FormPrintShowPrintDialog;
    // The preview's own dialogs (page set-up, printer) through the dialog layer.
    frxModalDialogHook = [](QDialog& Dialog) { return ShowModalForm(Dialog); };
}

}  // namespace kl
