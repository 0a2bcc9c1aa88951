// The game's command line, level text, level files, built-in levels, level
// sequence, datafile check, clock counters and closing line.
#include QUIB_PROGRAM_SOURCE

#include <algorithm>
#include <atomic>
#include <climits>
#include <fstream>
#include <iterator>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "datafile_bytes.h"
#include "game_fixture.h"

using namespace quibtest;

namespace {

// A folder of its own for the level files that a test writes.
std::string TempDir()
{
   // The first call makes the folder and later calls return the same path, so every test in this
   // process shares it. Files of earlier tests are still there, which is why the tests give their
   // files different names or rewrite them on purpose.
   static std::string dir;
   if (dir.empty()) {
      // A writable array, because mkdtemp puts the name it chose over the six X characters in
      // place.
      char pattern[] = "/tmp/quib-levels-XXXXXX";
      dir = mkdtemp(pattern);
   }
   return dir;
}

// What PrintClosingLine writes on the console.
std::string ClosingLine()
{
   ::testing::internal::CaptureStdout();
   PrintClosingLine();
   std::fflush(stdout);
   return ::testing::internal::GetCapturedStdout();
}

const char CLOSING[] = "The End.  Total time wasted this session: ";

// Writes the bytes as they are, zero bytes and line ends included, and replaces what an earlier
// call left under the same name. The stream closes as the function returns, so the whole file is
// on disk before the caller hands the path to a reader.
std::string WriteFile(const std::string &name, const std::string &bytes)
{
   std::string path = TempDir() + "/" + name;
   std::ofstream out(path, std::ios::binary | std::ios::trunc);
   out << bytes;
   return path;
}

// A FIFO, or a link to `target`, in the test's folder; returns its path.
std::string MakeFifo(const std::string &name)
{
   std::string path = TempDir() + "/" + name;
   unlink(path.c_str());
   EXPECT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
   return path;
}

std::string MakeLink(const std::string &name, const char *target)
{
   std::string path = TempDir() + "/" + name;
   unlink(path.c_str());
   EXPECT_EQ(symlink(target, path.c_str()), 0) << path;
   return path;
}

// Ends the test program with SIGALRM should a reader block (on a FIFO) or
// read without end (from a device), so that such a fault fails in seconds
// instead of hanging the run.
class HangGuard {
public:
   HangGuard() { alarm(10); }
   ~HangGuard() { alarm(0); }
};

// Written as the screen shows it, 11 rows of 16, while a level text runs down the columns: cell k
// is (k / 11, k % 11). The picture is not symmetric, so a reader that mixed up rows and columns,
// or mirrored the board, would give another one.
const std::vector<std::string> SOME_BOARD = {
   "#..............#",
   ".!.?....^.......",
   "................",
   "........v.......",
   "..<.........>...",
   "................",
   "......*.........",
   "................",
   "...!.......?....",
   "................",
   "!..............#",
};

}  // namespace

using GameLevels = GameTest;

// ---------------------------------------------------------------- command line

TEST_F(GameLevels, CommandLineNamesTheLevelFileOnlyWithExactlyOneArgument)
{
   std::string longPath = "/tmp/" + std::string(300, 'x') + ".qib";
   struct Case {
      std::vector<std::string> args;
      bool fromFile;
      std::string name;
   } cases[] = {
      {{"quib"}, false, ""},
      {{"quib", "level.qib"}, true, "level.qib"},
      {{"quib", "abcdefgh.qib"}, true, "abcdefgh.qib"},   // 12 characters
      {{"quib", longPath}, true, longPath},               // kept whole
      {{"quib", "a.qib", "b.qib"}, false, ""},
   };
   // Both globals are cleared for each case, since the fourth case sets them and the fifth, with
   // two arguments, must be seen to leave them unset.
   for (const Case &c : cases) {
      FromFile = false;
      FromFileName.clear();
      std::vector<char *> argv;
      for (const std::string &a : c.args) argv.push_back(const_cast<char *>(a.c_str()));
      CheckForArguement((int)argv.size(), argv.data());
      EXPECT_EQ(FromFile, c.fromFile) << c.args.size() << " words";
      EXPECT_EQ(FromFileName, c.name);
   }
}

