// Where the world is seen from (overview, first person, free spectator, follow, falling), and
// the geometry aiming relies on: boxes, walking a ray along the block grid, the hit test.
#pragma once

enum {
  CAMERA_OVERVIEW = 0,
  CAMERA_FIRST_PERSON = 1,
  CAMERA_FREE = 2,
  CAMERA_FOLLOW = 3,
  CAMERA_FALLING = 4,
};

// Where the camera is and how it moves; changed only through the functions below.
struct camera_state {
  int mode; // CAMERA_*
  // Client axes.
  float x, y, z;
  // Radians; the view direction is (sin h sin v, cos v, cos h sin v).
  float angle_h, angle_v;
  float velocity[3];
  int follow_id; // 0 to 255
  bool eyes;     // spectators look through the followed player's eyes
  float distance;
  // The local player's height for its first-person item: visual y less 0.4 of its y velocity.
  float first_person_height;
};
extern const struct camera_state& camera;

void camera_set_mode(int mode);
void camera_place(float x, float y, float z);
// Sets the angles, then keeps the vertical one within [0.005, 3.14] and wraps the horizontal
// one into [0, 6.283).
void camera_set_angles(float h, float v);
// Adds to the angles, then keeps them in range as camera_set_angles does.
void camera_turn(float dh, float dv);
void camera_follow(int id);
void camera_set_eyes(bool eyes);
void camera_set_distance(float distance);
// A copy of the whole record, and the record made that copy again (demo seeking, tests).
struct camera_state camera_save();
void camera_restore(const struct camera_state* saved);

struct camera_box {
  float min[3];
  float max[3];
};

enum { HIT_NOTHING = 0, HIT_BLOCK = 1, HIT_PLAYER = 2 };
enum { HIT_TORSO = 0, HIT_HEAD = 1, HIT_ARMS = 2, HIT_LEGS = 3 };

struct camera_hit {
  int kind;     // HIT_*
  float pos[3]; // the block's corner, or the player's pos
  float distance;
  int previous[3]; // the cell before the block, on the side the ray came from
  int player_id;
  int body_part; // HIT_TORSO ...
};

// Advances the current mode by t seconds.
void camera_update(float t);
// Loads matrix_view with the view of the current mode.
void camera_apply();
// Degrees: narrower while the viewed player aims its gun.
float camera_fov();
// Lets the local player's camera fall away from (x, y, z), then follow player id.
void camera_start_falling(int id, float x, float y, float z);
void camera_view_direction(float direction[3]);
// Moves the follow id by step (+1 or -1) at least once, on to the next player the local
// player may watch; at most two rounds of the table.
void camera_follow_step(int step);
// Follows the nearest living player the local player may watch other than the one followed;
// unchanged when there is none.
void camera_follow_nearest();

void camera_box_set_size(struct camera_box* b, float x, float y, float z);
void camera_box_set_center(struct camera_box* b, float x, float y, float z);
// Whether any solid block's cell overlaps the box.
bool camera_box_hits_map(const struct camera_box* b);

// Distance to where the ray enters the box (negative when it starts inside), or -1 when it
// misses or the box lies behind.
float camera_ray_box_distance(const struct camera_box* b, const float origin[3],
                              const float direction[3]);
// Walks the cells toward origin + 128 direction. Mode 1: the first solid cell, and the one
// before it in previous (may be null). Mode 0: the air cell in front of the first solid cell
// that follows air. False when the walk leaves the map or ends first.
bool camera_ray_cast(int mode, const float origin[3], const float direction[3], int cell[3],
                     int previous[3]);
// camera_ray_cast from the camera along its view direction.
bool camera_pick_block(int mode, int cell[3]);
// The nearest block within range (horizontally) along the ray; skip_id is a player left out.
void camera_hit_test(struct camera_hit* result, int skip_id, const float origin[3],
                     const float direction[3], float range);
// camera_hit_test from the player's eyes along its facing (the camera's view for the local player).
void camera_hit_test_from_player(struct camera_hit* result, int id, float range);
