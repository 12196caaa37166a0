#pragma once

#include "common/steady_clock.h"
#include "link/brick_vocabulary.h"
#include "run/joystick.h"
#include "track/frame_pacer.h"
#include "track/ranking.h"
#include "track/run_trace.h"
#include "scores/hall_notice.h"

#include <QFutureWatcher>
#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

namespace korvalo {

class EventStand;
class RunSession;
class SoundCues;
class TrackBoard;
class TrackSceneView;
class VirtualBrick;
struct FinishedRun;

// What the track window reads; it writes none of it.
struct TrackWindowServices {
    const RunSession& session;  // the run, its state and the list
    Joystick& joystick;  // only its name is asked for: none, and the keys alone drive
    SoundCues& sound;
    // The virtual brick once the game has made one; its pose is known only while it is driven.
    std::function<const VirtualBrick*()> virtualBrick;
    std::shared_ptr<SteadyClock> clock = systemSteadyClock();
    QString settingsFile;  // empty: the user's own settings
    // The stand's event, when it takes part in one: its state on the devices line, its best ten
    // beside the stand's between runs. None: the window is as it was without events.
    const EventStand* event = nullptr;
};

// "Korvalo - baan": the window for the hall. The robot on the course (or the light reading), the
// run's time, points and result in large digits, the best ten (and the event's, when the stand
// takes part in one), and the devices line. It only
// shows: F11 toggles full screen, Escape leaves it, M mutes the sound cues, and it remembers its
// screen, size and full-screen state.
class TrackWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kTrailMs = 6000;
    static constexpr qint64 kFlashMs = 450;
    static constexpr int kDevicesRefreshMs = 500;
    static constexpr int kSaveDelayMs = 1000;

    explicit TrackWindow(TrackWindowServices services, QWidget* parent = nullptr);
    ~TrackWindow() override;

    // Full screen at start whatever was remembered (the command line asks for it).
    void setStartFullScreen(bool fullScreen) { m_startFullScreen = fullScreen; }
    // Shows the window where placeHall (app/hall_placement.h) says: where it was last time; the
    // first time on a second screen, full screen, when there is one. On the main window's screen
    // the main window moves to the left edge and stays on top between runs, and the hall takes the
    // rest. It does not take the focus.
    void showAtStart(QWidget* mainWindow = nullptr);
    // The operator asks for the window from the main window: a closed one opens again as it was
    // left, a shown one comes to the front.
    void reopen(QWidget* mainWindow = nullptr);
    // Why the link chose its brick as it did, shown with the brick on the devices line.
    void setLinkNote(const QString& note);

    // Draws one frame now. While the robot moves on a shown course the frame timer calls it at
    // the screen's refresh rate; otherwise a change draws one frame, after the tick that made it.
    void drawFrame();
    bool isAnimating() const;
    const FramePacer& pacer() const { return m_pacer; }
    int framesDrawn() const { return m_framesDrawn; }
    int framesDeferred() const { return m_framesDeferred; }
    TrackSceneView* scene() const;
    // The table shows the list as it stands: no ranking is running or due.
    bool tableSettled() const { return !m_ranking; }

signals:
    // After each frame, with its start and end on the steady clock (for the benchmark).
    void frameDrawn(std::chrono::nanoseconds start, std::chrono::nanoseconds end);
    // F5: the operator asks for a new search for the brick.
    void searchRequested();
    // Escape during a run: the operator asks to void it.
    void voidRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void applyLayout();
    void onRunningChanged(bool running);
    void onRunStarted();
    void onBrickPolled();
    void onPointsCharged();
    void onRunScored(const FinishedRun& run);
    void onFrameTimer();
    void startFrames(qint64 extraMs = 0);
    void requestFrame();
    bool showsMotion() const;
    // This run's last light reading: none before its first poll.
    std::optional<brick::Poll> lastReading() const;
    void refreshNumbers();
    void refreshBanner();
    void refreshTable();
    void showStanding();
    void showEventStanding();
    void refreshDevices();
    void refreshSceneDescription();
    void toggleFullScreen();
    // On the main window's screen: full screen during a run when chosen, the main window on top
    // between runs.
    void followRun(bool running);
    void fitFrame();
    void saveSettings();
    const VirtualBrick* drivenVirtualBrick() const;
    qint64 nowMs() const;

    TrackWindowServices m_services;
    bool m_startFullScreen = false;
    QPointer<QWidget> m_mainWindow;
    bool m_sharesMainScreen = false;  // one screen for both windows
    bool m_fullScreenChosen = false;  // the operator's full screen (F11, --fullscreen, remembered)
    bool m_fitFrame = false;  // shown beside the main window, its frame not yet known
    QString m_linkNote;

    // What shows, and how: the window's labels, tables and course view.
    std::unique_ptr<TrackBoard> m_board;
    // korvalo-hall serving this list's page on the network, told by its notice.
    HallNoticeReader m_hallNotice;

    RunTrace m_trace;
    // The list is ranked on another thread, from a snapshot: a long list must hold up neither
    // start-up nor the tick that finishes a run.
    // One thread, at a low priority: ranking gives way to the game's own threads.
    QThreadPool m_rankPool;
    QFutureWatcher<HallStanding> m_ranker;
    HallStanding m_standing;
    bool m_ranking = false;       // a ranking runs, or its result is not shown yet
    bool m_rankAgain = false;     // the list changed while it was being ranked
    bool m_placePending = false;  // a finished run waits for its place
    QPersistentModelIndex m_newest;
    QString m_pending;  // a finish's entry that the list is yet to take (none: empty)
    QHash<QString, QString> m_sessionNames;  // short names of this session's finishes, by entry
    JoystickReading m_lastStick;
    qint64 m_animateUntil = 0;
    qint64 m_flashFrom = -1;
    bool m_frameDeferred = false;
    bool m_frameRequested = false;
    bool m_drawWhole = true;
    int m_framesDrawn = 0;
    int m_framesDeferred = 0;
    QTimer m_frames;
    QTimer m_devicesTimer;
    QTimer m_saveSoon;
    FramePacer m_pacer;
};

}  // namespace korvalo
