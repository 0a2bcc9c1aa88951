// The built-in levels as they ship in quib.dat: each one the board its source
// draws, solvable, with the shortest length and the solution its source
// records; the last five as hard as the ramp asks; every start a carried move
// can give a level still solvable; and the recorded solutions played in a row
// through the game's own UpdateStuff, one level into the next.
#include QUIB_PROGRAM_SOURCE

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game_data.h"
#include "game_board.h"
#include "tools/quibsolve/solver.h"

namespace qs = quibsolve;

namespace {

constexpr int HARD_FIRST = 11;       // levels 11 to 15 (counted from 1) are the hard ones
constexpr int HARD_MIN_MOVES = 25;   // each at least this long
constexpr int LAST_MIN_MOVES = 40;   // and the last at least this
constexpr int HARD_MIN_TURNS = 3;    // every shortest solution turns the gravity this often

// The source of built-in level n (from 0), from the list the data pipeline
// builds quib.dat from: QUIB_LEVEL_SOURCES, the paths in play order, each
// followed by a '|'.
std::string SourcePath(int n)
{
   std::string list = QUIB_LEVEL_SOURCES;
   size_t start = 0;
   for (int k = 0; k < n && start < list.size(); k++) start = list.find('|', start) + 1;
   return list.substr(start, list.find('|', start) - start);
}

class LevelsTest : public ::testing::Test {
protected:
   static void SetUpTestSuite()
   {
      const char *why = quibtest::LoadGameData();
      ASSERT_EQ(why, nullptr) << QUIB_DAT_PATH << ": " << why;
      for (int n = 0; n < LEVEL_COUNT; n++) {
         source[n] = qs::ReadLevel(SourcePath(n));
         shipped[n] = qs::FromLevelText((const char *)levels[n].dat);
      }
   }
   static qs::Level source[LEVEL_COUNT];
   static qs::Board shipped[LEVEL_COUNT];
};
qs::Level LevelsTest::source[LEVEL_COUNT];
qs::Board LevelsTest::shipped[LEVEL_COUNT];

TEST_F(LevelsTest, EachShippedLevelIsItsSourceWithAsManyPiecesAsTargets)
{
   for (int n = 0; n < LEVEL_COUNT; n++) {
      SCOPED_TRACE(SourcePath(n));
      ASSERT_EQ(source[n].error, "");
      EXPECT_EQ(qs::Draw(shipped[n]), qs::Draw(source[n].board));
      EXPECT_FALSE(source[n].title.empty());
      EXPECT_GT(shipped[n].Count(qs::PIECE), 0);
      EXPECT_EQ(shipped[n].Count(qs::PIECE), shipped[n].Count(qs::QUESTION));
      EXPECT_EQ(shipped[n].Count(qs::WOOT), 0);
   }
}

TEST_F(LevelsTest, EachLevelHasItsRecordedShortestSolutionAndTheRampHolds)
{
   for (int n = 0; n < LEVEL_COUNT; n++) {
      SCOPED_TRACE(SourcePath(n));
      qs::Result r = qs::Solve(shipped[n], 20000000, true);
      ASSERT_TRUE(r.solved) << (r.exhausted ? "no solution" : "search gave up") << "\n"
                            << qs::Draw(shipped[n]);
      EXPECT_EQ((int)r.moves.size(), source[n].shortest) << "a shortest solution: " << r.moves;
      const std::string &rec = source[n].solution;
      EXPECT_EQ(rec.size(), r.moves.size()) << "recorded " << rec;
      qs::Board b = shipped[n];
      EXPECT_EQ(qs::Play(b, rec), (int)rec.size()) << "the recorded solution " << rec
                                                    << " does not complete the level at its last move";
      if (n == 0) {
         EXPECT_LE(r.moves.size(), 2u) << "the first level takes one or two presses";
      }
      if (n + 1 >= HARD_FIRST) {
         EXPECT_GE((int)r.moves.size(), n + 1 == LEVEL_COUNT ? LAST_MIN_MOVES : HARD_MIN_MOVES);
         EXPECT_GE(r.minGravTurns, HARD_MIN_TURNS) << "a shortest solution turns the gravity less";
      }
   }
}

// Whatever move completed the level before (its direction, and where in its
// scan the last target was filled), the rest of that scan leaves this level
// solvable. The first level is never entered that way.
TEST_F(LevelsTest, NoCarriedMoveSpoilsALevel)
{
   for (int n = 1; n < LEVEL_COUNT; n++) {
      SCOPED_TRACE(SourcePath(n));
      for (const qs::CarriedStart &c : qs::CarriedStarts(shipped[n])) {
         ASSERT_FALSE(c.completed);
         qs::Result r = qs::Solve(c.board);
         EXPECT_TRUE(r.solved) << "carried " << (c.move < 0 ? '-' : qs::MOVE_LETTERS[c.move])
                               << " from scan rank " << c.rank + 1 << " leaves\n"
                               << qs::Draw(c.board) << "gravity " << qs::GravName(c.board.grav);
      }
   }
}

// All fifteen recorded solutions played in a row through the game's own
// rules, one arrow key per logic step and SPACE held at the last move of
// each level: each level ends at its last move and not before, the next
// level starts as the model carries the move onto it, and after the last one
// the game quits.
TEST_F(LevelsTest, RecordedSolutionsPlayThroughTheGameOneLevelIntoTheNext)
{
   const int arrow[4] = {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN};
   Level = 0;
   FromFile = false;
   Quit = false;
   NewLevel();
   for (int n = 0; n < LEVEL_COUNT; n++) {
      SCOPED_TRACE(SourcePath(n));
      // The start the game gives: the board as drawn, or as a carried move
      // left it. The recorded solution plays the first; a shortest solution
      // from there plays the second.
      qs::Board model = GameBoard();
      std::string moves = source[n].solution;
      ASSERT_FALSE(moves.empty());
      if (!(model == shipped[n])) {
         qs::Result from = qs::Solve(model);
         ASSERT_TRUE(from.solved) << "the start the game gives\n" << qs::Draw(model);
         moves = from.moves;
      }
      int rank = -1;
      qs::Board expect = model;
      ASSERT_EQ(qs::Play(expect, moves, &rank), (int)moves.size());
      for (size_t i = 0; i < moves.size(); i++) {
         ASSERT_EQ(Level, n) << "completed before move " << i + 1 << " of " << moves;
         int k = arrow[qs::MoveFromLetter(moves[i])];
         key[k] = 1;
         key[KEY_SPACE] = (i + 1 == moves.size()) ? 1 : 0;
         KeySensativityCounter = 0;
         UpdateStuff();
         key[k] = 0;
         key[KEY_SPACE] = 0;
      }
      ASSERT_EQ(Level, n + 1) << "not completed by " << moves;
      if (n + 1 < LEVEL_COUNT) {
         qs::Board next = shipped[n + 1];
         qs::Carry(next, qs::MoveFromLetter(moves.back()), rank);
         qs::Board game = GameBoard();
         EXPECT_EQ(qs::Draw(game), qs::Draw(next));
         EXPECT_EQ(game.grav, next.grav);
      }
   }
   EXPECT_TRUE(Quit);
   Level = 0;
   Quit = false;
}

}  // namespace
