/*
 * Loads WAV effects into OpenAL buffers and plays them as positioned sources that can follow a
 * player. sound_init opens the device, publishes the context and then fills the global waves; each
 * play call makes a fresh source on a wave's buffer and adds it to sound_sources. sound_update,
 * meant to be called repeatedly, moves the listener to the camera, then walks that list to move or
 * delete sources. Loading, playing and updating all pass through sound_ready, so without a device
 * they do nothing.
 */
#include "platform/sound.h"

#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sndfile.h>
#include <type_traits>

// The address of a wave's buffer name goes straight to alGenBuffers, which writes an ALuint
// through it.
static_assert(std::is_same_v<ALuint, unsigned int>, "OpenAL names are stored as unsigned int");

// Cleared by sound_init when no device or context can be had, which turns the later calls into
// no-ops.
int sound_enabled = 1;
// Sources started and not yet found finished: sound_start adds to it, sound_update removes from
// it.
struct locked_array sound_sources;

// Filled by the table in sound_init. One wave can sound many times at once, since its sources
// share the one buffer.
struct sound_wave sound_footstep1, sound_footstep2, sound_footstep3, sound_footstep4;
struct sound_wave sound_wade1, sound_wade2, sound_wade3, sound_wade4;
struct sound_wave sound_jump, sound_land, sound_waterjump, sound_waterland;
struct sound_wave sound_explode, sound_waterexplode, sound_grenadebounce, sound_pin;
struct sound_wave sound_fallhurt, sound_pickup, sound_horn;
struct sound_wave sound_semishoot, sound_semireload, sound_smgshoot, sound_smgreload;
struct sound_wave sound_shotgunshoot, sound_shotgunreload, sound_cock;
struct sound_wave sound_hitground, sound_hitplayer, sound_build, sound_woosh, sound_whack;
struct sound_wave sound_death, sound_beep1, sound_beep2, sound_switch, sound_empty;
struct sound_wave sound_intro, sound_debris, sound_bounce, sound_impact;

// Hooks that supply positions and velocities in blocks. Either may stay null: sources then stay
// where they started, or the listener is left alone. The player hook returns false for a player
// who is gone, which ends that player's sounds.
bool (*sound_player_state)(int player_id, float pos[3], float velocity[3]) = nullptr;
void (*sound_camera_state)(float pos[3], float velocity[3], float* h, float* v) = nullptr;

// OpenAL units per block.
static const float SOUND_SCALE = 0.6F;

// Set once the context is current; until then (and without a device) nothing touches OpenAL.
static ALCcontext* sound_context = nullptr;

// Muting holds back new sounds and updates; sources already playing are not stopped by it.
static bool sound_muted = false;

static bool sound_ready() {
  return sound_enabled && !sound_muted && sound_context;
}

// Returns the previous state, so that a caller can mute for a while and put back what it found.
bool sound_mute(bool muted) {
  bool was = sound_muted;
  sound_muted = muted;
  return was;
}

// A sound file is read whole (never waiting on a FIFO in its place) and decoded from memory.
static const size_t SOUND_FILE_MAX = 64 << 20;
// The in-memory file behind libsndfile's callbacks. at never exceeds size, which the reader relies
// on when it subtracts the two.
struct sound_bytes {
  unsigned char* data;
  size_t size, at;
};

static sf_count_t sound_bytes_length(void* user) {
  return (sf_count_t)((struct sound_bytes*)user)->size;
}

// Moving exactly to the end is allowed. With size 100 and at 40, SEEK_CUR accepts offsets from -40
// to 60; -41 or 61 returns -1 and leaves the position alone.
static sf_count_t sound_bytes_seek(sf_count_t offset, int whence, void* user) {
  struct sound_bytes* b = (struct sound_bytes*)user;
  sf_count_t base = whence == SEEK_CUR   ? (sf_count_t)b->at
                    : whence == SEEK_END ? (sf_count_t)b->size
                                         : 0;
  // Compared before adding, so that no offset a damaged file gives can overflow.
  if (offset < -base || offset > (sf_count_t)b->size - base)
    return -1;
  b->at = (size_t)(base + offset);
  return (sf_count_t)b->at;
}

