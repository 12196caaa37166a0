#pragma once

#include "common/message_box.h"
#include "run/game_state.h"
#include "run/status_text.h"

namespace korvalo {

// What the connection sequence, the error report and the brick check work on: the shared state,
// the status box's text they write and the boxes they show.
struct BrickContext {
    GameState& state;
    StatusText* status;
    MessageBox& messages;
};

}  // namespace korvalo
