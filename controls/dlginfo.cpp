/*
 * Builds a dialog with four tab pages and fills them when it is shown. The constructor creates the
 * widgets and reads the contact settings, so a changed address needs a new dialog. Version, title,
 * history text, position and system report are set by FormShow, which showEvent runs on each show.
 * The report is also rebuilt when the user switches to its tab.
 */
#include "controls/dlginfo.h"

#include "base/dzFiles.h"
#include "base/dzLocalize.h"
#include "base/dzSettings.h"
#include "base/dzShell.h"
#include "base/dzSystemInfo.h"
#include "base/dzAppTitle.h"
#include "base/dzWindowFuncs.h"
#include "core/KLFuncsConfig.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QSysInfo>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kl {

namespace {

// A missing key reads as an empty string, and a value of blanks is trimmed to one. The constructor
// relies on this to hide the contact lines that have no address.
QString GeneralSetting(const char* Key)
{
    return ReadGlobalParam(QStringLiteral("General"), QLatin1String(Key), QString()).toString().trimmed();
}

// A label that opens Target when clicked.
class TLinkLabel : public QLabel {
public:
    TLinkLabel(const QString& Text, QWidget* Parent) : QLabel(Text, Parent)
    {
        setCursor(Qt::PointingHandCursor);
        QFont F = font();
        F.setUnderline(true);
        setFont(F);
    }
    QString Target;

protected:
    void mouseReleaseEvent(QMouseEvent* Event) override
    {
        QLabel::mouseReleaseEvent(Event);
        // Reacts to the release of the left button, after the base class has had the event. An
        // empty Target does nothing.
        if (Event->button() == Qt::LeftButton && !Target.isEmpty())
            ShellOpen(Target);
    }
};

QLabel* NewLabel(QWidget* Parent, const char* Name, const QString& Text)
{
    auto* L = new QLabel(Text, Parent);
    L->setObjectName(QLatin1String(Name));
    return L;
}

// The label is hidden when Target is empty, so callers can create links without checking the
// setting first.
TLinkLabel* NewLink(QWidget* Parent, const char* Name, const QString& Text, const QString& Target)
{
    auto* L = new TLinkLabel(Text, Parent);
    L->setObjectName(QLatin1String(Name));
    L->Target = Target;
    L->setVisible(!Target.isEmpty());
    return L;
}

QPlainTextEdit* NewMemo(QWidget* Parent, const char* Name, bool Wrap)
{
    auto* M = new QPlainTextEdit(Parent);
    M->setObjectName(QLatin1String(Name));
    M->setReadOnly(true);
    M->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    M->setLineWrapMode(Wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    return M;
}

// Reads a stored date, with the zero date as default for a missing key. A value that cannot be
// converted is treated like zero, and the empty result tells SystemInfoLines to leave the line
// out.
QString InfoDateText(const char* Key)
{
    const QVariant V = ReadRegistryValue(QStringLiteral("General"), QLatin1String(Key), VarFromDateTime(0));
    TDateTime D = 0;
    try {
        D = VarToDateTime(V);
    } catch (const std::exception&) {
        D = 0;
    }
    return D > 0 ? DateToStr(D) : QString();
}

} // namespace

TfrmInfoDlg::TfrmInfoDlg(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("frmInfoDlg"));
    setWindowTitle(QStringLiteral("Information"));
    auto* Layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    Layout->addWidget(PageControl, 1);

    const QString Url = GeneralSetting("SupportURL");
    const QString Mail = GeneralSetting("SupportEMail");
    // The prefix is added to a non-empty address only. Otherwise the target would never be empty
    // and NewLink would show a link without an address.
    const QString MailLink = Mail.isEmpty() ? QString() : QStringLiteral("mailto:") + Mail + QStringLiteral("?subject=Information");

    tsInfo = new QWidget(PageControl);
    tsInfo->setObjectName(QStringLiteral("tsInfo"));
    auto* InfoLayout = new QVBoxLayout(tsInfo);
    ProgramIcon = NewLabel(tsInfo, "ProgramIcon", QString());
    ProgramIcon->setAlignment(Qt::AlignCenter);
    ProgramIcon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    ProductName = NewLabel(tsInfo, "ProductName", QString());
    QFont Big = ProductName->font();
    Big.setBold(true);
    // Scales the inherited font instead of setting a fixed size: 10 points become 16.
    Big.setPointSizeF(Big.pointSizeF() * 1.6);
    ProductName->setFont(Big);
    ProductName->setAlignment(Qt::AlignCenter);
    lbVersion = NewLabel(tsInfo, "lbVersion", QString());
    lbVersion->setAlignment(Qt::AlignRight);
    imgbanner = NewLink(tsInfo, "imgbanner", Url, Url);
    imgbanner->setToolTip(Url);
    imgbanner->setAlignment(Qt::AlignCenter);
    InfoLayout->addWidget(ProgramIcon);
    InfoLayout->addWidget(ProductName);
    InfoLayout->addWidget(lbVersion);
    InfoLayout->addStretch(1);
    InfoLayout->addWidget(imgbanner);
    PageControl->addTab(tsInfo, QStringLiteral("Info"));

