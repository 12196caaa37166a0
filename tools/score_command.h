#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QIODevice;

namespace korvalo {

class ScoreLock;
struct CommandLine;
struct SaveOutcome;

// What every command of korvalo-scores shares: the exit status, the two streams it talks on, and
// the opening of a list under its lock.
class ScoreCommand {
public:
    enum ExitCode {
        kDone = 0,
        kFailed = 1,       // a file could not be read or written, there is no list, or no such entry
        kUsage = 2,        // a command line that makes no sense
        kInUse = 3,        // a game (or another korvalo-scores) holds the list
        kNotAnonymous = 4, // anonymise left lines it cannot anonymise
    };

protected:
    ScoreCommand(QIODevice& out, QIODevice& err);

    void say(const QString& text);    // standard output, a line
    void warn(const QString& text);   // standard error, a line
    // A command line that makes no sense: told with a pointer to --help; kUsage.
    int usage(const QString& problem);
    // kUsage, told, when the command was given arguments; nothing when it was given none.
    std::optional<int> noArguments(const CommandLine& line);

    // Opens a score file: checked, locked, a cut-off save finished once the lock is held. Nothing,
    // with the reason told and the exit code set, when the list cannot be had; reading goes on
    // without a lock where none can be taken.
    std::unique_ptr<ScoreLock> lock(const QString& path, bool writing, int& exitCode);
    // The list's bytes with its lock held (in held); nothing, with the reason told and the exit
    // code set, when the list cannot be had or read.
    std::optional<QByteArray> lockedList(const QString& path, bool writing,
                                         std::unique_ptr<ScoreLock>& held, int& exitCode);

    QIODevice& m_out;
    QIODevice& m_err;
};

// A path as the operator's system writes it.
QString native(const QString& path);
// A folder stands for the score file in it, found as the game finds it.
QString scoreFileAt(const QString& path);
// "1 entry", "3 entries".
QString entriesText(qsizetype n);
// A save that could not be atomic, in a sentence; empty for an atomic one.
QString inPlaceNote(const SaveOutcome& outcome);
// The bytes of the list at path; a message when there is none or it cannot be read.
std::optional<QByteArray> readList(const QString& path, QString& problem);
// An entry in quotes, its control characters shown.
QString quoted(const QString& entry);

}  // namespace korvalo
