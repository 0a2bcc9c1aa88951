// The frame loop: the clock's callbacks installed before the first frame,
// that frame drawn before the first logic step, the steps that fell due
// during a modal screen run back to back after it with the key gate as the
// screen left it, Quit looked at only between frames, and Alt-X taken only
// with both keys down.
#include QUIB_PROGRAM_SOURCE

#include <functional>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "screen_recorder.h"

using namespace quibtest;

namespace {

// Allegro started without a system driver has no timer: install_int_ex first
// installs one, which asks the system driver for a mutex that is not there,
// and crashes. So a stand-in timer driver takes the callbacks and never calls
// them: no timer thread runs, and each test moves the clock's counters itself,
// from the screen copies of the frames and screens it watches.
struct Installed {
   void (*proc)();
   long speed;
};

std::vector<Installed> &Installs()
{
   static std::vector<Installed> installs;
   return installs;
}

int TakeCallback(void (*proc)(), long speed)
{
   Installs().push_back({proc, speed});
   return 0;
}

TIMER_DRIVER *StandInTimer()
{
   static TIMER_DRIVER driver;
   driver.name = driver.desc = driver.ascii_name = "test timer";
   driver.install_int = TakeCallback;
   return &driver;
}

// The board every test starts from: a piece that the right arrow moves, and
// a target that it never reaches, so no level ends.
const std::vector<std::string> START = {"?", "", "", "", "!"};

class MainLoopTest : public GameTest {
protected:
   void SetUp() override
   {
      GameTest::SetUp();
      saved = timer_driver;
      timer_driver = StandInTimer();
      Installs().clear();
      SpeedTarget = 0;
      SetBoard(START);
      RecordScreen();
   }
   void TearDown() override
   {
      AfterScreenCopy() = nullptr;
      timer_driver = saved;
      GameTest::TearDown();
   }

   // Runs MainLoop with `atCopy` called after each copy into the screen (a
   // frame, or a page of a modal screen) with the number of copies so far.
   // A loop that never ends is stopped, and fails.
   void Run(std::function<void(int copy)> atCopy)
   {
      AfterScreenCopy() = [atCopy] {
         int copy = (int)Snapshots().size();
         if (copy > 50) {
            ADD_FAILURE() << "the loop went on past 50 copies";
            Quit = true;
            return;
         }
         atCopy(copy);
      };
      MainLoop();
      AfterScreenCopy() = nullptr;
   }

   TIMER_DRIVER *saved = nullptr;
};

// The frame of the start board, as DisplayScreen draws it.
Snapshot StartFrame()
{
   DisplayScreen();
   Snapshot frame = Take(buffer);
   clear(buffer);
   return frame;
}

}  // namespace

TEST_F(MainLoopTest, CallbacksAreInstalledAndAFrameIsShownBeforeTheFirstLogicStep)
{
   Snapshot start = StartFrame();
   // A step already due when the loop starts, as when a 50 Hz call comes
   // between the installation and the first frame: it still waits for it.
   SpeedTarget = 1;
   key[KEY_RIGHT] = 1;
   size_t installedAtFirstFrame = 0;
   Run([&](int copy) {
      if (copy == 1) installedAtFirstFrame = Installs().size();
      Quit = true;
   });

   ASSERT_EQ(Snapshots().size(), 1u);
   EXPECT_TRUE(Snapshots()[0] == start) << "the first frame is not the start board";
   EXPECT_EQ(BoardPicture(), Picture({"?", "", "", "", ".!"})) << "the step did not run";
   EXPECT_EQ(KeySensativityCounter, 1);

   EXPECT_EQ(installedAtFirstFrame, 4u);
   const Installed want[] = {{SpeedUpdate, 23863},
                             {KeySensativityUpdate, 83510},
                             {TimeUpdate, 1193181},
                             {TotalTimeUpdate, 1193181}};
   ASSERT_EQ(Installs().size(), 4u);
   for (int k = 0; k < 4; k++) {
      EXPECT_EQ(Installs()[k].proc, want[k].proc) << "callback " << k;
      EXPECT_EQ(Installs()[k].speed, want[k].speed) << "callback " << k;
   }
}

