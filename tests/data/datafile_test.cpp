// The built quib.dat as the game sees it: loaded with load_datafile, its
// objects in the order and of the types that the game's constants name, each
// picture and palette the one that the data generator drew (its BMP file in
// the build folder), the pictures of the sizes and depth the game draws, and
// the nested level table.
#include QUIB_PROGRAM_SOURCE

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "allegro_fixture.h"

namespace {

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

// Every object the game uses, at the index its constant gives it, with the
// name dat gives it after its source file; `bmp` is that source, drawn by the
// generator into the build folder (the level table has none of its own).
struct Object {
   int index, type;
   const char *name, *bmp;
};

const Object OBJECTS[] = {
   {TILE_BMP_FIRST + RED_BLOCK - 1, DAT_BITMAP, "TILE1_BMP", "tile1.bmp"},
   {TILE_BMP_FIRST + PIECE - 1, DAT_BITMAP, "TILE2_BMP", "tile2.bmp"},
   {TILE_BMP_FIRST + QUESTION - 1, DAT_BITMAP, "TILE3_BMP", "tile3.bmp"},
   {TILE_BMP_FIRST + WOOT - 1, DAT_BITMAP, "TILE4_BMP", "tile4.bmp"},
   {TILE_BMP_FIRST + GRAV_UP - 1, DAT_BITMAP, "TILE5_BMP", "tile5.bmp"},
   {TILE_BMP_FIRST + GRAV_DOWN - 1, DAT_BITMAP, "TILE6_BMP", "tile6.bmp"},
   {TILE_BMP_FIRST + GRAV_LEFT - 1, DAT_BITMAP, "TILE7_BMP", "tile7.bmp"},
   {TILE_BMP_FIRST + GRAV_RIGHT - 1, DAT_BITMAP, "TILE8_BMP", "tile8.bmp"},
   {HELP_PAL, DAT_PALETTE, "HELPPAL_BMP", "helppal.bmp"},
   {HELP_BMP, DAT_BITMAP, "HELP_BMP", "help.bmp"},
   {LEVELS_DAT, DAT_FILE, "LEVELS_DAT", nullptr},
   {GAME_PAL, DAT_PALETTE, "GAMEPAL_BMP", "gamepal.bmp"},
   {STATUS_BMP, DAT_BITMAP, "STATUS_BMP", "status.bmp"},
};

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

   static DATAFILE *file;
};

DATAFILE *QuibDat::file = nullptr;

// The object table: the objects the game uses, then DAT_END; each of its
// type and name at the index the game's constants give it.
TEST_F(QuibDat, ObjectTableMatchesTheGameConstants)
{
   ASSERT_EQ(CountObjects(file), DATA_OBJECTS);
   for (const Object &o : OBJECTS) {
      EXPECT_EQ(file[o.index].type, o.type) << o.name << " at " << o.index;
      EXPECT_EQ(ObjectName(file[o.index]), o.name) << "object " << o.index;
   }
}

// Each picture of quib.dat is, pixel for pixel, the BMP file the generator
// drew, and each palette is the palette of its carrier BMP, so dat took them
// as they were drawn: nothing converted, remapped, swapped or left stale.
TEST_F(QuibDat, ObjectsAreThePicturesAndPalettesTheGeneratorDrew)
{
   for (const Object &o : OBJECTS) {
      if (!o.bmp) continue;
      std::string path = std::string(QUIB_ART_DIR) + "/" + o.bmp;
      PALETTE drawnPal;
      BITMAP *drawn = load_bmp(path.c_str(), drawnPal);
      ASSERT_NE(drawn, nullptr) << "cannot load " << path;
      if (o.type == DAT_PALETTE) {
         const RGB *pal = (const RGB *)file[o.index].dat;
         int differ = 0, first = -1;
         for (int i = 0; i < PAL_SIZE; i++)
            if ((pal[i].r != drawnPal[i].r || pal[i].g != drawnPal[i].g ||
                 pal[i].b != drawnPal[i].b) && differ++ == 0)
               first = i;
         EXPECT_EQ(differ, 0) << o.name << " differs from the palette of " << path
                              << ", first in colour " << first;
      } else {
         BITMAP *bmp = Picture(o.index);
         ASSERT_EQ(bitmap_color_depth(bmp), bitmap_color_depth(drawn)) << o.name;
         ASSERT_EQ(bmp->w, drawn->w) << o.name;
         ASSERT_EQ(bmp->h, drawn->h) << o.name;
         int differ = 0, firstX = -1, firstY = -1;
         for (int y = 0; y < bmp->h; y++)
            for (int x = 0; x < bmp->w; x++)
               if (getpixel(bmp, x, y) != getpixel(drawn, x, y) && differ++ == 0)
                  firstX = x, firstY = y;
         EXPECT_EQ(differ, 0) << o.name << " differs from " << path << ", first at " << firstX
                              << "," << firstY;
      }
      destroy_bitmap(drawn);
   }
}

// The pictures: the sizes the game draws them at, in 8 bits.
TEST_F(QuibDat, PicturesHaveTheGameSizesAndDepth)
{
   for (int code = RED_BLOCK; code <= GRAV_RIGHT; code++) {
      BITMAP *tile = Picture(TILE_BMP_FIRST + code - 1);
      ASSERT_NE(tile, nullptr);
      EXPECT_EQ(tile->w, TILE_SIZE) << "tile code " << code;
      EXPECT_EQ(tile->h, TILE_SIZE) << "tile code " << code;
      EXPECT_EQ(bitmap_color_depth(tile), 8) << "tile code " << code;
   }

   BITMAP *help = Picture(HELP_BMP);
   ASSERT_NE(help, nullptr);
   EXPECT_GE(help->w, 640);
   EXPECT_GE(help->h, 220);
   EXPECT_EQ(bitmap_color_depth(help), 8);

   BITMAP *status = Picture(STATUS_BMP);
   ASSERT_NE(status, nullptr);
   EXPECT_EQ(status->w, SCREEN_W);
   EXPECT_EQ(status->h, SCREEN_H - STATUS_Y);
   EXPECT_EQ(bitmap_color_depth(status), 8);
}

// The nested level table: the built-in levels in play order, each a level
// text of tile letters.
TEST_F(QuibDat, LevelTableHoldsTheBuiltInLevels)
{
   const DATAFILE *table = (const DATAFILE *)file[LEVELS_DAT].dat;
   ASSERT_NE(table, nullptr);
   int count = CountObjects(table);
   EXPECT_EQ(count, LEVEL_COUNT);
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
