#include "scores/score_writer.h"

#include "common/error_record.h"
#include "common/errors.h"
#include "scores/file_descriptor.h"
#include "scores/save_journal.h"
#include "scores/score_location.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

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
    FileDescriptor fd(::mkostemp(tempName.data(), O_CLOEXEC));  // 0600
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
    FileDescriptor fd(::open(nativePath(target).constData(), O_RDWR | O_CLOEXEC));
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

QByteArray saveJournal(const QString& list, const QString& backupName, QByteArrayView old,
                       QByteArrayView fresh)
{
    return journalBytes(SaveJournal{list, backupName, old.size(), sha256Hex(old), fresh.size(), sha256Hex(fresh)});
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
    const QString away = gameDataFolder(QStringLiteral("copies"));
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
