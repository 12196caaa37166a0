#pragma once

#include <QString>

#include <functional>
#include <sys/types.h>

namespace korvalo::test {

// A second local user for the attack tests: a user id that no account on the machine uses, taken
// on by child processes forked from the test (which needs root to switch ids; without root,
// available() is false and whyNot() says so, for QSKIP).
// The work given to a child runs after fork in a process that may have had threads: it must make
// system calls only, on data prepared before (no Qt, no allocation).
class OtherUser {
public:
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
    static void stop(pid_t child);

private:
    uid_t m_uid = 0;
    QString m_whyNot;
};

}  // namespace korvalo::test
