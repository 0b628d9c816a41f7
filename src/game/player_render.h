// Players drawn from their body-part models, posed from the record: walk cycle, tool swings,
// recoil. The same posing tests a ray against the parts, so a shot hits what is drawn.
#pragma once

struct player;

struct ray {
  float origin[3];
  float direction[3];
};

// Bits of player_hit.parts, and the index of each part's distance.
enum {
  PLAYER_HIT_HEAD = 1,
  PLAYER_HIT_TORSO = 2,
  PLAYER_HIT_LEG1 = 4,
  PLAYER_HIT_LEG2 = 8,
  PLAYER_HIT_ARMS = 16,
};
struct player_hit {
  int parts;
  float distance[5]; // by bit: head, torso, first leg, second leg, arms
};

// The other player nearest along the camera's view; id -1 for none.
struct crosshair {
  int id;
  int body_part; // HIT_TORSO ...
  float distance;
};
extern struct crosshair crosshair_target;

// Draws the player when draw is set and tests the ray against its parts when ray and hit are
// given; the slot id (none outside the table) keeps where it was drawn. Needs the models
// loaded; drawing needs the GL context.
void player_render(const struct player* p, int id, const struct ray* ray, bool draw,
                   struct player_hit* hit);
// The other players near the camera and in view, and the crosshair's target among them.
void players_render();
// The spade's swing of the player in slot id: angles in degrees about x and about y.
void player_tool_angles(const struct player* p, int id, float angles[2]);
// The first-person item's shift for recoil, digging and a cooking grenade (the local slot's).
void player_item_offset(const struct player* p, int id, float offset[3]);
// Which hit part counts for a shot (head, torso, legs, arms) as a body part (HIT_*), with its
// distance; false when no part was hit.
bool player_hit_part(const struct player_hit* hit, int* body_part, float* distance);
