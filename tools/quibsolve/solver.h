// quibsolve: the level designer's solver. An independent model of Quib's
// board rules and a breadth-first search over it, header only; it shares no
// code with the game, and the unit tests hold the two against each other.
//
// The model: a board of 16 x 11 tile codes (cell (x, y) at x * 11 + y, as the
// level text runs) and a gravity direction. One move (left, right, up or
// down) is skipped whole when the gravity is against it; otherwise every
// cell is visited in the move's scan order and each piece met tries the
// neighbouring cell: it moves into an empty cell, fills a "?" target (and is
// gone), turns the gravity at an arrow tile (and stays), or stays. Filling
// the last "?" ends the level at once, mid-scan; the rest of that scan runs
// over the next level's board (Carry). Several arrow keys in one logic step
// are those moves in the order left, right, up, down (Step).
//
// The solver: breadth-first search over states (the pieces' cells, the
// filled targets and the gravity; nothing else ever changes), one move per
// edge. It gives a shortest solution as a string of "LRUD" letters, or
// proves that no solution exists.
#ifndef QUIB_TOOLS_SOLVER_H
#define QUIB_TOOLS_SOLVER_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <istream>
#include <string>
#include <vector>

#include "data/level_text.h"

namespace quibsolve {

constexpr int W = quiblevel::COLUMNS, H = quiblevel::ROWS, CELLS = quiblevel::CELLS;

// Tile codes, as the level text numbers them.
enum Tile { EMPTY = 0, BLOCK = 1, PIECE = 2, QUESTION = 3, WOOT = 4,
            ARROW_UP = 5, ARROW_DOWN = 6, ARROW_LEFT = 7, ARROW_RIGHT = 8 };

// Gravity directions, as the game numbers them.
enum Grav { G_UP = 0, G_DOWN = 1, G_LEFT = 2, G_RIGHT = 3 };
inline const char *GravName(int g)
{
   static const char *names[] = {"UP", "DOWN", "LEFT", "RIGHT"};
   return (g >= 0 && g < 4) ? names[g] : "?";
}

// The four moves, in the order one logic step makes them.
enum Move { M_LEFT = 0, M_RIGHT = 1, M_UP = 2, M_DOWN = 3 };
constexpr const char MOVE_LETTERS[] = "LRUD";
inline int MoveFromLetter(char c)
{
   const char *p = std::strchr(MOVE_LETTERS, c);
   return (p && c) ? (int)(p - MOVE_LETTERS) : -1;
}
// The gravity that skips a move: no left while RIGHT, no right while LEFT,
// no up while DOWN, no down while UP.
constexpr int BLOCKING_GRAV[4] = {G_RIGHT, G_LEFT, G_DOWN, G_UP};
constexpr int DX[4] = {-1, 1, 0, 0};
constexpr int DY[4] = {0, 0, -1, 1};

inline int Idx(int x, int y) { return x * H + y; }

// The k-th cell (0 to 175) of a move's scan order.
//   left:  columns 0 up to 15, rows 0 up to 10 within each
//   right: columns 15 down to 0, rows 0 up to 10
//   up:    columns 15 down to 0, rows 0 up to 10
//   down:  columns 15 down to 0, rows 10 down to 0
inline void ScanCell(int move, int k, int &x, int &y)
{
   int outer = k / H, inner = k % H;
   switch (move) {
   case M_LEFT:  x = outer;          y = inner;          break;
   case M_RIGHT: x = W - 1 - outer;  y = inner;          break;
   case M_UP:    x = W - 1 - outer;  y = inner;          break;
   default:      x = W - 1 - outer;  y = H - 1 - inner;  break;
   }
}

// Scan rank of every cell for every move (the inverse of ScanCell).
struct ScanTables {
   uint8_t rank[4][CELLS];
   uint8_t cell[4][CELLS];
   ScanTables()
   {
      for (int m = 0; m < 4; m++)
         for (int k = 0; k < CELLS; k++) {
            int x, y;
            ScanCell(m, k, x, y);
            rank[m][Idx(x, y)] = (uint8_t)k;
            cell[m][k] = (uint8_t)Idx(x, y);
         }
   }
};
inline const ScanTables &Scan()
{
   static const ScanTables t;
   return t;
}

// A board with its gravity.
struct Board {
   std::array<uint8_t, CELLS> c{};   // tile codes, index x * 11 + y
   int grav = G_DOWN;
   uint8_t &at(int x, int y) { return c[Idx(x, y)]; }
   uint8_t at(int x, int y) const { return c[Idx(x, y)]; }
   int Count(int code) const { return (int)std::count(c.begin(), c.end(), (uint8_t)code); }
   bool operator==(const Board &o) const { return c == o.c && grav == o.grav; }
};

// What one scan did.
struct ScanResult {
   bool completed = false;   // it filled the last "?" target
   int rank = -1;            // if so, the scan rank of the piece that did
   bool changed = false;     // a piece moved, a target filled or the gravity changed
};

// One piece at cell `from` tries its neighbour `to` (CheckBlock).
// Returns true when a target was filled.
inline bool Enter(Board &b, int to, int from, ScanResult &r)
{
   uint8_t code = b.c[to];
   if (code == EMPTY) {
      b.c[to] = PIECE;
      b.c[from] = EMPTY;
      r.changed = true;
   } else if (code == QUESTION) {
      b.c[to] = WOOT;
      b.c[from] = EMPTY;
      r.changed = true;
      return true;
   } else if (code >= ARROW_UP && code <= ARROW_RIGHT) {
      int g = code - ARROW_UP;
      if (g != b.grav) r.changed = true;
      b.grav = g;
   }
   return false;
}

// The scan of one move over the board from scan rank `from` on, without the
// gravity test (that is made once before the move, in Apply). Stops at the
// piece that fills the last "?" target: the level is complete there, and the
// rest of the scan belongs to the next level's board (Carry).
//
// Every cell is visited in scan order and looked at as it is at that moment,
// as the game does; a piece always moves into a cell that the scan has
// already visited, so no piece moves twice.
inline ScanResult RunScan(Board &b, int move, int from = 0)
{
   const ScanTables &t = Scan();
   ScanResult r;
   int questions = -1;   // counted when a target is filled
   for (int k = from; k < CELLS; k++) {
      int cell = t.cell[move][k];
      if (b.c[cell] != PIECE) continue;
      int x = cell / H, y = cell % H;
      int nx = x + DX[move], ny = y + DY[move];
      if (nx < 0 || nx >= W || ny < 0 || ny >= H) continue;
      if (Enter(b, Idx(nx, ny), cell, r)) {
         if (questions < 0) questions = b.Count(QUESTION);
         else questions--;
         if (questions == 0) {
            r.completed = true;
            r.rank = k;
            return r;
         }
      }
   }
   return r;
}

// Whether the gravity lets a move run at all.
inline bool Allowed(int grav, int move) { return grav != BLOCKING_GRAV[move]; }

// One whole move: the gravity test, then the scan.
inline ScanResult Apply(Board &b, int move)
{
   if (!Allowed(b.grav, move)) return ScanResult{};
   return RunScan(b, move, 0);
}

// The carried move: the level was completed at scan rank `rank` of `move`;
// the next level's board starts with gravity DOWN and the rest of the scan
// runs over it.
inline ScanResult Carry(Board &next, int move, int rank)
{
   next.grav = G_DOWN;
   return RunScan(next, move, rank + 1);
}

// One logic step with the arrow keys open: keys is a mask, bit m for move m.
// Returns true if a move completed the level (the step stops there in this
// model; the game goes on over the next board).
inline bool Step(Board &b, unsigned keys)
{
   for (int m = 0; m < 4; m++)
      if (keys & (1u << m))
         if (Apply(b, m).completed) return true;
   return false;
}

// ------------------------------------------------------------------ boards and level sources

inline Board BoardOf(const quiblevel::Cells &cells, int grav = G_DOWN)
{
   Board b;
   for (int k = 0; k < CELLS; k++) b.c[k] = (uint8_t)cells[k];
   b.grav = grav;
   return b;
}

inline quiblevel::Cells CellsOf(const Board &b)
{
   quiblevel::Cells cells;
   for (int k = 0; k < CELLS; k++) cells[k] = b.c[k];
   return cells;
}

// A board from a 176-character level text, with the gravity a level starts with.
inline Board FromLevelText(const char *text) { return BoardOf(quiblevel::CellsOfText(text)); }

// The board as the level sources draw it, 11 rows of 16, each with its line end.
inline std::string Draw(const Board &b) { return quiblevel::Drawn(quiblevel::PictureOf(CellsOf(b))); }

// A level source as the solver takes it.
struct Level {
   std::string title;
   int shortest = -1;     // the "shortest:" line, -1 if none
   std::string solution;  // the move letters of the "solution:" line, empty if none
   Board board;           // gravity DOWN, as every level starts
   std::string error;     // empty if it was read
};

inline Level LevelOf(const char *why, const quiblevel::LevelSource &source)
{
   Level lv;
   if (why) {
      lv.error = why;
      return lv;
   }
   lv.title = source.title;
   lv.shortest = source.shortest;
   for (char ch : source.solution)
      if (MoveFromLetter(ch) >= 0) lv.solution += ch;
   lv.board = BoardOf(quiblevel::CellsOf(source.rows));
   return lv;
}

// Reads a level source from `in`, which `name` names in an error.
inline Level ParseLevel(std::istream &in, const std::string &name)
{
   quiblevel::LevelSource source;
   const char *why = quiblevel::ParseLevelSource(in, name, source);
   return LevelOf(why, source);
}

inline Level ReadLevel(const std::string &path)
{
   quiblevel::LevelSource source;
   const char *why = quiblevel::ReadLevelSource(path, source);
   return LevelOf(why, source);
}

// ------------------------------------------------------------------ solver

// A search state: bits 0-175 the cells holding a piece; word 3 holds the
// filled targets (bit t for target t, up to 60) and the gravity (bits 62-63).
struct State {
   uint64_t w[4];
   bool operator==(const State &o) const
   {
      return w[0] == o.w[0] && w[1] == o.w[1] && w[2] == o.w[2] && w[3] == o.w[3];
   }
};

inline uint64_t Mix(uint64_t h)
{
   h ^= h >> 33; h *= 0xff51afd7ed558ccdULL;
   h ^= h >> 33; h *= 0xc4ceb9fe1a85ec53ULL;
   h ^= h >> 33;
   return h;
}
inline uint64_t HashState(const State &s)
{
   return Mix(s.w[0] ^ Mix(s.w[1] ^ Mix(s.w[2] ^ Mix(s.w[3]))));
}

struct Result {
   bool solved = false;
   bool exhausted = false;     // false: gave up at the state limit
   std::string moves;          // a shortest solution, "LRUD" letters
   size_t states = 0;          // states seen
   int gravTurns = 0;          // moves of the solution that change the gravity
   int minGravTurns = -1;      // fewest gravity turns of any shortest solution
                               // (with Solve(b, max, true); -1 otherwise)
};

class Solver {
public:
   explicit Solver(const Board &start) : start_(start)
   {
      fixed_ = start.c;
      for (int k = 0; k < CELLS; k++) {
         if (fixed_[k] == PIECE) fixed_[k] = EMPTY;
         if (start.c[k] == QUESTION) { targetOf_[k] = (int8_t)targets_.size(); targets_.push_back((uint8_t)k); }
         else targetOf_[k] = -1;
      }
      for (size_t t = 0; t < targets_.size(); t++) fixed_[targets_[t]] = QUESTION;
   }

