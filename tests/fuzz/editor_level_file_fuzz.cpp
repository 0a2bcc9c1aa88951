// Fuzz target: the editor's level-file reader, LoadLevelFile, on arbitrary
// bytes (a file in memory, a memfd, opened by its path), and its writer,
// SaveLevelFile, on every board that the reader accepts. Asserts, besides
// AddressSanitizer's and UndefinedBehaviorSanitizer's checks:
//  - an accepted file leaves only codes 0 to 8 on the board, exactly the
//    board that the documented rules give (the game's rules);
//  - a refused file leaves the board as it was, is one the rules refuse,
//    and its reason is one printable line;
//  - an accepted board saves as its 176 characters and nothing else, leaves
//    no other file in the folder, and loads back as the same board.
#include QUIB_PROGRAM_SOURCE

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "fuzz_support.h"

namespace {

// A private folder in memory (/dev/shm) or else in /tmp, for the saves.
const std::string &SaveDir()
{
   static std::string dir;
   if (dir.empty()) {
      for (const char *base : {"/dev/shm", "/tmp"}) {
         std::string pattern = std::string(base) + "/quib-fuzz-save-XXXXXX";
         if (mkdtemp(&pattern[0])) {
            dir = pattern;
            break;
         }
      }
      FUZZ_CHECK(!dir.empty(), "fuzz set-up: no folder for the saves");
   }
   return dir;
}

int FilesIn(const std::string &dir)
{
   int n = 0;
   DIR *d = opendir(dir.c_str());
   FUZZ_CHECK(d, "fuzz set-up: opendir");
   while (dirent *e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) n++;
   closedir(d);
   return n;
}

void CheckRoundTrip()
{
   const std::string path = SaveDir() + "/level.qib";
   quibfuzz::Board saved;
   std::memcpy(saved, Map, sizeof saved);

   const char *why = SaveLevelFile(path.c_str());
   FUZZ_CHECK(why == nullptr, "an accepted board could not be saved");
   FUZZ_CHECK(quibfuzz::SameBoard(Map, saved), "saving changed the board");

   std::ifstream in(path, std::ios::binary);
   std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
   FUZZ_CHECK(text.size() == (size_t)MAP_CELLS, "a save is not exactly 176 characters");
   for (int k = 0; k < MAP_CELLS; k++)
      FUZZ_CHECK(text[k] == 'a' + saved[k / MAP_H][k % MAP_H], "a saved character is not its cell");
   FUZZ_CHECK(FilesIn(SaveDir()) == 1, "a save left another file beside the level file");

   quibfuzz::FillBoard(Map, 7u);
   why = LoadLevelFile(path.c_str());
   FUZZ_CHECK(why == nullptr, "a saved level file could not be loaded again");
   FUZZ_CHECK(quibfuzz::SameBoard(Map, saved), "a saved level file loads as another board");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
   const int32_t current = Current;
   if (quibfuzz::CheckLevelFileReader(bytes, size, LoadLevelFile)) CheckRoundTrip();
   FUZZ_CHECK(Current == current, "reading a level file changed the selected item");
   return 0;
}
