#pragma once
// Small helpers at the network edge of the program: the proxy of the
// system's settings, downloading a file with a progress window, the default
// mail accounts of the mail programs, and dialling a telephone number.

#include <QString>
#include <QtGlobal>

namespace kl {

// Protocol numbers: 0 "http", 1 "https", 2 "ftp", 3 "gopher", 4 "socks";
// other numbers give an empty text.
QString ProxyProtocolName(int Protocol);

// The proxy list of the system's settings: "host:port" for all protocols, or
// entries "protocol=host:port" separated by ";" or blanks; empty when the
// system names no proxy.
QString ReadIEProxyList();

// The proxy for Protocol, in lower case: the protocol's entry of the list,
// or the one proxy of a list without entries. False when there is none (a
// list whose entries do not name the protocol has none for it); an entry
// without port gives true with an empty Host.
bool GetIEProxy(int Protocol, QString& Host, quint16& Port);

// Downloads URL into FileName with a progress window titled Title
// ("Dateidownload" when empty). True when the server answered with success
// and everything arrived. The data goes to a temporary file that replaces
// FileName only then; an error status, a transfer error or a cancel leaves
// FileName as it was.
bool DownloadFile(const QString& URL, const QString& FileName, const QString& Title);

// The SMTP server and sender address of the default mail account (Internet
// account manager, then Outlook's account manager) in the per-user
// registry; each stays as it was when its key does not exist. True when
// both are not empty.
bool GetDefaultSMTPAccount(QString& Server, QString& EmailAddress);
// The POP3 server and user name of the default mail account, looked for
// under Outlook's account manager when Server is empty, then under the
// Internet account manager when Server is still empty. True when both are
// not empty.
bool GetDefaultPOP3Account(QString& Server, QString& UserName);

// Hands a tel: address of Number (unchanged) to the desktop; true when the
// desktop took it.
bool DialPhoneNumber(const QString& Number);

} // namespace kl
