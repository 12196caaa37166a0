#pragma once

#include "app/form1.h"
#include "app/game.h"

namespace korvalo::test {

// The game and its window, built as main() builds them, for tests that make and drop them whole.
struct GameWindow {
    Game game;
    Form1 form;

    GameWindow(GameServices services, Form1Services formServices)
        : game(std::move(services)), form(game, std::move(formServices))
    {
    }
};

}  // namespace korvalo::test
