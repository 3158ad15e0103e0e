#pragma once
// The dialog frame of the main program's windows: a gradient strip on the
// left, a header with title and text, the dialog's own controls, and a row
// of Ok, Cancel and Help buttons. F1 opens the dialog's help topic,
// Ctrl+Enter presses Ok (when it is enabled) and Esc presses Cancel. Besides
// size and state the dialog remembers its position on the screen.
//
// Derived dialogs set the header's title and text, the help topic
// (SetHelpTopic, kept as the "Hint" of btnHelp; it is never shown as a
// tooltip) and put their own controls between the header and the buttons
// (InsertIntoMain).

#include "controls/FormKLBase.h"

class QFrame;
class QPushButton;
class QVBoxLayout;

namespace kl {

class TdzDialogPanel;
class TdzWizardheader;

class TfrmKLBaseDialog : public TfrmKLBase {
public:
    explicit TfrmKLBaseDialog(QWidget* Owner = nullptr);
    ~TfrmKLBaseDialog() override;

    TdzDialogPanel* dzdp = nullptr;
    QWidget* paMain = nullptr;
    TdzWizardheader* dialogheader = nullptr;
    QWidget* paButtons = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;
    QFrame* Bevel = nullptr;

    QString HelpTopic() const;
    void SetHelpTopic(const QString& Topic);
    // Puts a control of the derived dialog into paMain, below the header and
    // the controls inserted before it, above the button row.
    void InsertIntoMain(QWidget* Control, int Stretch = 0);

    // As the base; then the help button shows only with a topic and a help system.
    void FormCreate() override;
    // Left and top from the stored values, else centred in the work area;
    // inside the work area once shown.
    void FormShow();
    // As the base; then left and top.
    void FormDestroy() override;
    // F1, Ctrl+Enter and Esc on key release (Esc only when it was pressed in
    // this dialog); true when the key is consumed.
    bool FormKeyUp(int Key, Qt::KeyboardModifiers Shift);
    void btnHelpClick();
    void FormResize();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    QString Section() const;
    QVBoxLayout* FMainLayout = nullptr;
    int FInserted = 0;
    bool FEscapePressedHere = false;  // the Escape now down was pressed in this dialog
};

} // namespace kl
