// quibsolve's modes that read a board on standard input (--state, --moves,
// --carried), run on boards drawn as pictures: what they print, block by
// block, and the status they end with.
#include QUIB_PROGRAM_SOURCE

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;

// A printed board: its head line, then the 11 rows of the picture (short
// rows and missing rows are empty cells).
std::string Block(const std::string &head, const Rows &rows)
{
   return head + "\n" + quiblevel::Drawn(quiblevel::PictureOf(quiblevel::CellsOf(rows)));
}

// What a mode reads: a gravity line (none if empty), then the 11 rows.
std::string Input(const std::string &gravity, const Rows &rows)
{
   return (gravity.empty() ? "" : gravity + "\n") +
          quiblevel::Drawn(quiblevel::PictureOf(quiblevel::CellsOf(rows)));
}

struct Printed {
   int status;
   std::string out;
};

Printed Moves(const std::string &input, char key, int most)
{
   std::istringstream in(input);
   std::ostringstream out;
   int status = MovesMode(in, out, MoveFromLetter(key), most);
   return {status, out.str()};
}

const Rows BOTTOM_RUN = {"", "", "", "", "", "", "", "", "", "", "!..?"};

TEST(QuibsolveModes, MovesPrintsTheBoardAfterEachMoveAndStopsAtTheCompletingOne)
{
   struct Case {
      const char *what;
      const char *gravity;
      Rows board;
      char key;
      int most;
      std::vector<std::string> heads;   // the head line of each printed board
      std::vector<Rows> boards;
   };
   const Rows bottom2 = {"", "", "", "", "", "", "", "", "", "", ".!.?"};
   const Rows bottom3 = {"", "", "", "", "", "", "", "", "", "", "..!?"};
   const Rows filled = {"", "", "", "", "", "", "", "", "", "", "...*"};
   const Case cases[] = {
      // The right move scans column 15 first: the piece at (2, 10) has rank
      // (15 - 2) * 11 + 10 = 153.
      {"three moves fill the target; the fourth is not printed", "DOWN", BOTTOM_RUN, 'R', 4,
       {"DOWN", "DOWN", "DOWN COMPLETE 153"}, {bottom2, bottom3, filled}},
      {"N boards when none completes", "DOWN", BOTTOM_RUN, 'R', 2, {"DOWN", "DOWN"},
       {bottom2, bottom3}},
      // The left move scans column 0 first: the piece in column 1 meets the
      // arrow and turns the gravity, the scan goes on to move the piece in
      // column 2, and the next left move is skipped under the new gravity.
      {"an arrow tile turns the gravity, which then skips the move", "DOWN",
       {"", "", "", "", "", "..!", "", "", "", "", ">!"}, 'L', 2, {"RIGHT", "RIGHT"},
       {{"", "", "", "", "", ".!", "", "", "", "", ">!"}, {"", "", "", "", "", ".!", "", "", "", "", ">!"}}},
      {"a move against the gravity changes nothing", "1", BOTTOM_RUN, 'U', 1, {"DOWN"},
       {BOTTOM_RUN}},
      {"the gravity line may name it by number", "3", {"?", "!."}, 'R', 1, {"RIGHT"},
       {{"?", ".!"}}},
   };
   for (const Case &c : cases) {
      std::string want;
      for (size_t i = 0; i < c.heads.size(); i++) want += Block(c.heads[i], c.boards[i]);
      Printed run = Moves(Input(c.gravity, c.board), c.key, c.most);
      EXPECT_EQ(run.status, 0) << c.what;
      EXPECT_EQ(run.out, want) << c.what;
   }
}

TEST(QuibsolveModes, CarriedRunsTheRestOfTheCompletingScanOverTheNextBoard)
{
   struct Case {
      const char *what;
      Rows next;
      char key;
      int rank;
      std::string head;
      Rows after;
   };
   const Case cases[] = {
      // Rank 77 is (8, 0) of the right move: columns 8 (from row 1) to 0 are
      // still to come, so the piece in column 3 moves and the one in 10 not.
      {"only the cells after the rank", {"", "", "", "...!......!....."}, 'R', 77, "DOWN",
       {"", "", "", "....!.....!....."}},
      {"after the last rank nothing is left", {"!."}, 'R', CELLS - 1, "DOWN", {"!."}},
      // The down move scans each column from the bottom: (2, 0) is the last
      // cell of column 2, rank (15 - 2) * 11 + 10 = 153.
      {"the piece at the completing rank does not move again", {"..!"}, 'D', 153, "DOWN", {"..!"}},
      {"the piece just after the completing rank moves", {"..!"}, 'D', 152, "DOWN", {"", "..!"}},
      // The piece at (0, 0) has rank 15 * 11 = 165 in the right move's scan.
      {"a carried scan that fills the next board's last target", {"!?"}, 'R', 0,
       "DOWN COMPLETE 165", {".*"}},
   };
   for (const Case &c : cases) {
      std::istringstream in(Input("", c.next));
      std::ostringstream out;
      EXPECT_EQ(CarriedMode(in, out, MoveFromLetter(c.key), c.rank), 0) << c.what;
      EXPECT_EQ(out.str(), Block(c.head, c.after)) << c.what;
   }
}

TEST(QuibsolveModes, StatePrintsAShortestSolutionOrNone)
{
   struct Case {
      const char *gravity;
      Rows board;
      std::string out;
      int status;
   };
   const Case cases[] = {
      {"DOWN", BOTTOM_RUN, "RRR\n", 0},
      {"DOWN", {"?", "", "", "", "", "", "", "", "", "", "!"}, "NONE\n", 1},   // no way up
      {"UP", {"?", "", "", "", "", "", "", "", "", "", "!"}, "UUUUUUUUUU\n", 0},
   };
   for (const Case &c : cases) {
      std::istringstream in(Input(c.gravity, c.board));
      std::ostringstream out;
      EXPECT_EQ(StateMode(in, out), c.status) << c.gravity;
      EXPECT_EQ(out.str(), c.out) << c.gravity;
   }
}

TEST(QuibsolveModes, ABadBoardEndsWithStatusTwoAndPrintsNothing)
{
   const std::string rows = Input("", {"!?"});
   const std::string inputs[] = {
      "SIDEWAYS\n" + rows,                            // no such gravity
      "4\n" + rows,
      rows,                                            // the gravity line left out
      "DOWN\n" + rows.substr(0, rows.size() - 17),     // 10 rows
      "DOWN\n" + rows + "................\n",           // 12 rows
      "DOWN\nX" + rows.substr(1),                      // no cell of the legend
   };
   for (const std::string &input : inputs) {
      std::istringstream in(input);
      std::ostringstream out;
      EXPECT_EQ(StateMode(in, out), 2) << input;
      EXPECT_EQ(Moves(input, 'R', 3).status, 2) << input;
      EXPECT_EQ(out.str(), "") << input;
   }
}

}  // namespace