// ---------------------------------------------------------------- level files

TEST_F(GameLevels, LevelFilesSkipWhiteSpaceAndStopAfter176Characters)
{
   std::string text = LevelText(SOME_BOARD);
   std::string lines, blanks = " \t\r\n\v\f";
   // Each line holds one column of the board, 11 characters from cell x * 11 on, so the 16 line
   // ends fall between columns.
   for (int x = 0; x < MAP_W; x++) lines += text.substr(x * MAP_H, MAP_H) + "\n";
   // Character k is followed by k % 3 spaces (none, one, two, none and so on), after a start that
   // holds all six white-space characters.
   for (size_t k = 0; k < text.size(); k++) blanks += text[k] + std::string(k % 3, ' ');
   struct Case {
      const char *what;
      std::string bytes;
   } cases[] = {
      {"plain 176 bytes", text},
      {"16 lines of 11", lines},
      {"blanks anywhere", blanks + "\n\n"},
      {"more than 176 characters", text + "bcdefgh Z!\x01 anything"},
   };
   // The board is set to something else before each file, or a reader that did nothing would pass
   // on the board of the case before. The last text goes on with characters that would be refused
   // among the first 176, so accepting it shows that reading stops there.
   for (const Case &c : cases) {
      SetBoard({"!!!!!!!!!!!!!!!!"});
      EXPECT_EQ(LoadFromFile(WriteFile("good.qib", c.bytes).c_str()), nullptr) << c.what;
      EXPECT_EQ(BoardPicture(), Picture(SOME_BOARD)) << c.what;
   }
}

TEST_F(GameLevels, ShortLevelFileFillsTheRestWithItsLastCharacter)
{
   // The first 100 characters: cells 100 to 175 all take the 100th's code.
   std::string text = LevelText(SOME_BOARD);
   // 99 characters of the board and then a c make 100, so cell 99 and the 76 cells after it hold
   // 'c' - 'a' = 2, which is PIECE.
   ASSERT_EQ(LoadFromFile(WriteFile("short.qib", text.substr(0, 99) + "c").c_str()), nullptr);
   for (int k = 0; k < MAP_CELLS; k++) {
      int want = k < 99 ? text[k] - 'a' : PIECE;
      EXPECT_EQ(Map[k / MAP_H][k % MAP_H], want) << "cell " << k;
   }
   // One character is enough for a level. The blanks after it do not count as the last character,
   // so all 176 cells become code 1.
   ASSERT_EQ(LoadFromFile(WriteFile("one.qib", "  b \n").c_str()), nullptr);
   EXPECT_EQ(BoardPicture(), Picture(std::vector<std::string>(11, "################")));
}

