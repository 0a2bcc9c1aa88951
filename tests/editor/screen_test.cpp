#include QUIB_PROGRAM_SOURCE
// The editor's frame, read back from the test screen: the board's pictures,
// the label, the selected item and the key help where they belong, and
// nothing else.
#include <vector>

#include "editor_fixture.h"

using namespace quibedtest;

namespace {

class Screen : public ::testing::Test {
protected:
   static void SetUpTestSuite()
   {
      quibtest::StartAllegro();
      data = load_datafile(QUIB_DAT_PATH);
      ASSERT_NE(data, nullptr) << QUIB_DAT_PATH;
      buffer = create_bitmap(640, 480);
      ASSERT_NE(buffer, nullptr);
   }

   void SetUp() override
   {
      ASSERT_NE(data, nullptr);
      SetBoard(EMPTY_BOARD);
      Current = 0;
      clear_to_color(screen, 99);   // so that a pixel left undrawn shows
   }

   static BITMAP *Tile(int code) { return (BITMAP *)data[TILE_BMP_FIRST + code - 1].dat; }

   // True when the screen at (x, y) shows `pic` pixel for pixel.
   static bool Shows(BITMAP *pic, int x, int y)
   {
      for (int j = 0; j < pic->h; j++)
         for (int i = 0; i < pic->w; i++)
            if (getpixel(screen, x + i, y + j) != getpixel(pic, i, j)) return false;
      return true;
   }

   // True when the screen at (x, y) shows `text` in colour 1 on colour 0.
   static bool ShowsText(const char *text, int x, int y)
   {
      BITMAP *want = create_bitmap(text_length(font, text), text_height(font));
      clear(want);
      textout_ex(want, font, text, 0, 0, 1, 0);
      bool same = Shows(want, x, y);
      destroy_bitmap(want);
      return same;
   }

   // Pixels in [x0, x1] x [y0, y1] of any colour but 0.
   static int Drawn(int x0, int y0, int x1, int y1)
   {
      int area = (x1 - x0 + 1) * (y1 - y0 + 1);
      return area - quibtest::CountColour(screen, x0, y0, x1, y1, 0);
   }
};

TEST_F(Screen, TheStripShowsTheItemAndTheKeyHelp)
{
   Current = 5;
   DisplayScreen();
   EXPECT_TRUE(ShowsText("Current: ", 10, 456));
   EXPECT_TRUE(Shows(Tile(Current + 1), 82, 440));
   EXPECT_TRUE(ShowsText("[ and ] - Cycle through the items", 366, 440));
   EXPECT_TRUE(ShowsText("F2      - Save file", 366, 450));
   EXPECT_TRUE(ShowsText("F3      - Load file", 366, 460));
   EXPECT_TRUE(ShowsText("Alt-X   - Exit", 366, 470));
   // Nothing else in the strip: left of the label, about it, between the
   // picture and the key help, right of it.
   EXPECT_EQ(Drawn(0, 440, 9, 479), 0);
   EXPECT_EQ(Drawn(10, 440, 81, 455), 0);
   EXPECT_EQ(Drawn(10, 464, 81, 479), 0);
   EXPECT_EQ(Drawn(122, 440, 365, 479), 0);
   EXPECT_EQ(Drawn(630, 440, 639, 479), 0);
   EXPECT_EQ(Drawn(366, 478, 639, 479), 0);
}

TEST_F(Screen, EveryItemShowsItsPicture)
{
   for (Current = 0; Current < ITEM_COUNT; Current++) {
      DisplayScreen();
      EXPECT_TRUE(Shows(Tile(Current + 1), 82, 440)) << "item " << Current;
   }
}

TEST_F(Screen, TheBoardShowsEachCellsPicture)
{
   const Rows board = {
      "#...............",
      ".!..............",
      "..?.............",
      "...*............",
      "....^...........",
      ".....v..........",
      "......<.........",
      ".......>........",
      "................",
      "................",
      "...............#",
   };
   SetBoard(board);
   DisplayScreen();
   for (int x = 0; x < MAP_W; x++)
      for (int y = 0; y < MAP_H; y++) {
         int code = CodeOf(board[y][x]);
         if (code == EMPTY)
            EXPECT_EQ(Drawn(TILE_SIZE * x, TILE_SIZE * y, TILE_SIZE * x + 39, TILE_SIZE * y + 39), 0)
               << "cell " << x << ", " << y;
         else
            EXPECT_TRUE(Shows(Tile(code), TILE_SIZE * x, TILE_SIZE * y)) << "cell " << x << ", " << y;
      }
}

TEST_F(Screen, EachFrameIsDrawnWhole)
{
   SetBoard(Rows(MAP_H, std::string(MAP_W, '#')));
   DisplayScreen();
   SetBoard(EMPTY_BOARD);
   DisplayScreen();
   EXPECT_EQ(Drawn(0, 0, 639, STATUS_Y - 1), 0);
}

}  // namespace
