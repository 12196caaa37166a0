#pragma once

#include <QString>

#include <cstdint>

namespace korvalo {

// Seconds plus points as a 16-bit score, rounded to the nearest whole number (halves to even). A
// sum beyond the 16-bit range is held at the nearest limit, so that every run can still finish.
int16_t runScore(double seconds, double points);

// The score in decimal, "0"s put in front until it is 3 characters long: 42 -> "042", -5 -> "0-5".
QString scoreText(int16_t score);

// The text with every character that would break or steer a line made blank: the C0 and C1
// controls (CR, LF, tab, escape, ...), DEL, and the line and paragraph separators. Each becomes
// one blank, so an entry stays one line of the file whatever reached a text box (an input method
// or an assistive tool can set a text no keyboard types).
QString blankControls(QStringView text);

// Score text, two blanks, then name, street and number, postcode and town, one blank between
// each; the typed texts go in as they stand, except that a control character becomes a blank
// (blankControls) and a character the score file's code page lacks becomes "?", as the file
// holds it.
QString ScoreEntry(const QString& scoreText, const QString& name, const QString& street,
                   const QString& town);

// Whether the score text sorts before the first three characters of the last entry, by
// character codes; nothing sorts before the empty text.
bool beatsLastEntry(const QString& scoreText, const QString& lastEntry);

}  // namespace korvalo
