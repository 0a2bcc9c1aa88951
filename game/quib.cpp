// quib: the game program. One file: the game clock, level loading, the board
// rules and the screens, drawn with Allegro's 4.0 calls in 640 x 480 x 8.
// It reads quib.dat from the current directory and, if one is named on the
// command line, a level file; it writes only the closing line on the console.
#include <allegro.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

// ================================================================ constants

constexpr int MAP_W = 16;                    // board columns
constexpr int MAP_H = 11;                    // board rows
constexpr int MAP_CELLS = MAP_W * MAP_H;     // characters in a level text
constexpr int TILE_SIZE = 40;                // pixels per cell side
constexpr int STATUS_Y = 440;                // first row of the status strip
constexpr int LEVEL_COUNT = 15;              // built-in levels

// Tile codes: what a cell holds. A level text stores code c as 'a' + c.
enum {
   EMPTY = 0,
   RED_BLOCK = 1,
   PIECE = 2,          // a "!" piece, the only thing that moves
   QUESTION = 3,       // a "?" target
   WOOT = 4,           // a filled target
   GRAV_UP = 5,        // arrow tiles: code GRAV_UP + d turns the gravity to d
   GRAV_DOWN = 6,
   GRAV_LEFT = 7,
   GRAV_RIGHT = 8,
   TILE_CODES = 9      // codes 0 to 8 are all a cell may hold
};

// Gravity directions: the move against the gravity is not allowed.
enum { UP = 0, DOWN = 1, LEFT = 2, RIGHT = 3 };

// Objects of quib.dat, by index.
enum {
   TILE_BMP_FIRST = 0,   // 0 to 7: pictures of tile codes 1 to 8
   HELP_PAL = 8,         // the help page's palette
   HELP_BMP = 9,         // the help page's title picture, top 640 x 220 shown
   LEVELS_DAT = 10,      // nested datafile: the built-in level texts
   GAME_PAL = 11,        // the palette of everything else
   STATUS_BMP = 12,      // the status strip's picture
   DATA_OBJECTS = 13
};

const char DATAFILE_NAME[] = "quib.dat";

#ifndef QUIB_NO_MAIN
int main() { return 0; }
END_OF_MAIN()
#endif