TEST_F(GameLevels, UnplayableLevelFileIsRefusedWithItsReasonAndTheBoardKept)
{
   std::string text = LevelText(SOME_BOARD);
   mkdir((TempDir() + "/folder.qib").c_str(), 0755);
   struct Case {
      std::string path;
      const char *reason;
   } cases[] = {
      {TempDir() + "/missing.qib", "No such file or directory"},
      {WriteFile("empty.qib", ""), "it holds no level, only white space or nothing"},
      {WriteFile("blank.qib", " \n\t\r\v\f\n"), "it holds no level, only white space or nothing"},
      // Characters count from 1, white space skipped as the reader skips it.
      {WriteFile("letter.qib", text.substr(0, 5) + "Z" + text.substr(6)),
       "character 6 is 'Z', not a tile (a to i)"},
      {WriteFile("spaced.qib", " a\n\tb  c\r\n!" + text), "character 4 is '!', not a tile (a to i)"},
      {WriteFile("tilde.qib", "ab~" + text), "character 3 is '~', not a tile (a to i)"},
      {WriteFile("byte.qib", "\x80" + text), "character 1 is the byte 128, not a tile (a to i)"},
      {WriteFile("delete.qib", "ab\x7f" + text), "character 3 is the byte 127, not a tile (a to i)"},
      {WriteFile("nul.qib", std::string("a\0", 2) + text), "character 2 is the byte 0, not a tile (a to i)"},
      {WriteFile("late.qib", text.substr(0, 175) + "j"), "character 176 is 'j', not a tile (a to i)"},
      // Names that are no file are refused before they are opened, and a
      // read that fails is told as such.
      {TempDir() + "/folder.qib", "it is a folder, not a file"},
      {MakeFifo("fifo.qib"), "it is a FIFO, not a file"},
      {MakeLink("zero.qib", "/dev/zero"), "it is a device, not a file"},
      {MakeLink("memory.qib", "/proc/self/mem"), "Input/output error"},
   };
   HangGuard guard;
   for (const Case &c : cases) {
      SetBoard(SOME_BOARD);
      const char *why = LoadFromFile(c.path.c_str());
      ASSERT_NE(why, nullptr) << c.path;
      EXPECT_STREQ(why, c.reason) << c.path;
      EXPECT_EQ(BoardPicture(), Picture(SOME_BOARD)) << c.path;
   }
}

TEST_F(GameLevels, UnreadableLevelFileEndsTheGameWithOneLine)
{
   // Control characters in the name are shown escaped, so the line stays one.
   struct Case {
      std::string path, shown, reason;
   } cases[] = {
      {TempDir() + "/gone.qib", TempDir() + "/gone.qib", "No such file or directory"},
      {TempDir() + "/two\nlines\t\x1b.qib", TempDir() + "/two\\nlines\\t\\x1b.qib",
       "No such file or directory"},
      {MakeFifo("named.qib"), TempDir() + "/named.qib", "it is a FIFO, not a file"},
      {MakeLink("mem.qib", "/proc/self/mem"), TempDir() + "/mem.qib", "Input/output error"},
   };
   for (const Case &c : cases) {
      FromFile = true;
      FromFileName = c.path;
      EXPECT_EXIT(
         {
            alarm(10);
            NewLevel();
         },
         ::testing::ExitedWithCode(1),
         ::testing::Eq("quib: cannot read level file " + c.shown + ": " + c.reason + "\n"))
         << c.path;
   }
}

TEST_F(GameLevels, LevelFileReplacedByAFifoIsRefusedAtTheNextNewLevel)
{
   // As before R or after a level end: the file read well last time.
   FromFile = true;
   FromFileName = WriteFile("swapped.qib", LevelText(SOME_BOARD));
   NewLevel();
   ASSERT_EQ(BoardPicture(), Picture(SOME_BOARD));
   MakeFifo("swapped.qib");
   EXPECT_EXIT(
      {
         alarm(10);
         NewLevel();
      },
      ::testing::ExitedWithCode(1),
      ::testing::Eq("quib: cannot read level file " + FromFileName + ": it is a FIFO, not a file\n"));
}

// ---------------------------------------------------------------- built-in levels

TEST_F(GameLevels, BuiltInTextIsTakenByteForByte)
{
   // White space where a level file's reader would skip it, and valid tile
   // letters after the 176th byte: a reader that skipped a byte would shift
   // every later cell by one and take the first letter after the level.
   std::string text = LevelText(SOME_BOARD);
   const int blanks[] = {1, 60, 174};
   text[1] = ' ';
   text[60] = '\n';
   text[174] = '\t';
   text += "ihgfedcb";
   SetBoard({"!!!!!!!!!!!!!!!!", "????????????????"});
   Load(&text[0]);
   for (int k = 0; k < MAP_CELLS; k++) {
      if (std::find(std::begin(blanks), std::end(blanks), k) != std::end(blanks)) continue;
      EXPECT_EQ(Map[k / MAP_H][k % MAP_H], text[k] - 'a') << "cell " << k;
   }
}

