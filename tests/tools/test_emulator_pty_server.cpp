// The emulator's serving loop in-process, with the test as the host on its pty: replies to what is
// asked, a host that only writes kept waiting instead of filling memory, a host that hangs up and
// comes back, a script's unplug, and a stop that ends it from another thread.

#include "link/brick_vocabulary.h"
#include "link/tower/emulator_publish.h"
#include "link/wire/wire_protocol.h"
#include "tools/brick_pty_server.h"
#include "tools/brick_script.h"
#include "tools/brick_server.h"

#include <QBuffer>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

using namespace korvalo;
using namespace korvalo::emulator;

namespace {

using Clock = std::chrono::steady_clock;

// How long a host waits for what must come. Only a failing test waits it out, so it is generous
// enough for a machine under any load.
constexpr auto kPatience = std::chrono::seconds(20);

QByteArray requestLine(quint16 seq, wire::Verb verb, int32_t a)
{
    return wire::encodeRequest(wire::Request{seq, verb, a, 0, {}}) + '\n';
}

// A script's brick served on a thread of its own, published in a folder of the test's.
struct Serving {
    QString error;
    QTemporaryDir dir;
    Script script;
    BrickServer server;
    QBuffer log;
    QMutex sayLock;
    QStringList said;
    BrickPtyServer pty;
    std::thread thread;
    bool served = false;

    explicit Serving(const QString& scriptText = {})
        : script(*parseScript(scriptText, error))
        , server(script.brick, QStringLiteral("korvalo-brick script"), &script.faults)
        , pty(server, dir.filePath(QStringLiteral("brick.port")), [this](const QString& line) {
            const QMutexLocker locker(&sayLock);
            said << line;
        })
    {
        log.open(QIODevice::WriteOnly);
        pty.setLog(&log, false);
    }
    ~Serving() { finish(); }

    QString publishPath() const { return dir.filePath(QStringLiteral("brick.port")); }

