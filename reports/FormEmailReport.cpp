/*
 * Sends a report file by e-mail, on request after a dialog in which recipients, subject and text
 * can be edited. SendReportEmail is the common path: it runs ShowEmailReportDialog if asked, then
 * sends by MAPI or SMTP according to the settings TfrmEmailConfig stores. The dialog's texts and
 * FileName must be set before it is shown, because the first showing binds the history lists and
 * adapts captions to the file name. Cancelling the dialog ends the whole operation with false.
 */
#include "reports/FormEmailReport.h"

#include "reports/FormEMAILConfig.h"
#include "reports/FormPrint.h"

#include "controls/KLFuncsFR.h"
#include "controls/dzDialogPanel.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzMRUComboBox.h"
#include "controls/dzWizardHeader.h"
#include "core/KLDataset.h"
#include "core/KLFuncsSession.h"
#include "core/KLUserSecrets.h"
#include "base/DZInternet.h"
#include "base/dzDialogHook.h"
#include "base/dzShell.h"
#include "rtl/Classes.h"
#include "rtl/Controls.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kl {

namespace {

// Must stay equal to the section TfrmEmailConfig writes to; otherwise the defaults apply here and
// the mail goes out by MAPI.
const QString ReportEmailSection = QStringLiteral("Email");

void BringApplicationToFront()
{
    // Null when no window of this program is active; nothing is raised then.
    if (QWidget* w = QApplication::activeWindow()) {
        w->raise();
        w->activateWindow();
    }
}

}  // namespace

TFrmEmailReport::TFrmEmailReport(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("FrmEmailReport"));
    setWindowTitle(QStringLiteral("E-Mailreport senden"));
    dzdp->hide();
    dialogheader->SetTyp(itInfo);
    dialogheader->SetTitel(QStringLiteral("E-Mailtext bearbeiten"));
    TStringList text;
    text.Add(QStringLiteral("Bitte geben Sie den Empfänger und den Text Ihrer Nachricht ein"));
    dialogheader->SetText(text);
    SetHelpTopic(QStringLiteral("email.htm"));
    btnOk->setText(QStringLiteral("&Ok"));
    btnCancel->setText(QStringLiteral("Abbruch"));
    btnHelp->setText(QStringLiteral("Hilfe"));

    auto* body = new QWidget(this);
    auto* grid = new QGridLayout(body);
    cbEmail = new TdzMRUComboBox(body);
    cbEmail->setObjectName(QStringLiteral("cbEmail"));
    cbEmail->setEditable(true);
    // Names the stored list of earlier entries. It has to be set before FormShow opens the box.
    cbEmail->Section = QStringLiteral("MRUEmail");
    btnAddUser2 = new QToolButton(body);
    btnAddUser2->setObjectName(QStringLiteral("btnAddUser2"));
    btnAddUser2->setText(QStringLiteral("..."));
    btnAddUser2->setToolTip(QStringLiteral("Mitarbeiter zur Benachrichtigung"));
    cbEmailSubject = new TdzMRUComboBox(body);
    cbEmailSubject->setObjectName(QStringLiteral("cbEmailSubject"));
    cbEmailSubject->setEditable(true);
    cbEmailSubject->Section = QStringLiteral("MRUEmailSubject");
    memEmailtext = new QPlainTextEdit(body);
    memEmailtext->setObjectName(QStringLiteral("memEmailtext"));
    paShowPDF = new QWidget(body);
    paShowPDF->setObjectName(QStringLiteral("paShowPDF"));
    auto* pl = new QHBoxLayout(paShowPDF);
    pl->setContentsMargins(0, 0, 0, 0);
    btnShowPDF = new QPushButton(QStringLiteral("Bericht anzeigen"), paShowPDF);
    btnShowPDF->setObjectName(QStringLiteral("btnShowPDF"));
    pl->addWidget(btnShowPDF);
    pl->addStretch(1);
    grid->addWidget(new QLabel(QStringLiteral("Empfänger"), body), 0, 0);
    grid->addWidget(cbEmail, 0, 1);
    grid->addWidget(btnAddUser2, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Betreff"), body), 1, 0);
    grid->addWidget(cbEmailSubject, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Text"), body), 2, 0, Qt::AlignTop);
    grid->addWidget(memEmailtext, 2, 1, 1, 2);
    grid->addWidget(paShowPDF, 3, 1, 1, 2);
    InsertIntoMain(body, 1);

    // These signals also fire when ShowEmailReportDialog fills in the texts, so UpdateControls has
    // to cope with being called before the dialog is visible.
    QObject::connect(cbEmail, &QComboBox::editTextChanged, this, [this] { UpdateControls(); });
    QObject::connect(cbEmailSubject, &QComboBox::editTextChanged, this, [this] { UpdateControls(); });
    QObject::connect(memEmailtext, &QPlainTextEdit::textChanged, this, [this] { UpdateControls(); });
    QObject::connect(btnAddUser2, &QToolButton::clicked, this, [this] { btnAddUser2Click(); });
    // FileName is read at the click, not at connection time, so it may be set after construction.
    QObject::connect(btnShowPDF, &QPushButton::clicked, this, [this] { OpenPDFFile(FileName); });
}

void TFrmEmailReport::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window. Together with FShown this keeps FormShow to one run; a repeat would reset focus and
    // captions.
    if (!Event->spontaneous() && !FShown) FormShow();
}

