#include "controls/FormKLBaseDialog.h"

#include "base/dzDialogHook.h"
#include "base/dzSystemInfo.h"
#include "base/dzWindowFuncs.h"
#include "base/hhfuncs.h"
#include "controls/dzDialogPanel.h"
#include "controls/dzWizardHeader.h"
#include "core/KLFuncsSession.h"
#include "rtl/Classes.h"

#include <QApplication>
#include <QFrame>
#include <QWindow>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace kl {

namespace {

const char HintProperty[] = "Hint";

QPushButton* NewButton(QWidget* Parent, const char* Name, const QString& Caption, QStyle::StandardPixmap Icon)
{
    auto* B = new QPushButton(Caption, Parent);
    B->setObjectName(QLatin1String(Name));
    B->setFixedSize(75, 25);
    B->setAutoDefault(false);
    B->setDefault(false);
    B->setIcon(Parent->style()->standardIcon(Icon));
    return B;
}

QRect WorkArea()
{
    const QScreen* S = QGuiApplication::primaryScreen();
    return S ? S->availableGeometry() : QRect();
}

bool InsideAnyWorkArea(const QRect& R)
{
    for (const QScreen* S : QGuiApplication::screens())
        if (S->availableGeometry().contains(R))
            return true;
    return false;
}

} // namespace

TfrmKLBaseDialog::TfrmKLBaseDialog(QWidget* Owner) : TfrmKLBase(Owner)
{
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    resize(450, 312);
    setMinimumSize(400, 300);

    auto* FormLayout = new QHBoxLayout(this);
    FormLayout->setContentsMargins(2, 2, 2, 2);  // BorderWidth
    FormLayout->setSpacing(0);

    dzdp = new TdzDialogPanel(this);
    dzdp->setObjectName(QStringLiteral("dzdp"));
    dzdp->setFixedWidth(55);
    dzdp->SetGradient(gtTheme);
    dzdp->SetGradientFactor(0.8);
    dzdp->SetColor(15114623);
    FormLayout->addWidget(dzdp);

    paMain = new QWidget(this);
    paMain->setObjectName(QStringLiteral("paMain"));
    FormLayout->addWidget(paMain, 1);
    FMainLayout = new QVBoxLayout(paMain);
    FMainLayout->setContentsMargins(0, 0, 0, 0);
    FMainLayout->setSpacing(0);

    dialogheader = new TdzWizardheader(paMain);
    dialogheader->setObjectName(QStringLiteral("dialogheader"));
    dialogheader->setFixedHeight(63);
    dialogheader->SetTyp(itInfo);
    dialogheader->SetGlyphShow(false);
    dialogheader->SetTitel(QStringLiteral("dummy"));
    TStringList Text;
    Text.Add(QStringLiteral("dummy"));
    dialogheader->SetText(Text);
    FMainLayout->addWidget(dialogheader);
    FMainLayout->addStretch(1);

    Bevel = new QFrame(paMain);
    Bevel->setObjectName(QStringLiteral("Bevel"));
    Bevel->setFrameShape(QFrame::HLine);
    Bevel->setFrameShadow(QFrame::Sunken);
    Bevel->setFixedHeight(2);
    FMainLayout->addWidget(Bevel);
    FMainLayout->addSpacing(5);

    paButtons = new QWidget(paMain);
    paButtons->setObjectName(QStringLiteral("paButtons"));
    paButtons->setFixedHeight(25);
    auto* ButtonLayout = new QHBoxLayout(paButtons);
    ButtonLayout->setContentsMargins(0, 0, 0, 0);
    ButtonLayout->setSpacing(0);
    ButtonLayout->addStretch(1);
    btnOk = NewButton(paButtons, "btnOk", QStringLiteral("&Ok"), QStyle::SP_DialogOkButton);
    btnCancel = NewButton(paButtons, "btnCancel", QStringLiteral("Abbruch"), QStyle::SP_DialogCancelButton);
    btnHelp = NewButton(paButtons, "btnHelp", QStringLiteral("Hilfe"), QStyle::SP_DialogHelpButton);
    ButtonLayout->addWidget(btnOk);
    ButtonLayout->addWidget(btnCancel);
    ButtonLayout->addWidget(btnHelp);
    FMainLayout->addWidget(paButtons);
    setTabOrder(btnOk, btnCancel);
    setTabOrder(btnCancel, btnHelp);

    SetButtonModalResult(btnOk, mrOk);
    SetButtonModalResult(btnCancel, mrCancel);
    QObject::connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });

    dzdp->Loaded();
    // The form sees every key before the focused control.
    qApp->installEventFilter(this);
}

TfrmKLBaseDialog::~TfrmKLBaseDialog()
{
    qApp->removeEventFilter(this);
    if (Created())
        FormDestroy();
}

QString TfrmKLBaseDialog::Section() const
{
    return objectName() + GetComputer();
}

QString TfrmKLBaseDialog::HelpTopic() const
{
    return btnHelp->property(HintProperty).toString();
}

void TfrmKLBaseDialog::SetHelpTopic(const QString& Topic)
{
    btnHelp->setProperty(HintProperty, Topic);
}

