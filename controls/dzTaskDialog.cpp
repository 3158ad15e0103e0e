/*
 * Builds and runs a task dialog whose answer is kept in TAdvTaskDialog, not in its window. Prepare
 * turns the settings into a fresh button list, Execute shows it in a TTaskDialogForm, and the
 * window hands clicks, Esc and timer beats to the dialog's action methods. When an action alters
 * the state, Changed calls the window's Sync, which shows the new state and closes the window once
 * FModalResult is set. ExecuteHeadless runs the same actions without a window, where Changed has
 * nothing to update. The first answer stands until the next Prepare.
 */
#include "controls/dzTaskDialog.h"

#include "rtl/SysUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCommandLinkButton>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace kl {

namespace {

// Ties a flag of CommonButtons to the result code, caption and widget name of its button. An & in
// a caption marks the access key.
struct TCommonButtonInfo {
    TCommonButton Flag;
    int Code;
    const char* Caption;
    const char* ObjectName;
};

// The fixed order of the standard buttons.
constexpr TCommonButtonInfo CommonButtonTable[] = {
    {cbOK, tdrOK, "OK", "btnOK"},
    {cbYes, tdrYes, "&Ja", "btnYes"},
    {cbNo, tdrNo, "&Nein", "btnNo"},
    {cbCancel, tdrCancel, "Abbrechen", "btnCancel"},
    {cbRetry, tdrRetry, "&Wiederholen", "btnRetry"},
    {cbClose, tdrClose, "&Abbrechen", "btnClose"},
};

const TCommonButtonInfo* CommonButtonInfo(int Code)
{
    for (const TCommonButtonInfo& B : CommonButtonTable)
        if (B.Code == Code)
            return &B;
    return nullptr;
}

// The null icon for tiBlank and tiNotUsed makes the window leave out the icon label altogether.
QIcon StandardIcon(TTaskDialogIcon Icon)
{
    QStyle* S = QApplication::style();
    switch (Icon) {
    case tiWarning: return S->standardIcon(QStyle::SP_MessageBoxWarning);
    case tiQuestion: return S->standardIcon(QStyle::SP_MessageBoxQuestion);
    case tiError: return S->standardIcon(QStyle::SP_MessageBoxCritical);
    case tiInformation: return S->standardIcon(QStyle::SP_MessageBoxInformation);
    case tiShield: {
        // A style without a shield gives a null icon; the warning sign then takes its place.
        const QIcon Shield = S->standardIcon(QStyle::SP_VistaShield);
        return Shield.isNull() ? S->standardIcon(QStyle::SP_MessageBoxWarning) : Shield;
    }
    case tiBlank:
    case tiNotUsed: break;
    }
    return {};
}

QIcon FooterStandardIcon(TTaskDialogFooterIcon Icon)
{
    switch (Icon) {
    case tfiWarning: return StandardIcon(tiWarning);
    case tfiQuestion: return StandardIcon(tiQuestion);
    case tfiError: return StandardIcon(tiError);
    case tfiInformation: return StandardIcon(tiInformation);
    case tfiShield: return StandardIcon(tiShield);
    case tfiBlank: break;
    }
    return {};
}

// CR, LF and CR LF each start a line.
QString DisplayText(const QString& Text)
{
    QString S = Text;
    // The pair goes first: with lone CRs replaced before it, CR LF would become two line breaks
    // and show an empty line.
    S.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    S.replace(u'\r', u'\n');
    return S;
}

QLabel* PlainLabel(const QString& Text, const char* Name, QWidget* Parent)
{
    auto* L = new QLabel(DisplayText(Text), Parent);
    L->setObjectName(QString::fromLatin1(Name));
    // Keeps Qt from reading the caller's text as HTML, so "<b>" shows as typed.
    L->setTextFormat(Qt::PlainText);
    L->setWordWrap(true);
    L->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return L;
}

QString CustomButtonName(int Index)
{
    return QStringLiteral("btnCustom%1").arg(Index);
}

} // namespace

