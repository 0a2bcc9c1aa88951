// Test support for the game's own code: the built quib.dat loaded into the
// game's globals (`data` once, `levels` from it) and the frame `buffer`, as
// start-up leaves them. Include after the game's source.
#ifndef QUIB_GAME_DATA_H
#define QUIB_GAME_DATA_H

#include "allegro_fixture.h"

namespace quibtest {

// Returns nullptr, or why the built quib.dat cannot be used.
inline const char *LoadGameData()
{
   StartAllegro();
   if (!data) {
      if (const char *why = CheckDatafileLayout(QUIB_DAT_PATH)) return why;
      data = load_datafile(QUIB_DAT_PATH);
      if (!data) return "Allegro cannot read it";
      if (const char *why = CheckDatafile(data)) return why;
   }
   levels = (DATAFILE *)data[LEVELS_DAT].dat;
   if (!buffer) buffer = create_bitmap(640, 480);
   return nullptr;
}

}  // namespace quibtest

#endif
