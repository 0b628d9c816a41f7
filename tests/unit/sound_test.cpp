#include "platform/sound.h"

#include "child_check.h"

#include "core/config.h"
#include "core/settings.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The audio device is opened once per process, so every case runs in a child process of its
// own (a death test that exits 0 when all went well). The child finds the scratch directory
// through the environment, which it inherits.
const char* const dir_variable = "CORVANE_SOUND_TEST_DIR";

// What listen measures in one take. The energies are sums of squares and not averages, so trailing
// silence adds nothing and takes of slightly different length can still be compared.
struct Heard {
  double left = 0, right = 0; // energy per channel
  float peak = 0;
  long frames = 0;
};

// The camera the listener follows: at (256, 40, 256) looking along +z (h 0, v pi/2) unless a
// case turns it.
float camera_h = 0.0F;
// Zero velocity keeps a Doppler shift caused by the listener out of the measurements.
void test_camera(float pos[3], float velocity[3], float* h, float* v) {
  pos[0] = 256;
  pos[1] = 40;
  pos[2] = 256;
  velocity[0] = velocity[1] = velocity[2] = 0;
  *h = camera_h;
  *v = 1.5707964F;
}

// A tiny player table for the attached sounds.
struct {
  float pos[3], velocity[3];
  // Clearing this makes test_player_state return false, which is how a test lets a player leave.
  bool connected;
} test_players[4];
// Returns false for an id outside 0 to 3 or a player who is not connected, and then leaves pos and
// velocity unwritten.
bool test_player_state(int id, float pos[3], float velocity[3]) {
  if (id < 0 || id >= 4 || !test_players[id].connected)
    return false;
  for (int k = 0; k < 3; k++) {
    pos[k] = test_players[id].pos[k];
    velocity[k] = test_players[id].velocity[k];
  }
  return true;
}

// Closes what sound_init opened, so that the wave writer finishes its file.
void close_device() {
  // The order matters: the device can be asked for only while the context exists, a context should
  // not be current when it is destroyed, and alcCloseDevice refuses a device that still has
  // contexts.
  ALCcontext* context = alcGetCurrentContext();
  ALCdevice* device = alcGetContextsDevice(context);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
}

// Writes the same frame again and again, one sample per channel, so each channel holds a constant
// level. The vector must therefore hold at least as many samples as there are channels.
void write_wave(const std::string& path, int channels, int frames,
                const std::vector<short>& frame) {
  SF_INFO info = {};
  info.channels = channels;
  info.samplerate = 22050;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  CHILD_CHECK(file);
  for (int i = 0; i < frames; i++)
    sf_writef_short(file, frame.data(), 1);
  sf_close(file);
}

