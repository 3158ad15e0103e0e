#pragma once
// A painted progress bar with a 64-bit range that writes the percentage, or
// a text of the caller's, into the bar. The fill ratio is Position / Max;
// Min only bounds Position.

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

class QPainter;

namespace kl {

class TdzProgressbar : public QWidget {
    Q_OBJECT
public:
    explicit TdzProgressbar(QWidget* Parent = nullptr);

    // Negative bounds are stored as 0; Position always stays within Min .. Max.
    qint64 Min() const { return FMin; }
    void SetMin(qint64 Value);
    qint64 Max() const { return FMax; }
    void SetMax(qint64 Value);
    qint64 Position() const { return FPosition; }
    void SetPosition(qint64 Value);
    int Step() const { return FStep; }
    void SetStep(int Value);
    void StepIt();

    bool ShowPercentage() const { return FShowPercentage; }
    void SetShowPercentage(bool Value);
    // Written into the bar when ShowPercentage is off.
    QString Text() const { return FText; }
    void SetText(const QString& Value);
    QFont Font() const { return font(); }
    void SetFont(const QFont& Value);
    // Width of the sunken frame drawn without a visual style.
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int Value);

    // What the bar writes into itself: "42%" for a fill of 0.425, Text, or
    // nothing (always nothing while Max is 0).
    QString BarText() const;
    // The filled part of Area (the bar's inner rectangle), from its left edge.
    QRect FillRect(const QRect& Area) const;

    // The whole bar, with or without the visual style (ThemesActive).
    void Paint(QPainter& Canvas);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    qint64 FMin = 0;
    qint64 FMax = 100;
    qint64 FPosition = 0;
    int FStep = 1;
    bool FShowPercentage = true;
    QString FText;
    int FBevelWidth = 1;
};

} // namespace kl
