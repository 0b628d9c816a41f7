// The program's entry and main loop, the user settings, the chat history and the banner.
#pragma once

struct settings {
  char name[16];
  int ambient_occlusion;
  float render_distance;
  int window_width;
  int window_height;
  int multisamples;
  int fullscreen;
  int greedy_meshing;
  int vsync;
  float mouse_sensitivity;
  int show_news;
  int show_fps;
  int volume;
  int voxlap_models;
  int force_displaylist;
  int invert_y;
  int smooth_fog;
  float camera_fov;
  int hold_down_sights;
  // Where the browser's documents come from, the page a newer client is got from, the page
  // opened at exit, and the host the LAN discovery is sent to; the build's by default.
  char master_list_url[256];
  char version_url[256];
  char news_url[256];
  char download_url[256];
  char news_page_url[256];
  char lan_broadcast[64];
  // The browser's filter text and sort column ("players", "name", "map", "mode", "ping", or
  // empty for the default order), kept between runs.
  char server_filter[129];
  char server_sort[16];
  int server_sort_descending;
};

// The settings in force, and the working copy that the settings screen edits.
extern struct settings settings, settings_tmp;
// Frames per second of the last frame.
extern int fps;

void settings_defaults(struct settings* s);

enum { CHAT_LINES = 9, CHAT_LINE_SIZE = 256 };
// Channel 0: chat and server messages; channel 1: the kill feed. Slot 0 is the newest.
extern char chat_lines[2][CHAT_LINES][CHAT_LINE_SIZE];
extern unsigned int chat_colors[2][CHAT_LINES];
extern float chat_times[2][CHAT_LINES];
extern char banner_text[256];
extern unsigned int banner_color;
extern float banner_start;
extern float banner_duration;

// colour is 0xBBGGRR. Channel 0 lines are also logged.
void chat_add(int channel, unsigned int color, const char* text);
void chat_banner(const char* text, float seconds, unsigned int color);

// The game's fixed-seed generator: the same sequence of values 0..32767 in every run.
int rand_next();
// Starts the sequence over from its first value.
void rand_reset();

// Start-up, the main loop and shutdown; the entry point of the client.
int main_run(int argc, char** argv);
