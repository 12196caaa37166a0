#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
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

    // As a board that resets when its port is opened: from the first request on, for ms, it reads
    // and drops everything (its boot loader), then, with banner, it announces itself once
    // ("0 OK 2 ...") and answers as usual.
    void boot(int ms, bool banner);

    // How it answers HELLO: as a brick of this protocol, as one of version 1 (ERR), or with a line
    // that is no reply.
    enum class Greeting { Brick, VersionOne, Garbled };

    QString path;
    std::atomic<bool> streaming = false;
    std::atomic<bool> staleFirst = false;
    std::atomic<qint64> streamed = 0;
    std::atomic<int> requests = 0;
    std::atomic<Greeting> greeting = Greeting::Brick;
    std::atomic<int> dropped = 0;  // requests dropped while booting

private:
    void serve();

    int m_master = -1;
    int m_slave = -1;
    std::thread m_thread;
    std::atomic<bool> m_stopping = false;
    std::atomic<int64_t> m_bootUntilNs = 0;
    std::atomic<int> m_bootMs = 0;
    std::atomic<bool> m_bannerDue = false;
};

}  // namespace korvalo::test
