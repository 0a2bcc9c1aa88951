// quib: the game program. One file: the game clock, level loading, the board
// rules and the screens, drawn with Allegro's 4.0 calls in 640 x 480 x 8.
// It reads quib.dat from the current directory and, if one is named on the
// command line, a level file; it writes only the closing line on the console.
#include <allegro.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <string>

#include <ext/stdio_filebuf.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ================================================================ constants

constexpr int MAP_W = 16;                    // board columns
constexpr int MAP_H = 11;                    // board rows
constexpr int MAP_CELLS = MAP_W * MAP_H;     // characters in a level text
constexpr int TILE_SIZE = 40;                // pixels per cell side
constexpr int STATUS_Y = 440;                // first row of the status strip
constexpr int LEVEL_COUNT = 15;              // built-in levels
constexpr int MODE_W = 640;                  // the graphics mode, and the frame in `buffer`
constexpr int MODE_H = 480;
constexpr int SLIDE_STEP = 5;                // pixels a pass of the level-change slide moves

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

// The help page is laid out with fixed numbers for the 640 x 480 mode, not
// taken from SCREEN_W: the top-left of the help picture, then blocks of
// text, 10 pixels a line, the rules with their left edge at x 20 and the
// other lines centred on x 320, each block in its colour of the help palette.
constexpr int HELP_PICTURE_W = 640;
constexpr int HELP_PICTURE_H = 220;
constexpr int HELP_LINE_H = 10;
constexpr int HELP_RULES_X = 20;
constexpr int HELP_CENTRE_X = 320;
constexpr int HELP_RULES_Y = 250, HELP_RULES_COLOUR = 208;       // seven lines of rules
constexpr int HELP_KEYS_Y = 350, HELP_KEYS_COLOUR = 193;         // three lines of keys
constexpr int HELP_WARNING_Y = 410, HELP_WARNING_COLOUR = 10;    // a warning of two lines
constexpr int HELP_FOOTER_Y = 470, HELP_FOOTER_COLOUR = 224;     // "Press SPACE to Go Back"

// Clock periods in ticks of the PC timer, 1193181 a second.
constexpr long SPEED_PERIOD = 23863;      // BPS_TO_TIMER(50): one logic step
constexpr long KEY_PERIOD = 83510;        // MSEC_TO_TIMER(70): arrow-key gate
constexpr long SECOND_PERIOD = 1193181;   // SECS_TO_TIMER(1)

// ================================================================ globals

// Owned by start-up; touched by the main thread only.
DATAFILE *data = nullptr;       // quib.dat, loaded once, kept to the end
DATAFILE *levels = nullptr;     // its LEVELS_DAT: the built-in level texts
BITMAP *buffer = nullptr;       // the 640 x 480 off-screen frame
bool Quit = false;              // ends the frame loop; never set back
bool FromFile = false;          // a level file was named on the command line
std::string FromFileName;       // that file's name, kept whole however long

// The game clock. The timer callbacks run on Allegro's timer thread while the
// main loop reads and writes the same counters, so each is atomic: every
// load and store is whole, and the loop's increment of the key counter is
// one fetch_add, so that a reset made by its callback is never lost.
std::atomic<int32_t> SpeedTarget{0};            // 50 Hz calls: logic steps due
std::atomic<int32_t> KeySensativityCounter{0};  // steps since the 70 ms reset; 0 opens the arrows
std::atomic<int32_t> Time{0};                   // seconds spent on this level
std::atomic<int32_t> TotalTimeMin{0};           // minutes of the run
std::atomic<int32_t> TotalTimeSec{0};           // seconds of the run past the minutes, 0 to 59

// The board and the level sequence.
int32_t Map[MAP_W][MAP_H];      // tile codes, Map[x][y]; always 0 to 8
int32_t Level = 0;              // current level from 0; shown plus 1
int GravDir = DOWN;             // the gravity; DOWN at every level start

// ================================================================ clock
// Each callback touches its own counters only; its empty _end function marks
// where its code ends, for the memory lock that DOS needed.

void SpeedUpdate()
{
   SpeedTarget++;
}
void SpeedUpdate_end() {}

void KeySensativityUpdate()
{
   KeySensativityCounter = 0;
}
void KeySensativityUpdate_end() {}

void TimeUpdate()
{
   Time++;
}
void TimeUpdate_end() {}

void TotalTimeUpdate()
{
   // The roll-over is decided before the store, so 60 is never seen.
   int32_t sec = TotalTimeSec + 1;
   if (sec == 60) {
      TotalTimeSec = 0;
      TotalTimeMin++;
   } else {
      TotalTimeSec = sec;
   }
}
void TotalTimeUpdate_end() {}

