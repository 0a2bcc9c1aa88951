// The frame that DisplayScreen draws into the buffer: board tiles, the
// status strip's picture with its clipping, and the four shadowed texts.
#include QUIB_PROGRAM_SOURCE

#include "game_fixture.h"

using namespace quibtest;

namespace {

BITMAP *Tile(int code) { return (BITMAP *)data[TILE_BMP_FIRST + code - 1].dat; }

// Checks that `text`, drawn at (x, y) (or centred on x), stands in the
// buffer in colour 1 with its shadow in colour 0 one pixel right and down.
void ExpectShadowedText(const char *text, int x, int y, bool centre)
{
   BITMAP *glyphs = create_bitmap(640, 480);
   clear(glyphs);
   text_mode(-1);
   if (centre)
      textprintf_centre(glyphs, font, x, y, 1, "%s", text);
   else
      textprintf(glyphs, font, x, y, 1, "%s", text);
   int strokes = 0, shadows = 0;
   for (int py = y; py < y + 8; py++)
      for (int px = 0; px < 639; px++) {
         if (getpixel(glyphs, px, py) == 1) {
            strokes++;
            ASSERT_EQ(getpixel(buffer, px, py), 1) << text << " at " << px << "," << py;
            if (getpixel(glyphs, px + 1, py + 1) != 1) {
               shadows++;
               ASSERT_EQ(getpixel(buffer, px + 1, py + 1), 0)
                  << text << " shadow at " << px + 1 << "," << py + 1;
            }
         }
      }
   EXPECT_GT(strokes, 6 * (int)std::strlen(text) / 2) << text;
   EXPECT_GT(shadows, 0) << text;
   destroy_bitmap(glyphs);
}

}  // namespace

using GameDrawing = GameTest;

TEST_F(GameDrawing, EmptyBoardIsBlackAboveTheStrip)
{
   DisplayScreen();
   EXPECT_EQ(CountColour(buffer, 0, 0, 639, STATUS_Y - 1, 0), 640 * 440);
}

TEST_F(GameDrawing, EachTileCodeDrawsItsPictureInItsCellOnly)
{
   struct Case {
      int code, x, y;
   } cases[] = {{RED_BLOCK, 0, 0},  {PIECE, 15, 0},     {QUESTION, 0, 10},  {WOOT, 15, 10},
                {GRAV_UP, 7, 5},    {GRAV_DOWN, 3, 2},  {GRAV_LEFT, 11, 8}, {GRAV_RIGHT, 5, 9}};
   for (const Case &c : cases) {
      SetBoard({});
      Map[c.x][c.y] = c.code;
      DisplayScreen();
      BITMAP *tile = Tile(c.code);
      int differ = 0;
      for (int y = 0; y < TILE_SIZE; y++)
         for (int x = 0; x < TILE_SIZE; x++)
            differ += getpixel(buffer, 40 * c.x + x, 40 * c.y + y) != getpixel(tile, x, y);
      EXPECT_EQ(differ, 0) << "code " << c.code;
      // Everything else above the strip stays black.
      int tilePixels = CountColour(buffer, 40 * c.x, 40 * c.y, 40 * c.x + 39, 40 * c.y + 39, 0);
      EXPECT_EQ(CountColour(buffer, 0, 0, 639, 439, 0), 640 * 440 - 1600 + tilePixels)
         << "code " << c.code;
   }
}

TEST_F(GameDrawing, StripPictureIsClippedToItsSizeAndTheStrip)
{
   BITMAP *real = (BITMAP *)data[STATUS_BMP].dat;
   BITMAP *small = create_bitmap(100, 20);
   BITMAP *tall = create_bitmap(640, 60);
   clear_to_color(small, 5);
   clear_to_color(tall, 6);
   rectfill(tall, 0, 40, 639, 59, 7);
   struct Case {
      BITMAP *strip;
      int colourIn, colourOut;   // inside the picture's reach, beyond it
   } cases[] = {{small, 5, 0}, {tall, 6, 6}};
   for (const Case &c : cases) {
      data[STATUS_BMP].dat = c.strip;
      DisplayScreen();
      // Parts of the strip that no text reaches: rows 440 to 449 and x 400 on.
      EXPECT_EQ(CountColour(buffer, 0, 440, 99, 449, c.colourIn), 100 * 10);
      EXPECT_EQ(CountColour(buffer, 400, 440, 639, 479, c.colourOut), 240 * 40);
      EXPECT_EQ(CountColour(buffer, 0, 0, 639, 439, 0), 640 * 440);   // nothing above
      EXPECT_EQ(CountColour(buffer, 0, 440, 639, 479, 7), 0);          // nothing below 40 rows
   }
   data[STATUS_BMP].dat = real;
   destroy_bitmap(small);
   destroy_bitmap(tall);

   DisplayScreen();
   int differ = 0;
   for (int y = 0; y < 40; y++)
      for (int x = 400; x < 640; x++) differ += getpixel(buffer, x, 440 + y) != getpixel(real, x, y);
   EXPECT_EQ(differ, 0);
}

TEST_F(GameDrawing, StatusTextsStandInColourOneOverTheirShadows)
{
   struct Case {
      int level, time;
      const char *levelText, *timeText;
   } cases[] = {{0, 0, "Level: 1", " Time: 0"}, {15, 37, "Level: 16", " Time: 37"}};
   for (const Case &c : cases) {
      Level = c.level;
      Time = c.time;
      DisplayScreen();
      ExpectShadowedText(c.levelText, 10, 450, false);
      ExpectShadowedText(c.timeText, 10, 460, false);
      ExpectShadowedText("<H> Help", 320, 450, true);
      ExpectShadowedText("<ALT-X> Exit", 320, 460, true);
   }
}

TEST_F(GameDrawing, TwoFramesOfTheSameStateAreIdentical)
{
   SetBoard({"#!?*^v<>", "", "", "", "", "", "", "", "", "", "...............!"});
   Level = 3;
   Time = 9;
   clear(screen);
   DisplayScreen();
   BITMAP *first = create_bitmap(640, 480);
   blit(buffer, first, 0, 0, 0, 0, 640, 480);
   clear_to_color(buffer, 9);   // a frame never depends on the one before
   DisplayScreen();
   int differ = 0;
   for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) differ += getpixel(first, x, y) != getpixel(buffer, x, y);
   EXPECT_EQ(differ, 0);
   EXPECT_EQ(CountColour(screen, 0, 0, 639, 479, 0), 640 * 480);   // drawing never shows
   destroy_bitmap(first);
}
