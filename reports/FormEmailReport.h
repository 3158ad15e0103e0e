#pragma once
// Mailing a report: one message with one attached file, through the
// desktop's mail program or over SMTP as the user's e-mail settings say,
// optionally after the window "E-Mailreport senden" let the user edit the
// recipients, the subject and the text.
#include "controls/FormKLBaseDialog.h"

#include <QString>

class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace kl {

class TdzMRUComboBox;

class TFrmEmailReport : public TfrmKLBaseDialog {
public:
    explicit TFrmEmailReport(QWidget* Owner = nullptr);

    // The attachment.
    QString FileName;

    TdzMRUComboBox* cbEmail = nullptr;
    QToolButton* btnAddUser2 = nullptr;
    TdzMRUComboBox* cbEmailSubject = nullptr;
    QPlainTextEdit* memEmailtext = nullptr;
    QWidget* paShowPDF = nullptr;
    QPushButton* btnShowPDF = nullptr;

    void UpdateControls();
    void btnAddUser2Click();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void FormShow();
    bool FShown = false;
};

// True when the window closed with OK; the three values then hold the input.
bool ShowEmailReportDialog(QString& Recipients, QString& Subject, QString& Body, const QString& Attachment);
// True when the transport reported the message sent. Flag is not used.
bool SendReportEmail(const QString& Attachment, const QString& Recipients, const QString& Subject,
                     const QString& Body, bool Flag, bool ShowDialog);
// SendReportEmail with the subject "Kelvo: " + Subject, always with the window.
bool SendReportEmailWithDialog(const QString& Attachment, const QString& Subject, const QString& Recipients,
                               const QString& Body, const QString& Reserved, bool Flag);

}  // namespace kl
