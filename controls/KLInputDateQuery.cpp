/*
 * Asks for one date in a modal dialog whose controls are placed by hand, without a layout, in
 * units scaled to the form's font. The dialog lives on the stack and owns its controls; the
 * buttons end it with mrOk or mrCancel, and the caller's Date is written only after mrOk.
 */
#include "controls/KLInputDateQuery.h"

#include "base/dzDialogHook.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzDateTimeEdit.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

namespace kl {

bool InputDateQuery(QWidget* Owner, const QString& Caption, const QString& Prompt, TDateTime& Date)
{
    QDialog Form(Owner ? Owner->window() : nullptr);
    Form.setObjectName(QStringLiteral("frmInputDateQuery"));
    Form.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Form.setWindowTitle(Caption);

    // Dialog units from the average character size of the form's font.
    const QFontMetrics M(Form.font());
    const int cw = qMax(1, M.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52);
    const int ch = qMax(1, M.height());
    // Multiplying before dividing keeps the fraction: with cw 6, X(50) is 300 / 4 = 75, while
    // dividing first would give 50.
    const auto X = [cw](int n) { return cw * n / 4; };
    const auto Y = [ch](int n) { return ch * n / 8; };

    auto* Label = new QLabel(Prompt, &Form);
    Label->setObjectName(QStringLiteral("lbPrompt"));
    Label->move(X(8), Y(8));
    Label->adjustSize();

    auto* Edit = new TdzDateTimeEdit(&Form);
    Edit->setObjectName(QStringLiteral("edDate"));
    Edit->SetDataType(TDataType::dtDate);
    Edit->setMaxLength(255);
    Edit->SetDate(Date);
    Edit->setGeometry(Label->x(), Y(19), X(164), Edit->sizeHint().height());
    Edit->selectAll();

    auto* Ok = new QPushButton(QStringLiteral("OK"), &Form);
    Ok->setObjectName(QStringLiteral("btnOk"));
    // Both buttons are 50 units wide with 4 between them, which leaves 38 units free on either
    // side of the form's 180.
    Ok->setGeometry(X(38), Y(41), X(50), Y(14));
    Ok->setDefault(true);
    auto* Cancel = new QPushButton(QStringLiteral("Abbrechen"), &Form);
    Cancel->setObjectName(QStringLiteral("btnCancel"));
    Cancel->setGeometry(X(92), Y(41), X(50), Y(14));
    Cancel->setAutoDefault(false);
    // Form is the context of both connections, so they cannot outlive the dialog they capture by
    // reference.
    QObject::connect(Ok, &QPushButton::clicked, &Form, [&Form] { Form.done(mrOk); });
    QObject::connect(Cancel, &QPushButton::clicked, &Form, [&Form] { Form.done(mrCancel); });

    Form.setFixedSize(X(180), Y(63));
    Edit->setFocus();
    SetFormPosition(&Form, Owner ? poOwnerFormCenter : poScreenCenter);
    PlaceForm(&Form);
    if (ShowModalForm(Form) != mrOk)
        return false;
    Edit->FinishInput();
    Date = Edit->Date();
    return true;
}

} // namespace kl
