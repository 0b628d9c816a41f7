#include "main_bench.h"

#include "core/angle.h"
#include "core/log.h"
#include "core/loop.h"
#include "core/settings.h"
#include "game/camera.h"
#include "game/player.h"
#include "game/session.h"
#include "hud/hud_servers.h"
#include "main.h"
#include "main_display.h"
#include "platform/clock.h"
#include "platform/glx.h"
#include "platform/window.h"
#include "render/chunk.h"
#include "world/map.h"

#include <GL/glew.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

// How long the meshes of a map may take before the run gives up.
static const double BENCH_MESH_LIMIT_SECONDS = 120;
// Game time the tool bar may take to go after the spawn.
static const float BENCH_SETTLE_SECONDS = 2;

// Game time the player may take to land at the centre.
static const int BENCH_LAND_TICKS = 600;

// Returns 0 when the first argument is not --bench, 1 when options are filled in, and -1 after
// logging a bad argument.
int bench_parse(int argc, char** argv, struct bench_options* options) {
  if (argc < 2 || strcmp(argv[1], "--bench") != 0)
    return 0;
  *options = {nullptr, BENCH_FRAMES_DEFAULT, false};
  for (int k = 2; k < argc; k++) {
    // A trailing --frames with no value fails this test and ends up as an unknown argument.
    if (!strcmp(argv[k], "--frames") && k + 1 < argc) {
      char* end = nullptr;
      long n = strtol(argv[++k], &end, 10);
      // Refuses text without digits, digits with a tail such as "12x", and counts out of range; a
      // number too big for long comes back as LONG_MAX and fails the upper limit.
      if (end == argv[k] || *end || n < 1 || n > BENCH_FRAMES_MAX) {
        log_error("--frames takes a count from 1 to %i, not \"%s\"", BENCH_FRAMES_MAX, argv[k]);
        return -1;
      }
      options->frames = (int)n;
    } else if (!strcmp(argv[k], "--edits")) {
      // A second map name also falls through to the error, since the map is taken once.
      options->edits = true;
    } else if (!options->map && argv[k][0] != '-') {
      options->map = argv[k];
    } else {
      log_error("Unknown benchmark argument \"%s\" (use --help for instructions)", argv[k]);
      return -1;
    }
  }
  if (!options->map) {
    log_error("--bench needs a map file (use --help for instructions)");
    return -1;
  }
  return 1;
}

void bench_offline_settings() {
  settings_set_offline();
}

bool bench_stand_at_centre() {
  session_offline_map();
  player_stop(local_player.id);
  const struct player* p = &players[local_player.id];
  camera_set_angles(0, ANGLE_HALF_PI);
  // The main loop's order: the controls and camera, then a physics tick.
  for (int t = 0; t < BENCH_LAND_TICKS; t++) {
    camera_update((float)LOOP_TICK);
    players_update((float)LOOP_TICK, true);
    if (t > 0 && !p->airborne && p->velocity[1] == 0) {
      camera_update((float)LOOP_TICK);
      return true;
    }
  }
  return false;
}

void bench_view_first_person(float turn) {
  camera_set_mode(CAMERA_FIRST_PERSON);
  camera_set_angles(2 * ANGLE_PI * (turn - floorf(turn)), ANGLE_HALF_PI);
  // The main loop's steps of a frame: the camera and controls, then the local player's logic.
  camera_update((float)LOOP_TICK);
  session_update(clock_now());
}

void bench_view_from_above() {
  camera_set_mode(CAMERA_FREE);
  camera_set_eyes(false);
  camera_place(map_size_x / 2.0F, 120, map_size_z / 2.0F);
  camera_set_angles(0.8F, 2.6F);
}

void bench_line_start(struct bench_line* line) {
  int x = map_int(camera.x), z = map_int(camera.z), y = map_int(camera.y);
  // On the first solid cell below the eye.
  while (y > 0 && map_isair(x, y, z))
    y--;
  line->x = x + 2;
  line->y = y + 1;
  line->z0 = z + 3;
  line->filled = 0;
  memset(line->built, 0, sizeof(line->built));
}

