#include "app/track_window.h"

#include "app/event_stand.h"
#include "app/fit_label.h"
#include "app/page_code_view.h"
#include "app/track_scene_view.h"
#include "common/number_text.h"
#include "link/brick_vocabulary.h"
#include "run/run_session.h"
#include "scores/score_list.h"
#include "scores/score_ranking.h"
#include "sim/virtual_brick.h"
#include "track/devices_line.h"
#include "track/sound_cues.h"
#include "track/track_layout.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QSettings>
#include <QShowEvent>
#include <QWindow>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <sys/resource.h>

namespace korvalo {

namespace {

const QColor kBackground(0x10, 0x14, 0x1c);
const QColor kText(0xec, 0xef, 0xf1);
const QColor kCaption(0x90, 0xa4, 0xae);
const QColor kNewest(0xff, 0x8f, 0x00);
const QColor kNewestText(0x10, 0x14, 0x1c);
const QColor kFlash(0xe5, 0x39, 0x35);
// The devices line when the virtual brick stands in for a brick that was looked for.
const QColor kWarning(0xff, 0xca, 0x28);

const char* const kScreenKey = "screen";
const char* const kGeometryKey = "geometry";
const char* const kFullScreenKey = "fullScreen";

// The ranking thread's nice value: a tenth of the GUI thread's share of a busy core, or so.
constexpr int kRankingNice = 10;

// The GUI thread's own CPU time. A frame's budget counts the drawing's own work: on a busy machine
// the wall clock also counts time slices given to other processes, which a tick would lose as well
// with no frame in its way.
double threadCpuMs()
{
#ifdef CLOCK_THREAD_CPUTIME_ID
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
#else
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch());
#endif
}

bool samePose(const Pose& a, const Pose& b)
{
    return a.x == b.x && a.y == b.y && a.heading == b.heading;
}

std::unique_ptr<QSettings> openSettings(const QString& file)
{
    if (file.isEmpty())
        return std::make_unique<QSettings>(QStringLiteral("Korvalo"), QStringLiteral("baan"));
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

}  // namespace

TrackWindow::TrackWindow(TrackWindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_services(std::move(services))
    , m_hallNotice(scoreFilePath(m_services.session.scoreLocation()))
{
    setObjectName(QStringLiteral("TrackWindow"));
    setWindowTitle(tr("Korvalo - baan"));
    // The game ends with its main window; this one only shows.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(320, 200);
    resize(960, 600);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kBackground);
    palette.setColor(QPalette::WindowText, kText);
    setPalette(palette);
    setAutoFillBackground(true);

    const VirtualBrick* brick = m_services.virtualBrick ? m_services.virtualBrick() : nullptr;
    m_scene = new TrackSceneView(brick ? brick->course() : Course(), this);
    m_scene->setAccessibleName(tr("Baan"));
    createLabels();

    const RunSession& session = m_services.session;
    connect(&session, &RunSession::runningChanged, this, &TrackWindow::onRunningChanged);
    connect(&session, &RunSession::polled, this, &TrackWindow::onBrickPolled);
    // The seconds follow the run's clock on every tick, also those in which the brick is silent.
    connect(&session, &RunSession::secondsChanged, this, &TrackWindow::refreshNumbers);
    connect(&session, &RunSession::outageChanged, this, [this] {
        refreshBanner();
        refreshDevices();
    });
    connect(&session, &RunSession::penaltyCharged, this, &TrackWindow::onPointsCharged);
    connect(&session, &RunSession::runScored, this, &TrackWindow::onRunScored);
    connect(&session, &RunSession::thresholdChanged, this, &TrackWindow::requestFrame);

    const ScoreList& scores = m_services.session.scores();
    connect(&scores, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                // One row at a time is a finished run; more at once is a list being loaded.
                if (first == last) {
                    const ScoreList& list = m_services.session.scores();
                    m_newest = QPersistentModelIndex(list.index(first));
                    if (list.at(first) == m_pending)
                        m_pending.clear();
                }
                refreshTable();
            });
    connect(&scores, &QAbstractItemModel::modelReset, this, [this] {
        m_newest = QPersistentModelIndex();
        refreshTable();
    });
    connect(&scores, &QAbstractItemModel::rowsRemoved, this, &TrackWindow::refreshTable);
    connect(&scores, &QAbstractItemModel::dataChanged, this, &TrackWindow::refreshTable);
    m_rankPool.setMaxThreadCount(1);
    connect(&m_ranker, &QFutureWatcher<HallStanding>::finished, this, [this] {
        m_standing = m_ranker.result();
        m_ranking = false;
        if (m_rankAgain) {
            m_rankAgain = false;
            refreshTable();
        }
        showStanding();
    });

