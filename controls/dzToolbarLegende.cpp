/*
 * Paints a legend of a tool bar, with each button's icon beside its hint, flowing down and then
 * into further columns. ShowToolbarLegend puts the TdzToolbarLegende widget into a frameless
 * pop-up, works out its size and column count from the buttons and places it on the screen. The
 * widget lays out the rows itself in paintEvent, so both calculations must use the same row
 * height, margins and caption font. While CloseOnClick is set, a click, a key or the loss of
 * activation hides the pop-up.
 */
#include "controls/dzToolbarLegende.h"

#include "base/dzWindowFuncs.h"

#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace kl {

QList<QAction*> LegendButtons(const QToolBar* ToolBar)
{
    QList<QAction*> R;
    if (!ToolBar)
        return R;
    for (QAction* A : ToolBar->actions())
        if (A->isVisible() && !A->isSeparator())
            R << A;
    return R;
}

// A hint "Save" with the shortcut Ctrl+S becomes "Save (Ctrl+S)"; a hint that already names the
// shortcut stays as it is.
QString LegendText(const QAction* Button)
{
    // Qt's tool tip is the hint, or the caption when there is none.
    QString Text = Button->toolTip();
    if (Text.isEmpty())
        Text = QString(Button->text()).remove(QLatin1Char('&'));
    const QString Key = Button->shortcut().toString(QKeySequence::NativeText);
    if (!Key.isEmpty() && !Text.contains(Key))
        Text += QStringLiteral(" (") + Key + QLatin1Char(')');
    return Text;
}

namespace {

const QColor Magenta(255, 0, 255);

QSize ImageSize(const QToolBar* ToolBar)
{
    return ToolBar ? ToolBar->iconSize() : QSize();
}

bool HasImages(const QToolBar* ToolBar)
{
    for (const QAction* A : LegendButtons(ToolBar))
        if (!A->icon().isNull())
            return true;
    return false;
}

QRect LegendWorkArea()
{
    const QScreen* S = QGuiApplication::primaryScreen();
    return S ? S->availableGeometry() : QRect(0, 0, 1024, 768);
}

// The pop-up form: deactivating it or any key counts as a click on the legend.
class TLegendForm : public QWidget {
public:
    TLegendForm(QWidget* Owner) : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint) {}
    // Null until ShowToolbarLegend sets it; events that arrive earlier do nothing.
    TdzToolbarLegende* Legend = nullptr;

protected:
    void keyPressEvent(QKeyEvent*) override { ClickLegend(); }
    void changeEvent(QEvent* Event) override
    {
        QWidget::changeEvent(Event);
        // The event also comes when the window gains activation, hence the test of isActiveWindow;
        // isVisible leaves out changes before showing and after hiding.
        if (Event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
            ClickLegend();
    }

private:
    void ClickLegend()
    {
        if (Legend && Legend->CloseOnClick)
            hide();
    }
};

} // namespace

TdzToolbarLegende::TdzToolbarLegende(QWidget* Parent) : QWidget(Parent)
{
    resize(250, 200);
}

void TdzToolbarLegende::SetToolbar(QToolBar* Value)
{
    FToolbar = Value;
    update();
}

void TdzToolbarLegende::mouseReleaseEvent(QMouseEvent* Event)
{
    QWidget::mouseReleaseEvent(Event);
    // Hides the whole top-level window, which in the pop-up is the TLegendForm.
    if (CloseOnClick)
        window()->hide();
}