void bench_line_step(struct bench_line* line, int k) {
  // A grey the maps seldom use, so the line stands out in a screenshot.
  const int32_t color = 0x7F7F7F;
  // Cells already solid are skipped and stay unmarked, so the removal below leaves the map's own
  // blocks alone.
  if (k >= 0 && k < BENCH_LINE_BLOCKS && map_isair(line->x, line->y, line->z0 + k)) {
    map_set(line->x, line->y, line->z0 + k, color);
    line->built[k] = true;
    line->filled++;
  }
  // Removal trails building by one line length: the first BENCH_LINE_BLOCKS steps build, the next
  // as many clear in the same order. The filled count is not lowered.
  int c = k - BENCH_LINE_BLOCKS;
  if (c >= 0 && c < BENCH_LINE_BLOCKS && line->built[c]) {
    map_set(line->x, line->y, line->z0 + c, -1);
    line->built[c] = false;
  }
}

static double bench_seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Adopts the meshes of the whole map as they come; false when they take too long.
static bool bench_wait_for_meshes(double* seconds) {
  auto start = std::chrono::steady_clock::now();
  int adopted = 0;
  for (;;) {
    adopted += chunk_update();
    bool all = adopted >= CHUNK_RESULT_COUNT_FULL;
    for (int z = 0; all && z < CHUNKS_PER_SIDE; z++)
      for (int x = 0; all && x < CHUNKS_PER_SIDE; x++)
        all = chunks[z][x].created;
    if (all)
      break;
    // Checked after completion, so meshes finished on the last pass still count.
    if (bench_seconds_since(start) > BENCH_MESH_LIMIT_SECONDS)
      return false;
    window_wait_events(0.002);
  }
  // Waits for the GL to finish, so the time includes the uploads.
  glFinish();
  *seconds = bench_seconds_since(start);
  return true;
}

// What a frame of a view sets before it is drawn: frame of frames.
typedef void (*bench_setup)(int frame, int frames, struct bench_line* line);

static void bench_setup_first_person(int frame, int frames, struct bench_line*) {
  // Four frames look at 0, 0.25, 0.5 and 0.75 of a circle; the starting direction is not drawn
  // twice.
  bench_view_first_person((float)frame / (float)frames);
}

static void bench_setup_from_above(int, int, struct bench_line*) {
  bench_view_from_above();
}

static void bench_setup_edits(int frame, int, struct bench_line* line) {
  // The heading stays fixed, so turning adds nothing to the differences between frames.
  bench_view_first_person(0);
  bench_line_step(line, frame);
}

struct bench_result {
  double seconds;
  std::vector<double> frame_seconds; // each frame, present to present
  struct gl_draw_counts drawn;       // in all the frames
};

// Draws and presents frames as the main loop does; false when the window was closed.
static bool bench_frames(bench_setup setup, int frames, struct bench_line* line,
                         struct bench_result* result) {
  result->frame_seconds.assign((size_t)frames, 0);
  auto start = std::chrono::steady_clock::now(), last = start;
  gl_draw_counts_take();
  for (int k = 0; k < frames; k++) {
    if (window_should_close())
      return false;
    setup(k, frames, line);
    display();
    main_network_frame();
    window_present();
    auto now = std::chrono::steady_clock::now();
    result->frame_seconds[(size_t)k] = std::chrono::duration<double>(now - last).count();
    last = now;
  }
  glFinish();
  result->seconds = bench_seconds_since(start);
  result->drawn = gl_draw_counts_take();
  return true;
}

// The most memory the process has held, in MiB.
static double bench_peak_rss_mib() {
  struct rusage usage;
  return getrusage(RUSAGE_SELF, &usage) == 0 ? (double)usage.ru_maxrss / 1024 : 0;
}

