#include "app/form1.h"
#include "app/help_viewer.h"
#include "app/help_window.h"
#include "common/help_file.h"
#include "link/brick_vocabulary.h"
#include "fakes/fake_brick_link.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_joystick.h"
#include "fakes/fake_message_box.h"
#include "platform/help_file_opener.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

using namespace korvalo;
using namespace korvalo::test;

namespace {

// Records what it was asked to open and answers as told.
class FakeOpener : public HelpFileOpener {
public:
    bool viewerThere = true;
    QStringList opened;
    bool open(const QString& path, int16_t helpCommand) override
    {
        opened << QStringLiteral("%1 %2").arg(path).arg(helpCommand);
        return viewerThere;
    }
};

// The window's Help button over the folder viewer, the opener and the built-in help window.
struct Fixture {
    QTemporaryDir folder;
    FakeMessageBox messages;
    FakeOpener opener;
    HelpWindow builtIn;
    FolderHelpViewer viewer{folder.path(), messages, opener, [this] { builtIn.showContents(); }};
    FakeJoystick joystick;
    FakeClock clock;
    Game game{GameServices{messages, [] { return std::make_unique<FakeBrickLink>(); }, joystick, clock,
                           ScoreLocation::inFolder(folder.path())}};
    Form1 form{game, Form1Services{messages, viewer}};

    void placeHelpFile(const QString& name)
    {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("?_\x03\x00");  // the start of a help file's header
    }
    void pressHelp()
    {
        form.txtResult->setPlainText("Ok");
        QTest::mouseClick(form.cmdHelp, Qt::LeftButton);
        QCOMPARE(form.txtResult->toPlainText(), QString("Ok"));
    }
};

// A script standing in for a desktop tool: it appends its arguments to a log and prints a reply.
void writeTool(const QString& path, const QString& log, const QString& reply)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("#!/bin/sh\necho \"$0 $*\" >> '%1'\n%2\n").arg(log, reply).toUtf8());
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

}  // namespace

class TestHelp : public QObject {
    Q_OBJECT
private slots:
    // Without Tevro.hlp beside the program every press shows the built-in help at its contents,
    // without a box; the status box is left alone.
    void noHelpFileShowsTheBuiltInHelp()
    {
        Fixture f;
        f.pressHelp();
        QVERIFY(f.builtIn.isVisible());
        QCOMPARE(f.builtIn.browser()->source(), QUrl("qrc:/help/index.html"));
        f.builtIn.browser()->setSource(QUrl("qrc:/help/spelen.html"));
        f.pressHelp();
        QCOMPARE(f.builtIn.browser()->source(), QUrl("qrc:/help/index.html"));
        QVERIFY(f.messages.shown.isEmpty());
        QVERIFY(f.opener.opened.isEmpty());
    }

    // Tevro.hlp beside the program (in any case) goes to the viewer at its contents topic.
    void helpFileGoesToItsViewer()
    {
        Fixture f;
        f.placeHelpFile("TEVRO.HLP");
        f.pressHelp();
        QCOMPARE(f.opener.opened, QStringList{f.folder.filePath("TEVRO.HLP") + " 3"});
        QVERIFY(f.messages.shown.isEmpty());
        QVERIFY(!f.builtIn.isVisible());
    }

    // Where no viewer for it exists, one box says so and the built-in help follows.
    void noViewerSaysSoOnceAndFallsBack()
    {
        Fixture f;
        f.placeHelpFile("Tevro.hlp");
        f.opener.viewerThere = false;
        f.pressHelp();
        QCOMPARE(f.messages.shown.size(), 1);
        QVERIFY(f.messages.shown.first().contains("geen programma voor helpbestanden van die soort"));
        QVERIFY(f.messages.shown.first().contains(f.folder.filePath("Tevro.hlp")));
        QVERIFY(f.builtIn.isVisible());
    }