// Gives fewer bytes than asked near the end, and 0 at the end or for a count that is not positive.
static sf_count_t sound_bytes_read(void* out, sf_count_t count, void* user) {
  struct sound_bytes* b = (struct sound_bytes*)user;
  size_t n = count > 0 ? std::min((size_t)count, b->size - b->at) : 0;
  memcpy(out, b->data + b->at, n);
  b->at += n;
  return (sf_count_t)n;
}

// Fills the write slot of the callback table; files are opened with SFM_READ only.
static sf_count_t sound_bytes_write(const void*, sf_count_t, void*) {
  return 0;
}

static sf_count_t sound_bytes_tell(void* user) {
  return (sf_count_t)((struct sound_bytes*)user)->at;
}

static SF_VIRTUAL_IO sound_bytes_io = {sound_bytes_length, sound_bytes_seek, sound_bytes_read,
                                       sound_bytes_write, sound_bytes_tell};

// Decodes the file to 16-bit samples, mixes them down to mono and hands them to OpenAL. Mono
// matters because OpenAL does not position multi-channel buffers in space. Both distances are in
// blocks and are scaled only when a source starts.
void sound_load(struct sound_wave* wave, const char* path, float ref_distance, float max_distance) {
  if (!sound_ready())
    return;

  struct sound_bytes bytes = {};
  const char* why = nullptr;
  bytes.data = file_read_regular(path, SOUND_FILE_MAX, &bytes.size, &why);
  if (!bytes.data)
    log_fatal("Could not load sound %s: %s", path, why);
  SF_INFO info = {};
  SNDFILE* file = sf_open_virtual(&sound_bytes_io, SFM_READ, &info, &bytes);
  // The mono buffer's byte count must fit OpenAL's int size.
  if (!file || info.channels < 1 || info.samplerate < 1 || info.frames < 0 ||
      info.frames > INT_MAX / 2 / info.channels) {
    if (file)
      sf_close(file);
    free(bytes.data);
    log_fatal("Could not load sound %s", path);
  }

  int channels = info.channels;
  size_t frames = (size_t)info.frames;
  // At least one frame is requested, as malloc(0) may return null and would pass for a failed
  // allocation. The frame limit above also bounds this interleaved size: stereo allows 536870911
  // frames, just under INT_MAX bytes.
  short* samples = (short*)malloc((frames ? frames : 1) * (size_t)channels * sizeof(short));
  CHECK_ALLOCATION_ERROR(samples);
  sf_count_t read = sf_readf_short(file, samples, (sf_count_t)frames);
  // The decoder reads through bytes, so it is closed before the data is freed.
  sf_close(file);
  free(bytes.data);
  // A file that ends early keeps just the frames that were decoded; a failed read leaves an empty
  // sound.
  frames = read > 0 ? (size_t)read : 0;

  // Several channels become one: their sum divided by the count, truncated toward zero. Each
  // frame lands at or before its own start, so this works in place.
  if (channels > 1) {
    // For stereo, frame 1 reads samples[2] and samples[3] and writes samples[1]. Values -3 and 0
    // give -1.
    for (size_t i = 0; i < frames; i++) {
      int sum = 0;
      for (int c = 0; c < channels; c++)
        sum += samples[i * (size_t)channels + (size_t)c];
      samples[i] = (short)(sum / channels);
    }
  }

  alGenBuffers(1, &wave->buffer);
  alBufferData(wave->buffer, AL_FORMAT_MONO16, samples, (ALsizei)(frames * sizeof(short)),
               info.samplerate);
  // alBufferData has taken its own copy by now.
  free(samples);
  wave->ref_distance = ref_distance;
  wave->max_distance = max_distance;
}

