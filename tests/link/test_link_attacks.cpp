// The tower link and the game's discovery against another local user and a misbehaving brick:
// links and files planted in shared folders, checks raced, a lock on the brick's port, a brick that
// streams while the game is idle, one that hangs up, one whose first line is stale.

#include "common/error_record.h"
#include "common/errors.h"
#include "fakes/emulator_process.h"
#include "fakes/fake_message_box.h"
#include "fakes/other_user.h"
#include "fakes/pty_peer.h"
#include "link/tower/emulator_publish.h"
#include "link/tower/tower_finder.h"
#include "link/tower/tower_link.h"
#include "link/tower/tower_port.h"
#include "link/wire/wire_protocol.h"
#include "run/brick_factory.h"
#include "run/connection.h"
#include "run/error_report.h"
#include "run/status_text.h"

#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace korvalo;
using korvalo::test::OtherUser;
using korvalo::test::PtyPeer;

namespace {

// The other user as the game names it, in its default language (OtherUser::name() is the English).
QString dutchName(const OtherUser& other)
{
    return QString(other.name()).replace(QStringLiteral("user "), QStringLiteral("gebruiker "));
}

qint64 residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

double cpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// The game's side: a link, the state, the status box and the boxes; the link's news goes to the
// status box as the window routes it.
struct Game {
    GameState state;
    StatusText txtResult;
    test::FakeMessageBox messages;

    explicit Game(std::unique_ptr<BrickLink> link)
    {
        state.brickLink = std::move(link);
        state.brickLink->setNoticeHandler(
            [this](const std::optional<BrickLink::LinkChange>& change) { showLinkNotice(context(), change); });
    }
    BrickContext context() { return BrickContext{state, &txtResult, messages}; }
    QString status() const { return txtResult.text(); }
};

// A folder every user may write, sticky like /tmp, inside a test folder others may pass through.
struct SharedFolder {
    QTemporaryDir base;
    QString path;
    SharedFolder()
    {
        ::chmod(QFile::encodeName(base.path()).constData(), 0711);
        path = base.filePath(QStringLiteral("shared"));
        ::mkdir(QFile::encodeName(path).constData(), 0777);
        ::chmod(QFile::encodeName(path).constData(), 01777);
    }
    QByteArray file(const QString& name) const { return QFile::encodeName(path + u'/' + name); }
};

bool writeText(const char* path, const char* text, mode_t mode)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (fd < 0)
        return false;
    const auto size = ssize_t(std::strlen(text));
    const bool ok = ::write(fd, text, size_t(size)) == size;
    ::close(fd);
    return ok;
}

// A child of the other user's that holds a pty of its own open and says its path through a pipe.
struct TheirPty {
    pid_t child = -1;
    QString path;
    int heard[2] = {-1, -1};  // a byte arrives here if anything ever reaches their pty

    explicit TheirPty(const OtherUser& other)
    {
        int told[2];
        if (pipe(told) != 0 || pipe(heard) != 0)
            return;
        child = other.start([&] {
            const int master = posix_openpt(O_RDWR | O_NOCTTY);
            char name[64] = {};
            if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0
                || ptsname_r(master, name, sizeof name) != 0 || ::open(name, O_RDWR | O_NOCTTY) < 0)
                _exit(1);
            (void)!::write(told[1], name, std::strlen(name) + 1);
            char byte = 0;
            // Every byte that reaches this pty is reported.
            while (::read(master, &byte, 1) > 0)
                (void)!::write(heard[1], "X", 1);
            pause();
        });
        ::close(told[1]);
        ::close(heard[1]);
        char name[64] = {};
        if (::read(told[0], name, sizeof name) > 0)
            path = QString::fromLocal8Bit(name);
        ::close(told[0]);
        fcntl(heard[0], F_SETFL, O_NONBLOCK);
    }
    ~TheirPty()
    {
        OtherUser::stop(child);
        ::close(heard[0]);
    }
    bool reached() const
    {
        char byte = 0;
        return ::read(heard[0], &byte, 1) > 0;
    }
};

