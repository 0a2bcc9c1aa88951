// Level texts, level sources and board pictures, for the tools around the
// game: the data converter, the solver, the tests and the benchmarks. The
// game and the editor keep readers of their own (they share no code) and do
// not include this. Header only, standard library only.
//
// A board is 16 x 11 tile codes; cell (x, y) is number x * 11 + y, the order
// of a level text, which holds one character 'a' + code per cell. A board
// picture is the board as it is seen, 11 rows of 16 characters, top row
// first, in the legend of the level sources:
//   .  empty   #  red block   !  piece   ?  target   *  filled target
//   ^ v < >    arrow tiles (gravity up, down, left, right)
#ifndef QUIB_LEVEL_TEXT_H
#define QUIB_LEVEL_TEXT_H

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <string>
#include <vector>

namespace quiblevel {

constexpr int COLUMNS = 16;               // board columns
constexpr int ROWS = 11;                  // board rows
constexpr int CELLS = COLUMNS * ROWS;     // characters in a level text
constexpr char LEGEND[] = ".#!?*^v<>";    // the picture character of tile codes 0 to 8
constexpr int TILE_CODES = 9;

using Cells = std::array<int, CELLS>;     // tile codes, cell (x, y) at x * 11 + y
using Picture = std::vector<std::string>; // rows as seen, top row first

// The tile code of a picture character, or -1 for one outside the legend.
inline int CodeOf(char ch)
{
   const char *p = std::strchr(LEGEND, ch);
   return (p && ch) ? (int)(p - LEGEND) : -1;
}

// The picture character of a tile code; '%' for a code that is no tile.
inline char CharOf(int code)
{
   return (code >= 0 && code < TILE_CODES) ? LEGEND[code] : '%';
}

// The cells of a picture. Cells beyond a short row, or below the last row,
// are empty; a character outside the legend gives -1.
inline Cells CellsOf(const Picture &rows)
{
   Cells cells;
   for (int x = 0; x < COLUMNS; x++)
      for (int y = 0; y < ROWS; y++) {
         bool drawn = y < (int)rows.size() && x < (int)rows[y].size();
         cells[x * ROWS + y] = drawn ? CodeOf(rows[y][x]) : 0;
      }
   return cells;
}

// The picture of a board, always 11 rows of 16.
inline Picture PictureOf(const Cells &cells)
{
   Picture rows(ROWS, std::string(COLUMNS, '.'));
   for (int x = 0; x < COLUMNS; x++)
      for (int y = 0; y < ROWS; y++) rows[y][x] = CharOf(cells[x * ROWS + y]);
   return rows;
}

// A picture as one string, each row ending in a line end.
inline std::string Drawn(const Picture &rows)
{
   std::string s;
   for (const std::string &row : rows) s += row + '\n';
   return s;
}

// The level text of a board: 176 characters, 'a' + code, column after column.
inline std::string TextOf(const Cells &cells)
{
   std::string text;
   for (int code : cells) text += (char)('a' + code);
   return text;
}

// The board of a level text, taken raw: the first 176 characters, each
// its character's code minus 'a', whatever it is.
inline Cells CellsOfText(const char *text)
{
   Cells cells;
   for (int k = 0; k < CELLS; k++) cells[k] = text[k] - 'a';
   return cells;
}

// ---------------------------------------------------------------- level sources

// A level source, the readable form of a built-in level: comment lines (#)
// and "key: value" lines, then a line "board:" and the board's 11 rows of 16
// cells, drawn as it is seen. Inside the board every line is a row, since a
// row may begin with a red block, '#'; empty lines are passed over there.
struct LevelSource {
   std::string title;      // the "title:" line, or empty
   int shortest = -1;      // the "shortest:" line, or -1
   std::string solution;   // the "solution:" line as written, or empty
   Picture rows;           // the board
};

// The value of a "key: value" line, blanks trimmed, if `line` is one for `key`.
inline bool Value(const std::string &line, const char *key, std::string &value)
{
   size_t n = std::strlen(key);
   if (line.compare(0, n, key) != 0 || line.size() <= n || line[n] != ':') return false;
   size_t first = line.find_first_not_of(' ', n + 1), last = line.find_last_not_of(' ');
   value = first == std::string::npos ? "" : line.substr(first, last - first + 1);
   return true;
}

// Reads a level source from `in`, which `name` names in the reasons. Returns
// nullptr, or why it is no level source: "NAME:LINE: what", or "NAME: what"
// for what no one line holds.
inline const char *ParseLevelSource(std::istream &in, const std::string &name, LevelSource &level)
{
   static std::string why;
   level = LevelSource();
   std::string line, value;
   bool inBoard = false;
   int lineNo = 0;
   while (std::getline(in, line)) {
      lineNo++;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::string at = name + ":" + std::to_string(lineNo) + ": ";
      if (!inBoard) {
         if (line == "board:") inBoard = true;
         else if (Value(line, "title", value)) level.title = value;
         else if (Value(line, "shortest", value)) level.shortest = std::atoi(value.c_str());
         else if (Value(line, "solution", value)) level.solution = value;
         continue;
      }
      if (line.empty()) continue;
      if ((int)line.size() != COLUMNS) {
         why = at + "a board row has " + std::to_string(line.size()) + " cells, not 16";
         return why.c_str();
      }
      for (char ch : line)
         if (CodeOf(ch) < 0) {
            why = at + "'" + std::string(1, ch) + "' is no cell of the legend \"" + LEGEND + "\"";
            return why.c_str();
         }
      level.rows.push_back(line);
   }
   if (!inBoard) {
      why = name + ": no \"board:\" line";
      return why.c_str();
   }
   if ((int)level.rows.size() != ROWS) {
      why = name + ": the board has " + std::to_string(level.rows.size()) + " rows, not 11";
      return why.c_str();
   }
   return nullptr;
}

// Reads the level source in the file `path`; as ParseLevelSource.
inline const char *ReadLevelSource(const std::string &path, LevelSource &level)
{
   static std::string why;
   std::ifstream in(path);
   if (!in) {
      level = LevelSource();
      why = "cannot open level source " + path;
      return why.c_str();
   }
   return ParseLevelSource(in, path, level);
}

}  // namespace quiblevel

#endif
