#include "link/tower/emulator_publish.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace korvalo {

namespace {

// Its words for the operator, in Dutch; i18n/ holds their English.
struct Words {
    Q_DECLARE_TR_FUNCTIONS(TowerLink)
};

// Linux numbers the slave sides of pseudo-terminals with these majors (devices.txt).
constexpr unsigned kFirstPtySlaveMajor = 136;
constexpr unsigned kLastPtySlaveMajor = 143;
constexpr qsizetype kMaxPublishFileSize = 4096;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        return *this;
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

}  // namespace

QString userText(uid_t uid)
{
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return Words::tr("gebruiker %1").arg(QString::fromLocal8Bit(found->pw_name));
    return Words::tr("gebruiker %1").arg(uid);
}

namespace {

QString systemError(int error)
{
    if (error == ELOOP)
        return Words::tr("het is een symbolische link");
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why an open that refuses links failed: some systems say "not a folder" or "permission denied"
// for a link they will not follow.
QString openError(int error, const QByteArray& path, int folder = AT_FDCWD)
{
    struct stat info {};
    if (::fstatat(folder, path.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
        return Words::tr("het is een symbolische link");
    if (error == ENOTDIR)
        return Words::tr("het is geen map");
    return systemError(error);
}

QString defaultFolder()
{
    return QDir::tempPath() + QStringLiteral("/korvalo-brick-%1").arg(getuid());
}

bool isPrivateFolder(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
           && info.st_uid == getuid() && (info.st_mode & 077) == 0;
}

// The folder of a publish file, opened once: every later step works relative to this descriptor,
// so the folder cannot be swapped between a check and a use. Our own default folder must be ours
// alone and no link; a folder someone named may be reached through links but must be the user's or
// root's, and sticky where others may write it (then they cannot rename or remove our file).
int openFolder(const QString& folder, bool create, QString& why, int& error)
{
    const bool ours = folder == defaultFolder();
    const QByteArray name = QFile::encodeName(folder);
    if (ours && create && ::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        error = errno;
        why = systemError(error);
        return -1;
    }
    Descriptor fd(::open(name.constData(),
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC | (ours ? O_NOFOLLOW : 0)));
    if (fd.get() < 0) {
        error = errno;
        why = openError(error, name);
        return -1;
    }
    error = 0;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        why = systemError(errno);
        return -1;
    }
    if (ours) {
        if (info.st_uid != getuid())
            why = Words::tr("het is van %1").arg(userText(info.st_uid));
        else if (info.st_mode & 077)
            why = Words::tr("anderen mogen erin (rechten %1)").arg(info.st_mode & 07777, 4, 8, QChar('0'));
    } else {
        if (info.st_uid != getuid() && info.st_uid != 0)
            why = Words::tr("het is van %1").arg(userText(info.st_uid));
        else if ((info.st_mode & (S_IWGRP | S_IWOTH)) && !(info.st_mode & S_ISVTX))
            why = Words::tr("anderen mogen erin schrijven en het is niet sticky");
    }
    if (!why.isEmpty())
        return -1;
    return fd.release();
}

struct Place {
    QString folder;
    QByteArray name;
};

Place placeOf(const QString& publishFile)
{
    const QFileInfo info(publishFile);
    return Place{info.absolutePath(), QFile::encodeName(info.fileName())};
}

// The user's own running process: the emulator that wrote the file is still there.
bool isOwnLiveProcess(qint64 pid)
{
    struct stat info {};
    const QByteArray proc = "/proc/" + QByteArray::number(pid);
    if (::stat(proc.constData(), &info) == 0)
        return info.st_uid == getuid();
    if (errno == ENOENT && ::access("/proc/self", F_OK) == 0)
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0;  // no /proc: the best we can tell
}

}  // namespace

QString emulatorPublishPath()
{
    const QString overridden = qEnvironmentVariable("KORVALO_BRICK_PUBLISH");
    if (!overridden.isEmpty())
        return overridden;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return runtime + QStringLiteral("/korvalo-brick.port");
    return defaultFolder() + QStringLiteral("/brick.port");
}

CheckedPty::CheckedPty(QString path, int fd, const struct stat& info)
    : m_path(std::move(path))
    , m_fd(fd)
    , m_info(info)
{
}

CheckedPty::~CheckedPty()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

CheckedPty::CheckedPty(CheckedPty&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_fd(std::exchange(other.m_fd, -1))
    , m_info(other.m_info)
{
}

CheckedPty& CheckedPty::operator=(CheckedPty&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_path = std::move(other.m_path);
        m_fd = std::exchange(other.m_fd, -1);
        m_info = other.m_info;
    }
    return *this;
}

bool CheckedPty::sameDevice(int fd) const
{
    struct stat info {};
    return m_fd >= 0 && fd >= 0 && ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode)
           && info.st_rdev == m_info.st_rdev && info.st_dev == m_info.st_dev
           && info.st_ino == m_info.st_ino && info.st_uid == getuid();
}

std::optional<CheckedPty> readPublishedPort(const QString& publishFile, QString* refusal)
{
    auto refuse = [&](const QString& why) -> std::optional<CheckedPty> {
        if (refusal)
            *refusal = why;
        return std::nullopt;
    };
    if (refusal)
        refusal->clear();
    const Place place = placeOf(publishFile);
    QString why;
    int error = 0;
    const Descriptor folder(openFolder(place.folder, false, why, error));
    if (folder.get() < 0) {
        if (error == ENOENT)
            return std::nullopt;  // nothing published
        return refuse(Words::tr("de map %1 is niet veilig: %2").arg(place.folder, why));
    }
    const Descriptor file(::openat(folder.get(), place.name.constData(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        return refuse(openError(errno, place.name, folder.get()));
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return refuse(systemError(errno));
    if (!S_ISREG(info.st_mode))
        return refuse(Words::tr("het is geen gewoon bestand"));
    if (info.st_uid != getuid())
        return refuse(Words::tr("het is van %1").arg(userText(info.st_uid)));
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return refuse(Words::tr("anderen mogen erin schrijven"));

    QByteArray text(kMaxPublishFileSize, '\0');
    ssize_t size = 0;
    do {
        size = ::read(file.get(), text.data(), size_t(text.size()));
    } while (size < 0 && errno == EINTR);
    if (size < 0)
        return refuse(systemError(errno));
    text.truncate(size);
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 2)
        return refuse(Words::tr("het noemt geen pty en proces"));
    const QByteArray pty = lines[0].trimmed();
    bool ok = false;
    const qint64 pid = lines[1].trimmed().toLongLong(&ok);
    if (pty.isEmpty() || !ok || pid <= 0)
        return refuse(Words::tr("het noemt geen pty en proces"));
    // A file whose emulator has ended is only stale; its pty may since be someone's terminal.
    if (!isOwnLiveProcess(pid))
        return std::nullopt;

    Descriptor device(::open(pty.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (device.get() < 0)
        return refuse(Words::tr("%1 gaat niet open: %2").arg(QString::fromLocal8Bit(pty), systemError(errno)));
    struct stat ptyInfo {};
    if (::fstat(device.get(), &ptyInfo) != 0)
        return refuse(systemError(errno));
    const unsigned ptyMajor = major(ptyInfo.st_rdev);
    if (!S_ISCHR(ptyInfo.st_mode) || ptyMajor < kFirstPtySlaveMajor || ptyMajor > kLastPtySlaveMajor)
        return refuse(Words::tr("%1 is geen pseudo-terminal").arg(QString::fromLocal8Bit(pty)));
    if (ptyInfo.st_uid != getuid()) {
        return refuse(Words::tr("%1 is van %2")
                          .arg(QString::fromLocal8Bit(pty), userText(ptyInfo.st_uid)));
    }
    return CheckedPty(QString::fromLocal8Bit(pty), device.release(), ptyInfo);
}

std::optional<PublishedFile> writePublishedPort(const QString& publishFile, const QString& ptyPath,
                                                qint64 pid, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<PublishedFile> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const Place place = placeOf(publishFile);
    QString why;
    int folderError = 0;
    const Descriptor folder(openFolder(place.folder, true, why, folderError));
    if (folder.get() < 0)
        return fail(QStringLiteral("cannot use the folder %1: %2").arg(place.folder, why));

    // A new name of our own beside the target: O_EXCL and O_NOFOLLOW never touch what is there.
    QByteArray aside;
    Descriptor file;
    for (int attempt = 0; attempt < 16 && file.get() < 0; ++attempt) {
        aside = '.' + place.name + '.'
                + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
        file = Descriptor(::openat(folder.get(), aside.constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.get() < 0 && errno != EEXIST)
            return fail(QStringLiteral("cannot write in %1: %2").arg(place.folder, systemError(errno)));
    }
    if (file.get() < 0)
        return fail(QStringLiteral("cannot write in %1: no free name").arg(place.folder));
    auto discard = [&](int why) {
        ::unlinkat(folder.get(), aside.constData(), 0);
        // In a sticky folder another user's file at the name cannot be replaced: say whose it is.
        struct stat there {};
        if (::fstatat(folder.get(), place.name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0
            && there.st_uid != getuid())
            return fail(QStringLiteral("%1 is there already and belongs to %2")
                            .arg(publishFile, userText(there.st_uid)));
        return fail(QStringLiteral("cannot write %1: %2").arg(publishFile, systemError(why)));
    };
    const QByteArray content = ptyPath.toLocal8Bit() + '\n' + QByteArray::number(pid) + '\n';
    struct stat info {};
    if (::fchmod(file.get(), 0600) != 0 || ::write(file.get(), content.constData(), size_t(content.size()))
                                               != content.size()
        || ::fstat(file.get(), &info) != 0)
        return discard(errno);
    // rename replaces a link at the target, never what it points to.
    if (::renameat(folder.get(), aside.constData(), folder.get(), place.name.constData()) != 0)
        return discard(errno);
    return PublishedFile{info.st_dev, info.st_ino};
}

void removePublishedPort(const QString& publishFile, const PublishedFile& written)
{
    const Place place = placeOf(publishFile);
    QString why;
    int error = 0;
    const Descriptor folder(openFolder(place.folder, false, why, error));
    if (folder.get() < 0)
        return;
    const Descriptor file(::openat(folder.get(), place.name.constData(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (file.get() >= 0 && ::fstat(file.get(), &info) == 0 && info.st_dev == written.device
        && info.st_ino == written.inode)
        ::unlinkat(folder.get(), place.name.constData(), 0);
}

QString openErrorText(int error, const QString& path)
{
    return openError(error, QFile::encodeName(path));
}

bool isPublishFile(const QString& path)
{
    // What the path is, not where it is: a publish file may well live under /dev/shm, and a
    // device's name may be a link from elsewhere. A name that is not there (an unplugged device,
    // an ended emulator's file) goes by its place.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        return !S_ISCHR(info.st_mode);
    return !path.startsWith(QLatin1String("/dev/"));
}

}  // namespace korvalo