void TdzToolbarLegende::paintEvent(QPaintEvent*)
{
    QPainter P(this);
    P.setRenderHint(QPainter::Antialiasing);
    const bool Themed = ThemesActive();
    if (Themed && ThemedBackground) {
        // The style's tree-view background.
        P.fillRect(rect(), palette().color(QPalette::Base));
    } else {
        // Shows only in the corners outside the rounded rectangle, which the pop-up's mask cuts
        // off with the same radius of 10.
        P.fillRect(rect(), Magenta);
        P.setPen(QColor(128, 128, 128));
        P.setBrush(Color);
        P.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
    P.setRenderHint(QPainter::Antialiasing, false);
    if (!FToolbar) {
        P.setPen(Qt::black);
        P.drawText(rect().adjusted(12, 10, -12, -10), Qt::AlignLeft | Qt::TextWordWrap,
                   QStringLiteral("HINWEIS: Property 'Toolbar' ist nicht gesetzt!"));
        return;
    }
    int X = 12;
    int Y = 10;
    const int Space = Columns > 1 ? ColumnSpace : 0;
    // The width after the left margin is shared among the columns: 500 pixels, 2 columns and a
    // ColumnSpace of 10 give (500 - 12) / 2 - 10 = 234.
    const int ColumnText = (width() - 12) / qMax(1, Columns) - Space;
    if (!Caption.trimmed().isEmpty()) {
        if (Themed && CloseOnClick) {
            const QIcon Close = style()->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, this);
            Close.paint(&P, QRect(QPoint(width() - 21, 4), QPoint(width() - 5, 20)));
        }
        QFont F = font();
        F.setBold(true);
        F.setPointSize(11);
        P.setFont(F);
        P.setPen(Qt::black);
        const QFontMetrics M(F);
        P.drawText(QPoint(12, 6 + M.ascent()), Caption);
        Y += int(1.5 * M.height());
        P.setFont(font());
    }
    const QSize Img = ImageSize(FToolbar);
    // Icons 16 pixels high give h = 19, and rows then follow each other at int(28.5) = 28 pixels.
    const int h = Img.isValid() ? Img.height() + 3 : 16;
    const int Cell = Img.isValid() ? Img.width() + 6 : 16;
    const int FirstRow = Y;
    const QList<QAction*> All = FToolbar->actions();
    const QFontMetrics M(font());
    for (int i = 0; i < All.size(); ++i) {
        QAction* A = All[i];
        if (!A->isVisible() || A->isSeparator())
            continue;
        const QString Text = LegendText(A);
        if (Text.isEmpty())
            continue;
        int IconX = X;
        // Each row gets the look of a tool button under the mouse; the icon moves 3 pixels in from
        // its edge.
        if (Themed) {
            QStyleOptionToolButton O;
            O.initFrom(this);
            O.rect = QRect(X, Y - 3, Cell, h + 3);
            O.state = QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_Raised | QStyle::State_AutoRaise;
            style()->drawPrimitive(QStyle::PE_PanelButtonTool, &O, &P, this);
            IconX += 3;
        }
        if (!A->icon().isNull())
            A->icon().paint(&P, QRect(QPoint(IconX, Y), Img));
        const QRect TextRect(X + Cell + 4, Y, ColumnText - Cell - 4, h);
        P.setPen(Qt::black);
        P.drawText(TextRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   M.elidedText(Text, Qt::ElideRight, TextRect.width()));
        Y += int(h * 1.5);
        // What follows: another column, or a separator line.
        int Next = i + 1;
        bool MoreButtons = false;
        for (int k = Next; k < All.size(); ++k)
            if (All[k]->isVisible() && !All[k]->isSeparator())
                MoreButtons = true;
        // A new column starts when the next row would not fit. MoreButtons prevents a dividing
        // line with an empty column after the last button; with a single column the rows simply
        // run on downwards.
        if (Y + h > height() && Columns > 1 && MoreButtons) {
            Y = FirstRow;
            X += ColumnText + Space;
            P.setPen(QColor(192, 192, 192));
            const int LineX = X - Space / 2;
            P.drawLine(LineX, FirstRow, LineX, height() - h / 2);
        } else if (ShowSeperators && Next < All.size() - 1 && All[Next]->isVisible() && All[Next]->isSeparator()) {
            P.setPen(QColor(241, 241, 241));
            const int LineY = Y - int(h * 0.3);
            P.drawLine(X, LineY, X + ColumnText, LineY);
        }
    }
}

