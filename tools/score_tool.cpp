/*
 * Runs the operator's command line against one top-score list or an event store and answers with
 * an exit status. The run method parses the options, refuses combinations that make no sense, and
 * hands the rest to one method for each command. List commands get their bytes through lockedList
 * and keep the lock object until they return; store commands go through openStore, which also
 * checks the tables' version. Commands that change a list write it whole with writeKeepingFile,
 * and apart from anonymise they keep a dated copy first. Reasons for failure are told where they
 * are found, so the methods above just pass the exit code on.
 */
#include "score_tool.h"

#include "common/error_record.h"
#include "event/event_admin.h"
#include "event/event_connection.h"
#include "event/event_schema.h"
#include "report/score_report.h"
#include "scores/code_page.h"
#include "scores/score_backups.h"
#include "scores/score_entry.h"
#include "scores/score_file.h"
#include "scores/score_file_check.h"
#include "scores/score_location.h"
#include "scores/score_lock.h"
#include "scores/score_ranking.h"
#include "scores/score_recovery.h"
#include "scores/score_rescue.h"
#include "scores/score_writer.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>
#include <optional>
#include <vector>

namespace korvalo {

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// A folder stands for the score file in it, found as the game finds it.
QString scoreFileAt(const QString& path)
{
    // A path that does not exist is no folder, so it passes through as a file name. The result is
    // absolute and no longer depends on the working directory.
    return QFileInfo(QFileInfo(path).isDir() ? scoreFileIn(path) : path).absoluteFilePath();
}

QString entriesText(qsizetype n)
{
    return n == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(n);
}

QString inPlaceNote(const SaveOutcome& outcome)
{
    // An atomic save gives an empty text, which callers test for before they say anything.
    if (outcome.way == SaveWay::Atomic)
        return {};
    return QStringLiteral("Written into the file in place, not atomically: %1.").arg(outcome.why);
}

}  // namespace

// Both devices are kept by reference, so they must outlive the tool.
ScoreTool::ScoreTool(QIODevice& out, QIODevice& err) : m_out(out), m_err(err) {}