    tsContact = new QWidget(PageControl);
    tsContact->setObjectName(QStringLiteral("tsContact"));
    auto* ContactLayout = new QVBoxLayout(tsContact);
    auto* MailText = NewLabel(tsContact, "lbMailText", QStringLiteral("Fragen und Anmerkungen senden Sie bitte an"));
    // The sentence above a link is hidden under the same condition as the link itself, so neither
    // stands alone.
    MailText->setVisible(!Mail.isEmpty());
    lbEMail = NewLink(tsContact, "lbEMail", Mail, MailLink);
    lbEMail->setToolTip(MailLink);
    auto* WebText = NewLabel(tsContact, "lbWebText", QStringLiteral("Besuchen Sie auch unsere Webseite"));
    WebText->setVisible(!Url.isEmpty());
    lbWebsite = NewLink(tsContact, "lbWebsite", Url, Url);
    auto* UpdateText = NewLabel(tsContact, "lbUpdateText", QStringLiteral("Klicken Sie hier für die neuesten Updates"));
    UpdateText->setVisible(!Url.isEmpty());
    lbUrlInfo = NewLink(tsContact, "lbUrlInfo", Url, Url);
    for (QWidget* W : std::initializer_list<QWidget*>{MailText, lbEMail, WebText, lbWebsite, UpdateText, lbUrlInfo})
        ContactLayout->addWidget(W);
    ContactLayout->addStretch(1);
    PageControl->addTab(tsContact, QStringLiteral("Kontakt"));

    tsHistory = new QWidget(PageControl);
    tsHistory->setObjectName(QStringLiteral("tsHistory"));
    memHistory = NewMemo(tsHistory, "memHistory", true);
    (new QVBoxLayout(tsHistory))->addWidget(memHistory);
    PageControl->addTab(tsHistory, QStringLiteral("Historie"));

    tsSystem = new QWidget(PageControl);
    tsSystem->setObjectName(QStringLiteral("tsSystem"));
    memInfo = NewMemo(tsSystem, "memInfo", false);
    (new QVBoxLayout(tsSystem))->addWidget(memInfo);
    PageControl->addTab(tsSystem, QStringLiteral("Systeminfo"));

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    auto* Row = new QHBoxLayout;
    Row->addStretch(1);
    Row->addWidget(btnOK);
    Layout->addLayout(Row);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    // Connected after the pages exist: adding the first tab already emits currentChanged, and the
    // handler reads tsSystem and memInfo, which have no value before they are created above.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int) {
        if (PageControl->currentWidget() == tsSystem)
            tsSystemShow();
    });
    resize(520, 420);
    PageControl->setCurrentWidget(tsInfo);
}

// Replaces the 64 pixel icon by a 128 x 128 picture in the button colour, with the icon in its top
// left quarter. Painting has to end before the pixmap is handed to the label.
void TfrmInfoDlg::ShowProgramIcon()
{
    QPixmap Picture(128, 128);
    Picture.fill(palette().color(QPalette::Button));
    QPainter P(&Picture);
    P.drawPixmap(0, 0, QApplication::windowIcon().pixmap(64, 64));
    P.end();
    ProgramIcon->setPixmap(Picture);
}

// Index counts the fixed page list, not the visible tabs. When the history tab has been removed, 3
// still selects the system page although its tab index is then 2. A removed page has indexOf -1
// and is ignored, as is an index outside 0 to 3.
void TfrmInfoDlg::SetActivePage(int Index)
{
    QWidget* Pages[] = {tsInfo, tsContact, tsHistory, tsSystem};
    if (Index >= 0 && Index < 4 && PageControl->indexOf(Pages[Index]) >= 0)
        PageControl->setCurrentWidget(Pages[Index]);
}

void TfrmInfoDlg::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    FormShow();
}

// QRect::right() is left + width - 1, hence the + 1 in the edge tests. On a 1920 x 1080 screen at
// the origin, an owner at (1700, 900) of 400 x 300 and a 520 x 420 dialog give (1640, 840) first;
// the right and bottom tests then move it to (1400, 660). Those tests run last, so a dialog larger
// than the screen ends flush with the right and bottom edges.
QPoint TfrmInfoDlg::DialogPosition(const QRect& Screen, const QRect* Owner, const QSize& Size)
{
    const QRect Outer = Owner ? *Owner : Screen;
    int Left = Outer.left() + (Outer.width() - Size.width()) / 2;
    int Top = Outer.top() + (Outer.height() - Size.height()) / 2;
    if (Left < Screen.left())
        Left = Screen.left();
    if (Top < Screen.top())
        Top = Screen.top();
    if (Left + Size.width() > Screen.right() + 1)
        Left = Screen.right() + 1 - Size.width();
    if (Top + Size.height() > Screen.bottom() + 1)
        Top = Screen.bottom() + 1 - Size.height();
    return {Left, Top};
}

