/*
 * Draws a bevelled panel with a shaded caption bar and keeps a client widget below it, which a
 * button folds away. Arrange places the button and the client, and runs on every resize, fold and
 * preset change. The look comes from public fields that SetPresets overwrites, at the latest when
 * the panel is first shown with AutoPresets on. For painting, CaptionRuns splits the caption's
 * markup into pieces of one font and colour, and DrawCaptionRuns sets them side by side.
 */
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
    // Switching it off leaves the settings as they are; it just keeps Loaded from applying the
    // presets.
    if (Value)
        SetPresets();
}

void TdzKLHeaderPanel::Loaded()
{
    if (FLoaded)
        return;
    // Runs once, by a direct call or at the first show. Caption settings made before that are
    // overwritten unless AutoPresets is off; those made afterwards last until SetPresets runs
    // again.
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
    // The caption height may have changed, which moves both the button and the client.
    Arrange();
    update();
}

void TdzKLHeaderPanel::SetCollapsed(bool Value)
{
    if (FCollapsed == Value)
        return;
    FCollapsed = Value;
    if (Value) {
        // Has to be read before the height is fixed below, or unfolding would return to the folded
        // height.
        FExpandedHeight = height();
        FClient->hide();
        // The extra 2 are the bevel lines above and below: a caption of 21 folds to 23.
        setFixedHeight(CaptionHeight + 2);
    } else {
        // setFixedHeight set both limits, so both are released before the resize, which would
        // otherwise be held at the folded height. A minimum or maximum height set by the caller
        // earlier is not brought back.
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
    // At 200 x 150 with a caption of 21, the button is 19 pixels square at x 178 and the client
    // starts at y 22 with 198 x 127. The lower bound of 0 covers a panel smaller than its caption.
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
    // The button's square is kept free on the right so that the caption does not run beneath it.
    const QRect Text = Bar.adjusted(Indent, TopIndent, -(MinMaxButton ? CaptionHeight : 0), 0);
    DrawCaptionRuns(P, Text);
}

// Captions carry the simple markup of the panels' captions: <B>, <I> and
// <U> with their closing tags switch the font for the text that follows;
// <FONT size="7" color="#000090"> sets the point size and the colour up to
// its </FONT>.
std::vector<TdzKLHeaderPanel::TCaptionRun> TdzKLHeaderPanel::CaptionRuns() const
{
    // "<B>Open</B> (3)" gives two runs: "Open" in bold and " (3)" in the caption's own font.
    std::vector<TCaptionRun> Runs;
    QFont F = CaptionFont;
    QColor Color = CaptionFontColor;
    std::vector<std::pair<QFont, QColor>> Outer;   // what each open <FONT> replaced
    QString Text;
    // Ends the current run with the font and colour it was collected under, so it has to be called
    // before a tag changes them. Tags with no text between them produce no run.
    auto Flush = [&] {
        if (!Text.isEmpty())
            Runs.push_back({Text, F, Color});
        Text.clear();
    };
    for (qsizetype I = 0; I < FCaption.size(); ++I) {
        const QChar C = FCaption.at(I);
        if (C == u'<') {
            const qsizetype End = FCaption.indexOf(u'>', I);
            // Without a closing ">" the tag stays empty and matches no name, so the "<" is kept as
            // text, as in "1 < 2". Unknown tags are shown literally in the same way.
            const QString Tag = End > I ? FCaption.mid(I + 1, End - I - 1) : QString();
            const bool Closing = Tag.startsWith(u'/');
            const QString Name = (Closing ? Tag.mid(1) : Tag).section(u' ', 0, 0).toUpper();
            if (Name == QLatin1String("B") || Name == QLatin1String("I") || Name == QLatin1String("U")) {
                Flush();
                // A closing tag returns to the caption font's own setting, not to an outer tag's:
                // in "<B>a<B>b</B>c" the "c" is no longer bold. Italic and underline work alike.
                if (Name == QLatin1String("B"))
                    F.setBold(!Closing ? true : CaptionFont.bold());
                else if (Name == QLatin1String("I"))
                    F.setItalic(!Closing ? true : CaptionFont.italic());
                else
                    F.setUnderline(!Closing ? true : CaptionFont.underline());
                I = End;
                continue;
            }
            if (Name == QLatin1String("FONT")) {
                Flush();
                if (!Closing) {
                    Outer.emplace_back(F, Color);
                    ApplyFontTag(Tag, F, Color);
                } else if (!Outer.empty()) {
                    // The whole font comes back, so a <B> opened inside the <FONT> ends with it. A
                    // </FONT> with no partner is swallowed without effect.
                    F = Outer.back().first;
                    Color = Outer.back().second;
                    Outer.pop_back();
                }
                I = End;
                continue;
            }
        }
        // As in a menu caption: "&&" is one "&", a single "&" marks the access key.
        if (C == u'&') {
            // "R&&D" becomes "R&D" and "&File" becomes "File".
            if (I + 1 < FCaption.size() && FCaption.at(I + 1) == u'&')
                Text += C, ++I;
            continue;
        }
        Text += C;
    }
    Flush();
    return Runs;
}

// The size (points) and colour ("#RRGGBB") of a <FONT ...> tag.
void TdzKLHeaderPanel::ApplyFontTag(const QString& Tag, QFont& F, QColor& Color)
{
    const auto Attribute = [&Tag](const char* Name) {
        const QString Key = QLatin1String(Name) + QLatin1Char('=');
        const qsizetype At = Tag.indexOf(Key, 0, Qt::CaseInsensitive);
        if (At < 0)
            return QString();
        // The value ends at the first space, and quotes are optional: size="7" and size=7 both
        // give 7.
        QString V = Tag.mid(At + Key.size()).section(u' ', 0, 0);
        V.remove(u'"').remove(u'\'');
        return V;
    };
    bool Number = false;
    const int Size = Attribute("size").toInt(&Number);
    // A missing, unreadable or non-positive size leaves the font as it was, and an invalid colour
    // is ignored likewise, so a tag may give just one of them.
    if (Number && Size > 0)
        F.setPointSize(Size);
    const QColor Wanted = QColor::fromString(Attribute("color"));
    if (Wanted.isValid())
        Color = Wanted;
}

void TdzKLHeaderPanel::DrawCaptionRuns(QPainter& P, const QRect& Text) const
{
    int X = Text.left();
    for (const TCaptionRun& R : CaptionRuns()) {
        const QFontMetrics M(R.Font);
        // QRect's right edge is inclusive, hence the + 1. With 100 pixels in all, a first run of
        // 60 leaves 40 for the next.
        const int Room = Text.right() + 1 - X;
        if (Room <= 0)
            break;
        const QString Shown = TextEllipsis ? M.elidedText(R.Text, Qt::ElideRight, Room) : R.Text;
        P.setFont(R.Font);
        P.setPen(R.Color);
        P.drawText(QRect(X, Text.top(), Room, Text.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Shown);
        // A shortened run already ends in an ellipsis, so nothing may follow it. With TextEllipsis
        // off this does not happen, and a run that is too long is clipped at the rectangle.
        if (Shown != R.Text)
            break;
        X += M.horizontalAdvance(R.Text);
    }
}

} // namespace kl
