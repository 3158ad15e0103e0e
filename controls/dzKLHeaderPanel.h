#pragma once
// A panel with a caption bar in the product's look: the collapsible list
// panels of the project manager. The caption bar shades from white to
// silver, holds the caption and a button that folds the panel to its
// caption bar and back.

#include <QColor>
#include <QFont>
#include <QWidget>

#include <vector>

class QPainter;
class QToolButton;
class QVBoxLayout;

namespace kl {

class TdzKLHeaderPanel : public QWidget {
public:
    explicit TdzKLHeaderPanel(QWidget* Parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    bool AutoPresets() const { return FAutoPresets; }
    void SetAutoPresets(bool Value);
    // The product's look (runs when AutoPresets is set to true and at Loaded).
    void SetPresets();
    void Loaded();

    // The caption bar's settings.
    bool TextEllipsis = false;
    bool Hover = false;
    bool CaptionVisible = true;
    int CaptionHeight = 20;
    int Indent = 0;
    int TopIndent = 0;
    QFont CaptionFont;
    QColor CaptionFontColor = Qt::black;
    QColor CaptionColor = Qt::white;
    QColor CaptionColorTo = Qt::white;
    QColor ButtonHoverColor;
    QColor ButtonColor;
    int ShadeLight = 255;
    bool MinMaxButton = true;
    bool MinMaxCaption = false;

    // The area for the panel's own controls.
    QWidget* Client() const { return FClient; }
    bool Collapsed() const { return FCollapsed; }
    void SetCollapsed(bool Value);
    QToolButton* MinMaxButtonWidget() const { return FButton; }

    // The caption split at its markup, each piece with its font and colour.
    struct TCaptionRun {
        QString Text;
        QFont Font;
        QColor Color;
    };
    std::vector<TCaptionRun> CaptionRuns() const;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void Arrange();
    void DrawCaptionRuns(QPainter& P, const QRect& Text) const;
    static void ApplyFontTag(const QString& Tag, QFont& F, QColor& Color);
    QString FCaption;
    bool FAutoPresets = true;
    bool FLoaded = false;
    bool FCollapsed = false;
    int FExpandedHeight = 0;
    QWidget* FClient = nullptr;
    QToolButton* FButton = nullptr;
};

} // namespace kl