void TFrmEmailReport::FormShow()
{
    FShown = true;
    BringApplicationToFront();
    // Bound to their lists without losing the texts the caller gave.
    const QString recipients = cbEmail->currentText(), subject = cbEmailSubject->currentText();
    // Opening a box connects it to its stored list and may change the edit text. That is why both
    // texts were saved above and are put back below.
    cbEmail->Open(UserParamStore);
    cbEmailSubject->Open(UserParamStore);
    cbEmail->setCurrentText(recipients);
    cbEmailSubject->setCurrentText(subject);
    cbEmail->setFocus();
    btnShowPDF->setToolTip(QFileInfo(FileName).fileName());
    btnAddUser2->show();
    // The file name decides, not the folder, and case is ignored: "Rechnung_1001.pdf" switches the
    // dialog to invoice wording. The button for choosing employees is hidden then.
    if (QFileInfo(FileName).fileName().toLower().contains(QStringLiteral("rechnung_"))) {
        btnShowPDF->setText(QStringLiteral("Rechnung anzeigen"));
        setWindowTitle(QStringLiteral("Rechnung per E-Mail senden"));
        btnAddUser2->hide();
    }
    // Called directly because putting back unchanged texts need not fire a signal, and the state
    // of the PDF button depends on FileName, which has no signal.
    UpdateControls();
}

void TFrmEmailReport::UpdateControls()
{
    // Recipient and subject are required, while an empty message text is allowed. The form of an
    // address is not checked.
    btnOk->setEnabled(!cbEmail->currentText().isEmpty() && !cbEmailSubject->currentText().isEmpty());
    // The file is looked up on each call, so the row disappears at the next edit if the file has
    // been removed meanwhile.
    const bool exists = !FileName.isEmpty() && QFileInfo::exists(FileName);
    btnShowPDF->setEnabled(exists);
    paShowPDF->setVisible(exists);
}

void TFrmEmailReport::btnAddUser2Click()
{
    // The user selection is supplied from outside through a hook; without one the button does
    // nothing.
    if (!SelectUsersHook) return;
    const QString keys = SelectUsersHook(this, QStringLiteral("Mitarbeiter auswählen"),
                                         QStringLiteral("Bitte wählen Sie den Mitarbeiter der die E-Mail erhalten soll."));
    if (keys.isEmpty()) return;
    QString text = cbEmail->currentText();
    // The keys arrive as one string: "3; 7;" gives 3 and 7, since empty parts are skipped and
    // blanks trimmed.
    for (const QString& raw : keys.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = raw.trimmed();
        const QString mail = SelectSingleValue(QStringLiteral("select email from users where user_nr = ?"),
                                               QStringLiteral("email"), QString(), {key})
                                 .toString()
                                 .trimmed();
        // An employee without an address is reported by shortcut, and the loop goes on with the
        // next key.
        if (mail.isEmpty()) {
            const QString shortcut = SelectSingleValue(QStringLiteral("select shortcut from users where user_nr = ?"),
                                                       QStringLiteral("shortcut"), QString(), {key})
                                         .toString();
            ShowInfoOwner(this, Format(QStringLiteral("Mitarbeiter \"%s\" hat keine E-Mailadresse"), shortcut),
                          QStringLiteral("Programmhinweis"), QString(), QString());
        } else if (!text.contains(mail, Qt::CaseInsensitive)) {
            text += (text.isEmpty() ? QString() : QStringLiteral(" ; ")) + mail;
        }
    }
    cbEmail->setCurrentText(text);
}

