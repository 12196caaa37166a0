#pragma once

#include <QString>

#include <atomic>
#include <thread>

namespace korvalo::test {

// A brick on the far side of a pty, played by a thread of the test. It answers every request
// (HELLO as a brick of this protocol, INFO 6 with kind 5, anything else 1); while streaming is set it sends lines
// nobody asked for as fast as the pty takes them; with staleFirst each reply follows a stale one.
// Like the emulator it holds the slave open itself, so the master sees no hang-up before the game
// opens the port.
class PtyPeer {
public:
    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    // Closes the pty: the game's side sees a hang-up.
    void hangUp();

    QString path;
    std::atomic<bool> streaming = false;
    std::atomic<bool> staleFirst = false;
    std::atomic<qint64> streamed = 0;
    std::atomic<int> requests = 0;

private:
    void serve();

    int m_master = -1;
    int m_slave = -1;
    std::thread m_thread;
    std::atomic<bool> m_stopping = false;
};

}  // namespace korvalo::test
