#pragma once

#include "scores/score_list.h"
#include "scores/score_location.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace korvalo {

class ScoreList;


// Lines end at CR, an LF right after it belongs to the line end; a lone LF is an ordinary
// character. The end of the bytes ends the last line; an empty file has no lines.
QList<QByteArray> splitLines(QByteArrayView bytes);
// The same lines as stretches of the bytes, nothing copied.
QList<ByteSpan> lineSpans(QByteArrayView bytes);

// One line of a file with the bytes that ended it: "\r\n", "\r", or nothing for a last line
// without a line end.
struct FileLine {
    QByteArray text;
    QByteArray end;
};

// The lines as splitLines cuts them, each with its own line end, so that the file can be put
// back together byte for byte.
QList<FileLine> splitLinesWithEnds(QByteArrayView bytes);

// The entries of a score file's bytes, first line first (splitLines, then the code page).
QStringList scoreEntries(QByteArrayView bytes);

// Every entry, top to bottom, followed by CR LF, in the file's code page.
QByteArray scoreFileBytes(const QStringList& entries);
QByteArray scoreFileBytes(const ScoreList& list);
// The same bytes handed to put in pieces as they are made; false when put refused one.
bool putScoreFile(const ScoreList& list, const std::function<bool(QByteArrayView)>& put);

// The score file in the folder, its name matched without regard to case ("topscore.txt"); where
// several names differ only in case, the first by character codes, so that reading and writing
// always meet the same file. Empty when there is none; throws Failure when the folder cannot be
// listed, since a file hidden there must not be taken for a missing one.
QString findScoreFile(const QString& folder);

// The score file of a folder: the one findScoreFile finds, or a new "Topscore.txt" there.
QString scoreFileIn(const QString& folder);

// The bytes of the score file at path, checked before they are read (readCheckedScoreFile): a
// named pipe, a device or a file over the size limit is refused at once. Nothing when nothing is
// there; throws Failure when something is there that cannot be read as a list.
std::optional<QByteArray> readScoreBytes(const QString& path);

// The entries of a score file in the file's order, first line first; empty when there is none.
// Throws as readScoreBytes.
QStringList readScoreFile(const QString& path);

// Reads the score file into the list, each line inserted at the top. A missing file (or a data
// folder not made yet) leaves the list as it is (a first start); a file that is there but cannot
// be read throws Failure, so that start-up ends before any save could overwrite it.
void LoadScores(ScoreList& list, const ScoreLocation& location);
// The list looked for in a folder, as beside the program.
void LoadScores(ScoreList& list, const QString& folder);

// Writes the whole list, top to bottom, over the file that reading finds, or to a new
// "Topscore.txt" (making the data folder first when needed; readable by its owner only), or to
// the named file. The file keeps its owner, group, mode and links (writeKeepingFile): atomic where
// the folder allows, else in place after a backup copy. A save that fails leaves the previous file
// whole. Throws Failure naming the cause.
void SaveScores(const ScoreList& list, const ScoreLocation& location);
void SaveScores(const ScoreList& list, const QString& folder);

}  // namespace korvalo
