/*
 * Sets up one parser with the options of all the tool's commands, and afterwards tells which given
 * option does not suit the command. Parsing knows nothing of commands: it accepts an option beside
 * any of them, and the table in foreignOption() draws the line. So the caller parses first, then
 * sets `command`, and asks foreignOption() last.
 */
#include "command_line.h"

#include <utility>

namespace korvalo {

namespace {

// The non-empty value name is what makes Qt expect a value: --top takes the argument after it,
// while --csv, built from its name alone, is a flag.
QCommandLineOption withValue(const QStringList& names, const char* value)
{
    return QCommandLineOption(names, QString(), QString::fromLatin1(value));
}

}  // namespace

CommandLine::CommandLine()
    : scoresOption(withValue({QStringLiteral("scores")}, "FILE")),
      csvOption(QStringLiteral("csv")),
      jsonOption(QStringLiteral("json")),
      spreadsheetOption(QStringLiteral("spreadsheet")),
      separatorOption(withValue({QStringLiteral("separator")}, "SEP")),
      noBackupOption(QStringLiteral("no-backup")),
      removeCopiesOption(QStringLiteral("remove-copies")),
      linesOption(QStringLiteral("lines")),
      outputOption(withValue({QStringLiteral("o"), QStringLiteral("output")}, "FILE")),
      intoOption(withValue({QStringLiteral("into")}, "LIST")),
      standOption(withValue({QStringLiteral("stand")}, "NAME")),
      placeOption(withValue({QStringLiteral("place")}, "N")),
      lineOption(withValue({QStringLiteral("line")}, "N")),
      entryOption(withValue({QStringLiteral("entry")}, "TEXT")),
      toOption(withValue({QStringLiteral("to")}, "TEXT")),
      eventOption(withValue({QStringLiteral("event")}, "NAME")),
      dateOption(withValue({QStringLiteral("date")}, "DATE")),
      topOption(withValue({QStringLiteral("top")}, "N")),
      htmlOption(withValue({QStringLiteral("html")}, "FILE")),
      pdfOption(withValue({QStringLiteral("pdf")}, "FILE")),
      nameOption(withValue({QStringLiteral("name")}, "EVENT")),
      storeOption(withValue({QStringLiteral("store")}, "CONNECTION")),
      playerOption(withValue({QStringLiteral("player")}, "TEXT")),
      helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")})
{
    // Reads -csv as --csv instead of as -c -s -v. It must be set before parsing; -o FILE still
    // works, but -oFILE is then taken for an option named oFILE.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({scoresOption, csvOption, jsonOption, spreadsheetOption, separatorOption,
                       noBackupOption, removeCopiesOption, linesOption, outputOption, intoOption,
                       standOption, placeOption, lineOption, entryOption, toOption, eventOption,
                       dateOption, topOption, htmlOption, pdfOption, nameOption, storeOption, playerOption,
                       helpOption});
}

std::optional<QString> CommandLine::foreignOption() const
{
    // Options that belong to some commands only.
    const QList<std::pair<const QCommandLineOption*, QStringList>> owners{
        {&csvOption, {"export"}},          {&jsonOption, {"export"}},
        {&spreadsheetOption, {"export"}},  {&separatorOption, {"export"}},
        {&noBackupOption, {"anonymise"}},  {&removeCopiesOption, {"anonymise"}},
        {&linesOption, {"list"}},          {&outputOption, {"merge"}},
        {&intoOption, {"merge"}},          {&standOption, {"merge", "event"}},
        {&placeOption, {"remove", "edit"}}, {&lineOption, {"remove", "edit"}},
        {&entryOption, {"remove", "edit"}}, {&toOption, {"edit"}},
        {&eventOption, {"report", "event"}}, {&dateOption, {"report"}},
        {&topOption, {"report"}},          {&htmlOption, {"report"}},
        {&pdfOption, {"report"}},
        {&nameOption, {"event", "list", "export", "report", "remove", "anonymise"}},
        {&storeOption, {"event", "list", "export", "report", "remove", "anonymise"}},
        {&playerOption, {"remove", "anonymise"}},
    };
    // The table's order decides which option is told when several are foreign: `list` with --top 3
    // and --csv names --csv. An empty command is in no list, so any option of the table is foreign
    // to it; --scores and --help are absent from the table and pass everywhere.
    for (const auto& [option, commands] : owners) {
        // The last name is the long one: outputOption has o and output, and --output is told.
        if (parser.isSet(*option) && !commands.contains(command))
            return QStringLiteral("an option that %1 does not take: --%2").arg(command, option->names().last());
    }
    return std::nullopt;
}

}  // namespace korvalo