QString CommonButtonCaption(int Code)
{
    const TCommonButtonInfo* B = CommonButtonInfo(Code);
    return B ? QString::fromUtf8(B->Caption) : QString();
}

// --- the window --------------------------------------------------------------------

class TTaskDialogForm : public QDialog {
public:
    TTaskDialogForm(TAdvTaskDialog& Dialog, QWidget* Parent);
    // Clears the pointer also when an exception leaves Execute early, so that Changed cannot reach
    // a destroyed window.
    ~TTaskDialogForm() override { FDialog.FForm = nullptr; }

    // Follows the buttons' state and closes with the answer once there is one.
    void Sync();

protected:
    void keyPressEvent(QKeyEvent* E) override;
    void closeEvent(QCloseEvent* E) override;
    void reject() override;

private:
    QAbstractButton* AddButton(const TAdvTaskDialog::TButton& B, QBoxLayout* Links, QBoxLayout* Row);
    void PlaceWindow();

    TAdvTaskDialog& FDialog;
    // The result code links each widget to its entry in the dialog's button list, where Sync looks
    // up the state.
    std::vector<std::pair<int, QAbstractButton*>> FButtonWidgets;
    QTimer* FTimer = nullptr;

public:
    // Each of these stays null when its part is not shown; their Qt parents own them.
    QLabel* imgIcon = nullptr;
    QLabel* lblInstruction = nullptr;
    QLabel* lblContent = nullptr;
    QCheckBox* chkVerification = nullptr;
    QFrame* bvlFooter = nullptr;
    QLabel* imgFooterIcon = nullptr;
    QLabel* lblFooter = nullptr;
};

