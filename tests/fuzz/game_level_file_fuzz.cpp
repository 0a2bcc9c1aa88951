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
   const int32_t level = Level;
   const int grav = GravDir;
   quibfuzz::CheckLevelFileReader(bytes, size, LoadFromFile);
   FUZZ_CHECK(Level == level && GravDir == grav, "reading a level file changed the level or gravity");
   return 0;
}
