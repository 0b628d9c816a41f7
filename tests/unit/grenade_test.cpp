/*
 * Steps thrown grenades one frame at a time over a small built map and checks how they burst,
 * bounce and sound. Each case empties the grenade array, and the particle array where particles
 * are counted, adds grenades through the fixture's helper, then runs the update and reads the
 * results straight from the shared arrays. Age is simulated by moving a grenade's creation time
 * back, so no test waits for a fuse. The sound checks run in a child process and compare playing
 * counts from before and after a single step.
 */
#include "game/grenade.h"

#include "child_check.h"
#include "reset_fixture.h"
#include "sound_playing.h"

#include "game/particle.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "world/map.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const float TICK = 1.0F / 60.0F;
// The bare floor's colour (layer 0), which is also the water's.
const uint32_t WATER = 0x284067;

// Returning true for an element makes locked_array_update remove it, so passing this function
// empties an array between cases.
bool drop_all(void*, void*) {
  return true;
}

// The bare floor with a wall across x = 100 (z 40 to 59) and a platform at layer 3 under
// x 40..59, z 40..59, walls and platform of blocks from layer 1 to 20.
struct Grenades : ResetTest {
  void SetUp() override {
    ResetTest::SetUp();
    for (int z = 40; z < 60; z++) {
      for (int y = 1; y <= 20; y++)
        map_set(100, y, z, 0x808080);
      for (int x = 40; x < 60; x++)
        map_set(x, 3, z, 0x808080);
    }
  }
  // A grenade thrown age seconds ago.
  static struct grenade* thrown(const float pos[3], const float v[3], float fuse, float age) {
    struct grenade g = {};
    g.fuse = fuse;
    for (int k = 0; k < 3; k++) {
      g.pos[k] = pos[k];
      g.velocity[k] = v[k];
    }
    grenade_add(&g);
    // The new element is taken from the end of the array and aged there, after the add. The
    // pointer aims into the array's storage, so adding or removing grenades may leave it stale.
    struct grenade* added = (struct grenade*)grenades.data + grenades.count - 1;
    added->created -= age;
    return added;
  }
};

TEST_F(Grenades, FuseRunsOutIntoABurstOfTheGroundsColour) {
  const struct {
    const char* name;
    float fuse, age, y;
    bool explodes;
    uint32_t color;
  } cases[] = {
      {"fuse 0, one step later", 0, TICK, 10, true, 0x505050},
      {"fuse 2, one step later", 2, TICK, 10, false, 0},
      {"fuse 2, after 2.1 s", 2, 2.1F, 10, true, 0x505050},
      {"in the water", 0, TICK, 0.5F, true, WATER},
  };
  for (const auto& c : cases) {
    locked_array_update(&grenades, nullptr, drop_all);
    locked_array_update(&particles, nullptr, drop_all);
    // This spot is clear of the wall and the platform, so only the bare floor lies beneath it.
    const float pos[3] = {200.5F, c.y, 300.5F}, still[3] = {0, 0, 0};
    thrown(pos, still, c.fuse, c.age);
    grenades_update(TICK);
    EXPECT_EQ(grenades.count, c.explodes ? 0 : 1) << c.name;
    if (!c.explodes) {
      EXPECT_EQ(particles.count, 0) << c.name;
      continue;
    }
    ASSERT_EQ(particles.count, 64) << c.name;
    for (int i = 0; i < 64; i++) {
      const struct particle* p = (const struct particle*)particles.data + i;
      ASSERT_EQ(p->color, c.color) << c.name;
      // The exact comparison also shows that an expiring grenade bursts where it stood before the
      // step: from y 10 the particles start at 11.5, with no fall taken off.
      ASSERT_TRUE(p->pos[0] == pos[0] && p->pos[1] == c.y + 1.5F && p->pos[2] == pos[2]);
      ASSERT_TRUE(p->size >= 0.1F && p->size <= 0.5F) << p->size;
      const float* v = p->velocity;
      // Dividing by 2.25 undoes a vertical stretch of 1.5. A particle going straight up at 30
      // gives sqrt(900 / 2.25) = 20, the same as one going sideways at 20.
      ASSERT_NEAR(sqrtf(v[0] * v[0] + v[1] * v[1] / 2.25F + v[2] * v[2]), 20, 1e-3F) << c.name;
    }
  }
}

