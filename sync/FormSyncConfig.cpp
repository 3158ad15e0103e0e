/*
 * Builds a dialog for choosing how synchronisation data is exchanged and for editing the
 * connection values of that way. The edits go straight into the shared object xts while the window
 * is open, so both connection tests work with what is on screen. To make that reversible, the
 * first showing copies the settings into FSaved before filling the fields, and done() either takes
 * over the final field contents or writes the copy back. Two flags guard the handlers: noevents
 * while the fields are being filled, FClosed once the outcome is decided. Without xts the window
 * still opens, but loads and stores nothing.
 */
#include "sync/FormSyncConfig.h"

#include "base/dzNetUtils.h"
#include "controls/FormDBConnection.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzWizardHeader.h"
#include "core/DATAMOD.h"

#include "ado/ADODB.h"
#include "rtl/Classes.h"
#include "rtl/Controls.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace kl {

namespace {

// Sets the object name and hands back the same pointer with its own type, so a widget can be
// created, named and assigned to its member in one expression.
template <class T>
T* Named(T* W, const char* Name)
{
    W->setObjectName(QLatin1String(Name));
    return W;
}

// Limits the input to 0 to 65535, the range of a 16-bit port number. QSpinBox clamps values set by
// code as well, so a stored 70000 would show as 65535.
QSpinBox* PortEdit(const char* Name)
{
    auto* S = Named(new QSpinBox, Name);
    S->setRange(0, 65535);
    return S;
}

// A field left: the handler runs when the field loses the focus.
class TLeaveFilter : public QObject {
public:
    // May be empty: eventFilter tests it before the call, since calling an empty std::function
    // throws.
    std::function<void()> OnLeave;
    TLeaveFilter(QObject* Parent, std::function<void()> F) : QObject(Parent), OnLeave(std::move(F)) {}
    bool eventFilter(QObject*, QEvent* E) override
    {
        if (E->type() == QEvent::FocusOut && OnLeave)
            OnLeave();
        // False passes the event on, so the widget still does its own focus-out work; true would
        // swallow it.
        return false;
    }
};

// The wizard's start for an empty field: a MariaDB server of the firm.
const QString sDefaultServerCS =
    QStringLiteral("Provider=MSDASQL.1;Persist Security Info=False;User ID=;OPTION=3;Server=localhost;Port=3306;Database=KL;");

} // namespace

QString NormalizedWebserverURL(const QString& Url)
{
    QString U = Url;
    // The slashes of the scheme stay: "http://" alone is no host.
    while (!U.isEmpty() && (U.endsWith(u' ') || U.endsWith(u'/')) && !U.trimmed().endsWith(QLatin1String("://")))
        U.chop(1);
    U = U.trimmed();
    // An address that names its scheme keeps it; plain HTTP only for one without.
    if (!U.isEmpty() && !U.contains(QLatin1String("://")))
        U = QStringLiteral("http://") + U;
    return U;
}

