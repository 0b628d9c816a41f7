/*
 * Checks the particle code by stepping a small walled map and comparing positions, velocities and
 * counts with values worked out by hand. The tests share the global particles array: each fills it
 * through add, particle_casing or particle_create, may advance it with particles_update, and reads
 * the results back through item. Tests that loop over cases empty the array first, so that index 0
 * is the particle under test.
 */
#include "game/particle.h"

#include "game/player.h"
#include "platform/clock.h"
#include "reset_fixture.h"
#include "world/map.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace {

const float TICK = 1.0F / 60.0F;

// The bare floor (layer 0) with a wall across x = 100 and one across z = 60, both from layer 1
// to 20.
struct Particles : ResetTest {
  void SetUp() override {
    ResetTest::SetUp();
    for (int y = 1; y <= 20; y++) {
      for (int z = 40; z < 60; z++)
        map_set(100, y, z, 0x808080);
      for (int x = 40; x < 60; x++)
        map_set(x, y, 60, 0x808080);
    }
  }
  static struct particle* item(int i) {
    return (struct particle*)particles.data + i;
  }
  // Goes around the game's own creators, so a test picks the exact position and velocity. The age
  // starts at zero, which keeps the particle from fading during a short test. The result points
  // into the array's own storage, at the last index.
  static struct particle* add(float x, float y, float z, float vx, float vy, float vz) {
    struct particle p = {};
    p.pos[0] = x, p.pos[1] = y, p.pos[2] = z;
    p.velocity[0] = vx, p.velocity[1] = vy, p.velocity[2] = vz;
    p.kind = PARTICLE_CUBE;
    p.size = 0.1F;
    p.created = clock_now();
    locked_array_add(&particles, &p);
    return item(particles.count - 1);
  }
};

TEST_F(Particles, CasingLeavesTheGunAndFadesAfterItsTime) {
  struct player shooter = {};
  const float tip[6] = {10, 30, 10, 0, 0, 1};
  memcpy(shooter.gun_tip, tip, sizeof(tip));
  shooter.orientation[0] = 1;
  shooter.weapon = 2;
  particle_casing(&shooter);
  ASSERT_EQ(particles.count, 1);
  const struct particle* p = item(0);
  EXPECT_EQ(p->kind, 2);
  EXPECT_FLOAT_EQ(p->size, 0.1F);
  EXPECT_EQ(p->color, 0xFFFFu);
  EXPECT_FLOAT_EQ(p->velocity[2], 3.5F);
  EXPECT_FLOAT_EQ(p->pos[1], 30);
  EXPECT_FLOAT_EQ(p->facing[0], 1);

  // Its size, 0.1 (1 - age / 2), falls below 0.01 at 1.8 s.
  const struct {
    // The two middle ages bracket the limit: 1.78 s gives size 0.011 and stays, 1.82 s gives 0.009
    // and goes.
    float age;
    int left;
  } ages[] = {{1.0F, 1}, {1.78F, 1}, {1.82F, 0}, {2.5F, 0}};
  for (const auto& a : ages) {
    // A callback that returns true drops its element, so this empties the array.
    locked_array_update(&particles, nullptr, [](void*, void*) { return true; });
    particle_casing(&shooter);
    // Backdating the creation time ages the particle without waiting.
    item(0)->created = clock_now() - a.age;
    particles_update(TICK);
    EXPECT_EQ(particles.count, a.left) << "age " << a.age;
  }
}

