#include "app/form1.h"
#include "app/help_viewer.h"
#include "app/text_box.h"
#include "common/errors.h"
#include "fakes/fake_brick_link.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_help_viewer.h"
#include "fakes/fake_joystick.h"
#include "fakes/fake_message_box.h"
#include "fakes/fake_yes_no_box.h"
#include "fakes/game_window.h"
#include "fakes/list_rows.h"
#include "platform/qt_yes_no_box.h"
#include "run/joystick.h"
#include "scores/score_file.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace korvalo;
using korvalo::test::listRows;
using korvalo::test::FakeBrickLink;
using korvalo::test::FakeClock;
using korvalo::test::FakeMessageBox;
using korvalo::test::FakeYesNoBox;

namespace {

using RecordingHelp = korvalo::test::FakeHelpViewer;
using FixedJoystick = korvalo::test::FakeJoystick;

// A window over a recording link with a ready kind-5 brick, its program folder empty unless given.
struct Fixture {
    FakeMessageBox messages;
    FakeYesNoBox questions;
    RecordingHelp help;
    FixedJoystick joystick;
    FakeClock clock;
    QTemporaryDir emptyFolder;
    FakeBrickLink* link = nullptr;
    std::unique_ptr<test::GameWindow> game;
    Form1* form = nullptr;

    explicit Fixture(HelpViewer* viewer = nullptr, const QString& folder = {})
    {
        game = std::make_unique<test::GameWindow>(GameServices{messages, [this] {
            auto fake = std::make_unique<FakeBrickLink>();
            fake->setDefault("QueryInfo(6)", 5);
            fake->setDefault("QueryInfo(3)", 1);
            link = fake.get();
            return std::unique_ptr<BrickLink>(std::move(fake));
        }, joystick, clock, ScoreLocation::inFolder(folder.isEmpty() ? emptyFolder.path() : folder)},
           Form1Services{messages, viewer ? *viewer : help, &questions});
        form = &game->form;
        form->Form_Load();
    }

    // Shown, start-up done, the player filled in, Start pressed with the mouse.
    void startRun()
    {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QTRY_COMPARE(form->state().penaltyThreshold, int16_t(34));
        form->Text3->setText("An");
        form->Text4->setText("Dorpstraat 1");
        form->Text5->setText("Oord");
        QTest::mouseClick(form->CmdStart, Qt::LeftButton);
        QVERIFY(form->TmrRefresh->isActive());
    }
};

// The widgets that take the focus from the Tab key, in order, starting after from.
QStringList tabChain(QWidget* from)
{
    QStringList order;
    QWidget* w = from;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible())
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != from);
    return order;
}

// Counts the paint events of the object it watches.
class PaintCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

}  // namespace

