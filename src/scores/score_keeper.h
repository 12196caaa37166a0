#pragma once

#include "scores/score_backups.h"
#include "scores/score_location.h"

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <optional>

namespace korvalo {

class ScoreList;

// What the game does around saving its list so that no finished run is lost: it finds at
// start-up a list it cannot write, keeps each run whose save failed in the rescue file at once,
// takes runs out of the rescue file again once the list holds them, and keeps rolling backups.
// The run session calls it after its saves; the form shows what it says. Where a run goes to the
// rescue file instead of the list, the text's first line says so in Dutch; the details follow.
class ScoreKeeper {
public:
    explicit ScoreKeeper(ScoreLocation location,
                         std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); });
    // Waits for a rolling backup still being written.
    ~ScoreKeeper();
    ScoreKeeper(const ScoreKeeper&) = delete;
    ScoreKeeper& operator=(const ScoreKeeper&) = delete;

    // At start-up: a list that cannot be written (and where its runs will go instead), and runs
    // of an earlier game still waiting in the rescue file. Whole texts for a box; none when all
    // is well.
    QStringList startupNotes() const;

    // The list was saved: runs that waited are in it now and leave the rescue file; a rolling
    // backup of the list when one is due, written on a thread of its own so that the finish does
    // not wait for the disk. newRun: the save followed a finished run. A text for the operator
    // when some of this failed (the list itself is saved); a backup that failed is told by the
    // next call.
    std::optional<QString> saved(const ScoreList& list, bool newRun = true);

    // Waits until a rolling backup being written is on disk.
    void waitForBackup();

    // The save after a finished run failed with cause: the run's entry goes to the rescue file at
    // once. The text for the box: the cause, the rescue file (or, when that failed too, the
    // entries to write down).
    QString keepUnsaved(const QString& entry, const QString& cause);

    // The last save as the game closes failed too: where the runs the list lacks are.
    QString closingText(const QString& cause) const;

    // Entries of finished runs the list on disk does not hold yet.
    const QStringList& unsaved() const { return m_unsaved; }

private:
    QString listPath() const;

    ScoreLocation m_location;
    std::function<QDateTime()> m_now;
    BackupSchedule m_schedule;
    QStringList m_unsaved;
    QStringList m_lost;  // of m_unsaved: those the rescue file could not take either
    QString m_rescueFile;
    bool m_backupProblemShown = false;
    QThreadPool m_backupThread;
    QMutex m_backupMutex;
    QString m_backupProblem;  // written by the backup's thread, under the mutex
};

}  // namespace korvalo