// Owns a scratch directory for the length of one test. The parent creates and removes it, and the
// children only borrow it.
struct Sound : testing::Test {
  std::string dir;

  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the threadsafe style a child starts the program anew and comes through SetUp again.
    // Finding the variable, it takes the parent's directory instead of making another, which
    // nobody would remove because the child exits before TearDown.
    if (const char* inherited = getenv(dir_variable)) {
      dir = inherited;
      return;
    }
    // A writable array, since mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/corvane-sound-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    setenv(dir_variable, dir.c_str(), 1);
  }
  void TearDown() override {
    // Without this the next test in the same process would take over the directory that is removed
    // below.
    unsetenv(dir_variable);
    unsetenv("ALSOFT_CONF");
    std::string command = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(command.c_str()), 0);
  }

  // The take number keeps the files of several children apart, so that the parent can read them
  // after the last child has ended.
  std::string output(int take) const {
    return dir + "/heard-" + std::to_string(take) + ".wav";
  }
  // Points OpenAL at one back-end: "wave" writes what it mixes to output(take), "null" discards
  // it.
  void use_driver(const char* driver, int take = 0) {
    // One configuration file serves the whole test and is overwritten by each call. A child that
    // re-runs the test body writes the same configurations in the same order, so the last one
    // before its own case is the right one.
    std::string path = dir + "/alsoft.conf";
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f,
            "[general]\ndrivers = %s\nchannels = stereo\nsample-type = float32\n"
            "frequency = 44100\nhrtf = false\nstereo-mode = speakers\n"
            "[wave]\nfile = %s\n",
            driver, output(take).c_str());
    // Closing flushes the text, so the file is complete before OpenAL reads it.
    fclose(f);
    setenv("ALSOFT_CONF", path.c_str(), 1);
  }

  // Adds up one take frame by frame. If the file cannot be opened, the failure is recorded and a
  // Heard of zeros is returned, so the caller's later checks still run on defined values.
  Heard listen(int take) const {
    Heard heard;
    SF_INFO info = {};
    SNDFILE* file = sf_open(output(take).c_str(), SFM_READ, &info);
    if (!file) {
      ADD_FAILURE() << "no output written to " << output(take);
      return heard;
    }
    EXPECT_EQ(info.channels, 2);
    std::vector<float> frame(2);
    while (sf_readf_float(file, frame.data(), 1) == 1) {
      // Squaring keeps positive and negative samples from cancelling each other.
      heard.left += (double)frame[0] * frame[0];
      heard.right += (double)frame[1] * frame[1];
      heard.peak = std::max({heard.peak, fabsf(frame[0]), fabsf(frame[1])});
      heard.frames++;
    }
    sf_close(file);
    return heard;
  }
};

// Prepares a child for the cases that need the game's own waves. The directory changes first
// because the waves are loaded by the relative path wav/, and the volume is set before sound_init
// so that the starting gain comes from it.
void start_in_run_dir(int volume) {
  CHILD_CHECK(chdir(RUN_DIR) == 0);
  settings_defaults(&settings);
  settings.volume = volume;
  sound_camera_state = test_camera;
  sound_player_state = test_player_state;
  sound_init();
  CHILD_CHECK(sound_enabled == 1);
}

