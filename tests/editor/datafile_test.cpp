/*
 * Runs the editor's two checks of its datafile and compares the text each returns, where nullptr
 * means accepted. CheckDatafileLayout takes a path, so its tests write whole, damaged or packed
 * bytes into the test's own folder first. CheckDatafile takes a loaded object table, so its tests
 * alter copies of the one table that the suite loads once and shares. The program's source comes
 * in before editor_fixture.h, which uses its names, such as MAP_H and Current.
 */
#include QUIB_PROGRAM_SOURCE
// The checks of quib.dat that the editor makes at start-up: its layout, so
// that Allegro's reader never meets a file cut short, and its objects, so
// that every picture and the palette the editor uses are there.
#include <string>
#include <vector>

#include "datafile_bytes.h"
#include "editor_fixture.h"

using namespace quibedtest;
using quibtest::OneObject;

namespace {

class Datafile : public EditorTest {
protected:
   static DATAFILE *built;

   static void SetUpTestSuite()
   {
      // This runs before any test's SetUp, so Allegro must be started here for the load, although
      // EditorTest::SetUp starts it again.
      quibtest::StartAllegro();
      built = load_datafile(QUIB_DAT_PATH);
   }

   void SetUp() override
   {
      // The override hides the base version; without this call dir stays empty and
      // Path("quib.dat") would name a file in the root folder.
      EditorTest::SetUp();
      ASSERT_NE(built, nullptr) << QUIB_DAT_PATH;
   }
};

DATAFILE *Datafile::built = nullptr;

// ------------------------------------------------------------ layout

TEST_F(Datafile, TheBuiltFileHasAWholeLayout)
{
   EXPECT_EQ(CheckDatafileLayout(QUIB_DAT_PATH), nullptr);
}

TEST_F(Datafile, AFileCutShortAnywhereIsRefused)
{
   const std::string whole = ReadFile(QUIB_DAT_PATH);
   ASSERT_GT(whole.size(), 1000u);
   // The cuts start at 8, past the two four-byte marks that tell a datafile; a shorter piece may
   // be refused for another reason. 12 ends the object count, 24 the first object's header.
   std::vector<size_t> cuts = {8, 9, 11, 12, 15, 16, 20, 24, 100, whole.size() - 1};
   // 997 leaves 1 when divided by 4, so the cuts 1000, 1997, 2994 and 3991 fall at four different
   // offsets within a four-byte word.
   for (size_t n = 1000; n < whole.size(); n += 997) cuts.push_back(n);
   for (size_t n : cuts) {
      WriteFile(Path("quib.dat"), whole.substr(0, n));
      EXPECT_STREQ(CheckDatafileLayout(Path("quib.dat").c_str()), "it is cut short or damaged")
         << "cut to " << n << " bytes";
   }
}

TEST_F(Datafile, AFileThatIsNoDatafileIsRefused)
{
   for (const char *bytes : {"", "sl", "garbage, not a datafile", "slh.ALL?\0\0\0\1"}) {
      WriteFile(Path("quib.dat"), bytes);
      EXPECT_STREQ(CheckDatafileLayout(Path("quib.dat").c_str()), "it is not an Allegro datafile")
         << '"' << bytes << '"';
   }
}

TEST_F(Datafile, EachObjectMustBeOfAKnownKindWithItsOwnBytes)
{
   // OneObject takes the type, the stored size, the unpacked size and the bytes. A picture starts
   // with six bytes, big-endian depth, width and height, so 2 x 2 at depth 8 needs 6 + 4 = 10. A
   // negative unpacked size marks an object packed on its own. Strings with zero bytes inside need
   // an explicit length, or they would end at the first zero.
   struct {
      const char *what;
      std::string bytes;
      const char *why;
   } cases[] = {
      {"a whole object", OneObject("DATA", 4, 4, "abcd"), nullptr},
      {"a type that is no text", OneObject(std::string("D\0TA", 4), 4, 4, "abcd"), FOREIGN},
      {"a type with a byte above 126", OneObject("DAT\x80", 4, 4, "abcd"), FOREIGN},
      {"a kind quib.dat never holds", OneObject("FONT", 4, 4, "abcd"), FOREIGN},
      {"a whole 2 x 2 picture", OneObject("BMP ", 10, 10, std::string("\0\x08\0\x02\0\x02", 6) + "abcd"),
       nullptr},
      {"a picture short of a pixel", OneObject("BMP ", 9, 9, std::string("\0\x08\0\x02\0\x02", 6) + "abc"),
       "it is cut short or damaged"},
      {"a picture of no depth", OneObject("BMP ", 10, 10, std::string("\0\x07\0\x02\0\x02", 6) + "abcd"),
       "it is cut short or damaged"},
      {"sizes that differ", OneObject("DATA", 4, 8, "abcd"), "it is cut short or damaged"},
      {"a size past the end", OneObject("DATA", 5, 5, "abcd"), "it is cut short or damaged"},
      {"an object packed on its own", OneObject("DATA", 4, (uint32_t)-8, "abcd"),
       PACKED_OBJECT},
      {"a palette of 256 entries", OneObject("PAL ", 1024, 1024, std::string(1024, '\x3f')),
       nullptr},
      {"a palette an entry short", OneObject("PAL ", 1020, 1020, std::string(1020, '\x3f')),
       "it holds a palette of 1020 bytes, not 1024"},
   };
   for (const auto &c : cases) {
      WriteFile(Path("one.dat"), c.bytes);
      const char *why = CheckDatafileLayout(Path("one.dat").c_str());
      if (c.why)
         EXPECT_STREQ(why, c.why) << c.what;
      else
         EXPECT_EQ(why, nullptr) << c.what;
   }
}

TEST_F(Datafile, AMissingFileGivesTheReason)
{
   EXPECT_STREQ(CheckDatafileLayout(Path("none.dat").c_str()), "No such file or directory");
}

TEST_F(Datafile, AFilePackedAsAWholeIsWalkedUnpacked)
{
   const std::string packed = quibtest::PackedAsAWhole(ReadFile(QUIB_DAT_PATH), Path("scratch.dat"));
   // Proves that the helper really packed the file; otherwise the rest would only repeat the plain
   // case.
   ASSERT_EQ(packed.substr(0, 4), "slh!");
   WriteFile(Path("packed.dat"), packed);
   EXPECT_EQ(CheckDatafileLayout(Path("packed.dat").c_str()), nullptr);
   DATAFILE *loaded = load_datafile(Path("packed.dat").c_str());
   ASSERT_NE(loaded, nullptr);
   EXPECT_EQ(CheckDatafile(loaded), nullptr);
   unload_datafile(loaded);

   WriteFile(Path("cut.dat"), packed.substr(0, packed.size() / 2));
   EXPECT_STREQ(CheckDatafileLayout(Path("cut.dat").c_str()), "it is cut short or damaged");
}

// ------------------------------------------------------------ objects

TEST_F(Datafile, TheBuiltFileHoldsWhatTheEditorUses)
{
   EXPECT_EQ(CheckDatafile(built), nullptr);
}

// A copy of quib.dat's object table, cut after `count` objects.
std::vector<DATAFILE> Table(const DATAFILE *dat, int count)
{
   // Copies the entries but not their data, so a test may change an entry without touching built,
   // and must not unload the copy.
   std::vector<DATAFILE> t(dat, dat + count);
   DATAFILE end;
   std::memset(&end, 0, sizeof end);
   end.type = DAT_END;
   t.push_back(end);
   return t;
}

TEST_F(Datafile, AFileWithoutTheGamePaletteIsRefused)
{
   EXPECT_STREQ(CheckDatafile(Table(built, GAME_PAL).data()),
                "holds 11 objects, the game palette is object 11");
   std::vector<DATAFILE> t = Table(built, GAME_PAL + 1);
   t[GAME_PAL].type = DAT_BITMAP;
   EXPECT_STREQ(CheckDatafile(t.data()), "object 11 is not a palette");
}

TEST_F(Datafile, AFileWithAWrongTilePictureIsRefused)
{
   // The table ends with the palette, so a tile picture is all that can be wrong.
   std::vector<DATAFILE> t = Table(built, GAME_PAL + 1);
   t[TILE_BMP_FIRST + 7] = built[GAME_PAL];
   EXPECT_STREQ(CheckDatafile(t.data()), "object 7 is not a 40 x 40 tile picture");

   BITMAP *small = create_bitmap(40, 20);
   // A fresh copy puts object 7 right again, leaving object 2 as the one fault: still a bitmap,
   // but 20 high.
   t = Table(built, GAME_PAL + 1);
   t[TILE_BMP_FIRST + 2].dat = small;
   EXPECT_STREQ(CheckDatafile(t.data()), "object 2 is not a 40 x 40 tile picture");
   destroy_bitmap(small);
}

}  // namespace
