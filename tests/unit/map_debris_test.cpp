#include "game/map_debris.h"

#include "reset_fixture.h"

#include "child_check.h"
#include "collapse_steps.h"
#include "sound_playing.h"
#include "world_load.h"

#include "core/settings.h"
#include "game/particle.h"
#include "platform/sound.h"
#include "world/chunk_mesh.h"
#include "world/map.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const float TICK = 1.0F / 60.0F;

bool drop_all(void*, void*) {
  return true;
}

bool free_debris(const void*, void* value, void*) {
  struct map_debris* d = (struct map_debris*)value;
  hashtable_destroy(&d->blocks);
  tesselator_free(&d->mesh);
  return true;
}

// The chunks marked since the last call, as (x, z).
std::set<std::pair<int, int>> queued_chunks() {
  chunk_queue_updates();
  std::set<std::pair<int, int>> queued;
  while (bqueue_size(&chunk_work_queue) > 0) {
    struct chunk_job job;
    bqueue_take(&chunk_work_queue, &job);
    queued.insert({job.x, job.z});
  }
  return queued;
}

// Every test starts from the empty floor (layer 0) with an idle collapse thread, no debris,
// no particles and no chunk marks.
struct Debris : ResetTest {
  void SetUp() override {
    ResetTest::SetUp();
    map_collapse_wait();
    world_empty();
    settings.ambient_occlusion = 0;
    if (!particles.data)
      particle_init();
    clear();
  }
  void TearDown() override {
    clear();
    ResetTest::TearDown();
  }
  static void clear() {
    map_collapse_wait();
    collapse_drop_waiting();
    hashtable_remove_if(&map_debris_table, nullptr, free_debris);
    locked_array_update(&particles, nullptr, drop_all);
    queued_chunks();
  }
  // Adopts what is waiting; the one active piece of debris.
  static struct map_debris* adopt_one() {
    int32_t id = map_debris_next_id;
    map_debris_update(0);
    EXPECT_EQ(map_debris_table.count, 1);
    return (struct map_debris*)hashtable_find(&map_debris_table, &id);
  }
};

// What one fall looked like, step by step until the debris was gone.
struct fall_record {
  int steps = 0;
  int bounces = 0;   // steps in which a block hit the world
  bool fell = false; // the pivot moved down before the first bounce
  bool rose = false; // a bounce sent it upward
  bool spins_advanced = true;
  bool landed = false; // removed from the table
  float lowest = 1e9F;
};

// Steps the debris with the given id until it lands or max_steps pass; at_step runs after
// each step with the number of bounces so far.
template <typename F> fall_record run_fall(int32_t id, int max_steps, F at_step) {
  fall_record r;
  for (; r.steps < max_steps; r.steps++) {
    struct map_debris before = *(struct map_debris*)hashtable_find(&map_debris_table, &id);
    map_debris_update(TICK);
    struct map_debris* after = (struct map_debris*)hashtable_find(&map_debris_table, &id);
    if (!after) {
      r.bounces++;
      r.landed = true;
      r.steps++;
      at_step(r.bounces);
      break;
    }
    // A hit leaves the pivot in place and turns the downward speed upward.
    bool hit = after->position[1] == before.position[1] && before.velocity[1] - TICK < 0 &&
               after->velocity[1] > 0;
    if (hit) {
      r.bounces++;
      r.rose = true;
      r.spins_advanced &= after->spin == ((before.spin + 1) & 3);
    } else {
      r.spins_advanced &= after->spin == before.spin;
      if (r.bounces == 0)
        r.fell |= after->position[1] < before.position[1];
    }
    r.lowest = std::min(r.lowest, after->position[1]);
    at_step(r.bounces);
  }
  return r;
}

