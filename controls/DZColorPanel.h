#pragma once
// A panel painted with fine two-colour stripes, a bevel and an optional
// icon centred over the striped area.

#include "base/dzWindowFuncs.h"

#include <QIcon>
#include <QWidget>

namespace kl {

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TdzColorPanelPreset { csCustom, csWhite1, csWhite2, csBlue1, csBlue2, csGreen, csRed, csOrange };
enum TdzColorPanelOrientation { cpoHorizontal, cpoVertikal };

class TdzColorPanel : public QWidget {
public:
    explicit TdzColorPanel(QWidget* Parent = nullptr);

    TColor HeaderColor1() const { return FHeaderColor1; }
    void SetHeaderColor1(TColor Value);
    TColor HeaderColor2() const { return FHeaderColor2; }
    void SetHeaderColor2(TColor Value);
    TdzColorPanelPreset ColorPreset() const { return FColorPreset; }
    void SetColorPreset(TdzColorPanelPreset Value);
    bool SwitchColors() const { return FSwitchColors; }
    void SetSwitchColors(bool Value);
    TdzColorPanelOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TdzColorPanelOrientation Value);
    // Width of the striped area from the left; negative: the whole width.
    int UsedWidth() const { return FUsedWidth; }
    void SetUsedWidth(int Value);
    TBevelCut Bevel() const { return FBevel; }
    void SetBevel(TBevelCut Value);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int Value);
    const QIcon& Icon() const { return FIcon; }
    void SetIcon(const QIcon& Value, const QSize& Size = QSize(32, 32));
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    // Kept, but they do not change the painting.
    int Border = 1;
    TBevelCut HeaderBevel = bvNone;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TColor FHeaderColor1 = MakeRGB(95, 127, 192);
    TColor FHeaderColor2 = MakeRGB(0, 48, 160);
    TdzColorPanelPreset FColorPreset = csCustom;
    bool FSwitchColors = false;
    TdzColorPanelOrientation FOrientation = cpoHorizontal;
    int FUsedWidth = -1;
    TBevelCut FBevel = bvLowered;
    int FBevelWidth = 1;
    QIcon FIcon;
    QSize FIconSize;
    TColor FColor = clBtnFace;
};

} // namespace kl
