#include "scores/score_writer.h"

#include "common/error_record.h"
#include "common/errors.h"
#include "scores/score_file_check.h"
#include "scores/score_location.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace korvalo {

namespace {

// Its words for the player and the operator, in Dutch; i18n/ holds their English.
struct Words {
    Q_DECLARE_TR_FUNCTIONS(ScoreWriter)
};

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

// Closes the descriptor when it goes out of scope, unless closed (and checked) before.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // 0 or the errno of a failed close; NFS reports some write errors only here.
    int close()
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

// 0 or errno.
int writeAll(int fd, QByteArrayView bytes, off_t offset)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, bytes.size() - done, offset + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += n;
    }
    return 0;
}

int readAll(int fd, QByteArray& bytes)
{
    bytes.clear();
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        bytes.append(buffer, n);
        offset += n;
    }
}

// Writes, cuts to length and flushes to disk; 0 or errno.
int replaceContents(int fd, const QByteArray& bytes)
{
    if (const int error = writeAll(fd, bytes, 0))
        return error;
    if (::ftruncate(fd, bytes.size()) != 0)
        return errno;
    if (::fsync(fd) != 0)
        return errno;
    return 0;
}

void syncFolder(const QString& folder)
{
    // Makes a rename or an unlink durable; file systems that cannot do this say EINVAL.
    const Fd dir(::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        ::fsync(dir.get());
}

QString hashText(QByteArrayView bytes)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16));
}

QString userName(uid_t uid)
{
    if (const passwd* entry = ::getpwuid(uid))
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(uid);
}

QString groupName(gid_t gid)
{
    if (const group* entry = ::getgrgid(gid))
        return QString::fromLocal8Bit(entry->gr_name);
    return QString::number(gid);
}

class SaveFailure {
public:
    SaveFailure(QString what, QString path)
        : m_what(what.isEmpty() ? Words::tr("Het topscorebestand") : std::move(what)), m_path(std::move(path))
    {
    }

    [[noreturn]] void fail(const QString& cause) const
    {
        throw Failure(errors::kScoreFileUnsaved, Words::tr("%1 %2 kon niet worden geschreven: %3")
                                                     .arg(m_what, QDir::toNativeSeparators(m_path), cause));
    }
    [[noreturn]] void failErrno(int error, const QString& step = {}) const
    {
        fail(step.isEmpty() ? errnoText(error) : QStringLiteral("%1 (%2)").arg(errnoText(error), step));
    }

private:
    QString m_what;
    QString m_path;
};

// Folder where copies go when the file's own folder takes no new files.
QString dataFolder(const QString& sub)
{
    const QString base = gameDataFolder();
    return base.isEmpty() ? QString() : QDir(base).filePath(sub);
}

// Creates a new file (never over an existing one) holding bytes, flushed to disk; mode as given,
// owner and group copied from `like` where this account may. 0 or errno.
int createFile(const QString& path, const QByteArray& bytes, mode_t mode, const struct stat* like)
{
    Fd fd(::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid())
        return errno;
    int error = 0;
    if (like && ::fchown(fd.get(), like->st_uid, like->st_gid) != 0) {
        // Keeping the group alone is still worth it; a copy that stays ours is no failure.
        [[maybe_unused]] const int ignored = ::fchown(fd.get(), static_cast<uid_t>(-1), like->st_gid);
    }
    if (::fchmod(fd.get(), mode) != 0)
        error = errno;
    if (!error)
        error = writeAll(fd.get(), bytes, 0);
    if (!error && ::fsync(fd.get()) != 0)
        error = errno;
    if (const int closeError = fd.close(); !error)
        error = closeError;
    if (error)
        ::unlink(nativePath(path).constData());
    return error;
}

// Copies extended attributes (POSIX ACLs among them) from the file at `from` onto fd. Empty or
// the name of an attribute that could not be copied.
QString copyAttributes(const QByteArray& from, int fd)
{
    ssize_t size = ::listxattr(from.constData(), nullptr, 0);
    if (size <= 0)
        return {};  // none, or a file system without them
    QByteArray names(size, Qt::Uninitialized);
    size = ::listxattr(from.constData(), names.data(), names.size());
    if (size < 0)
        return Words::tr("(lijst: %1)").arg(errnoText(errno));
    for (const QByteArray& name : names.left(size).split('\0')) {
        if (name.isEmpty())
            continue;
        const ssize_t valueSize = ::getxattr(from.constData(), name.constData(), nullptr, 0);
        QByteArray value(std::max<ssize_t>(valueSize, 0), Qt::Uninitialized);
        if (valueSize < 0
            || ::getxattr(from.constData(), name.constData(), value.data(), value.size()) != valueSize
            || ::fsetxattr(fd, name.constData(), value.constData(), value.size(), 0) != 0)
            return QString::fromLocal8Bit(name);
    }
    return {};
}

