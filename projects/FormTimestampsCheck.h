#pragma once
// "Zeitstempelansicht": at the end of the working day the session user's
// time stamps of the day, to check and correct with the time-stamp list's
// own commands before leaving; the choice not to show it again.

#include "controls/FormKLBaseDialog.h"

class QCheckBox;
class QToolBar;

namespace kl {

class TdzKLTreeTimestampsExt;
class TKLPickDate;
class TKLPickProject;

class TfrmTimestampsCheck : public TfrmKLBaseDialog {
public:
    explicit TfrmTimestampsCheck(QWidget* Owner = nullptr);

    QCheckBox* chkbxDontShow = nullptr;
    TKLPickDate* edFilterTimesDatumVon = nullptr;
    TKLPickDate* edFilterTimesDatumBis = nullptr;
    TKLPickProject* cbFiltertimesProject = nullptr;
    QToolBar* tbtimes = nullptr;
    TdzKLTreeTimestampsExt* vtvTimes = nullptr;

    void ReadTimes();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    bool FShown = false;
};

// The open review while it is shown.
extern TfrmTimestampsCheck* frmTimestampsCheck;

// Shows the review modally; afterwards ShowStatistikOnShutdown is the
// inverse of "Dialog in Zukunft nicht mehr anzeigen". Never true.
bool ShowTimestampsCheck(QWidget* Owner);

} // namespace kl
