// Test support: how many of the sources still playing play the given wave.
#pragma once

#include "core/locked_array.h"
#include "core/settings.h"
#include "platform/sound.h"

#include <AL/al.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// OpenAL Soft pointed at its null driver (sound works, nothing is heard) through a config
// file in a fresh directory named from the prefix, for as long as this lives.
// In a test's child process: the run directory, default settings and sound started; true when
// the sound device is up.
inline bool sound_child_start() {
  if (chdir(RUN_DIR) != 0)
    return false;
  settings_defaults(&settings);
  sound_init();
  return sound_enabled == 1;
}

struct null_sound_driver {
  std::string dir, conf;
  bool ready = false;
  explicit null_sound_driver(const char* prefix) : dir(std::string("/tmp/") + prefix + "-XXXXXX") {
    if (!mkdtemp(dir.data()))
      return;
    conf = dir + "/alsoft.conf";
    FILE* f = fopen(conf.c_str(), "w");
    if (!f)
      return;
    fprintf(f, "[general]\ndrivers = null\n");
    fclose(f);
    ready = setenv("ALSOFT_CONF", conf.c_str(), 1) == 0;
  }
  ~null_sound_driver() {
    unsetenv("ALSOFT_CONF");
    unlink(conf.c_str());
    rmdir(dir.c_str());
  }
};

inline int sound_playing(const struct sound_wave* wave) {
  struct count {
    ALint buffer;
    int n;
  } c = {(ALint)wave->buffer, 0};
  locked_array_update(&sound_sources, &c, [](void* item, void* user) {
    struct count* c = (struct count*)user;
    ALint buffer = 0;
    alGetSourcei(((struct sound_source*)item)->source, AL_BUFFER, &buffer);
    c->n += buffer == c->buffer;
    return false;
  });
  return c.n;
}
