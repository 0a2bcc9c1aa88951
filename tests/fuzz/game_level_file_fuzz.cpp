// Fuzz target: the game's level-file reader, LoadFromFile, on arbitrary
// bytes. The bytes are a file in memory (a memfd) that the reader opens by
// its path like any level file. Asserts, besides AddressSanitizer's and
// UndefinedBehaviorSanitizer's checks of every read and write:
//  - an accepted file leaves only codes 0 to 8 on the board, and exactly the
//    board that the documented rules give;
//  - a refused file leaves the board as it was, and is one the documented
//    rules refuse too, with a reason of one printable line;
//  - the reader touches nothing of the game but the board.
#include QUIB_PROGRAM_SOURCE

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
   static quibfuzz::MemFile file;
   const char *path = file.Write(bytes, size);

   quibfuzz::FillBoard(Map, (uint32_t)size * 31u + (size ? bytes[size - 1] : 0u));
   quibfuzz::Board before;
   std::memcpy(before, Map, sizeof before);
   const int32_t level = Level;
   const int grav = GravDir;

   const char *why = LoadFromFile(path);

   quibfuzz::Board want;
   bool accepted = quibfuzz::DocumentedReading(bytes, size, want);
   if (why) {
      quibfuzz::CheckReason(why);
      FUZZ_CHECK(quibfuzz::SameBoard(Map, before), "a refused level file changed the board");
      FUZZ_CHECK(!accepted, "the game refused a level file that the rules accept");
   } else {
      FUZZ_CHECK(quibfuzz::CodesInRange(Map), "an accepted level file left a code outside 0 to 8");
      FUZZ_CHECK(accepted, "the game accepted a level file that the rules refuse");
      FUZZ_CHECK(quibfuzz::SameBoard(Map, want), "the board is not the one the rules give");
   }
   FUZZ_CHECK(Level == level && GravDir == grav, "reading a level file changed the level or gravity");
   return 0;
}
