#pragma once
// Does a host answer? An ICMP echo through an unprivileged ICMP socket
// (allowed by net.ipv4.ping_group_range); where the system does not allow
// one, a TCP connect to the database port stands for the echo.

#include <QString>
#include <QtGlobal>

#include <array>

namespace kl {

// True at the first of up to Count echoes (32 bytes of payload, each waiting
// TimeoutMs) that gets a reply; Count of 0 or less sends nothing. A host
// that cannot be resolved never answers.
// Without ICMP sockets each echo is a TCP connect to the port of the main
// connection (its "Port=", else 1433 for SQL Server and 3306 otherwise);
// only an accepted connection counts as a reply.
bool PingHost(const QString& Host, int Count, int TimeoutMs);

// The TCP stand-in for the echo: up to Count connects to Port, each given
// TimeoutMs; true at the first one accepted.
bool TcpPingHost(const QString& Host, quint16 Port, int Count, int TimeoutMs);

// The first IPv4 address of the host name or dotted address; 0.0.0.0 when
// it cannot be resolved or has none. Never raises.
void ResolveHostIPv4(const QString& Host, std::array<quint8, 4>& Address);

} // namespace kl