// A reply timeout that a loaded machine never runs out of by chance, for links whose tests are not
// about the game's own timing.
constexpr TowerTiming kPatientTiming = [] {
    TowerTiming timing;
    timing.replyTimeout = std::chrono::milliseconds(1000);
    return timing;
}();

// On a loaded machine a reply can miss its timeout now and then; what these tests look at does not
// depend on the first try. Tries the call until it goes through (the link reconnects by itself).
std::optional<int32_t> patiently(const std::function<int32_t()>& call, QString& failure)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        try {
            return call();
        } catch (const Failure& failed) {
            failure = failed.record().description;
            QTest::qWait(150);
        }
    }
    return std::nullopt;
}

std::unique_ptr<Game> startGame()
{
    auto game = std::make_unique<Game>(createBrickLink());
    runConnectionSequence(game->context());
    return game;
}

}  // namespace

class TestLinkAttacks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qunsetenv("KORVALO_BRICK_PUBLISH");
    }

    // A publish file counts only as a plain file of ours, nobody else may write, in a folder that
    // nobody else can swap it in, naming our pty; each refusal says why.
    void publishFileOfAnotherUserIsRefused_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("their link to our file") << "link";
        QTest::newRow("their file") << "file";
        QTest::newRow("their folder") << "folder";
        QTest::newRow("folder all may write, not sticky") << "open folder";
        QTest::newRow("our file naming their pty") << "their pty";
    }
    void publishFileOfAnotherUserIsRefused()
    {
        QFETCH(QString, planted);
        const OtherUser other;
        if (!other.available())
            QSKIP(qPrintable(other.whyNot()));
        SharedFolder shared;
        PtyPeer ours;
        const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
        const QByteArray ourFile = shared.file("ours.port");
        QVERIFY(writePublishedPort(QString::fromLocal8Bit(ourFile), ours.path, pid.toLongLong()));
        QString target = shared.path + QStringLiteral("/brick.port");
        QString expected;
        std::optional<TheirPty> theirs;
        if (planted == "link") {
            const QByteArray link = QFile::encodeName(target);
            QVERIFY(other.run([&] { return ::symlink(ourFile.constData(), link.constData()) == 0; }));
            expected = "het is een symbolische link";
        } else if (planted == "file") {
            const QByteArray file = QFile::encodeName(target);
            const QByteArray text = ours.path.toLocal8Bit() + '\n' + pid + '\n';
            QVERIFY(other.run([&] { return writeText(file.constData(), text.constData(), 0644); }));
            expected = "het is van " + dutchName(other);
        } else if (planted == "folder") {
            const QByteArray folder = shared.file("theirs");
            QVERIFY(other.run([&] { return ::mkdir(folder.constData(), 0755) == 0; }));
            target = QString::fromLocal8Bit(folder) + QStringLiteral("/brick.port");
            expected = QStringLiteral("de map %1 is niet veilig: het is van %2")
                           .arg(QString::fromLocal8Bit(folder), dutchName(other));
        } else if (planted == "open folder") {
            const QByteArray folder = shared.file("open");
            QVERIFY(::mkdir(folder.constData(), 0777) == 0 && ::chmod(folder.constData(), 0777) == 0);
            target = QString::fromLocal8Bit(folder) + QStringLiteral("/brick.port");
            QVERIFY(writeText(QFile::encodeName(target).constData(),
                              (ours.path.toLocal8Bit() + '\n' + pid + '\n').constData(), 0600));
            expected = QStringLiteral("de map %1 is niet veilig: anderen mogen erin schrijven en het is niet sticky")
                           .arg(QString::fromLocal8Bit(folder));
        } else {
            theirs.emplace(other);
            QVERIFY(!theirs->path.isEmpty());
            QVERIFY(writePublishedPort(target, theirs->path, pid.toLongLong()));
            expected = theirs->path + " is van " + dutchName(other);
        }
        QString refusal;
        QVERIFY(!readPublishedPort(target, &refusal));
        QCOMPARE(refusal, expected);
        // The game says why it passed the file over, and greets nothing behind it.
        QStringList skipped;
        QCOMPARE(probeTowers({target}, std::chrono::milliseconds(50), *systemSteadyClock(), &skipped),
                 std::nullopt);
        QCOMPARE(skipped, QStringList{target + " overgeslagen: " + expected});
        QCOMPARE(ours.requests.load(), 0);
        if (theirs)
            QVERIFY(!theirs->reached());
    }

    // Another user flips the publish path between links to our file and theirs, and their own
    // plain file, and the pty their file names between a link to our pty and one to theirs, as fast
    // as they can while the game looks: the game never greets their pty.
    void racingThePublishFileNeverReachesTheirPty()
    {
        const OtherUser other;
        if (!other.available())
            QSKIP(qPrintable(other.whyNot()));
        SharedFolder shared;
        PtyPeer ours;
        const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
        const QByteArray ourFile = shared.file("ours.port");
        QVERIFY(writePublishedPort(QString::fromLocal8Bit(ourFile), ours.path, pid.toLongLong()));
        TheirPty theirs(other);
        QVERIFY(!theirs.path.isEmpty());
        const QByteArray theirFile = shared.file("theirs.port");
        const QByteArray ptyLink = shared.file("pty");
        const QByteArray ptyAside = shared.file(".pty");
        const QByteArray ourPty = ours.path.toLocal8Bit();
        const QByteArray theirPty = theirs.path.toLocal8Bit();
        const QByteArray theirText = ptyLink + '\n' + pid + '\n';
        const QByteArray target = shared.file("brick.port");
        const QByteArray aside = shared.file(".flip");
        const pid_t racer = other.start([&] {
            if (!writeText(theirFile.constData(), theirText.constData(), 0644))
                _exit(1);
            for (unsigned round = 0;; ++round) {
                ::unlink(aside.constData());
                switch (round % 3) {
                case 0:
                    (void)!::symlink(ourFile.constData(), aside.constData());
                    break;
                case 1:
                    (void)!::symlink(theirFile.constData(), aside.constData());
                    break;
                default:
                    writeText(aside.constData(), theirText.constData(), 0644);
                }
                ::rename(aside.constData(), target.constData());
                ::unlink(ptyAside.constData());
                (void)!::symlink(round % 2 ? theirPty.constData() : ourPty.constData(), ptyAside.constData());
                ::rename(ptyAside.constData(), ptyLink.constData());
            }
        });
        const QString publish = QString::fromLocal8Bit(target);
        QSet<QString> refusals;
        int tries = 0;
        for (; tries < 1000; ++tries) {
            QString refusal;
            const auto found = readPublishedPort(publish, &refusal);
            QVERIFY2(!found, qPrintable(found ? found->path() : QString()));
            refusals << refusal;
            QCOMPARE(probeTowers({publish}, std::chrono::milliseconds(20)), std::nullopt);
        }
        OtherUser::stop(racer);
        refusals.remove(QString());  // the moment the name was free
        QVERIFY2(refusals.size() <= 2, qPrintable(QStringList(refusals.values()).join(" | ")));
        for (const QString& refusal : refusals)
            QVERIFY2(refusal == "het is een symbolische link" || refusal == "het is van " + dutchName(other),
                     qPrintable(refusal));
        QVERIFY(!theirs.reached());
        QCOMPARE(ours.requests.load(), 0);
    }

    // A lock file another user made for the emulator's pty, naming a live process of theirs, keeps
    // the game off that port; the status box says so instead of quietly driving the virtual brick.
    void lockOfAnotherUserIsTold()
    {
        const OtherUser other;
        if (!other.available())
            QSKIP(qPrintable(other.whyNot()));
        // A pty whose lock name no other program on the machine uses at the moment (the earlier
        // emulators keep theirs, so each new one gets another pty; the last one is published).
        std::vector<std::unique_ptr<test::EmulatorProcess>> running;
        QString lock;
        for (int attempt = 0; attempt < 5 && (lock.isEmpty() || QFileInfo::exists(lock)); ++attempt) {
            running.push_back(std::make_unique<test::EmulatorProcess>());
            QVERIFY(running.back()->isRunning());
            lock = serialLockFile(running.back()->ptyPath);
            QVERIFY(!lock.isEmpty());
        }
        if (QFileInfo::exists(lock))
            QSKIP("other programs hold lock files for every pty the emulator was given");
        const test::EmulatorProcess& emulator = *running.back();
        const QByteArray lockName = QFile::encodeName(lock);
        const QByteArray program =
            QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLocal8Bit();
        const QByteArray host = QSysInfo::machineHostName().toLocal8Bit();
        int ready[2];
        QVERIFY(pipe(ready) == 0);
        const pid_t holder = other.start([&] {
            char text[512];
            const int size = std::snprintf(text, sizeof text, "%d\n%s\n%s\n", int(getpid()),
                                           program.constData(), host.constData());
            const int fd = ::open(lockName.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            const bool written = fd >= 0 && ::write(fd, text, size_t(size)) == size;
            (void)!::write(ready[1], written ? "1" : "0", 1);
            pause();
        });
        ::close(ready[1]);
        char written = 0;
        QVERIFY(::read(ready[0], &written, 1) == 1);
        ::close(ready[0]);
        auto cleanUp = qScopeGuard([&] {
            OtherUser::stop(holder);
            ::unlink(lockName.constData());
        });
        QCOMPARE(written, '1');

        auto game = startGame();
        const QString skipped = QStringLiteral("%1 overgeslagen: vergrendeld door proces %2 (%3) van %4 (%5)")
                                    .arg(emulator.publishPath)
                                    .arg(holder)
                                    .arg(QString::fromLocal8Bit(program), dutchName(other), lock);
        QCOMPARE(game->state.portName, QStringLiteral("virtual brick"));
        // Other ports of the machine that other users lock at the time are told too.
        const QStringList lines = game->status().split(u'\n');
        QCOMPARE(lines.value(0), QStringLiteral("Ok"));
        QVERIFY2(lines.contains(skipped), qPrintable(game->status()));
        QVERIFY(game->state.brickLink->linkNotice().split(u'\n').contains(skipped));
    }

    // A brick that streams bytes while no call is made: the link reads and throws them away, holds
    // no more than a small buffer, says so, and still answers the next call.
    void streamingPeerWhileIdleKeepsMemoryFlat()
    {
        PtyPeer peer;
        TowerLink link(kPatientTiming);
        QString failure;
        QVERIFY2(patiently([&] { link.OpenPort(peer.path); return 0; }, failure), qPrintable(failure));
        QTest::qWait(200);
        const qint64 before = residentKilobytes();
        peer.streaming = true;
        QTest::qWait(3000);
        peer.streaming = false;
        const qint64 after = residentKilobytes();
        QTest::qWait(500);  // what is still on its way is thrown away too
        qInfo() << "streamed" << peer.streamed.load() << "bytes; thrown away" << link.discardedBytes()
                << "; resident" << before << "->" << after << "kB";
        QVERIFY(peer.streamed > 256 * 1024);
        QVERIFY(link.discardedBytes() > 256 * 1024);
        QVERIFY2(after - before < 16 * 1024, qPrintable(QString::number(after - before)));
        QVERIFY(link.linkNotice().contains("bytes waar niemand om vroeg; die zijn weggegooid"));
        QCOMPARE(patiently([&] { return link.QueryInfo(6); }, failure), std::optional<int32_t>(5));
    }

    // A brick that hangs up while the game is idle: the port is closed at once (no core spinning on
    // the hang-up), the status box says the link is down, and the brick, back on a new pty, is
    // reconnected in the background.
    void hangUpWhileIdleClosesAndReconnects()
    {
        QTemporaryDir dir;
        const QString publish = dir.filePath("brick.port");
        const qint64 pid = QCoreApplication::applicationPid();
        auto first = std::make_unique<PtyPeer>();
        QVERIFY(writePublishedPort(publish, first->path, pid));
        Game game(std::make_unique<TowerLink>(kPatientTiming));
        BrickLink& link = *game.state.brickLink;
        QString failure;
        QVERIFY2(patiently([&] { link.OpenPort(publish); return 0; }, failure), qPrintable(failure));
        writeResult(game.context(), QStringLiteral("Ok"));

        // As an emulator does when it goes: its file goes with it (the test lives on, and its pty's
        // number may soon be another program's).
        first->hangUp();
        QVERIFY(QFile::remove(publish));
        QTRY_COMPARE_WITH_TIMEOUT(game.status(),
                                  QStringLiteral("Error 80040202 Geen verbinding met de brick (de brick "
                                                 "verbrak de verbinding); opnieuw verbinden"),
                                  15000);
        // A port left open on the hang-up would spin on it for good: a second is enough to see it.
        const double cpuBefore = cpuMilliseconds();
        QTest::qWait(1000);
        const double cpu = cpuMilliseconds() - cpuBefore;
        qInfo() << "CPU time in the second after the hang-up:" << cpu << "ms";
        QVERIFY2(cpu < 300, qPrintable(QString::number(cpu)));

        PtyPeer second;
        QVERIFY(writePublishedPort(publish, second.path, pid));
        QTRY_COMPARE_WITH_TIMEOUT(game.status(), QStringLiteral("Ready"), 15000);
        QCOMPARE(patiently([&] { return link.QueryInfo(6); }, failure), std::optional<int32_t>(5));
    }

    // Half of a late reply has come when the next request goes out; its other half comes after
    // it, then the reply: the half is a fragment of a stale line, not a corrupt reply.
    void halfOfALateReplyIsNoCorruption()
    {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0);
        const QString path = QString::fromLocal8Bit(ptsname(master));
        QString error;
        auto port = openTowerPort(path, error, nullptr);
        QVERIFY2(port, qPrintable(error));
        const QByteArray late = wire::encodeReply(wire::Reply{9, true, 57, {}}) + '\n';
        const qsizetype half = late.size() / 2;
        QCOMPARE(::write(master, late.constData(), size_t(half)), ssize_t(half));
        QTRY_VERIFY(port->waitForReadyRead(10) || port->bytesAvailable() > 0);
        std::thread brick([&] {
            // Waits for the request, then sends the late reply's rest and the answer.
            char buffer[256];
            pollfd fd{master, POLLIN, 0};
            if (poll(&fd, 1, 10000) <= 0 || ::read(master, buffer, sizeof buffer) <= 0)
                return;
            const QByteArray request = QByteArray(buffer).left(QByteArray(buffer).indexOf('\n'));
            const auto parsed = wire::parseRequest(request);
            const quint16 seq = parsed.value ? parsed.value->seq : 0;
            const QByteArray rest = late.mid(half) + wire::encodeReply(wire::Reply{seq, true, 5, {}}) + '\n';
            (void)::write(master, rest.constData(), size_t(rest.size()));
        });
        TowerExchange exchange(systemSteadyClock());
        const auto outcome = exchange.run(*port, wire::Request{0, wire::Verb::Info, 6, 0, {}},
                                          std::chrono::milliseconds(10000));
        brick.join();
        ::close(master);
        QCOMPARE(int(outcome.fault), int(TowerExchange::Fault::None));
        QCOMPARE(outcome.reply.value, 5);
    }

    // The start-up probe skips a stale reply before the greeting's answer, as an exchange does.
    void probeSkipsStaleLines()
    {
        PtyPeer peer;
        peer.staleFirst = true;
        // The budget only bounds a probe that fails: it ends as soon as the peer answers.
        QCOMPARE(probeTowers({peer.path}, std::chrono::milliseconds(10000)), std::optional(peer.path));
    }
};

QTEST_MAIN(TestLinkAttacks)
#include "test_link_attacks.moc"
