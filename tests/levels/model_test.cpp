// The solver's model of the board rules (solver.h) against the game's own
// UpdateStuff: many thousands of random boards and key combinations run
// through both, compared cell for cell and gravity for gravity after every
// logic step; then random level ends, where the rest of the completing scan
// and the later moves of the step run over the next level's board.
// The seed is printed; QUIB_SEED=N repeats a run. Besides, the model alone
// on drawn boards: what each move's scan order gives, and the solver.
#include QUIB_PROGRAM_SOURCE

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "game_data.h"
#include "game_board.h"
#include "tools/quibsolve/solver.h"

namespace qs = quibsolve;

namespace {

unsigned Seed()
{
   static unsigned seed = [] {
      const char *env = std::getenv("QUIB_SEED");
      unsigned s = env ? (unsigned)std::strtoul(env, nullptr, 10) : std::random_device{}();
      std::printf("model_test seed: %u (QUIB_SEED=%u repeats it)\n", s, s);
      return s;
   }();
   return seed;
}

// A random board: each cell drawn with weights that vary from board to board,
// so that some boards are sparse, some crowded, some full of lines of pieces.
qs::Board RandomBoard(std::mt19937 &rng)
{
   std::uniform_int_distribution<int> pct(0, 99);
   int wEmpty = 30 + pct(rng) % 60, wBlock = pct(rng) % 25, wPiece = 3 + pct(rng) % 30,
       wTarget = 1 + pct(rng) % 12, wWoot = pct(rng) % 6, wArrow = pct(rng) % 6;
   int weights[9] = {wEmpty, wBlock, wPiece, wTarget, wWoot, wArrow, wArrow, wArrow, wArrow};
   std::discrete_distribution<int> cell(std::begin(weights), std::end(weights));
   qs::Board b;
   bool lines = pct(rng) < 30;
   for (int k = 0; k < qs::CELLS; k++) b.c[k] = (uint8_t)cell(rng);
   if (lines) {   // a few lines of pieces, across or down
      for (int n = 0; n < 4; n++) {
         int x = pct(rng) % qs::W, y = pct(rng) % qs::H, len = 2 + pct(rng) % 5;
         bool across = pct(rng) < 50;
         for (int s = 0; s < len; s++) {
            int xx = across ? x + s : x, yy = across ? y : y + s;
            if (xx < qs::W && yy < qs::H) b.at(xx, yy) = qs::PIECE;
         }
      }
   }
   b.grav = pct(rng) % 4;
   return b;
}

// More "?" targets than pieces, so that no step can fill the last one.
void KeepOpen(qs::Board &b, std::mt19937 &rng)
{
   while (b.Count(qs::QUESTION) <= b.Count(qs::PIECE)) {
      int k = std::uniform_int_distribution<int>(0, qs::CELLS - 1)(rng);
      if (b.c[k] != qs::QUESTION && b.c[k] != qs::PIECE) b.c[k] = qs::QUESTION;
      else if (b.c[k] == qs::PIECE && b.Count(qs::PIECE) > 0 && (k & 1)) b.c[k] = qs::EMPTY;
   }
}

// One logic step of the game with the arrow keys open and the keys of
// `keys` (bit 0 left, 1 right, 2 up, 3 down) held.
void GameStep(unsigned keys)
{
   key[KEY_LEFT] = (keys & 1) ? 1 : 0;
   key[KEY_RIGHT] = (keys & 2) ? 1 : 0;
   key[KEY_UP] = (keys & 4) ? 1 : 0;
   key[KEY_DOWN] = (keys & 8) ? 1 : 0;
   key[KEY_R] = 0;
   key[KEY_H] = 0;
   KeySensativityCounter = 0;
   UpdateStuff();
   key[KEY_LEFT] = key[KEY_RIGHT] = key[KEY_UP] = key[KEY_DOWN] = 0;
}

std::string KeyNames(unsigned keys)
{
   std::string s;
   for (int m = 0; m < 4; m++)
      if (keys & (1u << m)) s += qs::MOVE_LETTERS[m];
   return s.empty() ? "none" : s;
}

std::string Where(const qs::Board &start, unsigned keys, int step)
{
   return "step " + std::to_string(step) + ", keys " + KeyNames(keys) + ", from gravity " +
          qs::GravName(start.grav) + " and board\n" + qs::Draw(start);
}

class ModelTest : public ::testing::Test {
protected:
   static void SetUpTestSuite() { quibtest::StartAllegro(); }
};

TEST_F(ModelTest, EveryStepOfRandomBoardsMatchesUpdateStuff)
{
   std::mt19937 rng(Seed());
   int steps = 0, moved = 0, turned = 0;
   for (int board = 0; board < 20000; board++) {
      qs::Board model = RandomBoard(rng);
      KeepOpen(model, rng);
      SetGameBoard(model);
      int count = 1 + (int)(rng() % 6);
      for (int s = 0; s < count; s++) {
         unsigned keys = rng() % 16;   // every combination, several keys at once included
         qs::Board before = model;
         ASSERT_FALSE(qs::Step(model, keys)) << "a random board was completed";
         GameStep(keys);
         qs::Board game = GameBoard();
         ASSERT_EQ(qs::Draw(game), qs::Draw(model)) << Where(before, keys, s);
         ASSERT_EQ(game.grav, model.grav) << Where(before, keys, s);
         ASSERT_EQ(game.c, model.c);
         steps++;
         moved += before.c != model.c;
         turned += before.grav != model.grav;
      }
   }
   std::printf("%d steps compared, %d moved pieces, %d turned the gravity\n", steps, moved, turned);
   EXPECT_GT(moved, steps / 3);
   EXPECT_GT(turned, steps / 20);
}

// What each move's scan order is for, in the model: a line of pieces one
// behind the other in the move's direction moves one cell together when its
// leader can go, stays when the leader is blocked, and closes up behind a
// leader that fills a target; and when the scan meets two arrow tiles side
// by side across the move, the one it meets last decides the gravity. Every
// board keeps a "?" out of reach, so no move completes it.
struct ScanCase {
   const char *what;
   int move;
   int grav;
   quiblevel::Picture before;
   quiblevel::Picture after;
   int gravAfter;
};

const ScanCase SCAN_CASES[] = {
   {"left: the line moves", qs::M_LEFT, qs::G_DOWN,
    {"?", "", "", "", "", ".....!!!...#"}, {"?", "", "", "", "", "....!!!....#"}, qs::G_DOWN},
   {"left: the leader is blocked", qs::M_LEFT, qs::G_DOWN,
    {"?", "", "", "", "", "....#!!!...."}, {"?", "", "", "", "", "....#!!!...."}, qs::G_DOWN},
   {"left: the line closes up behind a filled target", qs::M_LEFT, qs::G_DOWN,
    {"?", "", "", "", "", "....?!!!...."}, {"?", "", "", "", "", "....*!!....."}, qs::G_DOWN},
   {"left: of two arrows met, the one in the lower row decides", qs::M_LEFT, qs::G_DOWN,
    {"?", "", "", "....^!", "", "", "", "....<!"}, {"?", "", "", "....^!", "", "", "", "....<!"},
    qs::G_LEFT},

   {"right: the line moves", qs::M_RIGHT, qs::G_DOWN,
    {"?", "", "", "", "", "#...!!!....."}, {"?", "", "", "", "", "#....!!!...."}, qs::G_DOWN},
   {"right: the leader is blocked", qs::M_RIGHT, qs::G_DOWN,
    {"?", "", "", "", "", "....!!!#...."}, {"?", "", "", "", "", "....!!!#...."}, qs::G_DOWN},
   {"right: the line closes up behind a filled target", qs::M_RIGHT, qs::G_DOWN,
    {"?", "", "", "", "", "....!!!?...."}, {"?", "", "", "", "", ".....!!*...."}, qs::G_DOWN},
   {"right: of two arrows met, the one in the lower row decides", qs::M_RIGHT, qs::G_DOWN,
    {"?", "", "", ".....!^", "", "", "", ".....!<"}, {"?", "", "", ".....!^", "", "", "", ".....!<"},
    qs::G_LEFT},

   {"up: the line moves", qs::M_UP, qs::G_UP,
    {"?", "", ".......#", "", "", "", ".......!", ".......!", ".......!"},
    {"?", "", ".......#", "", "", ".......!", ".......!", ".......!"}, qs::G_UP},
   {"up: the leader is blocked", qs::M_UP, qs::G_UP,
    {"?", "", "", "", "", ".......#", ".......!", ".......!", ".......!"},
    {"?", "", "", "", "", ".......#", ".......!", ".......!", ".......!"}, qs::G_UP},
   {"up: the line closes up behind a filled target", qs::M_UP, qs::G_UP,
    {"?", "", "", "", "", ".......?", ".......!", ".......!", ".......!"},
    {"?", "", "", "", "", ".......*", ".......!", ".......!"}, qs::G_UP},
   {"up: of two arrows met, the one further left decides", qs::M_UP, qs::G_UP,
    {"?", "", "", "", "...>.....<", "...!.....!"}, {"?", "", "", "", "...>.....<", "...!.....!"},
    qs::G_RIGHT},

   {"down: the line moves", qs::M_DOWN, qs::G_DOWN,
    {"?", "", ".......!", ".......!", ".......!", "", "", "", ".......#"},
    {"?", "", "", ".......!", ".......!", ".......!", "", "", ".......#"}, qs::G_DOWN},
   {"down: the leader is blocked", qs::M_DOWN, qs::G_DOWN,
    {"?", "", ".......!", ".......!", ".......!", ".......#"},
    {"?", "", ".......!", ".......!", ".......!", ".......#"}, qs::G_DOWN},
   {"down: the line closes up behind a filled target", qs::M_DOWN, qs::G_DOWN,
    {"?", "", ".......!", ".......!", ".......!", ".......?"},
    {"?", "", "", ".......!", ".......!", ".......*"}, qs::G_DOWN},
   {"down: of two arrows met, the one further left decides", qs::M_DOWN, qs::G_DOWN,
    {"?", "", "", "", "", "...!.....!", "...<.....^"}, {"?", "", "", "", "", "...!.....!", "...<.....^"},
    qs::G_LEFT},
};

TEST_F(ModelTest, EachMoveScansSoThatALineMovesTogetherOrNotAtAll)
{
   for (const ScanCase &c : SCAN_CASES) {
      qs::Board b = qs::BoardOf(quiblevel::CellsOf(c.before), c.grav);
      qs::ScanResult r = qs::Apply(b, c.move);
      EXPECT_EQ(qs::Draw(b), qs::Draw(qs::BoardOf(quiblevel::CellsOf(c.after)))) << c.what;
      EXPECT_EQ(qs::GravName(b.grav), std::string(qs::GravName(c.gravAfter))) << c.what;
      EXPECT_FALSE(r.completed) << c.what;
   }
}

// Random level ends: the game's levels table is pointed at random next
// boards, SPACE is held so that the level-complete screen goes on at once,
// and the model carries the rest of the scan over the next board and makes
// the later moves of the step there.
TEST_F(ModelTest, LevelEndsCarryTheMoveOntoTheNextBoardAsTheGameDoes)
{
   std::mt19937 rng(Seed() + 1);
   const char *why = quibtest::LoadGameData();
   ASSERT_EQ(why, nullptr) << QUIB_DAT_PATH << ": " << why;
   DATAFILE *saved = levels;
   static char texts[LEVEL_COUNT][qs::CELLS + 1];
   static DATAFILE table[LEVEL_COUNT + 1];
   int ends = 0, carried = 0;
   for (int round = 0; round < 4000 && ends < 200; round++) {
      // A board whose step may well fill every target: few targets, next to pieces.
      qs::Board model = RandomBoard(rng);
      for (auto &c : model.c)
         if (c == qs::QUESTION) c = qs::EMPTY;
      int want = 1 + (int)(rng() % 3);
      for (int n = 0, tries = 0; n < want && tries < 1000; tries++) {
         int k = (int)(rng() % qs::CELLS);
         if (model.c[k] != qs::PIECE) continue;
         int m = (int)(rng() % 4), x = k / qs::H + qs::DX[m], y = k % qs::H + qs::DY[m];
         if (x < 0 || x >= qs::W || y < 0 || y >= qs::H || model.at(x, y) == qs::PIECE) continue;
         model.at(x, y) = qs::QUESTION;
         n++;
      }
      unsigned keys = 1 + rng() % 15;
      qs::Board next[LEVEL_COUNT];
      for (int n = 0; n < LEVEL_COUNT; n++) {
         next[n] = RandomBoard(rng);
         KeepOpen(next[n], rng);
         next[n].grav = qs::G_DOWN;
         std::string text = quiblevel::TextOf(qs::CellsOf(next[n]));
         std::memcpy(texts[n], text.data(), qs::CELLS);
         table[n].dat = texts[n];
         table[n].type = DAT_DATA;
         table[n].size = qs::CELLS;
         table[n].prop = nullptr;
      }
      table[LEVEL_COUNT].type = DAT_END;

      // The model's step, with the chain over the next boards.
      qs::Board before = model, m = model;
      int level = 0;
      bool ended = false;
      for (int mv = 0; mv < 4; mv++) {
         if (!(keys & (1u << mv)) || !qs::Allowed(m.grav, mv)) continue;
         qs::ScanResult r = qs::RunScan(m, mv, 0);
         while (r.completed && level + 1 < LEVEL_COUNT) {
            ended = true;
            level++;
            m = next[level];
            r = qs::Carry(m, mv, r.rank);
         }
         ASSERT_FALSE(r.completed) << "chain ran past the table";
      }
      if (!ended) continue;
      // The game's step.
      SetGameBoard(before);
      levels = table;
      Level = 0;
      FromFile = false;
      key[KEY_SPACE] = 1;
      GameStep(keys);
      key[KEY_SPACE] = 0;
      levels = saved;
      ASSERT_EQ(Level, level) << Where(before, keys, 0);
      qs::Board game = GameBoard();
      ASSERT_EQ(qs::Draw(game), qs::Draw(m)) << Where(before, keys, 0) << "next board\n" << qs::Draw(next[level]);
      ASSERT_EQ(game.grav, m.grav) << Where(before, keys, 0);
      ends++;
      carried += !(m == next[level]);
   }
   Level = 0;
   std::printf("%d level ends compared, %d with the next board changed by the step\n", ends, carried);
   EXPECT_GE(ends, 150);
   EXPECT_GE(carried, 50);
}

// The solver: shortest solutions of small boards, and an unsolvable one.
TEST_F(ModelTest, SolverFindsShortestSolutionsAndProvesNone)
{
   qs::Board b;
   b.at(0, 10) = qs::PIECE;
   b.at(3, 10) = qs::QUESTION;
   qs::Result r = qs::Solve(b);
   ASSERT_TRUE(r.solved);
   EXPECT_EQ(r.moves, "RRR");

   // The target is above: no way up without an arrow tile.
   qs::Board up;
   up.at(5, 10) = qs::PIECE;
   up.at(5, 2) = qs::QUESTION;
   r = qs::Solve(up);
   EXPECT_FALSE(r.solved);
   EXPECT_TRUE(r.exhausted);

   // With an up arrow beside it: right into the arrow, then up.
   up.at(6, 10) = qs::ARROW_UP;
   r = qs::Solve(up, 1000000, true);
   ASSERT_TRUE(r.solved);
   EXPECT_EQ(r.moves, "RUUUUUUUU");
   EXPECT_EQ(r.gravTurns, 1);
   EXPECT_EQ(r.minGravTurns, 1);
}

}  // namespace
