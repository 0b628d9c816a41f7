/*
 * Tests the camera: its angles, field of view, the position and view matrix of each mode,
 * collision with blocks, and the ray casts used for picking and hitting. The tests set the shared
 * globals (players, settings, key bindings, map) through put, test_player and the setters, and
 * then advance the camera with camera_update in fixed ticks. What follows is read from the global
 * camera record or, after camera_apply, from the view matrix by way of seen. Table cases in one
 * test share that state, so loops that fly or collide the camera first undo what the case before
 * left behind.
 */
#include "game/camera.h"
#include "game/chat.h"

#include "core/config.h"
#include "core/settings.h"
#include "game/player.h"
#include "hud/hud.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "render/chunk.h"
#include "render/matrix.h"
#include "reset_fixture.h"
#include "world/map.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

const float TICK = 1.0F / 60.0F;
// Half of pi. The vertical angle runs from nearly 0 (up) to nearly 3.14 (down), so this one is
// level.
const float QUARTER = 1.5707964F;

// The start state with the camera looking along +z, level.
struct Camera : ResetTest {
  // The base reset runs first, so that the angles set here are the ones each test starts with.
  // Horizontal angle 0 faces +z, which most expected positions below build on.
  void SetUp() override {
    ResetTest::SetUp();
    camera_set_angles(0, QUARTER);
  }

  // Makes a live, connected player at a point. Both pos and visual_pos are written, so a check
  // holds whichever of the two a camera mode reads. The pointer returned is to the live table
  // entry and shows later changes too.
  static const struct player* put(int id, float x, float y, float z, uint8_t team = 0) {
    test_player(id, [&](struct player& p) {
      p.connected = 1;
      p.alive = 1;
      p.team = team;
      const float pos[3] = {x, y, z};
      memcpy(p.pos, pos, sizeof(pos));
      memcpy(p.visual_pos, pos, sizeof(pos));
    });
    return &players[id];
  }

  // Runs n frames of 1/60 s, so steps(60) is one second of camera time.
  static void steps(int n) {
    for (int k = 0; k < n; k++)
      camera_update(TICK);
  }
};

// Where the view matrix puts a world point.
std::vector<float> seen(float x, float y, float z) {
  // The fourth component 1 makes the matrix's translation count, as for a point. In the result -z
  // is ahead of the camera, +x right and +y up. It reads the view matrix as it stands, so
  // camera_apply has to come first.
  float v[4] = {x, y, z, 1};
  matrix_select(matrix_view);
  matrix_transform(v);
  return {v[0], v[1], v[2]};
}

void expect_seen(float x, float y, float z, std::vector<float> expected) {
  std::vector<float> actual = seen(x, y, z);
  for (int k = 0; k < 3; k++)
    EXPECT_NEAR(actual[k], expected[k], 1e-4F)
        << "(" << x << ", " << y << ", " << z << ")[" << k << "]";
}

// The horizontal angle wraps at 6.283, not at the exact two pi: 6.3 becomes 0.017, and 13.0 less
// two turns of 6.283 leaves 0.434. The vertical angle does not wrap but stops at 0.005 and 3.14.
TEST_F(Camera, AnglesAreClampedAndWrapped) {
  struct {
    float h, v;
    float h_after, v_after;
  } cases[] = {
      {1, 1, 1, 1},          {1, 0.001F, 1, 0.005F}, {1, -2, 1, 0.005F}, {1, 3.2F, 1, 3.14F},
      {6.3F, 1, 0.017F, 1},  {-0.1F, 1, 6.183F, 1},  {6.283F, 1, 0, 1},  {0, 1, 0, 1},
      {13.0F, 1, 0.434F, 1}, {-6.4F, 1, 6.166F, 1},
  };
  for (const auto& c : cases) {
    camera_set_angles(c.h, c.v);
    EXPECT_NEAR(camera.angle_h, c.h_after, 1e-4F) << c.h;
    EXPECT_NEAR(camera.angle_v, c.v_after, 1e-6F) << c.v;
    // The range is half open: 6.283 itself has to come out as 0. The bounds are checked apart from
    // the near comparison, which would let a tiny negative angle pass.
    EXPECT_GE(camera.angle_h, 0);
    EXPECT_LT(camera.angle_h, 6.283F);
  }
}

