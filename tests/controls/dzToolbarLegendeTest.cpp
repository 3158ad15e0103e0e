/*
 * Tests the legend of a tool bar, a window that lists the buttons with their images and texts in
 * columns. ToolWindow supplies a bar with a chosen number of buttons and image size at a fixed
 * place. From that the tests work out the expected height, columns and position of the window
 * returned by ShowToolbarLegend, then close it by key or mouse. LegendText, which forms the text
 * of a button, is checked on its own.
 */
#include "controls/dzToolbarLegende.h"

#include "PaintedTestUtil.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QMainWindow>
#include <QPainter>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <memory>

using namespace kl;
using namespace kl::test;

namespace {

QIcon Square(const QColor& C, int Size = 16)
{
    QPixmap P(Size, Size);
    // A new pixmap has undefined content, and the margin and the rounded corners are not painted
    // over.
    P.fill(Qt::transparent);
    QPainter Paint(&P);
    Paint.setBrush(C);
    Paint.setPen(C.darker());
    Paint.drawRoundedRect(1, 1, Size - 3, Size - 3, 3, 3);
    return QIcon(P);
}

// A window with a tool bar of Count buttons (a separator after every fifth).
struct ToolWindow {
    QMainWindow Window;
    QToolBar* Bar;
    explicit ToolWindow(int Count, int IconSize = 16)
    {
        Bar = Window.addToolBar(QStringLiteral("tbMain"));
        // Set explicitly, because the default depends on the platform style and the legend's
        // height depends on the image size.
        Bar->setIconSize(QSize(IconSize, IconSize));
        const char* Names[] = {"Neues Projekt", "Projekt bearbeiten", "Projekt löschen", "Suchen", "Drucken",
                               "Aktualisieren", "Filter", "Export"};
        for (int i = 0; i < Count; ++i) {
            // The hue moves on by 37 degrees, so neighbours differ clearly. Names repeat after
            // eight, and the number keeps the texts apart: button 9 is "Neues Projekt 9".
            Bar->addAction(Square(QColor::fromHsv(i * 37 % 360, 180, 220), IconSize),
                                        QString::fromUtf8(Names[i % 8]) + QStringLiteral(" %1").arg(i + 1));
            // Separators are actions of the bar too. The legend must not count them as buttons, or
            // the row numbers expected below would not fit.
            if (i % 5 == 4)
                Bar->addSeparator();
        }
        Window.setGeometry(100, 80, 600, 300);
        Window.show();
    }
};

} // namespace

TEST(ToolbarLegend, Texts)
{
    QAction A(QStringLiteral("&Speichern"));
    // No tool tip is set yet, so the text comes from the caption, without the mnemonic mark.
    EXPECT_EQ(LegendText(&A), QStringLiteral("Speichern"));
    A.setToolTip(QStringLiteral("Projekt speichern"));
    A.setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    // The native spelling differs between platforms, so the expected key text is asked from Qt
    // instead of being written out.
    const QString Key = A.shortcut().toString(QKeySequence::NativeText);
    EXPECT_EQ(LegendText(&A), QStringLiteral("Projekt speichern (") + Key + QLatin1Char(')'));
    A.setToolTip(QStringLiteral("Projekt speichern (") + Key + QLatin1Char(')'));
    EXPECT_EQ(LegendText(&A), QStringLiteral("Projekt speichern (") + Key + QLatin1Char(')'));  // once
}