// Compares each loaded buffer with the file it came from, so replacing a wave by another of a
// different length or rate does not break the test, as long as it stays within the limits below.
TEST_F(Sound, LoadsEveryWaveAsMonoWithItsRange) {
  use_driver("null");
  auto child = [this] {
    start_in_run_dir(10);
    const struct {
      struct sound_wave* wave;
      const char* name;
      float max_distance;
    } waves[] = {
        {&sound_footstep1, "footstep1", 32},
        {&sound_footstep2, "footstep2", 32},
        {&sound_footstep3, "footstep3", 32},
        {&sound_footstep4, "footstep4", 32},
        {&sound_wade1, "wade1", 32},
        {&sound_wade2, "wade2", 32},
        {&sound_wade3, "wade3", 32},
        {&sound_wade4, "wade4", 32},
        {&sound_jump, "jump", 32},
        {&sound_land, "land", 32},
        {&sound_waterjump, "waterjump", 32},
        {&sound_waterland, "waterland", 32},
        {&sound_explode, "explode", 53},
        {&sound_waterexplode, "waterexplode", 53},
        {&sound_grenadebounce, "grenadebounce", 48},
        {&sound_pin, "pin", 48},
        {&sound_fallhurt, "fallhurt", 32},
        {&sound_pickup, "pickup", 1024},
        {&sound_horn, "horn", 1024},
        {&sound_semishoot, "semishoot", 96},
        {&sound_semireload, "semireload", 16},
        {&sound_smgshoot, "smgshoot", 96},
        {&sound_smgreload, "smgreload", 16},
        {&sound_shotgunshoot, "shotgunshoot", 96},
        {&sound_shotgunreload, "shotgunreload", 16},
        {&sound_cock, "cock", 16},
        {&sound_hitground, "hitground", 32},
        {&sound_hitplayer, "hitplayer", 32},
        {&sound_build, "build", 32},
        {&sound_woosh, "woosh", 32},
        {&sound_whack, "whack", 32},
        {&sound_death, "death", 24},
        {&sound_beep1, "beep1", 1024},
        {&sound_beep2, "beep2", 1024},
        {&sound_switch, "switch", 1024},
        {&sound_empty, "empty", 1024},
        {&sound_intro, "intro", 1024},
        {&sound_debris, "debris", 53},
        {&sound_bounce, "bounce", 32},
        {&sound_impact, "impact", 53},
    };
    // A wave added to or removed from the table must be counted here too, or the test does not
    // compile.
    static_assert(sizeof(waves) / sizeof(waves[0]) == 40);
    int stereo = 0;
    for (const auto& w : waves) {
      std::string path = std::string("wav/") + w.name + ".wav";
      SF_INFO info = {};
      SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
      CHILD_CHECK(file);
      sf_close(file);
      // Counts the stereo files. The check after the loop demands at least one, since otherwise
      // the comparison of sizes would say nothing about mixing down.
      stereo += info.channels == 2;
      ALint channels = 0, bits = 0, size = 0, frequency = 0;
      alGetBufferi(w.wave->buffer, AL_CHANNELS, &channels);
      alGetBufferi(w.wave->buffer, AL_BITS, &bits);
      alGetBufferi(w.wave->buffer, AL_SIZE, &size);
      alGetBufferi(w.wave->buffer, AL_FREQUENCY, &frequency);
      // Goes to the child's error output, which the parent prints when the death test fails, so
      // the last name shown is the wave that broke a check.
      fprintf(stderr, "%s: %d channels, %d bytes\n", w.name, (int)channels, (int)size);
      CHILD_CHECK(alIsBuffer(w.wave->buffer));
      CHILD_CHECK(channels == 1 && bits == 16);
      // Two bytes for each frame, whatever the file's channel count. A stereo file stored without
      // mixing would give four.
      CHILD_CHECK(size == 2 * info.frames);
      CHILD_CHECK(frequency == info.samplerate);
      // Between a twentieth of a second and five seconds: at 22050 Hz, more than 1102 and fewer
      // than 110250 frames.
      CHILD_CHECK(info.frames > frequency / 20 && info.frames < frequency * 5);
      CHILD_CHECK(w.wave->ref_distance == 0.1F && w.wave->max_distance == w.max_distance);
    }
    CHILD_CHECK(stereo > 0);

    // Hand-made files: 1000 frames of two and of four channels both give 1000 mono samples.
    std::string two = dir + "/two.wav", four = dir + "/four.wav";
    write_wave(two, 2, 1000, {1000, -2000});
    write_wave(four, 4, 1000, {1, 2, 3, 4});
    struct sound_wave wave = {};
    for (const std::string& path : {two, four}) {
      sound_load(&wave, path.c_str(), 1, 2);
      ALint channels = 0, size = 0;
      alGetBufferi(wave.buffer, AL_CHANNELS, &channels);
      alGetBufferi(wave.buffer, AL_SIZE, &size);
      // 1000 mono samples of 2 bytes are 2000 bytes. Left interleaved, the two files would give
      // 4000 and 8000.
      CHILD_CHECK(channels == 1 && size == 2000);
    }
    exit(0);
  };
  EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}