TEST_F(Debris, FloatingBlockBreaksOffFallsBouncesAndBursts) {
  map_set(100, 5, 100, 0x30201A);
  map_set(100, 4, 100, 0x808080);
  queued_chunks();
  collapse_destroy(100, 4, 100);

  EXPECT_TRUE(map_isair(100, 5, 100)) << "the floating block left the world";
  EXPECT_EQ(queued_chunks(), (std::set<std::pair<int, int>>{{6, 6}}));
  EXPECT_EQ(collapse_waiting_groups(), (std::multiset<int>{1}));

  int32_t id = map_debris_next_id;
  struct map_debris* d = adopt_one();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(map_debris_next_id, id + 1);
  EXPECT_EQ(d->block_count, 1);
  for (int k = 0; k < 3; k++) {
    const float centre[3] = {100.5F, 5.5F, 100.5F};
    EXPECT_EQ(d->position[k], centre[k]);
    EXPECT_EQ(d->pivot[k], centre[k]);
  }
  EXPECT_EQ(d->mesh.quad_count, 6u) << "a lone block shows all six faces";
  EXPECT_EQ(d->uploaded, 0);
  uint32_t key = map_position_key(100, 5, 100);
  ASSERT_NE(hashtable_find(&d->blocks, &key), nullptr);
  EXPECT_EQ(*(uint32_t*)hashtable_find(&d->blocks, &key), 0x30201Au);

  fall_record r = run_fall(id, 3000, [](int) {});
  EXPECT_TRUE(r.fell);
  EXPECT_TRUE(r.rose);
  EXPECT_TRUE(r.landed) << "still bouncing after " << r.steps << " steps";
  EXPECT_GT(r.bounces, 1);
  EXPECT_TRUE(r.spins_advanced) << "each bounce moves the spin on by one";
  // It stops about where its centre meets the floor block's top.
  EXPECT_GT(r.lowest, 0.5F);
  EXPECT_LT(r.lowest, 1.5F);
  EXPECT_EQ(map_debris_table.count, 0);
  ASSERT_EQ(particles.count, 2) << "two particles per block";
  for (int i = 0; i < 2; i++) {
    const struct particle* p = (const struct particle*)particles.data + i;
    EXPECT_EQ(p->color, 0x30201Au);
    EXPECT_NEAR(p->pos[0], 100.5F, 0.8F);
    EXPECT_NEAR(p->pos[2], 100.5F, 0.8F);
    EXPECT_TRUE(p->size >= 0.25F && p->size <= 0.4F) << p->size;
  }
}

// Every collapse takes the next id: after the last one they start over instead of overflowing.
TEST_F(Debris, IdsStartOverAfterTheLast) {
  map_debris_next_id = INT32_MAX;
  map_set(100, 5, 100, 0x30201A);
  map_set(100, 4, 100, 0x808080);
  queued_chunks();
  collapse_destroy(100, 4, 100);
  EXPECT_NE(adopt_one(), nullptr) << "the debris has the last id";
  EXPECT_EQ(map_debris_next_id, 0);
}

TEST_F(Debris, EverySpinBouncesToRestOnTheFloor) {
  for (int spin = 0; spin < 4; spin++) {
    clear();
    map_load(nullptr, 0);
    map_set(100, 12, 100, 0x808080);
    collapse_destroy(100, 11, 100); // already air: only the neighbour above is asked about
    int32_t id = map_debris_next_id;
    struct map_debris* d = adopt_one();
    ASSERT_NE(d, nullptr);
    d->spin = spin;
    fall_record r = run_fall(id, 3000, [](int) {});
    EXPECT_TRUE(r.landed && r.rose) << "spin " << spin;
    EXPECT_TRUE(r.spins_advanced) << "spin " << spin;
    EXPECT_GT(r.lowest, 0.5F) << "spin " << spin;
    EXPECT_LT(r.lowest, 1.5F) << "spin " << spin;
    EXPECT_EQ(particles.count, 2) << "spin " << spin;
  }
}

