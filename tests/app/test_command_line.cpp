#include "app/command_line.h"

#include <QProcess>
#include <QTest>

using namespace korvalo;
using Action = CommandLine::Action;

Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    // Each option lands in its field; Qt's own options pass; anything else fails the start.
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("scores");
        QTest::addColumn<QString>("publish");
        QTest::addColumn<bool>("fullscreen");

        QTest::newRow("nothing") << QStringList{} << Action::Play << "" << "" << false;
        QTest::newRow("help") << QStringList{"--help"} << Action::Help << "" << "" << false;
        QTest::newRow("-h") << QStringList{"-h"} << Action::Help << "" << "" << false;
        QTest::newRow("version") << QStringList{"--version"} << Action::Version << "" << "" << false;
        QTest::newRow("scores") << QStringList{"--scores", "/x/list.txt"} << Action::Play << "/x/list.txt" << "" << false;
        QTest::newRow("scores=") << QStringList{"--scores=list.txt"} << Action::Play << "list.txt" << "" << false;
        QTest::newRow("all") << QStringList{"--fullscreen", "--brick-publish", "/run/b.port", "--scores", "s"}
                             << Action::Play << "s" << "/run/b.port" << true;
        QTest::newRow("Qt's options") << QStringList{"-platform", "offscreen", "-style", "fusion", "-reverse"}
                                      << Action::Play << "" << "" << false;
        QTest::newRow("unknown") << QStringList{"--bogus"} << Action::Fail << "" << "" << false;
        QTest::newRow("unknown short") << QStringList{"-x"} << Action::Fail << "" << "" << false;
        QTest::newRow("value missing") << QStringList{"--scores"} << Action::Fail << "" << "" << false;
        QTest::newRow("value empty") << QStringList{"--scores="} << Action::Fail << "" << "" << false;
        QTest::newRow("twice") << QStringList{"--scores", "a", "--scores", "b"} << Action::Fail << "" << "" << false;
        QTest::newRow("stray argument") << QStringList{"list.txt"} << Action::Fail << "" << "" << false;
        QTest::newRow("event") << QStringList{"--event", "service=korvalo", "--event-name", "Clubdag", "--stand", "Hal A"}
                               << Action::Play << "" << "" << false;
        QTest::newRow("event empty") << QStringList{"--event="} << Action::Fail << "" << "" << false;
        QTest::newRow("stand empty") << QStringList{"--event", "service=k", "--stand", " "} << Action::Fail << "" << "" << false;
        QTest::newRow("event with a password") << QStringList{"--event", "host=hal password=geheim"}
                                               << Action::Fail << "" << "" << false;
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Action, action);
        QFETCH(QString, scores);
        QFETCH(QString, publish);
        QFETCH(bool, fullscreen);
        const CommandLine parsed = parseCommandLine(QStringList{"korvalo"} + arguments);
        QCOMPARE(parsed.action, action);
        QCOMPARE(parsed.error.isEmpty(), action != Action::Fail);
        if (action == Action::Fail)
            return;
        QCOMPARE(parsed.scoresFile, scores);
        QCOMPARE(parsed.brickPublishFile, publish);
        QCOMPARE(parsed.fullscreen, fullscreen);
        if (arguments.contains("--event"))
            QCOMPARE((QStringList{parsed.eventConnection, parsed.eventName, parsed.stand}),
                     (QStringList{"service=korvalo", "Clubdag", "Hal A"}));
    }

    // Dutch unless English is asked for; any other language, or two, fails the start.
    void language_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("english");
        QTest::newRow("none") << QStringList{} << false << false;
        QTest::newRow("nl") << QStringList{"--language", "nl"} << false << false;
        QTest::newRow("en") << QStringList{"--language", "en"} << false << true;
        QTest::newRow("EN=") << QStringList{"--language=EN"} << false << true;
        QTest::newRow("de") << QStringList{"--language", "de"} << true << false;
        QTest::newRow("empty") << QStringList{"--language="} << true << false;
        QTest::newRow("missing") << QStringList{"--language"} << true << false;
        QTest::newRow("twice") << QStringList{"--language", "en", "--language", "nl"} << true << false;
    }
    void language()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, fails);
        QFETCH(bool, english);
        const CommandLine parsed = parseCommandLine(QStringList{"korvalo"} + arguments);
        QCOMPARE(parsed.action == Action::Fail, fails);
        QCOMPARE(parsed.language == Language::English, english);
    }

    // The program answers --help, --version and a wrong option on the terminal, with no display
    // to open: the help names the list's file, a wrong option ends with status 2.
    void programAnswersWithoutDisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        QTest::newRow("version") << QStringList{"--version"} << 0 << "korvalo " KORVALO_VERSION "\n";
        QTest::newRow("help") << QStringList{"--help", "--scores", "/x/event.txt"} << 0
                              << "The top scores are kept in /x/event.txt";
        QTest::newRow("unknown") << QStringList{"--bogus"} << 2 << "korvalo: Unknown option 'bogus'.";
        QTest::newRow("help names the languages") << QStringList{"--help"} << 0 << "nl (Dutch,";
        QTest::newRow("help on the event") << QStringList{"--help"} << 0 << "~/.pgpass";
        // Refused before anything starts, and the password is not repeated.
        QTest::newRow("event with a password") << QStringList{"--event", "postgresql://anna:geheim@hal/k"} << 2
                                               << "korvalo: --event: the event store's connection holds a password";
    }
    void programAnswersWithoutDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, output);
        QProcess game;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        game.setProcessEnvironment(environment);
        game.start(QStringLiteral(KORVALO_PATH), arguments);
        QVERIFY(game.waitForFinished(20000));
        QCOMPARE(game.exitStatus(), QProcess::NormalExit);
        QCOMPARE(game.exitCode(), status);
        const QString printed = QString::fromLocal8Bit(game.readAllStandardOutput() + game.readAllStandardError());
        QVERIFY2(printed.contains(output), qPrintable(printed));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
