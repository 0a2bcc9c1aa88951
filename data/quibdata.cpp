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
#include <string>

#include "level_text.h"
#include "quibdata.h"

// ---------------------------------------------------------------- failure

void Fail(const std::string &why)
{
   std::fprintf(stderr, "quibdata: %s\n", why.c_str());
   std::exit(1);
}

// ---------------------------------------------------------------- levels

// The name of a level source: its file name without the folder and ".txt".
static std::string LevelName(const std::string &path)
{
   std::string name = path.substr(path.find_last_of('/') + 1);
   if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
      name.resize(name.size() - 4);
   return name;
}

// Converts each level source into its level text, written to DIR/levelNAME
// for the source NAME.txt: 176 bytes, nothing else. The first source that is
// no level source stops the build with the reason.
static void WriteLevels(const std::string &dir, int count, char **sources)
{
   for (int n = 0; n < count; n++) {
      quiblevel::LevelSource level;
      if (const char *why = quiblevel::ReadLevelSource(sources[n], level)) Fail(why);
      std::string text = quiblevel::TextOf(quiblevel::CellsOf(level.rows));
      std::string path = dir + "/level" + LevelName(sources[n]);
      std::ofstream out(path, std::ios::binary);
      out.write(text.data(), (std::streamsize)text.size());
      out.close();
      if (!out) Fail("cannot write " + path);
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
