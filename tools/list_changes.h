#pragma once

#include "score_command.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvalo {

struct CommandLine;
struct FileLine;

// korvalo-scores remove, edit and anonymise on a list file: the changes to entries, each made
// under the list's lock, bytes kept where nothing changes.
class ListChanges : public ScoreCommand {
public:
    ListChanges(QIODevice& out, QIODevice& err);

    // remove or edit.
    int removeOrEdit(const CommandLine& line);
    int anonymise(const CommandLine& line);

private:
    // How remove and edit pick one entry.
    struct Selector {
        enum class By { Place, Line, Text } by = By::Line;
        qsizetype number = 0;  // Place, Line: from 1
        QString text;          // Text: the whole entry, exactly
    };

    int changeLine(const QString& path, const Selector& selector, const std::optional<QString>& newText);
    int anonymiseFiles(const QString& path, bool removeCopies);

    // The line a selector picks; nothing, with the reason told and the exit code set, when it
    // picks none or more than one.
    std::optional<qsizetype> selectLine(const QList<FileLine>& lines, const Selector& selector,
                                        const QString& path, int& exitCode);
};

}  // namespace korvalo
