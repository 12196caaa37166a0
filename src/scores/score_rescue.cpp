/*
 * Keeps finished entries in a side file, one per score list, until the list itself holds them.
 * rescueEntries appends and flushes, rescuedEntries reads them back, and forgetRescued takes them
 * out; call that last one only once the list has the entries, as it drops them here. All three
 * find the file through rescueFileFor, whose empty result means there is no data folder: appending
 * then throws, while reading and forgetting do nothing. The file is the only state.
 */
#include "scores/score_rescue.h"

#include "common/error_record.h"
#include "common/errors.h"
#include "scores/code_page.h"
#include "scores/score_file.h"
#include "scores/score_location.h"
#include "scores/score_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvalo {

namespace {

// Its words for the player and the operator, in Dutch; i18n/ holds their English.
struct Words {
    Q_DECLARE_TR_FUNCTIONS(ScoreRescue)
};

const QString kRescueFolder = QStringLiteral("rescue");
const QString kRescueSuffix = QStringLiteral("-rescue.txt");

[[noreturn]] void fail(const QString& file, const QString& why)
{
    throw Failure(errors::kScoreFileUnsaved, Words::tr("Het reddingsbestand %1 kon niet worden geschreven: %2")
                                                 .arg(QDir::toNativeSeparators(file), why));
}

}  // namespace

QString rescueFileFor(const QString& listPath)
{
    const QString folder = gameDataFolder(kRescueFolder);
    return folder.isEmpty() ? QString() : QDir(folder).filePath(listKey(listPath) + kRescueSuffix);
}

// Goes by the path alone, so the file need not exist. Both the name's ending and the folder must
// match, and both folders are made absolute first, so a relative path works too.
bool isRescueFile(const QString& path)
{
    const QString folder = gameDataFolder(kRescueFolder);
    const QFileInfo info(path);
    return !folder.isEmpty() && info.fileName().endsWith(kRescueSuffix)
           && info.absolutePath() == QFileInfo(folder).absoluteFilePath();
}

QString rescueEntries(const QString& listPath, const QStringList& entries)
{
    const QString file = rescueFileFor(listPath);
    if (file.isEmpty())
        fail(Words::tr("(geen)"), Words::tr("er is geen gegevensmap (HOME is niet gezet)"));
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        fail(file, Words::tr("de map ervan kan niet worden gemaakt"));
    ::chmod(QFile::encodeName(folder).constData(), 0700);

    const QByteArray native = QFile::encodeName(file);
    // Opened for reading as well because the last byte is read below. O_APPEND puts each write at
    // the end, O_NOFOLLOW refuses a link in the file's place, and 0600 counts only when the file
    // is created.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(file, errnoText(errno));
    QByteArray bytes;
    // A line cut off by a kill during an earlier append is ended first, so that no entry joins it.
    struct stat st {};
    // Starts as a line feed, so an empty file, or one whose last byte cannot be read, gets no
    // extra line end.
    char last = '\n';
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
        bytes += "\r\n";
    bytes += scoreFileBytes(entries);
    qsizetype done = 0;
    int error = 0;
    // One write may take only part: if 60 of 100 bytes go, done is 60 and the next round offers
    // the other 40. An interrupted call is simply repeated.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            break;
        }
        done += n;
    }
    if (!error && ::fsync(fd) != 0)
        error = errno;
    // Closes after a failure too, so the descriptor does not leak, and keeps the first error,
    // which names the real cause.
    if (::close(fd) != 0 && !error)
        error = errno;
    if (error)
        fail(file, errnoText(error));
    return file;
}

QStringList rescuedEntries(const QString& listPath)
{
    const QString file = rescueFileFor(listPath);
    if (file.isEmpty())
        return {};
    try {
        QStringList entries = readScoreFile(file);
        entries.removeAll(QString());
        return entries;
    } catch (const Failure&) {
        // A file that cannot be read gives the same answer as no entries, so callers need not
        // handle a Failure.
        return {};
    }
}

void forgetRescued(const QString& listPath, const QStringList& entries)
{
    const QString file = rescueFileFor(listPath);
    if (file.isEmpty() || entries.isEmpty() || !QFileInfo::exists(file))
        return;
    // Here a Failure does reach the caller, before anything is removed or rewritten.
    QStringList left = readScoreFile(file);
    // Takes out one copy for each entry given: with A, A, B in the file and A given once, A and B
    // stay. An entry that is not there is passed over.
    for (const QString& entry : entries)
        left.removeOne(entry);
    // Blank lines are no entries; left in, they would keep an otherwise empty file from being
    // removed.
    left.removeAll(QString());
    if (left.isEmpty()) {
        if (!QFile::remove(file))
            fail(file, Words::tr("het kan niet worden verwijderd"));
        return;
    }
    writeKeepingFile(file, scoreFileBytes(left), Words::tr("Het reddingsbestand"));
}

}  // namespace korvalo