TEST_F(GameLevels, NewLevelWalksTheBuiltInLevelsThenEndsTheRun)
{
   for (int n : {0, 1, 14}) {
      Level = n;
      GravDir = LEFT;
      NewLevel();
      EXPECT_EQ(GravDir, DOWN);
      EXPECT_FALSE(Quit);
      EXPECT_EQ(BoardText(), std::string((const char *)levels[n].dat, MAP_CELLS)) << "level " << n;
   }

   // Past the last one: the no-more-levels screen, straight on the screen,
   // ended by a SPACE that is already down; the board stays as it was.
   SetBoard(SOME_BOARD);
   Level = LEVEL_COUNT;
   GravDir = UP;
   key[KEY_SPACE] = 1;
   NewLevel();
   EXPECT_TRUE(Quit);
   EXPECT_EQ(GravDir, DOWN);
   EXPECT_EQ(BoardPicture(), Picture(SOME_BOARD));
   // "No more levels.  Poo on you." (28 characters) at row 236 and "Press
   // SPACE to Exit" (19) at row 244, both centred on column 320.
   EXPECT_GT(CountColour(screen, 320 - 112, 236, 320 + 111, 243, 1), 100);
   EXPECT_EQ(CountColour(screen, 0, 236, 320 - 113, 243, 1), 0);
   EXPECT_EQ(CountColour(screen, 320 + 112, 236, 639, 243, 1), 0);
   EXPECT_GT(CountColour(screen, 320 - 76, 244, 320 + 75, 251, 1), 50);
   EXPECT_EQ(CountColour(screen, 320 + 76, 244, 639, 251, 1), 0);
   EXPECT_EQ(CountColour(screen, 0, 0, 639, 235, 0), 640 * 236);
}

TEST_F(GameLevels, LevelFileIsReadAfreshAtEveryNewLevelWhateverTheLevel)
{
   FromFile = true;
   FromFileName = WriteFile("replay.qib", LevelText(SOME_BOARD));
   Level = 0;
   NewLevel();
   EXPECT_EQ(BoardPicture(), Picture(SOME_BOARD));
   std::vector<std::string> other = {"!?"};
   // FromFileName still holds this path, so the new content can reach the board only if NewLevel
   // opens the file again.
   WriteFile("replay.qib", LevelText(other));
   // Level numbers 15 and 20 would end the run with the built-in levels; with a level file they
   // must not.
   for (int n : {LEVEL_COUNT, LEVEL_COUNT + 5}) {
      Level = n;
      GravDir = RIGHT;
      SetBoard({});
      NewLevel();
      EXPECT_FALSE(Quit);
      EXPECT_EQ(GravDir, DOWN);
      EXPECT_EQ(BoardPicture(), Picture(other)) << "level " << n;
   }
}

// ---------------------------------------------------------------- datafile check

