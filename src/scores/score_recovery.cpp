#include "scores/score_recovery.h"

#include "common/error_record.h"
#include "scores/file_descriptor.h"
#include "scores/save_journal.h"
#include "scores/score_file_check.h"
#include "scores/score_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>

#include <cerrno>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace korvalo {

namespace {

// Its words for the operator, in Dutch. They keep the writer's translation context, where i18n/
// holds their English.
struct Words {
    Q_DECLARE_TR_FUNCTIONS(ScoreWriter)
};

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// Puts bytes back into the file itself; empty or why not.
QString putBack(const QString& target, const QByteArray& bytes)
{
    FileDescriptor fd(::open(nativePath(target).constData(), O_RDWR | O_CLOEXEC));
    if (!fd.valid())
        return errnoText(errno);
    if (const int error = replaceContents(fd.get(), bytes))
        return errnoText(error);
    if (const int error = fd.close())
        return errnoText(error);
    return {};
}

// Where in-place saves of the list leave their backups and journals: beside it, and in the data
// folder where its folder took none. Each place is a folder and the name its traces begin with.
QList<std::pair<QDir, QString>> tracePlaces(const QString& list)
{
    const QFileInfo info(list);
    QList<std::pair<QDir, QString>> places{{info.absoluteDir(), info.fileName()}};
    if (const QString prefix = foreignBackupPrefix(list); !prefix.isEmpty())
        places.append({QFileInfo(prefix).absoluteDir(), QFileInfo(prefix).fileName()});
    return places;
}

// What saves that were cut off left of the list, besides temporary files.
struct Leftovers {
    QStringList journals;
    QStringList backups;
};

// One recovery of one list: what it found and did so far, and the list's bytes as they now are,
// which every decision compares with.
class ListRecovery {
public:
    explicit ListRecovery(QString target) : m_target(std::move(target)) {}

    SaveRecovery recover();

private:
    Leftovers removeTemporariesAndFindLeftovers();
    bool readList(const Leftovers& left);
    void settleJournal(const QString& journalPath, QStringList& backups);
    void restoreProvenBackup(const QString& journalPath, const QString& backup, const QByteArray& previous);
    void setAsideUnprovenBackup(const QString& journalPath, const QString& backup,
                                const std::optional<QByteArray>& previous);
    void settleBackupWithoutJournal(const QString& backup);
    void keepAside(const QString& backup, const QByteArray& bytes, const QString& why);
    void remove(const QString& file);

    const QString m_target;
    SaveRecovery m_recovery;
    std::optional<QByteArray> m_current;  // none when there is no list
};

SaveRecovery ListRecovery::recover()
{
    Leftovers left = removeTemporariesAndFindLeftovers();
    if (left.journals.isEmpty() && left.backups.isEmpty())
        return m_recovery;
    if (!readList(left))
        return m_recovery;
    for (const QString& journalPath : std::as_const(left.journals))
        settleJournal(journalPath, left.backups);
    for (const QString& backup : std::as_const(left.backups))
        settleBackupWithoutJournal(backup);
    return m_recovery;
}

// Temporary files of saves cut off before their rename go (a link that merely looks like one
// stays); journals and backups are gathered to be judged.
Leftovers ListRecovery::removeTemporariesAndFindLeftovers()
{
    const QString name = QFileInfo(m_target).fileName();
    const QRegularExpression tempName(QStringLiteral("^%1\\.tmp-[A-Za-z0-9]{6}$")
                                          .arg(QRegularExpression::escape(name)));
    Leftovers left;
    for (const auto& [folder, base] : tracePlaces(m_target)) {
        for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
            const QString entryPath = folder.filePath(entry);
            if (base == name && tempName.match(entry).hasMatch()) {
                if (!QFileInfo(entryPath).isSymLink())
                    remove(entryPath);
            } else if (entry == base + kJournalMark) {
                left.journals << entryPath;
            } else if (entry.startsWith(base + kBackupMark)) {
                left.backups << entryPath;
            }
        }
    }
    return left;
}

// A list that cannot be read decides nothing: its journals and backups stay for a later start.
bool ListRecovery::readList(const Leftovers& left)
{
    QString unreadable;
    try {
        m_current = readCheckedScoreFile(m_target);
    } catch (const Failure& failure) {
        unreadable = failure.record().description;
    }
    if (unreadable.isEmpty())
        return true;
    m_recovery.problems << Words::tr("Een afgebroken bewaring liet %1 achter; de lijst kan niet worden "
                                     "gelezen om te bepalen wat ermee moet: %2")
                               .arg(native((left.journals + left.backups).join(QStringLiteral(", "))), unreadable);
    return false;
}

// Only the journal decides on its backup, which is then no longer judged as one without a journal.
void ListRecovery::settleJournal(const QString& journalPath, QStringList& backups)
{
    const std::optional<QByteArray> journalText = readFile(journalPath);
    const std::optional<SaveJournal> journal = journalText ? parseJournal(*journalText) : std::nullopt;
    if (!journal) {
        // Cut off while it was written: the file itself was never touched. Its backup, if any,
        // is judged as one without a journal.
        remove(journalPath);
        return;
    }
    const QString backup = QFileInfo(journalPath).absoluteDir().filePath(journal->backup);
    backups.removeAll(backup);
    if (m_current && (journal->isNew(*m_current) || journal->isOld(*m_current))) {
        // The write reached its end, or never changed a byte: only the clean-up was left.
        remove(backup);
        remove(journalPath);
        return;
    }
    const std::optional<QByteArray> previous = readFile(backup);
    if (previous && journal->isOld(*previous))
        restoreProvenBackup(journalPath, backup, *previous);
    else
        setAsideUnprovenBackup(journalPath, backup, previous);
}

