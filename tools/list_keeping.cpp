/*
 * Empties a list for a new event, shows its rolling backups, and merges several lists. The public
 * methods check the options and hand plain paths and texts to newEventAt, backupsOf and
 * mergeLists, which do the work. A merge reads all its sources into one run of entries before it
 * writes anything, then either appends them to an existing list (--into) or ranks them into a new
 * one, for a file or standard output. Where an existing list is emptied or added to, a dated copy
 * of it is made before the write.
 */
#include "list_keeping.h"

#include "command_line.h"

#include "common/error_record.h"
#include "scores/score_backups.h"
#include "scores/score_entry.h"
#include "scores/score_file.h"
#include "scores/score_lock.h"
#include "scores/score_ranking.h"
#include "scores/score_rescue.h"
#include "scores/score_writer.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <memory>
#include <optional>
#include <vector>

namespace korvalo {

ListKeeping::ListKeeping(QIODevice& out, QIODevice& err) : ScoreCommand(out, err) {}

int ListKeeping::newEvent(const CommandLine& line)
{
    if (const auto bad = noArguments(line))
        return *bad;
    return newEventAt(line.path);
}

int ListKeeping::backups(const CommandLine& line)
{
    if (const auto bad = noArguments(line))
        return *bad;
    return backupsOf(line.path);
}

int ListKeeping::merge(const CommandLine& line)
{
    if (line.isSet(line.scoresOption))
        return usage(QStringLiteral("merge takes its lists as FILE arguments, not --scores"));
    if (line.args.isEmpty())
        return usage(QStringLiteral("merge needs at least one FILE"));
    if (line.isSet(line.outputOption) && line.isSet(line.intoOption))
        return usage(QStringLiteral("merge takes --output or --into, not both"));
    // Stands belong to files by position, the first to the first. Two stands for three files are
    // refused; none at all is allowed and leaves the entries as they are.
    const QStringList stands = line.values(line.standOption);
    if (!stands.isEmpty() && stands.size() != line.args.size())
        return usage(QStringLiteral("merge needs one --stand for each FILE (%1 for %2)")
                         .arg(stands.size())
                         .arg(line.args.size()));
    // mergeLists takes an empty output or into as not given; with both empty the result goes to
    // standard output.
    return mergeLists(line.args, stands, line.value(line.outputOption), line.value(line.intoOption));
}

int ListKeeping::newEventAt(const QString& path)
{
    std::unique_ptr<ScoreLock> held;
    int exitCode = kDone;
    const std::optional<QByteArray> bytes = lockedList(path, true, held, exitCode);
    if (!bytes)
        return exitCode;
    if (bytes->isEmpty()) {
        say(QStringLiteral("The list %1 is empty already.").arg(native(path)));
        return kDone;
    }
    try {
        // Copy first, then empty: a Failure while copying skips the write, so the entries are
        // still in the list. An empty list has returned above and leaves no empty copies behind.
        const QString copy = keepDatedCopy(path, *bytes);
        const SaveOutcome outcome = writeKeepingFile(path, QByteArray());
        say(QStringLiteral("The list (%1) is kept in %2; %3 is empty for the next event.")
                .arg(entriesText(splitLines(*bytes).size()), native(copy), native(outcome.target)));
        if (const QString note = inPlaceNote(outcome); !note.isEmpty())
            say(note);
    } catch (const Failure& failure) {
        warn(failure.record().description);
        return kFailed;
    }
    return kDone;
}

int ListKeeping::backupsOf(const QString& path)
{
    const QStringList all = rollingBackups(path);
    if (all.isEmpty()) {
        say(QStringLiteral("No rolling backups of %1 (the game keeps them in %2).")
                .arg(native(path), native(backupFolderFor(path))));
        return kDone;
    }
    say(QStringLiteral("Rolling backups of %1, newest first:").arg(native(path)));
    for (const QString& backup : all) {
        QString problem;
        // A backup that cannot be read is still listed, with its time and path, and does not
        // change the exit code. Its text is padded to 13 characters, like the counts, to keep the
        // paths in line.
        const std::optional<QByteArray> bytes = readList(backup, problem);
        say(QStringLiteral("  %1  %2  %3")
                .arg(QFileInfo(backup).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                     bytes ? entriesText(splitLines(*bytes).size()).leftJustified(13) : QStringLiteral("unreadable   "),
                     native(backup)));
    }
    return kDone;
}

int ListKeeping::mergeLists(const QStringList& files, const QStringList& stands, const QString& output,
                            const QString& into)
{
    QStringList paths;
    QStringList resolved;
    for (const QString& file : files) {
        const QString path = scoreFileAt(file);
        const QString target = resolvedScoreFile(path);
        // Resolved paths are compared, so one list given under two names is caught as well; its
        // entries would otherwise be in the result twice.
        if (resolved.contains(target)) {
            warn(QStringLiteral("%1 is given twice").arg(native(file)));
            return kUsage;
        }
        paths << path;
        resolved << target;
    }
    const QString destination = into.isEmpty() ? output : scoreFileAt(into);
    // Merging a list into itself would double its entries, and as --output it would be replaced by
    // the result. This is settled before any lock is taken.
    if (!destination.isEmpty() && resolved.contains(resolvedScoreFile(destination))) {
        warn(QStringLiteral("%1 is one of the lists merged").arg(native(destination)));
        return kUsage;
    }

    int exitCode = kDone;
    // The locks of all sources are kept while the rest are read and the result is written, so no
    // list is let go halfway. Each early return releases those taken so far.
    std::vector<std::unique_ptr<ScoreLock>> held;
    // --into: the list itself first, so that nothing is read before it is known to be had.
    std::optional<QByteArray> listBytes;
    if (!into.isEmpty()) {
        held.emplace_back();
        listBytes = lockedList(destination, true, held.back(), exitCode);
        if (!listBytes)
            return exitCode;
    }
    QStringList entries;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        held.push_back(lock(paths[i], false, exitCode));
        if (!held.back())
            return exitCode;
        QString problem;
        const std::optional<QByteArray> bytes = readList(paths[i], problem);
        if (!bytes) {
            warn(problem);
            return kFailed;
        }
        for (const QString& entry : scoreEntries(*bytes)) {
            if (!into.isEmpty() && entry.isEmpty())
                continue;  // a list gains no empty lines
            // stands[i] goes with paths[i], as paths has kept the order of the arguments; the
            // entry is changed only in the result, not in its source file.
            entries << (stands.isEmpty() ? entry : withStand(entry, stands[i]));
        }
    }

