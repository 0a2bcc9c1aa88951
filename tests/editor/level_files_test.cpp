#include QUIB_PROGRAM_SOURCE
// The editor's level files, given a file name: the exact bytes a save
// writes, what a load takes from files laid out in other ways, saves through
// symbolic links, into folders that refuse new files and over read-only
// files, names that are no regular file, paths as long as the file selector
// takes, and that every failure gives its step and reason, leaves the board
// and the files on disk as they were, and fits its alert box on the screen.
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "editor_fixture.h"

using namespace quibedtest;

namespace {

// Every tile code at least once, and the corners marked.
const Rows SAMPLE = {
   "#..............>",
   "..!?*^v<>.......",
   "................",
   "....###.........",
   "....#?#.........",
   "....###.........",
   "................",
   "..........<<>>..",
   "...........^v...",
   "!?..............",
   "v..............*",
};

// What a save or load of `path` said: "done", or "STEP: reason". The step is
// spoilt first, so a failure that names no step of its own shows; and every
// reason must fit a line of the alert box.
std::string Outcome(const char *(*op)(const char *), const std::string &path)
{
   FailedStep = "(no step)";
   const char *why = op(path.c_str());
   if (!why) return "done";
   EXPECT_LE(text_length(font, why), ALERT_LINE_W) << why;
   return std::string(FailedStep) + ": " + why;
}

mode_t ModeOf(const std::string &path)
{
   struct stat info;
   return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class LevelFiles : public EditorTest {
protected:
   // The names in the test's folder, or in `sub` below it, sorted, so a
   // temporary file left behind shows.
   std::string Listing(const std::string &sub = "")
   {
      std::vector<std::string> names;
      DIR *d = opendir(sub.empty() ? dir.c_str() : Path(sub).c_str());
      if (!d) return "(no folder)";
      while (dirent *e = readdir(d))
         if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
      closedir(d);
      std::sort(names.begin(), names.end());
      std::string s;
      for (const std::string &n : names) s += n + " ";
      return s;
   }

   // Loads `bytes` as a level file and gives the reason, or nullptr.
   const char *LoadBytes(const std::string &bytes)
   {
      WriteFile(Path("in.qib"), bytes);
      return LoadLevelFile(Path("in.qib").c_str());
   }
};

// ------------------------------------------------------------ saving

TEST_F(LevelFiles, EmptyBoardSavesAs176LettersA)
{
   ASSERT_EQ(SaveLevelFile(Path("empty.qib").c_str()), nullptr);
   EXPECT_EQ(ReadFile(Path("empty.qib")), std::string(176, 'a'));
   EXPECT_EQ(Listing(), "empty.qib ");
}

TEST_F(LevelFiles, SaveRunsDownEachColumn)
{
   // A piece at (0, 10) and a target at (1, 10).
   Rows rows = EMPTY_BOARD;
   rows[10] = "!?..............";
   SetBoard(rows);
   ASSERT_EQ(SaveLevelFile(Path("two.qib").c_str()), nullptr);
   EXPECT_EQ(ReadFile(Path("two.qib")),
             std::string(10, 'a') + "c" + std::string(10, 'a') + "d" + std::string(154, 'a'));
}

TEST_F(LevelFiles, SaveWritesEveryCodeAsItsLetter)
{
   SetBoard(SAMPLE);
   ASSERT_EQ(SaveLevelFile(Path("sample.qib").c_str()), nullptr);
   EXPECT_EQ(ReadFile(Path("sample.qib")), LevelText(SAMPLE));
}

TEST_F(LevelFiles, RoundTripGivesTheBoardBackCellForCell)
{
   SetBoard(SAMPLE);
   Current = 5;
   ASSERT_EQ(SaveLevelFile(Path("round.qib").c_str()), nullptr);
   SetBoard(EMPTY_BOARD);
   ASSERT_EQ(LoadLevelFile(Path("round.qib").c_str()), nullptr);
   EXPECT_EQ(BoardPicture(), Picture(SAMPLE));
   EXPECT_EQ(Current, 5);
}

// A load replaces every cell, an empty one of the file too: the board is
// painted full, each cell with a code other than the file's and none empty,
// and the file holds every code and many empty cells, to its last cell.
TEST_F(LevelFiles, LoadIntoAPaintedBoardReplacesEveryCell)
{
   const std::string text = LevelText(SAMPLE);
   for (int x = 0; x < MAP_W; x++)
      for (int y = 0; y < MAP_H; y++) Map[x][y] = (text[x * MAP_H + y] - 'a') % 8 + 1;
   ASSERT_EQ(LoadBytes(text + "\n"), nullptr);
   EXPECT_EQ(BoardPicture(), Picture(SAMPLE));
}

TEST_F(LevelFiles, SavingOverALongerFileLeavesExactlyTheNewText)
{
   WriteFile(Path("old.qib"), std::string(1000, 'b') + "\n");
   SetBoard(SAMPLE);
   ASSERT_EQ(SaveLevelFile(Path("old.qib").c_str()), nullptr);
   EXPECT_EQ(ReadFile(Path("old.qib")), LevelText(SAMPLE));
   EXPECT_EQ(Listing(), "old.qib ");
}

TEST_F(LevelFiles, SavedFileHasTheModeOfANewFileOrOfTheFileItReplaces)
{
   mode_t mask = umask(022);
   ASSERT_EQ(SaveLevelFile(Path("new.qib").c_str()), nullptr);
   struct stat st;
   ASSERT_EQ(stat(Path("new.qib").c_str(), &st), 0);
   EXPECT_EQ(st.st_mode & 07777, 0644u);

   WriteFile(Path("kept.qib"), "old");
   ASSERT_EQ(chmod(Path("kept.qib").c_str(), 0640), 0);
   ASSERT_EQ(SaveLevelFile(Path("kept.qib").c_str()), nullptr);
   ASSERT_EQ(stat(Path("kept.qib").c_str(), &st), 0);
   EXPECT_EQ(st.st_mode & 07777, 0640u);
   umask(mask);
}

TEST_F(LevelFiles, SaveIntoAMissingFolderFailsWithTheReason)
{
   SetBoard(SAMPLE);
   EXPECT_EQ(Outcome(SaveLevelFile, Path("no/such/folder.qib")),
             "create: No such file or directory");
   EXPECT_EQ(BoardPicture(), Picture(SAMPLE));
   EXPECT_EQ(Listing(), "");
}

// Refused before anything is written, for root too, whom the system lets
// write any file.
TEST_F(LevelFiles, SaveOverAReadOnlyFileIsRefusedAndLeavesItWhole)
{
   WriteFile(Path("keep.qib"), "old level");
   ASSERT_EQ(chmod(Path("keep.qib").c_str(), 0444), 0);
   SetBoard(SAMPLE);
   EXPECT_EQ(Outcome(SaveLevelFile, Path("keep.qib")), "write: it is read-only");
   EXPECT_EQ(ReadFile(Path("keep.qib")), "old level");
   EXPECT_EQ(ModeOf(Path("keep.qib")), 0444u);
   EXPECT_EQ(Listing(), "keep.qib ");
}

// The tests run as any user, root included, so a folder without write
// permission proves nothing; a file size limit makes the write itself fail.
TEST_F(LevelFiles, SaveThatCannotWriteLeavesTheOldFileWhole)
{
   const std::string old = LevelText(SAMPLE);
   WriteFile(Path("keep.qib"), old);
   SetBoard(EMPTY_BOARD);

   struct rlimit was, small;
   ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
   small = was;
   small.rlim_cur = 100;
   void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
   ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
   const char *why = SaveLevelFile(Path("keep.qib").c_str());
   setrlimit(RLIMIT_FSIZE, &was);
   signal(SIGXFSZ, handler);

   ASSERT_NE(why, nullptr);
   EXPECT_STREQ(FailedStep, "write");
   EXPECT_STREQ(why, "File too large");
   EXPECT_EQ(ReadFile(Path("keep.qib")), old);
   EXPECT_EQ(Listing(), "keep.qib ");
   EXPECT_EQ(BoardPicture(), Picture(EMPTY_BOARD));
}

// ------------------------------------------------------------ loading

TEST_F(LevelFiles, BlanksAndLineEndsBeforeAndBetweenChangeNothing)
{
   // 16 lines of one column each, with every kind of white space about.
   std::string text = LevelText(SAMPLE), laid = " \t\r\n\v\f";
   for (int x = 0; x < MAP_W; x++) {
      for (int y = 0; y < MAP_H; y++) laid += text.substr(x * MAP_H + y, 1) + (y % 3 ? "" : " \t");
      laid += "\r\n";
   }
   ASSERT_EQ(LoadBytes(laid), nullptr);
   EXPECT_EQ(BoardPicture(), Picture(SAMPLE));
}

TEST_F(LevelFiles, WhatFollowsThe176thCharacterIsNotRead)
{
   // Even characters that are no tile, after the 176th.
   ASSERT_EQ(LoadBytes(LevelText(SAMPLE) + "bbbbZZ9\n\xff"), nullptr);
   EXPECT_EQ(BoardPicture(), Picture(SAMPLE));
}

TEST_F(LevelFiles, AShortFileFillsTheCellsLeftWithItsLastCharacter)
{
   // 100 characters: columns 0 to 8 and the first character of column 9,
   // which is row 0 of column 9; every cell after it in level-text order
   // gets its code.
   std::string text = LevelText(SAMPLE).substr(0, 100);
   text[99] = 'e';
   ASSERT_EQ(LoadBytes(text + "\n  \n"), nullptr);
   Rows want = SAMPLE;
   for (int k = 99; k < MAP_CELLS; k++) want[k % MAP_H][k / MAP_H] = '*';
   EXPECT_EQ(BoardPicture(), Picture(want));
}

TEST_F(LevelFiles, OneCharacterFillsTheWholeBoard)
{
   ASSERT_EQ(LoadBytes("\n d\n"), nullptr);
   EXPECT_EQ(BoardPicture(), Picture(Rows(MAP_H, std::string(MAP_W, '?'))));
}

// Each load that fails gives its step and reason and leaves the board as it
// was. N counts the characters taken, white space skipped; a printable
// character (33 to 126) is shown, any other byte as its number.
struct BadLoad {
   const char *what;
   std::string bytes;
   const char *outcome;
};

std::ostream &operator<<(std::ostream &out, const BadLoad &c) { return out << c.what; }

class LoadFailures : public LevelFiles, public ::testing::WithParamInterface<BadLoad> {};

TEST_P(LoadFailures, LeaveTheBoardAsItWas)
{
   SetBoard(SAMPLE);
   WriteFile(Path("in.qib"), GetParam().bytes);
   EXPECT_EQ(Outcome(LoadLevelFile, Path("in.qib")), GetParam().outcome);
   EXPECT_EQ(BoardPicture(), Picture(SAMPLE));
}

std::string Text175() { return std::string(175, 'b'); }

INSTANTIATE_TEST_SUITE_P(
   Editor, LoadFailures,
   ::testing::Values(
      BadLoad{"empty", "", "load: it holds no level, only white space or nothing"},
      BadLoad{"blanks", " \n\t\r\n  ", "load: it holds no level, only white space or nothing"},
      BadLoad{"first", "Abbb", "load: character 1 is 'A', not a tile (a to i)"},
      BadLoad{"last", Text175() + "j", "load: character 176 is 'j', not a tile (a to i)"},
      BadLoad{"digit", "bb 0bb", "load: character 3 is '0', not a tile (a to i)"},
      BadLoad{"after_space", "\n b !", "load: character 2 is '!', not a tile (a to i)"},
      BadLoad{"tilde", "bb~", "load: character 3 is '~', not a tile (a to i)"},
      BadLoad{"delete", "b\x7f", "load: character 2 is the byte 127, not a tile (a to i)"},
      BadLoad{"high", "b\xe9", "load: character 2 is the byte 233, not a tile (a to i)"},
      BadLoad{"control", "bb\x01", "load: character 3 is the byte 1, not a tile (a to i)"},
      BadLoad{"short_bad", "bbb`", "load: character 4 is '`', not a tile (a to i)"}),
   [](const ::testing::TestParamInfo<BadLoad> &info) { return std::string(info.param.what); });

TEST_F(LevelFiles, LoadOfAMissingFileLeavesTheBoard)
{
   SetBoard(SAMPLE);
   EXPECT_EQ(Outcome(LoadLevelFile, Path("missing.qib")), "open: No such file or directory");
   EXPECT_EQ(BoardPicture(), Picture(SAMPLE));
}

// A file that opens but whose read fails (the memory of this process, at
// address 0) is told as a read error, not as a file that holds no level.
TEST_F(LevelFiles, LoadWhoseReadFailsSaysSoAndLeavesTheBoard)
{
   SetBoard(SAMPLE);
   EXPECT_EQ(Outcome(LoadLevelFile, "/proc/self/mem"), "read: Input/output error");
   EXPECT_EQ(BoardPicture(), Picture(SAMPLE));
}

// ------------------------------------------------------------ symbolic links

// A save onto a link writes the file that the chain of links finally names
// (a relative link read from its own folder), beside which the new file is
// made; every link stays as it was, and a load through them gives the level
// back. "@" in a link stands for the test's folder.
struct LinkCase {
   const char *what;
   std::vector<std::pair<std::string, std::string>> links;   // name, what it points to
   const char *saved;    // the name saved onto
   const char *target;   // the file that must hold the level
   bool existed;         // whether the target was there before
};

std::ostream &operator<<(std::ostream &out, const LinkCase &c) { return out << c.what; }

class SaveThroughLinks : public LevelFiles, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(SaveThroughLinks, WritesTheFileTheLinksNameAndKeepsTheLinks)
{
   const LinkCase &c = GetParam();
   ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
   ASSERT_EQ(mkdir(Path("shared").c_str(), 0755), 0);
   if (c.existed) {
      WriteFile(Path(c.target), std::string(1000, 'b'));
      ASSERT_EQ(chmod(Path(c.target).c_str(), 0640), 0);
   }
   std::vector<std::pair<std::string, std::string>> links;
   for (auto link : c.links) {
      if (link.second[0] == '@') link.second = dir + link.second.substr(1);
      ASSERT_EQ(symlink(link.second.c_str(), Path(link.first).c_str()), 0) << link.first;
      links.push_back(link);
   }
   const std::string top = Listing(), sub = Listing("sub"), shared = Listing("shared");

   SetBoard(SAMPLE);
   EXPECT_EQ(Outcome(SaveLevelFile, Path(c.saved)), "done");
   EXPECT_EQ(ReadFile(Path(c.target)), LevelText(SAMPLE));
   if (c.existed) {
      EXPECT_EQ(ModeOf(Path(c.target)), 0640u);
   }
   for (const auto &link : links) {
      char to[PATH_MAX] = {};
      struct stat info;
      ASSERT_EQ(lstat(Path(link.first).c_str(), &info), 0);
      EXPECT_TRUE(S_ISLNK(info.st_mode)) << link.first << " is no longer a link";
      EXPECT_GT(readlink(Path(link.first).c_str(), to, sizeof to - 1), 0);
      EXPECT_EQ(to, link.second);
   }
   // Nothing new anywhere but a target that was not there before.
   EXPECT_EQ(Listing(), top);
   EXPECT_EQ(Listing("sub"), sub);
   if (c.existed) {
      EXPECT_EQ(Listing("shared"), shared);
   }

   SetBoard(EMPTY_BOARD);
   EXPECT_EQ(Outcome(LoadLevelFile, Path(c.saved)), "done");
   EXPECT_EQ(BoardPicture(), Picture(SAMPLE));
}

INSTANTIATE_TEST_SUITE_P(
   Editor, SaveThroughLinks,
   ::testing::Values(
      LinkCase{"beside", {{"mine.qib", "shared/level.qib"}}, "mine.qib", "shared/level.qib", true},
      LinkCase{"absolute", {{"mine.qib", "@/shared/level.qib"}}, "mine.qib", "shared/level.qib",
               true},
      LinkCase{"chain_read_from_each_folder",
               {{"mine.qib", "sub/next.qib"}, {"sub/next.qib", "../shared/level.qib"}}, "mine.qib",
               "shared/level.qib", true},
      LinkCase{"to_a_file_not_yet_there", {{"mine.qib", "shared/new.qib"}}, "mine.qib",
               "shared/new.qib", false}),
   [](const ::testing::TestParamInfo<LinkCase> &info) { return std::string(info.param.what); });

TEST_F(LevelFiles, SaveOntoALoopOfLinksIsRefused)
{
   ASSERT_EQ(symlink("b.qib", Path("a.qib").c_str()), 0);
   ASSERT_EQ(symlink("a.qib", Path("b.qib").c_str()), 0);
   SetBoard(SAMPLE);
   EXPECT_EQ(Outcome(SaveLevelFile, Path("a.qib")), "follow: Too many levels of symbolic links");
   EXPECT_EQ(Listing(), "a.qib b.qib ");
   struct stat info;
   ASSERT_EQ(lstat(Path("a.qib").c_str(), &info), 0);
   EXPECT_TRUE(S_ISLNK(info.st_mode));
}

// ------------------------------------------------------------ as a user without root's rights

// Root may write into any folder and over any file, so these saves run in a
// child process as `nobody` when the tests run as root, else as the user.
// The folder `shelf` has `folder_mode`; its file old.qib (longer than a level)
// has `file_mode`, or is not there. A file in a folder that refuses new files
// is written in place (the same file, cut to the level); elsewhere a new
// file replaces it.
struct UserCase {
   const char *what;
   mode_t folder_mode;
   int file_mode;          // -1: no file
   const char *outcome;    // "done", or "STEP: reason"
   bool in_place;          // written into the same file, not replaced
};

std::ostream &operator<<(std::ostream &out, const UserCase &c) { return out << c.what; }

// "done" or "STEP: reason" of SaveLevelFile(path) in a child process that has
// given up root's rights.
std::string SaveAsAUser(const std::string &path)
{
   int out[2];
   if (pipe(out) != 0) return "(no pipe)";
   pid_t pid = fork();
   if (pid == 0) {
      close(out[0]);
      if (geteuid() == 0) {
         const passwd *nobody = getpwnam("nobody");
         uid_t uid = nobody ? nobody->pw_uid : 65534;
         gid_t gid = nobody ? nobody->pw_gid : 65534;
         if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(3);
      }
      FailedStep = "(no step)";
      const char *why = SaveLevelFile(path.c_str());
      std::string said = why ? std::string(FailedStep) + ": " + why : "done";
      _exit(write(out[1], said.data(), said.size()) == (ssize_t)said.size() ? 0 : 4);
   }
   close(out[1]);
   std::string said;
   char chunk[256];
   ssize_t n;
   while ((n = read(out[0], chunk, sizeof chunk)) > 0) said.append(chunk, (size_t)n);
   close(out[0]);
   int status = 0;
   waitpid(pid, &status, 0);
   if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return "(the child failed, status " + std::to_string(status) + ")";
   return said;
}

class UserSaves : public LevelFiles, public ::testing::WithParamInterface<UserCase> {
protected:
   void TearDown() override
   {
      chmod(Path("shelf").c_str(), 0755);   // so that the folder can be removed
      LevelFiles::TearDown();
   }
};

TEST_P(UserSaves, WriteInPlaceOnlyWhereTheFolderTakesNoNewFile)
{
   const UserCase &c = GetParam();
   ASSERT_EQ(chmod(dir.c_str(), 0755), 0);   // the user must reach the folder
   ASSERT_EQ(mkdir(Path("shelf").c_str(), 0755), 0);
   const std::string file = Path("shelf/old.qib"), old = std::string(1000, 'b') + "\n";
   struct stat before = {};
   if (c.file_mode >= 0) {
      WriteFile(file, old);
      ASSERT_EQ(chmod(file.c_str(), (mode_t)c.file_mode), 0);
      ASSERT_EQ(stat(file.c_str(), &before), 0);
   }
   ASSERT_EQ(chmod(Path("shelf").c_str(), c.folder_mode), 0);
   const std::string listing = Listing("shelf");

   SetBoard(SAMPLE);
   EXPECT_EQ(SaveAsAUser(file), c.outcome);
   EXPECT_EQ(Listing("shelf"), listing);
   if (c.file_mode < 0) return;
   struct stat after = {};
   ASSERT_EQ(stat(file.c_str(), &after), 0);
   EXPECT_EQ(after.st_mode & 07777, (mode_t)c.file_mode);
   if (std::string(c.outcome) == "done") {
      EXPECT_EQ(ReadFile(file), LevelText(SAMPLE));
      EXPECT_EQ(after.st_ino == before.st_ino, c.in_place);
   } else {
      EXPECT_EQ(ReadFile(file), old);
      EXPECT_EQ(after.st_ino, before.st_ino);
   }
}

INSTANTIATE_TEST_SUITE_P(
   Editor, UserSaves,
   ::testing::Values(
      UserCase{"closed_folder_writable_file", 0555, 0666, "done", true},
      UserCase{"closed_folder_no_file", 0555, -1, "create: Permission denied", false},
      UserCase{"closed_folder_read_only_file", 0555, 0444, "write: it is read-only", false},
      UserCase{"open_folder_writable_file", 0777, 0666, "done", false},
      UserCase{"open_folder_read_only_file", 0777, 0444, "write: it is read-only", false}),
   [](const ::testing::TestParamInfo<UserCase> &info) { return std::string(info.param.what); });

// ------------------------------------------------------------ names that are no regular file

// Neither a save nor a load opens such a name, so nothing blocks (a FIFO
// with a writer would even give a level); the name keeps its kind and the
// board stays. Each maker returns false when this machine cannot make it.
struct OddCase {
   const char *what;
   bool (*make)(const std::string &path);
   const char *reason;
};

std::ostream &operator<<(std::ostream &out, const OddCase &c) { return out << c.what; }

bool MakeFolder(const std::string &path) { return mkdir(path.c_str(), 0755) == 0; }

// A FIFO that this process holds open at both ends, filled with a level of
// pieces, so that a reader that opened it would neither block nor fail.
bool MakeFifo(const std::string &path)
{
   if (mkfifo(path.c_str(), 0644) != 0) return false;
   int fd = open(path.c_str(), O_RDWR | O_NONBLOCK);   // left open to the end
   std::string text(MAP_CELLS, 'c');
   return fd >= 0 && write(fd, text.data(), text.size()) == (ssize_t)text.size();
}

bool MakeSocket(const std::string &path)
{
   sockaddr_un addr = {};
   addr.sun_family = AF_UNIX;
   if (path.size() >= sizeof addr.sun_path) return false;
   std::strcpy(addr.sun_path, path.c_str());
   int fd = socket(AF_UNIX, SOCK_STREAM, 0);   // left open to the end
   return fd >= 0 && bind(fd, (sockaddr *)&addr, sizeof addr) == 0;
}

// Root makes a null device of its own, as a save that wrongly replaced the
// system's /dev/null would break the machine; another user links to it.
bool MakeDevice(const std::string &path)
{
   if (geteuid() == 0) return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
   return symlink("/dev/null", path.c_str()) == 0;
}

class OddNames : public LevelFiles, public ::testing::WithParamInterface<OddCase> {};

TEST_P(OddNames, AreRefusedBySaveAndLoadWithTheirKind)
{
   const std::string path = Path("odd.qib");
   if (!GetParam().make(path)) GTEST_SKIP() << "this machine cannot make a " << GetParam().what;
   struct stat kind;
   ASSERT_EQ(stat(path.c_str(), &kind), 0);

   SetBoard(SAMPLE);
   EXPECT_EQ(Outcome(LoadLevelFile, path), std::string("open: ") + GetParam().reason);
   EXPECT_EQ(BoardPicture(), Picture(SAMPLE));
   EXPECT_EQ(Outcome(SaveLevelFile, path), std::string("replace: ") + GetParam().reason);
   struct stat now;
   ASSERT_EQ(stat(path.c_str(), &now), 0);
   EXPECT_EQ(now.st_mode & S_IFMT, kind.st_mode & S_IFMT);
   EXPECT_EQ(now.st_ino, kind.st_ino);
   EXPECT_EQ(Listing(), "odd.qib ");
}

INSTANTIATE_TEST_SUITE_P(
   Editor, OddNames,
   ::testing::Values(OddCase{"folder", MakeFolder, "it is a folder, not a file"},
                     OddCase{"fifo", MakeFifo, "it is a FIFO, not a file"},
                     OddCase{"socket", MakeSocket, "it is a socket, not a file"},
                     OddCase{"device", MakeDevice, "it is a device, not a file"}),
   [](const ::testing::TestParamInfo<OddCase> &info) { return std::string(info.param.what); });

// ------------------------------------------------------------ long paths

// The file selector's field takes 256 characters, counted as characters,
// not bytes: a path of 255 is the user's whole name, one of 256 may have
// been cut, so it is neither written nor read.
struct LongPath {
   const char *what;
   int chars;            // the path's length in characters
   const char *unit;     // the character that the folder and the name repeat
   bool taken;
};

std::ostream &operator<<(std::ostream &out, const LongPath &c) { return out << c.what; }

class LongPaths : public LevelFiles, public ::testing::WithParamInterface<LongPath> {
protected:
   // A path of `chars` characters below the test's folder: a sub-folder of
   // 110 units, then a name of units ending in ".qib".
   std::string MakePath(int chars, const std::string &unit)
   {
      std::string folder;
      for (int k = 0; k < 110; k++) folder += unit;
      if (mkdir(Path(folder).c_str(), 0755) != 0) return "";
      const int left = chars - (int)dir.size() - 1 - 110 - 1 - 4;
      std::string name;
      for (int k = 0; k < left; k++) name += unit;
      return Path(folder) + "/" + name + ".qib";
   }
};

TEST_P(LongPaths, AreTakenWholeOrNotAtAll)
{
   const LongPath &c = GetParam();
   const std::string path = MakePath(c.chars, c.unit);
   ASSERT_FALSE(path.empty());
   ASSERT_EQ(ustrlen(path.c_str()), c.chars);
   SetBoard(SAMPLE);
   if (c.taken) {
      EXPECT_EQ(Outcome(SaveLevelFile, path), "done");
      EXPECT_EQ(ReadFile(path), LevelText(SAMPLE));
      SetBoard(EMPTY_BOARD);
      EXPECT_EQ(Outcome(LoadLevelFile, path), "done");
      EXPECT_EQ(BoardPicture(), Picture(SAMPLE));
   } else {
      const char *too = "the path is too long, 255 characters at most";
      WriteFile(path, std::string(MAP_CELLS, 'c'));
      EXPECT_EQ(Outcome(SaveLevelFile, path), std::string("save: ") + too);
      EXPECT_EQ(ReadFile(path), std::string(MAP_CELLS, 'c'));
      EXPECT_EQ(Outcome(LoadLevelFile, path), std::string("load: ") + too);
      EXPECT_EQ(BoardPicture(), Picture(SAMPLE));
   }
}

INSTANTIATE_TEST_SUITE_P(
   Editor, LongPaths,
   ::testing::Values(LongPath{"ascii_255", 255, "a", true},
                     LongPath{"ascii_256", 256, "a", false},
                     LongPath{"utf8_255_characters_of_about_480_bytes", 255, "\xc3\xa9", true},
                     LongPath{"utf8_256", 256, "\xc3\xa9", false}),
   [](const ::testing::TestParamInfo<LongPath> &info) { return std::string(info.param.what); });

// ------------------------------------------------------------ the alert line that names the file

// "Cannot STEP NAME:" keeps its alert box on the 640-pixel screen, 76
// characters of the 8-pixel font at most: a longer name loses its start,
// whole characters at a time, never its end. Control characters are shown
// escaped, and '&' doubled, as the alert box would take one as a key mark.
struct LineCase {
   const char *what;
   const char *step;
   std::string name;
   std::string line;
};

std::ostream &operator<<(std::ostream &out, const LineCase &c) { return out << c.what; }

std::string Times(int n, const std::string &unit)
{
   std::string s;
   for (int k = 0; k < n; k++) s += unit;
   return s;
}

class FailureLines : public LevelFiles, public ::testing::WithParamInterface<LineCase> {};

TEST_P(FailureLines, NameTheFileWithinTheScreen)
{
   const std::string line = FailureLine(GetParam().step, GetParam().name.c_str());
   EXPECT_EQ(line, GetParam().line);
   EXPECT_LE(text_length(font, line.c_str()), ALERT_LINE_W);
}

const std::string LONG_FOLDER = "/home/someone/" + Times(30, "deep/");   // 164 characters

INSTANTIATE_TEST_SUITE_P(
   Editor, FailureLines,
   ::testing::Values(
      LineCase{"short", "open", "/tmp/x/in.qib", "Cannot open /tmp/x/in.qib:"},
      // "Cannot create " (14), a name of 61 and ":" make 76.
      LineCase{"fits_exactly", "create", "/" + Times(56, "a") + ".qib",
               "Cannot create /" + Times(56, "a") + ".qib:"},
      LineCase{"one_too_many", "create", "/b" + Times(56, "a") + ".qib",
               "Cannot create ..." + Times(54, "a") + ".qib:"},
      LineCase{"deep_folder", "load", LONG_FOLDER + "levels/in.qib",
               "Cannot load ..." + LONG_FOLDER.substr(LONG_FOLDER.size() - 47) + "levels/in.qib:"},
      // Two bytes a character: 60 of them fit, as 120 bytes.
      LineCase{"utf8", "open", "/" + Times(100, "\xc3\xa9"),
               "Cannot open ..." + Times(60, "\xc3\xa9") + ":"},
      LineCase{"control", "open", "/tmp/a\nb\tc.qib", "Cannot open /tmp/a\\nb\\tc.qib:"},
      LineCase{"escapes_kept_whole", "open", "/" + Times(50, "\n"),
               "Cannot open ..." + Times(30, "\\n") + ":"},
      LineCase{"ampersand", "open", "/tmp/R&D/x.qib", "Cannot open /tmp/R&&D/x.qib:"},
      LineCase{"ampersands_counted_doubled", "open", "/" + Times(50, "&"),
               "Cannot open ..." + Times(30, "&&") + ":"}),
   [](const ::testing::TestParamInfo<LineCase> &info) { return std::string(info.param.what); });

}  // namespace