TEST_F(Grenades, FarOutsideOrNoNumberItStepsAndBurstsWithoutOverflow) {
  const struct {
    const char* name;
    float pos[3], v[3];
  } cases[] = {
      {"far below", {200.5F, -1e10F, 300.5F}, {0, 0, 0}},
      {"far off every side", {1e30F, 1e10F, -1e30F}, {1e30F, -1e30F, 1e30F}},
      {"no number", {NAN, NAN, NAN}, {NAN, INFINITY, -INFINITY}},
  };
  for (const auto& c : cases) {
    locked_array_update(&grenades, nullptr, drop_all);
    locked_array_update(&particles, nullptr, drop_all);
    // Both grenades share the extreme state; only the second has outlived its fuse, so flight and
    // burst are tested in the same steps.
    thrown(c.pos, c.v, 2, 0);
    thrown(c.pos, c.v, 0, TICK);
    for (int k = 0; k < 3; k++)
      grenades_update(TICK);
    EXPECT_EQ(grenades.count, 1) << c.name << ": the one with fuse left still flies";
    EXPECT_EQ(particles.count, 64) << c.name << ": the other burst";
    for (int k = 0; k < 3; k++)
      particles_update(TICK);
    EXPECT_EQ(particles.count, 64) << c.name << ": the burst lives out its time";
  }
}

TEST_F(Grenades, BouncesReverseTheBlockedComponentAtAThirdOfTheSpeed) {
  // Gravity first adds 1/60 downward; a bounce keeps the grenade in place and multiplies the
  // velocity by 0.36 after reversing the component that hit.
  const float g = TICK * 0.36F;
  // A velocity of 1 covers 32 blocks a second. In the first case one step would take x from 99.9
  // to 100.43, inside the wall, so the position stays; past the map's edge nothing blocks, and
  // 511.9 becomes 512.4333.
  const struct {
    const char* name;
    float pos[3], v[3];
    float want_pos[3], want_v[3];
  } cases[] = {
      {"into the wall", {99.9F, 10.5F, 50.5F}, {1, 0, 0}, {99.9F, 10.5F, 50.5F}, {-0.36F, -g, 0}},
      {"slow roll into the wall",
       {99.99F, 10.5F, 50.5F},
       {0.05F, 0, 0},
       {99.99F, 10.5F, 50.5F},
       {-0.018F, -g, 0}},
      {"onto the platform",
       {50.5F, 4.05F, 50.5F},
       {0.5F, -2, 0},
       {50.5F, 4.05F, 50.5F},
       {0.18F, (2 + TICK) * 0.36F, 0}},
      {"across the map's edge",
       {511.9F, 10.5F, 50.5F},
       {1, 0, 0},
       {512.4333F, 10.5F - TICK * TICK * 32, 50.5F},
       {1, -TICK, 0}},
  };
  for (const auto& c : cases) {
    locked_array_update(&grenades, nullptr, drop_all);
    struct grenade* gr = thrown(c.pos, c.v, 10, 0);
    grenades_update(TICK);
    // This must hold before gr is read, since the pointer is only good while its grenade is still
    // in the array.
    ASSERT_EQ(grenades.count, 1);
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(gr->pos[k], c.want_pos[k], 1e-4F) << c.name << ", axis " << k;
      EXPECT_NEAR(gr->velocity[k], c.want_v[k], 1e-5F) << c.name << ", axis " << k;
    }
  }
}

TEST_F(Grenades, BouncesAndExplosionsAreHeard) {
  // The threadsafe style runs the test binary again for the child instead of carrying on from a
  // bare fork, so the lines above EXPECT_EXIT run in the child too.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  null_sound_driver driver("corvane-grenade");
  ASSERT_TRUE(driver.ready);

  auto child = [this] {
    CHILD_CHECK(sound_child_start());
    const float still[3] = {0, 0, 0};
    // The second event hits the wall as the first does, but at speed 0.05 it must stay silent. The
    // last two differ in height, which selects the ground or the water explosion.
    const struct {
      float pos[3], v[3], fuse;
      struct sound_wave* wave;
      int heard;
    } events[] = {
        {{99.9F, 10.5F, 50.5F}, {1, 0, 0}, 10, &sound_grenadebounce, 1},
        {{99.99F, 10.5F, 50.5F}, {0.05F, 0, 0}, 10, &sound_grenadebounce, 0},
        {{200.5F, 10, 300.5F}, {0, 0, 0}, 0, &sound_explode, 1},
        {{200.5F, 0.5F, 300.5F}, {0, 0, 0}, 0, &sound_waterexplode, 1},
    };
    for (const auto& e : events) {
      locked_array_update(&grenades, nullptr, drop_all);
      int before[3] = {sound_playing(&sound_grenadebounce), sound_playing(&sound_explode),
                       sound_playing(&sound_waterexplode)};
      thrown(e.pos, e.fuse > 0 ? e.v : still, e.fuse, TICK);
      grenades_update(TICK);
      int after[3] = {sound_playing(&sound_grenadebounce), sound_playing(&sound_explode),
                      sound_playing(&sound_waterexplode)};
      const struct sound_wave* waves[3] = {&sound_grenadebounce, &sound_explode,
                                           &sound_waterexplode};
      // All three waves are compared, so a wrong extra sound fails as surely as a missing one.
      for (int k = 0; k < 3; k++)
        CHILD_CHECK(after[k] - before[k] == (waves[k] == e.wave ? e.heard : 0));
    }
    // Without the exit handlers: the leak check would count what earlier tests left.
    _exit(0);
  };
  EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}

} // namespace
