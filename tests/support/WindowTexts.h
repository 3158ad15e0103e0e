#pragma once
// What a user reads wrong in a shown window: a label that shows the "&" of
// an accelerator because it has no control to move to, and a dialog header
// that still carries the placeholder "dummy".
#include "controls/dzLabelBuddies.h"
#include "controls/dzWizardHeader.h"

#include <QAbstractButton>
#include <QLabel>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>

namespace kl::test {

inline QStringList WindowTextFaults(QWidget* Window)
{
    QStringList Faults;
    if (!Window)
        return Faults;
    for (QLabel* L : Window->findChildren<QLabel*>()) {
        const bool Rich = L->textFormat() == Qt::RichText || (L->textFormat() == Qt::AutoText && Qt::mightBeRichText(L->text()));
        if (!Rich && !L->buddy() && HasAccelerator(L->text()))
            Faults << QStringLiteral("label %1 shows \"%2\"").arg(L->objectName(), L->text());
    }
    for (QWidget* W : Window->findChildren<QWidget*>()) {
        auto* H = dynamic_cast<TdzWizardheader*>(W);
        if (!H)
            continue;
        const QString Text = H->Text().Count() ? H->Text().Strings(0) : QString();
        if (H->Titel() == QStringLiteral("dummy") || Text == QStringLiteral("dummy"))
            Faults << QStringLiteral("header %1: \"%2\" / \"%3\"").arg(H->objectName(), H->Titel(), Text);
    }
    return Faults;
}

// The shown buttons below Window whose caption does not fit into them, or
// that reach beyond the window's right edge.
inline QStringList CutOffButtons(QWidget* Window)
{
    QStringList Faults;
    for (QAbstractButton* B : Window->findChildren<QAbstractButton*>()) {
        if (!B->isVisible() || B->text().isEmpty() || B->inherits("QCheckBox") || B->inherits("QRadioButton")
            || B->inherits("QToolButton"))
            continue;
        const int Text = B->fontMetrics().horizontalAdvance(QString(B->text()).remove(u'&'));
        const int Right = B->mapTo(Window, QPoint(B->width(), 0)).x();
        if (B->width() < Text + 6 || Right > Window->width())
            Faults << QStringLiteral("button %1 \"%2\": %3 wide for a caption of %4, right edge %5 of %6")
                          .arg(B->objectName(), B->text()).arg(B->width()).arg(Text).arg(Right).arg(Window->width());
    }
    return Faults;
}

} // namespace kl::test
