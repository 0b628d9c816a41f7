// Feeds arbitrary text to the config.ini reader: no crash, no read or write out of bounds,
// every stored text stays terminated within its field and every clamped setting in its bounds.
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
  // Each setting's own rules: texts terminated within their field, clamped values in bounds.
  for (int k = 0; k < settings_row_count; k++) {
    const struct settings_row& row = settings_rows[k];
    const void* field = settings_field(&settings, &row);
    if (row.type == SETTING_TEXT &&
        strnlen((const char*)field, (size_t)row.size) == (size_t)row.size)
      abort();
    if (row.type == SETTING_TEXT || !(row.flags & SETTING_CLAMPED))
      continue;
    double v = row.type == SETTING_INT ? *(const int*)field : *(const float*)field;
    if (!(v >= row.min) || (!row.unbounded && v > row.max))
      abort();
  }
  return 0;
}
