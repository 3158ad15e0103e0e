/*
 * Holds the administrator login of the running program and offers the helpers that the
 * administration windows share. RequireAdminLogin fills the one file-wide Login record after the
 * login dialog and a check in the users table; the log entries and the XML import hooks then read
 * it through AdminLoggedIn and AdminUserNr. A login counts only for the connection it was made on.
 * WriteIniKeys changes a configuration file by preparing a copy beside it and renaming that over
 * the original. The ODBC, folder and widget helpers do not depend on the login.
 */
#include "admin/KLFuncsAdmin.h"

#include "core/DATAMOD.h"
#include "core/KLUserSecrets.h"

#include "base/dzXML.h"

#include "base/dzDb.h"
#include "base/dzFiles.h"
#include "base/dzShell.h"
#include "core/KLFuncsConfig.h"
#include "base/dzDialogHook.h"
#include "controls/FormDBConnection.h"
#include "controls/dzDialogsExt.h"
#include "core/FormLogin.h"
#include "core/KLLogbook.h"
#include "rtl/SysUtils.h"
#include "win/IniFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <cstdio>

namespace kl {

const char* const sAdminRightsNeeded = "Sie benötigen Administrationsrechte um diese Aktion durchführen zu können.";

namespace {

struct TAdminLogin {
    QString UserNr;
    QString ConnectionString;   // the connection the login belongs to
};
// An empty UserNr means that nobody is logged in. Both members are set together and cleared
// together.
TAdminLogin Login;

QString MainConnectionString()
{
    // Empty without a main connection, so callers can compare it without a check of their own.
    return MainConnection ? MainConnection->ConnectionString() : QString();
}

void ShowRefusal()
{
    ShowTaskMessageIcon(QString::fromUtf8(sAdminRightsNeeded), QStringLiteral("Rechtesystem"),
                        QStringLiteral("icoShield"), cbOK);
}

void LogEntry(const QString& Text, TKLLogEntrytype Type)
{
    // Logging is optional: without a logbook the entry is dropped, and an existing one is
    // initialised on first use.
    if (!Logbook)
        return;
    if (!Logbook->Initialized())
        Logbook->Initialize();
    Logbook->AddEntry(Text, Type);
}

// The live, active administrator with this key.
bool IsActiveAdministrator(const QString& UserNr)
{
    return OpenSqlCheckCount(QStringLiteral("select count(*) as anzahl from users where user_nr = ? and storniert is null "
                                            "and active <> 0 and admin <> 0"),
                             false, nullptr, {UserNr});
}

} // namespace

bool AdminLoginNeeded()
{
    // Opens the main connection if it is still closed, so calling this can have that side effect.
    // The answer is true only when a table users is found, in any letter case; without it there is
    // no one to log in as.
    if (!MainConnection || MainConnection->ConnectionString().isEmpty())
        return false;
    try {
        if (!MainConnection->Connected())
            MainConnection->Open();
        for (const QString& T : MainConnection->GetTableNames())
            if (T.compare(QLatin1String("users"), Qt::CaseInsensitive) == 0)
                return true;
    } catch (const std::exception&) {
        // Nothing can be read from a database that does not open.
    }
    return false;
}

bool AdminLoggedIn()
{
    // Comparing the connection strings makes a login lapse by itself when the program moves to
    // another database, even if nobody calls ResetAdminLogin.
    return !Login.UserNr.isEmpty() && Login.ConnectionString == MainConnectionString();
}

QString AdminUserNr()
{
    return AdminLoggedIn() ? Login.UserNr : QString();
}

void LogAdminAction(const QString& Text)
{
    // Without a login the key is empty, no shortcut is found and the entry starts with "KLAdmin
    // (-): ". Name and text go into one arg call, so a "%1" inside Text is not replaced.
    const QString Name = OpenSQLFieldValue(QStringLiteral("select shortcut from users where user_nr = ?"),
                                           QStringLiteral("shortcut"), QString(), false, nullptr, {AdminUserNr()})
                             .toString();
    LogEntry(QStringLiteral("KLAdmin (%1): %2").arg(Name.isEmpty() ? QStringLiteral("-") : Name, Text), etSystem);
}

void ResetAdminLogin()
{
    Login = TAdminLogin();
}

void InstallAdminXMLImportRights()
{
    // The hooks ask at the time of each import, so they can be installed before anyone has logged
    // in.
    XMLImportRightHook = [] { return AdminLoggedIn(); };
    XMLImportAdminHook = [] { return AdminLoggedIn(); };
}

bool RequireAdminLogin(QWidget*)
{
    // Shows no dialog when the login is still good for this connection or when the database has no
    // users to check against.
    if (AdminLoggedIn() || !AdminLoginNeeded())
        return true;
    // Drops a login left over from another connection first, so every failure below ends with
    // nobody logged in.
    ResetAdminLogin();
    QString UserName;
    QString UserNr;
    bool Cancelled = false;
    bool Valid = false;
    try {
        // A successful dialog without a user key counts as a failed login.
        Valid = ShowLogin(UserName, UserNr, Cancelled, false) && !UserNr.isEmpty();
    } catch (const std::exception& E) {
        ShowError(ExceptionText(E), QStringLiteral("Anmeldung"));
        return false;
    }
    if (!Valid) {
        // Someone who cancelled knows why nothing happens; only a real failure gets the message.
        if (!Cancelled)
            ShowRefusal();
        return false;
    }
    // The dialog proves only who the user is. Whether that user is an administrator is asked
    // separately, and a refusal is logged with the name.
    if (!IsActiveAdministrator(UserNr)) {
        LogEntry(QStringLiteral("KLAdmin: Anmeldung von \"%1\" ohne Administrationsrechte abgewiesen").arg(UserName),
                 etSystem);
        ShowRefusal();
        return false;
    }
    // Reached only after all checks. The connection string is read now, after the dialog, so the
    // login is tied to the connection in use at this moment.
    Login.UserNr = UserNr;
    Login.ConnectionString = MainConnectionString();
    LogEntry(QStringLiteral("KLAdmin: Administrator \"%1\" angemeldet").arg(UserName), etSystem);
    return true;
}

// ------------------------------------------------------------ passwords

bool AskPasswordMasked(QWidget* Owner, const QString& Caption, const QString& Prompt, QString& Password)
{
    // The form lives on the stack and owns its widgets, which go with it on every return. Password
    // is written only after OK, and an empty entry is accepted here; the caller has to judge it.
    QDialog Form(Owner);
    Form.setObjectName(QStringLiteral("frmPassword"));
    Form.setWindowTitle(Caption);
    auto* Layout = new QVBoxLayout(&Form);
    Layout->addWidget(new QLabel(Prompt, &Form));
    auto* Edit = new QLineEdit(&Form);
    Edit->setObjectName(QStringLiteral("edPassword"));
    Edit->setEchoMode(QLineEdit::Password);
    Layout->addWidget(Edit);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &Form);
    Buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    Buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    QObject::connect(Buttons, &QDialogButtonBox::accepted, &Form, &QDialog::accept);
    QObject::connect(Buttons, &QDialogButtonBox::rejected, &Form, &QDialog::reject);
    Layout->addWidget(Buttons);
    Form.resize(360, Form.sizeHint().height());
    if (ShowModalForm(Form) != mrOk)
        return false;
    Password = Edit->text();
    return true;
}

