#include "core/settings.h"

#include "endpoints.h"

#include <cstdio>

struct settings settings, settings_tmp;

void settings_defaults(struct settings* s) {
  *s = {};
  snprintf(s->name, sizeof(s->name), "%s", "DEV_CLIENT");
  s->window_width = 800;
  s->window_height = 600;
  s->fullscreen = 0;
  s->multisamples = 0;
  s->greedy_meshing = 0;
  s->vsync = 0;
  s->mouse_sensitivity = 5.0F; // 0.002 radians of turn per pixel of mouse movement
  s->show_news = 1;
  s->show_fps = 0;
  s->volume = 10;
  s->voxlap_models = 0;
  s->force_displaylist = 0;
  s->invert_y = 0;
  s->smooth_fog = 0;
  s->ambient_occlusion = 0;
  s->camera_fov = 70.0F;
  s->render_distance = 128.0F;
  s->hold_down_sights = 0;
  snprintf(s->master_list_url, sizeof(s->master_list_url), "%s", MASTER_LIST_URL);
  snprintf(s->version_url, sizeof(s->version_url), "%s", VERSION_URL);
  snprintf(s->news_url, sizeof(s->news_url), "%s", NEWS_URL);
  snprintf(s->download_url, sizeof(s->download_url), "%s", DOWNLOAD_URL);
  snprintf(s->news_page_url, sizeof(s->news_page_url), "%s", NEWS_PAGE_URL);
  snprintf(s->lan_broadcast, sizeof(s->lan_broadcast), "%s", LAN_BROADCAST_ADDRESS);
}
