#include "app/form1.h"
#include "common/error_record.h"
#include "common/errors.h"
#include "fakes/fake_brick_link.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_help_viewer.h"
#include "fakes/fake_joystick.h"
#include "fakes/fake_message_box.h"
#include "fakes/fake_yes_no_box.h"
#include "fakes/game_window.h"
#include "fakes/file_bytes.h"
#include "fakes/without_file_override.h"
#include "scores/score_list.h"
#include "scores/score_rescue.h"

#include <QDir>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace korvalo;
using korvalo::test::FakeBrickLink;
using korvalo::test::FakeMessageBox;

namespace {

// The game's window over a list at `location`, its data folder a temporary one, loaded.
struct Start {
    FakeMessageBox messages;
    test::FakeYesNoBox questions;
    test::FakeHelpViewer help;
    test::FakeJoystick joystick;
    test::FakeClock clock;
    QTemporaryDir data;
    std::unique_ptr<test::GameWindow> game;
    Form1* form = nullptr;

    explicit Start(const ScoreLocation& location)
    {
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        game = std::make_unique<test::GameWindow>(GameServices{messages, [] {
            auto fake = std::make_unique<FakeBrickLink>();
            fake->setDefault("QueryInfo(6)", 5);
            fake->setDefault("QueryInfo(3)", 1);
            return std::unique_ptr<BrickLink>(std::move(fake));
        }, joystick, clock, location}, Form1Services{messages, help, &questions});
        form = &game->form;
    }
};

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class TestScoreStartup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutes(); }

    // A list the game cannot write is told at start-up, in a box naming the rescue file, and
    // the game plays on with the list shown.
    void readOnlyListToldAtStart()
    {
        test::WithoutFileOverride noOverride;
        QVERIFY(noOverride.holds());
        QTemporaryDir folder;
        const QString list = folder.filePath("Topscore.txt");
        test::writeBytes(list, "045  Anna de Vries\r\n");
        ::chmod(QFile::encodeName(list).constData(), 0444);
        Start start(ScoreLocation::inFolder(folder.path()));
        start.form->Form_Load();
        QCOMPARE(start.messages.shown.size(), 1);
        QVERIFY2(start.messages.shown[0].contains("is niet te schrijven: Permission denied"),
                 qPrintable(start.messages.shown[0]));
        QVERIFY(start.messages.shown[0].contains(rescueFileFor(list)));
        QCOMPARE(start.form->session().scores().count(), 1);
    }

    // A named pipe, a folder or a path too long for the system given as the list ends the
    // start-up at once with its own error, before any lock file is made or a brick is linked.
    void notAListEndsTheStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error");
        QTest::newRow("named pipe") << "fifo" << errors::kScoreFileNotAList;
        QTest::newRow("folder") << "folder" << errors::kScoreFileNotAList;
        QTest::newRow("path too long") << "long" << errors::kScoreFileUnreadable;
    }
    void notAListEndsTheStart()
    {
        QFETCH(QString, kind);
        QFETCH(int, error);
        QTemporaryDir folder;
        QString path = folder.filePath("Topscore.txt");
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "folder")
            QVERIFY(QDir().mkdir(path));
        else
            path = folder.filePath(QString(300, 'n') + "/Topscore.txt");
        Start start(ScoreLocation::namedFile(path));
        try {
            start.form->Form_Load();
            QFAIL("started");
        } catch (const Failure& failure) {
            QCOMPARE(failure.record().number, error);
        }
        QCOMPARE(start.form->session().scores().count(), 0);
        QVERIFY(!start.form->state().brickLink);
        QCOMPARE(filesIn(folder.path()), kind == "long" ? QStringList() : QStringList{"Topscore.txt"});
    }

    // A 10 MB line is shown cut in its row; the list keeps it whole.
    void longLineShownCut()
    {
        QTemporaryDir folder;
        const QByteArray line = "045  " + QByteArray(10 * 1024 * 1024, 'x');
        test::writeBytes(folder.filePath("Topscore.txt"), line + "\r\n012  Anna\r\n");
        Start start(ScoreLocation::inFolder(folder.path()));
        start.form->Form_Load();
        start.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(start.form));
        const QAbstractItemModel* model = start.form->List1->model();
        QCOMPARE(model->data(model->index(1, 0)).toString().size(), kShownEntryLength);
        QCOMPARE(start.form->session().scores().at(1).size(), line.size());
    }
};

QTEST_MAIN(TestScoreStartup)
#include "test_score_startup.moc"
