#pragma once

#include "common/message_box.h"
#include "run/game_state.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace korvalo {

// The form's controls that the run's handlers write; the window fills it.
struct FormControls {
    QLineEdit* TxtX = nullptr;
    QLineEdit* TxtY = nullptr;
    QLineEdit* TxtDX = nullptr;
    QLineEdit* TxtDY = nullptr;
    QLineEdit* Text1 = nullptr;  // motor code
    QLineEdit* Text2 = nullptr;  // direction code
    QLineEdit* Text3 = nullptr;  // name
    QLineEdit* Text4 = nullptr;  // street and number
    QLineEdit* Text5 = nullptr;  // postcode and town
    QLineEdit* Text6 = nullptr;  // last poll value; a click takes it as the threshold
    QLabel* LblTijd = nullptr;
    QLabel* LblPunt = nullptr;
    QPushButton* CmdStart = nullptr;
    QTimer* TmrRefresh = nullptr;  // 75 ms, Qt::PreciseTimer
    QPlainTextEdit* txtResult = nullptr;
};

// What the connection sequence, the error report and the brick check work on: the shared state,
// the status box they write and the boxes they show.
struct BrickContext {
    GameState& state;
    QPlainTextEdit* txtResult;
    MessageBox& messages;
};

}  // namespace korvalo
