#pragma once

#include "scores/score_location.h"
#include "web/finish_tracker.h"
#include "web/standings_source.h"

#include <QFileSystemWatcher>
#include <QTimer>

#include <optional>

namespace korvalo {

// The standings of one stand's list file, followed as the game saves it: the game replaces the
// file whole (a rename in its folder) or, where it must, writes into it, so both the folder and
// the file are watched, and the file is read again with the game's own reader shortly after
// either changes. Once a second the file's status is compared as well, for folders whose changes
// the system does not report (a network folder written by another computer).
class FileStandingsSource : public StandingsSource {
    Q_OBJECT
public:
    // event: the event's name for the page.
    FileStandingsSource(ScoreLocation location, QString event, QObject* parent = nullptr);

    Standings standings() const override { return m_standings; }

    // Reads the list now if its file changed since the last reading (the first call always reads).
    void refresh();

    // The list's file as last looked for (it need not be there).
    QString filePath() const { return m_filePath; }
    // Why the list cannot be read now, in a sentence; empty when it can.
    QString problem() const { return m_problem; }

signals:
    void problemChanged();

private:
    struct FileStatus {
        bool exists = false;
        quint64 device = 0, inode = 0;
        qint64 size = 0, modified = 0, changed = 0;  // times in nanoseconds
        friend bool operator==(const FileStatus&, const FileStatus&) = default;
    };
    static FileStatus statusOf(const QString& path);

    void read();
    void watch();
    void setProblem(const QString& problem);

    ScoreLocation m_location;
    QString m_event;
    QString m_filePath;
    std::optional<FileStatus> m_readStatus;  // of the file as last read; none before the first
    Standings m_standings;
    QString m_problem;
    FinishTracker m_tracker;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;  // a change seen: read once the save has had a moment to finish
    QTimer m_poll;
};

}  // namespace korvalo
