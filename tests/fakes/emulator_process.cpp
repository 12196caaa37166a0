/*
 * Starts the emulator as a child process and takes the first line it prints as its pty path. The
 * constructor builds the arguments, waits for that line, then sets KORVALO_BRICK_PUBLISH in the
 * test's own environment; the destructor kills a child still running and unsets the variable. That
 * variable belongs to the whole process, so a second live object overwrites it.
 */
#include "fakes/emulator_process.h"

#include <QElapsedTimer>
#include <QFile>

namespace korvalo::test {

QString EmulatorProcess::program()
{
    return QStringLiteral(KORVALO_BRICK_PATH);
}

EmulatorProcess::EmulatorProcess(const QString& script, bool withLog, const QString& publishAt)
{
    publishPath = publishAt.isEmpty() ? m_dir.filePath("brick.port") : publishAt;
    QStringList args{"--publish", publishPath};
    if (withLog) {
        logPath = m_dir.filePath("brick.log");
        args << "--log" << logPath;
    }
    // A null script passes no --script, but an empty, non-null one still writes a file and passes
    // it.
    if (!script.isNull()) {
        const QString scriptPath = m_dir.filePath("brick.script");
        QFile file(scriptPath);
        if (file.open(QIODevice::WriteOnly))
            file.write(script.toUtf8());
        file.close();
        args << "--script" << scriptPath;
    }
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(program(), args);
    QElapsedTimer waited;
    waited.start();
    // Waits in steps of 100 ms for up to about 5 seconds, or until the child ends. With no output
    // by then, ptyPath stays empty and isRunning() gives false.
    while (!m_process.canReadLine() && waited.elapsed() < 5000
           && m_process.state() != QProcess::NotRunning)
        m_process.waitForReadyRead(100);
    ptyPath = QString::fromLocal8Bit(m_process.readLine().trimmed());
    qputenv("KORVALO_BRICK_PUBLISH", publishPath.toLocal8Bit());
}

EmulatorProcess::~EmulatorProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    qunsetenv("KORVALO_BRICK_PUBLISH");
}

QStringList EmulatorProcess::log() const
{
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

bool EmulatorProcess::stop()
{
    m_process.terminate();
    // The exit status and code mean something only after the process has finished, so the wait
    // comes first.
    return m_process.waitForFinished(5000) && m_process.exitStatus() == QProcess::NormalExit
           && m_process.exitCode() == 0 && !QFile::exists(publishPath);
}

}  // namespace korvalo::test