TEST_F(GameLevels, DatafileCheckNamesWhatIsMissingOrWrong)
{
   EXPECT_EQ(CheckDatafile(data), nullptr);

   // Copies of the real tables, each spoiled in one way.
   DATAFILE top[DATA_OBJECTS + 1], table[LEVEL_COUNT + 1];
   std::string badText((const char *)levels[0].dat, MAP_CELLS);
   badText[7] = '\n';
   BITMAP *small = create_bitmap(39, 40);
   struct Case {
      const char *what;
      void (*spoil)(DATAFILE *top, DATAFILE *table, const std::string &badText, BITMAP *small);
      const char *reason;
   } cases[] = {
      {"object missing", [](DATAFILE *t, DATAFILE *, const std::string &, BITMAP *) {
          t[STATUS_BMP].type = DAT_END;
       }, "it holds 12 objects, not the 13"},
      {"tile not a bitmap", [](DATAFILE *t, DATAFILE *, const std::string &, BITMAP *) {
          t[TILE_BMP_FIRST + 3].type = DAT_DATA;
       }, "object 3 is not a bitmap"},
      {"palette not a palette", [](DATAFILE *t, DATAFILE *, const std::string &, BITMAP *) {
          t[GAME_PAL].type = DAT_BITMAP;
       }, "object 11 is not a palette"},
      {"small tile", [](DATAFILE *t, DATAFILE *, const std::string &, BITMAP *s) {
          t[TILE_BMP_FIRST + 7].dat = s;
       }, "tile picture 7 is smaller than 40 x 40"},
      {"14 levels", [](DATAFILE *, DATAFILE *l, const std::string &, BITMAP *) {
          l[14].type = DAT_END;
       }, "its level table holds 14 levels, not 15"},
      {"short level", [](DATAFILE *, DATAFILE *l, const std::string &, BITMAP *) {
          l[2].size = 175;
       }, "built-in level 3 is 175 bytes long, not 176"},
      {"bad character", [](DATAFILE *, DATAFILE *l, const std::string &bad, BITMAP *) {
          l[9].dat = (void *)bad.data();
       }, "built-in level 10: character 8 is the byte 10, not a tile (a to i)"},
   };
   for (const Case &c : cases) {
      std::memcpy(top, data, sizeof top);
      std::memcpy(table, levels, sizeof table);
      top[LEVELS_DAT].dat = table;
      c.spoil(top, table, badText, small);
      const char *why = CheckDatafile(top);
      ASSERT_NE(why, nullptr) << c.what;
      EXPECT_NE(std::string(why).find(c.reason), std::string::npos) << c.what << ": " << why;
   }
   destroy_bitmap(small);
}

TEST_F(GameLevels, DatafileLayoutIsWalkedBeforeAllegroTrustsIt)
{
   EXPECT_EQ(CheckDatafileLayout(QUIB_DAT_PATH), nullptr);
   std::ifstream in(QUIB_DAT_PATH, std::ios::binary);
   std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
   ASSERT_GT(whole.size(), 1000u);
   struct Case {
      std::string bytes;
      const char *reason;
   } cases[] = {
      {whole.substr(0, whole.size() - 1), "it is cut short or damaged"},
      {whole.substr(0, whole.size() / 2), "it is cut short or damaged"},
      {whole.substr(0, 1000), "it is cut short or damaged"},
      {whole.substr(0, 9), "it is cut short or damaged"},
      {whole.substr(0, 3), "it is not an Allegro datafile"},
      {"", "it is not an Allegro datafile"},
      {"level text, not a datafile", "it is not an Allegro datafile"},
      // One object of type 0, which no loader of Allegro's serves.
      {std::string("slh.ALL.\0\0\0\1\0\0\0\0\0\0\0\0\0\0\0\0", 24),
       "it holds a kind of object that quib.dat never holds"},
      // A 2 x 2 picture of 8 bits with one pixel missing.
      {std::string("slh.ALL.\0\0\0\1BMP \0\0\0\x09\0\0\0\x09\0\x08\0\x02\0\x02" "abc", 33),
       "it is cut short or damaged"},
      // One DATA object marked as packed on its own.
      {std::string("slh.ALL.\0\0\0\1DATA\0\0\0\1\xff\xff\xff\xfe" "a", 25),
       "it holds an object packed on its own (dat -c1); quib.dat may be packed only as a whole"},
   };
   for (const Case &c : cases) {
      const char *why = CheckDatafileLayout(WriteFile("cut.dat", c.bytes).c_str());
      ASSERT_NE(why, nullptr) << c.bytes.size() << " bytes";
      EXPECT_STREQ(why, c.reason) << c.bytes.size() << " bytes";
   }
   const char *why = CheckDatafileLayout((TempDir() + "/no.dat").c_str());
   ASSERT_NE(why, nullptr);
   EXPECT_STREQ(why, "No such file or directory");
}

