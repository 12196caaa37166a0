#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <sys/types.h>

struct stat;

namespace korvalo {

// The score library's own steps on descriptors, shared by the writer and the recovery of its
// saves: each write reaches the disk before it returns. Not for use outside src/scores/.

inline QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

// Closes the descriptor when it goes out of scope, unless closed (and checked) before.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // 0 or the errno of a failed close; NFS reports some write errors only here.
    int close();

private:
    int m_fd;
};

// 0 or errno.
int writeAll(int fd, QByteArrayView bytes, off_t offset);
int readAll(int fd, QByteArray& bytes);

// Writes, cuts to length and flushes to disk; 0 or errno.
int replaceContents(int fd, const QByteArray& bytes);

// Makes a rename or an unlink in the folder durable.
void syncFolder(const QString& folder);

// Creates a new file (never over an existing one) holding bytes, flushed to disk; mode as given,
// owner and group copied from `like` where this account may. 0 or errno.
int createFile(const QString& path, const QByteArray& bytes, mode_t mode, const struct stat* like);

}  // namespace korvalo
