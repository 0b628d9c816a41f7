#include "core/loop.h"

int fps = 0;

void loop_count_frame(double dt) {
  if (dt > 0)
    fps = (int)(1.0 / dt);
}

struct loop_frame loop_advance(struct loop_timing* timing, double now, double after) {
  struct loop_frame frame = {};
  frame.dt = now - timing->last;
  timing->last = after;
  timing->step_accumulator += frame.dt;
  timing->tick_accumulator += frame.dt;
  // After a stall (a slow start, a window being dragged) the world moves on from where it
  // was instead of running hundreds of ticks in one frame.
  if (timing->tick_accumulator > LOOP_MAX_CATCH_UP)
    timing->tick_accumulator = LOOP_MAX_CATCH_UP;
  if (timing->step_accumulator > LOOP_MAX_CATCH_UP)
    timing->step_accumulator = LOOP_MAX_CATCH_UP;

  while (timing->tick_accumulator >= LOOP_TICK) {
    timing->tick_accumulator -= LOOP_TICK;
    frame.ticks++;
  }

  // A frame that measured no time (the float clock can repeat after long uptimes) runs no
  // sub-steps; its zero-length step would otherwise never use up the accumulator.
  frame.step = frame.dt < LOOP_TICK ? frame.dt : LOOP_TICK;
  if (frame.step > 0) {
    while (timing->step_accumulator >= frame.step) {
      timing->step_accumulator -= frame.step;
      frame.steps++;
    }
  }
  return frame;
}

double loop_game_frame_period(int vsync, int refresh_rate, bool background) {
  double period = 0;
  if (vsync > 1)
    period = 1.0 / vsync;
  else if (vsync == 1)
    period = 1.0 / (refresh_rate > 0 ? refresh_rate : 60);
  if (background && period < 1.0 / LOOP_BACKGROUND_FPS)
    period = 1.0 / LOOP_BACKGROUND_FPS;
  return period;
}
