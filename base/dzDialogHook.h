#pragma once
// The way the units below the dialog layer put a message or question before
// the user. The dialog layer (controls/dzDialogsExt) registers its task
// dialog as TaskDialogHandler at start-up; until then, and in programs or
// tests without it, ExecuteTaskDialog writes the message to the debug
// output and gives the answer a dialog closed without a choice gives.

#include <QString>
#include <QStringList>

#include <functional>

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

} // namespace kl
