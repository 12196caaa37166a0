#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvalo {

constexpr quint16 kDefaultHallPort = 8155;

struct ListenAddress {
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = kDefaultHallPort;
};

// --listen's ADDRESS[:PORT]: an IPv4 address ("0.0.0.0", "192.168.1.20:8155"), an IPv6 address
// alone ("::") or in brackets with a port ("[::]:8155"); the port 0 takes any free one. Nothing
// for a text that is none of these.
std::optional<ListenAddress> parseListenAddress(const QString& text);

// The page's address for each way a browser can reach a server listening on `bound`: the bound
// address itself, or, for all addresses, each of the machine's own (`machine`, loopback left out;
// IPv4 first), of the families that `bound` takes.
QStringList pageUrls(const QHostAddress& bound, quint16 port, const QList<QHostAddress>& machine);

// The machine's addresses on its network interfaces that are up.
QList<QHostAddress> machineAddresses();

}  // namespace korvalo
