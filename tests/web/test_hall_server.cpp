/*
 * Runs a real HallServer on a loopback port and talks to it as browsers and unruly clients would.
 * Each test sets up a FixedSource, starts the server through serve(), sends raw bytes with a Peer
 * or opens a QWebSocket, and then checks the answers and the server's connection counts. All
 * waiting goes through the Qt event loop, which the sockets on both ends need in order to make
 * progress. The request rate follows a fake clock that stands still unless a test moves it, while
 * timeouts and pings are tested by really waiting.
 */
#include "fakes/fake_steady_clock.h"
#include "web/hall_server.h"
#include "web/standings_source.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTimeZone>
#include <QTest>
#include <QWebSocket>

using namespace korvalo;
using namespace std::chrono_literals;

namespace {

constexpr int kWait = 60000;  // generous: a busy machine only makes things later

// Standings set by hand. Assigning `now` directly prepares them before the server starts; set()
// also announces the change.
class FixedSource : public StandingsSource {
public:
    Standings now;
    Standings standings() const override { return now; }
    void set(const Standings& standings)
    {
        // Stored before the signal goes out, so a listener that asks for the standings right away
        // gets the new ones. The signal is sent even when nothing differs, which liveFeed() uses.
        now = standings;
        emit changed();
    }
};

// Only `runs` varies, so two calls with the same number give equal standings and different numbers
// give different JSON. The times have a fixed offset of one hour, so the text does not depend on
// the time zone of the machine.
Standings someStandings(int runs)
{
    Standings s;
    s.event = QStringLiteral("Open dag");
    s.runs = runs;
    s.best = {{1, 42, QStringLiteral("Anna d."), 3}, {2, 45, QStringLiteral("Piet J."), 0}};
    s.newest = {{{2, 45, QStringLiteral("Piet J."), 0}, QDateTime(QDate(2026, 12, 15), QTime(14, 3), QTimeZone(3600))}};
    s.updated = QDateTime(QDate(2026, 12, 15), QTime(14, 3), QTimeZone(3600));
    return s;
}

// One response as the client received it.
struct Response {
    // Stays 0 when no response came, which matches no status a test expects.
    int status = 0;
    // A header sent twice keeps only its last value here.
    QHash<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
};

// The responses in `bytes`; a response whose body has not all come is left out.
QList<Response> responsesIn(QByteArray bytes, bool headOnly = false)
{
    // Works on its own copy of the bytes, cutting one finished response off the front per round,
    // so callers can pass everything received so far again and again.
    QList<Response> responses;
    for (;;) {
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        if (end < 0)
            return responses;
        // Splitting at the line feed leaves a carriage return on each line; trimmed() takes it off
        // the header values.
        const QList<QByteArray> lines = bytes.left(end).split('\n');
        Response response;
        // From "HTTP/1.1 200 OK" this takes the second word. If there is none, value() gives an
        // empty text and the status becomes 0.
        response.status = lines.front().split(' ').value(1).toInt();
        for (const QByteArray& line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            response.headers.insert(line.left(colon).toLower(), line.mid(colon + 1).trimmed());
        }
        // The answer to HEAD names the length of a body that is not sent, so waiting for those
        // bytes would never end. A missing length counts as 0.
        const qsizetype length = headOnly ? 0 : response.headers.value("content-length").toLongLong();
        // With a head of 100 bytes, blank line included, and a length of 20, the response is
        // complete from 120 bytes on. Until then it stays out of the list.
        if (bytes.size() < end + 4 + length)
            return responses;
        response.body = bytes.mid(end + 4, length);
        bytes.remove(0, end + 4 + length);
        responses.append(response);
    }
}

// A client on a plain connection: what it sends, everything that came back, and whether the
// server has closed.
class Peer : public QObject {
public:
    // The signals are connected before the connection is started, so neither early bytes nor an
    // early close is missed. Connecting goes on in the background; connected() waits for it.
    explicit Peer(quint16 port)
    {
        connect(&socket, &QTcpSocket::readyRead, this, [this] { received += socket.readAll(); });
        connect(&socket, &QTcpSocket::disconnected, this, [this] { closed = true; });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    bool connected() { return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, kWait); }
    // May be called before the connection is up: the socket holds the bytes until it is.
    void send(const QByteArray& bytes) { socket.write(bytes); }
    // `count` is the total since the connection was opened, not the number still to come: after
    // one response, three further requests are awaited with 4. Pass headOnly for HEAD, or the
    // missing body keeps it waiting until the time is up.
    bool waitForResponses(int count, bool headOnly = false)
    {
        return QTest::qWaitFor([&] { return responsesIn(received, headOnly).size() >= count; }, kWait);
    }
    bool waitForClose() { return QTest::qWaitFor([this] { return closed; }, kWait); }