// ================================================================ files (the same text in both programs)
// Both programs open files that a user names or replaces: quib.dat, level
// files. Such a name may stand for a folder, a FIFO or a device, where a
// read blocks for ever or never ends, so every file is looked at before it
// is opened, and again once it is open, in case it was replaced in between.

// Why the file that `info` describes is not a regular file, or nullptr.
const char *NotAFile(const struct stat &info)
{
   if (S_ISREG(info.st_mode)) return nullptr;
   if (S_ISDIR(info.st_mode)) return "it is a folder, not a file";
   if (S_ISFIFO(info.st_mode)) return "it is a FIFO, not a file";
   if (S_ISSOCK(info.st_mode)) return "it is a socket, not a file";
   if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "it is a device, not a file";
   return "it is not a regular file";
}

// Opens `filename` (a link is followed) with the open(2) `flags`, only if it
// is a regular file. Returns the descriptor, or -1 with the reason in `why`.
// O_NONBLOCK keeps a FIFO put in its place from holding the open; a regular
// file ignores it, and it is cleared again before the file is used.
int OpenRegularFile(const char *filename, int flags, const char *&why)
{
   struct stat info;
   if (stat(filename, &info) != 0) {
      why = std::strerror(errno);
      return -1;
   }
   if ((why = NotAFile(info))) return -1;
   int fd = open(filename, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
   if (fd < 0) {
      why = std::strerror(errno);
      return -1;
   }
   if (fstat(fd, &info) != 0 || (why = NotAFile(info)) ||
       fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
      if (!why) why = std::strerror(errno);
      close(fd);
      return -1;
   }
   return fd;
}

// `name` made fit for one line of a message: each control character shown
// as an escape (\n, \t, \r or \xNN), every other byte as it is.
std::string Printable(const std::string &name)
{
   std::string shown;
   for (unsigned char ch : name) {
      if (ch >= 32 && ch != 127) {
         shown += (char)ch;
      } else if (ch == '\n') {
         shown += "\\n";
      } else if (ch == '\t') {
         shown += "\\t";
      } else if (ch == '\r') {
         shown += "\\r";
      } else {
         char hex[8];
         std::snprintf(hex, sizeof hex, "\\x%02x", ch);
         shown += hex;
      }
   }
   return shown;
}

// ================================================================ failure

// The one way out for what the game cannot go on without: leaves the
// graphics mode, says why in one line on stderr and exits with status 1.
[[noreturn]] void Fatal(const std::string &why)
{
   allegro_exit();
   std::fprintf(stderr, "quib: %s\n", why.c_str());
   std::exit(1);
}

// ================================================================ level text (the same text in both programs)
// A level text holds one character 'a' + code for each cell, column after
// column. Both programs read level files, and both word what is wrong with
// one alike, counting its characters from 1, white space skipped.

const char NO_LEVEL[] = "it holds no level, only white space or nothing";

// The tile code of a level-text character, or -1 for a character that
// stands for no tile.
int TileOf(int ch)
{
   return (ch >= 'a' && ch < 'a' + TILE_CODES) ? ch - 'a' : -1;
}

// Why `ch`, character `n` (from 1) of a level text, stands for no tile: the
// character itself when it is printable, else its byte.
const char *BadCharacter(int ch, int n)
{
   static char why[64];
   if (ch > ' ' && ch < 127)
      std::snprintf(why, sizeof why, "character %d is '%c', not a tile (a to i)", n, ch);
   else
      std::snprintf(why, sizeof why, "character %d is the byte %d, not a tile (a to i)", n, ch);
   return why;
}

// ================================================================ quib.dat's layout (the same text in both programs)
// Allegro's datafile reader trusts the sizes and types in the file: on a
// quib.dat cut short or damaged it crashes or reads past its memory. So the
// file is read here first, within a bound, and its layout is walked as
// load_datafile will see it; a file packed as a whole is walked unpacked, by
// Allegro's own unpacker. An object packed on its own could be walked only
// by unpacking it inside the walk, so it is refused. Known limit:
// load_datafile opens the file again by its name, so a file put in its place
// in the instant between the two is not the one walked.

// Bounds on quib.dat's bytes, as read and as unpacked: a real one is under 200 KB.
constexpr size_t DATAFILE_LIMIT = 16 << 20;
constexpr uint32_t PALETTE_BYTES = 256 * 4;   // 256 entries of red, green, blue and a spare byte

const char DAMAGED[] = "it is cut short or damaged";
const char NOT_A_DATAFILE[] = "it is not an Allegro datafile";
const char TOO_LONG[] = "it is longer than 16 MB, and a quib.dat is far shorter";
const char UNPACKS_TOO_LONG[] = "unpacked, it is longer than 16 MB, and a quib.dat is far shorter";
const char PACKED_OBJECT[] =
   "it holds an object packed on its own (dat -c1); quib.dat may be packed only as a whole";
const char FOREIGN[] = "it holds a kind of object that quib.dat never holds";

// Reads the big-endian 32-bit number at `pos`, if it lies before `end`.
bool Get32(const unsigned char *p, size_t &pos, size_t end, uint32_t &value)
{
   if (end - pos < 4) return false;
   value = (uint32_t)p[pos] << 24 | (uint32_t)p[pos + 1] << 16 | (uint32_t)p[pos + 2] << 8 |
           p[pos + 3];
   pos += 4;
   return true;
}

// A bitmap object is its depth, width and height (16 bits each), then its
// pixels, which must fill the object exactly: Allegro's reader trusts the
// three numbers and fails badly on a picture that is not all there.
bool WholeBitmap(const unsigned char *p, size_t size)
{
   if (size < 6) return false;
   int bits = (int16_t)(p[0] << 8 | p[1]);
   size_t w = p[2] << 8 | p[3], h = p[4] << 8 | p[5];
   size_t bytes = bits == 8 ? 1 : bits == 15 || bits == 16 ? 2 : bits == 24 ? 3 : bits == 32 ? 4 : 0;
   return bytes && w && h && size == 6 + w * h * bytes;
}

// Walks a table of datafile objects between `pos` and `end`: every property
// and every object's data must lie inside, nested tables too, and every
// object must be of a kind that quib.dat holds, with that kind's own size.
// Returns nullptr, or what is wrong.
const char *WalkObjects(const unsigned char *p, size_t &pos, size_t end, int depth)
{
   static char palette[80];
   uint32_t count, type, id, size, stored, full;
   if (depth > 8 || !Get32(p, pos, end, count)) return DAMAGED;
   for (uint32_t n = 0; n < count; n++) {
      // The object's properties come first: "prop", their own type, size and text.
      for (;;) {
         if (!Get32(p, pos, end, type)) return DAMAGED;
         if (type != (uint32_t)DAT_PROPERTY) break;
         if (!Get32(p, pos, end, id) || !Get32(p, pos, end, size) || size > end - pos)
            return DAMAGED;
         pos += size;
      }
      // Only the kinds of object quib.dat holds: Allegro looks a type up in a
      // table whose empty slots it would call, and its other loaders trust
      // their contents as much.
      if (type != (uint32_t)DAT_BITMAP && type != (uint32_t)DAT_PALETTE &&
          type != (uint32_t)DAT_DATA && type != (uint32_t)DAT_FILE)
         return FOREIGN;
      // The size in the file, then the unpacked size, negative for an object
      // packed on its own.
      if (!Get32(p, pos, end, stored) || !Get32(p, pos, end, full)) return DAMAGED;
      if ((int32_t)full < 0) return PACKED_OBJECT;
      if (stored > end - pos || full != stored) return DAMAGED;
      if (type == (uint32_t)DAT_BITMAP && !WholeBitmap(p + pos, stored)) return DAMAGED;
      // Allegro keeps a palette as the bytes it finds, and set_palette and
      // fade_in read all 256 entries.
      if (type == (uint32_t)DAT_PALETTE && stored != PALETTE_BYTES) {
         std::snprintf(palette, sizeof palette, "it holds a palette of %u bytes, not %u",
                       (unsigned)stored, (unsigned)PALETTE_BYTES);
         return palette;
      }
      size_t inner = pos;
      if (type == (uint32_t)DAT_FILE)
         if (const char *why = WalkObjects(p, inner, pos + stored, depth + 1)) return why;
      pos += stored;
   }
   return nullptr;
}

// Reads the open file `fd` to its end into `bytes`, but not past the bound.
// Returns nullptr, or why not: the system's reason for a failed read, or the
// length.
const char *ReadWhole(int fd, std::string &bytes)
{
   char chunk[65536];
   for (;;) {
      ssize_t got = read(fd, chunk, sizeof chunk);
      if (got == 0) return nullptr;
      if (got < 0) {
         if (errno == EINTR) continue;
         return std::strerror(errno);
      }
      if (bytes.size() + (size_t)got > DATAFILE_LIMIT) return TOO_LONG;
      bytes.append(chunk, (size_t)got);
   }
}

// The one call that Allegro's unpacker makes on the file it unpacks, here
// over bytes in memory: `userdata` points to the next byte and the end.
int MemoryGetc(void *userdata)
{
   const unsigned char **span = (const unsigned char **)userdata;
   return span[0] < span[1] ? *span[0]++ : EOF;
}

// A packfile over bytes in memory, read with pack_getc alone: pack_fclose
// calls the first entry, and the others are never called.
const PACKFILE_VTABLE MEMORY_FILE = {
   [](void *) { return 0; },                        // pf_fclose
   MemoryGetc,                                      // pf_getc
   [](int, void *) { return (int)EOF; },            // pf_ungetc
   [](void *, long, void *) { return 0L; },         // pf_fread
   [](int, void *) { return (int)EOF; },            // pf_putc
   [](const void *, long, void *) { return 0L; },   // pf_fwrite
   [](void *, int) { return -1; },                  // pf_fseek
   [](void *) { return 1; },                        // pf_feof
   [](void *) { return 0; },                        // pf_ferror
};

// Allegro's unpacker keeps the last 4096 bytes unpacked in a window, which
// it starts zeroed except for its last 18 bytes: those it leaves as memory
// held them until the first 18 bytes unpacked fill them. Packed bytes that
// copy from there before then unpack to something else at every load, so
// the walk would not see what load_datafile reads; Allegro's packer never
// writes such a copy. Returns whether the packed bytes from `p` to `end`
// make one. They are eight flags in a byte, then for each flag a byte as it
// is, or a copy: 12 bits of where in the window, 4 of its length less 3.
bool CopiesUnsetBytes(const unsigned char *p, const unsigned char *end)
{
   const int window = 4096, unset = 18;
   unsigned flags = 0;
   for (int made = 0; made < unset;) {
      if (((flags >>= 1) & 256) == 0) {
         if (p == end) return false;
         flags = *p++ | 0xff00;   // the high byte counts the eight flags out
      }
      if (flags & 1) {
         if (p == end) return false;
         p++;
         made++;
         continue;
      }
      if (end - p < 2) return false;
      int at = p[0] | (p[1] & 0xf0) << 4, length = (p[1] & 0x0f) + 3;
      p += 2;
      for (int k = 0; k < length && made < unset; k++, made++)
         if (((at + k) & (window - 1)) >= window - unset + made) return true;
   }
   return false;
}

// Unpacks the bytes from `from` to `end`, which follow the magic number of a
// file packed as a whole, into `bytes`, as Allegro's packfile reader does for
// load_datafile: with its own LZSS unpacker, but not past the bound. Returns
// nullptr, or why not.
const char *Unpack(const unsigned char *from, const unsigned char *end, std::string &bytes)
{
   if (CopiesUnsetBytes(from, end)) return DAMAGED;
   const unsigned char *span[2] = {from, end};
   PACKFILE *file = pack_fopen_vtable(&MEMORY_FILE, span);
   LZSS_UNPACK_DATA *state = create_lzss_unpack_data();
   const char *why = file && state ? nullptr : std::strerror(ENOMEM);
   unsigned char chunk[4096];
   int got;
   while (!why && (got = lzss_read(file, state, sizeof chunk, chunk)) > 0) {
      if (bytes.size() + (size_t)got > DATAFILE_LIMIT)
         why = UNPACKS_TOO_LONG;
      else
         bytes.append((const char *)chunk, (size_t)got);
   }
   if (state) free_lzss_unpack_data(state);
   if (file) pack_fclose(file);
   return why;
}

// Reads quib.dat, `filename`, and walks its layout. Returns nullptr when it
// may be given to load_datafile, else why not.
const char *CheckDatafileLayout(const char *filename)
{
   const char *why;
   int fd = OpenRegularFile(filename, O_RDONLY, why);
   if (fd < 0) return why;
   std::string file, unpacked;
   why = ReadWhole(fd, file);
   close(fd);
   if (why) return why;
   const unsigned char *p = (const unsigned char *)file.data();
   size_t pos = 0, end = file.size();
   uint32_t magic = 0, kind = 0;
   if (!Get32(p, pos, end, magic)) return NOT_A_DATAFILE;
   if (magic == (uint32_t)F_PACK_MAGIC) {
      if ((why = Unpack(p + pos, p + end, unpacked))) return why;
      p = (const unsigned char *)unpacked.data();
      pos = 0;
      end = unpacked.size();
   } else if (magic != (uint32_t)F_NOPACK_MAGIC) {
      return NOT_A_DATAFILE;
   }
   if (!Get32(p, pos, end, kind) || kind != (uint32_t)DAT_MAGIC) return NOT_A_DATAFILE;
   return WalkObjects(p, pos, end, 0);
}

// ================================================================ datafile

// Checks that quib.dat holds every object the game uses, each of the right
// kind: nullptr when all is well, else what is wrong.
const char *CheckDatafile(DATAFILE *file)
{
   static char why[128];
   int count = 0;
   while (count < DATA_OBJECTS && file[count].type != DAT_END) count++;
   if (count < DATA_OBJECTS) {
      std::snprintf(why, sizeof why, "it holds %d objects, not the %d the game needs", count,
                    DATA_OBJECTS);
      return why;
   }
   for (int k = 0; k < DATA_OBJECTS; k++) {
      bool picture = k < HELP_PAL || k == HELP_BMP || k == STATUS_BMP;
      bool palette = k == HELP_PAL || k == GAME_PAL;
      const char *kind = picture ? "a bitmap" : palette ? "a palette" : "a nested datafile";
      int type = picture ? DAT_BITMAP : palette ? DAT_PALETTE : DAT_FILE;
      if (file[k].type != type) {
         std::snprintf(why, sizeof why, "object %d is not %s", k, kind);
         return why;
      }
      if (picture) {
         BITMAP *bmp = (BITMAP *)file[k].dat;
         if (bitmap_color_depth(bmp) != 8) {
            std::snprintf(why, sizeof why, "picture %d is not an 8-bit picture", k);
            return why;
         }
         if (k < HELP_PAL && (bmp->w < TILE_SIZE || bmp->h < TILE_SIZE)) {
            std::snprintf(why, sizeof why, "tile picture %d is smaller than %d x %d", k,
                          TILE_SIZE, TILE_SIZE);
            return why;
         }
      }
   }
   DATAFILE *table = (DATAFILE *)file[LEVELS_DAT].dat;
   for (int n = 0; n < LEVEL_COUNT; n++) {
      if (table[n].type == DAT_END) {
         std::snprintf(why, sizeof why, "its level table holds %d levels, not %d", n,
                       LEVEL_COUNT);
         return why;
      }
      if (table[n].size < MAP_CELLS) {
         std::snprintf(why, sizeof why, "built-in level %d is %ld bytes long, not %d", n + 1,
                       table[n].size, MAP_CELLS);
         return why;
      }
      const char *text = (const char *)table[n].dat;
      for (int k = 0; k < MAP_CELLS; k++)
         if (TileOf((unsigned char)text[k]) < 0) {
            std::snprintf(why, sizeof why, "built-in level %d: %s", n + 1,
                          BadCharacter((unsigned char)text[k], k + 1));
            return why;
         }
   }
   return nullptr;
}

// ================================================================ level loading and sequence

// Fills the board from a level text in memory, taken raw: character
// i * 11 + j is cell (i, j). Built-in texts are checked at start-up.
void Load(char *level)
{
   for (int i = 0; i < MAP_W; i++)
      for (int j = 0; j < MAP_H; j++)
         Map[i][j] = level[i * MAP_H + j] - 'a';
}

// Reads a level file into the board: white space is skipped before every
// character, the first 176 others are the cells, the rest is not read. A
// file that ends early fills the remaining cells with its last character.
// Returns nullptr, or why the file cannot be played; then the board is left
// as it was.
const char *LoadFromFile(const char *filename)
{
   const char *why;
   int fd = OpenRegularFile(filename, O_RDONLY, why);
   if (fd < 0) return why;
   __gnu_cxx::stdio_filebuf<char> buf(fd, std::ios::in);   // closes fd when done
   std::istream file(&buf);
   int32_t cells[MAP_W][MAP_H];
   char temp = 0;
   int taken = 0;
   for (int i = 0; i < MAP_W; i++)
      for (int j = 0; j < MAP_H; j++) {
         if (file >> temp) {
            taken++;
            if (TileOf((unsigned char)temp) < 0) return BadCharacter((unsigned char)temp, taken);
         } else if (file.bad()) {
            return std::strerror(errno ? errno : EIO);   // a read failed, not the end of the file
         }
         cells[i][j] = TileOf((unsigned char)temp);
      }
   if (taken == 0) return NO_LEVEL;
   std::memcpy(Map, cells, sizeof Map);
   return nullptr;
}

// Waits until SPACE is down, for the modal screens. The keyboard thread
// sets the key while this polls it; the loop draws nothing and does not pause.
void WaitForSpace()
{
   while (!key[KEY_SPACE]) {
   }
}

// Starts the current level: the gravity pulls down again and the board is
// loaded from the level file, or from built-in level `Level`. After the last
// built-in level, the no-more-levels screen ends the run.
void NewLevel()
{
   GravDir = DOWN;
   if (FromFile) {
      const char *why = LoadFromFile(FromFileName.c_str());
      if (why) Fatal("cannot read level file " + Printable(FromFileName) + ": " + why);
      return;
   }
   if (Level < LEVEL_COUNT) {
      Load((char *)levels[Level].dat);
      return;
   }
   clear(screen);
   textprintf_centre(screen, font, SCREEN_W / 2, SCREEN_H / 2 - 4, 1,
                     "No more levels.  Poo on you.");
   textprintf_centre(screen, font, SCREEN_W / 2, SCREEN_H / 2 + 4, 1, "Press SPACE to Exit");
   WaitForSpace();
   Quit = true;
}

// ================================================================ board drawing

// A status text in colour 1 over its shadow in colour 0, one pixel right and
// down; with the background transparent the shadow shows along the strokes.
void ShadowedText(int x, int y, bool centre, const char *text)
{
   if (centre) {
      textprintf_centre(buffer, font, x + 1, y + 1, 0, "%s", text);
      textprintf_centre(buffer, font, x, y, 1, "%s", text);
   } else {
      textprintf(buffer, font, x + 1, y + 1, 0, "%s", text);
      textprintf(buffer, font, x, y, 1, "%s", text);
   }
}

// Draws one whole frame into `buffer`: the board, the status strip and its
// four shadowed texts. Only draws; the caller shows it.
void DisplayScreen()
{
   clear(buffer);
   text_mode(-1);
   for (int i = 0; i < MAP_W; i++)
      for (int j = 0; j < MAP_H; j++)
         if (Map[i][j] > EMPTY && Map[i][j] < TILE_CODES)
            blit((BITMAP *)data[TILE_BMP_FIRST + Map[i][j] - 1].dat, buffer, 0, 0,
                 TILE_SIZE * i, TILE_SIZE * j, TILE_SIZE, TILE_SIZE);
   // Asks for the whole screen: blit clips it to the picture and the buffer.
   blit((BITMAP *)data[STATUS_BMP].dat, buffer, 0, 0, 0, STATUS_Y, MODE_W, MODE_H);

   int32_t time = Time;   // read once, so the shadow and the text agree
   char text[32];
   std::snprintf(text, sizeof text, "Level: %i", Level + 1);
   ShadowedText(10, 450, false, text);
   std::snprintf(text, sizeof text, " Time: %i", time);
   ShadowedText(10, 460, false, text);
   ShadowedText(SCREEN_W / 2, 450, true, "<H> Help");
   ShadowedText(SCREEN_W / 2, 460, true, "<ALT-X> Exit");
}

// ================================================================ board rules

void EndLevel();
void Help();

// Counts the "?" targets left after one was filled; at none the level is
// complete, at once, inside the move that filled it.
void CheckForNewLevel()
{
   int QFound = 0;
   for (int i = 0; i < MAP_W; i++)
      for (int j = 0; j < MAP_H; j++)
         if (Map[i][j] == QUESTION) QFound++;
   if (QFound == 0) EndLevel();
}

// The piece at (c, d) tries to enter its neighbour (a, b).
void CheckBlock(int a, int b, int c, int d)
{
   switch (Map[a][b]) {
   case EMPTY:
      Map[a][b] = PIECE;
      Map[c][d] = EMPTY;
      break;
   case QUESTION:
      Map[a][b] = WOOT;
      Map[c][d] = EMPTY;
      CheckForNewLevel();
      break;
   case GRAV_UP:
   case GRAV_DOWN:
   case GRAV_LEFT:
   case GRAV_RIGHT:
      // An arrow tile gives its own direction, from whichever side it is met.
      GravDir = Map[a][b] - GRAV_UP;
      break;
   default:
      break;   // red blocks, pieces, filled targets and anything else block
   }
}

// The moves of the arrow keys, in the order a logic step tests the keys. A
// move's scan visits every cell once: the columns from `colStart` by
// `colStep`, and within each column the rows from `rowStart` by `rowStep`.
// It runs against the move, so a piece's destination has been visited
// before the piece, and a line of pieces moves together or not at all. A
// piece moves by (dx, dy).
struct ArrowMove {
   int key;         // the arrow key
   int skippedBy;   // the gravity against the move: no move while it pulls so
   int colStart, colStep;
   int rowStart, rowStep;
   int dx, dy;
};
const ArrowMove ARROW_MOVES[] = {
   // key       skippedBy  colStart    colStep  rowStart    rowStep  dx  dy
   {KEY_LEFT,   RIGHT,     0,           1,      0,           1,      -1,  0},
   {KEY_RIGHT,  LEFT,      MAP_W - 1,  -1,      0,           1,       1,  0},
   {KEY_UP,     DOWN,      MAP_W - 1,  -1,      0,           1,       0, -1},
   {KEY_DOWN,   UP,        MAP_W - 1,  -1,      MAP_H - 1,  -1,       0,  1},
};

// One move's scan: each piece met, unless the move would take it off the
// board, tries its neighbour. The scan always runs to its end, and the board
// is read afresh at every cell: a level completed mid-scan goes on with the
// next level's board.
void Scan(const ArrowMove &move)
{
   for (int i = move.colStart; i >= 0 && i < MAP_W; i += move.colStep)
      for (int j = move.rowStart; j >= 0 && j < MAP_H; j += move.rowStep)
         if (Map[i][j] == PIECE && i + move.dx >= 0 && i + move.dx < MAP_W && j + move.dy >= 0 &&
             j + move.dy < MAP_H)
            CheckBlock(i + move.dx, j + move.dy, i, j);
}

// The first part of every logic step: the arrow keys while the key gate is
// open, each move skipped when the gravity stands against it; then R and H
// in every step.
void UpdateStuff()
{
   if (KeySensativityCounter == 0) {
      // Per move the gravity is read before the key, each once: a change
      // made by one move counts from the next move on.
      for (const ArrowMove &move : ARROW_MOVES)
         if (GravDir != move.skippedBy && key[move.key]) Scan(move);
   }
   if (key[KEY_R]) NewLevel();
   if (key[KEY_H]) Help();
}

// ================================================================ screens

// Slides `bmp2` in from the right over what `buffer` holds, SLIDE_STEP
// pixels a pass, composing each pass in `buffer` and showing it. The first
// pass shows the left 160 columns of `bmp2`: the offset starts at the
// screen's height, a fixed number, though the slide runs across the width.
// Each pass also copies the top rows of `bmp1` into `buffer`; when `bmp1` is
// `buffer`, as both callers have it, that copy copies the buffer onto itself
// and changes nothing.
void ScrollScreen(BITMAP *bmp1, BITMAP *bmp2)
{
   for (int i = MODE_H; i >= 0; i -= SLIDE_STEP) {
      blit(bmp2, buffer, 0, 0, i, 0, SCREEN_W, SCREEN_H);
      blit(bmp1, buffer, 0, 0, 0, 0, SCREEN_W, i);
      rest(1);
      blit(buffer, screen, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
   }
}

// The level-complete screen: shows the level's seconds, waits for SPACE and
// starts the next level, whose first frame then slides in over what the
// screen shows: the level-complete picture, or the no-more-levels screen
// after the last built-in level.
void EndLevel()
{
   int32_t LevelTime = Time;
   BITMAP *temp = create_bitmap(SCREEN_W, SCREEN_H);
   // Without memory for the picture the texts go straight onto the screen.
   BITMAP *canvas = temp ? temp : screen;
   clear(canvas);
   textprintf_centre(canvas, font, SCREEN_W / 2, SCREEN_H / 2 - 4, 1,
                     "LEVEL %i COMPLETE in %i SECONDS", Level + 1, LevelTime);
   textprintf_centre(canvas, font, SCREEN_W / 2, SCREEN_H / 2 + 4, 1, "Press SPACE to Continue");
   if (temp) ScrollScreen(buffer, temp);

   WaitForSpace();
   Level = Level + 1;
   Time = 0;
   NewLevel();
   DisplayScreen();

   // The slide composes in `buffer`, which holds the new frame, and sliding
   // the buffer over itself smears it: the frame moves to `temp`, whose
   // picture the screen shows, and what the screen shows into `buffer`.
   if (temp) {
      blit(buffer, temp, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
      blit(screen, buffer, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
      ScrollScreen(buffer, temp);
      destroy_bitmap(temp);
   } else {
      blit(buffer, screen, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
   }
}

// The help page's texts, a line each, 10 pixels apart. The blanks belong to
// them: the key lines are of one length, so their key names line up when
// centred, and the warning's second line starts under the first one's words.
const char *const HELP_RULES[] = {
   "In Quib, the goal is to navigate all the !s through the red blocks to all",
   "the ?s, turning them into w00ts.  The thing is, there's gravity, and you,",
   "being the mere scrawny human that you are, can't move the pieces against",
   "it.  So, if the gravity is initially pulling down (which is is by default),",
   "you can't move up.  There are special blocks that have arrows on them that",
   "(using their devine forces) change the direction of gravity.  You have to",
   "get all of the !s to the ?s to pass the level and move on to the next.",
};
const char *const HELP_KEYS[] = {
   "    <R> Restart the level",
   "    <H> This help screen ",
   "<Alt-X> Exit the game    ",
};
const char *const HELP_WARNING[] = {
   "WARNING: In order to play this game, you must agree to worship Ebrik and",
   "         consider Him God, and give Him lots of money and power and sex.",
};
constexpr int HELP_RULES_LINES = sizeof HELP_RULES / sizeof HELP_RULES[0];
constexpr int HELP_KEYS_LINES = sizeof HELP_KEYS / sizeof HELP_KEYS[0];
constexpr int HELP_WARNING_LINES = sizeof HELP_WARNING / sizeof HELP_WARNING[0];

// The help page, faded in and out around a wait for SPACE. Its time does not
// count for the level.
void Help()
{
   int TempTime = Time;
   fade_out(10);
   clear(buffer);
   blit((BITMAP *)data[HELP_BMP].dat, buffer, 0, 0, 0, 0, HELP_PICTURE_W, HELP_PICTURE_H);
   int c1 = HELP_RULES_COLOUR, c2 = HELP_KEYS_COLOUR, c3 = HELP_WARNING_COLOUR,
       c4 = HELP_FOOTER_COLOUR;
   for (int k = 0; k < HELP_RULES_LINES; k++)
      textprintf(buffer, font, HELP_RULES_X, HELP_RULES_Y + HELP_LINE_H * k, c1, "%s",
                 HELP_RULES[k]);
   for (int k = 0; k < HELP_KEYS_LINES; k++)
      textprintf_centre(buffer, font, HELP_CENTRE_X, HELP_KEYS_Y + HELP_LINE_H * k, c2, "%s",
                        HELP_KEYS[k]);
   for (int k = 0; k < HELP_WARNING_LINES; k++)
      textprintf_centre(buffer, font, HELP_CENTRE_X, HELP_WARNING_Y + HELP_LINE_H * k, c3, "%s",
                        HELP_WARNING[k]);
   textprintf_centre(buffer, font, HELP_CENTRE_X, HELP_FOOTER_Y, c4, "Press SPACE to Go Back");
   blit(buffer, screen, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
   fade_in((RGB *)data[HELP_PAL].dat, 10);
   WaitForSpace();
   fade_out(10);
   DisplayScreen();
   blit(buffer, screen, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
   fade_in((RGB *)data[GAME_PAL].dat, 10);
   Time = TempTime;
}

// ================================================================ start-up, loop, shut-down

// Notes the level file when exactly one argument is given; reads nothing.
void CheckForArguement(int argc, char **argv)
{
   if (argc != 2) return;
   FromFileName = argv[1];
   FromFile = true;
}

void Initialize()
{
   if (allegro_init() != 0) Fatal(std::string("cannot start Allegro: ") + allegro_error);
   if (const char *why = CheckDatafileLayout(DATAFILE_NAME))
      Fatal(std::string("cannot load ") + DATAFILE_NAME + ": " + why);
   data = load_datafile(DATAFILE_NAME);
   if (!data)
      Fatal(std::string("cannot load ") + DATAFILE_NAME + ": it is not a datafile Allegro can read");
   if (const char *why = CheckDatafile(data))
      Fatal(std::string("cannot use ") + DATAFILE_NAME + ": " + why);
   levels = (DATAFILE *)data[LEVELS_DAT].dat;
   buffer = create_bitmap(MODE_W, MODE_H);
   if (!buffer) Fatal("cannot create the 640 x 480 off-screen frame: out of memory");
   if (install_keyboard() != 0)
      Fatal(std::string("cannot install the keyboard: ") + allegro_error);
   if (install_timer() != 0) Fatal(std::string("cannot install the timer: ") + allegro_error);
   if (set_gfx_mode(GFX_AUTODETECT, MODE_W, MODE_H, 0, 0) != 0)
      Fatal(std::string("cannot set the 640 x 480 graphics mode: ") + allegro_error);
   set_palette((RGB *)data[GAME_PAL].dat);
   NewLevel();
   LOCK_VARIABLE(SpeedTarget);
   LOCK_FUNCTION(SpeedUpdate);
   LOCK_VARIABLE(KeySensativityCounter);
   LOCK_FUNCTION(KeySensativityUpdate);
   LOCK_VARIABLE(Time);
   LOCK_FUNCTION(TimeUpdate);
   LOCK_VARIABLE(TotalTimeMin);
   LOCK_VARIABLE(TotalTimeSec);
   LOCK_FUNCTION(TotalTimeUpdate);
}

// True while logic steps are due: `SpeedTarget` is ahead of `actual`. The
// difference is taken modulo 2^32, so the test holds across a wrap.
bool StepDue(int32_t actual)
{
   return (int32_t)((uint32_t)SpeedTarget.load() - (uint32_t)actual) > 0;
}

void MainLoop()
{
   int32_t SpeedActual = 0;
   install_int_ex(SpeedUpdate, SPEED_PERIOD);
   install_int_ex(KeySensativityUpdate, KEY_PERIOD);
   install_int_ex(TimeUpdate, SECOND_PERIOD);
   install_int_ex(TotalTimeUpdate, SECOND_PERIOD);
   while (!Quit) {
      DisplayScreen();
      blit(buffer, screen, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
      // Catch up with every 50 Hz tick since the last frame, however many.
      while (StepDue(SpeedActual)) {
         UpdateStuff();
         if (key[KEY_ALT] && key[KEY_X]) Quit = true;
         KeySensativityCounter.fetch_add(1);
         SpeedActual = (int32_t)((uint32_t)SpeedActual + 1);
      }
   }
}

// The run's time on the console, with no line end: "...: 3:07".
void PrintClosingLine()
{
   std::printf("The End.  Total time wasted this session: ");
   std::printf("%i:", (int)TotalTimeMin);
   if (TotalTimeSec <= 9) std::printf("0");
   std::printf("%i", (int)TotalTimeSec);
}

void ShutDown()
{
   allegro_exit();   // also stops the clock, so the counters stand still
   PrintClosingLine();
}

#ifndef QUIB_NO_MAIN
int main(int argc, char **argv)
{
   CheckForArguement(argc, argv);
   Initialize();
   MainLoop();
   ShutDown();
   return 0;
}
END_OF_MAIN()
#endif
