#pragma once

#include "common/steady_clock.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace korvalo {

class StandingsSource;
class RateLimit;

// What one client may take of the hall's server.
struct HallLimits {
    int maxConnections = 400;                          // open at once, WebSockets included
    qsizetype maxRequestHead = 8 * 1024;               // bytes of one request's head
    std::chrono::milliseconds requestTimeout{10'000};  // for a request head to arrive whole
    std::chrono::milliseconds idleTimeout{30'000};     // a connection kept open with no request
    int burst = 20;                                    // requests (or messages) at once, per connection
    std::chrono::milliseconds refill{500};             // and one more each this often
    std::chrono::milliseconds pingInterval{30'000};    // a WebSocket that misses two pings is dropped
    qint64 maxBacklog = 1024 * 1024;                   // bytes waiting for a client that does not read
    quint64 maxMessage = 1024;                         // bytes of a message a page sends
};

// The hall's web server: the standings page (its HTML, style, script and icon, built into the
// program), the standings as JSON at /api/standings, and at /ws a WebSocket that is sent the same
// JSON at once and again whenever the standings change. Read-only: GET and HEAD of these paths
// and nothing else; no request bodies. HTTP/1.1 with keep-alive, read here within HallLimits;
// the WebSocket handshake and frames are Qt WebSockets'.
class HallServer : public QObject {
    Q_OBJECT
public:
    explicit HallServer(StandingsSource& source, HallLimits limits = {},
                        std::shared_ptr<SteadyClock> clock = systemSteadyClock(), QObject* parent = nullptr);
    ~HallServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    QString errorString() const;
    QHostAddress address() const;
    quint16 port() const;

    int connections() const { return *m_open; }
    int webSockets() const { return int(m_clients.size()); }

private:
    class HttpConnection;
    struct Client;

    void acceptConnections();
    void takeWebSockets();
    void publish();
    void pingClients();
    void dropClient(QWebSocket* socket);
    // The response to a complete request head; closes the connection after it when asked.
    QByteArray response(const QByteArray& method, const QByteArray& path,
                        const QByteArray& acceptLanguage, bool& close) const;

    StandingsSource& m_source;
    const HallLimits m_limits;
    std::shared_ptr<SteadyClock> m_clock;
    QTcpServer* m_server;
    QWebSocketServer* m_webSockets;
    QHash<QWebSocket*, std::shared_ptr<Client>> m_clients;
    QSet<QTcpSocket*> m_handshaking;  // handed to the WebSocket server, not yet upgraded
    QByteArray m_json;  // the standings now
    QByteArray m_pageDutch, m_pageEnglish, m_style, m_script, m_icon;
    QTimer m_ping;
    std::shared_ptr<int> m_open = std::make_shared<int>(0);  // connections open
};

}  // namespace korvalo