// Proven: the list is half-written and the backup is the whole list as it was. The half-written
// list is kept in a copy first; without that copy nothing is put back.
void ListRecovery::restoreProvenBackup(const QString& journalPath, const QString& backup,
                                       const QByteArray& previous)
{
    try {
        if (m_current && !m_current->isEmpty())
            m_recovery.interruptedCopy = keepDatedCopy(m_target, *m_current, QStringLiteral("interrupted"));
    } catch (const Failure& failure) {
        m_recovery.problems << failure.record().description;
        return;
    }
    if (const QString why = putBack(m_target, previous); !why.isEmpty()) {
        m_recovery.problems << Words::tr("De lijst zoals hij was voor een afgebroken bewaring kan niet "
                                         "worden teruggezet in %1 (%2); hij staat in %3.")
                                   .arg(native(m_target), why, native(backup));
        return;
    }
    remove(backup);
    remove(journalPath);
    m_recovery.removed.removeAll(backup);
    m_recovery.removed.removeAll(journalPath);
    m_recovery.restoredFrom = backup;
    m_current = previous;
}

// The list is neither the old nor the new bytes, and its backup is gone or not what the journal
// says: the list stays as it is.
void ListRecovery::setAsideUnprovenBackup(const QString& journalPath, const QString& backup,
                                          const std::optional<QByteArray>& previous)
{
    if (previous)
        keepAside(backup, *previous, Words::tr("de controlesom is niet die van de bewaring"));
    else
        m_recovery.undecided << Words::tr(
            "Het bewaren van de topscores in %1 is afgebroken, en de kopie van de lijst die het "
            "maakte is weg. De lijst is gelaten zoals hij was; controleer hem (korvalo-scores "
            "--scores %1 list).")
                                    .arg(native(m_target));
    remove(journalPath);
}

// A backup without a journal: cut off before its journal was on disk, so the file was never
// touched by its save (or left by a version of the game that kept no journal).
void ListRecovery::settleBackupWithoutJournal(const QString& backup)
{
    const std::optional<QByteArray> previous = readFile(backup);
    if (!previous) {
        m_recovery.problems << Words::tr("De kopie %1 van een afgebroken bewaring kan niet worden gelezen.")
                                   .arg(native(backup));
        return;
    }
    const QString expected = backup.mid(backup.lastIndexOf(kBackupMark) + kBackupMark.size());
    if (m_current && (hashText(*m_current) == expected || m_current->startsWith(*previous))) {
        // The list holds every byte of the copy, or is the very list its save wrote.
        remove(backup);
        return;
    }
    keepAside(backup, *previous,
              m_current ? Words::tr("geen logboek bewijst haar, en niet al haar bytes staan in de lijst")
                        : Words::tr("geen logboek bewijst haar, en er is geen lijst"));
}

// An unproven copy is never put back: it is kept aside, the list stays, and the operator decides.
void ListRecovery::keepAside(const QString& backup, const QByteArray& bytes, const QString& why)
{
    QString kept;
    try {
        kept = keepDatedCopy(m_target, bytes, QStringLiteral("unproven"));
    } catch (const Failure& failure) {
        m_recovery.problems << failure.record().description;
        return;
    }
    remove(backup);
    m_recovery.removed.removeAll(backup);
    m_recovery.kept << kept;
    m_recovery.undecided << Words::tr(
        "Het bewaren van de topscores in %1 is afgebroken en liet een kopie van de lijst achter "
        "die niet bewezen heel is (%2). De lijst is gelaten zoals hij was (%3 bytes); de kopie "
        "(%4 bytes) staat in %5. Vergelijk de twee (korvalo-scores --scores %5 list) en zet, met "
        "het spel gesloten, de juiste op de plaats van de lijst.")
                                .arg(native(m_target), why)
                                .arg(m_current ? m_current->size() : 0)
                                .arg(bytes.size())
                                .arg(native(kept));
}

void ListRecovery::remove(const QString& file)
{
    if (::unlink(nativePath(file).constData()) == 0 || errno == ENOENT) {
        m_recovery.removed << file;
        return;
    }
    const int error = errno;
    m_recovery.problems << Words::tr("%1 kan niet worden verwijderd: %2").arg(native(file), errnoText(error));
}

}  // namespace

SaveRecovery recoverInterruptedSave(const QString& path)
{
    return ListRecovery(resolvedScoreFile(path)).recover();
}

QStringList saveBackupsOf(const QString& path)
{
    QStringList backups;
    for (const auto& [folder, base] : tracePlaces(QFileInfo(resolvedScoreFile(path)).absoluteFilePath())) {
        for (const QString& entry : folder.entryList({base + kBackupMark + u'*'}, QDir::Files | QDir::Hidden))
            backups << folder.filePath(entry);
    }
    return backups;
}

}  // namespace korvalo
