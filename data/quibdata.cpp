// quibdata: makes the sources of quib.dat. "art DIR" draws every picture and
// palette of the game with Allegro's own calls and saves them as 8-bit BMP
// files; "levels DIR SRC..." turns the readable level sources into the
// 176-byte level texts. Deterministic: same sources, same bytes. Loud: any
// bad size, count or character stops the build with a message.
#include <allegro.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quibdata.h"

// ---------------------------------------------------------------- failure

void Fail(const std::string &why)
{
   std::fprintf(stderr, "quibdata: %s\n", why.c_str());
   std::exit(1);
}

// ---------------------------------------------------------------- levels

// The readable source of one level: comment lines (#) and "key: value"
// lines, then "board:" and 11 rows of 16 cells, drawn as the board is seen.
static const char LEVEL_LEGEND[] = ".#!?*^v<>";   // tile codes 0 to 8

static std::string ConvertLevel(const std::string &path)
{
   std::ifstream in(path);
   if (!in) Fail("cannot open level source " + path);
   std::vector<std::string> rows;
   std::string line;
   bool inBoard = false;
   int lineNo = 0;
   while (std::getline(in, line)) {
      lineNo++;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!inBoard) {
         if (line == "board:") inBoard = true;
         continue;
      }
      // Inside the board every line is a row: a row may begin with a red block.
      if (line.empty()) continue;
      if ((int)line.size() != MAP_W)
         Fail(path + ":" + std::to_string(lineNo) + ": a board row has " +
              std::to_string(line.size()) + " cells, not 16");
      for (char ch : line)
         if (!std::strchr(LEVEL_LEGEND, ch) || ch == 0)
            Fail(path + ":" + std::to_string(lineNo) + ": '" + std::string(1, ch) +
                 "' is no cell of the legend \"" + LEVEL_LEGEND + "\"");
      rows.push_back(line);
   }
   if (!inBoard) Fail(path + ": no \"board:\" line");
   if ((int)rows.size() != MAP_H)
      Fail(path + ": the board has " + std::to_string(rows.size()) + " rows, not 11");
   // The level text runs down each column in turn.
   std::string text;
   for (int x = 0; x < MAP_W; x++)
      for (int y = 0; y < MAP_H; y++)
         text += (char)('a' + (std::strchr(LEVEL_LEGEND, rows[y][x]) - LEVEL_LEGEND));
   return text;
}

static void WriteLevels(const std::string &dir, int count, char **sources)
{
   for (int n = 0; n < count; n++) {
      std::string text = ConvertLevel(sources[n]);
      char name[32];
      std::snprintf(name, sizeof name, "/level%02d", n + 1);
      std::ofstream out(dir + name, std::ios::binary);
      out.write(text.data(), (std::streamsize)text.size());
      out.close();
      if (!out) Fail("cannot write " + dir + name);
   }
}

// ---------------------------------------------------------------- main

int main(int argc, char **argv)
{
   if (argc >= 3 && std::strcmp(argv[1], "art") == 0) {
      if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) Fail("Allegro would not start");
      set_color_depth(8);
      WriteArt(argv[2]);
      return 0;
   }
   if (argc >= 4 && std::strcmp(argv[1], "levels") == 0) {
      WriteLevels(argv[2], argc - 3, argv + 3);
      return 0;
   }
   std::fprintf(stderr, "usage: quibdata art DIR | quibdata levels DIR SOURCE...\n");
   return 2;
}
END_OF_MAIN()
