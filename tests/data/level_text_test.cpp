// The tools' level text (data/level_text.h): board pictures to cells and
// level texts and back, the level-source parser and its reasons, and the
// data converter (quibdata levels), which stops the build with that reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "data/level_text.h"

using namespace quiblevel;

namespace {

// The top row holds the nine legend characters in code order from 0 to 8, so column x of row 0 has
// code x. The last cell, (15, 10), holds a '!', which pins down the far end of the numbering.
const Picture CORNERS = {".#!?*^v<>", "", "", "", "", "", "", "", "", "", "...............!"};

TEST(LevelText, CellXYIsNumberXTimes11PlusYAndEachCharacterIsAPlusItsCode)
{
   Cells cells = CellsOf(CORNERS);
   // Stepping by ROWS moves one column to the right along the top row: code 8, the '>', is cell 8
   // * 11 = 88.
   for (int code = 0; code < TILE_CODES; code++) EXPECT_EQ(cells[code * ROWS], code) << code;
   // 15 * 11 + 10 = 175, the last of the 176 cells; '!' is code 2 and so becomes 'c' in the text.
   EXPECT_EQ(cells[15 * ROWS + 10], 2);   // the bottom-right cell
   EXPECT_EQ(cells[1], 0);                 // below the first row: padded, empty
   std::string text = TextOf(cells);
   ASSERT_EQ(text.size(), (size_t)CELLS);
   EXPECT_EQ(text.substr(0, 12), "aaaaaaaaaaab");   // column 0, then the top of column 1
   EXPECT_EQ(text[8 * ROWS], 'i');
   EXPECT_EQ(text[CELLS - 1], 'c');

   // A piece at (0, 10) and a target at (1, 10): ten "a", "c", ten "a",
   // "d" and 154 "a".
   EXPECT_EQ(TextOf(CellsOf({"", "", "", "", "", "", "", "", "", "", "!?"})),
             std::string(10, 'a') + "c" + std::string(10, 'a') + "d" + std::string(154, 'a'));
}

TEST(LevelText, PicturesAndTextsGoBackAndForth)
{
   Picture drawn = PictureOf(CellsOf(CORNERS));
   ASSERT_EQ(drawn.size(), (size_t)ROWS);
   EXPECT_EQ(drawn[0], ".#!?*^v<>.......");
   EXPECT_EQ(drawn[10], "...............!");
   // The full circle from cells to text, cells and picture must lose nothing; both sides are
   // joined into one string for the comparison.
   EXPECT_EQ(Drawn(PictureOf(CellsOfText(TextOf(CellsOf(CORNERS)).c_str()))), Drawn(drawn));

   // What is no tile: -1 for a character outside the legend, '%' back.
   Cells odd = CellsOf({"%~"});
   EXPECT_EQ(odd[0], -1);
   EXPECT_EQ(odd[ROWS], -1);
   // 9 is one past the last code and -7 lies below zero, so both ends of the range must draw as
   // '%'.
   odd[2] = 9;
   odd[3] = -7;
   // Four rows of 16 cells and a line end each, 17 * 4 characters. Cells 0, 2 and 3 lie in column
   // 0, and cell 11 is the top of column 1.
   EXPECT_EQ(Drawn(PictureOf(odd)).substr(0, 17 * 4),
             "%%..............\n................\n%...............\n%...............\n");
   // A strchr search of the legend would match its terminating zero and give 9, so this character
   // needs a check of its own.
   EXPECT_EQ(CodeOf('\0'), -1);
   // A level text is taken raw: a blank is a cell too.
   std::string text = TextOf(CellsOf(CORNERS));
   text[1] = ' ';
   EXPECT_EQ(CellsOfText(text.c_str())[1], ' ' - 'a');
}

// A level source, line by line.
std::string Source(std::initializer_list<const char *> lines)
{
   // Each string becomes one line, so the line number in an expected reason is the string's
   // position in the list, counted from 1.
   std::string s;
   for (const char *line : lines) s += std::string(line) + "\n";
   return s;
}

const char *const ROW = "................";

TEST(LevelSource, TheParserReadsKeysAndBoardOrNamesTheLineThatIsWrong)
{
   struct Case {
      const char *what;
      std::string source;
      const char *why;   // nullptr: read
   };
   // A carriage return left on a row would make it 17 characters long and fail the width check.
   std::string crlf = "title: x\r\nboard:\r\n";
   for (int y = 0; y < ROWS; y++) crlf += std::string(ROW) + "\r\n";
   // Faults within a row name their line, while a missing board or a wrong row count names just
   // the file. The short row's board also has too few rows, yet the row is what gets reported. "#
   // comment here.." is exactly 16 characters and '#' is a legal cell, so the blank after it is
   // the first thing refused.
   const Case cases[] = {
      {"comments, keys, an empty line and rows that begin with red blocks",
       Source({"# a comment", "title: x", "board:", "#..............#", ROW, ROW, ROW, ROW, "",
               ROW, ROW, ROW, ROW, ROW, "#!?*^v<>........"}),
       nullptr},
      {"line ends of CR LF", crlf, nullptr},
      {"no board line", Source({"title: x", ROW}), "t.txt: no \"board:\" line"},
      {"a short row", Source({"title: x", "board:", ROW, "...............", ROW}),
       "t.txt:4: a board row has 15 cells, not 16"},
      {"a comment inside the board is a row",
       Source({"board:", ROW, "# comment here..", ROW}),
       "t.txt:3: ' ' is no cell of the legend \".#!?*^v<>\""},
      {"a character outside the legend", Source({"board:", ROW, ROW, "........X......."}),
       "t.txt:4: 'X' is no cell of the legend \".#!?*^v<>\""},
      {"ten rows", Source({"board:", ROW, ROW, ROW, ROW, ROW, ROW, ROW, ROW, ROW, ROW}),
       "t.txt: the board has 10 rows, not 11"},
      {"twelve rows", Source({"board:", ROW, ROW, ROW, ROW, ROW, ROW, ROW, ROW, ROW, ROW, ROW, ROW}),
       "t.txt: the board has 12 rows, not 11"},
   };
   for (const Case &c : cases) {
      std::istringstream in(c.source);
      LevelSource level;
      const char *why = ParseLevelSource(in, "t.txt", level);
      // A std::string can't be built from a null pointer, so success is spelled "(read)" on both
      // sides.
      EXPECT_EQ(why ? std::string(why) : "(read)", c.why ? std::string(c.why) : "(read)") << c.what;
   }
}

TEST(LevelSource, KeysAndRowsAreKeptAsWritten)
{
   std::istringstream in(Source({"# Level 3", "title:  Corners ", "shortest: 7", "solution: RR UL",
                                 "unknown: kept out", "board:", "#..............#", ROW, ROW, ROW,
                                 ROW, "", ROW, ROW, ROW, ROW, ROW, "#!?*^v<>........"}));
   LevelSource level;
   ASSERT_EQ(ParseLevelSource(in, "t.txt", level), nullptr);
   EXPECT_EQ(level.title, "Corners");
   EXPECT_EQ(level.shortest, 7);
   EXPECT_EQ(level.solution, "RR UL");
   ASSERT_EQ(level.rows.size(), (size_t)ROWS);
   EXPECT_EQ(level.rows[0], "#..............#");
   EXPECT_EQ(level.rows[10], "#!?*^v<>........");

   // The same level is passed in again on purpose: the parser must clear the title, 7 and solution
   // left from the first source. -1 marks a source without a shortest line.
   std::istringstream bare(Source({"board:", ROW, ROW, ROW, ROW, ROW, ROW, ROW, ROW, ROW, ROW, ROW}));
   ASSERT_EQ(ParseLevelSource(bare, "t.txt", level), nullptr);
   EXPECT_EQ(level.title, "");
   EXPECT_EQ(level.shortest, -1);
   EXPECT_EQ(level.solution, "");

   EXPECT_STREQ(ReadLevelSource("/nonexistent/01.txt", level),
                "cannot open level source /nonexistent/01.txt");
}

// ---------------------------------------------------------------- the converter

std::string TempDir()
{
   // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
   // pointer to a literal.
   char pattern[] = "/tmp/quib-level-text-XXXXXX";
   return mkdtemp(pattern);
}

std::string ReadAll(const std::string &path)
{
   // A file that can't be opened reads as an empty string, the same as an empty file.
   std::ifstream in(path, std::ios::binary);
   std::stringstream s;
   s << in.rdbuf();
   return s.str();
}

// Runs "quibdata levels DIR SOURCE..." and returns its exit status; its
// stderr goes to DIR/stderr.
int Convert(const std::string &dir, const std::string &sources)
{
   // The sources are pasted in unquoted, so one string can carry several paths separated by
   // blanks. The redirection empties DIR/stderr on each run, leaving the messages of the latest
   // one.
   std::string command = std::string(QUIBDATA_PATH) + " levels " + dir + " " + sources + " 2>" +
                         dir + "/stderr";
   // system returns a wait status, not the exit code; on Linux an exit code of 1 arrives as 256.
   int status = std::system(command.c_str());
   return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Converter, WritesEachSourcesTextUnderItsNameAndStopsAtABadOne)
{
   std::string dir = TempDir();
   Picture rows = {"#..............#", "", "", "", "", "", "", "", "", "", "!?"};
   // The parser refuses short rows, so the picture goes through cells and back to pad each row to
   // 16 characters.
   std::string good = "board:\n" + Drawn(PictureOf(CellsOf(rows)));
   // The temporary stream closes at the end of the statement, so the file is complete before the
   // converter reads it.
   std::ofstream(dir + "/intro.txt") << "title: t\n" << good;
   std::ofstream(dir + "/bad.txt") << "title: t\nboard:\n" << ROW << "\n...\n";

   ASSERT_EQ(Convert(dir, dir + "/intro.txt"), 0) << ReadAll(dir + "/stderr");
   EXPECT_EQ(ReadAll(dir + "/levelintro"), TextOf(CellsOf(rows)));
   EXPECT_EQ(ReadAll(dir + "/stderr"), "");

   // The bad source comes first, and stderr must hold its reason and nothing more. levelintro
   // still exists from the run above, so only levelbad can show that nothing was written.
   EXPECT_EQ(Convert(dir, dir + "/bad.txt " + dir + "/intro.txt"), 1);
   EXPECT_EQ(ReadAll(dir + "/stderr"),
             "quibdata: " + dir + "/bad.txt:4: a board row has 3 cells, not 16\n");
   EXPECT_EQ(access((dir + "/levelbad").c_str(), F_OK), -1);
   std::system(("rm -rf " + dir).c_str());
}

}  // namespace
