#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace korvalo {

// The traces an in-place save leaves until it is done, and that a recovery reads after a crash:
// a backup of the old bytes and a journal, beside the list or in the data folder. Shared by the
// writer and the recovery; not for use outside src/scores/.

// "Topscore.txt.save-backup-<hash of the new bytes>" and "Topscore.txt.save-journal".
inline const QString kBackupMark = QStringLiteral(".save-backup-");
inline const QString kJournalMark = QStringLiteral(".save-journal");

QByteArray sha256Hex(QByteArrayView bytes);

// The first 16 hex digits of the bytes' SHA-256: what names a backup, and a list's data-folder backups.
QString hashText(QByteArrayView bytes);

// Where backups of in-place saves of target go when its folder takes none: named after the
// target's path so that each score file has its own. Empty when there is no data folder.
QString foreignBackupPrefix(const QString& target);

// The journal that goes with a backup: beside it, named after the same list.
QString journalFor(const QString& backup);

// What an in-place save is about to do, written and flushed before the file itself is touched:
// the bytes the file held (kept in the backup) and the bytes it is to hold, each by length and
// checksum. Only a journal that checks out proves a backup whole, and proves whether the file
// was left half-written.
struct SaveJournal {
    QString list;     // the file written in place
    QString backup;   // the backup's name, in the journal's folder
    qint64 oldSize = 0;
    QByteArray oldHash;
    qint64 newSize = 0;
    QByteArray newHash;

    bool isOld(QByteArrayView bytes) const { return bytes.size() == oldSize && sha256Hex(bytes) == oldHash; }
    bool isNew(QByteArrayView bytes) const { return bytes.size() == newSize && sha256Hex(bytes) == newHash; }
};

QByteArray journalBytes(const SaveJournal& journal);

// Nothing for a journal that was cut off while it was written (or is no journal of ours).
std::optional<SaveJournal> parseJournal(const QByteArray& bytes);

}  // namespace korvalo
