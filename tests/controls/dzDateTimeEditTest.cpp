/*
 * Types into a date and time field and a duration field, steps them with arrows and wheel, clicks
 * and leaves them, and checks the text, selection and value that result. Tests that depend on
 * focus use Window, which holds a second field to go to; the others send keys to a field that is
 * never shown. Refused dates raise a message, which Messages catches so that no dialog waits for a
 * user. The formats come from the global FormatSettings, which one test replaces and has to put
 * back.
 */
#include "controls/dzDateTimeEdit.h"
#include "controls/dzKLEditDuration.h"

#include "controls/dzDialogsExt.h"
#include "core/KLFuncsTexts.h"
#include "rtl/SysUtils.h"
#include "PaintedTestUtil.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace kl;
using namespace kl::test;

namespace {

// A window with the field under test and a second field to leave it for.
template <class Edit>
struct Window {
    // Owns both fields as their parent, so they are deleted together with the window.
    QWidget Form;
    Edit* Field;
    QLineEdit* Other;
    Window()
    {
        auto* L = new QHBoxLayout(&Form);
        Field = new Edit(&Form);
        Other = new QLineEdit(&Form);
        L->addWidget(Field);
        L->addWidget(Other);
        Form.show();
        Form.activateWindow();
        // Focus events reach the fields only in an active window, so this has to come before
        // setFocus. It is an EXPECT because an ASSERT cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Form));
        Field->setFocus(Qt::TabFocusReason);
    }
    // Moving the focus on is what makes the field finish its text and take over the value.
    void Leave() { Other->setFocus(Qt::TabFocusReason); }
};

// Records the messages of the dialog layer and answers OK.
struct Messages {
    std::vector<QString> Contents;
    // The initialiser runs before the constructor body, so it still sees the old responder, which
    // the destructor puts back.
    TDialogResponder Previous = DialogResponder;
    Messages()
    {
        // Captures this, so the object must stay alive as long as dialogs can be raised.
        DialogResponder = [this](TdzTaskDialog& D, const QString&) {
            Contents.push_back(D.Content.trimmed());
            return 1;
        };
    }
    ~Messages() { DialogResponder = Previous; }
};

// Delta is in the usual wheel units, 120 for one notch, positive away from the user. The event
// goes straight to the widget, at its centre.
void Wheel(QWidget* W, int Delta, Qt::KeyboardModifiers Mods = Qt::NoModifier)
{
    const QPointF P(W->width() / 2.0, W->height() / 2.0);
    QWheelEvent E(P, W->mapToGlobal(P), QPoint(), QPoint(0, Delta), Qt::NoButton, Mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(W, &E);
}

} // namespace

// ============================================================ time field

TEST(TdzDateTimeEdit, TypingFourDigitsGivesTheTime)
{
    Window<TdzDateTimeEdit> W;
    ASSERT_TRUE(W.Field->ValidateInput);
    // Two digits complete the hours. The field adds ":00" and selects the minutes, so the next
    // digits overwrite them.
    QTest::keyClicks(W.Field, QStringLiteral("14"));
    EXPECT_EQ(W.Field->text(), QStringLiteral("14:00"));
    EXPECT_EQ(W.Field->selectedText(), QStringLiteral("00"));
    QTest::keyClicks(W.Field, QStringLiteral("30"));
    EXPECT_EQ(W.Field->text(), QStringLiteral("14:30"));
    // A time is a fraction of a day: 14:30 is 14.5 / 24, about 0.604.
    EXPECT_DOUBLE_EQ(W.Field->Datetime(), EncodeTime(14, 30, 0, 0));
}

TEST(TdzDateTimeEdit, TypedSeparatorAfterTheHoursKeepsTheMinutes)
{
    struct Case { const char* Keys; const char* Text; int Hour, Minute; };
    // After "09" the field already shows 09:00 with the minutes selected. A typed separator, even
    // a second one, must then be swallowed; if it replaced the selection, the minutes would be
    // lost. With "9:30" the separator instead ends the hours and pads them to 09.
    const Case Cases[] = {
        {"09:30", "09:30", 9, 30},
        {"0930", "09:30", 9, 30},
        {"09.45", "09:45", 9, 45},
        {"14:05", "14:05", 14, 5},
        {"9:30", "09:30", 9, 30},
        {"09::30", "09:30", 9, 30},
    };
    for (const Case& c : Cases) {
        // A new window for each case, so that it starts empty and focused.
        Window<TdzDateTimeEdit> W;
        QTest::keyClicks(W.Field, QString::fromUtf8(c.Keys));
        EXPECT_EQ(W.Field->text(), QString::fromUtf8(c.Text)) << c.Keys;
        EXPECT_DOUBLE_EQ(W.Field->Datetime(), EncodeTime(c.Hour, c.Minute, 0, 0)) << c.Keys;
    }
    // A separator typed at the end of a complete time still completes it.
    Window<TdzDateTimeEdit> W;
    W.Field->setText(QStringLiteral("7:5"));
    W.Field->setCursorPosition(3);
    // The blank counts as a separator and pads both parts: "7:5" becomes "07:05".
    QTest::keyClick(W.Field, Qt::Key_Space);
    EXPECT_EQ(W.Field->text(), QStringLiteral("07:05"));
}

TEST(TdzDateTimeEdit, SeparatorsAndBackspace)
{
    struct Case { const char* Name; QString Keys; bool Backspace; const char* Text; };
    const Case Cases[] = {
        {"9 and colon", QStringLiteral("9:"), false, "09:"},
        {"9 and dot", QStringLiteral("9."), false, "09:"},
        {"9 and blank", QStringLiteral("9 "), false, "09:"},
        {"a letter is dropped", QStringLiteral("1x"), false, "1"},
        {"backspace after the separator empties", QStringLiteral("12"), true, ""},
    };
    for (const Case& c : Cases) {
        TdzDateTimeEdit E;
        QTest::keyClicks(&E, c.Keys);
        if (c.Backspace) {
            // "12" typed with the caret at 1 after "1": the field shows 12:00; start from "12:".
            E.setText(QStringLiteral("12"));
            // Text set by code gets its separator too. The check makes sure that Backspace starts
            // from "12:"; removing only the colon would leave "12", the very text that was just
            // completed.
            ASSERT_EQ(E.text(), QStringLiteral("12:")) << c.Name;
            QTest::keyClick(&E, Qt::Key_Backspace);
        }
        EXPECT_EQ(E.text(), QString::fromUtf8(c.Text)) << c.Name;
    }
    TdzDateTimeEdit E;
    // After a digit, Backspace takes just that digit and the separator stays.
    E.setText(QStringLiteral("12:3"));
    E.setCursorPosition(4);
    QTest::keyClick(&E, Qt::Key_Backspace);
    EXPECT_EQ(E.text(), QStringLiteral("12:"));
}

TEST(TdzDateTimeEdit, ArrowsStepWithoutWrapping)
{
    struct Case { const char* Name; const char* Start; int Caret; Qt::Key Key; const char* Text; const char* Selected; };
    // Carets 0 to 2 belong to the hours, 3 and 4 to the minutes. A part at its limit stays put and
    // carries nothing over: 10:59 does not become 11:00. An empty field steps in the minutes, up
    // to 00:01 or down to 23:58, and Home leaves it empty.
    const Case Cases[] = {
        {"up at the top of the hours", "23:15", 1, Qt::Key_Up, "23:15", "23"},
        {"down at the bottom of the hours", "00:15", 0, Qt::Key_Down, "00:15", "00"},
        {"up at the top of the minutes", "10:59", 4, Qt::Key_Up, "10:59", "59"},
        {"up in the hours", "10:59", 2, Qt::Key_Up, "11:59", "11"},
        {"down in the minutes", "10:00", 3, Qt::Key_Down, "10:00", "00"},
        {"empty field, up", "", 0, Qt::Key_Up, "00:01", "01"},
        {"empty field, down", "", 0, Qt::Key_Down, "23:58", "58"},
        {"empty field, home", "", 0, Qt::Key_Home, "", ""},
    };
    for (const Case& c : Cases) {
        TdzDateTimeEdit E;
        E.setText(QString::fromUtf8(c.Start));
        E.setCursorPosition(c.Caret);
        QTest::keyClick(&E, c.Key);
        EXPECT_EQ(E.text(), QString::fromUtf8(c.Text)) << c.Name;
        // The part that was stepped is selected afterwards, also when its value could not change.
        EXPECT_EQ(E.selectedText(), QString::fromUtf8(c.Selected)) << c.Name;
    }
}

TEST(TdzDateTimeEdit, LeftRightHomeEndMoveBetweenHoursAndMinutes)
{
    TdzDateTimeEdit E;
    E.setText(QStringLiteral("10:20"));
    E.setSelection(0, 2);
    QTest::keyClick(&E, Qt::Key_Right);
    // In "10:20" the colon is at 2, so the minutes start at 3. One key press jumps over the whole
    // part.
    EXPECT_EQ(E.selectionStart(), 3);
    EXPECT_EQ(E.selectedText(), QStringLiteral("20"));
    QTest::keyClick(&E, Qt::Key_Left);
    EXPECT_EQ(E.selectionStart(), 0);
    QTest::keyClick(&E, Qt::Key_End);
    EXPECT_EQ(E.selectionStart(), 3);
    QTest::keyClick(&E, Qt::Key_Home);
    EXPECT_EQ(E.selectionStart(), 0);
    EXPECT_EQ(E.text(), QStringLiteral("10:20"));
}

TEST(TdzDateTimeEdit, WheelStepsThePartUnderTheCaret)
{
    TdzDateTimeEdit E;
    E.setText(QStringLiteral("10:20"));
    // Caret 4 lies in the minutes. The steps run 20, 19, 20, 21, so the part must stay the same
    // from one turn to the next.
    E.setCursorPosition(4);
    Wheel(&E, -120);   // towards the user: down
    EXPECT_EQ(E.text(), QStringLiteral("10:19"));
    Wheel(&E, 120);
    Wheel(&E, 120);
    EXPECT_EQ(E.text(), QStringLiteral("10:21"));
    // The value follows each step at once; the field need not be left.
    EXPECT_DOUBLE_EQ(E.Datetime(), EncodeTime(10, 21, 0, 0));
}

TEST(TdzDateTimeEdit, ClickSelectsHoursOrMinutes)
{
    Window<TdzDateTimeEdit> W;
    W.Field->SetDatetime(EncodeTime(9, 45, 0, 0));
    const QFontMetrics FM(W.Field->font());
    // Six pixels from the right edge must hit the minutes, four from the left the hours; either
    // click selects the whole part.
    QTest::mouseClick(W.Field, Qt::LeftButton, {}, QPoint(W.Field->width() - 6, W.Field->height() / 2));
    EXPECT_EQ(W.Field->selectedText(), QStringLiteral("45"));
    QTest::mouseClick(W.Field, Qt::LeftButton, {}, QPoint(4, W.Field->height() / 2));
    EXPECT_EQ(W.Field->selectedText(), QStringLiteral("09"));
}

TEST(TdzDateTimeEdit, LeavingCompletesAndEmptyClears)
{
    Window<TdzDateTimeEdit> W;
    int Changes = 0;
    // Counts the reports: typing and leaving together must give exactly one.
    W.Field->OnDatetimeChange = [&Changes](TdzDateTimeEdit*) { ++Changes; };
    QTest::keyClicks(W.Field, QStringLiteral("9"));
    W.Leave();
    EXPECT_EQ(W.Field->text(), QStringLiteral("09:00"));
    EXPECT_DOUBLE_EQ(W.Field->Datetime(), EncodeTime(9, 0, 0, 0));
    EXPECT_EQ(Changes, 1);
    W.Field->setFocus(Qt::TabFocusReason);
    W.Field->clear();
    W.Leave();
    // Zero stands for "no time" here, and clearing the field counts as a change.
    EXPECT_EQ(W.Field->Datetime(), 0);
    EXPECT_EQ(Changes, 2);
}

TEST(TdzDateTimeEdit, ValueWritesTheTextOfItsKind)
{
    TdzDateTimeEdit E;
    // Whole days plus a fraction: the date is the integer part, the time the rest.
    const TDateTime V = EncodeDate(2012, 3, 4) + EncodeTime(7, 5, 0, 0);
    E.SetDatetime(V);
    EXPECT_EQ(E.text(), QStringLiteral("07:05"));
    // The time field showed only 07:05 but kept the date, so changing the kind brings it out
    // again.
    E.SetDataType(TDataType::dtDate);
    EXPECT_EQ(E.text(), QStringLiteral("04.03.2012"));
    EXPECT_EQ(E.maxLength(), 10);
    E.SetDataType(TDataType::dtDatetime);
    EXPECT_EQ(E.text(), QStringLiteral("04.03.2012 07:05"));   // "c", cut to the 16 characters
    // Replaces only the time of day; 4 March 2012 must survive.
    E.SetTime(EncodeTime(8, 0, 0, 0));
    EXPECT_DOUBLE_EQ(E.Datetime(), EncodeDate(2012, 3, 4) + EncodeTime(8, 0, 0, 0));
    // Zero shows as an empty field, not as a date or as midnight.
    E.SetDatetime(0);
    EXPECT_EQ(E.text(), QString());
}

// ============================================================ date field

TEST(TdzDateTimeEdit, DateTypingAddsSeparators)
{
    TdzDateTimeEdit E;
    E.SetDataType(TDataType::dtDate);
    QTest::keyClicks(&E, QStringLiteral("14"));
    EXPECT_EQ(E.text(), QStringLiteral("14."));
    QTest::keyClicks(&E, QStringLiteral("12"));
    EXPECT_EQ(E.text(), QStringLiteral("14.12."));
    QTest::keyClicks(&E, QStringLiteral("2012"));
    EXPECT_EQ(E.text(), QStringLiteral("14.12.2012"));
    EXPECT_DOUBLE_EQ(E.Datetime(), EncodeDate(2012, 12, 14));
    // A letter typed after a complete date must change nothing.
    QTest::keyClick(&E, Qt::Key_A);
    EXPECT_EQ(E.text(), QStringLiteral("14.12.2012"));

    TdzDateTimeEdit F;
    F.SetDataType(TDataType::dtDate);
    // A separator after a single digit pads it: "1." becomes "01.".
    QTest::keyClicks(&F, QStringLiteral("1."));
    EXPECT_EQ(F.text(), QStringLiteral("01."));
    QTest::keyClicks(&F, QStringLiteral("2."));
    EXPECT_EQ(F.text(), QStringLiteral("01.02."));
    // Backspace on a separator takes the digit before it too.
    QTest::keyClick(&F, Qt::Key_Backspace);
    // From "01.02." both the last dot and the 2 are gone.
    EXPECT_EQ(F.text(), QStringLiteral("01.0"));
}

TEST(TdzDateTimeEdit, DateArrowsStepDayMonthYear)
{
    struct Case { const char* Start; int Caret; Qt::Key Key; const char* Text; const char* Selected; };
    // Stepping month or year cuts the day to the length of the new month: 31.01.2012 goes to
    // 29.02.2012, and 29.02.2012 to 28.02.2013. A day or month at its limit does not roll over
    // into the next part, and the year stops at 1900 and 2099. Left with the caret inside the year
    // selects the year.
    const Case Cases[] = {
        {"31.01.2012", 4, Qt::Key_Up, "29.02.2012", "02"},
        {"31.01.2012", 1, Qt::Key_Up, "31.01.2012", "31"},
        {"01.01.2012", 0, Qt::Key_Down, "01.01.2012", "01"},
        {"15.12.2012", 3, Qt::Key_Up, "15.12.2012", "12"},
        {"15.06.2099", 8, Qt::Key_Up, "15.06.2099", "2099"},
        {"15.06.1900", 7, Qt::Key_Down, "15.06.1900", "1900"},
        {"29.02.2012", 9, Qt::Key_Up, "28.02.2013", "2013"},
        {"15.06.2012", 9, Qt::Key_Left, "15.06.2012", "2012"},
    };
    for (const Case& c : Cases) {
        TdzDateTimeEdit E;
        E.SetDataType(TDataType::dtDate);
        E.setText(QString::fromUtf8(c.Start));
        E.setCursorPosition(c.Caret);
        QTest::keyClick(&E, c.Key);
        EXPECT_EQ(E.text(), QString::fromUtf8(c.Text)) << c.Start << " " << c.Caret;
        EXPECT_EQ(E.selectedText(), QString::fromUtf8(c.Selected)) << c.Start << " " << c.Caret;
    }
}

TEST(TdzDateTimeEdit, DateOutsideItsBoundsIsRefused)
{
    // Declared before the window and so destroyed after it; a message raised while the window
    // closes is still caught.
    Messages M;
    Window<TdzDateTimeEdit> W;
    W.Field->SetDataType(TDataType::dtDate);
    W.Field->MinValue = EncodeDate(2012, 1, 1);
    W.Field->MaxValue = EncodeDate(2012, 12, 31);
    // This accepted value is what the field returns to after each refusal.
    W.Field->SetDatetime(EncodeDate(2012, 5, 1));
    W.Leave();
    W.Field->setFocus(Qt::TabFocusReason);
    W.Field->clear();
    // The field adds its own dots after 15 and 12, so the typed ones have to be swallowed.
    QTest::keyClicks(W.Field, QStringLiteral("15.12.2011"));
    W.Leave();
    // An ASSERT, because the next line reads the first entry.
    ASSERT_EQ(M.Contents.size(), 1u);
    EXPECT_EQ(M.Contents[0], QStringLiteral("Der Wert darf nicht kleiner sein als 01.01.2012"));
    EXPECT_EQ(W.Field->text(), QStringLiteral("01.05.2012"));
    EXPECT_DOUBLE_EQ(W.Field->Datetime(), EncodeDate(2012, 5, 1));
    // A refused date takes the focus back, although the user had moved on to the other field.
    EXPECT_TRUE(W.Field->hasFocus());

    W.Field->clear();
    // The year 13 is read as 2013 and so lies above MaxValue.
    QTest::keyClicks(W.Field, QStringLiteral("2.1.13"));
    // Return runs the same check without the field being left.
    QTest::keyClick(W.Field, Qt::Key_Return);
    ASSERT_EQ(M.Contents.size(), 2u);
    EXPECT_EQ(M.Contents[1], QStringLiteral("Der Wert darf nicht größer sein als 31.12.2012"));
    EXPECT_EQ(W.Field->text(), QStringLiteral("01.05.2012"));

    W.Field->clear();
    QTest::keyClicks(W.Field, QStringLiteral("3.4.12"));
    W.Leave();
    // Still two: a date within the bounds raises no message.
    EXPECT_EQ(M.Contents.size(), 2u);
    EXPECT_EQ(W.Field->text(), QStringLiteral("03.04.2012"));
    EXPECT_DOUBLE_EQ(W.Field->Datetime(), EncodeDate(2012, 4, 3));
}

TEST(TdzDateTimeEdit, TwelveHourModeFiltersNothing)
{
    // A copy of the global settings, restored at the end. Only EXPECT is used in between, as the
    // return in an ASSERT would skip the restoring and change the tests that follow.
    const TFormatSettings Saved = FormatSettings;
    FormatSettings.TimeAMString = QStringLiteral("AM");
    FormatSettings.TimePMString = QStringLiteral("PM");
    FormatSettings.LongTimeFormat = QStringLiteral("h:nn:ss AM/PM");
    {
        // Created after the settings were changed and, thanks to the inner block, gone before they
        // are restored.
        Window<TdzDateTimeEdit> W;
        EXPECT_FALSE(W.Field->Is24hFormat());
        EXPECT_FALSE(W.Field->ValidateInput);
        QTest::keyClicks(W.Field, QStringLiteral("9:5pm"));
        // Nothing is padded or dropped while typing; only the letters become capitals.
        EXPECT_EQ(W.Field->text(), QStringLiteral("9:5PM"));
        W.Field->setCursorPosition(2);
        QTest::keyClick(W.Field, Qt::Key_Left);
        // Left moves by one character here, from 2 to 1, instead of jumping to the hours.
        EXPECT_EQ(W.Field->cursorPosition(), 1);
        W.Leave();
        // The minutes are read as 05, and PM adds 12 hours: 21:05.
        EXPECT_DOUBLE_EQ(W.Field->Datetime(), EncodeTime(21, 5, 0, 0));
    }
    FormatSettings = Saved;
}

// ============================================================ duration

TEST(TdzKLEditDuration, WrittenFormsBecomeTheCanonicalText)
{
    // Taken from the formatter itself, so the test does not depend on its wording.
    const QString Ninety = FormatDurationWithUnit(90, false);
    // Four ways to write 90 minutes: 1.5 hours with either decimal sign, 60 + 30 with a colon, and
    // with units.
    for (const char* Typed : {"1,5", "1.5", "1:30", "1h 30m"}) {
        Window<TdzKLEditDuration> W;
        QTest::keyClicks(W.Field, QString::fromUtf8(Typed));
        // The text stays as typed until the field is left; only then is it rewritten.
        EXPECT_EQ(W.Field->currentText(), QString::fromUtf8(Typed));
        W.Leave();
        EXPECT_EQ(W.Field->currentText(), Ninety) << Typed;
        EXPECT_EQ(W.Field->TotalMinutes(), 90) << Typed;
    }
}

TEST(TdzKLEditDuration, RefusedCharacters)
{
    struct Case { const char* Typed; const char* Text; };
    // Each key is judged against the text so far: the same h is taken after "8" but refused in "1h
    // 2". A refused key is dropped and what was typed before it stays.
    const Case Cases[] = {
        {"1h 2h", "1h 2"},        // a second h
        {"1:30 ", "1:30"},        // a blank after 1:30
        {"1,5,", "1,5"},          // a second decimal sign
        {"2hx", "2h"},            // a letter outside the set
        {"1,5h", "1,5"},          // no unit after a decimal sign
        {"8h 20m", "8h 20m"},
    };
    for (const Case& c : Cases) {
        TdzKLEditDuration E;
        QTest::keyClicks(&E, QString::fromUtf8(c.Typed));
        EXPECT_EQ(E.currentText(), QString::fromUtf8(c.Text)) << c.Typed;
    }
}

TEST(TdzKLEditDuration, ListEnterAndProperties)
{
    Window<TdzKLEditDuration> W;
    // The checks below read entries 0 and 5, so a list of another length ends the test here.
    ASSERT_EQ(W.Field->count(), 11);
    EXPECT_EQ(W.Field->itemText(0), QStringLiteral(" 5 Minuten"));
    EXPECT_EQ(W.Field->itemText(5), QStringLiteral(" 1 Stunden"));
    EXPECT_EQ(W.Field->maxVisibleItems(), 11);
    // Raises the signal as a choice from the list would; entry 5 is one hour, hence 60 minutes.
    emit W.Field->activated(5);
    EXPECT_EQ(W.Field->currentText(), FormatDurationWithUnit(60, false));

    // Return on an empty field writes the text for 0 minutes, while leaving it clears a zero
    // again.
    W.Field->setEditText(QString());
    QTest::keyClick(W.Field, Qt::Key_Return);
    EXPECT_EQ(W.Field->currentText(), FormatDurationWithUnit(0, false));
    W.Leave();
    EXPECT_EQ(W.Field->currentText(), QString());

    W.Field->SetHours(2);
    EXPECT_EQ(W.Field->TotalMinutes(), 120);
    // Sets the whole duration and not just the part below an hour: the 2 hours are gone and 45
    // minutes remain.
    W.Field->SetMinutes(45);
    EXPECT_EQ(W.Field->currentText(), QStringLiteral("45 Minuten"));
    EXPECT_EQ(W.Field->Hours(), 0);
    EXPECT_EQ(W.Field->Minutes(), 45);
}

TEST(TdzDateTimeEdit, Screenshot)
{
    QWidget Form;
    auto* L = new QHBoxLayout(&Form);
    auto* T = new TdzDateTimeEdit(&Form);
    T->SetDatetime(EncodeTime(14, 30, 0, 0));
    auto* D = new TdzDateTimeEdit(&Form);
    D->SetDataType(TDataType::dtDate);
    D->SetDatetime(EncodeDate(2012, 2, 29));
    auto* DT = new TdzDateTimeEdit(&Form);
    DT->SetDataType(TDataType::dtDatetime);
    DT->SetDatetime(EncodeDate(2012, 2, 29) + EncodeTime(8, 15, 0, 0));
    auto* Du = new TdzKLEditDuration(&Form);
    // More than 59 is allowed, as the argument is the total.
    Du->SetMinutes(90);
    Du->setMinimumWidth(130);
    // The casts give the list one common type; the pointers are of two different classes.
    for (QWidget* W : {static_cast<QWidget*>(T), static_cast<QWidget*>(D), static_cast<QWidget*>(DT),
                       static_cast<QWidget*>(Du)})
        L->addWidget(W);
    Form.resize(520, 40);
    Form.show();
    // Checks only that the picture could be saved, not what it shows.
    EXPECT_TRUE(SaveScreenshot(Form, QStringLiteral("dzDateTimeEdit")));
}
