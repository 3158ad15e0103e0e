#pragma once
// A painted legend of a tool bar: each button's image and hint (or caption,
// with its shortcut) in columns; ShowToolbarLegend shows it as a borderless
// pop-up below the tool bar that closes on a click, a key or when it loses
// the focus.

#include <QPointer>
#include <QWidget>

class QToolBar;
class QAction;

namespace kl {

// The buttons a legend lists: the visible actions that are no separators.
QList<QAction*> LegendButtons(const QToolBar* ToolBar);
// A button's legend text: its hint, else its caption, with " (shortcut)"
// unless the text holds it already.
QString LegendText(const QAction* Button);

class TdzToolbarLegende : public QWidget {
public:
    explicit TdzToolbarLegende(QWidget* Parent = nullptr);

    QToolBar* Toolbar() const { return FToolbar; }
    void SetToolbar(QToolBar* Value);
    int Columns = 1;
    QString Caption = QStringLiteral("Funktionsübersicht");
    bool ThemedBackground = false;
    bool CloseOnClick = false;
    int ColumnSpace = 12;
    bool ShowSeperators = true;
    QColor Color = Qt::white;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    QPointer<QToolBar> FToolbar;
};

// Shows the legend pop-up (owned by the form of Owner, else of the tool
// bar) and returns it; nullptr when the tool bar is missing or shows no
// images. X, Y negative: at the tool bar's left edge, 4 pixels below it;
// else by Anchor: 0 centred in the work area, 1 or 3 at (X, Y), 2 with its
// right edge at X, 4 with its bottom at Y.
QWidget* ShowToolbarLegend(QToolBar* ToolBar, QWidget* Owner = nullptr, int X = -1, int Y = -1, int Anchor = 0);

} // namespace kl
