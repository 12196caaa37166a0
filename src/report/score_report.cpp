/*
 * Turns a ranked score list into a Dutch result sheet, as a web page or as an A4 PDF. Both entry
 * points sort the entries into a Page, draw the spread of the scores as a bar chart and pass the
 * two to one HTML builder. The web page carries its chart inside itself as a data URI, while the
 * PDF is that HTML laid out by a QTextDocument which gets the chart as a named resource. The chart
 * and the run count cover every scored entry, also when the tables are cut to the best places. The
 * input must already be in order of rank.
 */
#include "report/score_report.h"

#include "scores/score_entry.h"

#include <QBuffer>
#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace korvalo {

namespace {

// The same family heads the font list in kStyle, so a change belongs in both.
const QString kFont = QStringLiteral("Liberation Sans");
// The chart's drawing units, and also the width and height of its img tag, whatever scale the
// picture is rendered at.
constexpr qreal kChartWidth = 480;   // points
constexpr qreal kChartHeight = 170;
// Limits the steps across the span of scores. Aligning the first bar can add one more: 9 to 128
// gives width 10 and thirteen bars, from 0 to 120.
constexpr int kMostBars = 12;

// Ink and bar colour return as hex values in kStyle (#1d2b3a and #2e6da4); keep them equal.
const QColor kInk(0x1d, 0x2b, 0x3a);
const QColor kBar(0x2e, 0x6d, 0xa4);
const QColor kGrid(0xd5, 0xdc, 0xe4);

QLocale dutch()
{
    return QLocale(QLocale::Dutch, QLocale::Netherlands);
}

// The event, names and stands come through here on their way into the markup, so a < or & in them
// shows as text.
QString escaped(const QString& text)
{
    return blankControls(text).toHtmlEscaped();
}

QString runsText(qsizetype n)
{
    return n == 1 ? QStringLiteral("1 rit") : QStringLiteral("%1 ritten").arg(n);
}

// The smallest of 1, 2, 5, 10, 20, 50, ... that takes `amount` in at most `most` steps.
qint64 niceStep(qint64 amount, qint64 most)
{
    // The division rounds up. For 65 in at most 12 steps, 1, 2 and 5 need 65, 33 and 13 steps, and
    // 10 needs 7, so the result is 10. `most` must be at least 1, or no step would ever do for a
    // positive amount.
    for (qint64 power = 1;; power *= 10) {
        for (const qint64 step : {1, 2, 5}) {
            if ((amount + step * power - 1) / (step * power) <= most)
                return step * power;
        }
    }
}

// C++ division rounds towards zero, which is too high for a negative value: -7 with step 5 gives
// -1, corrected to -2, hence -10. The step must be positive.
qint64 floorTo(qint64 value, qint64 step)
{
    const qint64 q = value / step;
    return (value % step != 0 && value < 0 ? q - 1 : q) * step;
}

QString barLabel(const SpreadBar& bar)
{
    return bar.from == bar.to ? QString::number(bar.from)
                              : QStringLiteral("%1–%2").arg(bar.from).arg(bar.to);
}

struct Page {
    QList<RankedEntry> shown;  // scored entries within the places asked for
    QList<qint64> scores;      // of every scored entry
    qsizetype unscored = 0;    // lines that have no score in the game's form
    bool stands = false;
};

// Splits the ranking into what the tables show and what the chart and the run count use. Blank
// lines without a score are passed over silently; other unscored lines are counted for the footer.
Page pageOf(const QList<RankedEntry>& ranked, const ReportOptions& options)
{
    Page page;
    for (const RankedEntry& r : ranked) {
        if (!r.parsed.scored) {
            if (!r.entry.trimmed().isEmpty())
                ++page.unscored;
            continue;
        }
        // Taken before the cut below, so that the chart and the run count do not depend on
        // options.top.
        page.scores << r.parsed.score;
        // The cut is by rank, not by number of rows: entries sharing the last place all stay in. A
        // top of 0 or less shows everything.
        if (options.top > 0 && r.rank > options.top)
            continue;
        page.shown << r;
        // Looks at shown entries only, so a stand further down the list does not bring an empty
        // column into the table.
        page.stands = page.stands || !r.parsed.stand.isEmpty();
    }
    return page;
}

QString nameOf(const RankedEntry& r)
{
    const QString name = shortPlayerName(r.parsed.player);
    return name.isEmpty() ? QStringLiteral("(geen naam)") : name;
}

// Used for both the browser and the QTextDocument behind the PDF, which knows only a subset of
// CSS. Widths, alignment and row colours are therefore also given as attributes in the markup.
const char* const kStyle = R"(
body { font-family: 'Liberation Sans', Arial, Helvetica, sans-serif; color: #1d2b3a; font-size: 12pt; }
h1 { font-size: 28pt; margin-bottom: 0; }
h2 { font-size: 14pt; margin-top: 18pt; margin-bottom: 6pt; color: #2e6da4; }
p.sub { font-size: 13pt; color: #51606f; margin-top: 2pt; margin-bottom: 12pt; }
td.medal { font-size: 24pt; font-weight: bold; }
td.pname { font-size: 18pt; font-weight: bold; }
td.pscore { font-size: 18pt; font-weight: bold; }
th { background-color: #1d2b3a; color: #ffffff; font-weight: bold; }
tr.even td { background-color: #eef2f6; }
td.place { font-weight: bold; }
p.foot { font-size: 9pt; color: #6b7886; margin-top: 14pt; }
@media print { h2 { page-break-after: avoid; } tr { page-break-inside: avoid; } }
)";

QString medalColour(int rank)
{
    switch (rank) {
    case 1: return QStringLiteral("#f2c94c");
    case 2: return QStringLiteral("#d5d9de");
    case 3: return QStringLiteral("#e3a76f");
    default: return QStringLiteral("#ffffff");
    }
}

// Only for a browser: a page of a readable width in the middle of a wide window.
const char* const kBrowserStyle = "\nbody { max-width: 48em; margin: 1.5em auto; padding: 0 1em; }\n";

// Builds the whole document for both outputs. chartSource goes into the img tag unescaped, so it
// must be fit for an attribute; without shown entries it is not used at all.
QString pageHtml(const Page& page, const ReportOptions& options, const QString& chartSource,
                 bool forBrowser)
{
    const QLocale nl = dutch();
    QString html;
    // Title and style go in with one arg() call, which replaces both in a single pass: a %2 in the
    // event's name stays as typed.
    html += QStringLiteral("<!DOCTYPE html>\n<html lang=\"nl\"><head><meta charset=\"utf-8\">"
                           "<title>%1 – uitslag</title><style>%2</style></head><body>\n")
                .arg(escaped(options.event),
                     QString::fromLatin1(kStyle) + (forBrowser ? QString::fromLatin1(kBrowserStyle) : QString()));
    html += QStringLiteral("<h1>%1</h1>\n").arg(escaped(options.event));
    QStringList sub{QStringLiteral("Uitslag")};
    if (options.date.isValid())
        sub << nl.toString(options.date, QStringLiteral("dddd d MMMM yyyy"));
    sub << runsText(page.scores.size()) << QStringLiteral("lager is beter");
    html += QStringLiteral("<p class=\"sub\">%1</p>\n").arg(sub.join(QStringLiteral(" · ")));

    if (page.shown.isEmpty()) {
        html += QStringLiteral("<p>Nog geen ritten met een score.</p>\n");
    } else {
        // The best three, large, in their medal colours.
        html += QStringLiteral("<table class=\"podium\" width=\"100%\" cellspacing=\"3\" cellpadding=\"10\">\n");
        // Stops at the first rank past 3, which is why the entries must be in order of rank.
        // Shared places can make this more than three rows, each in the colour of its rank.
        for (qsizetype i = 0; i < page.shown.size() && page.shown[i].rank <= 3; ++i) {
            const RankedEntry& r = page.shown[i];
            html += QStringLiteral("<tr bgcolor=\"%1\"><td class=\"medal\" width=\"12%\" align=\"center\" valign=\"middle\">%2</td>"
                                   "<td class=\"pname\" valign=\"middle\">%3%4</td>"
                                   "<td class=\"pscore\" width=\"20%\" align=\"right\" valign=\"middle\">%5</td></tr>\n")
                        .arg(medalColour(r.rank))
                        .arg(r.rank)
                        .arg(escaped(nameOf(r)),
                             r.parsed.stand.isEmpty()
                                 ? QString()
                                 : QStringLiteral(" <span style=\"font-size: 10pt; font-weight: normal\">(%1)</span>")
                                       .arg(escaped(r.parsed.stand)))
                        .arg(r.parsed.score);
        }
        html += QStringLiteral("</table>\n");
        html += QStringLiteral("<h2>Spreiding van de scores</h2>\n<p><img src=\"%1\" width=\"%2\" height=\"%3\" "
                               "alt=\"Staafdiagram: hoeveel ritten elke score haalden\"></p>\n")
                    .arg(chartSource)
                    .arg(int(kChartWidth))
                    .arg(int(kChartHeight));

        html += QStringLiteral("<h2>%1</h2>\n").arg(options.top > 0 ? QStringLiteral("De beste %1").arg(options.top)
                                                                  : QStringLiteral("Alle plaatsen"));
        html += QStringLiteral("<table class=\"ranking\" width=\"100%\" cellspacing=\"0\" cellpadding=\"3\">\n"
                               "<thead><tr><th align=\"center\" width=\"14%\">Plaats</th><th align=\"left\">Naam</th>");
        // The header cell and the cell in each row hang on the same flag; if they differed, the
        // scores would slide under the wrong heading.
        if (page.stands)
            html += QStringLiteral("<th align=\"left\" width=\"24%\">Stand</th>");
        html += QStringLiteral("<th align=\"right\" width=\"16%\">Score</th></tr></thead>\n<tbody>\n");
        for (qsizetype i = 0; i < page.shown.size(); ++i) {
            const RankedEntry& r = page.shown[i];
            // i counts from 0, so the second, fourth and later even rows get the tint.
            html += QStringLiteral("<tr%1><td class=\"place\" align=\"center\">%2</td><td>%3</td>")
                        .arg(i % 2 ? QStringLiteral(" class=\"even\" bgcolor=\"#eef2f6\"") : QString(),
                             QString::number(r.rank), escaped(nameOf(r)));
            if (page.stands)
                html += QStringLiteral("<td>%1</td>").arg(escaped(r.parsed.stand));
            html += QStringLiteral("<td align=\"right\">%1</td></tr>\n").arg(r.parsed.score);
        }
        html += QStringLiteral("</tbody></table>\n");
    }

    QStringList foot;
    if (page.unscored > 0)
        foot << QStringLiteral("%1 %2 zonder score staan niet in deze uitslag.")
                    .arg(page.unscored)
                    .arg(page.unscored == 1 ? QStringLiteral("regel") : QStringLiteral("regels"));
    // The time of making is part of the text, so the same scores give a different document a
    // minute later.
    foot << QStringLiteral("Gelijke scores delen een plaats. Gemaakt met Korvalo op %1.")
                .arg(nl.toString(QDateTime::currentDateTime(), QStringLiteral("d MMMM yyyy HH:mm")));
    html += QStringLiteral("<p class=\"foot\">%1</p>\n</body></html>\n").arg(foot.join(u' '));
    return html;
}

QByteArray pngOf(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

}  // namespace

// Makes bars of equal, round width without gaps between them; a range nobody scored in keeps its
// bar with count 0. Scores 23 to 87 give width 10 and seven bars, 20–29 up to 80–89.
QList<SpreadBar> scoreSpread(const QList<qint64>& scores)
{
    if (scores.isEmpty())
        return {};
    // Both ends count, hence the + 1: 23 to 87 spans 65 scores, and equal scores span 1, not 0.
    const auto [low, high] = std::minmax_element(scores.begin(), scores.end());
    const qint64 width = niceStep(*high - *low + 1, kMostBars);
    const qint64 first = floorTo(*low, width);
    QList<SpreadBar> bars;
    for (qint64 from = first; from <= *high; from += width)
        bars.append(SpreadBar{from, from + width - 1, 0});
    // first is at or below the lowest score, so the index cannot be negative: with first 20 and
    // width 10, 23 falls in bar 0 and 87 in bar 6.
    for (const qint64 score : scores)
        ++bars[(score - first) / width].count;
    return bars;
}

// Draws in points; the scale only adds pixels. No bars give a plain white picture of the same
// size.
QImage spreadChart(const QList<SpreadBar>& bars, qreal scale)
{
    QImage image(QSize(qRound(kChartWidth * scale), qRound(kChartHeight * scale)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // 72 dots to the inch of 0.0254 m, times the scale, keeps the physical size constant: at scale
    // 5 the picture is 2400 pixels wide at 360 dpi, still 480 points.
    image.setDotsPerMeterX(qRound(72.0 / 0.0254 * scale));
    image.setDotsPerMeterY(qRound(72.0 / 0.0254 * scale));
    if (bars.isEmpty())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);

    QFont font(kFont);
    // A pixel size follows the painter's scale alone. A point size would also grow with the
    // resolution set on the image, and so count the scale twice.
    font.setPixelSize(9);
    painter.setFont(font);
    const QFontMetricsF metrics(font);

    const int most = std::max_element(bars.begin(), bars.end(), [](const SpreadBar& a, const SpreadBar& b) {
                         return a.count < b.count;
                     })->count;
    // Grid lines at a round number of runs, at most five.
    const int step = int(niceStep(std::max(most, 1), 5));
    const int top = ((std::max(most, 1) + step - 1) / step) * step;

    // The left margin holds the run numbers and the upright caption, the bottom one the bar labels
    // and the score caption. The 12 above leave room for the count over a bar that reaches the
    // top.
    const QRectF plot(34, 12, kChartWidth - 44, kChartHeight - 12 - 34);
    painter.setPen(QPen(kGrid, 0.6));
    for (int v = 0; v <= top; v += step) {
        const qreal y = plot.bottom() - plot.height() * v / top;
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(kInk);
        painter.drawText(QRectF(0, y - 6, plot.left() - 5, 12), Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
        painter.setPen(QPen(kGrid, 0.6));
    }

    const qreal slot = plot.width() / bars.size();
    const qreal gap = std::min<qreal>(6, slot * 0.18);
    // Labels that do not fit under their bar give way to the bar's lowest score.
    bool ranges = true;
    // One label that is too wide switches them all, so ranges and single scores do not mix along
    // the axis.
    for (const SpreadBar& bar : bars)
        ranges = ranges && metrics.horizontalAdvance(barLabel(bar)) <= slot - 1;
    for (qsizetype i = 0; i < bars.size(); ++i) {
        const SpreadBar& bar = bars[i];
        const qreal x = plot.left() + slot * i;
        const qreal h = plot.height() * bar.count / top;
        painter.fillRect(QRectF(x + gap / 2, plot.bottom() - h, slot - gap, h), kBar);
        painter.setPen(kInk);
        if (bar.count > 0)
            painter.drawText(QRectF(x, plot.bottom() - h - 12, slot, 11), Qt::AlignHCenter | Qt::AlignBottom,
                             QString::number(bar.count));
        // The box reaches 4 points past the slot on both sides, which gives a long single number
        // some room.
        painter.drawText(QRectF(x - 4, plot.bottom() + 3, slot + 8, 12), Qt::AlignHCenter | Qt::AlignTop,
                         ranges ? barLabel(bar) : QString::number(bar.from));
    }
    painter.setPen(QPen(kInk, 0.8));
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());

    QFont caption = font;
    caption.setItalic(true);
    painter.setFont(caption);
    painter.drawText(QRectF(plot.left(), kChartHeight - 15, plot.width(), 12), Qt::AlignHCenter,
                     QStringLiteral("score (lager is beter)"));
    painter.save();
    // Moves the origin to the middle of the axis before turning, so the text box can be centred on
    // 0, 0. The restore below undoes both.
    painter.translate(9, plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-40, -6, 80, 12), Qt::AlignCenter, QStringLiteral("ritten"));
    painter.restore();
    return image;
}

QByteArray htmlReport(const QList<RankedEntry>& ranked, const ReportOptions& options)
{
    const Page page = pageOf(ranked, options);
    // Twice the nominal size, so the chart stays sharp when zoomed or on a dense screen.
    const QByteArray png = pngOf(spreadChart(scoreSpread(page.scores), 2));
    return pageHtml(page, options, QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()),
                    true)
        .toUtf8();
}

QByteArray pdfReport(const QList<RankedEntry>& ranked, const ReportOptions& options)
{
    const Page page = pageOf(ranked, options);
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        // The enclosing block ends the writer's life before the bytes are returned, while the
        // buffer it writes to still exists.
        QPdfWriter writer(&buffer);
        writer.setTitle(options.event + QStringLiteral(" – uitslag"));
        writer.setCreator(QStringLiteral("korvalo-scores"));
        writer.setResolution(300);
        // The document's printing gives each page margins of 2 cm of its own (and a page number).
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        QTextDocument document;
        QFont font(kFont, 11);
        document.setDefaultFont(font);
        // The document finds the picture by this name, so it must equal the chart source given to
        // pageHtml below.
        document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("chart.png")),
                             spreadChart(scoreSpread(page.scores), 5));
        document.setHtml(pageHtml(page, options, QStringLiteral("chart.png"), false));
        document.print(&writer);
    }
    return pdf;
}

}  // namespace korvalo