TEST(ToolbarLegend, ThirtyButtonsInColumns)
{
    ToolWindow W(30);
    // The test owns the legend although its parent is the tool window. It is declared after W and
    // so destroyed first, which takes it out of the parent's children and avoids a second delete.
    std::unique_ptr<QWidget> Form(ShowToolbarLegend(W.Bar));
    ASSERT_TRUE(Form);
    auto* Legend = Form->findChild<TdzToolbarLegende*>(QStringLiteral("Legende"));
    ASSERT_NE(Legend, nullptr);
    EXPECT_EQ(Form->height(), 300);
    // r = 31 * int(19 * 1.5) = 868 rows of pixels in columns of 300 make 3;
    // below the caption line a column holds 9 rows, so all 30 need 4.
    EXPECT_EQ(Legend->Columns, 4);
    // A column is 250 pixels wide, so four need 1000; a narrower screen limits this to its work
    // area less 10.
    EXPECT_EQ(Form->width(), qMin(4 * 250, QGuiApplication::primaryScreen()->availableGeometry().width() - 10));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral(" Funktionsübersicht"));
    EXPECT_EQ(Form->parentWidget(), &W.Window);
    // Below the tool bar, moved left as far as the work area needs.
    const QPoint Below = W.Bar->mapToGlobal(QPoint(0, W.Bar->height() + 4));
    const QRect Work = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::right() is the last pixel inside, hence the + 1. The smaller x keeps the right edge
    // within the work area.
    EXPECT_EQ(Form->pos(), QPoint(qMin(Below.x(), Work.right() + 1 - Form->width()), Below.y()));
    EXPECT_TRUE(SaveScreenshot(*Form, QStringLiteral("dzToolbarLegende")));
    // A key closes it.
    QTest::keyClick(Form.get(), Qt::Key_A);
    // Closing hides the window but must not delete it, as the unique_ptr still owns it.
    EXPECT_FALSE(Form->isVisible());
}

TEST(ToolbarLegend, SizesAnchorsAndClose)
{
    {   // Few buttons: r + 8 high; bigger images allow 400 pixels from 12 buttons on.
        ToolWindow W(4);
        std::unique_ptr<QWidget> Form(ShowToolbarLegend(W.Bar));
        // One row more than there are buttons, at int(28.5) = 28 pixels: 5 * 28 + 8 = 148.
        EXPECT_EQ(Form->height(), 5 * int(19 * 1.5) + 8);
        QTest::mouseClick(Form->findChild<TdzToolbarLegende*>(), Qt::LeftButton);
        EXPECT_FALSE(Form->isVisible());
    }
    {
        ToolWindow W(14, 24);
        std::unique_ptr<QWidget> Form(ShowToolbarLegend(W.Bar));
        EXPECT_EQ(Form->height(), 400);
    }
    {
        ToolWindow W(6);
        // The last argument chooses which corner lies on the given point. With 2 the right edge is
        // at 700 and the top at 200; with 4, further down, the bottom edge is at 500.
        std::unique_ptr<QWidget> Form(ShowToolbarLegend(W.Bar, nullptr, 700, 200, 2));
        EXPECT_EQ(Form->geometry().right() + 1, 700);
        EXPECT_EQ(Form->y(), 200);
        std::unique_ptr<QWidget> Low(ShowToolbarLegend(W.Bar, nullptr, 10, 500, 4));
        EXPECT_EQ(Low->geometry().bottom() + 1, 500);
        // A point far outside the screen is allowed: the window is moved back until it fits the
        // work area completely.
        std::unique_ptr<QWidget> Off(ShowToolbarLegend(W.Bar, nullptr, 100000, 100000, 1));
        const QRect Work = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_TRUE(Work.contains(Off->geometry()));
    }
    // Nothing for a missing tool bar or one without images.
    EXPECT_EQ(ShowToolbarLegend(nullptr), nullptr);
    QToolBar Plain;
    // An action without an icon gives the legend nothing to show, so no window is created.
    Plain.addAction(QStringLiteral("Ohne Bild"));
    EXPECT_EQ(ShowToolbarLegend(&Plain), nullptr);
    // A legend without tool bar says so.
    TdzToolbarLegende Lonely;
    Lonely.resize(300, 60);
    EXPECT_TRUE(SaveScreenshot(Lonely, QStringLiteral("dzToolbarLegende_notset")));
}
