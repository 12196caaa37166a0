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
// When every run is confirmed, both files are emptied (each replaced whole, so a crash leaves
// the old file or the new one): at open, and while the game runs once the outbox holds
// kEmptyAfter runs, so that a finish rarely waits for it. A lock file keeps a second game off the same outbox.
// Safe to use from two threads (the finish appends, the sender confirms).
class EventOutbox {
public:
    EventOutbox(const QString& folder, const QString& stand, const QString& event);

    static constexpr int kEmptyAfter = 100;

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
    int m_lines = 0;      // runs in the outbox file
    QStringList m_notes;
};

}  // namespace korvalo