   bool Encodable() const { return targets_.size() <= 60; }

   State Encode(const Board &b) const
   {
      State s{{0, 0, 0, 0}};
      for (int k = 0; k < CELLS; k++)
         if (b.c[k] == PIECE) s.w[k >> 6] |= 1ULL << (k & 63);
      for (size_t t = 0; t < targets_.size(); t++)
         if (b.c[targets_[t]] == WOOT) s.w[3] |= 1ULL << t;
      s.w[3] |= (uint64_t)b.grav << 62;
      return s;
   }

   void Decode(const State &s, Board &b) const
   {
      b.c = fixed_;
      for (int wi = 0; wi < 3; wi++) {
         uint64_t bits = s.w[wi];
         while (bits) {
            int k = wi * 64 + __builtin_ctzll(bits);
            bits &= bits - 1;
            b.c[k] = PIECE;
         }
      }
      uint64_t filled = s.w[3] & ((1ULL << 62) - 1);
      while (filled) {
         int t = __builtin_ctzll(filled);
         filled &= filled - 1;
         b.c[targets_[t]] = WOOT;
      }
      b.grav = (int)(s.w[3] >> 62);
   }

   // Breadth-first search. Gives up (exhausted = false) past maxStates.
   // With turns, it also finds the fewest gravity turns that any shortest
   // solution makes: it finishes the last layer and keeps, for every state,
   // the fewest turns of the shortest paths to it.
   Result Solve(size_t maxStates = 60000000, bool turns = false)
   {
      Result res;
      if (!Encodable()) return res;
      states_.clear(); parent_.clear(); via_.clear(); dist_.clear(); turns_.clear();
      table_.assign(1u << 16, 0);
      mask_ = table_.size() - 1;
      Insert(Encode(start_), UINT32_MAX, 0, 0, 0);
      Board b;
      int best = -1, bestTurns = 1 << 30;
      for (size_t head = 0; head < states_.size(); head++) {
         if (best >= 0 && dist_[head] >= best) break;
         for (int m = 0; m < 4; m++) {
            Decode(states_[head], b);
            if (!Allowed(b.grav, m)) continue;
            int g = b.grav;
            ScanResult r = RunScan(b, m, 0);
            int t = turns_[head] + (b.grav != g ? 1 : 0);
            if (r.completed) {
               if (best < 0) {
                  res.solved = res.exhausted = true;
                  res.moves = Path((uint32_t)head) + MOVE_LETTERS[m];
                  res.gravTurns = GravTurns(start_, res.moves);
                  best = dist_[head] + 1;
               }
               bestTurns = std::min(bestTurns, t);
               if (!turns) { res.states = states_.size(); return res; }
               continue;
            }
            if (!r.changed) continue;
            Insert(Encode(b), (uint32_t)head, (uint8_t)m, dist_[head] + 1, t);
            if (states_.size() > maxStates) { res.states = states_.size(); return res; }
         }
      }
      if (best >= 0) {
         res.states = states_.size();
         res.minGravTurns = bestTurns;
         return res;
      }
      res.exhausted = true;
      res.states = states_.size();
      return res;
   }

