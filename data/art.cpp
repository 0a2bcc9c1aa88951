// The game's pictures and palettes, drawn with Allegro's primitives into
// 8-bit memory bitmaps and saved as BMP files for the dat tool.
#include <allegro.h>

#include "quibdata.h"

// ---------------------------------------------------------------- palettes

static void SetRgb(PALETTE pal, int i, int r, int g, int b)
{
   pal[i].r = r >> 2;   // Allegro palettes hold 6 bits per channel
   pal[i].g = g >> 2;
   pal[i].b = b >> 2;
}

// Game palette slots used by the tiles.
enum {
   G_RED = 16, G_RED_DARK, G_RED_LIGHT, G_MORTAR,
   G_YELLOW = 24, G_YELLOW_DARK, G_YELLOW_LIGHT,
   G_BLUE = 32, G_BLUE_DARK, G_BLUE_LIGHT,
   G_GREEN = 40, G_GREEN_DARK, G_GREEN_LIGHT,
   G_PURPLE = 48, G_PURPLE_DARK, G_PURPLE_LIGHT,
   G_STRIP_TOP = 64,               // 64 to 79: the status strip's gradient
};

static void MakeGamePalette(PALETTE pal)
{
   for (int i = 0; i < PAL_SIZE; i++) SetRgb(pal, i, 0, 0, 0);
   SetRgb(pal, C_BLACK, 0, 0, 0);
   SetRgb(pal, C_WHITE, 252, 252, 252);
   SetRgb(pal, C_GREY, 128, 128, 128);
   SetRgb(pal, G_RED, 196, 40, 32);
   SetRgb(pal, G_RED_DARK, 120, 20, 16);
   SetRgb(pal, G_RED_LIGHT, 236, 96, 80);
   SetRgb(pal, G_MORTAR, 72, 60, 56);
   SetRgb(pal, G_YELLOW, 244, 200, 40);
   SetRgb(pal, G_YELLOW_DARK, 160, 112, 16);
   SetRgb(pal, G_YELLOW_LIGHT, 252, 240, 160);
   SetRgb(pal, G_BLUE, 48, 96, 220);
   SetRgb(pal, G_BLUE_DARK, 20, 40, 120);
   SetRgb(pal, G_BLUE_LIGHT, 140, 180, 252);
   SetRgb(pal, G_GREEN, 40, 188, 72);
   SetRgb(pal, G_GREEN_DARK, 16, 100, 36);
   SetRgb(pal, G_GREEN_LIGHT, 160, 244, 168);
   SetRgb(pal, G_PURPLE, 150, 70, 210);
   SetRgb(pal, G_PURPLE_DARK, 80, 30, 120);
   SetRgb(pal, G_PURPLE_LIGHT, 208, 160, 252);
   for (int i = 0; i < 16; i++)
      SetRgb(pal, G_STRIP_TOP + i, 24 + i * 3, 28 + i * 3, 64 + i * 5);
}

static void MakeHelpPalette(PALETTE pal, const PALETTE game)
{
   for (int i = 0; i < PAL_SIZE; i++) pal[i] = game[i];
   SetRgb(pal, H_PARA, 240, 240, 200);
   SetRgb(pal, H_KEYS, 120, 220, 252);
   SetRgb(pal, H_WARN, 252, 96, 80);
   SetRgb(pal, H_FOOT, 252, 220, 64);
}

// ---------------------------------------------------------------- drawing

static BITMAP *NewPicture(int w, int h)
{
   BITMAP *bmp = create_bitmap_ex(8, w, h);
   if (!bmp) Fail("cannot create a picture");
   clear_to_color(bmp, C_BLACK);
   return bmp;
}

// A raised square tile: light top-left edge, dark bottom-right edge.
static void Bevel(BITMAP *b, int face, int light, int dark)
{
   rectfill(b, 1, 1, TILE_SIZE - 2, TILE_SIZE - 2, face);
   for (int k = 1; k <= 3; k++) {
      hline(b, k, k, TILE_SIZE - 1 - k, light);
      vline(b, k, k, TILE_SIZE - 1 - k, light);
      hline(b, k, TILE_SIZE - 1 - k, TILE_SIZE - 1 - k, dark);
      vline(b, TILE_SIZE - 1 - k, k, TILE_SIZE - 1 - k, dark);
   }
}

// Text from Allegro's 8x8 font, scaled up by an integer factor and centred.
static void BigText(BITMAP *b, const char *s, int cx, int cy, int scale, int colour)
{
   int w = text_length(font, s), h = text_height(font);
   BITMAP *t = create_bitmap_ex(8, w, h);
   clear_to_color(t, 0);
   textout_ex(t, font, s, 0, 0, 255, -1);
   for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
         if (getpixel(t, x, y) == 255)
            rectfill(b, cx - w * scale / 2 + x * scale, cy - h * scale / 2 + y * scale,
                     cx - w * scale / 2 + x * scale + scale - 1,
                     cy - h * scale / 2 + y * scale + scale - 1, colour);
   destroy_bitmap(t);
}