    m_frames.setTimerType(Qt::PreciseTimer);
    connect(&m_frames, &QTimer::timeout, this, &TrackWindow::onFrameTimer);
    m_devicesTimer.setInterval(kDevicesRefreshMs);
    connect(&m_devicesTimer, &QTimer::timeout, this, &TrackWindow::refreshDevices);
    m_devicesTimer.start();
    // Saved a moment after the operator has moved or sized the window, so a game that is killed
    // rather than closed still opens the window there next time.
    m_saveSoon.setSingleShot(true);
    m_saveSoon.setInterval(kSaveDelayMs);
    connect(&m_saveSoon, &QTimer::timeout, this, &TrackWindow::saveSettings);
    if (const EventStand* event = m_services.event) {
        // Both come from the store's own threads: no polling here.
        connect(event, &EventStand::stateChanged, this, &TrackWindow::refreshDevices);
        connect(event, &EventStand::standingChanged, this, &TrackWindow::showEventStanding);
        showEventStanding();
    }

    refreshNumbers();
    refreshBanner();
    refreshTable();
    refreshDevices();
    applyLayout();
    drawFrame();
}

TrackWindow::~TrackWindow()
{
    if (isVisible())
        saveSettings();
    m_ranker.waitForFinished();
}

void TrackWindow::createLabels()
{
    auto label = [this](const QString& name, const QString& text, const QColor& colour, bool bold) {
        auto* made = new FitLabel(name, this);
        setTextColour(made, colour);
        made->setBold(bold);
        made->setFittedText(text);
        return made;
    };
    m_timeCaption = label(QStringLiteral("timeCaption"), tr("Seconden"), kCaption, false);
    m_timeValue = label(QStringLiteral("timeValue"), QString(), kText, true);
    m_pointsCaption = label(QStringLiteral("pointsCaption"), tr("Strafpunten"), kCaption, false);
    m_pointsValue = label(QStringLiteral("pointsValue"), QString(), kText, true);
    m_scoreCaption = label(QStringLiteral("scoreCaption"), tr("Score"), kCaption, false);
    m_scoreValue = label(QStringLiteral("scoreValue"), QString(), kText, true);
    m_place = label(QStringLiteral("place"), QString(), kText, true);
    m_banner = label(QStringLiteral("banner"), QString(), kText, true);
    m_tableTitle = label(QStringLiteral("tableTitle"),
                         m_services.event ? tr("Deze stand (lager is beter)") : tr("Top 10 (lager is beter)"),
                         kCaption, false);
    const auto makeRows = [&label](const QString& prefix, QList<Row>& rows) {
        for (int i = 0; i < TrackLayout::kTableRows; ++i) {
            const QString n = QString::number(i);
            // The band behind a row marks the newest entry across the whole row.
            FitLabel* band = label(prefix + QStringLiteral("Band") + n, QString(), kText, false);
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
    if (m_services.event) {
        m_eventTitle = label(QStringLiteral("eventTitle"), tr("Alle stands"), kCaption, false);
        m_eventTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_eventTitle->setElides(true, 0.8);
        makeRows(QStringLiteral("event"), m_eventRows);
    }
    m_devices = label(QStringLiteral("devices"), QString(), kCaption, false);
    m_pageCode = new PageCodeView(this);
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

void TrackWindow::applyLayout()
{
    const TrackLayout layout = trackLayout(size(), m_services.session.phase() == RunSession::Phase::Running,
                                           m_services.event != nullptr);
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
            const QRect row = rects.value(i);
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
    if (m_eventTitle) {
        // During a run the course has the room: the event's table waits for the next finish.
        place(m_eventTitle, layout.eventTitle, layout.titlePx);
        m_eventTitle->setVisible(!layout.eventTitle.isEmpty());
        placeRows(m_eventRows, layout.eventRows);
    }
    place(m_devices, layout.devices, layout.devicesPx);
    m_pageCode->setGeometry(layout.pageCode);
    m_pageCode->setVisible(!layout.pageCode.isEmpty() && !m_pageCode->code().isNull());
    m_pageCode->raise();
}

void TrackWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyLayout();
    if (isVisible())
        m_saveSoon.start();
}

void TrackWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (isVisible())
        m_saveSoon.start();
}

qint64 TrackWindow::nowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(m_services.clock->now()).count();
}

