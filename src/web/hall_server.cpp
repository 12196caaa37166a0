#include "web/hall_server.h"

#include "web/http_request.h"
#include "web/page_language.h"
#include "web/rate_limit.h"
#include "web/standings_source.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <utility>

namespace korvalo {

namespace {

using Headers = QList<std::pair<QByteArray, QByteArray>>;

QByteArray resource(const QString& name)
{
    QFile file(QStringLiteral(":/hall/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("korvalo-hall: the page's %s is missing from the program", qPrintable(name));
    return file.readAll();
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 426: return "Upgrade Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

// A whole response. Every response says what it is and is never sniffed or sent on as a referrer.
QByteArray httpResponse(int status, Headers headers, const QByteArray& body, bool headOnly, bool close)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    headers.prepend({"Date", QLocale::c()
                                 .toString(QDateTime::currentDateTimeUtc(), u"ddd, dd MMM yyyy hh:mm:ss 'GMT'")
                                 .toLatin1()});
    headers.emplaceBack("Content-Length", QByteArray::number(body.size()));
    headers.emplaceBack("X-Content-Type-Options", "nosniff");
    headers.emplaceBack("Referrer-Policy", "no-referrer");
    if (close)
        headers.emplaceBack("Connection", "close");
    for (const auto& [name, value] : std::as_const(headers))
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    if (!headOnly)
        out += body;
    return out;
}

QByteArray errorResponse(int status, Headers headers, bool headOnly, bool close)
{
    headers.prepend({"Content-Type", "text/plain; charset=utf-8"});
    headers.emplaceBack("Cache-Control", "no-store");
    return httpResponse(status, std::move(headers), reasonPhrase(status) + '\n', headOnly, close);
}

// Counts a connection for as long as its socket lives: a child of it, whoever deletes it (Qt
// WebSockets takes the socket's signals for itself).
class ConnectionCount : public QObject {
public:
    ConnectionCount(QTcpSocket& socket, std::shared_ptr<int> open) : QObject(&socket), m_open(std::move(open))
    {
        ++*m_open;
    }
    ~ConnectionCount() override { --*m_open; }

private:
    std::shared_ptr<int> m_open;
};

}  // namespace

struct HallServer::Client {
    RateLimit rate;
    bool answered = true;  // the last ping's pong came
};

// One HTTP connection until it closes or becomes a WebSocket: reads request heads within the
// limits and answers them, one after the other.
class HallServer::HttpConnection : public QObject {
public:
    HttpConnection(HallServer& server, QTcpSocket& socket)
        : QObject(&socket), m_server(server), m_socket(socket),
          m_rate(server.m_limits.burst, server.m_limits.refill, server.m_clock->now())
    {
        // Never more of a client's bytes in memory than one request head; the rest waits in the
        // system, which slows the client down.
        m_socket.setReadBufferSize(server.m_limits.maxRequestHead);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_socket.abort();
            m_socket.deleteLater();
        });
        connect(&m_socket, &QTcpSocket::readyRead, this, &HttpConnection::readRequests);
        connect(&m_socket, &QTcpSocket::disconnected, this, [this] { m_socket.deleteLater(); });
        m_timer.start(server.m_limits.requestTimeout);
        readRequests();
    }

private:
    void readRequests()
    {
        const HallLimits& limits = m_server.m_limits;
        while (!m_closing && m_socket.state() == QAbstractSocket::ConnectedState) {
            const qint64 available = m_socket.bytesAvailable();
            if (available == 0)
                return;
            if (m_idle) {  // a new request has begun: it has a while to arrive whole
                m_idle = false;
                m_timer.start(limits.requestTimeout);
            }
            const HttpRequest request =
                parseRequestHead(m_socket.peek(std::min<qint64>(available, limits.maxRequestHead)),
                                 limits.maxRequestHead);
            switch (request.status) {
            case HttpRequest::Status::Incomplete:
                return;
            case HttpRequest::Status::TooLarge:
                return finish(errorResponse(431, {}, false, true));
            case HttpRequest::Status::Malformed:
                return finish(errorResponse(400, {}, false, true));
            case HttpRequest::Status::HasBody:
                return finish(errorResponse(413, {}, false, true));
            case HttpRequest::Status::Complete:
                break;
            }
            if (!m_rate.take(m_server.m_clock->now()))
                return finish(errorResponse(429, {{"Retry-After", "10"}}, false, true));
            if (request.webSocket && request.path == "/ws" && request.method == "GET")
                return handOver();
            m_socket.skip(request.headSize);
            bool close = !request.keepAlive;
            const QByteArray response =
                m_server.response(request.method, request.path, request.acceptLanguage, close);
            if (m_socket.bytesToWrite() + response.size() > limits.maxBacklog) {
                m_socket.abort();  // it sends requests and reads no answers
                m_socket.deleteLater();
                return;
            }
            if (close)
                return finish(response);
            m_socket.write(response);
            m_idle = true;
            m_timer.start(limits.idleTimeout);
        }
    }

