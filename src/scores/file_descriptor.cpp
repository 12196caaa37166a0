/*
 * Wraps the POSIX file calls under the score saves, with failures handed back as errno values.
 * FileDescriptor owns one descriptor; the free functions borrow a raw one and leave it open. Reads
 * and writes name their offset, so the descriptor's own position plays no part. replaceContents
 * and createFile build on writeAll and flush before they report success.
 */
#include "scores/file_descriptor.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvalo {

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int FileDescriptor::close()
{
    const int result = ::close(m_fd);
    // Given up even when the close failed: Linux frees the number anyway, and a second close from
    // the destructor could hit a file opened since.
    m_fd = -1;
    return result == 0 ? 0 : errno;
}

int writeAll(int fd, QByteArrayView bytes, off_t offset)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // One call may take only part: if 4096 of 10000 bytes went out, the next call starts 4096
        // further on in both buffer and file.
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
            // bytes keeps what was read up to the error, so it is usable only after a 0.
            return errno;
        }
        if (n == 0)
            return 0;
        bytes.append(buffer, n);
        offset += n;
    }
}

int replaceContents(int fd, const QByteArray& bytes)
{
    if (const int error = writeAll(fd, bytes, 0))
        return error;
    // Cutting comes after writing: 80 new bytes over 100 old ones leave 20 stale bytes until here.
    if (::ftruncate(fd, bytes.size()) != 0)
        return errno;
    if (::fsync(fd) != 0)
        return errno;
    return 0;
}

void syncFolder(const QString& folder)
{
    // File systems that cannot flush a folder say EINVAL; the rename itself stands.
    const FileDescriptor dir(::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        ::fsync(dir.get());
}

int createFile(const QString& path, const QByteArray& bytes, mode_t mode, const struct stat* like)
{
    FileDescriptor fd(::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid())
        return errno;
    int error = 0;
    if (like && ::fchown(fd.get(), like->st_uid, like->st_gid) != 0) {
        // Keeping the group alone is still worth it; a copy that stays ours is no failure.
        [[maybe_unused]] const int ignored = ::fchown(fd.get(), static_cast<uid_t>(-1), like->st_gid);
    }
    // Set after the change of owner, because fchown can clear set-id bits.
    if (::fchmod(fd.get(), mode) != 0)
        error = errno;
    if (!error)
        error = writeAll(fd.get(), bytes, 0);
    if (!error && ::fsync(fd.get()) != 0)
        error = errno;
    if (const int closeError = fd.close(); !error)
        error = closeError;
    // A leftover would make the next O_EXCL attempt on this path fail with EEXIST.
    if (error)
        ::unlink(nativePath(path).constData());
    return error;
}

}  // namespace korvalo