// Needs the button list from Prepare. The texts and icons are read only here: a later change to
// Content or Footer does not reach the window, because Sync follows just the title, the check box,
// the enabled states and the answer.
TTaskDialogForm::TTaskDialogForm(TAdvTaskDialog& Dialog, QWidget* Parent)
    : QDialog(Parent), FDialog(Dialog)
{
    setObjectName(QStringLiteral("TaskDialogForm"));
    setWindowTitle(Dialog.Title);
    setModal(true);
    setSizeGripEnabled(false);
    // It stays on top when its owner does.
    if (Dialog.StayOnTop || (Parent && Parent->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint)))
        setWindowFlag(Qt::WindowStaysOnTopHint);

    auto* Outer = new QVBoxLayout(this);
    Outer->setContentsMargins(0, 0, 0, 0);
    Outer->setSpacing(0);

    // The main area: icon, instruction, content, command links.
    auto* Main = new QWidget(this);
    Main->setObjectName(QStringLiteral("pnlMain"));
    Main->setAutoFillBackground(true);
    Main->setBackgroundRole(QPalette::Base);
    auto* MainRow = new QHBoxLayout(Main);
    MainRow->setContentsMargins(12, 12, 12, 12);
    MainRow->setSpacing(10);

    const QIcon Icon = Dialog.CustomIcon.isNull() ? StandardIcon(Dialog.Icon) : Dialog.CustomIcon;
    if (!Icon.isNull()) {
        imgIcon = new QLabel(Main);
        imgIcon->setObjectName(QStringLiteral("imgIcon"));
        imgIcon->setPixmap(Icon.pixmap(32, 32));
        imgIcon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        MainRow->addWidget(imgIcon, 0, Qt::AlignTop);
    }
    auto* Texts = new QVBoxLayout;
    Texts->setSpacing(8);
    MainRow->addLayout(Texts, 1);
    if (!Dialog.Instruction.isEmpty()) {
        lblInstruction = PlainLabel(Dialog.Instruction, "lblInstruction", Main);
        QFont F = lblInstruction->font();
        F.setBold(true);
        F.setPointSizeF(F.pointSizeF() * 1.25);
        lblInstruction->setFont(F);
        Texts->addWidget(lblInstruction);
    }
    if (!Dialog.Content.isEmpty()) {
        lblContent = PlainLabel(Dialog.Content, "lblContent", Main);
        Texts->addWidget(lblContent);
    }
    auto* Links = new QVBoxLayout;
    Links->setSpacing(2);
    Texts->addLayout(Links);
    Texts->addStretch(1);
    Outer->addWidget(Main, 1);

    // The button strip: check box on the left, push buttons on the right.
    auto* Strip = new QWidget(this);
    Strip->setObjectName(QStringLiteral("pnlButtons"));
    auto* Row = new QHBoxLayout(Strip);
    Row->setContentsMargins(12, 8, 12, 8);
    if (!Dialog.VerificationText.isEmpty()) {
        chkVerification = new QCheckBox(Dialog.VerificationText, Strip);
        chkVerification->setObjectName(QStringLiteral("chkVerification"));
        // Set before the signal is connected, so that showing the stored state does not count as a
        // user's click.
        chkVerification->setChecked(Dialog.VerifyResult);
        connect(chkVerification, &QCheckBox::toggled, this, [this](bool Checked) {
            FDialog.SetVerifyChecked(Checked);
        });
        Row->addWidget(chkVerification);
    }
    // The stretch pushes the buttons to the right and is itself an item of Row. Without a check
    // box, a count of 1 below therefore means that no push button went into the strip.
    Row->addStretch(1);
    for (const TAdvTaskDialog::TButton& B : Dialog.Buttons())
        FButtonWidgets.emplace_back(B.Code, AddButton(B, Links, Row));
    // Command links only: the strip would stay empty.
    if (chkVerification || Row->count() > 1)
        Outer->addWidget(Strip);
    else
        delete Strip;

    if (!Dialog.Footer.isEmpty()) {
        bvlFooter = new QFrame(this);
        bvlFooter->setObjectName(QStringLiteral("bvlFooter"));
        bvlFooter->setFrameShape(QFrame::HLine);
        bvlFooter->setFrameShadow(QFrame::Sunken);
        Outer->addWidget(bvlFooter);
        auto* FooterRow = new QHBoxLayout;
        FooterRow->setContentsMargins(12, 6, 12, 8);
        FooterRow->setSpacing(6);
        const QIcon Small = FooterStandardIcon(Dialog.FooterIcon);
        if (!Small.isNull()) {
            imgFooterIcon = new QLabel(this);
            imgFooterIcon->setObjectName(QStringLiteral("imgFooterIcon"));
            imgFooterIcon->setPixmap(Small.pixmap(16, 16));
            FooterRow->addWidget(imgFooterIcon, 0, Qt::AlignTop);
        }
        lblFooter = PlainLabel(Dialog.Footer, "lblFooter", this);
        FooterRow->addWidget(lblFooter, 1);
        Outer->addLayout(FooterRow);
    }

    // The focus: the default button, or the custom button DefaultButton names;
    // without one the window itself keeps it, so that no answer has it.
    if (const int Default = Dialog.DefaultButtonCode()) {
        for (auto& [Code, W] : FButtonWidgets)
            if (Code == Default) {
                // QCommandLinkButton derives from QPushButton, hence the second cast: a command
                // link gets the focus but is not made the default button.
                if (auto* P = qobject_cast<QPushButton*>(W); P && !qobject_cast<QCommandLinkButton*>(W))
                    P->setDefault(true);
                W->setFocus();
            }
    } else {
        setFocusPolicy(Qt::StrongFocus);
        setFocus();
    }

    if (Dialog.Options & doTimer) {
        FTimer = new QTimer(this);
        FTimer->setInterval(100);
        connect(FTimer, &QTimer::timeout, this, [this] { FDialog.TimerTick(); });
        FTimer->start();
    }
    // The enabled states come first, then the placing, which measures the finished layout.
    Sync();
    PlaceWindow();
}

