#include QUIB_PROGRAM_SOURCE
// The editor's input step: the item chosen with [ and ], with its clamp and
// its wait for the key's release, and the mouse rules, as a table. No input
// driver is installed, so the test sets key[], mouse_x, mouse_y and mouse_b
// itself, as the drivers would.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "editor_fixture.h"

using namespace quibedtest;

namespace {

const Rows FULL(MAP_H, std::string(MAP_W, '^'));

class Input : public ::testing::Test {
protected:
   void SetUp() override
   {
      quibtest::StartAllegro();
      SetBoard(EMPTY_BOARD);
      Current = 0;
      std::memset((void *)key, 0, KEY_MAX);
      mouse_x = mouse_y = mouse_b = 0;
   }
};

// Lets go of the keys one after another, `ms` milliseconds apart, from
// another thread, as the keyboard driver does while UpdateStuff waits for a
// release; `before` runs just before the first. key[] is volatile, as the
// library shares it with its driver, so the wait reads it afresh. `released`
// counts the keys let go, each counted before its key goes up.
class Release {
public:
   std::atomic<int> released{0};

   Release(std::vector<int> keys, int ms, void (*before)() = nullptr)
      : thread([=] {
           for (size_t n = 0; n < keys.size(); n++) {
              std::this_thread::sleep_for(std::chrono::milliseconds(ms));
              if (n == 0 && before) before();
              released++;
              key[keys[n]] = 0;
           }
        })
   {
   }
   ~Release() { thread.join(); }

private:
   std::thread thread;
};

// ------------------------------------------------------------ the item

struct ItemCase {
   const char *what;
   int from;
   bool open, close;   // [ and ] down at the step
   int want;
};

std::ostream &operator<<(std::ostream &out, const ItemCase &c) { return out << c.what; }


class ItemClamp : public Input, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(ItemClamp, MovesByOneWithinZeroToSeven)
{
   const ItemCase &c = GetParam();
   Current = c.from;
   key[KEY_OPENBRACE] = c.open;
   key[KEY_CLOSEBRACE] = c.close;
   {
      // With both down, [ is let go first while ] is still held.
      Release later({KEY_OPENBRACE, KEY_CLOSEBRACE}, 50);
      UpdateStuff();
   }
   EXPECT_EQ(Current, c.want);
   EXPECT_EQ(BoardPicture(), Picture(EMPTY_BOARD));
}

INSTANTIATE_TEST_SUITE_P(
   Editor, ItemClamp,
   ::testing::Values(
      ItemCase{"open_from_5", 5, true, false, 4},
      ItemCase{"open_from_1", 1, true, false, 0},
      ItemCase{"open_at_0_stays", 0, true, false, 0},
      ItemCase{"close_from_0", 0, false, true, 1},
      ItemCase{"close_from_6", 6, false, true, 7},
      ItemCase{"close_at_7_stays", 7, false, true, 7},
      ItemCase{"both_from_3", 3, true, true, 3},
      ItemCase{"both_from_0", 0, true, true, 1},
      ItemCase{"both_from_7", 7, true, true, 7},
      ItemCase{"neither", 4, false, false, 4}),
   [](const ::testing::TestParamInfo<ItemCase> &info) { return std::string(info.param.what); });

TEST_F(Input, AHeldKeyIsWaitedOutAndMovesTheItemOnce)
{
   Current = 2;
   key[KEY_CLOSEBRACE] = 1;
   {
      Release later({KEY_CLOSEBRACE}, 60);
      UpdateStuff();
      EXPECT_EQ(later.released, 1) << "UpdateStuff returned while ] was still down";
   }
   EXPECT_EQ(Current, 3);
}

TEST_F(Input, TheMouseIsReadOnlyAfterTheKeyIsLetGo)
{
   // The left button is down over cell (0, 0) when [ is pressed; the pointer
   // moves to (15, 0) before [ is let go.
   Current = 3;
   key[KEY_OPENBRACE] = 1;
   mouse_b = LEFT_BUTTON;
   {
      Release later({KEY_OPENBRACE}, 20, [] { mouse_x = 639; });
      UpdateStuff();
   }
   Rows want = EMPTY_BOARD;
   want[0][15] = '?';   // item 2, code QUESTION
   EXPECT_EQ(BoardPicture(), Picture(want));
}

// ------------------------------------------------------------ the mouse

struct MouseCase {
   const char *what;
   const Rows *board;   // before the step
   int x, y, b;            // mouse_x, mouse_y, mouse_b
   int cellX, cellY;       // the cell written, or -1 for none
   char cell;              // what it then holds
};

std::ostream &operator<<(std::ostream &out, const MouseCase &c) { return out << c.what; }


class MouseRules : public Input, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(MouseRules, WriteOnlyTheCellUnderThePointer)
{
   const MouseCase &c = GetParam();
   SetBoard(*c.board);
   Current = 3;   // item 3 puts WOOT, '*'
   mouse_x = c.x;
   mouse_y = c.y;
   mouse_b = c.b;
   UpdateStuff();
   Rows want = *c.board;
   if (c.cellX >= 0) want[c.cellY][c.cellX] = c.cell;
   EXPECT_EQ(BoardPicture(), Picture(want));
   EXPECT_EQ(Current, 3);
}

INSTANTIATE_TEST_SUITE_P(
   Editor, MouseRules,
   ::testing::Values(
      MouseCase{"left_at_0_0", &EMPTY_BOARD, 0, 0, 1, 0, 0, '*'},
      MouseCase{"left_at_x_639", &EMPTY_BOARD, 639, 0, 1, 15, 0, '*'},
      MouseCase{"left_inside_a_cell", &EMPTY_BOARD, 359, 200, 1, 8, 5, '*'},
      MouseCase{"left_at_row_439", &EMPTY_BOARD, 100, 439, 1, 2, 10, '*'},
      MouseCase{"left_at_row_440", &EMPTY_BOARD, 100, 440, 1, -1, -1, 0},
      MouseCase{"left_at_639_479", &EMPTY_BOARD, 639, 479, 1, -1, -1, 0},
      MouseCase{"left_over_another_item", &FULL, 40, 40, 1, 1, 1, '*'},
      MouseCase{"right_erases", &FULL, 41, 79, 2, 1, 1, '.'},
      MouseCase{"right_at_row_439", &FULL, 639, 439, 2, 15, 10, '.'},
      MouseCase{"right_at_row_440", &FULL, 639, 440, 2, -1, -1, 0},
      MouseCase{"right_on_empty", &EMPTY_BOARD, 0, 0, 2, 0, 0, '.'},
      MouseCase{"no_button", &EMPTY_BOARD, 0, 0, 0, -1, -1, 0},
      MouseCase{"left_and_right_on_empty", &EMPTY_BOARD, 0, 0, 3, -1, -1, 0},
      MouseCase{"left_and_right_on_full", &FULL, 0, 0, 3, -1, -1, 0},
      MouseCase{"middle_on_empty", &EMPTY_BOARD, 0, 0, 4, -1, -1, 0},
      MouseCase{"middle_on_full", &FULL, 0, 0, 4, -1, -1, 0},
      MouseCase{"left_and_middle", &EMPTY_BOARD, 0, 0, 5, -1, -1, 0},
      MouseCase{"right_and_middle", &FULL, 0, 0, 6, -1, -1, 0},
      MouseCase{"all_three", &FULL, 0, 0, 7, -1, -1, 0}),
   [](const ::testing::TestParamInfo<MouseCase> &info) { return std::string(info.param.what); });

// Runs one input step with the pointer at (x, y) and buttons b.
void Step(int x, int y, int b)
{
   mouse_x = x;
   mouse_y = y;
   mouse_b = b;
   UpdateStuff();
}

TEST_F(Input, ADragPaintsTheCellsWhereThePointerIsFound)
{
   Current = 0;   // red block
   // Along row 0, skipping column 2 between two steps; then down column 4
   // into the strip and back up.
   for (int x : {20, 60, 139, 180}) Step(x, 20, LEFT_BUTTON);
   for (int y : {360, 439, 440, 479, 300}) Step(170, y, LEFT_BUTTON);
   EXPECT_EQ(BoardPicture(), Picture({
      "##.##...........",
      "................",
      "................",
      "................",
      "................",
      "................",
      "................",
      "....#...........",
      "................",
      "....#...........",
      "....#...........",
   }));
}

TEST_F(Input, TheRightButtonErasesAsItDrags)
{
   SetBoard(FULL);
   for (int x : {0, 45, 85}) Step(x, 0, RIGHT_BUTTON);
   Rows want = FULL;
   want[0] = "...^^^^^^^^^^^^^";
   EXPECT_EQ(BoardPicture(), Picture(want));
}

TEST_F(Input, PaintingGoesOnWhenTheRightButtonIsLetGo)
{
   Current = 1;   // piece
   Step(0, 0, LEFT_BUTTON | RIGHT_BUTTON);
   EXPECT_EQ(BoardPicture(), Picture(EMPTY_BOARD));
   Step(0, 0, LEFT_BUTTON);
   Rows want = EMPTY_BOARD;
   want[0][0] = '!';
   EXPECT_EQ(BoardPicture(), Picture(want));
}

TEST_F(Input, EachItemPutsItsTileCode)
{
   for (int item = 0; item < ITEM_COUNT; item++) {
      Current = item;
      Step(TILE_SIZE * item, 0, LEFT_BUTTON);
   }
   Rows want = EMPTY_BOARD;
   want[0] = "#!?*^v<>........";
   EXPECT_EQ(BoardPicture(), Picture(want));
}

}  // namespace
