#include "scores/score_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utime.h>

using namespace korvalo;

namespace {

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

qint64 deadPid()
{
    QProcess gone;
    gone.start("true");
    gone.waitForStarted();
    const qint64 pid = gone.processId();
    gone.waitForFinished();
    return pid;
}

void age(const QString& path, int seconds)
{
    const utimbuf times{time(nullptr) - seconds, time(nullptr) - seconds};
    ::utime(QFile::encodeName(path).constData(), &times);
}

}  // namespace

class TestScoreLock : public QObject {
    Q_OBJECT
private slots:
    // One holder per score file: a second lock on it tells who holds it and since when, and
    // gets it once the first is gone; the lock file goes with its holder.
    void oneHolder()
    {
        QTemporaryDir folder;
        const QString list = folder.filePath("Topscore.txt");
        auto first = std::make_unique<ScoreLock>(list);
        QCOMPARE(first->acquire(), ScoreLock::State::Locked);
        QVERIFY(QFile::exists(list + ".lock"));

        ScoreLock second(list);
        QCOMPARE(second.acquire(), ScoreLock::State::HeldElsewhere);
        QCOMPARE(second.holder().pid, QCoreApplication::applicationPid());
        QCOMPARE(second.holder().program, QString("test_score_lock"));
        QVERIFY(second.holder().host.isEmpty());
        QVERIFY(qAbs(second.holder().since.secsTo(QDateTime::currentDateTime())) < 60);
        QVERIFY2(second.heldText().startsWith(
                     QStringLiteral("De topscorelijst %1 is in gebruik bij test_score_lock (proces %2) sinds ")
                         .arg(list)
                         .arg(QCoreApplication::applicationPid())),
                 qPrintable(second.heldText()));

        first.reset();
        QVERIFY(!QFile::exists(list + ".lock"));
        QCOMPARE(second.acquire(), ScoreLock::State::Locked);
    }

    // A lock whose holder is gone is taken over; so is one that names nobody once it is old
    // enough that its maker must have died making it. A fresh one is left to its maker.
    void staleLocks_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("taken");
        const QByteArray host = QSysInfo::machineHostName().toUtf8();
        QTest::newRow("holder gone") << QByteArray::number(deadPid()) + "\nkorvalo\n" + host + "\n" << 0 << true;
        QTest::newRow("empty, old") << QByteArray() << 60 << true;
        QTest::newRow("empty, fresh") << QByteArray() << 0 << false;
    }
    void staleLocks()
    {
        QFETCH(QByteArray, contents);
        QFETCH(int, ageSeconds);
        QFETCH(bool, taken);
        QTemporaryDir folder;
        const QString list = folder.filePath("Topscore.txt");
        writeBytes(list + ".lock", contents);
        age(list + ".lock", ageSeconds);
        ScoreLock lock(list);
        QCOMPARE(lock.acquire(), taken ? ScoreLock::State::Locked : ScoreLock::State::HeldElsewhere);
    }

    // A lock made on another computer (a network folder) cannot be checked from here: the text
    // says which computer, and which file to delete once that game has ended.
    void otherComputer()
    {
        QTemporaryDir folder;
        const QString list = folder.filePath("Topscore.txt");
        writeBytes(list + ".lock", "4242\nkorvalo\nstand-2\n");
        ScoreLock lock(list);
        QCOMPARE(lock.acquire(), ScoreLock::State::HeldElsewhere);
        QCOMPARE(lock.holder().host, QString("stand-2"));
        QVERIFY(lock.heldText().contains("korvalo (proces 4242 op de computer stand-2) sinds "));
        QVERIFY(lock.heldText().contains(QStringLiteral("verwijder dan %1.lock").arg(list)));
    }

    // A program that could make no lock file locks the score file itself; a second one meets
    // that lock even though it can make a lock file.
    void lockOnTheFileItself()
    {
        QTemporaryDir folder;
        const QString list = folder.filePath("Topscore.txt");
        writeBytes(list, "A\r\n");
        const int other = ::open(QFile::encodeName(list).constData(), O_RDONLY);
        QVERIFY(other >= 0);
        QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
        {
            ScoreLock lock(list);
            QCOMPARE(lock.acquire(), ScoreLock::State::HeldElsewhere);
            QVERIFY(lock.heldText().contains("in gebruik bij een ander programma"));
        }
        QVERIFY(!QFile::exists(list + ".lock"));
        ::close(other);
        ScoreLock lock(list);
        QCOMPARE(lock.acquire(), ScoreLock::State::Locked);
    }

    // A lock beside a link is beside the file the link points to, where every way to the file
    // meets it.
    void lockBesideTheTarget()
    {
        QTemporaryDir folder;
        QDir(folder.path()).mkdir("real");
        writeBytes(folder.filePath("real/list.txt"), "A\r\n");
        QVERIFY(QFile::link(folder.filePath("real/list.txt"), folder.filePath("Topscore.txt")));
        ScoreLock viaLink(folder.filePath("Topscore.txt"));
        QCOMPARE(viaLink.acquire(), ScoreLock::State::Locked);
        QVERIFY(QFile::exists(folder.filePath("real/list.txt.lock")));
        ScoreLock direct(folder.filePath("real/list.txt"));
        QCOMPARE(direct.acquire(), ScoreLock::State::HeldElsewhere);
    }
};

QTEST_MAIN(TestScoreLock)
#include "test_score_lock.moc"
