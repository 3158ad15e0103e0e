#include "trees/dzKLPicker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QLocale>
#include <QTest>

using namespace kl;

// The calendar of a date field is made when it is first opened, and opens
// as it was set up before: weeks from Monday, no grid, the dialog title
// given before it existed.
TEST(PickDateCalendar, OpensWithItsSettings)
{
    // A locale whose weeks begin on Sunday, as a calendar left to itself would show them.
    const QLocale Before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QWidget Window;
    auto* P = new TKLPickDate(&Window);
    P->setGeometry(10, 10, 140, 26);
    P->SetDialogTitle(QStringLiteral("Datum von"));
    Window.resize(200, 60);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window, 3000));
    QTest::mouseClick(P, Qt::LeftButton, {}, QPoint(P->width() - 6, P->height() / 2));
    QCalendarWidget* C = P->calendarWidget();
    ASSERT_TRUE(QTest::qWaitFor([C] { return C->isVisible(); }, 3000));
    EXPECT_EQ(C->firstDayOfWeek(), Qt::Monday);
    EXPECT_FALSE(C->isGridVisible());
    EXPECT_EQ(C->windowTitle(), QStringLiteral("Datum von"));
    EXPECT_EQ(P->DialogTitle(), QStringLiteral("Datum von"));
    C->window()->hide();
    QLocale::setDefault(Before);
}
