/*
 * Prints, exports or reports a ranking, read from a list file or from an event's runs in the
 * store. Each public command checks its options first and answers a bad one with kUsage before it
 * opens the list or the store, then branches on line.store. Both branches meet again: the entries
 * go through rankEntries and on to m_out, writeExport or writeReport, so the two sources share one
 * way of formatting. A list file is read through lockedList, whose lock object stays in the
 * calling method until the output is written.
 */
#include "list_reading.h"

#include "store_commands.h"

#include "common/error_record.h"
#include "scores/score_entry.h"
#include "scores/score_file.h"
#include "scores/score_lock.h"
#include "scores/score_ranking.h"
#include "report/score_report.h"
#include "scores/score_writer.h"

#include <QFileInfo>
#include <QIODevice>
#include <QLocale>

#include <algorithm>
#include <optional>

namespace korvalo {

ListReading::ListReading(QIODevice& out, QIODevice& err) : ScoreCommand(out, err) {}

int ListReading::list(const CommandLine& line)
{
    if (const auto bad = noArguments(line))
        return *bad;
    return line.store ? listStore(*line.store) : listFile(line.path, line.isSet(line.linesOption));
}

int ListReading::exportRanking(const CommandLine& line)
{
    // Each option that is set counts as 1, so --csv with --json gives 2 and no format at all gives
    // 0; both are refused.
    const int formats = int(line.isSet(line.csvOption)) + int(line.isSet(line.jsonOption))
                        + int(line.isSet(line.spreadsheetOption));
    if (formats != 1)
        return usage(QStringLiteral("export needs one of --csv, --json and --spreadsheet"));
    if (line.args.size() > 1)
        return usage(QStringLiteral("export takes at most one FILE"));
    // The locale's separator is the default. writeExport uses it for the spreadsheet format alone,
    // which is why --separator is refused with the other two.
    QChar separator = spreadsheetSeparator(QLocale::system());
    if (line.isSet(line.separatorOption)) {
        if (!line.isSet(line.spreadsheetOption))
            return usage(QStringLiteral("--separator goes with --spreadsheet"));
        const QString sep = line.value(line.separatorOption);
        if (sep == QStringLiteral(";") || sep == QStringLiteral(","))
            separator = sep.front();
        else if (sep == QStringLiteral("tab") || sep == QStringLiteral("\t"))
            separator = u'\t';
        else
            return usage(QStringLiteral("--separator takes \";\", \",\" or \"tab\", not %1").arg(sep));
    }
    // Exactly one format is set by now, so what is neither JSON nor CSV must be the spreadsheet.
    const ExportFormat format = line.isSet(line.jsonOption)  ? ExportFormat::Json
                                : line.isSet(line.csvOption) ? ExportFormat::Csv
                                                             : ExportFormat::Spreadsheet;
    // args.value(0) is an empty string when no FILE was given, and writeExport takes that as
    // standard output.
    return line.store ? exportStore(*line.store, format, separator, line.args.value(0))
                      : exportFile(line.path, format, separator, line.args.value(0));
}

int ListReading::report(const CommandLine& line)
{
    if (const auto bad = noArguments(line))
        return *bad;
    ReportFiles files;
    files.html = line.value(line.htmlOption);
    files.pdf = line.value(line.pdfOption);
    if (files.html.isEmpty() && files.pdf.isEmpty())
        return usage(QStringLiteral("report needs --html FILE or --pdf FILE"));
    // From the store, the title is the event's name unless --event gives another.
    files.event = line.isSet(line.eventOption) ? blankControls(line.value(line.eventOption)).trimmed()
                  : line.store                 ? QString()
                                               : QStringLiteral("Korvalo");
    // A name of blanks alone is empty after trimming. With --store it would otherwise pass for no
    // name given, and reportStore would quietly put the event's own name in its place.
    if (files.event.isEmpty() && line.isSet(line.eventOption))
        return usage(QStringLiteral("--event needs a name"));
    if (line.isSet(line.dateOption)) {
        // A day that does not exist, such as 2026-02-30, comes out invalid and is refused. Without
        // --date the field stays invalid, which tells writeReport to fill it in.
        files.date = QDate::fromString(line.value(line.dateOption), Qt::ISODate);
        if (!files.date.isValid())
            return usage(QStringLiteral("--date takes a date as YYYY-MM-DD, not %1").arg(line.value(line.dateOption)));
    }
    if (line.isSet(line.topOption)) {
        bool ok = false;
        // toInt clears ok for text that is no number. 0 is refused as well, since that is what top
        // holds when --top was not given.
        files.top = line.value(line.topOption).toInt(&ok);
        if (!ok || files.top < 1)
            return usage(QStringLiteral("--top takes a number of places from 1"));
    }
    return line.store ? reportStore(*line.store, files) : reportFile(line.path, files);
}

int ListReading::listFile(const QString& path, bool lineNumbers)
{
    std::unique_ptr<ScoreLock> held;
    int exitCode = kDone;
    const std::optional<QByteArray> bytes = lockedList(path, false, held, exitCode);
    if (!bytes)
        return exitCode;
    m_out.write(rankingText(rankEntries(scoreEntries(*bytes)), lineNumbers).toUtf8());
    return kDone;
}

int ListReading::exportFile(const QString& path, ExportFormat format, QChar separator, const QString& file)
{
    // Tested before the list is opened, and on resolved paths instead of the text as typed,
    // because the export would replace the very list it reads.
    if (!file.isEmpty() && resolvedScoreFile(file) == resolvedScoreFile(path)) {
        warn(QStringLiteral("the export would overwrite the list itself: %1").arg(native(file)));
        return kUsage;
    }
    std::unique_ptr<ScoreLock> held;
    int exitCode = kDone;
    const std::optional<QByteArray> bytes = lockedList(path, false, held, exitCode);
    if (!bytes)
        return exitCode;
    return writeExport(rankEntries(scoreEntries(*bytes)), format, separator, file);
}

int ListReading::writeExport(const QList<RankedEntry>& ranked, ExportFormat format, QChar separator,
                             const QString& file)
{
    QByteArray text;
    switch (format) {
    case ExportFormat::Json:
        text = jsonExport(ranked);
        break;
    case ExportFormat::Csv:
        text = csvExport(ranked);
        break;
    case ExportFormat::Spreadsheet:
        text = csvExport(ranked, CsvStyle{separator, true, true});
        break;
    }
    // Standard output carries the export alone: say writes to the same stream, so a message here
    // would end up inside the data.
    if (file.isEmpty()) {
        m_out.write(text);
        return kDone;
    }
    try {
        // writeKeepingFile tells of a failure by throwing, so the messages after it are reached
        // only once the file is written.
        const SaveOutcome outcome = writeKeepingFile(file, text, QStringLiteral("export file"));
        say(QStringLiteral("%1 exported to %2.").arg(entriesText(ranked.size()), native(file)));
        if (format == ExportFormat::Spreadsheet)
            say(QStringLiteral("For a spreadsheet: UTF-8 with a byte-order mark, separator %1.")
                    .arg(separator == u'\t' ? QStringLiteral("tab") : QStringLiteral("\"%1\"").arg(separator)));
        if (const QString note = inPlaceNote(outcome); !note.isEmpty())
            say(note);
    } catch (const Failure& failure) {
        warn(failure.record().description);
        return kFailed;
    }
    return kDone;
}

int ListReading::reportFile(const QString& path, const ReportFiles& files)
{
    for (const QString& file : {files.html, files.pdf}) {
        if (!file.isEmpty() && resolvedScoreFile(file) == resolvedScoreFile(path)) {
            warn(QStringLiteral("the report would overwrite the list itself: %1").arg(native(file)));
            return kUsage;
        }
    }
    std::unique_ptr<ScoreLock> held;
    int exitCode = kDone;
    const std::optional<QByteArray> bytes = lockedList(path, false, held, exitCode);
    if (!bytes)
        return exitCode;
    return writeReport(rankEntries(scoreEntries(*bytes)), files, QFileInfo(path).lastModified().date());
}

// HTML goes before PDF and each is a save of its own: when the PDF fails the status is kFailed,
// but an HTML page already written stays. Lines without a score are warned about after the files
// are done and leave the status at kDone.
int ListReading::writeReport(const QList<RankedEntry>& ranked, const ReportFiles& files, const QDate& date)
{
    ReportOptions options{files.event, files.date, files.top};
    if (!options.date.isValid())
        options.date = date;
    // Rows without a score are in ranked too, so its size would overstate the number of entries
    // told in the message.
    const qsizetype scored = std::count_if(ranked.begin(), ranked.end(),
                                           [](const RankedEntry& r) { return r.parsed.scored; });
    try {
        for (const auto& [file, kind] : {std::pair{files.html, QStringLiteral("HTML")},
                                         std::pair{files.pdf, QStringLiteral("PDF")}}) {
            if (file.isEmpty())
                continue;
            const QByteArray document = kind == QStringLiteral("HTML") ? htmlReport(ranked, options)
                                                                       : pdfReport(ranked, options);
            writeKeepingFile(file, document, QStringLiteral("report"));
            say(QStringLiteral("Results of %1 (%2, %3) written as %4 to %5.")
                    .arg(options.event, options.date.toString(Qt::ISODate), entriesText(scored), kind,
                         native(file)));
        }
    } catch (const Failure& failure) {
        warn(failure.record().description);
        return kFailed;
    }
    if (const qsizetype unscored = std::count_if(ranked.begin(), ranked.end(), [](const RankedEntry& r) {
            return !r.parsed.scored && !r.entry.trimmed().isEmpty();
        })) {
        warn(QStringLiteral("%1 without a score in the game's form %2 not in the report (list shows them)")
                 .arg(unscored == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(unscored),
                      unscored == 1 ? QStringLiteral("is") : QStringLiteral("are")));
    }
    return kDone;
}

int ListReading::listStore(const CommandLine::Store& store)
{
    int exitCode = kDone;
    const std::optional<StoreCommands::StoreRuns> read = StoreCommands(m_out, m_err).storeRuns(store, exitCode);
    if (!read)
        return exitCode;
    m_out.write(rankingText(rankEntries(read->runs.entries)).toUtf8());
    return kDone;
}

int ListReading::exportStore(const CommandLine::Store& store, ExportFormat format, QChar separator, const QString& file)
{
    int exitCode = kDone;
    const std::optional<StoreCommands::StoreRuns> read = StoreCommands(m_out, m_err).storeRuns(store, exitCode);
    if (!read)
        return exitCode;
    return writeExport(rankEntries(read->runs.entries), format, separator, file);
}

// files is taken by value because a missing title is filled in here, after the store has told
// which event was read.
int ListReading::reportStore(const CommandLine::Store& store, ReportFiles files)
{
    int exitCode = kDone;
    const std::optional<StoreCommands::StoreRuns> read = StoreCommands(m_out, m_err).storeRuns(store, exitCode);
    if (!read)
        return exitCode;
    if (files.event.isEmpty())
        files.event = read->event;
    // Without a valid last day in the store, today stands in; a date given with --date still wins
    // in writeReport.
    return writeReport(rankEntries(read->runs.entries), files,
                       read->runs.lastDay.isValid() ? read->runs.lastDay : QDate::currentDate());
}

}  // namespace korvalo
