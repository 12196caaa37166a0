#pragma once

#include "app/drive_keys.h"
#include "app/game.h"
#include "run/game_state.h"
#include "run/run_session.h"
#include "scores/score_list.h"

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

class HelpViewer;
class MessageBox;
class TextBox;
class YesNoBox;

// Makes the window's classic font name resolve to a face with the same metrics where the classic
// face is missing, so that no caption outgrows its box. Call once after the application is made.
void installFontSubstitutes();

// What the window needs beside the game; main.cpp makes the real ones, tests pass fakes.
struct Form1Services {
    MessageBox& messages;
    HelpViewer& help;
    YesNoBox* questions = nullptr;  // none: the window asks with the real box
};

// The game's one window, a view of the run: its controls show what the run session tells, and its
// events become the session's actions. It is handed the game (app/game.h), which owns the session
// and the list; the session (run/) holds the state and the rules, the brick is behind link/.
class Form1 : public QWidget {
    Q_OBJECT
public:
    Form1(Game& game, Form1Services services, QWidget* parent = nullptr);
    ~Form1() override;

    // The Load handler: the game's Load step (Game::load), before the window is shown. Throws
    // Failure, which ends start-up.
    void Form_Load();

    RunSession& session() { return *m_session; }
    GameState& state() { return m_session->state(); }
    // Closes the window as the close button does, for the game's end on a termination signal:
    // what the closing has to tell goes to report, not into a box nobody may be there to close.
    void closeOnSignal(MessageBox& report);
    // Escape during a run, here or in another of the game's windows: asks "Rit afbreken?".
    void escapePressed();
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
    void keepKeysOffTextBoxes(bool running);

    Game& m_game;
    Form1Services m_services;
    RunSession* const m_session = &m_game.session();
    // The drive keys reach the game's keyboard joystick from wherever the focus is.
    DriveKeys m_driveKeys{m_game.keys()};
    std::unique_ptr<YesNoBox> m_ownQuestions;
    MessageBox* m_closingReport = nullptr;  // where the closing tells; none: a box
    bool m_activated = false;
    // Shown, and the connection sequence has yet to run.
    bool m_awaitingPaint = false;
};

}  // namespace korvalo
