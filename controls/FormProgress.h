#pragma once
// "Automatische Projektfortschrittsabfrage": asks how far a project has come
// and when to ask again.
//
// The project lives in the time-recording engine above this folder; the form
// sees it through IKLProgressProject, which the engine's project implements.
// The program puts ShowProjectProgressQuery into the engine's
// ShowProjectProgressQueryHook.

#include "base/KLIncludes.h"   // TProgressMode

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kl {

class TdzLabel;
class TdzWizardheader;

// The three members of a project the progress query uses.
class IKLProgressProject {
public:
    virtual ~IKLProgressProject() = default;
    // Client, main project and project joined by " » ".
    virtual QString FullProjectname() const = 0;
    // The percentage done, 0 to 100.
    virtual int Progress() const = 0;
    // Checks the right, stores the value and adds its history entry.
    virtual void SetProgress(int Value) = 0;
    virtual TProgressMode ProgressMode() const = 0;
    // Stores the mode (and asks about the sub-projects).
    virtual void SetProgressMode(TProgressMode Value) = 0;
};

class TfrmProgress : public QDialog {
public:
    explicit TfrmProgress(QWidget* Owner = nullptr);
    ~TfrmProgress() override;

    TdzWizardheader* dialogheader = nullptr;
    TdzLabel* lbProjectname = nullptr;
    QSpinBox* udProgress = nullptr;
    QLineEdit* edProgress = nullptr;   // the spin box's edit
    QComboBox* cbFortschritt = nullptr;
    QCheckBox* chkbxProgressReminder = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;

    IKLProgressProject* Project = nullptr;

    void FormShow();
    void btnOkClick();
    void btnHelpClick();

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// False without a project; otherwise true when the user confirmed with Ok.
bool ShowProjectProgressQuery(IKLProgressProject* Project);

} // namespace kl
