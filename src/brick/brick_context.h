#pragma once

#include "common/game_state.h"
#include "common/message_box.h"

class QPlainTextEdit;

namespace korvalo {

// What the connection sequence, the error report and the brick check work on: the shared state,
// the status box they write and the boxes they show.
struct BrickContext {
    GameState& state;
    QPlainTextEdit* txtResult;
    MessageBox& messages;
};

}  // namespace korvalo
