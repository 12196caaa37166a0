#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>

namespace korvalo {

// Tells when a port appears that may be a brick: a serial device the system lists that was not
// there before (a board plugged in), or an emulator publishing anew. Changes come in bursts (one
// device brings several nodes and links), so it looks once they have settled. The folders are
// watched, not polled: nothing runs while nothing changes.
class PortArrivals final : public QObject {
public:
    PortArrivals(QString publishFile, std::function<void()> arrived, QObject* parent = nullptr);

private:
    void look();
    QSet<QString> present() const;

    QString m_publishFile;
    std::function<void()> m_arrived;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QSet<QString> m_seen;
};

}  // namespace korvalo
