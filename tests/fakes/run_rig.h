#pragma once

#include "fakes/fake_brick_link.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_joystick.h"
#include "fakes/fake_message_box.h"
#include "fakes/fake_steady_clock.h"
#include "run/run_control.h"
#include "scores/score_list.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace korvalo::test {

// Run control over the controls it writes, a scripted ready kind-5 brick that polls 50, threshold
// 34, a filled-in player, an empty list saved in a folder of its own. Finished runs are counted.
struct RunRig {
    QLineEdit TxtX, TxtY, TxtDX, TxtDY, Text1, Text2, Text3, Text4, Text5, Text6;
    QLabel LblTijd, LblPunt{"0"};
    QPushButton CmdStart;
    QTimer TmrRefresh;
    QPlainTextEdit txtResult;
    GameState state;
    FakeBrickLink* link = FakeBrickLink::install(state.brickLink);
    FakeMessageBox messages;
    FakeJoystick joystick;
    FakeClock clock;
    FakeSteadyClock steady;  // counts the run's seconds; clock gives the start's fraction
    QTemporaryDir folder;
    ScoreList scores;
    RunControl run{FormControls{&TxtX, &TxtY, &TxtDX, &TxtDY, &Text1, &Text2, &Text3, &Text4, &Text5,
                                &Text6, &LblTijd, &LblPunt, &CmdStart, &TmrRefresh, &txtResult},
                   state, messages, joystick, clock, scores, ScoreLocation::inFolder(folder.path()),
                   steady};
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
        TmrRefresh.setInterval(75);
        CmdStart.show();
        Text3.setText("An");
        Text4.setText("Dorpstraat 1");
        Text5.setText("1234 AB Oord");
        QObject::connect(&run, &RunControl::runFinished, [this](const FinishedRun& run) {
            ++finishes;
            finished << run;
            if (onFinish)
                onFinish();
        });
    }
    QStringList displays() const
    {
        return {TxtX.text(), TxtY.text(), TxtDX.text(), TxtDY.text(),
                Text1.text(), Text2.text(), LblTijd.text()};
    }
    QByteArray file() const
    {
        QFile f(folder.filePath("Topscore.txt"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
};

}  // namespace korvalo::test