// Creates the widgets in code, one panel per kind of exchange, all in the same group box;
// UpdatePanels shows the panel of the checked radio button. Stored values are not loaded here but
// in FormShow, when the window first appears.
TfrmSyncConfig::TfrmSyncConfig(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("frmSyncConfig"));
    setWindowTitle(QStringLiteral("Synchronisations-Konfiguration"));
    SetHelpTopic(QStringLiteral("sync_run.htm"));
    dialogheader->SetTitel(QStringLiteral("Synchronisations-Konfiguration"));
    TStringList Lines;
    Lines.Add(QStringLiteral("Hier können Sie die Verbindungsparameter zur Serverdatenbank hinterlegen."));
    dialogheader->SetText(Lines);
    btnOk->setText(QStringLiteral("&Ok"));
    btnCancel->setText(QStringLiteral("Abbruch"));
    btnHelp->setText(QStringLiteral("Hilfe"));
    setMinimumSize(500, 500);
    resize(560, 550);

    gbExchange = Named(new QGroupBox(QStringLiteral("Austausch über")), "gbExchange");
    auto* Ex = new QVBoxLayout(gbExchange);
    auto* Radios = new QHBoxLayout;
    rbDirectory = Named(new QRadioButton(QStringLiteral("Zentrales Verzeichnis")), "rbDirectory");
    rbDatabase = Named(new QRadioButton(QStringLiteral("Datenbank")), "rbDatabase");
    rbWebserver = Named(new QRadioButton(QStringLiteral("Internet (Webserver)")), "rbWebserver");
    rbFTP = Named(new QRadioButton(QStringLiteral("Internet (FTP)")), "rbFTP");
    rbEmail = Named(new QRadioButton(QStringLiteral("Internet (E-Mail)")), "rbEmail");
    for (QRadioButton* R : {rbDirectory, rbDatabase, rbWebserver, rbFTP, rbEmail})
        Radios->addWidget(R);
    Radios->addStretch();
    rbDatabase->setChecked(true);
    // Hidden buttons can still be checked by code: FormShow does so for a stored FTP or e-mail
    // mode, and UpdatePanels then shows the matching panel.
    rbFTP->hide();
    rbEmail->hide();
    Ex->addLayout(Radios);

    // --- database
    paDatabase = Named(new QWidget, "paDatabase");
    auto* Db = new QVBoxLayout(paDatabase);
    Db->addWidget(new QLabel(QStringLiteral("Datenbankverbindung (SERVER)")));
    // Holds the full connection string, password included, and stays hidden. The user sees
    // memCSNoPassword, which carries the masked text. Everything that reads the string takes it
    // from memCS; a masked string read back from the visible field would no longer connect.
    memCS = Named(new QPlainTextEdit, "memCS");
    memCS->setReadOnly(true);
    memCS->hide();
    memCSNoPassword = Named(new QPlainTextEdit, "memCSNoPassword");
    memCSNoPassword->setReadOnly(true);
    Db->addWidget(memCS);
    Db->addWidget(memCSNoPassword);
    auto* DbButtons = new QHBoxLayout;
    btnCSWizard = Named(new QPushButton(QStringLiteral("Assistent")), "btnCSWizard");
    btnCSWizard->setToolTip(QStringLiteral("Der Assistent hilft Ihnen einen Connectionstring für Ihre Zieldatenbank aufzubauen"));
    btnCheckConnection = Named(new QPushButton(QStringLiteral("Verbindung testen")), "btnCheckConnection");
    btnCheckConnection->setToolTip(QStringLiteral("Datenbankverbindung zum Server testen"));
    DbButtons->addWidget(btnCSWizard);
    DbButtons->addWidget(btnCheckConnection);
    DbButtons->addStretch();
    Db->addLayout(DbButtons);
    Ex->addWidget(paDatabase);

    // --- web server
    paWebserver = Named(new QWidget, "paWebserver");
    auto* WebLayout = new QVBoxLayout(paWebserver);
    auto* Form = new QFormLayout;
    edWebServerURL = Named(new QLineEdit, "edWebServerURL");
    edWebserverPort = PortEdit("edWebserverPort");
    edWebServerUsername = Named(new QLineEdit, "edWebServerUsername");
    edWebServerPassword = Named(new QLineEdit, "edWebServerPassword");
    // Only the display is masked; text() still returns the plain password, which is what
    // WebFieldsChanged stores.
    edWebServerPassword->setEchoMode(QLineEdit::Password);
    Form->addRow(QStringLiteral("Server-URL"), edWebServerURL);
    Form->addRow(QStringLiteral("Port"), edWebserverPort);
    Form->addRow(QStringLiteral("Webserverlogin"), edWebServerUsername);
    Form->addRow(QStringLiteral("Passwort"), edWebServerPassword);
    WebLayout->addLayout(Form);
    chkbxWebserverUseLogin = Named(new QCheckBox(QStringLiteral("Webserverlogin verwenden")), "chkbxWebserverUseLogin");
    chkbxWebserverUseLogin->setToolTip(QStringLiteral("Login auf Webserver nur mit Benutzername und Passwort"));
    chkbxWebserverCompress = Named(new QCheckBox(QStringLiteral("Komprimierung verwenden")), "chkbxWebserverCompress");
    chkbxWebserverCompress->setToolTip(QStringLiteral("Datensätze komprimiert übertragen"));
    btnCheckConnectionWebserver = Named(new QPushButton(QStringLiteral("Verbindung testen")), "btnCheckConnectionWebserver");
    btnCheckConnectionWebserver->setToolTip(QStringLiteral("Verbindung zum Webserver testen"));
    WebLayout->addWidget(chkbxWebserverUseLogin);
    WebLayout->addWidget(chkbxWebserverCompress);
    WebLayout->addWidget(btnCheckConnectionWebserver, 0, Qt::AlignLeft);
    // Sits inside the web server panel, so the proxy settings appear and disappear with it.
    gbProxy = Named(new QGroupBox(QStringLiteral("&Proxy")), "gbProxy");
    auto* ProxyForm = new QFormLayout(gbProxy);
    edProxyServer = Named(new QLineEdit, "edProxyServer");
    edProxyPort = PortEdit("edProxyPort");
    edProxyUsername = Named(new QLineEdit, "edProxyUsername");
    edProxyPassword = Named(new QLineEdit, "edProxyPassword");
    edProxyPassword->setEchoMode(QLineEdit::Password);
    chkbxProxyActive = Named(new QCheckBox(QStringLiteral("Proxy verwenden")), "chkbxProxyActive");
    btnGetProxy = Named(new QPushButton(QStringLiteral("Standard")), "btnGetProxy");
    btnGetProxy->setToolTip(QStringLiteral("Einstellungen des Systemproxies auslesen"));
    ProxyForm->addRow(QStringLiteral("Proxyserver"), edProxyServer);
    ProxyForm->addRow(QStringLiteral("Port"), edProxyPort);
    ProxyForm->addRow(QStringLiteral("Username"), edProxyUsername);
    ProxyForm->addRow(QStringLiteral("Passwort"), edProxyPassword);
    ProxyForm->addRow(chkbxProxyActive, btnGetProxy);
    WebLayout->addWidget(gbProxy);
    Ex->addWidget(paWebserver);

    // --- the kinds without a run: shown only for a stored mode
    paDirectory = Named(new QWidget, "paDirectory");
    auto* DirLayout = new QHBoxLayout(paDirectory);
    edDirectory = Named(new QLineEdit, "edDirectory");
    btnDirectory = Named(new QPushButton(QStringLiteral("…")), "btnDirectory");
    DirLayout->addWidget(new QLabel(QStringLiteral("Austauschverzeichnis")));
    DirLayout->addWidget(edDirectory, 1);
    DirLayout->addWidget(btnDirectory);
    paFTP = Named(new QWidget, "paFTP");
    auto* FtpLayout = new QFormLayout(paFTP);
    edFTPPath = Named(new QLineEdit, "edFTPPath");
    FtpLayout->addRow(QStringLiteral("FTP-Verzeichnis"), edFTPPath);
    paEmail = Named(new QWidget, "paEmail");
    auto* MailLayout = new QFormLayout(paEmail);
    MailLayout->addRow(QStringLiteral("E-Mail-Adresse"), Named(new QLineEdit, "edEmail"));
    for (QWidget* P : {paDirectory, paFTP, paEmail})
        Ex->addWidget(P);
    InsertIntoMain(gbExchange, 1);

    // --- events
    for (QRadioButton* R : {rbDirectory, rbDatabase, rbWebserver, rbFTP, rbEmail})
        QObject::connect(R, &QRadioButton::toggled, this, [this] { UpdatePanels(); });
    // The test buttons are enabled only while there is a connection string or a server URL, so
    // changes to these texts have to refresh the panels.
    QObject::connect(memCS, &QPlainTextEdit::textChanged, this, [this] { UpdatePanels(); });
    QObject::connect(edWebServerURL, &QLineEdit::textChanged, this, [this] { UpdatePanels(); });
    QObject::connect(edFTPPath, &QLineEdit::textChanged, this, [this] { UpdatePanels(); });
    // Stored on leaving the field rather than on each keystroke, because the URL is rewritten on
    // the way: normalising a half-typed address would change the text under the user's cursor. The
    // filter is a child of its field and is deleted with it.
    for (QWidget* W : std::initializer_list<QWidget*>{edWebServerURL, edWebserverPort, edWebServerUsername, edWebServerPassword})
        W->installEventFilter(new TLeaveFilter(W, [this] { WebFieldsChanged(); }));
    // clicked comes only from the user, unlike toggled, so setChecked in code does not start a
    // store. The compression and proxy boxes have no handler of their own; their state is picked
    // up by the next WebFieldsChanged, at the latest on "Ok".
    QObject::connect(chkbxWebserverUseLogin, &QCheckBox::clicked, this, [this] { WebFieldsChanged(); });
    QObject::connect(btnDirectory, &QPushButton::clicked, this, [this] {
        const QString D = QFileDialog::getExistingDirectory(this, QStringLiteral("Austauschverzeichnis wählen"), edDirectory->text());
        // An empty result means the choice was cancelled; the directory already entered then
        // stays. The field reaches xts only in done().
        if (!D.isEmpty())
            edDirectory->setText(D);
        UpdatePanels();
    });
    QObject::connect(btnCSWizard, &QPushButton::clicked, this, [this] { btnCSWizardClick(); });
    QObject::connect(btnCheckConnection, &QPushButton::clicked, this, [this] { btnCheckConnectionClick(); });
    QObject::connect(btnCheckConnectionWebserver, &QPushButton::clicked, this, [this] { btnCheckConnectionWebserverClick(); });
    QObject::connect(btnGetProxy, &QPushButton::clicked, this, [this] { btnGetProxyClick(); });
    UpdatePanels();
}

