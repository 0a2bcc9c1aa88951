// The game's pictures and palettes, drawn into 8-bit memory bitmaps and saved
// as BMP files for the dat tool.
//
// Every picture is a small height field lit from the top left: a shape is
// described by signed distance functions (negative inside), its height and
// its albedo (a position on one of the palette's colour ramps) are worked out
// per pixel, and the light picks the ramp entry. The ramps run from near black
// to a pale highlight, so the edges of a shape fade smoothly into the black of
// an empty cell. No clock and no library randomness: the only noise is an
// integer hash of the pixel position, so the same source gives the same bytes.
#include <allegro.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "quibdata.h"

// ================================================================ palettes

struct Rgb { int r, g, b; };   // 8 bits per channel

static void SetRgb(PALETTE pal, int i, Rgb c)
{
   pal[i].r = c.r >> 2;   // Allegro palettes hold 6 bits per channel
   pal[i].g = c.g >> 2;
   pal[i].b = c.b >> 2;
   pal[i].filler = 0;
}

// A colour ramp: n palette slots from `first` on, dark to light.
struct Ramp { int first, n; };

// Slots of the game palette. 0 to 2 are the game's fixed colours; 10, 193,
// 208 and 224 are the help page's text colours, so no ramp crosses them.
constexpr Ramp R_GREY   {3, 7};      //   3 to   9
constexpr Ramp R_RED    {16, 24};    //  16 to  39  the red block
constexpr Ramp R_GOLD   {40, 24};    //  40 to  63  the "!" piece
constexpr Ramp R_BLUE   {64, 24};    //  64 to  87  the "?" target
constexpr Ramp R_GREEN  {88, 24};    //  88 to 111  the filled target
constexpr Ramp R_VIOLET {112, 24};   // 112 to 135  the arrow tiles
constexpr Ramp R_MORTAR {136, 16};   // 136 to 151  the red block's mortar
constexpr Ramp R_SLATE  {152, 16};   // 152 to 167  the status strip
// Help palette only: the title.
constexpr Ramp R_FIRE   {168, 24};   // 168 to 191  the title's letters
constexpr Ramp R_DEPTH  {194, 14};   // 194 to 207  the letters' sides
constexpr Ramp R_NIGHT  {209, 15};   // 209 to 223  the glow behind them
constexpr Ramp R_STAR   {225, 8};    // 225 to 232  glints

// A ramp's colours, interpolated between stops at positions 0 to 1.
struct Stop { double at; Rgb c; };

static void FillRamp(PALETTE pal, Ramp r, std::initializer_list<Stop> stops)
{
   for (int i = 0; i < r.n; i++) {
      double t = r.n == 1 ? 0 : (double)i / (r.n - 1);
      const Stop *lo = stops.begin(), *hi = stops.begin();
      for (const Stop *s = stops.begin(); s != stops.end(); s++) {
         if (s->at <= t) lo = s;
         if (s->at >= t) { hi = s; break; }
      }
      double f = hi->at > lo->at ? (t - lo->at) / (hi->at - lo->at) : 0;
      Rgb c{(int)std::lround(lo->c.r + (hi->c.r - lo->c.r) * f),
            (int)std::lround(lo->c.g + (hi->c.g - lo->c.g) * f),
            (int)std::lround(lo->c.b + (hi->c.b - lo->c.b) * f)};
      SetRgb(pal, r.first + i, c);
   }
}

static const Rgb HELP_TEXT_RGB[4] = {
   {244, 240, 220},   // H_PARA: warm white, the paragraphs
   {104, 216, 255},   // H_KEYS: sky blue, the keys
   {255, 122, 100},   // H_WARN: coral red, the warnings
   {255, 212, 56},    // H_FOOT: gold, the footer
};
static const int HELP_TEXT_SLOT[4] = {H_PARA, H_KEYS, H_WARN, H_FOOT};

static void MakeGamePalette(PALETTE pal)
{
   for (int i = 0; i < PAL_SIZE; i++) SetRgb(pal, i, {0, 0, 0});
   SetRgb(pal, C_BLACK, {0, 0, 0});
   SetRgb(pal, C_WHITE, {248, 248, 244});
   SetRgb(pal, C_GREY, {128, 128, 128});
   FillRamp(pal, R_GREY, {{0, {32, 32, 36}}, {1, {208, 208, 212}}});
   FillRamp(pal, R_RED, {{0, {14, 2, 2}}, {0.3, {96, 18, 12}}, {0.55, {180, 40, 28}},
                         {0.78, {228, 86, 60}}, {1, {255, 196, 164}}});
   FillRamp(pal, R_GOLD, {{0, {20, 8, 0}}, {0.3, {132, 70, 4}}, {0.55, {232, 160, 20}},
                          {0.78, {252, 214, 64}}, {1, {255, 252, 214}}});
   FillRamp(pal, R_BLUE, {{0, {2, 4, 18}}, {0.3, {18, 38, 118}}, {0.55, {46, 98, 220}},
                          {0.78, {108, 170, 255}}, {1, {226, 242, 255}}});
   FillRamp(pal, R_GREEN, {{0, {2, 12, 4}}, {0.3, {10, 88, 30}}, {0.55, {36, 178, 66}},
                           {0.78, {110, 232, 118}}, {1, {234, 255, 232}}});
   FillRamp(pal, R_VIOLET, {{0, {8, 2, 18}}, {0.3, {58, 22, 108}}, {0.55, {128, 58, 200}},
                            {0.78, {186, 132, 250}}, {1, {246, 232, 255}}});
   FillRamp(pal, R_MORTAR, {{0, {10, 8, 8}}, {0.6, {70, 60, 56}}, {1, {132, 118, 108}}});
   FillRamp(pal, R_SLATE, {{0, {8, 10, 18}}, {0.3, {40, 48, 74}}, {0.6, {74, 86, 124}},
                           {1, {176, 188, 224}}});
   // Colour 10 is a help text colour; the game leaves it the same.
   SetRgb(pal, H_WARN, HELP_TEXT_RGB[2]);
}