    if (!into.isEmpty()) {
        if (entries.isEmpty()) {
            say(QStringLiteral("Nothing to add to %1.").arg(native(destination)));
            return kDone;
        }
        // The list's own bytes stay in front unchanged and the new entries follow in the order
        // read. Nothing is ranked here, unlike in the merge to a file or standard output.
        QByteArray bytes = *listBytes;
        if (!bytes.isEmpty() && !bytes.endsWith('\r') && !bytes.endsWith("\r\n"))
            bytes += "\r\n";  // a last line without its end gets one, so no entry joins it
        bytes += scoreFileBytes(entries);
        try {
            const QString copy = keepDatedCopy(destination, *listBytes, QStringLiteral("before-merge"));
            const SaveOutcome outcome = writeKeepingFile(destination, bytes);
            say(QStringLiteral("%1 from %2 added to %3.")
                    .arg(entriesText(entries.size()),
                         paths.size() == 1 ? native(paths.first()) : QStringLiteral("%1 lists").arg(paths.size()),
                         native(outcome.target)));
            if (const QString note = inPlaceNote(outcome); !note.isEmpty())
                say(note);
            say(QStringLiteral("The list as it was is kept in %1.").arg(native(copy)));
            // The runs of the list's rescue file are in the list now.
            const QString rescue = rescueFileFor(destination);
            // This comes after the write, since a Failure there must leave the rescue file in
            // place as the only holder of its runs. Lists given twice were refused above, so at
            // most one path matches.
            for (const QString& path : paths) {
                if (!rescue.isEmpty() && resolvedScoreFile(path) == resolvedScoreFile(rescue)) {
                    held.clear();
                    if (QFile::remove(path))
                        say(QStringLiteral("The rescue file %1 is removed: the list holds its runs.").arg(native(path)));
                    else
                        warn(QStringLiteral("the rescue file %1 cannot be removed: delete it by hand, or "
                                            "its runs are brought back twice")
                                 .arg(native(path)));
                }
            }
        } catch (const Failure& failure) {
            warn(failure.record().description);
            return kFailed;
        }
        return kDone;
    }

    QStringList merged;
    merged.reserve(entries.size());
    // Entries come out in the order of the ranking over all lists together, so the source they
    // came from no longer shows in their position.
    for (const RankedEntry& r : rankEntries(entries))
        merged << r.entry;
    const QByteArray bytes = scoreFileBytes(merged);
    if (output.isEmpty()) {
        m_out.write(bytes);
        return kDone;
    }
    // The output is locked only now because its old contents are not read, whereas --into needs
    // them from the start. No dated copy of it is made on this path.
    held.push_back(lock(output, true, exitCode));
    if (!held.back())
        return exitCode;
    try {
        const SaveOutcome outcome = writeKeepingFile(output, bytes);
        say(QStringLiteral("%1 from %2 lists merged into %3.")
                .arg(entriesText(merged.size()))
                .arg(paths.size())
                .arg(native(output)));
        if (const QString note = inPlaceNote(outcome); !note.isEmpty())
            say(note);
    } catch (const Failure& failure) {
        warn(failure.record().description);
        return kFailed;
    }
    return kDone;
}

}  // namespace korvalo