TfrmSyncConfig::~TfrmSyncConfig() = default;

void TfrmSyncConfig::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    // Qt sends further show events, for instance when a minimised window is restored. Loading
    // again then would discard the user's input and replace the copy in FSaved with settings
    // already changed.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

// Takes the copy for "Abbruch" first, then fills the fields from xts.
void TfrmSyncConfig::FormShow()
{
    rbDirectory->hide();
    if (!xts)
        return;
    TKLSync& S = *xts;
    // The values are matched by position, so a new setting must be added at the same place here
    // and in FSaved, and also be restored in done().
    FSaved = {S.SyncMode, S.DirectoryFolder, S.DatabaseConnectionString, S.WebserverURL, S.WebserverUsername, S.WebserverPassword,
              S.WebserverPort, S.WebserverLoginActive, S.WebserverCompress, S.WebserverProxyServer, S.WebserverProxyUsername,
              S.WebserverProxyPassword, S.WebserverProxyPort, S.WebserverProxyActive};
    // Filling the fields raises their change signals, which end in UpdatePanels. With this flag
    // set it still refreshes the display but writes no mode back to xts from a half-filled window.
    noevents = true;
    // Indexed by the mode's numeric value, so the order must be that of the sm constants, starting
    // at 0 with the directory. A mode above smEmail would read past the end; the test below leaves
    // the current button checked instead.
    QRadioButton* const ByMode[] = {rbDirectory, rbDatabase, rbWebserver, rbFTP, rbEmail};
    if (S.SyncMode <= smEmail)
        ByMode[S.SyncMode]->setChecked(true);
    edDirectory->setText(S.DirectoryFolder);
    memCS->setPlainText(S.DatabaseConnectionString);
    memCSNoPassword->setPlainText(MaskConnectionPassword(S.DatabaseConnectionString));
    edWebServerURL->setText(S.WebserverURL);
    edWebserverPort->setValue(S.WebserverPort);
    edWebServerUsername->setText(S.WebserverUsername);
    edWebServerPassword->setText(S.WebserverPassword);
    chkbxWebserverUseLogin->setChecked(S.WebserverLoginActive);
    chkbxWebserverCompress->setChecked(S.WebserverCompress);
    edProxyServer->setText(S.WebserverProxyServer);
    edProxyPort->setValue(S.WebserverProxyPort);
    edProxyUsername->setText(S.WebserverProxyUsername);
    edProxyPassword->setText(S.WebserverProxyPassword);
    chkbxProxyActive->setChecked(S.WebserverProxyActive);
    noevents = false;
    UpdatePanels();
}

