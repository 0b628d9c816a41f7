// Frame timing of the main loop: fixed 1/60 s ticks and variable sub-steps.
#pragma once

// Frames per second of the last frame.
extern int fps;
// Takes the length in seconds of the frame just drawn into fps; one that measured no time
// leaves it as it was.
void loop_count_frame(double dt);

constexpr double LOOP_TICK = 1.0 / 60.0;
// The most time one frame catches up on; a longer stall is dropped, not replayed.
constexpr double LOOP_MAX_CATCH_UP = 0.25;

struct loop_timing {
  double last;
  double tick_accumulator;
  double step_accumulator;
};

// One frame's share of work: ticks of LOOP_TICK, then steps sub-steps of step seconds.
struct loop_frame {
  double dt;
  int ticks;
  int steps;
  double step;
};

// Accounts a frame that began at clock time now; after is the clock read just after it.
struct loop_frame loop_advance(struct loop_timing* timing, double now, double after);

// Frames a second the game draws at most in a window that has lost the focus or is minimised.
constexpr int LOOP_BACKGROUND_FPS = 30;
// The shortest time a frame in a game may take, 0 for none: the V-Sync setting above 1 is a
// cap in frames a second, 1 the monitor's refresh rate (kept by sleeping as well, for a driver
// whose swap does not wait), and a window in the background draws at LOOP_BACKGROUND_FPS at most.
double loop_game_frame_period(int vsync, int refresh_rate, bool background);
