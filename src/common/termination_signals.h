#pragma once

#include <QObject>

class QSocketNotifier;

namespace korvalo {

// SIGTERM and SIGINT (a service manager, kill, a logout, Ctrl+C) told on the GUI thread, so the
// game can end as a closed window does. The first one puts both signals back to their default:
// a second one ends the program at once. One at a time in a process.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

signals:
    void received(int signalNumber);

private:
    void readSignal();

    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace korvalo
