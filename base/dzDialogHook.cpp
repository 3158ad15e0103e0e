/*
 * Sends messages and modal forms through replaceable handlers. For a form the test responder goes
 * first, then the registered modal loop, then the form's own exec().
 */
#include "base/dzDialogHook.h"

#include <QDebug>
#include <QDialog>

namespace kl {

TTaskDialogHandler TaskDialogHandler;

int ExecuteTaskDialog(const TTaskDialogRequest& Request)
{
    if (TaskDialogHandler)
        return TaskDialogHandler(Request);
    qWarning().noquote() << Request.Instruction << ":" << Request.Content;
    return Request.IsChoice ? -98 : 2;
}

void ShowErrorDialog(const QString& Content, const QString& Instruction, const QString& DontShowKey)
{
    TTaskDialogRequest R;
    R.Content = Content;
    R.Instruction = Instruction;
    R.Icon = tiError;
    R.CommonButtons = cbOK;
    R.DontShowKey = DontShowKey;
    ExecuteTaskDialog(R);
}

TModalFormHandler ModalFormHandler;
TModalFormHandler ModalFormResponder;

int ShowModalForm(QDialog& Form)
{
    if (ModalFormResponder) {
        Form.setResult(mrNone);
        Form.show();
        const int Result = ModalFormResponder(Form);
        // A button may have closed the form already, and done() would then report it finished a
        // second time. Setting the result afterwards keeps Form.result() equal to the returned
        // value.
        if (Form.isVisible())
            Form.done(Result);
        Form.setResult(Result);
        return Result;
    }
    if (ModalFormHandler)
        return ModalFormHandler(Form);
    return Form.exec();
}

} // namespace kl
