#include QUIB_PROGRAM_SOURCE
// The editor's level files, given a file name: the exact bytes a save
// writes, what a load takes from files laid out in other ways, and that every
// failure leaves the board and the file on disk as they were.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <vector>

#include "editor_fixture.h"

using namespace quibedtest;

namespace {

// Every tile code at least once, and the corners marked.
const Rows SAMPLE = {
   "#..............>",
   "..!?*^v<>.......",
   "................",
   "....###.........",
   "....#?#.........",
   "....###.........",
   "................",
   "..........<<>>..",
   "...........^v...",
   "!?..............",
   "v..............*",
};

class LevelFiles : public EditorTest {
protected:
   // The names in the test's folder, sorted, so a temporary file left behind
   // shows.
   std::string Listing()
   {
      std::vector<std::string> names;
      DIR *d = opendir(dir.c_str());
      while (dirent *e = readdir(d))
         if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
      closedir(d);
      std::sort(names.begin(), names.end());
      std::string s;
      for (const std::string &n : names) s += n + " ";
      return s;
   }

   // Loads `bytes` as a level file and gives the reason, or nullptr.
   const char *LoadBytes(const std::string &bytes)
   {
      WriteFile(Path("in.qib"), bytes);
      return LoadLevelFile(Path("in.qib").c_str());
   }
};

// ------------------------------------------------------------ saving

TEST_F(LevelFiles, EmptyBoardSavesAs176LettersA)
{
   ASSERT_EQ(SaveLevelFile(Path("empty.qib").c_str()), nullptr);
   EXPECT_EQ(ReadFile(Path("empty.qib")), std::string(176, 'a'));
   EXPECT_EQ(Listing(), "empty.qib ");
}

TEST_F(LevelFiles, SaveRunsDownEachColumn)
{
   // A piece at (0, 10) and a target at (1, 10).
   Rows rows = EMPTY_BOARD;
   rows[10] = "!?..............";
   SetBoard(rows);
   ASSERT_EQ(SaveLevelFile(Path("two.qib").c_str()), nullptr);
   EXPECT_EQ(ReadFile(Path("two.qib")),
             std::string(10, 'a') + "c" + std::string(10, 'a') + "d" + std::string(154, 'a'));
}

TEST_F(LevelFiles, SaveWritesEveryCodeAsItsLetter)
{
   SetBoard(SAMPLE);
   ASSERT_EQ(SaveLevelFile(Path("sample.qib").c_str()), nullptr);
   EXPECT_EQ(ReadFile(Path("sample.qib")), LevelText(SAMPLE));
}

TEST_F(LevelFiles, RoundTripGivesTheBoardBackCellForCell)
{
   SetBoard(SAMPLE);
   Current = 5;
   ASSERT_EQ(SaveLevelFile(Path("round.qib").c_str()), nullptr);
   SetBoard(EMPTY_BOARD);
   ASSERT_EQ(LoadLevelFile(Path("round.qib").c_str()), nullptr);
   EXPECT_EQ(BoardPicture(), Picture(SAMPLE));
   EXPECT_EQ(Current, 5);
}

TEST_F(LevelFiles, SavingOverALongerFileLeavesExactlyTheNewText)
{
   WriteFile(Path("old.qib"), std::string(1000, 'b') + "\n");
   SetBoard(SAMPLE);
   ASSERT_EQ(SaveLevelFile(Path("old.qib").c_str()), nullptr);
   EXPECT_EQ(ReadFile(Path("old.qib")), LevelText(SAMPLE));
   EXPECT_EQ(Listing(), "old.qib ");
}

TEST_F(LevelFiles, SavedFileHasTheModeOfANewFileOrOfTheFileItReplaces)
{
   mode_t mask = umask(022);
   ASSERT_EQ(SaveLevelFile(Path("new.qib").c_str()), nullptr);
   struct stat st;
   ASSERT_EQ(stat(Path("new.qib").c_str(), &st), 0);
   EXPECT_EQ(st.st_mode & 07777, 0644u);

   WriteFile(Path("kept.qib"), "old");
   ASSERT_EQ(chmod(Path("kept.qib").c_str(), 0640), 0);
   ASSERT_EQ(SaveLevelFile(Path("kept.qib").c_str()), nullptr);
   ASSERT_EQ(stat(Path("kept.qib").c_str(), &st), 0);
   EXPECT_EQ(st.st_mode & 07777, 0640u);
   umask(mask);
}

TEST_F(LevelFiles, SaveIntoAMissingFolderFailsWithTheReason)
{
   SetBoard(SAMPLE);
   const char *why = SaveLevelFile(Path("no/such/folder.qib").c_str());
   ASSERT_NE(why, nullptr);
   EXPECT_STREQ(why, "Cannot create folder.qib: No such file or directory");
   EXPECT_EQ(BoardPicture(), Picture(SAMPLE));
   EXPECT_EQ(Listing(), "");
}

TEST_F(LevelFiles, SaveOverAFolderFailsAndLeavesNoFileBehind)
{
   ASSERT_EQ(mkdir(Path("level.qib").c_str(), 0755), 0);
   const char *why = SaveLevelFile(Path("level.qib").c_str());
   ASSERT_NE(why, nullptr);
   EXPECT_STREQ(why, "Cannot replace level.qib: Is a directory");
   EXPECT_EQ(Listing(), "level.qib ");
}

// The tests run as any user, root included, so a folder without write
// permission proves nothing; a file size limit makes the write itself fail.
TEST_F(LevelFiles, SaveThatCannotWriteLeavesTheOldFileWhole)
{
   const std::string old = LevelText(SAMPLE);
   WriteFile(Path("keep.qib"), old);
   SetBoard(EMPTY_BOARD);

   struct rlimit was, small;
   ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
   small = was;
   small.rlim_cur = 100;
   void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
   ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
   const char *why = SaveLevelFile(Path("keep.qib").c_str());
   setrlimit(RLIMIT_FSIZE, &was);
   signal(SIGXFSZ, handler);

   ASSERT_NE(why, nullptr);
   EXPECT_STREQ(why, "Cannot write keep.qib: File too large");
   EXPECT_EQ(ReadFile(Path("keep.qib")), old);
   EXPECT_EQ(Listing(), "keep.qib ");
   EXPECT_EQ(BoardPicture(), Picture(EMPTY_BOARD));
}

// ------------------------------------------------------------ loading

TEST_F(LevelFiles, BlanksAndLineEndsBeforeAndBetweenChangeNothing)
{
   // 16 lines of one column each, with every kind of white space about.
   std::string text = LevelText(SAMPLE), laid = " \t\r\n\v\f";
   for (int x = 0; x < MAP_W; x++) {
      for (int y = 0; y < MAP_H; y++) laid += text.substr(x * MAP_H + y, 1) + (y % 3 ? "" : " \t");
      laid += "\r\n";
   }
   ASSERT_EQ(LoadBytes(laid), nullptr);
   EXPECT_EQ(BoardPicture(), Picture(SAMPLE));
}

TEST_F(LevelFiles, WhatFollowsThe176thCharacterIsNotRead)
{
   // Even characters that are no tile, after the 176th.
   ASSERT_EQ(LoadBytes(LevelText(SAMPLE) + "bbbbZZ9\n\xff"), nullptr);
   EXPECT_EQ(BoardPicture(), Picture(SAMPLE));
}

TEST_F(LevelFiles, AShortFileFillsTheCellsLeftWithItsLastCharacter)
{
   // 100 characters: columns 0 to 8 and the first character of column 9,
   // which is row 0 of column 9; every cell after it in level-text order
   // gets its code.
   std::string text = LevelText(SAMPLE).substr(0, 100);
   text[99] = 'e';
   ASSERT_EQ(LoadBytes(text + "\n  \n"), nullptr);
   Rows want = SAMPLE;
   for (int k = 99; k < MAP_CELLS; k++) want[k % MAP_H][k / MAP_H] = '*';
   EXPECT_EQ(BoardPicture(), Picture(want));
}

TEST_F(LevelFiles, OneCharacterFillsTheWholeBoard)
{
   ASSERT_EQ(LoadBytes("\n d\n"), nullptr);
   EXPECT_EQ(BoardPicture(), Picture(Rows(MAP_H, std::string(MAP_W, '?'))));
}

// Each load that fails gives its reason and leaves the board as it was.
struct BadLoad {
   const char *what;
   std::string bytes;
   const char *why;
};

std::ostream &operator<<(std::ostream &out, const BadLoad &c) { return out << c.what; }


class LoadFailures : public LevelFiles, public ::testing::WithParamInterface<BadLoad> {};

TEST_P(LoadFailures, LeaveTheBoardAsItWas)
{
   SetBoard(SAMPLE);
   const char *why = LoadBytes(GetParam().bytes);
   ASSERT_NE(why, nullptr);
   EXPECT_STREQ(why, GetParam().why);
   EXPECT_EQ(BoardPicture(), Picture(SAMPLE));
}

std::string Text175() { return std::string(175, 'b'); }

INSTANTIATE_TEST_SUITE_P(
   Editor, LoadFailures,
   ::testing::Values(
      BadLoad{"empty", "", "in.qib holds no level, only white space"},
      BadLoad{"blanks", " \n\t\r\n  ", "in.qib holds no level, only white space"},
      BadLoad{"first", "Abbb", "in.qib: character 1 is 'A', not a tile (a to i)"},
      BadLoad{"last", Text175() + "j", "in.qib: character 176 is 'j', not a tile (a to i)"},
      BadLoad{"digit", "bb 0bb", "in.qib: character 3 is '0', not a tile (a to i)"},
      BadLoad{"high", "b\xe9", "in.qib: character 2 is byte 233, not a tile (a to i)"},
      BadLoad{"control", "bb\x01", "in.qib: character 3 is byte 1, not a tile (a to i)"},
      BadLoad{"short_bad", "bbb`", "in.qib: character 4 is '`', not a tile (a to i)"}),
   [](const ::testing::TestParamInfo<BadLoad> &info) { return std::string(info.param.what); });

TEST_F(LevelFiles, LoadOfAMissingFileLeavesTheBoard)
{
   SetBoard(SAMPLE);
   EXPECT_STREQ(LoadLevelFile(Path("missing.qib").c_str()),
                "Cannot open missing.qib: No such file or directory");
   EXPECT_EQ(BoardPicture(), Picture(SAMPLE));
}

TEST_F(LevelFiles, LoadOfAFolderLeavesTheBoard)
{
   SetBoard(SAMPLE);
   ASSERT_EQ(mkdir(Path("folder.qib").c_str(), 0755), 0);
   EXPECT_STREQ(LoadLevelFile(Path("folder.qib").c_str()), "Cannot read folder.qib: Is a directory");
   EXPECT_EQ(BoardPicture(), Picture(SAMPLE));
}

}  // namespace
