// The board rules: one logic step of UpdateStuff on boards drawn as
// pictures, with chosen keys, key gate and gravity.
#include QUIB_PROGRAM_SOURCE

#include <fstream>

#include "game_fixture.h"

using namespace quibtest;

namespace {

struct Step {
   const char *what;
   std::vector<std::string> before;
   int gravity;
   const char *keys;          // any of "LRUD", held in this step
   std::vector<std::string> after;
   int gravityAfter;
   int counter = 0;           // KeySensativityCounter at the step's start
   int32_t odd = -1;          // the code that '%' stands for
};

void Hold(const char *keys)
{
   key[KEY_LEFT] = std::strchr(keys, 'L') != nullptr;
   key[KEY_RIGHT] = std::strchr(keys, 'R') != nullptr;
   key[KEY_UP] = std::strchr(keys, 'U') != nullptr;
   key[KEY_DOWN] = std::strchr(keys, 'D') != nullptr;
}

void SetBoardWithOdd(const std::vector<std::string> &rows, int32_t odd)
{
   SetBoard(rows);
   for (int x = 0; x < MAP_W; x++)
      for (int y = 0; y < MAP_H; y++)
         if (Map[x][y] == -1) Map[x][y] = odd;
}

// Every board below keeps a spare "?" so that no step completes a level.
const Step STEPS[] = {
   {"first column never moves left", {"!", "?", "", "", "!"}, DOWN, "L",
    {"!", "?", "", "", "!"}, DOWN},
   {"last column never moves right", {"...............!", "?", "...............!"}, DOWN, "R",
    {"...............!", "?", "...............!"}, DOWN},
   {"bottom row never moves down",
    {"?", "", "", "", "", "", "", "", "", "", "....!..........!"}, DOWN, "D",
    {"?", "", "", "", "", "", "", "", "", "", "....!..........!"}, DOWN},
   {"top row never moves up",
    {"!..............!", "?"}, LEFT, "U", {"!..............!", "?"}, LEFT},
   {"a line of pieces moves together", {"!!!.", "...?"}, DOWN, "R", {".!!!", "...?"}, DOWN},
   {"a line whose leader is blocked stays", {"!!!#", "...?"}, DOWN, "R", {"!!!#", "...?"}, DOWN},
   {"the line closes up behind a leader that fills a target",
    {"!!?.....?"}, DOWN, "R", {".!*.....?"}, DOWN},
   {"a line moving left", {"..!!!", "?"}, DOWN, "L", {".!!!.", "?"}, DOWN},
   {"a column moving down", {"!?", "!", "!", "."}, DOWN, "D", {".?", "!", "!", "!"}, DOWN},
   {"a column moving up", {".?", "!", "!"}, UP, "U", {"!?", "!", "."}, UP},
   {"red block blocks", {"#!", "?"}, DOWN, "L", {"#!", "?"}, DOWN},
   {"filled target blocks", {"*!", "?"}, DOWN, "L", {"*!", "?"}, DOWN},
   {"negative code blocks", {"%!", "?"}, DOWN, "L", {"%!", "?"}, DOWN, 0, -1},
   {"code 9 blocks", {"%!", "?"}, DOWN, "L", {"%!", "?"}, DOWN, 0, 9},
   {"huge code blocks", {"%!", "?"}, DOWN, "L", {"%!", "?"}, DOWN, 0, 2147483647},
   {"right arrow met moving right", {"!>", "?"}, DOWN, "R", {"!>", "?"}, RIGHT},
   {"up arrow met moving left", {"^!", "?"}, DOWN, "L", {"^!", "?"}, UP},
   {"down arrow met moving up", {"v?", "!"}, RIGHT, "U", {"v?", "!"}, DOWN},
   {"left arrow met moving down", {"!?", "<"}, DOWN, "D", {"!?", "<"}, LEFT},
   {"an arrow of the present gravity changes nothing", {"!v", "?"}, DOWN, "R", {"!v", "?"}, DOWN},
   {"no move against the gravity, and no arrow met",
    {".<?", ".!"}, DOWN, "U", {".<?", ".!"}, DOWN},
   {"no right move while the gravity pulls left", {"!..?"}, LEFT, "R", {"!..?"}, LEFT},
   {"no left move while the gravity pulls right", {"..!?"}, RIGHT, "L", {"..!?"}, RIGHT},
   {"no down move while the gravity pulls up", {"!?"}, UP, "D", {"!?"}, UP},
   {"a gravity change mid-scan lets the scan finish",
    {"?", "", ">!", "", "", "", ".....!"}, DOWN, "L", {"?", "", ">!", "", "", "", "....!"}, RIGHT},
   {"left and up: up skipped under the gravity",
    {"?", "", "", "", "", ".....!"}, DOWN, "LU", {"?", "", "", "", "", "....!"}, DOWN},
   {"left and up: an arrow met by the left move opens the up move",
    {"?", "", "", "", "", ".....!", "", "", "<!"}, DOWN, "LU",
    {"?", "", "", "", "....!", "", "", ".!", "<"}, LEFT},
   {"the last arrow met decides",
    {"?", "^!", "", "", "", ">!"}, DOWN, "L", {"?", "^!", "", "", "", ">!"}, RIGHT},
   {"left and right: the left move runs into a right arrow first, then the right move runs",
    {"?", "", "", "", "", "...>!"}, DOWN, "LR", {"?", "", "", "", "", "...>.!"}, RIGHT},
   {"right and up: the right move runs into a down arrow, so the up move is skipped",
    {"?", "", "", "", "", "...!v"}, RIGHT, "RU", {"?", "", "", "", "", "...!v"}, DOWN},
   {"up and down: the up move runs into an up arrow, so the down move is skipped",
    {"?", "", "...^..", "...!..!"}, LEFT, "UD", {"?", "", "...^..!", "...!"}, UP},
   // Left moves the piece away from the block and right brings it back (the
   // other way round right is blocked); up runs it into the left arrow, which
   // opens the down move. No other order of the four ends so.
   {"all four keys act in the order left, right, up, down",
    {"?", "", "", "", ".....<", ".....!#"}, UP, "LRUD",
    {"?", "", "", "", ".....<", "......#", ".....!"}, LEFT},
   {"the key gate closed: nothing moves", {"..!.?"}, DOWN, "LRUD", {"..!.?"}, DOWN, 1},
   {"the key gate at 5: nothing moves", {"..!.?"}, DOWN, "LRUD", {"..!.?"}, DOWN, 5},
   {"no piece moves two cells in one move", {"!....?"}, DOWN, "R", {".!...?"}, DOWN},
};

}  // namespace

