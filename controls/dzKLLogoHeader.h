#pragma once
// The product header bar of the main windows: a background picture, the
// symbol and the logo text, highlighted while the mouse is over it, and a
// click that opens the product's web site. Its address is the setting
// General/WebsiteURL of the shared configuration file (no built-in value:
// without one the header opens nothing).
//
// BlendIn and BlendOut fade symbol and logo on a thread of their own, which
// changes the header only through calls into the user-interface thread.

#include <QImage>
#include <QThread>
#include <QWidget>

#include <functional>

namespace kl {

enum TKLLogoType { klltStandard, klltPro, klltBasic, klltWeb, klltV2 };

// The web site's address from the configuration; empty when none is set.
QString LogoHeaderWebsite();

class TdzKLLogoHeader;

class TBlendThread : public QThread {
public:
    TBlendThread(TdzKLLogoHeader* Header, int PauseMs, double Step);

protected:
    void run() override;

private:
    TdzKLLogoHeader* FHeader;
    int FPause;
    double FStep;
    double FAngle;
};

class TdzKLLogoHeader : public QWidget {
public:
    explicit TdzKLLogoHeader(QWidget* Parent = nullptr);

    QImage Symbol;
    QImage Logo;
    quint8 Blend() const { return FBlend; }
    void SetBlend(quint8 Value);
    int BackgroundId() const { return FBackgroundId; }
    void SetBackgroundId(int Value);
    bool Highlight() const { return FHighlight; }
    void SetHighlight(bool Value);
    bool UseHover = false;
    bool UseClickToWebsite = true;
    TKLLogoType Logotype() const { return FLogotype; }
    void SetLogotype(TKLLogoType Value);
    std::function<void()> OnMouseEnter, OnMouseLeave, OnClick, OnBlendInFinish, OnBlendOutFinish;

    // The picture name the background is drawn from (empty: the visual style's task bar).
    QString BackgroundResourceName() const;
    // The name of the logo text picture for the logo type.
    QString LogoResourceName() const;
    // The end of building the form: hand cursor, hover and the site as hint.
    void Loaded();
    QString Website() const { return FWebsite; }

    TBlendThread* BlendIn();
    TBlendThread* BlendOut();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    QImage Prepared(const QImage& Picture) const;
    quint8 FBlend = 255;
    int FBackgroundId = 0;
    bool FHighlight = false;
    bool FMouseInside = false;
    bool FLoaded = false;
    TKLLogoType FLogotype = klltStandard;
    QString FWebsite;
};

} // namespace kl