bool ShowEmailReportDialog(QString& Recipients, QString& Subject, QString& Body, const QString& Attachment)
{
    TFrmEmailReport dlg(QApplication::activeWindow());
    dlg.FileName = Attachment;
    QString to = Recipients;
    // The recipients come from the first source that has any: the caller, then the logged-in
    // user's SendEmailReportsTo, then the recipients confirmed last time.
    if (to.isEmpty() && !CurrentUserNr.isEmpty())
        to = DataOpenSQLFieldValue(
                 QStringLiteral("select SendEmailReportsTo from users where user_nr = ? and storniert is null"),
                 QStringLiteral("SendEmailReportsTo"), QString(), {CurrentUserNr})
                 .toString();
    if (to.isEmpty()) to = ReadUserParam(QStringLiteral("EmailReport"), QStringLiteral("Recepient"), QString()).toString();
    // Filled before the dialog is shown, because FormShow picks these texts up and carries them
    // over the opening of the lists.
    dlg.cbEmail->setCurrentText(to);
    dlg.cbEmailSubject->setCurrentText(Subject);
    dlg.memEmailtext->setPlainText(Body);
    // The reference parameters are written after this point, so cancelling leaves the caller's
    // values as they were.
    if (ShowModalForm(dlg) != mrOk) return false;
    Recipients = dlg.cbEmail->currentText();
    Subject = dlg.cbEmailSubject->currentText();
    Body = dlg.memEmailtext->toPlainText();
    // Remembered on Ok, before anything is sent, so the entry is offered again even if sending
    // fails.
    WriteUserParam(QStringLiteral("EmailReport"), QStringLiteral("Recepient"), Recipients);
    return true;
}

bool SendReportEmail(const QString& Attachment, const QString& Recipients, const QString& Subject,
                     const QString& Body, bool Flag, bool ShowDialog)
{
    Q_UNUSED(Flag);
    // Working copies: the dialog changes its arguments, while those of this function are constant.
    QString to = Recipients, subject = Subject, body = Body;
    if (ShowDialog && !ShowEmailReportDialog(to, subject, body, Attachment)) return false;
    BringApplicationToFront();
    // With nothing stored the choice is MAPI, the same default as in the settings dialog.
    if (!ReadUserParam(ReportEmailSection, QStringLiteral("UseSMTP"), false).toBool())
        return SendMailMAPI(Attachment, to, QString(), subject, body);
    auto text = [](const char* Key) { return ReadUserParam(ReportEmailSection, QLatin1String(Key), QString()).toString(); };
    // Uses the stored account, not the values of an open settings dialog. The logged-in user's
    // name goes along as the sender's name, and the authentication index is kept within 0 to 2
    // before the cast.
    return SendMailSMTP(Attachment, to, text("Absender"), CurrentUserName, text("SMTPServer"), subject, body,
                        text("POP3Server"), text("Username"), ReadUserSecret(ReportEmailSection, QStringLiteral("Password")),
                        TSmtpAuthType(ReadUserParamInRange(UserParamStore, ReportEmailSection, QStringLiteral("SMTPAuth"), 0, 0, 2)),
                        ReadUserParam(ReportEmailSection, QStringLiteral("SMTPPort"), 25).toInt());
}

// Takes the subject before the recipients, the reverse of SendReportEmail, and since both are
// strings the compiler will not notice a mix-up. The dialog is shown in every case, with the
// prefixed subject: "Umsatz" appears as "Kelvo: Umsatz".
bool SendReportEmailWithDialog(const QString& Attachment, const QString& Subject, const QString& Recipients,
                               const QString& Body, const QString& Reserved, bool Flag)
{
    Q_UNUSED(Reserved);
    return SendReportEmail(Attachment, Recipients, QStringLiteral("Kelvo: ") + Subject, Body, Flag, true);
}

}  // namespace kl
