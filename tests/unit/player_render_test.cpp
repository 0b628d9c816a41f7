#include "game/player_render.h"

#include "game/camera.h"
#include "game/player.h"
#include "game/weapon.h"
#include "platform/clock.h"
#include "render/model.h"
#include "reset_fixture.h"
#include "world/map.h"

#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Players in an empty world, with the body-part models loaded.
struct PlayerRender : ResetTest {
  void SetUp() override {
    ResetTest::SetUp();
    static bool loaded = false;
    if (!loaded) {
      char saved[4096];
      ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
      ASSERT_EQ(chdir(RUN_DIR), 0);
      model_load_all();
      ASSERT_EQ(chdir(saved), 0);
      loaded = true;
    }
    camera_set_mode(CAMERA_FIRST_PERSON);
  }
  // A standing player at (x, y, z) facing +x.
  static struct player* put(int id, float x, float y, float z) {
    struct player* p = test_player_slot(id);
    p->connected = p->alive = 1;
    const float pos[3] = {x, y, z};
    memcpy(p->pos, pos, sizeof(pos));
    memcpy(p->visual_pos, pos, sizeof(pos));
    p->orientation[0] = p->orientation_smooth[0] = 1;
    p->walk_time = clock_now();
    return p;
  }
};

TEST_F(PlayerRender, ShotsHitThePartTheyPointAt) {
  put(5, 256.5F, 40, 256.5F);
  // Level shots from the side at the heights of the parts; the eye is at y = 40.
  struct {
    float y;
    int part;
  } cases[] = {{41.2F, HIT_HEAD}, {40.1F, HIT_TORSO}, {39.3F, HIT_LEGS}};
  for (const auto& c : cases) {
    const float origin[3] = {256.5F, c.y, 246.5F}, along[3] = {0, 0, 1};
    struct camera_hit r;
    camera_hit_test(&r, 0, origin, along, 128);
    ASSERT_EQ(r.kind, HIT_PLAYER) << "at height " << c.y;
    EXPECT_EQ(r.player_id, 5);
    EXPECT_EQ(r.body_part, c.part) << "at height " << c.y;
    EXPECT_GT(r.distance, 9.0F) << "the player's front, about 10 ahead";
    EXPECT_LT(r.distance, 10.5F);
  }
  // Above the head, behind the shooter, out of range or the skipped player: nothing.
  const float over[3] = {256.5F, 42.5F, 246.5F}, along[3] = {0, 0, 1}, back[3] = {0, 0, -1};
  const float origin[3] = {256.5F, 40.0F, 246.5F};
  struct camera_hit r;
  camera_hit_test(&r, 0, over, along, 128);
  EXPECT_EQ(r.kind, HIT_NOTHING);
  camera_hit_test(&r, 0, origin, back, 128);
  EXPECT_EQ(r.kind, HIT_NOTHING);
  camera_hit_test(&r, 0, origin, along, 9);
  EXPECT_EQ(r.kind, HIT_NOTHING);
  camera_hit_test(&r, 5, origin, along, 128);
  EXPECT_EQ(r.kind, HIT_NOTHING);
  // A block in front shields the player; a dead one is not hit.
  map_set(256, 40, 250, 0x808080);
  camera_hit_test(&r, 0, origin, along, 128);
  EXPECT_EQ(r.kind, HIT_BLOCK);
  map_set(256, 40, 250, -1);
  test_player_slot(5)->alive = 0;
  camera_hit_test(&r, 0, origin, along, 128);
  EXPECT_EQ(r.kind, HIT_NOTHING);
}

TEST_F(PlayerRender, LegsSwingOppositeWaysAndTurnAroundEachHalfPeriod) {
  // A shot across the player's path at knee height, a little behind it, finds the leg that
  // swings back.
  struct player* p = put(5, 256.5F, 40, 256.5F);
  auto leg_hit = [&](float since) {
    p->walk_time = clock_now() - since;
    struct ray r = {{255.8F, 39.4F, 246.5F}, {0, 0, 1}};
    struct player_hit hit;
    player_render(p, 5, &r, false, &hit);
    return hit.parts & (PLAYER_HIT_LEG1 | PLAYER_HIT_LEG2);
  };
  EXPECT_EQ(leg_hit(0.0F), 0) << "standing still";
  p->velocity[0] = 0.25F; // walking along its facing
  EXPECT_EQ(leg_hit(0.0F), PLAYER_HIT_LEG1);
  EXPECT_EQ(leg_hit(0.49F), PLAYER_HIT_LEG2) << "the other leg by the end of the half period";
  p->walk_phase = 1;
  EXPECT_EQ(leg_hit(0.0F), PLAYER_HIT_LEG2) << "the next half starts where the last ended";
}

