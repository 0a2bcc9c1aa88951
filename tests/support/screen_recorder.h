// Test support: records every copy into `screen` (a memory bitmap in the
// tests), so that a test can look at each pass of a slide or at the page a
// modal screen showed. Works by wrapping the screen bitmap's blit method.
#ifndef QUIB_SCREEN_RECORDER_H
#define QUIB_SCREEN_RECORDER_H

#include <allegro.h>

#include <functional>
#include <vector>

namespace quibtest {

// The screen as it stood after each recorded copy: 640 x 480 palette indices.
using Snapshot = std::vector<unsigned char>;

inline std::vector<Snapshot> &Snapshots()
{
   static std::vector<Snapshot> shots;
   return shots;
}

// Called after each copy into the screen, e.g. to let the clock run on.
inline std::function<void()> &AfterScreenCopy()
{
   static std::function<void()> hook;
   return hook;
}

inline Snapshot Take(BITMAP *bmp)
{
   Snapshot s(bmp->w * bmp->h);
   for (int y = 0; y < bmp->h; y++)
      for (int x = 0; x < bmp->w; x++) s[y * bmp->w + x] = (unsigned char)getpixel(bmp, x, y);
   return s;
}

inline GFX_VTABLE &OriginalScreenVtable()
{
   static GFX_VTABLE original;
   return original;
}

inline void Recorded(BITMAP *dst)
{
   Snapshots().push_back(Take(dst));
   if (AfterScreenCopy()) AfterScreenCopy()();
}

// A copy between memory bitmaps goes through the destination's blit_to_self.
inline void RecordingBlit(BITMAP *src, BITMAP *dst, int sx, int sy, int dx, int dy, int w, int h)
{
   OriginalScreenVtable().blit_to_self(src, dst, sx, sy, dx, dy, w, h);
   Recorded(dst);
}

inline void RecordingBlitFromMemory(BITMAP *src, BITMAP *dst, int sx, int sy, int dx, int dy, int w,
                                    int h)
{
   OriginalScreenVtable().blit_from_memory(src, dst, sx, sy, dx, dy, w, h);
   Recorded(dst);
}

// Starts recording the copies into `screen`; forgets earlier ones.
inline void RecordScreen()
{
   static GFX_VTABLE recording;
   static bool wrapped = false;
   if (!wrapped) {
      OriginalScreenVtable() = *screen->vtable;
      recording = *screen->vtable;
      recording.blit_to_self = RecordingBlit;
      recording.blit_from_memory = RecordingBlitFromMemory;
      screen->vtable = &recording;
      wrapped = true;
   }
   Snapshots().clear();
   AfterScreenCopy() = nullptr;
}

inline int At(const Snapshot &s, int x, int y) { return s[y * 640 + x]; }

}  // namespace quibtest

#endif