bool folderRefusesNewFiles(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

// The atomic way. Empty when done; otherwise why it cannot be taken, with nothing changed.
// Throws when writing itself fails.
QString writeAside(const QString& target, const struct stat* old, const ByteSource& source,
                   const SaveFailure& failure)
{
    const QFileInfo info(target);
    QByteArray tempName = nativePath(target + QStringLiteral(".tmp-XXXXXX"));
    Fd fd(::mkostemp(tempName.data(), O_CLOEXEC));  // 0600
    if (!fd.valid()) {
        const int error = errno;
        if (old && folderRefusesNewFiles(error))
            return Words::tr("de map %1 neemt geen nieuwe bestanden aan (%2)")
                .arg(QDir::toNativeSeparators(info.absolutePath()), errnoText(error));
        failure.failErrno(error,
                          Words::tr("een bestand maken in %1").arg(QDir::toNativeSeparators(info.absolutePath())));
    }
    auto dropTemp = [&] { ::unlink(tempName.constData()); };

    if (old) {
        struct stat fresh {};
        ::fstat(fd.get(), &fresh);
        if ((fresh.st_uid != old->st_uid || fresh.st_gid != old->st_gid)
            && ::fchown(fd.get(), old->st_uid, old->st_gid) != 0) {
            dropTemp();
            return Words::tr("het bestand is van %1, groep %2, en dit account (%3) kan een nieuw "
                             "bestand die niet geven")
                .arg(userName(old->st_uid), groupName(old->st_gid), userName(::geteuid()));
        }
        if (const QString name = copyAttributes(nativePath(target), fd.get()); !name.isEmpty()) {
            dropTemp();
            return Words::tr("zijn uitgebreide attribuut %1 kan niet aan een nieuw bestand worden gegeven")
                .arg(name);
        }
        if (::fchmod(fd.get(), old->st_mode & 07777) != 0) {
            const int error = errno;
            dropTemp();
            return Words::tr("zijn rechten kunnen niet aan een nieuw bestand worden gegeven (%1)")
                .arg(errnoText(error));
        }
    }

    int error = 0;
    off_t offset = 0;
    source([&](QByteArrayView piece) {
        error = writeAll(fd.get(), piece, offset);
        offset += piece.size();
        return error == 0;
    });
    if (!error && ::fsync(fd.get()) != 0)
        error = errno;
    if (const int closeError = fd.close(); !error)
        error = closeError;
    if (error) {
        dropTemp();
        failure.failErrno(error);
    }
    if (::rename(tempName.constData(), nativePath(target).constData()) != 0) {
        error = errno;
        dropTemp();
        // A sticky folder lets only the file's owner replace it.
        if (old && folderRefusesNewFiles(error))
            return Words::tr("de map %1 laat dit account het bestand niet vervangen (%2)")
                .arg(QDir::toNativeSeparators(info.absolutePath()), errnoText(error));
        failure.failErrno(error);
    }
    syncFolder(info.absolutePath());
    return {};
}

const QString kBackupMark = QStringLiteral(".save-backup-");

// Where backups of in-place saves of target go when its folder takes none: named after the
// target's path so that each score file has its own.
QString foreignBackupPrefix(const QString& target)
{
    const QString folder = dataFolder(QStringLiteral("save-backups"));
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(hashText(nativePath(target)) + u'-' + QFileInfo(target).fileName());
}

const QString kJournalMark = QStringLiteral(".save-journal");

QByteArray sha256Hex(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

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

QByteArray journalBytes(const SaveJournal& journal)
{
    const QByteArray body = "korvalo save journal 1\n"
                            "list " + nativePath(journal.list).toPercentEncoding() + "\n"
                            "backup " + nativePath(journal.backup).toPercentEncoding() + "\n"
                            "old " + QByteArray::number(journal.oldSize) + ' ' + journal.oldHash + "\n"
                            "new " + QByteArray::number(journal.newSize) + ' ' + journal.newHash + "\n";
    return body + "check " + sha256Hex(body) + "\n";
}

// Nothing for a journal that was cut off while it was written (or is no journal of ours).
std::optional<SaveJournal> parseJournal(const QByteArray& bytes)
{
    const qsizetype check = bytes.lastIndexOf("check ");
    if (check < 0 || bytes.mid(check) != "check " + sha256Hex(bytes.left(check)) + "\n")
        return std::nullopt;
    const QList<QByteArray> lines = bytes.left(check).split('\n');
    if (lines.size() != 6 || lines[0] != "korvalo save journal 1")
        return std::nullopt;
    const auto field = [&lines](int i, const char* key) {
        return lines[i].startsWith(QByteArray(key) + ' ') ? lines[i].mid(qstrlen(key) + 1) : QByteArray();
    };
    SaveJournal journal;
    journal.list = QFile::decodeName(QByteArray::fromPercentEncoding(field(1, "list")));
    journal.backup = QFile::decodeName(QByteArray::fromPercentEncoding(field(2, "backup")));
    const QList<QByteArray> old = field(3, "old").split(' ');
    const QList<QByteArray> fresh = field(4, "new").split(' ');
    if (journal.backup.isEmpty() || journal.backup.contains(u'/') || old.size() != 2 || fresh.size() != 2)
        return std::nullopt;
    journal.oldSize = old[0].toLongLong();
    journal.oldHash = old[1];
    journal.newSize = fresh[0].toLongLong();
    journal.newHash = fresh[1];
    return journal;
}

// The journal that goes with a backup: beside it, named after the same list.
QString journalFor(const QString& backup)
{
    return backup.left(backup.lastIndexOf(kBackupMark)) + kJournalMark;
}

// Keeps the old bytes before an in-place write, flushed to disk, beside the file or in the data
// folder when the file's folder takes no new files. Throws when no backup can be made.
QString writeBackup(const QString& target, const QByteArray& old, const QByteArray& bytes,
                    const SaveFailure& failure)
{
    const QString suffix = kBackupMark + hashText(bytes);
    const QString beside = target + suffix;
    ::unlink(nativePath(beside).constData());  // one left by the same save cut off before
    int error = createFile(beside, old, 0600, nullptr);
    if (!error) {
        syncFolder(QFileInfo(beside).absolutePath());
        return beside;
    }
    if (!folderRefusesNewFiles(error))
        failure.failErrno(error, Words::tr("reservekopie %1").arg(QDir::toNativeSeparators(beside)));
    const QString prefix = foreignBackupPrefix(target);
    if (prefix.isEmpty() || !QDir().mkpath(QFileInfo(prefix).absolutePath()))
        failure.fail(Words::tr("er kan geen reservekopie worden gemaakt: de map neemt geen nieuwe bestanden "
                               "aan (%1) en er is geen gegevensmap")
                         .arg(errnoText(error)));
    const QString away = prefix + suffix;
    ::unlink(nativePath(away).constData());
    if (const int awayError = createFile(away, old, 0600, nullptr))
        failure.failErrno(awayError, Words::tr("reservekopie %1").arg(QDir::toNativeSeparators(away)));
    syncFolder(QFileInfo(away).absolutePath());
    return away;
}

// The in-place way, in steps that each leave something a later start can decide on: the backup,
// flushed; the journal, flushed; the file written, cut to length and flushed; the backup removed;
// the journal removed. Until the journal is on disk the file is untouched.
void writeInPlace(const QString& target, const QByteArray& bytes, const SaveFailure& failure)
{
    // A journal still there belongs to a save nobody has recovered yet: its backup may be the only
    // whole copy of the list, so no second save may run over it.
    for (const QString& journal : {target + kJournalMark, foreignBackupPrefix(target) + kJournalMark}) {
        if (journal != kJournalMark && QFileInfo(journal).exists()) {
            failure.fail(Words::tr("het logboek %1 van een eerder afgebroken bewaring staat er nog; start "
                                   "eerst het spel of korvalo-scores één keer op deze lijst om die "
                                   "bewaring te herstellen")
                             .arg(QDir::toNativeSeparators(journal)));
        }
    }
    Fd fd(::open(nativePath(target).constData(), O_RDWR | O_CLOEXEC));
    if (!fd.valid())
        failure.failErrno(errno);
    QByteArray old;
    if (const int error = readAll(fd.get(), old))
        failure.failErrno(error, Words::tr("het oude bestand lezen"));
    const QString backup = writeBackup(target, old, bytes, failure);
    const QString journal = journalFor(backup);
    const SaveJournal record{target,          QFileInfo(backup).fileName(), old.size(), sha256Hex(old),
                             bytes.size(), sha256Hex(bytes)};
    if (const int error = createFile(journal, journalBytes(record), 0600, nullptr)) {
        ::unlink(nativePath(backup).constData());
        failure.failErrno(error, Words::tr("logboek %1").arg(QDir::toNativeSeparators(journal)));
    }
    syncFolder(QFileInfo(journal).absolutePath());
    const auto dropBackup = [&] {
        // The backup first: a journal without its backup still tells a finished write by its checksum.
        ::unlink(nativePath(backup).constData());
        ::unlink(nativePath(journal).constData());
        syncFolder(QFileInfo(journal).absolutePath());
    };

    if (const int error = replaceContents(fd.get(), bytes)) {
        // The old bytes fit where the new ones were going, so putting them back needs no room.
        if (replaceContents(fd.get(), old) == 0) {
            dropBackup();
            failure.fail(errnoText(error) + Words::tr("; het bestand is zoals het was"));
        }
        failure.fail(errnoText(error)
                     + Words::tr("; het bestand kan ingekort zijn: de vorige inhoud staat in %1, en de "
                                 "volgende start zet die terug")
                           .arg(QDir::toNativeSeparators(backup)));
    }
    if (const int error = fd.close()) {
        failure.fail(errnoText(error)
                     + Words::tr("; de vorige inhoud staat in %1").arg(QDir::toNativeSeparators(backup)));
    }
    dropBackup();
}

// Puts bytes back into the file itself; empty or why not.
QString putBack(const QString& target, const QByteArray& bytes)
{
    Fd fd(::open(nativePath(target).constData(), O_RDWR | O_CLOEXEC));
    if (!fd.valid())
        return errnoText(errno);
    if (const int error = replaceContents(fd.get(), bytes))
        return errnoText(error);
    if (const int error = fd.close())
        return errnoText(error);
    return {};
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

// "Topscore.txt" -> "Topscore-2026-12-15-140302-tag.txt" in the same folder, not yet taken.
QString datedName(const QString& folder, const QString& fileName, const QString& tag)
{
    const QFileInfo info(fileName);
    QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    if (base.isEmpty())
        base = fileName;
    base += u'-' + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    if (!tag.isEmpty())
        base += u'-' + tag;
    const QDir dir(folder);
    QString name = base + suffix;
    for (int n = 2; QFileInfo::exists(dir.filePath(name)) || QFileInfo(dir.filePath(name)).isSymLink(); ++n)
        name = base + u'-' + QString::number(n) + suffix;
    return dir.filePath(name);
}

}  // namespace

QString resolvedScoreFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    if (info.isSymLink())
        return info.symLinkTarget();  // dangling: saving creates what it points to
    return info.absoluteFilePath();
}

SaveOutcome writeKeepingFile(const QString& path, const QByteArray& bytes, const QString& what)
{
    return writeKeepingFile(path, [&bytes](const auto& put) { return put(bytes); }, what);
}

SaveOutcome writeKeepingFile(const QString& path, const ByteSource& source, const QString& what)
{
    const QString target = resolvedScoreFile(path);
    const SaveFailure failure(what, target);
    const QByteArray native = nativePath(target);

    struct stat old {};
    if (::stat(native.constData(), &old) != 0) {
        if (errno != ENOENT)
            failure.failErrno(errno);
        writeAside(target, nullptr, source, failure);
        return {target, SaveWay::Atomic, {}};
    }
    if (!S_ISREG(old.st_mode))
        failure.fail(Words::tr("het is geen gewoon bestand"));
    // A file without write access stays as it is, as writing into it would. Asked with the
    // effective ids and capabilities, which a write would meet.
    if (::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) != 0)
        failure.failErrno(errno);

    QString why;
    if (old.st_nlink > 1)
        why = Words::tr("het heeft %1 namen (harde links), die een nieuw bestand zou scheiden")
                  .arg(old.st_nlink);
    else
        why = writeAside(target, &old, source, failure);
    if (why.isEmpty())
        return {target, SaveWay::Atomic, {}};
    // In place the whole is needed at once: its backup is named by a hash of the new bytes.
    QByteArray bytes;
    source([&bytes](QByteArrayView piece) {
        bytes.append(piece);
        return true;
    });
    writeInPlace(target, bytes, failure);
    return {target, SaveWay::InPlace, why};
}