class TestForm1 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutes(); }

    // Every control stands where the layout puts it (twips / 15), with its text, in its tab order.
    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("twips");
        QTest::addColumn<bool>("largeBold");
        auto row = [](const char* name, const char* text, int l, int t, int w, int h, bool large = false) {
            QTest::newRow(name) << QString(name) << QString(text) << QRect(l, t, w, h) << large;
        };
        row("cmdTest", "Test", 1680, 0, 855, 255);
        row("txtResult", "", 120, 6480, 7575, 435);
        row("cmdHelp", "Help", 240, 0, 495, 255);
        row("chkHelp", "Help", 840, 0, 675, 255);
        row("TxtX", "", 600, 720, 1215, 615);
        row("Label1", "x", 600, 360, 975, 375);
        row("TxtY", "", 2040, 720, 1215, 615);
        row("Label2", "Y", 2040, 360, 615, 375);
        row("Label3", "dx", 600, 1440, 615, 495);
        row("Label4", "dy", 2040, 1440, 495, 375);
        row("TxtDX", "", 600, 1920, 1215, 615);
        row("TxtDY", "", 2040, 1920, 1215, 615);
        row("Text1", "", 600, 2880, 1335, 375);
        row("Text2", "", 2160, 2880, 1215, 375);
        row("Label5", "motor", 600, 2640, 1095, 255);
        row("Label6", "direction", 2160, 2640, 1095, 375);
        row("CmdStart", "Start", 600, 3720, 2655, 855, true);
        row("Label7", "Strafpunten", 3840, 120, 3255, 615, true);
        row("LblPunt", "0", 3720, 960, 3375, 735, true);
        row("Label9", "Aantal seconden", 3720, 1920, 3975, 735, true);
        row("LblTijd", "0", 3720, 2880, 855, 855, true);
        row("Text3", "", 5280, 3840, 2415, 375);
        row("Text4", "", 5280, 4320, 2415, 375);
        row("Label8", "Naam", 3720, 3960, 1335, 255);
        row("Label10", "Straat en nummer", 3600, 4320, 1575, 375);
        row("Label11", "Postcode en plaats", 3600, 4800, 1575, 375);
        row("Text5", "", 5280, 4800, 2415, 375);
        row("List1", "", 720, 5040, 2535, 1230);
        row("Label12", "Lijst Topscores (lager is beter!)", 720, 4680, 2535, 375);
        row("Text6", "", 1440, 3360, 1095, 285);
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QRect, twips);
        QFETCH(bool, largeBold);
        Fixture f;
        auto* widget = f.form->findChild<QWidget*>(name);
        QVERIFY(widget);
        QCOMPARE(widget->geometry(), QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15));
        QVERIFY(widget->isVisibleTo(f.form));
        QVERIFY(widget->isEnabled());
        QString shown;
        int available = widget->width();
        if (auto* label = qobject_cast<QLabel*>(widget))
            shown = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            shown = button->text();
            available -= qobject_cast<QCheckBox*>(widget) ? 20 : 4;  // the check mark, the frame
        } else if (auto* box = qobject_cast<QLineEdit*>(widget))
            shown = box->text();
        else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
            shown = edit->toPlainText();
        QCOMPARE(shown, text);
        // No caption outgrows its box.
        const QFontMetrics metrics(widget->font());
        QVERIFY2(metrics.horizontalAdvance(text) <= available,
                 qPrintable(QStringLiteral("%1 needs %2 px, has %3").arg(text).arg(metrics.horizontalAdvance(text)).arg(available)));
        QVERIFY(metrics.height() <= widget->height() || text.isEmpty());
        if (largeBold) {
            QCOMPARE(widget->font().family(), QString("MS Sans Serif"));
            QCOMPARE(widget->font().pointSize(), 24);
            QVERIFY(widget->font().bold());
            QCOMPARE(QFontInfo(widget->font()).family(), QString("Liberation Sans"));
        }
    }

    // The window: caption, fixed client size, tab order, focus on the Test button, timer idle.
    void window()
    {
        Fixture f;
        QCOMPARE(f.form->windowTitle(), QString("Korvalo-Tbm"));
        QCOMPARE(f.form->size(), QSize(523, 472));
        QCOMPARE(f.form->minimumSize(), f.form->maximumSize());
        QStringList order;
        QWidget* w = f.form->cmdTest;
        do {
            if (w->focusPolicy() & Qt::TabFocus)
                order << w->objectName();
            w = w->nextInFocusChain();
        } while (w != f.form->cmdTest);
        QCOMPARE(order, QStringList({"cmdTest", "txtResult", "cmdHelp", "chkHelp", "TxtX", "TxtY", "TxtDX",
                                     "TxtDY", "Text1", "Text2", "CmdStart", "Text3", "Text4", "Text5",
                                     "List1", "Text6"}));
        QVERIFY(f.form->txtResult->isReadOnly());
        QCOMPARE(f.form->txtResult->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QVERIFY(f.form->chkHelp->isChecked());
        QVERIFY(!f.form->TmrRefresh->isActive());
        QCOMPARE(f.form->TmrRefresh->interval(), 75);
        QCOMPARE(f.form->TmrRefresh->timerType(), Qt::PreciseTimer);
        QCOMPARE(listRows(f.form->List1).size(), 0);
        QVERIFY(f.form->state().portName.isEmpty());
        QCOMPARE(f.form->state().penaltyThreshold, int16_t(0));

        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form));
        QCOMPARE(QApplication::focusWidget(), f.form->cmdTest);
    }

    // The window is painted before the connection sequence first calls the link: the player
    // sees the form, not an empty frame, while the brick is found.
    void paintedBeforeTheSequence()
    {
        Fixture f;
        PaintCounter paints;
        f.form->installEventFilter(&paints);
        int paintsAtLocate = -1;
        f.link->onCall = [&](const QString& call) {
            if (call.startsWith("LocatePort"))
                paintsAtLocate = paints.count;
        };
        f.form->show();
        QTRY_COMPARE(f.form->txtResult->toPlainText(), QString("Ok"));
        QVERIFY(paintsAtLocate > 0);
    }

    // Showing the window runs the connection sequence once; closing it closes the port.
    void activateAndTerminate()
    {
        Fixture f;
        FakeBrickLink* link = f.link;
        f.form->show();
        QTRY_COMPARE(f.form->txtResult->toPlainText(), QString("Ok"));
        QCOMPARE(f.form->state().penaltyThreshold, int16_t(34));
        f.form->hide();
        f.form->show();
        QTest::qWait(20);
        QCOMPARE(link->calls.count("LocatePort"), 1);
        QStringList lastCalls;  // the link goes with the window
        link->alsoRecordIn = &lastCalls;
        f.game.reset();
        QCOMPARE(lastCalls, QStringList({"ClosePort"}));
    }

    // The link's notice goes to the status box and out of the window for the track window's
    // devices line, each time the link tells of a change.
    void linkNoticeIsPassedOn()
    {
        Fixture f;
        QSignalSpy passed(f.form, &Form1::linkNoticeChanged);
        f.link->notice = "Skipped /dev/ttyUSB0: locked";
        f.link->noticeHandler(std::nullopt);
        QCOMPARE(f.form->txtResult->toPlainText(), f.link->notice);
        f.link->notice.clear();
        f.link->noticeHandler(BrickLink::LinkChange{std::nullopt, 1});
        QCOMPARE(passed.count(), 2);
        QCOMPARE(passed.at(0).at(0).toString(), QString("Skipped /dev/ttyUSB0: locked"));
        QCOMPARE(passed.at(1).at(0).toString(), QString());
    }

    // The Test button runs the brick check.
    void testButton()
    {
        Fixture f;
        QTest::mouseClick(f.form->cmdTest, Qt::LeftButton);
        QCOMPARE(f.link->calls.first(), QString("QueryInfo(6)"));
        QCOMPARE(f.form->txtResult->toPlainText(), QString("Ok"));
    }

    // A mouse click empties the clicked address box alone; the focus arriving by Tab keeps the text.
    void clickEmptiesAddressBox()
    {
        Fixture f;
        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form));
        f.form->Text3->setText("Jan");
        f.form->Text4->setText("Dorpsstraat 1");
        f.form->Text5->setText("1234 AB Ergens");
        f.form->CmdStart->setFocus();
        QTest::keyClick(f.form->CmdStart, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.form->Text3);
        QCOMPARE(f.form->Text3->text(), QString("Jan"));
        QTest::mouseClick(f.form->Text4, Qt::LeftButton);
        QCOMPARE(f.form->Text4->text(), QString());
        QCOMPARE(f.form->Text3->text(), QString("Jan"));
        QCOMPARE(f.form->Text5->text(), QString("1234 AB Ergens"));
    }

    // Only the left button, pressed and released inside, clicks a box: it empties an address box
    // and takes Text6's number as the threshold. Other buttons, and a press that leaves the box
    // before its release, do neither.
    void clickIsLeftPressAndReleaseInside_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("releasedInside");
        QTest::addColumn<bool>("clicks");
        for (const char* box : {"Text3", "Text4", "Text5", "Text6"}) {
            const auto row = [box](const char* what, Qt::MouseButton button, bool inside, bool clicks) {
                QTest::addRow("%s %s", box, what) << QString(box) << button << inside << clicks;
            };
            row("left", Qt::LeftButton, true, true);
            row("right", Qt::RightButton, true, false);
            row("middle", Qt::MiddleButton, true, false);
            row("left released outside", Qt::LeftButton, false, false);
        }
    }
    void clickIsLeftPressAndReleaseInside()
    {
        QFETCH(QString, box);
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, releasedInside);
        QFETCH(bool, clicks);
        Fixture f;
        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form));
        QTRY_COMPARE(f.form->state().penaltyThreshold, int16_t(34));  // the start-up is done
        TextBox* boxes[] = {f.form->Text3, f.form->Text4, f.form->Text5, f.form->Text6};
        for (TextBox* b : boxes)
            b->setText("77");
        auto* target = f.form->findChild<TextBox*>(box);
        const QPoint inside = target->rect().center();
        QTest::mousePress(target, button, {}, inside);
        QTest::mouseRelease(target, button, {}, releasedInside ? inside : QPoint(-5, -5));
        QApplication::processEvents();
        for (TextBox* b : boxes) {
            const bool emptied = clicks && b == target && b != f.form->Text6;
            QCOMPARE(b->text(), emptied ? QString() : QString("77"));
        }
        const bool threshold = clicks && box == "Text6";
        QCOMPARE(f.form->state().penaltyThreshold, int16_t(threshold ? 77 : 34));
        for (QWidget* popup = QApplication::activePopupWidget(); popup;
             popup = QApplication::activePopupWidget())
            popup->close();  // a right button's context menu
    }

    // Starting a run moves the focus off the text boxes onto the list, and Tab finds none of
    // them until the run ends; keys typed meanwhile leave the name alone. A click still
    // focuses a box.
    void focusDuringARun()
    {
        Fixture f;
        f.startRun();
        QCOMPARE(QApplication::focusWidget(), f.form->List1);
        QCOMPARE(tabChain(f.form->List1), QStringList({"List1", "cmdTest", "cmdHelp", "chkHelp"}));
        for (int key = 0; key < 8; ++key) {
            QTest::keyClicks(QApplication::focusWidget(), "xy");
            QVERIFY(!qobject_cast<QLineEdit*>(QApplication::focusWidget()));
            QVERIFY(!qobject_cast<QPlainTextEdit*>(QApplication::focusWidget()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(f.form->Text3->text(), QString("An"));
        QTest::mouseClick(f.form->Text4, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), f.form->Text4);

        f.link->answer("SendCommand(poll 0,21)", 135);
        QTRY_VERIFY(!f.form->TmrRefresh->isActive());
        QCOMPARE(tabChain(f.form->cmdTest),
                 QStringList({"cmdTest", "txtResult", "cmdHelp", "chkHelp", "TxtX", "TxtY", "TxtDX",
                              "TxtDY", "Text1", "Text2", "CmdStart", "Text3", "Text4", "Text5",
                              "List1", "Text6"}));
    }

    // Enter and the keypad's Enter click a focused button, as Space does.
    void enterClicksAFocusedButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        for (const char* button : {"cmdTest", "cmdHelp", "CmdStart"}) {
            QTest::addRow("%s Return", button) << QString(button) << int(Qt::Key_Return);
            QTest::addRow("%s Enter", button) << QString(button) << int(Qt::Key_Enter);
        }
    }
    void enterClicksAFocusedButton()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        Fixture f;
        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form));
        QTRY_COMPARE(f.form->state().penaltyThreshold, int16_t(34));
        f.form->Text3->setText("An");
        f.form->Text4->setText("Dorpstraat 1");
        f.form->Text5->setText("Oord");
        f.link->calls.clear();
        auto* target = f.form->findChild<QPushButton*>(button);
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key));
        if (button == "cmdTest")
            QCOMPARE(f.link->calls.value(0), QString("QueryInfo(6)"));
        else if (button == "cmdHelp")
            QCOMPARE(f.help.shown, QStringList({"Tevro.hlp 3"}));
        else
            QVERIFY(f.form->TmrRefresh->isActive());
    }

    // F12 asks for the track window, in a run or not; it changes nothing in the game.
    void f12AsksForTheTrackWindow()
    {
        Fixture f;
        QSignalSpy asked(f.form, &Form1::trackWindowRequested);
        f.startRun();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F12);
        QCOMPARE(asked.size(), 1);
        QVERIFY(f.form->TmrRefresh->isActive());
    }

    // Escape during a run asks "Rit afbreken?"; "Nee" goes on, "Ja" ends the run with the
    // finish's end command and scores nothing: no entry, no file. No tick runs while it asks.
    void escapeVoidsARun()
    {
        QTemporaryDir folder;
        Fixture f(nullptr, folder.path());
        QTest::keyClick(f.form, Qt::Key_Escape);
        QVERIFY(f.questions.asked.isEmpty());  // no run: nothing to ask

        f.startRun();
        f.questions.onAsk = [&](const QString&) {
            f.link->calls.clear();
            QTest::qWait(200);
            QVERIFY(f.link->calls.isEmpty());
        };
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(f.questions.asked, QStringList({"Rit afbreken?"}));
        QVERIFY(f.form->TmrRefresh->isActive());
        QVERIFY(f.form->CmdStart->isHidden());

        f.questions.answer = true;
        QTest::mouseClick(f.form->Text3, Qt::LeftButton);  // Escape reaches the window from a box too
        QTest::keyClick(f.form->Text3, Qt::Key_Escape);
        QCOMPARE(f.questions.asked.size(), 2);
        QVERIFY(!f.form->TmrRefresh->isActive());
        QVERIFY(f.form->CmdStart->isVisible());
        QCOMPARE(f.link->calls, QStringList({"SendCommand(out 1,7, 2, 0)"}));
        QTest::qWait(150);
        QCOMPARE(f.link->calls.size(), 1);
        QCOMPARE(listRows(f.form->List1).size(), 0);
        QVERIFY(!QFileInfo::exists(folder.filePath("Topscore.txt")));  // nothing saved
        QVERIFY(f.messages.shown.isEmpty());
        QCOMPARE(tabChain(f.form->cmdTest).size(), 16);  // the boxes take Tab again
    }

    // During a run the drive keys drive wherever the focus is: on the list, in a name box that
    // was clicked, after a click where Start stood (the run started from the keyboard). The form
    // shows the keys' deflection as the stick's, the brick gets the drive value, the box keeps
    // its text and the list its selection; Escape still asks to void the run.
    void keysDriveWhereverTheFocusIs_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("list") << "List1";
        QTest::newRow("name box") << "Text3";
        QTest::newRow("Start's place") << "CmdStart";
    }
    void keysDriveWhereverTheFocusIs()
    {
        QFETCH(QString, focus);
        QTemporaryDir folder;
        QFile file(folder.filePath("Topscore.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("020  Kees\r\n030  Piet\r\n040  Bob\r\n");
        file.close();
        Fixture f(nullptr, folder.path());
        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form));
        QTRY_COMPARE(f.form->state().penaltyThreshold, int16_t(34));
        f.form->Text3->setText("An");
        f.form->Text4->setText("Dorpstraat 1");
        f.form->Text5->setText("Oord");
        f.form->List1->setCurrentIndex(f.form->List1->model()->index(1, 0));
        QWindow* window = f.form->windowHandle();
        if (focus == "CmdStart") {
            f.form->CmdStart->setFocus();
            QTest::keyClick(window, Qt::Key_Space);
            QVERIFY(f.form->TmrRefresh->isActive());
            const QPoint startPlace = f.form->CmdStart->geometry().center();
            QTest::mouseClick(f.form, Qt::LeftButton, {}, startPlace);
        } else {
            QTest::mouseClick(f.form->CmdStart, Qt::LeftButton);
            QVERIFY(f.form->TmrRefresh->isActive());
            if (focus == "Text3") {
                QTest::mouseClick(f.form->Text3, Qt::LeftButton);  // which empties it
                QCOMPARE(QApplication::focusWidget(), f.form->Text3);
                f.form->Text3->setText("An");
            }
        }
        f.form->TmrRefresh->stop();  // the test runs the ticks
        const auto tick = [&] {
            f.link->calls.clear();
            f.form->session().RefreshTick();
            const QStringList shown{f.form->TxtX->text(), f.form->TxtY->text(), f.form->TxtDX->text(),
                                    f.form->TxtDY->text(), f.form->Text1->text(), f.form->Text2->text()};
            return shown + QStringList{f.link->calls.value(0)};
        };
        const auto drive = [](int value) {
            return QStringLiteral("SendCommand(setv 31,2,%1, 2, 0)").arg(value);
        };

        QTest::keyPress(window, Qt::Key_Up);
        QTest::keyPress(window, Qt::Key_Left);
        QCOMPARE(tick(), QStringList({"0", "0", "-327.28", "327.28", "1", "2", drive(49)}));
        QTest::keyRelease(window, Qt::Key_Left);
        QCOMPARE(tick(), QStringList({"32728", "0", "0", "327.28", "3", "2", drive(51)}));
        QTest::keyPress(window, Qt::Key_6, Qt::KeypadModifier);
        QCOMPARE(tick(), QStringList({"65535", "0", "328.07", "327.28", "2", "2", drive(50)}));
        QTest::keyRelease(window, Qt::Key_Up);
        QTest::keyRelease(window, Qt::Key_6, Qt::KeypadModifier);
        QTest::keyPress(window, Qt::Key_S);
        QTest::keyPress(window, Qt::Key_A);
        QCOMPARE(tick(), QStringList({"0", "65535", "-327.28", "-328.07", "1", "0", drive(33)}));
        QTest::keyRelease(window, Qt::Key_S);
        QTest::keyRelease(window, Qt::Key_A);
        QCOMPARE(tick(), QStringList({"32728", "32728", "0", "0", "4", "0", drive(36)}));

        QCOMPARE(f.form->Text3->text(), QString("An"));
        QCOMPARE(f.form->List1->currentIndex().row(), 1);
        QCOMPARE(QApplication::focusWidget()->objectName(), focus == "Text3" ? "Text3" : "List1");

        f.form->TmrRefresh->start();  // a run again, as Escape sees it
        f.questions.answer = true;
        QTest::keyClick(window, Qt::Key_Escape);
        QCOMPARE(f.questions.asked, QStringList({"Rit afbreken?"}));
        QVERIFY(f.form->CmdStart->isVisible());
    }

    // Outside a run the drive keys are what they always were: the list moves its selection, a
    // name box takes the letters, and nothing drives; a key held as the run ends is let go.
    void keysAreTheirOwnOutsideARun()
    {
        QTemporaryDir folder;
        QFile file(folder.filePath("Topscore.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("020  Kees\r\n030  Piet\r\n");
        file.close();
        Fixture f(nullptr, folder.path());
        f.startRun();
        QWindow* window = f.form->windowHandle();
        QTest::keyPress(window, Qt::Key_Up);
        f.questions.answer = true;
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(f.form->CmdStart->isVisible());

        f.link->calls.clear();
        f.form->List1->setFocus();
        f.form->List1->setCurrentIndex(f.form->List1->model()->index(0, 0));
        QTest::keyClick(window, Qt::Key_Down);
        QCOMPARE(f.form->List1->currentIndex().row(), 1);
        f.form->Text3->setFocus();
        QTest::keyClicks(f.form->Text3, "wasd");
        QCOMPARE(f.form->Text3->text(), QString("Anwasd"));
        QVERIFY(f.link->calls.isEmpty());

        // The next run starts with every key up: the Up held at the void is gone.
        f.form->Text3->setText("An");
        QTest::mouseClick(f.form->CmdStart, Qt::LeftButton);
        f.form->TmrRefresh->stop();
        f.form->session().RefreshTick();
        QCOMPARE(f.form->TxtY->text(), QString("32728"));
        QCOMPARE(f.link->calls.value(0), QString("SendCommand(setv 31,2,36, 2, 0)"));
    }

    // The real question: "Ja" and "Nee", with "Nee" taken by Enter and by Escape.
    void realYesNoBox_data()
    {
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("yes");
        QTest::newRow("Enter") << "Enter" << false;
        QTest::newRow("Escape") << "Escape" << false;
        QTest::newRow("click Nee") << "Nee" << false;
        QTest::newRow("click Ja") << "Ja" << true;
    }
    void realYesNoBox()
    {
        QFETCH(QString, press);
        QFETCH(bool, yes);
        QtYesNoBox box;
        QString text;
        QTimer::singleShot(50, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            text = dialog->windowTitle() + "|" + dialog->findChild<QLabel*>("qt_msgbox_label")->text();
            if (press == "Enter")
                QTest::keyClick(dialog, Qt::Key_Return);
            else if (press == "Escape")
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(dialog->findChild<QPushButton*>(press), Qt::LeftButton);
        });
        QCOMPARE(box.ask("Rit afbreken?"), yes);
        QCOMPARE(text, QString("Korvalo|Rit afbreken?"));
    }

    // Pasted line breaks become blanks, so a name can never split its score entry over two lines.
    void pasteFoldsLineBreaks()
    {
        Fixture f;
        QApplication::clipboard()->setText("Jan\r\nJansen\rJr");
        f.form->Text3->paste();
        QCOMPARE(f.form->Text3->text(), QString("Jan  Jansen Jr"));
    }

    // The check box only toggles; the Help button asks for the help file at its contents.
    void helpControls()
    {
        Fixture f;
        f.form->txtResult->setPlainText("Ok");
        QTest::mouseClick(f.form->chkHelp, Qt::LeftButton);
        QVERIFY(!f.form->chkHelp->isChecked());
        QVERIFY(f.link->calls.isEmpty());
        QTest::mouseClick(f.form->cmdHelp, Qt::LeftButton);
        QTest::mouseClick(f.form->cmdHelp, Qt::LeftButton);
        QCOMPARE(f.help.shown, QStringList({"Tevro.hlp 3", "Tevro.hlp 3"}));
        QCOMPARE(f.form->txtResult->toPlainText(), QString("Ok"));
        QVERIFY(f.messages.shown.isEmpty());
    }

    // Start, the timer, a click on Text6 and the finish reach the run; the Test button's box
    // holds ticks off.
    void runIsWired()
    {
        Fixture f;
        f.form->show();
        QTRY_COMPARE(f.form->state().penaltyThreshold, int16_t(34));  // start-up has run
        f.form->Text3->setText("An");
        f.form->Text4->setText("Dorpstraat 1");
        f.form->Text5->setText("Oord");
        QTest::mouseClick(f.form->CmdStart, Qt::LeftButton);
        QVERIFY(f.form->TmrRefresh->isActive());
        QVERIFY(f.form->CmdStart->isHidden());

        f.link->calls.clear();
        f.link->answer("SendCommand(poll 0,21)", 135);
        QTRY_VERIFY(!f.form->TmrRefresh->isActive());
        QCOMPARE(f.link->calls.mid(0, 3),
                 QStringList({"SendCommand(setv 31,2,36, 2, 0)", "SendCommand(poll 0,21, 2, 0, <empty>)",
                              "SendCommand(out 1,7, 2, 0)"}));
        QCOMPARE(listRows(f.form->List1).size(), 1);
        QVERIFY(f.form->CmdStart->isVisible());

        QTest::mouseClick(f.form->Text6, Qt::LeftButton);
        QCOMPARE(f.form->state().penaltyThreshold, int16_t(135));

        f.link->fail("QueryInfo(6)", 0x80040205, "no answer");
        f.messages.onShow = [&](const QString&) {
            f.link->calls.clear();
            QTest::qWait(200);
            QVERIFY(f.link->calls.isEmpty());
        };
        QTest::mouseClick(f.form->cmdTest, Qt::LeftButton);
        QCOMPARE(f.messages.shown.size(), 1);
    }

    // A brick link that cannot be made ends start-up with its failure.
    void loadFailure()
    {
        QTemporaryDir folder;
        FakeMessageBox messages;
        RecordingHelp help;
        FixedJoystick joystick;
        FakeClock clock;
        Game game(GameServices{messages, []() -> std::unique_ptr<BrickLink> {
            throw Failure(static_cast<int32_t>(0x80040001u), "No brick link");
        }, joystick, clock, ScoreLocation::inFolder(folder.path())});
        Form1 form(game, Form1Services{messages, help});
        QVERIFY_THROWS_EXCEPTION(Failure, form.Form_Load());
    }

    // Load reads the score file into the list; a finished run adds its entry and writes the whole
    // list back, and the next start reads it.
    void scoresLoadedAndSaved()
    {
        QTemporaryDir folder;
        QFile file(folder.filePath("topscore.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("030  Piet\r\n020  Kees\r\n");
        file.close();

        auto f = std::make_unique<Fixture>(nullptr, folder.path());
        QCOMPARE(listRows(f->form->List1).size(), 2);
        QCOMPARE(listRows(f->form->List1).value(0), QString("020  Kees"));
        f->form->show();
        QTRY_COMPARE(f->form->state().penaltyThreshold, int16_t(34));
        f->form->Text3->setText("An");
        f->form->Text4->setText("Dorpstraat 1");
        f->form->Text5->setText("Oord");
        QTest::mouseClick(f->form->CmdStart, Qt::LeftButton);
        f->link->answer("SendCommand(poll 0,21)", 135);
        QTRY_VERIFY(!f->form->TmrRefresh->isActive());
        QVERIFY(f->link->calls.contains("SendCommand(out 1,7, 2, 0)"));
        QCOMPARE(f->messages.shown, QStringList{"gefeliciteerd je bent de nieuwe topscorer"});
        QVERIFY(!f->form->CmdStart->isHidden());

        const QByteArray written = "000  An Dorpstraat 1 Oord\r\n020  Kees\r\n030  Piet\r\n";
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), written);
        file.close();
        // Beside the list, the lock of the game that holds it; it goes when the game ends.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files),
                 (QStringList{"topscore.txt", "topscore.txt.lock"}));
        f.reset();
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"topscore.txt"});

        Fixture restarted(nullptr, folder.path());
        QCOMPARE(listRows(restarted.form->List1).size(), 3);
        QCOMPARE(listRows(restarted.form->List1).value(0), QString("030  Piet"));
    }

    // Closed on a termination signal, the game ends as a closed window does: a run in progress
    // scores nothing, scores whose save failed are tried once more and, failing again, are told
    // where the signal's report goes (no box waits for nobody); the lock goes with the game.
    void closeOnSignal()
    {
        QTemporaryDir folder;
        const QString lock = folder.filePath("Topscore.txt.lock");
        {
            Fixture f(nullptr, folder.path());
            f.startRun();
            FakeMessageBox report;
            f.form->closeOnSignal(report);
            QVERIFY(report.shown.isEmpty());
            QVERIFY(f.messages.shown.isEmpty());
            QVERIFY(QFile::exists(lock));
        }
        QVERIFY(!QFile::exists(lock));
        QVERIFY(!QFile::exists(folder.filePath("Topscore.txt")));  // the run was not scored

        auto f = std::make_unique<Fixture>(nullptr, folder.path());
        f->startRun();
        QVERIFY(QDir().mkdir(folder.filePath("Topscore.txt")));  // no save can replace it
        f->link->answer("SendCommand(poll 0,21)", 150);
        f->form->session().RefreshTick();
        QCOMPARE(f->messages.shown.size(), 1);  // the failed save's box, at the finish
        FakeMessageBox report;
        f->form->closeOnSignal(report);
        QCOMPARE(f->messages.shown.size(), 1);
        QCOMPARE(report.shown.size(), 1);
        QVERIFY2(report.shown.first().contains("1 rit die de lijst mist, staat in het reddingsbestand"),
                 qPrintable(report.shown.first()));
        f.reset();
        QVERIFY(!QFile::exists(lock));
    }

    // A second game on a list that a game holds ends its start-up with the holder's name, before
    // it makes a brick link or writes anything.
    void secondGameRefused()
    {
        QTemporaryDir folder;
        QFile(folder.filePath("Topscore.txt")).open(QIODevice::WriteOnly);
        Fixture first(nullptr, folder.path());
        FakeMessageBox messages;
        RecordingHelp help;
        FixedJoystick joystick;
        FakeClock clock;
        bool linkMade = false;
        Game game(GameServices{messages, [&] {
            linkMade = true;
            return std::make_unique<FakeBrickLink>();
        }, joystick, clock, ScoreLocation::inFolder(folder.path())});
        Form1 second(game, Form1Services{messages, help});
        try {
            second.Form_Load();
            QFAIL("no failure");
        } catch (const Failure& failure) {
            QCOMPARE(failure.record().number, errors::kScoreListInUse);
            QVERIFY2(failure.record().description.contains(
                         QStringLiteral("is in gebruik bij test_form1 (proces %1) sinds ")
                             .arg(QCoreApplication::applicationPid())),
                     qPrintable(failure.record().description));
        }
        QVERIFY(!linkMade);
        QVERIFY(messages.shown.isEmpty());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files),
                 (QStringList{"Topscore.txt", "Topscore.txt.lock"}));
    }

    // A list kept in the user's data folder is locked from the start, before any run has made
    // the folder: the folder is made for the lock, and no box warns of a list left unlocked.
    void dataFolderLockedAtStart()
    {
        QTemporaryDir base;
        const QString dataFolder = base.filePath("share/Korvalo");
        FakeMessageBox messages;
        RecordingHelp help;
        FixedJoystick joystick;
        FakeClock clock;
        Game game(GameServices{messages, [] { return std::make_unique<FakeBrickLink>(); }, joystick, clock,
                               ScoreLocation::inFolder(dataFolder, ScoreLocation::Kind::DataFolder)});
        Form1 form(game, Form1Services{messages, help});
        form.Form_Load();
        QVERIFY(messages.shown.isEmpty());
        QCOMPARE(QDir(dataFolder).entryList(QDir::Files), QStringList{"Topscore.txt.lock"});
    }

    // Start-up removes what a save cut off before its rename left behind.
    void leftoverOfACutOffSaveRemoved()
    {
        QTemporaryDir folder;
        QFile file(folder.filePath("Topscore.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("030  Piet\r\n");
        file.close();
        QFile left(folder.filePath("Topscore.txt.tmp-x1Y2z3"));
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.write("030  Piet\r\n042  An\r\n");
        left.close();
        Fixture f(nullptr, folder.path());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files),
                 (QStringList{"Topscore.txt", "Topscore.txt.lock"}));
        QCOMPARE(listRows(f.form->List1), QStringList{"030  Piet"});
        QVERIFY(f.messages.shown.isEmpty());
    }

    // While typing, a character the score file cannot hold is marked in its box, whose tooltip
    // and accessible description say what the entry will hold instead.
    void characterOutsideTheCodePageMarked()
    {
        Fixture f;
        f.form->show();
        f.form->Text3->setFocus();
        QTest::keyClicks(f.form->Text3, "Ay");
        QTest::sendKeyEvent(QTest::Click, f.form->Text3, Qt::Key_unknown, QString::fromUtf8("ş"),
                            Qt::NoModifier);
        QTest::keyClicks(f.form->Text3, "e");
        QTRY_VERIFY(f.form->Text3->accessibleDescription().contains("Ay?e"));
        QVERIFY(f.form->Text3->toolTip().contains(QString::fromUtf8("ş")));
        QCOMPARE(f.form->Text3->text(), QString::fromUtf8("Ayşe"));
        f.form->Text4->setText(QString::fromUtf8("Café 1"));
        QTest::qWait(20);
        QVERIFY(f.form->Text4->accessibleDescription().isEmpty());
        QTest::keyClick(f.form->Text3, Qt::Key_Backspace);
        QTest::keyClick(f.form->Text3, Qt::Key_Backspace);
        QTRY_VERIFY(f.form->Text3->accessibleDescription().isEmpty());
        QCOMPARE(f.form->Text3->text(), QString("Ay"));
    }

    // Something at the score file's place that is no list ends start-up with its failure.
    void unreadableScoreFile()
    {
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir("topscore.txt"));
        FakeMessageBox messages;
        RecordingHelp help;
        FixedJoystick joystick;
        FakeClock clock;
        Game game(GameServices{messages, [] { return std::make_unique<FakeBrickLink>(); }, joystick, clock,
                               ScoreLocation::inFolder(folder.path())});
        Form1 form(game, Form1Services{messages, help});
        try {
            form.Form_Load();
            QFAIL("no failure");
        } catch (const Failure& failure) {
            QCOMPARE(failure.record().number, errors::kScoreFileNotAList);
        }
    }
};

QTEST_MAIN(TestForm1)
#include "test_form1.moc"