    QTcpSocket socket;
    QByteArray received;
    bool closed = false;
};

// `extra` is whole header lines, each with its own line end; the last "\r\n" here is the blank
// line that closes the head.
QByteArray get(const QByteArray& path, const QByteArray& extra = {})
{
    return "GET " + path + " HTTP/1.1\r\nHost: hall\r\n" + extra + "\r\n";
}

}  // namespace

// The clock is shared with every server made by serve(). It is moved only by requestRate(), so
// elsewhere a connection gets its burst and no refill, however long the test really takes.
class TestHallServer : public QObject {
    Q_OBJECT

    std::shared_ptr<test::FakeSteadyClock> m_clock = std::make_shared<test::FakeSteadyClock>();

    // The server refers to the source, so callers declare the source first and it is destroyed
    // last. Port 0 lets the system choose a free one, which tests read back with port(). A failure
    // to listen ends the program, as a helper that returns a value cannot fail the test itself.
    std::unique_ptr<HallServer> serve(FixedSource& source, HallLimits limits = {})
    {
        auto server = std::make_unique<HallServer>(source, limits, m_clock);
        if (!server->listen(QHostAddress::LocalHost, 0))
            qFatal("cannot listen: %s", qPrintable(server->errorString()));
        return server;
    }

    // One request on its own connection, its response.
    Response ask(quint16 port, const QByteArray& request)
    {
        // The connection closes when this goes out of scope, so the server may still count it for
        // a moment after ask() returns.
        Peer peer(port);
        peer.send(request);
        // The method decides how the answer is read, so a HEAD request is recognised here and the
        // caller need not say so.
        const bool head = request.startsWith("HEAD");
        if (!peer.waitForResponses(1, head))
            return {};
        return responsesIn(peer.received, head).front();
    }

private slots:
    // Only the page's own files and the standings are served, each as what it is; anything else
    // is not found, and only GET and HEAD are taken.
    void routes_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("page") << get("/") << 200 << QByteArray("text/html; charset=utf-8");
        QTest::newRow("page with a query") << get("/?kiosk=1") << 200 << QByteArray("text/html; charset=utf-8");
        QTest::newRow("style") << get("/hall.css") << 200 << QByteArray("text/css; charset=utf-8");
        QTest::newRow("script") << get("/hall.js") << 200 << QByteArray("text/javascript; charset=utf-8");
        QTest::newRow("icon") << get("/favicon.svg") << 200 << QByteArray("image/svg+xml");
        QTest::newRow("standings") << get("/api/standings") << 200 << QByteArray("application/json; charset=utf-8");
        QTest::newRow("HEAD") << QByteArray("HEAD /api/standings HTTP/1.1\r\n\r\n") << 200
                              << QByteArray("application/json; charset=utf-8");
        // The path exists but speaks only WebSocket, so the answer is 426 (upgrade required) and
        // not 404.
        QTest::newRow("live feed without the upgrade") << get("/ws") << 426 << QByteArray("text/plain; charset=utf-8");
        // A complete and valid handshake on another path is simply ignored: the standings come
        // back as for a plain request.
        QTest::newRow("upgrade elsewhere")
            << get("/api/standings", "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n")
            << 200 << QByteArray("application/json; charset=utf-8");
        // Paths have to match exactly. A trailing or doubled slash, dots plain or percent-encoded,
        // a file name from the disk and a longer path are all unknown, and none is tidied up into
        // a known one.
        for (const char* path : {"/index.html", "/hall.css/", "//hall.css", "/../etc/passwd", "/%2e%2e/etc/passwd",
                                 "/Topscore.txt", "/page/hall.js", "/api/standings/1"})
            QTest::newRow(path) << get(path) << 404 << QByteArray("text/plain; charset=utf-8");
        // The path is a known one, so it is the method alone that leads to 405.
        for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS"})
            QTest::newRow(method) << QByteArray(method) + " /api/standings HTTP/1.1\r\n\r\n" << 405
                                  << QByteArray("text/plain; charset=utf-8");
    }
    void routes()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, type);
        FixedSource source;
        source.now = someStandings(5);
        const auto server = serve(source);
        const Response response = ask(server->port(), request);
        QCOMPARE(response.status, status);
        QCOMPARE(response.headers.value("content-type"), type);
        // These two headers are expected on error answers as well, so they are checked before the
        // cases part.
        QCOMPARE(response.headers.value("x-content-type-options"), QByteArray("nosniff"));
        QCOMPARE(response.headers.value("referrer-policy"), QByteArray("no-referrer"));
        if (status == 405)
            QCOMPARE(response.headers.value("allow"), QByteArray("GET, HEAD"));
        if (request.startsWith("HEAD")) {
            QVERIFY(response.body.isEmpty());
            // HEAD must name the length that GET would send: the JSON and one byte for the line
            // feed after it.
            QCOMPARE(response.headers.value("content-length").toInt(), int(standingsJson(source.now).size() + 1));
        } else if (type.startsWith("application/json")) {
            QCOMPARE(response.body, standingsJson(source.now) + '\n');
            // Other sites may read the standings, and no cache may keep them, since they change
            // during the event.
            QCOMPARE(response.headers.value("access-control-allow-origin"), QByteArray("*"));
            QCOMPARE(response.headers.value("cache-control"), QByteArray("no-store"));
        }
    }

    // The page is in Dutch unless the browser prefers English, and may load nothing from
    // elsewhere: its policy allows only its own server, and none of its files names another.
    void pageIsItsOwn()
    {
        FixedSource source;
        const auto server = serve(source);
        const Response dutch = ask(server->port(), get("/"));
        QVERIFY(dutch.body.contains("<html lang=\"nl\">"));
        const Response english = ask(server->port(), get("/", "Accept-Language: en-GB,en;q=0.9,nl;q=0.8\r\n"));
        QVERIFY(english.body.contains("<html lang=\"en\">"));
        // The same path gives two texts, so a cache must be told which request header the choice
        // depends on.
        QCOMPARE(english.headers.value("vary"), QByteArray("Accept-Language"));
        const QByteArray policy = dutch.headers.value("content-security-policy");
        QVERIFY(policy.startsWith("default-src 'none';"));
        // After the first rule, which forbids everything, each further one must be a name with
        // exactly one source, 'self' or 'none'. A second source, a host or 'unsafe-inline' fails,
        // and so does an empty rule after a trailing semicolon.
        for (const QByteArray& allowed : policy.split(';').mid(1)) {
            const QList<QByteArray> words = allowed.trimmed().split(' ');
            QVERIFY2(words.size() == 2 && (words[1] == "'self'" || words[1] == "'none'"), allowed.constData());
        }
        // Finds a scheme followed by a host, style imports, url( in a style sheet, and addresses
        // that start with two slashes and contain a dot. A code comment with a blank after its
        // slashes does not match.
        const QRegularExpression elsewhere(QStringLiteral("[a-z]+://[a-z0-9]|@import|url\\(|//[a-z0-9.-]+\\.[a-z]"),
                                           QRegularExpression::CaseInsensitiveOption);
        for (const char* path : {"/", "/hall.css", "/hall.js"}) {
            const QString text = QString::fromUtf8(ask(server->port(), get(path)).body);
            // An empty text would pass the search without showing anything, so a body is required
            // first.
            QVERIFY2(!text.isEmpty() && !elsewhere.match(text).hasMatch(), path);
        }
    }

    // One connection serves request after request, sent one by one or all at once, and closes
    // only when asked.
    void keepAlive()
    {
        FixedSource source;
        const auto server = serve(source);
        Peer peer(server->port());
        peer.send(get("/hall.css"));
        QVERIFY(peer.waitForResponses(1));
        // Three requests in one write. The server has to find where each head ends and answer in
        // the order asked, and the close asked for by the last must not cut off the two before it.
        peer.send(get("/api/standings") + get("/favicon.svg") + get("/", "Connection: close\r\n"));
        QVERIFY(peer.waitForResponses(4));
        const QList<Response> responses = responsesIn(peer.received);
        QCOMPARE(responses.size(), 4);
        QCOMPARE(responses[1].headers.value("content-type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(responses[2].headers.value("content-type"), QByteArray("image/svg+xml"));
        QCOMPARE(responses[3].headers.value("connection"), QByteArray("close"));
        QVERIFY(peer.waitForClose());
        // The client can see the close before the server has finished its own count, hence the
        // wait.
        QTRY_COMPARE_WITH_TIMEOUT(server->connections(), 0, kWait);
    }

    // A request that breaks a bound or the rules is answered with why, and its connection closed.
    void refusedRequests_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        // The blank line never comes: the refusal has to follow from the size alone.
        QTest::newRow("head too large") << QByteArray("GET / HTTP/1.1\r\nX: ") + QByteArray(9000, 'a') << 431;
        // This head is complete, 8204 bytes with its blank line, so it is refused for its size and
        // not because the end is missing.
        QTest::newRow("head just too large") << get("/", "X: " + QByteArray(8192 - 23, 'a') + "\r\n") << 431;
        // No byte of the body is sent. The announced length is enough for the refusal, so the
        // server does not wait for the rest.
        QTest::newRow("a body") << QByteArray("POST /api/standings HTTP/1.1\r\nContent-Length: 100000000\r\n\r\n") << 413;
        // The blank line makes this a finished head, so it can be judged at once, and its first
        // line is no request.
        QTest::newRow("not HTTP") << QByteArray("HELLO\r\n\r\n") << 400;
        // Line feeds alone never form the end of a head, so this counts as unfinished until it
        // passes the bound: 431, not 400.
        QTest::newRow("bare line feeds, too long") << QByteArray("GET / HTTP/1.1\n") + QByteArray(9000, '\n') << 431;
    }
    void refusedRequests()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        FixedSource source;
        const auto server = serve(source);
        Peer peer(server->port());
        peer.send(bytes);
        QVERIFY(peer.waitForResponses(1));
        QCOMPARE(responsesIn(peer.received).front().status, status);
        QVERIFY(peer.waitForClose());
        QTRY_COMPARE_WITH_TIMEOUT(server->connections(), 0, kWait);
    }

    // A connection takes `burst` requests at once and then one per `refill`; beyond that it is
    // told to wait and closed.
    void requestRate()
    {
        FixedSource source;
        HallLimits limits;
        limits.burst = 3;
        limits.refill = 1s;
        const auto server = serve(source, limits);
        Peer peer(server->port());
        // Uses up the burst of 3 at one moment of the fake clock.
        peer.send(get("/api/standings") + get("/api/standings") + get("/api/standings"));
        QVERIFY(peer.waitForResponses(3));
        // One second on the clock gives back exactly one request. The fourth takes it, and the
        // fifth, at the same moment, gets 429.
        m_clock->time += 1s;
        peer.send(get("/api/standings"));
        QVERIFY(peer.waitForResponses(4));
        // Using up the allowance is not yet a reason to close; only a request beyond it is.
        QVERIFY(!peer.closed);
        peer.send(get("/api/standings"));
        QVERIFY(peer.waitForResponses(5));
        QCOMPARE(responsesIn(peer.received).back().status, 429);
        QVERIFY(peer.waitForClose());
    }

    // At the most connections, a further one is told so and closed at once; once one goes,
    // another is served.
    void connectionLimit()
    {
        FixedSource source;
        HallLimits limits;
        limits.maxConnections = 3;
        const auto server = serve(source, limits);
        // Each peer is held by pointer because a QObject can be neither copied nor moved. Keeping
        // them here keeps their connections open.
        std::vector<std::unique_ptr<Peer>> held;
        for (int i = 0; i < 3; ++i) {
            held.push_back(std::make_unique<Peer>(server->port()));
            QVERIFY(held.back()->connected());
        }
        // A client can be connected before the server has accepted it, so the test waits for the
        // server's own count before trying a fourth.
        QTRY_COMPARE_WITH_TIMEOUT(server->connections(), 3, kWait);
        Peer refused(server->port());
        QVERIFY(refused.waitForClose());
        const QList<Response> answer = responsesIn(refused.received);
        if (!answer.isEmpty())  // the system may drop the answer when it closes the connection
            QCOMPARE(answer.front().status, 503);
        // The refused connection must not take a place, not even for a while after its close.
        QCOMPARE(server->connections(), 3);

        // One place becomes free. The wait for 2 is needed: a request sent before the server has
        // noticed the close would be refused too.
        held.front()->socket.disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(server->connections(), 2, kWait);
        QCOMPARE(ask(server->port(), get("/api/standings")).status, 200);
    }

    // A request must arrive whole in its time, however slowly its bytes trickle in; a connection
    // that asks nothing more is closed after its idle time.
    void slowAndIdleClients()
    {
        FixedSource source;
        HallLimits limits;
        limits.requestTimeout = 300ms;
        limits.idleTimeout = 300ms;
        const auto server = serve(source, limits);

        Peer trickle(server->port());
        QVERIFY(trickle.connected());
        // A head of 2039 bytes at 20 ms each would take some 40 seconds, far beyond the 300 ms
        // allowed, so the close comes after a small part of it.
        const QByteArray head = get("/", "X-Pad: " + QByteArray(2000, 'a') + "\r\n");
        // Stops one byte short of the end, so the request is never complete, even if the server
        // were to wait for all of it.
        for (qsizetype sent = 0; sent < head.size() - 1 && !trickle.closed; ++sent) {
            trickle.send(head.mid(sent, 1));
            QTest::qWait(20);
        }
        QVERIFY2(trickle.closed, "a request trickling in byte by byte was served");
        // The connection is closed without an answer, unlike for a request that breaks a bound.
        QVERIFY(trickle.received.isEmpty());

        // Served once and then quiet: the idle time begins anew after a response.
        Peer idle(server->port());
        idle.send(get("/hall.css"));
        QVERIFY(idle.waitForResponses(1));
        QVERIFY(idle.waitForClose());
        // Sends nothing at all. Both limits are 300 ms, so this shows that such a connection ends,
        // not which of the two ends it.
        Peer silent(server->port());
        QVERIFY(silent.waitForClose());
        QTRY_COMPARE_WITH_TIMEOUT(server->connections(), 0, kWait);
    }

    // A page's live feed gets the standings at once and again when they change, and only then.
    void liveFeed()
    {
        FixedSource source;
        source.now = someStandings(5);
        const auto server = serve(source);
        QWebSocket client;
        QStringList messages;
        connect(&client, &QWebSocket::textMessageReceived, this, [&](const QString& m) { messages << m; });
        client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(server->port())));
        // Arrives without any change in the source: a new page does not have to wait for the next
        // finish.
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, kWait);
        QCOMPARE(messages[0].toUtf8(), standingsJson(someStandings(5)));
        QCOMPARE(server->webSockets(), 1);
        // A live feed counts in both numbers, so it also takes up one of the allowed connections.
        QCOMPARE(server->connections(), 1);

        // The signal goes out, but the standings are equal. A message for it would turn up as the
        // second one below and fail the comparison with 6 runs.
        source.set(someStandings(5));  // nothing new
        source.set(someStandings(6));
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 2, kWait);
        QCOMPARE(messages[1].toUtf8(), standingsJson(someStandings(6)));
        // Over HTTP the same JSON has a line feed at its end; messages on the live feed do not.
        QCOMPARE(ask(server->port(), get("/api/standings")).body, standingsJson(someStandings(6)) + '\n');

        client.close();
        QTRY_COMPARE_WITH_TIMEOUT(server->webSockets(), 0, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(server->connections(), 0, kWait);
        QCOMPARE(messages.size(), 2);
    }

    // The page sends nothing; a client that floods messages, or sends a large one, is dropped.
    void talkativeClients_data()
    {
        QTest::addColumn<int>("messages");
        QTest::addColumn<int>("size");
        // The burst is 3, so three small messages are accepted and the fourth goes over it.
        QTest::newRow("one more than the burst") << 4 << 10;
        // 2000 characters against a limit of 1024, so the first message is already too much.
        QTest::newRow("one large message") << 1 << 2000;
    }
    void talkativeClients()
    {
        QFETCH(int, messages);
        QFETCH(int, size);
        FixedSource source;
        HallLimits limits;
        limits.burst = 3;
        limits.maxMessage = 1024;
        const auto server = serve(source, limits);
        QWebSocket client;
        // Set up before open(), so that the signal cannot come before anyone listens.
        QSignalSpy opened(&client, &QWebSocket::connected);
        client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(server->port())));
        QVERIFY(opened.wait(kWait));
        QTRY_COMPARE_WITH_TIMEOUT(server->webSockets(), 1, kWait);
        // All but the last. With 4 messages these three fit in the burst, and the clock stands
        // still, so none of it is refilled.
        for (int i = 0; i < messages - 1; ++i)
            client.sendTextMessage(QString(size, u'x'));
        // Gives the server time to act on the messages so far. Without it, a client dropped too
        // early could still be counted as connected.
        QTest::qWait(100);
        // After three messages the client must still be there. In the row with one message nothing
        // has been sent yet, and the count is compared with itself.
        QCOMPARE(server->webSockets(), messages > 1 ? 1 : server->webSockets());
        client.sendTextMessage(QString(size, u'x'));
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::UnconnectedState, kWait);
        // Too many messages and too large a message may be reported by different codes. Either is
        // accepted in both rows; an ordinary close is not.
        QVERIFY(client.closeCode() == QWebSocketProtocol::CloseCodePolicyViolated
                || client.closeCode() == QWebSocketProtocol::CloseCodeTooMuchData);
        QTRY_COMPARE_WITH_TIMEOUT(server->connections(), 0, kWait);
    }

    // A handshake the WebSocket server refuses, or one that never ends, leaves no connection.
    void refusedHandshakes()
    {
        FixedSource source;
        HallLimits limits;
        // Bounds the handshake too, so that one left hanging ends within the test.
        limits.requestTimeout = 300ms;
        const auto server = serve(source, limits);
        Peer noKey(server->port());
        // Everything a handshake needs except the key, so the request looks like an upgrade but
        // cannot be accepted.
        noKey.send(get("/ws", "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"));
        QVERIFY(noKey.waitForClose());
        // 101 would mean that the server had switched to WebSocket. Whether another answer comes
        // before the close is left open.
        QVERIFY(!noKey.received.startsWith("HTTP/1.1 101"));
        // The key is there this time, but the version is 8 and not 13.
        Peer oldVersion(server->port());
        oldVersion.send(get("/ws", "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 8\r\n"
                                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"));
        QVERIFY(oldVersion.waitForClose());
        QTRY_COMPARE_WITH_TIMEOUT(server->connections(), 0, kWait);
        // Neither client may have been counted as a live feed.
        QCOMPARE(server->webSockets(), 0);
    }

    // A client that answers no ping (gone without closing: a phone asleep, a lost link) is
    // dropped after two; one that answers stays.
    void silentClientsAreDropped()
    {
        FixedSource source;
        HallLimits limits;
        // Real time, as the fake clock is not moved here: a client that stays silent is gone after
        // a few hundred milliseconds.
        limits.pingInterval = 200ms;
        const auto server = serve(source, limits);

        // QWebSocket answers pings by itself as long as the event loop runs, so the test has
        // nothing to send for it.
        QWebSocket live;
        QSignalSpy opened(&live, &QWebSocket::connected);
        live.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(server->port())));
        QVERIFY(opened.wait(kWait));

        // A plain socket does not know about pings: it collects their bytes like any others and
        // sends nothing back.
        Peer silent(server->port());  // shakes hands by hand and then never answers
        silent.send(get("/ws", "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"));
        // Only the start is looked at, since the bytes after the handshake are WebSocket frames
        // and no longer HTTP.
        QVERIFY(QTest::qWaitFor([&] { return silent.received.startsWith("HTTP/1.1 101"); }, kWait));
        // Both must be counted first, so that the 1 below really means one was dropped and the
        // other kept.
        QTRY_COMPARE_WITH_TIMEOUT(server->webSockets(), 2, kWait);
        QVERIFY(silent.waitForClose());
        QCOMPARE(server->webSockets(), 1);
        // Five times the interval of 200 ms, more than the two unanswered pings that end a silent
        // client.
        QTest::qWait(1000);  // five more pings
        QCOMPARE(live.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(server->webSockets(), 1);
    }
};

// Runs without a GUI application, so no display is needed; the event loop that the sockets depend
// on is still there.
QTEST_GUILESS_MAIN(TestHallServer)
#include "test_hall_server.moc"
