// The built quib.dat as the game sees it: loaded with load_datafile, its
// objects in the order and of the types that the game's constants name, the
// pictures of the sizes and depth the game draws, the two palettes with the
// colours the game's texts use, and the nested level table.
#include QUIB_PROGRAM_SOURCE

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "allegro_fixture.h"

namespace {

// 8-bit brightness (0 to 255) and distance of Allegro's 6-bit colours.
int DatLuma(const RGB &c)
{
   return (int)std::lround((0.299 * c.r + 0.587 * c.g + 0.114 * c.b) * 255 / 63);
}

double DatDistance(const RGB &a, const RGB &b)
{
   double dr = (a.r - b.r) * 255 / 63.0, dg = (a.g - b.g) * 255 / 63.0,
          db = (a.b - b.b) * 255 / 63.0;
   return std::sqrt(dr * dr + dg * dg + db * db);
}

std::string ObjectName(const DATAFILE &object)
{
   return get_datafile_property(&object, DAT_ID('N', 'A', 'M', 'E'));
}

int CountObjects(const DATAFILE *file)
{
   int n = 0;
   while (file[n].type != DAT_END) n++;
   return n;
}

class QuibDat : public ::testing::Test {
protected:
   static void SetUpTestSuite()
   {
      quibtest::StartAllegro();
      // Load the pictures at the depth they are stored in, not converted.
      set_color_conversion(COLORCONV_NONE);
      file = load_datafile(QUIB_DAT_PATH);
   }
   static void TearDownTestSuite()
   {
      if (file) unload_datafile(file);
      file = nullptr;
   }
   void SetUp() override { ASSERT_NE(file, nullptr) << "cannot load " << QUIB_DAT_PATH; }

   static BITMAP *Picture(int k) { return (BITMAP *)file[k].dat; }
   static const RGB *Palette(int k) { return (const RGB *)file[k].dat; }

