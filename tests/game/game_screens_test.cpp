// The modal screens: level complete with its two slides, and help.
#include QUIB_PROGRAM_SOURCE

#include <fstream>

#include "game_fixture.h"
#include "screen_recorder.h"

using namespace quibtest;

namespace {

// A page of two lines in colour 1 centred on column 320, at rows 236 and
// 244, on colour 0, as the level-complete and no-more-levels screens are.
BITMAP *TwoLinePage(const std::string &first, const char *second)
{
   BITMAP *bmp = create_bitmap(640, 480);
   clear(bmp);
   text_mode(-1);
   textprintf_centre(bmp, font, 320, 236, 1, "%s", first.c_str());
   textprintf_centre(bmp, font, 320, 244, 1, "%s", second);
   return bmp;
}

// The level-complete picture as it should look.
BITMAP *CompletePicture(int number, int seconds)
{
   return TwoLinePage("LEVEL " + std::to_string(number) + " COMPLETE in " +
                         std::to_string(seconds) + " SECONDS",
                      "Press SPACE to Continue");
}

int DifferInColumns(const Snapshot &shot, BITMAP *bmp, int shotX0, int bmpX0, int width)
{
   int differ = 0;
   for (int y = 0; y < 480; y++)
      for (int x = 0; x < width; x++)
         differ += At(shot, shotX0 + x, y) != getpixel(bmp, bmpX0 + x, y);
   return differ;
}

}  // namespace

using GameScreens = GameTest;

TEST_F(GameScreens, LevelCompleteShowsTheTimeThenSlidesTheNextLevelIn)
{
   SetBoard({"#!#", "", "", "", "", "", "", "", "", "", "#..............#"});
   Level = 0;
   Time = 23;
   GravDir = LEFT;
   DisplayScreen();
   BITMAP *old = create_bitmap(640, 480);
   blit(buffer, old, 0, 0, 0, 0, 640, 480);
   BITMAP *picture = CompletePicture(1, 23);

   RecordScreen();
   AfterScreenCopy() = [] { Time++; };   // the clock runs on during the slides
   key[KEY_SPACE] = 1;                   // already down: the wait ends at once
   EndLevel();
   AfterScreenCopy() = nullptr;

   EXPECT_EQ(Level, 1);
   EXPECT_EQ(Time, 97);   // set to 0 after the first slide, counted through the second
   EXPECT_EQ(GravDir, DOWN);
   EXPECT_EQ(BoardText(), std::string((const char *)levels[1].dat, MAP_CELLS));
   const std::vector<Snapshot> &shots = Snapshots();
   ASSERT_EQ(shots.size(), 2u * 97u);

   // First slide: the picture's left 160 columns at x 480 to 639 over the old
   // frame, then 5 pixels further each pass, whole at the 97th.
   EXPECT_EQ(DifferInColumns(shots[0], picture, 480, 0, 160), 0);
   EXPECT_EQ(DifferInColumns(shots[0], old, 0, 0, 480), 0);
   EXPECT_EQ(DifferInColumns(shots[50], picture, 230, 0, 410), 0);
   EXPECT_EQ(DifferInColumns(shots[50], old, 0, 0, 230), 0);
   EXPECT_EQ(DifferInColumns(shots[96], picture, 0, 0, 640), 0);

   // Second slide: the new frame comes in the same way over the picture and
   // ends whole on the screen and in the buffer; the time was reset after
   // the first slide.
   Time = 0;
   DisplayScreen();
   BITMAP *fresh = create_bitmap(640, 480);
   blit(buffer, fresh, 0, 0, 0, 0, 640, 480);
   EXPECT_EQ(DifferInColumns(shots[97], fresh, 480, 0, 160) , 0);
   EXPECT_EQ(DifferInColumns(shots[97], picture, 0, 0, 480), 0);
   EXPECT_EQ(DifferInColumns(shots[193], fresh, 0, 0, 640), 0);
   destroy_bitmap(old);
   destroy_bitmap(picture);
   destroy_bitmap(fresh);
}

// After the last built-in level the no-more-levels screen comes, and the
// last slide brings the final frame in over it: no pass of that slide shows
// the level-complete picture again.
TEST_F(GameScreens, TheLastBuiltInLevelLeadsToTheNoMoreLevelsScreenAndTheLastSlideComesInOverIt)
{
   Level = LEVEL_COUNT - 1;
   Load((char *)levels[Level].dat);
   std::string last = BoardText();
   key[KEY_SPACE] = 1;
   RecordScreen();
   EndLevel();
   EXPECT_EQ(Level, LEVEL_COUNT);
   EXPECT_TRUE(Quit);
   EXPECT_EQ(BoardText(), last);

   BITMAP *page = TwoLinePage("No more levels.  Poo on you.", "Press SPACE to Exit");
   DisplayScreen();   // the final frame: the old board, "Level: 16", Time 0
   BITMAP *final = create_bitmap(640, 480);
   blit(buffer, final, 0, 0, 0, 0, 640, 480);
   const std::vector<Snapshot> &shots = Snapshots();
   ASSERT_EQ(shots.size(), 2u * 97u);
   for (int pass = 0; pass < 97; pass++) {
      int edge = 480 - 5 * pass;   // the final frame's left edge on the screen
      const Snapshot &shot = shots[97 + pass];
      ASSERT_EQ(DifferInColumns(shot, page, 0, 0, edge), 0) << "pass " << pass;
      ASSERT_EQ(DifferInColumns(shot, final, edge, 0, 640 - edge), 0) << "pass " << pass;
   }
   destroy_bitmap(page);
   destroy_bitmap(final);
}