// Returns null when there is no tool bar or none of its listed buttons has an icon. The returned
// form is only hidden when it closes, not deleted.
QWidget* ShowToolbarLegend(QToolBar* ToolBar, QWidget* Owner, int X, int Y, int Anchor)
{
    if (!ToolBar || !HasImages(ToolBar))
        return nullptr;
    QWidget* OwnerForm = FindParentForm(Owner ? Owner : ToolBar);
    auto* Form = new TLegendForm(OwnerForm);
    Form->setObjectName(QStringLiteral("frmToolbarLegend"));
    Form->setWindowTitle(QStringLiteral(" Funktionsübersicht"));
    // A negative coordinate means just below the tool bar; Anchor is then ignored.
    if (X < 0 || Y < 0) {
        const QPoint At = ToolBar->mapToGlobal(QPoint(0, ToolBar->height() + 4));
        Form->move(At);
    }
    auto* Legend = new TdzToolbarLegende(Form);
    Legend->setObjectName(QStringLiteral("Legende"));
    Form->Legend = Legend;
    auto* L = new QVBoxLayout(Form);
    L->setContentsMargins(0, 0, 0, 0);
    L->addWidget(Legend);
    Legend->SetToolbar(ToolBar);
    Legend->CloseOnClick = true;

    const QList<QAction*> Buttons = LegendButtons(ToolBar);
    const int n = Buttons.size();
    const QSize Img = ImageSize(ToolBar);
    // One row more than there are buttons. For 12 buttons with 16 pixel icons, r is 13 * 28 = 364,
    // so Height is capped at 300 and the first estimate is 2 columns.
    const int r = (n + 1) * int((Img.height() + 3) * 1.5);
    const int Limit = (Img.height() != 16 && n >= 12) ? 400 : 300;
    const int Height = qMin(r + 8, Limit);
    Legend->Columns = qMax(1, int(std::ceil(double(r) / Height)));
    // That count leaves out the caption line; enough columns that every
    // button is listed.
    {
        // The same bold 11 point font as in paintEvent, so that the caption takes the same height
        // here.
        QFont Bold = Legend->font();
        Bold.setBold(true);
        Bold.setPointSize(11);
        const int h = Img.height() + 3;
        const int Step = int(h * 1.5);
        int Y = 10 + (Legend->Caption.trimmed().isEmpty() ? 0 : int(1.5 * QFontMetrics(Bold).height()));
        int PerColumn = 0;
        // Steps through the rows as paintEvent does. With Height 300 and a caption font 20 high, Y
        // starts at 40 and 9 rows fit; 19 buttons then need 3 columns where the estimate gave 2.
        do {
            ++PerColumn;
            Y += Step;
        } while (Y + h <= Height);
        Legend->Columns = qMax(Legend->Columns, (n + PerColumn - 1) / PerColumn);
    }
    const QFontMetrics M(Legend->font());
    int ColumnWidth = 0;
    for (const QAction* A : Buttons)
        ColumnWidth = qMax(ColumnWidth, Img.width() + 6 + M.horizontalAdvance(LegendText(A)) + 4 + Legend->ColumnSpace);
    // A text too long for 450 pixels is shortened with an ellipsis when painted.
    ColumnWidth = qBound(250, ColumnWidth, 450);
    const QRect Work = LegendWorkArea();
    const int Width = qMin(ColumnWidth * Legend->Columns, Work.width() - 10);
    Form->resize(Width, Height);
    if (X >= 0 && Y >= 0) {
        // 0 centres the form in the work area, 2 puts its right edge at X, 4 its bottom edge at Y;
        // other values put its top left corner at the point.
        switch (Anchor) {
        case 0: Form->move(Work.left() + (Work.width() - Width) / 2, Work.top() + (Work.height() - Height) / 2); break;
        case 2: Form->move(X - Width, Y); break;
        case 4: Form->move(X, Y - Height); break;
        default: Form->move(X, Y); break;
        }
    }
    // Wholly inside the work area.
    QRect G = Form->geometry();
    // A form too large for the work area keeps its left and top edges inside, as the max is
    // applied last.
    G.moveLeft(qMax(Work.left(), qMin(G.left(), Work.right() + 1 - G.width())));
    G.moveTop(qMax(Work.top(), qMin(G.top(), Work.bottom() + 1 - G.height())));
    Form->move(G.topLeft());
    QBitmap Mask(Form->size());
    Mask.fill(Qt::color0);
    {
        QPainter P(&Mask);
        P.setBrush(Qt::color1);
        P.setPen(Qt::color1);
        P.drawRoundedRect(QRect(QPoint(0, 0), Form->size()), 10, 10);
    }
    if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
        Form->setMask(Mask);
    Form->show();
    // The pop-up must be active to receive keys, and only an active window can close by losing
    // activation.
    Form->activateWindow();
    return Form;
}

} // namespace kl
