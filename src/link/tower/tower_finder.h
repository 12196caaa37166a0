#pragma once

#include "common/steady_clock.h"
#include "link/tower/emulator_publish.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace korvalo {

// Opens every candidate at once, greets each, and names the first in order that answers as a
// brick within the budget. Ports that answer nothing or something else are closed and skipped;
// one that another user keeps us from (their lock, a publish file not ours) is told in skipped.
std::optional<QString> probeTowers(const QStringList& candidates, std::chrono::milliseconds budget,
                                   const SteadyClock& clock = *systemSteadyClock(),
                                   QStringList* skipped = nullptr);

// The port of a brick: the port of an emulator that publishes in publishFile when it answers within
// the budget, else the first of the system's serial ports that does (probed all at once, the budget
// again). Ports another user keeps us from are told in skipped, as by probeTowers.
std::optional<QString> locateTower(std::chrono::milliseconds budget,
                                   const QString& publishFile = emulatorPublishPath(),
                                   const SteadyClock& clock = *systemSteadyClock(),
                                   QStringList* skipped = nullptr);

}  // namespace korvalo