void sound_init() {
  // Set up before the device is tried, so the list exists even when sound ends up disabled.
  locked_array_init(&sound_sources, sizeof(struct sound_source), 256);

  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) {
    sound_enabled = 0;
    log_warn("Could not open sound device!");
    return;
  }
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context || !alcMakeContextCurrent(context)) {
    if (context)
      alcDestroyContext(context);
    alcCloseDevice(device);
    sound_enabled = 0;
    log_warn("Could not enter sound device context!");
    return;
  }
  // Must come before the loading loop, because sound_load returns at once while this is null.
  sound_context = context;

  // Gain falls in a straight line from the reference distance to silence at the maximum distance,
  // and stays clamped beyond either.
  alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
  // A volume setting of 10 is full gain, 5 is half.
  alListenerf(AL_GAIN, (float)settings.volume / 10.0F);

  // max_distance is the range in blocks at which the sound has faded out.
  static const struct {
    struct sound_wave* wave;
    const char* path;
    float max_distance;
  } files[] = {
      {&sound_footstep1, "wav/footstep1.wav", 32},
      {&sound_footstep2, "wav/footstep2.wav", 32},
      {&sound_footstep3, "wav/footstep3.wav", 32},
      {&sound_footstep4, "wav/footstep4.wav", 32},
      {&sound_wade1, "wav/wade1.wav", 32},
      {&sound_wade2, "wav/wade2.wav", 32},
      {&sound_wade3, "wav/wade3.wav", 32},
      {&sound_wade4, "wav/wade4.wav", 32},
      {&sound_jump, "wav/jump.wav", 32},
      {&sound_land, "wav/land.wav", 32},
      {&sound_waterjump, "wav/waterjump.wav", 32},
      {&sound_waterland, "wav/waterland.wav", 32},
      {&sound_explode, "wav/explode.wav", 53},
      {&sound_waterexplode, "wav/waterexplode.wav", 53},
      {&sound_grenadebounce, "wav/grenadebounce.wav", 48},
      {&sound_pin, "wav/pin.wav", 48},
      {&sound_fallhurt, "wav/fallhurt.wav", 32},
      {&sound_pickup, "wav/pickup.wav", 1024},
      {&sound_horn, "wav/horn.wav", 1024},
      {&sound_semishoot, "wav/semishoot.wav", 96},
      {&sound_semireload, "wav/semireload.wav", 16},
      {&sound_smgshoot, "wav/smgshoot.wav", 96},
      {&sound_smgreload, "wav/smgreload.wav", 16},
      {&sound_shotgunshoot, "wav/shotgunshoot.wav", 96},
      {&sound_shotgunreload, "wav/shotgunreload.wav", 16},
      {&sound_cock, "wav/cock.wav", 16},
      {&sound_hitground, "wav/hitground.wav", 32},
      {&sound_hitplayer, "wav/hitplayer.wav", 32},
      {&sound_build, "wav/build.wav", 32},
      {&sound_woosh, "wav/woosh.wav", 32},
      {&sound_whack, "wav/whack.wav", 32},
      {&sound_death, "wav/death.wav", 24},
      {&sound_beep1, "wav/beep1.wav", 1024},
      {&sound_beep2, "wav/beep2.wav", 1024},
      {&sound_switch, "wav/switch.wav", 1024},
      {&sound_empty, "wav/empty.wav", 1024},
      {&sound_intro, "wav/intro.wav", 1024},
      {&sound_debris, "wav/debris.wav", 53},
      {&sound_bounce, "wav/bounce.wav", 32},
      {&sound_impact, "wav/impact.wav", 53},
  };
  for (const auto& f : files)
    sound_load(f.wave, f.path, 0.1F, f.max_distance);
}

