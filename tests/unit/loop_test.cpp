#include "core/loop.h"

#include <gtest/gtest.h>

namespace {

// Drives the accounting with a fake clock read twice per frame, as the loop reads it.
struct FakeClock {
  // Starts zeroed, so the first frame is measured from time 0: frame(0.1) is a frame of 0.1 s.
  struct loop_timing timing = {};
  int ticks = 0, steps = 0;
  struct loop_frame frame(double now) {
    struct loop_frame f = loop_advance(&timing, now, now);
    ticks += f.ticks;
    steps += f.steps;
    return f;
  }
};

// The frame rate shown is that of the last frame that measured any time.
TEST(Loop, CountedFramesGiveTheFrameRate) {
  const int before = fps;
  const struct {
    double dt;
    int fps;
  } frames[] = {{1.0 / 60.0, 60}, {0.3, 3}, {0, 3}, {-0.01, 3}, {0.004, 250}, {2.5, 0}};
  for (const auto& f : frames) {
    loop_count_frame(f.dt);
    EXPECT_EQ(fps, f.fps) << f.dt;
  }
  fps = before;
}

TEST(Loop, SlowFrameRunsWholeTicksAndCarriesTheRest) {
  FakeClock clock;
  struct loop_frame f = clock.frame(0.1); // six ticks' worth and a little
  EXPECT_EQ(f.ticks, 6);
  EXPECT_DOUBLE_EQ(f.step, LOOP_TICK);
  EXPECT_EQ(f.steps, 6);
  EXPECT_NEAR(clock.timing.tick_accumulator, 0.1 - 6 * LOOP_TICK, 1e-12);
  EXPECT_NEAR(clock.timing.step_accumulator, 0.1 - 6 * LOOP_TICK, 1e-12);
}

TEST(Loop, AStallCatchesUpAQuarterOfASecondAndDropsTheRest) {
  FakeClock clock;
  clock.frame(1.0 / 60.0);
  struct loop_frame f = clock.frame(3.5); // a frame that took seconds
  // At 60 ticks a second, a quarter of a second is 15 ticks.
  EXPECT_EQ(f.ticks, 15);
  EXPECT_EQ(f.steps, 15);
  EXPECT_LT(clock.timing.tick_accumulator, LOOP_TICK);
  f = clock.frame(3.5 + 0.1);
  EXPECT_NEAR(f.ticks, 6, 1) << "the next frame is a normal one";
}

TEST(Loop, FastFramesRunOneSubStepEachAndATickEveryFourth) {
  FakeClock clock;
  const double dt = 1.0 / 240.0;
  int ticks_per_frame[12];
  for (int k = 1; k <= 12; k++) {
    struct loop_frame f = clock.frame(k * dt);
    EXPECT_EQ(f.steps, 1) << k;
    EXPECT_NEAR(f.step, dt, 1e-12);
    ticks_per_frame[k - 1] = f.ticks;
  }
  // Twelve frames of 1/240 s make 0.05 s, or three ticks. Rounding may shift the frame in which a
  // tick falls due, so only the total and a limit of one per frame are checked.
  EXPECT_EQ(clock.ticks, 3);
  for (int k = 0; k < 12; k++)
    EXPECT_LE(ticks_per_frame[k], 1);
}

TEST(Loop, SixtyTicksPerSecondWhateverTheFrameRate) {
  for (double rate : {30.0, 59.0, 144.0, 1000.0}) {
    FakeClock clock;
    for (int k = 1; k <= (int)(rate * 10); k++)
      clock.frame(k / rate);
    EXPECT_NEAR(clock.ticks, 600, 1) << rate;
  }
}

TEST(Loop, FrameWithoutMeasuredTimeRunsNoSubSteps) {
  FakeClock clock;
  clock.frame(100.0);
  struct loop_frame f = clock.frame(100.0); // the float clock repeated itself
  EXPECT_EQ(f.dt, 0.0);
  EXPECT_EQ(f.steps, 0);
  EXPECT_EQ(f.ticks, 0);
  f = clock.frame(100.0 + 0.01);
  EXPECT_EQ(f.steps, 1);
}

TEST(Loop, LastIsTheSecondClockRead) {
  struct loop_timing timing = {};
  loop_advance(&timing, 1.0, 1.25);
  // Measured from the second reading of the call before: 1.5 - 1.25 = 0.25.
  struct loop_frame f = loop_advance(&timing, 1.5, 1.5);
  EXPECT_DOUBLE_EQ(f.dt, 0.25);
}

TEST(Loop, GameFramePeriodFollowsVSyncAndTheBackground) {
  const struct {
    int vsync, refresh;
    bool background;
    double period;
  } cases[] = {
      {0, 60, false, 0},           // off: as fast as it goes
      {1, 60, false, 1.0 / 60},    // on: the monitor's rate
      {1, 144, false, 1.0 / 144},  //
      {1, 0, false, 1.0 / 60},     // a monitor that names no rate
      {120, 60, false, 1.0 / 120}, // a cap of its own
      {0, 60, true, 1.0 / 30},     // in the background: 30 at most
      {1, 144, true, 1.0 / 30},    //
      {20, 60, true, 1.0 / 20},    // a lower cap stays lower
      {-5, 60, false, 0},          // nonsense is no cap
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(loop_game_frame_period(c.vsync, c.refresh, c.background), c.period)
        << "vsync " << c.vsync << ", refresh " << c.refresh << ", background " << c.background;
}

} // namespace
