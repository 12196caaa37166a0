#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include "event/event_admin.h"
#include "event/event_connection.h"

#include <memory>
#include <optional>

class QIODevice;

namespace korvalo {

class ScoreLock;
struct FileLine;
struct RankedEntry;

// korvalo-scores: the operator's commands on score files, over the game's own score library.
class ScoreTool {
public:
    enum ExitCode {
        kDone = 0,
        kFailed = 1,       // a file could not be read or written, there is no list, or no such entry
        kUsage = 2,        // a command line that makes no sense
        kInUse = 3,        // a game (or another korvalo-scores) holds the list
        kNotAnonymous = 4, // anonymise left lines it cannot anonymise
    };

    ScoreTool(QIODevice& out, QIODevice& err);

    // arguments: the whole command line, the program's name first.
    int run(const QStringList& arguments);

    static QString helpText();

    // How remove and edit pick one entry.
    struct Selector {
        enum class By { Place, Line, Text } by = By::Line;
        qsizetype number = 0;  // Place, Line: from 1
        QString text;          // Text: the whole entry, exactly
    };

    enum class ExportFormat { Csv, Json, Spreadsheet };

    struct ReportFiles {
        QString html;
        QString pdf;
        QString event;
        QDate date;  // invalid: the day the list was last written
        int top = 0;
    };

    // The event store, instead of a list file: its connection and the event's name (empty: the
    // store's only event).
    struct Store {
        QString connection;
        QString event;
    };

private:
    int list(const QString& path, bool lineNumbers);
    int exportList(const QString& path, ExportFormat format, QChar separator, const QString& file);
    int report(const QString& path, const ReportFiles& files);
    int anonymise(const QString& path, bool removeCopies);
    int removeOrEdit(const QString& path, const Selector& selector, const std::optional<QString>& newText);
    int newEvent(const QString& path);
    int backups(const QString& path);
    int eventInit(const QString& connection, const QString& event);
    int eventImport(const QString& connection, const QString& event, const QStringList& files,
                    const QStringList& stands);
    int listStore(const Store& store);
    int exportStore(const Store& store, ExportFormat format, QChar separator, const QString& file);
    int reportStore(const Store& store, ReportFiles files);
    int changeStore(const Store& store, const RunSelection& which, bool remove);

    // Writes the export or the report of a ranking (shared by a list file and the store).
    int writeExport(const QList<RankedEntry>& ranked, ExportFormat format, QChar separator, const QString& file);
    int writeReport(const QList<RankedEntry>& ranked, const ReportFiles& files, const QDate& date);
    // Connects to the store and finds the event; nothing, with the reason told and the exit code set.
    PgConnection openStore(const QString& connection, int& exitCode);
    std::optional<QString> storeEvent(PGconn* pg, const Store& store, int& exitCode);
    // The event's runs as entries, and the event's name; nothing, with the reason told and the
    // exit code set (shared by list, export and report).
    struct StoreRuns {
        QString event;
        EventEntries runs;
    };
    std::optional<StoreRuns> storeRuns(const Store& store, int& exitCode);
    int merge(const QStringList& files, const QStringList& stands, const QString& output, const QString& into);

    // Takes the lock of a score file, cleaning up after a cut-off save once held. Nothing, with
    // the exit code set, when the list cannot be had.
    std::unique_ptr<ScoreLock> lock(const QString& path, bool writing, int& exitCode);
    // The list's bytes with its lock held (in held); nothing, with the reason told and the exit
    // code set, when the list cannot be had or read.
    std::optional<QByteArray> lockedList(const QString& path, bool writing,
                                         std::unique_ptr<ScoreLock>& held, int& exitCode);
    // The line a selector picks; nothing, with the reason told and the exit code set, when it
    // picks none or more than one.
    std::optional<qsizetype> selectLine(const QList<FileLine>& lines, const Selector& selector,
                                        const QString& path, int& exitCode);

    void say(const QString& text);    // standard output, a line
    void warn(const QString& text);   // standard error, a line

    QIODevice& m_out;
    QIODevice& m_err;
};

}  // namespace korvalo