void TfrmInfoDlg::FormShow()
{
    lbVersion->setText(GetProgramVersionText(true));
    ProductName->setText(ApplicationTitle());
    const QString History = QCoreApplication::applicationDirPath() + QStringLiteral("/History.txt");
    QFile F(History);
    // The file is read again on each show. If it cannot be opened, the tab is taken out; the
    // indexOf test covers a later show, when it is already gone. removeTab does not delete the
    // page, so memHistory stays valid.
    if (F.open(QIODevice::ReadOnly)) {
        memHistory->setPlainText(QString::fromUtf8(F.readAll()));
    } else if (PageControl->indexOf(tsHistory) >= 0) {
        PageControl->removeTab(PageControl->indexOf(tsHistory));
    }
    // The owner's top-level window decides the screen, even while it is hidden, but the dialog is
    // centred over it only if it is visible. Without an owner the primary screen is used, and
    // without a screen an area of 1024 x 768.
    QWidget* Main = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* S = Main ? Main->screen() : QGuiApplication::primaryScreen();
    const QRect Screen = S ? S->geometry() : QRect(0, 0, 1024, 768);
    const QRect Owner = Main ? Main->frameGeometry() : QRect();
    move(DialogPosition(Screen, Main && Main->isVisible() ? &Owner : nullptr, frameGeometry().size()));
    // Fills the report right away, because currentChanged does not fire if the system page was
    // already selected before the dialog was shown.
    tsSystemShow();
}

// Collects the report without touching the dialog's widgets, so it can be called without an
// instance. Section titles stand at the margin and entries are indented by I.
QStringList TfrmInfoDlg::SystemInfoLines()
{
    const QString I = QStringLiteral("  ");
    QStringList L;
    L << QStringLiteral("PROGRAMM") << I + QStringLiteral("Programmname: ") + ApplicationTitle()
      << I + QStringLiteral("Programmversion: ") + GetFileVersionText(QCoreApplication::applicationFilePath(), true)
      << I + QStringLiteral("Programmpfad: ") + QCoreApplication::applicationFilePath();
    const QString Last = InfoDateText("LastUpdateCheck");
    const QString Next = InfoDateText("NextUpdateCheck");
    if (!Last.isEmpty())
        L << I + QStringLiteral("Letzter Updatecheck: ") + Last;
    // The next check is listed only if a date is stored and update checks are switched on.
    if (!Next.isEmpty() && ReadRegistryValue(QStringLiteral("General"), QStringLiteral("UpdateCheckActive"), false).toBool())
        L << I + QStringLiteral("Nächster Updatecheck: ") + Next;
    // The indent on its own serves as the blank line between the two sections.
    L << I << QStringLiteral("SYSTEMINFO") << I + QSysInfo::prettyProductName();
    // Takes the language part of the locale name: de_DE becomes DE before the lookup.
    const int SystemLCID = LanguageCodeToLCID(QLocale::system().name().left(2).toUpper());
    L << I + QStringLiteral("Betriebssystemsprache: ") + GetSystemLanguageName() + QStringLiteral(" (")
             + QString::number(SystemLCID) + u')';
    if (IsRemoteControlled())
        L << I + QStringLiteral("Windows-Fernsteuerung aktiv");
    if (IsRemoteSession())
        L << I + QStringLiteral("Terminalserversession aktiv");
    if (IsInVirtualPC())
        L << I + QStringLiteral("Läuft unter VirtualPC");
    QString User;
    // A failing user name lookup must not cost the whole report, so the line is then written with
    // an empty name.
    try {
        User = GetWindowsUserName();
    } catch (const std::exception&) {
        User.clear();
    }
    L << I + QStringLiteral("Benutzername: ") + User;
    static const char* const Rights[] = {"Benutzer (Eingeschränkt)", "Administrator (Eingeschränkt)",
                                         "Administrator (Uneingeschränkt)"};
    const int State = GetElevationState();
    // A state outside 0 to 2 falls back to entry 0, the restricted user, which also keeps the
    // index inside the array.
    L << I + QStringLiteral("Benutzerrechte: ") + QString::fromUtf8(Rights[State >= 0 && State <= 2 ? State : 0]);
    L << I + QStringLiteral("Schreibrechte in Programmverzeichnis: ")
             + (IsDirWriteProtected(QCoreApplication::applicationDirPath()) ? QStringLiteral("nicht vorhanden")
                                                                            : QStringLiteral("vorhanden"));
    return L;
}

// Builds the text anew each time, since values such as a remote session can change while the
// dialog is open. View and cursor go back to the start.
void TfrmInfoDlg::tsSystemShow()
{
    memInfo->clear();
    memInfo->setPlainText(SystemInfoLines().join(u'\n'));
    memInfo->verticalScrollBar()->setValue(0);
    memInfo->moveCursor(QTextCursor::Start);
}

} // namespace kl
