#pragma once

#include "common/steady_clock.h"
#include "run/brick_factory.h"
#include "run/keyboard_joystick.h"
#include "run/run_session.h"
#include "scores/score_location.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace korvalo {

class BrickLink;
class Clock;
class EventStand;
class Joystick;
class MessageBox;
class ScoreLock;
class VirtualBrick;
struct EventSettings;

// What the game needs from the world; main.cpp makes the real ones, tests pass fakes.
struct GameServices {
    MessageBox& messages;
    // Makes the link to the brick at the Load step. None: the game's own search (a named port, a
    // running emulator, a tower, else the virtual brick), set up by brickSearch and publishFile.
    std::function<std::unique_ptr<BrickLink>()> createBrickLink;
    Joystick& joystick;
    const Clock& clock;
    ScoreLocation scoreLocation;  // where the list lives
    std::shared_ptr<SteadyClock> steadyClock = systemSteadyClock();  // counts the run's seconds
    BrickSearchSetup brickSearch = {};
    QString publishFile = {};  // where a running emulator is published; empty: its usual place
};

// The game, built in one place: the run session with the drive keys beside the stick, the score
// list's lock, the recovery of a cut-off save and the list's load, the brick's link and, when the
// stand takes part in an event, the event stand. The windows are views it is handed to; they make
// no model of their own.
class Game : public QObject {
    Q_OBJECT
public:
    explicit Game(GameServices services, QObject* parent = nullptr);
    ~Game() override;

    // The Load step, before any window shows: the list's file is checked and locked (another
    // program holding it ends start-up before anything is written or opened), a cut-off save is
    // recovered, the link to the brick is made and the list is loaded; what the operator must
    // know is shown in a box. Throws Failure, which ends start-up.
    void load();
    // Takes part in an event from now on; false, with the reason, when it cannot.
    bool startEvent(const EventSettings& settings, QString* error);

    RunSession& session() { return *m_session; }
    const RunSession& session() const { return *m_session; }
    // The drive keys, which the session reads with the stick as joystick 1.
    KeyboardJoystick& keys() { return m_keys; }
    Joystick& joystick() { return m_services.joystick; }
    // The stand's event; none when it takes part in none.
    const EventStand* event() const { return m_event.get(); }
    // The virtual brick once the game's own search has made one; its pose is known only while it
    // is driven.
    const VirtualBrick* virtualBrick() const { return m_virtualBrick; }

private:
    void openScores();
    std::unique_ptr<BrickLink> createLink();

    GameServices m_services;
    KeyboardJoystick m_keys{m_services.joystick};
    std::unique_ptr<RunSession> m_session;
    std::unique_ptr<ScoreLock> m_scoreLock;
    std::unique_ptr<EventStand> m_event;
    const VirtualBrick* m_virtualBrick = nullptr;
};

}  // namespace korvalo
