#pragma once
// The proxy that the system's settings name, in the text form the product
// reads: "host:port" when one proxy serves every protocol, otherwise
// entries "protocol=host:port" separated by ";" (protocols http, https, ftp,
// socks). Empty when no proxy is set.
//
// Here the system's settings are the environment that libcurl follows too:
// http_proxy, https_proxy, ftp_proxy and all_proxy (the last three also in
// upper case); an all_proxy with a socks scheme is the socks entry,
// otherwise it serves the protocols that have no variable of their own.

#include <QString>

namespace kl {

QString SystemProxyList();

} // namespace kl
