#pragma once

#include <QByteArray>
#include <QLocale>
#include <QList>
#include <QString>
#include <QStringView>
#include <QStringList>

#include <optional>
#include <utility>

namespace korvalo {

// An entry read for its score, as the game writes it: the score text ("042", "0-5", "1234"), two
// blanks, then the player text (name, street and number, postcode and town joined by single
// blanks, as typed). An entry of any other form (a line added by hand, an empty line, a line
// holding line feeds) has no score; nothing is guessed.
struct ParsedEntry {
    bool scored = false;
    qint64 score = 0;
    QString scoreText;  // as it stands in the entry
    QString player;     // everything after the score text and its two blanks, the stand left out
    QString stand;      // the stand a merged list names (withStand); empty when none
};

ParsedEntry parseEntry(const QString& entry);

// An entry of a merged list names the stand it came from after a tab: "045  Anna ...\tstand: Hal 1".
// A typed text never holds a tab (it becomes a blank when the entry forms), so no player can make
// the mark. Entries of the game's own lists never carry it. The stand's name has its control
// characters made blanks; an entry that names a stand already keeps it.
QString withStand(const QString& entry, const QString& stand);
// The entry without its stand, and the stand (empty when none).
std::pair<QString, QString> splitStand(const QString& entry);

struct RankedEntry {
    QString entry;  // the entry as it stands
    ParsedEntry parsed;
    int rank = 0;   // 1 for the best score; 0 for an entry without a score
    int row = -1;   // where the entry stands in the entries ranked
};

// Lowest score first; equal scores share a place (1, 2, 2, 4) and keep the order they came in.
// Entries without a score follow, in the order they came in, without a rank.
QList<RankedEntry> rankEntries(const QStringList& entries);

// What may be shown of a player: the first word of the player text and the initial of the next
// word ("Anna de Vries Dorpsstraat 1 1234 AB Ede" gives "Anna d."). An entry does not mark where
// the name ends, so never more than that. Words are split at any blank; an initial is a whole
// character as the reader sees it (an accent or a surrogate pair stays with its letter). A player
// text that starts with a blank had an empty name box, so its first word is the street: nothing
// is shown of it. A first word over kLongestShortName characters is cut, "…" at its end.
constexpr qsizetype kLongestShortName = 64;
QString shortPlayerName(QStringView player);

// The score text, two blanks, the first word of the player text and the initial of the next word:
// "045  Anna de Vries Dorpsstraat 1 1234 AB Ede" -> "045  Anna d."; "045  " where the name box was
// empty; a stand the entry names stays. Nothing for an entry without a score, which cannot be
// anonymised.
std::optional<QString> anonymisedEntry(const QString& entry);

// How a CSV is written: plain (",", LF) for programs, or for a spreadsheet program: a byte-order
// mark, so that it reads UTF-8 (accents) and not the system's code page, the separator its locale
// expects, and CR LF.
struct CsvStyle {
    QChar separator = u',';
    bool byteOrderMark = false;
    bool crlf = false;
};

// The separator a spreadsheet in this locale expects: ";" where numbers are written with a
// decimal comma (Dutch, German, French, ...), since there "," is part of a number; "," elsewhere.
QChar spreadsheetSeparator(const QLocale& locale);

// UTF-8 CSV (RFC 4180 quoting) with the header rank,score,player,stand,entry. A text cell
// that a spreadsheet would take for a formula (it starts with = + - @, a tab or a CR), or that
// starts with ', gets a ' put in front; remove one leading ' from such a cell to get the text back.
QByteArray csvExport(const QList<RankedEntry>& ranked, const CsvStyle& style = {});

// UTF-8 JSON: an array with one object per entry, {"rank", "score", "player", "stand", "entry"};
// rank, score and player are null for an entry without a score, stand where it names none.
QByteArray jsonExport(const QList<RankedEntry>& ranked);

// The text with each control character shown as \xNN, so that it cannot steer a terminal.
QString visibleText(const QString& text);

// The ranking for a terminal: rank, score, the stand where a merged list names one, and player in
// columns, best first; empty entries are left out; with lineNumbers, each entry's line in the
// file first (its row + 1). Control characters are shown as \xNN so that no entry can steer the
// terminal.
QString rankingText(const QList<RankedEntry>& ranked, bool lineNumbers = false);

}  // namespace korvalo