using GameRules = GameTest;

TEST_F(GameRules, OneLogicStep)
{
   for (const Step &s : STEPS) {
      SetBoardWithOdd(s.before, s.odd);
      GravDir = s.gravity;
      KeySensativityCounter = s.counter;
      Hold(s.keys);
      UpdateStuff();
      std::string want = Picture(s.after);
      EXPECT_EQ(BoardPicture(), want) << s.what;
      EXPECT_EQ(GravDir, s.gravityAfter) << s.what;
      EXPECT_EQ(Level, 0) << s.what;
      if (s.odd != -1) {
         // The odd cell itself is left alone.
         EXPECT_EQ(Map[0][0], s.odd) << s.what;
      }
   }
}

TEST_F(GameRules, RestartUndoesTheMoveOfTheSameStep)
{
   SetBoard({"?", "", "", "", "", "", "", "", "", "", "........!"});
   Hold("R");
   key[KEY_R] = 1;
   GravDir = RIGHT;
   Time = 17;
   UpdateStuff();
   EXPECT_EQ(BoardText(), std::string((const char *)levels[0].dat, MAP_CELLS));
   EXPECT_EQ(GravDir, DOWN);
   EXPECT_EQ(Time, 17);   // the level's time runs on
}

TEST_F(GameRules, RestartActsWhileTheKeyGateIsClosed)
{
   SetBoard({"!!!!"});
   KeySensativityCounter = 3;
   key[KEY_R] = 1;
   UpdateStuff();
   EXPECT_EQ(Map[0][0], ((const char *)levels[0].dat)[0] - 'a');
}

TEST_F(GameRules, LastTargetFilledMidScanEndsTheLevelAndTheScanGoesOnOverTheNext)
{
   // The next level comes from a level file, so its board is known here.
   std::vector<std::string> next = {
      "", "", "", "", "...!......!.....", "", "", "", "", "............?.?",
   };
   char path[] = "/tmp/quib-next-XXXXXX";
   int fd = mkstemp(path);
   ASSERT_GE(fd, 0);
   close(fd);
   {
      std::ofstream(path) << LevelText(next);
   }
   FromFile = true;
   FromFileName = path;

   // The right move scans from the last column: the piece in column 8 fills
   // the last target, then the columns 8 to 0 of the new board are scanned,
   // so its piece in column 3 moves and the one in column 10 does not.
   SetBoard({"........!?"});
   key[KEY_RIGHT] = 1;
   key[KEY_SPACE] = 1;   // leaves the level-complete screen at once
   Time = 12;
   UpdateStuff();
   EXPECT_EQ(Level, 1);
   EXPECT_EQ(Time, 0);
   EXPECT_EQ(GravDir, DOWN);
   EXPECT_EQ(BoardPicture(),
             Picture({"", "", "", "", "....!.....!.....", "", "", "", "", "............?.?"}));
   std::remove(path);
}

TEST_F(GameRules, BoardWithoutTargetsNeverCompletes)
{
   SetBoard({"!.*"});
   key[KEY_RIGHT] = 1;
   UpdateStuff();
   EXPECT_EQ(BoardPicture(), Picture({".!*"}));
   EXPECT_EQ(Level, 0);
}
