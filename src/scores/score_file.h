#pragma once

#include "scores/score_list.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include "scores/score_location.h"

#include <cstdint>

namespace korvalo {

class ScoreList;


// Lines end at CR, an LF right after it belongs to the line end; a lone LF is an ordinary
// character. The end of the bytes ends the last line; an empty file has no lines.
QList<QByteArray> splitLines(QByteArrayView bytes);
// The same lines as stretches of the bytes, nothing copied.
QList<ByteSpan> lineSpans(QByteArrayView bytes);

// Every entry, top to bottom, followed by CR LF, in the file's code page.
QByteArray scoreFileBytes(const QStringList& entries);
QByteArray scoreFileBytes(const ScoreList& list);
// The same bytes written to a device as they are made; false when the device fails.
bool writeScoreFile(QIODevice& device, const ScoreList& list);

// The score file in the folder, its name matched without regard to case ("topscore.txt"); where
// several names differ only in case, the first by character codes, so that reading and writing
// always meet the same file. Empty when there is none; throws Failure when the folder cannot be
// listed, since a file hidden there must not be taken for a missing one.
QString findScoreFile(const QString& folder);

// Reads the score file into the list, each line inserted at the top. A missing file (or a data
// folder not made yet) leaves the list as it is (a first start); a file that is there but cannot
// be read throws Failure, so that start-up ends before any save could overwrite it.
void LoadScores(ScoreList& list, const ScoreLocation& location);
// The list looked for in a folder, as beside the program.
void LoadScores(ScoreList& list, const QString& folder);

// Writes the whole list, top to bottom, over the file that reading finds, or to a new
// "Topscore.txt" (making the data folder first when needed), or to the named file. Atomic: a save
// that fails leaves the previous file whole. Throws Failure.
void SaveScores(const ScoreList& list, const ScoreLocation& location);
void SaveScores(const ScoreList& list, const QString& folder);

}  // namespace korvalo