// Each pose leaves the slot where its muzzle was (the casings fly from there); a figure
// outside the table leaves nothing, and a copy posed for a slot (the first-person view)
// leaves its own.
TEST_F(PlayerRender, TheSlotKeepsWhereItsMuzzleWas) {
  const struct player* p = put(5, 256.5F, 40, 256.5F);
  ASSERT_EQ(p->held_tool, TOOL_GUN);
  struct ray r = {{250, 40, 256.5F}, {1, 0, 0}};
  struct player_hit hit;
  player_render(p, 5, &r, false, &hit);
  const float first[3] = {p->gun_tip[0], p->gun_tip[1], p->gun_tip[2]};
  EXPECT_NEAR(first[0], 256.5F, 2.0F);
  EXPECT_NEAR(first[1], 40, 2.0F);
  EXPECT_NEAR(first[2], 256.5F, 2.0F);
  EXPECT_NE(first[0] + first[1] + first[2], 0) << "a muzzle was kept";

  struct player moved = *p;
  moved.visual_pos[0] += 10;
  player_render(&moved, PLAYERS_MAX, &r, false, &hit);
  EXPECT_FLOAT_EQ(p->gun_tip[0], first[0]) << "a figure's pose is not the slot's";
  player_render(&moved, 5, &r, false, &hit);
  EXPECT_NEAR(p->gun_tip[0], first[0] + 10, 1e-3F);
  EXPECT_FLOAT_EQ(p->gun_tip[2], first[2]);
}

TEST_F(PlayerRender, ToolAnglesAndItemOffsets) {
  struct player* local = put(0, 100, 40, 100);
  float now = clock_now(), angles[2], offset[3];

  // A remote player's swing while primary is held; a finished action stays still.
  struct player* other = put(3, 110, 40, 100);
  other->spade_action = 1;
  other->spade_time = now - 0.1F;
  other->weapon_input = PLAYER_INPUT_PRIMARY;
  player_tool_angles(other, 3, angles);
  EXPECT_NEAR(angles[0], (4 * 0.25F - 1 + 1) * 0.5F * 60, 1.0F); // frac(0.1 * 2.5) = 0.25
  other->spade_time = now - 0.3F;
  player_tool_angles(other, 3, angles);
  EXPECT_EQ(angles[0], 0);

  // The local dig in first person: down, held, back up.
  local->spade_action = 2;
  local->spade_time = now - 0.5F;
  player_tool_angles(local, 0, angles);
  EXPECT_FLOAT_EQ(angles[0], 60);
  EXPECT_FLOAT_EQ(angles[1], -22.5F);

  // Offsets: only in first person, half a second after the last tool use.
  local->tool_use_time = now - 10;
  local->held_tool = TOOL_GRENADE;
  local->weapon_input = PLAYER_INPUT_PRIMARY;
  local->primary_time = now - 1;
  player_item_offset(local, 0, offset);
  EXPECT_NEAR(offset[0], -1.3F, 0.01F);
  EXPECT_NEAR(offset[1], 1.3F, 0.01F);
  local->held_tool = TOOL_GUN;
  local->weapon = 2;
  test_local([&](auto& lp) {
    lp.magazine = 3;
    lp.last_shot = now - 0.5F;
  });
  player_item_offset(local, 0, offset);
  EXPECT_NEAR(offset[2], -0.375F, 0.01F) << "half the shotgun's kick half way through its delay";
  test_local([&](auto& lp) { lp.magazine = 0; });
  player_item_offset(local, 0, offset);
  EXPECT_EQ(offset[2], 0) << "no kick with an empty magazine";
  test_local([&](auto& lp) { lp.magazine = 3; });
  camera_set_mode(CAMERA_FREE);
  player_item_offset(local, 0, offset);
  EXPECT_EQ(offset[2], 0);
}

} // namespace
