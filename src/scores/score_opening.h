#pragma once

#include "scores/score_file_check.h"
#include "scores/score_lock.h"
#include "scores/score_recovery.h"

#include <QString>

#include <memory>
#include <optional>

namespace korvalo {

// A score file opened by a program that works on it: the game at its start, each command of
// korvalo-scores. What is at the path is checked before any lock or read; the lock is taken;
// once it is held, what a cut-off save left is finished (only then is no save running). Each
// step runs only when the one before lets it. What each found is kept: the caller tells it in
// its own words and decides whether to go on without the lock.
struct ScoreOpening {
    // Whether the list's folder is made before the lock, which lives beside the list (a data
    // folder that no run has needed yet).
    enum class Folder { AsItIs, Make };

    ScoreFileCheck check;
    // Null when the check refused the path: no lock file is made beside a pipe or a device.
    std::unique_ptr<ScoreLock> lock;
    // Only when the lock is held.
    std::optional<SaveRecovery> recovery;

    bool usable() const { return check.usable(); }
    // The lock's state; Unlocked where no lock was tried.
    ScoreLock::State lockState() const { return lock ? lock->state() : ScoreLock::State::Unlocked; }
    bool locked() const { return lockState() == ScoreLock::State::Locked; }

    // Throws Failure where the game cannot start on the list: a path that is no usable list (as
    // requireUsableScoreFile does), or a list another program holds (kScoreListInUse, with the
    // holder's sentence). A list that takes no lock passes: the caller tells the risk.
    void require() const;
};

// Checks, locks and recovers the score file at path, in that order.
ScoreOpening openScoreFile(const QString& path, ScoreOpening::Folder folder = ScoreOpening::Folder::AsItIs);

}  // namespace korvalo
