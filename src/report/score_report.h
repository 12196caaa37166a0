#pragma once

#include "scores/score_ranking.h"

#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QList>
#include <QString>

namespace korvalo {

// A results page for an event, to print and pin up: the event's name and date, the ranking with
// short names only (shortPlayerName: never an address), the stand where a merged list names one,
// and the spread of the scores as a small bar chart. In Dutch, the players' language.
struct ReportOptions {
    QString event;  // the event's name, the page's title
    QDate date;     // the event's date
    int top = 0;    // only the best this many places; 0 for all
};

// One bar of the chart: the scores from `from` up to `to` (both included) and how many there are.
struct SpreadBar {
    qint64 from = 0;
    qint64 to = 0;
    int count = 0;
};

// The scores in bars of one round width (1, 2 or 5 times a power of ten), at most about twelve,
// lowest first; none for no scores.
QList<SpreadBar> scoreSpread(const QList<qint64>& scores);

// The chart of the spread drawn at `scale` times its size in points (more pixels for print).
QImage spreadChart(const QList<SpreadBar>& bars, qreal scale);

// The page as one HTML file of its own (UTF-8, the chart inside it as a PNG), to open in any
// browser and print.
QByteArray htmlReport(const QList<RankedEntry>& ranked, const ReportOptions& options);

// The page as a PDF (A4), through Qt's own document and PDF writer; pages are numbered and the
// ranking's head is repeated on each.
QByteArray pdfReport(const QList<RankedEntry>& ranked, const ReportOptions& options);

}  // namespace korvalo
