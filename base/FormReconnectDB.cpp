/*
 * Blocks the caller that met a database network error in a modal window until the connection works
 * again or the user gives up. ShowReconnectDB builds the window and runs it. Showing it starts a
 * timer whose tick presses the connect button, so automatic and manual attempts share one path,
 * btnConnectClick. An attempt pings the server if its address is known, reopens the connection and
 * runs a test query. Success closes the dialog with mrOk, which becomes the return value, while
 * failure restarts the timer. FWindow keeps a second window from opening while the first one's
 * event loop runs.
 */
#include "base/FormReconnectDB.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "base/dzSettings.h"
#include "base/dzWindowFuncs.h"
#include "base/dzping.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace kl {

QString ReconnectIniFile;

namespace {

// Set and cleared only by ShowReconnectDB, which owns the window. Non-null means a reconnect
// window exists, even if it is not visible yet.
TfrmReconnectDB* FWindow = nullptr;

// The German text is itself the lookup key in the context "FormReconnectDB", so rewording a
// literal here detaches it from its existing translation.
QString Res(const char* Text)
{
    return QCoreApplication::translate("FormReconnectDB", Text);
}

QString TimeText()
{
    return TimeToStr(Now());
}

} // namespace

std::function<void(TfrmReconnectDB& Form)> ReconnectDBShowModal;
std::function<void(int Ms)> ReconnectDBWait;

namespace {

// Pauses without blocking the interface: a local event loop runs until the single-shot timer quits
// it, so other events are handled meanwhile. The replacement hook receives Ms unfiltered, also
// when it is zero or negative, whereas the built-in wait returns at once then.
void Wait(int Ms)
{
    if (ReconnectDBWait) {
        ReconnectDBWait(Ms);
        return;
    }
    if (Ms <= 0)
        return;
    QEventLoop Loop;
    QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
    Loop.exec();
}

} // namespace

// The key is matched without regard to case, and an unknown key keeps the default 0. The default
// only stands in for a missing file name or key: a stored text that is no number becomes 0 through
// toInt.
int ReadDBConnectionCheck(const QString& Key)
{
    static const struct { const char* Key; int Default; } Defaults[] = {
        {"InitialDelay", 100},     {"ReconnectDelay", 5000},    {"PingTimeout", 1000},
        {"ReconnectPingCount", 2}, {"ReconnectPingDelay", 2000},
    };
    int Default = 0;
    for (const auto& D : Defaults)
        if (Key.compare(QLatin1String(D.Key), Qt::CaseInsensitive) == 0)
            Default = D.Default;
    if (ReconnectIniFile.isEmpty())
        return Default;
    return ReadIniValue(ReconnectIniFile, QStringLiteral("DBConnectionCheck"), Key, QVariant(Default)).toInt();
}

TfrmReconnectDB* ReconnectWindow()
{
    return FWindow;
}

TfrmReconnectDB::TfrmReconnectDB(QWidget* Owner)
    : QDialog(Owner)
{
    setObjectName(QStringLiteral("frmReconnectDB"));
    setWindowTitle(QStringLiteral("Kelvo"));
    setModal(true);

    imgConnection = new QLabel(this);
    imgConnection->setObjectName(QStringLiteral("imgConnection"));
    imgConnection->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    imgConnection->setAlignment(Qt::AlignTop);

    // The decoration strip beside the picture.
    dzLabel = new QLabel(this);
    dzLabel->setObjectName(QStringLiteral("dzLabel"));
    dzLabel->setMinimumWidth(8);

    paHeader = new QWidget(this);
    paHeader->setObjectName(QStringLiteral("paHeader"));
    lbTitel = new QLabel(Res("Datenbankverbindung unterbrochen"), paHeader);
    lbTitel->setObjectName(QStringLiteral("lbTitel"));
    QFont TitleFont = lbTitel->font();
    TitleFont.setBold(true);
    TitleFont.setPointSizeF(TitleFont.pointSizeF() * 1.25);
    lbTitel->setFont(TitleFont);
    lbComment = new QLabel(Res("Die Verbindung zur Datenbank wurde getrennt. Bitte stellen Sie die physikalische "
                               "Verbindung zum Server wieder her und drücken den Verbinden-Knopf."),
                           paHeader);
    lbComment->setObjectName(QStringLiteral("lbComment"));
    lbComment->setWordWrap(true);
    auto* HeaderLayout = new QVBoxLayout(paHeader);
    HeaderLayout->setContentsMargins(0, 0, 0, 0);
    HeaderLayout->addWidget(lbTitel);
    HeaderLayout->addWidget(lbComment);

    gbStatus = new QGroupBox(Res("Statusmeldung"), this);
    gbStatus->setObjectName(QStringLiteral("gbStatus"));
    memStatus = new QPlainTextEdit(gbStatus);
    memStatus->setObjectName(QStringLiteral("memStatus"));
    memStatus->setReadOnly(true);
    auto* StatusLayout = new QVBoxLayout(gbStatus);
    StatusLayout->addWidget(memStatus);

    auto MakeButton = [this](const char* Name, const char* Caption, const char* Hint) {
        auto* B = new QPushButton(Res(Caption), this);
        B->setObjectName(QLatin1String(Name));
        B->setToolTip(Res(Hint));
        // With no auto-default button, Enter in the dialog does not trigger a connection attempt
        // or end the program by accident.
        B->setAutoDefault(false);
        return B;
    };
    btnConnect = MakeButton("btnConnect", "&Verbinden", "Verbindung zum Datenbankserver herstellen");
    btnMinimize = MakeButton("btnMinimize", "&Minimieren", "Fenster minimieren");
    btnTerminate = MakeButton("btnTerminate", "Beenden", "Programm beenden");
    connect(btnConnect, &QPushButton::clicked, this, [this] { btnConnectClick(); });
    connect(btnMinimize, &QPushButton::clicked, this, [this] { btnMinimizeClick(); });
    connect(btnTerminate, &QPushButton::clicked, this, [this] { btnTerminateClick(); });

    TimerButtonClick = new QTimer(this);
    TimerButtonClick->setObjectName(QStringLiteral("TimerButtonClick"));
    // The timer repeats, so the handlers stop it themselves before they start an attempt.
    TimerButtonClick->setSingleShot(false);
    connect(TimerButtonClick, &QTimer::timeout, this, [this] { TimerButtonClickTimer(); });

    auto* Top = new QHBoxLayout;
    Top->addWidget(imgConnection);
    Top->addWidget(dzLabel);
    Top->addWidget(paHeader, 1);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    Buttons->addWidget(btnConnect);
    Buttons->addWidget(btnMinimize);
    Buttons->addWidget(btnTerminate);
    auto* Main = new QVBoxLayout(this);
    Main->addLayout(Top);
    Main->addWidget(gbStatus, 1);
    Main->addLayout(Buttons);
    resize(480, 340);
}

