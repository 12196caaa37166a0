/*
 * Serves wire requests on the master end of a pty from a single background thread. The constructor
 * opens both ends and starts the loop, which parses incoming lines, queues replies in one buffer
 * and writes that buffer out as the pty accepts it. The test steers the loop and reads its
 * counters through atomics, so both may happen while it runs. Shutdown joins the thread before the
 * descriptors are closed.
 */
#include "fakes/pty_peer.h"

#include "link/wire/wire_protocol.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace korvalo::test {

PtyPeer::PtyPeer()
{
    // Non-blocking, so a full pty cannot hold the serving thread inside a write and keep it from
    // seeing the stop flag.
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    // On failure path stays empty and no thread starts; hangUp copes with both.
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        return;
    path = QString::fromLocal8Bit(ptsname(m_master));
    m_slave = ::open(ptsname(m_master), O_RDWR | O_NOCTTY);
    termios raw{};
    tcgetattr(m_slave, &raw);
    // Raw mode turns off echo and newline translation, which would otherwise send replies back as
    // input or alter them.
    cfmakeraw(&raw);
    tcsetattr(m_slave, TCSANOW, &raw);
    m_thread = std::thread([this] { serve(); });
}

PtyPeer::~PtyPeer()
{
    hangUp();
}

void PtyPeer::hangUp()
{
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    // With the descriptors at -1 and the thread joined, a second call, such as the destructor's,
    // does nothing.
    m_master = m_slave = -1;
}

namespace {

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void PtyPeer::boot(int ms, bool banner)
{
    m_bannerDue = banner;
    m_bootMs = ms;
}

void PtyPeer::serve()
{
    wire::LineSplitter splitter;
    const QByteArray chatter = QByteArray(100, 'c') + '\n';
    QByteArray pending;
    char buffer[4096];
    while (!m_stopping) {
        bool booting = nowNs() < m_bootUntilNs;
        // The banner waits until a request has used up m_bootMs and the boot time has passed; the
        // exchange lets it out once.
        if (!booting && m_bootMs == 0 && m_bannerDue.exchange(false))
            pending += wire::encodeReply(wire::Reply{0, true, wire::kProtocolVersion, "pty-peer booted"}) + '\n';
        // POLLOUT is asked for only with something to send, or poll would return at once on every
        // idle pass.
        pollfd fd{m_master, short(POLLIN | (streaming || !pending.isEmpty() ? POLLOUT : 0)), 0};
        if (poll(&fd, 1, 10) <= 0)
            continue;
        if (fd.revents & POLLOUT) {
            if (pending.isEmpty() && streaming)
                pending = chatter.repeated(40);
            const ssize_t n = ::write(m_master, pending.constData(), size_t(pending.size()));
            if (n > 0) {
                // A partial write leaves the rest at the front, so replies queued later never
                // split a line.
                pending.remove(0, n);
                if (streaming)
                    streamed += n;
            }
        }
        if (!(fd.revents & POLLIN))
            continue;
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        for (const auto& line : splitter.feed(QByteArrayView(buffer, n))) {
            const auto request = wire::parseRequest(line.bytes);
            if (!request.value)
                continue;
            // The first request after boot() meets the boot loader, however late this thread
            // gets to it on a busy machine.
            if (const int bootMs = m_bootMs.exchange(0); bootMs > 0) {
                // Widened before multiplying: 3000 ms is 3000000000 ns, too much for a 32-bit int.
                m_bootUntilNs = nowNs() + int64_t(bootMs) * 1000000;
                booting = true;
            }
            if (booting) {
                ++dropped;
                continue;
            }
            ++requests;
            if (request.value->verb == wire::Verb::Hello && greeting != Greeting::Brick) {
                if (greeting == Greeting::VersionOne)
                    pending += wire::encodeReply(wire::Reply{request.value->seq, false, int32_t(0x80040299),
                                                             "This brick speaks protocol version 1 only"})
                               + '\n';
                else
                    pending += "?? garbage from a board at another speed\n";
                continue;
            }
            const quint16 seq = request.value->seq;
            int32_t value = 1;
            if (request.value->verb == wire::Verb::Hello)
                value = wire::kProtocolVersion;
            if (request.value->verb == wire::Verb::Info && request.value->a == 6)
                value = 5;
            // The sequence number wraps at 16 bits: 65530 gives a stale 1.
            if (staleFirst)
                pending += wire::encodeReply(wire::Reply{quint16(seq + 7), true, 99, {}}) + '\n';
            pending += wire::encodeReply(wire::Reply{seq, true, value, {}}) + '\n';
        }
    }
}

}  // namespace korvalo::test
