#pragma once
// The splitter the forms use: every handle shows a grip of five dots,
// centred, in a row across a horizontal bar and in a column along a
// vertical one.

#include <QPoint>
#include <QSplitter>
#include <QSplitterHandle>

#include <array>

namespace kl {

// The top-left corners of the five 2 x 2 dots of a handle of Size; Vertical
// for a bar between panes side by side (a Qt::Horizontal splitter).
std::array<QPoint, 5> SplitterDotPositions(const QSize& Size, bool Vertical);

class TSplitterHandle : public QSplitterHandle {
public:
    TSplitterHandle(Qt::Orientation Orientation, QSplitter* Parent);

protected:
    void paintEvent(QPaintEvent* Event) override;
};

class TSplitter : public QSplitter {
public:
    explicit TSplitter(QWidget* Parent = nullptr);
    explicit TSplitter(Qt::Orientation Orientation, QWidget* Parent = nullptr);

protected:
    QSplitterHandle* createHandle() override;
};

} // namespace kl
