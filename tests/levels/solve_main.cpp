// quibsolve: the level designer's solver (tools/solve runs it).
//
//   quibsolve [--carry] FILE.txt...
//       For each level source: the board, its pieces and targets, the
//       shortest solution (length, moves, gravity turns) and whether it
//       agrees with the file's "shortest:" line. With --carry, also every
//       start that a carried move can give the level (whatever move completed
//       the level before), and, for each file after the first, the start that
//       the previous file's solution leads to.
//   quibsolve --state
//       Reads a gravity (UP, DOWN, LEFT, RIGHT or 0 to 3) and 11 rows of 16
//       cells from standard input; prints a shortest solution on one line
//       ("-" if the board needs no move, "NONE" if it has none).
// Exit status 0 if every level is solvable and matches its "shortest:" line.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "solver.h"

using namespace quibsolve;

static int ReadGrav(const std::string &s)
{
   for (int g = 0; g < 4; g++)
      if (s == GravName(g) || s == std::to_string(g)) return g;
   return -1;
}

static int StateMode()
{
   std::string line;
   std::getline(std::cin, line);
   while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
   int g = ReadGrav(line);
   if (g < 0) { std::fprintf(stderr, "quibsolve: bad gravity \"%s\"\n", line.c_str()); return 2; }
   std::stringstream board;
   board << "board:\n" << std::cin.rdbuf();
   Level lv = ParseLevel(board);
   if (!lv.error.empty()) { std::fprintf(stderr, "quibsolve: %s\n", lv.error.c_str()); return 2; }
   lv.board.grav = g;
   Result r = Solve(lv.board);
   if (!r.exhausted) { std::printf("GAVEUP\n"); return 1; }
   std::printf("%s\n", r.solved ? r.moves.c_str() : "NONE");
   return r.solved ? 0 : 1;
}

static void Describe(const char *what, const Board &b, const Result &r, double secs)
{
   if (r.solved)
      std::printf("%s: shortest %zu: %s  (gravity turns %d%s, states %zu, %.2f s)\n", what,
                  r.moves.size(), r.moves.c_str(), r.gravTurns,
                  r.minGravTurns >= 0 ? (", fewest in a shortest " + std::to_string(r.minGravTurns)).c_str() : "",
                  r.states, secs);
   else
      std::printf("%s: %s (states %zu, %.2f s), gravity %s\n", what,
                  r.exhausted ? "UNSOLVABLE" : "gave up", r.states, secs, GravName(b.grav));
}

static Result Timed(const Board &b, double &secs, bool turns = false)
{
   auto t0 = std::chrono::steady_clock::now();
   Result r = Solve(b, 60000000, turns);
   secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
   return r;
}

int main(int argc, char **argv)
{
   bool carry = false;
   std::vector<std::string> files;
   for (int i = 1; i < argc; i++) {
      std::string a = argv[i];
      if (a == "--state") return StateMode();
      if (a == "--carry") carry = true;
      else files.push_back(a);
   }
   if (files.empty()) {
      std::fprintf(stderr, "usage: quibsolve [--carry] FILE.txt... | quibsolve --state < BOARD\n");
      return 2;
   }
   int bad = 0;
   bool havePrev = false;
   std::string prevMoves;
   Board prevBoard;
   for (const std::string &f : files) {
      Level lv = ReadLevel(f);
      if (!lv.error.empty()) { std::printf("%s: %s\n", f.c_str(), lv.error.c_str()); bad++; continue; }
      std::printf("== %s: \"%s\"\n%s", f.c_str(), lv.title.c_str(), Draw(lv.board).c_str());
      int pieces = lv.board.Count(PIECE), targets = lv.board.Count(QUESTION);
      std::printf("pieces %d, targets %d, blocks %d, arrows %d\n", pieces, targets,
                  lv.board.Count(BLOCK), lv.board.Count(ARROW_UP) + lv.board.Count(ARROW_DOWN) +
                  lv.board.Count(ARROW_LEFT) + lv.board.Count(ARROW_RIGHT));
      if (pieces != targets) { std::printf("MISMATCH: pieces and targets differ\n"); bad++; }
      double secs;
      Result r = Timed(lv.board, secs, true);
      Describe("own text", lv.board, r, secs);
      if (!r.solved) bad++;
      else if (lv.shortest != (int)r.moves.size()) {
         std::printf("MISMATCH: the file says shortest: %d\n", lv.shortest);
         bad++;
      }
      if (!lv.solution.empty()) {
         Board b = lv.board;
         int n = Play(b, lv.solution);
         bool ok = n == (int)lv.solution.size() && r.solved && n == (int)r.moves.size();
         std::printf("recorded solution (%zu moves, gravity turns %d): %s\n", lv.solution.size(),
                     Solver::GravTurns(lv.board, lv.solution),
                     ok ? "completes the level, shortest" : "DOES NOT complete it in exactly its length, or is not shortest");
         if (!ok) bad++;
         else r.moves = lv.solution;
      }
      if (carry) {
         for (const CarriedStart &c : CarriedStarts(lv.board)) {
            if (c.move < 0) continue;
            char what[64];
            std::snprintf(what, sizeof what, "  carried %c from rank %d", MOVE_LETTERS[c.move], c.rank + 1);
            if (c.completed) { std::printf("%s: COMPLETES the level\n", what); bad++; continue; }
            Result cr = Timed(c.board, secs);
            Describe(what, c.board, cr, secs);
            if (!cr.solved) bad++;
         }
         if (havePrev) {
            Board b = prevBoard;
            int rank = -1;
            int n = Play(b, prevMoves, &rank);
            Board next = lv.board;
            ScanResult cr = Carry(next, MoveFromLetter(prevMoves.back()), rank);
            bool same = next == lv.board;
            Result rr = Timed(next, secs);
            std::printf("after the previous solution (%d moves, last %c at rank %d): %s\n", n,
                        prevMoves.back(), rank, same ? "start unchanged" : "start CHANGED");
            if (!same) std::printf("%s", Draw(next).c_str());
            if (cr.completed) { std::printf("  COMPLETED by the carried move\n"); bad++; }
            else Describe("  from there", next, rr, secs);
            if (!rr.solved) bad++;
         }
      }
      havePrev = r.solved;
      prevMoves = r.moves;
      prevBoard = lv.board;
   }
   return bad ? 1 : 0;
}