TEST_F(Debris, SpinTurnsEachAxisAt75DegreesPerSecond) {
  map_set(100, 40, 100, 0x808080);
  map_set(100, 39, 100, 0x808080);
  collapse_destroy(100, 39, 100);
  struct map_debris* d = adopt_one();
  ASSERT_NE(d, nullptr);
  const struct {
    int spin;
    float x, y; // degrees after one second
  } cases[] = {{0, -75, -75}, {1, 75, -75}, {2, -75, 75}, {3, 75, 75}};
  for (const auto& c : cases) {
    d->spin = c.spin;
    d->rotation_x = d->rotation_y = 0;
    d->velocity[0] = d->velocity[1] = d->velocity[2] = 0;
    d->position[1] = 40.5F;
    for (int k = 0; k < 6; k++)
      map_debris_update(1.0F / 6);
    ASSERT_EQ(map_debris_table.count, 1);
    EXPECT_NEAR(d->rotation_x, c.x, 1e-3F) << "spin " << c.spin;
    EXPECT_NEAR(d->rotation_y, c.y, 1e-3F) << "spin " << c.spin;
    EXPECT_EQ(d->spin, c.spin) << "no bounce, no change";
  }
}

TEST_F(Debris, AHitKeepsThePlaceDampsTheSpeedAndLandsBelowATenth) {
  const struct {
    float vy;   // before the step's gravity
    bool lands; // 0.85 * (speed + 1/60) below 0.1
  } cases[] = {{-0.5F, false}, {-0.11F, false}, {-0.1F, true}};
  for (const auto& c : cases) {
    clear();
    map_load(nullptr, 0);
    map_set(100, 30, 100, 0x123456);
    collapse_destroy(100, 29, 100);
    int32_t id = map_debris_next_id;
    struct map_debris* d = adopt_one();
    ASSERT_NE(d, nullptr);
    // Just above the floor, so the step's move reaches into the floor block.
    const float at[3] = {100.5F, 1.05F, 100.5F};
    memcpy(d->position, at, sizeof(at));
    d->velocity[0] = 0.2F;
    d->velocity[1] = c.vy;
    d->velocity[2] = 0.1F;
    d->rotation_x = d->rotation_y = 0;
    d->spin = 3;
    map_debris_update(TICK);
    d = (struct map_debris*)hashtable_find(&map_debris_table, &id);
    EXPECT_EQ(d == nullptr, c.lands) << c.vy;
    if (c.lands) {
      ASSERT_EQ(particles.count, 2);
      for (int i = 0; i < 2; i++) {
        const struct particle* p = (const struct particle*)particles.data + i;
        EXPECT_EQ(p->color, 0x123456u);
        for (int k = 0; k < 3; k++)
          EXPECT_NEAR(p->pos[k], at[k], 1e-5F) << "axis " << k;
      }
      continue;
    }
    EXPECT_EQ(particles.count, 0);
    for (int k = 0; k < 3; k++)
      EXPECT_EQ(d->position[k], at[k]) << "a hit does not move, axis " << k;
    EXPECT_NEAR(d->velocity[0], 0.17F, 1e-6F);
    EXPECT_NEAR(d->velocity[1], -0.85F * (c.vy - TICK), 1e-6F);
    EXPECT_NEAR(d->velocity[2], 0.085F, 1e-6F);
    EXPECT_EQ(d->spin, 0) << "3 moves on to 0";
    EXPECT_NEAR(d->rotation_x, -75 * TICK, 1e-4F) << "turned with the new spin";
    EXPECT_NEAR(d->rotation_y, -75 * TICK, 1e-4F);
  }
}

TEST_F(Debris, DebrisAndBouncesAreHeard) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  null_sound_driver driver("corvane-debris");
  ASSERT_TRUE(driver.ready);

  auto child = [] {
    CHILD_CHECK(sound_child_start());
    map_set(100, 5, 100, 0x808080);
    collapse_destroy(100, 4, 100);
    int32_t id = map_debris_next_id;
    map_debris_update(0);
    CHILD_CHECK(sound_playing(&sound_debris) == 1);
    CHILD_CHECK(sound_playing(&sound_bounce) == 0);
    bool matched = true;
    fall_record r = run_fall(
        id, 3000, [&matched](int bounces) { matched &= sound_playing(&sound_bounce) == bounces; });
    CHILD_CHECK(r.landed && r.bounces > 1);
    CHILD_CHECK(matched);
    CHILD_CHECK(sound_playing(&sound_debris) == 1);
    // Without the exit handlers: the leak check would count what earlier tests left.
    _exit(0);
  };
  EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}

} // namespace
