/*
 * Keeps a duration purely as the text of an editable combo box; no number is stored. The getters
 * parse the current text each time, and the setters write formatted text and normalize it.
 * Keystrokes are filtered to what a duration may contain, and leaving the field, picking an entry
 * or pressing Enter rewrites the text in canonical form.
 */
#include "controls/dzKLEditDuration.h"

#include "base/dzNumbers.h"
#include "core/KLFuncsTexts.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace kl {

TdzKLEditDuration::TdzKLEditDuration(QWidget* Parent) : QComboBox(Parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // With a completer, typing "1" could be filled up to a list entry such as "10 Minuten".
    setCompleter(nullptr);
    const char* Entries[] = {" 5 Minuten", "10 Minuten", "15 Minuten", "30 Minuten", "45 Minuten",
                             " 1 Stunden", " 2 Stunden", " 3 Stunden", " 4 Stunden", " 6 Stunden",
                             " 8 Stunden"};
    for (const char* E : Entries)
        addItem(QString::fromLatin1(E));
    setMaxVisibleItems(count());
    setCurrentIndex(-1);
    setEditText(QString());
    // This signal comes from a choice by the user, not from setCurrentIndex in code. The padded
    // list text is then replaced by the canonical form.
    connect(this, &QComboBox::activated, this, [this](int Index) {
        setEditText(itemText(Index));
        NormalizeText();
    });
}

void TdzKLEditDuration::Parse(int& H, int& M) const
{
    H = 0;
    M = 0;
    ParseDurationText(currentText(), H, M);
}

int TdzKLEditDuration::Hours() const
{
    int H, M;
    Parse(H, M);
    return H;
}

int TdzKLEditDuration::Minutes() const
{
    int H, M;
    Parse(H, M);
    return M;
}

int TdzKLEditDuration::TotalMinutes() const
{
    int H, M;
    Parse(H, M);
    // Hours 2 and minutes 25 give 145.
    return H * 60 + M;
}

void TdzKLEditDuration::SetHours(int Value)
{
    // Each setter replaces the whole duration: SetHours(2) followed by SetMinutes(30) leaves 30
    // minutes, not two and a half hours.
    setEditText(FormatDurationWithUnit(Value * 60, false));
    NormalizeText();
}

void TdzKLEditDuration::SetMinutes(int Value)
{
    setEditText(FormatDurationWithUnit(Value, false));
    NormalizeText();
}

void TdzKLEditDuration::NormalizeText()
{
    int H, M;
    Parse(H, M);
    setEditText(H != 0 || M != 0 ? FormatDurationWithUnit(H * 60 + M, false) : QString());
}

void TdzKLEditDuration::focusOutEvent(QFocusEvent* Event)
{
    QComboBox::focusOutEvent(Event);
    // Opening the list or switching to another window does not count as leaving, so half-typed
    // text survives both.
    if (Event->reason() != Qt::PopupFocusReason && Event->reason() != Qt::ActiveWindowFocusReason)
        NormalizeText();
}

void TdzKLEditDuration::keyPressEvent(QKeyEvent* Event)
{
    const int Key = Event->key();
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        // Unlike NormalizeText, this writes the formatted text for zero too. Accepting the key
        // keeps it from going on to the parent, such as a dialog with a default button.
        setEditText(FormatDurationWithUnit(TotalMinutes(), false));
        lineEdit()->selectAll();
        Event->accept();
        return;
    }
    const QString Typed = Event->text();
    if (Key != Qt::Key_Backspace && !Typed.isEmpty() && Typed[0].isPrint()) {
        const QChar Ch = Typed[0];
        const QString T = currentText();
        auto Has = [&T](const char* Chars) {
            for (const char* c = Chars; *c; ++c)
                if (T.contains(QLatin1Char(*c)))
                    return true;
            return false;
        };
        // The tests look at the whole text, selected parts included. After "1,5" a second comma
        // and an "h" are refused; "8h 20" still takes an "m" but no second space. Upper-case
        // letters are dropped as well.
        bool Drop = !QStringLiteral(" ,.0123456789:dhm").contains(Ch);
        if (Ch == QLatin1Char(',') || Ch == QLatin1Char('.'))
            Drop = Drop || Has(".,:dmh");
        else if (Ch == QLatin1Char(' '))
            Drop = Drop || Has(" :");
        else if (Ch == QLatin1Char('d') || Ch == QLatin1Char('m') || Ch == QLatin1Char('h'))
            Drop = Drop || T.contains(Ch) || Has(".,");
        if (Drop) {
            Event->accept();
            return;
        }
    }
    QComboBox::keyPressEvent(Event);
}

} // namespace kl