TEST_F(Particles, BouncesReverseTheBlockedComponentAndDampTheRest) {
  // One step of 1/60 s: gravity adds -32/60 unless the particle sits on a block; a bounce
  // multiplies the blocked component by -0.6, then every component by 0.1^(1/60) = 0.96235 and
  // zeroes those below 1; flight without bounce multiplies by 0.4^(1/60) = 0.98484.
  const struct {
    const char* name;
    float pos[3], v[3];
    // The position moves by the velocity after gravity but before damping, and a blocked axis
    // keeps its old position. On the x wall, 10 * -0.6 * 0.96235 = -5.7741, while the fall of
    // 0.533 moves y and is then zeroed for being below 1. On the floor gravity is left out: -6 *
    // -0.6 * 0.96235 = 3.46446.
    float want_pos[3], want_v[3];
  } cases[] = {
      {"free flight",
       {50.5F, 30.5F, 50.5F},
       {2, 0, 3},
       {50.5F + 2 * TICK, 30.5F - 0.53333F * TICK, 50.5F + 3 * TICK},
       {1.96969F, -0.52525F, 2.95453F}},
      {"into the x wall",
       {99.9F, 5.5F, 50.5F},
       {10, 0, 0},
       {99.9F, 5.5F - 0.53333F * TICK, 50.5F},
       {-5.77410F, 0, 0}},
      {"into the z wall",
       {50.5F, 5.5F, 59.9F},
       {0, 0, 10},
       {50.5F, 5.5F - 0.53333F * TICK, 59.9F},
       {0, 0, -5.77410F}},
      {"onto the floor",
       {50.5F, 1.05F, 50.5F},
       {0.5F, -6, 2},
       {50.5F + 0.5F * TICK, 1.05F, 50.5F + 2 * TICK},
       {0, 3.46446F, 1.92470F}},
  };
  for (const auto& c : cases) {
    locked_array_update(&particles, nullptr, [](void*, void*) { return true; });
    add(c.pos[0], c.pos[1], c.pos[2], c.v[0], c.v[1], c.v[2]);
    particles_update(TICK);
    ASSERT_EQ(particles.count, 1);
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(item(0)->pos[k], c.want_pos[k], 1e-4F) << c.name << ", axis " << k;
      EXPECT_NEAR(item(0)->velocity[k], c.want_v[k], 1e-4F) << c.name << ", axis " << k;
    }
  }
}

TEST_F(Particles, RestingParticleComesToAStop) {
  add(50.5F, 1.4F, 50.5F, 0.8F, 0, 0.6F);
  int step = 0;
  // It falls; at the first bounce its slow horizontal components stop at once.
  while (item(0)->velocity[1] < 0 || step == 0) {
    // The vertical speed starts at zero, so the step == 0 test lets the loop begin; it ends once a
    // bounce turns the speed upward. The limit of 60 steps, one second, stops an endless loop.
    ASSERT_LT(++step, 60) << "it never reached the floor";
    EXPECT_NE(item(0)->velocity[0], 0.0F);
    particles_update(TICK);
  }
  EXPECT_EQ(item(0)->velocity[0], 0.0F);
  EXPECT_EQ(item(0)->velocity[2], 0.0F);
  float x = item(0)->pos[0];
  EXPECT_GT(x, 50.5F);

  for (int k = 0; k < 120; k++)
    particles_update(TICK);
  // A copy, not a pointer, because the later updates change the element in place.
  const struct particle rest = *item(0);
  for (int k = 0; k < 30; k++)
    particles_update(TICK);
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(item(0)->velocity[k], 0.0F) << k;
    EXPECT_EQ(item(0)->pos[k], rest.pos[k]) << k;
  }
  // With no horizontal speed left after the first bounce, x must stay exactly where that bounce
  // left it.
  EXPECT_EQ(item(0)->pos[0], x);
  EXPECT_GE(item(0)->pos[1], 1.0F) << "it rests on the floor, not in it";
  EXPECT_LT(item(0)->pos[1], 1.1F);
}

TEST_F(Particles, BurstSpreadsEveryWayWithinItsSizes) {
  particle_create(0x123456, 10, 20, 30, 4, 0.5F, 200, 0.2F, 0.3F);
  ASSERT_EQ(particles.count, 200);
  int positive[3] = {}, negative[3] = {};
  for (int i = 0; i < 200; i++) {
    const struct particle* p = item(i);
    ASSERT_EQ(p->kind, PARTICLE_CUBE);
    ASSERT_EQ(p->color, 0x123456u);
    ASSERT_TRUE(p->size >= 0.2F && p->size <= 0.3F) << p->size;
    ASSERT_TRUE(p->pos[0] == 10 && p->pos[1] == 20 && p->pos[2] == 30);
    const float* v = p->velocity;
    // A unit direction times the speed, its vertical part halved.
    ASSERT_NEAR(sqrtf(v[0] * v[0] + 4 * v[1] * v[1] + v[2] * v[2]), 4.0F, 1e-4F);
    for (int k = 0; k < 3; k++) {
      // Each comparison adds 0 or 1, so a zero component counts for neither side.
      positive[k] += v[k] > 0;
      negative[k] += v[k] < 0;
    }
  }
  for (int k = 0; k < 3; k++) {
    // An even spread puts about 100 of the 200 on each side, so 50 leaves ample room for chance.
    EXPECT_GT(positive[k], 50) << "axis " << k;
    EXPECT_GT(negative[k], 50) << "axis " << k;
  }
}

} // namespace
