#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QIODevice;

namespace korvalo {

class ScoreLock;

// korvalo-scores: the operator's commands on score files, over the game's own score library.
class ScoreTool {
public:
    enum ExitCode {
        kDone = 0,
        kFailed = 1,  // a file could not be read or written, or there is no list
        kUsage = 2,   // a command line that makes no sense
        kInUse = 3,   // a game (or another korvalo-scores) holds the list
    };

    ScoreTool(QIODevice& out, QIODevice& err);

    // arguments: the whole command line, the program's name first.
    int run(const QStringList& arguments);

    static QString helpText();

private:
    int list(const QString& path);
    int exportList(const QString& path, bool json, const QString& file);
    int anonymise(const QString& path, bool backup);
    int newEvent(const QString& path);
    int merge(const QStringList& files, const QString& output);

    // Takes the lock of a score file, cleaning up after a cut-off save once held. Nothing, with
    // the exit code set, when the list cannot be had.
    std::unique_ptr<ScoreLock> lock(const QString& path, bool writing, int& exitCode);
    // The list's bytes with its lock held (in held); nothing, with the reason told and the exit
    // code set, when the list cannot be had or read.
    std::optional<QByteArray> lockedList(const QString& path, bool writing,
                                         std::unique_ptr<ScoreLock>& held, int& exitCode);

    void say(const QString& text);    // standard output, a line
    void warn(const QString& text);   // standard error, a line

    QIODevice& m_out;
    QIODevice& m_err;
};

}  // namespace korvalo
