#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

class QLockFile;

namespace korvalo {

// Who holds a score file's lock, as far as its lock file tells.
struct LockHolder {
    qint64 pid = 0;     // 0 when not known
    QString program;    // empty when not known
    QString host;       // empty for this computer
    QDateTime since;    // invalid when not known
};

// One program at a time per score file. The lock is a file beside the score file
// ("Topscore.txt.lock", QLockFile) that names its holder, so a second program can say who has the
// list and since when; a lock left by a program that crashed on this computer is taken over.
// Where the folder takes no lock file, a lock on the score file itself (flock) stands in; it goes
// with its holder and says nothing about it. A holder of a lock file checks that no such lock is
// there. Both work on network folders whose file system
// supports them (NFS with its lock service, SMB). A path that is no plain file (a named pipe, a
// device, a folder) is Unlockable at once: no lock file is made beside it and it is never opened
// in a way that could wait. Released when the object is destroyed.
class ScoreLock {
public:
    enum class State {
        Unlocked,      // not tried yet
        Locked,        // this program holds the list
        HeldElsewhere, // another program holds it
        Unlockable,    // no lock can be taken here (why())
    };

    // scoreFile: the score file's path; it need not exist yet.
    explicit ScoreLock(const QString& scoreFile);
    ~ScoreLock();
    ScoreLock(const ScoreLock&) = delete;
    ScoreLock& operator=(const ScoreLock&) = delete;

    State acquire();
    State state() const { return m_state; }

    QString scoreFile() const { return m_scoreFile; }  // links followed
    QString lockFile() const { return m_lockPath; }
    // HeldElsewhere: who, as far as known.
    LockHolder holder() const { return m_holder; }
    // Unlockable: why, with the system's own words ("Permission denied").
    QString why() const { return m_why; }

    // HeldElsewhere: a whole sentence for a box or a terminal, naming the holder and what to do.
    QString heldText() const;
    // Unlockable: a whole sentence saying why and what it means.
    QString unlockableText() const;

private:
    // Locks the score file itself; hold: keep the lock, else only look whether another has it.
    // False, with why, when it cannot be locked; false with HeldElsewhere when another has it.
    bool lockScoreFileItself(bool hold, QString& why);

    QString m_scoreFile;
    QString m_lockPath;
    std::unique_ptr<QLockFile> m_lockFile;
    int m_fileLock = -1;  // descriptor holding the flock on the score file
    State m_state = State::Unlocked;
    LockHolder m_holder;
    QString m_why;
    bool m_cannotCreate = false;  // Unlockable, and there is no score file for a save to write into
};

// "korvalo (process 4242) since 2026-12-15 14:03:05"; the host where it is not this computer.
QString holderText(const LockHolder& holder);

}  // namespace korvalo
