// quibed: the level editor. One file: start-up, the frame and the mouse and
// key input, and the saving and loading of level files through Allegro's file
// selector and alert boxes, in 640 x 480 x 8. Shares no code with the game;
// the two meet only through quib.dat and the level files.
#include <allegro.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <istream>
#include <ostream>
#include <string>

// ================================================================ constants

constexpr int MAP_W = 16;                    // board columns
constexpr int MAP_H = 11;                    // board rows
constexpr int MAP_CELLS = MAP_W * MAP_H;     // characters in a level text
constexpr int TILE_SIZE = 40;                // pixels per cell side
constexpr int STATUS_Y = 440;                // first row of the status strip
constexpr int ITEM_COUNT = 8;                // items 0 to 7 put tile codes 1 to 8
// file_select_ex counts its buffer in bytes and lets its field hold
// size / uwidth_max(U_CURRENT) - 1 characters: 4 bytes a character in UTF-8,
// Allegro's text format, which keeps file names in any script whole.
constexpr int PATH_CHARS = 256;              // characters the file selector's field holds
constexpr int CHAR_BYTES = 4;                // the most bytes of a character in UTF-8
constexpr int PATH_BYTES = (PATH_CHARS + 1) * CHAR_BYTES;   // its buffer
constexpr int MAX_LINKS = 40;                // symbolic links followed in a row, as Linux does
// An alert box is as wide as its widest line and 32 pixels of frame and
// margin, and centred: a line of up to 608 pixels (76 characters of the
// 8-pixel font) keeps it whole on the 640-pixel screen.
constexpr int ALERT_LINE_W = 608;

// Tile codes: what a cell holds. A level text stores code c as 'a' + c.
enum {
   EMPTY = 0,
   RED_BLOCK = 1,
   PIECE = 2,
   QUESTION = 3,
   WOOT = 4,
   GRAV_UP = 5,
   GRAV_DOWN = 6,
   GRAV_LEFT = 7,
   GRAV_RIGHT = 8,
   TILE_CODES = 9      // codes 0 to 8 are all a cell may hold
};

// The objects of quib.dat that the editor uses, by index.
enum {
   TILE_BMP_FIRST = 0,   // 0 to 7: pictures of tile codes 1 to 8
   GAME_PAL = 11         // the game palette
};

// Mouse button bits of mouse_b.
enum { LEFT_BUTTON = 1, RIGHT_BUTTON = 2 };

const char DATAFILE_NAME[] = "quib.dat";

// ================================================================ globals

DATAFILE *data = nullptr;          // quib.dat, loaded once, kept to the end
BITMAP *buffer = nullptr;          // the 640 x 480 off-screen frame
int32_t Map[MAP_W][MAP_H];         // the board being edited, Map[x][y]
int32_t Current = 0;               // the selected item, 0 to 7: tile code + 1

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

// ================================================================ failure and quib.dat

// The one way out for a start-up that cannot go on: leaves the graphics mode,
// prints "quibed: " and the reason on stderr and exits with status 1.
[[noreturn]] void Fatal(const char *format, ...)
{
   char why[512];
   va_list args;
   va_start(args, format);
   std::vsnprintf(why, sizeof why, format, args);   // before allegro_exit,
   va_end(args);                                    // which may touch allegro_error
   allegro_exit();
   std::fprintf(stderr, "quibed: %s\n", why);
   std::exit(1);
}

