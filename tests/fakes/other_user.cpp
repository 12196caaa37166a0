#include "fakes/other_user.h"

#include <cerrno>
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvalo::test {

namespace {

// Becomes the user in the child; a child that cannot must not go on as root.
void become(uid_t uid)
{
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0 || getuid() != uid
        || geteuid() != uid)
        _exit(127);
}

}  // namespace

OtherUser::OtherUser(int index)
{
    if (geteuid() != 0) {
        m_whyNot = QStringLiteral("a second local user can only be made by root (the tests run as uid %1)")
                       .arg(geteuid());
        return;
    }
    for (uid_t uid = 54321; uid < 54421; ++uid) {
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
        become(m_uid);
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
        become(m_uid);
        work();
        _exit(0);
    }
    return child;
}

void OtherUser::stop(pid_t child)
{
    if (child <= 0)
        return;
    kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace korvalo::test
