/*
 * Decides whether a path holds a plain file that can serve as the score list, and reads it through
 * the same descriptor that was checked. openChecked does the looking: it fills in a ScoreFileCheck
 * and hands back an open descriptor or -1. checkScoreFile closes that descriptor and keeps the
 * verdict, while readCheckedScoreFile goes on to read from it. An unusable verdict turns into a
 * Failure in fail, with number and sentence both drawn from the check. scoreFileWriteProblem
 * stands apart: it tests writing and returns its reason as text instead of throwing.
 */
#include "scores/score_file_check.h"

#include "common/error_record.h"
#include "common/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <climits>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvalo {

namespace {

// Its words for the player and the operator, in Dutch; i18n/ holds their English.
struct Words {
    // The translation context is ScoreFile, the same as in score_file.cpp, so both look up their
    // words under one name. Renaming it here alone would leave these sentences without their
    // translations.
    Q_DECLARE_TR_FUNCTIONS(ScoreFile)
};

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return Words::tr("een map");
    if (S_ISFIFO(mode))
        return Words::tr("een named pipe (FIFO)");
    if (S_ISCHR(mode))
        return Words::tr("een tekenapparaat");
    if (S_ISBLK(mode))
        return Words::tr("een blokapparaat");
    if (S_ISSOCK(mode))
        return Words::tr("een socket");
    return Words::tr("geen gewoon bestand");
}

// The C locale keeps the figure the same on every machine, and the traditional format counts in
// 1024s: 33554432 bytes become "32.0 MB".
QString sizeText(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// Opens a plain file for reading without blocking and checks the descriptor; -1 with the check
// filled in when there is nothing usable to read.
int openChecked(ScoreFileCheck& check)
{
    const QByteArray native = QFile::encodeName(check.path);
    struct stat st {};
    // A path that is not a plain file is never opened: opening a device can start it.
    if (::stat(native.constData(), &st) != 0) {
        // Copied at once, because the lstat below may overwrite errno.
        const int error = errno;
        struct stat link {};
        // stat follows links and lstat does not, so ENOENT from the first and success from the
        // second mean a link whose target is gone. It must not count as Missing, which is usable
        // and reads as a first start.
        if (error == ENOENT && ::lstat(native.constData(), &link) == 0) {
            check.kind = ScoreFileCheck::Kind::NotAFile;
            check.what = Words::tr("een link naar niets");
        } else if (error == ENOENT) {
            check.kind = ScoreFileCheck::Kind::Missing;
        } else {
            check.kind = ScoreFileCheck::Kind::Unreachable;
            check.error = error;
            check.what = errnoText(error);
        }
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        check.kind = ScoreFileCheck::Kind::NotAFile;
        check.what = kindOf(st.st_mode);
        return -1;
    }
    // O_NONBLOCK matters if the name became a named pipe after the stat: a blocking open would
    // wait for a writer. O_NOCTTY keeps a terminal from becoming the controlling one, and
    // O_CLOEXEC keeps the descriptor out of programs started later.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        check.kind = ScoreFileCheck::Kind::Unreachable;
        check.error = errno;
        check.what = errnoText(check.error);
        return -1;
    }
    // What was opened decides: the name may have been given to something else meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        check.kind = ScoreFileCheck::Kind::NotAFile;
        check.what = kindOf(st.st_mode);
        ::close(fd);
        return -1;
    }
    // Set before the limit is tested, since the TooLarge sentence prints it and the reader sizes
    // its first buffer by it. A file of exactly 33554432 bytes still passes.
    check.size = st.st_size;
    if (st.st_size > kMaxScoreFileBytes) {
        check.kind = ScoreFileCheck::Kind::TooLarge;
        ::close(fd);
        return -1;
    }
    // From here the caller owns the descriptor and has to close it; the failing paths above leave
    // nothing open.
    check.kind = ScoreFileCheck::Kind::List;
    return fd;
}

int32_t errorNumber(const ScoreFileCheck& check)
{
    switch (check.kind) {
    case ScoreFileCheck::Kind::NotAFile:
        return errors::kScoreFileNotAList;
    case ScoreFileCheck::Kind::TooLarge:
        return errors::kScoreFileTooLarge;
    // In practice this is Unreachable: callers reach fail only with a check that is neither
    // Missing nor List.
    default:
        return errors::kScoreFileUnreadable;
    }
}

[[noreturn]] void fail(const ScoreFileCheck& check)
{
    throw Failure(errorNumber(check), check.problemText());
}

}  // namespace