static BITMAP *RedBlock()
{
   BITMAP *b = NewPicture(TILE_SIZE, TILE_SIZE);
   rectfill(b, 0, 0, TILE_SIZE - 1, TILE_SIZE - 1, G_MORTAR);
   for (int row = 0; row < 4; row++) {
      int y0 = row * 10, shift = (row % 2) ? 10 : 0;
      for (int x0 = -20 + shift; x0 < TILE_SIZE; x0 += 20) {
         int l = x0 < 0 ? 0 : x0 + 1, r = x0 + 19 > TILE_SIZE - 1 ? TILE_SIZE - 1 : x0 + 18;
         rectfill(b, l, y0 + 1, r, y0 + 8, G_RED);
         hline(b, l, y0 + 1, r, G_RED_LIGHT);
         hline(b, l, y0 + 8, r, G_RED_DARK);
      }
   }
   return b;
}

static BITMAP *Piece()
{
   BITMAP *b = NewPicture(TILE_SIZE, TILE_SIZE);
   Bevel(b, G_YELLOW, G_YELLOW_LIGHT, G_YELLOW_DARK);
   rectfill(b, 17, 7, 22, 25, C_BLACK);
   rectfill(b, 17, 29, 22, 33, C_BLACK);
   return b;
}

static BITMAP *Target(bool filled)
{
   BITMAP *b = NewPicture(TILE_SIZE, TILE_SIZE);
   int face = filled ? G_GREEN : G_BLUE_DARK;
   int ring = filled ? G_GREEN_LIGHT : G_BLUE_LIGHT;
   circlefill(b, 19, 19, 18, ring);
   circlefill(b, 19, 19, 15, face);
   if (filled) {
      // A check mark, thick.
      for (int t = -2; t <= 2; t++) {
         line(b, 10, 20 + t, 17, 27 + t, C_WHITE);
         line(b, 17, 27 + t, 30, 12 + t, C_WHITE);
      }
   } else {
      BigText(b, "?", 20, 20, 3, C_WHITE);
   }
   return b;
}

// An arrow tile pointing in direction d: 0 up, 1 down, 2 left, 3 right.
static BITMAP *Arrow(int d)
{
   BITMAP *b = NewPicture(TILE_SIZE, TILE_SIZE);
   Bevel(b, G_PURPLE, G_PURPLE_LIGHT, G_PURPLE_DARK);
   BITMAP *up = NewPicture(TILE_SIZE, TILE_SIZE);
   triangle(up, 20, 6, 6, 20, 33, 20, C_WHITE);
   rectfill(up, 14, 20, 25, 33, C_WHITE);
   for (int y = 0; y < TILE_SIZE; y++)
      for (int x = 0; x < TILE_SIZE; x++) {
         int sx = x, sy = y;   // where this pixel comes from in the up arrow
         if (d == 1) { sx = x; sy = TILE_SIZE - 1 - y; }
         if (d == 2) { sx = y; sy = x; }
         if (d == 3) { sx = y; sy = TILE_SIZE - 1 - x; }
         if (getpixel(up, sx, sy) == C_WHITE) putpixel(b, x, y, C_WHITE);
      }
   destroy_bitmap(up);
   return b;
}

static BITMAP *StatusStrip()
{
   BITMAP *b = NewPicture(STATUS_W, STATUS_H);
   for (int y = 0; y < STATUS_H; y++)
      hline(b, 0, y, STATUS_W - 1, G_STRIP_TOP + y * 16 / STATUS_H);
   hline(b, 0, 0, STATUS_W - 1, G_BLUE_LIGHT);
   return b;
}

static BITMAP *HelpPicture(BITMAP *const tiles[8])
{
   BITMAP *b = NewPicture(HELP_W, HELP_H);
   BigText(b, "QUIB", HELP_W / 2 + 4, 104, 12, G_RED_DARK);
   BigText(b, "QUIB", HELP_W / 2, 100, 12, G_YELLOW);
   for (int i = 0; i < 16; i++) {
      blit(tiles[i % 8], b, 0, 0, i * TILE_SIZE, 0, TILE_SIZE, TILE_SIZE);
      blit(tiles[(i + 4) % 8], b, 0, 0, i * TILE_SIZE, HELP_H - TILE_SIZE, TILE_SIZE, TILE_SIZE);
   }
   return b;
}

// ---------------------------------------------------------------- output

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
   if (game[C_BLACK].r || game[C_BLACK].g || game[C_BLACK].b)
      Fail("game palette colour 0 is not black");

   BITMAP *tiles[8] = {RedBlock(), Piece(), Target(false), Target(true),
                       Arrow(0), Arrow(1), Arrow(2), Arrow(3)};
   for (int i = 0; i < 8; i++) {
      char name[16];
      snprintf(name, sizeof name, "tile%d.bmp", i + 1);
      Save(dir, name, tiles[i], game, TILE_SIZE, TILE_SIZE);
   }
   BITMAP *carrier = NewPicture(1, 1);
   Save(dir, "gamepal.bmp", carrier, game, 1, 1);
   Save(dir, "helppal.bmp", carrier, help, 1, 1);
   Save(dir, "help.bmp", HelpPicture(tiles), help, HELP_W, HELP_H);
   Save(dir, "status.bmp", StatusStrip(), game, STATUS_W, STATUS_H);
}