// Does two jobs: it matches panels and test buttons to the current input, always, and then stores
// the chosen mode in xts, unless the fields are being filled.
void TfrmSyncConfig::UpdatePanels()
{
    paDirectory->setVisible(rbDirectory->isChecked());
    paDatabase->setVisible(rbDatabase->isChecked());
    paWebserver->setVisible(rbWebserver->isChecked());
    paFTP->setVisible(rbFTP->isChecked());
    paEmail->setVisible(rbEmail->isChecked());
    btnCheckConnection->setEnabled(!memCS->toPlainText().isEmpty());
    btnCheckConnectionWebserver->setEnabled(!edWebServerURL->text().isEmpty());
    if (!xts || noevents)
        return;
    // FTP and e-mail have no branch: while one of them is checked, the mode in xts stays as it is,
    // and only done() stores it on "Ok".
    if (rbDatabase->isChecked())
        xts->SyncMode = smDatabase;
    else if (rbWebserver->isChecked())
        xts->SyncMode = smWebserver;
    else if (rbDirectory->isChecked())
        xts->SyncMode = smDirectory;
}

// Copies the web server and proxy fields to xts together, whichever of them caused the call.
// Besides the field filters, both the web connection test and the proxy button call it, and done()
// does for the final state.
void TfrmSyncConfig::WebFieldsChanged()
{
    // Once closed, the fields losing the focus change nothing.
    if (noevents || !xts || FClosed)
        return;
    const QString Url = NormalizedWebserverURL(edWebServerURL->text());
    // Shows the normalised address in the field, so that the display and the stored value agree;
    // an unchanged text is not set again, which would move the cursor.
    if (Url != edWebServerURL->text())
        edWebServerURL->setText(Url);
    TKLSync& S = *xts;
    S.WebserverURL = Url;
    S.WebserverPort = int(std::trunc(double(edWebserverPort->value())));
    S.WebserverUsername = edWebServerUsername->text();
    S.WebserverPassword = edWebServerPassword->text();
    S.WebserverLoginActive = chkbxWebserverUseLogin->isChecked();
    S.WebserverCompress = chkbxWebserverCompress->isChecked();
    S.WebserverProxyServer = edProxyServer->text();
    S.WebserverProxyUsername = edProxyUsername->text();
    S.WebserverProxyPassword = edProxyPassword->text();
    S.WebserverProxyPort = edProxyPort->value();
    S.WebserverProxyActive = chkbxProxyActive->isChecked();
}