static void MakeHelpPalette(PALETTE pal, const PALETTE game)
{
   for (int i = 0; i < PAL_SIZE; i++) pal[i] = game[i];
   FillRamp(pal, R_FIRE, {{0, {40, 6, 4}}, {0.25, {150, 24, 10}}, {0.45, {232, 84, 16}},
                          {0.65, {255, 168, 28}}, {0.82, {255, 226, 90}}, {1, {255, 255, 228}}});
   FillRamp(pal, R_DEPTH, {{0, {12, 2, 12}}, {0.5, {70, 14, 34}}, {1, {150, 40, 30}}});
   FillRamp(pal, R_NIGHT, {{0, {0, 0, 0}}, {1, {24, 30, 78}}});
   FillRamp(pal, R_STAR, {{0, {40, 44, 70}}, {1, {255, 255, 255}}});
   for (int i = 0; i < 4; i++) SetRgb(pal, HELP_TEXT_SLOT[i], HELP_TEXT_RGB[i]);
}

// ================================================================ geometry

static double Clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
static double SmoothStep(double e0, double e1, double v)
{
   double t = Clamp01((v - e0) / (e1 - e0));
   return t * t * (3 - 2 * t);
}

// Signed distances, negative inside.
static double SdCircle(double x, double y, double cx, double cy, double r)
{
   return std::hypot(x - cx, y - cy) - r;
}