    bool start()
    {
        if (!pty.open(error))
            return false;
        thread = std::thread([this] { served = pty.serve(error); });
        return true;
    }
    // Stops the loop and waits for it: afterwards its results may be read here.
    void finish()
    {
        pty.stop();
        if (thread.joinable())
            thread.join();
    }
    // The pty the publish file names once it names one, as the game would find it.
    QString published()
    {
        const auto deadline = Clock::now() + kPatience;
        while (Clock::now() < deadline) {
            if (const auto pty = readPublishedPort(publishPath()))
                return pty->path();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return {};
    }
};

// The game's side of the pty, reduced to bytes.
class Host {
public:
    explicit Host(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~Host() { close(); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    bool send(const QByteArray& bytes)
    {
        return ::write(m_fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    // Writes what the pty takes within a while; how much that was.
    qsizetype offer(const QByteArray& bytes, std::chrono::milliseconds wait)
    {
        pollfd fd{m_fd, POLLOUT, 0};
        if (::poll(&fd, 1, int(wait.count())) <= 0 || !(fd.revents & POLLOUT))
            return 0;
        return std::max<qsizetype>(::write(m_fd, bytes.constData(), size_t(bytes.size())), 0);
    }

    // The next line the brick sends, without its end; empty when none comes in time.
    QByteArray readLine()
    {
        const auto deadline = Clock::now() + kPatience;
        qsizetype end = -1;
        while ((end = m_received.indexOf('\n')) < 0 && Clock::now() < deadline) {
            pollfd fd{m_fd, POLLIN, 0};
            if (::poll(&fd, 1, 100) <= 0)
                continue;
            if (fd.revents & (POLLHUP | POLLERR))
                return {};
            char buffer[4096];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                m_received.append(buffer, n);
        }
        if (end < 0)
            return {};
        QByteArray line = m_received.first(end);
        m_received.remove(0, end + 1);
        return line;
    }

    std::optional<wire::Reply> reply(quint16 seq)
    {
        return wire::parseReply(readLine(), seq).value;
    }

    // True once the brick's side of the pty has gone.
    bool hungUp()
    {
        const auto deadline = Clock::now() + kPatience;
        while (Clock::now() < deadline) {
            pollfd fd{m_fd, POLLIN, 0};
            if (::poll(&fd, 1, 100) <= 0)
                continue;
            if (fd.revents & POLLHUP)
                return true;
            char buffer[4096];
            [[maybe_unused]] const ssize_t thrown = ::read(m_fd, buffer, sizeof buffer);
        }
        return false;
    }

private:
    int m_fd = -1;
    QByteArray m_received;
};

}  // namespace

class TestEmulatorPtyServer : public QObject {
    Q_OBJECT
private slots:
    // The pty it publishes answers requests sent together, each under its own number, logs them
    // in order, and a stop from another thread ends the loop and takes the publish file away.
    void servesThePublishedPtyUntilStopped()
    {
        Serving serving;
        QVERIFY2(serving.start(), qPrintable(serving.error));
        QCOMPARE(serving.published(), serving.pty.ptyPath());
        Host host(serving.pty.ptyPath());
        QVERIFY(host.isOpen());
        QVERIFY(host.send(requestLine(7, wire::Verb::Hello, wire::kProtocolVersion)
                          + requestLine(8, wire::Verb::Info, brick::kSelectorBrickKind)));
        QCOMPARE(host.reply(7), std::optional(wire::Reply{7, true, wire::kProtocolVersion, "korvalo-brick script"}));
        QCOMPARE(host.reply(8), std::optional(wire::Reply{8, true, brick::kFirstBrickKind, {}}));
        serving.finish();
        QVERIFY2(serving.served, qPrintable(serving.error));
        QVERIFY(!QFile::exists(serving.publishPath()));
        QCOMPARE(QString::fromUtf8(serving.log.data()).split('\n', Qt::SkipEmptyParts),
                 QStringList({"HELLO 2", "INFO 6"}));
    }

    // A host that writes and never reads is made to wait: its writes stall long before it has
    // sent all it wants to, and once it reads, every request it got through is answered.
    void hostThatOnlyWritesIsKeptWaiting()
    {
        Serving serving;
        QVERIFY2(serving.start(), qPrintable(serving.error));
        Host host(serving.pty.ptyPath());
        QByteArray chunk;
        while (chunk.size() < 4096)
            chunk += requestLine(1, wire::Verb::Info, brick::kSelectorLinkStatus);
        const qsizetype requestSize = requestLine(1, wire::Verb::Info, brick::kSelectorLinkStatus).size();
        constexpr qsizetype kWants = 16 * 1024 * 1024;
        qsizetype sent = 0;
        QByteArray pending;
        while (sent < kWants) {
            if (pending.isEmpty())
                pending = chunk;
            // A loop that still reads takes more within a second, on any machine.
            const qsizetype taken = host.offer(pending, std::chrono::seconds(1));
            if (taken == 0)
                break;
            pending.remove(0, taken);
            sent += taken;
        }
        QVERIFY2(sent < kWants, "the host was never made to wait");
        // Only whole requests are answered: the rest of the last one is never sent.
        const qsizetype requests = sent / requestSize;
        for (qsizetype answered = 0; answered < requests; ++answered) {
            const auto reply = host.reply(1);
            QVERIFY2(reply, qPrintable(QStringLiteral("reply %1 of %2").arg(answered + 1).arg(requests)));
            QCOMPARE(reply->value, brick::kStatusReady);
        }
        qInfo() << "the host got" << sent << "bytes through before it had to wait";
    }

    // A host that closes the pty and opens it again is served as before: the brick stays.
    void hostThatHangsUpIsServedAgain()
    {
        Serving serving;
        QVERIFY2(serving.start(), qPrintable(serving.error));
        for (quint16 seq = 1; seq <= 3; ++seq) {
            Host host(serving.pty.ptyPath());
            QVERIFY(host.send(requestLine(seq, wire::Verb::Hello, wire::kProtocolVersion)));
            QVERIFY(host.reply(seq));
        }
        QCOMPARE(serving.published(), serving.pty.ptyPath());
    }

    // A script's unplug closes the pty under the host, and the brick comes back on a pty it
    // publishes anew, saying so both times.
    void unplugComesBackOnANewlyPublishedPty()
    {
        Serving serving(QStringLiteral("unplug INFO 1 50\n"));
        QVERIFY2(serving.start(), qPrintable(serving.error));
        Host first(serving.pty.ptyPath());
        QVERIFY(first.send(requestLine(1, wire::Verb::Info, brick::kSelectorLinkStatus)));
        QVERIFY(first.hungUp());
        const QString replugged = serving.published();
        QVERIFY(!replugged.isEmpty());
        Host second(replugged);
        QVERIFY(second.send(requestLine(2, wire::Verb::Info, brick::kSelectorLinkStatus)));
        QCOMPARE(second.reply(2), std::optional(wire::Reply{2, true, brick::kStatusReady, {}}));
        serving.finish();
        QVERIFY2(serving.served, qPrintable(serving.error));
        QCOMPARE(serving.said,
                 QStringList({"unplugged for 50 ms", "plugged in again on " + replugged}));
    }
};

QTEST_GUILESS_MAIN(TestEmulatorPtyServer)
#include "test_emulator_pty_server.moc"
