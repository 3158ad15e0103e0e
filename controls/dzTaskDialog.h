#pragma once
// The task-dialog component: a bold main instruction above the content, an
// icon beside them, standard buttons and/or buttons with texts of the
// caller's own (optionally as command links), a check box under the content
// and a footer line with a small icon. Always shown in a window of its own
// (TTaskDialogForm).
//
// TAdvTaskDialog holds the settings and the state of the buttons; the window
// only shows them and passes the user's actions back. The same actions can
// be made without a window (ExecuteHeadless), which is how the dialog layer
// answers through its responder in tests.

#include "base/dzDialogHook.h"     // TTaskDialogIcon, TTaskDialogFooterIcon, TCommonButtons

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

namespace kl {

class TTaskDialogForm;

// Result codes of the standard buttons; custom button i gives 100 + i.
enum : int {
    tdrOK = 1, tdrCancel = 2, tdrClose = 3, tdrRetry = 4, tdrYes = 6, tdrNo = 7, tdrCustomBase = 100
};

enum TTaskDialogOption : unsigned {
    doAllowDialogCancel = 1,   // Esc answers (see PressEscape)
    doCommandLinks = 2,        // custom buttons as command links one below the other
    doTimer = 4,               // OnDialogTimer every 100 ms while shown
};
using TTaskDialogOptions = unsigned;

enum TTaskDialogPosition { dpScreenCenter, dpOwnerFormCenter };

class TAdvTaskDialog {
public:
    struct TButton {
        int Code = 0;            // result code
        QString Caption;
        bool Enabled = true;
        bool Custom = false;
    };

    TAdvTaskDialog();
    virtual ~TAdvTaskDialog();
    TAdvTaskDialog(const TAdvTaskDialog&) = delete;
    TAdvTaskDialog& operator=(const TAdvTaskDialog&) = delete;

    // --- settings ------------------------------------------------------------------
    QString Title;                     // window caption
    QString Instruction;
    QString Content;
    QString Footer;
    TTaskDialogFooterIcon FooterIcon = tfiBlank;
    TTaskDialogIcon Icon = tiBlank;
    QIcon CustomIcon;                  // when not null, shown in place of Icon
    TCommonButtons CommonButtons = 0;
    QStringList CustomButtons;
    int DefaultButton = 0;
    TTaskDialogOptions Options = 0;
    QString VerificationText;          // empty: no check box
    bool VerifyResult = false;         // the check box's state
    int NonNativeMinFormWidth = 0;     // pixels; never wider than the screen
    TTaskDialogPosition DialogPosition = dpScreenCenter;
    bool ApplicationIsParent = true;   // false: the window belongs to Owner
    QPointer<QWidget> Owner;
    bool StayOnTop = false;            // above the program's top-most windows
    int Tag = 0;

    std::function<void(TAdvTaskDialog& Sender)> OnDialogVerifyClick;
    std::function<void(TAdvTaskDialog& Sender)> OnDialogTimer;

    // Shows the window modally; the result code of the answer (2 for the
    // close box).
    int Execute();
    // Without a window: User acts on the dialog as a user would (the action
    // routines below, TimerTick) and returns the code of the button it
    // presses (2 for the close box). A button pressed by an action (such as
    // a count-down tick) wins over the returned code. A returned code that
    // names no shown, enabled button raises EInvalidOperation.
    int ExecuteHeadless(const std::function<int(TAdvTaskDialog& Dialog)>& User);

    // --- buttons -------------------------------------------------------------------
    // The buttons in the order shown: the standard ones in the order OK, Yes,
    // No, Cancel, Retry, Close, then the custom ones in list order.
    const std::vector<TButton>& Buttons() const { return FButtons; }
    const TButton* FindButton(int Code) const;
    // The button the window focuses first (0: none): DefaultButton when it
    // names a shown button, else with DefaultButton 0 OK, Yes or Retry.
    int DefaultButtonCode() const;
    // The code Esc gives with doAllowDialogCancel (0: Esc does nothing).
    int EscapeCode() const;

    // Address a button by position: ID n is the n-th standard button shown
    // (ID 1 or less the first); where there is none, the custom button at
    // position n - 99 (ID 100 or less the first). No button: nothing happens.
    void EnableButton(int ID, bool Enabled);
    void ClickButton(int ID);

    // --- the user's actions (the window's and a headless user's) ---------------
    // False when no enabled button with that code is shown.
    bool PressButton(int Code);
    // Esc: answers as EscapeCode's button when it is enabled.
    void PressEscape();
    // The window's close box.
    void CloseWindow();
    // Ticks or unticks the check box; OnDialogVerifyClick follows a change.
    void SetVerifyChecked(bool Checked);
    // One beat of the 100 ms timer (only with doTimer).
    void TimerTick();

    // 0 until an answer was given.
    int ModalResult() const { return FModalResult; }
    // The window while it is shown.
    QWidget* DialogForm() const;

private:
    friend class TTaskDialogForm;
    void Prepare();
    TButton* ButtonAt(int ID);
    void SetModalResult(int Code);
    void Changed();

    std::vector<TButton> FButtons;
    int FModalResult = 0;
    TTaskDialogForm* FForm = nullptr;
};

// Captions of the standard buttons.
QString CommonButtonCaption(int Code);

} // namespace kl
