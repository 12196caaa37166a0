#pragma once

#include <QString>

#include <optional>
#include <sys/stat.h>

namespace korvalo {

// Where a running brick emulator tells the game which pseudo-terminal it serves: the variable
// KORVALO_BRICK_PUBLISH when set (tests use their own), else a file in a folder only the user may
// enter: $XDG_RUNTIME_DIR, or korvalo-brick-<uid> in the temporary folder, made with mode 0700.
QString emulatorPublishPath();

// A pty named by a publish file, opened and checked on its descriptor: a pseudo-terminal that
// belongs to the user. The descriptor stays open, pinning the device, until the serial port that
// opens it by path has been compared with it (sameDevice).
class CheckedPty {
public:
    CheckedPty() = default;
    CheckedPty(QString path, int fd, const struct stat& info);
    ~CheckedPty();
    CheckedPty(CheckedPty&& other) noexcept;
    CheckedPty& operator=(CheckedPty&& other) noexcept;
    CheckedPty(const CheckedPty&) = delete;
    CheckedPty& operator=(const CheckedPty&) = delete;

    const QString& path() const { return m_path; }
    // True when fd is open on this very device and it still belongs to the user.
    bool sameDevice(int fd) const;

private:
    QString m_path;
    int m_fd = -1;
    struct stat m_info {};
};

// The file holds the pty path and the emulator's process id, one a line. It counts only when it is
// a plain file (never a link) of the user's that nobody else may write, in a folder nobody else can
// swap it in, naming a live process of the user's and a pty of the user's. A file left behind by an
// emulator that has ended is passed over quietly; any other refusal, which may be someone else's
// doing, is described in refusal.
std::optional<CheckedPty> readPublishedPort(const QString& publishFile, QString* refusal = nullptr);

// Identifies the file a publish wrote, so that only that file is ever removed again.
struct PublishedFile {
    dev_t device = 0;
    ino_t inode = 0;
};

// Written aside in the same folder (a new file, never through a link) and renamed into place, so
// the game never reads half a file. The default folder is made when missing; any folder must be the
// user's (or root's) and, when others may write it, sticky. On failure error says why.
std::optional<PublishedFile> writePublishedPort(const QString& publishFile, const QString& ptyPath,
                                                qint64 pid, QString* error = nullptr);

// Removes the publish file if it is still the one written: another emulator may have published since.
void removePublishedPort(const QString& publishFile, const PublishedFile& written);

// "user NAME", or "user UID" for a number without a name.
QString userText(uid_t uid);

// Why an open that refuses links failed, in words: "it is a symbolic link" however the system
// put it, else the system's text.
QString openErrorText(int error, const QString& path);

// True for a candidate port that names a publish file rather than a device: anything but a
// character device (or, for a name that is not there, anything outside /dev).
bool isPublishFile(const QString& path);

}  // namespace korvalo