const VirtualBrick* TrackWindow::drivenVirtualBrick() const
{
    if (m_services.session.state().portName != brick::virtualBrickPort() || !m_services.virtualBrick)
        return nullptr;
    return m_services.virtualBrick();
}

void TrackWindow::onRunningChanged(bool running)
{
    // During a run the course has the larger share, between runs the best ten.
    applyLayout();
    m_drawWhole = true;
    refreshBanner();
    if (running) {
        onRunStarted();
        return;
    }
    // A finish keeps its result in view until the next Start; a voided run says so, its numbers
    // and marks left in view.
    if (m_services.session.phase() == RunSession::Phase::Voided) {
        m_scoreValue->setFittedText(QString());
        m_place->setFittedText(tr("Rit afgebroken"));
    }
    refreshNumbers();
    startFrames();
}

void TrackWindow::onRunStarted()
{
    m_trace.clear();
    m_flashFrom = -1;
    // The last run's marks may lie anywhere on the course.
    m_drawWhole = true;
    m_scoreValue->setFittedText(QString());
    // Without a stick the keys drive; the player looks here, not at the form, so this says so
    // where the run's place comes at the finish.
    const bool keysOnly = m_services.joystick.name().trimmed().isEmpty();
    m_place->setFittedText(keysOnly ? tr("Stuur met de pijltjestoetsen") : QString());
    m_placePending = false;
    refreshNumbers();
    startFrames();
}

void TrackWindow::onBrickPolled()
{
    m_lastStick = m_services.session.stick();
    bool moved = false;
    if (const VirtualBrick* brick = drivenVirtualBrick()) {
        const Pose pose = brick->pose();
        moved = m_trace.isEmpty() || !samePose(m_trace.samples().last().pose, pose);
        m_trace.add(TraceSample{nowMs(), pose, brick->nose(), false});
    }
    refreshNumbers();
    refreshSceneDescription();
    // A robot that moved is blended towards its new place over the next tick; one that stands
    // still, and the light reading, change once per poll.
    if (moved)
        startFrames();
    else
        requestFrame();
}

void TrackWindow::onPointsCharged()
{
    m_trace.markLastOffTrack();
    m_flashFrom = nowMs();
    m_services.sound.play(SoundCue::Charge);
    refreshNumbers();
    startFrames(kFlashMs);
}

void TrackWindow::onRunScored(const FinishedRun& run)
{
    // Shown the moment the finish is seen, while the main window may still wait on its box.
    m_services.sound.play(SoundCue::Finish);
    m_scoreValue->setFittedText(integerText(run.score));
    m_sessionNames.insert(run.entry, shortPlayerName(run.playerName));
    // Ranked as the list will hold it; its place follows from that ranking.
    m_pending = run.entry;
    m_newest = QPersistentModelIndex();
    m_placePending = true;
    refreshTable();
    refreshNumbers();
    startFrames(kFlashMs);
}

