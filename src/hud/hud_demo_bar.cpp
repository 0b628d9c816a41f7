#include "hud/hud_demo_bar.h"

#include "core/settings.h"
#include "game/demo_play.h"
#include "hud/hud.h"
#include "hud/hud_game.h"
#include "platform/clock.h"
#include "platform/texture.h"

#include <GL/glew.h>
#include <algorithm>
#include <cmath>
#include <cstdio>

// At interface scale 1 (a window 600 pixels high): the bar's top, just above the health and
// counters' band, its width and height, and how far above and below it a press still takes it.
static const float BAR_TOP = 76, BAR_WIDTH = 400, BAR_HEIGHT = 8, BAR_REACH = 6;
// The longest a drag waits between two seeks, in seconds.
static const double DRAG_SEEK_PERIOD = 0.1;

static bool dragging = false;
static double drag_target = 0, drag_seek_time = 0;

struct hud_demo_bar_rect hud_demo_bar_place(float w, float h) {
  float s = hud_scale_at(h), width = BAR_WIDTH * s, left = (w - width) / 2;
  return {left, (BAR_TOP - BAR_HEIGHT) * s, left + width, BAR_TOP * s};
}

// The time at the window's x along the bar, held to the demo.
static double time_at_x(const struct hud_demo_bar_rect& r, double x) {
  double p = std::clamp((x - r.x0) / (double)(r.x1 - r.x0), 0.0, 1.0);
  return p * demo_play_length();
}

bool hud_demo_bar_time_at(float w, float h, double x, double y, double* seconds) {
  struct hud_demo_bar_rect r = hud_demo_bar_place(w, h);
  double reach = BAR_REACH * hud_scale_at(h), up = h - y; // y grows downward in the window
  if (!(x >= r.x0 && x <= r.x1 && up >= r.y0 - reach && up <= r.y1 + reach))
    return false;
  *seconds = time_at_x(r, x);
  return true;
}

static float window_w() {
  return (float)settings.window_width;
}
static float window_h() {
  return (float)settings.window_height;
}

bool hud_demo_bar_press(double x, double y) {
  double seconds;
  if (!demo_playing || !hud_demo_bar_time_at(window_w(), window_h(), x, y, &seconds))
    return false;
  dragging = true;
  drag_target = seconds;
  drag_seek_time = clock_now();
  demo_play_seek(seconds);
  return true;
}

void hud_demo_bar_move(double x, double y) {
  (void)y;
  if (!dragging)
    return;
  drag_target = time_at_x(hud_demo_bar_place(window_w(), window_h()), x);
  double now = clock_now();
  if (now - drag_seek_time >= DRAG_SEEK_PERIOD && drag_target != demo_play_time()) {
    demo_play_seek(drag_target);
    drag_seek_time = clock_now();
  }
}

void hud_demo_bar_release() {
  if (!dragging)
    return;
  dragging = false;
  if (demo_playing && drag_target != demo_play_time())
    demo_play_seek(drag_target);
}

bool hud_demo_bar_dragging() {
  return dragging && demo_playing;
}

static void draw_rect(float x, float top, float w, float h) {
  hud_game_image(&texture_white, x, top, w, h);
}

void hud_demo_bar_draw(float w, float h, float s) {
  struct hud_demo_bar_rect r = hud_demo_bar_place(w, h);
  float width = r.x1 - r.x0, height = r.y1 - r.y0;
  double length = demo_play_length();
  double now = hud_demo_bar_dragging() ? drag_target : demo_play_time();
  float p = length > 0 ? (float)std::clamp(now / length, 0.0, 1.0) : 1.0F;
  hud_game_element(HUD_ELEMENT_DEMO);
  glColor3ub(255, 255, 50);
  draw_rect(r.x0, r.y1, width * p, height);
  glColor3ub(68, 68, 68);
  draw_rect(r.x0 + width * p, r.y1, width * (1 - p), height);

  // Kills in red and captures in white, standing above the bar.
  const struct demo_mark* marks;
  size_t count = demo_play_marks(&marks);
  float mark_w = std::max(2 * s, 1.0F);
  for (size_t k = 0; k < count && length > 0; k++) {
    float x = r.x0 + width * (float)std::clamp(marks[k].seconds / length, 0.0, 1.0);
    if (marks[k].kind == DEMO_MARK_CAPTURE)
      glColor3ub(255, 255, 255);
    else
      glColor3ub(230, 40, 40);
    draw_rect(x - mark_w / 2, r.y1 + 4 * s, mark_w, height + 4 * s);
  }
  // The handle where the demo is.
  glColor3ub(255, 255, 255);
  draw_rect(r.x0 + width * p - 2 * s, r.y1 + 2 * s, 4 * s, height + 4 * s);

  int t = (int)now, n = (int)length;
  char speed[16] = "", text[96];
  if (demo_play_speed() != 1.0F)
    snprintf(speed, sizeof(speed), "  x%g", (double)demo_play_speed());
  snprintf(text, sizeof(text), "%d:%02d / %d:%02d%s%s", t / 60, t % 60, n / 60, n % 60, speed,
           demo_play_paused() ? "  Paused" : "");
  glColor3f(1, 1, 1);
  hud_game_text(w / 2, r.y1 + 24 * s, hud_px(16), text, HUD_ALIGN_CENTER);
}
