// Test support for the game: the built quib.dat loaded into the game's own
// globals, a fresh frame buffer, and the game's state put back to how a run
// starts. Include after the game's source.
#ifndef QUIB_GAME_FIXTURE_H
#define QUIB_GAME_FIXTURE_H

#include <gtest/gtest.h>

#include "allegro_fixture.h"
#include "board_picture.h"

namespace quibtest {

inline DATAFILE *GameData()
{
   static DATAFILE *loaded = nullptr;
   if (!loaded) {
      StartAllegro();
      loaded = load_datafile(QUIB_DAT_PATH);
   }
   return loaded;
}

class GameTest : public ::testing::Test {
protected:
   void SetUp() override
   {
      data = GameData();
      ASSERT_NE(data, nullptr) << "cannot load " << QUIB_DAT_PATH;
      levels = (DATAFILE *)data[LEVELS_DAT].dat;
      if (!buffer) buffer = create_bitmap(640, 480);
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
