/*
 * Fills a window with labels, tables, a code and a drawn scene, and turns run and score data into
 * their texts and colours. The constructor makes the widgets as children of the window, which owns
 * them; layOut then gives them their places and may be repeated for each new layout. The show
 * methods put new values into widgets that already exist. For the scene, showCourse and
 * showReading only store what to draw and drawScene has it drawn, so a change of picture takes
 * both calls, in that order.
 */
#include "app/track_board.h"

#include "app/fit_label.h"
#include "app/page_code_view.h"
#include "app/track_scene_view.h"
#include "common/number_text.h"
#include "track/devices_line.h"
#include "track/ranking.h"
#include "track/run_trace.h"
#include "track/track_layout.h"

#include <QCoreApplication>
#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace korvalo {

namespace {

// The board's texts are the window's: one context for the translator.
struct Words {
    // TrackBoard is no QObject and has no tr() of its own; the macro gives this struct a static
    // one that looks texts up under TrackWindow.
    Q_DECLARE_TR_FUNCTIONS(korvalo::TrackWindow)
};

const QColor kBackground(0x10, 0x14, 0x1c);
const QColor kText(0xec, 0xef, 0xf1);
const QColor kCaption(0x90, 0xa4, 0xae);
// Behind the newest entry's row, and the colour of the event title while it tells this stand's
// place.
const QColor kNewest(0xff, 0x8f, 0x00);
const QColor kNewestText(0x10, 0x14, 0x1c);
const QColor kFlash(0xe5, 0x39, 0x35);
// The devices line when the virtual brick stands in for a brick that was looked for.
const QColor kWarning(0xff, 0xca, 0x28);

// Changes one role in a copy of the widget's palette, so its other colours stay as they are.
// PageCodeView reads this same role when it paints its caption.
void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

}  // namespace

TrackBoard::TrackBoard(QWidget* window, const Course& course, bool event)
{
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, kBackground);
    palette.setColor(QPalette::WindowText, kText);
    window->setPalette(palette);
    window->setAutoFillBackground(true);

    // Made before the labels: later siblings stack above earlier ones, so a label that overlaps
    // the scene stays visible.
    m_scene = new TrackSceneView(course, window);
    m_scene->setAccessibleName(Words::tr("Baan"));
    createLabels(window, event);
}

