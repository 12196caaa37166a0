#include "scores/hall_notice.h"

#include "scores/score_location.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace korvalo {
namespace {

// The notice's first line names its server; a notice of a process that has gone is stale, and so
// is one whose process id a later process has taken (its name then differs).
bool serverRuns(qint64 pid)
{
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return pid > 0 && errno == EPERM;
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return true;  // no /proc: the process is there, and that has to do
    return comm.readAll().trimmed() == "korvalo-hall";
}

}  // namespace

QString hallNoticePath(const QString& listFile)
{
    // Only a session's own runtime folder: Qt would make one in /tmp without it, and say so each time.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return {};
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    return QDir(runtime).filePath(QStringLiteral("korvalo/%1.hall").arg(listKey(listFile)));
}

bool writeHallNotice(const QString& listFile, const QString& url, QString* error)
{
    const QString path = hallNoticePath(listFile);
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("this session has no runtime folder"));
    if (!QDir().mkpath(QFileInfo(path).path()))
        return fail(QStringLiteral("cannot make the folder %1").arg(QFileInfo(path).path()));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    file.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n' + url.toUtf8() + '\n');
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

void removeHallNotice(const QString& listFile)
{
    const QString path = hallNoticePath(listFile);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    const bool ours = file.readLine().trimmed().toLongLong() == QCoreApplication::applicationPid();
    file.close();
    if (ours)
        file.remove();
}

QString HallNoticeReader::url()
{
    const QFileInfo info(hallNoticePath(m_listFile));
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    if (modified != m_modified) {
        m_modified = modified;
        m_pid = 0;
        m_url.clear();
        QFile file(info.filePath());
        if (modified.isValid() && info.size() < 4096 && file.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = file.readAll().split('\n');
            const QString url = lines.size() >= 2 ? QString::fromUtf8(lines.at(1)).trimmed() : QString();
            // Only a web address is shown as a code: the file is the user's own, but what a phone
            // opens from the hall screen should never be anything else.
            if (url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"))) {
                m_pid = lines.at(0).trimmed().toLongLong();
                m_url = url;
            }
        }
    }
    return m_url.isEmpty() || !serverRuns(m_pid) ? QString() : m_url;
}

}  // namespace korvalo
