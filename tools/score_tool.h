#pragma once

#include "score_command.h"

#include <QStringList>

#include <optional>

class QIODevice;

namespace korvalo {

struct CommandLine;

// korvalo-scores: reads the command line and hands it to the command's family (list_reading,
// list_changes, list_keeping, store_commands), all over the game's own score library.
class ScoreTool : public ScoreCommand {
public:
    ScoreTool(QIODevice& out, QIODevice& err);

    // arguments: the whole command line, the program's name first.
    int run(const QStringList& arguments);

private:
    // --name, its control characters made blanks; kUsage, told, for an empty one.
    std::optional<int> settleEventName(CommandLine& line);
    // The list a command works on: the event store (--store) or a list file (--scores, or the
    // game's); kUsage, told, for options that do not go with it.
    std::optional<int> settleList(CommandLine& line);
};

}  // namespace korvalo
