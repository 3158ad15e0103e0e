#pragma once
// The way the units below the dialog layer put a message or question before
// the user. The dialog layer (controls/dzDialogsExt) registers its task
// dialog as TaskDialogHandler at start-up; until then, and in programs or
// tests without it, ExecuteTaskDialog writes the message to the debug
// output and gives the answer a dialog closed without a choice gives.

#include "rtl/Controls.h"

#include <QString>
#include <QStringList>

#include <functional>

class QDialog;

namespace kl {

enum TTaskDialogIcon { tiBlank, tiWarning, tiQuestion, tiError, tiInformation, tiNotUsed, tiShield };
enum TTaskDialogFooterIcon { tfiBlank, tfiWarning, tfiQuestion, tfiError, tfiInformation, tfiShield };

enum TCommonButton : unsigned {
    cbOK = 1, cbYes = 2, cbNo = 4, cbCancel = 8, cbRetry = 16, cbClose = 32
};
using TCommonButtons = unsigned;

// Everything a message (IsChoice false) or a choice (IsChoice true) carries.
struct TTaskDialogRequest {
    bool IsChoice = false;
    QString Content;
    QString Instruction;
    TTaskDialogIcon Icon = tiInformation;
    QString IconName;                         // an icon by name, empty for the standard icon
    TCommonButtons CommonButtons = cbOK;      // messages
    QStringList Buttons;                      // choices
    int DefaultButton = 0;
    QString DontShowKey;
    unsigned char RememberMode = 0;
    bool CommandLinks = false;
    QString Footer;
    TTaskDialogFooterIcon FooterIcon = tfiBlank;
    unsigned TimeoutSecs = 0;
    int TimeoutButton = 0;
};

// Returns the result code of a message (1 OK, 2 cancelled, 6 yes, 7 no ...)
// or, for a choice, the index of the chosen button or -98.
using TTaskDialogHandler = std::function<int(const TTaskDialogRequest&)>;

extern TTaskDialogHandler TaskDialogHandler;

int ExecuteTaskDialog(const TTaskDialogRequest& Request);

// The error message of the dialog layer: error icon, OK button.
void ShowErrorDialog(const QString& Content, const QString& Instruction, const QString& DontShowKey = {});

// ------------------------------------------------------------ modal forms

// The modal results (mrNone … mrNo) are declared in rtl/Controls.h.

// Shows a form modally and returns its modal result.
using TModalFormHandler = std::function<int(QDialog& Form)>;

// The dialog layer (controls/dzDialogsExt) registers its modal loop here
// at start-up; without it ShowModalForm runs the form's own exec().
extern TModalFormHandler ModalFormHandler;

// Answers in place of the user (tests). The form is shown without a modal
// loop, so that its show handling runs and key and mouse events reach its
// controls; the responder fills them, presses a button or a key, and returns
// the modal result (usually Form.result() after a button closed it). The
// form is closed with that result afterwards when it is still open.
extern TModalFormHandler ModalFormResponder;

// Every modal window of the programs is shown through here.
int ShowModalForm(QDialog& Form);

} // namespace kl
