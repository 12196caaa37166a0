/*
 * Gives the commands their shared ground: wording for messages, the two output streams, and the
 * way to a list's bytes. A command calls lockedList, which calls lock and then readList, and gets
 * either the bytes or nothing with the reason already told and exitCode set. Callers must
 * therefore return exitCode as it is and keep the lock object until they have finished with the
 * list.
 */
#include "score_command.h"

#include "command_line.h"

#include "common/error_record.h"
#include "scores/score_entry.h"
#include "scores/score_file.h"
#include "scores/score_location.h"
#include "scores/score_opening.h"
#include "scores/score_ranking.h"
#include "scores/score_writer.h"
#include "scores/score_recovery.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>

namespace korvalo {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString scoreFileAt(const QString& path)
{
    // A path that does not exist is no folder, so it is taken as the score file's own name and
    // made absolute.
    return QFileInfo(QFileInfo(path).isDir() ? scoreFileIn(path) : path).absoluteFilePath();
}

QString entriesText(qsizetype n)
{
    return n == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(n);
}

QString inPlaceNote(const SaveOutcome& outcome)
{
    if (outcome.way == SaveWay::Atomic)
        return {};
    return QStringLiteral("Written into the file in place, not atomically: %1.").arg(outcome.why);
}

std::optional<QByteArray> readList(const QString& path, QString& problem)
{
    // Two failures end in the same empty result: no file, which comes back as nothing, and a
    // failed read, which throws Failure. problem is written in those cases and left alone on
    // success.
    try {
        std::optional<QByteArray> bytes = readScoreBytes(path);
        if (!bytes)
            problem = QStringLiteral("there is no top-score list at %1").arg(native(path));
        return bytes;
    } catch (const Failure& failure) {
        problem = failure.record().description;
        return std::nullopt;
    }
}

QString quoted(const QString& entry)
{
    return u'"' + visibleText(entry) + u'"';
}

ScoreCommand::ScoreCommand(QIODevice& out, QIODevice& err) : m_out(out), m_err(err) {}

void ScoreCommand::say(const QString& text)
{
    m_out.write((text + u'\n').toUtf8());
}

void ScoreCommand::warn(const QString& text)
{
    m_err.write((QStringLiteral("korvalo-scores: ") + text + u'\n').toUtf8());
}

int ScoreCommand::usage(const QString& problem)
{
    warn(problem);
    warn(QStringLiteral("see korvalo-scores --help"));
    return kUsage;
}

std::optional<int> ScoreCommand::noArguments(const CommandLine& line)
{
    if (!line.args.isEmpty())
        return usage(QStringLiteral("%1 takes no arguments").arg(line.command));
    return std::nullopt;
}

std::unique_ptr<ScoreLock> ScoreCommand::lock(const QString& path, bool writing, int& exitCode)
{
    ScoreOpening opening = openScoreFile(path);
    // An unusable file is answered from its check alone; the lock and the recovery are not looked
    // at.
    if (!opening.usable()) {
        warn(opening.check.problemText());
        exitCode = kFailed;
        return nullptr;
    }
    switch (opening.lockState()) {
    case ScoreLock::State::Locked: {
        // The recovery is read only in the Locked state, as nothing may be repaired in a list that
        // someone else might be saving.
        const SaveRecovery& recovery = *opening.recovery;
        for (const QString& removed : recovery.removed)
            warn(QStringLiteral("removed %1, left by a save that was cut off").arg(native(removed)));
        if (!recovery.restoredFrom.isEmpty()) {
            warn(QStringLiteral("a save into %1 was cut off half-way: the list as it was before is "
                                "back, proven whole by the save's journal%2")
                     .arg(native(opening.lock->scoreFile()),
                          recovery.interruptedCopy.isEmpty()
                              ? QString()
                              : QStringLiteral("; the half-written file is kept in %1")
                                    .arg(native(recovery.interruptedCopy))));
        }
        for (const QString& text : recovery.undecided + recovery.problems)
            warn(text);
        return std::move(opening.lock);
    }
    case ScoreLock::State::HeldElsewhere:
        warn(opening.lock->heldText());
        exitCode = kInUse;
        return nullptr;
    // For a reader the returned object may hold no lock at all: a non-null result means that work
    // can go on, not that others are kept out.
    case ScoreLock::State::Unlockable:
    case ScoreLock::State::Unlocked:
        if (writing) {
            warn(opening.lock->unlockableText() + QStringLiteral(" Nothing was changed."));
            exitCode = kFailed;
            return nullptr;
        }
        // Reading needs no lock: saves replace the file whole.
        return std::move(opening.lock);
    }
    return std::move(opening.lock);
}

std::optional<QByteArray> ScoreCommand::lockedList(const QString& path, bool writing,
                                                   std::unique_ptr<ScoreLock>& held, int& exitCode)
{
    // exitCode changes only on failure. When the read fails after the lock was taken, held still
    // owns the lock until the caller lets it go.
    held = lock(path, writing, exitCode);
    if (!held)
        return std::nullopt;
    QString problem;
    std::optional<QByteArray> bytes = readList(path, problem);
    if (!bytes) {
        warn(problem);
        exitCode = kFailed;
    }
    return bytes;
}

}  // namespace korvalo
