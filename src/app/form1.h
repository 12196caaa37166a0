#pragma once

#include "app/drive_keys.h"
#include "common/steady_clock.h"
#include "run/game_state.h"
#include "run/keyboard_joystick.h"
#include "run/run_session.h"
#include "scores/score_list.h"
#include "scores/score_location.h"

#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace korvalo {

class BrickLink;
class Clock;
class HelpViewer;
class Joystick;
class MessageBox;
class ScoreLock;
class TextBox;
class YesNoBox;

// Makes the window's classic font name resolve to a face with the same metrics where the classic
// face is missing, so that no caption outgrows its box. Call once after the application is made.
void installFontSubstitutes();

// What the window needs from the world; main.cpp makes the real ones, tests pass fakes.
struct Form1Services {
    MessageBox& messages;
    HelpViewer& help;
    std::function<std::unique_ptr<BrickLink>()> createBrickLink;
    Joystick& joystick;
    const Clock& clock;
    ScoreLocation scoreLocation;  // where the list lives
    YesNoBox* questions = nullptr;  // none: the window asks with the real box
    std::shared_ptr<SteadyClock> steadyClock = systemSteadyClock();  // counts the run's seconds
};

// The game's one window, a view of the run: its controls show what the run session tells, and its
// events become the session's actions. The session (run/) holds the state and the rules, the list
// lives in scores/, the brick behind link/.
class Form1 : public QWidget {
    Q_OBJECT
public:
    explicit Form1(Form1Services services, QWidget* parent = nullptr);
    ~Form1() override;

    // The Load handler; throws Failure, which ends start-up before the window is shown. It first
    // takes the score file's lock: another program holding it ends start-up before anything is
    // written or opened.
    void Form_Load();

    RunSession& session() { return *m_session; }
    GameState& state() { return m_session->state(); }
    // Closes the window as the close button does, for the game's end on a termination signal:
    // what the closing has to tell goes to report, not into a box nobody may be there to close.
    void closeOnSignal(MessageBox& report);
    ScoreList& scores() { return m_session->scores(); }

    // The controls, in tab order, named as the game's texts name them.
    QPushButton* cmdTest = nullptr;
    QPlainTextEdit* txtResult = nullptr;
    QPushButton* cmdHelp = nullptr;
    QCheckBox* chkHelp = nullptr;
    TextBox* TxtX = nullptr;
    QLabel* Label1 = nullptr;
    TextBox* TxtY = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    TextBox* TxtDX = nullptr;
    TextBox* TxtDY = nullptr;
    TextBox* Text1 = nullptr;
    TextBox* Text2 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QPushButton* CmdStart = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* LblPunt = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* LblTijd = nullptr;
    TextBox* Text3 = nullptr;
    TextBox* Text4 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label11 = nullptr;
    TextBox* Text5 = nullptr;
    QListView* List1 = nullptr;
    QLabel* Label12 = nullptr;
    TextBox* Text6 = nullptr;
    QTimer* TmrRefresh = nullptr;  // the session's drive loop

signals:
    // The link's notice (BrickLink::linkNotice()) has changed; empty when all is well.
    void linkNoticeChanged(const QString& notice);
    // F12: the operator wants the track window, closed or hidden behind others.
    void trackWindowRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Gives scores whose save failed one more try before the game ends.
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void connectEvents();
    void connectSession();
    void activateOnce();
    void Form_Activate();
    void cmdHelp_Click();
    void escapePressed();
    void keepKeysOffTextBoxes(bool running);
    void lockScores();

    Form1Services m_services;
    // The drive keys beside the stick: the session reads both as joystick 1.
    KeyboardJoystick m_keys{m_services.joystick};
    DriveKeys m_driveKeys{m_keys};
    std::unique_ptr<RunSession> m_session;
    std::unique_ptr<YesNoBox> m_ownQuestions;
    std::unique_ptr<ScoreLock> m_scoreLock;
    MessageBox* m_closingReport = nullptr;  // where the closing tells; none: a box
    bool m_activated = false;
    // Shown, and the connection sequence has yet to run.
    bool m_awaitingPaint = false;
};

}  // namespace korvalo
