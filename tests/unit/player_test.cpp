#include "game/chat.h"
#include "game/player.h"
#include "game/session.h"

#include "child_check.h"
#include "reset_fixture.h"

#include "core/config.h"
#include "core/settings.h"
#include "game/camera.h"
#include "hud/hud.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "world/map.h"

#include "sound_playing.h"
#include <AL/al.h>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// Velocities are in blocks per 1/32 s, so one step moves a player 32 * TICK * v: at the walking
// speed of 0.25 that is 0.133 blocks.
const float TICK = 1.0F / 60.0F;

// Where the eye rests on the test ground (blocks in layer 1): the physics counts layer n as
// filling y from n - 1 to n, so the feet stand at y = 1.
const float GROUND_EYE = 3.25F;
// The feet stay at y = 1 in both stances: standing puts the eye 2.25 above them, crouching 1.35,
// so the eye drops by 0.9.
const float CROUCHED_EYE = 2.35F;
// On the bare floor the feet sink into the bottom (water) layer: the eye rests at y = 1.25.
const float WATER_EYE = 1.25F;

// The ground: layer 1 under x 96..159 and z 96..127; beyond it the bare water floor.
struct Player : ResetTest {
  void SetUp() override {
    ResetTest::SetUp();
    for (int x = 96; x < 160; x++)
      for (int z = 96; z < 128; z++)
        map_set(x, 1, z, 0x808080);
    camera_set_angles(1.5707964F, 1.5707964F); // facing +x
  }

  // A connected, living player facing +x, with every timer long past.
  static struct player* spawn(int id, float x, float y, float z) {
    struct player* p = test_player_slot(id);
    memset(p, 0, sizeof(*p));
    player_reset(p);
    p->connected = 1;
    p->alive = 1;
    const float pos[3] = {x, y, z};
    memcpy(p->pos, pos, sizeof(pos));
    memcpy(p->visual_pos, pos, sizeof(pos));
    p->orientation[0] = 1.0F;
    float past = clock_now() - 10.0F;
    p->climb_time = p->step_time = p->walk_time = p->tool_switch_time = past;
    return p;
  }

  // Resting on the ground with the eye at eye; a hair higher, since feet right on a block's
  // boundary count as inside the block.
  static struct player* stand(int id, float x, float eye, float z) {
    // Starting exactly on the boundary would leave the player stuck inside the ground. The gap of
    // 0.005 closes within the first steps, so tests that need an exact rest height run a few ticks
    // before they measure.
    return spawn(id, x, eye + 0.005F, z);
  }

  // The flag true turns on the physics; with false, players_update only smooths the facings.
  static void ticks(int n) {
    for (int k = 0; k < n; k++)
      players_update(TICK, true);
  }
};

TEST_F(Player, WireAxesRoundTrip) {
  struct player p = {};
  const float pos[3] = {10.25F, 20.5F, 30.75F}, velocity[3] = {1, 2, 3};
  const float facing[3] = {0.6F, 0.8F, 0};
  memcpy(p.pos, pos, sizeof(pos));
  memcpy(p.visual_pos, pos, sizeof(pos));
  memcpy(p.velocity, velocity, sizeof(velocity));
  memcpy(p.orientation, facing, sizeof(facing));
  player_to_wire_axes(&p);
  const float wire_pos[3] = {10.25F, 30.75F, 42.5F}, wire_velocity[3] = {1, 3, -2};
  const float wire_facing[3] = {0.6F, 0, -0.8F};
  for (int k = 0; k < 3; k++) {
    EXPECT_FLOAT_EQ(p.pos[k], wire_pos[k]) << k;
    EXPECT_FLOAT_EQ(p.visual_pos[k], wire_pos[k]) << k;
    EXPECT_FLOAT_EQ(p.velocity[k], wire_velocity[k]) << k;
    EXPECT_FLOAT_EQ(p.orientation[k], wire_facing[k]) << k;
  }
  player_to_client_axes(&p);
  for (int k = 0; k < 3; k++) {
    EXPECT_FLOAT_EQ(p.pos[k], pos[k]) << k;
    EXPECT_FLOAT_EQ(p.velocity[k], velocity[k]) << k;
    EXPECT_FLOAT_EQ(p.orientation[k], facing[k]) << k;
  }
}

