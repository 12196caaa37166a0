#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace korvalo {

// Rolling backups of a list during an event: after a save, a copy of the list when ten runs have
// been saved or fifteen minutes have passed since the last backup, whichever comes first; the
// newest ten are kept. They lie in the data folder, one folder per list
// (~/.local/share/Korvalo/backups/Topscore-3fa1b2c4d5e6f708/Topscore-2026-12-15-140302-517.txt),
// readable by their owner only.
constexpr int kBackupEveryRuns = 10;
constexpr qint64 kBackupEverySeconds = 15 * 60;
constexpr int kKeptBackups = 10;

// The folder of the list's backups; empty when there is no data folder.
QString backupFolderFor(const QString& listPath);

// The list's backups, newest first.
QStringList rollingBackups(const QString& listPath);

// Keeps bytes as the list's newest backup, named after `now` to the millisecond, unless the newest backup holds the
// same bytes; then removes all but the newest kKeptBackups. Returns the new backup's path, empty
// when none was needed. Throws Failure naming the cause.
QString makeRollingBackup(const QString& listPath, const QByteArray& bytes, const QDateTime& now);

// When the next backup is due: counts the runs saved since the last backup and looks at the time
// of the newest one on disk, so that a restart neither loses nor repeats the schedule.
class BackupSchedule {
public:
    explicit BackupSchedule(QString listPath) : m_listPath(std::move(listPath)) {}

    void runSaved() { ++m_runs; }
    bool due(const QDateTime& now) const;
    void made() { m_runs = 0; }

private:
    QString m_listPath;
    int m_runs = 0;
};

}  // namespace korvalo
