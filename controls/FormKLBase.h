#pragma once
// The base of the main program's windows: restores its size and window
// state when it is first shown (per form name and computer, in the logged-in
// user's parameters), places itself by the program-wide placement rule, and
// saves size and state when it is destroyed.
//
// The buttons of a form close it through their modal result: a click first
// sets the form's ModalResult, then the form's own click handlers run (and
// may set it back to mrNone to keep the form open), then a form with a
// modal result other than mrNone closes with it.

#include <QDialog>

#include <vector>

class QAbstractButton;

namespace kl {

class TfrmKLBase : public QDialog {
public:
    explicit TfrmKLBase(QWidget* Owner = nullptr);
    ~TfrmKLBase() override;

    // Restores size and state, then places the form. Runs once, at the first
    // show, unless a derived form calls it earlier.
    virtual void FormCreate();
    // Saves size and state. Runs once, at destruction, when FormCreate ran.
    virtual void FormDestroy();

    int ModalResult() const { return FModalResult; }
    // Outside a button click a result other than mrNone closes the form.
    void SetModalResult(int Value);
    // Clicking Button gives the form the modal result Value.
    void SetButtonModalResult(QAbstractButton* Button, int Value);

    void setVisible(bool Visible) override;
    void done(int Result) override;
    void reject() override;  // the close box: mrCancel

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    bool Created() const { return FCreated; }

private:
    struct ModalButton {
        QAbstractButton* Button;
        int Result;
    };
    void ConnectModalButtonEnd(QAbstractButton* Button);

    std::vector<ModalButton> FModalButtons;
    int FModalResult = 0;
    bool FInButtonClick = false;
    bool FCreated = false;
    bool FShownOnce = false;
    bool FDestroyed = false;
};

} // namespace kl
