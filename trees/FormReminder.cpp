/*
 * Shows a modal list of due tasks and opens it only when a count query finds at least one. The
 * main window calls a hook that InstallReminder fills; the hook leads to ShowReminder, which asks
 * HasDueTodos, runs the dialog and then saves its check box. The tree is set up in the constructor
 * but read only by a timer that showEvent starts, so the window can appear before the task query
 * runs.
 */
#include "trees/FormReminder.h"

#include "trees/dzKLTreeTodo.h"
#include "timing/FormMain.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "controls/dzKLHeaderPanel.h"
#include "controls/dzWizardHeader.h"
#include "core/KLConfiguration.h"
#include "core/KLDataset.h"
#include "core/KLFuncsSession.h"

#include "rtl/Classes.h"
#include "rtl/DateUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace kl {

TfrmReminder::TfrmReminder(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("frmReminder"));
    setWindowTitle(QStringLiteral("Erinnerungen"));
    dialogheader->setObjectName(QStringLiteral("dialogheader"));
    dialogheader->SetTyp(itInfoSmall);
    dialogheader->SetTitel(QStringLiteral("Heute sind folgende Aufgaben fällig."));
    dialogheader->SetText(TStringList());
    resize(560, 380);

    paTodosDue = new TdzKLHeaderPanel(this);
    paTodosDue->setObjectName(QStringLiteral("paTodosDue"));
    paTodosDue->SetCaption(QStringLiteral("Fällige Aufgaben"));
    auto* L = new QVBoxLayout(paTodosDue->Client());
    L->setContentsMargins(0, 0, 0, 0);
    vtvTodosDue = new TdzKLTreeTodo(paTodosDue->Client());
    vtvTodosDue->setObjectName(QStringLiteral("vtvTodosDue"));
    vtvTodosDue->SetTreeGUID(QStringLiteral("{BE4A9E0D-46FB-4E5A-BCC2-7C84AD3CFC84}"));
    vtvTodosDue->SetColumnsAvailable((1u << kltcSubject) | (1u << kltcPriority) | (1u << kltcDueDate)
                                     | (1u << kltcTaskstate));
    vtvTodosDue->SetShowPreviewHint(true);
    vtvTodosDue->SetOptions(vtvTodosDue->Options() | TreeOptionBit(klOpCheckboxSupport)
                            | TreeOptionBit(klOpAlternatingColors));
    vtvTodosDue->SetRereadOnMasterChanged(false);
    vtvTodosDue->SetDisplayDataWithoutMaster(true);
    // A task started from the list ends the reminder, as "Schließen" does.
    vtvTodosDue->OnAfterTodoStarted = [this](QObject*, const QString&) { btnCancel->click(); };
    vtvTodosDue->Initialize();
    L->addWidget(vtvTodosDue);
    InsertIntoMain(paTodosDue, 1);

    chkbxDontShow = new QCheckBox(QStringLiteral("Dialog in Zukunft nicht mehr anzeigen"), this);
    chkbxDontShow->setObjectName(QStringLiteral("chkbxDontShow"));
    chkbxDontShow->setToolTip(QStringLiteral("Diesen Dialog in Zukunft nicht mehr anzeigen"));
    InsertIntoMain(chkbxDontShow);

    btnOk->hide();
    btnCancel->setText(QStringLiteral("Schließen"));

    TimerShow = new QTimer(this);
    TimerShow->setObjectName(QStringLiteral("TimerShow"));
    TimerShow->setInterval(100);
    connect(TimerShow, &QTimer::timeout, this, [this] { TimerShowTimer(); });
}

void TfrmReminder::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    // The box shows the inverse of the setting. Without a Configuration it comes up ticked, and
    // StoreSetting then has nowhere to write it.
    chkbxDontShow->setChecked(!(Configuration && Configuration->ShowReminderOnStartup));
    TimerShow->start();
}

void TfrmReminder::TimerShowTimer()
{
    // A QTimer repeats by default, so without the stop the tree would be read again every 100 ms.
    TimerShow->stop();
    vtvTodosDue->FilterUser_Nr = CurrentUserNr;
    vtvTodosDue->FilterState = klfstdDueToday;
    vtvTodosDue->Read(QString());
}

// Works in both directions: a ticked box turns the reminder off, a cleared one turns it on again.
void TfrmReminder::StoreSetting()
{
    if (Configuration)
        Configuration->ShowReminderOnStartup = !chkbxDontShow->isChecked();
}

bool HasDueTodos()
{
    // DateOf drops the time of day, so the limit is today at 00:00: a task dated today without a
    // time counts, and so does anything earlier.
    return DataOpenSqlCheckCount(
        QStringLiteral("select count(*) as anzahl from todo where user_nr = ? and storniert is null and donedate is null "
                       "and ToBeDoneTill <= ")
            + SQLDateTime(DateOf(Now())),
        {CurrentUserNr});
}

bool ShowReminder(QWidget* Owner)
{
    // Checked before the form is built, so the user gets no empty dialog.
    if (!HasDueTodos())
        return false;
    TfrmReminder F(Owner);
    const int Result = ShowModalForm(F);
    // However it was closed (button, close box, a started task).
    F.StoreSetting();
    return Result == mrOk;
}

void InstallReminder()
{
    // The active window is looked up at each call. It is null when no window of the program has
    // the focus, and the dialog then has no owner.
    MainWindowHooks.ShowReminder = [] { ShowReminder(QApplication::activeWindow()); };
}

} // namespace kl