    // The desktop opener asks the desktop for the viewer of the file's kind and starts it with
    // the file; no viewer, or no desktop tools at all, is a false, never a hang.
    void desktopOpener_data()
    {
        QTest::addColumn<QString>("mimeReply");  // what xdg-mime prints; "none": no xdg-mime
        QTest::addColumn<bool>("opens");
        QTest::newRow("viewer") << "echo winhelp-viewer.desktop" << true;
        QTest::newRow("no viewer") << "true" << false;
        QTest::newRow("tool fails") << "exit 3" << false;
        QTest::newRow("no desktop tools") << "none" << false;
    }
    void desktopOpener()
    {
        QFETCH(QString, mimeReply);
        QFETCH(bool, opens);
        QTemporaryDir bin;
        const QString log = bin.filePath("log");
        if (mimeReply != "none") {
            writeTool(bin.filePath("xdg-mime"), log, mimeReply);
            writeTool(bin.filePath("xdg-open"), log, "true");
        }
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toLocal8Bit());
        DesktopHelpFileOpener opener;
        const bool opened = opener.open(bin.filePath("Tevro.hlp"), kHelpContents);
        qputenv("PATH", path);
        QCOMPARE(opened, opens);
        const auto calls = [&log] {
            QFile logged(log);
            return logged.open(QIODevice::ReadOnly)
                       ? QString::fromUtf8(logged.readAll()).split('\n', Qt::SkipEmptyParts)
                       : QStringList();
        };
        if (opens) {
            QTRY_COMPARE(calls().size(), 2);  // xdg-open runs detached
            QCOMPARE(calls().value(1), bin.filePath("xdg-open") + " " + bin.filePath("Tevro.hlp"));
        }
        if (mimeReply != "none")
            QCOMPARE(calls().value(0), bin.filePath("xdg-mime") + " query default application/winhlp");
    }

    // The built-in help: the contents link to every page; how to play is in Dutch; the operator
    // pages, English and Dutch, tell where the score file lives, how to void a run, and the link's
    // error numbers.
    void builtInPages()
    {
        HelpWindow window;
        window.setScoreFilePlace("/opt/korvalo/Topscore.txt");
        window.showContents();
        QTextBrowser* browser = window.browser();
        QCOMPARE(window.windowTitle(), QString("Korvalo - Help"));
        const QString contents = browser->toHtml();
        for (const char* page : {"spelen.html", "operator-en.html", "beheerder-nl.html"})
            QVERIFY2(contents.contains(QString("href=\"%1\"").arg(page)), page);

        browser->setSource(QUrl("qrc:/help/spelen.html"));
        QVERIFY(browser->toPlainText().contains("Zo speel je"));
        QVERIFY(browser->toPlainText().contains("hoe lager, hoe beter"));
        // The penalty's amount comes from the rules the game plays by.
        QVERIFY(browser->toPlainText().contains(QString("(%1 per meting,").arg(brick::kPenaltyPoints)));

        for (const char* page : {"operator-en.html", "beheerder-nl.html"}) {
            browser->setSource(QUrl(QString("qrc:/help/") + page));
            const QString text = browser->toPlainText();
            QVERIFY2(text.contains("/opt/korvalo/Topscore.txt"), page);
            QVERIFY2(!text.contains("@SCORE_FILE_PLACE@"), page);
            QVERIFY2(text.contains("Rit afbreken?"), page);
            for (const char* number : {"80040201", "80040202", "80040203", "80040204", "80040205",
                                       "80040206", "8004020C"})
                QVERIFY2(text.contains(number), number);
        }
        QVERIFY(window.findChild<QPushButton*>("helpBack")->isEnabled());
        QTest::mouseClick(window.findChild<QPushButton*>("helpContents"), Qt::LeftButton);
        QCOMPARE(browser->source(), QUrl("qrc:/help/index.html"));

        // Nothing outside the game's own pages is loaded.
        QTemporaryDir dir;
        QFile outside(dir.filePath("outside.html"));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.write("<p>outside page</p>");
        outside.close();
        browser->setSource(QUrl::fromLocalFile(outside.fileName()));
        QVERIFY(!browser->toPlainText().contains("outside page"));
    }

    // The help window does not keep the program alive once the game's window is closed.
    void helpWindowDoesNotHoldTheProgram()
    {
        HelpWindow window;
        QVERIFY(!window.testAttribute(Qt::WA_QuitOnClose));
    }
};

QTEST_MAIN(TestHelp)
#include "test_help.moc"
