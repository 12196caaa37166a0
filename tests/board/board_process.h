#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <optional>

namespace korvalo::test {

// The reason the simulated board cannot run here, or empty when it can.
QString boardMissingReason();

// The korvalo-board program with the firmware, on a pty of its own published in a temporary
// folder (KORVALO_BRICK_PUBLISH points there while it lives), so no test meets another's board.
class BoardProcess {
public:
    struct Event {
        QByteArray kind;  // motors, tone, led, rx, tx, reset, ok, error
        uint64_t us = 0;  // simulated time
        QList<QByteArray> args;
        qsizetype index = -1;  // in events()
        QByteArray text() const { return args.join(' '); }
    };

    // options: further command-line options of korvalo-board, e.g. "--reset-on-open".
    explicit BoardProcess(const QStringList& options = {});
    ~BoardProcess();

    bool started() const { return !ptyPath.isEmpty(); }
    // Runs a control command and waits for its "ok"; the event, or nothing on an error or timeout.
    std::optional<Event> command(const QByteArray& line, int timeoutMs = 10000);
    // The outputs now, as "L1L2 duty R1R2 duty", e.g. "10 200 10 200".
    QByteArray motors();
    // Waits for an event of that kind after index `from` that the test accepts.
    std::optional<Event> waitFor(const QByteArray& kind, qsizetype from,
                                 const std::function<bool(const Event&)>& accept = {},
                                 int timeoutMs = 5000);
    // Reads what has come so far.
    void pump(int waitMs = 0);
    const QList<Event>& events() const { return m_events; }
    QString log() const;

    QString publishPath;
    QString ptyPath;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_buffer;
    QList<Event> m_events;
};

}  // namespace korvalo::test
