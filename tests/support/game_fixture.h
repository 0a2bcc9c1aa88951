// Test support for the game: the built quib.dat loaded into the game's own
// globals, a fresh frame buffer, and the game's state put back to how a run
// starts. Include after the game's source.
#ifndef QUIB_GAME_FIXTURE_H
#define QUIB_GAME_FIXTURE_H

#include <gtest/gtest.h>

#include "board_picture.h"
#include "game_data.h"

namespace quibtest {

class GameTest : public ::testing::Test {
protected:
   void SetUp() override
   {
      const char *why = LoadGameData();
      ASSERT_EQ(why, nullptr) << "cannot use " << QUIB_DAT_PATH << ": " << why;
      clear(buffer);
      clear(screen);
      std::memset((void *)key, 0, KEY_MAX);
      Quit = false;
      FromFile = false;
      FromFileName.clear();
      Level = 0;
      GravDir = DOWN;
      Time = 0;
      KeySensativityCounter = 0;
      SetBoard({});
   }
   void TearDown() override { std::memset((void *)key, 0, KEY_MAX); }
};

}  // namespace quibtest

#endif