void TrackWindow::refreshNumbers()
{
    const GameState& state = m_services.session.state();
    m_timeValue->setFittedText(integerText(state.elapsedSeconds));
    m_pointsValue->setFittedText(floatText(state.points));
}

void TrackWindow::refreshBanner()
{
    // The player's first name while a run is on (the name box's first word), else a call for the
    // next one.
    const RunSession& session = m_services.session;
    const bool running = session.phase() == RunSession::Phase::Running;
    const bool outage = running && session.outage();
    if (outage)
        m_banner->setFittedText(tr("Geen verbinding met de brick"));
    else
        m_banner->setFittedText(running ? firstName(session.player().name)
                                        : tr("Volgende speler"));
    setTextColour(m_banner, outage ? kWarning : kText);
}

void TrackWindow::refreshTable()
{
    if (m_ranking) {
        m_rankAgain = true;
        return;
    }
    m_ranking = true;
    const ScoreEntries entries = m_services.session.scores().snapshot();
    StandingExtras extras;
    extras.names = m_sessionNames;
    int newestRow = m_newest.isValid() ? m_newest.row() : -1;
    if (!m_pending.isEmpty()) {
        extras.pending << m_pending;
        newestRow = entries.count();
    }
    m_ranker.setFuture(QtConcurrent::run(&m_rankPool, [entries, newestRow, extras] {
        // A nice value of its own (Linux gives each thread one): it still runs on a busy machine,
        // only with a smaller share than the GUI thread.
        static thread_local const bool lowered = ::setpriority(PRIO_PROCESS, 0, kRankingNice) == 0;
        (void)lowered;
        return hallStanding(entries, TrackLayout::kBestRows, newestRow, extras);
    }));
}

void TrackWindow::showStanding()
{
    const int newestRow = m_standing.newest ? m_standing.newest->row : -1;
    qsizetype newestAt = -1;
    for (qsizetype i = 0; i < m_standing.best.size(); ++i) {
        if (m_standing.best[i].row == newestRow) {
            newestAt = i;
            break;
        }
    }
    // The best ten, and the newest entry below them when it ranks lower.
    const bool newestBelow = m_standing.newest && newestAt < 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        const HallEntry* entry = nullptr;
        if (i < m_standing.best.size() && i < TrackLayout::kBestRows)
            entry = &m_standing.best[i];
        else if (i == TrackLayout::kBestRows && newestBelow)
            entry = &*m_standing.newest;
        const Row& row = m_rows[i];
        if (!entry) {
            for (FitLabel* cell : {row.place, row.name, row.score})
                cell->setFittedText(QString());
            row.band->setBackdrop(Qt::transparent);
            continue;
        }
        row.place->setFittedText(integerText(entry->place) + u'.');
        row.name->setFittedText(entry->name);
        row.score->setFittedText(integerText(entry->score));
        const bool newest = entry->row == newestRow;
        row.band->setBackdrop(newest ? kNewest : QColor(Qt::transparent));
        for (FitLabel* cell : {row.place, row.name, row.score})
            setTextColour(cell, newest ? kNewestText : kText);
    }
    if (m_placePending && m_standing.newest) {
        m_placePending = false;
        m_place->setFittedText(finishWords(*m_standing.newest, m_standing.total));
    }
}

