#pragma once

#include <QString>
#include <QStringList>

namespace korvalo {

// The rescue file of a list: where the game keeps, at once, each finished run it could not save
// to the list, so that no score is lost to a list that cannot be written. It lies in the data
// folder (~/.local/share/Korvalo/rescue/), named after the list's file name and a hash of its
// path ("Topscore-3fa1b2c4d5e6f708-rescue.txt"), and is a score file of the list's own format, so
// that korvalo-scores merge --into brings its runs back into the list. Empty when there is no
// data folder.
QString rescueFileFor(const QString& listPath);

// Appends the entries to the rescue file of the list, each ended CR LF, flushed to disk (the file
// and its folder are made, readable by their owner only). Returns the file's path; throws Failure
// (kScoreFileUnsaved) naming the cause.
QString rescueEntries(const QString& listPath, const QStringList& entries);

// Takes the entries (one line each, as many times as given) out of the rescue file of the list,
// once the list holds them; the file goes when nothing is left in it. Throws Failure.
void forgetRescued(const QString& listPath, const QStringList& entries);

// The entries waiting in the rescue file of the list; empty when there is none.
QStringList rescuedEntries(const QString& listPath);

// Whether a file is one of the game's rescue files (any list's).
bool isRescueFile(const QString& path);

}  // namespace korvalo
