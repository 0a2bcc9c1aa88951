// Test support: Allegro started without a system or graphics driver, as a
// test needs it. SCREEN_W and SCREEN_H read the graphics driver, and the
// palette calls go through it, so a do-nothing 640 x 480 driver stands in,
// and `screen` is a memory bitmap that a test can read back.
#ifndef QUIB_ALLEGRO_FIXTURE_H
#define QUIB_ALLEGRO_FIXTURE_H

#include <allegro.h>

#include <cstring>

namespace quibtest {

inline void FakeVsync(void) {}
inline void FakeSetPalette(AL_CONST RGB *, int, int, int) {}

// Starts Allegro once per test program; safe to call from every fixture.
inline void StartAllegro()
{
   static bool started = false;
   if (started) return;
   started = true;
   install_allegro(SYSTEM_NONE, &errno, atexit);
   set_color_depth(8);
   static GFX_DRIVER fake;
   std::memset(&fake, 0, sizeof fake);
   fake.name = "test screen";
   fake.vsync = FakeVsync;
   fake.set_palette = FakeSetPalette;
   fake.w = 640;
   fake.h = 480;
   gfx_driver = &fake;
   screen = create_bitmap(640, 480);
   clear(screen);
}

// Number of pixels of `bmp` in the rectangle [x0, x1] x [y0, y1] that have
// colour c.
inline int CountColour(BITMAP *bmp, int x0, int y0, int x1, int y1, int c)
{
   int n = 0;
   for (int y = y0; y <= y1; y++)
      for (int x = x0; x <= x1; x++)
         if (getpixel(bmp, x, y) == c) n++;
   return n;
}

}  // namespace quibtest

#endif
