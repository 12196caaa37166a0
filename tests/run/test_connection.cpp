#include "common/errors.h"
#include "fakes/fake_brick_link.h"
#include "fakes/fake_message_box.h"
#include "link/brick_component.h"
#include "link/brick_vocabulary.h"
#include "run/brick_check.h"
#include "run/connection.h"
#include "run/error_report.h"

#include "run/status_text.h"
#include <QTest>

using namespace korvalo;
using korvalo::test::FakeBrickLink;
using korvalo::test::FakeMessageBox;

namespace {

constexpr int32_t kComponentError = errors::kTowerPortGone;

// A transport that finds as told and makes a fake link, left in *made for the test.
BrickTransport fakeTransport(const QString& name,
                             std::function<std::optional<QString>(BrickSearch&)> find,
                             std::function<bool(const QString&)> opens = {},
                             FakeBrickLink** made = nullptr)
{
    return BrickTransport{name, std::move(find), std::move(opens), [made] {
                              auto link = std::make_unique<FakeBrickLink>();
                              if (made)
                                  *made = link.get();
                              return link;
                          }};
}

const auto kVirtualFinds = [](BrickSearch&) { return std::optional(brick::virtualBrickPort()); };
const auto kVirtualOpens = [](const QString& name) { return name == brick::virtualBrickPort(); };

// A brick link with a ready kind-5 brick, the status box and a record of every text written to it.
struct Fixture {
    GameState state;
    FakeBrickLink* link = FakeBrickLink::install(state.brickLink);
    StatusText txtResult;
    FakeMessageBox messages;
    QStringList written;

    Fixture()
    {
        link->setDefault("QueryInfo(6)", 5);
        link->setDefault("QueryInfo(3)", 1);
        QObject::connect(&txtResult, &StatusText::written,
                         [this](const QString& text) { written << text; });
    }
    BrickContext context() { return BrickContext{state, &txtResult, messages}; }
};

const QStringList kSensorCommands = {
    "SendCommand(sent 0,1, 2, 0)",   "SendCommand(sent 1,3, 2, 0)",   "SendCommand(sent 2,1, 2, 0)",
    "SendCommand(senm 0,1,0, 2, 0)", "SendCommand(senm 1,4,0, 2, 0)", "SendCommand(senm 2,1,0, 2, 0)",
};

}  // namespace

class TestConnection : public QObject {
    Q_OBJECT
private slots:
    // A ready brick on a working link: each step's text in turn, the exact calls, no box, threshold 34.
    void cleanStartUp()
    {
        Fixture f;
        runConnectionSequence(f.context());
        QCOMPARE(f.written, QStringList({"Port: COM-FAKE", "Opened COM-FAKE", "Ready", "Ok"}));
        QCOMPARE(f.link->calls,
                 QStringList({"LocatePort", "OpenPort(COM-FAKE)", "QueryInfo(6)", "QueryInfo(3)",
                              "QueryInfo(6)", "SetBrickKind(5)", "QueryInfo(3)",
                              "SendCommand(sound 25, 0, 0)", "SetLinkValueB(2400)",
                              "SetLinkValueA(2400)"})
                     + kSensorCommands);
        QVERIFY(f.messages.shown.isEmpty());
        QCOMPARE(f.state.penaltyThreshold, int16_t(34));
        QCOMPARE(f.state.portName, QString("COM-FAKE"));
    }

    // The link's notice (a port passed over, say) shows under whatever the status box says; news
    // of the link going down or coming back by itself replaces the line, the notice stays.
    void linkNoticeShowsUnderTheStatus()
    {
        Fixture f;
        f.link->notice = "Skipped /dev/ttyUSB0: locked by process 42 of user bob (/run/lock/LCK..ttyUSB0)";
        runConnectionSequence(f.context());
        QCOMPARE(f.written.last(), "Ok\n" + f.link->notice);
        showLinkNotice(f.context(),
                       BrickLink::LinkChange{ErrorRecord{errors::kTowerLinkDown, "Down", {}}, 0});
        QCOMPARE(f.txtResult.text(), "Error 80040202 Down\n" + f.link->notice);
        showLinkNotice(f.context(), BrickLink::LinkChange{std::nullopt, 1});
        QCOMPARE(f.txtResult.text(), "Ready\n" + f.link->notice);
        f.link->notice.clear();
        showLinkNotice(f.context(), std::nullopt);
        QCOMPARE(f.txtResult.text(), QStringLiteral("Ready"));
        QVERIFY(f.messages.shown.isEmpty());
    }

