#pragma once

#include "common/message_box.h"

namespace korvalo {

// What would go into a box, written to standard error instead: for the game's end on a signal,
// when nobody may be at the screen to close a box.
class TerminalMessages final : public MessageBox {
public:
    void show(const QString& text) override;
};

}  // namespace korvalo
