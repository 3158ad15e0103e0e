#pragma once
// An embeddable frame with an information line and its icon, placed at the
// bottom of tab sheets. Disabled, it shows a grey copy of the icon.

#include <QFrame>
#include <QImage>

class QLabel;

namespace kl {

class TdzImage;

class TFrameInfo : public QFrame {
public:
    explicit TFrameInfo(QWidget* Parent = nullptr);

    QFrame* bevInfo;
    TdzImage* imgInfoicon;
    QLabel* lbInfotext;

protected:
    void changeEvent(QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    QImage FIcon;      // as loaded
    QImage FIconGrey;  // made on the first change of the enabled state
    bool FHaveCopies = false;
};

} // namespace kl
