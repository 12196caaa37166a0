/*
 * Supplies the operator's manual for korvalo-scores as one fixed text, laid out like a Unix manual
 * page from the synopsis down to the examples. Nothing is computed: no argument, setting, locale
 * or file changes the result, and no state is kept between calls. The command names, options, file
 * names and exit statuses in it are plain words, tied by nothing here to the code that acts on
 * them. A change to a command's behaviour therefore has to be carried over by hand, often in
 * several sections: an option can stand in the synopsis, under its command, in the options list
 * and in an example.
 */
#include "score_tool_help.h"

namespace korvalo {

// Hands back the whole manual as a QString and leaves printing it to the caller, so it has no
// output of its own that could fail and can be called at any time, in any order. QStringLiteral
// lays the characters out as UTF-16 data at compile time, so a call neither decodes nor copies the
// text. The string returned refers to that read-only data; a caller that modifies its QString
// makes Qt take a private copy first, so the next call still returns the text unchanged.
QString scoreToolHelp()
{
    // The raw literal keeps quotes, backslashes, blanks and line breaks as typed: \xNN reaches the
    // reader as those four characters, where an ordinary literal would take \x as the start of a
    // hex escape and not compile. The indentation is thus part of the output, and source
    // formatting must not touch it. NAME follows the opening parenthesis directly, so the text
    // starts without an empty line, and the break before the closing parenthesis ends it with a
    // newline. A closing parenthesis followed at once by a double quote ends the literal, so that
    // pair cannot occur in the text unless a delimiter is added, as in R"x(...)x".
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

}  // namespace korvalo