void TrackWindow::showEventStanding()
{
    const EventStanding standing = m_services.event->standing();
    const std::optional<EventStand::Newest>& newest = m_services.event->newest();
    const QString stand = m_services.event->settings().stand;
    // This stand's newest finish: its row among the best ten, else a row below them.
    const bool followed = newest && standing.followed == newest->runId && standing.followedPlace > 0;
    qsizetype newestAt = -1;
    for (qsizetype i = 0; followed && i < standing.best.size(); ++i) {
        const EventStandingEntry& entry = standing.best[i];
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
        row.place->setFittedText(cells.value(0));
        row.name->setFittedText(cells.value(1));
        row.score->setFittedText(cells.value(2));
        const bool marked = !cells.isEmpty() && followed && (i == newestAt || i == TrackLayout::kBestRows);
        row.band->setBackdrop(marked ? kNewest : QColor(Qt::transparent));
        for (FitLabel* cell : {row.place, row.name, row.score})
            setTextColour(cell, marked ? kNewestText : kText);
    }
    // The title tells this stand's newest finish's place among all stands once the store has it,
    // and says so when what shows is the last known.
    QString title = followed ? eventPlaceText(standing.followedPlace, standing.total) : tr("Alle stands");
    if (!standing.live && !standing.reason.isEmpty())
        title += tr(" (geen verbinding)");
    m_eventTitle->setFittedText(title);
    setTextColour(m_eventTitle, !standing.live && !standing.reason.isEmpty() ? kWarning
                                : followed                                 ? kNewest
                                                                           : kCaption);
}

void TrackWindow::refreshDevices()
{
    const GameState& state = m_services.session.state();
    DevicesState devices;
    devices.portName = state.portName;
    devices.virtualBrick = devices.portName == brick::virtualBrickPort();
    devices.brickKind = state.brickKind;
    devices.linkNote = m_linkNote;
    devices.linkDown = m_services.session.linkDown() || m_services.session.outage();
    devices.joystickName = m_services.joystick.name();
    devices.soundAvailable = m_services.sound.isAvailable();
    devices.muted = m_services.sound.isMuted();
    if (m_services.event) {
        const EventState event = m_services.event->state();
        devices.event = eventStatusText(event);
        // Runs wait for a server that is away, or that refuses them.
        devices.eventWarns = event.waiting > 0
                             && (event.kind == EventState::Kind::Unreachable || !event.reason.isEmpty());
    }
    m_devices->setFittedText(devicesLine(devices));
    setTextColour(m_devices, devices.warns() ? kWarning : kCaption);
    // The live page's code, between runs, while korvalo-hall serves this list on the network.
    if (m_pageCode->setUrl(m_hallNotice.url()))
        applyLayout();
    // The brick chosen at start-up shows from here: the course once the virtual brick is driven.
    if ((drivenVirtualBrick() != nullptr) != m_scene->showsCourse)
        requestFrame();
}

void TrackWindow::setLinkNote(const QString& note)
{
    // The notice may hold a line per skipped port; the devices line is one line.
    const QString line = note.split(u'\n', Qt::SkipEmptyParts).join(QStringLiteral("; "));
    if (line == m_linkNote)
        return;
    m_linkNote = line;
    refreshDevices();
}

void TrackWindow::refreshSceneDescription()
{
    QString description;
    if (drivenVirtualBrick()) {
        const bool off = !m_trace.isEmpty() && m_trace.samples().last().offTrack;
        description = off ? tr("robot naast de baan") : tr("robot op de baan");
    } else if (const std::optional<brick::Poll> poll = lastReading()) {
        description = tr("lichtmeting %1, drempel %2")
                          .arg(integerText(poll->reading),
                               integerText(m_services.session.state().penaltyThreshold));
    }
    if (description != m_scene->accessibleDescription())
        m_scene->setAccessibleDescription(description);
}

std::optional<brick::Poll> TrackWindow::lastReading() const
{
    const std::optional<int32_t> pollValue = m_services.session.lastPoll();
    return pollValue ? brick::decodePoll(*pollValue) : std::nullopt;
}

bool TrackWindow::showsMotion() const
{
    return isVisible() && drivenVirtualBrick();
}

bool TrackWindow::isAnimating() const
{
    return isVisible() && nowMs() < m_animateUntil;
}

