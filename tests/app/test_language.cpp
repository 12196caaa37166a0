#include "app/fit_label.h"
#include "app/form1.h"
#include "app/track_window.h"
#include "common/language.h"
#include "fakes/fake_brick_link.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_help_viewer.h"
#include "fakes/fake_joystick.h"
#include "fakes/fake_message_box.h"
#include "fakes/fake_sound.h"
#include "fakes/run_rig.h"
#include "link/brick_vocabulary.h"
#include "link/tower/tower_finder.h"
#include "link/tower/tower_state.h"
#include "run/brick_factory.h"
#include "run/error_report.h"
#include "scores/score_lock.h"
#include "track/ranking.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

using namespace korvalo;
using korvalo::test::FakeBrickLink;
using korvalo::test::FakeClock;
using korvalo::test::FakeHelpViewer;
using korvalo::test::FakeJoystick;
using korvalo::test::FakeMessageBox;
using korvalo::test::FakeSound;
using korvalo::test::RunRig;

namespace {

// The game's own texts, each made by the code that shows it.
QStringList ownTexts()
{
    QStringList texts;
    // A notice of the link in the status box: the virtual brick drives, a board was passed over.
    texts << virtualBrickNotice({PassedPort{QStringLiteral("/dev/ttyACM0"), PortVerdict::Silent, {}, true}});
    // The link's words for why it is down, which the status box's error line carries.
    texts << downCauseText(DownCause::NoReply);
    // The track window between runs, and its title.
    RunRig rig;
    FakeSound sound;
    QTemporaryDir settings;
    TrackWindow track(TrackWindowServices{rig.run, rig.joystick, sound, [] { return nullptr; },
                                          std::shared_ptr<SteadyClock>(std::shared_ptr<void>(), &rig.steady),
                                          settings.filePath(QStringLiteral("track.ini"))});
    texts << track.windowTitle() << track.findChild<FitLabel*>(QStringLiteral("banner"))->fittedText();
    HallEntry best;
    best.place = 1;
    texts << finishWords(best, 12);
    // The second game's box: the list is held by another program.
    QTemporaryDir folder;
    ScoreLock first(folder.filePath(QStringLiteral("Topscore.txt")));
    ScoreLock second(folder.filePath(QStringLiteral("Topscore.txt")));
    if (first.acquire() != ScoreLock::State::Locked || second.acquire() != ScoreLock::State::HeldElsewhere)
        return {QStringLiteral("the lock did not hold")};
    texts << second.heldText();
    return texts;
}

// The texts the game takes as they are given, in any language: the form's captions, the status
// texts, the error line, the start's refusal.
QStringList fixedTexts()
{
    QStringList texts;
    FakeMessageBox messages;
    FakeHelpViewer help;
    FakeJoystick joystick;
    FakeClock clock;
    QTemporaryDir folder;
    Game game(GameServices{messages, [] { return std::make_unique<FakeBrickLink>(); }, joystick, clock,
                           ScoreLocation::inFolder(folder.path())});
    Form1 form(game, Form1Services{messages, help});
    texts << form.windowTitle();
    for (const QLabel* label : form.findChildren<QLabel*>())
        texts << label->objectName() + u'=' + label->text();
    for (const QAbstractButton* button : form.findChildren<QAbstractButton*>())
        texts << button->objectName() + u'=' + button->text();
    texts << errorLine(ErrorRecord{255, QStringLiteral("x"), {}});
    RunRig rig;
    rig.run.connectBrick();
    texts << rig.status();
    rig.link->setDefault("QueryInfo(3)", 8);
    rig.run.checkBrick();
    texts << rig.status() << brick::linkStatusText(8) << brick::linkStatusText(2);
    rig.run.setPlayer(Player{});
    rig.run.StartRun();
    texts << rig.messages.shown;
    return texts;
}

// The entries of a name box's context menu, the way Qt makes it.
QStringList contextMenu()
{
    QLineEdit box;
    box.setText(QStringLiteral("An"));
    std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
    QStringList entries;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator())
            entries << action->text().section(u'\t', 0, 0).remove(u'&');
    }
    return entries;
}

}  // namespace

class TestLanguage : public QObject {
    Q_OBJECT
private slots:
    // Dutch by default and English on request for the game's own texts; the fixed texts stay the
    // same in both, and Qt's own menus follow the language from the system's catalogue.
    void ownTextsFollowTheLanguage()
    {
        const QStringList dutch{QStringLiteral("Virtuele brick, geen robot: /dev/ttyACM0 antwoordt niet"),
                                QStringLiteral("geen antwoord"),
                                QStringLiteral("Korvalo - baan"),
                                QStringLiteral("Volgende speler"),
                                QStringLiteral("Nieuwe topscore!"),
                                QStringLiteral("is in gebruik bij")};
        const QStringList english{QStringLiteral("Virtual brick, no robot: /dev/ttyACM0 does not answer"),
                                  QStringLiteral("no reply"),
                                  QStringLiteral("Korvalo - track"),
                                  QStringLiteral("Next player"),
                                  QStringLiteral("New top score!"),
                                  QStringLiteral("is in use by")};

        QStringList texts = ownTexts();
        QVERIFY2(texts.takeLast().contains(dutch.last()), qPrintable(texts.join('\n')));
        QCOMPARE(texts, dutch.mid(0, dutch.size() - 1));
        const QStringList fixed = fixedTexts();
        QVERIFY2(fixed.contains(QStringLiteral("Label12=Lijst Topscores (lager is beter!)")), qPrintable(fixed.join('\n')));
        QVERIFY(fixed.contains(QStringLiteral("Error FF x")));
        QVERIFY(fixed.contains(QStringLiteral("Ok")));
        QVERIFY(fixed.contains(QStringLiteral("Not ready")));
        QVERIFY(fixed.contains(QStringLiteral(" bad battery")));
        QVERIFY(fixed.contains(QStringLiteral("geef eerst naam en volledig adres")));
        QVERIFY(installQtTexts(Language::Dutch).isEmpty());
        QVERIFY2(contextMenu().contains(QStringLiteral("Ongedaan maken")), qPrintable(contextMenu().join(", ")));
        QVERIFY(contextMenu().contains(QStringLiteral("Plakken")));

        QCOMPARE(installGameTexts(Language::English), QString());
        texts = ownTexts();
        QVERIFY2(texts.takeLast().contains(english.last()), qPrintable(texts.join('\n')));
        QCOMPARE(texts, english.mid(0, english.size() - 1));
        QCOMPARE(fixedTexts(), fixed);
    }

    // Without Qt's catalogue the game plays on, Qt's texts in English, and says what is missing
    // and where it comes from; English needs none.
    void qtCatalogueMissing()
    {
        QTemporaryDir empty;
        const QString problem = installQtTexts(Language::Dutch, empty.path());
        QVERIFY2(problem.contains(QStringLiteral("qtbase_nl.qm")) && problem.contains(empty.path())
                     && problem.contains(QStringLiteral("qt6-translations-l10n")),
                 qPrintable(problem));
        QCOMPARE(installQtTexts(Language::English, empty.path()), QString());
    }

    // The codes the command line takes.
    void languageCodes()
    {
        QCOMPARE(languageFromCode(QStringLiteral("nl")), std::optional(Language::Dutch));
        QCOMPARE(languageFromCode(QStringLiteral("EN")), std::optional(Language::English));
        QCOMPARE(languageFromCode(QStringLiteral("de")), std::nullopt);
        QCOMPARE(languageFromCode(QString()), std::nullopt);
    }
};

QTEST_MAIN(TestLanguage)
#include "test_language.moc"
