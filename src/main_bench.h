// The client's frame benchmark: a map opened offline, every chunk meshed and uploaded, then
// whole game frames (world, overlay, swap) from fixed views, timed; and those views, which the
// frame benchmarks of the test suite share.
#pragma once

enum { BENCH_FRAMES_DEFAULT = 600, BENCH_FRAMES_MAX = 1000000 };
// The block line of the edit measurement: its length, built then cleared a block a frame.
enum { BENCH_LINE_BLOCKS = 200 };

struct bench_options {
  const char* map; // the map file
  int frames;      // frames per view
  bool edits;      // also time frames while a block line is built and cleared
};

// Reads "--bench <map file> [--frames N] [--edits]": 0 when the arguments ask for no benchmark,
// 1 when they do (options filled), -1 when they are wrong (logged at ERROR).
int bench_parse(int argc, char** argv, struct bench_options* options);
// Blanks the in-memory settings that would reach the network at start-up: the browser's
// downloads and the LAN discovery; config.ini keeps them.
void bench_offline_settings();
// After start-up: opens the map, waits for its meshes, draws and times the views and prints a
// line per view. Returns the exit status: 1 when the file is not a map or the run failed.
int bench_run(const struct bench_options* options);

// Lets the local player fall onto the ground at the map's centre in first person, as the
// game's physics lands it; false when it is still falling after ten seconds of game time.
bool bench_stand_at_centre();
// The first-person view from where the player stands, looking level, turned by turn (0 to 1
// is a whole turn, from +z toward +x), with the local player's logic of a frame.
void bench_view_first_person(float turn);
// A free camera 120 blocks high over the map's centre, looking 59 degrees down toward +x +z.
void bench_view_from_above();

// The line of blocks of the edit measurement: along the first-person view at turn 0, two
// blocks to its side, on the ground under the camera.
struct bench_line {
  int x, y, z0;                  // the cells are (x, y, z0 + k) for k below BENCH_LINE_BLOCKS
  bool built[BENCH_LINE_BLOCKS]; // the cells this line filled (the others were solid)
  int filled;                    // how many cells it filled in all
};
// Plans the line from the first-person camera.
void bench_line_start(struct bench_line* line);
// Step k (0 to 2 * BENCH_LINE_BLOCKS - 1) of building the line and then clearing it: fills
// cell k when it is air, then clears what step k - BENCH_LINE_BLOCKS filled.
void bench_line_step(struct bench_line* line, int k);
