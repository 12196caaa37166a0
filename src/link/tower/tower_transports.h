#pragma once

#include "link/brick_transport.h"
#include "link/tower/tower_link.h"

#include <QString>

#include <functional>
#include <memory>

namespace korvalo {

// The tower's ways to the brick for the game's search, each a TowerLink: the port the operator
// named, a running emulator's published pty, every serial port the system lists. The port that
// answers is held open until its link takes it (a board that resets on open would reset twice);
// the three hold one port between them, which every search replaces.
class TowerTransports {
public:
    // keepAlive is called every few milliseconds while a search waits (the windows paint).
    TowerTransports(TowerTiming timing, QString namedPort, QString publishFile,
                    std::function<void()> keepAlive = {});

    // Tried first and patiently; passes when no port was named.
    BrickTransport namedPort() const;
    // Alone and patiently: published on purpose, it answers within a millisecond, and listing the
    // system's ports costs a walk through sysfs. An emulator that has ended leaves its publish file
    // behind, which fails to open at once.
    BrickTransport emulator() const;
    // All at once, but for the ports greeted already: USB devices patiently, others quickly.
    BrickTransport serialPorts() const;

private:
    struct Held;
    // The ports to greet, given what the search has tried already.
    using Candidates = std::function<QList<TowerCandidate>(const BrickSearch& search)>;
    BrickTransport transport(QString name, Candidates candidates) const;

    TowerTiming m_timing;
    QString m_namedPort;
    QString m_publishFile;
    std::function<void()> m_keepAlive;
    std::shared_ptr<Held> m_held;
};

}  // namespace korvalo
