// Test support: datafiles laid out by hand, byte by byte, for the tests of
// both programs' walks of quib.dat's layout, and Allegro's own packing of a
// datafile as a whole. Needs Allegro started (for the packing).
#ifndef QUIB_DATAFILE_BYTES_H
#define QUIB_DATAFILE_BYTES_H

#include <allegro.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace quibtest {

// A 32-bit number as a datafile stores it, big-endian.
inline std::string Big32(uint32_t v)
{
   return {(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
}

// One object without properties: its type, its two sizes and its bytes.
inline std::string Object(const std::string &type, uint32_t stored, uint32_t full,
                          const std::string &body)
{
   return type + Big32(stored) + Big32(full) + body;
}

// An unpacked datafile of one object: the two magic numbers, the object
// count, then the object.
inline std::string OneObject(const std::string &type, uint32_t stored, uint32_t full,
                             const std::string &body)
{
   return Big32(F_NOPACK_MAGIC) + Big32(DAT_MAGIC) + Big32(1) + Object(type, stored, full, body);
}

// `unpacked` (an unpacked datafile, its magic number first) packed as a
// whole by Allegro's own packfile writer, as dat -c2 packs it; `scratch` is
// a path the packing may use.
inline std::string PackedAsAWhole(const std::string &unpacked, const std::string &scratch)
{
   PACKFILE *out = pack_fopen(scratch.c_str(), F_WRITE_PACKED);
   if (!out) return "";
   pack_fwrite(unpacked.data() + 4, (long)unpacked.size() - 4, out);
   pack_fclose(out);
   std::ifstream in(scratch, std::ios::binary);
   std::ostringstream s;
   s << in.rdbuf();
   return s.str();
}

}  // namespace quibtest

#endif
