// Fuzz support, shared by the targets of both programs: included after the
// program's own source (so MAP_W, MAP_H and the global Map are the
// program's). What each target asserts, it asserts with FUZZ_CHECK, which
// prints the broken promise and aborts, so libFuzzer keeps the input.
//
// Out-of-board reads and writes are AddressSanitizer's part: the board is a
// global, which ASan surrounds with poisoned red zones, the readers' own
// arrays are on the instrumented stack, and the texts are heap copies of
// exactly the fuzzed length.
#ifndef QUIB_FUZZ_SUPPORT_H
#define QUIB_FUZZ_SUPPORT_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define FUZZ_CHECK(cond, what)                                                             \
   do {                                                                                    \
      if (!(cond)) {                                                                       \
         std::fprintf(stderr, "\nfuzz check failed (%s:%d): %s\n  [%s]\n", __FILE__,      \
                      __LINE__, what, #cond);                                              \
         std::abort();                                                                     \
      }                                                                                    \
   } while (0)

namespace quibfuzz {

using Board = int32_t[MAP_W][MAP_H];

// A file that lives in memory only: a memfd, opened by the readers through
// its /proc/self/fd path as any file would be. Where memfd_create is missing,
// a file in /dev/shm (memory too) or, last, in /tmp.
class MemFile {
public:
   MemFile()
   {
      fd_ = memfd_create("quib-fuzz-level", 0);
      if (fd_ >= 0) {
         path_ = "/proc/self/fd/" + std::to_string(fd_);
         return;
      }
      for (const char *dir : {"/dev/shm", "/tmp"}) {
         std::string pattern = std::string(dir) + "/quib-fuzz-XXXXXX";
         fd_ = mkstemp(&pattern[0]);
         if (fd_ >= 0) {
            path_ = pattern;
            return;
         }
      }
      std::fprintf(stderr, "fuzz: cannot make a file for the level texts\n");
      std::abort();
   }

   // Makes the file hold exactly these bytes; returns its path.
   const char *Write(const uint8_t *bytes, size_t size)
   {
      FUZZ_CHECK(ftruncate(fd_, 0) == 0, "fuzz set-up: ftruncate");
      size_t done = 0;
      while (done < size) {
         ssize_t n = pwrite(fd_, bytes + done, size - done, (off_t)done);
         FUZZ_CHECK(n > 0, "fuzz set-up: pwrite");
         done += (size_t)n;
      }
      return path_.c_str();
   }

private:
   int fd_ = -1;
   std::string path_;
};

// Fills the board with valid codes in a pattern that depends on `seed`, so
// that "left as it was" is told apart from "filled with the same".
inline void FillBoard(Board &board, uint32_t seed)
{
   uint32_t x = seed * 2654435761u + 12345u;
   for (int i = 0; i < MAP_W; i++)
      for (int j = 0; j < MAP_H; j++) {
         x = x * 1103515245u + 12345u;
         board[i][j] = (int32_t)((x >> 16) % 9);
      }
}

inline bool SameBoard(const Board &a, const Board &b)
{
   return std::memcmp(a, b, sizeof(Board)) == 0;
}

inline bool CodesInRange(const Board &board)
{
   for (int i = 0; i < MAP_W; i++)
      for (int j = 0; j < MAP_H; j++)
         if (board[i][j] < 0 || board[i][j] > 8) return false;
   return true;
}

// White space as `stream >> char` skips it in the classic locale.
inline bool StreamSpace(uint8_t c)
{
   return c == ' ' || (c >= '\t' && c <= '\r');
}

// The level-file rules as both programs document them, written plainly:
// white space is skipped, the first 176 other characters are the cells
// (cell k is (k / 11, k % 11)), each must be a to i, the rest is not read,
// and a file that ends early fills the cells left with its last character.
// A file with no such character at all, or a bad one among the 176, is
// refused. Returns whether it is accepted, and the board it gives.
inline bool DocumentedReading(const uint8_t *bytes, size_t size, Board &out)
{
   int taken = 0;
   int32_t last = -1;
   for (size_t k = 0; k < size && taken < MAP_W * MAP_H; k++) {
      uint8_t c = bytes[k];
      if (StreamSpace(c)) continue;
      if (c < 'a' || c > 'i') return false;
      last = c - 'a';
      out[taken / MAP_H][taken % MAP_H] = last;
      taken++;
   }
   if (taken == 0) return false;
   for (; taken < MAP_W * MAP_H; taken++) out[taken / MAP_H][taken % MAP_H] = last;
   return true;
}

// A reason for a refusal is one short printable line: the game puts it into
// its one line on stderr, the editor into a line of an alert box, which is at
// most 80 characters of the 8-pixel font across the 640-pixel screen (the
// files here have one-character names).
inline void CheckReason(const char *why)
{
   FUZZ_CHECK(why[0] != '\0', "a refusal gives an empty reason");
   size_t n = std::strlen(why);
   FUZZ_CHECK(n <= 80, "a refusal's reason is longer than a screen line");
   for (size_t k = 0; k < n; k++)
      FUZZ_CHECK(why[k] >= 32 && why[k] < 127, "a refusal's reason holds a byte that is not printable");
}

// Runs a program's level-file reader, `read` (a path in, nullptr or the
// reason out), on `bytes` as a file, from a board filled anew, and checks it
// against the documented rules: an accepted file gives their board, all
// codes 0 to 8; a refused file is one they refuse, has a one-line reason and
// leaves the board as it was. Returns whether the file was accepted.
template <typename Reader>
bool CheckLevelFileReader(const uint8_t *bytes, size_t size, Reader read)
{
   static MemFile file;
   const char *path = file.Write(bytes, size);

   FillBoard(Map, (uint32_t)size * 31u + (size ? bytes[size - 1] : 0u));
   Board before;
   std::memcpy(before, Map, sizeof before);

   const char *why = read(path);

   Board want;
   bool accepted = DocumentedReading(bytes, size, want);
   if (why) {
      CheckReason(why);
      FUZZ_CHECK(SameBoard(Map, before), "a refused level file changed the board");
      FUZZ_CHECK(!accepted, "a level file that the rules accept was refused");
      return false;
   }
   FUZZ_CHECK(CodesInRange(Map), "an accepted level file left a code outside 0 to 8");
   FUZZ_CHECK(accepted, "a level file that the rules refuse was accepted");
   FUZZ_CHECK(SameBoard(Map, want), "the board is not the one the rules give");
   return true;
}

}  // namespace quibfuzz

#endif