bool AskNewLoginPassword(QWidget* Owner, const QString& LoginName, QString& Password)
{
    const QString Caption = QStringLiteral("Zentralen SQL-Benutzer anlegen");
    // Asks again after each rejected entry, and both fields start empty each time. The only ways
    // out are an accepted password or a cancel in either dialog.
    for (;;) {
        QString First;
        QString Second;
        if (!AskPasswordMasked(Owner, Caption, QStringLiteral("Passwort für \"%1\"").arg(LoginName), First))
            return false;
        if (!AskPasswordMasked(Owner, Caption, QStringLiteral("Passwort wiederholen"), Second))
            return false;
        // The comparison comes first, so the tests after it need to look at First alone.
        if (First != Second)
            ShowWarning(QStringLiteral("Die beiden Passwörter stimmen nicht überein."), Caption);
        else if (First.isEmpty())
            ShowWarning(QStringLiteral("Bitte geben Sie ein Passwort ein."), Caption);
        else if (First == DefaultMySQLPassword())
            ShowWarning(QStringLiteral("Das voreingestellte Passwort des Verbindungsdialogs darf nicht verwendet "
                                       "werden. Bitte wählen Sie ein eigenes Passwort."),
                        Caption);
        else {
            // The caller's variable is touched only here; after a cancel it keeps its old value.
            Password = First;
            return true;
        }
    }
}