QAbstractButton* TTaskDialogForm::AddButton(const TAdvTaskDialog::TButton& B, QBoxLayout* Links, QBoxLayout* Row)
{
    QAbstractButton* W;
    if (B.Custom && (FDialog.Options & doCommandLinks)) {
        W = new QCommandLinkButton(B.Caption, this);
        Links->addWidget(W);
    } else {
        auto* P = new QPushButton(B.Caption, this);
        // Push buttons in a QDialog are auto-default, so Enter could otherwise press one even
        // where DefaultButtonCode gives 0.
        P->setAutoDefault(false);
        W = P;
        Row->addWidget(W);
    }
    const TCommonButtonInfo* Info = B.Custom ? nullptr : CommonButtonInfo(B.Code);
    // Custom buttons are named by their index in CustomButtons: code 101 gives "btnCustom1".
    W->setObjectName(Info ? QString::fromLatin1(Info->ObjectName) : CustomButtonName(B.Code - tdrCustomBase));
    // The lambda keeps the number, because B refers into a list that the next Prepare clears.
    const int Code = B.Code;
    connect(W, &QAbstractButton::clicked, this, [this, Code] { FDialog.PressButton(Code); });
    return W;
}

// Sizes the window before placing it, since centring needs the final height. The work area is that
// of the owner's screen, else of the primary one.
void TTaskDialogForm::PlaceWindow()
{
    QScreen* Screen = nullptr;
    const QWidget* Owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (Owner)
        Screen = Owner->screen();
    if (!Screen)
        Screen = QGuiApplication::primaryScreen();
    const QRect Area = Screen ? Screen->availableGeometry() : QRect(0, 0, 1024, 768);

    const int MinWidth = std::min(FDialog.NonNativeMinFormWidth, Area.width());
    setMinimumWidth(MinWidth);
    setMaximumWidth(Area.width());
    adjustSize();
    // Long texts wrap at a comfortable width rather than at the minimum.
    const int Preferred = std::min(std::max(MinWidth, std::min(sizeHint().width(), 560)), Area.width());
    // With a minimum of 300 and a size hint of 900 the width is 560; a minimum of 700 wins over
    // the 560. Wrapped labels make the height depend on the width, hence heightForWidth, with the
    // size hint where the layout gives no such height.
    resize(Preferred, heightForWidth(Preferred) > 0 ? heightForWidth(Preferred) : sizeHint().height());

    // With ApplicationIsParent the form has no parent, so dpOwnerFormCenter then centres on the
    // work area as well.
    const QRect Around = FDialog.DialogPosition == dpOwnerFormCenter && Owner ? Owner->frameGeometry() : Area;
    // The frame with its title bar, known once the window was shown.
    const QSize Frame = isVisible() ? frameGeometry().size()
                                    : size() + QSize(0, style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8);
    QRect R(QPoint(0, 0), Frame);
    R.moveCenter(Around.center());
    // Centred on an owner at the screen's edge (the time bar), it still stands
    // wholly inside the work area.
    R.moveLeft(std::max(Area.left(), std::min(R.left(), Area.right() + 1 - R.width())));
    // QRect's bottom is top + height - 1, hence the + 1. In a work area from 0 to 999, a window
    // 400 high at 800 moves up to 600. One taller than the area keeps its top edge in view,
    // because the max is applied last.
    R.moveTop(std::max(Area.top(), std::min(R.top(), Area.bottom() + 1 - R.height())));
    move(R.topLeft());
}

void TTaskDialogForm::Sync()
{
    for (auto& [Code, W] : FButtonWidgets)
        if (const TAdvTaskDialog::TButton* B = FDialog.FindButton(Code))
            W->setEnabled(B->Enabled);
    if (chkVerification && chkVerification->isChecked() != FDialog.VerifyResult) {
        // This change comes from the dialog, so toggled must not report it back as a click.
        const QSignalBlocker Block(chkVerification);
        chkVerification->setChecked(FDialog.VerifyResult);
    }
    if (windowTitle() != FDialog.Title)
        setWindowTitle(FDialog.Title);
    if (FDialog.ModalResult() != 0) {
        if (FTimer)
            FTimer->stop();
        // Ends exec. Execute takes the answer from FModalResult, not from exec's return value.
        done(FDialog.ModalResult());
    }
}