TEST_F(MainLoopTest, StepsDueAfterAModalScreenRunBackToBackWithTheKeyGateClosed)
{
   // Step 1 moves the piece (the gate is open at the start) and opens the
   // help page; the page stays up for two seconds of 50 Hz calls and 70 ms
   // resets, then SPACE, already down, closes it. That step's own increment
   // leaves the gate shut, so the 100 steps run after it move nothing while
   // the right arrow stays down; the next reset opens one step again.
   key[KEY_RIGHT] = 1;
   key[KEY_SPACE] = 1;
   enum { FIRST_FRAME, HELP_PAGE, INSIDE_HELP, DONE } phase = FIRST_FRAME;
   int frames = 0, counterAtSecondFrame = -1;
   std::string boardAtSecondFrame;
   Run([&](int) {
      switch (phase) {
      case FIRST_FRAME:   // the player presses H
         frames++;
         SpeedTarget = 1;
         key[KEY_H] = 1;
         phase = HELP_PAGE;
         break;
      case HELP_PAGE:   // the help page is on the screen
         key[KEY_H] = 0;
         SpeedTarget += 100;
         KeySensativityCounter = 0;
         phase = INSIDE_HELP;
         break;
      case INSIDE_HELP:
         // The help screen's other copies come before step 1 ends, while the
         // counter still holds the resets' 0; the next frame finds it counted.
         if (KeySensativityCounter == 0) break;
         frames++;
         counterAtSecondFrame = KeySensativityCounter;
         boardAtSecondFrame = BoardPicture();
         KeySensativityCounter = 0;   // a reset, then two more steps
         SpeedTarget += 2;
         Quit = true;
         phase = DONE;
         break;
      case DONE:
         frames++;
         break;
      }
   });

   EXPECT_EQ(frames, 2);
   EXPECT_EQ(counterAtSecondFrame, 101) << "1 left by the help page's step, 1 more for each step after it";
   EXPECT_EQ(boardAtSecondFrame, Picture({"?", "", "", "", ".!"}));
   EXPECT_EQ(BoardPicture(), Picture({"?", "", "", "", "..!"}));
   EXPECT_EQ(KeySensativityCounter, 2);
}

TEST_F(MainLoopTest, QuitInACatchUpLetsItsOtherStepsRunAndNoFrameFollows)
{
   // Five steps due after the first frame, Alt-X down in all of them: the
   // first sets Quit, the other four still run, and the loop ends without
   // another frame.
   Run([&](int) {
      SpeedTarget = 5;
      key[KEY_ALT] = 1;
      key[KEY_X] = 1;
   });

   EXPECT_TRUE(Quit);
   EXPECT_EQ(Snapshots().size(), 1u);
   EXPECT_EQ(KeySensativityCounter, 5) << "steps run";
}

namespace {

struct AltX {
   const char *what;
   bool alt, x;
   bool quits;
};

std::ostream &operator<<(std::ostream &out, const AltX &c) { return out << c.what; }

}  // namespace

// Alt-X needs both keys down at the step's test: Alt alone or X alone held
// through a whole catch-up of five steps sets no Quit, so a second frame
// comes, and the test then stops the loop itself.
class AltXTest : public MainLoopTest, public ::testing::WithParamInterface<AltX> {};

TEST_P(AltXTest, QuitsOnlyWithBothKeysDown)
{
   const AltX &c = GetParam();
   Run([&](int copy) {
      if (copy == 1) {
         SpeedTarget = 5;
         key[KEY_ALT] = c.alt;
         key[KEY_X] = c.x;
         return;
      }
      key[KEY_ALT] = key[KEY_X] = 0;
      Quit = true;
   });

   EXPECT_EQ(KeySensativityCounter, 5) << "steps run";
   EXPECT_EQ(Snapshots().size(), c.quits ? 1u : 2u) << "frames shown";
}

INSTANTIATE_TEST_SUITE_P(
   Game, AltXTest,
   ::testing::Values(AltX{"alt_alone", true, false, false}, AltX{"x_alone", false, true, false},
                     AltX{"both", true, true, true}),
   [](const ::testing::TestParamInfo<AltX> &info) { return std::string(info.param.what); });