// The sum is wrapped or clamped after adding: 6.2 + 0.2 = 6.4 gives 0.117, and 1 - 13 = -12 needs
// two turns of 6.283 added to reach 0.566. Vertically 3.1 + 0.2 stops at 3.14.
TEST_F(Camera, TurningAddsToTheAnglesAndKeepsThemInRange) {
  struct {
    const char* name;
    float h, v, dh, dv;
    float h_after, v_after;
  } cases[] = {
      {"within range", 1, 1, 0.5F, 0.25F, 1.5F, 1.25F},
      {"past a whole turn", 6.2F, 1, 0.2F, 0, 0.117F, 1},
      {"back below 0", 0.1F, 1, -0.3F, 0, 6.083F, 1},
      {"several turns back", 1, 1, -13.0F, 0, 0.566F, 1},
      {"no further down than 3.14", 1, 3.1F, 0, 0.2F, 1, 3.14F},
      {"no further up than 0.005", 1, 0.1F, 0, -0.2F, 1, 0.005F},
  };
  for (const auto& c : cases) {
    camera_set_angles(c.h, c.v);
    camera_turn(c.dh, c.dv);
    EXPECT_NEAR(camera.angle_h, c.h_after, 1e-4F) << c.name;
    EXPECT_NEAR(camera.angle_v, c.v_after, 1e-6F) << c.name;
    // Turned again from where it stopped, not from where the turn would have gone.
    camera_turn(0, 0);
    EXPECT_NEAR(camera.angle_v, c.v_after, 1e-6F) << c.name;
  }
}

// Compares with exact equality, since a record that is saved and restored goes through no
// arithmetic that could round it. A field added to camera_state is covered only once it has a line
// here.
void expect_same_camera(const struct camera_state& a, const struct camera_state& b,
                        const char* when) {
  SCOPED_TRACE(when);
  EXPECT_EQ(a.mode, b.mode);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.z, b.z);
  EXPECT_EQ(a.angle_h, b.angle_h);
  EXPECT_EQ(a.angle_v, b.angle_v);
  for (int k = 0; k < 3; k++)
    EXPECT_EQ(a.velocity[k], b.velocity[k]) << k;
  EXPECT_EQ(a.follow_id, b.follow_id);
  EXPECT_EQ(a.eyes, b.eyes);
  EXPECT_EQ(a.distance, b.distance);
  EXPECT_EQ(a.first_person_height, b.first_person_height);
}

TEST_F(Camera, RestoringASavedRecordBringsBackEveryField) {
  // Every field unlike its start value and unlike the others.
  struct camera_state record = {};
  record.mode = CAMERA_FOLLOW;
  record.x = 11;
  record.y = 12;
  record.z = 13;
  record.angle_h = 1.25F;
  record.angle_v = 2.5F;
  record.velocity[0] = 0.5F;
  record.velocity[1] = -0.75F;
  record.velocity[2] = 0.125F;
  record.follow_id = 9;
  record.eyes = true;
  record.distance = 3.5F;
  record.first_person_height = 41;
  camera_restore(&record);
  // Saved at once, with no update between, since an update would move the camera on from the
  // record.
  struct camera_state saved = camera_save();
  expect_same_camera(saved, record, "saved");

  // The camera moves on: every field changes.
  put(0, 100, 30, 100);
  camera_follow(0);
  camera_set_eyes(false);
  camera_set_distance(0);
  camera_set_angles(0.5F, 1);
  camera_set_mode(CAMERA_FIRST_PERSON);
  steps(2);
  camera_start_falling(0, 90, 30, 100);
  steps(2);
  // Guards for the check below: if the steps above had left these fields as they were, the restore
  // could seem to work without writing anything.
  ASSERT_NE(camera.first_person_height, record.first_person_height);
  ASSERT_NE(camera.velocity[0], record.velocity[0]);
  ASSERT_NE(camera.mode, record.mode);

  // Restores the saved copy but compares with the hand-made record, so the whole round trip
  // through camera_save and camera_restore is covered.
  camera_restore(&saved);
  expect_same_camera(camera, record, "restored");
}