// The text is written by hand and not built from the parser's options, so a new option, command or
// exit status has to be added here too. It sits in a raw string, which ends at the first closing
// parenthesis followed by a double quote: that pair must not occur inside the text.
QString ScoreTool::helpText()
{
    return QStringLiteral(R"(NAME
    korvalo-scores - the operator's tool for Korvalo's top-score list

SYNOPSIS
    korvalo-scores [--scores FILE] list [--lines]
    korvalo-scores [--scores FILE] export --csv|--json|--spreadsheet [--separator SEP] [FILE]
    korvalo-scores [--scores FILE] report [--event NAME] [--date DATE] [--top N]
                   --html FILE|--pdf FILE
    korvalo-scores [--scores FILE] remove --place N|--line N|--entry TEXT
    korvalo-scores [--scores FILE] edit --place N|--line N|--entry TEXT --to TEXT
    korvalo-scores [--scores FILE] anonymise [--remove-copies]
    korvalo-scores [--scores FILE] new-event
    korvalo-scores [--scores FILE] backups
    korvalo-scores merge [--output FILE | --into LIST] [--stand NAME]... FILE...
    korvalo-scores event init --event CONNECTION [--name EVENT]
    korvalo-scores event import --event CONNECTION --name EVENT [--stand NAME]... LIST...
    korvalo-scores --store CONNECTION [--name EVENT] list|export|report ...
    korvalo-scores --store CONNECTION [--name EVENT] remove --player TEXT|--entry TEXT
    korvalo-scores --store CONNECTION [--name EVENT] anonymise [--player TEXT|--entry TEXT]
    korvalo-scores --help

DESCRIPTION
    Works on the score file the game keeps ("Topscore.txt": Windows-1252, lines ended CR LF,
    one entry a line: the score, two blanks, then name, street and number, postcode and town
    joined by single blanks). Without --scores it takes the file the game beside it takes
    without --scores: beside the program while that folder can be written (its name matched
    without regard to case), else in the user's data folder. --scores names a file, or a
    folder whose score file it takes. A path that is not a plain file (a named pipe, a
    device, a folder) or a file over 32 MB is refused at once, and no lock is made beside it.

    Each command holds the list's lock while it works and refuses while a game (or another
    korvalo-scores) holds it. Entries it does not change keep every byte. Files it rewrites
    keep their owner, group and mode, and a link stays a link. A text it writes into an entry
    has its control characters (CR, LF, tab, ...) made blanks, so an entry stays one line.

    Before it works, each command finishes what a save that was cut off left (as the game
    does at its start): a copy is put back over the list only when the save's journal proves
    the copy whole; a copy nothing proves is kept aside as Topscore-<date>-<time>-unproven.txt
    and the list is left as it is, for the operator to compare.

COMMANDS
    list [--lines]
        The entries ranked by score, lowest (best) first; equal scores share a place
        (1, 2, 2, 4). Entries without a score in the game's form follow, ranked "-";
        empty lines are left out. Control characters show as \xNN. --lines puts each
        entry's line in the file first, as remove --line and edit --line take it.

    export --csv|--json|--spreadsheet [--separator SEP] [FILE]
        The ranking as UTF-8, to FILE (created readable by its owner only) or to standard
        output. Each entry gives rank, score, player (the text after the score and its two
        blanks, as typed), stand (after merge --stand) and entry (the whole line, exact:
        encoded in Windows-1252 it gives the file's bytes back). An entry without a score
        has an empty (CSV) or null (JSON) rank, score and player. CSV: a header line, every
        text cell quoted, LF line ends; a text cell starting with = + - @ ' a tab or a CR
        gets a ' in front, so no spreadsheet runs it as a formula: remove that one ' to get
        the text back. --spreadsheet is the CSV for a spreadsheet program: with a byte-order
        mark (so accents read right), CR LF, and the separator the locale's spreadsheets
        expect: ";" where numbers have a decimal comma (Dutch, German, French), else ",".
        --separator takes ";", "," or "tab" instead.

    report [--event NAME] [--date DATE] [--top N] --html FILE|--pdf FILE
        A results page to print and pin up, in Dutch: the event's name (default Korvalo)
        and date (YYYY-MM-DD; default the day the list was last written), the best three in
        large type, the spread of the scores as a bar chart, and every place (or the best
        N) with short names only ("Anna d."), never an address. --html writes one HTML file
        with the chart inside it; --pdf an A4 PDF with numbered pages. Both may be given.

    remove --place N|--line N|--entry TEXT
        Removes one entry: the one at place N of the ranking (as list shows it; a place
        that equal scores share must be picked by line or text), the one on line N of the
        file (list --lines), or the one whose whole text is TEXT (the first of identical
        ones). The list as it was is kept first in a dated copy beside it
        ("Topscore-<date>-<time>-before-remove.txt"): put it back to undo.

    edit --place N|--line N|--entry TEXT --to TEXT
        Replaces one entry, picked as for remove, with the text after --to, which must be
        an entry in the game's form (score, two blanks, then the player); control
        characters become blanks, and a character Windows-1252 lacks becomes "?". A stand
        the old entry names stays. Undo copy as for remove ("-before-edit").

    anonymise [--remove-copies]
        Keeps of each entry its score, the first word of the player text and the initial of
        the next word: "045  Anna de Vries Dorpsstraat 1 1234 AB Ede" becomes "045  Anna d.";
        an entry whose name box was empty keeps its score alone. The same is done to every
        file the game and this tool keep of the list: its dated copies (beside it and in the
        data folder), its rolling backups, its rescue file and a kept copy of a cut-off save.
        No copy of the list as it was is made. Lines it cannot anonymise (no score in the
        game's form) are named with their file and line, and the exit status is 4: remove
        or edit them and run anonymise again. --remove-copies deletes the copies and
        backups instead of anonymising them (never the rescue file, whose runs are not in
        the list).

    new-event
        Keeps the list in a dated copy beside it ("Topscore-2026-12-15-140302.txt", same
        owner, group and mode) and empties the list, for the next event.

    backups
        The list's rolling backups, newest first, with the time each was made and its
        number of entries. The game keeps them during an event (after a save, when ten
        runs or fifteen minutes have passed since the last; the newest ten stay), in
        ~/.local/share/Korvalo/backups/. To go back to one, close the game and copy it
        over the list.

    merge [--output FILE | --into LIST] [--stand NAME]... FILE...
        Joins the lists of several stands into one ranking, best first, and writes it as a
        score file of its own (Windows-1252, CR LF) to FILE, or to standard output. A
        folder given as an input stands for the score file in it. No entry is dropped,
        duplicates included. --stand NAME, once for each FILE in the same order, tags each
        entry with the stand it came from: the entry is followed by a tab and
        "stand: NAME", which list, export and report show. --into LIST adds the entries of
        the FILEs at the end of LIST itself instead (its own lines keep their place and
        bytes), after a dated copy "-before-merge"; this brings back the runs of the game's
        rescue file, which it then removes.

    event init --event CONNECTION [--name EVENT]
        Creates the tables of an event store in the PostgreSQL database CONNECTION names,
        or brings an older one up to date; run again, it changes nothing. A store made by
        a newer Korvalo is left as it is, and the exit status is 1. --name EVENT adds the
        event by that name. CONNECTION is a libpq connection text: key=value pairs
        ("host=hal.local dbname=korvalo user=korvalo sslmode=verify-full"), a URI
        ("postgresql://hal.local/korvalo?sslmode=require") or "service=NAME" of
        pg_service.conf. A connection text with a password is refused: the password
        belongs in ~/.pgpass (mode 0600).

    event import --event CONNECTION --name EVENT [--stand NAME]... LIST...
        Brings the lists of stands from before the event store into the event EVENT (made
        when the store lacks it): each entry with a score in the game's form becomes a run
        of the stand NAME (one --stand for all LISTs, or one for each in the same order;
        default this computer's host name; an entry that merge tagged with a stand keeps
        that stand). A list holds no times, so an imported run has none (nor seconds or
        points), and its name is the entry's whole player text. A run's id comes from the
        stand, the list's file name, the entry and how many identical entries came before
        it in the file: importing a list again, or a copy of it, adds nothing. Do not
        import a list whose runs the stand has sent to the store already.

THE EVENT STORE
    --store CONNECTION (a connection text as for event init) makes list, export, report,
    remove and anonymise work on the runs of one event in the store, from every stand,
    instead of a list file. --name EVENT names the event; without it, the store's only
    event (list, export and report), or every event (remove and anonymise).

    list, export, report
        As on a list file, each run an entry followed by its stand as merge tags it; the
        report's title is the event's name unless --event NAME gives another, its date the
        day of the event's last run unless --date gives another. list --lines has no lines
        to show.

    remove --player TEXT|--entry TEXT
        A player's erasure: removes every run of the player in the event, whichever stand
        sent it, in one transaction, and says how many runs and which stands. --player
        takes the runs whose name is TEXT exactly, or whose name, street and town joined by
        blanks are; --entry the runs whose entry is TEXT exactly. An imported run's name is
        the list's whole player text (a list does not mark where a name ends): imported
        runs whose text starts with the name are named, not removed; give that text to
        --player to remove them. Each stand's own list keeps its entries: remove them there
        too, or anonymise them.

    anonymise [--player TEXT|--entry TEXT]
        Keeps of each run (or of the player's) the score and the short name ("Anna d.");
        street and town become empty and the entry "045  Anna d.". One transaction; says how
        many runs changed.

OPTIONS
    --scores FILE
        The score file to work on (or a folder holding one) instead of the game's.
    --csv, --json, --spreadsheet
        The format of export.
    --separator SEP
        The separator of --spreadsheet: ";", "," or "tab".
    --event NAME, --date DATE, --top N, --html FILE, --pdf FILE
        The report's title, date, length and files.
    --store CONNECTION
        The event store instead of a list file (list, export, report, remove, anonymise).
    --event CONNECTION, --name EVENT
        event init's and event import's database (--store is taken too), and the event.
    --player TEXT
        remove and anonymise on the store: the player's runs.
    --place N, --line N, --entry TEXT, --to TEXT
        The entry remove and edit work on, and edit's new text.
    --remove-copies
        anonymise deletes copies and backups instead of anonymising them.
    --lines
        list shows each entry's line in the file.
    -o, --output FILE
        Where merge writes; it must not be one of its inputs.
    --into LIST
        merge adds to this list instead.
    --stand NAME
        merge tags the entries of the FILE in the same place with NAME; event import's
        stand.
    --no-backup
        Accepted for old scripts: anonymise keeps no copy anyway.
    -h, --help
        This text.

FILES
    Topscore.txt          the list, beside the program (any case of the name), or in
                          ~/.local/share/Korvalo/ where the game keeps it there
    Topscore.txt.lock     the lock: who holds the list, since when
    Topscore.txt.tmp-*    a save cut off before its end; removed by the next start
    Topscore.txt.save-backup-*, Topscore.txt.save-journal
                          an in-place save's copy of the list as it was, and the journal
                          that proves it; removed when the save ends, else by the next start
    ~/.local/share/Korvalo/rescue/
                          runs the game could not save to the list (merge --into)
    ~/.local/share/Korvalo/backups/
                          rolling backups of each list
    ~/.local/share/Korvalo/copies/, save-backups/
                          copies and backups where the list's folder takes no new files

EXIT STATUS
    0   done
    1   a file could not be read or written, there is no list, or no such entry
    2   a command line that makes no sense (or an entry it cannot pick alone)
    3   the list is in use by a game or another korvalo-scores
    4   anonymise left lines it cannot anonymise

EXAMPLES
    korvalo-scores list --lines
    korvalo-scores export --spreadsheet uitslag.csv
    korvalo-scores report --event "Clubdag Ede" --pdf uitslag.pdf --html uitslag.html
    korvalo-scores remove --line 12
    korvalo-scores edit --place 3 --to "045  Anna de Vries Dorpsstraat 1 1234 AB Ede"
    korvalo-scores merge --stand Hal --stand Tent --output all.txt hal/ tent/
    korvalo-scores anonymise && korvalo-scores new-event
    korvalo-scores event init --event "service=korvalo" --name "Clubdag Ede"
    korvalo-scores event import --event "service=korvalo" --name "Clubdag Ede" --stand Hal hal/
    korvalo-scores list --store "service=korvalo" --name "Clubdag Ede"
    korvalo-scores remove --store "service=korvalo" --name "Clubdag Ede" --player "Anna de Vries"
)");
}

void ScoreTool::say(const QString& text)
{
    m_out.write((text + u'\n').toUtf8());
}

// Warnings go to the error stream with the program's name in front, so that a ranking, export or
// merge sent to standard output through a pipe holds no complaints.
void ScoreTool::warn(const QString& text)
{
    m_err.write((QStringLiteral("korvalo-scores: ") + text + u'\n').toUtf8());
}

// Works in a fixed order: parse, help, the command's name, options the command does not take, then
// merge and event, which find their own lists or store, then the choice between store and list
// file, and last the other commands. Later steps lean on earlier ones: once the event branch is
// passed, for example, --name without --store can be refused outright. The first element of
// arguments must be the program's name, which the parser skips.
int ScoreTool::run(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Makes -csv mean --csv; by default the parser would read it as the three short options c, s
    // and v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The value's name is what makes an option take a value; an option built without one is a
    // plain switch. The description stays empty because the parser's own help is not used.
    const auto withValue = [](const QStringList& names, const char* value) {
        return QCommandLineOption(names, QString(), QString::fromLatin1(value));
    };
    const QCommandLineOption scoresOption = withValue({QStringLiteral("scores")}, "FILE");
    const QCommandLineOption csvOption(QStringLiteral("csv"));
    const QCommandLineOption jsonOption(QStringLiteral("json"));
    const QCommandLineOption spreadsheetOption(QStringLiteral("spreadsheet"));
    const QCommandLineOption separatorOption = withValue({QStringLiteral("separator")}, "SEP");
    const QCommandLineOption noBackupOption(QStringLiteral("no-backup"));
    const QCommandLineOption removeCopiesOption(QStringLiteral("remove-copies"));
    const QCommandLineOption linesOption(QStringLiteral("lines"));
    const QCommandLineOption outputOption = withValue({QStringLiteral("o"), QStringLiteral("output")}, "FILE");
    const QCommandLineOption intoOption = withValue({QStringLiteral("into")}, "LIST");
    const QCommandLineOption standOption = withValue({QStringLiteral("stand")}, "NAME");
    const QCommandLineOption placeOption = withValue({QStringLiteral("place")}, "N");
    const QCommandLineOption lineOption = withValue({QStringLiteral("line")}, "N");
    const QCommandLineOption entryOption = withValue({QStringLiteral("entry")}, "TEXT");
    const QCommandLineOption toOption = withValue({QStringLiteral("to")}, "TEXT");
    const QCommandLineOption eventOption = withValue({QStringLiteral("event")}, "NAME");
    const QCommandLineOption dateOption = withValue({QStringLiteral("date")}, "DATE");
    const QCommandLineOption topOption = withValue({QStringLiteral("top")}, "N");
    const QCommandLineOption htmlOption = withValue({QStringLiteral("html")}, "FILE");
    const QCommandLineOption pdfOption = withValue({QStringLiteral("pdf")}, "FILE");
    const QCommandLineOption nameOption = withValue({QStringLiteral("name")}, "EVENT");
    const QCommandLineOption storeOption = withValue({QStringLiteral("store")}, "CONNECTION");
    const QCommandLineOption playerOption = withValue({QStringLiteral("player")}, "TEXT");
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({scoresOption, csvOption, jsonOption, spreadsheetOption, separatorOption,
                       noBackupOption, removeCopiesOption, linesOption, outputOption, intoOption,
                       standOption, placeOption, lineOption, entryOption, toOption, eventOption,
                       dateOption, topOption, htmlOption, pdfOption, nameOption, storeOption, playerOption,
                       helpOption});

    // Writes both lines and gives the status back, so that a check can refuse and leave run in one
    // return statement.
    const auto usage = [this](const QString& problem) {
        warn(problem);
        warn(QStringLiteral("see korvalo-scores --help"));
        return kUsage;
    };
    // parse reports an unknown option or a lacking value by its result, where QCommandLineParser's
    // process would print and end the program itself. That keeps messages on the tool's two
    // streams.
    if (!parser.parse(arguments))
        return usage(parser.errorText());
    // Answered before the command is looked for, so --help works alone and also beside a command
    // whose other options would be refused.
    if (parser.isSet(helpOption)) {
        m_out.write(helpText().toUtf8());
        return kDone;
    }
    QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return usage(QStringLiteral("no command given"));
    // From here on args holds what follows the command. The other spelling is folded into one now,
    // so the table and the comparisons below need to know just one.
    QString command = args.takeFirst();
    if (command == QStringLiteral("anonymize"))
        command = QStringLiteral("anonymise");

    // Options that belong to some commands only.
    const QList<std::pair<const QCommandLineOption*, QStringList>> owners{
        {&csvOption, {"export"}},          {&jsonOption, {"export"}},
        {&spreadsheetOption, {"export"}},  {&separatorOption, {"export"}},
        {&noBackupOption, {"anonymise"}},  {&removeCopiesOption, {"anonymise"}},
        {&linesOption, {"list"}},          {&outputOption, {"merge"}},
        {&intoOption, {"merge"}},          {&standOption, {"merge", "event"}},
        {&placeOption, {"remove", "edit"}}, {&lineOption, {"remove", "edit"}},
        {&entryOption, {"remove", "edit"}}, {&toOption, {"edit"}},
        {&eventOption, {"report", "event"}}, {&dateOption, {"report"}},
        {&topOption, {"report"}},          {&htmlOption, {"report"}},
        {&pdfOption, {"report"}},
        {&nameOption, {"event", "list", "export", "report", "remove", "anonymise"}},
        {&storeOption, {"event", "list", "export", "report", "remove", "anonymise"}},
        {&playerOption, {"remove", "anonymise"}},
    };
    // Options missing from the table, --scores and --help, pass this test with any command. For
    // list --top 3 the table names only report, so the answer is "an option that list does not
    // take: --top". The last name is the long one: -o is told as --output. A new option that suits
    // some commands only needs a row in the table.
    for (const auto& [option, commands] : owners) {
        if (parser.isSet(*option) && !commands.contains(command))
            return usage(QStringLiteral("an option that %1 does not take: --%2").arg(command, option->names().last()));
    }
    // Gives an exit status when arguments are left and nothing when there are none, so callers
    // return the value only if it is there.
    const auto noArguments = [&]() -> std::optional<int> {
        if (!args.isEmpty())
            return usage(QStringLiteral("%1 takes no arguments").arg(command));
        return std::nullopt;
    };

    if (command == QStringLiteral("merge")) {
        // The merged lists are the arguments themselves, so one more list named by --scores would
        // have no part to play.
        if (parser.isSet(scoresOption))
            return usage(QStringLiteral("merge takes its lists as FILE arguments, not --scores"));
        if (args.isEmpty())
            return usage(QStringLiteral("merge needs at least one FILE"));
        // merge takes a single destination from these two, so both together would leave one of
        // them ignored.
        if (parser.isSet(outputOption) && parser.isSet(intoOption))
            return usage(QStringLiteral("merge takes --output or --into, not both"));
        // Values come in the order typed, and merge pairs them with the files by position. One
        // name is not shared out over several files here: two names for three files, or one for
        // two, are refused. No --stand at all is fine and leaves the entries untagged.
        const QStringList stands = parser.values(standOption);
        if (!stands.isEmpty() && stands.size() != args.size())
            return usage(QStringLiteral("merge needs one --stand for each FILE (%1 for %2)")
                             .arg(stands.size())
                             .arg(args.size()));
        return merge(args, stands, parser.value(outputOption), parser.value(intoOption));
    }

    // The event's name, where one is given.
    QString eventName;
    if (parser.isSet(nameOption)) {
        // A name of blanks or control characters alone is refused instead of passing as empty. For
        // remove and anonymise on the store an empty event name means every event, so a slip in a
        // script could otherwise reach far more runs than intended.
        eventName = blankControls(parser.value(nameOption)).trimmed();
        if (eventName.isEmpty())
            return usage(QStringLiteral("--name needs an event's name"));
    }

    if (command == QStringLiteral("event")) {
        if (parser.isSet(scoresOption))
            return usage(QStringLiteral("event works on the event store, not on --scores"));
        // value(0) is empty when nothing follows event, so a lacking subcommand and an unknown one
        // get the same answer.
        const QString what = args.value(0);
        if (what != QStringLiteral("init") && what != QStringLiteral("import"))
            return usage(QStringLiteral("event takes a command: init or import"));
        // The list cannot be empty here: the test above let through only init or import, read from
        // its first element.
        args.removeFirst();
        // event's store: --event CONNECTION, as ever, or --store CONNECTION as the other commands take it.
        if (parser.isSet(eventOption) == parser.isSet(storeOption))
            return usage(QStringLiteral("event %1 needs --event CONNECTION (or --store CONNECTION)").arg(what));
        // Exactly one of the two options is set at this point, as the test before it refuses both
        // and neither.
        const QString connection = parser.value(parser.isSet(eventOption) ? eventOption : storeOption);
        // A connection text that is not accepted is refused as a usage error, before any attempt
        // to connect.
        if (const auto problem = connectionProblem(connection))
            return usage(*problem);
        if (what == QStringLiteral("init")) {
            if (!args.isEmpty() || parser.isSet(standOption))
                return usage(QStringLiteral("event init takes no lists and no --stand"));
            // The event's name may still be empty, and then only the tables are made or brought up
            // to date.
            return eventInit(connection, eventName);
        }
        if (args.isEmpty())
            return usage(QStringLiteral("event import needs at least one LIST"));
        // init can do without a name, but import cannot: each run is stored under an event.
        if (eventName.isEmpty())
            return usage(QStringLiteral("event import needs --name EVENT, the event the runs belong to"));
        const QStringList stands = parser.values(standOption);
        // None, one, or as many as there are lists are accepted. With three lists, two names are
        // refused because nothing tells which list lacks one.
        if (stands.size() > 1 && stands.size() != args.size())
            return usage(QStringLiteral("event import takes one --stand, or one for each LIST (%1 for %2)")
                             .arg(stands.size())
                             .arg(args.size()));
        // Filled with one name for each list, so that eventImport can index both by the same
        // number. Three lists with --stand Hal give Hal, Hal, Hal; with no --stand they get the
        // host name three times.
        QStringList standNames;
        for (qsizetype i = 0; i < args.size(); ++i) {
            const QString stand = blankControls(stands.isEmpty() ? QSysInfo::machineHostName()
                                                                 : stands.value(stands.size() == 1 ? 0 : i))
                                      .trimmed();
            if (stand.isEmpty())
                return usage(QStringLiteral("--stand needs a stand's name"));
            standNames << stand;
        }
        return eventImport(connection, eventName, args, standNames);
    }

    // The event store instead of a list file.
    std::optional<Store> store;
    // From here a set store means that the command works on the event store, and an empty one that
    // it works on a list file. The event's name in it may be empty; what that means is left to the
    // command.
    if (parser.isSet(storeOption)) {
        if (parser.isSet(scoresOption))
            return usage(QStringLiteral("--store and --scores name two different lists: give one"));
        store = Store{parser.value(storeOption), eventName};
        if (const auto problem = connectionProblem(store->connection))
            return usage(*problem);
        // The table lets these through because their commands do take them on a list file. Runs in
        // the store have no line and no copies, and a place is not a way to pick one there, so
        // they are refused here instead of being silently ignored.
        for (const QCommandLineOption* fileOnly : {&linesOption, &placeOption, &lineOption, &removeCopiesOption}) {
            if (parser.isSet(*fileOnly))
                return usage(QStringLiteral("--%1 is for a list file, not the event store").arg(fileOnly->names().last()));
        }
    } else {
        // event has returned by now, so --name without --store has nothing left to name.
        if (parser.isSet(nameOption))
            return usage(QStringLiteral("--name goes with --store (or event)"));
        // A list file does not mark where a player's name ends, so there is no name to match
        // --player against.
        if (parser.isSet(playerOption))
            return usage(QStringLiteral("--player goes with --store: in a list file, remove --entry TEXT"));
    }

    // Without --scores, the list the game beside this tool uses, found by the game's own rule.
    const QString path = parser.isSet(scoresOption) ? scoreFileAt(parser.value(scoresOption))
                                                    : scoreFilePath(scoreLocation());
    if (command == QStringLiteral("list")) {
        if (const auto bad = noArguments())
            return *bad;
        // --lines cannot be set together with a store at this point, so listStore has no use for
        // it.
        return store ? listStore(*store) : list(path, parser.isSet(linesOption));
    }
    if (command == QStringLiteral("export")) {
        // The three switches are added up as numbers: anything but 1 means that no format, or more
        // than one, was asked for.
        const int formats = int(parser.isSet(csvOption)) + int(parser.isSet(jsonOption))
                            + int(parser.isSet(spreadsheetOption));
        if (formats != 1)
            return usage(QStringLiteral("export needs one of --csv, --json and --spreadsheet"));
        if (args.size() > 1)
            return usage(QStringLiteral("export takes at most one FILE"));
        // Worked out for each export but used by the spreadsheet format alone; --separator
        // replaces it below.
        QChar separator = spreadsheetSeparator(QLocale::system());
        if (parser.isSet(separatorOption)) {
            if (!parser.isSet(spreadsheetOption))
                return usage(QStringLiteral("--separator goes with --spreadsheet"));
            // The tab may be given as a word or as the character itself, since a real tab is
            // awkward to type in a shell.
            const QString sep = parser.value(separatorOption);
            if (sep == QStringLiteral(";") || sep == QStringLiteral(","))
                separator = sep.front();
            else if (sep == QStringLiteral("tab") || sep == QStringLiteral("\t"))
                separator = u'\t';
            else
                return usage(QStringLiteral("--separator takes \";\", \",\" or \"tab\", not %1").arg(sep));
        }
        // One of the three is known to be set, so the last case needs no test of its own.
        const ExportFormat format = parser.isSet(jsonOption)  ? ExportFormat::Json
                                    : parser.isSet(csvOption) ? ExportFormat::Csv
                                                              : ExportFormat::Spreadsheet;
        // Without a FILE, value(0) gives an empty name, which writeExport takes as standard
        // output.
        return store ? exportStore(*store, format, separator, args.value(0))
                     : exportList(path, format, separator, args.value(0));
    }
    if (command == QStringLiteral("report")) {
        if (const auto bad = noArguments())
            return *bad;
        ReportFiles files;
        files.html = parser.value(htmlOption);
        files.pdf = parser.value(pdfOption);
        // The pages have no default place, so a report that names no file would produce nothing.
        if (files.html.isEmpty() && files.pdf.isEmpty())
            return usage(QStringLiteral("report needs --html FILE or --pdf FILE"));
        // From the store, the title is the event's name unless --event gives another.
        files.event = parser.isSet(eventOption) ? blankControls(parser.value(eventOption)).trimmed()
                      : store                   ? QString()
                                                : QStringLiteral("Korvalo");
        // Only an --event that was given can fail here. An empty title without it is meant: with a
        // store, reportStore fills in the event's name.
        if (files.event.isEmpty() && parser.isSet(eventOption))
            return usage(QStringLiteral("--event needs a name"));
        if (parser.isSet(dateOption)) {
            // The ISO form is checked against the calendar, so 2026-13-01 is refused as well as
            // plain text. Without --date the date stays invalid and writeReport puts the default
            // in.
            files.date = QDate::fromString(parser.value(dateOption), Qt::ISODate);
            if (!files.date.isValid())
                return usage(QStringLiteral("--date takes a date as YYYY-MM-DD, not %1").arg(parser.value(dateOption)));
        }
        if (parser.isSet(topOption)) {
            bool ok = false;
            // ok turns false for text that is no whole number or does not fit an int. 0 and below
            // are refused because an unset top is 0.
            files.top = parser.value(topOption).toInt(&ok);
            if (!ok || files.top < 1)
                return usage(QStringLiteral("--top takes a number of places from 1"));
        }
        return store ? reportStore(*store, files) : report(path, files);
    }
    // Must stand before the file commands of the same names below, which would work on the list
    // file and leave the store as it is.
    if (store && (command == QStringLiteral("remove") || command == QStringLiteral("anonymise"))) {
        if (const auto bad = noArguments())
            return *bad;
        if (parser.isSet(playerOption) && parser.isSet(entryOption))
            return usage(QStringLiteral("%1 takes --player TEXT or --entry TEXT, not both").arg(command));
        // The event is left empty here; changeStore fills it in once the store has confirmed the
        // name.
        const RunSelection which{QString(), parser.value(playerOption), parser.value(entryOption)};
        // An empty selection stands for every run. anonymise may ask for that, but remove may not,
        // so erasing runs takes a player or an entry that is not empty.
        if (command == QStringLiteral("remove") && which.player.isEmpty() && which.entry.isEmpty())
            return usage(QStringLiteral("remove --store needs --player TEXT or --entry TEXT"));
        return changeStore(*store, which, command == QStringLiteral("remove"));
    }
    if (command == QStringLiteral("remove") || command == QStringLiteral("edit")) {
        if (const auto bad = noArguments())
            return *bad;
        // Counted like the export formats: the entry must be picked in exactly one way, since two
        // ways could point at two different entries.
        const int ways = int(parser.isSet(placeOption)) + int(parser.isSet(lineOption))
                         + int(parser.isSet(entryOption));
        if (ways != 1)
            return usage(QStringLiteral("%1 needs one of --place N, --line N and --entry TEXT").arg(command));
        Selector selector;
        if (parser.isSet(entryOption)) {
            selector.by = Selector::By::Text;
            selector.text = parser.value(entryOption);
        } else {
            selector.by = parser.isSet(placeOption) ? Selector::By::Place : Selector::By::Line;
            bool ok = false;
            // Place and line share one number and one check. Only the lower bound is tested here;
            // whether the list reaches that far is known in selectLine, once the list has been
            // read.
            selector.number = parser.value(parser.isSet(placeOption) ? placeOption : lineOption).toLongLong(&ok);
            if (!ok || selector.number < 1)
                return usage(QStringLiteral("--place and --line take a number from 1"));
        }
        // Empty means remove and a value means edit, so removeOrEdit tells the two commands apart
        // by this alone. An empty text given with --to is still a value and so cannot turn an edit
        // into a removal.
        std::optional<QString> newText;
        if (command == QStringLiteral("edit")) {
            if (!parser.isSet(toOption))
                return usage(QStringLiteral("edit needs --to TEXT, the entry's new text"));
            newText = parser.value(toOption);
        }
        return removeOrEdit(path, selector, newText);
    }
    if (command == QStringLiteral("anonymise")) {
        if (const auto bad = noArguments())
            return *bad;
        return anonymise(path, parser.isSet(removeCopiesOption));
    }
    if (command == QStringLiteral("new-event")) {
        if (const auto bad = noArguments())
            return *bad;
        return newEvent(path);
    }
    if (command == QStringLiteral("backups")) {
        if (const auto bad = noArguments())
            return *bad;
        return backups(path);
    }
    // Reached when no command matched. A misspelt command given with an option from the table
    // above is answered there, with the option's name.
    return usage(QStringLiteral("unknown command %1").arg(command));
}

// Gives a lock object when the work may go on; otherwise the reason is told, exitCode is set and
// the result is null. A reader may get an object that holds no lock, so non-null does not mean
// that others are kept out. Callers must keep the object for as long as they use the list.
std::unique_ptr<ScoreLock> ScoreTool::lock(const QString& path, bool writing, int& exitCode)
{
    // A named pipe, a device or an oversized file gets its answer before any lock or read.
    if (const ScoreFileCheck check = checkScoreFile(path); !check.usable()) {
        warn(check.problemText());
        exitCode = kFailed;
        return nullptr;
    }
    auto scoreLock = std::make_unique<ScoreLock>(path);
    switch (scoreLock->acquire()) {
    case ScoreLock::State::Locked: {
        // Done only once the lock is held: what looks like the leftover of a broken save could
        // otherwise belong to a save that another process is still busy with. It also has to come
        // before the caller reads the list, since it may put earlier contents back.
        const SaveRecovery recovery = recoverInterruptedSave(path);
        for (const QString& removed : recovery.removed)
            warn(QStringLiteral("removed %1, left by a save that was cut off").arg(native(removed)));
        // The message has an optional tail: the half-written file is named only if recovery kept
        // one.
        if (!recovery.restoredFrom.isEmpty()) {
            warn(QStringLiteral("a save into %1 was cut off half-way: the list as it was before is "
                                "back, proven whole by the save's journal%2")
                     .arg(native(scoreLock->scoreFile()),
                          recovery.interruptedCopy.isEmpty()
                              ? QString()
                              : QStringLiteral("; the half-written file is kept in %1")
                                    .arg(native(recovery.interruptedCopy))));
        }
        // Neither kind stops the command: the operator is told, and work goes on with the list as
        // it is now.
        for (const QString& text : recovery.undecided + recovery.problems)
            warn(text);
        return scoreLock;
    }
    // Someone else having the list is a status of its own, so a script can tell "try again later"
    // from a real failure.
    case ScoreLock::State::HeldElsewhere:
        warn(scoreLock->heldText());
        exitCode = kInUse;
        return nullptr;
    case ScoreLock::State::Unlockable:
    case ScoreLock::State::Unlocked:
        // Writing without a lock could lose a run that a game saves at the same moment, so it is
        // refused, and nothing has been touched yet.
        if (writing) {
            warn(scoreLock->unlockableText() + QStringLiteral(" Nothing was changed."));
            exitCode = kFailed;
            return nullptr;
        }
        // Reading needs no lock: saves replace the file whole.
        return scoreLock;
    }
    // For a state outside the switch; each state named above has returned by now.
    return scoreLock;
}

namespace {

// The bytes of the list at path; a message when there is none or it cannot be read.
std::optional<QByteArray> readList(const QString& path, QString& problem)
{
    // A missing list comes back as an empty optional and a failed read as a thrown Failure. Both
    // leave here as nothing, with the reason in problem; on success problem is not touched.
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

// Puts lines from splitLinesWithEnds together again. Each line brings its own end, so lines that
// were not changed keep their bytes, even in a file that mixes line ends.
QByteArray joined(const QList<FileLine>& lines)
{
    QByteArray bytes;
    for (const FileLine& line : lines)
        bytes += line.text + line.end;
    return bytes;
}

QString quoted(const QString& entry)
{
    return u'"' + visibleText(entry) + u'"';
}

// Every file the game and this tool keep of the list at path, the list itself aside: its dated
// copies (beside it and in the data folder's copies), its rolling backups, its rescue file, and
// backups of in-place saves that recovery could not deal with.
struct KeptFiles {
    QStringList copies;  // copies and backups: may be deleted
    QString rescue;      // runs the list lacks: never deleted
};

// Gathers the paths by name pattern, by folder and from saveBackupsOf. Whatever lands in copies
// may be deleted by anonymise --remove-copies, so a looser pattern here would cost the operator
// files. The rescue file is kept apart for that reason.
KeptFiles keptFiles(const QString& path)
{
    KeptFiles kept;
    const QFileInfo list(resolvedScoreFile(path));
    // The dot goes with the suffix, so a list without one gives an empty text and no stray dot in
    // the pattern.
    const QString suffix = list.suffix().isEmpty() ? QString() : u'.' + list.suffix();
    // For Topscore.txt this matches Topscore-2026-12-15-140302.txt and
    // Topscore-2026-12-15-140302-before-remove.txt, but not Topscore-old.txt or the list itself.
    // Names are escaped because a dot or a parenthesis in them would otherwise act as part of the
    // expression.
    const QRegularExpression dated(
        QStringLiteral("^%1-\\d{4}-\\d\\d-\\d\\d-\\d{6}(-.*)?%2$")
            .arg(QRegularExpression::escape(list.completeBaseName()), QRegularExpression::escape(suffix)));
    const auto add = [&kept](const QDir& folder, const auto& wanted) {
        // Hidden files are included and symbolic links are not, so a link with a fitting name is
        // neither removed nor written through.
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
    if (const QString copies = gameDataFolder(QStringLiteral("copies")); !copies.isEmpty())
        add(QDir(copies), [&datedAway](const QString& name) { return datedAway.match(name).hasMatch(); });
    // The test for an empty name matters: QDir takes an empty path as the current directory, and
    // as every file in this folder is accepted, unrelated files would be counted as backups.
    if (const QString folder = backupFolderFor(path); !folder.isEmpty())
        add(QDir(folder), [](const QString&) { return true; });
    kept.copies += saveBackupsOf(path);
    // Guards against the list being taken for one of its own copies, since with --remove-copies
    // the caller deletes what is in here.
    kept.copies.removeAll(list.absoluteFilePath());
    const QString rescue = rescueFileFor(path);
    // A rescue file that does not exist is left out, so the caller need not treat its absence as a
    // failed read.
    if (!rescue.isEmpty() && QFileInfo::exists(rescue))
        kept.rescue = rescue;
    return kept;
}

// The lines of a score file anonymised; the 1-based numbers of lines that cannot be.
struct Anonymised {
    QList<FileLine> lines;
    int changed = 0;
    // Numbers start at 1, as the operator sees them; the matching element of lines is one lower.
    QList<qsizetype> left;
};

// Takes the bytes apart, tries each line, and encodes again only those whose text changes, so the
// others keep their bytes. A line such as "045  Anna de Vries Dorpsstraat 1 1234 AB Ede" becomes
// "045  Anna d." and is counted in changed. Nothing is written to disk here; the caller does that.
Anonymised anonymised(const QByteArray& bytes)
{
    Anonymised result{splitLinesWithEnds(bytes), 0, {}};
    for (qsizetype i = 0; i < result.lines.size(); ++i) {
        const QString entry = decodeWindows1252(result.lines[i].text);
        const std::optional<QString> anonymous = anonymisedEntry(entry);
        if (!anonymous) {
            // A blank line holds nothing personal and is passed over. Other text that has no
            // anonymous form is reported by its number and stays as it was.
            if (!entry.trimmed().isEmpty())
                result.left << i + 1;
        } else if (*anonymous != entry) {
            result.lines[i].text = encodeWindows1252(*anonymous);
            ++result.changed;
        }
    }
    return result;
}

}  // namespace

// Takes the lock before reading, so that an unfinished save has been dealt with when the bytes are
// read. On a failed read held still has the lock, which goes when the caller's pointer does.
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

int ScoreTool::list(const QString& path, bool lineNumbers)
{
    std::unique_ptr<ScoreLock> held;
    int exitCode = kDone;
    const std::optional<QByteArray> bytes = lockedList(path, false, held, exitCode);
    if (!bytes)
        return exitCode;
    // held is still alive here, so a lock that was taken lasts until the ranking has been written.
    m_out.write(rankingText(rankEntries(scoreEntries(*bytes)), lineNumbers).toUtf8());
    return kDone;
}

int ScoreTool::exportList(const QString& path, ExportFormat format, QChar separator, const QString& file)
{
    // Compared on resolved paths and before the list is opened. Without this, export --csv on the
    // list's own name would replace the scores with their export.
    if (!file.isEmpty() && resolvedScoreFile(file) == resolvedScoreFile(path)) {
        warn(QStringLiteral("the export would overwrite the list itself: %1").arg(native(file)));
        return kUsage;
    }
    std::unique_ptr<ScoreLock> held;
    int exitCode = kDone;
    const std::optional<QByteArray> bytes = lockedList(path, false, held, exitCode);
    if (!bytes)
        return exitCode;
    return writeExport(rankEntries(scoreEntries(*bytes)), format, separator, file);
}

// The one way out for exports from a list file and from the store. The text is built whole in
// memory before a file is touched, so a failure in building it leaves an existing file alone.
int ScoreTool::writeExport(const QList<RankedEntry>& ranked, ExportFormat format, QChar separator,
                           const QString& file)
{
    QByteArray text;
    switch (format) {
    case ExportFormat::Json:
        text = jsonExport(ranked);
        break;
    case ExportFormat::Csv:
        text = csvExport(ranked);
        break;
    case ExportFormat::Spreadsheet:
        text = csvExport(ranked, CsvStyle{separator, true, true});
        break;
    }
    // Returns without a message, since say would write into the same stream as the data.
    if (file.isEmpty()) {
        m_out.write(text);
        return kDone;
    }
    try {
        // Throws on failure, so "exported" is not claimed for a file that was not written. The
        // number told counts every ranked row, those without a score included.
        const SaveOutcome outcome = writeKeepingFile(file, text, QStringLiteral("export file"));
        say(QStringLiteral("%1 exported to %2.").arg(entriesText(ranked.size()), native(file)));
        if (format == ExportFormat::Spreadsheet)
            say(QStringLiteral("For a spreadsheet: UTF-8 with a byte-order mark, separator %1.")
                    .arg(separator == u'\t' ? QStringLiteral("tab") : QStringLiteral("\"%1\"").arg(separator)));
        if (const QString note = inPlaceNote(outcome); !note.isEmpty())
            say(note);
    } catch (const Failure& failure) {
        warn(failure.record().description);
        return kFailed;
    }
    return kDone;
}

int ScoreTool::report(const QString& path, const ReportFiles& files)
{
    // Both names are checked before either page is written, so a bad --pdf does not leave a new
    // HTML file behind.
    for (const QString& file : {files.html, files.pdf}) {
        if (!file.isEmpty() && resolvedScoreFile(file) == resolvedScoreFile(path)) {
            warn(QStringLiteral("the report would overwrite the list itself: %1").arg(native(file)));
            return kUsage;
        }
    }
    std::unique_ptr<ScoreLock> held;
    int exitCode = kDone;
    const std::optional<QByteArray> bytes = lockedList(path, false, held, exitCode);
    if (!bytes)
        return exitCode;
    // The list's own modification day is the fallback date; writeReport uses it when --date gave
    // none.
    return writeReport(rankEntries(scoreEntries(*bytes)), files, QFileInfo(path).lastModified().date());
}

// Writes the pages asked for, HTML before PDF, then warns about lines that have no score. Each
// page is saved separately, so a failure in the second gives kFailed while the first remains. The
// warning does not change the status: the report is complete for the scored entries.
int ScoreTool::writeReport(const QList<RankedEntry>& ranked, const ReportFiles& files, const QDate& date)
{
    ReportOptions options{files.event, files.date, files.top};
    if (!options.date.isValid())
        options.date = date;
    // Counts the scored entries alone, as ranked also holds rows that have no place in the report.
    const qsizetype scored = std::count_if(ranked.begin(), ranked.end(),
                                           [](const RankedEntry& r) { return r.parsed.scored; });
    try {
        for (const auto& [file, kind] : {std::pair{files.html, QStringLiteral("HTML")},
                                         std::pair{files.pdf, QStringLiteral("PDF")}}) {
            // An empty name means that this kind of page was not asked for.
            if (file.isEmpty())
                continue;
            const QByteArray document = kind == QStringLiteral("HTML") ? htmlReport(ranked, options)
                                                                       : pdfReport(ranked, options);
            writeKeepingFile(file, document, QStringLiteral("report"));
            say(QStringLiteral("Results of %1 (%2, %3) written as %4 to %5.")
                    .arg(options.event, options.date.toString(Qt::ISODate), entriesText(scored), kind,
                         native(file)));
        }
    } catch (const Failure& failure) {
        warn(failure.record().description);
        return kFailed;
    }
    // Blank lines are not counted, so a list with an empty last line brings no warning.
    if (const qsizetype unscored = std::count_if(ranked.begin(), ranked.end(), [](const RankedEntry& r) {
            return !r.parsed.scored && !r.entry.trimmed().isEmpty();
        })) {
        warn(QStringLiteral("%1 without a score in the game's form %2 not in the report (list shows them)")
                 .arg(unscored == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(unscored),
                      unscored == 1 ? QStringLiteral("is") : QStringLiteral("are")));
    }
    return kDone;
}

// Turns the operator's choice into an index from 0 into lines, or tells why it cannot and sets
// exitCode. An entry that is not there gives kFailed; a place shared by several gives kUsage,
// because the choice itself must be made sharper.
std::optional<qsizetype> ScoreTool::selectLine(const QList<FileLine>& lines, const Selector& selector,
                                               const QString& path, int& exitCode)
{
    // Built with one element for each line and in the same order, empty lines included, so an
    // index into entries is valid for lines too.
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
        // Matches the whole decoded text, capitals and blanks included, and takes the first of
        // identical entries.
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
        // Equal scores share a place: with places 1, 2, 2, 4, place 2 collects two rows and place
        // 3 none. Just one row is a clear answer.
        QList<qsizetype> rows;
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
        // Names the candidates by line number and text, so the operator can repeat the command
        // with --line.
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

// Reads, changes one line in memory, keeps a copy and then saves, under one writing lock from
// start to end, so no run can be saved in between and be lost. Refusals come before the copy is
// made, so they leave the disk as it was.
int ScoreTool::removeOrEdit(const QString& path, const Selector& selector, const std::optional<QString>& newText)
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
    // Read before the line is replaced or taken out, as both the stand and the closing message
    // need the old text.
    const QString old = decodeWindows1252(lines[*at].text);
    QString replacement;
    if (newText) {
        // As the game forms an entry: one line, in the file's code page.
        replacement = storedText(blankControls(*newText));
        // Checked after the text has been turned into its stored form, so the test sees what would
        // really land in the file.
        if (!parseEntry(replacement).scored) {
            warn(QStringLiteral("the new text %1 is no entry in the game's form: the score (at least "
                                "three characters, \"042\"), two blanks, then the player")
                     .arg(quoted(replacement)));
            return kUsage;
        }
        // The stand is a tag behind the entry and not part of what the operator retypes; without
        // this an edit in a merged list would lose where the run came from.
        replacement = withStand(replacement, parseEntry(old).stand);
        // Compared with the stand in place. Leaving here saves a pointless copy and rewrite of the
        // list.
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
        // The copy has to come before the save: if it cannot be made, the throw skips the save and
        // the list stays as it was. It is made from the bytes read, not from the changed lines.
        const QString copy = keepDatedCopy(path, *bytes, newText ? QStringLiteral("before-edit")
                                                                 : QStringLiteral("before-remove"));
        const SaveOutcome outcome = writeKeepingFile(path, joined(lines));
        // The texts are handed to one arg call together. With separate calls, a %3 typed inside an
        // entry would be taken for a place to fill in.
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

// Does the list first and then the files kept of it. A failed save of the list ends the command
// before any copy is touched, while a failure on a copy is told, remembered in exitCode, and
// followed by the next file, so as much as possible is cleared in one run.
int ScoreTool::anonymise(const QString& path, bool removeCopies)
{
    std::unique_ptr<ScoreLock> held;
    int exitCode = kDone;
    const std::optional<QByteArray> bytes = lockedList(path, true, held, exitCode);
    if (!bytes)
        return exitCode;

    QStringList notAnonymised;  // "FILE line N: text"
    // Lines that could not be handled still carry their old text in the result, so they can be
    // quoted from there.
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
        // A list with nothing to change is not rewritten, which also leaves its modification day,
        // the report's default date, as it is.
        if (list.changed == 0) {
            say(QStringLiteral("Nothing to anonymise in %1.").arg(native(path)));
        } else {
            // No dated copy is made here, unlike in the other commands that change the list: it
            // would keep the very addresses that are being taken out.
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
    // The rescue file joins the same loop, where its path is what tells it apart from the copies.
    QStringList files = kept.copies;
    if (!kept.rescue.isEmpty())
        files << kept.rescue;
    for (const QString& file : files) {
        // The rescue file is spared from deletion and goes on to be anonymised below, because its
        // runs are not in the list.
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
        const std::optional<QByteArray> copy = readList(file, problem);
        // An unreadable copy may still hold addresses, so it spoils the exit status even though
        // the loop goes on.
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
        // A failure outranks leftover lines: with both, the status is 1 and not 4, though the
        // warning is written either way.
        return exitCode == kDone ? kNotAnonymous : exitCode;
    }
    return exitCode;
}

// Keeps the list and then saves an empty one in its place, under one lock.
int ScoreTool::newEvent(const QString& path)
{
    std::unique_ptr<ScoreLock> held;
    int exitCode = kDone;
    const std::optional<QByteArray> bytes = lockedList(path, true, held, exitCode);
    if (!bytes)
        return exitCode;
    // An empty list is no failure, and no copy of nothing is made: a second new-event in a row
    // leaves the first copy as the latest.
    if (bytes->isEmpty()) {
        say(QStringLiteral("The list %1 is empty already.").arg(native(path)));
        return kDone;
    }
    try {
        // Must succeed before the list is emptied; when it throws, the save below is skipped and
        // the runs are still in the list.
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

// Looks only at the backup files and takes no lock, so it also works while a game holds the list.
int ScoreTool::backups(const QString& path)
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
        // A backup that cannot be read is shown as such and the others still follow; the reason in
        // problem is not told and the status stays 0.
        const std::optional<QByteArray> bytes = readList(backup, problem);
        // Both texts in this column are 13 characters wide, "unreadable" with three blanks behind
        // it, so the paths line up.
        say(QStringLiteral("  %1  %2  %3")
                .arg(QFileInfo(backup).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                     bytes ? entriesText(splitLines(*bytes).size()).leftJustified(13) : QStringLiteral("unreadable   "),
                     native(backup)));
    }
    return kDone;
}

// Has two ways to end. With into, the entries are added in reading order behind the list's own
// lines; otherwise they are ranked together and written as a new list or to standard output. Both
// check for clashing paths first, then read the inputs under their locks, and write only after the
// last one was read, so one bad input leaves the destination unchanged.
int ScoreTool::merge(const QStringList& files, const QStringList& stands, const QString& output,
                     const QString& into)
{
    QStringList paths;
    QStringList resolved;
    for (const QString& file : files) {
        const QString path = scoreFileAt(file);
        const QString target = resolvedScoreFile(path);
        // Compared after resolving, so the same list given once as a folder and once as a file is
        // still noticed; its runs would otherwise count double.
        if (resolved.contains(target)) {
            warn(QStringLiteral("%1 is given twice").arg(native(file)));
            return kUsage;
        }
        paths << path;
        resolved << target;
    }
    // At most one of into and output is set, which run has checked. With neither, the destination
    // is empty and the result goes to standard output.
    const QString destination = into.isEmpty() ? output : scoreFileAt(into);
    if (!destination.isEmpty() && resolved.contains(resolvedScoreFile(destination))) {
        warn(QStringLiteral("%1 is one of the lists merged").arg(native(destination)));
        return kUsage;
    }

    int exitCode = kDone;
    // Keeps the locks on the inputs until the result is written, not just while each one is read.
    std::vector<std::unique_ptr<ScoreLock>> held;
    // --into: the list itself first, so that nothing is read before it is known to be had.
    std::optional<QByteArray> listBytes;
    if (!into.isEmpty()) {
        // The slot is made first because lockedList puts the lock into it by reference.
        held.emplace_back();
        listBytes = lockedList(destination, true, held.back(), exitCode);
        if (!listBytes)
            return exitCode;
    }
    QStringList entries;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        // The inputs are only read, so one in a place where no lock can be made is still accepted.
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
            // stands is empty or as long as files, and paths has one element for each file, so the
            // index fits all three.
            entries << (stands.isEmpty() ? entry : withStand(entry, stands[i]));
        }
    }

    if (!into.isEmpty()) {
        // Leaves before the dated copy is made, as the list is not going to change.
        if (entries.isEmpty()) {
            say(QStringLiteral("Nothing to add to %1.").arg(native(destination)));
            return kDone;
        }
        // Works on a second copy of the bytes, because the dated copy below must hold the list as
        // it was.
        QByteArray bytes = *listBytes;
        if (!bytes.isEmpty() && !bytes.endsWith('\r') && !bytes.endsWith("\r\n"))
            bytes += "\r\n";  // a last line without its end gets one, so no entry joins it
        // Added at the end unranked, which leaves the lines already there at their numbers; the
        // ranking is worked out anew whenever the list is shown.
        bytes += scoreFileBytes(entries);
        try {
            // Copy first, save second: a copy that fails ends the merge with the list still
            // untouched.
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
            // Comes after the save, so the rescue file's runs are already in the list when it is
            // deleted. Other inputs are left where they are.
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

    // Ranked over the entries of the inputs together, so the new file has them in order of score
    // and not list by list.
    QStringList merged;
    merged.reserve(entries.size());
    for (const RankedEntry& r : rankEntries(entries))
        merged << r.entry;
    const QByteArray bytes = scoreFileBytes(merged);
    // Only the list's bytes go out here; a closing message would become part of the file when
    // output is redirected.
    if (output.isEmpty()) {
        m_out.write(bytes);
        return kDone;
    }
    // Asked for as a writer, unlike the inputs, so an output that cannot be locked is refused
    // before anything is written to it.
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

namespace korvalo {

// Connects, brings the tables up to date and, when a name was given, adds the event. This command
// does not go through openStore, which turns away a store whose tables are not current, and making
// them current is the work to be done here.
int ScoreTool::eventInit(const QString& connection, const QString& event)
{
    // Messages use this form of the connection and not the text as it was given.
    const QString where = connectionForLog(connection);
    QString error;
    const PgConnection pg = connectToStore(connection, &error);
    if (!pg) {
        warn(QStringLiteral("cannot reach the event store (%1): %2").arg(where, error));
        return kFailed;
    }
    const SchemaOutcome outcome = migrateSchema(pg.get());
    // The first three outcomes leave usable tables and go on to the event; the last two end the
    // command, so no event is added to a store this tool does not match.
    switch (outcome.kind) {
    case SchemaOutcome::Kind::Created:
        say(QStringLiteral("Made the event store's tables (version %1) at %2.").arg(outcome.to).arg(where));
        break;
    case SchemaOutcome::Kind::Upgraded:
        say(QStringLiteral("Brought the event store at %1 from version %2 to %3.").arg(where).arg(outcome.from).arg(outcome.to));
        break;
    case SchemaOutcome::Kind::Current:
        say(QStringLiteral("The event store at %1 is up to date (version %2).").arg(where).arg(outcome.to));
        break;
    case SchemaOutcome::Kind::Newer:
    case SchemaOutcome::Kind::Failed:
        warn(QStringLiteral("%1: %2").arg(where, outcome.error));
        return kFailed;
    }
    // The tables come first because the event is stored in them. When adding it fails the status
    // is 1, but the tables made above stay.
    if (!event.isEmpty()) {
        if (!ensureEvent(pg.get(), event, QString(), &error)) {
            warn(QStringLiteral("cannot add the event %1: %2").arg(event, error));
            return kFailed;
        }
        say(QStringLiteral("The event \"%1\" is in the store.").arg(event));
    }
    return kDone;
}

}  // namespace korvalo

namespace korvalo {

// The way in for the commands that read or change runs: it connects and then checks that the
// tables have the version this tool works with. On failure it gives null, with the reason told and
// exitCode set.
PgConnection ScoreTool::openStore(const QString& connection, int& exitCode)
{
    QString error;
    PgConnection pg = connectToStore(connection, &error);
    if (!pg) {
        warn(QStringLiteral("cannot reach the event store (%1): %2").arg(connectionForLog(connection), error));
        exitCode = kFailed;
        return nullptr;
    }
    // Checked before any work on runs, so an older or newer store is refused here and not half-way
    // through a command.
    if (!schemaIsCurrent(pg.get(), &error)) {
        warn(QStringLiteral("%1: %2").arg(connectionForLog(connection), error));
        exitCode = kFailed;
        return nullptr;
    }
    return pg;
}

// The name in store may be empty; chooseEvent then has to settle on one or give a reason why it
// cannot, which is told here.
std::optional<QString> ScoreTool::storeEvent(PGconn* pg, const Store& store, int& exitCode)
{
    QString error;
    std::optional<QString> event = chooseEvent(pg, store.event, &error);
    if (!event) {
        warn(error);
        exitCode = kFailed;
    }
    return event;
}

// Connects, picks the event and reads its runs, stopping at the first step that fails. The result
// holds the event's name and the entries themselves, so it can be used after the connection object
// is gone.
std::optional<ScoreTool::StoreRuns> ScoreTool::storeRuns(const Store& store, int& exitCode)
{
    const PgConnection pg = openStore(store.connection, exitCode);
    // Without a connection the event stays empty too, so the single test below covers both
    // failures; whichever it was has been told already.
    const std::optional<QString> event = pg ? storeEvent(pg.get(), store, exitCode) : std::nullopt;
    if (!event)
        return std::nullopt;
    QString error;
    std::optional<EventEntries> runs = eventEntries(pg.get(), *event, &error);
    if (!runs) {
        warn(error);
        exitCode = kFailed;
        return std::nullopt;
    }
    return StoreRuns{*event, std::move(*runs)};
}

int ScoreTool::listStore(const Store& store)
{
    int exitCode = kDone;
    const std::optional<StoreRuns> read = storeRuns(store, exitCode);
    if (!read)
        return exitCode;
    m_out.write(rankingText(rankEntries(read->runs.entries)).toUtf8());
    return kDone;
}

int ScoreTool::exportStore(const Store& store, ExportFormat format, QChar separator, const QString& file)
{
    int exitCode = kDone;
    const std::optional<StoreRuns> read = storeRuns(store, exitCode);
    if (!read)
        return exitCode;
    return writeExport(rankEntries(read->runs.entries), format, separator, file);
}

int ScoreTool::reportStore(const Store& store, ReportFiles files)
{
    int exitCode = kDone;
    const std::optional<StoreRuns> read = storeRuns(store, exitCode);
    if (!read)
        return exitCode;
    // An empty title means that --event was not given. The name used is the one the store chose,
    // which matters when --name was left out as well.
    if (files.event.isEmpty())
        files.event = read->event;
    // The last run's day takes the part that the file's modification day has for a list; without a
    // valid one, today is used. A --date still comes first in writeReport.
    return writeReport(rankEntries(read->runs.entries), files,
                       read->runs.lastDay.isValid() ? read->runs.lastDay : QDate::currentDate());
}

// Removes or anonymises the selected runs and then puts the outcome into words. The remove flag
// picks the work and the wording, so a change to one message usually needs a look at its twin.
// Finding no runs is an answer and not a failure, and gives status 0.
int ScoreTool::changeStore(const Store& store, const RunSelection& selection, bool remove)
{
    int exitCode = kDone;
    const PgConnection pg = openStore(store.connection, exitCode);
    if (!pg)
        return exitCode;
    // Without --name an erasure reaches every event in the store.
    RunSelection which = selection;
    // A name that was given must be found first: an unknown event ends the command here, and the
    // selection is not widened to the whole store.
    if (!store.event.isEmpty()) {
        const std::optional<QString> event = storeEvent(pg.get(), store, exitCode);
        if (!event)
            return exitCode;
        which.event = *event;
    }
    QString error;
    const std::optional<ChangedRuns> changed = remove ? removeRuns(pg.get(), which, &error)
                                                      : anonymiseRuns(pg.get(), which, &error);
    // An empty result is a failure in the store, unlike a result that counts 0 runs, which is
    // dealt with below.
    if (!changed) {
        warn(QStringLiteral("nothing was changed in the event store: %1").arg(error));
        return kFailed;
    }
    // Begins with a blank when there is something to name, so it can follow "run" directly and
    // vanish without leaving a double blank.
    const QString whose = !which.player.isEmpty() ? QStringLiteral(" of %1").arg(quoted(which.player))
                          : !which.entry.isEmpty() ? QStringLiteral(" with the entry %1").arg(quoted(which.entry))
                                                   : QString();
    const QString where = which.event.isEmpty() ? QStringLiteral("the event store")
                                                : QStringLiteral("the event \"%1\"").arg(visibleText(which.event));
    const QString runs = changed->runs == 1 ? QStringLiteral("1 run") : QStringLiteral("%1 runs").arg(changed->runs);
    // Told before the count and also when it is 0, since a near match is then the likeliest reason
    // that nothing was found.
    for (const QString& alike : changed->alike)
        warn(QStringLiteral("an imported run's player is %1, which starts with that name (a list does not "
                            "mark where a name ends): if it is the same player, %2 --player with that text")
                 .arg(quoted(alike), remove ? QStringLiteral("remove") : QStringLiteral("anonymise")));
    if (changed->runs == 0) {
        say(QStringLiteral("No run%1 in %2 to %3.").arg(whose, where, remove ? QStringLiteral("remove")
                                                                            : QStringLiteral("anonymise")));
        return kDone;
    }
    // Names from the store are made visible before they are printed, as they may hold control
    // characters.
    QStringList stands;
    for (const QString& stand : changed->stands)
        stands << visibleText(stand);
    say(QStringLiteral("%1%2 %3 in %4 (%5: %6).")
            .arg(runs, whose, remove ? QStringLiteral("removed") : QStringLiteral("anonymised"), where,
                 changed->stands.size() == 1 ? QStringLiteral("stand") : QStringLiteral("stands"),
                 stands.join(QStringLiteral(", "))));
    if (remove)
        say(QStringLiteral("Each stand's own list still holds its entries: korvalo-scores remove on each, "
                           "or anonymise."));
    return kDone;
}

// Opens the store first and then reads all lists, gathering their runs in memory; the import is a
// single call at the end. A list that cannot be locked or read therefore ends the command with
// nothing imported, not even the lists before it.
int ScoreTool::eventImport(const QString& connection, const QString& event, const QStringList& files,
                           const QStringList& stands)
{
    int exitCode = kDone;
    const PgConnection pg = openStore(connection, exitCode);
    if (!pg)
        return exitCode;
    QList<EventRun> runs;
    // Keeps the locks of all lists until the import is done, not just while each is being read.
    std::vector<std::unique_ptr<ScoreLock>> held;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString path = scoreFileAt(files[i]);
        held.emplace_back();
        const std::optional<QByteArray> bytes = lockedList(path, false, held.back(), exitCode);
        if (!bytes)
            return exitCode;
        QList<qsizetype> skipped;
        // The file's name, not its folder, makes the runs' ids: a copy of the file elsewhere
        // brings the same runs.
        runs += importedRuns(scoreEntries(*bytes), QFileInfo(path).fileName(), event, stands[i], &skipped);
        // Lines without a score are named and passed over, while the rest of the list is still
        // imported; they do not change the exit status.
        for (const qsizetype line : skipped)
            warn(QStringLiteral("%1 line %2 has no score in the game's form and is not imported")
                     .arg(native(path))
                     .arg(line));
    }
    QString error;
    const std::optional<ImportOutcome> outcome = importRuns(pg.get(), runs, &error);
    if (!outcome) {
        warn(QStringLiteral("nothing was imported: %1").arg(error));
        return kFailed;
    }
    const auto runsText = [](int n) { return n == 1 ? QStringLiteral("1 run") : QStringLiteral("%1 runs").arg(n); };
    // Runs that the store had already are told separately, so importing a list a second time can
    // read "0 runs imported" and still be in order. When there were none, that part of the
    // sentence is left out.
    say(QStringLiteral("%1 imported into the event \"%2\"%3.")
            .arg(runsText(outcome->added), visibleText(event),
                 outcome->present ? QStringLiteral("; %1 the store had already").arg(runsText(outcome->present))
                                  : QString()));
    return kDone;
}

}  // namespace korvalo
