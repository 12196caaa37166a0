#pragma once

#include <QString>

#include <cstdint>

namespace korvalo {

// Seconds plus points as a 16-bit score, rounded to the nearest whole number (halves to even). A
// sum beyond the 16-bit range is held at the nearest limit, so that every run can still finish.
int16_t runScore(double seconds, double points);

// The score in decimal, "0"s put in front until it is 3 characters long: 42 -> "042", -5 -> "0-5".
QString scoreText(int16_t score);

// Score text, two blanks, then name, street and number, postcode and town, one blank between
// each; the typed texts go in exactly as they stand, except that a character the score file's
// code page lacks becomes "?", as the file holds it.
QString ScoreEntry(const QString& scoreText, const QString& name, const QString& street,
                   const QString& town);

// Whether the score text sorts before the first three characters of the last entry, by
// character codes; nothing sorts before the empty text.
bool beatsLastEntry(const QString& scoreText, const QString& lastEntry);

}  // namespace korvalo
