/*
 * Carries bytes between a pseudo-terminal and a BrickServer in one ppoll loop. open() makes the
 * event descriptor, opens the pty and publishes its path, and must come before serve(). Input goes
 * through the line splitter to the server; its replies are dropped, put off or queued in
 * m_outgoing, which flush() drains as the pty takes it. An unplug closes the pty and sets
 * m_replugAt, and the loop opens and publishes a new one when that time comes. stop() ends the
 * loop through a flag and the event descriptor.
 */
#include "tools/brick_pty_server.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace korvalo::emulator {

BrickPtyServer::BrickPtyServer(BrickServer& server, QString publishPath,
                               std::function<void(const QString&)> say)
    : m_server(server)
    , m_publishPath(std::move(publishPath))
    , m_say(std::move(say))
{
}

BrickPtyServer::~BrickPtyServer()
{
    // Does nothing when serve() has already cleaned up: m_published is empty and both descriptors
    // are -1 by then.
    unpublish();
    closePty();
    if (m_wake >= 0)
        ::close(m_wake);
}

void BrickPtyServer::setLog(QIODevice* log, bool withTimes)
{
    // The device is not owned and must outlive the serving; null turns the log off.
    m_log = log;
    m_logTimes = withTimes;
}

bool BrickPtyServer::open(QString& error)
{
    if (m_wake < 0)
        m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0) {
        error = QStringLiteral("cannot make an event descriptor: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!openPty(error))
        return false;
    return publish(error);
}

void BrickPtyServer::stop()
{
    // The flag is set before the wake-up, so the loop finds it set when ppoll returns. Nothing
    // reads the event descriptor, so it stays readable.
    m_stop = true;
    if (m_wake >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    }
}

// We hold the slave side open ourselves so that the master does not report a hang-up while no
// game has it open, and set it raw: no echo, no line editing.
bool BrickPtyServer::openPty(QString& error)
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0) {
        m_path = QString::fromLocal8Bit(ptsname(m_master));
        m_slave = ::open(ptsname(m_master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    // Catches a failure of any step above, since m_slave is then still -1. That relies on
    // closePty() having reset it before a reopening.
    if (m_slave < 0) {
        // Saved first, because the close calls in closePty() may change errno.
        const int code = errno;
        closePty();
        error = QStringLiteral("cannot open a pseudo-terminal: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(code)));
        return false;
    }
    termios raw{};
    tcgetattr(m_slave, &raw);
    cfmakeraw(&raw);
    cfsetispeed(&raw, B115200);
    cfsetospeed(&raw, B115200);
    tcsetattr(m_slave, TCSANOW, &raw);
    return true;
}

void BrickPtyServer::closePty()
{
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    // A negative m_master also tells serve(), send() and flush() that the brick is unplugged, and
    // makes a second close harmless.
    m_master = m_slave = -1;
}

// A brick that cannot be found is no use: a failed publish ends the serving.
bool BrickPtyServer::publish(QString& error)
{
    QString why;
    m_published = writePublishedPort(m_publishPath, m_path, getpid(), &why);
    if (!m_published)
        error = QStringLiteral("cannot publish: ") + why;
    return m_published.has_value();
}

void BrickPtyServer::unpublish()
{
    // Only the file we wrote: another emulator may have published since.
    if (m_published)
        removePublishedPort(m_publishPath, *m_published);
    m_published.reset();
}

// A line is queued whole or not at all, so the limit never cuts a reply in two.
void BrickPtyServer::send(const QByteArray& line)
{
    // A host that reads nothing loses replies beyond the limit, as a real brick's would be.
    if (m_master >= 0 && m_outgoing.size() + line.size() <= kMaxOutgoing)
        m_outgoing += line;
    flush();
}

// Writes what the pty takes now and keeps the rest.
void BrickPtyServer::flush()
{
    while (m_master >= 0 && !m_outgoing.isEmpty()) {
        const ssize_t n = ::write(m_master, m_outgoing.constData(), size_t(m_outgoing.size()));
        if (n < 0 && errno == EINTR)
            continue;
        // Usually the pty is full (EAGAIN); the rest stays queued, and serve() asks for POLLOUT
        // until it is gone.
        if (n <= 0)
            return;
        m_outgoing.remove(0, n);
    }
}

bool BrickPtyServer::serve(QString& error)
{
    bool served = true;
    while (!m_stop) {
        const auto now = Clock::now();
        if (m_replugAt && now >= *m_replugAt) {
            m_replugAt.reset();
            if (!openPty(error)) {
                error = QStringLiteral("cannot reopen a pseudo-terminal");
                served = false;
                break;
            }
            // Bytes left from before the unplug must not run into the first line on the new pty.
            m_splitter.clear();
            if (!publish(error)) {
                served = false;
                break;
            }
            if (m_say)
                m_say(QStringLiteral("plugged in again on %1").arg(m_path));
        }
        for (auto it = m_delayed.begin(); it != m_delayed.end();) {
            if (now >= it->due) {
                send(it->line);
                it = m_delayed.erase(it);
            } else {
                ++it;
            }
        }

        // The wait ends at the earliest of the replug time and the due times; with none of them
        // the timeout stays null and ppoll waits for a descriptor alone.
        std::optional<Clock::time_point> wake = m_replugAt;
        for (const Delayed& d : m_delayed)
            wake = wake ? std::min(*wake, d.due) : d.due;
        timespec timeout{};
        timespec* timeoutPtr = nullptr;
        if (wake) {
            // A time may have passed since now was taken, and ppoll refuses a negative timeout. A
            // wait of 1500 ms becomes 1 s and 500000000 ns.
            const auto left = std::max(Clock::duration::zero(), *wake - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout.tv_sec = ns / 1000000000;
            timeout.tv_nsec = ns % 1000000000;
            timeoutPtr = &timeout;
        }
        // While replies wait for a host that does not read, no more requests are taken.
        const short events = short((m_outgoing.size() <= kMaxOutgoing - kReadAllowance ? POLLIN : 0)
                                   | (m_outgoing.isEmpty() ? 0 : POLLOUT));
        pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_master, events, 0}};
        // While unplugged only the event descriptor is watched, so stop() still works during the
        // wait.
        const int ready = ::ppoll(fds, m_master >= 0 ? 2 : 1, timeoutPtr, nullptr);
        if (ready <= 0 || m_master < 0)
            continue;
        if (fds[1].revents & POLLOUT)
            flush();
        // Comes last because serveInput() may close the pty; flushing first also makes room for
        // the new replies.
        if (fds[1].revents & POLLIN)
            serveInput();
    }
    unpublish();
    closePty();
    return served;
}

void BrickPtyServer::serveInput()
{
    char buffer[4096];
    const ssize_t n = ::read(m_master, buffer, sizeof buffer);
    if (n <= 0)
        return;
    // The system's monotonic clock, the one every process on the machine shares, so that an
    // outside observer can set these times beside its own.
    timespec received{};
    clock_gettime(CLOCK_MONOTONIC, &received);
    const Batch batch = m_server.handle(m_splitter.feed(QByteArrayView(buffer, n)));
    if (m_log) {
        // Microseconds are padded to six digits: 42000 ns gives .000042, where a bare .42 would
        // read as a much later time.
        const QByteArray stamp = m_logTimes ? QByteArray::number(qint64(received.tv_sec)) + '.'
                                                  + QByteArray::number(received.tv_nsec / 1000)
                                                        .rightJustified(6, '0')
                                                  + ' '
                                            : QByteArray();
        for (const QString& line : batch.log)
            m_log->write(stamp + line.toUtf8() + '\n');
    }
    for (const Outgoing& reply : batch.replies) {
        if (reply.fault == FaultKind::Drop)
            continue;
        // Only this reply waits; later ones are sent at once and may overtake it.
        if (reply.fault == FaultKind::Delay)
            m_delayed.append(Delayed{Clock::now() + std::chrono::milliseconds(reply.ms), reply.line});
        else
            send(reply.line);
    }
    if (batch.unplug) {
        if (m_say)
            m_say(QStringLiteral("unplugged for %1 ms").arg(batch.unplugMs));
        // Replies before the unplug have already been sent as far as the pty took them. What is
        // still queued or delayed is cleared, so none of it turns up on the next pty.
        unpublish();
        closePty();
        m_delayed.clear();
        m_outgoing.clear();
        m_replugAt = Clock::now() + std::chrono::milliseconds(batch.unplugMs);
    }
}

}  // namespace korvalo::emulator
