/*
 * Turns the argument list into a CommandLine, and prints the help from the same option table.
 * addOptions fills a QCommandLineParser, so parseCommandLine and commandLineHelp cannot disagree
 * about which options exist. Parsing stops at the first problem and hands back a Fail with its
 * message; otherwise the values are copied out at the end. Nothing is kept between calls, and
 * settings-file defaults are not filled in here: an option that was not given leaves its field at
 * the default.
 */
#include "app/command_line.h"

#include "event/event_connection.h"

#include <QCommandLineParser>

namespace korvalo {

namespace {

// The options QGuiApplication and QApplication take out of the arguments themselves.
const char* const kQtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                       "qmljsdebugger", "qwindowgeometry", "qwindowicon",
                                       "qwindowtitle", "session", "display", "geometry", "style",
                                       "stylesheet"};
// These stand alone, without a value. Listed among the value options instead, "-reverse" would
// swallow the argument after it.
const char* const kQtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

void addOptions(QCommandLineParser& parser)
{
    // Qt's own options come with one dash ("-platform offscreen"), so one dash starts a long name.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Korvalo: a time-trial game that drives a robot brick with a joystick."));
    // An entry with a third string takes a value; one without it is a plain switch. Help and
    // version are ordinary switches here, so the parser does not act on them itself. The names are
    // repeated as text in parseCommandLine: a rename has to be made in both places, or the lookup
    // there gives a warning and an empty value.
    parser.addOptions({
        {{QStringLiteral("h"), QStringLiteral("help")},
         QStringLiteral("Shows these options and where the top scores are kept.")},
        {{QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Shows the version.")},
        {QStringLiteral("scores"),
         QStringLiteral("Keeps the top scores in <file> instead of the usual place."),
         QStringLiteral("file")},
        {QStringLiteral("fullscreen"), QStringLiteral("Shows the track window on its whole screen.")},
        {QStringLiteral("language"),
         QStringLiteral("Shows the game's own texts in <language>: nl (Dutch, the default) or en (English). "
                        "The texts of the game's form and its fixed messages stay as they are."),
         QStringLiteral("language")},
        {QStringLiteral("brick-publish"),
         QStringLiteral("Finds a running brick emulator through <file>, the file it names with "
                        "--publish (default: $KORVALO_BRICK_PUBLISH, else its usual place)."),
         QStringLiteral("file")},
        {QStringLiteral("brick-port"),
         QStringLiteral("Looks for the brick on serial port <port> first (for example /dev/ttyACM0), "
                        "waiting up to 3 s for a board that resets when it is opened."),
         QStringLiteral("port")},
        {QStringLiteral("event"),
         QStringLiteral("Sends every finished run to the event store at <connection> as well, a "
                        "libpq connection text (\"host=hal.local dbname=korvalo sslmode=verify-full\", "
                        "\"postgresql://korvalo@hal.local/korvalo\" or \"service=korvalo\"), and "
                        "shows the event's best ten on the track window. No password in it: libpq "
                        "reads it from ~/.pgpass, or the service from ~/.pg_service.conf. Default: "
                        "the key connection in ~/.config/Korvalo/event.conf; without either the game "
                        "keeps its own list only."),
         QStringLiteral("connection")},
        {QStringLiteral("event-name"),
         QStringLiteral("The event's name in the store (default: the key event in event.conf, "
                        "else \"korvalo\")."),
         QStringLiteral("name")},
        {QStringLiteral("stand"),
         QStringLiteral("This stand's name in the event (default: the key stand in event.conf, "
                        "else the host name)."),
         QStringLiteral("name")},
    });
    for (const char* name : kQtValueOptions) {
        // The value name makes the parser take the next argument along. Without it, "-platform
        // offscreen" would leave "offscreen" as a positional argument, which parseCommandLine
        // refuses.
        QCommandLineOption option(QLatin1String(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : kQtFlagOptions) {
        QCommandLineOption option{QString::fromLatin1(name)};
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

}  // namespace

CommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    addOptions(parser);
    CommandLine result;
    // Returns a copy of the result as filled so far. On a Fail only the language may already be
    // set; the other option fields are copied after the last check.
    auto fail = [&](const QString& error) {
        result.action = CommandLine::Action::Fail;
        result.error = error;
        return result;
    };
    // parse() reports an unknown option or a missing value through its result, where process()
    // would print the message and end the program itself.
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    // The game takes options only: "--fullscreen yes" fails on 'yes', since fullscreen takes no
    // value.
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst()));
    for (const QString& name : {QStringLiteral("scores"), QStringLiteral("brick-publish"),
                                QStringLiteral("brick-port")}) {
        // "--scores a --scores b" gives two values and is refused instead of letting the last one
        // win. "--scores=" is set but empty, which would otherwise pass for the usual place.
        if (parser.values(name).size() > 1 || (parser.isSet(name) && parser.value(name).isEmpty()))
            return fail(name == QLatin1String("brick-port")
                            ? QStringLiteral("--brick-port takes one port name.")
                            : QStringLiteral("--%1 takes one file name.").arg(name));
    }
    if (const QStringList languages = parser.values(QStringLiteral("language")); !languages.isEmpty()) {
        const std::optional<Language> language = languageFromCode(languages.constFirst());
        // A repeated option fails even when each code is good: "--language nl --language en" is
        // reported as 'nl en'.
        if (languages.size() > 1 || !language)
            return fail(QStringLiteral("--language takes nl or en, not '%1'.").arg(languages.join(u' ')));
        result.language = *language;
    }
    for (const QString& name : {QStringLiteral("event"), QStringLiteral("event-name"), QStringLiteral("stand")}) {
        // Blanks alone count as empty here, because these three are stored trimmed and would then
        // look as if they were not given.
        if (parser.values(name).size() > 1 || (parser.isSet(name) && parser.value(name).trimmed().isEmpty()))
            return fail(name == QLatin1String("event") ? QStringLiteral("--event takes one connection text.")
                                                       : QStringLiteral("--%1 takes one name.").arg(name));
    }
    // A password on the command line is seen by every user of the machine (ps).
    if (parser.isSet(QStringLiteral("event"))) {
        // Covers only a connection from the command line; one from the settings file is checked in
        // eventSettings.
        if (const auto problem = connectionProblem(parser.value(QStringLiteral("event"))))
            return fail(QStringLiteral("--event: ") + *problem + u'.');
    }
    // Comes after the checks, so --help beside a wrong option still ends in Fail. With both
    // switches given, help wins.
    if (parser.isSet(QStringLiteral("help")))
        result.action = CommandLine::Action::Help;
    else if (parser.isSet(QStringLiteral("version")))
        result.action = CommandLine::Action::Version;
    // File names and the port keep their blanks, unlike the event texts below.
    result.scoresFile = parser.value(QStringLiteral("scores"));
    result.brickPublishFile = parser.value(QStringLiteral("brick-publish"));
    result.brickPort = parser.value(QStringLiteral("brick-port"));
    result.fullscreen = parser.isSet(QStringLiteral("fullscreen"));
    result.eventConnection = parser.value(QStringLiteral("event")).trimmed();
    result.eventName = parser.value(QStringLiteral("event-name")).trimmed();
    result.stand = parser.value(QStringLiteral("stand")).trimmed();
    return result;
}

QString commandLineHelp()
{
    // Nothing is parsed for the help text. Qt's own options are in the table too, but their hidden
    // flag keeps them out of it.
    QCommandLineParser parser;
    addOptions(parser);
    return parser.helpText();
}

}  // namespace korvalo