TEST_F(GameLevels, QuibDatPackedAsAWholeIsWalkedUnpackedAndLoads)
{
   std::ifstream in(QUIB_DAT_PATH, std::ios::binary);
   std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
   std::string packed = PackedAsAWhole(whole, TempDir() + "/scratch.dat");
   ASSERT_EQ(packed.substr(0, 4), "slh!");
   std::string path = WriteFile("packed.dat", packed);
   EXPECT_EQ(CheckDatafileLayout(path.c_str()), nullptr);
   DATAFILE *loaded = load_datafile(path.c_str());
   ASSERT_NE(loaded, nullptr);
   EXPECT_EQ(CheckDatafile(loaded), nullptr);
   unload_datafile(loaded);

   // What is walked is the unpacked bytes: a flaw inside is found there.
   EXPECT_STREQ(CheckDatafileLayout(WriteFile("half.dat", packed.substr(0, packed.size() / 2)).c_str()),
                "it is cut short or damaged");
   std::string smallPalette = OneObject("PAL ", 4, 4, "abcd");
   EXPECT_STREQ(CheckDatafileLayout(
                   WriteFile("packed-pal.dat", PackedAsAWhole(smallPalette, TempDir() + "/scratch.dat"))
                      .c_str()),
                "it holds a palette of 4 bytes, not 1024");
}

TEST_F(GameLevels, APackedFileThatCopiesBytesNotYetUnpackedIsRefused)
{
   // Packed by hand: a byte of eight flags (1: a byte as it is, 0: a copy),
   // then the bytes and copies, a copy being 12 bits of where in the 4096
   // bytes of Allegro's window and 4 of its length less 3. The first 18
   // bytes unpacked go to the window from 4078 on, where Allegro leaves
   // whatever memory held until then.
   struct Case {
      const char *what;
      std::string packed;
      const char *reason;
   } cases[] = {
      {"the count copied from the zeroed window", std::string("\x0f" "ALL.\xe6\xf1", 7), nullptr},
      {"the count copied from the byte just unpacked",
       std::string("\x1f" "ALL.\0\xf2\xf0", 8), nullptr},
      {"the count copied from a byte not yet unpacked", std::string("\x0f" "ALL.\xf2\xf1", 7),
       "it is cut short or damaged"},
      {"a copy of the window's last byte first", std::string("\x00\xff\xf0", 3),
       "it is cut short or damaged"},
      {"a copy of the window's first unset byte first", std::string("\x00\xee\xf0", 3),
       "it is cut short or damaged"},
      // Three zeros, each byte copied already unpacked: not a datafile, but
      // no byte of it unset.
      {"a copy of the window's last zeroed byte first", std::string("\x00\xed\xf0", 3),
       "it is not an Allegro datafile"},
   };
   for (const Case &c : cases) {
      const char *why = CheckDatafileLayout(WriteFile("hand.dat", "slh!" + c.packed).c_str());
      if (c.reason)
         EXPECT_STREQ(why, c.reason) << c.what;
      else
         EXPECT_EQ(why, nullptr) << c.what << ": " << why;
   }
}

TEST_F(GameLevels, APaletteMustBeExactly256EntriesOf4Bytes)
{
   // set_palette and fade_in read 1024 bytes of whatever palette they are given.
   for (uint32_t size : {0u, 4u, 1020u, 1023u, 1024u, 1025u, 1028u, 2048u}) {
      std::string palette = Object("PAL ", size, size, std::string(size, '\x20'));
      std::string alone = OneObject("PAL ", size, size, std::string(size, '\x20'));
      // The same palette inside a nested table, after a level text.
      std::string table = Big32(2) + Object("DATA", 176, 176, std::string(176, 'a')) + palette;
      std::string nested = OneObject("FILE", table.size(), table.size(), table);
      std::string want = "it holds a palette of " + std::to_string(size) + " bytes, not 1024";
      for (const std::string &bytes : {alone, nested}) {
         const char *why = CheckDatafileLayout(WriteFile("palette.dat", bytes).c_str());
         if (size == 1024)
            EXPECT_EQ(why, nullptr) << size << " bytes: " << why;
         else
            EXPECT_STREQ(why, want.c_str()) << size << " bytes";
      }
   }
}

