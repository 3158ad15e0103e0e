#include "controls/FormKLBase.h"

#include "base/dzDialogHook.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzLabelBuddies.h"
#include "core/KLFuncsSession.h"

#include <QAbstractButton>
#include <QFont>
#include <QKeyEvent>

namespace kl {

TfrmKLBase::TfrmKLBase(QWidget* Owner) : QDialog(Owner)
{
    setWindowFlags(windowFlags() | Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(505, 341);
    QFont F(QStringLiteral("Tahoma"));
    F.setPointSize(8);
    setFont(F);
    SetFormPosition(this, poScreenCenter);
}

TfrmKLBase::~TfrmKLBase()
{
    if (!FDestroyed && FCreated)
        TfrmKLBase::FormDestroy();
}

void TfrmKLBase::FormCreate()
{
    if (FCreated)
        return;
    FCreated = true;
    // Without a logged-in user there is nothing stored: the designed size.
    if (UserParamStore)
        RestoreFormPosition(this, QString(), false, false);
    // Moving a hidden window gives up its stored state.
    const Qt::WindowStates State = windowState();
    PlaceForm(this);
    setWindowState(State);
}

void TfrmKLBase::FormDestroy()
{
    if (FDestroyed)
        return;
    FDestroyed = true;
    SaveFormPosition(this, QString(), false);
}

void TfrmKLBase::SetModalResult(int Value)
{
    FModalResult = Value;
    if (!FInButtonClick && Value != mrNone && isVisible())
        done(Value);
}

void TfrmKLBase::SetButtonModalResult(QAbstractButton* Button, int Value)
{
    if (!Button)
        return;
    FModalButtons.push_back({Button, Value});
    QObject::connect(Button, &QAbstractButton::clicked, this, [this, Value] {
        FInButtonClick = true;
        FModalResult = Value;
    });
    // The closing step must follow the form's own handlers; those are
    // connected by the derived form's constructor, before the first show.
    if (FShownOnce)
        ConnectModalButtonEnd(Button);
}

void TfrmKLBase::ConnectModalButtonEnd(QAbstractButton* Button)
{
    QObject::connect(Button, &QAbstractButton::clicked, this, [this] {
        FInButtonClick = false;
        if (FModalResult != mrNone && isVisible())
            done(FModalResult);
    });
}

void TfrmKLBase::setVisible(bool Visible)
{
    if (Visible && !isVisible()) {
        FormCreate();
        if (!FShownOnce) {
            FShownOnce = true;
            AssignLabelBuddies(this);
            for (const ModalButton& B : FModalButtons)
                ConnectModalButtonEnd(B.Button);
        }
        FModalResult = mrNone;
    }
    QDialog::setVisible(Visible);
    // Whatever size and place it got, it opens inside the work area.
    if (Visible)
        KeepInsideWorkAreaWhenShown(this);
}

void TfrmKLBase::done(int Result)
{
    FModalResult = Result;
    FInButtonClick = false;
    QDialog::done(Result);
}

void TfrmKLBase::reject()
{
    done(mrCancel);
}

void TfrmKLBase::keyPressEvent(QKeyEvent* Event)
{
    // A form closes only through its buttons, never by a bare Esc.
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        Event->ignore();
        return;
    }
    QDialog::keyPressEvent(Event);
}

} // namespace kl