// Makes the string in memCS the one the server connection uses. The field is hidden and read-only,
// so this does not run on leaving it: the wizard and the connection test call it.
void TfrmSyncConfig::memCSExit()
{
    if (!xts)
        return;
    xts->DatabaseConnectionString = memCS->toPlainText();
    // Close comes first, so that no connection opened with the previous string stays in use under
    // the new one.
    xts->adcServer->Close();
    xts->adcServer->SetConnectionString(xts->DatabaseConnectionString);
    UpdatePanels();
}

void TfrmSyncConfig::btnCSWizardClick()
{
    // The wizard starts from a complete template rather than from nothing; an existing string is
    // passed on as it is.
    if (memCS->toPlainText().isEmpty())
        memCS->setPlainText(sDefaultServerCS);
    QString CS = memCS->toPlainText();
    if (!SelectDatabaseConnection(this, CS, false, true, QStringLiteral("Serververbindung herstellen")))
        return;
    memCS->setPlainText(CS);
    // Both fields must be set together, or the user would see a different connection from the one
    // in use.
    memCSNoPassword->setPlainText(MaskConnectionPassword(CS));
    memCSExit();
}

void TfrmSyncConfig::btnCheckConnectionClick()
{
    if (!xts)
        return;
    // Hands the string over before the test, so that the connection shown in the dialog is the one
    // tested.
    memCSExit();
    if (xts->CheckServerConnectionDB(this, true))
        ShowInfoIcon(QStringLiteral("Die Serverdatenbankverbindung wurde erfolgreich hergestellt."), QStringLiteral("Synchronisation"), QString(),
                     QStringLiteral("icoOK"), this);
    UpdatePanels();
}

