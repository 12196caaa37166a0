/*
 * Keeps a limited set of dated copies of a score list in a folder of its own. makeRollingBackup
 * compares with the newest copy, writes the new one and only then removes old ones. BackupSchedule
 * just answers whether a backup is due: its caller reports each saved run, and calls made() to
 * restart the count, which makeRollingBackup does not touch.
 */
#include "scores/score_backups.h"

#include "common/error_record.h"
#include "common/errors.h"
#include "scores/score_location.h"
#include "scores/score_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace korvalo {

namespace {

// Its words for the player and the operator, in Dutch; i18n/ holds their English.
struct Words {
    Q_DECLARE_TR_FUNCTIONS(ScoreBackups)
};

}  // namespace

QString backupFolderFor(const QString& listPath)
{
    const QString folder = gameDataFolder(QStringLiteral("backups"));
    return folder.isEmpty() ? QString() : QDir(folder).filePath(listKey(listPath));
}

QStringList rollingBackups(const QString& listPath)
{
    // Without a data folder, or before the first backup has made the folder, the result is an
    // empty list.
    const QString folder = backupFolderFor(listPath);
    if (folder.isEmpty())
        return {};
    const QDir dir(folder);
    // Names carry the time to the millisecond, so that their order is the order they were made in.
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                                                  QDir::Name | QDir::Reversed);
    QStringList paths;
    for (const QFileInfo& file : files)
        paths << file.absoluteFilePath();
    return paths;
}

QString makeRollingBackup(const QString& listPath, const QByteArray& bytes, const QDateTime& now)
{
    const QString folder = backupFolderFor(listPath);
    if (folder.isEmpty()) {
        throw Failure(errors::kScoreFileUnsaved,
                      Words::tr("Er kan geen reservekopie van de topscores worden bewaard: er is geen "
                                "gegevensmap."));
    }
    const QStringList existing = rollingBackups(listPath);
    if (!existing.isEmpty()) {
        QFile newest(existing.first());
        // Sizes are compared first, so a list that has grown is told apart without reading the old
        // copy. On a match nothing is written or removed.
        if (newest.open(QIODevice::ReadOnly) && newest.size() == bytes.size() && newest.readAll() == bytes)
            return {};
    }
    if (!QDir().mkpath(folder)) {
        throw Failure(errors::kScoreFileUnsaved,
                      Words::tr("De map voor reservekopieën %1 kan niet worden gemaakt.")
                          .arg(QDir::toNativeSeparators(folder)));
    }
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QFileInfo list(resolvedScoreFile(listPath));
    // Only the last suffix is split off: "Topscore.2026.txt" gives the base "Topscore.2026" and
    // ".txt", with the time put between them.
    const QString suffix = list.suffix().isEmpty() ? QString() : u'.' + list.suffix();
    const QString path = QDir(folder).filePath(
        list.completeBaseName() + u'-' + now.toString(QStringLiteral("yyyy-MM-dd-HHmmss-zzz")) + suffix);
    // Written before the clean-up, so a failure thrown here leaves the older backups as they were.
    writeKeepingFile(path, bytes, Words::tr("De reservekopie"));

    const QStringList all = rollingBackups(listPath);
    // The list is newest first, so with 11 files only index 10, the oldest, goes. A file that
    // could not be removed is tried again after the next new backup.
    for (qsizetype i = kKeptBackups; i < all.size(); ++i)
        QFile::remove(all[i]);
    return path;
}

bool BackupSchedule::due(const QDateTime& now) const
{
    // The count is tested first, which spares the look at the disk once ten runs are saved.
    if (m_runs >= kBackupEveryRuns)
        return true;
    const QStringList backups = rollingBackups(m_listPath);
    // Exactly 900 seconds already counts as due. If the clock was set back, the difference is
    // negative and only the run count can make a backup due.
    return backups.isEmpty() || QFileInfo(backups.first()).lastModified().secsTo(now) >= kBackupEverySeconds;
}

}  // namespace korvalo