void TfrmKLBaseDialog::InsertIntoMain(QWidget* Control, int Stretch)
{
    if (!Control)
        return;
    Control->setParent(paMain);
    // Behind the header and the controls inserted before; the stretch that
    // keeps the button row at the bottom goes once a control can take it.
    FMainLayout->insertWidget(1 + FInserted, Control, Stretch);
    ++FInserted;
    if (Stretch > 0) {
        const int StretchIndex = 1 + FInserted;
        if (QLayoutItem* Item = FMainLayout->itemAt(StretchIndex); Item && Item->spacerItem())
            delete FMainLayout->takeAt(StretchIndex);
    }
}

void TfrmKLBaseDialog::FormCreate()
{
    if (Created())
        return;
    TfrmKLBase::FormCreate();
    btnHelp->setVisible(!HelpTopic().isEmpty() && HookHelpSystem() != nullptr);
}

void TfrmKLBaseDialog::FormShow()
{
    // A maximised or minimised dialog keeps its state.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
        return;
    const QRect Work = WorkArea();
    const QSize Frame = frameGeometry().size();
    const int DefaultLeft = Work.left() + (Work.width() - Frame.width()) / 2;
    const int DefaultTop = Work.top() + (Work.height() - Frame.height()) / 2;
    const int Left = UserParamStore ? ReadUserParam(Section(), QStringLiteral("Left"), DefaultLeft).toInt() : DefaultLeft;
    const int Top = UserParamStore ? ReadUserParam(Section(), QStringLiteral("top"), DefaultTop).toInt() : DefaultTop;
    // Before the first show the window manager's frame may not be known yet:
    // the client area would land where the frame belongs, and the dialog
    // open higher by its title bar each time. The frame of another window
    // stands in, and once shown the frame is put where it was left.
    move(QPoint(Left, Top) + ExpectedFrameOffset(this));
    KeepInsideWorkAreaWhenShown(this, QPoint(Left, Top));
    // A position stored on a monitor that is gone, or one that a dialog grown
    // since leaves partly off its monitor's work area, comes back onto it.
    if (!InsideAnyWorkArea(QRect(QPoint(Left, Top), Frame)))
        FitFormToWorkArea(this);
}

void TfrmKLBaseDialog::FormDestroy()
{
    TfrmKLBase::FormDestroy();
    WriteUserParam(Section(), QStringLiteral("Left"), x());
    WriteUserParam(Section(), QStringLiteral("Top"), y());
}


bool TfrmKLBaseDialog::FormKeyUp(int Key, Qt::KeyboardModifiers Shift)
{
    if (Key == Qt::Key_F1) {
        btnHelpClick();
        return false;
    }
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && Shift.testFlag(Qt::ControlModifier)) {
        if (!btnOk->isEnabled())
            return false;
        btnOk->click();
        return true;
    }
    if (Key == Qt::Key_Escape) {
        btnCancel->click();
        return true;
    }
    return false;
}

void TfrmKLBaseDialog::btnHelpClick()
{
    const QString Topic = HelpTopic();
    if (!Topic.isEmpty())
        if (THookHelpSystem* Help = HookHelpSystem())
            Help->HelpTopic(Topic);
}

void TfrmKLBaseDialog::FormResize()
{
    dialogheader->Resize();
}

bool TfrmKLBaseDialog::eventFilter(QObject* Watched, QEvent* Event)
{
    const QEvent::Type Type = Event->type();
    if ((Type != QEvent::KeyPress && Type != QEvent::KeyRelease) || !Watched->isWidgetType() || !isVisible())
        return false;
    auto* K = static_cast<QKeyEvent*>(Event);
    // Escape acts on its release only when its press came to this dialog
    // itself: a press that closed a drop-down, a calendar or a window in
    // front of it has done its work there.
    QWidget* W = static_cast<QWidget*>(Watched);
    if (Type == QEvent::KeyPress && K->key() == Qt::Key_Escape && !K->isAutoRepeat() && W->window() != this)
        FEscapePressedHere = false;
    // Once per key: at the widget the key is delivered to first.
    QWidget* Focus = QApplication::focusWidget();
    if (W != (Focus ? Focus : static_cast<QWidget*>(this)) || W->window() != this)
        return false;
    if (K->isAutoRepeat())
        return false;
    if (K->key() == Qt::Key_Escape) {
        if (Type == QEvent::KeyPress) {
            FEscapePressedHere = QApplication::activePopupWidget() == nullptr;
            return false;
        }
        if (!FEscapePressedHere)
            return false;
        FEscapePressedHere = false;
    }
    if (Type != QEvent::KeyRelease)
        return false;
    return FormKeyUp(K->key(), K->modifiers());
}

void TfrmKLBaseDialog::showEvent(QShowEvent* Event)
{
    TfrmKLBase::showEvent(Event);
    if (!Event->spontaneous())
        FormShow();
}

void TfrmKLBaseDialog::resizeEvent(QResizeEvent* Event)
{
    TfrmKLBase::resizeEvent(Event);
    FormResize();
}

} // namespace kl
