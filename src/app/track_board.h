#pragma once

#include "app/event_stand.h"
#include "link/brick_vocabulary.h"
#include "run/joystick.h"
#include "scores/hall_standing.h"
#include "sim/course.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace korvalo {

class FitLabel;
class PageCodeView;
class RunTrace;
class TrackSceneView;
struct DevicesState;
struct TrackLayout;

// What the hall window shows and how it looks: the run's numbers, the state line, the place, the
// best ten (and the event's), the devices line, the live page's code and the course view. Its
// widgets are the window's own children, placed by TrackLayout; the window decides when each
// part changes and hands it what the run and the list say.
class TrackBoard {
public:
    // Gives the window its colours and makes the board's widgets in it. `event`: the stand takes
    // part in an event, and its best ten show beside the stand's.
    TrackBoard(QWidget* window, const Course& course, bool event);

    TrackSceneView* scene() const { return m_scene; }
    bool showsCourse() const;

    void layOut(const TrackLayout& layout);

    void showNumbers(int32_t seconds, double points);
    // The player's first name while a run is on (the name box's first word), else a call for the
    // next one; during a run without an answer from the brick, that.
    void showBanner(bool running, bool outage, const QString& nameBox);
    // A run starts with no score and, when the keys alone drive, a word on that in the place's spot.
    void showRunStart(bool keysOnly);
    // A voided run keeps its numbers and marks in view and says so.
    void showVoided();
    void showScore(int score);
    void showFinishPlace(const HallEntry& newest, int total);
    void showStanding(const HallStanding& standing);
    // The event's best ten; `stand` is this stand's name, `newest` its newest finish.
    void showEventStanding(const EventStanding& standing, const std::optional<EventStand::Newest>& newest,
                           const QString& stand);
    void showDevices(const DevicesState& devices);
    // The live page's address for its code; says whether the code appeared or went, so the
    // layout is due again.
    bool showPageUrl(const QString& url);

    // The course with the robot where the trace has it at `nowMs`, one tick (`delayMs`) behind,
    // its trail and its off-track marks; `atRest` before the trace's first sample.
    void showCourse(const RunTrace& trace, const Pose& atRest, qint64 nowMs, qint64 delayMs, qint64 trailMs);
    // A brick without a known position: its last light reading against the threshold, and the stick.
    void showReading(int threshold, std::optional<brick::Poll> poll, const JoystickReading& stick,
                     bool keysDrive);
    // The points' red flash, fading over `fadeMs` from a charge `ageMs` ago; drawn at once when
    // `drawNow`, so a frame's budget covers it.
    void showPointsFlash(qint64 ageMs, qint64 fadeMs, bool drawNow);
    void drawScene(bool whole);
    // The picture in words for screen readers.
    void describeCourse(bool offTrack);
    void describeReading(std::optional<brick::Poll> poll, int threshold);

private:
    struct Row {
        FitLabel* band;
        FitLabel* place;
        FitLabel* name;
        FitLabel* score;
    };

    void createLabels(QWidget* window, bool event);
    void describe(const QString& description);

    TrackSceneView* m_scene = nullptr;
    FitLabel* m_timeCaption = nullptr;
    FitLabel* m_timeValue = nullptr;
    FitLabel* m_pointsCaption = nullptr;
    FitLabel* m_pointsValue = nullptr;
    FitLabel* m_scoreCaption = nullptr;
    FitLabel* m_scoreValue = nullptr;
    FitLabel* m_place = nullptr;
    FitLabel* m_banner = nullptr;
    FitLabel* m_tableTitle = nullptr;
    QList<Row> m_rows;
    FitLabel* m_eventTitle = nullptr;  // the event's table: made only when there is an event
    QList<Row> m_eventRows;
    FitLabel* m_devices = nullptr;
    PageCodeView* m_pageCode = nullptr;
};

}  // namespace korvalo