// A box centred on (cx, cy), half sizes hw and hh, corners rounded by r.
static double SdBox(double x, double y, double cx, double cy, double hw, double hh, double r)
{
   double qx = std::fabs(x - cx) - hw + r, qy = std::fabs(y - cy) - hh + r;
   return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

// The box [x0, x1] x [y0, y1] with corners rounded by r.
static double SdRect(double x, double y, double x0, double y0, double x1, double y1, double r)
{
   return SdBox(x, y, (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2, r);
}

// A stroke from a to b, radius ra at a and rb at b.
static double SdStroke(double x, double y, double ax, double ay, double bx, double by,
                       double ra, double rb)
{
   double px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
   double t = Clamp01((px * dx + py * dy) / (dx * dx + dy * dy));
   return std::hypot(px - dx * t, py - dy * t) - (ra + (rb - ra) * t);
}

// The triangle a b c.
static double SdTriangle(double x, double y, double ax, double ay, double bx, double by,
                         double cx, double cy)
{
   const double vx[3] = {ax, bx, cx}, vy[3] = {ay, by, cy};
   double d = 1e9, s = 1;
   for (int i = 0, j = 2; i < 3; j = i, i++) {
      double ex = vx[j] - vx[i], ey = vy[j] - vy[i], wx = x - vx[i], wy = y - vy[i];
      double t = Clamp01((wx * ex + wy * ey) / (ex * ex + ey * ey));
      d = std::min(d, std::hypot(wx - ex * t, wy - ey * t));
      bool c1 = y >= vy[i], c2 = y < vy[j], c3 = ex * wy > ey * wx;
      if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
   }
   return s * d;
}

// An arc of radius r and stroke half width hw around (cx, cy), from angle a0
// to a1 (radians, y down, a0 < a1), with round ends.
static double SdArc(double x, double y, double cx, double cy, double r, double hw, double a0,
                    double a1)
{
   double a = std::atan2(y - cy, x - cx);
   while (a < a0) a += 2 * M_PI;
   if (a <= a1) return std::fabs(std::hypot(x - cx, y - cy) - r) - hw;
   double e0 = SdCircle(x, y, cx + r * std::cos(a0), cy + r * std::sin(a0), hw);
   double e1 = SdCircle(x, y, cx + r * std::cos(a1), cy + r * std::sin(a1), hw);
   return std::min(e0, e1);
}

// A deterministic hash of a position, 0 to 1.
static double Noise(int x, int y, int seed)
{
   unsigned h = (unsigned)x * 374761393u + (unsigned)y * 668265263u + (unsigned)seed * 2246822519u;
   h = (h ^ (h >> 13)) * 1274126177u;
   h ^= h >> 16;
   return (h & 0xffff) / 65535.0;
}

// 4 x 4 ordered dither threshold, -0.5 to 0.5.
static double Bayer(int x, int y)
{
   static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
   return (m[y & 3][x & 3] + 0.5) / 16 - 0.5;
}

// ================================================================ lighting

// One point of a surface: its height, which ramp it takes its colour from,
// its albedo (the ramp position it has when lit flat on) and how much of the
// pixel it covers (the rest is black).
struct Surface {
   double h = 0;
   Ramp ramp = R_GREY;
   double albedo = 0;
   double cover = 1;
   double glow = 0;     // added after the light: things that shine by themselves
};
using SurfaceFn = std::function<Surface(double, double)>;

static int RampIndex(Ramp r, double v, double dither = 0)
{
   int i = (int)std::floor(Clamp01(v) * (r.n - 1) + 0.5 + dither);
   return r.first + std::max(0, std::min(r.n - 1, i));
}

// The light comes from the top left and a little from the front.
static void Light(const SurfaceFn &f, double x, double y, double *level, Surface *out)
{
   const double e = 0.5;
   Surface s = f(x, y);
   double dx = (f(x + e, y).h - f(x - e, y).h) / (2 * e);
   double dy = (f(x, y + e).h - f(x, y - e).h) / (2 * e);
   double nx = -dx, ny = -dy, nz = 1, nl = std::sqrt(nx * nx + ny * ny + nz * nz);
   nx /= nl, ny /= nl, nz /= nl;
   const double lx = -0.52, ly = -0.62, lz = 0.59;   // unit length
   double d = nx * lx + ny * ly + nz * lz;
   double light = 0.22 + 0.78 * std::max(d, 0.0) / lz;            // 1 when flat
   double rv = 2 * d * nz - lz;                                   // reflection . view
   double spec = std::pow(std::max(rv, 0.0), 24) * 0.5;
   *level = (s.albedo * light + spec + s.glow) * s.cover;
   *out = s;
}

// Draws a surface into a bitmap region, pixel centres at (x + 0.5, y + 0.5)
// relative to (ox, oy). Pixels that the surface does not cover keep their
// colour.
static void Render(BITMAP *b, int ox, int oy, int w, int h, const SurfaceFn &f,
                   bool dither = false)
{
   for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
         double level;
         Surface s;
         Light(f, x + 0.5, y + 0.5, &level, &s);
         if (s.cover <= 0) continue;
         putpixel(b, ox + x, oy + y, RampIndex(s.ramp, level, dither ? Bayer(x, y) : 0));
      }
}

// Coverage of a pixel by a shape at signed distance d.
static double Cover(double d) { return Clamp01(0.5 - d); }

// ================================================================ tiles

constexpr double TC = TILE_SIZE / 2.0;   // the tile's centre

static BITMAP *NewPicture(int w, int h)
{
   BITMAP *bmp = create_bitmap_ex(8, w, h);
   if (!bmp) Fail("cannot create a picture");
   clear_to_color(bmp, C_BLACK);
   return bmp;
}

// A tile picture of the surface `at`.
static BITMAP *TilePicture(const SurfaceFn &at)
{
   BITMAP *b = NewPicture(TILE_SIZE, TILE_SIZE);
   Render(b, 0, 0, TILE_SIZE, TILE_SIZE, at);
   return b;
}

// RED_BLOCK: a wall of red bricks in running bond, nine pixels high, 19 wide,
// one pixel of mortar between them. The pattern repeats every tile, so walls
// of blocks join without a seam.
static Surface BrickAt(double x, double y)
{
   int row = (int)std::floor(y / 10);
   double cy = row * 10 + 5.5;
   double shift = (row & 1) ? 0.5 : 10.5;
   int col = (int)std::floor((x - shift + 10) / 20);
   double cx = col * 20 + shift;
   double d = SdBox(x, y, cx, cy, 9.5, 4.5, 1.4);
   int id = ((int)std::lround(cx) % TILE_SIZE + TILE_SIZE) % TILE_SIZE * 7 + row;
   int px = (int)std::floor(x), py = (int)std::floor(y);
   Surface s;
   if (d < 0) {
      s.ramp = R_RED;
      s.h = 1.6 * SmoothStep(0, 2.2, -d);
      s.albedo = 0.56 + (Noise(id, 0, 11) - 0.5) * 0.10 + (Noise(px, py, 12) - 0.5) * 0.07;
      // A few pits in the brick's face.
      if (Noise(px, py, 13) > 0.94 && d < -1.5) s.albedo -= 0.12;
   } else {
      s.ramp = R_MORTAR;
      s.h = -0.3;
      s.albedo = 0.52 + (Noise(px, py, 14) - 0.5) * 0.16;
   }
   return s;
}

static BITMAP *RedBlock() { return TilePicture(BrickAt); }

// PIECE: a bright golden tile, raised like a cushion, with a bold "!" cut
// into it.
static double SdBang(double x, double y)
{
   double bar = SdStroke(x, y, TC, 9.5, TC, 22.5, 4.3, 3.0);
   double dot = SdCircle(x, y, TC, 29.5, 3.7);
   return std::min(bar, dot);
}

static Surface PieceAt(double x, double y)
{
   Surface s;
   s.ramp = R_GOLD;
   double body = SdBox(x, y, TC, TC, 18.6, 18.6, 7);
   double bang = SdBang(x, y);
   s.cover = Cover(body);
   s.h = 3.2 * SmoothStep(0, 6, -body) - 2.0 * SmoothStep(-0.6, 1.4, -bang);
   // Light at the top, warmer lower down, and a sheen across the upper half.
   s.albedo = 0.66 - (y - TC) * 0.004;
   double sheen = SmoothStep(0, 3, -SdBox(x, y, TC - 2, 11, 12, 5, 5));
   s.albedo += 0.06 * sheen;
   if (bang < 0.4) s.albedo = 0.16 + 0.06 * SmoothStep(0, 3, -bang);
   return s;
}

static BITMAP *Piece() { return TilePicture(PieceAt); }

// The "?": a hook, its stem and its dot.
static double SdQuestion(double x, double y)
{
   const double cx = TC, cy = 15.2, r = 5.6, hw = 2.5;
   double hook = SdArc(x, y, cx, cy, r, hw, -M_PI - 0.25, 0.85);
   double ex = cx + r * std::cos(0.85), ey = cy + r * std::sin(0.85);
   double stem = SdStroke(x, y, ex, ey, cx, 22.0, hw, hw);
   double foot = SdStroke(x, y, cx, 22.0, cx, 23.6, hw, hw);
   double dot = SdCircle(x, y, cx, 29.0, 2.8);
   return std::min(std::min(hook, stem), std::min(foot, dot));
}

// The check mark of the filled target.
static double SdCheck(double x, double y)
{
   double a = SdStroke(x, y, 11.5, 20.5, 17.5, 26.5, 3.0, 3.0);
   double b = SdStroke(x, y, 17.5, 26.5, 28.5, 13.0, 3.0, 3.0);
   return std::min(a, b);
}

constexpr double RING_OUT = 18.8, RING_IN = 13.2;

// The target's raised ring, shared by both targets.
static double RingHeight(double r)
{
   double mid = (RING_OUT + RING_IN) / 2, half = (RING_OUT - RING_IN) / 2;
   double t = (r - mid) / half;
   return t * t >= 1 ? 0 : 2.6 * std::sqrt(1 - t * t);
}

// The socket both targets are drawn in: sets the ramp, the coverage and `r`,
// the distance from the centre, and on the raised ring its height and the
// albedo `ring`. Returns true on the ring, false inside it, where the caller
// draws the dish.
static bool Socket(double x, double y, Ramp ramp, double ring, Surface &s, double &r)
{
   s.ramp = ramp;
   r = std::hypot(x - TC, y - TC);
   s.cover = Cover(r - RING_OUT);
   if (r <= RING_IN - 0.5) return false;
   s.h = RingHeight(r);
   s.albedo = ring;
   return true;
}

// QUESTION: a round socket with a blue ring, deep blue inside, and a glowing
// "?" in it: the place a piece has to go.
static Surface QuestionAt(double x, double y)
{
   Surface s;
   double r;
   if (Socket(x, y, R_BLUE, 0.66, s, r)) return s;
   // The dish: recessed, darker towards its rim, a faint groove at r = 9.
   s.h = -0.8 - 0.4 * SmoothStep(RING_IN - 2.5, RING_IN, r) + 0.25 * (r * r) / (RING_IN * RING_IN);
   s.albedo = 0.36 - 0.08 * SmoothStep(6, RING_IN, r);
   if (std::fabs(r - 9.6) < 0.6) s.albedo -= 0.05;
   double q = SdQuestion(x, y);
   if (q < 0.5) {
      s.h += 0.6 * SmoothStep(-0.5, 1.0, -q);
      s.albedo = 0.36 + 0.5 * Cover(q) + 0.12 * SmoothStep(0, 2, -q);
   } else {
      s.glow = 0.10 * std::exp(-q / 2.0);   // the "?" lights the dish around it
   }
   return s;
}

// WOOT: the same socket, filled: a bright green dome in the ring with a white
// check mark on it and a glint at the corner. Plainly done.
static Surface WootAt(double x, double y)
{
   Surface s;
   double r;
   if (Socket(x, y, R_GREEN, 0.64, s, r)) return s;
   // A dome filling the dish.
   double t = r / RING_IN;
   s.h = 3.0 * std::sqrt(std::max(0.0, 1 - t * t)) - 0.6;
   s.albedo = 0.58;
   double c = SdCheck(x, y);
   double shadow = SdCheck(x - 1.2, y - 1.6);
   if (c < 0.5) {
      s.h += 1.0 * SmoothStep(-0.5, 1.2, -c);
      s.albedo = 0.58 + 0.42 * Cover(c) + 0.2 * SmoothStep(0, 1.5, -c);
   } else if (shadow < 0.5) {
      s.albedo = 0.58 - 0.30 * Cover(shadow);
   }
   return s;
}

// A four-pointed glint at (cx, cy) of arm length a, drawn in ramp r.
static void Glint(BITMAP *b, int cx, int cy, int a, Ramp r)
{
   for (int y = -a; y <= a; y++)
      for (int x = -a; x <= a; x++) {
         double ax = std::fabs((double)x), ay = std::fabs((double)y);
         double v = std::max(1 - (ax + 3 * ay) / (a + 0.5), 1 - (3 * ax + ay) / (a + 0.5));
         v = std::max(v, 1 - std::hypot(ax, ay) / 1.6);
         if (v <= 0.05) continue;
         int cur = getpixel(b, cx + x, cy + y);
         int want = RampIndex(r, 0.55 + 0.45 * v);
         if (cur == C_BLACK || (cur >= r.first && cur < r.first + r.n && want > cur))
            putpixel(b, cx + x, cy + y, want);
      }
}

static BITMAP *Target(bool filled)
{
   BITMAP *b = TilePicture(filled ? SurfaceFn(WootAt) : SurfaceFn(QuestionAt));
   if (filled) {
      Glint(b, 34, 5, 4, R_GREEN);
      Glint(b, 5, 35, 2, R_GREEN);
   }
   return b;
}

// The arrow of an arrow tile, pointing up; the other directions are turned.
static double SdArrowUp(double x, double y)
{
   double head = SdTriangle(x, y, TC, 6.5, 7.5, 20.5, 32.5, 20.5) - 0.8;
   double shaft = SdRect(x, y, 15.2, 18, 24.8, 33.2, 1.5);
   return std::min(head, shaft);
}

// The point (x, y) of a tile pointing `dir`, in the frame of the up arrow.
static void TurnToUp(int dir, double x, double y, double *u, double *v)
{
   switch (dir) {
   case 1: *u = x, *v = TILE_SIZE - y; break;    // down
   case 2: *u = y, *v = x; break;                // left
   case 3: *u = y, *v = TILE_SIZE - x; break;    // right
   default: *u = x, *v = y; break;               // up
   }
}

// GRAV_UP to GRAV_RIGHT: a violet plate in a raised frame with a bright
// arrow standing out of it, pointing the way the gravity turns.
static Surface ArrowAt(int dir, double x, double y)
{
   double u, v, su, sv;
   TurnToUp(dir, x, y, &u, &v);
   TurnToUp(dir, x - 1.3, y - 1.6, &su, &sv);   // where the arrow's shadow falls
   Surface s;
   s.ramp = R_VIOLET;
   double plate = SdBox(x, y, TC, TC, 18.8, 18.8, 3.5);
   s.cover = Cover(plate);
   double inner = SdBox(x, y, TC, TC, 15.0, 15.0, 2.0);
   // Frame: rises at the outer edge, falls into the panel at the inner edge.
   s.h = 2.2 * SmoothStep(0, 2.2, -plate) - 1.6 * SmoothStep(-0.8, 0.8, -inner);
   s.albedo = inner < 0 ? 0.32 : 0.62;
   double a = SdArrowUp(u, v);
   if (a < 0.5) {
      s.h += 2.0 * SmoothStep(-0.5, 2.0, -a);
      s.albedo = 0.32 + 0.58 * Cover(a) + 0.06 * SmoothStep(0, 3, -a);
   } else if (inner < 0) {
      s.glow = 0.12 * std::exp(-a / 2.5);   // the arrow glows on the panel
      s.albedo -= 0.16 * Cover(SdArrowUp(su, sv));
   }
   return s;
}

static BITMAP *Arrow(int dir)
{
   return TilePicture([dir](double x, double y) { return ArrowAt(dir, x, y); });
}

// ================================================================ status strip

// Where the game writes on the strip (rows relative to the strip): the level
// and time at x 10 on, and the key hints centred on x 320, rows 10 to 28.
constexpr int TEXT_Y0 = 10, TEXT_Y1 = 28;
constexpr int LEFT_X0 = 10, LEFT_X1 = 104;
constexpr int MID_X0 = 272, MID_X1 = 369;

// A recessed window in the strip: dark edge top and left, light edge bottom
// and right, a flat mid-dark face that keeps white text and its black shadow
// readable.
static void Window(BITMAP *b, int x0, int y0, int x1, int y1)
{
   rectfill(b, x0, y0, x1, y1, RampIndex(R_SLATE, 0.34));
   hline(b, x0, y0, x1, RampIndex(R_SLATE, 0.10));
   vline(b, x0, y0, y1, RampIndex(R_SLATE, 0.10));
   hline(b, x0 + 1, y0 + 1, x1 - 1, RampIndex(R_SLATE, 0.24));
   vline(b, x0 + 1, y0 + 1, y1 - 1, RampIndex(R_SLATE, 0.24));
   hline(b, x0, y1, x1, RampIndex(R_SLATE, 0.80));
   vline(b, x1, y0, y1, RampIndex(R_SLATE, 0.80));
}

// A small round stud of the colours of ramp r.
static void Stud(BITMAP *b, int cx, int cy, double rad, Ramp r)
{
   int n = (int)std::ceil(rad) + 1;
   Render(b, cx - n, cy - n, 2 * n, 2 * n, [=](double x, double y) {
      Surface s;
      s.ramp = r;
      double d = std::hypot(x - n, y - n);
      s.cover = Cover(d - rad);
      double t = std::min(d / rad, 1.0);
      s.h = rad * 0.8 * std::sqrt(1 - t * t);
      s.albedo = 0.56;
      return s;
   });
}

static BITMAP *StatusStrip()
{
   BITMAP *b = NewPicture(STATUS_W, STATUS_H);
   // A brushed slate panel, lit along its top edge.
   for (int y = 0; y < STATUS_H; y++) {
      double v = 0.52 - 0.10 * y / (STATUS_H - 1);
      if (y == 0) v = 0.92;
      if (y == 1) v = 0.70;
      if (y == 2) v = 0.60;
      if (y == STATUS_H - 2) v = 0.22;
      if (y == STATUS_H - 1) v = 0.08;
      for (int x = 0; x < STATUS_W; x++) {
         double brush = (y >= 3 && y < STATUS_H - 2) ? (Noise(x / 3, y, 21) - 0.5) * 0.05 : 0;
         putpixel(b, x, y, RampIndex(R_SLATE, v + brush, Bayer(x, y) * 0.6));
      }
   }
   // Windows behind the texts, a little larger than them.
   Window(b, LEFT_X0 - 6, TEXT_Y0 - 5, LEFT_X1 + 22, TEXT_Y1 + 5);
   Window(b, MID_X0 - 18, TEXT_Y0 - 5, MID_X1 + 18, TEXT_Y1 + 5);
   // Right of the windows: five studs in the tiles' colours and the name,
   // stamped into the panel.
   const Ramp gems[5] = {R_RED, R_GOLD, R_BLUE, R_GREEN, R_VIOLET};
   for (int i = 0; i < 5; i++) Stud(b, 436 + i * 16, STATUS_H / 2, 4.6, gems[i]);
   const char *name = "QUIB";
   int tx = 592 - text_length(font, name), ty = STATUS_H / 2 - 8;
   BITMAP *t = create_bitmap_ex(8, text_length(font, name), 8);
   clear_to_color(t, 0);
   textout_ex(t, font, name, 0, 0, 255, -1);
   for (int y = 0; y < 8; y++)
      for (int x = 0; x < t->w; x++) {
         if (getpixel(t, x, y) != 255) continue;
         rectfill(b, tx + 2 * x + 1, ty + 2 * y + 1, tx + 2 * x + 2, ty + 2 * y + 2,
                  RampIndex(R_SLATE, 0.78));
      }
   for (int y = 0; y < 8; y++)
      for (int x = 0; x < t->w; x++) {
         if (getpixel(t, x, y) != 255) continue;
         rectfill(b, tx + 2 * x, ty + 2 * y, tx + 2 * x + 1, ty + 2 * y + 1,
                  RampIndex(R_SLATE, 0.18));
      }
   destroy_bitmap(t);
   return b;
}

// ================================================================ help picture

// The title's letters, in a design 110 units high; each letter's own origin
// is its top left corner.
static double SdLetterQ(double x, double y)
{
   double ring = std::fabs(std::hypot(x - 55, y - 55) - 40) - 15;
   double tail = SdStroke(x, y, 80, 80, 106, 112, 10, 13);
   return std::min(ring, tail);
}

static double SdLetterU(double x, double y)
{
   double bars = std::min(SdRect(x, y, 0, 0, 30, 62, 4), SdRect(x, y, 70, 0, 100, 62, 4));
   double bowl = std::max(std::fabs(std::hypot(x - 50, y - 60) - 35) - 15, 60 - y);
   return std::min(bars, bowl);
}

static double SdLetterI(double x, double y) { return SdRect(x, y, 0, 0, 30, 110, 4); }

static double SdLetterB(double x, double y)
{
   double outer = std::min(std::min(SdRect(x, y, 0, 0, 85, 64, 27), SdRect(x, y, 0, 46, 95, 110, 30)),
                           SdRect(x, y, 0, 0, 44, 110, 4));
   double holes = std::min(SdRect(x, y, 30, 22, 58, 42, 7), SdRect(x, y, 30, 66, 66, 88, 8));
   return std::max(outer, -holes);
}

constexpr double TITLE_SCALE = 1.1;
constexpr double TITLE_W = 389 * TITLE_SCALE;
constexpr double TITLE_X = (HELP_W - TITLE_W) / 2, TITLE_Y = 14;
constexpr double TITLE_H = 110 * TITLE_SCALE;

// The word "QUIB" in picture pixels.
static double SdTitle(double x, double y)
{
   double u = (x - TITLE_X) / TITLE_SCALE, v = (y - TITLE_Y) / TITLE_SCALE;
   double d = SdLetterQ(u, v);
   d = std::min(d, SdLetterU(u - 128, v));
   d = std::min(d, SdLetterI(u - 246, v));
   d = std::min(d, SdLetterB(u - 294, v));
   return d * TITLE_SCALE;
}

constexpr double OUTLINE = 3.0;   // the dark edge round the letters
constexpr int DEPTH = 9;          // how far the letters stand out, down and right

static Surface TitleFace(double x, double y)
{
   Surface s;
   s.ramp = R_FIRE;
   double d = SdTitle(x, y);
   s.cover = d < 0.5 ? 1 : 0;
   s.h = 5.5 * SmoothStep(0, 6.5, -d);
   s.albedo = 0.80 - 0.32 * Clamp01((y - TITLE_Y) / TITLE_H);
   return s;
}

static void DrawTitle(BITMAP *b)
{
   int x0 = (int)TITLE_X - 8, x1 = (int)(TITLE_X + TITLE_W) + DEPTH + 8;
   int y0 = (int)TITLE_Y - 8, y1 = std::min(HELP_H - 1, (int)(TITLE_Y + TITLE_H) + 30);
   for (int y = y0; y <= y1; y++)
      for (int x = x0; x <= x1; x++) {
         double px = x + 0.5, py = y + 0.5;
         double d = SdTitle(px, py);
         if (d < 0.5) {
            double level;
            Surface s;
            Light(TitleFace, px, py, &level, &s);
            putpixel(b, x, y, RampIndex(R_FIRE, level, Bayer(x, y) * 0.8));
            continue;
         }
         if (d < OUTLINE) {
            putpixel(b, x, y, RampIndex(R_DEPTH, 0.0));
            continue;
         }
         // The letters' sides: the nearest copy of the outlined word pushed
         // down and to the right, darker the further back it lies.
         for (int k = 1; k <= DEPTH; k++) {
            double dk = SdTitle(px - k * 0.75, py - k);
            if (dk < OUTLINE) {
               double v = 0.95 - 0.07 * k;
               if (dk > OUTLINE - 1.2 && k == DEPTH) v = 0.0;
               putpixel(b, x, y, RampIndex(R_DEPTH, v));
               break;
            }
            if (k == DEPTH && dk < OUTLINE + 1.5) putpixel(b, x, y, RampIndex(R_DEPTH, 0.0));
         }
      }
   // Glints on the letters' lit edges.
   Glint(b, (int)(TITLE_X + 18 * TITLE_SCALE), (int)(TITLE_Y + 24 * TITLE_SCALE), 7, R_STAR);
   Glint(b, (int)(TITLE_X + 248 * TITLE_SCALE), (int)(TITLE_Y + 4 * TITLE_SCALE), 5, R_STAR);
   Glint(b, (int)(TITLE_X + 370 * TITLE_SCALE), (int)(TITLE_Y + 66 * TITLE_SCALE), 4, R_STAR);
}

static BITMAP *HelpPicture(BITMAP *const tiles[8])
{
   BITMAP *b = NewPicture(HELP_W, HELP_H);
   // A night-blue glow behind the title, fading out to black.
   for (int y = 0; y < HELP_H; y++)
      for (int x = 0; x < HELP_W; x++) {
         double gx = (x - HELP_W / 2.0) / 300, gy = (y - 78.0) / 110;
         double v = std::exp(-(gx * gx + gy * gy) * 1.6);
         putpixel(b, x, y, RampIndex(R_NIGHT, v, Bayer(x, y)));
         if (Noise(x, y, 31) > 0.9975)
            putpixel(b, x, y, RampIndex(R_STAR, 0.2 + 0.6 * Noise(x, y, 32)));
      }
   // The floor: a wall of red blocks along the bottom.
   for (int i = 0; i < HELP_W / TILE_SIZE; i++)
      blit(tiles[0], b, 0, 0, i * TILE_SIZE, HELP_H - TILE_SIZE, TILE_SIZE, TILE_SIZE);
   // On the floor: a piece on its way to a target, and one already home.
   const int floorY = HELP_H - 2 * TILE_SIZE;
   blit(tiles[1], b, 0, 0, 40, floorY, TILE_SIZE, TILE_SIZE);
   const int speed[3] = {12, 20, 12};   // speed lines behind the piece
   for (int i = 0; i < 3; i++)
      for (int x = 0; x < speed[i]; x++)
         putpixel(b, 36 - x, floorY + 12 + i * 8, RampIndex(R_GOLD, 0.85 - 0.6 * x / speed[i]));
   blit(tiles[2], b, 0, 0, 520, floorY, TILE_SIZE, TILE_SIZE);
   blit(tiles[3], b, 0, 0, 560, floorY, TILE_SIZE, TILE_SIZE);
   // The arrows at the title's corners.
   masked_blit(tiles[5], b, 0, 0, 24, 16, TILE_SIZE, TILE_SIZE);
   masked_blit(tiles[4], b, 0, 0, HELP_W - 24 - TILE_SIZE, 16, TILE_SIZE, TILE_SIZE);
   masked_blit(tiles[7], b, 0, 0, 24, 70, TILE_SIZE, TILE_SIZE);
   masked_blit(tiles[6], b, 0, 0, HELP_W - 24 - TILE_SIZE, 70, TILE_SIZE, TILE_SIZE);
   DrawTitle(b);
   return b;
}

// ================================================================ checks

static int Luma(const RGB &c)   // 0 to 255
{
   return (int)std::lround((0.299 * c.r + 0.587 * c.g + 0.114 * c.b) * 255 / 63);
}

static double Distance(const RGB &a, const RGB &b)   // in 8-bit units
{
   double dr = (a.r - b.r) * 255 / 63.0, dg = (a.g - b.g) * 255 / 63.0, db = (a.b - b.b) * 255 / 63.0;
   return std::sqrt(dr * dr + dg * dg + db * db);
}

static void CheckPalettes(const PALETTE game, const PALETTE help)
{
   auto black = [](const RGB &c) { return c.r == 0 && c.g == 0 && c.b == 0; };
   if (!black(game[C_BLACK])) Fail("game palette colour 0 is not black");
   const RGB &w = game[C_WHITE], &g = game[C_GREY];
   if (std::min({w.r, w.g, w.b}) < 56) Fail("game palette colour 1 is not near white");
   if (std::max({g.r, g.g, g.b}) - std::min({g.r, g.g, g.b}) > 3 || Luma(g) < 96 || Luma(g) > 160)
      Fail("game palette colour 2 is not a mid grey");
   if (!black(help[C_BLACK])) Fail("help palette colour 0 is not black");
   for (int i = 0; i < 4; i++) {
      const RGB &c = help[HELP_TEXT_SLOT[i]];
      if (Luma(c) < 150)
         Fail("help palette colour " + std::to_string(HELP_TEXT_SLOT[i]) + " is not bright");
      for (int j = 0; j < i; j++)
         if (Distance(c, help[HELP_TEXT_SLOT[j]]) < 80)
            Fail("help palette colours " + std::to_string(HELP_TEXT_SLOT[j]) + " and " +
                 std::to_string(HELP_TEXT_SLOT[i]) + " are too alike");
   }
}

static bool HelpTextSlot(int c)
{
   return c == H_PARA || c == H_KEYS || c == H_WARN || c == H_FOOT;
}

static void CheckTiles(BITMAP *const tiles[8])
{
   for (int i = 0; i < 8; i++) {
      int lit = 0;
      for (int y = 0; y < TILE_SIZE; y++)
         for (int x = 0; x < TILE_SIZE; x++) {
            int c = getpixel(tiles[i], x, y);
            if (c != C_BLACK) lit++;
            if (HelpTextSlot(c) || c == C_WHITE || c == C_GREY)
               Fail("tile" + std::to_string(i + 1) + " uses a reserved colour " + std::to_string(c));
         }
      if (lit < TILE_SIZE * TILE_SIZE / 2) Fail("tile" + std::to_string(i + 1) + " is mostly empty");
      for (int j = 0; j < i; j++) {
         int differ = 0;
         for (int y = 0; y < TILE_SIZE; y++)
            for (int x = 0; x < TILE_SIZE; x++)
               if (getpixel(tiles[i], x, y) != getpixel(tiles[j], x, y)) differ++;
         if (differ < 200)
            Fail("tile" + std::to_string(i + 1) + " looks like tile" + std::to_string(j + 1));
      }
   }
}

static void CheckHelpPicture(BITMAP *b)
{
   for (int y = 0; y < b->h; y++)
      for (int x = 0; x < b->w; x++)
         if (HelpTextSlot(getpixel(b, x, y)))
            Fail("the help picture uses a help text colour at " + std::to_string(x) + "," +
                 std::to_string(y));
}

// Colour-1 text with a colour-0 shadow has to stay readable where the game
// writes: behind it the strip is mid-dark and calm.
static void CheckStatusStrip(BITMAP *b, const PALETTE game)
{
   for (int area = 0; area < 2; area++) {
      int x0 = area ? MID_X0 : LEFT_X0, x1 = area ? MID_X1 : LEFT_X1;
      int lo = 255, hi = 0;
      for (int y = TEXT_Y0; y <= TEXT_Y1; y++)
         for (int x = x0; x <= x1; x++) {
            int l = Luma(game[getpixel(b, x, y)]);
            lo = std::min(lo, l), hi = std::max(hi, l);
         }
      if (lo < 32 || hi > 112)
         Fail("the status strip is too dark or too light behind its texts");
      if (hi - lo > 12) Fail("the status strip is too busy behind its texts");
   }
}

// ================================================================ output

static void Save(const std::string &dir, const char *name, BITMAP *bmp, const PALETTE pal,
                 int w, int h)
{
   if (bmp->w != w || bmp->h != h || bitmap_color_depth(bmp) != 8)
      Fail(std::string(name) + " is not " + std::to_string(w) + " x " + std::to_string(h) +
           " at 8 bits");
   std::string path = dir + "/" + name;
   if (save_bitmap(path.c_str(), bmp, pal) != 0) Fail("cannot write " + path);
}

void WriteArt(const std::string &dir)
{
   PALETTE game, help;
   MakeGamePalette(game);
   MakeHelpPalette(help, game);
   CheckPalettes(game, help);

   BITMAP *tiles[8] = {RedBlock(), Piece(), Target(false), Target(true),
                       Arrow(0), Arrow(1), Arrow(2), Arrow(3)};
   CheckTiles(tiles);
   for (int i = 0; i < 8; i++) {
      char name[16];
      std::snprintf(name, sizeof name, "tile%d.bmp", i + 1);
      Save(dir, name, tiles[i], game, TILE_SIZE, TILE_SIZE);
   }
   BITMAP *carrier = NewPicture(1, 1);
   Save(dir, "gamepal.bmp", carrier, game, 1, 1);
   Save(dir, "helppal.bmp", carrier, help, 1, 1);
   BITMAP *helpBmp = HelpPicture(tiles);
   CheckHelpPicture(helpBmp);
   Save(dir, "help.bmp", helpBmp, help, HELP_W, HELP_H);
   BITMAP *status = StatusStrip();
   CheckStatusStrip(status, game);
   Save(dir, "status.bmp", status, game, STATUS_W, STATUS_H);
   for (BITMAP *t : tiles) destroy_bitmap(t);
   destroy_bitmap(carrier);
   destroy_bitmap(helpBmp);
   destroy_bitmap(status);
}
