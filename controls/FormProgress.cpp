/*
 * Runs a small modal dialog that copies a project's percentage and query mode into its controls
 * and, on Ok, back again. ShowProjectProgressQuery sets Project before showing the form, because
 * the first showEvent calls FormShow, which reads it. Both Ok and Abbruch end the dialog through
 * done, but only Ok goes through btnOkClick first, so cancelling leaves the project and
 * Configuration as they were. An event filter on the application object turns F1 and Ctrl+Enter
 * into button clicks, so keys and mouse take the same path.
 */
#include "controls/FormProgress.h"

#include "controls/dzLabel.h"
#include "controls/dzWizardHeader.h"

#include "base/dzDialogHook.h"
#include "base/dzWindowFuncs.h"
#include "base/hhfuncs.h"
#include "core/KLConfiguration.h"
#include "rtl/Classes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kl {

TfrmProgress::TfrmProgress(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(QStringLiteral("Automatische Projektfortschrittsabfrage"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 8);

    dialogheader = new TdzWizardheader(this);
    dialogheader->setObjectName(QStringLiteral("dialogheader"));
    dialogheader->setFixedHeight(63);
    dialogheader->SetTitel(QStringLiteral("Fortschrittsabfrage"));
    TStringList Text;
    Text.Add(QStringLiteral("Bitte schätzen Sie den Fortschritt der genannten Projekte ein."));
    dialogheader->SetText(Text);
    Layout->addWidget(dialogheader);

    auto* Body = new QVBoxLayout;
    Body->setContentsMargins(12, 6, 12, 0);
    Layout->addLayout(Body);
    Body->addWidget(new QLabel(QStringLiteral("Sie haben heute das folgende Projekt bearbeitet:"), this));
    lbProjectname = new TdzLabel(this);
    lbProjectname->setObjectName(QStringLiteral("lbProjectname"));
    lbProjectname->SetAutoSize(false);
    lbProjectname->SetShowAccelChar(false);
    lbProjectname->SetAlignment(taCenter);
    lbProjectname->setMinimumHeight(20);
    Body->addWidget(lbProjectname);
    Body->addWidget(
        new QLabel(QStringLiteral("Wie schätzen Sie den derzeitigen Stand des Projekts in Prozent ein?"), this));

    auto* ProgressRow = new QHBoxLayout;
    udProgress = new QSpinBox(this);
    udProgress->setObjectName(QStringLiteral("udProgress"));
    udProgress->setRange(0, 100);
    udProgress->setFixedWidth(60);
    // QSpinBox creates its line edit in its own constructor, so the search finds it here. The
    // pointer stays owned by the spin box; FormShow needs it to select the text.
    edProgress = udProgress->findChild<QLineEdit*>();
    edProgress->setObjectName(QStringLiteral("edProgress"));
    edProgress->setMaxLength(3);
    ProgressRow->addWidget(udProgress);
    ProgressRow->addWidget(new QLabel(QStringLiteral("%"), this));
    ProgressRow->addStretch(1);
    Body->addLayout(ProgressRow);

    auto* ModeRow = new QHBoxLayout;
    auto* ModeLabel = new QLabel(QStringLiteral("Automatische Fortschrittsabfrage"), this);
    cbFortschritt = new QComboBox(this);
    cbFortschritt->setObjectName(QStringLiteral("cbFortschritt"));
    // The order of the entries is the numeric order of TProgressMode: FormShow and btnOkClick cast
    // between index and mode without a table.
    cbFortschritt->addItems({QStringLiteral("Aus"), QStringLiteral("bei Stoppen der Zeitmessung"),
                             QStringLiteral("bei Programmende")});
    ModeLabel->setBuddy(cbFortschritt);
    ModeRow->addWidget(ModeLabel);
    ModeRow->addWidget(cbFortschritt, 1);
    Body->addLayout(ModeRow);

    chkbxProgressReminder = new QCheckBox(QStringLiteral("Fortschrittsabfrage für alle Projekte deaktivieren"), this);
    chkbxProgressReminder->setObjectName(QStringLiteral("chkbxProgressReminder"));
    chkbxProgressReminder->setToolTip(QStringLiteral(
        "Fortschrittsabfrage für alle Projekte deaktivieren. Diese Einstellung kann über den "
        "Konfigurationsdialog wieder zurückgestellt werden."));
    Body->addWidget(chkbxProgressReminder);

    auto* Buttons = new QHBoxLayout;
    Buttons->setContentsMargins(12, 8, 12, 0);
    Buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Abbruch"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(QStringLiteral("Hilfe"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    // Without auto-default these buttons don't take over Enter when they have the focus, so Enter
    // stays with Ok.
    btnHelp->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    for (QPushButton* B : {btnOk, btnCancel, btnHelp})
        Buttons->addWidget(B);
    Layout->addLayout(Buttons);

    // The values must be written back before done ends the dialog with mrOk, the result
    // ShowProjectProgressQuery tests for.
    QObject::connect(btnOk, &QPushButton::clicked, this, [this] {
        btnOkClick();
        done(mrOk);
    });
    QObject::connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    QObject::connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });

    // Creation: help only with a help system.
    btnHelp->setEnabled(HookHelpSystem() != nullptr);

    // The size hint is only right once all rows are in the layout. The width is at least 430
    // pixels, the height is whatever the layout asks for.
    setFixedSize(sizeHint().expandedTo(QSize(430, 0)));
    // The form sees every key before its controls.
    qApp->installEventFilter(this);
}