    // The component says that it searches while it does, tells why its transports passed ports
    // over, and passes on its links' news.
    void componentTellsSkippedPortsAndItsLinksNews()
    {
        FakeBrickLink* tower = nullptr;
        BrickComponent* self = nullptr;
        QString noticeWhileSearching;
        BrickComponent component({
            fakeTransport("tower",
                          [&](BrickSearch& search) {
                              noticeWhileSearching = self->linkNotice();
                              search.notices << "Skipped /dev/ttyUSB0: locked";
                              return std::optional<QString>("/dev/ttyUSB1");
                          },
                          {}, &tower),
            fakeTransport("virtual", kVirtualFinds, kVirtualOpens),
        });
        self = &component;
        int told = 0;
        component.setNoticeHandler([&told](const std::optional<BrickLink::LinkChange>&) { ++told; });
        QString port;
        component.LocatePort(port);
        QCOMPARE(port, QStringLiteral("/dev/ttyUSB1"));
        QCOMPARE(noticeWhileSearching, searchingNotice());
        QCOMPARE(told, 2);
        component.OpenPort(port);
        QVERIFY(tower && tower->noticeHandler);
        tower->notice = "The brick sent 2048 bytes nobody asked for; they were thrown away";
        tower->noticeHandler(std::nullopt);
        QCOMPARE(told, 3);
        QCOMPARE(component.linkNotice(), "Skipped /dev/ttyUSB0: locked\n" + tower->notice);
    }

    // The search asks the transports in the list's order and stops at the first that finds the
    // brick; what each passed over reaches the next. OpenPort takes the link of the transport that
    // found the name, each made once; a name no search found goes to the transport whose rule
    // claims it, else to the one without a rule. A brick found after the virtual one is told.
    void componentWalksItsTransportsInOrder()
    {
        QStringList asked;
        QString networkPort;  // the network's brick is there once this is set
        QList<FakeBrickLink*> made;
        FakeBrickLink* serialLink = nullptr;
        FakeBrickLink* networkLink = nullptr;
        FakeBrickLink* virtualLink = nullptr;
        BrickComponent component({
            fakeTransport("serial",
                          [&](BrickSearch& search) {
                              asked << "serial after " + QString::number(search.passedOver.size());
                              search.passedOver << PassedPort{"/dev/ttyACM0", PortVerdict::Silent, {}, true};
                              return std::optional<QString>();
                          },
                          {}, &serialLink),
            fakeTransport("network",
                          [&](BrickSearch& search) {
                              asked << "network after " + QString::number(search.passedOver.size());
                              return networkPort.isEmpty() ? std::nullopt : std::optional(networkPort);
                          },
                          [](const QString& name) { return name.startsWith("tcp:"); }, &networkLink),
            fakeTransport("virtual",
                          [&](BrickSearch& search) {
                              asked << "virtual after " + QString::number(search.passedOver.size());
                              return kVirtualFinds(search);
                          },
                          kVirtualOpens, &virtualLink),
        });
        QString port;
        component.LocatePort(port);
        QCOMPARE(asked, QStringList({"serial after 0", "network after 1", "virtual after 1"}));
        QCOMPARE(port, brick::virtualBrickPort());
        component.OpenPort(port);
        QVERIFY(virtualLink && !serialLink && !networkLink);
        QCOMPARE(virtualLink->calls, QStringList({"OpenPort(" + port + ")"}));

        asked.clear();
        networkPort = "tcp:board:4000";
        component.LocatePort(port);
        QCOMPARE(asked, QStringList({"serial after 0", "network after 1"}));
        QCOMPARE(port, networkPort);
        QCOMPARE(component.linkNotice(),
                 "Brick gevonden op tcp:board:4000; de virtuele brick rijdt niet meer");
        QCOMPARE(virtualLink->calls.last(), QStringLiteral("ClosePort"));
        component.OpenPort(port);
        QVERIFY(networkLink);
        QCOMPARE(networkLink->calls, QStringList({"OpenPort(tcp:board:4000)"}));

        // Names no search found.
        component.OpenPort("/dev/ttyS0");
        QVERIFY(serialLink);
        QCOMPARE(serialLink->calls, QStringList({"OpenPort(/dev/ttyS0)"}));
        component.OpenPort("tcp:other:4000");
        QCOMPARE(networkLink->calls.last(), QStringLiteral("OpenPort(tcp:other:4000)"));
        const FakeBrickLink* firstVirtual = virtualLink;
        component.OpenPort(brick::virtualBrickPort());
        QCOMPARE(virtualLink, firstVirtual);
        QCOMPARE(virtualLink->calls.last(), "OpenPort(" + brick::virtualBrickPort() + ")");
    }