TEST_F(Camera, FieldOfViewNarrowsWhileTheViewedPlayerAims) {
  const float AIM = 47.145744F;
  settings.camera_fov = 85;
  // The view narrows only when the viewed player is alive, holds the gun, has the secondary input
  // down and is not sprinting. First person counts as viewing whatever eyes says; free and follow
  // need eyes; falling and overview keep the full setting even with it.
  struct {
    int mode;
    bool eyes;
    uint8_t tool, weapon_input, keys, alive;
    float fov;
  } cases[] = {
      {CAMERA_FIRST_PERSON, false, TOOL_GUN, PLAYER_INPUT_SECONDARY, 0, 1, AIM},
      {CAMERA_FIRST_PERSON, false, TOOL_GUN, PLAYER_INPUT_PRIMARY, 0, 1, 85},
      {CAMERA_FIRST_PERSON, false, TOOL_BLOCK, PLAYER_INPUT_SECONDARY, 0, 1, 85},
      {CAMERA_FIRST_PERSON, false, TOOL_GUN, PLAYER_INPUT_SECONDARY, PLAYER_KEY_SPRINT, 1, 85},
      {CAMERA_FIRST_PERSON, false, TOOL_GUN, PLAYER_INPUT_SECONDARY, 0, 0, 85},
      {CAMERA_FREE, true, TOOL_GUN, PLAYER_INPUT_SECONDARY, 0, 1, AIM},
      {CAMERA_FOLLOW, true, TOOL_GUN, PLAYER_INPUT_SECONDARY, 0, 1, AIM},
      {CAMERA_FOLLOW, false, TOOL_GUN, PLAYER_INPUT_SECONDARY, 0, 1, 85},
      {CAMERA_FALLING, true, TOOL_GUN, PLAYER_INPUT_SECONDARY, 0, 1, 85},
      {CAMERA_OVERVIEW, true, TOOL_GUN, PLAYER_INPUT_SECONDARY, 0, 1, 85},
  };
  // The local player (0) in first person, player 4 when followed.
  camera_follow(4);
  for (const auto& c : cases) {
    for (int id : {0, 4}) {
      put(id, 10, 10, 10);
      // True for player 0 in first person and for player 4 in the other modes. In CAMERA_FREE, for
      // example, id 4 gives false == false, so player 4 takes the case's values.
      bool viewed = (c.mode == CAMERA_FIRST_PERSON) == (id == 0);
      // The player not viewed is always aiming, so a field of view taken from the wrong one shows
      // up as AIM where 85 is expected. This has to follow put, which sets alive back to 1.
      test_player(id, [&](struct player& p) {
        p.held_tool = viewed ? c.tool : TOOL_GUN;
        p.weapon_input = viewed ? c.weapon_input : PLAYER_INPUT_SECONDARY;
        p.input_keys = viewed ? c.keys : 0;
        p.alive = viewed ? c.alive : 1;
      });
    }
    camera_set_mode(c.mode);
    camera_set_eyes(c.eyes);
    EXPECT_FLOAT_EQ(camera_fov(), c.fov) << "mode " << c.mode << ", tool " << (int)c.tool;
  }
}

TEST_F(Camera, EachModeLooksFromWhereItShould) {
  // Overview: straight down from (256, 79, 256), north (-z) up on the screen.
  camera_set_mode(CAMERA_OVERVIEW);
  // The step moves the camera to where its mode puts it, and camera_apply then builds the view
  // matrix that seen reads. A change of mode or player shows in the matrix only after both.
  steps(1);
  camera_apply();
  expect_seen(256, 69, 256, {0, 0, -10});
  expect_seen(257, 79, 256, {1, 0, 0});
  expect_seen(256, 79, 255, {0, 1, 0});

  // First person: at the eyes (1.1 above standing, 1.05 crouched), along the view (+z; +x is
  // then on the left).
  camera_set_mode(CAMERA_FIRST_PERSON);
  put(0, 100, 10, 100);
  steps(1);
  EXPECT_FLOAT_EQ(camera.y, 11.1F);
  camera_apply();
  expect_seen(100, 11.1F, 105, {0, 0, -5});
  expect_seen(101, 11.1F, 100, {-1, 0, 0});
  expect_seen(100, 12.1F, 100, {0, 1, 0});
  window_binding_set(BIND_CROUCH, 1);
  steps(1);
  // The player's position stays at 10, so the eyes come to 10 - 0.9 + 1.05 = 10.15.
  EXPECT_FLOAT_EQ(camera.y, 10 - 0.9F + 1.05F) << "crouching lowers the eyes by 0.9, to 1.05";

  // Free spectator through a player's eyes: along its smoothed facing, made unit.
  camera_set_mode(CAMERA_FREE);
  // Crouch is also the key that flies a free camera down, so it is let go before this mode is
  // tried.
  window_binding_set(BIND_CROUCH, 0);
  camera_set_eyes(true);
  camera_follow(3);
  put(3, 50, 20, 60);
  // A facing of length 2 toward -z. If it were used without being made unit, the point 3 blocks
  // ahead might not come out at depth 3.
  test_player(3, [](struct player& p) { p.orientation_smooth[2] = -2; });
  steps(1);
  EXPECT_FLOAT_EQ(camera.y, 21.1F);
  camera_apply();
  expect_seen(50, 21.1F, 57, {0, 0, -3});

  // Follow: five blocks behind the player along the view, looking at it.
  camera_set_mode(CAMERA_FOLLOW);
  camera_set_eyes(false);
  camera_set_distance(5);
  steps(1);
  EXPECT_FLOAT_EQ(camera.distance, 5);
  // The view is still along +z, so five behind the player at z = 60 is 55. The second point below,
  // two beyond the player, comes out at depth 7.
  EXPECT_FLOAT_EQ(camera.z, 55);
  camera_apply();
  expect_seen(50, 20, 60, {0, 0, -5});
  expect_seen(50, 20, 62, {0, 0, -7});

  // Falling: along the local player's facing.
  camera_set_mode(CAMERA_FALLING);
  // Only orientation is turned to +x; the camera's own angles still face +z. The point two along
  // +x comes out straight ahead, so the view follows the player and not the angles.
  test_player(0, [](struct player& p) {
    p.orientation[0] = 1;
    p.orientation[1] = p.orientation[2] = 0;
  });
  // Placed by hand with no step after it, as a step in this mode would let gravity move the camera
  // off the point.
  camera_place(30, 40, 30);
  camera_apply();
  expect_seen(32, 40, 30, {0, 0, -2});

  // The listener follows the camera.
  ASSERT_NE(sound_camera_state, nullptr);
  float pos[3], velocity[3], h, v;
  sound_camera_state(pos, velocity, &h, &v);
  EXPECT_FLOAT_EQ(pos[0], 30);
  EXPECT_FLOAT_EQ(pos[1], 40);
  EXPECT_FLOAT_EQ(h, camera.angle_h);
  EXPECT_FLOAT_EQ(v, camera.angle_v);
}

