// Fuzz target: the game's start-up check of quib.dat, CheckDatafile, on a
// datafile in memory whose level table holds the fuzzed bytes as one of its
// level texts, and the game's Load of that text when, and only when, the
// check passed (as NewLevel does for that level).
//
// The input: byte 0 picks the slot (byte 0 % 15) and, from 240 up, makes the
// table short (byte 0 - 240 levels, so 0 to 15); the bytes after it are the
// level text, held in a heap block of exactly that length. The other slots
// hold valid texts. Asserts, besides the sanitizers' checks of every read:
//  - the check passes exactly when the table holds 15 levels and the text
//    has at least 176 bytes, the first 176 of them a to i;
//  - a refusal gives a one-line reason and leaves the board as it was;
//  - after a passed check, Load leaves the text's codes, all 0 to 8.
#include QUIB_PROGRAM_SOURCE


#include "allegro_fixture.h"
#include "fuzz_support.h"

namespace {

constexpr int TABLE_SLOTS = LEVEL_COUNT;

DATAFILE objects[DATA_OBJECTS + 1];
DATAFILE table[TABLE_SLOTS + 1];
char *valid_texts[TABLE_SLOTS];   // kept to the end: no destructor frees them
PALETTE help_pal, game_pal;

DATAFILE Object(void *dat, int type, long size)
{
   DATAFILE d;
   d.dat = dat;
   d.type = type;
   d.size = size;
   d.prop = nullptr;
   return d;
}

DATAFILE End()
{
   return Object(nullptr, DAT_END, 0);
}

// Everything of a good quib.dat, made in memory: 8-bit pictures of the
// sizes the game uses, two palettes, and a level table.
void MakeDatafile()
{
   quibtest::StartAllegro();
   for (int k = 0; k < 8; k++)
      objects[TILE_BMP_FIRST + k] = Object(create_bitmap_ex(8, TILE_SIZE, TILE_SIZE), DAT_BITMAP,
                                           TILE_SIZE * TILE_SIZE);
   objects[HELP_PAL] = Object(help_pal, DAT_PALETTE, sizeof(PALETTE));
   objects[HELP_BMP] = Object(create_bitmap_ex(8, 640, 220), DAT_BITMAP, 640 * 220);
   objects[LEVELS_DAT] = Object(table, DAT_FILE, 0);
   objects[GAME_PAL] = Object(game_pal, DAT_PALETTE, sizeof(PALETTE));
   objects[STATUS_BMP] = Object(create_bitmap_ex(8, 640, 40), DAT_BITMAP, 640 * 40);
   objects[DATA_OBJECTS] = End();
   for (int k = 0; k < DATA_OBJECTS; k++)
      if (k != HELP_PAL && k != GAME_PAL && k != LEVELS_DAT)
         FUZZ_CHECK(objects[k].dat, "fuzz set-up: create_bitmap_ex");
   for (int n = 0; n < TABLE_SLOTS; n++) {
      char *text = (char *)std::malloc(MAP_CELLS);
      for (int k = 0; k < MAP_CELLS; k++) text[k] = (char)('a' + (n + k) % TILE_CODES);
      valid_texts[n] = text;
      table[n] = Object(text, DAT_DATA, MAP_CELLS);
   }
   table[TABLE_SLOTS] = End();
   FUZZ_CHECK(CheckDatafile(objects) == nullptr, "fuzz set-up: the good datafile is refused");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
   MakeDatafile();
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
   if (size == 0) return 0;
   const int slot = bytes[0] % TABLE_SLOTS;
   const int levels_in_table = bytes[0] >= 240 ? bytes[0] - 240 : TABLE_SLOTS;
   const size_t text_size = size - 1;

   // Exactly text_size bytes, so a read past the text's end is ASan's.
   char *text = (char *)std::malloc(text_size ? text_size : 1);
   if (text_size) std::memcpy(text, bytes + 1, text_size);
   for (int n = 0; n < levels_in_table; n++)
      table[n] = n == slot ? Object(text, DAT_DATA, (long)text_size)
                           : Object(valid_texts[n], DAT_DATA, MAP_CELLS);
   table[levels_in_table] = End();

   quibfuzz::FillBoard(Map, (uint32_t)size * 31u + bytes[size - 1]);
   quibfuzz::Board before;
   std::memcpy(before, Map, sizeof before);

   bool text_ok = text_size >= (size_t)MAP_CELLS;
   for (int k = 0; text_ok && k < MAP_CELLS; k++)
      text_ok = text[k] >= 'a' && text[k] < 'a' + TILE_CODES;
   const bool want_pass = levels_in_table == TABLE_SLOTS && text_ok;

   const char *why = CheckDatafile(objects);
   FUZZ_CHECK(quibfuzz::SameBoard(Map, before), "the datafile check changed the board");
   if (why) {
      quibfuzz::CheckReason(why);
      FUZZ_CHECK(!want_pass, "the check refused a datafile whose levels are all good");
   } else {
      FUZZ_CHECK(want_pass, "the check passed a datafile with a bad or missing level");
      Load((char *)table[slot].dat);
      FUZZ_CHECK(quibfuzz::CodesInRange(Map), "a checked level left a code outside 0 to 8");
      for (int k = 0; k < MAP_CELLS; k++)
         FUZZ_CHECK(Map[k / MAP_H][k % MAP_H] == ((char *)table[slot].dat)[k] - 'a',
                    "a checked level loads as another board");
   }
   std::free(text);
   return 0;
}