void TrackWindow::requestFrame()
{
    // Queued: the tick that brought the change ends first, and several changes make one frame.
    if (m_frameRequested || m_frames.isActive() || !isVisible())
        return;
    m_frameRequested = true;
    QMetaObject::invokeMethod(this, [this] {
        m_frameRequested = false;
        if (!m_frames.isActive())
            drawFrame();
    }, Qt::QueuedConnection);
}

void TrackWindow::startFrames(qint64 extraMs)
{
    // Only a robot that moves between polls, or a flash that fades, needs frames of its own.
    if (extraMs > 0 || showsMotion()) {
        const int tick = m_services.session.refreshTimer().interval();
        m_animateUntil = std::max(m_animateUntil, nowMs() + extraMs + (showsMotion() ? tick : 0));
    }
    if (!isAnimating()) {
        requestFrame();
        return;
    }
    if (m_frames.isActive())
        return;
    const QScreen* screen = this->screen();
    const double hz = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    m_frames.setInterval(std::max(4, static_cast<int>(std::lround(1000.0 / hz))));
    m_frames.start();
}

void TrackWindow::onFrameTimer()
{
    if (m_frameDeferred)
        return;
    const QTimer& tick = m_services.session.refreshTimer();
    const int untilTick = tick.isActive() ? tick.remainingTime() : -1;
    const int delay = m_pacer.delayBeforeDrawing(untilTick);
    if (delay > 0) {
        m_frameDeferred = true;
        ++m_framesDeferred;
        QTimer::singleShot(delay, Qt::PreciseTimer, this, [this] {
            m_frameDeferred = false;
            drawFrame();
        });
        return;
    }
    drawFrame();
}

void TrackWindow::drawFrame()
{
    const auto start = std::chrono::steady_clock::now().time_since_epoch();
    const double cpuBefore = threadCpuMs();
    const qint64 now = nowMs();
    const VirtualBrick* brick = drivenVirtualBrick();
    m_scene->showsCourse = brick != nullptr;
    if (brick) {
        const qint64 delay = m_services.session.refreshTimer().interval();
        CourseScene& scene = m_scene->course;
        scene.robot = m_trace.isEmpty() ? brick->pose() : m_trace.poseAt(now, delay);
        scene.trail = m_trace.trail(now, delay, kTrailMs);
        scene.offTrack = m_trace.offTrackStretches();
    } else {
        ReadingScene& scene = m_scene->reading;
        scene.threshold = m_services.session.state().penaltyThreshold;
        scene.reading.reset();
        if (const std::optional<brick::Poll> poll = lastReading())
            scene.reading = poll->reading;
        scene.stick.reset();
        if (m_lastStick.answered)
            scene.stick = QPointF(m_lastStick.x / 65535.0, m_lastStick.y / 65535.0);
    }

    QColor flash = kFlash;
    const qint64 age = m_flashFrom < 0 ? kFlashMs : now - m_flashFrom;
    flash.setAlphaF(age < kFlashMs ? 0.9f * (1.0f - static_cast<float>(age) / kFlashMs) : 0.0f);
    // Drawn now, inside the frame, so that the frame's budget covers it.
    if (m_pointsValue->setBackdrop(flash.alpha() > 0 ? flash : QColor(Qt::transparent)) && isVisible())
        m_pointsValue->repaint();

    if (isVisible()) {
        m_scene->drawNow(m_drawWhole);
        m_drawWhole = false;
    }
    m_pacer.addCost(threadCpuMs() - cpuBefore);
    ++m_framesDrawn;
    emit frameDrawn(start, std::chrono::steady_clock::now().time_since_epoch());
    if (!isAnimating())
        m_frames.stop();
}

void TrackWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Nothing was drawn while hidden.
    m_drawWhole = true;
    requestFrame();
}

void TrackWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F11:
        toggleFullScreen();
        break;
    case Qt::Key_Escape:
        if (isFullScreen())
            toggleFullScreen();
        break;
    case Qt::Key_M:
        m_services.sound.setMuted(!m_services.sound.isMuted());
        refreshDevices();
        break;
    case Qt::Key_F5:
        emit searchRequested();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TrackWindow::toggleFullScreen()
{
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
    saveSettings();
}

