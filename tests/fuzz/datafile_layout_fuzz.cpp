// Fuzz target: a program's walk of quib.dat's layout, CheckDatafileLayout, on
// arbitrary bytes; built once from the game and once from the editor, which
// each have their own walk. Allegro's own datafile reader trusts every size
// in the file, so what the walk accepts is then handed to load_datafile: a
// file that the walk lets through must load, or be refused by Allegro,
// without a crash.
#include QUIB_PROGRAM_SOURCE

#include "allegro_fixture.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
   static quibfuzz::MemFile file;
   quibtest::StartAllegro();
   const char *path = file.Write(bytes, size);
   const char *why = CheckDatafileLayout(path);
   if (why) {
      FUZZ_CHECK(*why && !std::strchr(why, '\n'), "a refusal's reason is one line");
      return 0;
   }
   DATAFILE *loaded = load_datafile(path);
   if (loaded) unload_datafile(loaded);
   return 0;
}