static void bench_report(const char* view, int frames, const struct bench_result* r) {
  double rate = r->seconds > 0 ? frames / r->seconds : 0;
  // What a frame asks of the GL, on average: the quads of the world and the models, and draws.
  double quads = (double)r->drawn.quad_vertices / 4 / frames;
  double draws = (double)r->drawn.draws / frames;
  char line[160];
  snprintf(
      line, sizeof(line),
      "%s: %i frames in %.2f s, %.1f fps, %.0f quads and %.0f draws a frame, peak RSS %.0f MiB",
      view, frames, r->seconds, rate, quads, draws, bench_peak_rss_mib());
  printf("%s\n", line);
  fflush(stdout);
  log_info("%s", line);
}

// Shows the slow frames that an average would hide. Times of 2, 3, 5 and 20 ms give a median of 4,
// a worst of 20 and a ratio of 5. Needs at least one frame.
static void bench_report_spread(const char* view, const struct bench_result* r) {
  std::vector<double> sorted = r->frame_seconds;
  std::sort(sorted.begin(), sorted.end());
  size_t n = sorted.size();
  double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  double worst = sorted[n - 1];
  printf("%s: %zu frames, median %.2f ms, worst %.2f ms, worst/median %.2f\n", view, n,
         median * 1e3, worst * 1e3, median > 0 ? worst / median : 0);
  fflush(stdout);
  log_info("%s: %zu frames, median %.2f ms, worst %.2f ms, worst/median %.2f", view, n,
           median * 1e3, worst * 1e3, median > 0 ? worst / median : 0);
}

int bench_run(const struct bench_options* options) {
  // Only a path that names something opens: any other text would be taken for an address.
  struct stat st;
  if (stat(options->map, &st) != 0) {
    log_error("Not a valid map: %s (no such file)", options->map);
    return 1;
  }
  if (!servers_join(options->map, nullptr))
    return 1;
  // Nothing may cap the frame rate: no V-Sync, no frame cap.
  window_set_swap_interval(0);
  log_info("Benchmark of %s: %i frames a view at %ix%i, render distance %.0f, V-Sync off",
           options->map, options->frames, settings.window_width, settings.window_height,
           settings.render_distance);
  double mesh_seconds = 0;
  if (!bench_wait_for_meshes(&mesh_seconds)) {
    log_error("The meshes of %s were not ready within %.0f s", options->map,
              BENCH_MESH_LIMIT_SECONDS);
    return 1;
  }
  log_info("Every chunk meshed and uploaded in %.2f s", mesh_seconds);
  if (!bench_stand_at_centre())
    log_warn("The player did not land at the centre of %s", options->map);

  struct {
    const char* name;
    bench_setup setup;
  } views[2] = {{"first person", bench_setup_first_person}, {"from above", bench_setup_from_above}};
  struct bench_result result;
  struct bench_line line;
  bench_line_start(&line);
  // The tool raised at the spawn shows the tool bar for half a second of game time: the views
  // measure the steady play after it.
  const float settle_until = clock_now() + BENCH_SETTLE_SECONDS;
  while (players[local_player.id].item_anim_active && clock_now() < settle_until)
    if (!bench_frames(bench_setup_first_person, 10, &line, &result))
      return 1;
  for (const auto& view : views) {
    if (!bench_frames(view.setup, options->frames, &line, &result)) {
      log_error("The benchmark was cut short: the window closed");
      return 1;
    }
    bench_report(view.name, options->frames, &result);
  }
  if (options->edits) {
    if (!bench_frames(bench_setup_edits, 2 * BENCH_LINE_BLOCKS, &line, &result)) {
      log_error("The benchmark was cut short: the window closed");
      return 1;
    }
    bench_report_spread("block line", &result);
    log_info("The line ran from (%i, %i, %i) toward +z; %i of its %i cells were air and built",
             line.x, line.y, line.z0, line.filled, BENCH_LINE_BLOCKS);
  }
  return 0;
}