TEST_F(GameScreens, ALevelFilePlaysAgainAndCountsOn)
{
   char path[] = "/tmp/quib-again-XXXXXX";
   int fd = mkstemp(path);
   ASSERT_GE(fd, 0);
   close(fd);
   std::ofstream(path) << LevelText({"!?"});
   FromFile = true;
   FromFileName = path;
   key[KEY_SPACE] = 1;
   for (int n = 1; n <= 2; n++) {
      SetBoard({".*"});
      Time = 5 * n;
      RecordScreen();
      EndLevel();
      EXPECT_EQ(Level, n);
      EXPECT_FALSE(Quit);
      EXPECT_EQ(BoardPicture(), Picture({"!?"}));
      BITMAP *picture = CompletePicture(n, 5 * n);
      EXPECT_EQ(DifferInColumns(Snapshots()[96], picture, 0, 0, 640), 0) << "completion " << n;
      destroy_bitmap(picture);
   }
   std::remove(path);
}

namespace {

// The help page's texts as the player must see them, written out here and
// not taken from the game: the row, the x of the left edge or of the centre,
// the colour of the help palette and the text, every blank of it included.
// The key lines are of one length, so their key names line up when centred;
// the warning's second line starts under the words after "WARNING: ".
struct HelpText {
   int y;
   int x;
   bool centred;
   int colour;
   const char *text;
};
const HelpText HELP_PAGE[] = {
   {250, 20, false, 208, "In Quib, the goal is to navigate all the !s through the red blocks to all"},
   {260, 20, false, 208, "the ?s, turning them into w00ts.  The thing is, there's gravity, and you,"},
   {270, 20, false, 208, "being the mere scrawny human that you are, can't move the pieces against"},
   {280, 20, false, 208, "it.  So, if the gravity is initially pulling down (which is is by default),"},
   {290, 20, false, 208, "you can't move up.  There are special blocks that have arrows on them that"},
   {300, 20, false, 208, "(using their devine forces) change the direction of gravity.  You have to"},
   {310, 20, false, 208, "get all of the !s to the ?s to pass the level and move on to the next."},
   {350, 320, true, 193, "    <R> Restart the level"},
   {360, 320, true, 193, "    <H> This help screen "},
   {370, 320, true, 193, "<Alt-X> Exit the game    "},
   {410, 320, true, 10, "WARNING: In order to play this game, you must agree to worship Ebrik and"},
   {420, 320, true, 10, "         consider Him God, and give Him lots of money and power and sex."},
   {470, 320, true, 224, "Press SPACE to Go Back"},
};

}  // namespace

TEST_F(GameScreens, HelpShowsItsPageAndGivesTheTimeBack)
{
   SetBoard({"!?"});
   Time = 30;
   RecordScreen();
   AfterScreenCopy() = [] { Time += 100; };   // however long the page stays
   key[KEY_SPACE] = 1;
   Help();
   AfterScreenCopy() = nullptr;

   EXPECT_EQ(Time, 30);
   ASSERT_EQ(Snapshots().size(), 2u);
   const Snapshot &page = Snapshots()[0];
   BITMAP *title = (BITMAP *)data[HELP_BMP].dat;
   int differ = 0;
   for (int y = 0; y < 220; y++)
      for (int x = 0; x < 640; x++) differ += At(page, x, y) != getpixel(title, x, y);
   EXPECT_EQ(differ, 0);

   // Every text of the page, in its colour, at its row and alignment, and
   // nothing else below the picture.
   BITMAP *want = create_bitmap(640, 480);
   clear(want);
   text_mode(-1);
   for (const HelpText &t : HELP_PAGE) {
      if (t.centred) textprintf_centre(want, font, t.x, t.y, t.colour, "%s", t.text);
      else textprintf(want, font, t.x, t.y, t.colour, "%s", t.text);
   }
   for (const HelpText &t : HELP_PAGE) {
      differ = 0;
      for (int y = t.y; y < t.y + 8; y++)
         for (int x = 0; x < 640; x++) differ += At(page, x, y) != getpixel(want, x, y);
      EXPECT_EQ(differ, 0) << "the line at y " << t.y << ": \"" << t.text << "\"";
   }
   differ = 0;
   for (int y = 220; y < 480; y++)
      for (int x = 0; x < 640; x++) differ += At(page, x, y) != getpixel(want, x, y);
   EXPECT_EQ(differ, 0) << "the page below the picture";
   destroy_bitmap(want);

   // Back to the board, with the game palette in force. While the board
   // fades in, its time still counts the page's span; Time is set back last.
   const Snapshot &board = Snapshots()[1];
   Time = 130;
   DisplayScreen();
   Time = 30;
   EXPECT_TRUE(board == Take(buffer));
   PALETTE now;
   get_palette(now);
   RGB *game = (RGB *)data[GAME_PAL].dat;
   for (int i = 0; i < PAL_SIZE; i++) {
      ASSERT_EQ(now[i].r, game[i].r) << i;
      ASSERT_EQ(now[i].g, game[i].g) << i;
      ASSERT_EQ(now[i].b, game[i].b) << i;
   }
}

TEST_F(GameScreens, RestartAndHelpInOneStepRestartFirst)
{
   SetBoard({"!!!!"});
   KeySensativityCounter = 2;
   key[KEY_R] = 1;
   key[KEY_H] = 1;
   key[KEY_SPACE] = 1;
   RecordScreen();
   UpdateStuff();
   EXPECT_EQ(BoardText(), std::string((const char *)levels[0].dat, MAP_CELLS));
   ASSERT_EQ(Snapshots().size(), 2u);
   DisplayScreen();
   EXPECT_TRUE(Snapshots()[1] == Take(buffer));   // help came back to the restarted board
}
