#include "world/map_debris.h"

#include "child_check.h"
#include "sound_playing.h"
#include "world_load.h"

#include "core/settings.h"
#include "game/particle.h"
#include "platform/sound.h"
#include "render/chunk.h"
#include "render/matrix.h"
#include "world/map.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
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
struct Debris : testing::Test {
  void SetUp() override {
    map_collapse_wait();
    world_empty();
    settings.ambient_occlusion = 0;
    if (!particles.data)
      particle_init();
    clear();
  }
  void TearDown() override {
    clear();
  }
  static void clear() {
    map_collapse_wait();
    for (int n = bqueue_size(&map_debris_queue); n > 0; n--) {
      struct map_debris d;
      bqueue_take(&map_debris_queue, &d);
      free_debris(nullptr, &d, nullptr);
    }
    hashtable_remove_if(&map_debris_table, nullptr, free_debris);
    locked_array_update(&particles, nullptr, drop_all);
    queued_chunks();
  }
  // Removes the block as a destroying message does and waits for the collapse thread.
  static void destroy(int x, int y, int z) {
    map_set(x, y, z, -1);
    map_check_collapse(x, y, z);
    map_collapse_wait();
  }
  static void column(int x, int z, int y1, int y2, uint32_t color = 0x808080) {
    for (int y = y1; y <= y2; y++)
      map_set(x, y, z, (int32_t)color);
  }
  // The block counts of the groups waiting to be adopted, which are left in the queue.
  static std::multiset<int> waiting_groups() {
    std::multiset<int> counts;
    std::vector<struct map_debris> taken;
    for (int n = bqueue_size(&map_debris_queue); n > 0; n--) {
      struct map_debris d;
      bqueue_take(&map_debris_queue, &d);
      counts.insert(d.block_count);
      taken.push_back(d);
    }
    for (const auto& d : taken)
      bqueue_put(&map_debris_queue, &d);
    return counts;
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
  destroy(100, 4, 100);

  EXPECT_TRUE(map_isair(100, 5, 100)) << "the floating block left the world";
  EXPECT_EQ(queued_chunks(), (std::set<std::pair<int, int>>{{6, 6}}));
  EXPECT_EQ(waiting_groups(), (std::multiset<int>{1}));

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

TEST_F(Debris, EverySpinBouncesToRestOnTheFloor) {
  for (int spin = 0; spin < 4; spin++) {
    clear();
    map_load(nullptr, 0);
    map_set(100, 12, 100, 0x808080);
    destroy(100, 11, 100); // already air: only the neighbour above is asked about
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

TEST_F(Debris, OnlyWhatLostItsWayToTheGroundFalls) {
  // A tower of layers 1 to 10 standing on the floor, at x = 200, z = 200.
  const struct {
    const char* name;
    int removed; // layer of the tower destroyed
    std::multiset<int> groups;
    int top_kept; // the highest layer still standing
  } cases[] = {
      {"the top", 10, {}, 9},
      {"the middle", 6, {4}, 5},
      {"layer 2", 2, {8}, 1},
      {"the block on the floor", 1, {9}, 0},
  };
  for (const auto& c : cases) {
    clear();
    map_load(nullptr, 0);
    column(200, 200, 1, 10);
    destroy(200, c.removed, 200);
    EXPECT_EQ(waiting_groups(), c.groups) << c.name;
    for (int y = 1; y <= 10; y++)
      EXPECT_EQ(map_isair(200, y, 200), y > c.top_kept) << c.name << ", layer " << y;
  }
}

TEST_F(Debris, RequestsInTheGroundLayersOrBeyondTheSidesAreDropped) {
  // A block in layer 1 over a hole in the floor floats, but layer 1 counts as ground.
  map_set(300, 0, 300, -1);
  column(300, 300, 1, 2);
  destroy(300, 2, 300);
  EXPECT_FALSE(map_isair(300, 1, 300));
  // A block against the map's side: its outside neighbour is asked about and ends grounded.
  map_set(0, 10, 50, 0x808080);
  destroy(0, 10, 50);
  // Two blocks at the side: the one left floats even though it touches the outside.
  map_set(0, 20, 60, 0x808080);
  map_set(1, 20, 60, 0x808080);
  destroy(1, 20, 60);
  EXPECT_TRUE(map_isair(0, 20, 60));
  // Layers 2 and 3 over the empty layer 1, reached from the side at layer 3: layer 2 is no
  // ground of its own.
  column(400, 400, 2, 3);
  map_set(401, 3, 400, 0x808080);
  destroy(401, 3, 400);
  EXPECT_TRUE(map_isair(400, 2, 400));
  EXPECT_EQ(waiting_groups(), (std::multiset<int>{1, 2}));
}

TEST_F(Debris, AGroupHeldSidewaysByAGroundedStructureStays) {
  // Pillar A from the floor (x 150, layers 1-10), pillar B from a single block in layer 2
  // (x 156, layers 2-10, nothing below it), and a beam between them in layer 10.
  column(150, 150, 1, 10);
  column(156, 150, 2, 10);
  for (int x = 151; x <= 155; x++)
    map_set(x, 10, 150, 0x808080);
  destroy(156, 2, 150);
  EXPECT_EQ(waiting_groups(), std::multiset<int>{}) << "B hangs from the beam";
  EXPECT_FALSE(map_isair(156, 3, 150));

  // Cutting A leaves its top, the beam and B floating: 5 + 5 + 8 blocks.
  destroy(150, 5, 150);
  EXPECT_EQ(waiting_groups(), (std::multiset<int>{18}));
  for (int y = 1; y <= 10; y++)
    EXPECT_EQ(map_isair(150, y, 150), y >= 5) << "layer " << y;
  for (int y = 3; y <= 10; y++)
    EXPECT_TRUE(map_isair(156, y, 150)) << "layer " << y;
  for (int x = 151; x <= 155; x++)
    EXPECT_TRUE(map_isair(x, 10, 150));
}

TEST_F(Debris, MeshShowsOnlyTheGroupsOuterFacesShadedBySide) {
  // Two blocks side by side: colours 10 in each channel and red 0x40, green 0x80, blue 0xFF.
  const uint32_t colors[2] = {0x0A0A0A, 0xFF8040};
  map_set(100, 20, 100, (int32_t)colors[0]);
  map_set(101, 20, 100, (int32_t)colors[1]);
  map_set(101, 19, 100, 0x808080);
  destroy(101, 19, 100);
  struct map_debris* d = adopt_one();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->block_count, 2);
  EXPECT_EQ(d->pivot[0], 101.0F);
  EXPECT_EQ(d->pivot[1], 20.5F);
  EXPECT_EQ(d->pivot[2], 100.5F);
  ASSERT_EQ(d->mesh.quad_count, 10u);

  // Colour of each block's face by the axis the face is flat in and its side (negative,
  // positive): factors 0.9 and 0.8 for x, 0.5 and 1 for y, 0.7 and 0.6 for z, truncated.
  const uint32_t shades[2][3][2] = {
      {{0x080808, 0x080808}, {0x050505, 0x0A0A0A}, {0x060606, 0x060606}},
      {{0xE57339, 0xCC6633}, {0x7F4020, 0xFF8040}, {0xB2592C, 0x994C26}}};
  int seen[2][3][2] = {};
  const float* v = (const float*)d->mesh.vertices;
  for (uint32_t q = 0; q < d->mesh.quad_count; q++) {
    const float* quad = v + q * 12;
    int flat = -1;
    for (int a = 0; a < 3; a++)
      if (quad[a] == quad[3 + a] && quad[a] == quad[6 + a] && quad[a] == quad[9 + a])
        flat = a;
    ASSERT_GE(flat, 0);
    float centre[3] = {0, 0, 0};
    for (int k = 0; k < 4; k++)
      for (int a = 0; a < 3; a++)
        centre[a] += quad[k * 3 + a] / 4;
    // The blocks span x -1..0 and 0..1 around the pivot; y and z -0.5..0.5.
    int block, positive;
    if (flat == 0) {
      EXPECT_NE(quad[0], 0.0F) << "the shared face is never meshed";
      block = quad[0] > 0;
      positive = quad[0] > 0;
    } else {
      block = centre[0] > 0;
      positive = quad[flat] > 0;
    }
    uint32_t want = shades[block][flat][positive] | 0xCCU << 24;
    seen[block][flat][positive]++;
    for (int k = 0; k < 4; k++) {
      uint32_t got;
      memcpy(&got, d->mesh.colors + (q * 4 + k) * 4, 4);
      EXPECT_EQ(got, want) << "quad " << q << " flat in axis " << flat;
    }
  }
  for (int block = 0; block < 2; block++)
    for (int axis = 0; axis < 3; axis++)
      for (int side = 0; side < 2; side++)
        EXPECT_EQ(seen[block][axis][side], axis == 0 && side != block ? 0 : 1)
            << "block " << block << ", axis " << axis << ", side " << side;
}

TEST_F(Debris, SpinTurnsEachAxisAt75DegreesPerSecond) {
  map_set(100, 40, 100, 0x808080);
  map_set(100, 39, 100, 0x808080);
  destroy(100, 39, 100);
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
    destroy(100, 29, 100);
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
    destroy(100, 4, 100);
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

TEST_F(Debris, CuttingLooseAPieceOfARealMap) {
  std::string path = std::string(SHARED_FIXTURES_DIR) + "/real-b.vxl";
  if (!file_exists(path.c_str()))
    GTEST_SKIP() << "the shared fixture " << path << " is absent";
  size_t size = 0;
  unsigned char* data = file_load(path.c_str(), &size);
  ASSERT_TRUE(map_load(data, size));
  free(data);

  // A 24 x 24 piece of terrain: a trench around it at every height from layer 2 up and a cut
  // through its layer 2 leave everything of it above layer 2 without support.
  const int x0 = 200, z0 = 200, side = 24;
  auto in_piece = [&](int x, int z) {
    return x >= x0 && x < x0 + side && z >= z0 && z < z0 + side;
  };
  auto in_trench = [&](int x, int z) {
    return x >= x0 - 1 && x <= x0 + side && z >= z0 - 1 && z <= z0 + side && !in_piece(x, z);
  };
  int piece = 0;
  for (int x = x0; x < x0 + side; x++)
    for (int z = z0; z < z0 + side; z++)
      for (int y = 3; y < map_size_y; y++)
        piece += !map_isair(x, y, z);
  ASSERT_GT(piece, 2000) << "the fixture has terrain there";
  uint32_t* before = map_copy_solids();

  std::vector<std::array<int, 3>> cut;
  for (int x = x0 - 1; x <= x0 + side; x++)
    for (int z = z0 - 1; z <= z0 + side; z++)
      for (int y = 2; y < map_size_y; y++)
        if ((in_trench(x, z) || (in_piece(x, z) && y == 2)) && !map_isair(x, y, z))
          cut.push_back({x, y, z});
  auto start = std::chrono::steady_clock::now();
  for (const auto& b : cut) {
    map_set(b[0], b[1], b[2], -1);
    map_check_collapse(b[0], b[1], b[2]);
  }
  map_collapse_wait();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 10.0) << "searching the trench's " << cut.size() << " blocks";

  int fallen = 0;
  for (int n = bqueue_size(&map_debris_queue); n > 0; n--) {
    struct map_debris d;
    bqueue_take(&map_debris_queue, &d);
    fallen += d.block_count;
    free_debris(nullptr, &d, nullptr);
  }
  EXPECT_EQ(fallen, piece) << "all of the piece above the cut fell, nothing more";
  uint32_t* after = map_copy_solids();
  int changed_outside = 0, left_in_piece = 0;
  for (int x = 0; x < map_size_x; x++)
    for (int z = 0; z < map_size_z; z++)
      for (int y = 0; y < map_size_y; y++) {
        size_t bit = (size_t)(map_size_y - 1 - y) + map_size_y * ((size_t)x + map_size_x * z);
        bool was = before[bit / 32] >> (bit % 32) & 1, is = after[bit / 32] >> (bit % 32) & 1;
        if (in_piece(x, z) && y >= 3)
          left_in_piece += is;
        else if (!(in_trench(x, z) && y >= 2) && !(in_piece(x, z) && y == 2))
          changed_outside += was != is;
      }
  EXPECT_EQ(left_in_piece, 0);
  EXPECT_EQ(changed_outside, 0);
  free(before);
  free(after);
}

} // namespace
