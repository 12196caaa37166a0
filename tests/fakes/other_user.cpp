/*
 * Runs work or a program under a second user id. The constructor picks an unused id when the tests
 * run as root, and otherwise leaves the reason in m_whyNot. run(), start() and exec() fork, and
 * the child takes on that id before the work or program begins. run() waits for the result; a pid
 * from start() or exec() goes to stop(), which also reaps the child.
 */
#include "fakes/other_user.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace korvalo::test {

namespace {

bool become(uid_t uid)
{
    // The order matters: setgroups and setgid need the rights that setuid gives away. The uid
    // serves as group id too, which is why the constructor wants both unused.
    return setgroups(0, nullptr) == 0 && setgid(uid) == 0 && setuid(uid) == 0 && getuid() == uid
           && geteuid() == uid;
}

// A child that cannot become the user must not go on as root.
void becomeOrEnd(uid_t uid)
{
    if (become(uid))
        return;
    static const char said[] = "other user: cannot take on the user id\n";
    (void)!::write(2, said, sizeof said - 1);
    _exit(OtherUser::cannotBecome);
}

void reap(pid_t child)
{
    int status = 0;
    // A signal can interrupt waitpid with EINTR; giving up then would leave a zombie.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

// What an exec child tells its parent through a pipe that closes on a successful exec.
struct ExecFailure {
    int status = 0;
    int error = 0;
};

}  // namespace

OtherUser::OtherUser(int index)
{
    if (geteuid() != 0) {
        m_whyNot = QStringLiteral("a second local user can only be made by root (the tests run as uid %1)")
                       .arg(geteuid());
        return;
    }
    for (uid_t uid = 54321; uid < 54421; ++uid) {
        // index counts down on free ids only, since && stops at a taken one. With 54321 taken and
        // index 1, 54322 brings index to 0 and 54323 is chosen.
        if (!getpwuid(uid) && !getgrgid(uid) && index-- == 0) {
            m_uid = uid;
            return;
        }
    }
    m_whyNot = QStringLiteral("no unused user id between 54321 and 54420");
}

QString OtherUser::name() const
{
    return QStringLiteral("user %1").arg(m_uid);
}

bool OtherUser::run(const std::function<bool()>& work) const
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        becomeOrEnd(m_uid);
        // _exit skips the exit handlers and stdio buffers inherited from the test process, which
        // would otherwise run or be flushed twice.
        _exit(work() ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

pid_t OtherUser::start(const std::function<void()>& work) const
{
    const pid_t child = fork();
    if (child == 0) {
        becomeOrEnd(m_uid);
        work();
        _exit(0);
    }
    return child;
}

OtherUser::Started OtherUser::exec(const QString& program, const QStringList& args, int output) const
{
    Started started;
    // QTemporaryDir opens its folder to the owner alone, so folder and copy get 0755 for the other
    // user to reach them. Started owns the folder, which keeps the copy on disk while the program
    // may need it.
    started.copyFolder = std::make_unique<QTemporaryDir>();
    const QTemporaryDir& folder = *started.copyFolder;
    const QString copy = folder.filePath(QFileInfo(program).fileName());
    if (!folder.isValid() || ::chmod(QFile::encodeName(folder.path()).constData(), 0755) != 0
        || !QFile::copy(program, copy) || ::chmod(QFile::encodeName(copy).constData(), 0755) != 0) {
        started.failure = QStringLiteral("cannot copy %1 into %2 for %3").arg(program, folder.path(), name());
        return started;
    }
    QByteArrayList arguments{QFile::encodeName(copy)};
    for (const QString& arg : args)
        arguments << arg.toLocal8Bit();
    // These pointers lead into arguments, which must stay unchanged until the exec; execv finds
    // the end by the closing null.
    std::vector<char*> argv;
    for (QByteArray& arg : arguments)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // Closes by itself when the exec succeeds; before, the child writes why it failed.
    int told[2];
    if (pipe2(told, O_CLOEXEC) != 0) {
        started.failure = QStringLiteral("cannot make a pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return started;
    }
    const pid_t child = fork();
    if (child == 0) {
        ::close(told[0]);
        ExecFailure said{cannotBecome, 0};
        if (become(m_uid) && ::dup2(output, 1) == 1 && ::dup2(output, 2) == 2) {
            if (output > 2)
                ::close(output);
            ::execv(argv[0], argv.data());
            said.status = cannotRun;
        }
        said.error = errno;
        (void)!::write(told[1], &said, sizeof said);
        _exit(said.status);
    }
    // Kept at once, because close() may change errno.
    const int forkError = errno;
    ::close(told[1]);
    ExecFailure said;
    ssize_t n = 0;
    // The parent's write end must be closed by now, or the end of the pipe would never come.
    // Reading 0 bytes means a successful exec closed the child's end; a record means the child
    // failed.
    while (child > 0 && (n = ::read(told[0], &said, sizeof said)) < 0 && errno == EINTR) {
    }
    ::close(told[0]);
    if (child < 0) {
        started.failure = QStringLiteral("cannot fork: %1").arg(QString::fromLocal8Bit(std::strerror(forkError)));
    } else if (n == 0) {
        started.pid = child;
    } else {
        // The caller gets no pid for this child, so it is reaped here.
        reap(child);
        const QString reason = QString::fromLocal8Bit(std::strerror(said.error));
        started.failure =
            said.status == cannotRun
                ? QStringLiteral("cannot run %1 (copied to %2) as %3: %4").arg(program, copy, name(), reason)
                : QStringLiteral("cannot take on the id of %1: %2").arg(name(), reason);
    }
    return started;
}

void OtherUser::stop(pid_t child)
{
    // A failed fork gives -1, and kill(-1) would signal every process root may reach; kill(0)
    // would hit the tests' own process group.
    if (child <= 0)
        return;
    kill(child, SIGKILL);
    reap(child);
}

}  // namespace korvalo::test
