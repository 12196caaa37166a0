/*
 * Carries out remove, edit and anonymise on a score list. removeOrEdit turns the options into a
 * Selector and an optional new text; changeLine locks and reads the list, selectLine finds the
 * index of one line, and the list is written back with that line replaced or dropped. anonymise
 * treats the list first, then the other files that keptFiles finds for it. The work is done on
 * lines split with their ends and joined again, so that untouched lines keep their bytes. The lock
 * is taken before the list is read and held until the work is done, so an index found stays right
 * for the bytes written.
 */
#include "list_changes.h"

#include "command_line.h"

#include "common/error_record.h"
#include "scores/code_page.h"
#include "scores/score_backups.h"
#include "scores/score_entry.h"
#include "scores/score_file.h"
#include "scores/score_location.h"
#include "scores/score_lock.h"
#include "scores/score_ranking.h"
#include "scores/score_rescue.h"
#include "scores/score_recovery.h"
#include "scores/score_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace korvalo {

namespace {

// Each line goes back with its own end, so a file with mixed line ends, or a last line with none,
// keeps them; one fixed separator would rewrite lines that no command changed.
QByteArray joined(const QList<FileLine>& lines)
{
    QByteArray bytes;
    for (const FileLine& line : lines)
        bytes += line.text + line.end;
    return bytes;
}

// Every file the game and this tool keep of the list at path, the list itself aside: its dated
// copies (beside it and in the data folder's copies), its rolling backups, its rescue file, and
// backups of in-place saves that recovery could not deal with.
struct KeptFiles {
    QStringList copies;  // copies and backups: may be deleted
    QString rescue;      // runs the list lacks: never deleted
};

KeptFiles keptFiles(const QString& path)
{
    KeptFiles kept;
    const QFileInfo list(resolvedScoreFile(path));
    // For top.old.txt the base is top.old and the suffix .txt, so
    // top.old-0000-00-00-000000-before-edit.txt counts as a dated copy. A list without a suffix
    // gets an empty one, not a lone dot.
    const QString suffix = list.suffix().isEmpty() ? QString() : u'.' + list.suffix();
    const QRegularExpression dated(
        QStringLiteral("^%1-\\d{4}-\\d\\d-\\d\\d-\\d{6}(-.*)?%2$")
            .arg(QRegularExpression::escape(list.completeBaseName()), QRegularExpression::escape(suffix)));
    // Hidden files count, symbolic links do not: a link could lead to a file that is no copy of
    // this list, and the paths gathered here are later rewritten or deleted.
    const auto add = [&kept](const QDir& folder, const auto& wanted) {
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
            if (wanted(name))
                kept.copies << folder.filePath(name);
        }
    };
    const auto isCopy = [&dated](const QString& name) { return dated.match(name).hasMatch(); };
    add(list.absoluteDir(), isCopy);
    // In the data folder a copy's name carries the list's key, so that only this list's are taken.
    const QRegularExpression datedAway(QStringLiteral("^%1-\\d{4}-\\d\\d-\\d\\d-\\d{6}(-.*)?%2$")
                                           .arg(QRegularExpression::escape(listKey(path)),
                                                QRegularExpression::escape(suffix)));
    // An empty path must not reach QDir, which takes it for the current directory and would look
    // for copies there.
    if (const QString copies = gameDataFolder(QStringLiteral("copies")); !copies.isEmpty())
        add(QDir(copies), [&datedAway](const QString& name) { return datedAway.match(name).hasMatch(); });
    // This folder's files are taken whatever their names, so the check for an empty path matters
    // most here: QDir would open the current directory, and its files would count as backups.
    if (const QString folder = backupFolderFor(path); !folder.isEmpty())
        add(QDir(folder), [](const QString&) { return true; });
    kept.copies += saveBackupsOf(path);
    // What stays in copies may be deleted by anonymiseFiles, so the list's own path is taken out,
    // should one of the sources above have named it.
    kept.copies.removeAll(list.absoluteFilePath());
    const QString rescue = rescueFileFor(path);
    if (!rescue.isEmpty() && QFileInfo::exists(rescue))
        kept.rescue = rescue;
    return kept;
}

