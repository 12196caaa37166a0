#pragma once

#include "score_command.h"

#include "command_line.h"

#include <QChar>
#include <QDate>
#include <QList>
#include <QString>

namespace korvalo {

struct RankedEntry;

// korvalo-scores list, export and report: the ranking of a list file or, with --store, of an
// event's runs in the event store.
class ListReading : public ScoreCommand {
public:
    ListReading(QIODevice& out, QIODevice& err);

    int list(const CommandLine& line);
    int exportRanking(const CommandLine& line);
    int report(const CommandLine& line);

private:
    enum class ExportFormat { Csv, Json, Spreadsheet };

    struct ReportFiles {
        QString html;
        QString pdf;
        QString event;
        QDate date;  // invalid: the day the list was last written
        int top = 0;
    };

    int listFile(const QString& path, bool lineNumbers);
    int exportFile(const QString& path, ExportFormat format, QChar separator, const QString& file);
    int reportFile(const QString& path, const ReportFiles& files);
    int listStore(const CommandLine::Store& store);
    int exportStore(const CommandLine::Store& store, ExportFormat format, QChar separator, const QString& file);
    int reportStore(const CommandLine::Store& store, ReportFiles files);

    // Writes the export or the report of a ranking (shared by a list file and the store).
    int writeExport(const QList<RankedEntry>& ranked, ExportFormat format, QChar separator, const QString& file);
    int writeReport(const QList<RankedEntry>& ranked, const ReportFiles& files, const QDate& date);
};

}  // namespace korvalo