void TfrmSyncConfig::btnCheckConnectionWebserverClick()
{
    if (!xts)
        return;
    // Needed although leaving a field already stores it: changes to the compression box or the
    // proxy fields do not trigger a store themselves, and the test would otherwise run with their
    // old values.
    WebFieldsChanged();
    QString Info;
    if (xts->CheckServerConnectionWeb(this, true, Info))
        ShowInfoIcon(QStringLiteral("Die Serverdatenbankverbindung wurde erfolgreich hergestellt.")
                         + (Info.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + Info),
                     QStringLiteral("Synchronisation"), QString(), QStringLiteral("icoOK"), this);
    UpdatePanels();
}

// Fills in the system's proxy. When none is found, or its host name is empty, the proxy fields
// keep their contents and a message says so.
void TfrmSyncConfig::btnGetProxyClick()
{
    QString Host;
    quint16 Port = 0;
    if (GetIEProxy(0, Host, Port) && !Host.isEmpty()) {
        edProxyServer->setText(Host);
        edProxyPort->setValue(Port);
        chkbxProxyActive->setChecked(true);
        // Setting texts by code moves no focus, so the new values must be stored explicitly.
        WebFieldsChanged();
    } else {
        ShowInfoOwner(this, QStringLiteral("Keine Einstellungen für einen Standardproxy gefunden."), QStringLiteral("Standardproxy auslesen"), QString(), QString());
    }
}

// QDialog's accept and reject both end here, and closing the window goes through reject, so this
// one place settles every way out. Any result other than mrOk counts as "Abbruch".
void TfrmSyncConfig::done(int Result)
{
    if (!FClosed && xts) {
        // Set before anything else: processEvents below can deliver events that call done() again,
        // and the settings must not be stored or restored a second time.
        FClosed = true;
        TKLSync& S = *xts;
        if (Result == mrOk) {
            if (rbDirectory->isChecked())
                S.SyncMode = smDirectory;
            else if (rbDatabase->isChecked())
                S.SyncMode = smDatabase;
            else if (rbWebserver->isChecked())
                S.SyncMode = smWebserver;
            else if (rbFTP->isChecked())
                S.SyncMode = smFTP;
            else if (rbEmail->isChecked())
                S.SyncMode = smEmail;
            S.DirectoryFolder = edDirectory->text();
            S.DatabaseConnectionString = memCS->toPlainText();
            // WebFieldsChanged returns at once when FClosed is set, so the flag is lifted for this
            // one call. It takes in a field that still has the focus and has therefore not been
            // stored yet.
            FClosed = false;
            WebFieldsChanged();
            FClosed = true;
        } else {
            // "Abbruch": the account's settings as they were.
            S.SyncMode = FSaved.SyncMode;
            // Restoring is necessary because UpdatePanels, WebFieldsChanged and memCSExit have
            // been writing to xts while the window was open.
            S.DirectoryFolder = FSaved.DirectoryFolder;
            S.DatabaseConnectionString = FSaved.DatabaseConnectionString;
            S.WebserverURL = FSaved.WebserverURL;
            S.WebserverUsername = FSaved.WebserverUsername;
            S.WebserverPassword = FSaved.WebserverPassword;
            S.WebserverPort = FSaved.WebserverPort;
            S.WebserverLoginActive = FSaved.WebserverLoginActive;
            S.WebserverCompress = FSaved.WebserverCompress;
            S.WebserverProxyServer = FSaved.WebserverProxyServer;
            S.WebserverProxyUsername = FSaved.WebserverProxyUsername;
            S.WebserverProxyPassword = FSaved.WebserverProxyPassword;
            S.WebserverProxyPort = FSaved.WebserverProxyPort;
            S.WebserverProxyActive = FSaved.WebserverProxyActive;
            // The wizard or a test may have given the server connection another string, so the
            // connection is reset along with the settings.
            S.adcServer->Close();
            S.adcServer->SetConnectionString(S.DatabaseConnectionString);
        }
        // Lets waiting events run while FClosed is set, so a late focus change cannot overwrite
        // what has just been stored or restored.
        QCoreApplication::processEvents();
    }
    TfrmKLBaseDialog::done(Result);
}

} // namespace kl
