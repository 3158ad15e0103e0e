/*
 * Lays out an information strip: a sunken line on top, an icon in a column 43 pixels wide, and
 * word-wrapped text beside it. The constructor only creates the three children, resizeEvent places
 * them, and changeEvent swaps the icon for its grey copy while the frame is disabled.
 */
#include "controls/DZFrameInfo.h"

#include "controls/DZGraphicFuncs.h"
#include "controls/dzImage.h"
#include "controls/dzLabel.h"

#include <QEvent>
#include <QLabel>

namespace kl {

TFrameInfo::TFrameInfo(QWidget* Parent) : QFrame(Parent)
{
    setObjectName(QStringLiteral("FrameInfo"));
    setMinimumHeight(39);
    setFocusPolicy(Qt::TabFocus);
    setAutoFillBackground(true);
    QPalette P = palette();
    P.setColor(QPalette::Window, TColorToQColor(clBtnFace));
    setPalette(P);

    bevInfo = new QFrame(this);
    bevInfo->setObjectName(QStringLiteral("bevInfo"));
    bevInfo->setFrameShape(QFrame::HLine);
    bevInfo->setFrameShadow(QFrame::Sunken);

    imgInfoicon = new TdzImage(this);
    imgInfoicon->setObjectName(QStringLiteral("imgInfoicon"));
    imgInfoicon->SetCenter(true);
    QImage Icon;
    if (LoadPngResourceImage(QStringLiteral("PNGINFO"), Icon))
        imgInfoicon->SetPicture(Icon);

    lbInfotext = new QLabel(this);
    lbInfotext->setObjectName(QStringLiteral("lbInfotext"));
    QFont F(QStringLiteral("MS Sans Serif"));
    F.setPixelSize(12);
    lbInfotext->setFont(F);
    lbInfotext->setWordWrap(true);
    lbInfotext->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lbInfotext->setTextFormat(Qt::PlainText);
    lbInfotext->setText(QStringLiteral("Dies ist ein Testtext"));
    resize(466, 46);
}

void TFrameInfo::changeEvent(QEvent* Event)
{
    QFrame::changeEvent(Event);
    if (Event->type() != QEvent::EnabledChange)
        return;
    // The copies are taken at the first change, so a picture set on imgInfoicon before that is
    // kept. One set later gives way to the stored copy at the next change.
    if (!FHaveCopies) {
        FIcon = imgInfoicon->Picture();
        FIconGrey = FIcon;
        GrayscaleBitmap(FIconGrey, true);
        FHaveCopies = true;
    }
    imgInfoicon->SetPicture(isEnabled() ? FIcon : FIconGrey);
}

void TFrameInfo::resizeEvent(QResizeEvent* Event)
{
    QFrame::resizeEvent(Event);
    const int W = width();
    const int H = height();
    bevInfo->setGeometry(0, 0, W, 2);
    imgInfoicon->setGeometry(0, 2, 43, H - 2);
    // The text leaves 5 pixels free at the right: a frame 466 wide gives 466 - 43 - 5 = 418. qMax
    // stops the width going negative in a very narrow frame.
    lbInfotext->setGeometry(43, 2, qMax(0, W - 43 - 5), H - 2);
}

} // namespace kl
