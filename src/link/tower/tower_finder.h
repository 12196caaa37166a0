#pragma once

#include "common/steady_clock.h"
#include "link/brick_transport.h"  // PassedPort, PortVerdict
#include "link/tower/emulator_publish.h"

#include <QList>
#include <QSerialPort>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace korvalo {

// One port to greet, and for how long. A board that resets when its port is opened (most USB
// serial boards) sends nothing while its boot loader runs, 1-2 s: such a port is greeted again and
// again until its budget is spent. `expected` marks a port that was meant to be a brick (a USB
// serial device, a published emulator, a port the operator named): when it does not answer, that
// is worth telling, where a built-in serial port with nothing on it is not.
struct TowerCandidate {
    QString port;
    std::chrono::milliseconds budget{150};
    bool expected = false;
};

// What a search found: the port of the first brick to answer, still open (a board that resets
// on open is not opened twice), and every port passed over, with why.
struct TowerSearch {
    QString port;
    std::unique_ptr<QSerialPort> serial;
    QString identity;  // the note of the brick's greeting, "korvalo-avr 1.0" say
    QList<PassedPort> passedOver;

    bool found() const { return serial != nullptr; }
    // The English lines the status box shows for ports another user keeps us from.
    QStringList skippedLines() const;
};

// Opens every candidate at once and greets each, again every so often while it says nothing (and
// at once when a board announces that it has booted), until one answers as a brick or every
// budget is spent. The first to answer is taken. keepAlive, when given, is called every few
// milliseconds while the search waits: the window can paint meanwhile.
TowerSearch searchTowers(const QList<TowerCandidate>& candidates,
                         const SteadyClock& clock = *systemSteadyClock(),
                         const std::function<void()>& keepAlive = {});

// The quick form: the first of the candidates to answer within the budget, the port closed again.
// Ports another user keeps us from (their lock, a publish file not ours) are told in skipped.
std::optional<QString> probeTowers(const QStringList& candidates, std::chrono::milliseconds budget,
                                   const SteadyClock& clock = *systemSteadyClock(),
                                   QStringList* skipped = nullptr);

// How long each kind of port is given to answer.
struct TowerSearchTiming {
    // A port on the machine's own UART and the like: it answers at once or not at all.
    std::chrono::milliseconds quick{150};
    // A USB serial board, a port the operator named, a running emulator's port (published on
    // purpose; it answers within a millisecond unless the machine is busy, and a simulated board
    // published as one may be resetting): the search ends at the answer, so only a port that
    // never answers costs the whole of it.
    std::chrono::milliseconds patient{3000};
};

// Where the game looks for its brick, in order: the port the operator named (when there is one),
// then a running emulator's port alone (published on purpose, it answers within a millisecond,
// and listing the system's ports costs a walk through sysfs), then every serial port the system
// lists, all at once. The search ends at the first that answers.
TowerSearch locateTower(const TowerSearchTiming& timing, const QString& namedPort = {},
                        const QString& publishFile = emulatorPublishPath(),
                        const SteadyClock& clock = *systemSteadyClock(),
                        const std::function<void()>& keepAlive = {});

// The system's serial ports as candidates: USB devices patient and expected, others quick.
QList<TowerCandidate> systemPortCandidates(const TowerSearchTiming& timing);

}  // namespace korvalo