// Makes each widget once, with its fixed text or empty, and leaves sizes and places to layOut. The
// event's title and rows are made only for an event; otherwise m_eventTitle stays null and
// m_eventRows empty, which is what layOut goes by.
void TrackBoard::createLabels(QWidget* window, bool event)
{
    auto label = [window](const QString& name, const QString& text, const QColor& colour, bool bold) {
        auto* made = new FitLabel(name, window);
        setTextColour(made, colour);
        made->setBold(bold);
        made->setFittedText(text);
        return made;
    };
    m_timeCaption = label(QStringLiteral("timeCaption"), Words::tr("Seconden"), kCaption, false);
    m_timeValue = label(QStringLiteral("timeValue"), QString(), kText, true);
    m_pointsCaption = label(QStringLiteral("pointsCaption"), Words::tr("Strafpunten"), kCaption, false);
    m_pointsValue = label(QStringLiteral("pointsValue"), QString(), kText, true);
    m_scoreCaption = label(QStringLiteral("scoreCaption"), Words::tr("Score"), kCaption, false);
    m_scoreValue = label(QStringLiteral("scoreValue"), QString(), kText, true);
    m_place = label(QStringLiteral("place"), QString(), kText, true);
    m_banner = label(QStringLiteral("banner"), QString(), kText, true);
    m_tableTitle = label(QStringLiteral("tableTitle"),
                         event ? Words::tr("Deze stand (lager is beter)") : Words::tr("Top 10 (lager is beter)"),
                         kCaption, false);
    // Serves both tables; the prefix keeps their widget names apart, as in rowName0 and
    // eventName0.
    const auto makeRows = [&label](const QString& prefix, QList<Row>& rows) {
        for (int i = 0; i < TrackLayout::kTableRows; ++i) {
            const QString n = QString::number(i);
            // The band behind a row marks the newest entry across the whole row.
            FitLabel* band = label(prefix + QStringLiteral("Band") + n, QString(), kText, false);
            // The band already exists when the three cells are made, so they stack above it and
            // its colour does not cover their text.
            Row row{band, label(prefix + QStringLiteral("Place") + n, QString(), kText, false),
                    label(prefix + QStringLiteral("Name") + n, QString(), kText, false),
                    label(prefix + QStringLiteral("Score") + n, QString(), kText, true)};
            row.place->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row.name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            row.name->setElides(true, 1.0);  // cut short rather than smaller: the rows stay even
            row.score->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            rows << row;
        }
    };
    makeRows(QStringLiteral("row"), m_rows);
    if (event) {
        m_eventTitle = label(QStringLiteral("eventTitle"), Words::tr("Alle stands"), kCaption, false);
        m_eventTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_eventTitle->setElides(true, 0.8);
        makeRows(QStringLiteral("event"), m_eventRows);
    }
    m_devices = label(QStringLiteral("devices"), QString(), kCaption, false);
    m_pageCode = new PageCodeView(window);
    // The code itself is painted in fixed black and white; this colours only the address under it.
    setTextColour(m_pageCode, kCaption);
    m_devices->setElides(true);
    for (FitLabel* value : {m_timeValue, m_pointsValue, m_scoreValue})
        value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_place->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_banner->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A long notice shrinks before it is cut short; a first name rarely needs either.
    m_banner->setElides(true, 0.6);
    for (FitLabel* caption : {m_timeCaption, m_pointsCaption, m_scoreCaption, m_tableTitle, m_devices})
        caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

bool TrackBoard::showsCourse() const
{
    return m_scene->showsCourse;
}

// Applies one computed layout to all the widgets, texts untouched. An empty rectangle means no
// room for a table row, the event title or the page's code, and hides that part until a later
// layout has a place for it.
void TrackBoard::layOut(const TrackLayout& layout)
{
    m_scene->setGeometry(layout.scene);
    const auto place = [](FitLabel* label, const QRect& rect, int px) {
        label->setGeometry(rect);
        label->setNominalPixelSize(px);
    };
    place(m_timeCaption, layout.timeCaption, layout.captionPx);
    place(m_pointsCaption, layout.pointsCaption, layout.captionPx);
    place(m_scoreCaption, layout.scoreCaption, layout.captionPx);
    place(m_timeValue, layout.timeValue, layout.valuePx);
    place(m_pointsValue, layout.pointsValue, layout.valuePx);
    place(m_scoreValue, layout.scoreValue, layout.valuePx);
    place(m_place, layout.place, layout.placePx);
    place(m_banner, layout.banner, layout.bannerPx);
    place(m_tableTitle, layout.tableTitle, layout.titlePx);
    const auto placeRows = [&place, &layout](QList<Row>& rows, const QList<QRect>& rects) {
        for (int i = 0; i < rows.size(); ++i) {
            // value() gives an empty rectangle past the end of the list, so rows the layout leaves
            // out are hidden rather than read out of range.
            const QRect row = rects.value(i);
            // Keeps the right-aligned place and score off the cell's edge: a row 40 pixels high
            // gives 4, one of 8 still gives 1.
            const int inset = std::max(1, row.height() / 10);
            rows[i].band->setGeometry(row);
            place(rows[i].place, TrackLayout::placeCell(row).adjusted(0, 0, -inset, 0), layout.rowPx);
            place(rows[i].name, TrackLayout::nameCell(row), layout.rowPx);
            place(rows[i].score, TrackLayout::scoreCell(row).adjusted(0, 0, -inset, 0), layout.rowPx);
            for (FitLabel* cell : {rows[i].band, rows[i].place, rows[i].name, rows[i].score})
                cell->setVisible(!row.isEmpty());
        }
    };
    placeRows(m_rows, layout.rows);
    // Null without an event, and then there are no event rows to place either.
    if (m_eventTitle) {
        // During a run the course has the room: the event's table waits for the next finish.
        place(m_eventTitle, layout.eventTitle, layout.titlePx);
        m_eventTitle->setVisible(!layout.eventTitle.isEmpty());
        placeRows(m_eventRows, layout.eventRows);
    }
    place(m_devices, layout.devices, layout.devicesPx);
    m_pageCode->setGeometry(layout.pageCode);
    // Needs both a place and a code. PageCodeView::setUrl shows the widget by the code alone, so
    // this line has to run after it to bring the layout's say back in.
    m_pageCode->setVisible(!layout.pageCode.isEmpty() && !m_pageCode->code().isNull());
    m_pageCode->raise();
}

void TrackBoard::showNumbers(int32_t seconds, double points)
{
    m_timeValue->setFittedText(integerText(seconds));
    m_pointsValue->setFittedText(floatText(points));
}

// An outage goes before everything else: its notice replaces the player's name as well as the call
// for the next one, and takes the warning colour. The colour is set on every call, so it goes back
// once the outage ends.
void TrackBoard::showBanner(bool running, bool outage, const QString& nameBox)
{
    if (outage)
        m_banner->setFittedText(Words::tr("Geen verbinding met de brick"));
    else
        m_banner->setFittedText(running ? firstName(nameBox) : Words::tr("Volgende speler"));
    setTextColour(m_banner, outage ? kWarning : kText);
}

// Wipes the last run's score and place. The time and points are not touched here; they change with
// showNumbers.
void TrackBoard::showRunStart(bool keysOnly)
{
    m_scoreValue->setFittedText(QString());
    // The player looks here, not at the form, so this says so where the run's place comes at
    // the finish.
    m_place->setFittedText(keysOnly ? Words::tr("Stuur met de pijltjestoetsen") : QString());
}

// Clears the score and puts the notice where the place would stand, leaving time and points as
// they were.
void TrackBoard::showVoided()
{
    m_scoreValue->setFittedText(QString());
    m_place->setFittedText(Words::tr("Rit afgebroken"));
}

void TrackBoard::showScore(int score)
{
    m_scoreValue->setFittedText(integerText(score));
}

void TrackBoard::showFinishPlace(const HallEntry& newest, int total)
{
    m_place->setFittedText(finishWords(newest, total));
}

// Rewrites every row of the stand's own table, so nothing of an earlier standing is left. With the
// newest entry in 14th place and ten entries in the best list, the row after the best ones shows
// it as "14."; when it is among the best, that row stays blank.
void TrackBoard::showStanding(const HallStanding& standing)
{
    // An entry is recognised by its row, not by name or score, which two entries may share. -1
    // stands for no newest entry.
    const int newestRow = standing.newest ? standing.newest->row : -1;
    qsizetype newestAt = -1;
    for (qsizetype i = 0; i < standing.best.size(); ++i) {
        if (standing.best[i].row == newestRow) {
            newestAt = i;
            break;
        }
    }
    // The best ten, and the newest entry below them when it ranks lower.
    const bool newestBelow = standing.newest && newestAt < 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        const HallEntry* entry = nullptr;
        if (i < standing.best.size() && i < TrackLayout::kBestRows)
            entry = &standing.best[i];
        else if (i == TrackLayout::kBestRows && newestBelow)
            entry = &*standing.newest;
        const Row& row = m_rows[i];
        // A row without an entry must lose its band too, or the mark of an earlier newest entry
        // would stay on an empty line.
        if (!entry) {
            for (FitLabel* cell : {row.place, row.name, row.score})
                cell->setFittedText(QString());
            row.band->setBackdrop(Qt::transparent);
            continue;
        }
        row.place->setFittedText(integerText(entry->place) + u'.');
        row.name->setFittedText(entry->name);
        row.score->setFittedText(integerText(entry->score));
        // Holds for both cases, since the entry below the best ones is the newest itself.
        const bool newest = entry->row == newestRow;
        row.band->setBackdrop(newest ? kNewest : QColor(Qt::transparent));
        for (FitLabel* cell : {row.place, row.name, row.score})
            setTextColour(cell, newest ? kNewestText : kText);
    }
}