// ------------------------------------------------------------ DDL names

bool IsValidDDLName(const QString& Name)
{
    // Built once and reused. "kunden_2" passes, while "a-b" and names with umlauts do not.
    static const QRegularExpression Re(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    return Re.match(Name).hasMatch();
}

bool CheckDDLName(const QString& Name, const QString& What)
{
    // What is placed after "Der" in the message, so it has to be a masculine German noun.
    if (IsValidDDLName(Name))
        return true;
    ShowError(QStringLiteral("Der %1 \"%2\" ist nicht zulässig.\r\n\r\nErlaubt sind 1 bis 64 Buchstaben (A-Z, a-z), "
                             "Ziffern und \"_\".")
                  .arg(What, Name),
              QStringLiteral("Ungültiger Name"));
    return false;
}

// ------------------------------------------------------------ ini keys

namespace {

// The section name of a line "[Name]", empty for other lines.
QString SectionOfLine(const QByteArray& Line)
{
    const QByteArray T = Line.trimmed();
    if (!T.startsWith('['))
        return QString();
    // Text after the bracket is ignored: "[Main] ; x" gives "Main". A missing bracket yields -1
    // and "[]" an empty name, and both are treated as no section line.
    const qsizetype Close = T.indexOf(']');
    return Close > 0 ? QString::fromUtf8(T.mid(1, Close - 1)).trimmed() : QString();
}

QString KeyOfLine(const QByteArray& Line)
{
    // A line without "=" or with nothing before it has no key. "User = sa" gives "User", while ";
    // User=sa" gives "; User" and so does not match that key.
    const qsizetype Eq = Line.indexOf('=');
    return Eq > 0 ? QString::fromUtf8(Line.left(Eq)).trimmed() : QString();
}

// Every line of a deleted key goes; the other bytes stay as they are.
QByteArray WithoutKeys(const QByteArray& Text, const std::vector<TIniKeyChange>& Changes)
{
    QByteArray Result;
    QString Section;
    // Splitting at the line feed alone leaves a carriage return at the end of each part, so
    // Windows line ends survive.
    for (const QByteArray& Line : Text.split('\n')) {
        const QString S = SectionOfLine(Line);
        if (!S.isEmpty())
            Section = S;
        bool Drop = false;
        // Section lines themselves are kept, even when all their keys go, and so is everything
        // before the first section.
        if (S.isEmpty() && !Section.isEmpty()) {
            const QString Key = KeyOfLine(Line);
            for (const TIniKeyChange& C : Changes)
                Drop = Drop || (C.Delete && !Key.isEmpty() && C.Section.compare(Section, Qt::CaseInsensitive) == 0
                                && C.Key.compare(Key, Qt::CaseInsensitive) == 0);
        }
        if (!Drop)
            Result += Line + '\n';
    }
    // "a\nb\n" splits into "a", "b" and an empty part, and the loop makes "a\nb\n\n" of them;
    // cutting one byte restores the original ending. Empty text comes out empty as well.
    Result.chop(1);   // the split gave one part more than there were line ends
    return Result;
}

} // namespace

bool WriteIniKeys(const QString& FileName, const std::vector<TIniKeyChange>& Changes, QString& Error)
{
    Error.clear();
    // All new entries are checked before anything is written, so one bad entry stops the whole
    // change.
    for (const TIniKeyChange& C : Changes)
        if (!C.Delete) {
            const QString Problem = TIniFile::EntryProblem(C.Section, C.Key, C.Value);
            if (!Problem.isEmpty()) {
                Error = Problem;
                return false;
            }
        }
    const QFileInfo Info(FileName);
    QByteArray Text;
    // A missing file is no error: Text stays empty and the rename below creates the file.
    if (Info.exists()) {
        QFile F(FileName);
        // A file marked read-only stays so, also for a user whom the system would let write.
        const bool Marked = !(Info.permissions() & QFile::WriteOwner);
        if (Marked || !Info.isWritable() || !F.open(QIODevice::ReadOnly)) {
            Error = QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden.").arg(FileName);
            return false;
        }
        Text = F.readAll();
    }
    // The copy lies in the same folder because rename works only within one file system. Until
    // that rename the original is untouched, and every earlier return lets the object delete the
    // copy.
    QTemporaryFile Copy(Info.absolutePath() + QStringLiteral("/.") + Info.fileName() + QStringLiteral(".XXXXXX"));
    if (!Copy.open() || Copy.write(WithoutKeys(Text, Changes)) < 0 || !Copy.flush()) {
        Error = QStringLiteral("Im Verzeichnis \"%1\" kann nicht geschrieben werden.").arg(Info.absolutePath());
        return false;
    }
    // Closed so that the ini writer can work on the file by its name.
    Copy.close();
    TIniFile Ini(Copy.fileName());
    // Deletions were done while copying. A key both deleted and written in one call therefore
    // loses its old lines first and ends up with the new value.
    for (const TIniKeyChange& C : Changes)
        if (!C.Delete && !Ini.WriteString(C.Section, C.Key, C.Value)) {
            Error = QStringLiteral("Der Eintrag \"%1\" konnte nicht geschrieben werden.").arg(C.Key);
            return false;
        }
    // A file that holds a password is its owner's alone.
    // By name: the ini writer has replaced the file the object opened.
    QFile::setPermissions(Copy.fileName(), ConfigFileHoldsSecret(Copy.fileName()) ? QFile::ReadOwner | QFile::WriteOwner
                        : Info.exists()                         ? Info.permissions()
                                                                : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // Replaces the target in one step, so a reader finds either the old or the new content. The
    // permissions were set before, so the file never appears under its final name with the wrong
    // ones.
    if (std::rename(QFile::encodeName(Copy.fileName()).constData(), QFile::encodeName(Info.absoluteFilePath()).constData())
        != 0) {
        Error = QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden.").arg(FileName);
        return false;
    }
    // The temporary name no longer exists after the rename, so there is nothing left to remove.
    Copy.setAutoRemove(false);
    return true;
}

// When set, it is called instead of starting the program, and its result becomes that of
// RunODBCAdmin.
std::function<bool(const QString& Program)> StartODBCAdminHook;

TODBCAdmin FindODBCAdmin()
{
    TODBCAdmin Admin;
    // The order is the preference: the first program found in the search path wins, and
    // DataSourceFile then stays empty.
    for (const char* Name : {"ODBCManageDataSourcesQ5", "ODBCManageDataSourcesQ4", "iodbcadm-gtk"}) {
        Admin.Program = QStandardPaths::findExecutable(QString::fromLatin1(Name));
        if (!Admin.Program.isEmpty())
            return Admin;
    }
    const QString Env = qEnvironmentVariable("ODBCINI");
    const QString File = !Env.isEmpty() ? Env : QDir::home().filePath(QStringLiteral(".odbc.ini"));
    // Only an existing file is offered. With neither program nor file both members are empty, and
    // RunODBCAdmin returns false.
    if (QFileInfo(File).isFile())
        Admin.DataSourceFile = QFileInfo(File).absoluteFilePath();
    return Admin;
}

QString ODBCDataSourceFileName()
{
    const QString Env = qEnvironmentVariable("ODBCINI");
    // Meant for display: "~" is not expanded and the file need not exist, unlike the path that
    // FindODBCAdmin returns.
    return !Env.isEmpty() ? Env : QStringLiteral("~/.odbc.ini");
}

bool RunODBCAdmin(const TODBCAdmin& Admin)
{
    if (!Admin.Program.isEmpty())
        return StartODBCAdminHook ? StartODBCAdminHook(Admin.Program) : QProcess::startDetached(Admin.Program, {});
    return !Admin.DataSourceFile.isEmpty() && ShellOpen(Admin.DataSourceFile);
}

QStringList AdminRightsFolders()
{
    return {QCoreApplication::applicationDirPath(), ExtractFileDir(GetConfigFileName(QString()))};
}

bool HasAdminSystemRights(const QStringList& Folders)
{
    for (const QString& Folder : Folders) {
        // A folder still to be made counts by the one it would be made in.
        QFileInfo Existing(Folder);
        // Climbs to the nearest existing parent: if only /opt exists, /opt/a/b is judged by /opt.
        // The root test ends the climb where there is no further parent.
        while (!Existing.exists() && !Existing.isRoot() && !Existing.filePath().isEmpty())
            Existing = QFileInfo(Existing.absolutePath());
        // One protected folder is enough for false; an empty list gives true.
        if (IsDirWriteProtected(Existing.absoluteFilePath()))
            return false;
    }
    return true;
}

bool ConfirmStartWithoutAdminRights(bool HasRights)
{
    // The question appears only when the rights are missing; its answer then decides whether the
    // program starts.
    return HasRights
        || AskWarning(QStringLiteral("Für die meisten Funktionen des KLAdmin sind Administratorrechte erforderlich.\r\n\r\n"
                                     "Wollen Sie trotzdem fortfahren?"),
                      QStringLiteral("Adminrechte erforderlich"));
}

} // namespace kl

#include <QPainter>
#include <QPixmap>

namespace kl {

QLabel* NewTrafficLight(QWidget* Parent, const char* Name, const QColor& Colour)
{
    QPixmap P(24, 24);
    P.fill(Qt::transparent);
    QPainter Painter(&P);
    Painter.setRenderHint(QPainter::Antialiasing);
    // The centre lies up and left of the circle's middle at (12, 12), which makes the light look
    // lit from that side.
    QRadialGradient G(QPointF(9, 9), 14);
    G.setColorAt(0, Colour.lighter(160));
    G.setColorAt(1, Colour);
    Painter.setPen(QPen(Colour.darker(170), 1.2));
    Painter.setBrush(G);
    // A circle of 20 in a pixmap of 24 leaves a margin of 2 on each side, so the 1.2 wide rim is
    // not cut off.
    Painter.drawEllipse(QRectF(2, 2, 20, 20));
    // Painting must be finished before the pixmap is handed to the label. The label belongs to
    // Parent, which deletes it.
    Painter.end();
    auto* L = new QLabel(Parent);
    L->setObjectName(QLatin1String(Name));
    L->setPixmap(P);
    L->setFixedSize(24, 24);
    return L;
}

} // namespace kl

namespace kl {

QString LocalDatabaseFileOf(const QString& FileName)
{
    // Only the name is changed, no file is touched: "Kunden.MDB" becomes "Kunden.db", the 4 being
    // the length of ".mdb". Other names come back as they are.
    if (FileName.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive))
        return FileName.left(FileName.size() - 4) + QStringLiteral(".db");
    return FileName;
}

} // namespace kl

#include <QLineEdit>
#include <QPushButton>

namespace kl {

QPushButton* NewButton(QWidget* Parent, const QString& Name, const QString& Caption, const QString& Hint)
{
    auto* B = new QPushButton(Caption, Parent);
    B->setObjectName(Name);
    B->setToolTip(Hint);
    // Push buttons in a dialog are auto-default in Qt, so Enter could otherwise press one of these
    // by accident.
    B->setAutoDefault(false);
    return B;
}

QLineEdit* NewEdit(QWidget* Parent, const QString& Name, const QString& Text, const QString& Hint)
{
    auto* E = new QLineEdit(Text, Parent);
    E->setObjectName(Name);
    E->setToolTip(Hint);
    return E;
}

} // namespace kl

namespace kl {

void TDropDownCombo::showPopup()
{
    // Runs before the list opens, so the handler can still fill or refresh the entries that are
    // about to be shown.
    if (OnDropDown)
        OnDropDown();
    QComboBox::showPopup();
}

} // namespace kl
