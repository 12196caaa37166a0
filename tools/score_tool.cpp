#include "score_tool.h"

#include "command_line.h"
#include "list_changes.h"
#include "list_keeping.h"
#include "list_reading.h"
#include "score_tool_help.h"
#include "store_commands.h"

#include "event/event_connection.h"
#include "scores/score_entry.h"
#include "scores/score_file.h"
#include "scores/score_location.h"

#include <QIODevice>

#include <algorithm>
#include <iterator>

namespace korvalo {

namespace {

// What a command needs settled before it runs.
enum class Needs {
    Nothing,    // merge: its lists are its arguments
    EventName,  // event: the store is its own option
    List,       // the list file or the event store
};

using Handler = int (*)(QIODevice& out, QIODevice& err, const CommandLine& line);

struct Command {
    const char* name;
    Needs needs;
    Handler run;
};

template <typename Family, int (Family::*handler)(const CommandLine&)>
int handOff(QIODevice& out, QIODevice& err, const CommandLine& line)
{
    Family family(out, err);
    return (family.*handler)(line);
}

// remove and anonymise work on the store with --store, else on the list file.
template <int (ListChanges::*onList)(const CommandLine&)>
int changeOff(QIODevice& out, QIODevice& err, const CommandLine& line)
{
    return line.store ? handOff<StoreCommands, &StoreCommands::change>(out, err, line)
                      : handOff<ListChanges, onList>(out, err, line);
}

const Command kCommands[] = {
    {"merge", Needs::Nothing, handOff<ListKeeping, &ListKeeping::merge>},
    {"event", Needs::EventName, handOff<StoreCommands, &StoreCommands::event>},
    {"list", Needs::List, handOff<ListReading, &ListReading::list>},
    {"export", Needs::List, handOff<ListReading, &ListReading::exportRanking>},
    {"report", Needs::List, handOff<ListReading, &ListReading::report>},
    {"remove", Needs::List, changeOff<&ListChanges::removeOrEdit>},
    {"edit", Needs::List, handOff<ListChanges, &ListChanges::removeOrEdit>},
    {"anonymise", Needs::List, changeOff<&ListChanges::anonymise>},
    {"new-event", Needs::List, handOff<ListKeeping, &ListKeeping::newEvent>},
    {"backups", Needs::List, handOff<ListKeeping, &ListKeeping::backups>},
};

}  // namespace

ScoreTool::ScoreTool(QIODevice& out, QIODevice& err) : ScoreCommand(out, err) {}

int ScoreTool::run(const QStringList& arguments)
{
    CommandLine line;
    if (!line.parser.parse(arguments))
        return usage(line.parser.errorText());
    if (line.isSet(line.helpOption)) {
        m_out.write(scoreToolHelp().toUtf8());
        return kDone;
    }
    line.args = line.parser.positionalArguments();
    if (line.args.isEmpty())
        return usage(QStringLiteral("no command given"));
    line.command = line.args.takeFirst();
    if (line.command == QStringLiteral("anonymize"))
        line.command = QStringLiteral("anonymise");
    if (const auto problem = line.foreignOption())
        return usage(*problem);

    const auto command = std::find_if(std::begin(kCommands), std::end(kCommands), [&line](const Command& c) {
        return line.command == QLatin1String(c.name);
    });
    if (command == std::end(kCommands))
        return usage(QStringLiteral("unknown command %1").arg(line.command));
    if (command->needs != Needs::Nothing) {
        if (const auto bad = settleEventName(line))
            return *bad;
    }
    if (command->needs == Needs::List) {
        if (const auto bad = settleList(line))
            return *bad;
    }
    return command->run(m_out, m_err, line);
}

std::optional<int> ScoreTool::settleEventName(CommandLine& line)
{
    if (line.isSet(line.nameOption)) {
        line.eventName = blankControls(line.value(line.nameOption)).trimmed();
        if (line.eventName.isEmpty())
            return usage(QStringLiteral("--name needs an event's name"));
    }
    return std::nullopt;
}

std::optional<int> ScoreTool::settleList(CommandLine& line)
{
    if (line.isSet(line.storeOption)) {
        if (line.isSet(line.scoresOption))
            return usage(QStringLiteral("--store and --scores name two different lists: give one"));
        line.store = CommandLine::Store{line.value(line.storeOption), line.eventName};
        if (const auto problem = connectionProblem(line.store->connection))
            return usage(*problem);
        for (const QCommandLineOption* fileOnly :
             {&line.linesOption, &line.placeOption, &line.lineOption, &line.removeCopiesOption}) {
            if (line.isSet(*fileOnly))
                return usage(QStringLiteral("--%1 is for a list file, not the event store").arg(fileOnly->names().last()));
        }
    } else {
        if (line.isSet(line.nameOption))
            return usage(QStringLiteral("--name goes with --store (or event)"));
        if (line.isSet(line.playerOption))
            return usage(QStringLiteral("--player goes with --store: in a list file, remove --entry TEXT"));
    }
    // Without --scores, the list the game beside this tool uses, found by the game's own rule.
    line.path = line.isSet(line.scoresOption) ? scoreFileAt(line.value(line.scoresOption))
                                              : scoreFilePath(scoreLocation());
    return std::nullopt;
}

}  // namespace korvalo