TEST_F(Camera, FreeSpectatorFliesButStaysInTheMap) {
  // The damping factor for one tick is about 0.905, so full speed is about 28.96 units a second,
  // or 0.48 a tick. Flying up from 60 for a second ends near 88.96, above the map; on the diagonal
  // each axis gets 0.707 of that, so y ends near 80.48.
  struct {
    const char* name;
    int bind, bind2;
    float x, y, z;
    float min_x, max_x, min_y, max_y;
    float forward; // distance flown along z, when checked
  } cases[] = {
      // 32 units a second, less the damping of slow components (0.0025 per second).
      {"forward", BIND_MOVE_FORWARD, 0, 256, 60, 200, 256, 256, 59.99F, 60.01F,
       32.0F * powf(0.0025F, TICK)},
      {"forward and up", BIND_MOVE_FORWARD, BIND_JUMP, 256, 60, 200, 256, 256, 80.4F, 80.6F,
       32.0F * powf(0.0025F, TICK) * 0.70710677F},
      {"up without limit", BIND_JUMP, 0, 256, 60, 256, 256, 256, 88, 90, 0},
      // Steps of 0.48 toward the floor's top at 1, the box reaching 0.4 below the centre.
      {"not into the floor", BIND_CROUCH, 0, 200, 5, 200, 200, 200, 1.4F, 1.9F, 0},
      {"not below 0 through a hole", BIND_CROUCH, 0, 256.5F, 5, 256.5F, 256.5F, 256.5F, 0, 0.49F,
       0},
      {"not out at the side", BIND_MOVE_LEFT, 0, 3, 60, 256, 0, 0.5F, 59.99F, 60.01F, 0},
  };
  // Opens a hole of 3 by 3 cells in the floor layer around (256, 256) for the case that flies down
  // through it; a colour of -1 removes a block. The other downward case is at (200, 200), over
  // whole floor.
  for (int x = 255; x <= 257; x++)
    for (int z = 255; z <= 257; z++)
      map_set(x, 0, z, -1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window_bindings_clear();
    // Speed left from the case before would add to the distance flown, so the velocity is zeroed
    // through a copied record and the other fields are kept.
    struct camera_state still = camera;
    memset(still.velocity, 0, sizeof(still.velocity));
    camera_restore(&still);
    camera_place(c.x, c.y, c.z);
    camera_set_angles(c.bind == BIND_MOVE_LEFT ? 3.1415927F : 0, camera.angle_v); // left is then -x
    window_binding_set(c.bind, 1), window_binding_set(c.bind2, 1);
    // One second of flight, so the distance equals the mean speed. That is also long enough to
    // reach the floor from 5 up or the map's side from 3 away.
    steps(60);
    EXPECT_GE(camera.x, c.min_x);
    EXPECT_LE(camera.x, c.max_x + 1e-3F);
    EXPECT_GE(camera.y, c.min_y);
    EXPECT_LE(camera.y, c.max_y);
    if (c.forward > 0)
      EXPECT_NEAR(camera.z - c.z, c.forward, 0.05F);
  }
}