// Fills the event's table and its title. Call it only on a board made with an event: the title is
// used here without a null check.
void TrackBoard::showEventStanding(const EventStanding& standing,
                                   const std::optional<EventStand::Newest>& newest, const QString& stand)
{
    // This stand's newest finish: its row among the best ten, else a row below them.
    const bool followed = newest && standing.followed == newest->runId && standing.followedPlace > 0;
    qsizetype newestAt = -1;
    for (qsizetype i = 0; followed && i < standing.best.size(); ++i) {
        const EventStandingEntry& entry = standing.best[i];
        // The entry is matched by place, stand and score together, because another stand can hold
        // the same place with the same score.
        if (entry.place == standing.followedPlace && entry.stand == stand && entry.score == newest->score) {
            newestAt = i;
            break;
        }
    }
    for (int i = 0; i < m_eventRows.size(); ++i) {
        const Row& row = m_eventRows[i];
        QStringList cells;
        if (i < standing.best.size() && i < TrackLayout::kBestRows) {
            const EventStandingEntry& entry = standing.best[i];
            cells = {integerText(entry.place) + u'.', entry.name, integerText(entry.score)};
        } else if (i == TrackLayout::kBestRows && followed && newestAt < 0) {
            cells = {integerText(standing.followedPlace) + u'.', newest->name, integerText(newest->score)};
        }
        // With no cells value() gives empty strings, which blanks a row that has no entry.
        row.place->setFittedText(cells.value(0));
        row.name->setFittedText(cells.value(1));
        row.score->setFittedText(cells.value(2));
        // The row after the best ones has cells only when the finish was not found among them, so
        // at most one row is marked. Without a followed finish newestAt stays -1 and matches no
        // row.
        const bool marked = !cells.isEmpty() && followed && (i == newestAt || i == TrackLayout::kBestRows);
        row.band->setBackdrop(marked ? kNewest : QColor(Qt::transparent));
        for (FitLabel* cell : {row.place, row.name, row.score})
            setTextColour(cell, marked ? kNewestText : kText);
    }
    // The title tells this stand's newest finish's place among all stands once the store has it,
    // and says so when what shows is the last known.
    QString title = followed ? eventPlaceText(standing.followedPlace, standing.total) : Words::tr("Alle stands");
    // A standing that is not live but gives no reason gets no addition. The colour below repeats
    // this test, so change both together; there the warning goes before the newest finish's
    // colour.
    if (!standing.live && !standing.reason.isEmpty())
        title += Words::tr(" (geen verbinding)");
    m_eventTitle->setFittedText(title);
    setTextColour(m_eventTitle, !standing.live && !standing.reason.isEmpty() ? kWarning
                                : followed                                 ? kNewest
                                                                           : kCaption);
}