QString ScoreFileCheck::problemText() const
{
    switch (kind) {
    case Kind::Missing:
    case Kind::List:
        return {};
    case Kind::NotAFile:
        return Words::tr("Het topscorebestand %1 is %2, geen gewoon bestand. Het spel houdt zijn lijst "
                         "alleen in een gewoon bestand bij: zet dit opzij, of noem een ander bestand met "
                         "--scores.")
            .arg(native(path), what);
    case Kind::TooLarge:
        return Words::tr("Het topscorebestand %1 is %2, meer dan de %3 die een lijst mag hebben (zo'n "
                         "500.000 regels), dus het is geen lijst van het spel. Zet het opzij (bewaar het) "
                         "en start opnieuw, of noem een ander bestand met --scores.")
            .arg(native(path), sizeText(size), sizeText(kMaxScoreFileBytes));
    case Kind::Unreachable:
        // The system's own words don't say which limit was hit, so both lengths are worked out.
        // They are counted in encoded bytes, as the system counts them, so an accented letter may
        // weigh more than one.
        if (error == ENAMETOOLONG) {
            qsizetype longest = 0;
            for (const QString& name : path.split(u'/'))
                longest = std::max(longest, QFile::encodeName(name).size());
            return Words::tr("Het topscorebestand %1 is niet te bereiken: het pad is te lang voor het "
                             "systeem (%2: het pad heeft %3 bytes en de langste naam %4; het systeem "
                             "neemt %5 en %6). Noem een korter pad met --scores.")
                .arg(native(path), what)
                .arg(QFile::encodeName(path).size())
                .arg(longest)
                .arg(PATH_MAX - 1)
                .arg(NAME_MAX);
        }
        return Words::tr("Het topscorebestand %1 is niet te bereiken: %2. Een map op het pad mag door "
                         "dit account niet worden doorzocht, of is geen map.")
            .arg(native(path), what);
    }
    return {};
}

// The verdict holds for the moment of the look only, as the descriptor is closed again. Code that
// wants the contents should call readCheckedScoreFile, which checks and reads one and the same
// open file.
ScoreFileCheck checkScoreFile(const QString& path)
{
    ScoreFileCheck check;
    check.path = path;
    const int fd = openChecked(check);
    if (fd >= 0)
        ::close(fd);
    return check;
}

void ScoreFileCheck::require() const
{
    if (!usable())
        fail(*this);
}

void requireUsableScoreFile(const QString& path)
{
    checkScoreFile(path).require();
}

std::optional<QByteArray> readCheckedScoreFile(const QString& path)
{
    ScoreFileCheck check;
    check.path = path;
    const int fd = openChecked(check);
    if (fd < 0) {
        if (check.kind == ScoreFileCheck::Kind::Missing)
            return std::nullopt;
        fail(check);
    }
    // The size from fstat is only a first guess. The bytes can stay uninitialized because the
    // truncate at the end cuts off whatever read did not fill.
    QByteArray bytes(check.size, Qt::Uninitialized);
    qsizetype done = 0;
    int error = 0;
    for (;;) {
        if (done == bytes.size()) {
            // The file may have grown since fstat: read on, up to the limit.
            if (bytes.size() > kMaxScoreFileBytes)
                break;
            // A 100-byte file fills its buffer in one read, grows it to 65636, and the next read
            // returns 0 and ends the loop. An empty file takes the same road from size 0 and
            // yields empty bytes, not nullopt. The cap is one byte past the limit, so that a file
            // grown too large can be told from one exactly at the limit.
            bytes.resize(std::min<qsizetype>(bytes.size() + 65536, kMaxScoreFileBytes + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        // A signal interrupted the read before any byte arrived; nothing is lost by asking again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Kept aside because close may change errno before the message is made.
            error = errno;
            break;
        }
        if (n == 0)
            break;
        done += n;
    }
    ::close(fd);
    if (error) {
        throw Failure(errors::kScoreFileUnreadable,
                      Words::tr("Het topscorebestand %1 kan niet worden gelezen: %2")
                          .arg(native(path), errnoText(error)));
    }
    // Reached only when the file grew after fstat. The size reported is what was read, limit plus
    // one, not the file's full length.
    if (done > kMaxScoreFileBytes) {
        check.kind = ScoreFileCheck::Kind::TooLarge;
        check.size = done;
        fail(check);
    }
    bytes.truncate(done);
    return bytes;
}

// stat comes first so that a device or pipe is named without being opened. Only ENOENT leads on to
// the folder test; another error from stat is itself the answer.
QString scoreFileWriteProblem(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return kindOf(st.st_mode);
        // Opening for writing changes nothing (no O_TRUNC) and asks the file system itself: modes,
        // ACLs, a read-only mount and an immutable file all answer here.
        const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return errnoText(errno);
        ::close(fd);
        return {};
    }
    if (errno != ENOENT)
        return errnoText(errno);
    // No file yet: the first save creates one in the folder.
    const QString folder = QFileInfo(path).absolutePath();
    // A new entry needs both write and search permission on the folder. AT_EACCESS asks for the
    // effective user, the one a real open would be judged by, where the plain call would use the
    // real user.
    if (::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) != 0) {
        const int error = errno;
        if (error == ENOENT)
            return Words::tr("de map %1 bestaat niet").arg(QDir::toNativeSeparators(folder));
        return Words::tr("in %1 kan geen nieuw bestand worden gemaakt (%2)")
            .arg(QDir::toNativeSeparators(folder), errnoText(error));
    }
    return {};
}

}  // namespace korvalo
