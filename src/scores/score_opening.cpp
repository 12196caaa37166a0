#include "scores/score_opening.h"

#include "common/error_record.h"
#include "common/errors.h"

#include <QDir>
#include <QFileInfo>

namespace korvalo {

void ScoreOpening::require() const
{
    check.require();
    if (lockState() == ScoreLock::State::HeldElsewhere)
        throw Failure(errors::kScoreListInUse, lock->heldText());
}

ScoreOpening openScoreFile(const QString& path, ScoreOpening::Folder folder)
{
    ScoreOpening opening;
    // A named pipe, a device or an oversized file gets its answer before any lock or read.
    opening.check = checkScoreFile(path);
    if (!opening.check.usable())
        return opening;
    if (folder == ScoreOpening::Folder::Make)
        QDir().mkpath(QFileInfo(path).absolutePath());
    opening.lock = std::make_unique<ScoreLock>(path);
    if (opening.lock->acquire() == ScoreLock::State::Locked)
        opening.recovery = recoverInterruptedSave(opening.lock->scoreFile());
    return opening;
}

}  // namespace korvalo