// physics_clip takes wire axes, with z pointing down, and layer n covers z from 63 - n up to 64 -
// n. Outside the map to the sides and below it everything is solid, above it everything is open,
// and NaN counts as solid so that a broken position can't pass through.
TEST_F(Player, PhysicsClipFollowsTheServersLayers) {
  map_set(200, 1, 200, 0x808080);
  map_set(200, 30, 200, 0x808080);
  struct {
    float x, y, z;
    bool solid;
  } cases[] = {
      {-0.01F, 10, 10, true},         {512, 10, 10, true},
      {10, -0.5F, 10, true},          {10, 512, 10, true},
      {200.5F, 200.5F, -3, false},    // above the map
      {200.5F, 200.5F, 33.5F, true},  // layer 63 - 33
      {200.5F, 200.5F, 32.5F, false}, // layer 31
      {200.5F, 200.5F, 62.5F, true},  // layer 1
      {200.5F, 200.5F, 63.5F, true},  // the water layer is tested as layer 1
      {201.5F, 200.5F, 63.5F, false}, // ... which is air beside the block
      {201.5F, 200.5F, 64, true},     {201.5F, 200.5F, NAN, true},
      {NAN, 200.5F, 40, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(physics_clip(c.x, c.y, c.z), c.solid) << c.x << ", " << c.y << ", " << c.z;
}

// The settled speed is where the push of the keys and the drag balance: 0.25 for a plain walk,
// times 1.3 for sprinting, 0.3 for crouching and 0.5 for sneaking or aiming. Only the gun slows
// the walk on secondary. The backward case starts at x = 150.5 because two seconds take it almost
// 16 blocks toward -x, and from 100.5 it would leave the ground.
TEST_F(Player, WalksAtTheSpeedOfItsGait) {
  const uint8_t F = PLAYER_KEY_FORWARD, B = PLAYER_KEY_BACKWARD, R = PLAYER_KEY_RIGHT;
  struct {
    const char* name;
    uint8_t keys, weapon_input, tool;
    float x, z, eye;
    float vx, vz; // the speed it settles at (blocks per 1/32 s)
    bool wade;
  } cases[] = {
      {"walk", F, 0, TOOL_GUN, 100.5F, 110, GROUND_EYE, 0.25F, 0, false},
      {"back", B, 0, TOOL_GUN, 150.5F, 110, GROUND_EYE, -0.25F, 0, false},
      {"sprint", F | PLAYER_KEY_SPRINT, 0, TOOL_GUN, 100.5F, 110, GROUND_EYE, 0.325F, 0, false},
      {"crouch", F | PLAYER_KEY_CROUCH, 0, TOOL_GUN, 100.5F, 110, CROUCHED_EYE, 0.075F, 0, false},
      {"sneak", F | PLAYER_KEY_SNEAK, 0, TOOL_GUN, 100.5F, 110, GROUND_EYE, 0.125F, 0, false},
      {"aim the gun", F, PLAYER_INPUT_SECONDARY, TOOL_GUN, 100.5F, 110, GROUND_EYE, 0.125F, 0,
       false},
      {"secondary with a block", F, PLAYER_INPUT_SECONDARY, TOOL_BLOCK, 100.5F, 110, GROUND_EYE,
       0.25F, 0, false},
      // Facing +x, right is +z; the diagonal is as fast as straight ahead.
      {"diagonal", F | R, 0, TOOL_GUN, 100.5F, 100, GROUND_EYE, 0.1767767F, 0.1767767F, false},
      // The water drags harder: t / 6t.
      {"wading", F, 0, TOOL_GUN, 100.5F, 300, WATER_EYE, 1.0F / 6.0F, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    struct player* p = stand(3, c.x, c.eye, c.z);
    p->input_keys = c.keys;
    p->weapon_input = c.weapon_input;
    p->held_tool = c.tool;
    // Speed approaches its limit gradually, so 90 steps go by before measuring; what is then
    // missing is well under the 1% tolerance. The next 30 steps are half a second, in which a
    // walker covers 0.25 * 16 = 4 blocks.
    ticks(90);
    float x = p->pos[0], z = p->pos[2];
    ticks(30);
    EXPECT_NEAR(p->velocity[0], c.vx, 0.01F * 0.25F);
    EXPECT_NEAR(p->velocity[2], c.vz, 0.01F * 0.25F);
    EXPECT_NEAR(p->pos[0] - x, c.vx * 16.0F, 0.02F) << "half a second at 32 v blocks a second";
    EXPECT_NEAR(p->pos[2] - z, c.vz * 16.0F, 0.02F);
    EXPECT_NEAR(p->pos[1], c.eye, 0.01F) << "stays on the ground";
    EXPECT_EQ(p->airborne, 0);
    EXPECT_EQ(p->wade, c.wade ? 1 : 0);
    EXPECT_FLOAT_EQ(p->visual_pos[1], p->pos[1]);
  }
}

// With the facing (0, -1, 0) the horizontal part has length zero, so a sideways direction
// normalised from it would be 0 / 0. One NaN would spread to velocity and position, and the
// comparisons below fail on NaN.
TEST_F(Player, LookingStraightDownSidewaysGoesNowhere) {
  struct player* p = stand(3, 100.5F, GROUND_EYE, 110.5F);
  p->orientation[0] = 0;
  p->orientation[1] = -1;
  p->input_keys = PLAYER_KEY_LEFT;
  ticks(10);
  EXPECT_FLOAT_EQ(p->velocity[0], 0);
  EXPECT_FLOAT_EQ(p->velocity[2], 0);
  EXPECT_FLOAT_EQ(p->pos[0], 100.5F);
  EXPECT_NEAR(p->pos[1], GROUND_EYE, 0.01F);
}

TEST_F(Player, JumpsAboutOneAndAHalfBlocksAndLands) {
  struct player* p = stand(0, 100.5F, GROUND_EYE, 110.5F);
  // Lets the player settle from the small gap stand leaves, so that rest is the true height on the
  // ground and not the spawn height.
  ticks(10);
  float rest = p->pos[1];
  p->jump = 1;
  float top = rest;
  int airborne_ticks = 0;
  for (int k = 0; k < 120; k++) {
    ticks(1);
    top = fmaxf(top, p->pos[1]);
    airborne_ticks += p->airborne;
  }
  // Upward speed after step n is 1.36 q^n - 1 with q = 1 / (1 + t), for the 18 steps while it
  // is positive; each moves 32 t times it.
  double q = 1.0 / (1.0 + TICK), rise = 0;
  for (int n = 1; 1.36 * pow(q, n) > 1.0; n++)
    rise += 32.0 * TICK * (1.36 * pow(q, n) - 1.0);
  EXPECT_NEAR(top - rest, rise, 0.01);
  EXPECT_GT(rise, 1.5);
  EXPECT_NEAR(p->pos[1], rest, 0.01F);
  EXPECT_EQ(p->airborne, 0);
  EXPECT_EQ(p->jump, 0);
  // The 18 rising steps are followed by about 20 falling ones, so the flight lasts close to 40
  // steps. The flag has to be set through the whole flight and cleared on landing.
  EXPECT_GT(airborne_ticks, 30);
  EXPECT_LT(airborne_ticks, 45);
}

// The fall speed a step lands with, as it stands after that step's gravity.
float fall_velocity_for(float landing_speed) {
  // Inverts the step v' = (v + t) / (1 + t), where v is the speed downward. To land at 0.3 the
  // player needs 0.3 * 61 / 60 - 1 / 60 = 0.2883 beforehand. The minus sign is there because y
  // points up in the client's axes.
  return -(landing_speed * (1.0F + TICK) - TICK);
}

TEST_F(Player, HardLandingsSlowTheWalk) {
  struct {
    float speed;
    bool slowed;
  } cases[] = {{0.2F, false}, {0.3F, true}, {0.7F, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    // Feet 0.05 above the ground, falling; one step brings it down.
    struct player* p = spawn(2, 100.5F, GROUND_EYE + 0.05F, 110.5F);
    p->airborne = 1;
    p->velocity[0] = 0.2F;
    p->velocity[1] = fall_velocity_for(c.speed);
    ticks(1);
    EXPECT_EQ(p->airborne, 0);
    EXPECT_FLOAT_EQ(p->velocity[1], 0);
    // The step still counts as airborne for the drag, which divides the speed by 1 + t only: 0.2
    // becomes 0.1967, and a hard landing halves that to 0.0984.
    EXPECT_NEAR(p->velocity[0], 0.2F / (1.0F + TICK) * (c.slowed ? 0.5F : 1.0F), 1e-6F);
  }
}

TEST_F(Player, ClimbsOneBlockOnlyWalkingAndLookingAhead) {
  struct {
    const char* name;
    uint8_t keys;
    float eye, facing_y;
    int height;
    bool climbs;
  } cases[] = {
      {"walking", PLAYER_KEY_FORWARD, GROUND_EYE, 0, 1, true},
      {"two blocks", PLAYER_KEY_FORWARD, GROUND_EYE, 0, 2, false},
      {"sprinting", PLAYER_KEY_FORWARD | PLAYER_KEY_SPRINT, GROUND_EYE, 0, 1, false},
      {"crouching", PLAYER_KEY_FORWARD | PLAYER_KEY_CROUCH, CROUCHED_EYE, 0, 1, false},
      {"looking down", PLAYER_KEY_FORWARD, GROUND_EYE, -0.6F, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    map_load(nullptr, 0);
    for (int x = 96; x < 160; x++)
      for (int z = 96; z < 128; z++)
        map_set(x, 1, z, 0x808080);
    for (int z = 96; z < 128; z++)
      for (int y = 2; y < 2 + c.height; y++)
        map_set(108, y, z, 0x808080);

    struct player* p = stand(1, 104.5F, c.eye, 110.5F);
    p->input_keys = c.keys;
    p->orientation[0] = sqrtf(1.0F - c.facing_y * c.facing_y);
    p->orientation[1] = c.facing_y;
    bool climbed = false;
    for (int k = 0; k < 120 && !climbed; k++) {
      float y = p->pos[1], vx = p->velocity[0];
      ticks(1);
      if (p->pos[1] > y + 0.5F) {
        climbed = true;
        EXPECT_NEAR(p->pos[1], y + 1.0F, 0.02F);
        EXPECT_GT(p->pos[0] + 0.45F, 108.0F) << "moved onto the block";
        EXPECT_LT(p->velocity[0], vx * 0.6F) << "the climb halves the speed";
        EXPECT_NEAR(p->visual_pos[1], p->pos[1] - 1.0F, 1e-3F) << "drawn at the old height";
      }
    }
    EXPECT_EQ(climbed, c.climbs);
    if (!c.climbs) {
      EXPECT_FLOAT_EQ(p->velocity[0], 0) << "stopped by the wall";
      EXPECT_LT(p->pos[0], 108.0F - 0.45F);
      EXPECT_GT(p->pos[0], 108.0F - 0.45F - 0.2F);
      EXPECT_NEAR(p->pos[1], c.eye, 0.01F);
      continue;
    }
    // The drawn height catches up within a quarter second.
    p->input_keys = 0;
    float now = clock_now();
    p->climb_time = now - 0.125F;
    ticks(1);
    EXPECT_NEAR(p->visual_pos[1], p->pos[1] - 0.5F, 1e-3F);
    p->climb_time = now - 0.3F;
    ticks(1);
    EXPECT_FLOAT_EQ(p->visual_pos[1], p->pos[1]);
  }
}

TEST_F(Player, DeadBodiesFallAndBounce) {
  struct player* p = spawn(4, 50.5F, 10.0F, 50.5F);
  p->alive = 0;
  ticks(1);
  // A dead body falls without the living player's drag: the step takes t from the velocity, then
  // moves by 32 * t times the new velocity.
  EXPECT_FLOAT_EQ(p->velocity[1], -TICK);
  EXPECT_FLOAT_EQ(p->pos[1], 10.0F - TICK * TICK * 32.0F);

  // The next step would put the body into the floor (layer 0, up to y = 1).
  const float start[3] = {50.5F, 1.2F, 50.5F}, velocity[3] = {0.1F, -0.5F, 0.05F};
  memcpy(p->pos, start, sizeof(start));
  memcpy(p->velocity, velocity, sizeof(velocity));
  ticks(1);
  // The step would take the body from 1.2 to about 0.92, below the floor's surface. It is
  // cancelled, the vertical velocity turns round after gravity was added, and all three components
  // shrink to 0.36 of their size.
  EXPECT_FLOAT_EQ(p->velocity[0], 0.036F);
  EXPECT_FLOAT_EQ(p->velocity[1], (0.5F + TICK) * 0.36F);
  EXPECT_FLOAT_EQ(p->velocity[2], 0.018F);
  EXPECT_FLOAT_EQ(p->pos[1], 1.2F) << "stays where it was";
}

TEST_F(Player, RemoteFacingsAreSmoothedLocalOnesAreNot) {
  for (int id : {0, 5, 6}) {
    struct player* p = spawn(id, 10, 10, 10);
    const float smooth[3] = {1, 0, 0}, facing[3] = {0, 0, 1};
    memcpy(p->orientation_smooth, smooth, sizeof(smooth));
    memcpy(p->orientation, facing, sizeof(facing));
  }
  test_player_slot(6)->connected = 0;
  players_update(TICK, false);
  EXPECT_FLOAT_EQ(players[5].orientation_smooth[0], 0.9F);
  EXPECT_FLOAT_EQ(players[5].orientation_smooth[2], 0.1F);
  EXPECT_FLOAT_EQ(players[0].orientation_smooth[0], 1) << "the local player";
  EXPECT_FLOAT_EQ(players[6].orientation_smooth[0], 1) << "an empty slot";
  EXPECT_FLOAT_EQ(players[5].pos[1], 10) << "no physics without the flag";
  // Over half the time each weight is the square root.
  players_update(TICK / 2, false);
  EXPECT_NEAR(players[5].orientation_smooth[0], 0.9F * sqrtf(0.9F), 1e-6F);
  EXPECT_NEAR(players[5].orientation_smooth[2], 0.1F * sqrtf(0.9F) + sqrtf(0.1F), 1e-6F);
}

// A world update moves a remote player only by more than 0.1 (the server's rounding would
// otherwise shake it), always turns it, and brings it back onto the maps.
TEST_F(Player, WorldEntriesMoveOnlyBeyondRounding) {
  const struct {
    float dx;
    bool moves;
  } cases[] = {{0.0F, false}, {0.09F, false}, {0.11F, true}, {-2.0F, true}};
  for (const auto& c : cases) {
    struct player* p = spawn(5, 10, 10, 10);
    p->out_of_range = 1;
    const float pos[3] = {10 + c.dx, 10, 10}, facing[3] = {0, 0, 1};
    player_from_world(5, pos, facing);
    EXPECT_FLOAT_EQ(p->pos[0], c.moves ? 10 + c.dx : 10) << "moved by " << c.dx;
    EXPECT_FLOAT_EQ(p->orientation[2], 1) << "moved by " << c.dx;
    EXPECT_EQ(p->out_of_range, 0);
  }
}

// Keys and buttons from the server: the local player keeps its own keys but takes the jump;
// buttons keep the record's other bits and mark when each was pressed.
TEST_F(Player, ServerInputKeepsWhatIsNotItsOwn) {
  local_set_id(0);
  struct player* local = spawn(0, 10, 10, 10);
  struct player* other = spawn(4, 20, 10, 10);
  local->input_keys = PLAYER_KEY_LEFT;
  player_from_input(0, PLAYER_KEY_FORWARD | PLAYER_KEY_JUMP);
  player_from_input(4, PLAYER_KEY_FORWARD | PLAYER_KEY_JUMP);
  EXPECT_EQ(local->input_keys, PLAYER_KEY_LEFT);
  EXPECT_EQ(local->jump, 1);
  EXPECT_EQ(other->input_keys, PLAYER_KEY_FORWARD | PLAYER_KEY_JUMP);
  EXPECT_EQ(other->jump, 1);
  player_from_input(4, PLAYER_KEY_FORWARD);
  EXPECT_EQ(other->jump, 0);

  other->weapon_input = 0x80 | PLAYER_INPUT_PRIMARY;
  other->primary_time = other->secondary_time = 1;
  player_from_weapon_input(4, 0xF0 | PLAYER_INPUT_SECONDARY, 50);
  EXPECT_EQ(other->weapon_input, 0x80 | PLAYER_INPUT_SECONDARY);
  EXPECT_FLOAT_EQ(other->primary_time, 1) << "not pressed: its time stays";
  EXPECT_FLOAT_EQ(other->secondary_time, 50);
}

// A joining player enters reset with full ammunition; it spawns facing the other side, or,
// with no usable position, stays where the slot was and off the maps.
TEST_F(Player, JoinAndSpawnSetTheSlot) {
  const struct {
    uint8_t team;
    bool placed;
    float facing_x, x;
  } cases[] = {{0, true, 1, 30}, {1, true, -1, 30}, {1, false, -1, 7}};
  for (const auto& c : cases) {
    struct player* p = spawn(8, 7, 10, 7);
    p->input_keys = 0xFF;
    char name[sizeof(p->name)] = "Deuce";
    player_join(8, name, c.team, 2, 6, 24);
    EXPECT_STREQ(p->name, "Deuce");
    EXPECT_EQ(p->connected & p->alive, 1);
    EXPECT_EQ(p->input_keys, 0) << "reset";
    EXPECT_EQ(p->team, c.team);
    EXPECT_EQ(p->weapon, 2);
    EXPECT_EQ(p->magazine, 6);
    EXPECT_EQ(p->reserve, 24);
    const float pos[3] = {30, 20, 40};
    player_spawn(8, pos, c.placed);
    EXPECT_FLOAT_EQ(p->pos[0], c.x);
    EXPECT_FLOAT_EQ(p->visual_pos[0], c.x);
    EXPECT_EQ(p->out_of_range, c.placed ? 0 : 1);
    EXPECT_FLOAT_EQ(p->orientation[0], c.facing_x);
    EXPECT_FLOAT_EQ(p->orientation_smooth[0], c.facing_x);
  }
}

TEST_F(Player, ScoresStopAtTheLargestInt) {
  player_set_score(3, INT_MAX - 5);
  player_add_score(3, 3);
  EXPECT_EQ(players[3].score, INT_MAX - 2);
  player_add_score(3, 10);
  EXPECT_EQ(players[3].score, INT_MAX);
}

TEST_F(Player, ResetKeepsPlaceNameAndFacing) {
  struct player* p = spawn(9, 10, 20, 30);
  snprintf(p->name, sizeof(p->name), "%s", "Deuce");
  p->score = 7;
  p->velocity[0] = 1;
  p->held_tool = TOOL_SPADE;
  p->input_keys = 0xFF;
  p->jump = p->airborne = p->wade = 1;
  player_reset(p);
  EXPECT_EQ(p->connected, 0);
  EXPECT_EQ(p->alive, 0);
  EXPECT_EQ(p->held_tool, TOOL_GUN);
  EXPECT_EQ(p->block_color[0], 111);
  EXPECT_EQ(p->block_color[2], 111);
  EXPECT_EQ(p->input_keys | p->jump | p->airborne | p->wade, 0);
  EXPECT_FLOAT_EQ(p->velocity[0], 0);
  EXPECT_FLOAT_EQ(p->pos[2], 30);
  EXPECT_FLOAT_EQ(p->orientation[0], 1);
  EXPECT_STREQ(p->name, "Deuce");
  EXPECT_EQ(p->score, 7);
  // Unlike player_reset, this also clears the score. The position survives both, which the height
  // of 20 reported to the sound code further down relies on.
  players_reset();
  EXPECT_EQ(p->score, 0);

  // Sounds attached to a player follow it while its slot holds one; any id may be asked.
  ASSERT_NE(sound_player_state, nullptr);
  float pos[3], velocity[3];
  EXPECT_FALSE(sound_player_state(9, pos, velocity));
  p->connected = 1;
  p->velocity[1] = -2;
  ASSERT_TRUE(sound_player_state(9, pos, velocity));
  EXPECT_FLOAT_EQ(pos[1], 20);
  EXPECT_FLOAT_EQ(velocity[1], -2);
  EXPECT_FALSE(sound_player_state(-1, pos, velocity));
  EXPECT_FALSE(sound_player_state(256, pos, velocity));
}

TEST_F(Player, LocalControlsReadTheBindings) {
  struct player* p = stand(0, 100.5F, GROUND_EYE, 110.5F);
  ticks(5);
  window_binding_set(BIND_MOVE_FORWARD, 1), window_binding_set(BIND_MOVE_RIGHT, 1);
  window_binding_set(BIND_SPRINT, 1), window_binding_set(BIND_JUMP, 1);
  player_control_local(TICK);
  EXPECT_EQ(p->input_keys,
            PLAYER_KEY_FORWARD | PLAYER_KEY_RIGHT | PLAYER_KEY_SPRINT | PLAYER_KEY_JUMP);
  EXPECT_EQ(p->jump, 1);
  EXPECT_NEAR(p->tool_switch_time, clock_now(), 0.01F) << "no tool use while sprinting";

  // Facing turns 30% of the way toward the camera's view per 1/60 s.
  p->orientation_smooth[0] = 1;
  p->orientation_smooth[1] = p->orientation_smooth[2] = 0;
  camera_set_angles(0, camera.angle_v); // +z
  player_control_local(TICK);
  EXPECT_NEAR(p->orientation_smooth[0], 0.7F, 1e-6F);
  EXPECT_NEAR(p->orientation_smooth[2], 0.3F, 1e-6F);
  EXPECT_NEAR(p->orientation[0], 0.7F / sqrtf(0.58F), 1e-5F);
  EXPECT_NEAR(p->orientation[2], 0.3F / sqrtf(0.58F), 1e-5F);

  // No jump from the air; nothing at all while typing.
  p->jump = 0;
  p->airborne = 1;
  player_control_local(TICK);
  EXPECT_EQ(p->jump, 0);
  chat_mode = 1;
  p->weapon_input = PLAYER_INPUT_PRIMARY;
  player_control_local(TICK);
  EXPECT_EQ(p->input_keys, 0);
  EXPECT_EQ(p->weapon_input, 0);
}

TEST_F(Player, ButtonsBecomeTheWeaponInput) {
  struct player* p = stand(0, 100.5F, GROUND_EYE, 110.5F);
  const uint8_t P = PLAYER_INPUT_PRIMARY, S = PLAYER_INPUT_SECONDARY;
  struct {
    const char* why;
    uint8_t tool;
    int hold_down_sights, anim, left, right;
    uint8_t before, after;
  } cases[] = {
      {"buttons as held", TOOL_BLOCK, 0, 0, 1, 1, 0, P | S},
      {"released", TOOL_SPADE, 0, 0, 0, 0, P | S, 0},
      {"toggled aim stays", TOOL_GUN, 0, 0, 0, 0, S, S},
      {"toggled aim ignores the button", TOOL_GUN, 0, 0, 1, 1, 0, P},
      {"held aim follows the button", TOOL_GUN, 1, 0, 0, 1, 0, S},
      {"held aim released", TOOL_GUN, 1, 0, 0, 0, S, 0},
      {"held aim kept while the gun is lowered", TOOL_GUN, 1, 1, 0, 0, S, S},
  };
  for (const auto& c : cases) {
    settings.hold_down_sights = c.hold_down_sights;
    p->held_tool = c.tool;
    test_local([&](auto& lp) {
      lp.blocks = lp.magazine = 1; // no tool fallback
    });
    p->item_anim_active = (uint8_t)c.anim;
    p->item_anim_time = clock_now();
    p->tool_switch_time = clock_now() - 10;
    // Held, with no press since the last logic step.
    struct session_state buttons = session;
    buttons.left_held = c.left;
    buttons.right_held = c.right;
    buttons.left_pressed = buttons.right_pressed = 0;
    session_restore(&buttons);
    p->weapon_input = c.before;
    player_control_local(TICK);
    EXPECT_EQ(p->weapon_input, c.after) << c.why;
  }
}

TEST_F(Player, StaysCrouchedUnderALowCeiling) {
  struct player* p = stand(0, 100.5F, GROUND_EYE, 110.5F);
  ticks(5);
  window_binding_set(BIND_CROUCH, 1);
  player_control_local(TICK);
  EXPECT_TRUE(p->input_keys & PLAYER_KEY_CROUCH);
  EXPECT_NEAR(p->pos[1], CROUCHED_EYE, 0.01F);
  EXPECT_NEAR(p->visual_pos[1], CROUCHED_EYE, 0.01F);
  ticks(5);
  EXPECT_NEAR(p->pos[1], CROUCHED_EYE, 0.01F) << "crouched on the ground";

  // Room for a crouching player only: the standing head would reach into layer 4.
  map_set(100, 4, 110, 0x808080);
  window_binding_set(BIND_CROUCH, 0);
  for (int k = 0; k < 3; k++) {
    player_control_local(TICK);
    ticks(1);
  }
  EXPECT_TRUE(p->input_keys & PLAYER_KEY_CROUCH);
  EXPECT_NEAR(p->pos[1], CROUCHED_EYE, 0.01F);

  map_set(100, 4, 110, -1);
  player_control_local(TICK);
  EXPECT_FALSE(p->input_keys & PLAYER_KEY_CROUCH);
  EXPECT_NEAR(p->pos[1], GROUND_EYE, 0.01F);
  EXPECT_NEAR(p->visual_pos[1], GROUND_EYE, 0.01F);

  // In the air crouching only pulls up the legs, and standing lets them down again.
  p = spawn(0, 100.5F, 20.0F, 110.5F);
  p->airborne = 1;
  window_binding_set(BIND_CROUCH, 1);
  player_control_local(TICK);
  EXPECT_TRUE(p->input_keys & PLAYER_KEY_CROUCH);
  EXPECT_FLOAT_EQ(p->pos[1], 20.0F);
  window_binding_set(BIND_CROUCH, 0);
  player_control_local(TICK);
  EXPECT_FALSE(p->input_keys & PLAYER_KEY_CROUCH);
  EXPECT_FLOAT_EQ(p->pos[1], 20.0F);
}

TEST_F(Player, EmptyToolsFallBackToTheNextOne) {
  struct {
    uint8_t held, grenades, magazine, reserve, blocks;
    uint8_t expected;
  } cases[] = {
      {TOOL_GRENADE, 0, 10, 0, 50, TOOL_GUN}, {TOOL_GRENADE, 0, 0, 0, 50, TOOL_BLOCK},
      {TOOL_GRENADE, 0, 0, 0, 0, TOOL_SPADE}, {TOOL_GUN, 3, 0, 0, 0, TOOL_SPADE},
      {TOOL_GUN, 0, 0, 5, 0, TOOL_GUN},       {TOOL_GRENADE, 1, 0, 0, 0, TOOL_GRENADE},
      {TOOL_BLOCK, 0, 0, 0, 1, TOOL_BLOCK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << (int)c.held << " with " << (int)c.grenades << ", " << (int)c.magazine << "+"
                 << (int)c.reserve << ", " << (int)c.blocks);
    struct player* p = stand(0, 100.5F, GROUND_EYE, 110.5F);
    p->held_tool = c.held;
    p->item_anim_active = 0;
    test_local([&](auto& lp) {
      lp.previous_tool = 9;
      lp.grenades = c.grenades;
      lp.magazine = c.magazine;
      lp.reserve = c.reserve;
      lp.blocks = c.blocks;
    });
    player_control_local(TICK);
    EXPECT_EQ(p->held_tool, c.expected);
    bool changed = c.expected != c.held;
    EXPECT_EQ(local_player.previous_tool, changed ? c.held : 9);
    EXPECT_EQ(p->item_anim_active, changed ? 1 : 0);
  }
}

// The audio device opens once per process, so the sound checks run in a child process with
// OpenAL's null back-end, in the run directory where the waves are.
struct heard {
  int count; // sounds started by the step
  unsigned int buffer;
  bool in_ears; // played at the listener
  int player_id;
  float pos[3];
};

// New sources are appended to sound_sources, so the first one started by the step sits at the old
// count. This relies on the list only growing during the step. Only that first source is
// described; when nothing started, everything but the count stays zero too.
heard step_and_listen(int n) {
  int before = sound_sources.count;
  Player::ticks(n);
  heard h = {};
  h.count = sound_sources.count - before;
  if (h.count > 0) {
    const struct sound_source* s = (const struct sound_source*)sound_sources.data + before;
    ALint buffer = 0;
    alGetSourcei(s->source, AL_BUFFER, &buffer);
    h.buffer = (unsigned int)buffer;
    h.in_ears = s->listener_relative;
    h.player_id = s->player_id;
    alGetSource3f(s->source, AL_POSITION, &h.pos[0], &h.pos[1], &h.pos[2]);
  }
  return h;
}

TEST_F(Player, MovementIsHeard) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  null_sound_driver driver("corvane-player");
  ASSERT_TRUE(driver.ready);

  auto child = [] {
    CHILD_CHECK(sound_child_start());
    CHILD_CHECK(sound_player_state != nullptr);

    // Landings, by the fall speed; a remote player is heard where it is.
    struct {
      float speed, eye, z;
      struct sound_wave* wave; // none when null
    } landings[] = {
        {0.2F, GROUND_EYE, 110.5F, nullptr},         {0.3F, GROUND_EYE, 110.5F, &sound_land},
        {0.55F, GROUND_EYE, 110.5F, &sound_land},    {0.6F, GROUND_EYE, 110.5F, &sound_fallhurt},
        {0.3F, WATER_EYE, 300.5F, &sound_waterland},
    };
    for (const auto& c : landings) {
      struct player* p = Player::spawn(7, 100.5F, c.eye + 0.05F, c.z);
      p->airborne = 1;
      p->velocity[1] = fall_velocity_for(c.speed);
      heard h = step_and_listen(1);
      CHILD_CHECK(h.count == (c.wave ? 1 : 0));
      if (!c.wave)
        continue;
      CHILD_CHECK(h.buffer == c.wave->buffer);
      CHILD_CHECK(!h.in_ears && h.player_id == 7);
      // At the player's place in the client's axes (OpenAL units are 0.6 blocks).
      CHILD_CHECK(fabsf(h.pos[0] - 100.5F * 0.6F) < 1e-3F);
      CHILD_CHECK(fabsf(h.pos[1] - (c.eye + 0.05F) * 0.6F) < 1e-3F);
      CHILD_CHECK(fabsf(h.pos[2] - c.z * 0.6F) < 1e-3F);
      test_player_slot(7)->connected = 0;
    }

    // The local player in first person hears itself in its ears.
    camera_set_mode(CAMERA_FIRST_PERSON);
    struct player* p = Player::stand(0, 100.5F, GROUND_EYE, 110.5F);
    Player::ticks(5);
    p->jump = 1;
    heard h = step_and_listen(1);
    CHILD_CHECK(h.count == 1 && h.buffer == sound_jump.buffer && h.in_ears);
    p = Player::stand(0, 100.5F, WATER_EYE, 300.5F);
    Player::ticks(5);
    CHILD_CHECK(p->wade == 1);
    p->jump = 1;
    h = step_and_listen(1);
    CHILD_CHECK(h.count == 1 && h.buffer == sound_waterjump.buffer);

    // Footsteps: while walking on the ground, not crouched or sneaking, fast enough.
    struct sound_wave* const footsteps[] = {&sound_footstep1, &sound_footstep2, &sound_footstep3,
                                            &sound_footstep4};
    struct sound_wave* const wades[] = {&sound_wade1, &sound_wade2, &sound_wade3, &sound_wade4};
    struct {
      float eye, z, speed;
      uint8_t keys;
      struct sound_wave* const* four; // the sounds one of which plays; none when null
    } steps[] = {
        {GROUND_EYE, 110.5F, 0.25F, PLAYER_KEY_FORWARD, footsteps},
        {WATER_EYE, 300.5F, 0.15F, PLAYER_KEY_FORWARD, wades},
        {GROUND_EYE, 110.5F, 0.25F, PLAYER_KEY_FORWARD | PLAYER_KEY_SNEAK, nullptr},
        {GROUND_EYE, 110.5F, 0.25F, 0, nullptr},
        {GROUND_EYE, 110.5F, 0.05F, PLAYER_KEY_LEFT, nullptr},
    };
    for (const auto& c : steps) {
      p = Player::stand(0, 100.5F, c.eye, c.z);
      Player::ticks(5);
      p->step_time = clock_now() - 1.0F;
      p->velocity[0] = c.speed;
      p->input_keys = c.keys;
      uint8_t phase = p->walk_phase;
      h = step_and_listen(1);
      CHILD_CHECK(h.count == (c.four ? 1 : 0));
      if (!c.four)
        continue;
      bool one_of_four = false;
      for (int k = 0; k < 4; k++)
        one_of_four |= h.buffer == c.four[k]->buffer;
      CHILD_CHECK(one_of_four && h.in_ears);
      CHILD_CHECK(p->walk_phase != phase);
      CHILD_CHECK(step_and_listen(1).count == 0); // the next one waits half a second
    }
    exit(0);
  };
  EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}

} // namespace
