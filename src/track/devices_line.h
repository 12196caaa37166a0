#pragma once

#include <QString>

#include <cstdint>

namespace korvalo {

// What the devices line tells: which brick is driven, what drives it, and the sound.
struct DevicesState {
    QString portName;        // empty while the brick is still looked for
    bool virtualBrick = false;
    int32_t brickKind = 0;   // 0 before the brick check found one
    QString linkNote;        // why the link chose as it did, when it says
    QString joystickName;    // empty: no joystick, the keys alone drive
    bool soundAvailable = false;
    bool muted = false;
    bool linkDown = false;   // the brick does not answer: the link went down, or a run's ticks fail
    QString event;           // the event store's state (eventStatusText); empty: no event
    bool eventWarns = false; // runs wait for a store that cannot be reached or refuses them

    // The virtual brick drives although a brick was looked for and passed over: the link's note
    // then says which port and why, and the line shows it in a warning colour.
    bool standsIn() const { return virtualBrick && !linkNote.isEmpty(); }
    // Shown in the warning colour: a brick standing in, or one that does not answer.
    bool warns() const { return standsIn() || linkDown || eventWarns; }
};

// "virtuele brick  ·  Gamepad X en toetsenbord  ·  geluid aan (M)", or "brick op /dev/ttyUSB0,
// type 5  ·  toetsenbord  ·  geen geluid", with "  ·  event: 3 runs wachten" after it when the
// stand takes part in an event.
QString devicesLine(const DevicesState& devices);

}  // namespace korvalo
