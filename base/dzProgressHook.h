#pragma once
// The progress display as the units below the controls see it. The progress
// window (controls/DZProgress) registers StartProgressExHook at start-up;
// without it, StartProgressExBase gives a progress that only keeps its
// values, so long operations run the same way in tests and tools.

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace kl {

enum TProgressIcon {
    piNone, piTransferNetwork, piTransferInternet, piEmail, piDialUp, piTransform,
    piExport, piImport, piBackup, piLookup, piGears, piDB, piServerClient,
    piTransferBetweenServerClient, piClientToServer, piServerToClient
};

// What a long operation sets and polls.
class IDZProgress {
public:
    virtual ~IDZProgress() = default;

    virtual void SetTitle(const QString& Value) = 0;
    virtual void SetProgressIcon(TProgressIcon Value) = 0;
    virtual void SetMin(qint64 Value) = 0;
    virtual void SetMax(qint64 Value) = 0;
    virtual void SetPosition(qint64 Value) = 0;
    virtual qint64 Max() const = 0;
    virtual qint64 Position() const = 0;
    virtual void NextStep() = 0;
    virtual void SetText(const QString& Value) = 0;
    virtual void SetText2(const QString& Value) = 0;
    virtual QString Text() const = 0;
    virtual QString Text2() const = 0;
    virtual void SetTextBold(bool Value) = 0;       // the first status line in bold
    virtual void SetDelayBeforeClose(int Milliseconds) = 0;

    virtual void SetSubVisible(bool Value) = 0;
    virtual void SetSubMax(qint64 Value) = 0;
    virtual void SetSubPosition(qint64 Value) = 0;
    virtual qint64 SubPosition() const = 0;
    virtual void NextStepSub() = 0;
    virtual void SetSubText(const QString& Value) = 0;
    virtual void SetSubText2(const QString& Value) = 0;

    virtual void SetPauseButton(bool Value) = 0;
    virtual void SetMinimizeButton(bool Value) = 0;
    virtual void SetCancelButton(bool Value) = 0;

    virtual void Show() = 0;
    virtual void Close(int DelayMs) = 0;
    virtual void refresh() = 0;

    // True once the user pressed Cancel (or the operation cancelled itself).
    virtual bool Cancel() const = 0;
    virtual bool IsPausing() const = 0;
    // Cancels as a click on the window's Cancel button does.
    virtual void ClickCancel() = 0;
};

using TStartProgressExFunc = std::function<std::unique_ptr<IDZProgress>(
    const QString& Title, TProgressIcon Icon, const QString& Text, const QString& Text2,
    int Max, int Width, bool CenterScreen, QWidget* Owner)>;

extern TStartProgressExFunc StartProgressExHook;

// The registered progress window, else a progress without a window.
std::unique_ptr<IDZProgress> StartProgressExBase(const QString& Title, TProgressIcon Icon,
                                                 const QString& Text, const QString& Text2,
                                                 int Max, int Width = 400, bool CenterScreen = false,
                                                 QWidget* Owner = nullptr);

// A progress without a window: keeps what it is given. Tests use it to cancel.
class TDZValueProgress : public IDZProgress {
public:
    void SetTitle(const QString& Value) override { FTitle = Value; }
    void SetProgressIcon(TProgressIcon Value) override { FIcon = Value; }
    void SetMin(qint64 Value) override;
    void SetMax(qint64 Value) override;
    void SetPosition(qint64 Value) override;
    qint64 Max() const override { return FMax; }
    qint64 Position() const override { return FPosition; }
    void NextStep() override { SetPosition(FPosition + 1); }
    void SetText(const QString& Value) override { FText = Value; }
    void SetText2(const QString& Value) override { FText2 = Value; }
    QString Text() const override { return FText; }
    QString Text2() const override { return FText2; }
    void SetTextBold(bool) override {}
    void SetDelayBeforeClose(int) override {}

    void SetSubVisible(bool Value) override { FSubVisible = Value; }
    void SetSubMax(qint64 Value) override { FSubMax = Value < 0 ? 0 : Value; }
    void SetSubPosition(qint64 Value) override { FSubPosition = qBound<qint64>(0, Value, FSubMax); }
    qint64 SubPosition() const override { return FSubPosition; }
    void NextStepSub() override { SetSubPosition(FSubPosition + 1); }
    void SetSubText(const QString& Value) override { FSubText = Value; }
    void SetSubText2(const QString& Value) override { FSubText2 = Value; }

    void SetPauseButton(bool) override {}
    void SetMinimizeButton(bool) override {}
    void SetCancelButton(bool) override {}

    void Show() override { FShown = true; }
    void Close(int) override { FShown = false; }
    void refresh() override {}

    bool Cancel() const override { return FCancel; }
    bool IsPausing() const override { return false; }
    void ClickCancel() override { FCancel = true; }

    QString Title() const { return FTitle; }
    bool Shown() const { return FShown; }

private:
    QString FTitle, FText, FText2, FSubText, FSubText2;
    TProgressIcon FIcon = piNone;
    qint64 FMin = 0, FMax = 100, FPosition = 0, FSubMax = 100, FSubPosition = 0;
    bool FSubVisible = false, FShown = false, FCancel = false;
};

} // namespace kl
