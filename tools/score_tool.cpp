#include "score_tool.h"

#include "common/error_record.h"
#include "scores/code_page.h"
#include "scores/score_file.h"
#include "scores/score_location.h"
#include "scores/score_lock.h"
#include "scores/score_ranking.h"
#include "scores/score_writer.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>

#include <optional>

namespace korvalo {

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// A folder stands for the score file in it, found as the game finds it.
QString scoreFileAt(const QString& path)
{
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

}  // namespace

ScoreTool::ScoreTool(QIODevice& out, QIODevice& err) : m_out(out), m_err(err) {}

QString ScoreTool::helpText()
{
    return QStringLiteral(R"(NAME
    korvalo-scores - the operator's tool for Korvalo's top-score list

SYNOPSIS
    korvalo-scores [--scores FILE] list
    korvalo-scores [--scores FILE] export --csv|--json [FILE]
    korvalo-scores [--scores FILE] anonymise [--no-backup]
    korvalo-scores [--scores FILE] new-event
    korvalo-scores merge [--output FILE] FILE...
    korvalo-scores --help

DESCRIPTION
    Works on the score file the game keeps ("Topscore.txt": Windows-1252, lines ended CR LF,
    one entry a line: the score, two blanks, then name, street and number, postcode and town
    joined by single blanks). Without --scores it takes the file the game beside it takes
    without --scores: beside the program while that folder can be written (its name matched
    without regard to case), else in the user's data folder. --scores names a file, or a
    folder whose score file it takes.

    Each command holds the list's lock while it works and refuses while a game (or another
    korvalo-scores) holds it. Entries it does not change keep every byte. Files it rewrites
    keep their owner, group and mode, and a link stays a link.

COMMANDS
    list
        The entries ranked by score, lowest (best) first; equal scores share a place
        (1, 2, 2, 4). Entries without a score in the game's form follow, ranked "-";
        empty lines are left out. Control characters show as \xNN.

    export --csv|--json [FILE]
        The ranking as UTF-8, to FILE (created readable by its owner only) or to standard
        output. Each entry gives rank, score, player (the text after the score and its two
        blanks, as typed) and entry (the whole line, exact: encoded in Windows-1252 it gives
        the file's bytes back). An entry without a score has an empty (CSV) or null (JSON)
        rank, score and player. CSV: a header line, every text cell quoted, LF line ends; a
        text cell starting with = + - @ ' a tab or a CR gets a ' in front, so no spreadsheet
        runs it as a formula: remove that one ' to get the text back.

    anonymise [--no-backup]
        Keeps of each entry its score, the first word of the player text and the initial of
        the next word: "045  Anna de Vries Dorpsstraat 1 1234 AB Ede" becomes "045  Anna d.".
        Rewrites the list itself, atomically where the folder allows. A dated copy of the
        list as it was is kept beside it ("Topscore-2026-12-15-140302-before-anonymise.txt")
        unless --no-backup is given; it still holds the addresses. Lines without a score
        are left as they are and named on standard error.

    new-event
        Keeps the list in a dated copy beside it ("Topscore-2026-12-15-140302.txt", same
        owner, group and mode) and empties the list, for the next event.

    merge [--output FILE] FILE...
        Joins the lists of several stands into one ranking, best first, and writes it as a
        score file of its own (Windows-1252, CR LF) to FILE, or to standard output. A
        folder given as an input stands for the score file in it. No entry is dropped,
        duplicates included.

OPTIONS
    --scores FILE
        The score file to work on (or a folder holding one) instead of the game's.
    --csv, --json
        The format of export.
    --no-backup
        anonymise keeps no copy of the list as it was.
    -o, --output FILE
        Where merge writes; it must not be one of its inputs.
    -h, --help
        This text.

FILES
    Topscore.txt          the list, beside the program (any case of the name), or in
                          ~/.local/share/Korvalo/ where the game keeps it there
    Topscore.txt.lock     the lock: who holds the list, since when
    Topscore.txt.tmp-*    a save cut off before its end; removed by the next start
    ~/.local/share/Korvalo/
                          copies and backups where the list's folder takes no new files

EXIT STATUS
    0   done
    1   a file could not be read or written, or there is no list
    2   a command line that makes no sense
    3   the list is in use by a game or another korvalo-scores

EXAMPLES
    korvalo-scores list
    korvalo-scores export --csv winners.csv
    korvalo-scores merge --output all.txt stand1/Topscore.txt stand2/Topscore.txt
    korvalo-scores anonymise && korvalo-scores new-event
)");
}

void ScoreTool::say(const QString& text)
{
    m_out.write((text + u'\n').toUtf8());
}

void ScoreTool::warn(const QString& text)
{
    m_err.write((QStringLiteral("korvalo-scores: ") + text + u'\n').toUtf8());
}

int ScoreTool::run(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption scoresOption(QStringLiteral("scores"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption csvOption(QStringLiteral("csv"));
    const QCommandLineOption jsonOption(QStringLiteral("json"));
    const QCommandLineOption noBackupOption(QStringLiteral("no-backup"));
    const QCommandLineOption outputOption(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                          QString(), QStringLiteral("FILE"));
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({scoresOption, csvOption, jsonOption, noBackupOption, outputOption, helpOption});

    const auto usage = [this](const QString& problem) {
        warn(problem);
        warn(QStringLiteral("see korvalo-scores --help"));
        return kUsage;
    };
    if (!parser.parse(arguments))
        return usage(parser.errorText());
    if (parser.isSet(helpOption)) {
        m_out.write(helpText().toUtf8());
        return kDone;
    }
    QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return usage(QStringLiteral("no command given"));
    const QString command = args.takeFirst();

    // Options that belong to one command only.
    const auto only = [&](const QCommandLineOption& option, const QString& owner) {
        return !parser.isSet(option) || command == owner;
    };
    if (!only(csvOption, QStringLiteral("export")) || !only(jsonOption, QStringLiteral("export"))
        || !only(noBackupOption, QStringLiteral("anonymise"))
        || !only(outputOption, QStringLiteral("merge")))
        return usage(QStringLiteral("an option that %1 does not take").arg(command));

    if (command == QStringLiteral("merge")) {
        if (parser.isSet(scoresOption))
            return usage(QStringLiteral("merge takes its lists as FILE arguments, not --scores"));
        if (args.isEmpty())
            return usage(QStringLiteral("merge needs at least one FILE"));
        return merge(args, parser.value(outputOption));
    }

    // Without --scores, the list the game beside this tool uses, found by the game's own rule.
    const QString path = parser.isSet(scoresOption) ? scoreFileAt(parser.value(scoresOption))
                                                    : scoreFilePath(scoreLocation());
    if (command == QStringLiteral("list")) {
        if (!args.isEmpty())
            return usage(QStringLiteral("list takes no arguments"));
        return list(path);
    }
    if (command == QStringLiteral("export")) {
        if (parser.isSet(csvOption) == parser.isSet(jsonOption))
            return usage(QStringLiteral("export needs one of --csv and --json"));
        if (args.size() > 1)
            return usage(QStringLiteral("export takes at most one FILE"));
        return exportList(path, parser.isSet(jsonOption), args.value(0));
    }
    if (command == QStringLiteral("anonymise") || command == QStringLiteral("anonymize")) {
        if (!args.isEmpty())
            return usage(QStringLiteral("anonymise takes no arguments"));
        return anonymise(path, !parser.isSet(noBackupOption));
    }
    if (command == QStringLiteral("new-event")) {
        if (!args.isEmpty())
            return usage(QStringLiteral("new-event takes no arguments"));
        return newEvent(path);
    }
    return usage(QStringLiteral("unknown command %1").arg(command));
}

std::unique_ptr<ScoreLock> ScoreTool::lock(const QString& path, bool writing, int& exitCode)
{
    auto scoreLock = std::make_unique<ScoreLock>(path);
    switch (scoreLock->acquire()) {
    case ScoreLock::State::Locked: {
        const SaveRecovery recovery = recoverInterruptedSave(path);
        for (const QString& removed : recovery.removed)
            warn(QStringLiteral("removed %1, left by a save that was cut off").arg(native(removed)));
        if (!recovery.restoredFrom.isEmpty()) {
            warn(QStringLiteral("a save into %1 was cut off half-way: the list as it was before is "
                                "back%2")
                     .arg(native(scoreLock->scoreFile()),
                          recovery.interruptedCopy.isEmpty()
                              ? QString()
                              : QStringLiteral("; the half-written file is kept in %1")
                                    .arg(native(recovery.interruptedCopy))));
        }
        for (const QString& problem : recovery.problems)
            warn(problem);
        return scoreLock;
    }
    case ScoreLock::State::HeldElsewhere:
        warn(scoreLock->heldText());
        exitCode = kInUse;
        return nullptr;
    case ScoreLock::State::Unlockable:
    case ScoreLock::State::Unlocked:
        if (writing) {
            warn(scoreLock->unlockableText() + QStringLiteral(" Nothing was changed."));
            exitCode = kFailed;
            return nullptr;
        }
        // Reading needs no lock: saves replace the file whole.
        return scoreLock;
    }
    return scoreLock;
}

namespace {

// The bytes of the list at path; a message when there is none or it cannot be read.
std::optional<QByteArray> readList(const QString& path, QString& problem)
{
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

QStringList entriesOf(const QByteArray& bytes)
{
    return scoreEntries(bytes);
}

}  // namespace

std::optional<QByteArray> ScoreTool::lockedList(const QString& path, bool writing,
                                                std::unique_ptr<ScoreLock>& held, int& exitCode)
{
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

int ScoreTool::list(const QString& path)
{
    std::unique_ptr<ScoreLock> held;
    int exitCode = kDone;
    const std::optional<QByteArray> bytes = lockedList(path, false, held, exitCode);
    if (!bytes)
        return exitCode;
    QStringList entries = entriesOf(*bytes);
    entries.removeAll(QString());
    m_out.write(rankingText(rankEntries(entries)).toUtf8());
    return kDone;
}

int ScoreTool::exportList(const QString& path, bool json, const QString& file)
{
    if (!file.isEmpty() && resolvedScoreFile(file) == resolvedScoreFile(path)) {
        warn(QStringLiteral("the export would overwrite the list itself: %1").arg(native(file)));
        return kUsage;
    }
    std::unique_ptr<ScoreLock> held;
    int exitCode = kDone;
    const std::optional<QByteArray> bytes = lockedList(path, false, held, exitCode);
    if (!bytes)
        return exitCode;
    const QList<RankedEntry> ranked = rankEntries(entriesOf(*bytes));
    const QByteArray text = json ? jsonExport(ranked) : csvExport(ranked);
    if (file.isEmpty()) {
        m_out.write(text);
        return kDone;
    }
    try {
        const SaveOutcome outcome = writeKeepingFile(file, text, QStringLiteral("export file"));
        say(QStringLiteral("%1 exported to %2.").arg(entriesText(ranked.size()), native(file)));
        if (const QString note = inPlaceNote(outcome); !note.isEmpty())
            say(note);
    } catch (const Failure& failure) {
        warn(failure.record().description);
        return kFailed;
    }
    return kDone;
}

int ScoreTool::anonymise(const QString& path, bool backup)
{
    std::unique_ptr<ScoreLock> held;
    int exitCode = kDone;
    const std::optional<QByteArray> bytes = lockedList(path, true, held, exitCode);
    if (!bytes)
        return exitCode;

    QList<FileLine> lines = splitLinesWithEnds(*bytes);
    int changed = 0;
    QStringList leftAlone;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString entry = decodeWindows1252(lines[i].text);
        const std::optional<QString> anonymous = anonymisedEntry(entry);
        if (!anonymous) {
            if (!entry.isEmpty())
                leftAlone << QString::number(i + 1);
        } else if (*anonymous != entry) {
            lines[i].text = encodeWindows1252(*anonymous);
            ++changed;
        }
    }
    if (!leftAlone.isEmpty()) {
        warn(QStringLiteral("left as they are, having no score in the game's form: line %1 of %2; "
                            "check them by hand")
                 .arg(leftAlone.join(QStringLiteral(", ")), native(path)));
    }
    if (changed == 0) {
        say(QStringLiteral("Nothing to anonymise in %1.").arg(native(path)));
        return kDone;
    }
    QByteArray result;
    result.reserve(bytes->size());
    for (const FileLine& line : lines)
        result += line.text + line.end;

    try {
        QString copy;
        if (backup)
            copy = keepDatedCopy(path, *bytes, QStringLiteral("before-anonymise"));
        const SaveOutcome outcome = writeKeepingFile(path, result);
        say(QStringLiteral("%1 of %2 anonymised.").arg(entriesText(changed), native(outcome.target)));
        if (const QString note = inPlaceNote(outcome); !note.isEmpty())
            say(note);
        if (!copy.isEmpty())
            say(QStringLiteral("The list as it was, addresses and all, is kept in %1: delete it once "
                               "it is no longer needed.")
                    .arg(native(copy)));
    } catch (const Failure& failure) {
        warn(failure.record().description);
        return kFailed;
    }
    return kDone;
}

int ScoreTool::newEvent(const QString& path)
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

int ScoreTool::merge(const QStringList& files, const QString& output)
{
    QStringList paths;
    QStringList resolved;
    for (const QString& file : files) {
        const QString path = scoreFileAt(file);
        const QString target = resolvedScoreFile(path);
        if (resolved.contains(target)) {
            warn(QStringLiteral("%1 is given twice").arg(native(file)));
            return kUsage;
        }
        paths << path;
        resolved << target;
    }
    if (!output.isEmpty() && resolved.contains(resolvedScoreFile(output))) {
        warn(QStringLiteral("the output %1 is one of the lists merged").arg(native(output)));
        return kUsage;
    }

    int exitCode = kDone;
    std::vector<std::unique_ptr<ScoreLock>> held;
    QStringList entries;
    for (const QString& path : paths) {
        held.push_back(lock(path, false, exitCode));
        if (!held.back())
            return exitCode;
        QString problem;
        const std::optional<QByteArray> bytes = readList(path, problem);
        if (!bytes) {
            warn(problem);
            return kFailed;
        }
        entries += entriesOf(*bytes);
    }
    QStringList merged;
    merged.reserve(entries.size());
    for (const RankedEntry& r : rankEntries(entries))
        merged << r.entry;
    const QByteArray bytes = scoreFileBytes(merged);
    if (output.isEmpty()) {
        m_out.write(bytes);
        return kDone;
    }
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