    // Every link status code has its text; unknown ones show the signed number.
    void statusText_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "Downloading";
        QTest::newRow("1") << 1 << "Ready";
        QTest::newRow("2") << 2 << "Status:  2";
        QTest::newRow("3") << 3 << "Not opened";
        QTest::newRow("4") << 4 << "No tower";
        QTest::newRow("5") << 5 << "Bad tower";
        QTest::newRow("6") << 6 << "No brick";
        QTest::newRow("7") << 7 << "No firmware";
        QTest::newRow("8") << 8 << " bad battery";
        QTest::newRow("9") << 9 << "Status:  9";
        QTest::newRow("10") << 10 << "Status:  10";
        QTest::newRow("11") << 11 << "Bad comms";
        QTest::newRow("12") << 12 << "Busy";
        QTest::newRow("13") << 13 << "Status:  13";
        QTest::newRow("-1") << -1 << "Status: -1";
    }
    void statusText()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(brick::linkStatusText(code), text);
        Fixture f;
        f.link->answer("QueryInfo(3)", code);
        ShowBrickStatus(f.context());
        QCOMPARE(f.txtResult.text(), text);
    }

    // The error line reads the number as its 32-bit pattern in upper-case hex without leading zeros.
    void errorLine_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("line");
        QTest::newRow("255") << 255 << "Error FF No reply";
        QTest::newRow("zero") << 0 << "Error 0 No reply";
        QTest::newRow("component") << kComponentError << "Error 80040205 No reply";
        QTest::newRow("-1") << -1 << "Error FFFFFFFF No reply";
        QTest::newRow("small") << 0xABC << "Error ABC No reply";
    }
    void errorLine()
    {
        QFETCH(int, number);
        QFETCH(QString, line);
        QCOMPARE(korvalo::errorLine(ErrorRecord{number, "No reply", {}}), line);
    }

    // A failure without a help file writes the line, then shows the box; one with a help file
    // writes the line only.
    void reportErrorHelpFile()
    {
        Fixture f;
        f.messages.onShow = [&](const QString&) { QCOMPARE(f.txtResult.text(), QString("Error FF Bad")); };
        ReportError(f.context(), ErrorRecord{255, "Bad", {}});
        QCOMPARE(f.messages.shown, QStringList({"No Err.HelpFile"}));
        ReportError(f.context(), ErrorRecord{255, "Bad", "brick.hlp"});
        QCOMPARE(f.messages.shown.size(), 1);
    }

    // A failing LocatePort is reported and OpenPort still gets the port name as it was left.
    void failingLocateStillOpens()
    {
        Fixture f;
        f.link->fail("LocatePort", kComponentError, "No tower found", "brick.hlp");
        runConnectionSequence(f.context());
        QCOMPARE(f.link->calls.mid(0, 2), QStringList({"LocatePort", "OpenPort()"}));
        QCOMPARE(f.written.first(), QString("Error 80040205 No tower found"));
        QCOMPARE(f.written.last(), QString("Ok"));
        QCOMPARE(f.state.penaltyThreshold, int16_t(34));
    }

    // A failing status query leaves the text of the step before, silently.
    void failingStatusKeepsText()
    {
        Fixture f;
        f.link->fail("QueryInfo(3)", kComponentError, "Link busy");
        QString textAtCheck;
        int kindQueries = 0;
        f.link->onCall = [&](const QString& call) {
            if (call == "QueryInfo(6)" && ++kindQueries == 2)
                textAtCheck = f.txtResult.text();
        };
        runConnectionSequence(f.context());
        QCOMPARE(textAtCheck, QString("Opened COM-FAKE"));
        QVERIFY(f.messages.shown.isEmpty());
        QCOMPARE(f.txtResult.text(), QString("Ok"));
    }

    // The brick check by kind and status: the calls made and the text left.
    void checkBrick_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("text");
        const QStringList links = {"SetLinkValueB(2400)", "SetLinkValueA(2400)"};
        QTest::newRow("kind 5 ready") << 5 << 1
            << (QStringList{"QueryInfo(6)", "SetBrickKind(5)", "QueryInfo(3)", "SendCommand(sound 25, 0, 0)"} + links) << "Ok";
        QTest::newRow("kind 6 ready") << 6 << 1
            << (QStringList{"QueryInfo(6)", "SetBrickKind(6)", "QueryInfo(3)", "SendCommand(sound 3, 0, 0)"} + links) << "Ok";
        QTest::newRow("kind 7 ready") << 7 << 1
            << (QStringList{"QueryInfo(6)", "SetBrickKind(7)", "QueryInfo(3)", "SendCommand(sound 3, 0, 0)"} + links) << "Ok";
        QTest::newRow("not ready 0") << 5 << 0
            << (QStringList{"QueryInfo(6)", "SetBrickKind(5)", "QueryInfo(3)"} + links) << "Not ready";
        QTest::newRow("not ready 4") << 7 << 4
            << (QStringList{"QueryInfo(6)", "SetBrickKind(7)", "QueryInfo(3)"} + links) << "Not ready";
        const QString unknown = "Error 80040301 Onbekend bricktype %1: alleen de typen 5, 6 en 7 worden ondersteund";
        QTest::newRow("kind 0") << 0 << 1 << QStringList{"QueryInfo(6)"} << unknown.arg(0);
        QTest::newRow("kind 4") << 4 << 1 << QStringList{"QueryInfo(6)"} << unknown.arg(4);
        QTest::newRow("kind 8") << 8 << 1 << QStringList{"QueryInfo(6)"} << unknown.arg(8);
    }
    void checkBrick()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QStringList, calls);
        QFETCH(QString, text);
        Fixture f;
        f.link->setDefault("QueryInfo(6)", kind);
        f.link->setDefault("QueryInfo(3)", status);
        CheckBrick(f.context());
        QCOMPARE(f.link->calls, calls);
        QCOMPARE(f.txtResult.text(), text);
        // Our own failure names no help file, so its box follows.
        QCOMPARE(f.messages.shown.size(), kind >= 5 && kind <= 7 ? 0 : 1);
        // A second press repeats the whole check.
        f.link->calls.clear();
        CheckBrick(f.context());
        QCOMPARE(f.link->calls, calls);
    }

    // A failing link value replaces "Ok" with the error line and skips the second value.
    void failingLinkValue()
    {
        Fixture f;
        f.link->fail("SetLinkValueB", kComponentError, "Link refused");
        CheckBrick(f.context());
        QCOMPARE(f.written, QStringList({"Ok", "Error 80040205 Link refused"}));
        QVERIFY(!f.link->calls.contains("SetLinkValueA(2400)"));
    }

    // The third sensor command failing stops the rest, is reported and leaves the threshold 0.
    void failingSensorCommand()
    {
        Fixture f;
        f.link->fail("SendCommand(sent 2,1)", kComponentError, "No reply");
        runConnectionSequence(f.context());
        QCOMPARE(f.link->calls.mid(10), kSensorCommands.mid(0, 3));
        QCOMPARE(f.txtResult.text(), QString("Error 80040205 No reply"));
        QCOMPARE(f.messages.shown, QStringList({"No Err.HelpFile"}));
        QCOMPARE(f.state.penaltyThreshold, int16_t(0));
    }

    // Steps 1, 2, 4 and 5 all failing: four error lines and four boxes in turn, each waited for.
    void fourFailures()
    {
        Fixture f;
        f.link->fail("LocatePort", 1, "locate");
        f.link->fail("OpenPort", 2, "open");
        f.link->fail("QueryInfo(6)", 3, "status kind");
        f.link->fail("QueryInfo(6)", 4, "check kind");
        f.link->fail("SendCommand(sent 0,1)", 5, "sensor");
        QStringList textsAtBoxes;
        f.messages.onShow = [&](const QString&) { textsAtBoxes << f.txtResult.text(); };
        runConnectionSequence(f.context());
        QCOMPARE(textsAtBoxes, QStringList({"Error 1 locate", "Error 2 open", "Error 4 check kind", "Error 5 sensor"}));
        QCOMPARE(f.messages.shown.size(), 4);
        QCOMPARE(f.txtResult.text(), QString("Error 5 sensor"));
        QCOMPARE(f.state.penaltyThreshold, int16_t(0));
    }

    // The port is closed at the end even when it was never opened, and a failing close is swallowed.
    void closePort()
    {
        Fixture f;
        closeBrickPort(f.state);
        QCOMPARE(f.link->calls, QStringList({"ClosePort"}));
        f.link->fail("ClosePort", 1, "gone");
        closeBrickPort(f.state);
        QCOMPARE(f.link->calls.size(), 2);
    }

    // The start-up line on standard error says where the link goes and how the sequence ended.
    void connectionLine_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("line");
        QTest::newRow("a port") << "/dev/ttyUSB0" << "Ok" << "the brick is on /dev/ttyUSB0 (status: Ok)";
        QTest::newRow("virtual brick")
            << brick::virtualBrickPort() << "Ok"
            << "no brick answered; the built-in virtual brick stands in (status: Ok)";
        QTest::newRow("none, with the link's notice")
            << "" << "Error 80040205 No tower found\nSkipped /dev/ttyS0: locked"
            << "no brick port was found (status: Error 80040205 No tower found; Skipped /dev/ttyS0: locked)";
        QTest::newRow("nothing said") << "/dev/pts/3" << "" << "the brick is on /dev/pts/3";
    }
    void connectionLine()
    {
        QFETCH(QString, port);
        QFETCH(QString, status);
        QFETCH(QString, line);
        QCOMPARE(korvalo::connectionLine(port, status), line);
    }
};

QTEST_MAIN(TestConnection)
#include "test_connection.moc"