// Makes, places and plays one source, then hands it to sound_sources, whose update deletes it. A
// player_id of -1 ties it to nobody.
static void sound_start(int type, struct sound_wave* wave, float x, float y, float z,
                        int player_id) {
  if (!sound_ready())
    return;
  bool relative = type == SOUND_LISTENER;

  struct sound_source s = {};
  alGenSources(1, &s.source);
  alSourcef(s.source, AL_PITCH, 1.0F);
  alSourcef(s.source, AL_GAIN, 1.0F);
  // A listener sound sits at distance 0 with reference 0, so it plays at full gain. In the world,
  // a range of 32 blocks becomes 19.2 OpenAL units.
  alSourcef(s.source, AL_REFERENCE_DISTANCE, relative ? 0.0F : wave->ref_distance * SOUND_SCALE);
  alSourcef(s.source, AL_MAX_DISTANCE, relative ? 2048.0F : wave->max_distance * SOUND_SCALE);
  if (relative)
    alSource3f(s.source, AL_POSITION, 0.0F, 0.0F, 0.0F);
  else
    alSource3f(s.source, AL_POSITION, x * SOUND_SCALE, y * SOUND_SCALE, z * SOUND_SCALE);
  alSource3f(s.source, AL_VELOCITY, 0.0F, 0.0F, 0.0F);
  alSourcei(s.source, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
  alSourcei(s.source, AL_LOOPING, AL_FALSE);
  alSourcei(s.source, AL_BUFFER, (ALint)wave->buffer);
  alSourcePlay(s.source);

  s.listener_relative = relative ? 1 : 0;
  s.player_id = player_id;
  locked_array_add(&sound_sources, &s);
}

void sound_play(int type, struct sound_wave* wave, float x, float y, float z) {
  sound_start(type, wave, x, y, z, -1);
}

void sound_play_at_player(struct sound_wave* wave, const float pos[3], int player_id) {
  sound_start(SOUND_IN_WORLD, wave, pos[0], pos[1], pos[2], player_id);
}

void sound_set_volume(float gain) {
  if (sound_ready())
    alListenerf(AL_GAIN, gain);
}

// Drops finished sources and those whose player has left; moves the others with their player.
static bool sound_source_done(void* item, void*) {
  struct sound_source* s = (struct sound_source*)item;
  // Stays AL_STOPPED if the query fails, so an invalid source is dropped.
  ALint state = AL_STOPPED;
  alGetSourcei(s->source, AL_SOURCE_STATE, &state);
  bool done = state != AL_PLAYING;

  if (!done && s->player_id >= 0 && sound_player_state) {
    float pos[3], velocity[3];
    if (!sound_player_state(s->player_id, pos, velocity)) {
      done = true;
    } else if (!s->listener_relative) {
      alSource3f(s->source, AL_POSITION, pos[0] * SOUND_SCALE, pos[1] * SOUND_SCALE,
                 pos[2] * SOUND_SCALE);
      alSource3f(s->source, AL_VELOCITY, velocity[0] * SOUND_SCALE, velocity[1] * SOUND_SCALE,
                 velocity[2] * SOUND_SCALE);
    }
  }
  if (done)
    alDeleteSources(1, &s->source);
  // The OpenAL source is already deleted when this is true, so the entry must not be used again.
  return done;
}

void sound_update() {
  if (!sound_ready())
    return;

  if (sound_camera_state) {
    float pos[3], velocity[3], h, v;
    sound_camera_state(pos, velocity, &h, &v);
    alListener3f(AL_POSITION, pos[0] * SOUND_SCALE, pos[1] * SOUND_SCALE, pos[2] * SOUND_SCALE);
    alListener3f(AL_VELOCITY, velocity[0] * SOUND_SCALE, velocity[1] * SOUND_SCALE,
                 velocity[2] * SOUND_SCALE);
    // Forward vector, then up (+y). h and v are radians, v measured from straight up: h = 0 with v
    // = pi/2 looks level along +z.
    const float orientation[6] = {
        sinf(h) * sinf(v), cosf(v), cosf(h) * sinf(v), 0.0F, 1.0F, 0.0F,
    };
    alListenerfv(AL_ORIENTATION, orientation);
  }

  // Runs after the listener has moved, so sources and listener are both brought up to date in the
  // same call.
  locked_array_update(&sound_sources, nullptr, sound_source_done);
}
