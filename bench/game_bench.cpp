// Benchmarks of the game's own code, built from game/quib.cpp: a whole frame
// of a full board and its blit against a bare copy of the same bitmap, one
// logic step with all four arrows down, one level-file read, and the
// in-process part of start-up to the first frame. Allegro runs with no
// system driver and a do-nothing 640 x 480 driver whose `screen` is a memory
// bitmap (tests/support/allegro_fixture.h), so no X server is timed here.
#include QUIB_PROGRAM_SOURCE

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>
#include <unistd.h>

#include "board_picture.h"
#include "game_data.h"

namespace {

// ================================================================ set-up

// quib.dat loaded into the game's globals, once, and a frame buffer.
void LoadGameData()
{
   if (const char *why = quibtest::LoadGameData()) {
      std::fprintf(stderr, "game_bench: cannot use %s: %s\n", QUIB_DAT_PATH, why);
      std::exit(1);
   }
}

// Every cell holds a tile, the eight pictures in turn: the most a frame draws.
void FillBoardWithEveryTile()
{
   for (int i = 0; i < MAP_W; i++)
      for (int j = 0; j < MAP_H; j++) Map[i][j] = 1 + (i * MAP_H + j) % (TILE_CODES - 1);
}

// A busy board for one logic step: 40 pieces among blocks, filled targets
// and all four arrow tiles, with no "?" left, so no move completes a level.
const std::vector<std::string> BUSY_ROWS = {
   "!.!#!.!*!.!^!.!.",
   ".!.!.!.!.!.!.!.!",
   "!#..!.<.!..#!..!",
   "..!..!..!..!..!.",
   "!..*..!..v..!..!",
   ".!..!..!..!..!..",
   "!..!.>..!..!..#!",
   "..!..!..!*.!..!.",
   "!.#.!..!..!..!.!",
   ".!..!..!..!..!..",
   "!!.!!.!!.!!.!!.!",
};

int32_t BusyBoard[MAP_W][MAP_H];

void MakeBusyBoard()
{
   quibtest::SetBoard(BUSY_ROWS);
   std::memcpy(BusyBoard, Map, sizeof BusyBoard);
}

// ================================================================ benchmarks

void BM_DisplayScreenAndBlit(benchmark::State &state)
{
   LoadGameData();
   FillBoardWithEveryTile();
   for (auto _ : state) {
      DisplayScreen();
      blit(buffer, screen, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
      benchmark::ClobberMemory();
   }
}
BENCHMARK(BM_DisplayScreenAndBlit);

// The physical floor of a frame: the one 640 x 480 copy of the same bitmap.
void BM_BareCopy(benchmark::State &state)
{
   LoadGameData();
   FillBoardWithEveryTile();
   DisplayScreen();
   for (auto _ : state) {
      blit(buffer, screen, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
      benchmark::ClobberMemory();
   }
}
BENCHMARK(BM_BareCopy);

// One logic step with the arrow gate open and all four arrows down. Each
// step starts from the same busy board with the gravity down, so every
// iteration does the same moves; the board copy (704 bytes) is included.
void BM_UpdateStuffAllArrows(benchmark::State &state)
{
   LoadGameData();
   MakeBusyBoard();
   FromFile = false;
   Level = 0;
   std::memset((void *)key, 0, KEY_MAX);
   key[KEY_LEFT] = key[KEY_RIGHT] = key[KEY_UP] = key[KEY_DOWN] = 1;
   for (auto _ : state) {
      std::memcpy(Map, BusyBoard, sizeof Map);
      GravDir = DOWN;
      KeySensativityCounter = 0;
      UpdateStuff();
      benchmark::ClobberMemory();
   }
   std::memset((void *)key, 0, KEY_MAX);
}
BENCHMARK(BM_UpdateStuffAllArrows);

// One read of a level file from the disk's page cache: the bare 176
// characters (arg 0), or laid out in lines of 11 with blanks between (arg 1).
void BM_LoadFromFile(benchmark::State &state)
{
   LoadGameData();
   const std::string text((const char *)levels[LEVEL_COUNT - 1].dat, MAP_CELLS);
   std::string content = text;
   if (state.range(0)) {
      content.clear();
      for (int k = 0; k < MAP_CELLS; k++) {
         content += text[k];
         content += (k % MAP_H == MAP_H - 1) ? '\n' : ' ';
      }
   }
   char path[] = "/tmp/quib-bench-XXXXXX";
   int fd = mkstemp(path);
   if (fd < 0 || write(fd, content.data(), content.size()) != (ssize_t)content.size()) {
      state.SkipWithError("cannot write the level file");
      return;
   }
   close(fd);
   for (auto _ : state) {
      const char *why = LoadFromFile(path);
      benchmark::DoNotOptimize(why);
   }
   unlink(path);
}
BENCHMARK(BM_LoadFromFile)->Arg(0)->Arg(1);

// Start-up to the first frame, the part that runs in the process: quib.dat's
// layout walk, its load and check, the frame buffer, the first level and the
// first frame with its blit. Left out: the X11 window, keyboard and timer,
// which need a display (see first_frame.py for the whole program).
void BM_StartUpToFirstFrame(benchmark::State &state)
{
   LoadGameData();
   DATAFILE *kept_data = data;
   BITMAP *kept_buffer = buffer;
   FromFile = false;
   Level = 0;
   for (auto _ : state) {
      if (CheckDatafileLayout(QUIB_DAT_PATH)) state.SkipWithError("layout");
      data = load_datafile(QUIB_DAT_PATH);
      if (!data || CheckDatafile(data)) {
         state.SkipWithError("cannot load quib.dat");
         break;
      }
      levels = (DATAFILE *)data[LEVELS_DAT].dat;
      buffer = create_bitmap(640, 480);
      NewLevel();
      DisplayScreen();
      blit(buffer, screen, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
      benchmark::ClobberMemory();
      destroy_bitmap(buffer);
      unload_datafile(data);
   }
   data = kept_data;
   levels = (DATAFILE *)data[LEVELS_DAT].dat;
   buffer = kept_buffer;
}
BENCHMARK(BM_StartUpToFirstFrame)->Unit(benchmark::kMillisecond);

// ================================================================ report

// The console report, keeping each run's real time per iteration, so the
// frame can be given as a multiple of the bare copy.
class RatioReporter : public benchmark::ConsoleReporter {
public:
   // Colours only on a terminal, so that a saved report stays plain text.
   RatioReporter() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular) {}
   void ReportRuns(const std::vector<Run> &runs) override
   {
      for (const Run &run : runs)
         if (run.run_type == Run::RT_Iteration && run.iterations > 0)
            ns[run.benchmark_name()] = run.GetAdjustedRealTime() *
                                       (run.time_unit == benchmark::kMillisecond ? 1e6 :
                                        run.time_unit == benchmark::kMicrosecond ? 1e3 : 1.0);
      ConsoleReporter::ReportRuns(runs);
   }
   std::map<std::string, double> ns;
};

}  // namespace

int main(int argc, char **argv)
{
   benchmark::Initialize(&argc, argv);
   if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
   RatioReporter reporter;
   benchmark::RunSpecifiedBenchmarks(&reporter);
   auto frame = reporter.ns.find("BM_DisplayScreenAndBlit");
   auto copy = reporter.ns.find("BM_BareCopy");
   if (frame != reporter.ns.end() && copy != reporter.ns.end() && copy->second > 0)
      std::printf("DisplayScreen + blit of a full board = %.2f x a bare 640 x 480 copy "
                  "(%.0f ns against %.0f ns)\n",
                  frame->second / copy->second, frame->second, copy->second);
   benchmark::Shutdown();
   return 0;
}