QStringList saveBackupsOf(const QString& path)
{
    const QFileInfo info(resolvedScoreFile(path));
    QList<std::pair<QDir, QString>> places{{info.absoluteDir(), info.fileName()}};
    if (const QString prefix = foreignBackupPrefix(info.absoluteFilePath()); !prefix.isEmpty())
        places.append({QFileInfo(prefix).absoluteDir(), QFileInfo(prefix).fileName()});
    QStringList backups;
    for (const auto& [folder, base] : places) {
        for (const QString& entry : folder.entryList({base + kBackupMark + u'*'}, QDir::Files | QDir::Hidden))
            backups << folder.filePath(entry);
    }
    return backups;
}

QByteArray saveJournal(const QString& list, const QString& backupName, QByteArrayView old,
                       QByteArrayView fresh)
{
    return journalBytes(SaveJournal{list, backupName, old.size(), sha256Hex(old), fresh.size(), sha256Hex(fresh)});
}

SaveRecovery recoverInterruptedSave(const QString& path)
{
    SaveRecovery recovery;
    const QString target = resolvedScoreFile(path);
    const QFileInfo info(target);
    const QString name = info.fileName();
    const auto native = [](const QString& p) { return QDir::toNativeSeparators(p); };
    const auto remove = [&recovery, &native](const QString& file) {
        if (::unlink(nativePath(file).constData()) == 0 || errno == ENOENT)
            recovery.removed << file;
        else
            recovery.problems
                << Words::tr("%1 kan niet worden verwijderd: %2").arg(native(file), errnoText(errno));
    };

    const QRegularExpression tempName(QStringLiteral("^%1\\.tmp-[A-Za-z0-9]{6}$")
                                          .arg(QRegularExpression::escape(name)));
    QStringList journals;
    QStringList backups;
    // Beside the file, and in the data folder where its folder took none.
    QList<std::pair<QDir, QString>> places{{info.absoluteDir(), name}};
    if (const QString prefix = foreignBackupPrefix(target); !prefix.isEmpty())
        places.append({QFileInfo(prefix).absoluteDir(), QFileInfo(prefix).fileName()});
    for (const auto& [folder, base] : places) {
        for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
            const QString entryPath = folder.filePath(entry);
            if (base == name && tempName.match(entry).hasMatch()) {
                if (!QFileInfo(entryPath).isSymLink())
                    remove(entryPath);
            } else if (entry == base + kJournalMark) {
                journals << entryPath;
            } else if (entry.startsWith(base + kBackupMark)) {
                backups << entryPath;
            }
        }
    }
    if (journals.isEmpty() && backups.isEmpty())
        return recovery;

    QString unreadable;
    std::optional<QByteArray> current;
    try {
        current = readCheckedScoreFile(target);
    } catch (const Failure& failure) {
        unreadable = failure.record().description;
    }
    if (!unreadable.isEmpty()) {
        recovery.problems << Words::tr("Een afgebroken bewaring liet %1 achter; de lijst kan niet worden "
                                       "gelezen om te bepalen wat ermee moet: %2")
                                 .arg(native((journals + backups).join(QStringLiteral(", "))), unreadable);
        return recovery;
    }
    // An unproven copy is never put back: it is kept aside, the list stays, and the operator decides.
    const auto keepBoth = [&](const QString& backup, const QByteArray& bytes, const QString& why) {
        QString kept;
        try {
            kept = keepDatedCopy(target, bytes, QStringLiteral("unproven"));
        } catch (const Failure& failure) {
            recovery.problems << failure.record().description;
            return;
        }
        remove(backup);
        recovery.removed.removeAll(backup);
        recovery.kept << kept;
        recovery.undecided << Words::tr(
            "Het bewaren van de topscores in %1 is afgebroken en liet een kopie van de lijst achter "
            "die niet bewezen heel is (%2). De lijst is gelaten zoals hij was (%3 bytes); de kopie "
            "(%4 bytes) staat in %5. Vergelijk de twee (korvalo-scores --scores %5 list) en zet, met "
            "het spel gesloten, de juiste op de plaats van de lijst.")
                                  .arg(native(target), why)
                                  .arg(current ? current->size() : 0)
                                  .arg(bytes.size())
                                  .arg(native(kept));
    };

    for (const QString& journalPath : journals) {
        const std::optional<QByteArray> journalText = readFile(journalPath);
        const std::optional<SaveJournal> journal = journalText ? parseJournal(*journalText) : std::nullopt;
        if (!journal) {
            // Cut off while it was written: the file itself was never touched. Its backup, if any,
            // is judged below as one without a journal.
            remove(journalPath);
            continue;
        }
        const QString backup = QFileInfo(journalPath).absoluteDir().filePath(journal->backup);
        backups.removeAll(backup);
        if (current && (journal->isNew(*current) || journal->isOld(*current))) {
            // The write reached its end, or never changed a byte: only the clean-up was left.
            remove(backup);
            remove(journalPath);
            continue;
        }
        const std::optional<QByteArray> previous = readFile(backup);
        if (!previous || !journal->isOld(*previous)) {
            if (previous)
                keepBoth(backup, *previous, Words::tr("de controlesom is niet die van de bewaring"));
            else
                recovery.undecided << Words::tr(
                    "Het bewaren van de topscores in %1 is afgebroken, en de kopie van de lijst die het "
                    "maakte is weg. De lijst is gelaten zoals hij was; controleer hem (korvalo-scores "
                    "--scores %1 list).")
                                          .arg(native(target));
            remove(journalPath);
            continue;
        }
        // Proven: the list is half-written and the backup is the whole list as it was.
        try {
            if (current && !current->isEmpty())
                recovery.interruptedCopy = keepDatedCopy(target, *current, QStringLiteral("interrupted"));
        } catch (const Failure& failure) {
            recovery.problems << failure.record().description;
            continue;
        }
        if (const QString why = putBack(target, *previous); !why.isEmpty()) {
            recovery.problems << Words::tr("De lijst zoals hij was voor een afgebroken bewaring kan niet "
                                           "worden teruggezet in %1 (%2); hij staat in %3.")
                                     .arg(native(target), why, native(backup));
            continue;
        }
        remove(backup);
        remove(journalPath);
        recovery.removed.removeAll(backup);
        recovery.removed.removeAll(journalPath);
        recovery.restoredFrom = backup;
        current = previous;
    }

    // A backup without a journal: cut off before its journal was on disk, so the file was never
    // touched by its save (or left by a version of the game that kept no journal).
    for (const QString& backup : backups) {
        const std::optional<QByteArray> previous = readFile(backup);
        if (!previous) {
            recovery.problems << Words::tr("De kopie %1 van een afgebroken bewaring kan niet worden gelezen.")
                                     .arg(native(backup));
            continue;
        }
        const QString expected = backup.mid(backup.lastIndexOf(kBackupMark) + kBackupMark.size());
        if (current && (hashText(*current) == expected || current->startsWith(*previous))) {
            // The list holds every byte of the copy, or is the very list its save wrote.
            remove(backup);
            continue;
        }
        keepBoth(backup, *previous,
                 current ? Words::tr("geen logboek bewijst haar, en niet al haar bytes staan in de lijst")
                         : Words::tr("geen logboek bewijst haar, en er is geen lijst"));
    }
    return recovery;
}