void TrackBoard::showDevices(const DevicesState& devices)
{
    m_devices->setFittedText(devicesLine(devices));
    setTextColour(m_devices, devices.warns() ? kWarning : kCaption);
}

// True tells the caller to lay out again, since the address has changed and the code may need room
// or give it up.
bool TrackBoard::showPageUrl(const QString& url)
{
    return m_pageCode->setUrl(url);
}

// Stores the robot, its trail and its off-track stretches for the next drawScene. The same nowMs
// and delayMs go to pose and trail, so the trail belongs to the moment at which the robot is
// shown.
void TrackBoard::showCourse(const RunTrace& trace, const Pose& atRest, qint64 nowMs, qint64 delayMs,
                            qint64 trailMs)
{
    m_scene->showsCourse = true;
    CourseScene& scene = m_scene->course;
    scene.robot = trace.isEmpty() ? atRest : trace.poseAt(nowMs, delayMs);
    scene.trail = trace.trail(nowMs, delayMs, trailMs);
    scene.offTrack = trace.offTrackStretches();
}

void TrackBoard::showReading(int threshold, std::optional<brick::Poll> poll, const JoystickReading& stick,
                             bool keysDrive)
{
    m_scene->showsCourse = false;
    ReadingScene& scene = m_scene->reading;
    scene.threshold = threshold;
    // Cleared first, as is the stick below, so that a missing poll or an unanswered stick leaves
    // no value from an earlier call in the picture.
    scene.reading.reset();
    if (poll)
        scene.reading = poll->reading;
    scene.keysDrive = keysDrive;
    scene.stick.reset();
    if (stick.answered)
        scene.stick = QPointF(stick.x / 65535.0, stick.y / 65535.0);
}

void TrackBoard::showPointsFlash(qint64 ageMs, qint64 fadeMs, bool drawNow)
{
    QColor flash = kFlash;
    // Fades in a straight line from 0.9: with fadeMs 400 and ageMs 100 the opacity is 0.9 * 0.75 =
    // 0.675. From fadeMs on it is zero, and for an age of zero or more the test also keeps a
    // fadeMs of 0 out of the division.
    flash.setAlphaF(ageMs < fadeMs ? 0.9f * (1.0f - static_cast<float>(ageMs) / fadeMs) : 0.0f);
    // A flash too faint for alpha() to count becomes plain transparent, one value for no flash
    // whatever the red beneath. repaint() draws within this call, where update() would wait for
    // the event loop.
    if (m_pointsValue->setBackdrop(flash.alpha() > 0 ? flash : QColor(Qt::transparent)) && drawNow)
        m_pointsValue->repaint();
}

// Draws what the last showCourse or showReading stored.
void TrackBoard::drawScene(bool whole)
{
    m_scene->drawNow(whole);
}

void TrackBoard::describeCourse(bool offTrack)
{
    describe(offTrack ? Words::tr("robot naast de baan") : Words::tr("robot op de baan"));
}

// Without a poll the description is emptied, so a screen reader is not given an old reading.
void TrackBoard::describeReading(std::optional<brick::Poll> poll, int threshold)
{
    if (!poll) {
        describe(QString());
        return;
    }
    describe(Words::tr("lichtmeting %1, drempel %2").arg(integerText(poll->reading), integerText(threshold)));
}

// Callers may repeat the same words; only a change is passed on to the view.
void TrackBoard::describe(const QString& description)
{
    if (description != m_scene->accessibleDescription())
        m_scene->setAccessibleDescription(description);
}

}  // namespace korvalo
