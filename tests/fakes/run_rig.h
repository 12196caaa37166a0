#pragma once

#include "common/number_text.h"
#include "fakes/fake_brick_link.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_joystick.h"
#include "fakes/fake_message_box.h"
#include "fakes/fake_steady_clock.h"
#include "run/run_session.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace korvalo::test {

// The run session over a scripted ready kind-5 brick that polls 50, threshold 34, a filled-in
// player, an empty list saved in a folder of its own, and a data folder of its own (rescue file,
// rolling backups). What the form would show is kept as the session tells it, in the form's
// number texts; finished runs are counted.
struct RunRig {
    QTemporaryDir dataHome;
    QByteArray previousDataHome = qgetenv("XDG_DATA_HOME");
    bool dataHomeSet = qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    FakeMessageBox messages;
    FakeJoystick joystick;
    FakeClock clock;
    FakeSteadyClock steady;  // counts the run's seconds; clock gives the start's fraction
    QTemporaryDir folder;
    RunSession run{messages, joystick, clock, ScoreLocation::inFolder(folder.path()), steady};
    GameState& state = run.state();
    ScoreList& scores = run.scores();
    QTimer& TmrRefresh = run.refreshTimer();
    FakeBrickLink* link = FakeBrickLink::install(state.brickLink);

    QStringList sticks{"", "", "", "", "", ""};  // TxtX, TxtY, TxtDX, TxtDY, Text1, Text2
    QString LblTijd;
    QString LblPunt{"0"};
    QString Text6;
    bool startShown = true;
    int finishes = 0;
    QList<FinishedRun> finished;
    std::function<void()> onFinish;

    RunRig()
    {
        state.penaltyThreshold = 34;
        state.startSecond = secondOfDay(clock);
        link->setDefault("QueryInfo(6)", 5);
        link->setDefault("QueryInfo(3)", 1);
        link->setDefault("SendCommand(poll 0,21)", 50);
        run.setPlayer(Player{"An", "Dorpstraat 1", "1234 AB Oord"});
        QObject::connect(&run, &RunSession::stickRead, [this](const JoystickReading& stick, const Drive& drive) {
            sticks = {integerText(stick.x), integerText(stick.y), floatText(drive.dx), floatText(drive.dy),
                      integerText(drive.code.motorCode), integerText(drive.code.directionCode)};
        });
        QObject::connect(&run, &RunSession::secondsChanged, [this](int32_t s) { LblTijd = integerText(s); });
        QObject::connect(&run, &RunSession::pointsChanged, [this](double p) { LblPunt = floatText(p); });
        QObject::connect(&run, &RunSession::polled, [this](int32_t v) { Text6 = integerText(v); });
        QObject::connect(&run, &RunSession::runningChanged, [this](bool running) { startShown = !running; });
        QObject::connect(&run, &RunSession::runFinished, [this](const FinishedRun& run) {
            ++finishes;
            finished << run;
            if (onFinish)
                onFinish();
        });
    }
    ~RunRig() { qputenv("XDG_DATA_HOME", previousDataHome); }

    QStringList displays() const { return sticks + QStringList{LblTijd}; }
    QString status() { return run.status().text(); }
    QByteArray file() const
    {
        QFile f(folder.filePath("Topscore.txt"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
};

}  // namespace korvalo::test