void TrackWindow::closeEvent(QCloseEvent* event)
{
    saveSettings();
    QWidget::closeEvent(event);
}

void TrackWindow::saveSettings()
{
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    const std::unique_ptr<QSettings> settings = openSettings(m_services.settingsFile);
    settings->setValue(QLatin1String(kScreenKey), screen->name());
    settings->setValue(QLatin1String(kGeometryKey),
                       normalGeometry().translated(-screen->geometry().topLeft()));
    settings->setValue(QLatin1String(kFullScreenKey), isFullScreen());
}

void TrackWindow::showAtStart(const QWidget* mainWindow)
{
    const std::unique_ptr<QSettings> settings = openSettings(m_services.settingsFile);
    const QString savedScreen = settings->value(QLatin1String(kScreenKey)).toString();
    const QRect savedGeometry = settings->value(QLatin1String(kGeometryKey)).toRect();
    bool fullScreen = settings->value(QLatin1String(kFullScreenKey), false).toBool();

    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* target = nullptr;
    if (settings->contains(QLatin1String(kScreenKey))) {
        for (QScreen* screen : screens) {
            if (screen->name() == savedScreen && !target)
                target = screen;
        }
    }
    QRect geometry;
    if (target && savedGeometry.isValid()) {
        const QRect available = target->availableGeometry();
        geometry = savedGeometry.translated(target->geometry().topLeft());
        geometry.setSize(geometry.size().boundedTo(available.size()).expandedTo(minimumSize()));
        // Kept on its screen, should that screen have become smaller.
        geometry.moveLeft(std::clamp(geometry.left(), available.left(),
                                     std::max(available.left(), available.right() + 1 - geometry.width())));
        geometry.moveTop(std::clamp(geometry.top(), available.top(),
                                    std::max(available.top(), available.bottom() + 1 - geometry.height())));
    } else {
        QScreen* mainScreen = mainWindow && mainWindow->screen() ? mainWindow->screen()
                                                                 : QGuiApplication::primaryScreen();
        for (QScreen* screen : screens) {
            if (screen != mainScreen && !target)
                target = screen;
        }
        if (target) {
            // A second screen is the hall's: the window fills it. Out of full screen (F11) it is
            // three quarters of that screen, in its middle, with room for its frame.
            const QRect available = target->availableGeometry();
            geometry = QRect(QPoint(), available.size() * 3 / 4);
            geometry.moveCenter(available.center());
            fullScreen = true;
        } else {
            target = mainScreen;
            const QRect available = target ? target->availableGeometry() : QRect(0, 0, 1280, 800);
            const int right = mainWindow ? mainWindow->frameGeometry().right() : available.left();
            const int room = available.right() - right - 16;
            // Beside the main window where there is room, and never less than half the screen
            // each way: on a small screen it may cover part of the main window.
            const int width = std::clamp(std::max(room, available.width() / 2), minimumWidth(),
                                         std::max(minimumWidth(), available.width()));
            const int height = std::clamp(std::max(width * 10 / 16, available.height() / 2),
                                          minimumHeight(), std::max(minimumHeight(), available.height()));
            geometry = QRect(available.right() + 1 - width, available.top() + (available.height() - height) / 2,
                             width, height);
        }
    }
    if (m_startFullScreen)
        fullScreen = true;
    if (target) {
        create();
        windowHandle()->setScreen(target);
    }
    setGeometry(geometry);
    if (fullScreen)
        showFullScreen();
    else
        show();
}

void TrackWindow::reopen(const QWidget* mainWindow)
{
    if (!isVisible()) {
        showAtStart(mainWindow);
        return;
    }
    if (isMinimized())
        showNormal();
    raise();
}

}  // namespace korvalo