TEST_F(GameLevels, QuibDatIsReadWithinABoundOf16MB)
{
   // An empty table, then zeros up to the length: the walk takes what follows
   // the table as Allegro does, so only the length can refuse it.
   const size_t limit = 16 << 20;
   std::string empty = Big32(F_NOPACK_MAGIC) + Big32(DAT_MAGIC) + Big32(0);
   struct Case {
      const char *what;
      size_t length;
      bool packed;
      const char *reason;
   } cases[] = {
      {"16 MB", limit, false, nullptr},
      {"a byte more", limit + 1, false, "it is longer than 16 MB, and a quib.dat is far shorter"},
      {"16 MB unpacked", limit, true, nullptr},
      {"a byte more unpacked", limit + 1, true,
       "unpacked, it is longer than 16 MB, and a quib.dat is far shorter"},
   };
   std::string path = TempDir() + "/long.dat";
   for (const Case &c : cases) {
      // Packed, the length is that of the bytes after the magic number.
      std::string bytes = empty;
      bytes.resize(c.packed ? 4 + c.length : c.length);
      if (c.packed) {
         bytes = PackedAsAWhole(bytes, TempDir() + "/scratch.dat");
         ASSERT_LT(bytes.size(), limit / 4) << c.what << ": the packed file is short";
      }
      WriteFile("long.dat", bytes);
      const char *why = CheckDatafileLayout(path.c_str());
      if (c.reason)
         EXPECT_STREQ(why, c.reason) << c.what;
      else
         EXPECT_EQ(why, nullptr) << c.what << ": " << why;
   }
   unlink(path.c_str());
   unlink((TempDir() + "/scratch.dat").c_str());
}

TEST_F(GameLevels, QuibDatThatIsNoFileIsRefusedAtOnce)
{
   mkdir((TempDir() + "/folder.dat").c_str(), 0755);
   struct Case {
      std::string path;
      const char *reason;
   } cases[] = {
      {TempDir() + "/no.dat", "No such file or directory"},
      {TempDir() + "/folder.dat", "it is a folder, not a file"},
      {MakeFifo("fifo.dat"), "it is a FIFO, not a file"},
      {MakeLink("zero.dat", "/dev/zero"), "it is a device, not a file"},
      {MakeLink("random.dat", "/dev/urandom"), "it is a device, not a file"},
      {MakeLink("memory.dat", "/proc/self/mem"), "Input/output error"},
   };
   HangGuard guard;
   for (const Case &c : cases) EXPECT_STREQ(CheckDatafileLayout(c.path.c_str()), c.reason) << c.path;
}

// ---------------------------------------------------------------- clock

TEST_F(GameLevels, RunTimeRollsOverAtSixtySeconds)
{
   struct Case {
      int min, sec, wantMin, wantSec;
   } cases[] = {{0, 0, 0, 1}, {0, 58, 0, 59}, {0, 59, 1, 0}, {74, 59, 75, 0}};
   for (const Case &c : cases) {
      TotalTimeMin = c.min;
      TotalTimeSec = c.sec;
      TotalTimeUpdate();
      EXPECT_EQ(TotalTimeMin, c.wantMin);
      EXPECT_EQ(TotalTimeSec, c.wantSec);
   }

   // The callback runs on the timer's thread, so a reader on another thread
   // must never find the seconds at 60, not even for the moment between an
   // increment and the roll-over. A second thread reads them without pause
   // while this one makes whole minutes of calls, and the calls go on until
   // the reader has seen the seconds change often: two threads that share
   // one processor by turns see few changes, and a callback that stores 60
   // before it rolls over is seen at it only by threads that truly run side
   // by side. Then it is seen many times over. The cap ends the calls on a
   // machine with a single processor.
   const int64_t MINUTES = 20000, MOST_MINUTES = 200000, CHANGES = 100000;
   TotalTimeMin = 0;
   TotalTimeSec = 0;
   std::atomic<bool> reading{false}, done{false};
   std::atomic<int64_t> changes{0};
   int64_t reads = 0, outside = 0;
   int32_t seen = 0;
   std::thread watcher([&] {
      reading = true;
      int32_t last = 0;
      int64_t changed = 0;
      while (!done) {
         int32_t sec = TotalTimeSec;
         reads++;
         if (sec != last) changes.store(++changed, std::memory_order_relaxed), last = sec;
         if (sec < 0 || sec > 59) outside++, seen = sec;
      }
   });
   while (!reading) {
      // The calls start once the watcher reads.
   }
   int64_t minutes = 0;
   for (; minutes < MOST_MINUTES &&
          (minutes < MINUTES || changes.load(std::memory_order_relaxed) < CHANGES);
        minutes++)
      for (int k = 0; k < 60; k++) TotalTimeUpdate();
   for (int k = 0; k < 37; k++) TotalTimeUpdate();
   done = true;
   watcher.join();
   EXPECT_EQ(outside, 0) << "the watcher saw the seconds at " << seen << " in " << outside
                         << " of its " << reads << " reads";
   EXPECT_EQ(TotalTimeMin, minutes);
   EXPECT_EQ(TotalTimeSec, 37);
}

