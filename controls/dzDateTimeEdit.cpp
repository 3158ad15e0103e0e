/*
 * Keeps a typed text and the value FDatetime in step. A key goes through keyPressEvent to ArrowKey
 * or TypedChar; the text change that follows reaches TextChanged, which adds separators and, with
 * ValidateInput on, passes the text to TakeTextValue and on to StoreValue. SetDatetime works the
 * other way and writes the text from the value. FinishInput completes partly typed text, checks
 * the bounds and reads the result. FInChange is the shared guard: while it is set, TextChanged
 * ignores text written by code.
 */
#include "controls/dzDateTimeEdit.h"

#include "base/dzDateTime.h"
#include "base/dzFuncs.h"
#include "base/dzNumbers.h"
#include "controls/dzDialogsExt.h"
#include "rtl/SysUtils.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QWheelEvent>

#include <cmath>

namespace kl {

namespace {

QChar DateSep() { return FormatSettings.DateSeparator; }
QChar TimeSep() { return FormatSettings.TimeSeparator; }

// The non-empty Index-th part (1-based) of Text split at Sep; empty when missing.
QString Part(const QString& Text, int Index, QChar Sep)
{
    // Blank pieces keep their position: "12..2024" split at the dot has an empty second part and
    // "2024" as its third. Index must be at least 1.
    const QStringList Parts = Text.split(Sep);
    return Index - 1 < Parts.size() ? Parts[Index - 1].trimmed() : QString();
}

// Pads a number to two digits, "7" to "07"; text that is no integer counts as 0.
QString Two(const QString& Part)
{
    bool Ok = false;
    const int N = Part.toInt(&Ok);
    return IntToStrZero(Ok ? N : 0, 2);
}

bool IsDigit(QChar Ch) { return Ch >= QLatin1Char('0') && Ch <= QLatin1Char('9'); }

// The whole part of a TDateTime counts days and the fraction is the time of day: 45000.75 is 18:00
// on day 45000.
double WholeDays(TDateTime V) { return std::trunc(V); }
double DayFraction(TDateTime V) { return V - std::trunc(V); }

} // namespace

TdzDateTimeEdit::TdzDateTimeEdit(QWidget* Parent) : QLineEdit(Parent)
{
    // The hour mode is fixed here for the life of the field. 24 hours needs both an empty
    // TimeAMString and a sample of the current time without AM or PM in it.
    const QString Now = FormatDateTime(FormatSettings.LongTimeFormat, kl::Now());
    FIs24hFormat = FormatSettings.TimeAMString.isEmpty() && !Now.contains(QLatin1String("AM"))
                   && !Now.contains(QLatin1String("PM"));
    // With this off, the arrow keys go to QLineEdit unchanged and the text is first read in
    // FinishInput.
    ValidateInput = FIs24hFormat;
    sFormatTime = FIs24hFormat ? QStringLiteral("HH:NN") : QStringLiteral("h:NN AM/PM");
    setMaxLength(int(sFormatTime.length()));
    // The width of the field's own text at the font in use (36 and 54
    // pixels at the usual 8-point font).
    const int Wanted = FIs24hFormat ? 36 : 54;
    const int Text = fontMetrics().horizontalAdvance(FIs24hFormat ? QStringLiteral("00:00 ")
                                                                  : QStringLiteral("00:00 AM "));
    resize(qMax(Wanted, Text + 12), sizeHint().height());
    connect(this, &QLineEdit::textChanged, this, [this] { TextChanged(); });
}

// ------------------------------------------------------------ value

QString TdzDateTimeEdit::TimeText(TDateTime Value) const
{
    // The two-digit hour gives "09:05 AM", the 8 characters that SetDataType allows in 12-hour
    // mode.
    return FormatDateTime(FIs24hFormat ? QStringLiteral("HH:NN") : QStringLiteral("HH:NN AM/PM"), Value);
}

void TdzDateTimeEdit::SetDatetime(TDateTime Value)
{
    const TDateTime Old = FDatetime;
    FDatetime = Value;
    QString T;
    // Zero stands for "no value" in each mode and clears the text, so midnight without a date also
    // shows as an empty field.
    if (Value != 0) {
        switch (FDataType) {
        case TDataType::dtDate: T = DateToStr(Value); break;
        case TDataType::dtTime: T = TimeText(Value); break;
        case TDataType::dtDatetime: T = FormatDateTime(QStringLiteral("c"), Value); break;
        }
    }
    // Saved and restored rather than just cleared, because an OnDatetimeChange handler may call
    // this while TextChanged holds the flag. Without the flag setText would send the text back to
    // be parsed.
    const bool Saved = FInChange;
    FInChange = true;
    setText(T);
    FInChange = Saved;
    if (Value != Old && OnDatetimeChange)
        OnDatetimeChange(this);
}

TDateTime TdzDateTimeEdit::Date() const { return WholeDays(FDatetime); }
TDateTime TdzDateTimeEdit::Time() const { return DayFraction(FDatetime); }
void TdzDateTimeEdit::SetDate(TDateTime Value) { SetDatetime(WholeDays(Value) + DayFraction(FDatetime)); }
void TdzDateTimeEdit::SetTime(TDateTime Value) { SetDatetime(WholeDays(FDatetime) + DayFraction(Value)); }

void TdzDateTimeEdit::SetDataType(TDataType Value)
{
    FDataType = Value;
    switch (Value) {
    // The limits fit the complete texts: 10 characters for 31.12.2024, 5 for 23:59, 8 for 11:59 PM
    // and 16 for date, blank and 24-hour time.
    case TDataType::dtDate: setMaxLength(10); break;
    case TDataType::dtTime: setMaxLength(FIs24hFormat ? 5 : 8); break;
    case TDataType::dtDatetime: setMaxLength(16); break;
    }
    // Rewrites the text in the new format. The value is unchanged, so OnDatetimeChange does not
    // fire.
    SetDatetime(FDatetime);
}

// Replaces only the half the field edits, unlike SetDatetime, which takes the value whole. With
// 45000.5 stored, typing day 45001 into a date field stores 45001.5.
void TdzDateTimeEdit::StoreValue(TDateTime Value)
{
    // The text stays as typed: the value follows it silently.
    const TDateTime Old = FDatetime;
    switch (FDataType) {
    case TDataType::dtDate: FDatetime = WholeDays(Value) + DayFraction(FDatetime); break;
    case TDataType::dtTime: FDatetime = WholeDays(FDatetime) + DayFraction(Value); break;
    case TDataType::dtDatetime: FDatetime = Value; break;
    }
    if (FDatetime != Old && OnDatetimeChange)
        OnDatetimeChange(this);
}

// Text that cannot be parsed leaves the value alone, so half-typed input keeps the last one read.
// Text is a copy; the changes made to it here never show in the field.
void TdzDateTimeEdit::TakeTextValue(QString Text)
{
    // "12:" is cut to "12" and then fails the length test, so an hour with no minutes is not read
    // yet.
    while (!Text.isEmpty() && (Text.endsWith(QLatin1Char(' ')) || Text.endsWith(TimeSep())))
        Text.chop(1);
    // 24-hour mode waits for five characters as in "08:30"; 12-hour mode accepts four as in
    // "8:30".
    if (Text.length() < (FIs24hFormat ? 5 : 4))
        return;
    for (const QString& Marker : {FormatSettings.TimeAMString, FormatSettings.TimePMString}) {
        if (Marker.isEmpty())
            continue;
        // Puts a blank before a marker typed right after the digits: with the marker PM, "8:30PM"
        // becomes "8:30 PM". P > 0 also keeps the index P - 1 valid.
        const int P = int(Text.indexOf(Marker, 0, Qt::CaseInsensitive));
        if (P > 0 && Text[P - 1] != QLatin1Char(' '))
            Text.insert(P, QLatin1Char(' '));
    }
    TDateTime V = 0;
    bool Ok = false;
    switch (FDataType) {
    case TDataType::dtDate: Ok = TryStrToDate(Text, V); break;
    case TDataType::dtTime: Ok = TryStrToTime(Text, V); break;
    case TDataType::dtDatetime: Ok = TryStrToDateTime(Text, V); break;
    }
    if (Ok)
        StoreValue(V);
}

// ------------------------------------------------------------ focus

void TdzDateTimeEdit::focusInEvent(QFocusEvent* Event)
{
    QLineEdit::focusInEvent(Event);
    // FinishInput puts this text back when the date typed is out of bounds.
    strText = text();
    selectAll();
}

void TdzDateTimeEdit::focusOutEvent(QFocusEvent* Event)
{
    QLineEdit::focusOutEvent(Event);
    // A menu or another window taking the input leaves the field where it is.
    if (Event->reason() == Qt::PopupFocusReason || Event->reason() == Qt::ActiveWindowFocusReason)
        return;
    FinishInput();
}

void TdzDateTimeEdit::FinishInput()
{
    // The message and the setFocus call below can cause further focus events, so a nested call
    // returns at once.
    if (FFinishing)
        return;
    FFinishing = true;
    // Clears the flag on each way out, the early returns and exceptions included.
    struct Reset {
        bool& F;
        ~Reset() { F = false; }
    } R{FFinishing};

    // The whole value is cleared, including the half this field does not show.
    if (text().trimmed().isEmpty()) {
        SetDatetime(0);
        return;
    }
    QString T;
    switch (FDataType) {
    case TDataType::dtDate: T = CompleteDateInput(text(), false); break;
    case TDataType::dtTime: T = CompleteTimeInput(text()); break;
    case TDataType::dtDatetime: T = CompleteDateTimeInput(text()); break;
    }
    {
        // TextChanged must stay out here: it could add separators to the completed text or have it
        // read before the bounds are checked.
        const bool Saved = FInChange;
        FInChange = true;
        setText(T);
        FInChange = Saved;
    }
    TDateTime D = 0;
    // Only date fields whose text parses are checked. Equal bounds turn the check off, as with the
    // default of 0 for both.
    if (FDataType == TDataType::dtDate && MinValue != MaxValue && TryStrToDate(T, D)) {
        QString Message;
        // Whole days are compared: with a MaxValue of 45000.5, day 45000 passes and day 45001 does
        // not.
        if (MinValue != 0 && WholeDays(D) < WholeDays(MinValue))
            Message = Format(tr("Der Wert darf nicht kleiner sein als %s"), {DateToStr(MinValue)});
        else if (MaxValue != 0 && WholeDays(D) > WholeDays(MaxValue))
            Message = Format(tr("Der Wert darf nicht größer sein als %s"), {DateToStr(MaxValue)});
        if (!Message.isEmpty()) {
            ShowInfoMessage(Message);
            const bool Saved = FInChange;
            FInChange = true;
            // Returns to the text the field was entered with. It is read again afterwards because
            // the rejected date may already have been stored while it was typed.
            setText(strText);
            FInChange = Saved;
            setFocus();
            TakeTextValue(text());
            return;
        }
    }
    TakeTextValue(text());
}

// ------------------------------------------------------------ typing

void TdzDateTimeEdit::SetTextCaretEnd(const QString& Text)
{
    // FInChange is left alone, so a call from TypedChar runs TextChanged as typing does, while
    // calls from TextChanged itself are held back.
    setText(Text);
    setCursorPosition(int(Text.length()));
}

// With a selection its start counts, whichever end the cursor is at: with the minutes of "08:00"
// selected this gives 3.
int TdzDateTimeEdit::CaretPos() const
{
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

void TdzDateTimeEdit::TextChanged()
{
    if (FInChange)
        return;
    FInChange = true;
    const QString T = text();
    const int L = int(T.length());
    const int Pos = cursorPosition();
    const bool Dated = FDataType != TDataType::dtTime;
    bool Done = false;
    // "31" becomes "31." and "31.12" becomes "31.12.", but only with the caret at the end, so
    // edits in the middle are left alone. A text such as "1.2.3" already has both separators and
    // gets none.
    if (Dated && ((L == 2 && Pos == 2) || (L == 5 && Pos == 5)) && !T.endsWith(DateSep())
        && T.count(DateSep()) <= 1) {
        SetTextCaretEnd(T + DateSep());
        Done = true;
    }
    if (FDataType == TDataType::dtTime) {
        QString Bare = T;
        for (const QString& Marker : {FormatSettings.TimeAMString, FormatSettings.TimePMString})
            if (!Marker.isEmpty())
                Bare.remove(Marker, Qt::CaseInsensitive);
        // The marker does not count as hours and is dropped when the separator is added: "12PM"
        // becomes "12:".
        if (Bare.length() == 2 && !Bare.contains(TimeSep()))
            SetTextCaretEnd(Bare + TimeSep());
    }
    // Ten characters are a full date and get a blank; "31.12.2024 08" has 13 and gets the time
    // separator.
    if (FDataType == TDataType::dtDatetime && !Done && maxLength() > 10) {
        if (L == 10)
            SetTextCaretEnd(T + QLatin1Char(' '));
        else if (L == 13)
            SetTextCaretEnd(T + TimeSep());
    }
    // Read from the field, since T still holds the text without the added separator.
    if (ValidateInput)
        TakeTextValue(text());
    FInChange = false;
}

// True means the key is used up and must not reach QLineEdit, even if the text stayed the same.
// Enter has no case here and gives false.
bool TdzDateTimeEdit::TypedChar(QChar Ch)
{
    const QString T = text();
    const QChar BS(8);
    switch (FDataType) {
    case TDataType::dtDate:
        // The digit goes along with the separator: "31." becomes "3". Removing the separator alone
        // would leave "31", and TextChanged would add it again.
        if (Ch == BS && T.endsWith(DateSep())) {
            SetTextCaretEnd(T.left(T.length() - 2));
            return true;
        }
        // Ends the part being typed: "1" becomes "01." and "1.2" becomes "01.02.". A third part
        // lets CompleteDateInput finish the date; in an empty field the key is swallowed.
        if (Ch == DateSep() || Ch == QLatin1Char(' ')) {
            const QString P1 = Part(T, 1, DateSep());
            const QString P2 = Part(T, 2, DateSep());
            const QString P3 = Part(T, 3, DateSep());
            if (!P3.isEmpty()) {
                SetTextCaretEnd(CompleteDateInput(T, false));
            } else if (!P1.isEmpty()) {
                QString N = Two(P1) + DateSep();
                if (!P2.isEmpty())
                    N += Two(P2) + DateSep();
                SetTextCaretEnd(N);
            }
            return true;
        }
        return false;
    case TDataType::dtTime: {
        // The hours go along with the separator, so "12:" becomes empty; qMax covers a shorter
        // text such as "8:".
        if (Ch == BS && (T.endsWith(TimeSep()) || T.endsWith(DateSep()))) {
            SetTextCaretEnd(T.left(qMax(0, int(T.length()) - 3)));
            return true;
        }
        const QString P1 = Part(T, 1, TimeSep());
        const QString P2 = Part(T, 2, TimeSep());
        if (Ch == DateSep() || Ch == TimeSep() || Ch == QLatin1Char(' ')) {
            // Right after the separator (also with the completed minutes
            // selected after two hour digits) it is already there: the
            // minutes typed next replace the selection.
            if (const int Sep = int(T.indexOf(TimeSep())); Sep >= 0 && CaretPos() == Sep + 1)
                return true;
            if (!P2.isEmpty())
                SetTextCaretEnd(CompleteTimeInput(T));
            else if (!P1.isEmpty())
                SetTextCaretEnd(Two(P1) + TimeSep());
            return true;
        }
        // The second hour digit fills in the minutes: "1" followed by "4" builds "14:00" and
        // selects the minutes, so the next digits overwrite them.
        if (IsDigit(Ch) && CaretPos() == 1 && !P1.isEmpty()) {
            const QString Hours = Two(P1 + Ch);
            const QString Minutes = Two(P2.isEmpty() ? QStringLiteral("0") : P2);
            const bool Saved = FInChange;
            // Keeps TextChanged away from the finished time; the value is read explicitly below
            // instead.
            FInChange = true;
            setText(CompleteTimeInput(Hours + TimeSep() + Minutes));
            FInChange = Saved;
            if (ValidateInput)
                TakeTextValue(text());
            setSelection(3, 2);
            return true;
        }
        return false;
    }
    case TDataType::dtDatetime: {
        // Two characters go, as in a date field: "31.12.2024 " becomes "31.12.202". With ten left,
        // TextChanged would put the blank back.
        if (Ch == BS && (T.endsWith(DateSep()) || T.endsWith(TimeSep()) || T.endsWith(QLatin1Char(' ')))) {
            SetTextCaretEnd(T.left(T.length() - 2));
            return true;
        }
        // Below 11 characters the date is still being typed.
        if ((Ch == DateSep() || Ch == QLatin1Char(' ')) && T.length() < 11) {
            const QString P1 = Part(T, 1, DateSep());
            const QString P2 = Part(T, 2, DateSep());
            const QString P3 = Part(T, 3, DateSep());
            if (!P3.isEmpty()) {
                SetTextCaretEnd(CompleteDateInput(T, false) + QLatin1Char(' '));
            } else if (!P1.isEmpty()) {
                QString N = Two(P1) + DateSep();
                if (!P2.isEmpty())
                    N += Two(P2) + DateSep();
                SetTextCaretEnd(N);
            }
            return true;
        }
        // From here positions 0 to 9 are the date and 11 to 15 the time: "31.12.2024 8" gets its
        // hour padded to "08" and a separator. A time separator typed before the time part is
        // swallowed.
        if (Ch == TimeSep() || Ch == QLatin1Char(' ') || Ch == DateSep()) {
            const QString TimePart = T.mid(11);
            const QString P1 = Part(TimePart.left(2), 1, TimeSep());
            const QString P2 = Part(TimePart, 2, TimeSep());
            const QString DatePart = CompleteDateInput(T.left(10), false);
            if (!P2.isEmpty())
                SetTextCaretEnd(DatePart + QLatin1Char(' ') + CompleteTimeInput(T.mid(11, 5)));
            else if (!P1.isEmpty())
                SetTextCaretEnd(DatePart + QLatin1Char(' ') + Two(P1) + TimeSep());
            return true;
        }
        return false;
    }
    }
    return false;
}

// The order matters: stepping keys, then the filter, then TypedChar, and QLineEdit gets what is
// left. With ValidateInput off, only the upper-casing and the Enter handling are added to
// QLineEdit's own.
void TdzDateTimeEdit::keyPressEvent(QKeyEvent* Event)
{
    const int Key = Event->key();
    const bool Arrow = Key == Qt::Key_Up || Key == Qt::Key_Down || Key == Qt::Key_Left
                       || Key == Qt::Key_Right || Key == Qt::Key_Home || Key == Qt::Key_End;
    if (ValidateInput && Arrow) {
        if (!ArrowKey(Key))
            QLineEdit::keyPressEvent(Event);
        else
            Event->accept();
        TakeTextValue(text());
        return;
    }

    // Backspace, Enter and Ctrl+Enter become the characters 8, 13 and 10. Keys without printable
    // text, such as Delete, leave Ch null and go to QLineEdit unfiltered.
    QChar Ch;
    if (Key == Qt::Key_Backspace)
        Ch = QChar(8);
    else if (Key == Qt::Key_Return || Key == Qt::Key_Enter)
        Ch = (Event->modifiers() & Qt::ControlModifier) ? QChar(10) : QChar(13);
    else if (!Event->text().isEmpty() && Event->text()[0].isPrint())
        Ch = Event->text()[0];
    if (Ch.isNull()) {
        QLineEdit::keyPressEvent(Event);
        return;
    }

    if (ValidateInput) {
        const QChar BS(8), CR(13), LF(10);
        bool Drop = (text().length() >= maxLength() && !hasSelectedText() && Ch != BS && Ch != QLatin1Char('.'))
                    || Ch == LF;
        // With the usual separators no letter passes this filter, so the upper-casing further down
        // matters only with ValidateInput off.
        const bool Common = Ch == BS || Ch == CR || Ch == QLatin1Char(' ') || Ch == QLatin1Char('.') || IsDigit(Ch);
        switch (FDataType) {
        case TDataType::dtDate: Drop = Drop || !(Common || Ch == DateSep()); break;
        case TDataType::dtTime: Drop = Drop || !(Common || Ch == QLatin1Char(':') || Ch == TimeSep()); break;
        case TDataType::dtDatetime: Drop = Drop || !(Common || Ch == DateSep() || Ch == TimeSep()); break;
        }
        if (Drop) {
            Event->accept();
            return;
        }
        if (TypedChar(Ch)) {
            Event->accept();
            if (Ch == QChar(13))
                FinishInput();
            return;
        }
    }
    if (Ch.isLetter() && Ch.isLower()) {
        // The field is upper case: "am" types as "AM".
        insert(QString(Ch.toUpper()));
        Event->accept();
    } else {
        QLineEdit::keyPressEvent(Event);
    }
    // QLineEdit has handled Enter by now, so slots on returnPressed run before the text is
    // completed.
    if (Ch == QChar(13))
        FinishInput();
}

// Works on fixed positions: 0 to 2 is the first part, 3 to 5 the second, the rest the third. True
// means the key is used up.
bool TdzDateTimeEdit::ArrowKey(int Key)
{
    const bool Up = Key == Qt::Key_Up;
    const bool Down = Key == Qt::Key_Down;
    int Pos = CaretPos();
    switch (FDataType) {
    case TDataType::dtDate: {
        // An empty field starts from the stored date or from today. Pos was read before the text
        // was set and is 0, so Up or Down then changes the day.
        if (text().isEmpty())
            setText(DateToStr(FDatetime != 0 ? Date() : kl::Date()));
        TDateTime D = 0;
        if (!TryStrToDate(text(), D))
            return true;
        int Y = 0, M = 0, Dd = 0;
        DecodeDate(D, Y, M, Dd);
        if (Pos <= 2) {
            // Parts stop at their limits and do not carry over: Up on the day of 31 January leaves
            // it at 31.
            if (Up) Dd = qMin(Dd + 1, DaysOfMonth(Y, M));
            if (Down) Dd = qMax(Dd - 1, 1);
        } else if (Pos <= 5) {
            if (Up) M = qMin(M + 1, 12);
            if (Down) M = qMax(M - 1, 1);
        } else {
            if (Up) Y = qMin(Y + 1, 2099);
            if (Down) Y = qMax(Y - 1, 1900);
        }
        // A month or year step can leave the day too high: 31 March stepped down a month becomes
        // 28 or 29 February.
        Dd = qMin(Dd, DaysOfMonth(Y, M));
        setText(DateToStr(EncodeDate(Y, M, Dd)));
        // setText drops the selection. Selecting the part again makes CaretPos find the same part
        // at the next key.
        if (Pos <= 2)
            setSelection(0, 2);
        else if (Pos <= 5)
            setSelection(3, 2);
        else
            setSelection(6, 4);
        return true;
    }
    case TDataType::dtTime: {
        if (text().isEmpty()) {
            // Up starts from 00:00 and Down from 23:59. Pos is then 3, so the step below applies
            // to the minutes as well and ends at 00:01 or 23:58.
            if (!Up && !Down)
                return true;
            setText(FormatDateTime(sFormatTime, Up ? EncodeTime(0, 0, 0, 0) : EncodeTime(23, 59, 0, 0)));
            setCursorPosition(3);
            Pos = 3;
        }
        // Read before the step below, whose setText clears the selection.
        const int SelStart = hasSelectedText() ? selectionStart() : cursorPosition();
        const int SelLen = int(selectedText().length());
        TDateTime T = 0;
        if (!TryStrToTime(text(), T))
            return true;
        int H = 0, N = 0, S = 0, MS = 0;
        DecodeTime(T, H, N, S, MS);
        if (Up || Down) {
            const int Step = Up ? 1 : -1;
            // Nothing carries over: Up on the minutes of 08:59 changes nothing. Beyond position 5
            // no part is stepped.
            if (Pos <= 2)
                H = qBound(0, H + Step, 23);
            else if (Pos <= 5)
                N = qBound(0, N + Step, 59);
            setText(FormatDateTime(sFormatTime, EncodeTime(H, N, 0, 0)).left(maxLength()));
        }
        // With a part selected, Home or Left goes to the hours and End or Right to the minutes.
        // Otherwise the part under the caret is selected: caret 2 in "08:30" takes the hours,
        // caret 4 the minutes.
        if ((Key == Qt::Key_Home || Key == Qt::Key_Left) && SelLen >= 2 && SelStart >= 3)
            Pos = 0;
        else if ((Key == Qt::Key_End || Key == Qt::Key_Right) && SelLen >= 2 && SelStart <= 3)
            Pos = 3;
        else if (Pos == 1 || Pos == 2)
            Pos = 0;
        else if (Pos == 4 || Pos == 5)
            Pos = 3;
        setSelection(Pos, 2);
        return true;
    }
    case TDataType::dtDatetime:
        return false;
    }
    return false;
}

// ------------------------------------------------------------ mouse

void TdzDateTimeEdit::wheelEvent(QWheelEvent* Event)
{
    const int Delta = Event->angleDelta().y();
    if (Delta == 0) {
        QLineEdit::wheelEvent(Event);
        return;
    }
    // One wheel event is one Up or Down key press, whatever the size of Delta, so it steps and
    // stores exactly as the keys do.
    QKeyEvent Key(QEvent::KeyPress, Delta < 0 ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
    keyPressEvent(&Key);
    Event->accept();
}

void TdzDateTimeEdit::mouseReleaseEvent(QMouseEvent* Event)
{
    QLineEdit::mouseReleaseEvent(Event);
    // A plain click selects the part under the caret, so the next digits replace it. A selection
    // made by dragging or double-clicking is kept.
    if (FDataType == TDataType::dtTime && ValidateInput && Event->button() == Qt::LeftButton
        && !hasSelectedText()) {
        if (cursorPosition() <= 2)
            setSelection(0, 2);
        else
            setSelection(3, 2);
    }
}

} // namespace kl
