// The game's board and gravity as the solver's model sees them, and back.
// Included after the game's own source, whose Map and GravDir it reads.
#ifndef QUIB_LEVELS_GAME_BOARD_H
#define QUIB_LEVELS_GAME_BOARD_H

#include "tools/quibsolve/solver.h"

inline quibsolve::Board GameBoard()
{
   quibsolve::Board b;
   for (int x = 0; x < MAP_W; x++)
      for (int y = 0; y < MAP_H; y++) b.at(x, y) = (uint8_t)Map[x][y];
   b.grav = GravDir;
   return b;
}

inline void SetGameBoard(const quibsolve::Board &b)
{
   for (int x = 0; x < MAP_W; x++)
      for (int y = 0; y < MAP_H; y++) Map[x][y] = b.at(x, y);
   GravDir = b.grav;
}

#endif
