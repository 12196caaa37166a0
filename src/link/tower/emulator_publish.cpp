#include "link/tower/emulator_publish.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
    return QDir::tempPath() + QStringLiteral("/korvalo-brick-%1.port").arg(getuid());
}

std::optional<QString> readPublishedPort(const QString& publishFile)
{
    // Only a file of our own that nobody else can write names a brick we will talk to: in a shared
    // temporary folder another user could publish a port of theirs under our name.
    const QFileInfo info(publishFile);
    if (!info.isFile() || info.ownerId() != getuid()
        || (info.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther)))
        return std::nullopt;
    QFile file(publishFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = file.read(4096).split('\n');
    if (lines.size() < 2)
        return std::nullopt;
    const QString pty = QString::fromLocal8Bit(lines[0].trimmed());
    bool ok = false;
    const qint64 pid = lines[1].trimmed().toLongLong(&ok);
    if (pty.isEmpty() || !ok || pid <= 0)
        return std::nullopt;
    // The emulator must still run, as ours, and its pty must be ours: a stale file's pty may since
    // belong to someone's terminal.
    if (kill(static_cast<pid_t>(pid), 0) != 0)
        return std::nullopt;
    const QFileInfo ptyInfo(pty);
    if (!ptyInfo.exists() || ptyInfo.ownerId() != getuid())
        return std::nullopt;
    return pty;
}

bool writePublishedPort(const QString& publishFile, const QString& ptyPath, qint64 pid)
{
    QSaveFile file(publishFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(ptyPath.toLocal8Bit() + '\n' + QByteArray::number(pid) + '\n');
    return file.commit();
}

bool isPublishFile(const QString& path)
{
    return QFileInfo(path).isFile();
}

}  // namespace korvalo
