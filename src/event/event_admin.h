#pragma once

#include "event_run.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <libpq-fe.h>

#include <optional>

namespace korvalo {

// The operator's work on an event's runs in the store (korvalo-scores --store): reading them as
// list entries, a player's erasure, and importing a stand's list file from before the store.
// Every value from outside is a statement's parameter; each change is one transaction.

// The event the operator means: the one named, which the store must know, or, when none is
// named, the store's only event. Nothing, with the reason (naming the events there are), else.
std::optional<QString> chooseEvent(PGconn* connection, const QString& named, QString* error);

// The event's runs as a list's entries, each followed by its stand as merge tags it
// ("045  Anna ...\tstand: Hal"), lowest score first (equal scores by their finish, imported runs
// last); lastDay is the local day of the newest run (invalid when there is none).
struct EventEntries {
    QStringList entries;
    QDate lastDay;
};
std::optional<EventEntries> eventEntries(PGconn* connection, const QString& event, QString* error);

// Which runs a removal or anonymisation takes. An empty event: every event in the store. A
// player: the runs whose name box is that text exactly, or whose name, street and town joined
// by blanks are (an imported run's name holds the list's whole player text). An entry: the runs
// whose entry is that text exactly. Neither: every run (anonymise only).
struct RunSelection {
    QString event;
    QString player;
    QString entry;
};

// What a removal or anonymisation changed.
struct ChangedRuns {
    int runs = 0;
    QStringList events;  // sorted, each once
    QStringList stands;
    // Imported runs whose player text starts with the player's name and a blank, which the
    // selection did not take: the list does not mark where a name ends, so they are named to
    // the operator, never taken on a guess.
    QStringList alike;
};

// Removes the runs selected (a player or an entry must be given), in one transaction.
std::optional<ChangedRuns> removeRuns(PGconn* connection, const RunSelection& which, QString* error);

// Anonymises the runs selected, in one transaction: the name becomes its short form ("Anna d."),
// street and town empty, the entry its anonymised form ("045  Anna d."). Runs that are so
// already are not counted.
std::optional<ChangedRuns> anonymiseRuns(PGconn* connection, const RunSelection& which, QString* error);

// A run made from one line of a stand's list file. Its id is derived from the stand, the file's
// name, the line's text and how many identical lines came before it in the file, so that the
// same file imported again gives the same runs.
QUuid importedRunId(const QString& stand, const QString& fileName, const QString& entry, int occurrence);

// The runs of a list file's entries: stand is the stand's name unless an entry names its own
// (merge --stand). Lines without a score in the game's form cannot be runs: their 1-based line
// numbers go to skipped.
QList<EventRun> importedRuns(const QStringList& entries, const QString& fileName, const QString& event,
                             const QString& stand, QList<qsizetype>* skipped);

struct ImportOutcome {
    int added = 0;
    int present = 0;  // the store had them already (an earlier import)
};

// Adds the runs (imported: no times, seconds or points), the event and their stands, in one
// transaction; a run the store has already is left as it is.
std::optional<ImportOutcome> importRuns(PGconn* connection, const QList<EventRun>& runs, QString* error);

}  // namespace korvalo
