#include "controls/dzKLHeaderPanel.h"

#include "base/dzSystemInfo.h"

#include <QLinearGradient>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

namespace kl {

TdzKLHeaderPanel::TdzKLHeaderPanel(QWidget* Parent) : QWidget(Parent)
{
    FClient = new QWidget(this);
    FClient->setObjectName(QStringLiteral("Client"));
    FButton = new QToolButton(this);
    FButton->setObjectName(QStringLiteral("btnMinMax"));
    FButton->setAutoRaise(true);
    FButton->setArrowType(Qt::UpArrow);
    QObject::connect(FButton, &QToolButton::clicked, this, [this] { SetCollapsed(!FCollapsed); });
    resize(200, 150);
}

void TdzKLHeaderPanel::SetCaption(const QString& Value)
{
    FCaption = Value;
    update();
}

void TdzKLHeaderPanel::SetAutoPresets(bool Value)
{
    FAutoPresets = Value;
    if (Value)
        SetPresets();
}

void TdzKLHeaderPanel::Loaded()
{
    if (FLoaded)
        return;
    FLoaded = true;
    if (FAutoPresets)
        SetPresets();
}

void TdzKLHeaderPanel::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    Loaded();
}

void TdzKLHeaderPanel::SetPresets()
{
    TextEllipsis = true;
    Hover = true;
    CaptionFont = QFont(QStringLiteral("Tahoma"));
    CaptionFont.setPointSize(9);
    CaptionFontColor = QColor(64, 64, 64);
    CaptionColor = Qt::white;
    CaptionColorTo = IsWin7() ? QColor(Qt::white) : QColor(192, 192, 192);
    ShadeLight = 255;
    CaptionHeight = 21;
    Indent = 4;
    TopIndent = 2;
    CaptionVisible = true;
    MinMaxCaption = MinMaxButton;
    ButtonHoverColor = QColor(192, 192, 192);
    ButtonColor = CaptionFontColor;
    QPalette P = FButton->palette();
    P.setColor(QPalette::ButtonText, ButtonColor);
    FButton->setPalette(P);
    Arrange();
    update();
}

void TdzKLHeaderPanel::SetCollapsed(bool Value)
{
    if (FCollapsed == Value)
        return;
    FCollapsed = Value;
    if (Value) {
        FExpandedHeight = height();
        FClient->hide();
        setFixedHeight(CaptionHeight + 2);
    } else {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        resize(width(), FExpandedHeight);
        FClient->show();
    }
    FButton->setArrowType(Value ? Qt::DownArrow : Qt::UpArrow);
    Arrange();
}

void TdzKLHeaderPanel::Arrange()
{
    const int Caption = CaptionVisible ? CaptionHeight : 0;
    FButton->setVisible(CaptionVisible && MinMaxButton);
    FButton->setGeometry(width() - Caption - 1, 1, Caption - 2, Caption - 2);
    FClient->setGeometry(1, Caption + 1, width() - 2, qMax(0, height() - Caption - 2));
}

void TdzKLHeaderPanel::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    Arrange();
}

void TdzKLHeaderPanel::paintEvent(QPaintEvent*)
{
    QPainter P(this);
    P.fillRect(rect(), palette().color(QPalette::Window));
    // Lowered outer bevel.
    P.setPen(QColor(128, 128, 128));
    P.drawLine(0, 0, width() - 1, 0);
    P.drawLine(0, 0, 0, height() - 1);
    P.setPen(Qt::white);
    P.drawLine(width() - 1, 0, width() - 1, height() - 1);
    P.drawLine(0, height() - 1, width() - 1, height() - 1);
    if (!CaptionVisible)
        return;
    const QRect Bar(1, 1, width() - 2, CaptionHeight);
    QLinearGradient G(Bar.topLeft(), Bar.bottomLeft());
    G.setColorAt(0, CaptionColor);
    G.setColorAt(1, CaptionColorTo);
    P.fillRect(Bar, G);
    P.setFont(CaptionFont);
    P.setPen(CaptionFontColor);
    const QRect Text = Bar.adjusted(Indent, TopIndent, -(MinMaxButton ? CaptionHeight : 0), 0);
    const QString Shown = TextEllipsis ? QFontMetrics(CaptionFont).elidedText(FCaption, Qt::ElideRight, Text.width()) : FCaption;
    P.drawText(Text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Shown);
}

} // namespace kl
