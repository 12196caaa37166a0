#pragma once

#include "web/standings.h"

#include <QObject>

namespace korvalo {

// Where the hall's standings come from: one stand's list file (FileStandingsSource); an event's
// shared store can be another.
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
