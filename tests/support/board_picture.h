// Test support: boards as pictures. A board is written as the rows seen on
// the screen, top row first, with the level sources' legend, so a failing
// comparison prints both boards as they look:
//   .  empty   #  red block   !  piece   ?  target   *  filled target
//   ^ v < >    arrow tiles (gravity up, down, left, right)
// Rows shorter than 16 cells are padded with empty cells, missing rows too.
// Needs the program's Map, MAP_W and MAP_H: include it after the program.
#ifndef QUIB_BOARD_PICTURE_H
#define QUIB_BOARD_PICTURE_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quibtest {

constexpr char LEGEND[] = ".#!?*^v<>";

inline int CodeOf(char ch)
{
   const char *p = std::strchr(LEGEND, ch);
   return (p && ch) ? (int)(p - LEGEND) : -1;
}

inline char CellChar(int32_t code)
{
   return (code >= 0 && code <= 8) ? LEGEND[code] : '%';
}

// Puts a picture into Map.
inline void SetBoard(const std::vector<std::string> &rows)
{
   for (int x = 0; x < MAP_W; x++)
      for (int y = 0; y < MAP_H; y++) {
         char ch = (y < (int)rows.size() && x < (int)rows[y].size()) ? rows[y][x] : '.';
         Map[x][y] = CodeOf(ch);
      }
}

// Map as a picture, a line per row, so EXPECT_EQ shows the boards.
inline std::string BoardPicture()
{
   std::string s = "\n";
   for (int y = 0; y < MAP_H; y++) {
      for (int x = 0; x < MAP_W; x++) s += CellChar(Map[x][y]);
      s += '\n';
   }
   return s;
}

// The picture that SetBoard(rows) would make, in BoardPicture's form.
inline std::string Picture(const std::vector<std::string> &rows)
{
   std::string s = "\n";
   for (int y = 0; y < MAP_H; y++) {
      for (int x = 0; x < MAP_W; x++)
         s += (y < (int)rows.size() && x < (int)rows[y].size()) ? rows[y][x] : '.';
      s += '\n';
   }
   return s;
}

// A level text (176 characters, column after column) for a picture.
inline std::string LevelText(const std::vector<std::string> &rows)
{
   std::string text;
   for (int x = 0; x < MAP_W; x++)
      for (int y = 0; y < MAP_H; y++) {
         char ch = (y < (int)rows.size() && x < (int)rows[y].size()) ? rows[y][x] : '.';
         text += (char)('a' + CodeOf(ch));
      }
   return text;
}

}  // namespace quibtest

#endif
