// korvalo-hall: the hall's live standings as a web page (korvalo-hall --help).
#include "common/language.h"
#include "common/termination_signals.h"
#include "scores/hall_notice.h"
#include "scores/score_location.h"
#include "event/event_admin.h"
#include "event/event_connection.h"
#include "event/event_schema.h"
#include "web/event_standings_source.h"
#include "web/file_standings_source.h"
#include "web/hall_server.h"
#include "web/listen_address.h"
#include "web/terminal_qr.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <memory>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace korvalo;

// kFailed is for what goes wrong with a well-formed command line, such as a port in use; kUsage
// comes with the help text.
constexpr int kFailed = 1;
constexpr int kUsage = 2;
// Files the program keeps open besides its connections: its listening socket, the list, the
// watcher, the libraries' own.
constexpr rlim_t kOwnFiles = 64;

void addOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "korvalo-hall: the standings of a Korvalo stand as a live web page, for a projector, a TV or a\n"
        "phone in the hall. It follows the top-score list as the game saves it, or with --event an event's\n"
        "runs from every stand in the event store, and shows the best ten (short names only), the newest\n"
        "finishes and the number of runs. It only reads them."));
    parser.addOptions({
        {{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows these options.")},
        {{QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Shows the version.")},
        {QStringLiteral("scores"),
         QStringLiteral("The list in <file> (or the list in a folder); without it, the list the game "
                        "beside this program keeps without --scores."),
         QStringLiteral("file")},
        {QStringLiteral("event"),
         QStringLiteral("The standings of an event in the event store at <connection> (a libpq connection "
                        "text without a password, such as service=korvalo), over all its stands, instead of a list."),
         QStringLiteral("connection")},
        {QStringLiteral("event-name"),
         QStringLiteral("With --event: the event's name in the store (default: the store's only event)."),
         QStringLiteral("name")},
        {QStringLiteral("listen"),
         QStringLiteral("Serves on <address[:port]>, for example 0.0.0.0:8155 for every network of this "
                        "computer (default 127.0.0.1:8155: this computer only; port 0 takes any free one)."),
         QStringLiteral("address")},
        {QStringLiteral("title"), QStringLiteral("The event's name, shown above the standings."),
         QStringLiteral("text")},
        {QStringLiteral("max-connections"),
         QStringLiteral("Browsers served at once, each page's live connection included (default 400)."),
         QStringLiteral("count")},
    });
}

void out(const QString& line)
{
    // Flushed line by line, so the addresses reach a pipe or a service's log at once instead of
    // waiting in a buffer while the server runs.
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

void err(const QString& line)
{
    std::fputs(qPrintable(QStringLiteral("korvalo-hall: ") + line + u'\n'), stderr);
}

int usage(const QString& error, const QCommandLineParser& parser)
{
    err(error);
    std::fputs(qPrintable(u'\n' + parser.helpText()), stderr);
    return kUsage;
}

// Room for `connections` open sockets: the soft limit of open files is raised as far as the hard
// one allows. False when that is not enough.
bool roomForConnections(int connections, rlim_t& allowed)
{
    rlimit files{};
    // When the limit cannot be read the program goes on as if there were room, and `allowed` keeps
    // the caller's value.
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return true;
    // 400 connections need 400 + 64 = 464 files. With a soft limit of 256 and a hard one of 4096
    // the soft limit becomes 464; with a hard limit of 300 it becomes 300, and the function
    // returns false with `allowed` at 300.
    const rlim_t needed = rlim_t(connections) + kOwnFiles;
    if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < needed) {
        files.rlim_cur = files.rlim_max == RLIM_INFINITY ? needed : std::min(needed, files.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &files);
        ::getrlimit(RLIMIT_NOFILE, &files);
    }
    // Holds what the system granted, not what was asked: the limit is read again after the change,
    // so a setrlimit that failed shows up here as too low a number.
    allowed = files.rlim_cur;
    return files.rlim_cur == RLIM_INFINITY || files.rlim_cur >= needed;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvalo-hall"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVALO_VERSION));
    // The list's texts are the game's, Dutch first; this program's terminal speaks English.
    korvalo::installGameTexts(korvalo::Language::English);

    QCommandLineParser parser;
    addOptions(parser);
    // parse() leaves errors, --help and --version to this function, where process() would act on
    // them and exit by itself.
    if (!parser.parse(QCoreApplication::arguments()))
        return usage(parser.errorText(), parser);
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        out(QStringLiteral("korvalo-hall %1").arg(QCoreApplication::applicationVersion()));
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst()), parser);
    // For a repeated option value() gives the last one, so `--title A --title B` would quietly
    // drop A; this refuses it, and also a value that is present but empty, as in `--title=`. Later
    // code can thus read an empty value() as not given.
    for (const QString& name : {QStringLiteral("scores"), QStringLiteral("event"), QStringLiteral("event-name"),
                                QStringLiteral("listen"), QStringLiteral("title"), QStringLiteral("max-connections")}) {
        if (parser.values(name).size() > 1 || (parser.isSet(name) && parser.value(name).isEmpty()))
            return usage(QStringLiteral("--%1 takes one value.").arg(name), parser);
    }

    ListenAddress listen;
    if (parser.isSet(QStringLiteral("listen"))) {
        const auto parsed = parseListenAddress(parser.value(QStringLiteral("listen")));
        if (!parsed)
            return usage(QStringLiteral("--listen takes an address and a port, such as 0.0.0.0:8155, "
                                        "127.0.0.1 or [::]:8155; '%1' is none.")
                             .arg(parser.value(QStringLiteral("listen"))),
                         parser);
        listen = *parsed;
    }
    HallLimits limits;
    if (parser.isSet(QStringLiteral("max-connections"))) {
        bool number = false;
        // toInt() gives 0 for text that is no number, or one too large for an int, and clears
        // `number`; the test catches that as well as a given 0 or less.
        limits.maxConnections = parser.value(QStringLiteral("max-connections")).toInt(&number);
        if (!number || limits.maxConnections < 1)
            return usage(QStringLiteral("--max-connections takes a number from 1 up."), parser);
    }
    rlim_t allowed = 0;
    // Settled before any source or socket is opened, so a limit that cannot be met is told at
    // start rather than met by a browser later.
    if (!roomForConnections(limits.maxConnections, allowed)) {
        err(QStringLiteral("%1 connections need %2 open files, and this system allows %3 (ulimit -n): "
                           "ask for fewer with --max-connections.")
                .arg(limits.maxConnections)
                .arg(qulonglong(limits.maxConnections + kOwnFiles))
                .arg(qulonglong(allowed)));
        return kFailed;
    }

    const bool fromStore = parser.isSet(QStringLiteral("event"));
    if (fromStore && parser.isSet(QStringLiteral("scores")))
        return usage(QStringLiteral("--event and --scores name two different standings: give one."), parser);
    if (!fromStore && parser.isSet(QStringLiteral("event-name")))
        return usage(QStringLiteral("--event-name goes with --event."), parser);

    // Filled by one of the two branches below; the rest of main() knows the standings only through
    // this base type, `shown` and `listFile`.
    std::unique_ptr<StandingsSource> source;
    QString shown;     // what the standings are of, for the start-up lines
    QString listFile;  // the list followed, for the game's hall notice; empty for the store
    if (fromStore) {
        const QString connection = parser.value(QStringLiteral("event"));
        // A fault in the connection text itself is a usage error, with the help; a store that does
        // not answer is a failure, with exit code 1.
        if (const auto problem = connectionProblem(connection))
            return usage(*problem, parser);
        // Before anything is served: a wrong connection or event name shows at once.
        QString error;
        // Serves the start-up checks only and lives to the end of this branch: the source is
        // started from the connection text and does not get this connection.
        const PgConnection pg = connectToStore(connection, &error);
        if (!pg || !schemaIsCurrent(pg.get(), &error)) {
            err(QStringLiteral("the event store (%1): %2").arg(connectionForLog(connection), error));
            return kFailed;
        }
        const auto event = chooseEvent(pg.get(), parser.value(QStringLiteral("event-name")), &error);
        if (!event) {
            err(error);
            return kFailed;
        }
        auto store = std::make_unique<EventStandingsSource>(parser.value(QStringLiteral("title")));
        if (!store->start(connection, *event, &error)) {
            err(error);
            return kFailed;
        }
        // Connected after start() has succeeded, so a failure at start is told once, by the return
        // above. The lambda takes the bare pointer because `store` is moved into `source` below;
        // the object itself stays where it is.
        QObject::connect(store.get(), &EventStandingsSource::problemChanged, [source = store.get()] {
            err(source->problem().isEmpty()
                    ? QStringLiteral("the event store answers again.")
                    : source->problem() + QStringLiteral("; the page shows the last standings it read."));
        });
        shown = QStringLiteral("the event \"%1\" (all stands)").arg(*event);
        source = std::move(store);
    } else {
        // A folder stands for the list in it, as the operator's tool takes it.
        const QFileInfo named(parser.value(QStringLiteral("scores")));
        // Without --scores the value is empty, no folder is named, and scoreLocation() gets the
        // empty text.
        auto file = std::make_unique<FileStandingsSource>(
            named.isDir() ? ScoreLocation::inFolder(named.absoluteFilePath())
                          : scoreLocation(parser.value(QStringLiteral("scores"))),
            parser.value(QStringLiteral("title")));
        // Read once by hand before the signal is connected: the first problem ends the program, a
        // later one is only reported while the last standings stay up.
        file->refresh();
        if (!file->problem().isEmpty()) {
            err(file->problem());  // before anything is served: a wrong --scores shows at once
            return kFailed;
        }
        QObject::connect(file.get(), &FileStandingsSource::problemChanged, [source = file.get()] {
            err(source->problem().isEmpty() ? QStringLiteral("the list can be read again.")
                                            : source->problem() + QStringLiteral("; the page shows the last standings it read."));
        });
        listFile = file->filePath();
        shown = QDir::toNativeSeparators(listFile);
        source = std::move(file);
    }

    // Declared after `source`, so it is destroyed first; it works on a reference to that object.
    HallServer server(*source, limits);
    if (!server.listen(listen.address, listen.port)) {
        err(QStringLiteral("cannot serve on %1 port %2: %3.")
                .arg(listen.address.toString())
                .arg(listen.port)
                .arg(server.errorString()));
        return kFailed;
    }

    // SIGTERM (systemd stopping the unit, kill) and Ctrl+C end it as a quit does: the notice for
    // the game goes with it.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &app, &QCoreApplication::quit);

    // Asks the server for its port and not `listen`: with port 0 the system picks one, and the
    // real number is known only now.
    const QStringList urls = pageUrls(server.address(), server.port(), machineAddresses());
    // No QR code or notice on this path, as there is no address a phone could open.
    if (urls.isEmpty()) {  // every address, and the computer has none on a network yet
        out(QStringLiteral("korvalo-hall: the standings of %1 are on port %2 of every address of this computer "
                           "(http://127.0.0.1:%2/ here); it has no network address yet.")
                .arg(shown)
                .arg(server.port()));
        return app.exec();
    }
    // `urls` is not empty here, so front() and sliced(1) are valid; with a single address
    // sliced(1) is empty and the loop does nothing.
    out(QStringLiteral("korvalo-hall: the standings of %1 are on %2").arg(shown, urls.front()));
    for (const QString& url : urls.sliced(1))
        out(QStringLiteral("korvalo-hall: and on %1").arg(url));
    // On a phone a loopback address means the phone itself, so no code is printed or passed on in
    // that case.
    if (server.address().isLoopback()) {
        out(QStringLiteral("korvalo-hall: only this computer can open it; --listen 0.0.0.0:%1 opens it to the "
                           "computer's networks.")
                .arg(server.port()));
    } else {
        // For the phones in the hall: the first address, as a code to scan, here and on the hall
        // window of a game on this computer that plays on this list.
        for (const QString& line : terminalQr(urls.front().toUtf8(), ::isatty(STDOUT_FILENO)))
            out(line);
        QString why;
        // For event standings `listFile` is empty and the notice is skipped. A notice that cannot
        // be written is told but does not stop the serving.
        if (!listFile.isEmpty() && !writeHallNotice(listFile, urls.front(), &why))
            err(QStringLiteral("a game on this computer cannot show the page's code: %1.").arg(why));
    }
    // Runs until quit() is called, which the termination signals do; returning here instead of
    // dying is what lets the notice be removed and the destructors run.
    const int status = app.exec();
    if (!listFile.isEmpty())
        removeHallNotice(listFile);
    return status;
}