TEST_F(GameLevels, CallbacksTouchOnlyTheirOwnCounters)
{
   // Three different start values, and all three callbacks run before any check, so one that
   // changed another's counter would show.
   SpeedTarget = 7;
   KeySensativityCounter = 3;
   Time = 41;
   SpeedUpdate();
   KeySensativityUpdate();
   TimeUpdate();
   EXPECT_EQ(SpeedTarget, 8);
   EXPECT_EQ(KeySensativityCounter, 0);
   EXPECT_EQ(Time, 42);
   KeySensativityUpdate();   // resets do not add up
   EXPECT_EQ(KeySensativityCounter, 0);
}

TEST_F(GameLevels, CatchUpComparisonHoldsAcrossTheCounterWrap)
{
   // The wrapped cases need the difference taken modulo 2^32: INT32_MIN - INT32_MAX is 1, so a
   // step is due, and INT32_MAX - INT32_MIN is -1, so none is. A plain target > actual would
   // answer both the wrong way round.
   struct Case {
      int32_t target, actual;
      bool due;
   } cases[] = {
      {0, 0, false},
      {1, 0, true},
      {5, 5, false},
      {4, 5, false},
      {INT32_MIN, INT32_MAX, true},           // SpeedTarget has wrapped, one step due
      {INT32_MIN + 2, INT32_MAX - 1, true},
      {INT32_MAX, INT32_MIN, false},
   };
   for (const Case &c : cases) {
      SpeedTarget = c.target;
      EXPECT_EQ(StepDue(c.actual), c.due) << c.target << " against " << c.actual;
   }
   // The last case left the counter at INT32_MAX.
   SpeedTarget = 0;
}

TEST_F(GameLevels, ClosingLineShowsMinutesAndTwoDigitSecondsWithNoLineEnd)
{
   struct Case {
      int min, sec;
      const char *tail;
   } cases[] = {{0, 0, "0:00"},  {0, 5, "0:05"},   {0, 59, "0:59"}, {1, 0, "1:00"},
                {3, 7, "3:07"},  {10, 0, "10:00"}, {75, 40, "75:40"}};
   for (const Case &c : cases) {
      TotalTimeMin = c.min;
      TotalTimeSec = c.sec;
      EXPECT_EQ(ClosingLine(), std::string(CLOSING) + c.tail);
   }
}

TEST_F(GameLevels, ClosingLineAfterWholeSecondsOfTheRunClock)
{
   // Where the leading zero stops and where the minute turns, counted by the
   // real callback from a run's start.
   struct Case {
      int calls;
      const char *tail;
   } cases[] = {{9, "0:09"}, {10, "0:10"}, {59, "0:59"}, {60, "1:00"}};
   for (const Case &c : cases) {
      TotalTimeMin = 0;
      TotalTimeSec = 0;
      for (int k = 0; k < c.calls; k++) TotalTimeUpdate();
      EXPECT_EQ(ClosingLine(), std::string(CLOSING) + c.tail) << c.calls << " seconds";
   }
}
