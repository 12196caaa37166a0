// The open brick's firmware on the simulated board: for each request the game makes, the reply
// time in simulated time (from the request's LF going into the board's UART to the reply's LF
// leaving it) and the round trip through the tower link in wall time. Figures: docs/PERFORMANCE.md.

#include "board/board_process.h"
#include "link/tower/tower_link.h"
#include "link/wire/wire_protocol.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace korvalo;
using korvalo::test::BoardProcess;
using Clock = std::chrono::steady_clock;

namespace {

// The median is read at index size / 2 of the sorted values, so with 100 samples it is the 51st,
// the upper of the two middle ones.
constexpr int kCalls = 100;
// 10 bits a byte at the rate UBRR 16 with U2X gives at 16 MHz (117,647 baud).
constexpr double kByteUs = 10.0 * 1e6 / 117647.0;

// request and reply serve wireUs() alone; the exchange that is timed is the one call makes, so a
// changed command has to be changed in both places.
struct Case {
    const char* name;
    wire::Request request;  // as sent (sequence number 100), for the bytes on the wire
    wire::Reply reply;
    std::function<void(TowerLink&)> call;
};

double wireUs(const Case& c)
{
    // Two bytes come on top of the two encoded lines. At about 85 us a byte, 40 encoded bytes give
    // 42 * 85 = 3570 us.
    return double(wire::encodeRequest(c.request).size() + wire::encodeReply(c.reply).size() + 2) * kByteUs;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString missing = korvalo::test::boardMissingReason();
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "bench_board: no simulated board: %s\n", qPrintable(missing));
        return 1;
    }
    BoardProcess board;
    if (!board.started()) {
        std::fprintf(stderr, "bench_board: korvalo-board did not start\n");
        return 1;
    }
    board.command("volts 3000");
    TowerLink link(TowerTiming{std::chrono::milliseconds(2000)});
    // link is declared after board, so it is destroyed first, while the board process it opened
    // still exists.
    link.OpenPort(board.publishPath);

    using wire::Verb;
    const std::vector<Case> cases = {
        {"INFO 6", {100, Verb::Info, 6, 0, {}}, {100, true, 5, {}},
         [](TowerLink& l) { l.QueryInfo(6); }},
        {"KIND 5", {100, Verb::Kind, 5, 0, {}}, {100, true, 0, {}},
         [](TowerLink& l) { l.SetBrickKind(5); }},
        {"LINKA 2400", {100, Verb::LinkA, 2400, 0, {}}, {100, true, 0, {}},
         [](TowerLink& l) { l.SetLinkValueA(2400); }},
        {"CMD sound 25", {100, Verb::Cmd, 0, 0, "sound 25"}, {100, true, 0, {}},
         [](TowerLink& l) { l.SendCommand("sound 25", 0, 0); }},
        {"CMD senm 1,4,0", {100, Verb::Cmd, 2, 0, "senm 1,4,0"}, {100, true, 0, {}},
         [](TowerLink& l) { l.SendCommand("senm 1,4,0", 2, 0); }},
        {"CMD setv 31,2,51", {100, Verb::Cmd, 2, 0, "setv 31,2,51"}, {100, true, 0, {}},
         [](TowerLink& l) { l.SendCommand("setv 31,2,51", 2, 0); }},
        {"CMD poll 0,21", {100, Verb::Cmd, 2, 0, "poll 0,21"}, {100, true, 60, {}},
         [](TowerLink& l) { l.SendCommand("poll 0,21", 2, 0); }},
        {"CMD out 1,7", {100, Verb::Cmd, 2, 0, "out 1,7"}, {100, true, 0, {}},
         [](TowerLink& l) { l.SendCommand("out 1,7", 2, 0); }},
        {"CMD jump (ERR)", {100, Verb::Cmd, 2, 0, "jump"},
         {100, false, int32_t(0x80040106u), "The brick does not know this command"},
         [](TowerLink& l) {
             // This request is answered with an error, which reaches the caller as an exception.
             // Swallowing it keeps the loop going; its round trip in wall time therefore includes
             // the throw and the catch.
             try {
                 l.SendCommand("jump", 2, 0);
             } catch (...) {
             }
         }},
    };
    std::printf("%-24s %6s  %21s  %20s  %18s\n", "request", "n", "reply, simulated (us)",
                "of it on the wire", "round trip, wall");
    for (const Case& c : cases) {
        std::vector<double> simulated;
        std::vector<double> wall;
        for (int i = 0; i < kCalls; ++i) {
            // Taken before the call, so that the waits below find this call's own rx and tx and
            // not those of an earlier one.
            const qsizetype from = board.events().size();
            const auto start = Clock::now();
            c.call(link);
            // The wall clock stops before the waits for the board's events, which would otherwise
            // be counted in the round trip.
            wall.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            const auto rx = board.waitFor("rx", from);
            const auto tx = board.waitFor("tx", from);
            // An exchange with a missing event gives no simulated sample, so n can fall below 100
            // while the wall figures still cover all calls.
            if (rx && tx)
                simulated.push_back(double(tx->us - rx->us));
        }
        std::sort(simulated.begin(), simulated.end());
        std::sort(wall.begin(), wall.end());
        std::printf("%-24s %6zu  median %6.0f max %6.0f  %13.0f  median %6.0f us\n", c.name,
                    simulated.size(), simulated[simulated.size() / 2], simulated.back(),
                    wireUs(c), wall[wall.size() / 2]);
    }
    return 0;
}
