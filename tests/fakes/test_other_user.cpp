// The second user the attack tests switch to runs a program wherever the program lies, even in a
// folder closed to that user, and a program it cannot run is told with the reason, never taken as
// started.

#include "fakes/other_user.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using korvalo::test::OtherUser;

class TestOtherUser : public QObject {
    Q_OBJECT
private slots:
    void runsOrSaysWhyNot_data()
    {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<QString>("said");  // what the program prints; empty: it cannot run
        QTest::newRow("script") << QByteArray("#!/bin/sh\nid -u\n") << "%uid";
        QTest::newRow("not a program") << QByteArray("nothing to run\n") << QString();
    }
    void runsOrSaysWhyNot()
    {
        QFETCH(QByteArray, program);
        QFETCH(QString, said);
        const OtherUser other;
        if (!other.available())
            QSKIP(qPrintable(other.whyNot()));
        // A folder only its owner may enter, as /root is.
        QTemporaryDir closed;
        QVERIFY(::chmod(QFile::encodeName(closed.path()).constData(), 0700) == 0);
        const QString path = closed.filePath("program");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(program);
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        int output[2];
        QVERIFY(pipe(output) == 0);
        const OtherUser::Started started = other.exec(path, {}, output[1]);
        const pid_t child = started.pid;
        const QString& failure = started.failure;
        ::close(output[1]);
        QByteArray printed;
        char buffer[256];
        ssize_t n = 0;
        while (child > 0 && (n = ::read(output[0], buffer, sizeof buffer)) > 0)
            printed.append(buffer, n);
        ::close(output[0]);
        if (said.isEmpty()) {
            QCOMPARE(child, -1);
            QVERIFY2(failure.startsWith(QStringLiteral("cannot run %1 (copied to ").arg(path)), qPrintable(failure));
            QVERIFY2(failure.endsWith(QStringLiteral(") as %1: %2")
                                          .arg(other.name(), QString::fromLocal8Bit(std::strerror(ENOEXEC)))),
                     qPrintable(failure));
            return;
        }
        QVERIFY2(child > 0, qPrintable(failure));
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QVERIFY2(WEXITSTATUS(status) == 0, printed.constData());
        QCOMPARE(QString::fromLocal8Bit(printed).trimmed(), said.replace("%uid", QString::number(other.uid())));
    }
};

QTEST_MAIN(TestOtherUser)
#include "test_other_user.moc"