// The lines of a score file anonymised; the 1-based numbers of lines that cannot be.
struct Anonymised {
    QList<FileLine> lines;
    int changed = 0;
    QList<qsizetype> left;
};

Anonymised anonymised(const QByteArray& bytes)
{
    Anonymised result{splitLinesWithEnds(bytes), 0, {}};
    for (qsizetype i = 0; i < result.lines.size(); ++i) {
        const QString entry = decodeWindows1252(result.lines[i].text);
        // No value means that the entry could not be anonymised; a blank line that ends up here
        // holds nothing to report. With a changed first line, a blank second and a third that
        // cannot be done, changed is 1 and left is {3}.
        const std::optional<QString> anonymous = anonymisedEntry(entry);
        if (!anonymous) {
            if (!entry.trimmed().isEmpty())
                result.left << i + 1;
        } else if (*anonymous != entry) {
            // Only a changed line is encoded again. The others keep the bytes read, even where
            // decoding and encoding would not give the same ones back.
            result.lines[i].text = encodeWindows1252(*anonymous);
            ++result.changed;
        }
    }
    return result;
}

}  // namespace

ListChanges::ListChanges(QIODevice& out, QIODevice& err) : ScoreCommand(out, err) {}

int ListChanges::removeOrEdit(const CommandLine& line)
{
    if (const auto bad = noArguments(line))
        return *bad;
    const int ways = int(line.isSet(line.placeOption)) + int(line.isSet(line.lineOption))
                     + int(line.isSet(line.entryOption));
    if (ways != 1)
        return usage(QStringLiteral("%1 needs one of --place N, --line N and --entry TEXT").arg(line.command));
    Selector selector;
    if (line.isSet(line.entryOption)) {
        selector.by = Selector::By::Text;
        selector.text = line.value(line.entryOption);
    } else {
        selector.by = line.isSet(line.placeOption) ? Selector::By::Place : Selector::By::Line;
        bool ok = false;
        selector.number = line.value(line.isSet(line.placeOption) ? line.placeOption : line.lineOption).toLongLong(&ok);
        // ok is false for text that is no number and for one too large for the type; 0 and
        // negative numbers fail the second test. selectLine can therefore subtract 1 without going
        // below index 0.
        if (!ok || selector.number < 1)
            return usage(QStringLiteral("--place and --line take a number from 1"));
    }
    // Left without a value it means remove, and changeLine tells the two commands apart by this
    // alone. An empty --to text is still a value and goes through edit's checks.
    std::optional<QString> newText;
    if (line.command == QStringLiteral("edit")) {
        if (!line.isSet(line.toOption))
            return usage(QStringLiteral("edit needs --to TEXT, the entry's new text"));
        newText = line.value(line.toOption);
    }
    return changeLine(line.path, selector, newText);
}

int ListChanges::anonymise(const CommandLine& line)
{
    if (const auto bad = noArguments(line))
        return *bad;
    return anonymiseFiles(line.path, line.isSet(line.removeCopiesOption));
}