   static DATAFILE *file;
};

DATAFILE *QuibDat::file = nullptr;

// The object table: 13 objects, then DAT_END; each of its type and name at
// the index the game's constants give it.
TEST_F(QuibDat, ObjectTableMatchesTheGameConstants)
{
   ASSERT_EQ(CountObjects(file), 13);
   EXPECT_EQ(DATA_OBJECTS, 13);
   EXPECT_EQ(std::string(DATAFILE_NAME), "quib.dat");

   const struct { int index, type; const char *name; } want[13] = {
      {0, DAT_BITMAP, "TILE1_BMP"},   {1, DAT_BITMAP, "TILE2_BMP"},
      {2, DAT_BITMAP, "TILE3_BMP"},   {3, DAT_BITMAP, "TILE4_BMP"},
      {4, DAT_BITMAP, "TILE5_BMP"},   {5, DAT_BITMAP, "TILE6_BMP"},
      {6, DAT_BITMAP, "TILE7_BMP"},   {7, DAT_BITMAP, "TILE8_BMP"},
      {8, DAT_PALETTE, "HELPPAL_BMP"}, {9, DAT_BITMAP, "HELP_BMP"},
      {10, DAT_FILE, "LEVELS_DAT"},   {11, DAT_PALETTE, "GAMEPAL_BMP"},
      {12, DAT_BITMAP, "STATUS_BMP"},
   };
   for (const auto &w : want) {
      EXPECT_EQ(file[w.index].type, w.type) << "object " << w.index;
      EXPECT_EQ(ObjectName(file[w.index]), w.name) << "object " << w.index;
   }

   // The game's own names for them.
   for (int code = RED_BLOCK; code <= GRAV_RIGHT; code++) {
      const DATAFILE &tile = file[TILE_BMP_FIRST + code - 1];
      EXPECT_EQ(tile.type, DAT_BITMAP) << "tile code " << code;
      EXPECT_EQ(ObjectName(tile), "TILE" + std::to_string(code) + "_BMP") << "tile code " << code;
   }
   EXPECT_EQ(file[HELP_PAL].type, DAT_PALETTE);
   EXPECT_EQ(ObjectName(file[HELP_PAL]), "HELPPAL_BMP");
   EXPECT_EQ(file[HELP_BMP].type, DAT_BITMAP);
   EXPECT_EQ(ObjectName(file[HELP_BMP]), "HELP_BMP");
   EXPECT_EQ(file[LEVELS_DAT].type, DAT_FILE);
   EXPECT_EQ(ObjectName(file[LEVELS_DAT]), "LEVELS_DAT");
   EXPECT_EQ(file[GAME_PAL].type, DAT_PALETTE);
   EXPECT_EQ(ObjectName(file[GAME_PAL]), "GAMEPAL_BMP");
   EXPECT_EQ(file[STATUS_BMP].type, DAT_BITMAP);
   EXPECT_EQ(ObjectName(file[STATUS_BMP]), "STATUS_BMP");
}

// The pictures: sizes, depth, and what the game's drawing needs of them.
TEST_F(QuibDat, PicturesHaveTheGameSizesAndDepth)
{
   for (int code = RED_BLOCK; code <= GRAV_RIGHT; code++) {
      BITMAP *tile = Picture(TILE_BMP_FIRST + code - 1);
      ASSERT_NE(tile, nullptr);
      EXPECT_EQ(tile->w, TILE_SIZE) << "tile code " << code;
      EXPECT_EQ(tile->h, TILE_SIZE) << "tile code " << code;
      EXPECT_EQ(bitmap_color_depth(tile), 8) << "tile code " << code;
      // Seen on black: at least half of a tile is not colour 0.
      int lit = TILE_SIZE * TILE_SIZE -
                quibtest::CountColour(tile, 0, 0, TILE_SIZE - 1, TILE_SIZE - 1, 0);
      EXPECT_GE(lit, TILE_SIZE * TILE_SIZE / 2) << "tile code " << code;
      // No two tiles alike.
      for (int other = RED_BLOCK; other < code; other++) {
         BITMAP *o = Picture(TILE_BMP_FIRST + other - 1);
         int differ = 0;
         for (int y = 0; y < TILE_SIZE; y++)
            for (int x = 0; x < TILE_SIZE; x++)
               if (getpixel(tile, x, y) != getpixel(o, x, y)) differ++;
         EXPECT_GE(differ, 200) << "tile codes " << other << " and " << code;
      }
   }

   BITMAP *help = Picture(HELP_BMP);
   ASSERT_NE(help, nullptr);
   EXPECT_GE(help->w, 640);
   EXPECT_GE(help->h, 220);
   EXPECT_EQ(bitmap_color_depth(help), 8);
   // The help page's text colours are kept for its texts.
   const int helpText[4] = {208, 193, 10, 224};
   for (int c : helpText)
      EXPECT_EQ(quibtest::CountColour(help, 0, 0, 639, 219, c), 0) << "colour " << c;

   BITMAP *status = Picture(STATUS_BMP);
   ASSERT_NE(status, nullptr);
   EXPECT_EQ(status->w, 640);
   EXPECT_EQ(status->h, 40);
   EXPECT_EQ(status->h, SCREEN_H - STATUS_Y);
   EXPECT_EQ(bitmap_color_depth(status), 8);
   // Behind the status texts (rows 450 to 468; from x 10, and centred on
   // 320) the strip is mid-dark and even, so colour 1 over a colour-0
   // shadow reads on it.
   const RGB *game = Palette(GAME_PAL);
   const struct { int x0, x1; } areas[2] = {{10, 104}, {272, 369}};
   for (const auto &a : areas) {
      int lo = 255, hi = 0;
      for (int y = 450 - STATUS_Y; y <= 468 - STATUS_Y; y++)
         for (int x = a.x0; x <= a.x1; x++) {
            int l = DatLuma(game[getpixel(status, x, y)]);
            lo = std::min(lo, l), hi = std::max(hi, l);
         }
      EXPECT_GE(lo, 32) << "too dark for the shadow at x " << a.x0;
      EXPECT_LE(hi, 112) << "too light for the text at x " << a.x0;
      EXPECT_LE(hi - lo, 16) << "too busy at x " << a.x0;
      EXPECT_GE(DatLuma(game[1]) - hi, 120) << "text contrast at x " << a.x0;
   }
}

// The palettes: the game's fixed colours and the help page's text colours.
TEST_F(QuibDat, PalettesHoldTheTextColours)
{
   const RGB *game = Palette(GAME_PAL);
   ASSERT_NE(game, nullptr);
   EXPECT_EQ(game[0].r | game[0].g | game[0].b, 0) << "game colour 0 is black";
   EXPECT_GE(std::min({game[1].r, game[1].g, game[1].b}), 56) << "game colour 1 is near white";
   const RGB &grey = game[2];
   EXPECT_LE(std::max({grey.r, grey.g, grey.b}) - std::min({grey.r, grey.g, grey.b}), 3)
      << "game colour 2 is a grey";
   EXPECT_GE(DatLuma(grey), 96) << "game colour 2 is a mid grey";
   EXPECT_LE(DatLuma(grey), 160) << "game colour 2 is a mid grey";

   const RGB *help = Palette(HELP_PAL);
   ASSERT_NE(help, nullptr);
   EXPECT_EQ(help[0].r | help[0].g | help[0].b, 0) << "help colour 0 is black";
   const int text[4] = {208, 193, 10, 224};
   for (int i = 0; i < 4; i++) {
      EXPECT_GE(DatLuma(help[text[i]]), 150) << "help colour " << text[i] << " is bright";
      for (int j = 0; j < i; j++)
         EXPECT_GE(DatDistance(help[text[i]], help[text[j]]), 80)
            << "help colours " << text[j] << " and " << text[i] << " are distinct";
   }
}

// The nested level table: the built-in levels in play order, each a level
// text of tile letters.
TEST_F(QuibDat, LevelTableHoldsTheBuiltInLevels)
{
   const DATAFILE *table = (const DATAFILE *)file[LEVELS_DAT].dat;
   ASSERT_NE(table, nullptr);
   int count = CountObjects(table);
   EXPECT_GE(count, 15);
   EXPECT_EQ(count, LEVEL_COUNT);
   EXPECT_EQ(MAP_CELLS, 176);
   for (int n = 0; n < count; n++) {
      char name[16];
      std::snprintf(name, sizeof name, "LEVEL%02d", n + 1);
      EXPECT_EQ(table[n].type, DAT_DATA) << name;
      EXPECT_EQ(ObjectName(table[n]), name);
      ASSERT_GE(table[n].size, MAP_CELLS) << name;
      const char *text = (const char *)table[n].dat;
      int bad = 0;
      for (int k = 0; k < MAP_CELLS; k++)
         if (text[k] < 'a' || text[k] > 'a' + TILE_CODES - 1) bad++;
      EXPECT_EQ(bad, 0) << name << " holds characters outside 'a' to 'i'";
   }
}

}  // namespace