   // The number of moves of `moves`, played from `b`, that change the gravity.
   static int GravTurns(Board b, const std::string &moves)
   {
      int turns = 0;
      for (char ch : moves) {
         int g = b.grav;
         if (Apply(b, MoveFromLetter(ch)).completed) break;
         if (b.grav != g) turns++;
      }
      return turns;
   }

private:
   void Insert(const State &s, uint32_t parent, uint8_t via, int dist, int turns)
   {
      if (states_.size() * 2 >= table_.size()) Grow();
      size_t h = HashState(s) & mask_;
      while (table_[h]) {
         uint32_t i = table_[h] - 1;
         if (states_[i] == s) {
            if (dist_[i] == dist && turns < turns_[i]) turns_[i] = (uint8_t)turns;
            return;
         }
         h = (h + 1) & mask_;
      }
      states_.push_back(s);
      parent_.push_back(parent);
      via_.push_back(via);
      dist_.push_back((uint16_t)dist);
      turns_.push_back((uint8_t)std::min(turns, 255));
      table_[h] = (uint32_t)states_.size();
   }

   void Grow()
   {
      table_.assign(table_.size() * 2, 0);
      mask_ = table_.size() - 1;
      for (size_t i = 0; i < states_.size(); i++) {
         size_t h = HashState(states_[i]) & mask_;
         while (table_[h]) h = (h + 1) & mask_;
         table_[h] = (uint32_t)(i + 1);
      }
   }