std::optional<qsizetype> ListChanges::selectLine(const QList<FileLine>& lines, const Selector& selector,
                                                 const QString& path, int& exitCode)
{
    QStringList entries;
    for (const FileLine& line : lines)
        entries << decodeWindows1252(line.text);
    switch (selector.by) {
    case Selector::By::Line:
        if (selector.number > entries.size()) {
            warn(QStringLiteral("%1 has %2 lines; there is no line %3")
                     .arg(native(path))
                     .arg(entries.size())
                     .arg(selector.number));
            exitCode = kFailed;
            return std::nullopt;
        }
        return selector.number - 1;
    case Selector::By::Text: {
        // The whole line must match, case and blanks included; of several identical lines the
        // topmost is taken.
        const qsizetype at = entries.indexOf(selector.text);
        if (at < 0) {
            warn(QStringLiteral("no entry of %1 is exactly %2 (list --lines shows them; remove --line N "
                                "takes one by its line)")
                     .arg(native(path), quoted(selector.text)));
            exitCode = kFailed;
            return std::nullopt;
        }
        return at;
    }
    case Selector::By::Place: {
        QList<qsizetype> rows;
        // r.row is an index into entries, not a position in the ranking. With ranks 1, 2 and 2,
        // place 2 collects two rows and is refused below with both lines named, as choosing one of
        // them could hit the wrong run.
        for (const RankedEntry& r : rankEntries(entries)) {
            if (r.rank == selector.number)
                rows << r.row;
        }
        if (rows.isEmpty()) {
            warn(QStringLiteral("no entry of %1 is at place %2 (list shows the places)")
                     .arg(native(path))
                     .arg(selector.number));
            exitCode = kFailed;
            return std::nullopt;
        }
        if (rows.size() > 1) {
            QStringList which;
            for (const qsizetype row : rows)
                which << QStringLiteral("line %1: %2").arg(row + 1).arg(quoted(entries[row]));
            warn(QStringLiteral("place %1 is shared by %2 entries; pick one with --line N:\n  %3")
                     .arg(selector.number)
                     .arg(rows.size())
                     .arg(which.join(QStringLiteral("\n  "))));
            exitCode = kUsage;
            return std::nullopt;
        }
        return rows.first();
    }
    }
    return std::nullopt;
}

int ListChanges::changeLine(const QString& path, const Selector& selector, const std::optional<QString>& newText)
{
    std::unique_ptr<ScoreLock> held;
    int exitCode = kDone;
    const std::optional<QByteArray> bytes = lockedList(path, true, held, exitCode);
    if (!bytes)
        return exitCode;
    QList<FileLine> lines = splitLinesWithEnds(*bytes);
    const std::optional<qsizetype> at = selectLine(lines, selector, path, exitCode);
    if (!at)
        return exitCode;
    const QString old = decodeWindows1252(lines[*at].text);
    QString replacement;
    if (newText) {
        // As the game forms an entry: one line, in the file's code page.
        replacement = storedText(blankControls(*newText));
        // The form is checked on the cleaned text, the one to be stored, and before any copy or
        // write, so a refused edit leaves no trace on disk.
        if (!parseEntry(replacement).scored) {
            warn(QStringLiteral("the new text %1 is no entry in the game's form: the score (at least "
                                "three characters, \"042\"), two blanks, then the player")
                     .arg(quoted(replacement)));
            return kUsage;
        }
        // The stand comes from the old line, so the operator need not repeat it to correct a name
        // or score. It must be set before the comparison below, or an unchanged entry could look
        // changed.
        replacement = withStand(replacement, parseEntry(old).stand);
        if (replacement == old) {
            say(QStringLiteral("Line %1 of %2 is that text already; nothing changed.").arg(*at + 1).arg(native(path)));
            return kDone;
        }
        lines[*at].text = encodeWindows1252(replacement);
    } else {
        // The last line keeps the file's end as it was: a line end before it stays.
        lines.removeAt(*at);
    }
    try {
        // The copy is made first, from the bytes read under the lock: a Failure here skips the
        // write and leaves the list as it was.
        const QString copy = keepDatedCopy(path, *bytes, newText ? QStringLiteral("before-edit")
                                                                 : QStringLiteral("before-remove"));
        const SaveOutcome outcome = writeKeepingFile(path, joined(lines));
        if (newText)
            say(QStringLiteral("Line %1 of %2: %3 is now %4.")
                    .arg(*at + 1)
                    .arg(native(outcome.target), quoted(old), quoted(replacement)));
        else
            say(QStringLiteral("Line %1 of %2 removed: %3.").arg(*at + 1).arg(native(outcome.target), quoted(old)));
        if (const QString note = inPlaceNote(outcome); !note.isEmpty())
            say(note);
        say(QStringLiteral("The list as it was is kept in %1; to undo, close the game and put it back "
                           "in place of the list. anonymise removes the addresses from it too.")
                .arg(native(copy)));
    } catch (const Failure& failure) {
        warn(failure.record().description);
        return kFailed;
    }
    return kDone;
}

