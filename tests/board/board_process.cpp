/*
 * Runs the simulated board as a child process and turns its standard output into a growing list of
 * events. Reading happens only inside pump, which the constructor and waitFor call; command and
 * motors build on waitFor. Events are kept for the object's life, so an index into the list stays
 * valid and marks where a later search begins.
 */
#include "board/board_process.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace korvalo::test {

QString boardMissingReason()
{
#ifdef KORVALO_BOARD_MISSING
    return QStringLiteral(KORVALO_BOARD_MISSING);
#else
    if (!QFileInfo::exists(QStringLiteral(KORVALO_FIRMWARE_ELF)))
        return QStringLiteral("the firmware was not built: " KORVALO_FIRMWARE_ELF);
    return {};
#endif
}

BoardProcess::BoardProcess(const QStringList& options)
{
#ifdef KORVALO_BOARD_MISSING
    Q_UNUSED(options);
#else
    publishPath = m_dir.filePath("board.port");
    // The board's error text goes to the test's own stderr, so standard output carries nothing but
    // event lines.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(KORVALO_BOARD_PATH),
                    QStringList{"--firmware", QStringLiteral(KORVALO_FIRMWARE_ELF), "--publish", publishPath}
                        + options);
    QElapsedTimer waited;
    waited.start();
    // The board publishes its port before it prints the pty line, so the wait covers both; after
    // 10 s or an early exit ptyPath stays empty and started() is false.
    while (ptyPath.isEmpty() && waited.elapsed() < 10000 && m_process.state() != QProcess::NotRunning) {
        pump(100);
        for (const Event& event : m_events) {
            if (event.kind == "pty")
                ptyPath = QString::fromLocal8Bit(event.args.value(0));
        }
    }
    qputenv("KORVALO_BRICK_PUBLISH", publishPath.toLocal8Bit());
#endif
}

BoardProcess::~BoardProcess()
{
    qunsetenv("KORVALO_BRICK_PUBLISH");
    if (m_process.state() != QProcess::NotRunning) {
        // Asked to quit, the board leaves its loop and removes its published file; a kill would
        // skip that.
        m_process.write("quit\n");
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

void BoardProcess::pump(int waitMs)
{
    if (waitMs > 0 && m_process.bytesAvailable() == 0)
        m_process.waitForReadyRead(waitMs);
    m_buffer += m_process.readAllStandardOutput();
    qsizetype newline;
    // An unfinished line stays in m_buffer until a later read brings its newline.
    while ((newline = m_buffer.indexOf('\n')) >= 0) {
        const QList<QByteArray> words = m_buffer.left(newline).split(' ');
        m_buffer.remove(0, newline + 1);
        Event event;
        event.kind = words.value(0);
        // The pty line alone has no time: "motors 5200 10 200 10 200" gives us 5200 and four args.
        if (event.kind == "pty") {
            event.args = words.mid(1);
        } else {
            event.us = words.value(1).toULongLong();
            event.args = words.mid(2);
        }
        event.index = m_events.size();
        m_events.append(event);
    }
}

std::optional<BoardProcess::Event> BoardProcess::waitFor(const QByteArray& kind, qsizetype from,
                                                         const std::function<bool(const Event&)>& accept,
                                                         int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    // Events already received count too, and each is tested once.
    qsizetype next = from;
    while (true) {
        for (; next < m_events.size(); ++next) {
            const Event& event = m_events[next];
            if (event.kind == kind && (!accept || accept(event)))
                return event;
        }
        const qint64 left = timeoutMs - waited.elapsed();
        if (left <= 0 || m_process.state() == QProcess::NotRunning)
            return std::nullopt;
        pump(int(std::min<qint64>(left, 50)));
    }
}

std::optional<BoardProcess::Event> BoardProcess::command(const QByteArray& line, int timeoutMs)
{
    // Taken before the write, so the "ok" of an earlier identical command cannot match. The board
    // echoes the line with its spaces simplified, so pass it single-spaced.
    const qsizetype from = m_events.size();
    m_process.write(line + '\n');
    return waitFor("ok", from, [&](const Event& event) { return event.text() == line; }, timeoutMs);
}

QByteArray BoardProcess::motors()
{
    const qsizetype from = m_events.size();
    const auto done = command("state");
    if (!done)
        return {};
    // "state" prints its motors line before its "ok", so searching backwards finds that one before
    // any older change.
    for (qsizetype i = done->index - 1; i >= from; --i) {
        if (m_events[i].kind == "motors")
            return m_events[i].text();
    }
    return {};
}

QString BoardProcess::log() const
{
    QStringList lines;
    for (const Event& event : m_events)
        lines << QString::fromLatin1(event.kind + ' ' + QByteArray::number(qulonglong(event.us)) + ' '
                                     + event.text());
    return lines.join('\n');
}

}  // namespace korvalo::test
