#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace korvalo {

// The largest score file the game and its tools take: 32 MiB. The biggest list measured (100,000
// entries, 6.2 MB) starts the game in under 0.2 s; 32 MiB is about 500,000 entries, far beyond
// any event (a stand that runs all day makes one or two thousand), still loads in about a second,
// and takes a list with a 10 MB line. A larger file is no list the game made.
constexpr qint64 kMaxScoreFileBytes = qint64(32) * 1024 * 1024;

// What is at the place of a score file, found through a descriptor opened without blocking (a
// named pipe or a device answers at once) and looked at with fstat before anything is read or
// locked.
struct ScoreFileCheck {
    enum class Kind {
        Missing,      // nothing there (a first start)
        List,         // a plain file the game can read
        NotAFile,     // a folder, a named pipe, a device, a socket, a link to nothing
        TooLarge,     // a plain file over kMaxScoreFileBytes
        Unreachable,  // the path cannot be followed: too long, a folder that may not be searched
    };
    Kind kind = Kind::Missing;
    QString path;
    qint64 size = 0;  // List, TooLarge
    QString what;     // NotAFile: "a named pipe (FIFO)"; Unreachable: the system's words
    int error = 0;    // Unreachable: errno

    bool usable() const { return kind == Kind::Missing || kind == Kind::List; }
    // Not usable: a whole sentence naming the file, what is wrong and what to do.
    QString problemText() const;
    // Throws Failure when not usable, as requireUsableScoreFile does.
    void require() const;
};

ScoreFileCheck checkScoreFile(const QString& path);

// Throws Failure when the check finds no usable list there: kScoreFileNotAList,
// kScoreFileTooLarge, or kScoreFileUnreadable for a path that cannot be followed.
void requireUsableScoreFile(const QString& path);

// The bytes of the score file at path, read through the checked descriptor. Nothing when nothing
// is there; throws Failure as requireUsableScoreFile does, and kScoreFileUnreadable when reading
// fails.
std::optional<QByteArray> readCheckedScoreFile(const QString& path);

// Empty when the list at path can be written, either into the file itself or, where there is no
// file yet, as a new file in its folder; otherwise why not, in the system's words ("Permission
// denied", "Read-only file system"). Looks only: nothing is created or changed.
QString scoreFileWriteProblem(const QString& path);

}  // namespace korvalo