// Long frames (a slow machine, a stall) must not carry the free camera through a thin slab, and
// a camera that blocks were built around flies out of them rather than staying stuck.
TEST_F(Camera, FreeCameraNeverPassesThroughBlocksAndLeavesOnesBuiltAroundIt) {
  // At 32 units a second a frame of 2 s covers up to 64 units, far more than the four from the
  // start to the slab, so testing only the end point would miss it. The camera has to stop with
  // its centre at least 0.4 above the slab's top: 21.4.
  struct {
    const char* name;
    float step;    // seconds a frame
    float start_y; // above the slab at 20 (solid from 20 to 21)
    bool walled;   // blocks fill the cells beside the camera's, its box reaching into one
    float min_y, max_y;
  } cases[] = {
      {"a frame of 1/60 s", TICK, 25, false, 21.4F, 21.8F},
      {"frames of 0.1 s", 0.1F, 25, false, 21.4F, 21.8F},
      {"frames of 0.5 s", 0.5F, 25, false, 21.4F, 21.8F},
      {"frames of 2 s", 2.0F, 25, false, 21.4F, 21.8F},
      {"built in, it flies down out of the walls to the slab", TICK, 24.5F, true, 21.4F, 21.8F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int x = 190; x <= 210; x++)
      for (int z = 190; z <= 210; z++) {
        map_set(x, 20, z, 0x808080);
        // Fills the four cells that share a side with column (200, 200) and clears the rest, which
        // also removes the walls of an earlier case. The camera's box spans x from 199.8 to 200.6,
        // so it reaches into the cell at 199 from the start.
        for (int y = 23; y <= 25; y++)
          map_set(x, y, z, c.walled && abs(x - 200) + abs(z - 200) == 1 ? 0x808080 : -1);
      }
    window_bindings_clear();
    struct camera_state still = camera;
    memset(still.velocity, 0, sizeof(still.velocity));
    camera_restore(&still);
    camera_set_mode(CAMERA_FREE);
    camera_place(200.2F, c.start_y, 200.5F);
    window_binding_set(BIND_CROUCH, 1);
    // The count of frames is fixed, so the time differs by case. The shortest, 120 ticks, is two
    // seconds, ample for the fall of under four units.
    for (int k = 0; k < 120; k++)
      camera_update(c.step);
    EXPECT_GE(camera.y, c.min_y);
    EXPECT_LE(camera.y, c.max_y);
    // Going down must not push the camera sideways, not even out of the wall its box starts in.
    EXPECT_FLOAT_EQ(camera.x, 200.2F);
    EXPECT_FLOAT_EQ(camera.z, 200.5F);
  }
}

// Every view through a player's eyes keeps the height its held item is drawn at, a little
// behind a jump or a fall: not only the local player's own view.
TEST_F(Camera, ViewsThroughTheEyesKeepTheHeldItemsHeight) {
  struct {
    const char* name;
    int mode;
    bool eyes;
  } cases[] = {
      {"first person", CAMERA_FIRST_PERSON, false},
      {"following through the eyes", CAMERA_FOLLOW, true},
      {"free camera through the eyes", CAMERA_FREE, true},
  };
  // Falling at 0.5, the item is held 0.4 * 0.5 = 0.2 above the player: 30.2 for a player at 30.
  const float vy = -0.5F;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const struct player* p = put(local_player.id, 200.5F, 30, 200.5F);
    test_player(local_player.id, [&](struct player& q) { q.velocity[1] = vy; });
    // A height no view here could give, so the check passes only if this one update computed it,
    // not if it was carried over from the case before.
    struct camera_state stale = camera;
    stale.first_person_height = -100;
    camera_restore(&stale);
    camera_set_mode(c.mode);
    camera_set_eyes(c.eyes);
    // First person takes the local player anyway; the other two modes need the id. Using the same
    // player for all three lets one set of expected values serve.
    camera_follow(local_player.id);
    camera_update(TICK);
    EXPECT_NEAR(camera.first_person_height, p->visual_pos[1] - 0.4F * vy, 1e-4F);
    EXPECT_NEAR(camera.x, p->visual_pos[0], 1e-4F);
    EXPECT_NEAR(camera.z, p->visual_pos[2], 1e-4F);
  }
}

