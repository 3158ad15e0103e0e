#pragma once
// The one way the programs put a notice, a warning, an error, a question or a
// choice before the user: ShowTaskMessage (standard buttons) and
// ShowTaskChoice (buttons with the caller's texts), and the wrappers that fix
// icon, buttons and a German default heading.
//
// A dialog with a DontShowKey offers "Dialog nicht wieder anzeigen"; the
// answer is remembered under the key in section "DontShowGUIDS" (the flag)
// and "DontShowButtons" (the code), in DialogUserParams when it is set, else
// in the registry store. A remembered dialog is not shown again unless the
// left Shift key is held down.
//
// Result codes: 1 OK, 2 cancelled, 3 Close, 4 Retry, 6 Yes, 7 No, 100 + i for
// custom button i. ShowTaskChoice returns the index i, or -98 when cancelled.

#include "base/dzWindowFuncs.h"
#include "controls/dzTaskDialog.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <QIcon>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QWidget;

namespace kl {

class TStringList;

// An icon name that names no icon resource of the program.
class EResNotFound : public Exception {
public:
    using Exception::Exception;
};

class TdzTaskDialog : public TAdvTaskDialog {
public:
    bool TimeOutActive = false;
    TDateTime TimeOut = 0;             // the moment the dialog answers by itself
    quint32 TimeOutButton = 0;
    QString TimeOutTitleOriginal;
    QString TimeOutMessagetext;        // kept for reference only

