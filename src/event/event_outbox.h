#pragma once

#include "event_run.h"

#include <QFile>
#include <QList>
#include <QLockFile>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>

namespace korvalo {

// A stand's outbox for one event: every finished run is written here, and synced to the disk,
// before it is sent, so that a run the server has not confirmed survives a crash, a power cut or
// a server that is away. Three files in the folder (~/.local/share/Korvalo/outbox/), named after
// the stand and the event:
//   <name>.outbox   one run a line (JSON), appended only
//   <name>.sent     one run id a line: the runs the server confirmed, appended only
//   <name>.damaged  lines that could not be read (a line cut off by a power cut), kept aside
// When every run is confirmed, both files are emptied at open (each replaced whole, so a crash
// leaves the old file or the new one); while the game runs they only grow (a few hundred bytes a
// run), so that a finish never waits for the sender's disk work. A lock file keeps a second game
// off the same outbox. Safe to use from two threads: the finish appends, the sender confirms, and
// the confirmation's write to the disk holds up no append.
class EventOutbox {
public:
    EventOutbox(const QString& folder, const QString& stand, const QString& event);

    // The outbox folder in the user's data folder.
    static QString defaultFolder();

    // Takes the lock and reads the files: the runs not yet confirmed are pending() after it. A
    // cut-off last line is moved to the damaged file; a damaged line elsewhere is copied there
    // once. False, with the reason, when the folder or files cannot be had.
    bool open(QString* error);

    // Appends the run and syncs it to the disk; false, with the reason, when it could not.
    bool append(const EventRun& run, QString* error);
    // Records that the server holds the run; when no run is pending any more, empties the files.
    bool confirm(const QUuid& runId, QString* error);

    QList<EventRun> pending() const;
    int pendingCount() const;
    // What open found and set aside, for the operator (one sentence each), and the runs that
    // wait in the folder's other outboxes: a stand started earlier under another stand's or
    // event's name, whose runs only a start under that name sends.
    QStringList notes() const;

    QString outboxPath() const;
    QString sentPath() const;
    QString damagedPath() const;

private:
    bool appendLine(QFile& file, const QByteArray& line, QString* error);
    bool setAside(const QList<QByteArray>& lines, QString* error);
    bool emptyFiles(QString* error);
    bool openForAppend(QString* error);

    QString m_base;
    mutable QMutex m_mutex;
    std::unique_ptr<QLockFile> m_lock;
    QFile m_outbox;
    QFile m_sent;
    QList<EventRun> m_pending;
    QSet<QUuid> m_known;  // every run id in the outbox, pending or confirmed
    QMutex m_sentMutex;   // the .sent file's writes, apart from the rest
    QStringList m_notes;
};

}  // namespace korvalo
