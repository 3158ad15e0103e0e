#pragma once
// The first-start guide: introduction video, demo database, workflow
// diagram and manual. Shown before the first login and from the help menu;
// [General] "ShowWelcome" of the shared configuration file says whether the
// start shows it. The video address is the setting [General]
// "IntroductionVideoURL" (no built-in value: without it the option is hidden).
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;

namespace kl {

// The demo database below the program folder (the data folder in portable mode).
QString WelcomeDemoDatabaseFile();

class TfrmWelcome : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWelcome(QWidget* Owner = nullptr);
    ~TfrmWelcome() override;

    bool DemoDatabaseRequested = false;

    QLabel* lbTitel;
    QWidget* paVideo;
    QWidget* paDemoDB;
    QWidget* paWorkflow;
    QWidget* paHandbook;
    QPushButton* btnVideo;
    QPushButton* btnDemoDB;
    QPushButton* btnWorkflow;
    QPushButton* btnHandbook;
    QCheckBox* chkbxAutoWelcome;
    QPushButton* btnCancel;
    QPushButton* btnHelp;
    QPushButton* btnEnd;

protected:
    void showEvent(QShowEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;

public:
    void reject() override;

private:
    void FitLayout();
};

// False exactly when the window was cancelled (its close box or "Beenden"):
// the start then ends. DemoDatabaseRequested is set when the demo was chosen.
bool ShowWelcome(bool& DemoDatabaseRequested);

} // namespace kl