void TTaskDialogForm::keyPressEvent(QKeyEvent* E)
{
    // Caught before QDialog sees it, whose own handling calls reject and would answer tdrCancel
    // even without doAllowDialogCancel.
    if (E->key() == Qt::Key_Escape && E->modifiers() == Qt::NoModifier) {
        FDialog.PressEscape();
        return;
    }
    QDialog::keyPressEvent(E);
}

void TTaskDialogForm::closeEvent(QCloseEvent* E)
{
    // Without an answer the close is refused and turned into CloseWindow, which sets the result
    // and so closes the window through Sync. Once there is an answer the event passes.
    if (FDialog.ModalResult() == 0) {
        E->ignore();
        FDialog.CloseWindow();
        return;
    }
    QDialog::closeEvent(E);
}

void TTaskDialogForm::reject()
{
    // Reached by the close box and by window-manager requests, not by Esc.
    if (FDialog.ModalResult() == 0)
        FDialog.CloseWindow();
    else
        QDialog::reject();
}

// --- the component -----------------------------------------------------------------

TAdvTaskDialog::TAdvTaskDialog() = default;

TAdvTaskDialog::~TAdvTaskDialog() = default;

// Starts each run afresh, with every button enabled and no answer. A button can therefore be
// disabled only while the dialog runs, from a callback or the headless user. The standard buttons
// must come first, as EscapeCode relies on it.
void TAdvTaskDialog::Prepare()
{
    FButtons.clear();
    FModalResult = 0;
    for (const TCommonButtonInfo& B : CommonButtonTable)
        if (CommonButtons & B.Flag)
            FButtons.push_back({B.Code, QString::fromUtf8(B.Caption), true, false});
    for (int I = 0; I < CustomButtons.size(); ++I)
        FButtons.push_back({tdrCustomBase + I, CustomButtons[I], true, true});
}

const TAdvTaskDialog::TButton* TAdvTaskDialog::FindButton(int Code) const
{
    for (const TButton& B : FButtons)
        if (B.Code == Code)
            return &B;
    return nullptr;
}

int TAdvTaskDialog::DefaultButtonCode() const
{
    // A DefaultButton that is not shown gives 0; it does not fall back to OK, Yes or Retry.
    if (DefaultButton != 0)
        return FindButton(DefaultButton) ? DefaultButton : 0;
    for (int Code : {int(tdrOK), int(tdrYes), int(tdrRetry)})
        if (FindButton(Code))
            return Code;
    return 0;
}

int TAdvTaskDialog::EscapeCode() const
{
    if (!(Options & doAllowDialogCancel))
        return 0;
    for (int Code : {int(tdrCancel), int(tdrNo), int(tdrOK)})
        if (FindButton(Code))
            return Code;
    // A dialog without any standard button still gives tdrCancel, though no button carries that
    // code; looking at the front entry is enough, as standard buttons come first. With just Yes
    // and Retry the result is 0 and Esc does nothing.
    return FButtons.empty() || FButtons.front().Custom ? int(tdrCancel) : 0;
}

// With OK, Cancel and two custom buttons, ID 2 is Cancel, IDs 3 to 100 are the first custom
// button, 101 is the second and 102 gives null. The pointer is valid until Prepare rebuilds the
// list.
TAdvTaskDialog::TButton* TAdvTaskDialog::ButtonAt(int ID)
{
    std::vector<TButton*> Common, Custom;
    for (TButton& B : FButtons)
        (B.Custom ? Custom : Common).push_back(&B);
    const size_t Position = size_t(std::max(ID, 1) - 1);
    if (Position < Common.size())
        return Common[Position];
    const size_t CustomPosition = size_t(std::max(ID - 99, 1) - 1);
    return CustomPosition < Custom.size() ? Custom[CustomPosition] : nullptr;
}

