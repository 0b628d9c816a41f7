#include "hud/hud_settings_apply.h"

#include "core/config.h"
#include "core/settings.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "render/chunk.h"
#include "render/model.h"

struct settings hud_settings_windowed() {
  struct settings copy = settings;
  window_windowed_size(&copy.window_width, &copy.window_height);
  return copy;
}

void hud_settings_save() {
  int width = settings.window_width, height = settings.window_height;
  int windowed_width, windowed_height;
  window_windowed_size(&windowed_width, &windowed_height);
  settings_set_window_size(windowed_width, windowed_height);
  config_save();
  settings_set_window_size(width, height);
}

// Runs what the applied changes need (SETTING_AFTER_*): a running game's world is meshed again
// in the new style while the old meshes are still drawn.
static void settings_follow(int needs) {
  if (needs & SETTING_AFTER_WINDOW)
    window_apply_settings();
  if (needs & SETTING_AFTER_SOUND)
    sound_set_volume((float)settings.volume / 10.0F);
  if (needs & SETTING_AFTER_BUFFERS)
    chunk_release_buffers();
  if (needs & SETTING_AFTER_CHUNKS)
    chunk_rebuild_all();
  if (needs & SETTING_AFTER_MODELS)
    model_release_all(); // built again in the new style when next drawn
}

void hud_settings_apply(struct settings* edited) {
  config_window_size_check(&edited->window_width, &edited->window_height, "Settings");
  int needs = settings_changes(&settings, edited);
  settings_apply_copy(edited);
  settings_follow(needs);
  hud_settings_save();
}
