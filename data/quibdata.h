// quibdata's shared names: the geometry and palette slots of the pictures,
// and the one failure path of the data build.
#ifndef QUIBDATA_H
#define QUIBDATA_H

#include <string>

constexpr int TILE_SIZE = 40;     // a tile picture is TILE_SIZE square
constexpr int HELP_W = 640;       // the help page shows the top 640 x 220
constexpr int HELP_H = 220;
constexpr int STATUS_W = 640;     // the status strip, rows 440 to 479
constexpr int STATUS_H = 40;

// Game palette: 0 black (empty cells, text shadows, dialog background),
// 1 near white (status texts, dialog foreground), 2 mid grey (greyed items).
constexpr int C_BLACK = 0, C_WHITE = 1, C_GREY = 2;

// Help palette: the help page's four text colours.
constexpr int H_PARA = 208, H_KEYS = 193, H_WARN = 10, H_FOOT = 224;

// Prints "quibdata: WHY" on stderr and stops the build with status 1.
[[noreturn]] void Fail(const std::string &why);

// Draws every picture and palette and saves them as 8-bit BMP files in dir:
// tile1.bmp to tile8.bmp (tile codes 1 to 8), gamepal.bmp and helppal.bmp
// (carriers of the two palettes), help.bmp and status.bmp.
void WriteArt(const std::string &dir);

#endif
