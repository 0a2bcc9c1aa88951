// Fuzz target: a program's walk of quib.dat's layout, CheckDatafileLayout, on
// arbitrary bytes; built once from the game and once from the editor, which
// each hold their own copy of the walk. Allegro's own datafile reader trusts
// every size in the file, so what the walk accepts is then handed to
// load_datafile: a file that the walk lets through must load, or be refused
// by Allegro, without a crash, and every palette in what loads must be the
// 1024 bytes that set_palette and fade_in read. The seeds hold palettes of
// several sizes, and a file packed as a whole, whose unpacked bytes are
// walked.
#include QUIB_PROGRAM_SOURCE

#include "allegro_fixture.h"
#include "fuzz_support.h"

// Checks every palette of a loaded table, nested tables too.
static void CheckPalettes(const DATAFILE *table)
{
   for (; table->type != DAT_END; table++) {
      if (table->type == DAT_PALETTE)
         FUZZ_CHECK(table->size == 1024, "an accepted palette is not 256 entries of 4 bytes");
      if (table->type == DAT_FILE) CheckPalettes((const DATAFILE *)table->dat);
   }
}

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
   if (loaded) {
      CheckPalettes(loaded);
      unload_datafile(loaded);
   }
   return 0;
}
