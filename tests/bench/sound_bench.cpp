// The per-frame sound pass with many live sources, beside its reference: one state query per
// source, the least any pass over the sources must ask of OpenAL. Update time over reference
// time is the figure to watch. The device is OpenAL Soft's null back-end, paused so that its
// mixer does not compete for the processor; the sources loop so they never finish.
#include "platform/sound.h"

#include "core/file.h"
#include "core/settings.h"
#include "test_reset.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <benchmark/benchmark.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const int player_count = 32;

void bench_camera(float pos[3], float velocity[3], float* h, float* v) {
  pos[0] = 256;
  pos[1] = 40;
  pos[2] = 256;
  velocity[0] = velocity[1] = velocity[2] = 0;
  *h = 2.04F;
  *v = 1.79F;
}

bool bench_player(int id, float pos[3], float velocity[3]) {
  if (id < 0 || id >= player_count)
    return false;
  pos[0] = 200.0F + (float)id;
  pos[1] = 40;
  pos[2] = 300.0F - (float)id;
  velocity[0] = 0.1F;
  velocity[1] = 0;
  velocity[2] = -0.1F;
  return true;
}

// Opens the device once; false when there is none or no waves to load.
bool sound_open() {
  static int opened = -1;
  if (opened >= 0)
    return opened == 1;
  opened = 0;
  std::string run = RUN_DIR;
  if (!file_exists((run + "/wav/impact.wav").c_str()))
    return false;

  std::string conf = "/tmp/corvane-sound-bench-" + std::to_string(getpid()) + ".conf";
  FILE* f = fopen(conf.c_str(), "w");
  if (!f)
    return false;
  fprintf(f, "[general]\ndrivers = null\nsources = 4096\n");
  fclose(f);
  setenv("ALSOFT_CONF", conf.c_str(), 1);

  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof(cwd)) || chdir(run.c_str()) != 0)
    return false;
  settings_defaults(&settings);
  sound_camera_state = bench_camera;
  sound_player_state = bench_player;
  sound_init();
  if (chdir(cwd) != 0)
    return false;
  unlink(conf.c_str());
  if (!sound_enabled)
    return false;

  auto pause = (void (*)(ALCdevice*))alcGetProcAddress(nullptr, "alcDevicePauseSOFT");
  if (pause)
    pause(alcGetContextsDevice(alcGetCurrentContext()));
  opened = 1;
  return true;
}

// From the shared reset with the benchmark's camera and players, brings the live sources to
// count: every other one attached to a player, a few at the listener.
bool fill_sources(benchmark::State& state, int count) {
  if (!sound_open()) {
    state.SkipWithError("no sound device or no waves in the run directory");
    return false;
  }
  test_reset();
  sound_camera_state = bench_camera;
  sound_player_state = bench_player;
  if (sound_sources.count > count) {
    struct sound_source* items = (struct sound_source*)sound_sources.data;
    for (int k = count; k < sound_sources.count; k++)
      alSourceStop(items[k].source);
    sound_update();
  }
  while (sound_sources.count < count) {
    int k = sound_sources.count;
    float pos[3] = {200.0F + (float)(k % 100), 40, 250};
    if (k % 2)
      sound_play_at_player(&sound_footstep1, pos, k % player_count);
    else
      sound_play(k % 8 ? SOUND_IN_WORLD : SOUND_LISTENER, &sound_impact, pos[0], pos[1], pos[2]);
    struct sound_source* items = (struct sound_source*)sound_sources.data;
    alSourcei(items[sound_sources.count - 1].source, AL_LOOPING, AL_TRUE);
  }
  return true;
}

void BM_sound_update(benchmark::State& state) {
  if (!fill_sources(state, (int)state.range(0)))
    return;
  for (auto _ : state)
    sound_update();
  state.SetItemsProcessed(state.iterations() * sound_sources.count);
  state.counters["sources"] = sound_sources.count;
}

void BM_source_state_reference(benchmark::State& state) {
  if (!fill_sources(state, (int)state.range(0)))
    return;
  const struct sound_source* items = (const struct sound_source*)sound_sources.data;
  for (auto _ : state) {
    for (int k = 0; k < sound_sources.count; k++) {
      ALint playing = 0;
      alGetSourcei(items[k].source, AL_SOURCE_STATE, &playing);
      benchmark::DoNotOptimize(playing);
    }
  }
  state.SetItemsProcessed(state.iterations() * sound_sources.count);
  state.counters["sources"] = sound_sources.count;
}

BENCHMARK(BM_source_state_reference)->Arg(64)->Arg(1024);
BENCHMARK(BM_sound_update)->Arg(64)->Arg(1024);

} // namespace