void TAdvTaskDialog::EnableButton(int ID, bool Enabled)
{
    if (TButton* B = ButtonAt(ID)) {
        B->Enabled = Enabled;
        Changed();
    }
}

void TAdvTaskDialog::ClickButton(int ID)
{
    if (TButton* B = ButtonAt(ID))
        PressButton(B->Code);
}

bool TAdvTaskDialog::PressButton(int Code)
{
    const TButton* B = FindButton(Code);
    // An answer already given is final, so a late click cannot replace the one a timer tick made.
    if (!B || !B->Enabled || FModalResult != 0)
        return false;
    SetModalResult(Code);
    return true;
}

void TAdvTaskDialog::PressEscape()
{
    const int Code = EscapeCode();
    if (Code == 0 || FModalResult != 0)
        return;
    // A missing button is let through, since EscapeCode may give tdrCancel where only custom
    // buttons exist. Only a button that is shown but disabled blocks Esc.
    if (const TButton* B = FindButton(Code); B && !B->Enabled)
        return;
    SetModalResult(Code);
}

// Asks neither for doAllowDialogCancel nor for a Cancel button, so the close box also answers
// where Esc does nothing.
void TAdvTaskDialog::CloseWindow()
{
    if (FModalResult == 0)
        SetModalResult(tdrCancel);
}

void TAdvTaskDialog::SetVerifyChecked(bool Checked)
{
    // Returning on an unchanged state keeps window and dialog from calling each other in a circle.
    if (VerificationText.isEmpty() || Checked == VerifyResult)
        return;
    // Stored before the callback, which thus reads the new state. Changed follows it, to show
    // whatever the callback altered.
    VerifyResult = Checked;
    if (OnDialogVerifyClick)
        OnDialogVerifyClick(*this);
    Changed();
}

void TAdvTaskDialog::TimerTick()
{
    if ((Options & doTimer) && FModalResult == 0 && OnDialogTimer) {
        OnDialogTimer(*this);
        // Shows what the handler changed, such as a count-down in Title or a button it enabled.
        Changed();
    }
}

QWidget* TAdvTaskDialog::DialogForm() const
{
    return FForm;
}

void TAdvTaskDialog::SetModalResult(int Code)
{
    // Stored before Changed, because Sync closes the window when it finds a result other than 0.
    FModalResult = Code;
    Changed();
}

void TAdvTaskDialog::Changed()
{
    if (FForm)
        FForm->Sync();
}

// Prepare must run before the form is built, whose constructor reads the buttons. FForm is set
// only after that, so Changed never reaches a half-built window.
int TAdvTaskDialog::Execute()
{
    Prepare();
    QWidget* Parent = ApplicationIsParent || !Owner ? nullptr : Owner->window();
    TTaskDialogForm Form(*this, Parent);
    FForm = &Form;
    Form.exec();
    FForm = nullptr;
    return FModalResult != 0 ? FModalResult : int(tdrCancel);
}

int TAdvTaskDialog::ExecuteHeadless(const std::function<int(TAdvTaskDialog& Dialog)>& User)
{
    Prepare();
    const int Code = User(*this);
    // An answer made by one of User's actions wins, and the returned code is ignored.
    if (FModalResult != 0)
        return FModalResult;
    // Goes the way of the close box, so it needs no Cancel button. Any other code needs an enabled
    // one: 6 without a Yes button throws.
    if (Code == tdrCancel) {
        CloseWindow();
        return FModalResult;
    }
    if (!PressButton(Code))
        throw EInvalidOperation(Format(QStringLiteral("Der Dialog zeigt keine aktive Schaltfläche mit dem Code %d"), Code));
    return FModalResult;
}

} // namespace kl
