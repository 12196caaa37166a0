#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <sys/types.h>

namespace korvalo::test {

// A second local user for the attack tests: a user id that no account on the machine uses, taken
// on by child processes forked from the test (which needs root to switch ids; without root,
// available() is false and whyNot() says so, for QSKIP).
// The work given to a child runs after fork in a process that may have had threads: it must make
// system calls only, on data prepared before (no Qt, no allocation).
class OtherUser {
public:
    // Exit statuses of a child that could not do what it was given, told on its standard error too.
    static constexpr int cannotBecome = 125;
    static constexpr int cannotRun = 126;

    // Each index is another user: 0 the first unused id, 1 the next, ...
    explicit OtherUser(int index = 0);

    bool available() const { return m_uid != 0; }
    const QString& whyNot() const { return m_whyNot; }
    uid_t uid() const { return m_uid; }
    // "user <uid>", as the game names a user without an account.
    QString name() const;

    // Runs work as the other user in a child process and waits for it: true when work returned true.
    bool run(const std::function<bool()>& work) const;
    // Starts work as the other user in a child process that lives on until stop (work may loop).
    pid_t start(const std::function<void()>& work) const;
    // A program started by exec: its process (-1 when it could not start, failure says why), and
    // the folder of the copy it runs from, which lives as long as this.
    struct Started {
        pid_t pid = -1;
        QString failure;
        std::unique_ptr<QTemporaryDir> copyFolder;
    };
    // Starts program as the other user, its standard output and error into output, and returns
    // once it runs. It runs from a copy in a folder every user may enter, since its own folder may
    // be closed to them (a checkout in /root).
    Started exec(const QString& program, const QStringList& args, int output) const;
    static void stop(pid_t child);

private:
    uid_t m_uid = 0;
    QString m_whyNot;
};

}  // namespace korvalo::test