TEST_F(Sound, UnreadableWaveEndsTheProgram) {
  use_driver("null");
  // No wav/ at all, a file that is not a WAV, and a FIFO in a wave's place (never waited on).
  const struct {
    const char* label;
    const char* make; // shell commands in the test's folder (run again in each child: idempotent)
    const char* said;
  } cases[] = {
      {"missing file", "true", "Could not load sound wav/footstep1.wav: no such file"},
      {"not a WAV file",
       "mkdir -p wav && rm -f wav/footstep1.wav && echo noise > wav/footstep1.wav",
       "Could not load sound wav/footstep1.wav\n"},
      {"a FIFO", "rm -f wav/footstep1.wav && mkfifo wav/footstep1.wav",
       "Could not load sound wav/footstep1.wav: not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(system(("cd '" + dir + "' && " + c.make).c_str()), 0);
    auto child = [this] {
      if (chdir(dir.c_str()) != 0)
        exit(3);
      settings_defaults(&settings);
      sound_init();
      exit(0);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(1), c.said);
  }
}

TEST_F(Sound, WhatIsHeardFollowsDistanceDirectionAndVolume) {
  const float forward = 256; // the camera's z; x 256 and y 40 stay
  const struct {
    const char* name;
    int volume;
    float later_volume; // negative: left alone
    float h;
    int type;
    float x, z; // where the sound plays (unused for SOUND_LISTENER)
    bool nothing;
    int mute; // 0 never; 1 muted while it plays; 2 muted, then handed back before it plays
  } cases[] = {
      {"nothing played", 10, -1, 0, SOUND_LISTENER, 0, 0, true, 0},
      {"at the listener", 10, -1, 0, SOUND_LISTENER, 0, 0, false, 0},
      {"0.05 blocks ahead", 10, -1, 0, SOUND_IN_WORLD, 256, forward + 0.05F, false, 0},
      {"16 blocks ahead", 10, -1, 0, SOUND_IN_WORLD, 256, forward + 16, false, 0},
      {"40 blocks ahead, past the range", 10, -1, 0, SOUND_IN_WORLD, 256, forward + 40, false, 0},
      {"8 blocks to the right", 10, -1, 0, SOUND_IN_WORLD, 248, forward, false, 0},
      {"8 blocks to the left when turned", 10, -1, 3.1415927F, SOUND_IN_WORLD, 248, forward, false,
       0},
      {"volume 0", 0, -1, 0, SOUND_LISTENER, 0, 0, false, 0},
      {"volume 5", 5, -1, 0, SOUND_LISTENER, 0, 0, false, 0},
      {"volume set to 0 later", 10, 0, 0, SOUND_LISTENER, 0, 0, false, 0},
      {"muted", 10, -1, 0, SOUND_LISTENER, 0, 0, false, 1},
      {"muted, then handed back", 10, -1, 0, SOUND_LISTENER, 0, 0, false, 2},
  };
  // A child re-runs the test up to its own case, so the loop does nothing but start them; each
  // case writes a file of its own.
  const int count = (int)(sizeof(cases) / sizeof(cases[0]));
  for (int k = 0; k < count; k++) {
    const auto& c = cases[k];
    use_driver("wave", k);
    auto child = [&c] {
      camera_h = c.h;
      start_in_run_dir(c.volume);
      if (c.later_volume >= 0)
        sound_set_volume(c.later_volume);
      if (c.mute) {
        bool was = sound_mute(true);
        CHILD_CHECK(!was);
        CHILD_CHECK(sound_mute(true)); // already muted: told so
        if (c.mute == 2)
          sound_mute(was);
      }
      sound_update();
      if (!c.nothing)
        sound_play(c.type, &sound_build, c.x, 40, c.z);
      // The wave is 0.2 s long; the writer mixes in real time.
      std::this_thread::sleep_for(std::chrono::milliseconds(450));
      close_device();
      exit(0);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "") << c.name;
  }
  std::vector<Heard> heard;
  for (int k = 0; k < count; k++) {
    heard.push_back(listen(k));
    EXPECT_GT(heard.back().frames, 44100 / 4) << cases[k].name;
  }
  auto energy = [&](int k) { return heard[k].left + heard[k].right; };
  auto amplitude_ratio = [&](int k, int reference) { return sqrt(energy(k) / energy(reference)); };

  EXPECT_EQ(heard[0].peak, 0.0F) << "silence when nothing plays";
  EXPECT_GT(heard[1].peak, 0.05F);
  EXPECT_NEAR(heard[1].left, heard[1].right, heard[1].left * 0.01) << "centred";
  EXPECT_NEAR(amplitude_ratio(2, 1), 1.0, 0.05) << "full gain up to the reference distance";
  // Linear between 0.1 and 32 blocks: 16 blocks is just above half way.
  EXPECT_NEAR(amplitude_ratio(3, 1), 1.0 - (16 - 0.1) / (32 - 0.1), 0.05);
  EXPECT_LT(heard[4].peak, 1e-4F) << "silent past the maximum distance";
  EXPECT_GT(heard[5].right, 10 * heard[5].left) << "x smaller is to the right facing +z";
  EXPECT_GT(heard[6].left, 10 * heard[6].right) << "and to the left facing -z";
  EXPECT_EQ(heard[7].peak, 0.0F) << "volume 0 at start";
  EXPECT_NEAR(amplitude_ratio(8, 1), 0.5, 0.03) << "volume 5 is gain 0.5";
  EXPECT_EQ(heard[9].peak, 0.0F) << "sound_set_volume(0)";
  EXPECT_EQ(heard[10].peak, 0.0F) << "nothing sounds while muted";
  EXPECT_NEAR(amplitude_ratio(11, 1), 1.0, 0.05) << "the state handed back sounds as before";
}

TEST_F(Sound, StereoIsMixedDownByHalvingTheSum) {
  // Left and right cancel, so the mono mix is silent; a mix that kept either channel or played
  // the interleaved samples as they stand would be loud. The same file with equal channels is
  // the loud control.
  const struct { short left, right; } cases[] = {{12000, -12001}, {12000, 12000}};
  for (int k = 0; k < 2; k++) {
    const auto& c = cases[k];
    // Take 0 holds the cancelling pair and take 1 the equal one.
    use_driver("wave", k);
    auto child = [this, &c] {
      start_in_run_dir(10);
      std::string path = dir + "/pair.wav";
      // 4410 frames at 22050 Hz last 0.2 s, well within the sleep that follows.
      write_wave(path, 2, 4410, {c.left, c.right});
      struct sound_wave wave = {};
      sound_load(&wave, path.c_str(), 0.1F, 32);
      sound_play(SOUND_LISTENER, &wave, 0, 0, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(450));
      close_device();
      exit(0);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
  }
  // 12000 + -12001 is -1, and -1 / 2 is 0 in integer division. Rounding down, as a right shift
  // does, would give -1 and a peak just above zero, so this exact comparison also pins the
  // rounding. The equal pair gives 12000, about 0.37 of full scale.
  EXPECT_EQ(listen(0).peak, 0.0F) << "(l + r) / 2 rounds toward zero";
  EXPECT_GT(listen(1).peak, 0.2F);
}

// Follows three sources through their life: one attached to a player, one at a fixed place and one
// at the listener. OpenAL is asked for the results, so positions appear in its units, 0.6 for each
// block.
TEST_F(Sound, SourcesFollowTheirPlayerAndEndWithItOrWhenDone) {
  use_driver("null");
  auto child = [] {
    CHILD_CHECK(chdir(RUN_DIR) == 0);
    // config.ini sets the volume before the sound system is open; that must be harmless.
    list_create(&config_file, sizeof(struct config_entry));
    config_handler(nullptr, "client", "vol", "3");
    sound_play(SOUND_LISTENER, &sound_build, 0, 0, 0);
    sound_update();
    sound_player_state = test_player_state;
    sound_init();
    ALfloat gain = -1;
    alGetListenerf(AL_GAIN, &gain);
    CHILD_CHECK(fabsf(gain - 0.3F) < 1e-6F);
    // Reading the file changes the setting only: whoever reads it applies the volume.
    config_handler(nullptr, "client", "vol", "7");
    alGetListenerf(AL_GAIN, &gain);
    CHILD_CHECK(settings.volume == 7 && fabsf(gain - 0.3F) < 1e-6F);
    // The sound played before sound_init was dropped and not kept for later.
    CHILD_CHECK(sound_sources.count == 0);

    test_players[3] = {{100, 30, 200}, {0, 0, 0}, true};
    // The attached and the fixed source play the same wave, which outlasts the sleep below. When
    // only the attached one is gone afterwards, the cause is the player leaving and not the end of
    // the sound.
    sound_play_at_player(&sound_intro, test_players[3].pos, 3);
    sound_play(SOUND_IN_WORLD, &sound_intro, 1, 2, 3);
    sound_play(SOUND_LISTENER, &sound_switch, 0, 0, 0);
    CHILD_CHECK(sound_sources.count == 3);
    struct sound_source* items = (struct sound_source*)sound_sources.data;
    // The source names are copied now because removals shift the list: the fixed source moves from
    // index 1 to index 0 further down.
    ALuint attached = items[0].source, still = items[1].source, brief = items[2].source;
    CHILD_CHECK(items[0].player_id == 3 && items[1].player_id == -1);
    CHILD_CHECK(items[2].listener_relative == 1 && items[0].listener_relative == 0);

    // Reads any three-part source property, so it serves for the velocity as well as the position.
    auto position = [](ALuint source, ALenum what, float x, float y, float z) {
      float p[3] = {};
      alGetSource3f(source, what, &p[0], &p[1], &p[2]);
      return fabsf(p[0] - x) < 1e-4F && fabsf(p[1] - y) < 1e-4F && fabsf(p[2] - z) < 1e-4F;
    };
    // The player's (100, 30, 200) times 0.6.
    CHILD_CHECK(position(attached, AL_POSITION, 60, 18, 120));
    CHILD_CHECK(position(still, AL_POSITION, 0.6F, 1.2F, 1.8F));

    test_players[3] = {{10, 20, 30}, {1, 2, -3}, true};
    sound_update();
    CHILD_CHECK(position(attached, AL_POSITION, 6, 12, 18));
    // Velocity is scaled like the position: (1, 2, -3) becomes (0.6, 1.2, -1.8).
    CHILD_CHECK(position(attached, AL_VELOCITY, 0.6F, 1.2F, -1.8F));
    // A sound without a player stays where it was played.
    CHILD_CHECK(position(still, AL_POSITION, 0.6F, 1.2F, 1.8F));
    CHILD_CHECK(sound_sources.count == 3);

    // The switch sound is 0.14 s long and goes once it has finished; the player leaves.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    test_players[3].connected = false;
    sound_update();
    // Two sources go in the same update for different reasons, one finished and one without its
    // player, so removal must cope with more than one entry in a pass.
    CHILD_CHECK(sound_sources.count == 1);
    CHILD_CHECK(((struct sound_source*)sound_sources.data)[0].source == still);
    // The OpenAL sources themselves must be deleted, not just their list entries, or they would
    // pile up until no more can be created.
    CHILD_CHECK(!alIsSource(attached) && !alIsSource(brief) && alIsSource(still));
    exit(0);
  };
  EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}

TEST_F(Sound, WithoutADeviceEverythingIsSilentAndHarmless) {
  // OpenAL finds no back-end by this name, so opening a device fails as on a machine without
  // sound.
  use_driver("no-such-driver");
  auto child = [this] {
    // An empty directory: loading any wave here would end the program.
    if (chdir(dir.c_str()) != 0)
      exit(3);
    settings_defaults(&settings);
    sound_player_state = test_player_state;
    sound_camera_state = test_camera;
    sound_init();
    CHILD_CHECK(sound_enabled == 0);
    const float pos[3] = {1, 2, 3};
    // The player is connected, so a missing player cannot be the reason why nothing plays.
    test_players[1].connected = true;
    sound_play(SOUND_LISTENER, &sound_build, 0, 0, 0);
    sound_play(SOUND_IN_WORLD, &sound_explode, 1, 2, 3);
    sound_play_at_player(&sound_footstep1, pos, 1);
    sound_set_volume(0.5F);
    // The file does not exist. The call has to return before it tries to read it, since a failed
    // load ends the program with status 1.
    sound_load(&sound_build, "wav/missing.wav", 0.1F, 32);
    sound_update();
    CHILD_CHECK(sound_sources.count == 0);
    exit(0);
  };
  // The message is expected on the error output, yet the child must reach its exit with status 0.
  EXPECT_EXIT(child(), testing::ExitedWithCode(0), "Could not open sound device!");
}

} // namespace
