// The user dialog's activation of a synchronisation client: the pairing row
// in syncclients, the signed activation file for a PC (its secrets
// encrypted, readable only by its owner), the Sync-ID for a mobile device,
// and the mail to the user.
#include "records/FormUserEdit.h"

#include "base/DZInternet.h"
#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzFiles.h"
#include "base/dzNumbers.h"
#include "base/dzShell.h"
#include "controls/dzDialogsExt.h"
#include "core/DATAMOD.h"
#include "core/KLActivation.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"
#include "core/KLUserSecrets.h"

#include "ado/ADODB.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <openssl/rand.h>

#include <fcntl.h>
#include <unistd.h>

namespace kl {

namespace {

// Besides heading the messages, this text is the settings section under which ActivationPath is
// kept, so changing it would also lose the folder chosen last.
const QString sSync = QStringLiteral("Synchronisation");

bool SyncExec(const QString& SQL, const QVariantList& Params)
{
    return ExecSQL(SQL, true, nullptr, nullptr, Params);
}

// The empty string is the default handed to the query, and the callers here take an empty result
// to mean that there is no such row or no value.
QString SyncValue(const QString& SQL, const QString& Field, const QVariantList& Params)
{
    return OpenSQLFieldValue(SQL, Field, QString(), true, nullptr, Params).toString();
}

// The activation mail goes the way the session user's mail settings name
// (section "Email"): through the SMTP server when one is set up there, else
// to the desktop's mail program. An empty attachment sends the text alone.
bool SendActivationMail(const QString& Attachment, const QString& To, const QString& Subject, const QString& Body)
{
    const QString Email = QStringLiteral("Email");
    if (!ReadUserParam(Email, QStringLiteral("UseSMTP"), false).toBool())
        return Attachment.isEmpty() ? SendMailMAPIText(To, QString(), Subject, Body) : SendMailMAPI(Attachment, To, QString(), Subject, Body);
    // Reads a text setting of the section "Email" with an empty default. The password does not go
    // this way: it is kept as a secret and read through ReadUserSecret.
    auto Text = [&](const char* Key) { return ReadUserParam(Email, QLatin1String(Key), QString()).toString(); };
    // SMTPAuth is read with the bounds 0 and 2 before the cast, so that an odd stored number does
    // not become a TSmtpAuthType of no meaning. Without a stored port, 25 is used.
    return SendMailSMTP(Attachment, To, Text("Absender"), CurrentUserName, Text("SMTPServer"), Subject, Body, Text("POP3Server"),
                        Text("Username"), ReadUserSecret(Email, QStringLiteral("Password")),
                        TSmtpAuthType(ReadUserParamInRange(UserParamStore, Email, QStringLiteral("SMTPAuth"), 0, 0, 2)),
                        ReadUserParam(Email, QStringLiteral("SMTPPort"), 25).toInt());
}

// The login as part of a file name: letters, digits, "-" and "_" only.
QString PlainName(const QString& Login)
{
    QString R;
    // Each character that does not fit is replaced by "_" and not dropped, so the length of the
    // upper-cased login is kept: "max.müller" becomes "MAX_M_LLER", because "Ü" is a letter but
    // lies above 127. Path separators are replaced in the same way, which keeps the result a
    // single name.
    for (const QChar C : Login.toUpper())
        R += (C.isLetterOrNumber() && C.unicode() < 128) || C == u'-' || C == u'_' ? C : QChar(u'_');
    return R;
}

// Writes Bytes to a new file that only its owner may read and write.
bool WritePrivateFile(const QString& FileName, const QByteArray& Bytes)
{
    // A file already there is removed first, because open applies the mode 0600 only to a file it
    // creates; writing into the old one would keep its old permissions.
    const QByteArray Path = QFile::encodeName(FileName);
    ::unlink(Path.constData());
    // O_EXCL makes the call fail if the name is taken again after the unlink, and O_NOFOLLOW
    // refuses a symbolic link in its place. The file is thus a new one made by this call or
    // nothing is written at all.
    const int Fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (Fd < 0)
        return false;
    // write may take fewer bytes than it is offered, so the loop goes on from Done: of 3000 bytes
    // with 2000 taken, the next call offers 1000 from offset 2000. When a call writes nothing or
    // fails, the partial file is removed and the caller gets false.
    qsizetype Done = 0;
    while (Done < Bytes.size()) {
        const ssize_t N = ::write(Fd, Bytes.constData() + Done, size_t(Bytes.size() - Done));
        if (N <= 0) {
            ::close(Fd);
            ::unlink(Path.constData());
            return false;
        }
        Done += N;
    }
    // close can still report an error of an earlier write, so its result decides about success.
    return ::close(Fd) == 0;
}

} // namespace

// Draws one random byte per attempt and keeps its last decimal digit: 137 gives "7", while 253 is
// thrown away and drawn anew. Without that limit, 0 to 5 would come from 26 byte values each and 6
// to 9 from only 25. If the random generator fails, the result is empty and not a shorter code.
QString RandomDigits(int Count)
{
    QString R;
    while (R.size() < Count) {
        unsigned char B = 0;
        if (RAND_bytes(&B, 1) != 1)
            return {};
        if (B < 250)   // 250 = 25 x 10: no digit is favoured
            R += QChar(u'0' + B % 10);
    }
    return R;
}

// User and pairing data come from V, but the web server and proxy settings are read straight from
// SysConfiguration, so the same V gives another body once the configuration has changed. The
// result is not signed yet; the caller passes it to SignActivationFile with the same key.
QString ActivationFileBody(const TActivationFileValues& V, const QByteArray& Key)
{
    QStringList L{QStringLiteral("[Settings]")};
    auto Add = [&L](const char* Name, const QString& Value) { L << QString::fromLatin1(Name) + u'=' + Value; };
    // An empty secret is written as an empty value and is not encrypted, so a user without a
    // password gets the plain line "password=".
    auto Secret = [&Key](const QString& Plain) { return Plain.isEmpty() ? QString() : EncryptActivationSecret(Plain, Key); };
    Add("Login", V.Login);
    Add("Firstname", V.Firstname);
    Add("Lastname", V.Lastname);
    Add("password", Secret(V.Password));
    Add("ChangePWOnLogin", V.ChangePWOnLogin ? QStringLiteral("1") : QStringLiteral("0"));
    // The line is left out for ordinary users, unlike the other flags, which are written as 0 or
    // 1.
    if (V.Admin)
        Add("Admin", QStringLiteral("1"));
    Add("LastChange", DateTimeToStr(V.LastChange));
    Add("ServerDatabase_nr", V.ServerDatabase_nr);
    Add("ClientDatabase_nr", V.ClientDatabase_nr);
    Add("system_nr", V.System_nr);
    Add("UsePassword", QString::number(V.UsePassword));
    Add("user_nr", V.User_nr);
    Add("SyncClient_nr", V.SyncClient_nr);
    // DateOf cuts off the time of day and the day number is written as an integer: a LastChange of
    // 45000.75 gives "Date=45000".
    Add("Date", QString::number(qint64(DateOf(V.LastChange))));
    const TSysConfiguration& S = SysConfiguration;
    // The address of the web server alone decides the mode. With one, the file carries the web and
    // proxy settings and SyncMode 2; without one, it carries SyncMode 1 and the encrypted
    // connection string, so the two ways never stand in one file.
    const bool Web = !S.WebserverUrl.isEmpty();
    if (Web) {
        Add("WebserverUrl", S.WebserverUrl);
        Add("WebserverPort", QString::number(S.WebserverPort));
        Add("WebserverUsername", S.WebserverUsername);
        Add("WebserverPassword", Secret(S.WebserverPassword));
        Add("WebserverLoginActive", S.WebserverLoginActive ? QStringLiteral("1") : QStringLiteral("0"));
        Add("WebserverCompress", S.WebserverCompress ? QStringLiteral("1") : QStringLiteral("0"));
        Add("WebserverProxyserver", S.ProxyServer);
        Add("WebserverProxyPort", QString::number(S.ProxyPort));
        Add("WebserverProxyUsername", S.ProxyUsername);
        Add("WebserverProxyPassword", Secret(S.ProxyPassword));
        Add("WebserverProxyActive", S.ProxyActive ? QStringLiteral("1") : QStringLiteral("0"));
    }
    Add("SyncMode", Web ? QStringLiteral("2") : QStringLiteral("1"));
    if (!Web)
        Add("Connection", Secret(V.Connection));
    return L.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString ServerConnectionString()
{
    // The string of the open main connection is preferred. ConnectDatabase is asked only when
    // there is no connection or its string is empty, and it gets CS as the variable to fill.
    if (MainConnection && !MainConnection->ConnectionString().isEmpty())
        return MainConnection->ConnectionString();
    QString CS;
    ConnectDatabase(QString(), false, false, false, true, true, false, CS);
    return CS;
}

QString ActivationFileNameFor(const QString& Folder, const QString& Login)
{
    return QDir(Folder).filePath(QStringLiteral("KLSyncActivate_%1.kla").arg(PlainName(Login)));
}

// Ticking the box runs in a fixed order: checks and questions first, then the pairing row, then
// the file, then the mail. Up to and including the writing of the pairing row, each way out goes
// through Untick, so the box does not claim a pairing that was not made. After that the row is
// active, and leaving early keeps both the row and the tick. Unticking only deactivates the rows
// and asks nothing.
void TFrmUserEdit::chkbxSyncAktivClick()
{
    if (NoEvents)
        return;
    const QString Name = FullName();
    auto Untick = [this] {
        // setChecked can bring the program back into this handler; NoEvents makes that inner call
        // return at once, otherwise unticking here would run the deactivation and its message.
        NoEvents = true;
        chkbxSyncAktiv->setChecked(false);
        NoEvents = false;
    };
    if (!chkbxSyncAktiv->isChecked()) {
        if (SyncExec(QStringLiteral("update syncclients set IsActive = 0 where user_nr = ? and storniert is null and IsActive <> 0 "), {User_nr}))
            ShowInfoIcon(Format(QStringLiteral("Die Datensynchronisation für Mitarbeiter \"%s\" wurde deaktiviert"), Name), sSync, QString(),
                         QStringLiteral("icoDeactivate"), this);
        memSyncInfo->clear();
        return;
    }
    const QString ClientDatabase = NewGUIDString();
    const QString ServerDatabase = SyncValue(QStringLiteral("select database_nr from system"), QStringLiteral("database_nr"), {});
    if (ServerDatabase.isEmpty()) {
        ShowError(Format(QStringLiteral("Fehler bei Einrichten der Synchronisation für Benutzer \"%s\""), Name), sSync, QString(), this);
        return Untick();
    }
    // The order of the three captions must match TSyncSystemChoice, since the returned index is
    // compared with its values. Whatever is neither sscPC nor sscMobile counts as a cancel.
    const int Choice = ShowTaskChoiceIcon(QStringLiteral("Welches System wollen Sie anbinden?"), sSync, QStringLiteral("icoSync"),
                                          {QStringLiteral("PC/Notebook (Windows)"), QStringLiteral("Mobilgerät (Android)"), QStringLiteral("Abbruch")},
                                          0, QString(), 0, true, QString(), this);
    if (Choice != sscPC && Choice != sscMobile)
        return Untick();
    const bool PC = Choice == sscPC;
    // The file carries the row as the dialog shows it: what was typed is
    // written first; a user without a login name gets no file.
    if (!PostEdits())
        return Untick();
    if (PC && dbedShortcut->text().trimmed().isEmpty()) {
        ShowInfoOwner(this, QStringLiteral("Bitte geben Sie einen Benutzernamen ein."), QStringLiteral("Pflichteingabe"), QString(),
                      QStringLiteral("icoInformation"));
        dbedShortcut->setFocus();
        return Untick();
    }
    // Only the way for a PC needs the key, as it encrypts the secrets and signs the file. A mobile
    // device is given the Sync-ID and gets no file, so an empty key does not stop it.
    const QByteArray Key = ActivationKey();
    if (PC && Key.isEmpty()) {
        // Without a key no file could be signed, and no client would accept it.
        ShowError(QStringLiteral("Es ist kein Aktivierungsschlüssel eingerichtet ([Security] \"ActivationKey\" der Konfigurationsdatei).\r\n\r\n"
                                 "Ohne ihn kann keine Aktivierungsdatei erstellt werden; die Synchronisation wurde nicht aktiviert."),
                  sSync, QString(), this);
        return Untick();
    }
    if (PC
        && !AskYesNoIcon(Format(QStringLiteral("Das Programm erzeugt nun eine Aktivierungsdatei für die Datensynchronisation mit einem Rechner des Mitarbeiters \r\r\"%s\".\r\rDiese Datei kopieren Sie bitte auf den anzubindenden Rechner in das Installationsverzeichnis oder das Verzeichnis \"Eigene Dateien\" um sie zu aktivieren.\r\n\r\nDie Aktivierungsdatei ist 14 Tage gültig.\r\n\r\nWollen Sie fortfahren?"), Name),
                         sSync, QString(), 0, QStringLiteral("icoSync"), this))
        return Untick();

    // The user's first pairing row is reused whatever its state: the Sync-ID stays.
    const QString Code = RandomDigits(5);
    // The column activationcode may be absent from a database. Both statements below therefore add
    // it conditionally, and the parameter list has to follow the same condition, or the question
    // marks and values would no longer match.
    const bool HasCode = ColumnExists(QStringLiteral("syncclients"), QStringLiteral("activationcode"));
    QString SyncClient = SyncValue(QStringLiteral("select SyncClient_Nr from syncclients where user_nr = ? order by date_created, SyncClient_Nr"),
                                   QStringLiteral("SyncClient_Nr"), {User_nr});
    bool Ok;
    if (!SyncClient.isEmpty())
        Ok = SyncExec(QStringLiteral("update syncclients set IsActive = 1") + (HasCode ? QStringLiteral(", activationcode = ?") : QString())
                          + QStringLiteral(" where SyncClient_Nr = ?"),
                      HasCode ? QVariantList{Code, SyncClient} : QVariantList{SyncClient});
    else {
        SyncClient = NewGUIDString();
        Ok = SyncExec(QStringLiteral("insert into syncclients (SyncClient_Nr, ServerDatabase_Nr, ClientDatabase_Nr, user_nr, date_created, IsActive")
                          + (HasCode ? QStringLiteral(", activationcode") : QString()) + QStringLiteral(") values (?, ?, ?, ?, ")
                          + SQLDateTime(Now()) + QStringLiteral(", 1") + (HasCode ? QStringLiteral(", ?") : QString()) + QStringLiteral(")"),
                      HasCode ? QVariantList{SyncClient, ServerDatabase, ClientDatabase, User_nr, Code}
                              : QVariantList{SyncClient, ServerDatabase, ClientDatabase, User_nr});
    }
    if (!Ok)
        return Untick();

    QString FileName;
    if (PC) {
        QString Folder = ReadUserParam(sSync, QStringLiteral("ActivationPath"), GetMyDocumentsDir()).toString();
        if (!SelectFolder(QStringLiteral("Zielverzeichnis für Aktivierungsdatei"), Folder, this))
            return;  // the pairing stays active
        WriteUserParam(sSync, QStringLiteral("ActivationPath"), Folder);
        FileName = ActivationFileNameFor(Folder, dbedShortcut->text().trimmed());
    }
    // One time stamp serves both the LastChange of the file and users.lastchange further down, so
    // the two agree exactly.
    const TDateTime T = NowUTC();
    if (PC) {
        // The values are read back from the table, not from the edits; PostEdits has already
        // written the input there. In this way the file carries the stored password hash, which
        // the edits do not hold.
        auto U = OpenSQL(QStringLiteral("select * from users where user_nr = ?"), true, nullptr, {User_nr});
        auto Sys = OpenSQL(QStringLiteral("select * from system"), true);
        if (!U || U->Eof() || !Sys || Sys->Eof())
            return;
        TActivationFileValues V;
        V.Login = U->FieldByName(QStringLiteral("shortcut"))->AsString();
        V.Firstname = U->FieldByName(QStringLiteral("firstname"))->AsString();
        V.Lastname = U->FieldByName(QStringLiteral("lastname"))->AsString();
        V.Password = U->FieldByName(QStringLiteral("password"))->AsString();
        V.ChangePWOnLogin = U->FieldByName(QStringLiteral("changepwonlogin"))->AsInteger() != 0;
        V.Admin = U->FieldByName(QStringLiteral("admin"))->AsInteger() == 1;
        V.LastChange = T;
        V.ServerDatabase_nr = SyncValue(QStringLiteral("select ServerDatabase_Nr from syncclients where SyncClient_Nr = ?"),
                                        QStringLiteral("ServerDatabase_Nr"), {SyncClient});
        V.ClientDatabase_nr = ClientDatabase;
        V.System_nr = Sys->FieldByName(QStringLiteral("system_nr"))->AsString();
        V.UsePassword = Sys->FieldByName(QStringLiteral("UsePassword"))->AsInteger();
        V.User_nr = User_nr;
        V.SyncClient_nr = SyncClient;
        V.Connection = ServerConnectionString();
        const QByteArray File = SignActivationFile(ActivationFileBody(V, Key).toUtf8(), Key);
        // Signing and writing must both succeed before ActivationFileName is set, so the field
        // keeps its former value after a failure.
        if (File.isEmpty() || !WritePrivateFile(FileName, File)) {
            ShowError(Format(QStringLiteral("Die Aktivierungsdatei \"%s\" konnte nicht geschrieben werden."), FileName), sSync, QString(), this);
            return;
        }
        ActivationFileName = FileName;
    }
    ShowSyncInfo(User_nr);
    SyncExec(QStringLiteral("update users set lastchange = ") + SQLDateTime(T) + QStringLiteral(" where user_nr = ?"), {User_nr});
    // The Sync-ID shown and mailed is the key of the pairing row without its braces; ShowSyncInfo
    // shortens it in the same way.
    const QString SyncID = QString(SyncClient).remove(u'{').remove(u'}');
    ShowInfoIcon(PC ? Format(QStringLiteral("Die Datensynchronisation für Mitarbeiter \"%s\" wurde aktiviert.\r\n\r\nAktivierungsdateiname:\r"), Name)
                          + QStringLiteral("\r\n") + Format(QStringLiteral("\"%s\""), FileName)
                    : Format(QStringLiteral("Die Datensynchronisation für Mitarbeiter \"%s\" wurde aktiviert.\r\n\r\nSync-ID: %s\r\n"), Name, SyncID),
                 sSync, QString(), QStringLiteral("icoOK"), this);
    if (!AskYesNoIcon(Format(PC ? QStringLiteral("Wollen Sie die Aktivierungsdatei nun per E-Mail an den Mitarbeiter \"%s\" verschicken?")
                                : QStringLiteral("Wollen Sie den Aktivierungsschlüssel (Sync-ID) nun per E-Mail an den Mitarbeiter \"%s\" verschicken?"),
                             Name),
                      sSync, QStringLiteral("{7D528432-724F-45DF-B3D8-546AA212874B}"), 0, QStringLiteral("icoEmail"), this))
        return;
    const QString Mail = SyncValue(QStringLiteral("select email from users where user_nr = ?"), QStringLiteral("email"), {User_nr});
    const QString Subject = QStringLiteral("Kelvo Aktivierungsdatei für Synchronisation");
    if (PC)
        SendActivationMail(FileName, Mail, Subject,
                           Format(QStringLiteral("Kopieren Sie diese Aktivierungsdatei bitte auf Ihren Rechner in das Installationsverzeichnis des Kelvo oder das Verzeichnis \"Eigene Dateien\".\r\n\r\nDie Aktivierungsdatei ist 14 Tage gültig.\r\n\r\nMit freundlichen Grüßen,\r\n%s"),
                                  CurrentUserName));
    else
        SendActivationMail(QString(), Mail, Subject,
                               Format(QStringLiteral("Anbei der Aktivierungsschlüssel (Sync-ID) für die Aktivierung der Mobilversion des Kelvo.\r\n\r\nSync-ID: %s\r\n\r\nWebserveradresse: %s\r\nWebserverport: %d\r\n\r\nMit freundlichen Grüßen,\r\n%s"),
                                      SyncID, SysConfiguration.WebserverUrl, SysConfiguration.WebserverPort, CurrentUserName));
}

void TFrmUserEdit::ShowSyncInfo(const QString& AUser_nr)
{
    // The memo is emptied before the checks, so a user without an active pairing, or a row that
    // cannot be read, leaves it blank and does not keep the text of the former user.
    memSyncInfo->clear();
    if (AUser_nr.isEmpty())
        return;
    const QString Nr = SyncValue(QStringLiteral("select SyncClient_Nr from syncclients where storniert is null and IsActive = 1 and user_nr = ?"),
                                 QStringLiteral("SyncClient_Nr"), {AUser_nr});
    if (Nr.isEmpty())
        return;
    auto Last = OpenSQL(QStringLiteral("select max(TimeStart) as TimeStart from syncruns where syncclient_nr = ? and timeend is not null"), true,
                        nullptr, {Nr});
    // Runs without an end time were left out by the query, so an interrupted run does not count as
    // the last one. 0 stands for no finished run and is shown as "noch nicht durchgeführt".
    const TDateTime LastRun = Last && !Last->Eof() ? Last->Fields(0)->AsDateTime() : 0;
    auto Row = OpenSQL(QStringLiteral("select * from syncclients where syncclient_nr = ?"), true, nullptr, {Nr});
    if (!Row || Row->Eof())
        return;
    QStringList L;
    L << QStringLiteral("Letzte Synchronisation: ") + (LastRun > 0 ? DateTimeToStr(LastRun) + QStringLiteral(" UTC") : QStringLiteral("noch nicht durchgeführt"));
    L << QStringLiteral(" ");
    L << QStringLiteral("Sync-ID: ") + QString(Nr).remove(u'{').remove(u'}');
    // FindField is used because the column may be missing; the line appears only when the column
    // exists and holds a code.
    if (TField* C = Row->FindField(QStringLiteral("activationcode")); C && !C->AsString().isEmpty())
        L << QStringLiteral("Activation code: ") + C->AsString();
    L << QStringLiteral(" ");
    for (const char* Col : {"SyncClient_Nr", "ServerDatabase_Nr", "ClientDatabase_Nr", "User_Nr"})
        L << QString::fromLatin1(Col) + QStringLiteral(": ") + Row->FieldByName(QString::fromLatin1(Col))->AsString();
    memSyncInfo->setPlainText(L.join(u'\n'));
}

} // namespace kl