    // The check box was ticked or unticked: disables the buttons that give
    // an answer RememberMode (in Tag) would not remember.
    static void DialogVerifyClick(TAdvTaskDialog& Sender);
    // Every 100 ms of a count-down: the remaining time in the caption, and in
    // the last second the answer.
    static void CountdownTick(TAdvTaskDialog& Sender);
};

// The logged-in user's parameter text (not owned); nil until the shell of
// kelvo sets it.
extern TStringList* DialogUserParams;
// The icon the icon-by-name routines load before each dialog.
extern QIcon DialogIcon;

// Answers in place of the window (tests): receives each dialog as it would
// be shown and acts on it as a user would (see TAdvTaskDialog), returning
// the code of the button it presses. With a responder no window is shown.
using TDialogResponder = std::function<int(TdzTaskDialog& Dialog, const QString& DontShowKey)>;
extern TDialogResponder DialogResponder;

// Whether the left Shift key is down now. Tests may replace it.
extern std::function<bool()> LeftShiftDown;

// True when RememberMode keeps the answer Code.
bool RemembersResult(unsigned char RememberMode, int Code);

// Loads the icon resource IconName of the program into DialogIcon: the file
// ":/icons/<IconName>" with the extension .png, .svg or .ico, else the
// program picture of that name (FindPngResource). Raises EResNotFound when
// there is none.
void LoadDialogIcon(const QString& IconName);

// Makes the layer the TaskDialogHandler (and its modal loop the
// ModalFormHandler) of base/dzDialogHook.h, so that the messages and modal
// forms of the lower units reach it. A message with an empty Instruction
// gets the default heading of its icon ("Fehler", "Warnung", "Hinweis",
// "Frage"); a choice none.
void InstallDialogLayer();
// The modal loop the layer registers as ModalFormHandler: the form's exec(),
// then the focus back on the control that had it.
int ShowModalFormLayer(QDialog& Form);

// --- core routines -------------------------------------------------------------------

int ShowTaskMessage(const QString& Content, const QString& Instruction, TTaskDialogIcon Icon,
                    TCommonButtons CommonButtons, const QString& DontShowKey = {},
                    unsigned char RememberMode = 0, const QIcon* CustomIcon = nullptr,
                    QWidget* ParentForm = nullptr, unsigned TimeoutSecs = 0, int TimeoutButton = 0);

int ShowTaskChoice(const QString& Content, const QString& Instruction, TTaskDialogIcon Icon,
                   const QStringList& Buttons, int DefaultButton, const QString& DontShowKey = {},
                   unsigned char RememberMode = 0, bool CommandLinks = false, const QString& Footer = {},
                   const QIcon* CustomIcon = nullptr, QWidget* ParentForm = nullptr,
                   TTaskDialogFooterIcon FooterIcon = tfiBlank, unsigned TimeoutSecs = 0,
                   int TimeoutButton = 0);

// --- wrappers ----------------------------------------------------------------------
// An empty Instruction becomes the wrapper's default heading. The icon-by-name
// routines show IconName's icon resource (an empty name: the question icon).

int ShowTaskMessageIcon(const QString& Content, const QString& Instruction, const QString& IconName,
                        TCommonButtons CommonButtons, const QString& DontShowKey = {},
                        unsigned char RememberMode = 0, QWidget* ParentForm = nullptr,
                        unsigned TimeoutSecs = 0, int TimeoutButton = 0);
int ShowTaskChoiceIcon(const QString& Content, const QString& Instruction, const QString& IconName,
                       const QStringList& Buttons, int DefaultButton, const QString& DontShowKey = {},
                       unsigned char RememberMode = 0, bool CommandLinks = false,
                       const QString& Footer = {}, QWidget* ParentForm = nullptr,
                       TTaskDialogFooterIcon FooterIcon = tfiBlank, unsigned TimeoutSecs = 0,
                       int TimeoutButton = 0);

// 0 save, 1 back, 2 discard, -98 cancelled.
int AskSaveChanges(const QString& Content = {}, const QString& Instruction = {},
                   const QString& DontShowKey = {}, unsigned char RememberMode = 0,
                   QWidget* ParentForm = nullptr);
int AskSaveChangesOnClose(const QString& Content = {}, const QString& Instruction = {},
                          const QString& DontShowKey = {}, unsigned char RememberMode = 0,
                          QWidget* ParentForm = nullptr);

bool AskYesNoIcon(const QString& Content, const QString& Instruction, const QString& DontShowKey,
                  unsigned char RememberMode, const QString& IconName, QWidget* ParentForm = nullptr,
                  unsigned TimeoutSecs = 0);
bool AskYesNoOwner(QWidget* Owner, const QString& Content, const QString& Instruction,
                   const QString& DontShowKey, unsigned char RememberMode, const QString& IconName,
                   unsigned TimeoutSecs = 0);
bool AskYesNo(const QString& Content, const QString& Instruction = {}, const QString& DontShowKey = {},
              unsigned char RememberMode = 0, const QIcon* CustomIcon = nullptr, unsigned TimeoutSecs = 0);
int AskYesNoCancel(const QString& Content, const QString& Instruction = {}, const QString& DontShowKey = {},
                   unsigned char RememberMode = 0, const QString& IconName = {});

void ShowInfoTimed(const QString& Content, const QString& Instruction, const QString& DontShowKey,
                   const QIcon* CustomIcon, unsigned TimeoutSecs);
void ShowInfoMessage(const QString& Content, const QString& Instruction = {},
                     const QString& DontShowKey = {}, const QIcon* CustomIcon = nullptr);
void ShowInfoIconTimed(const QString& Content, const QString& Instruction, const QString& DontShowKey,
                       const QString& IconName, QWidget* ParentForm, unsigned TimeoutSecs);
void ShowInfoIcon(const QString& Content, const QString& Instruction, const QString& DontShowKey,
                  const QString& IconName, QWidget* ParentForm = nullptr);
void ShowInfoOwner(QWidget* Owner, const QString& Content, const QString& Instruction,
                   const QString& DontShowKey, const QString& IconName);

void ShowWarning(const QString& Content, const QString& Instruction = {}, const QString& DontShowKey = {},
                 unsigned TimeoutSecs = 0);
void ShowWarningOwner(QWidget* Owner, const QString& Content, const QString& Instruction = {},
                      const QString& DontShowKey = {}, unsigned TimeoutSecs = 0);

// 6, 7 or 2.
int AskConfirmation(const QString& Content, const QString& Instruction = {}, const QString& DontShowKey = {},
                    unsigned char RememberMode = 0, const QIcon* CustomIcon = nullptr,
                    unsigned TimeoutSecs = 0);
int AskConfirmationOwner(QWidget* Owner, const QString& Content, const QString& Instruction = {},
                         const QString& DontShowKey = {}, unsigned char RememberMode = 0,
                         const QIcon* CustomIcon = nullptr, unsigned TimeoutSecs = 0);

bool AskWarning(const QString& Content, const QString& Instruction = {}, const QString& DontShowKey = {},
                unsigned char RememberMode = 0, QWidget* ParentForm = nullptr, unsigned TimeoutSecs = 0);
int AskWarningResult(const QString& Content, const QString& Instruction = {},
                     const QString& DontShowKey = {}, unsigned char RememberMode = 0);
bool AskError(const QString& Content, const QString& Instruction = {}, const QString& DontShowKey = {},
              unsigned char RememberMode = 0);

void ShowError(const QString& Content, const QString& Instruction = {}, const QString& DontShowKey = {},
               QWidget* ParentForm = nullptr, unsigned TimeoutSecs = 0);
void ShowErrorOwner(QWidget* Owner, const QString& Content, const QString& Instruction = {},
                    const QString& DontShowKey = {}, unsigned TimeoutSecs = 0);

// --- input dialogs, hint message, centred message box ---------------------------
// Built in code; the input dialogs size themselves in dialog units of their
// font (a horizontal unit is a quarter, a vertical one an eighth of the
// average character size), so they scale with it. All are shown through
// ShowModalForm.

// One line of text. Width: the client width in horizontal dialog units;
// MaxLength (0: none) the characters the edit takes, the size of the
// column the text goes to. True and the new text in Value on OK; false and
// Value unchanged otherwise.
bool InputQueryEdit(QWidget* Owner, const QString& Caption, const QString& Prompt, QString& Value, int Width,
                    int MaxLength = 0);
// The same with a multi-line edit Height vertical dialog units high; Enter
// makes a new line, Tab moves on to OK.
bool InputQueryMemo(QWidget* Owner, const QString& Caption, const QString& Prompt, QString& Value, int Width,
                    int Height, int MaxLength = 0);

class THintWindow;

// Shows Text in a plain hint window at X, Y (screen pixels; -1 centres on
// that axis over a visible Form, else on the screen), wrapped at the form's
// or the screen's width. Color clNone: the tool-tip colour. Without a
// HintWindow a new one is made and returned (the caller frees it); a given
// one only gets the text, the width and the left edge.
THintWindow* ShowHintMessageAt(int X, int Y, const QString& Text, QWidget* Form = nullptr,
                               TColor Color = clNone, THintWindow* HintWindow = nullptr);
THintWindow* ShowHintMessage(const QString& Text, QWidget* Form = nullptr, THintWindow* HintWindow = nullptr);

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn : unsigned {
    mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8, mbAbort = 16, mbRetry = 32, mbIgnore = 64,
    mbAll = 128, mbNoToAll = 256, mbYesToAll = 512, mbHelp = 1024, mbClose = 2048
};
using TMsgDlgButtons = unsigned;

// The standard message box (the kind's icon and caption, the buttons in
// their usual order), centred on Form, else on the active window, never
// beyond the top or left screen edge. Returns the modal result (mrYes ...;
// mrAll 8, mrNoToAll 9, mrYesToAll 10, mrClose 11 as the usual codes).
int MessageDlgCentered(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, QWidget* Form = nullptr);
// Only an OK button, no icon, the application's title as caption.
int ShowMessageCentered(const QString& Msg, QWidget* Form = nullptr);

} // namespace kl
