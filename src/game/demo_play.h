// Watching a demo: its records go through the handlers of a live game's messages at their
// times, with nothing sent; the viewer has the spectator cameras, pause, speed and seeking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// A demo is being played: the game's handlers leave the camera and the menus to the viewer.
extern bool demo_playing;

// Opens the demo and starts it from its beginning (the game screen then shows it); false with
// why (the reader's refusal, or the file's own trouble) when it cannot be played.
bool demo_play_open(const char* path, const char** why);
// The same of a demo's bytes (malloc'ed; the playback owns them, or frees them when refused),
// name standing for it in messages.
bool demo_play_load(uint8_t* data, size_t size, const char* name, const char** why);
// Ends the playback (the world stays as it was).
void demo_play_close();
// Once a frame, at the clock now: the demo's clock advances by the time since the last frame
// times the speed, unless paused, and every record up to it is applied. At the end the
// playback pauses.
void demo_play_update(double now);
// Goes to the time (clamped to the demo): forward by applying the records between, backward by
// replaying from the start; nothing is drawn or heard meanwhile.
void demo_play_seek(double seconds);
void demo_play_pause_toggle();
// Halves or doubles the speed (step -1 or +1), between 0.25 and 8.
void demo_play_speed_step(int step);

// The clock and the length in seconds; the speed; paused (at the end too).
double demo_play_time();
double demo_play_length();
float demo_play_speed();
bool demo_play_paused();
// Whether the file ends inside a record (it plays to the record before).
bool demo_play_cut();

// The moments a seek bar marks: kills, and captures of an intel or a territory.
enum { DEMO_MARK_KILL, DEMO_MARK_CAPTURE };
enum { DEMO_MARKS_MAX = 4096 }; // a demo's marks past these are not kept
struct demo_mark {
  double seconds;
  int kind; // DEMO_MARK_*
};
// The open demo's marks in time order (found as it was opened); returns how many.
size_t demo_play_marks(const struct demo_mark** marks);

// The game's state as a few lines: the world's digest, every present player (team, position,
// health where known, score), the intels and scores, and the kill feed, newest last.
void demo_state_summary(FILE* out);
