#include "app/track_window.h"

#include "app/event_stand.h"
#include "app/hall_placement.h"
#include "app/track_board.h"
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
#include <QShowEvent>
#include <QWindow>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <sys/resource.h>

namespace korvalo {

namespace {

// How long a window manager is given to frame the window before it is fitted on the screen.
constexpr int kFrameSettleMs = 500;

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

    const VirtualBrick* brick = m_services.virtualBrick ? m_services.virtualBrick() : nullptr;
    m_board = std::make_unique<TrackBoard>(this, brick ? brick->course() : Course(), m_services.event != nullptr);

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

void TrackWindow::applyLayout()
{
    m_board->layOut(trackLayout(size(), m_services.session.phase() == RunSession::Phase::Running,
                                m_services.event != nullptr));
}

TrackSceneView* TrackWindow::scene() const
{
    return m_board->scene();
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

void TrackWindow::fitFrame()
{
    // Placed beside the main window before a window manager framed it: now all of it fits.
    const QRect frame = frameGeometry();
    if (!m_fitFrame || isFullScreen() || !screen() || frame == geometry())
        return;
    m_fitFrame = false;
    const QRect available = screen()->availableGeometry();
    const QRect inside = frame & available;
    if (inside != frame)
        setGeometry(geometry().adjusted(inside.left() - frame.left(), inside.top() - frame.top(),
                                        inside.right() - frame.right(), inside.bottom() - frame.bottom()));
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
    followRun(running);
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
    if (m_services.session.phase() == RunSession::Phase::Voided)
        m_board->showVoided();
    refreshNumbers();
    startFrames();
}

void TrackWindow::onRunStarted()
{
    m_trace.clear();
    m_flashFrom = -1;
    // The last run's marks may lie anywhere on the course.
    m_drawWhole = true;
    // Without a stick the keys drive.
    m_board->showRunStart(m_services.joystick.name().trimmed().isEmpty());
    m_placePending = false;
    // The last player's entry is no longer marked once the next run is on.
    if (m_newest.isValid() || !m_pending.isEmpty()) {
        m_newest = QPersistentModelIndex();
        m_pending.clear();
        refreshTable();
    }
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
    // Shown at once, while the main window's box may wait (on its screen the hall steps aside).
    followRun(false);
    m_services.sound.play(SoundCue::Finish);
    m_board->showScore(run.score);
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
    m_board->showNumbers(state.elapsedSeconds, state.points);
}

void TrackWindow::refreshBanner()
{
    const RunSession& session = m_services.session;
    const bool running = session.phase() == RunSession::Phase::Running;
    m_board->showBanner(running, running && session.outage(), session.player().name);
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
    m_board->showStanding(m_standing);
    if (m_placePending && m_standing.newest) {
        m_placePending = false;
        m_board->showFinishPlace(*m_standing.newest, m_standing.total);
    }
}

void TrackWindow::showEventStanding()
{
    const EventStand& event = *m_services.event;
    m_board->showEventStanding(event.standing(), event.newest(), event.settings().stand);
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
    m_board->showDevices(devices);
    // The live page's code, between runs, while korvalo-hall serves this list on the network.
    if (m_board->showPageUrl(m_hallNotice.url()))
        applyLayout();
    // The brick chosen at start-up shows from here: the course once the virtual brick is driven.
    if ((drivenVirtualBrick() != nullptr) != m_board->showsCourse())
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
    if (drivenVirtualBrick())
        m_board->describeCourse(!m_trace.isEmpty() && m_trace.samples().last().offTrack);
    else
        m_board->describeReading(lastReading(), m_services.session.state().penaltyThreshold);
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
    if (const VirtualBrick* brick = drivenVirtualBrick())
        m_board->showCourse(m_trace, brick->pose(), now, m_services.session.refreshTimer().interval(), kTrailMs);
    else
        m_board->showReading(m_services.session.state().penaltyThreshold, lastReading(), m_lastStick,
                             m_services.joystick.name().isEmpty());
    m_board->showPointsFlash(m_flashFrom < 0 ? kFlashMs : now - m_flashFrom, kFlashMs, isVisible());

    if (isVisible()) {
        m_board->drawScene(m_drawWhole);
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
        // During a run Escape asks to void it, as in the main window; between runs it leaves
        // full screen.
        if (m_services.session.isRunning()) {
            // The question opens on the main window: the hall steps aside while it waits.
            followRun(false);
            emit voidRequested();
            followRun(m_services.session.isRunning());
        } else if (isFullScreen()) {
            toggleFullScreen();
        }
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
    m_fullScreenChosen = isFullScreen();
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
    saveHallPlace(m_services.settingsFile, SavedHallPlace{screen->name(),
                                                          normalGeometry().translated(-screen->geometry().topLeft()),
                                                          m_fullScreenChosen});
}

void TrackWindow::showAtStart(QWidget* mainWindow)
{
    m_mainWindow = mainWindow;
    const SavedHallPlace saved = savedHallPlace(m_services.settingsFile);

    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<ScreenArea> areas;
    for (const QScreen* screen : screens)
        areas.append(ScreenArea{screen->name(), screen->geometry(), screen->availableGeometry()});
    const QScreen* mainScreen = mainWindow && mainWindow->screen() ? mainWindow->screen()
                                                                   : QGuiApplication::primaryScreen();
    const HallPlace place = placeHall(areas, int(screens.indexOf(mainScreen)),
                                      mainWindow ? mainWindow->frameGeometry() : QRect(), saved, minimumSize());
    m_sharesMainScreen = place.sharesMainScreen;
    // On the main window's screen a full screen the operator chose covers it only during runs.
    m_fullScreenChosen = (m_sharesMainScreen ? saved.fullScreen : place.fullScreen) || m_startFullScreen;
    if (place.mainWindowAt && mainWindow)
        mainWindow->move(*place.mainWindowAt);
    if (place.screen >= 0 && place.screen < screens.size()) {
        create();
        windowHandle()->setScreen(screens[place.screen]);
    }
    setGeometry(place.geometry);
    m_fitFrame = m_sharesMainScreen;
    if (place.fullScreen || m_startFullScreen) {
        showFullScreen();
    } else {
        show();
        QTimer::singleShot(kFrameSettleMs, this, &TrackWindow::fitFrame);  // framed after shown
        // Where the screen is too small for both side by side, the main window stays on top.
        if (m_sharesMainScreen && mainWindow)
            mainWindow->raise();
    }
}

void TrackWindow::followRun(bool running)
{
    if (!m_sharesMainScreen)
        return;
    if (running && m_fullScreenChosen && !isFullScreen() && isVisible())
        showFullScreen();
    if (!running) {
        // Between runs the operator's window is whole in sight and on top (a closed hall stays so).
        if (isVisible() && isFullScreen())
            showNormal();
        if (m_mainWindow)
            m_mainWindow->raise();
    }
}

void TrackWindow::reopen(QWidget* mainWindow)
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