   std::string Path(uint32_t i) const
   {
      std::string p;
      while (parent_[i] != UINT32_MAX) { p += MOVE_LETTERS[via_[i]]; i = parent_[i]; }
      std::reverse(p.begin(), p.end());
      return p;
   }

   Board start_;
   std::array<uint8_t, CELLS> fixed_{};
   std::array<int8_t, CELLS> targetOf_{};
   std::vector<uint8_t> targets_;
   std::vector<State> states_;
   std::vector<uint32_t> parent_;
   std::vector<uint8_t> via_;
   std::vector<uint16_t> dist_;
   std::vector<uint8_t> turns_;
   std::vector<uint32_t> table_;
   size_t mask_ = 0;
};

inline Result Solve(const Board &b, size_t maxStates = 60000000, bool turns = false)
{
   Solver s(b);
   return s.Solve(maxStates, turns);
}

// Plays `moves` from `b`. Returns the number of moves made before the one
// that completed the level plus one (so moves.size() if the last completes),
// or -1 if no move completed it. `rank` gets the completing piece's scan rank.
inline int Play(Board &b, const std::string &moves, int *rank = nullptr)
{
   for (size_t i = 0; i < moves.size(); i++) {
      int m = MoveFromLetter(moves[i]);
      if (m < 0) return -1;
      ScanResult r = Apply(b, m);
      if (r.completed) {
         if (rank) *rank = r.rank;
         return (int)i + 1;
      }
   }
   return -1;
}

// What one held key does, move after move: the board after each of up to
// `most` moves of `move` from `b`, with what that move did. The list ends
// early at a move that completes the level.
struct Outcome {
   Board board;
   ScanResult result;
};
inline std::vector<Outcome> Repeat(Board b, int move, int most)
{
   std::vector<Outcome> out;
   for (int n = 0; n < most; n++) {
      ScanResult r = Apply(b, move);
      out.push_back({b, r});
      if (r.completed) break;
   }
   return out;
}

// Every board the next level can start from, whatever move completed the
// level before it: for each move and each scan rank at which the last target
// could have been filled, the rest of that scan over `next`. Duplicates are
// left out; the board itself (nothing carried) is always first.
struct CarriedStart {
   Board board;
   int move;       // the move carried
   int rank;       // the first of the ranks giving this board
   bool completed; // the carried scan completed the next level too
};
inline std::vector<CarriedStart> CarriedStarts(const Board &next)
{
   std::vector<CarriedStart> out;
   Board plain = next;
   plain.grav = G_DOWN;
   out.push_back({plain, -1, -1, false});
   for (int m = 0; m < 4; m++)
      for (int k = -1; k < CELLS - 1; k++) {
         Board b = next;
         ScanResult r = Carry(b, m, k);
         bool seen = false;
         for (const CarriedStart &c : out) seen = seen || c.board == b;
         if (!seen) out.push_back({b, m, k, r.completed});
      }
   return out;
}

}  // namespace quibsolve

#endif
