#pragma once
// The reconnect window: when the database connection breaks, the query or
// statement that met the network error shows it (through dzDb's
// ShowReconnectDB). It retries the connection on a timer and on request,
// first asking the database server for an echo when its address is known,
// and closes itself once the connection works again. The return from
// standby opens it too, asking for a quick first attempt.
//
// Its timings are read at each use from section "DBConnectionCheck" of
// ReconnectIniFile (see ReadDBConnectionCheck).

#include "rtl/Controls.h"  // mrOk, mrCancel

#include <QDialog>
#include <QString>

#include <functional>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace kl {

class TADOConnection;

// The ini file whose section "DBConnectionCheck" holds the timings; the
// program start sets it to the shared configuration file. Empty: defaults.
extern QString ReconnectIniFile;

// An integer of section "DBConnectionCheck" of ReconnectIniFile, with its
// default when the key is missing: InitialDelay 100, ReconnectDelay 5000,
// PingTimeout 1000, ReconnectPingCount 2, ReconnectPingDelay 2000 (all
// milliseconds but the count); 0 for any other key.
int ReadDBConnectionCheck(const QString& Key);

class TfrmReconnectDB : public QDialog {
    Q_OBJECT
public:
    explicit TfrmReconnectDB(QWidget* Owner = nullptr);
    ~TfrmReconnectDB() override;

    // The first attempt after InitialDelay rather than ReconnectDelay.
    bool areconnect = false;
    // Address or host name of the database server; empty: no echo first.
    QString aServerIP;
    // The connection to reopen.
    TADOConnection* aADOConnection = nullptr;

    QLabel* imgConnection;
    QLabel* dzLabel;
    QWidget* paHeader;
    QLabel* lbTitel;
    QLabel* lbComment;
    QPushButton* btnConnect;
    QPushButton* btnMinimize;
    QPushButton* btnTerminate;
    QGroupBox* gbStatus;
    QPlainTextEdit* memStatus;
    QTimer* TimerButtonClick;

    // The handlers of the window's events.
    void FormShow();
    void btnConnectClick();
    void btnMinimizeClick();
    void btnTerminateClick();
    void TimerButtonClickTimer();

    // One line added to the status memo; the whole memo text replaced.
    void AddStatus(const QString& Line);
    void SetStatus(const QString& Text);

protected:
    void showEvent(QShowEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
};

// The open reconnect window, nullptr when none is shown.
TfrmReconnectDB* ReconnectWindow();

// Shows the window modally; tests put a function here that drives the
// window instead (its result() is the modal result). Default: QDialog::exec.
extern std::function<void(TfrmReconnectDB& Form)> ReconnectDBShowModal;
// Waits Ms milliseconds with the window alive (events handled meanwhile).
// Tests replace it to step without waiting.
extern std::function<void(int Ms)> ReconnectDBWait;

namespace FormReconnectDB {

// Shows the window for the network error Msg; a non-empty Title and
// Comment replace the header texts. Connection nullptr means the main
// connection. True when the window closed because the connection works
// again; false at once when a reconnect window is already open.
bool ShowReconnectDB(const QString& Msg, const QString& Title, const QString& Comment, bool Reconnect,
                     QObject* Owner, const QString& ServerIP, TADOConnection* Connection);

} // namespace FormReconnectDB

// Makes the window dzDb's ShowReconnectDBHook.
void InstallReconnectDB();

} // namespace kl
