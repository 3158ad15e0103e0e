#pragma once
// Sending mail: over SMTP (platform/net) or through the desktop's mail
// program (xdg-email), with the progress shown through the progress hook and
// the errors through the dialog layer. Dial-up connections do not exist on
// this system: every dial fails.

#include "base/dzProgressHook.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

namespace kl {

class TStringList;

enum TFtpStatus { ftpNone, ftpConnected, ftpDisconnected, ftpError, ftpSuccess, ftpAbort, ftpUploading, ftpDownloading };
enum TSmtpAuthType { atNone, atSMTPAuth, atPopBeforeSMTP };

// A dial-up connection. None can be made here: Dial always fails.
class TDZDialUp {
public:
    bool Dial(const QString& EntryName);
    void HangUp() {}
    bool Connected() const { return false; }
    QString StatusText() const { return FStatusText; }

private:
    QString FStatusText;
};

// Dials EntryName when it is not empty and no connection is up, after asking
// unless Silent. Dialed becomes true when a dial was tried; true when it
// succeeded.
bool DialUpIfNeeded(bool& Dialed, const QString& EntryName, std::unique_ptr<TDZDialUp>& DialUp,
                    IDZProgress* Progress, bool Silent);

// Certificates that mail and file transfers trust in place of the system's
// CA store: registry section "Internet", value "CAFile" (empty: the store).
QString InternetCAFile();

// Every "%d" (today's date) and "%t" (the current time), case-insensitively.
QString ReplaceMailPlaceholders(const QString& Text);

// File upload by FTP. Each transfer is a connection of its own: "connect"
// and "disconnect" only mark where the progress says so.
class TDZFtp {
public:
    explicit TDZFtp(IDZProgress* aProgress = nullptr);
    ~TDZFtp();
    TDZFtp(const TDZFtp&) = delete;
    TDZFtp& operator=(const TDZFtp&) = delete;

    bool ProgressCreated = false;
    qint64 BytesAlreadySent = 0;
    qint64 BytesTotal = 0;
    std::unique_ptr<TDZDialUp> DialUp;
    IDZProgress* Progress = nullptr;
    double TransferStart = 0;
    TFtpStatus FtpStatus = ftpNone;
    QString Address, Username, Password;
    int Port = 21;
    int TimeOut = 15;
    int Retries = 3;
    int RetryDelay = 1;  // minutes
    bool Error = false;
    QString ErrorMessage;
    bool SilentMode = false;
    bool Passive = false;
    QString DialUpEntry;
    bool UseDialUp = false;
    bool Disconnect = false;
    QString Proxy;
    int ProxyPort = 0;
    int FWType = 0;  // kept for the settings, not applied
    QString FWUserId, FWPassword;
    bool FWAuthenticate = false;  // kept for the settings, not applied

    bool Cancel() const { return Progress && Progress->Cancel(); }

    bool Send(const QString& FileName, const QString& FtpHostDir, const QString& StripSource, bool DoConnect,
              bool DoDisconnect);
    bool SendFiles(TStringList& sl, const QString& FtpHostDir, const QString& StripSource,
                   TStringList* DeleteFilesList);
    int DeleteFiles(const TStringList& sl, const QString& FtpHostDir);
    bool CheckConnection();

private:
    void SetText(const QString& Value);
    bool Dial(bool& Dialed);

    std::unique_ptr<IDZProgress> FOwnProgress;
};

bool TestFTPConnection(const QString& Address, const QString& User, const QString& Password, int Port,
                       int TimeOut, int Retries, int RetryDelay, const QString& Proxy, int ProxyPort, int FWType,
                       const QString& FWUserID, const QString& FWPassword, bool FWAuthenticate, bool Passive);
// One file with the settings of registry section "FTP".
bool FTPSendFile(const QString& FileName, const QString& FtpHostDir, const QString& Address, const QString& User,
                 const QString& Password);

class TDZSmtp {
public:
    explicit TDZSmtp(IDZProgress* aProgress = nullptr);
    ~TDZSmtp();
    TDZSmtp(const TDZSmtp&) = delete;
    TDZSmtp& operator=(const TDZSmtp&) = delete;

    std::unique_ptr<TDZDialUp> DialUp;
    bool ProgressCreated = false;
    qint64 FTime = 0;
    qint64 FBytes = 0;
    IDZProgress* Progress = nullptr;
    QString EmailSendername, EmailSender, Provider, Username, Password, PopProvider, PopUsername, PopPassword;
    int Port = 25;
    TSmtpAuthType AuthType = atNone;
    bool SilentMode = false;
    bool ProgressCloseAfterSend = true;
    qint64 BytesAlreadySent = 0;
    qint64 BytesTotal = 0;
    QString DialUpEntry;
    bool UseDialUp = false;
    bool Disconnect = false;
    bool Error = false;

    bool Cancel() const { return Progress && Progress->Cancel(); }

    bool Send(const QString& EMailAddress, const QString& EMailAddressCC, const QString& EMailAddressBCC,
              const QString& EmailSubject, const QString& EmailText, const TStringList* EmailAttachments,
              bool EmailReturnReceipt);

private:
    void SetCaption(const QString& Value);
    void SetStatus(const QString& Value);
    void SetWork(qint64 Position, qint64 Total, const QString& Text);

    std::unique_ptr<IDZProgress> FOwnProgress;
};

class TDZMAPI {
public:
    explicit TDZMAPI(IDZProgress* aProgress = nullptr);
    ~TDZMAPI();
    TDZMAPI(const TDZMAPI&) = delete;
    TDZMAPI& operator=(const TDZMAPI&) = delete;

    bool ProgressCreated = false;
    IDZProgress* Progress = nullptr;
    bool SilentMode = false;
    bool ProgressCloseAfterSend = true;
    bool Error = false;

    bool Cancel() const { return Progress && Progress->Cancel(); }

    // Hands the mail to the desktop's mail program, which shows it for
    // sending. Sender, SenderAddress and EmailReturnReceipt are not used.
    bool Send(const QString& EMailAddress, const QString& EMailAddressCC, const QString& EMailAddressBCC,
              const QString& EmailSubject, const QString& EmailText, const TStringList* EmailAttachments,
              bool EmailReturnReceipt, const QString& Sender, const QString& SenderAddress);

private:
    std::unique_ptr<IDZProgress> FOwnProgress;
};

// POP3 login: the number of waiting messages, or -1 after showing the error.
// Host may carry ":port" (995: TLS from the start, else STARTTLS required).
int CheckPOP3Account(const QString& Host, const QString& User, const QString& Password);

bool SendMailSMTP(const QString& AttachmentFile, const QString& Recipient, const QString& Sender,
                  const QString& SenderName, const QString& Provider, const QString& Subject, const QString& Text,
                  const QString& PopProvider, const QString& PopUser, const QString& PopPassword,
                  TSmtpAuthType AuthType, int Port);
bool SendMailSMTPFiles(const TStringList& Attachments, const QString& Recipient, const QString& Sender,
                       const QString& SenderName, const QString& Provider, const QString& Subject,
                       const QString& Text, const QString& PopProvider, const QString& PopUser,
                       const QString& PopPassword, TSmtpAuthType AuthType, int Port);

bool SendMailMAPI(const QString& AttachmentFile, const QString& Recipient, const QString& Sender,
                  const QString& Subject, const QString& Text);
bool SendMailMAPIFiles(const TStringList& Attachments, const QString& Recipient, const QString& Sender,
                       const QString& Subject, const QString& Text);
bool SendMailMAPIText(const QString& Recipient, const QString& Sender, const QString& Subject, const QString& Text);

} // namespace kl
