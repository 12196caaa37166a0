/*
 * Lets one process tell another which terminal path to open, through a small file with the path on
 * its first line and a process id on the second. The reader accepts the entry only while that
 * process and that path both exist.
 */
#include "brick/emulator_publish.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace korvalo {

QString emulatorPublishPath()
{
    const QString overridden = qEnvironmentVariable("KORVALO_BRICK_PUBLISH");
    if (!overridden.isEmpty())
        return overridden;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime + QStringLiteral("/korvalo-brick.port");
    // The user id in the name keeps users apart in a shared temporary folder.
    return QDir::tempPath() + QStringLiteral("/korvalo-brick-%1.port").arg(getuid());
}

std::optional<QString> readPublishedPort(const QString& publishFile)
{
    QFile file(publishFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = file.read(4096).split('\n');
    if (lines.size() < 2)
        return std::nullopt;
    const QString pty = QString::fromLocal8Bit(lines[0].trimmed());
    bool ok = false;
    const qint64 pid = lines[1].trimmed().toLongLong(&ok);
    // Zero and negative ids must go, since kill() would take them as process groups.
    if (pty.isEmpty() || !ok || pid <= 0)
        return std::nullopt;
    // Signal 0 delivers nothing and only tests for the process; EPERM means it exists but may not
    // be signalled.
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return std::nullopt;
    if (!QFileInfo::exists(pty))
        return std::nullopt;
    return pty;
}

bool writePublishedPort(const QString& publishFile, const QString& ptyPath, qint64 pid)
{
    QSaveFile file(publishFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The result of write() needs no check: commit() fails after a write error, and otherwise puts
    // the complete file in place at once, so a reader never sees half an entry.
    file.write(ptyPath.toLocal8Bit() + '\n' + QByteArray::number(pid) + '\n');
    return file.commit();
}

bool isPublishFile(const QString& path)
{
    return QFileInfo(path).isFile();
}

}  // namespace korvalo