QString keepDatedCopy(const QString& path, const QByteArray& bytes, const QString& tag)
{
    const QString target = resolvedScoreFile(path);
    const QFileInfo info(target);
    const SaveFailure failure(Words::tr("De kopie van"), target);
    struct stat like {};
    const bool known = ::stat(nativePath(target).constData(), &like) == 0;
    const mode_t mode = known ? (like.st_mode & 0777) : 0600;

    QString copy = datedName(info.absolutePath(), info.fileName(), tag);
    int error = createFile(copy, bytes, mode, known ? &like : nullptr);
    if (!error)
        return copy;
    if (!folderRefusesNewFiles(error))
        failure.failErrno(error, QDir::toNativeSeparators(copy));
    const QString away = dataFolder(QStringLiteral("copies"));
    if (away.isEmpty() || !QDir().mkpath(away))
        failure.failErrno(error, QDir::toNativeSeparators(copy));
    // Named after the list's path too: copies of many lists share this folder, and each must be
    // found as its own list's (anonymise).
    copy = datedName(away, listKey(target) + (info.suffix().isEmpty() ? QString() : u'.' + info.suffix()), tag);
    if (const int awayError = createFile(copy, bytes, 0600, nullptr))
        failure.failErrno(awayError, QDir::toNativeSeparators(copy));
    return copy;
}

}  // namespace korvalo
