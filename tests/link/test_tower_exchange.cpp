// The exchange on a device that is no serial port (a socket, a pty opened as a file): what it needs
// of the device is QIODevice's reading, writing and waiting, and a hang-up is the device closing.

#include "fakes/fake_steady_clock.h"
#include "link/tower/tower_exchange.h"
#include "link/wire/wire_protocol.h"

#include <QIODevice>
#include <QtTest>

#include <cstring>

using namespace korvalo;
using korvalo::test::FakeSteadyClock;
using std::chrono::milliseconds;

namespace {

enum class Peer { Answers, Silent, Garbled, HangsUp };

// The brick at the far end of a plain QIODevice, answering each request as told. Waiting for it
// moves the fake clock rather than time.
class PeerDevice final : public QIODevice {
public:
    PeerDevice(FakeSteadyClock& clock, Peer peer) : m_clock(clock), m_peer(peer)
    {
        open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    }
    // Bytes that wait before the request goes out.
    QByteArray incoming;

    qint64 bytesAvailable() const override { return incoming.size() + QIODevice::bytesAvailable(); }
    bool waitForBytesWritten(int) override { return true; }
    bool waitForReadyRead(int msecs) override
    {
        if (m_peer == Peer::HangsUp)
            close();
        if (!incoming.isEmpty())
            return true;
        m_clock.time += milliseconds(msecs);
        return false;
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = std::min<qint64>(maxSize, incoming.size());
        std::memcpy(data, incoming.constData(), size_t(count));
        incoming.remove(0, count);
        return count;
    }
    qint64 writeData(const char* data, qint64 size) override
    {
        const QByteArray line = QByteArray(data, size).trimmed();
        const auto request = wire::parseRequest(line);
        if (m_peer == Peer::Answers && request.value)
            incoming += wire::encodeReply(wire::Reply{request.value->seq, true, 42, {}}) + '\n';
        else if (m_peer == Peer::Garbled)
            incoming += "OK 1 42 *0000\n";
        return size;
    }

private:
    FakeSteadyClock& m_clock;
    Peer m_peer;
};

}  // namespace

class TestTowerExchange : public QObject {
    Q_OBJECT
private slots:
    // Each outcome of an exchange on a plain device: the reply (a stale one before it dropped),
    // no reply within the timeout, a line that is no reply, a device that hangs up.
    void exchangeOnAPlainDevice_data()
    {
        QTest::addColumn<int>("peer");
        QTest::addColumn<QByteArray>("stale");
        QTest::addColumn<int>("fault");
        using Fault = TowerExchange::Fault;
        const QByteArray late = wire::encodeReply(wire::Reply{1, true, 7, {}}) + '\n';
        QTest::newRow("answers") << int(Peer::Answers) << QByteArray() << int(Fault::None);
        QTest::newRow("late reply first") << int(Peer::Answers) << late << int(Fault::None);
        QTest::newRow("silent") << int(Peer::Silent) << QByteArray() << int(Fault::NoReply);
        QTest::newRow("garbled") << int(Peer::Garbled) << QByteArray() << int(Fault::Corrupt);
        QTest::newRow("hangs up") << int(Peer::HangsUp) << QByteArray() << int(Fault::PortGone);
    }
    void exchangeOnAPlainDevice()
    {
        QFETCH(int, peer);
        QFETCH(QByteArray, stale);
        QFETCH(int, fault);
        auto clock = std::make_shared<FakeSteadyClock>();
        const auto start = clock->time;
        PeerDevice device(*clock, Peer(peer));
        device.incoming = stale;
        TowerExchange exchange(clock);
        const auto outcome =
            exchange.run(device, wire::Request{0, wire::Verb::Info, 6, 0, {}}, milliseconds(60));
        QCOMPARE(int(outcome.fault), fault);
        if (outcome.fault == TowerExchange::Fault::None)
            QCOMPARE(outcome.reply.value, 42);
        if (outcome.fault == TowerExchange::Fault::NoReply)
            QCOMPARE(clock->time - start, milliseconds(60));
        if (outcome.fault == TowerExchange::Fault::Corrupt)
            QVERIFY(!outcome.corruption.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTowerExchange)
#include "test_tower_exchange.moc"
