// The user settings: the ones in force and the working copy the settings screen edits.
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

void settings_defaults(struct settings* s);
