/*
 * Keeps a Standings in step with a score file. Watcher signals go through the settle timer and the
 * poll timer goes directly to refresh(), which finds the file, compares its status and calls
 * read() when needed, then renews the watches. read() passes one snapshot of the list to the
 * finish tracker and to hallStanding, and emits changed() only when the result differs. The
 * constructor reads nothing: without a call to refresh(), the first reading comes with the first
 * poll.
 */
#include "web/file_standings_source.h"

#include "common/error_record.h"
#include "scores/score_file.h"
#include "scores/score_list.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace korvalo {

namespace {

constexpr std::chrono::milliseconds kSettle{50};
constexpr std::chrono::milliseconds kPoll{1000};

}  // namespace

FileStandingsSource::FileStandingsSource(ScoreLocation location, QString event, QObject* parent)
    : StandingsSource(parent), m_location(std::move(location)), m_event(std::move(event))
{
    m_standings.event = m_event;
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettle);
    connect(&m_settle, &QTimer::timeout, this, &FileStandingsSource::refresh);
    // A burst of changes (the game's temporary file, its rename, the lock) gives one reading.
    const auto changeSeen = [this] {
        // A running timer is not restarted, so steady changes cannot put the reading off: changes
        // at 0, 20 and 45 ms give one reading at about 50 ms.
        if (!m_settle.isActive())
            m_settle.start();
    };
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, changeSeen);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, changeSeen);
    m_poll.setInterval(kPoll);
    connect(&m_poll, &QTimer::timeout, this, &FileStandingsSource::refresh);
    m_poll.start();
}

FileStandingsSource::FileStatus FileStandingsSource::statusOf(const QString& path)
{
    // stat follows a link, so this is the target's status. The inode tells a file replaced by a
    // rename from the old one, even at the same size. A file that cannot be found gives the
    // default status, with exists false.
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    const auto ns = [](const timespec& t) { return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    return FileStatus{true, quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
                      ns(st.st_mtim), ns(st.st_ctim)};
}

void FileStandingsSource::refresh()
{
    if (m_location.kind == ScoreLocation::Kind::NamedFile) {
        m_filePath = QFileInfo(m_location.path).absoluteFilePath();
    } else {
        try {
            m_filePath = QFileInfo::exists(m_location.path) ? scoreFileIn(m_location.path)
                                                            : QDir(m_location.path).filePath(QStringLiteral("Topscore.txt"));
        } catch (const Failure& failure) {
            setProblem(failure.record().description);
            watch();
            return;
        }
    }
    // Taken before the reading: a save that lands in between leaves a newer status on the file,
    // and the next refresh reads again. After a problem the file is read at each refresh, as the
    // cause may go without the status changing.
    const FileStatus status = statusOf(m_filePath);
    if (!m_readStatus || status != *m_readStatus || !m_problem.isEmpty()) {
        m_readStatus = status;
        read();
    }
    watch();
}

void FileStandingsSource::read()
{
    ScoreList list;
    try {
        LoadScores(list, m_location);
    } catch (const Failure& failure) {
        // The last standings and the tracker stay as they were; only the readable mark and the
        // problem change.
        setProblem(failure.record().description);
        return;
    }
    setProblem({});
    const QDateTime now = QDateTime::currentDateTime();
    const ScoreEntries entries = list.snapshot();
    // The tracker comes first, as newest() answers for the last update. Its rows are indexes into
    // this same snapshot, which hallStanding needs to name them.
    m_tracker.update(entries, now);
    const QList<FinishTracker::Finish> finishes = m_tracker.newest(kNewestCount);
    QList<int> rows;
    for (const FinishTracker::Finish& finish : finishes)
        rows.append(finish.row);
    const HallStanding standing = hallStanding(entries, kBestCount, rows);

    Standings next;
    next.event = m_event;
    next.runs = standing.total;
    next.best = standing.best;
    // Named in the order asked, leaving out finishes without a score (a line added by hand).
    auto named = standing.named.cbegin();
    for (const FinishTracker::Finish& finish : finishes) {
        // named moves on only at a match: finishes in rows 7, 3 and 9 with names for 7 and 9 skip
        // row 3 and still pair 9 with its own time.
        if (named != standing.named.cend() && named->row == finish.row)
            next.newest.append(RecentFinish{*named++, finish.at});
    }
    // Copied before comparing, so that the time alone never makes the two differ.
    next.updated = m_standings.updated;
    if (next != m_standings) {
        next.updated = now;
        m_standings = next;
        emit changed();
    }
}

void FileStandingsSource::setProblem(const QString& problem)
{
    // The signals are independent: one error text replaced by another emits problemChanged() but
    // not changed().
    const bool readable = problem.isEmpty();
    if (m_standings.readable != readable) {
        m_standings.readable = readable;
        emit changed();
    }
    if (problem != m_problem) {
        m_problem = problem;
        emit problemChanged();
    }
}

void FileStandingsSource::watch()
{
    // The folder the list is saved in, that of the file a link points to, and the file itself.
    const QFileInfo file(m_filePath);
    QStringList wanted{file.absolutePath(), file.absoluteFilePath()};
    // A link whose target is gone has an empty canonical path and adds nothing.
    if (file.isSymLink() && !file.canonicalFilePath().isEmpty()) {
        const QFileInfo target(file.canonicalFilePath());
        wanted << target.absolutePath() << target.absoluteFilePath();
    }
    // Checked at each refresh because QFileSystemWatcher drops a file that is removed or replaced;
    // a path that does not exist yet is added by a later refresh.
    const QStringList watched = m_watcher.files() + m_watcher.directories();
    for (const QString& path : std::as_const(wanted))
        if (!path.isEmpty() && !watched.contains(path) && QFileInfo::exists(path))
            m_watcher.addPath(path);
}

}  // namespace korvalo
