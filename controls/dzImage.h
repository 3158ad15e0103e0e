#pragma once
// A picture control: shows its picture at its own size (scaled down, keeping
// its proportions, when Proportional and it does not fit), centred or at the
// top left, over the parent's background. A disabled picture control shows
// its picture unchanged; whoever wants a grey one sets a grey picture.

#include <QImage>
#include <QWidget>

namespace kl {

class TdzImage : public QWidget {
public:
    explicit TdzImage(QWidget* Parent = nullptr);

    const QImage& Picture() const { return FPicture; }
    // With AutoSize the control takes the size of a picture that is not empty.
    void SetPicture(const QImage& Value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    bool Center() const { return FCenter; }
    void SetCenter(bool Value);
    bool Proportional() const { return FProportional; }
    void SetProportional(bool Value);

    // Where the picture is drawn inside the control.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QImage FPicture;
    bool FAutoSize = false;
    bool FCenter = false;
    bool FProportional = false;
};

} // namespace kl
