#include "web/listen_address.h"

#include <QNetworkInterface>
#include <QUrl>

#include <algorithm>

namespace korvalo {

namespace {

std::optional<quint16> portNumber(const QString& text)
{
    bool number = false;
    const uint port = text.toUInt(&number);
    if (!number || port > 65535 || !text.front().isDigit())
        return std::nullopt;
    return quint16(port);
}

QString pageUrl(const QHostAddress& address, quint16 port)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address.toString());
    url.setPort(port);
    url.setPath(QStringLiteral("/"));
    return url.toString();
}

}  // namespace

std::optional<ListenAddress> parseListenAddress(const QString& text)
{
    ListenAddress listen;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0 || !listen.address.setAddress(text.mid(1, close - 1))
            || listen.address.protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
        const QString rest = text.mid(close + 1);
        if (rest.isEmpty())
            return listen;
        const auto port = rest.startsWith(u':') ? portNumber(rest.mid(1)) : std::nullopt;
        if (!port)
            return std::nullopt;
        listen.port = *port;
        return listen;
    }
    if (text.count(u':') > 1) {  // IPv6 without brackets takes no port
        if (!listen.address.setAddress(text) || listen.address.protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
        return listen;
    }
    const qsizetype colon = text.indexOf(u':');
    if (colon >= 0) {
        const auto port = portNumber(text.mid(colon + 1));
        if (!port)
            return std::nullopt;
        listen.port = *port;
    }
    // Four numbers: the system's short forms ("1.2.3" for 1.2.0.3) would surprise.
    const QString address = text.left(colon < 0 ? text.size() : colon);
    if (address.count(u'.') != 3 || !listen.address.setAddress(address)
        || listen.address.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    return listen;
}

QStringList pageUrls(const QHostAddress& bound, quint16 port, const QList<QHostAddress>& machine)
{
    const bool any4 = bound == QHostAddress(QHostAddress::AnyIPv4) || bound == QHostAddress(QHostAddress::Any);
    const bool any6 = bound == QHostAddress(QHostAddress::AnyIPv6) || bound == QHostAddress(QHostAddress::Any);
    if (!any4 && !any6)
        return {pageUrl(bound, port)};
    QList<QHostAddress> reachable;
    for (const QHostAddress& address : machine) {
        if (address.isLoopback() || address.isLinkLocal())
            continue;
        const bool v4 = address.protocol() == QAbstractSocket::IPv4Protocol;
        if ((v4 && any4) || (!v4 && any6 && address.protocol() == QAbstractSocket::IPv6Protocol))
            reachable.append(address);
    }
    std::stable_partition(reachable.begin(), reachable.end(), [](const QHostAddress& a) {
        return a.protocol() == QAbstractSocket::IPv4Protocol;
    });
    QStringList urls;
    for (const QHostAddress& address : reachable)
        urls.append(pageUrl(address, port));
    return urls;
}

QList<QHostAddress> machineAddresses()
{
    QList<QHostAddress> addresses;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        if (!interface.flags().testFlag(QNetworkInterface::IsUp)
            || !interface.flags().testFlag(QNetworkInterface::IsRunning))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries())
            addresses.append(entry.ip());
    }
    return addresses;
}

}  // namespace korvalo
