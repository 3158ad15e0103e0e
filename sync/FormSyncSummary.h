#pragma once
// "Synchronisation": the window before a run. It shows the scan range, the
// last synchronisation, the changed rows per table on both sides and the
// collisions; the user changes the range and the account's options,
// restricts the objects, solves collisions, opens the configuration and
// starts the run with "&Synchronisieren" (modal result OK). It works on the
// TKLSync object it is given; its settings reach the database when the
// caller frees the object.
#include "controls/FormKLBaseDialog.h"

#include "sync/KLSyncUnit.h"

#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimer;
class QToolButton;

namespace kl {

class TfrmSyncSummary : public TfrmKLBaseDialog {
public:
    explicit TfrmSyncSummary(QWidget* Owner = nullptr);
    ~TfrmSyncSummary() override;

    TKLSync* xts = nullptr;
    bool noevents = false;
    std::vector<TSyncTableTotals> cs;

    QLabel* lbSyncRange = nullptr;
    QComboBox* cbSyncRange = nullptr;
    QPushButton* btnRefresh = nullptr;
    QToolButton* btnSyncObjects = nullptr;
    QLabel* lbLastSync = nullptr;
    QLabel* lbLastSyncDate = nullptr;
    QToolButton* btnReset = nullptr;
    QTableWidget* grdTables = nullptr;
    QGroupBox* gbCollisions = nullptr;
    QLabel* lbCollisionOutcome = nullptr;   // the decided collisions and whose version stays
    QPushButton* btnSolveCollisions = nullptr;
    QLabel* lbCollisionsLabel = nullptr;
    QLabel* lbTotalClient = nullptr;
    QLabel* lbTotalServer = nullptr;
    QLabel* lbTotalCollisions = nullptr;
    QToolButton* btnOptions = nullptr;   // opens and closes the settings panel
    QWidget* paOptions = nullptr;
    QLabel* lbServername = nullptr;
    QPushButton* btnConfig = nullptr;
    QCheckBox* chkbxAutoSolveCollisions = nullptr;
    QComboBox* cbCollision = nullptr;
    QCheckBox* chkbxOnlyOwn = nullptr;
    QComboBox* cbAfterSyncAction = nullptr;
    QGroupBox* gbSyncObjects = nullptr;
    QRadioButton* rbSyncObjectAll = nullptr;
    QRadioButton* rbSyncObjectSome = nullptr;
    QWidget* paSyncObjects = nullptr;
    QCheckBox* chkbxSyncObjectTimestamps = nullptr;
    QCheckBox* chkbxSyncObjectHistory = nullptr;
    QCheckBox* chkbxSyncObjectTask = nullptr;
    QTimer* tmrStart = nullptr;

    void ClearTotals();
    void CalcTotals();
    void UpdateDisplay();
    void FormShow();

    void btnRefreshClick();
    void btnResetClick();
    void btnSolveCollisionsClick();
    void btnConfigClick();
    bool btnOkClick();

protected:
    void showEvent(QShowEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;

private:
    void SyncObjectClicked(QCheckBox* Box, TKLSyncObject Object);
    bool FShown = false;
};

} // namespace kl
