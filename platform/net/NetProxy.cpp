/*
 * Turns the proxy variables of the environment into one list of the form
 * "http=host:port;https=host:port", empty when none is set. A protocol's own variable goes before
 * all_proxy, which fills the gaps.
 */
#include "net/NetProxy.h"

#include <QStringList>
#include <QUrl>

namespace kl {

namespace {

QString EnvValue(const char* Lower, const char* Upper)
{
    QString v = qEnvironmentVariable(Lower).trimmed();
    // A value of blanks counts as unset; the lower-case name wins.
    if (v.isEmpty() && Upper)
        v = qEnvironmentVariable(Upper).trimmed();
    return v;
}

// "http://user:pw@host:3128/" -> "host:3128"; the login is not part of the list.
QString HostAndPort(const QString& Value)
{
    // Without a scheme, "proxy:3128" would be parsed with "proxy" as the scheme.
    const QUrl url(Value.contains(QLatin1String("://")) ? Value : QLatin1String("http://") + Value);
    if (url.host().isEmpty())
        return {};
    return url.port() > 0 ? url.host() + QLatin1Char(':') + QString::number(url.port()) : url.host();
}

} // namespace

QString SystemProxyList()
{
    struct Protocol { const char* Name; const char* Lower; const char* Upper; };
    // libcurl reads http_proxy in lower case only.
    static const Protocol protocols[] = {
        {"http", "http_proxy", nullptr},
        {"https", "https_proxy", "HTTPS_PROXY"},
        {"ftp", "ftp_proxy", "FTP_PROXY"},
    };
    const QString all = EnvValue("all_proxy", "ALL_PROXY");
    const bool allIsSocks = all.startsWith(QLatin1String("socks"), Qt::CaseInsensitive);
    const QString allHost = all.isEmpty() ? QString() : HostAndPort(all);

    QStringList entries;
    bool ownVariable = false;
    for (const Protocol& p : protocols) {
        QString host = HostAndPort(EnvValue(p.Lower, p.Upper));
        if (!host.isEmpty())
            ownVariable = true;
        else if (!allIsSocks)
            host = allHost;
        if (!host.isEmpty())
            entries << QLatin1String(p.Name) + QLatin1Char('=') + host;
    }
    // With all_proxy alone the bare "p:8080" is enough; once https_proxy is set to q:3128 the list
    // reads "http=p:8080;https=q:3128;ftp=p:8080".
    if (allIsSocks && !allHost.isEmpty())
        entries << QLatin1String("socks=") + allHost;
    else if (!ownVariable && !allHost.isEmpty())
        return allHost;
    return entries.join(QLatin1Char(';'));
}

} // namespace kl