TEST_F(Camera, FollowCameraKeepsClearOfWalls) {
  camera_set_mode(CAMERA_FOLLOW);
  // The player at z = 100.5 looks along +z; walls stand behind it at various depths.
  struct {
    const char* name;
    int wall_z; // -1 for none
    float player_z;
    float start, distance;
  } cases[] = {
      {"backs away at 8 a second", -1, 100.5F, 0, 8.0F / 60.0F},
      {"up to 5", -1, 100.5F, 4.95F, 5},
      // The 0.4 cube first touches the wall 0.3 behind; 0.1 of that is kept clear.
      {"closes in at once", 98, 100.5F, 5, 1.2F},
      {"against the wall", 99, 100.2F, 5, 0},
  };
  // The wall at 98 fills z from 98 to 99, which is 1.5 behind the player at 100.5. Less 0.2 for
  // half the cube and 0.1 kept clear, that leaves 1.2. Backing away is gradual, 8/60 a tick, while
  // closing in takes a single step.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Loading nothing gives the bare floor again, which removes the wall of the case before.
    map_load(nullptr, 0);
    if (c.wall_z >= 0)
      for (int x = 95; x < 106; x++)
        for (int y = 5; y < 16; y++)
          map_set(x, y, c.wall_z, 0x808080);
    put(0, 100.5F, 10.5F, c.player_z);
    camera_set_distance(c.start);
    steps(1);
    EXPECT_NEAR(camera.distance, c.distance, 1e-4F);
    EXPECT_NEAR(camera.z, c.player_z - c.distance, 1e-4F);
    camera_apply();
    // Whatever the distance, the player is straight ahead.
    std::vector<float> p = seen(100.5F, 10.5F, c.player_z + 1);
    // The point is one block beyond the player because at distance 0 the player is at the camera
    // itself and would show no direction.
    EXPECT_NEAR(p[0], 0, 1e-4F);
    EXPECT_NEAR(p[1], 0, 1e-4F);
    EXPECT_NEAR(p[2], -(c.distance + 1), 1e-4F);
  }

  // Nobody to watch: the id stays where it was.
  for (int id = 0; id < PLAYERS_MAX; id++)
    test_player(id, [](struct player& p) { memset(&p, 0, sizeof(p)); });
  // The local player's team is 1 but it is neither alive nor connected, so the search cannot
  // settle on it. Player 9 is alive on team 0 and has to be passed over.
  test_player(0, [](struct player& p) { p.team = 1; });
  put(9, 10, 10, 10, 0);
  camera_follow(7);
  steps(1);
  EXPECT_EQ(camera.follow_id, 7);
  put(12, 10, 10, 10, 1);
  steps(1);
  EXPECT_EQ(camera.follow_id, 12) << "the next team mate";
  // The search starts at 0 here and goes up past the zeroed entries and the opponent at 9 to reach
  // 12.
  camera_follow(-3);
  steps(1);
  EXPECT_EQ(camera.follow_id, 12) << "an id outside the table starts over at 0";
}

TEST_F(Camera, FallingCameraBouncesToRestThenFollows) {
  camera_place(100.5F, 10, 100.5F);
  camera_start_falling(5, 100.5F, 10, 98.5F);
  EXPECT_EQ(camera.mode, CAMERA_FALLING);
  EXPECT_EQ(camera.follow_id, 5);
  // The blow came from 2 units behind along z, yet the speed is 3: the offset gives only the
  // direction.
  EXPECT_FLOAT_EQ(camera.velocity[2], 3) << "3 units a second away from the blow";

  // Free fall pulls twice: 64 units a second per second.
  steps(1);
  // The velocity changes first and the new value moves the camera in the same step: -64/60 =
  // -1.067 units a second, which lowers y by 64/3600 = 0.018.
  EXPECT_FLOAT_EQ(camera.velocity[1], -64.0F * TICK);
  EXPECT_FLOAT_EQ(camera.y, 10.0F - 64.0F * TICK * TICK);

  int bounces = 0;
  float previous_vy = camera.velocity[1];
  // Capped at 600 ticks, ten seconds, so a camera that never comes to rest fails the mode check
  // below and does not hang the test.
  for (int k = 0; k < 600 && camera.mode == CAMERA_FALLING; k++) {
    steps(1);
    // A bounce is a step that turns a downward speed into an upward one. Counting the change of
    // sign counts each bounce once, however long the rise after it lasts.
    bounces += previous_vy < 0 && camera.velocity[1] > 0;
    previous_vy = camera.velocity[1];
  }
  EXPECT_EQ(camera.mode, CAMERA_FOLLOW);
  EXPECT_GE(bounces, 2);
  EXPECT_GE(camera.y, 1.4F) << "rests on the floor";
  EXPECT_LT(camera.y, 1.5F);

  // From the very point of the blow there is no direction: the camera just drops.
  camera_start_falling(5, camera.x, camera.y, camera.z);
  // An offset of length zero cannot be made unit: dividing by its length would give NaN, which
  // fails this comparison.
  for (float v : camera.velocity)
    EXPECT_FLOAT_EQ(v, 0);
}

