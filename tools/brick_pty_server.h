#pragma once

#include "link/tower/emulator_publish.h"
#include "link/wire/wire_protocol.h"
#include "tools/brick_server.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

namespace korvalo::emulator {

// Serves a BrickServer on a pseudo-terminal of its own, published for the game to find. Replies
// wait, within bounds, for a host that is slow to read; a script's delays and unplugs are carried
// out. The pty's other side is held open here too, so the brick stays while no host has it open,
// and a host that hangs up and opens it again finds it still there.
class BrickPtyServer {
public:
    // Replies waiting for a host that does not read are held up to this; well before it no more
    // requests are read (one read's worth of replies must still fit), so a host that only writes
    // fills no memory and only waits.
    static constexpr qsizetype kMaxOutgoing = 64 * 1024;
    static constexpr qsizetype kReadAllowance = 16 * 1024;

    // Lines for the operator (unplugged, plugged in again) go to say.
    BrickPtyServer(BrickServer& server, QString publishPath,
                   std::function<void(const QString&)> say = {});
    ~BrickPtyServer();
    BrickPtyServer(const BrickPtyServer&) = delete;
    BrickPtyServer& operator=(const BrickPtyServer&) = delete;

    // Every request received goes to log, a line each; with times, each starts with the time it
    // was read on the system's monotonic clock, in seconds.
    void setLog(QIODevice* log, bool withTimes);

    // Opens the pty and publishes it; false, error saying why, when either fails.
    bool open(QString& error);
    // The pty served now; read it before serve() or from the serving thread.
    const QString& ptyPath() const { return m_path; }

    // Serves until stop(); false, error saying why, when the pty cannot be plugged in again after
    // an unplug. Either way the publish file is removed and the pty closed.
    bool serve(QString& error);
    // From any thread or a signal handler: serve() returns at once, and for good.
    void stop();

private:
    using Clock = std::chrono::steady_clock;
    struct Delayed {
        Clock::time_point due;
        QByteArray line;
    };

    bool openPty(QString& error);
    void closePty();
    bool publish(QString& error);
    void unpublish();
    void send(const QByteArray& line);
    void flush();
    void serveInput();

    BrickServer& m_server;
    QString m_publishPath;
    std::function<void(const QString&)> m_say;
    QIODevice* m_log = nullptr;
    bool m_logTimes = false;

    // The pty: non-blocking, so a host that reads nothing never holds the emulator in a write.
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
    std::optional<PublishedFile> m_published;

    wire::LineSplitter m_splitter;
    QList<Delayed> m_delayed;
    QByteArray m_outgoing;
    std::optional<Clock::time_point> m_replugAt;

    std::atomic<bool> m_stop = false;
    int m_wake = -1;  // an eventfd that stop() makes readable, so a waiting poll returns
};

}  // namespace korvalo::emulator
