#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace korvalo::test {

// The real korvalo-brick program on a pty of its own, published in a temporary folder so that no
// test or benchmark meets another's emulator or a user's. While it lives, the game's discovery
// (KORVALO_BRICK_PUBLISH) points at it.
class EmulatorProcess {
public:
    // With a script (docs/brick-emulator.md) it answers as the script says; without, it serves the
    // virtual brick. withLog: it logs every request it receives.
    // publishAt: where it publishes, instead of a file of its own folder.
    explicit EmulatorProcess(const QString& script = {}, bool withLog = true, const QString& publishAt = {});
    ~EmulatorProcess();
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    // Whether it started and printed its pty.
    bool isRunning() const { return !ptyPath.isEmpty(); }
    // Every request the emulator received, as it logged them.
    QStringList log() const;
    // SIGTERM: true when it ended by itself, with status 0, and took its published file with it.
    bool stop();

    static QString program();
    qint64 pid() const { return m_process.processId(); }

    QString publishPath;
    QString logPath;
    QString ptyPath;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

}  // namespace korvalo::test
