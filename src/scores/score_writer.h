#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace korvalo {

enum class SaveWay {
    Atomic,   // written aside, flushed, renamed over the old file
    InPlace,  // written into the old file after a backup copy
};

struct SaveOutcome {
    QString target;  // the file written: the path itself, or the file its link points to
    SaveWay way = SaveWay::Atomic;
    QString why;     // why it was written in place; empty when atomic
};

// Writes the bytes over the file at path so that it stays the file it was: owner, group, mode,
// extended attributes (ACLs), a link at path and the other names of a hard-linked file are kept.
// Atomic where the folder allows new files and the new file can be given the old one's owner,
// group and attributes; otherwise in place, after a backup copy of the old bytes and a journal
// that proves it, both flushed to disk and removed once the new bytes are (beside the file, or in
// the user's data folder when the file's folder takes no new files). A file that does not exist is created, readable by its owner only.
// A file without write access is not replaced. Throws Failure (kScoreFileUnsaved) naming the
// real cause ("No space left on device"); the old file is then as it was. `what` names the file
// in that failure, capitalised ("Het reddingsbestand"); none: the top-score file.
SaveOutcome writeKeepingFile(const QString& path, const QByteArray& bytes,
                             const QString& what = {});

// A file's bytes handed over piece by piece to `put` (a piece is valid only during its call), in
// order; false when `put` refused a piece, which ends the handing over.
using ByteSource = std::function<bool(const std::function<bool(QByteArrayView piece)>& put)>;

// The same, the bytes coming from a source: an atomic save writes them as they come, with no copy
// of the whole file in memory; only an in-place save gathers them first.
SaveOutcome writeKeepingFile(const QString& path, const ByteSource& source,
                             const QString& what = {});

// The journal an in-place save of the file at list writes, and flushes, before it touches the
// file: the name of the backup beside it, the length and SHA-256 of the old bytes (the backup's)
// and of the new ones, and a checksum of its own, so that a journal cut off is never taken for
// one. It is named after the file with ".save-journal", in the backup's folder.
QByteArray saveJournal(const QString& list, const QString& backupName, QByteArrayView old,
                       QByteArrayView fresh);

// Keeps a copy of bytes next to the file at path, named after it with the date and time and an
// optional tag ("Topscore-2026-12-15-140302-tag.txt"), with the file's owner, group and mode
// where it can; in the user's data folder when the file's folder takes no new files, named after
// the list's path too there (listKey: "Topscore-3fa1b2c4d5e6f708-2026-12-15-140302-tag.txt"). Returns the
// copy's path; throws Failure when no copy could be made.
QString keepDatedCopy(const QString& path, const QByteArray& bytes, const QString& tag = {});

// The file a path names once its links are followed; the path itself when nothing is there yet.
QString resolvedScoreFile(const QString& path);

}  // namespace korvalo