TfrmProgress::~TfrmProgress()
{
    // Undoes the constructor's installation, so that key events of the program no longer reach a
    // form being torn down.
    qApp->removeEventFilter(this);
}

void TfrmProgress::FormShow()
{
    if (Project) {
        lbProjectname->SetCaption(Project->FullProjectname());
        udProgress->setValue(Project->Progress());
        // A mode is used directly as the row of the combo box, so mode 1 selects the second entry.
        cbFortschritt->setCurrentIndex(int(Project->ProgressMode()));
    }
    edProgress->setFocus();
    edProgress->selectAll();
    // The box has the opposite sense of the setting: ticked means ProgressReminder is false.
    // Without a Configuration it stays unticked.
    chkbxProgressReminder->setChecked(Configuration && !Configuration->ProgressReminder);
    ForceAppForeground();
}

void TfrmProgress::btnOkClick()
{
    if (Project) {
        Project->SetProgress(udProgress->value());
        // An empty selection gives index -1, which qBound raises to 0, the entry "Aus"; the cast
        // therefore gets only 0 to 2.
        Project->SetProgressMode(TProgressMode(qBound(0, cbFortschritt->currentIndex(), 2)));
    }
    if (Configuration)
        Configuration->ProgressReminder = !chkbxProgressReminder->isChecked();
}

void TfrmProgress::btnHelpClick()
{
    if (THookHelpSystem* Help = HookHelpSystem())
        Help->HelpTopic(QStringLiteral("project_progress.htm"));
}

void TfrmProgress::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Running FormShow again then would overwrite what the user has entered.
    if (!Event->spontaneous()) {
        // Centred on the screen.
        if (const QScreen* S = screen())
            move(S->availableGeometry().center() - rect().center());
        FormShow();
    }
}

bool TfrmProgress::eventFilter(QObject* Watched, QEvent* Event)
{
    // The filter is installed on the application, so events of all its objects pass through here;
    // the tests let everything go that is not a key press for a widget of this visible form.
    if (Event->type() != QEvent::KeyPress || !Watched->isWidgetType() || !isVisible())
        return false;
    auto* W = static_cast<QWidget*>(Watched);
    if (W->window() != this)
        return false;
    QWidget* Focus = QApplication::focusWidget();
    // Qt offers an ignored key press to the parent widgets in turn, and each delivery passes the
    // filter. Only the one to the focus widget counts, or to the form itself when nothing has the
    // focus.
    if (W != (Focus ? Focus : static_cast<QWidget*>(this)))
        return false;
    const auto* K = static_cast<QKeyEvent*>(Event);
    if (K->key() == Qt::Key_F1) {
        if (btnHelp->isEnabled())
            btnHelp->click();
        // F1 is consumed even when the help button is disabled, so it goes no further.
        return true;
    }
    // Key_Return is the main key and Key_Enter the one on the keypad. Without Ctrl both pass on to
    // the control and the default button.
    if ((K->key() == Qt::Key_Return || K->key() == Qt::Key_Enter) && K->modifiers().testFlag(Qt::ControlModifier)) {
        if (btnOk->isEnabled())
            btnOk->click();
        return true;
    }
    return false;
}

bool ShowProjectProgressQuery(IKLProgressProject* Project)
{
    if (!Project)
        return false;
    TfrmProgress Form;
    Form.Project = Project;
    return ShowModalForm(Form) == mrOk;
}

} // namespace kl
