#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <QStringList>

#include <optional>

namespace korvalo {

// An entry read for its score, as the game writes it: the score text ("042", "0-5", "1234"), two
// blanks, then the player text (name, street and number, postcode and town joined by single
// blanks, as typed). An entry of any other form (a line added by hand, an empty line, a line
// holding line feeds) has no score; nothing is guessed.
struct ParsedEntry {
    bool scored = false;
    qint64 score = 0;
    QString scoreText;  // as it stands in the entry
    QString player;     // everything after the score text and its two blanks
};

ParsedEntry parseEntry(const QString& entry);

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
// the name ends, so never more than that; and nothing of a player text that starts with a blank,
// whose name box was empty (its first word is the street). Words are split at any blank; an
// initial is a whole character as the reader sees it (an accent or a surrogate pair stays with
// its letter).
QString shortPlayerName(QStringView player);

// The score text, two blanks, the first word of the player text and the initial of the next word:
// "045  Anna de Vries Dorpsstraat 1 1234 AB Ede" -> "045  Anna d.". Nothing for an entry without
// a score, which is left as it is.
std::optional<QString> anonymisedEntry(const QString& entry);

// UTF-8 CSV (RFC 4180 quoting, LF line ends) with the header rank,score,player,entry. A text cell
// that a spreadsheet would take for a formula (it starts with = + - @, a tab or a CR), or that
// starts with ', gets a ' put in front; remove one leading ' from such a cell to get the text back.
QByteArray csvExport(const QList<RankedEntry>& ranked);

// UTF-8 JSON: an array with one object per entry, {"rank", "score", "player", "entry"}; rank,
// score and player are null for an entry without a score.
QByteArray jsonExport(const QList<RankedEntry>& ranked);

// The ranking for a terminal: rank, score and player in columns, best first; control characters
// are shown as \xNN so that no entry can steer the terminal.
QString rankingText(const QList<RankedEntry>& ranked);

}  // namespace korvalo
