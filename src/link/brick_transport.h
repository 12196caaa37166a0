#pragma once

#include "link/brick_link.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace korvalo {

// Why a port was not taken for the brick.
enum class PortVerdict {
    Silent,        // nothing came back within its budget
    WrongVersion,  // a brick, but not of our protocol version (it answered the greeting with ERR)
    Garbled,       // it answered something that is no reply of a brick
    Busy,          // another program or user has it
    Refused,       // a publish file that is not as it must be
    Unreadable,    // it would not open for another reason
};

struct PassedPort {
    QString port;
    PortVerdict verdict = PortVerdict::Silent;
    QString detail;  // the system's or the checks' words, when there are any
    bool expected = false;
    // Set when another user may be keeping us out (their lock, a publish file not as it must be):
    // how, in words.
    QString refusal{};
};

// What one search for the brick has learnt so far, handed from each transport to the next.
struct BrickSearch {
    // Every port passed over, and why: the virtual brick tells of those meant to be a brick.
    QList<PassedPort> passedOver;
    // Ports greeted already: a later transport leaves them alone.
    QStringList tried;
    // The lines the status box shows under its own about the search, in order.
    QStringList notices;
};

// One way to the brick: a tower on a serial port, a running emulator's pty, the virtual brick. The
// game's list of them is in run/brick_factory.cpp; BrickComponent asks each in turn.
struct BrickTransport {
    QString name;  // as the list calls it: "emulator", "serial ports", "virtual brick"
    // Looks for the brick this way: the port it answers on, what was opened held open for the link,
    // or nothing. What it passed over, and why, goes into the search.
    std::function<std::optional<QString>(BrickSearch& search)> find;
    // The port names it opens when OpenPort is given one that no search found. Unset: every name
    // that no transport with a rule of its own takes (a device's or a publish file's path).
    std::function<bool(const QString& portName)> opens;
    // Makes the link that speaks to the ports it finds: once, when first needed.
    std::function<std::unique_ptr<BrickLink>()> make;
};

}  // namespace korvalo
