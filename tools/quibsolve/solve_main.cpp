// quibsolve: the level designer's solver (tools/solve builds and runs it).
//
//   quibsolve [--carry] FILE.txt...
//       For each level source: the board, its pieces and targets, the
//       shortest solution (length, moves, gravity turns) and whether it
//       agrees with the file's "shortest:" line. With --carry, also every
//       start that a carried move can give the level (whatever move completed
//       the level before), and, for each file after the first, the start that
//       the previous file's solution leads to.
//       Exit status 0 if every level is solvable and matches its "shortest:"
//       line, else 1.
//
// Three modes read a board on standard input, for a program that plays the
// game and asks what a move does (the end-to-end play-through):
//   BOARD is a line with the gravity (UP, DOWN, LEFT, RIGHT or 0 to 3), then
//   11 rows of 16 cells in the legend of the level sources; ROWS is the 11
//   rows alone. A printed board is a line with the gravity's name, followed
//   by " COMPLETE RANK" when the move filled the last target at scan rank
//   RANK (0 to 175, the place of the piece in the move's scan order), then
//   its 11 rows. KEY is one of L, R, U, D.
//
//   quibsolve --state < BOARD
//       Prints a shortest solution on one line, or "NONE" if it has none
//       (exit status 1 then, as for "GAVEUP" past the search's limit).
//   quibsolve --moves KEY N < BOARD
//       Prints the board after 1, 2, ... N moves of KEY in a row (N from 1
//       to 1000): N boards, or fewer when a move completes the level, whose
//       board is then the last.
//   quibsolve --carried KEY RANK < ROWS
//       ROWS is the next level's board as it starts (gravity DOWN), after a
//       move of KEY completed a level at scan rank RANK (as --moves gave it):
//       prints the board after the rest of that move's scan has run over it.
// A bad board or argument: a line on stderr and exit status 2.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "solver.h"

using namespace quibsolve;

int ReadGrav(const std::string &s)
{
   for (int g = 0; g < 4; g++)
      if (s == GravName(g) || s == std::to_string(g)) return g;
   return -1;
}

// Reads BOARD (with a gravity line) or ROWS (without) from `in` into `b`.
// Returns false, with the reason on stderr, when it is neither.
bool ReadBoard(std::istream &in, bool withGravity, Board &b)
{
   int g = G_DOWN;
   if (withGravity) {
      std::string line;
      std::getline(in, line);
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      g = ReadGrav(line);
      if (g < 0) {
         std::fprintf(stderr, "quibsolve: bad gravity \"%s\"\n", line.c_str());
         return false;
      }
   }
   // The rows are a level source's board; read as one, a row's line number
   // is its line of standard input when a gravity line comes first.
   std::stringstream source;
   source << "board:\n" << in.rdbuf();
   Level lv = ParseLevel(source, "standard input");
   if (!lv.error.empty()) {
      std::fprintf(stderr, "quibsolve: %s\n", lv.error.c_str());
      return false;
   }
   b = lv.board;
   b.grav = g;
   return true;
}

void PrintBoard(std::ostream &out, const Board &b, const ScanResult &r)
{
   out << GravName(b.grav);
   if (r.completed) out << " COMPLETE " << r.rank;
   out << "\n" << Draw(b);
}

// A whole number from `lo` to `hi` in `arg`, or -1.
int Number(const char *arg, int lo, int hi)
{
   char *end = nullptr;
   long n = std::strtol(arg, &end, 10);
   return (end != arg && *end == 0 && n >= lo && n <= hi) ? (int)n : -1;
}

int Key(const char *arg) { return (arg[0] && !arg[1]) ? MoveFromLetter(arg[0]) : -1; }

int StateMode(std::istream &in, std::ostream &out)
{
   Board b;
   if (!ReadBoard(in, true, b)) return 2;
   Result r = Solve(b);
   if (!r.exhausted) {
      out << "GAVEUP\n";
      return 1;
   }
   out << (r.solved ? r.moves : "NONE") << "\n";
   return r.solved ? 0 : 1;
}

int MovesMode(std::istream &in, std::ostream &out, int move, int most)
{
   Board b;
   if (!ReadBoard(in, true, b)) return 2;
   for (const Outcome &o : Repeat(b, move, most)) PrintBoard(out, o.board, o.result);
   return 0;
}

int CarriedMode(std::istream &in, std::ostream &out, int move, int rank)
{
   Board b;
   if (!ReadBoard(in, false, b)) return 2;
   ScanResult r = Carry(b, move, rank);
   PrintBoard(out, b, r);
   return 0;
}

void Describe(const char *what, const Board &b, const Result &r, double secs)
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

Result Timed(const Board &b, double &secs, bool turns = false)
{
   auto t0 = std::chrono::steady_clock::now();
   Result r = Solve(b, 60000000, turns);
   secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
   return r;
}

int Usage()
{
   std::fprintf(stderr, "usage: quibsolve [--carry] FILE.txt... | quibsolve --state < BOARD\n"
                        "       quibsolve --moves KEY N < BOARD | quibsolve --carried KEY RANK < ROWS\n");
   return 2;
}

int FilesMode(const std::vector<std::string> &files, bool carry)
{
   int bad = 0;
   bool havePrev = false;
   std::string prevMoves;
   Board prevBoard;
   for (const std::string &f : files) {
      Level lv = ReadLevel(f);
      if (!lv.error.empty()) { std::printf("%s\n", lv.error.c_str()); bad++; continue; }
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

#ifndef QUIB_NO_MAIN
int main(int argc, char **argv)
{
   std::string mode = argc >= 2 ? argv[1] : "";
   if (mode == "--state") return argc == 2 ? StateMode(std::cin, std::cout) : Usage();
   if (mode == "--moves" || mode == "--carried") {
      bool moves = mode == "--moves";
      int move = argc == 4 ? Key(argv[2]) : -1;
      int n = argc == 4 ? Number(argv[3], moves ? 1 : 0, moves ? 1000 : CELLS - 1) : -1;
      if (move < 0 || n < 0) return Usage();
      return moves ? MovesMode(std::cin, std::cout, move, n) : CarriedMode(std::cin, std::cout, move, n);
   }
   bool carry = false;
   std::vector<std::string> files;
   for (int i = 1; i < argc; i++) {
      std::string a = argv[i];
      if (a == "--carry") carry = true;
      else files.push_back(a);
   }
   if (files.empty()) return Usage();
   return FilesMode(files, carry);
}
#endif
