/*
 * Names, writes and reads the records that describe an in-place save. journalBytes and
 * parseJournal are a pair: five lines of text followed by a checksum over exactly those bytes. A
 * change to the layout has to be made in both, or journals already on disk are refused.
 */
#include "scores/save_journal.h"

#include "scores/file_descriptor.h"
#include "scores/score_location.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QList>

namespace korvalo {

QByteArray sha256Hex(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QString hashText(QByteArrayView bytes)
{
    return QString::fromLatin1(sha256Hex(bytes).left(16));
}

QString foreignBackupPrefix(const QString& target)
{
    const QString folder = gameDataFolder(QStringLiteral("save-backups"));
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(hashText(nativePath(target)) + u'-' + QFileInfo(target).fileName());
}

QString journalFor(const QString& backup)
{
    // "Topscore.txt.save-backup-ab12" gives "Topscore.txt.save-journal". The last mark counts, so
    // a folder or list name that contains the mark itself does no harm.
    return backup.left(backup.lastIndexOf(kBackupMark)) + kJournalMark;
}

QByteArray journalBytes(const SaveJournal& journal)
{
    // Percent-encoding keeps a blank or line break in a path from being taken for a separator when
    // the journal is read back.
    const QByteArray body = "korvalo save journal 1\n"
                            "list " + nativePath(journal.list).toPercentEncoding() + "\n"
                            "backup " + nativePath(journal.backup).toPercentEncoding() + "\n"
                            "old " + QByteArray::number(journal.oldSize) + ' ' + journal.oldHash + "\n"
                            "new " + QByteArray::number(journal.newSize) + ' ' + journal.newHash + "\n";
    return body + "check " + sha256Hex(body) + "\n";
}

std::optional<SaveJournal> parseJournal(const QByteArray& bytes)
{
    const qsizetype check = bytes.lastIndexOf("check ");
    // The whole tail is compared, final line break included, so a journal that lost even its last
    // byte is refused.
    if (check < 0 || bytes.mid(check) != "check " + sha256Hex(bytes.left(check)) + "\n")
        return std::nullopt;
    const QList<QByteArray> lines = bytes.left(check).split('\n');
    // Six parts from five lines: the line break before "check" leaves an empty last part.
    if (lines.size() != 6 || lines[0] != "korvalo save journal 1")
        return std::nullopt;
    // A line with another key yields an empty text, which the checks on the backup name and on the
    // two-part fields below refuse.
    const auto field = [&lines](int i, const char* key) {
        return lines[i].startsWith(QByteArray(key) + ' ') ? lines[i].mid(qstrlen(key) + 1) : QByteArray();
    };
    SaveJournal journal;
    journal.list = QFile::decodeName(QByteArray::fromPercentEncoding(field(1, "list")));
    journal.backup = QFile::decodeName(QByteArray::fromPercentEncoding(field(2, "backup")));
    const QList<QByteArray> old = field(3, "old").split(' ');
    const QList<QByteArray> fresh = field(4, "new").split(' ');
    // The backup must be a bare name, since a slash could lead out of the journal's folder.
    if (journal.backup.isEmpty() || journal.backup.contains(u'/') || old.size() != 2 || fresh.size() != 2)
        return std::nullopt;
    journal.oldSize = old[0].toLongLong();
    journal.oldHash = old[1];
    journal.newSize = fresh[0].toLongLong();
    journal.newHash = fresh[1];
    return journal;
}

}  // namespace korvalo
