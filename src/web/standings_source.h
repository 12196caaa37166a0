#pragma once

#include "web/standings.h"

#include <QObject>

namespace korvalo {

// Where the hall's standings come from: one stand's list file (FileStandingsSource) or an event
// in the event store, over all its stands (EventStandingsSource).
class StandingsSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual Standings standings() const = 0;

signals:
    // standings() has changed.
    void changed();
};

}  // namespace korvalo
