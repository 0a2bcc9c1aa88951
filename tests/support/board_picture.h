// Test support: boards as pictures. A board is written as the rows seen on
// the screen, top row first, in the legend of the level sources
// (data/level_text.h), so a failing comparison prints both boards as they
// look. Rows shorter than 16 cells are padded with empty cells, missing rows
// too. Needs the program's Map, MAP_W and MAP_H: include it after the program.
#ifndef QUIB_BOARD_PICTURE_H
#define QUIB_BOARD_PICTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "data/level_text.h"

namespace quibtest {

using quiblevel::CodeOf;

static_assert(MAP_W == quiblevel::COLUMNS && MAP_H == quiblevel::ROWS,
              "the program's board is the level text's board");

// Map's cells in level-text order.
inline quiblevel::Cells MapCells()
{
   quiblevel::Cells cells;
   for (int x = 0; x < MAP_W; x++)
      for (int y = 0; y < MAP_H; y++) cells[x * MAP_H + y] = Map[x][y];
   return cells;
}

// Puts a picture into Map; a character outside the legend gives -1.
inline void SetBoard(const std::vector<std::string> &rows)
{
   quiblevel::Cells cells = quiblevel::CellsOf(rows);
   for (int x = 0; x < MAP_W; x++)
      for (int y = 0; y < MAP_H; y++) Map[x][y] = cells[x * MAP_H + y];
}

// The picture that SetBoard(rows) would make, a line per row, so that
// EXPECT_EQ shows the boards; '%' for a cell that holds no tile.
inline std::string Picture(const std::vector<std::string> &rows)
{
   return "\n" + quiblevel::Drawn(quiblevel::PictureOf(quiblevel::CellsOf(rows)));
}

// Map as a picture, in Picture's form.
inline std::string BoardPicture()
{
   return "\n" + quiblevel::Drawn(quiblevel::PictureOf(MapCells()));
}

// A level text (176 characters, column after column) for a picture.
inline std::string LevelText(const std::vector<std::string> &rows)
{
   return quiblevel::TextOf(quiblevel::CellsOf(rows));
}

// Map as a level text, to hold against a built-in level's bytes.
inline std::string BoardText()
{
   return quiblevel::TextOf(MapCells());
}

}  // namespace quibtest

#endif
