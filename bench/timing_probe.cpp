// timing_probe: the real game, run as quib runs it (its own CheckForArguement,
// Initialize, MainLoop and ShutDown from game/quib.cpp, unchanged), with one
// more thread that watches it from outside the loop for timing_check.py.
//
// The watcher reads the clock counters and the board every 200 us and logs,
// in CLOCK_MONOTONIC seconds, each logic step, each step taken with the
// arrow gate open, each tick of Time and each change of the board:
//  - every logic step adds 1 to KeySensativityCounter and its 70 ms callback
//    sets it to 0, so a rise of the counter is that many steps, and a drop is
//    a reset followed by as many steps as the new value;
//  - the first step after a reset is the one that sees the gate open;
//  - Time is read as it counts; the board is summed to see a move.
// Steps 20 ms apart and resets 70 ms apart are far slower than the watch; a
// catch-up burst of several steps around one reset inside 200 us would be
// undercounted, and the log says how often the watcher ran late.
// The log goes to the file named by QUIB_PROBE_LOG.
#include QUIB_PROGRAM_SOURCE

#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

namespace {

std::atomic<bool> Watching{true};

struct Event {
   char kind;      // 's' step, 'o' open step, 't' Time ticked, 'm' board changed, 'l' late watch
   double at;      // CLOCK_MONOTONIC seconds
   int32_t value;  // Time's new value for 't'
};

double Now()
{
   timespec ts;
   clock_gettime(CLOCK_MONOTONIC, &ts);
   return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// The board as a number; read while the game's thread may write it, which
// is no harm to a sum that only needs to change when a piece moves.
uint64_t BoardSum()
{
   const volatile int32_t *cells = &Map[0][0];
   uint64_t sum = 0;
   for (int k = 0; k < MAP_CELLS; k++) sum = sum * 31 + (uint32_t)cells[k];
   return sum;
}

std::vector<Event> Watch()
{
   std::vector<Event> log;
   log.reserve(1 << 16);
   int32_t last = KeySensativityCounter;
   int32_t time = Time;
   uint64_t board = BoardSum();
   double before = Now();
   while (Watching) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      double at = Now();
      if (at - before > 0.005) log.push_back({'l', at, (int32_t)((at - before) * 1e6)});
      before = at;
      int32_t counter = KeySensativityCounter;
      if (counter > last) {
         if (last == 0) log.push_back({'o', at, 0});
         for (int32_t n = last; n < counter; n++) log.push_back({'s', at, 0});
      } else if (counter < last && counter > 0) {
         log.push_back({'o', at, 0});
         for (int32_t n = 0; n < counter; n++) log.push_back({'s', at, 0});
      }
      last = counter;
      int32_t t = Time;
      if (t != time) log.push_back({'t', at, t});
      time = t;
      uint64_t b = BoardSum();
      if (b != board) log.push_back({'m', at, 0});
      board = b;
   }
   return log;
}

}  // namespace

int main(int argc, char **argv)
{
   const char *path = std::getenv("QUIB_PROBE_LOG");
   if (!path) {
      std::fprintf(stderr, "timing_probe: set QUIB_PROBE_LOG to the log file's path\n");
      return 2;
   }
   CheckForArguement(argc, argv);
   Initialize();
   std::vector<Event> log;
   std::thread watcher([&log] { log = Watch(); });
   MainLoop();
   Watching = false;
   watcher.join();
   FILE *out = std::fopen(path, "w");
   if (out) {
      for (const Event &e : log) std::fprintf(out, "%c %.6f %d\n", e.kind, e.at, e.value);
      std::fclose(out);
   }
   ShutDown();
   return 0;
}
END_OF_MAIN()