    // Sends the last response and closes once it has gone; a client that does not take it is cut
    // off when the request's time is up.
    void finish(const QByteArray& response)
    {
        m_closing = true;
        m_socket.write(response);
        m_timer.start(m_server.m_limits.requestTimeout);
        m_socket.disconnectFromHost();
    }

    // The request is left unread for the WebSocket server, which reads and answers the handshake.
    // A connection whose handshake it refuses or times out goes when it closes; one it takes is
    // given to its WebSocket (takeWebSockets).
    void handOver()
    {
        m_timer.stop();
        m_socket.disconnect(this);
        QTcpSocket* socket = &m_socket;
        m_server.m_handshaking.insert(socket);
        connect(socket, &QObject::destroyed, &m_server, [server = &m_server, socket] {
            server->m_handshaking.remove(socket);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        m_server.m_webSockets->handleConnection(socket);
        deleteLater();
    }

    HallServer& m_server;
    QTcpSocket& m_socket;
    RateLimit m_rate;
    QTimer m_timer;       // the time left for a request to arrive, or for an idle connection
    bool m_idle = false;  // waiting for the next request, after an answer
    bool m_closing = false;
};

HallServer::HallServer(StandingsSource& source, HallLimits limits, std::shared_ptr<SteadyClock> clock,
                       QObject* parent)
    : QObject(parent), m_source(source), m_limits(limits), m_clock(std::move(clock)),
      m_server(new QTcpServer(this)),
      m_webSockets(new QWebSocketServer(QStringLiteral("korvalo-hall"), QWebSocketServer::NonSecureMode, this)),
      m_json(standingsJson(source.standings()))
{
    m_pageDutch = resource(QStringLiteral("index.html"));
    m_pageEnglish = QByteArray(m_pageDutch).replace("<html lang=\"nl\">", "<html lang=\"en\">");
    m_style = resource(QStringLiteral("hall.css"));
    m_script = resource(QStringLiteral("hall.js"));
    m_icon = resource(QStringLiteral("favicon.svg"));

    m_webSockets->setHandshakeTimeout(m_limits.requestTimeout);
    connect(m_server, &QTcpServer::newConnection, this, &HallServer::acceptConnections);
    connect(m_webSockets, &QWebSocketServer::newConnection, this, &HallServer::takeWebSockets);
    connect(&source, &StandingsSource::changed, this, &HallServer::publish);
    m_ping.setInterval(m_limits.pingInterval);
    connect(&m_ping, &QTimer::timeout, this, &HallServer::pingClients);
    m_ping.start();
}

HallServer::~HallServer() = default;

bool HallServer::listen(const QHostAddress& address, quint16 port)
{
    return m_server->listen(address, port);
}

QString HallServer::errorString() const
{
    return m_server->errorString();
}

QHostAddress HallServer::address() const
{
    return m_server->serverAddress();
}

quint16 HallServer::port() const
{
    return m_server->serverPort();
}

void HallServer::acceptConnections()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        if (*m_open >= m_limits.maxConnections) {
            // Told, and closed at once: a full server keeps no socket for a client it refuses.
            socket->write(errorResponse(503, {{"Retry-After", "10"}}, false, true));
            socket->flush();
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new ConnectionCount(*socket, m_open);
        new HttpConnection(*this, *socket);
    }
}

void HallServer::takeWebSockets()
{
    while (QWebSocket* socket = m_webSockets->nextPendingConnection()) {
        socket->setParent(this);
        // Its connection, which Qt WebSockets leaves to whoever handed it over, now lives and
        // goes with it.
        for (QTcpSocket* connection : std::as_const(m_handshaking)) {
            if (connection->peerPort() == socket->peerPort() && connection->peerAddress() == socket->peerAddress()) {
                m_handshaking.remove(connection);
                disconnect(connection, &QTcpSocket::disconnected, connection, &QObject::deleteLater);
                connection->setParent(socket);
                break;
            }
        }
        socket->setMaxAllowedIncomingFrameSize(m_limits.maxMessage);
        socket->setMaxAllowedIncomingMessageSize(m_limits.maxMessage);
        m_clients.insert(socket, std::make_shared<Client>(
                                     Client{RateLimit(m_limits.burst, m_limits.refill, m_clock->now())}));
        // The page sends nothing; a client that talks is held to the rate, and one that floods
        // is dropped.
        const auto received = [this, socket] {
            const auto client = m_clients.value(socket);
            if (client && !client->rate.take(m_clock->now()))
                socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("too many messages"));
        };
        connect(socket, &QWebSocket::textMessageReceived, this, received);
        connect(socket, &QWebSocket::binaryMessageReceived, this, received);
        connect(socket, &QWebSocket::pong, this, [this, socket] {
            if (const auto client = m_clients.value(socket))
                client->answered = true;
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { dropClient(socket); });
        socket->sendTextMessage(QString::fromUtf8(m_json));
    }
}

void HallServer::dropClient(QWebSocket* socket)
{
    if (m_clients.remove(socket))
        socket->deleteLater();
}

void HallServer::publish()
{
    const QByteArray json = standingsJson(m_source.standings());
    if (json == m_json)
        return;
    m_json = json;
    const QString text = QString::fromUtf8(m_json);
    for (QWebSocket* socket : m_clients.keys()) {
        if (!m_clients.contains(socket))
            continue;  // dropped while this went round
        if (socket->bytesToWrite() > m_limits.maxBacklog) {
            socket->abort();  // it reads nothing: no backlog grows for it
            dropClient(socket);
            continue;
        }
        socket->sendTextMessage(text);
    }
}

void HallServer::pingClients()
{
    for (QWebSocket* socket : m_clients.keys()) {
        const auto client = m_clients.value(socket);
        if (!client)
            continue;
        if (!client->answered) {
            socket->abort();  // gone without a word: a phone that went to sleep, a dropped link
            dropClient(socket);
            continue;
        }
        client->answered = false;
        socket->ping();
    }
}

QByteArray HallServer::response(const QByteArray& method, const QByteArray& path,
                                const QByteArray& acceptLanguage, bool& close) const
{
    const bool headOnly = method == "HEAD";
    if (method != "GET" && !headOnly)
        return errorResponse(405, {{"Allow", "GET, HEAD"}}, false, close);
    const auto ok = [&](const QByteArray& type, const QByteArray& body, Headers extra = {}) {
        extra.prepend({"Content-Type", type});
        return httpResponse(200, std::move(extra), body, headOnly, close);
    };
    if (path == "/") {
        const bool english = pageLanguage(acceptLanguage) == PageLanguage::English;
        return ok("text/html; charset=utf-8", english ? m_pageEnglish : m_pageDutch,
                  {{"Cache-Control", "no-cache"},
                   {"Vary", "Accept-Language"},
                   {"Content-Security-Policy",
                    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
                    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"}});
    }
    if (path == "/hall.css")
        return ok("text/css; charset=utf-8", m_style, {{"Cache-Control", "no-cache"}});
    if (path == "/hall.js")
        return ok("text/javascript; charset=utf-8", m_script, {{"Cache-Control", "no-cache"}});
    if (path == "/favicon.svg")
        return ok("image/svg+xml", m_icon, {{"Cache-Control", "max-age=86400"}});
    if (path == "/api/standings") {
        // Public standings, for a club's own page elsewhere.
        return ok("application/json; charset=utf-8", m_json + '\n',
                  {{"Cache-Control", "no-store"}, {"Access-Control-Allow-Origin", "*"}});
    }
    if (path == "/ws")
        return errorResponse(426, {{"Upgrade", "websocket"}}, headOnly, close);
    return errorResponse(404, {}, headOnly, close);
}

}  // namespace korvalo
