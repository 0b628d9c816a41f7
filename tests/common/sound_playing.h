// Test support: how many of the sources still playing play the given wave.
#pragma once

#include "locked_array.h"
#include "sound.h"

#include <AL/al.h>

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