TEST_F(Camera, RayBoxDistances) {
  // The two corners are the minimum and the maximum. A miss gives -1, and an origin inside gives a
  // negative distance too: going toward -z from 1.5, the entry face at z = 2 lies 0.5 behind,
  // hence -0.5. The diagonal miss is at y = 3 by the time it reaches x = 1.
  const struct camera_box b = {{1, 1, 1}, {2, 2, 2}};
  struct {
    const char* name;
    float origin[3], direction[3];
    float distance;
  } cases[] = {
      {"straight on", {0, 1.5F, 1.5F}, {1, 0, 0}, 1},
      {"a long direction counts in distance", {0, 1.5F, 1.5F}, {4, 0, 0}, 1},
      {"diagonal", {0, 0, 0}, {1, 1, 1}, sqrtf(3)},
      {"along a face", {0, 1, 1.5F}, {1, 0, 0}, 1},
      {"beside it", {0, 2.5F, 1.5F}, {1, 0, 0}, -1},
      {"behind", {3, 1.5F, 1.5F}, {1, 0, 0}, -1},
      {"diagonal miss", {0, 0, 1.5F}, {1, 3, 0}, -1},
      {"from inside", {1.5F, 1.5F, 1.5F}, {0, 0, -1}, -0.5F},
      {"no direction", {0, 1.5F, 1.5F}, {0, 0, 0}, -1},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(camera_ray_box_distance(&b, c.origin, c.direction), c.distance, 1e-5F) << c.name;
}

TEST_F(Camera, BoxesAndTheBlocksTheyTouch) {
  struct camera_box a = {}, b = {};
  camera_box_set_size(&a, 1, 1, 1);
  camera_box_set_center(&a, 0.5F, 0.5F, 0.5F);
  camera_box_set_size(&b, 2, 2, 2);
  camera_box_set_center(&b, 2, 0, 0);
  // The faces lie half the size from the centre: 2 - 1 = 1 along x, and 0 + 1 = 1 along y.
  EXPECT_FLOAT_EQ(b.min[0], 1);
  EXPECT_FLOAT_EQ(b.max[1], 1);

  // The floor (layer 0) fills y from 0 to 1.
  struct camera_box c = {};
  camera_box_set_size(&c, 1, 1, 1);
  camera_box_set_center(&c, 10.5F, 1.5F, 10.5F);
  // The box's bottom is at 1.5 - 0.5 = 1, exactly the floor's top, so touching counts as a hit.
  // Raised by 0.01 it is clear.
  EXPECT_TRUE(camera_box_hits_map(&c)) << "resting on it";
  camera_box_set_center(&c, 10.5F, 1.51F, 10.5F);
  EXPECT_FALSE(camera_box_hits_map(&c));
  camera_box_set_center(&c, 10.5F, 100, 10.5F);
  EXPECT_FALSE(camera_box_hits_map(&c)) << "above the map";
}

TEST_F(Camera, RayCastFindsTheBlockAndTheCellBeforeIt) {
  map_set(100, 5, 110, 0x808080);
  map_set(103, 5, 103, 0x808080);
  // A two-block wall, then a single block further on.
  for (int z : {200, 201, 205})
    map_set(200, 5, z, 0x808080);
  struct {
    const char* name;
    // The cell and previous arrays are what a cast with first argument 1 gives: the block hit and
    // the cell passed before it. The build array is for first argument 0, which gives the empty
    // cell in front of a block. The two differ from inside the wall, where a build skips blocks
    // 200 and 201 and stops at 204, before the block at 205.
    float origin[3], direction[3];
    bool found;
    int cell[3], previous[3], build[3];
  } cases[] = {
      {"straight ahead",
       {100.5F, 5.5F, 100.5F},
       {0, 0, 1},
       true,
       {100, 5, 110},
       {100, 5, 109},
       {100, 5, 109}},
      {"down to the floor",
       {10.5F, 5.5F, 10.5F},
       {0, -1, 0},
       true,
       {10, 0, 10},
       {10, 1, 10},
       {10, 1, 10}},
      {"from above the map",
       {50.5F, 80, 50.5F},
       {0, -1, 0},
       true,
       {50, 0, 50},
       {50, 1, 50},
       {50, 1, 50}},
      {"out of reach", {100.5F, 5.5F, 100.5F}, {0, 0, -1.0F / 128}, false, {}, {}, {}},
      {"off the side", {1.5F, 5.5F, 200.5F}, {-1, 0, 0}, false, {}, {}, {}},
      {"into the sky", {100.5F, 5.5F, 100.5F}, {0, 1, 0}, false, {}, {}, {}},
      {"not a number", {100.5F, 5.5F, 100.5F}, {NAN, 0, 1}, false, {}, {}, {}},
      {"diagonal",
       {100.5F, 5.5F, 100.5F},
       {0.6F, 0, 0.8F},
       true,
       {103, 5, 103},
       {102, 5, 103},
       {102, 5, 103}},
      // From inside a block: that block is hit, but a block is built only in front of the next
      // one that follows air.
      {"from inside",
       {200.5F, 5.5F, 200.5F},
       {0, 0, 1},
       true,
       {200, 5, 200},
       {200, 5, 200},
       {200, 5, 204}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled with a value no case expects, so an output the cast leaves unwritten is noticed.
    int cell[3] = {-7, -7, -7}, previous[3] = {-7, -7, -7};
    ASSERT_EQ(camera_ray_cast(1, c.origin, c.direction, cell, previous), c.found);
    if (!c.found)
      continue;
    for (int k = 0; k < 3; k++) {
      EXPECT_EQ(cell[k], c.cell[k]) << k;
      EXPECT_EQ(previous[k], c.previous[k]) << k;
    }
    int build[3];
    // With first argument 0 the cell to build in comes back as the main result, and previous may
    // be null.
    ASSERT_TRUE(camera_ray_cast(0, c.origin, c.direction, build, nullptr));
    for (int k = 0; k < 3; k++)
      EXPECT_EQ(build[k], c.build[k]) << "the build cell, " << k;
  }
}

TEST_F(Camera, PickAndHitTestTheBlockInView) {
  map_set(100, 5, 104, 0x808080);
  camera_place(100.5F, 5.5F, 100.5F);
  int cell[3];
  // Picking starts at the camera and goes along its angles, here +z. First argument 0 gives the
  // cell to build in and 1 the block itself, as in camera_ray_cast.
  ASSERT_TRUE(camera_pick_block(0, cell));
  EXPECT_EQ(cell[0], 100);
  EXPECT_EQ(cell[1], 5);
  EXPECT_EQ(cell[2], 103) << "the cell in front of the face looked at";
  ASSERT_TRUE(camera_pick_block(1, cell));
  EXPECT_EQ(cell[2], 104);

  const float origin[3] = {100.5F, 5.5F, 100.5F}, direction[3] = {0, 0, 1};
  struct camera_hit hit;
  camera_hit_test(&hit, -1, origin, direction, 128);
  EXPECT_EQ(hit.kind, HIT_BLOCK);
  // Measured to the face of the block at z = 104, not to its centre: 104 - 100.5 = 3.5. That is
  // also why a range of 3 finds nothing.
  EXPECT_FLOAT_EQ(hit.distance, 3.5F);
  EXPECT_FLOAT_EQ(hit.pos[2], 104);
  EXPECT_EQ(hit.previous[2], 103);
  camera_hit_test(&hit, -1, origin, direction, 3);
  EXPECT_EQ(hit.kind, HIT_NOTHING) << "farther than the range";
  // A miss leaves the largest float as the distance, so it compares as farther than any real hit.
  EXPECT_EQ(hit.distance, FLT_MAX);

  // From a player's eyes: the local one aims along the camera's view.
  put(0, 100.5F, 4.4F, 100.5F);
  // The eyes are 1.1 above the player's 4.4, at 5.5, so this is the same ray as before and gives
  // the same 3.5.
  camera_hit_test_from_player(&hit, 0, 128);
  EXPECT_EQ(hit.kind, HIT_BLOCK);
  EXPECT_FLOAT_EQ(hit.distance, 3.5F);
  camera_hit_test_from_player(&hit, 300, 128);
  // No player was put at id 300. The struct still holds the hit from the call before, so this also
  // shows that it is written over.
  EXPECT_EQ(hit.kind, HIT_NOTHING);
}

} // namespace