int ListChanges::anonymiseFiles(const QString& path, bool removeCopies)
{
    std::unique_ptr<ScoreLock> held;
    int exitCode = kDone;
    const std::optional<QByteArray> bytes = lockedList(path, true, held, exitCode);
    if (!bytes)
        return exitCode;

    QStringList notAnonymised;  // "FILE line N: text"
    const auto nameLeft = [&notAnonymised](const QString& file, const Anonymised& result) {
        for (const qsizetype line : result.left)
            notAnonymised << QStringLiteral("%1 line %2: %3")
                                 .arg(native(file))
                                 .arg(line)
                                 .arg(quoted(decodeWindows1252(result.lines[line - 1].text)));
    };

    const Anonymised list = anonymised(*bytes);
    nameLeft(path, list);
    try {
        if (list.changed == 0) {
            say(QStringLiteral("Nothing to anonymise in %1.").arg(native(path)));
        } else {
            // No dated copy is made first, unlike in changeLine: it would keep the very text that
            // is to go. A Failure here ends the method before any of the other files is touched.
            const SaveOutcome outcome = writeKeepingFile(path, joined(list.lines));
            say(QStringLiteral("%1 of %2 anonymised.").arg(entriesText(list.changed), native(outcome.target)));
            if (const QString note = inPlaceNote(outcome); !note.isEmpty())
                say(note);
        }
    } catch (const Failure& failure) {
        warn(failure.record().description);
        return kFailed;
    }

    // Every other file kept of the list: the same, or gone.
    const KeptFiles kept = keptFiles(path);
    QStringList files = kept.copies;
    if (!kept.rescue.isEmpty())
        files << kept.rescue;
    for (const QString& file : files) {
        // A copy that is to go is not searched for lines left over. The rescue file passes this
        // test even with removeCopies and is anonymised below instead.
        if (removeCopies && file != kept.rescue) {
            if (QFile::remove(file)) {
                say(QStringLiteral("Removed %1.").arg(native(file)));
            } else {
                warn(QStringLiteral("%1 cannot be removed").arg(native(file)));
                exitCode = kFailed;
            }
            continue;
        }
        QString problem;
        // A file that cannot be read or written sets the exit code and the loop goes on, so one
        // bad copy does not leave the addresses in the rest.
        const std::optional<QByteArray> copy = readList(file, problem);
        if (!copy) {
            warn(problem);
            exitCode = kFailed;
            continue;
        }
        const Anonymised result = anonymised(*copy);
        nameLeft(file, result);
        if (result.changed == 0)
            continue;
        try {
            writeKeepingFile(file, joined(result.lines), QStringLiteral("copy"));
            say(QStringLiteral("%1 of %2 anonymised.").arg(entriesText(result.changed), native(file)));
        } catch (const Failure& failure) {
            warn(failure.record().description);
            exitCode = kFailed;
        }
    }

    if (!notAnonymised.isEmpty()) {
        warn(QStringLiteral("%1 could not be anonymised, having no score in the game's form, and may "
                            "still hold an address:\n  %2\nRemove or correct them (korvalo-scores remove "
                            "--line N, edit --line N --to TEXT; anonymise --remove-copies for copies) "
                            "and run anonymise again.")
                 .arg(notAnonymised.size() == 1 ? QStringLiteral("1 line")
                                                : QStringLiteral("%1 lines").arg(notAnonymised.size()),
                      notAnonymised.join(QStringLiteral("\n  "))));
        // Lines left over give kNotAnonymous only when nothing else went wrong; a kFailed from one
        // of the copies is kept, and the lines are listed in either case.
        return exitCode == kDone ? kNotAnonymous : exitCode;
    }
    return exitCode;
}

}  // namespace korvalo