// Returns nullptr when `dat` holds what the editor draws with (the tile
// pictures as 40 x 40 bitmaps and the game palette), else what is missing.
const char *CheckDatafile(const DATAFILE *dat)
{
   static char why[96];
   int count = 0;
   while (dat[count].type != DAT_END) count++;
   if (count <= GAME_PAL) {
      std::snprintf(why, sizeof why, "holds %d objects, the game palette is object %d",
                    count, GAME_PAL);
      return why;
   }
   for (int i = 0; i < ITEM_COUNT; i++) {
      const DATAFILE &d = dat[TILE_BMP_FIRST + i];
      const BITMAP *bmp = (const BITMAP *)d.dat;
      if (d.type != DAT_BITMAP || bmp->w != TILE_SIZE || bmp->h != TILE_SIZE) {
         std::snprintf(why, sizeof why, "object %d is not a %d x %d tile picture",
                       TILE_BMP_FIRST + i, TILE_SIZE, TILE_SIZE);
         return why;
      }
   }
   if (dat[GAME_PAL].type != DAT_PALETTE) {
      std::snprintf(why, sizeof why, "object %d is not a palette", GAME_PAL);
      return why;
   }
   return nullptr;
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

// ================================================================ level files

// The step of the last save or load that failed ("create", "write", ...),
// which its alert box names with the file.
const char *FailedStep = "";

// Ends a failed save or load: notes the step and gives the reason.
static const char *Fail(const char *step, const char *why)
{
   FailedStep = step;
   return why;
}

// The file selector's field takes PATH_CHARS characters and then no more, so
// a path that fills it may be the start of a longer one that the user typed;
// it is refused rather than taken for a file that the user did not name (as
// is one that the extension the selector adds makes as long).
static const char *PathTooLong(const char *filename)
{
   static char why[64];
   if (ustrlen(filename) < PATH_CHARS) return nullptr;
   std::snprintf(why, sizeof why, "the path is too long, %d characters at most", PATH_CHARS - 1);
   return why;
}

// The file that `filename` finally names: each symbolic link on the way is
// followed (a relative one from its own folder) to a name that is no link,
// which may not exist yet. Returns nullptr, or why the links lead nowhere.
static const char *FollowLinks(const char *filename, std::string &target)
{
   target = filename;
   for (int hops = 0;; hops++) {
      struct stat info;
      if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return nullptr;
      if (hops == MAX_LINKS) return std::strerror(ELOOP);
      char to[PATH_MAX];
      ssize_t n = readlink(target.c_str(), to, sizeof to);
      if (n < 0) return std::strerror(errno);
      if (n == (ssize_t)sizeof to) return std::strerror(ENAMETOOLONG);
      std::string next(to, (size_t)n);
      if (next[0] != '/') next = target.substr(0, target.rfind('/') + 1) + next;
      target = next;
   }
}

// Whether the user may not write the file that `info` describes. access(2)
// tells for every user but root, whom it lets write any file; for root, a
// file that nobody may write (chmod a-w) is read-only too.
static bool ReadOnly(const std::string &target, const struct stat &info)
{
   if (geteuid() == 0) return (info.st_mode & 0222) == 0;
   return faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

// Writes the board as level text, the 176 characters and nothing else, into
// the file open at `fd` from its start and cuts the file after them; gives
// it `mode` unless that is -1, flushes it to disk and closes it. Returns 0
// when all of that is done, else the errno.
static int WriteLevelText(int fd, int mode)
{
   __gnu_cxx::stdio_filebuf<char> buf(fd, std::ios::out);
   std::ostream file(&buf);
   errno = 0;   // so that a stale errno never names a write failure
   for (int i = 0; i < MAP_W; i++)
      for (int j = 0; j < MAP_H; j++)
         file.put((char)('a' + Map[i][j]));
   file.flush();
   int err = file ? 0 : errno ? errno : EIO;
   if (!err && (ftruncate(fd, MAP_CELLS) != 0 || (mode >= 0 && fchmod(fd, (mode_t)mode) != 0) ||
                fsync(fd) != 0))
      err = errno;
   if (!buf.close() && !err) err = errno ? errno : EIO;
   return err;
}

// Writes the board as level text to `filename`; a symbolic link is followed
// to the file that it finally names, and stays a link. The text goes into a
// new file beside that file, flushed to disk, which then replaces it, so a
// save that fails part-way leaves the old file whole. Where the folder takes
// no new file, a file already there that the user may write is written in
// place. Returns nullptr when saved, else the reason (its step in FailedStep).
const char *SaveLevelFile(const char *filename)
{
   if (const char *why = PathTooLong(filename)) return Fail("save", why);
   std::string target;
   if (const char *why = FollowLinks(filename, target)) return Fail("follow", why);

   // Nothing is opened before it is known to be a regular file: a FIFO
   // would hold the open.
   struct stat old;
   bool exists = stat(target.c_str(), &old) == 0;
   int mode;
   if (exists) {
      if (const char *why = NotAFile(old)) return Fail("replace", why);
      if (ReadOnly(target, old)) return Fail("write", "it is read-only");
      mode = old.st_mode & 07777;
   } else {
      mode_t mask = umask(0);
      umask(mask);
      mode = 0666 & ~mask;
   }

   std::string temp = target + ".XXXXXX";
   int fd = mkstemp(&temp[0]);
   if (fd < 0) {
      int err = errno;
      if (!exists || (err != EACCES && err != EPERM)) return Fail("create", std::strerror(err));
      // The folder refuses new files, but the file itself may be written.
      const char *why;
      fd = OpenRegularFile(target.c_str(), O_WRONLY, why);
      if (fd < 0) return Fail("write", why);
      err = WriteLevelText(fd, -1);
      return err ? Fail("write", std::strerror(err)) : nullptr;
   }
   // mkstemp makes the file private; the mode comes once it is written.
   if (int err = WriteLevelText(fd, mode)) {
      unlink(temp.c_str());
      return Fail("write", std::strerror(err));
   }
   if (std::rename(temp.c_str(), target.c_str()) != 0) {
      int err = errno;
      unlink(temp.c_str());
      return Fail("replace", std::strerror(err));
   }
   return nullptr;
}

// Reads the level file `filename` into the board as the game does: white
// space skipped before each character, 176 characters taken, the rest not
// read; a file that ends early fills the cells left with its last character.
// The whole text is read and checked first, so a file that cannot be opened
// or read, holds nothing but white space, or holds a character that is no
// tile code leaves the board as it was. Returns nullptr when loaded, else the
// reason (its step in FailedStep).
const char *LoadLevelFile(const char *filename)
{
   if (const char *too = PathTooLong(filename)) return Fail("load", too);
   const char *cannot;
   int fd = OpenRegularFile(filename, O_RDONLY, cannot);
   if (fd < 0) return Fail("open", cannot);
   __gnu_cxx::stdio_filebuf<char> buf(fd, std::ios::in);
   std::istream file(&buf);

   int32_t level[MAP_W][MAP_H];
   char temp = 0;
   int taken = 0;
   errno = 0;
   for (int i = 0; i < MAP_W; i++)
      for (int j = 0; j < MAP_H; j++) {
         if (file >> temp) {
            taken++;
            if (TileOf((unsigned char)temp) < 0)
               return Fail("load", BadCharacter((unsigned char)temp, taken));
         } else if (file.bad()) {
            return Fail("read", std::strerror(errno ? errno : EIO));
         } else if (taken == 0) {
            return Fail("load", NO_LEVEL);
         }
         level[i][j] = TileOf((unsigned char)temp);
      }

   std::memcpy(Map, level, sizeof Map);
   return nullptr;
}

// "Cannot STEP NAME:", the line of a failed save's or load's alert box that
// names the file, made to fit the screen: NAME is `filename` as Printable
// shows it, each '&' doubled (the alert box takes one for the underline of a
// shortcut key), and shortened from the left, a whole character at a time,
// behind "...", so that the end of the name, which the user knows, stays.
std::string FailureLine(const char *step, const char *filename)
{
   const std::string name = filename;
   for (size_t from = 0;; from++) {
      // Never inside a character: a UTF-8 byte 10xxxxxx continues one.
      if (from < name.size() && ((unsigned char)name[from] & 0xC0) == 0x80) continue;
      std::string shown;
      for (char ch : Printable(name.substr(from))) shown += ch == '&' ? "&&" : std::string(1, ch);
      std::string line = std::string("Cannot ") + step + (from ? " ..." : " ") + shown + ":";
      if (from >= name.size() || text_length(font, line.c_str()) <= ALERT_LINE_W) return line;
   }
}

// Shows the alert box that ends a save or load of `filename`: `done` when
// the file half gave no reason, else `failed`, the step with the file, and
// the reason, each on a line of its own.
static void Report(const char *why, const char *filename, const char *done, const char *failed)
{
   if (why)
      alert(failed, FailureLine(FailedStep, filename).c_str(), why, "Ok", NULL, 'o', ' ');
   else
      alert("It's all good.", done, "", "Ok", NULL, 'o', ' ');
   text_mode(-1);
}

// Asks for a level file's path in the file selector, which opens on the
// current folder. Returns false when the user cancels, and also when the path
// names no file after its last '/', which Allegro 4.4 hands back as chosen.
static bool ChooseFile(const char *message, char *filename)
{
   clear(screen);
   show_mouse(NULL);
   filename[0] = 0;
   if (!file_select_ex(message, filename, "qib", PATH_BYTES, -1, -1)) return false;
   return filename[0] != 0 && filename[std::strlen(filename) - 1] != '/';
}

// F2: asks for a file name and saves the board under it.
void Save()
{
   char filename[PATH_BYTES];
   if (!ChooseFile("Save file (*.qib)", filename)) return;
   Report(SaveLevelFile(filename), filename, "All nice and saved.", "The level was not saved.");
}

// F3: asks for a file name and loads the board from it.
void Load()
{
   char filename[PATH_BYTES];
   if (!ChooseFile("Load file (*.qib)", filename)) return;
   Report(LoadLevelFile(filename), filename, "All nice and loaded.", "The level was not loaded.");
}

// ================================================================ screen and input

// Draws one whole frame into buffer and shows it with one blit.
void DisplayScreen()
{
   clear(buffer);
   // Load refuses a code outside 0 to 8, so every code here has its picture.
   for (int i = 0; i < MAP_W; i++)
      for (int j = 0; j < MAP_H; j++)
         if (Map[i][j] != EMPTY)
            blit((BITMAP *)data[TILE_BMP_FIRST + Map[i][j] - 1].dat, buffer,
                 0, 0, TILE_SIZE * i, TILE_SIZE * j, TILE_SIZE, TILE_SIZE);
   textprintf(buffer, font, 10, 456, 1, "Current: ");
   blit((BITMAP *)data[TILE_BMP_FIRST + Current].dat, buffer,
        0, 0, 82, STATUS_Y, TILE_SIZE, TILE_SIZE);
   textprintf(buffer, font, 366, 440, 1, "[ and ] - Cycle through the items");
   textprintf(buffer, font, 366, 450, 1, "F2      - Save file");
   textprintf(buffer, font, 366, 460, 1, "F3      - Load file");
   textprintf(buffer, font, 366, 470, 1, "Alt-X   - Exit");
   // The pointer goes into buffer for the one blit and out again, which puts
   // back the pixels that it covered.
   show_mouse(buffer);
   blit(buffer, screen, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
   show_mouse(NULL);
}

// One input step: [ and ] choose the item, F2 and F3 save and load, the left
// button alone paints the item, the right button alone erases.
void UpdateStuff()
{
   // One press moves the item by one: the wait for the release does nothing
   // else, so no frame is drawn and no other input is seen until then.
   if (key[KEY_OPENBRACE]) {
      Current--;
      if (Current < 0) Current++;
      while (key[KEY_OPENBRACE]) {}
   }
   if (key[KEY_CLOSEBRACE]) {
      Current++;
      if (Current > ITEM_COUNT - 1) Current--;
      while (key[KEY_CLOSEBRACE]) {}
   }
   if (key[KEY_F2]) Save();
   if (key[KEY_F3]) Load();

   // The position is read once, so the cell written is the one that passed
   // the strip test. The library keeps the pointer on the screen.
   int px = mouse_x;
   int py = mouse_y;
   int32_t x = px / TILE_SIZE;
   int32_t y = py / TILE_SIZE;
   if (mouse_b == LEFT_BUTTON && py < STATUS_Y) Map[x][y] = Current + 1;
   if (mouse_b == RIGHT_BUTTON && py < STATUS_Y) Map[x][y] = EMPTY;
}

// ================================================================ start-up, loop, shut-down

void Initialize()
{
   // Without a system driver (no X display, say) nothing else of the library works.
   if (allegro_init() != 0)
      Fatal("cannot start Allegro: %s",
            allegro_error[0] ? allegro_error : "no system driver could be started");
   if (const char *why = CheckDatafileLayout(DATAFILE_NAME))
      Fatal("cannot load %s: %s", DATAFILE_NAME, why);
   data = load_datafile(DATAFILE_NAME);
   if (!data) Fatal("cannot load %s: it is not a datafile Allegro can read", DATAFILE_NAME);
   if (const char *why = CheckDatafile(data)) Fatal("cannot use %s: %s", DATAFILE_NAME, why);
   buffer = create_bitmap(640, 480);
   if (!buffer) Fatal("cannot create the 640 x 480 off-screen bitmap");
   install_keyboard();
   install_mouse();
   if (set_gfx_mode(GFX_AUTODETECT, 640, 480, 0, 0) != 0)
      Fatal("cannot set the 640 x 480 graphics mode: %s", allegro_error);
   set_palette((RGB *)data[GAME_PAL].dat);
   // The library's pointer was coloured for its own palette when the mouse was
   // installed; made again, its white and black are those of the game palette.
   set_mouse_sprite(NULL);
   for (int32_t i = 0; i < MAP_W; i++)
      for (int32_t j = 0; j < MAP_H; j++)
         Map[i][j] = EMPTY;
   // After the mode, which resets them to the library's defaults.
   gui_fg_color = 1;
   gui_bg_color = 0;
   gui_mg_color = 2;
}

// Passes as fast as the machine allows, until Alt-X.
void MainLoop()
{
   bool quit = false;
   while (!quit) {
      DisplayScreen();
      UpdateStuff();
      if (key[KEY_ALT] && key[KEY_X]) quit = true;
   }
}

void ShutDown()
{
   allegro_exit();
}

#ifndef QUIB_NO_MAIN
int main()
{
   Initialize();
   MainLoop();
   ShutDown();
   return 0;
}
END_OF_MAIN()
#endif
