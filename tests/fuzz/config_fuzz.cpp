// Feeds arbitrary text to the config.ini reader: no crash, no read or write out of bounds,
// and every stored text stays terminated within its field.
#include "core/config.h"

#include "core/settings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ini.h>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/corvane-config-fuzz-XXXXXX";
  if (!mkdtemp(pattern) || chdir(pattern) != 0)
    abort();
  FILE* f = fopen("config.ini", "w");
  fclose(f);
  settings_defaults(&settings);
  config_reload();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text((const char*)data, size);
  list_clear(&config_file);
  ini_parse_string(text.c_str(), config_handler, nullptr);
  for (int k = 0; k < list_size(&config_file); k++) {
    auto* e = (struct config_entry*)list_get(&config_file, k);
    if (strnlen(e->section, sizeof(e->section)) == sizeof(e->section) ||
        strnlen(e->name, sizeof(e->name)) == sizeof(e->name) ||
        strnlen(e->value, sizeof(e->value)) == sizeof(e->value))
      abort();
  }
  if (strnlen(settings.name, 16) == 16 || settings.volume < 0 || settings.volume > 10 ||
      !(settings.camera_fov >= 70 && settings.camera_fov <= 100))
    abort();
  for (const char* field : {settings.master_list_url, settings.version_url, settings.news_url,
                            settings.download_url, settings.news_page_url})
    if (strnlen(field, sizeof(settings.master_list_url)) == sizeof(settings.master_list_url))
      abort();
  if (strnlen(settings.lan_broadcast, sizeof(settings.lan_broadcast)) ==
          sizeof(settings.lan_broadcast) ||
      strnlen(settings.server_filter, sizeof(settings.server_filter)) ==
          sizeof(settings.server_filter) ||
      strnlen(settings.server_sort, sizeof(settings.server_sort)) == sizeof(settings.server_sort))
    abort();
  return 0;
}
