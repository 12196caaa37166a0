#pragma once

#include <QString>
#include <QStringList>

namespace korvalo {

// What recoverInterruptedSave found and did.
struct SaveRecovery {
    QStringList removed;       // temporary files, and backups and journals no longer needed
    QString restoredFrom;      // the backup put back over a file an in-place save left half written
    QString interruptedCopy;   // where that half-written file was kept
    QStringList kept;          // copies that could not be proven whole, kept aside (undecided)
    QStringList undecided;     // for each: what was found and what the operator has to decide
    QStringList problems;      // what could not be cleaned up, and why
};

// Cleans up after saves that a crash or a kill cut off, for the file at path. Temporary files of
// saves cut off before their rename go. An in-place save leaves a backup and a journal (length
// and checksum of the old and of the new bytes), and only the journal decides: a file that holds
// the new or the old bytes stays, and the backup goes; a file that holds neither gets the backup
// back, but only when the backup's checksum proves it whole, and the half-written file is kept
// in a copy. A backup without a journal (its save was cut off before it touched the file) goes
// when the file holds every byte of it; anything else is kept aside as a dated copy ("unproven")
// and the file stays as it is: an intact list is never replaced by a copy nobody can prove.
// Only safe while the caller holds the file's lock, so that no save is running.
SaveRecovery recoverInterruptedSave(const QString& path);

// The backups of in-place saves of the file at path still there (beside it, and in the data
// folder where its folder took none); recovery leaves none but those it could not deal with.
QStringList saveBackupsOf(const QString& path);

}  // namespace korvalo