TfrmReconnectDB::~TfrmReconnectDB() = default;

void TfrmReconnectDB::AddStatus(const QString& Line)
{
    memStatus->appendPlainText(Line);
}

void TfrmReconnectDB::SetStatus(const QString& Text)
{
    memStatus->setPlainText(Text);
}

void TfrmReconnectDB::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // A window restored from the task bar is not shown anew.
    if (!Event->spontaneous())
        FormShow();
}

void TfrmReconnectDB::keyPressEvent(QKeyEvent* Event)
{
    // The window has no cancel button: Escape does not close it.
    if (Event->key() == Qt::Key_Escape) {
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

namespace {

// A timer with no interval does not run, as with the original timers
// (a Qt timer of 0 ms would fire on every pass of the event loop).
void StartTimer(QTimer* Timer)
{
    if (Timer->interval() > 0)
        Timer->start();
}

// Whole seconds by integer division: an interval of 5000 is announced as 5, one of 100 as 0.
QString RetryText(const QTimer* Timer)
{
    return TimeText() + ": " + Format(Res("Teste Verbindung erneut in %d Sekunden ..."), Timer->interval() / 1000);
}

} // namespace

// Appends to the memo, so the error message ShowReconnectDB put there stays readable above the
// countdown line.
void TfrmReconnectDB::FormShow()
{
    ForceAppForeground();
    TimerButtonClick->setInterval(ReadDBConnectionCheck(areconnect ? QStringLiteral("InitialDelay")
                                                                   : QStringLiteral("ReconnectDelay")));
    StartTimer(TimerButtonClick);
    AddStatus(QStringLiteral(" "));
    AddStatus(RetryText(TimerButtonClick));
}

// Switching to ReconnectDelay here limits the short InitialDelay to the first automatic attempt:
// with the defaults, the first comes after 100 ms and later ones 5000 ms after each failure.
// click() does nothing while the button is disabled.
void TfrmReconnectDB::TimerButtonClickTimer()
{
    TimerButtonClick->stop();
    TimerButtonClick->setInterval(ReadDBConnectionCheck(QStringLiteral("ReconnectDelay")));
    btnConnect->click();
}

void TfrmReconnectDB::btnConnectClick()
{
    // A manual click can come while the countdown is running. The attempt handles events several
    // times, and a tick in between would interfere with it.
    TimerButtonClick->stop();
    TADODataSet Test;
    Test.SetConnection(aADOConnection);
    Test.SetCommandText(QStringLiteral("select * from system"));

    BeginWait();
    const auto EnableButtons = [this](bool Enabled) {
        btnConnect->setEnabled(Enabled);
        btnMinimize->setEnabled(Enabled);
        btnTerminate->setEnabled(Enabled);
    };
    EnableButtons(false);
    // Whatever the attempt gives: buttons back, busy cursor off.
    struct TRestore {
        std::function<void()> Done;
        ~TRestore() { Done(); }
    } Restore{[&] {
        // Restore is declared after Test and so destroyed before it, which keeps Test alive for
        // this call. It runs as the function returns, after the dialog was ended or the timer
        // restarted.
        Test.Close();
        EnableButtons(true);
        EndWait();
    }};

    SetStatus(TimeText() + ": " + Res("Verbindung wird hergestellt. Bitte warten ..."));
    if (!aServerIP.isEmpty()) {
        AddStatus(QStringLiteral(" "));
        AddStatus(TimeText() + ": " + Res("Prüfe Serververfügbarkeit unter:") + " " + aServerIP);
    }
    // Shows the new status text and the greyed buttons before the ping and the connection attempt
    // occupy this thread.
    QCoreApplication::processEvents();
    repaint();

    // Stays true without a server address: the ping is then skipped and the connection is tried
    // directly.
    bool Reachable = true;
    if (!aServerIP.isEmpty()
        && !PingHost(aServerIP, ReadDBConnectionCheck(QStringLiteral("ReconnectPingCount")),
                     ReadDBConnectionCheck(QStringLiteral("PingTimeout")))) {
        Reachable = false;
        Wait(1000);
        SetStatus(TimeText() + ": " + Res("Server nicht erreichbar: ") + aServerIP);
    }

    if (Reachable) {
        try {
            AddStatus(Res("Versuche Datenbankverbindung herzustellen ..."));
            if (!aADOConnection)
                throw EDatabaseError(Res("Keine Datenbankverbindung"));
            // Closing first discards the broken session. The query must succeed as well, so a
            // connection that opens but cannot answer counts as a failure.
            aADOConnection->Close();
            aADOConnection->Open();
            Test.Open();
            SetStatus(TimeText() + ": " + Res("Die Verbindung zur Datenbank wurde wieder hergestellt"));
            // Leaves the success message visible before the window closes. ConnectionLost stays
            // set during this wait and is cleared just before the dialog ends.
            Wait(ReadDBConnectionCheck(QStringLiteral("ReconnectPingDelay")));
            ConnectionLost = false;
            done(mrOk);
        } catch (const std::exception& E) {
            SetStatus(TimeText() + ": " + ExceptionText(E));
        }
    }

    // Only the success branch has set mrOk, so both an unreachable server and a caught exception
    // arrive here and schedule the next attempt.
    if (result() != mrOk) {
        AddStatus(QStringLiteral(" "));
        AddStatus(RetryText(TimerButtonClick));
        StartTimer(TimerButtonClick);
    }
}

void TfrmReconnectDB::btnMinimizeClick()
{
    // Takes in this dialog and the program's other visible windows, so the whole program leaves
    // the screen.
    for (QWidget* W : QApplication::topLevelWidgets())
        if (W->isVisible())
            W->showMinimized();
}

void TfrmReconnectDB::btnTerminateClick()
{
    QCoreApplication::quit();
    // Ends the modal dialog too, so ShowReconnectDB returns false to the waiting caller.
    done(mrCancel);
}

namespace FormReconnectDB {

bool ShowReconnectDB(const QString& Msg, const QString& Title, const QString& Comment, bool Reconnect,
                     QObject* Owner, const QString& ServerIP, TADOConnection* Connection)
{
    ForceAppForeground();
    QCoreApplication::processEvents();
    // Tested after processEvents, because an event handled there may itself have opened a
    // reconnect window.
    if (FWindow)
        return false;

    // The owner may delete the window while the modal loop runs. The QPointer then turns null,
    // which makes the later delete harmless and the result false.
    QPointer<TfrmReconnectDB> Form = new TfrmReconnectDB(qobject_cast<QWidget*>(Owner));
    FWindow = Form;
    // Whatever happens, the window goes and the unit forgets it.
    struct TRelease {
        QPointer<TfrmReconnectDB>& F;
        ~TRelease()
        {
            FWindow = nullptr;
            delete F.data();
        }
    } Release{Form};

    // These fields must be set before the window is shown, since FormShow reads areconnect to
    // choose the first delay.
    Form->areconnect = Reconnect;
    Form->aServerIP = ServerIP;
    Form->aADOConnection = Connection ? Connection : MainConnection;
    if (!Title.isEmpty())
        Form->lbTitel->setText(Title);
    if (!Comment.isEmpty())
        Form->lbComment->setText(Comment);
    Form->SetStatus(TimeText() + ": " + Msg);

    if (ReconnectDBShowModal)
        ReconnectDBShowModal(*Form);
    else
        Form->exec();
    // The result is read before Release deletes the window.
    return Form && Form->result() == mrOk;
}

} // namespace FormReconnectDB

// The hook's parameters come in a different order from ShowReconnectDB's, so the lambda rearranges
// them.
void InstallReconnectDB()
{
    ShowReconnectDBHook = [](const QString& Msg, const QString& Title, const QString& Comment,
                             TADOConnection* Connection, const QString& ServerAddress, QObject* Owner,
                             bool Reconnect) {
        return FormReconnectDB::ShowReconnectDB(Msg, Title, Comment, Reconnect, Owner, ServerAddress,
                                                Connection);
    };
}

} // namespace kl
