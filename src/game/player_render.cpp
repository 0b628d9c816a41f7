/*
 * Builds each player's pose from body, held-item and name pieces, and uses the same posed matrices
 * both to draw and to test a ray against body parts. players_render walks the slots once per call,
 * and player_render works on local copies of the screen box and gun tip, which it stores in the
 * slot when the pose is done. In between, player_pose chooses between a corpse, a full body and a
 * first-person item. The matrix stack is shared state, so a part must be posed after the
 * transforms it inherits and before the pop that removes them.
 */
#include "game/player_render.h"
#include "core/angle.h"

#include "core/settings.h"
#include "game/camera.h"
#include "game/match.h"
#include "game/network_packets.h"
#include "game/player.h"
#include "game/weapon.h"
#include "platform/clock.h"
#include "platform/font.h"
#include "render/matrix.h"
#include "render/model.h"
#include "world/map.h"

#include <GL/glew.h>
#include <cmath>
#include <cstring>

// An id of -1 means nobody is under the crosshair; the distance is the bound a first hit has to
// beat.
struct crosshair crosshair_target = {-1, 0, 1024.0F};

// 0 to 1 and back: -1 at 0, 1 at a half, -1 at 1.
static float tri(float q) {
  return q < 0.5F ? 4.0F * q - 1.0F : 3.0F - 4.0F * q;
}

// Because it uses floorf, the result stays in 0 to 1 for negative input too: -0.25 gives 0.75.
static float frac(float v) {
  return v - floorf(v);
}

// Turns the model's forward (+z) toward the direction.
static void face(float x, float y, float z) {
  matrix_face(x, y, z);
  matrix_rotate(90.0F, 0.0F, 1.0F, 0.0F);
}

// What every part of one player's pose needs. The players table is read-only here, so screen_box
// and gun_tip point at buffers owned by player_render and must not outlive its call.
struct pose {
  const struct player* p;
  int id;
  const struct ray* ray;
  bool draw;
  struct player_hit* hit;
  float* screen_box; // what the drawing finds, kept in the slot at the end
  float* gun_tip;
};

// Draws a part where the model matrix puts it, widens the player's screen box and tests the
// ray; bit 0 tests nothing.
static void pose_part(const struct pose* s, struct kv6_model* model, int team, int bit) {
  if (s->draw) {
    matrix_upload_modelview();
    model_draw(model, team);
    model_screen_bounds(model, s->screen_box);
  }
  // The bit test also protects the index below, since counting trailing zeros of 0 is undefined.
  // The bit's position selects the distance slot: bit 4 uses distance[2]. A slot means something
  // only while its bit is set in parts.
  if (bit && s->ray && s->hit) {
    struct camera_box b;
    model_world_box(model, b.min, b.max);
    float d = camera_ray_box_distance(&b, s->ray->origin, s->ray->direction);
    if (d != -1.0F) {
      s->hit->parts |= bit;
      s->hit->distance[__builtin_ctz((unsigned)bit)] = d;
    }
  }
}

// Spade rotation in degrees: angles[0] about x, angles[1] about y. Both stay 0 once a swing is
// older than 0.2 s or a dig older than 1 s.
void player_tool_angles(const struct player* p, int id, float angles[2]) {
  angles[0] = angles[1] = 0;
  float a = clock_now() - p->spade_time;
  if ((p->spade_action == 1 && a > 0.2F) || (p->spade_action == 2 && a > 1.0F))
    return;
  bool own_view = id == local_player.id && camera.mode == CAMERA_FIRST_PERSON;
  if (!own_view) {
    // Seen from outside, the buttons set the pace, and the primary wins if both are down. At 2.5
    // cycles a second a swing climbs from 0 to 60 degrees in 0.2 s (30 at 0.1 s); at 0.5 a dig
    // takes 1 s for the same climb.
    float rate = (p->weapon_input & PLAYER_INPUT_PRIMARY)     ? 2.5F
                 : (p->weapon_input & PLAYER_INPUT_SECONDARY) ? 0.5F
                                                              : 0.0F;
    if (rate > 0)
      angles[0] = (tri(frac(a * rate)) + 1.0F) * 0.5F * 60.0F;
    return;
  }
  if (p->spade_action == 1) {
    // Falls from 90 degrees towards 0 over the swing: 45 at 0.1 s.
    angles[0] = (1.0F - frac(5.0F * a)) * 90.0F;
  } else if (p->spade_action == 2) {
    // A dig has three phases: wind up until 0.4 s (30 degrees at 0.2 s), hold at 60 until 0.7 s,
    // then swing back (30 again at 0.85 s). player_item_offset uses the same limits for its
    // thrust, so change them together.
    if (a <= 0.4F) {
      angles[0] = 60.0F - (1.0F - frac(2.5F * a)) * 60.0F;
      angles[1] = -a / 0.4F * 22.5F;
    } else if (a <= 0.7F) {
      angles[0] = 60.0F;
      angles[1] = -22.5F;
    } else if (a <= 1.0F) {
      angles[0] = (1.0F - frac((a - 0.7F) / 0.3F)) * 60.0F;
      angles[1] = (a - 0.7F) / 0.4F * 22.5F - 22.5F;
    }
  }
}

// Extra shift of the held item in the local first-person view. It is zero for everyone else,
// including a player watched through their eyes, and until WEAPON_TOOL_DELAY has passed since the
// last tool use.
void player_item_offset(const struct player* p, int id, float offset[3]) {
  offset[0] = offset[1] = offset[2] = 0;
  float now = clock_now();
  if (id != local_player.id || camera.mode != CAMERA_FIRST_PERSON ||
      now - p->tool_use_time < WEAPON_TOOL_DELAY)
    return;
  switch (p->held_tool) {
  case TOOL_GUN: {
    static const float kicks[3] = {0.3F, 0.125F, 0.75F};
    float delay = weapon_fire_delay(p->weapon), elapsed = now - local_player.last_shot;
    // The recoil is strongest at the shot and fades linearly to 0 when the next shot is due:
    // halfway through the delay weapon 0 sits at -0.15. Weapon codes above 2 use the first kick,
    // which keeps the index inside the table.
    if (elapsed < delay && local_player.magazine > 0)
      offset[2] = kicks[p->weapon < 3 ? p->weapon : 0] * -(delay - elapsed) / delay;
    break;
  }
  case TOOL_SPADE: {
    float k = now - p->spade_time;
    if (p->spade_action == 2 && k <= 1.0F) {
      // The thrust grows to 0.8 while the spade is held at its full angle, then returns: 0.4 at
      // 0.55 s, 0.8 at 0.7 s, 0 at 1 s.
      if (k > 0.4F && k <= 0.7F)
        offset[2] = (k - 0.4F) / 0.3F * 0.8F;
      else if (k > 0.7F)
        offset[2] = (0.3F - (k - 0.7F)) / 0.3F * 0.8F;
    }
    break;
  }
  case TOOL_GRENADE:
    if (p->weapon_input & PLAYER_INPUT_PRIMARY) {
      // The arm draws back for as long as the button is held, with no limit here: 0.65 after half
      // a second.
      float k = (now - p->primary_time) * 1.3F;
      offset[0] = -k;
      offset[1] = k;
    }
    break;
  default:
    break;
  }
}

// The name over a player, turned toward the free camera.
static void render_name(const struct player* p, float height) {
  // The colour lookup uses the team as an index, so the caller must admit only teams 0 and 1.
  matrix_push();
  matrix_translate(p->visual_pos[0], p->visual_pos[1] + height + 1.25F, p->visual_pos[2]);
  matrix_rotate(camera.angle_h / ANGLE_PI * 180.0F + 180.0F, 0, 1, 0);
  // Converts radians to degrees so that an angle_v of a quarter turn gives no tilt.
  matrix_rotate(camera.angle_v / -ANGLE_PI * 180.0F + 90.0F, 1, 0, 0);
  matrix_scale(0.010869565F);
  matrix_upload_modelview();
  const uint8_t* c = model_team_colors[p->team];
  glColor3ub(c[0], c[1], c[2]);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.5F);
  // Without the depth test the name shows through walls and bodies. It has to come back on before
  // the next model is drawn.
  glDisable(GL_DEPTH_TEST);
  font_select(FONT_FIXEDSYS);
  font_draw_centered(0, 0, 64, p->name);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);
  glColor3f(1, 1, 1);
  matrix_pop();
}

static void render_dead(const struct pose* s, float ox, float oz) {
  const struct player* p = s->p;
  matrix_push();
  matrix_translate(p->pos[0], p->pos[1] + 0.25F, p->pos[2]);
  // A body still in the water bobs.
  bool floating = p->velocity[1] < 0.05F && p->pos[1] < 1.5F;
  float t = clock_now();
  // The sine is shifted to run from -2 to 0, so the body sinks by up to 0.3 and never rises above
  // its resting height.
  if (floating)
    matrix_translate(0, (sinf(1.5F * t) - 1.0F) * 0.15F, 0);
  face(ox, 0, oz);
  if (floating)
    matrix_rotate(5.0F * sinf(1.5F * t), 1, 0, 0);
  // Bit 0 keeps a corpse from stopping the ray.
  pose_part(s, &model_playerdead, p->team, 0);
  matrix_pop();
}

// Torso and legs, with the legs swinging in the walk cycle.
// The intel this player carries, if any: 0 for team 1's, 1 for team 2's, -1 for none.
static int carried_intel(int id) {
  if (match.mode != MODE_INTEL)
    return -1;
  const struct match_intel* m = &match.intel;
  // The first byte of each intel's data is taken as a carrier id only while that intel's bit in
  // intel_held is set; otherwise a matching number means nothing.
  const uint8_t carrier[2] = {m->team_1_intel[0], m->team_2_intel[0]};
  for (int team = 0; team < 2; team++)
    if ((m->intel_held >> team & 1) && carrier[team] == id)
      return team;
  return -1;
}

static void render_body(const struct pose* s, int id, float height, float ox, float oz,
                        bool crouched) {
  const struct player* p = s->p;
  struct kv6_model* torso = crouched ? &model_playertorsoc : &model_playertorso;
  struct kv6_model* leg = crouched ? &model_playerlegc : &model_playerleg;
  matrix_push();
  matrix_translate(p->visual_pos[0], p->visual_pos[1] + height, p->visual_pos[2] - 0.01F);
  // The vertical part of the facing is dropped, so the torso and legs stay upright while the head
  // and arms follow the look up and down.
  face(ox, 0, oz);
  pose_part(s, torso, p->team, PLAYER_HIT_TORSO);
  int intel = carried_intel(id);
  if (intel >= 0 && s->draw) {
    // On the torso's back, leaning forward with it when crouched.
    matrix_push();
    matrix_translate(0, 0, -(float)torso->size_y * torso->scale * 0.5F);
    if (crouched)
      matrix_rotate(-45.0F, 1, 0, 0);
    // Coloured by the intel's own team, not the carrier's.
    pose_part(s, &model_intel, intel, 0);
    matrix_pop();
  }

  // Forward and sideways speed against the horizontal facing.
  float sl = sqrtf(ox * ox + oz * oz);
  // Looking straight up or down leaves no horizontal facing; +x stands in and avoids a division by
  // zero.
  float sx = sl > 0 ? ox / sl : 1, sz = sl > 0 ? oz / sl : 0;
  float vx = p->velocity[0], vz = p->velocity[2];
  // u is the speed along the facing and w the speed across it. w already includes its factor of 4,
  // while u gets its own in the leg rotation below.
  float u = vx * sx + vz * sz;
  float w = 4.0F * (vz * sx - vx * sz);
  float period = (p->input_keys & PLAYER_KEY_SPRINT) ? 0.3846154F : 0.5F;
  // Runs from -1 to 1 during one period after walk_time, passing 0 halfway. Reversing it by
  // walk_phase lets the next half of the cycle swing back from where the last one ended.
  float swing = 2.0F * (clock_now() - p->walk_time) / period - 1.0F;
  if (p->walk_phase == 0)
    swing = -swing;

  float side = ((float)torso->size_x - (float)leg->size_x) * 0.1F / 2.0F;
  float drop = (float)torso->size_z * 0.1F * (crouched ? 0.6F : 1.0F);
  float back = crouched ? (float)torso->size_z * 0.075F : 0.0F;
  for (int k = 0; k < 2; k++) {
    float sign = k == 0 ? 1.0F : -1.0F;
    matrix_push();
    // Still inside the torso's matrix, so the legs inherit its position and turn.
    matrix_translate(sign * side, -drop, -back);
    // The sign sets the legs in opposition. A forward speed of 0.25 at full swing gives 45
    // degrees.
    matrix_rotate(sign * 4.0F * u * swing * 45.0F, 1, 0, 0);
    matrix_rotate(sign * w * swing * 45.0F, 0, 0, 1);
    pose_part(s, leg, p->team, k == 0 ? PLAYER_HIT_LEG1 : PLAYER_HIT_LEG2);
    matrix_pop();
  }
  matrix_pop();
}

// Returns null when nothing is to be drawn in the hand.
static struct kv6_model* held_model(const struct player* p, bool first_person) {
  switch (p->held_tool) {
  case TOOL_SPADE:
    return &model_spade;
  case TOOL_BLOCK:
    // The block model is shared by all players, so the tint must be set again just before each
    // draw.
    model_set_tint(&model_block, p->block_color);
    return &model_block;
  case TOOL_GUN:
    if (first_person && (p->weapon_input & PLAYER_INPUT_SECONDARY))
      return nullptr; // aiming looks through the sights
    return p->weapon == 1 ? &model_smg : p->weapon == 2 ? &model_shotgun : &model_semi;
  case TOOL_GRENADE:
    return &model_grenade;
  default:
    return nullptr;
  }
}

// Arms (seen from outside) and the held item; also where the muzzle is.
static void render_item(const struct pose* s, float height, const float* o, bool first_person,
                        bool crouched) {
  const struct player* p = s->p;
  float now = clock_now();
  bool sprinting = (p->input_keys & PLAYER_KEY_SPRINT) && !crouched;
  float angles[2];
  player_tool_angles(p, s->id, angles);
  matrix_push();
  matrix_translate(p->visual_pos[0], p->visual_pos[1] + height, p->visual_pos[2]);
  if (first_person) {
    face(o[0], o[1], o[2]);
    matrix_translate(0, -0.2F, -0.2F);
    float offset[3];
    player_item_offset(p, s->id, offset);
    float speed = sqrtf(p->velocity[0] * p->velocity[0] + p->velocity[2] * p->velocity[2]);
    // The sway repeats every second and scales with horizontal speed: at 0.25 the item moves 0.1
    // either way, and it rests when the player stands still.
    matrix_translate(offset[0], offset[1], offset[2] + 4.0F * speed * 0.1F * tri(frac(now)));
    if (sprinting)
      matrix_rotate(45.0F, 1, 0, 0);
    // After a placement or throw the item starts tilted by 45 degrees and levels out over half a
    // second: 22.5 at 0.25 s.
    if (now - p->tool_use_time < 0.5F)
      matrix_rotate(45.0F - 90.0F * (now - p->tool_use_time), 1, 0, 0);
    if (p->held_tool == TOOL_SPADE && camera.mode != CAMERA_FIRST_PERSON) {
      matrix_rotate(angles[0], 1, 0, 0);
      matrix_rotate(angles[1], 0, 1, 0);
    }
  } else {
    matrix_translate(0, 0.1F * (float)crouched - 0.2F, 0);
    face(o[0], o[1], o[2]);
    if (sprinting)
      matrix_rotate(45.0F, 1, 0, 0);
    if (p->held_tool == TOOL_SPADE) {
      matrix_rotate(angles[0], 1, 0, 0);
      matrix_rotate(angles[1], 0, 1, 0);
    }
    // The arms are posed after the sprint and spade rotations, so the ray test sees them where
    // they are drawn.
    pose_part(s, &model_playerarms, p->team, PLAYER_HIT_ARMS);
  }

  matrix_translate(-0.34F, 0, 1);
  if (first_person && p->held_tool == TOOL_SPADE && now - p->tool_use_time >= 0.5F) {
    // The spade turns about a point half its height up.
    float lift = ((float)model_spade.size_z * 0.5F - model_spade.pivot_z) * 0.1F;
    matrix_translate(0, lift, 0);
    matrix_rotate(angles[0], 1, 0, 0);
    matrix_rotate(angles[1], 0, 1, 0);
    matrix_translate(0, -lift, 0);
  }
  if (struct kv6_model* item = held_model(p, first_person))
    pose_part(s, item, p->team, 0);

  // Two points one unit apart on the item's x axis. The final 1 makes the matrix's translation
  // apply to both, and it cancels in the subtraction, leaving a pure direction. This runs even
  // when no item is drawn.
  float tip[4] = {0.1F, 0, -0.3F, 1}, along[4] = {1.1F, 0, -0.3F, 1};
  matrix_transform(tip);
  matrix_transform(along);
  for (int k = 0; k < 3; k++) {
    s->gun_tip[k] = tip[k];
    s->gun_tip[3 + k] = tip[k] - along[k];
  }
  matrix_pop();
}

static void player_pose(const struct pose* s, int id, float height, const float* o, bool crouched);

// Poses one player; draw and ray work independently, so a call can test hits without drawing. When
// hit is given, its parts are cleared first but its distances are not.
void player_render(const struct player* p, int id, const struct ray* ray, bool draw,
                   struct player_hit* hit) {
  float screen_box[6], gun_tip[6];
  // Starting from the stored values keeps the last gun tip for a dead player, whose pose ends
  // before the item.
  memcpy(screen_box, p->screen_box, sizeof(screen_box));
  memcpy(gun_tip, p->gun_tip, sizeof(gun_tip));
  const struct pose s = {p, id, ray, draw, hit, screen_box, gun_tip};
  // Minimum above maximum marks an empty box, so the first part drawn sets both ends. If nothing
  // is drawn it is stored that way.
  screen_box[0] = screen_box[1] = 2147483648.0F;
  screen_box[3] = screen_box[4] = -2147483648.0F;
  if (hit)
    hit->parts = 0;

  bool local = id == local_player.id;
  bool crouched = p->input_keys & PLAYER_KEY_CROUCH;
  float height = local ? (crouched ? 1.05F : 1.1F) : (crouched ? 0.8F : 0.85F);
  float o[3] = {p->orientation_smooth[0], p->orientation_smooth[1], p->orientation_smooth[2]};
  // The smoothed facing need not have unit length. A zero vector falls back to +x.
  float length = sqrtf(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
  if (length > 0)
    for (float& v : o)
      v /= length;
  else
    o[0] = 1;

  // Poses start from the world's origin, whatever the model matrix held.
  matrix_select(matrix_model);
  matrix_push();
  matrix_identity();
  player_pose(&s, id, height, o, crouched);
  matrix_pop();
  player_set_drawn(id, screen_box, gun_tip);
}

static void player_pose(const struct pose* sp, int id, float height, const float* o,
                        bool crouched) {
  const struct pose& s = *sp;
  const struct player* p = s.p;
  bool local = id == local_player.id;
  if (s.draw) {
    // The light is set from the player's map cell before any part is drawn.
    model_set_light(map_int(p->visual_pos[0]), map_int(p->visual_pos[1]),
                    map_int(p->visual_pos[2]));
    if (camera.mode == CAMERA_FREE && !camera.eyes && p->team != TEAM_SPECTATOR && p->team < 2)
      render_name(p, height);
  }
  if (!p->alive) {
    // The local player's own corpse is left out while the falling camera is active.
    if (s.draw && !(local && camera.mode == CAMERA_FALLING))
      render_dead(&s, o[0], o[2]);
    return;
  }

  // True for the local player's own view and for a followed player seen through their eyes. Head,
  // torso, legs and arms are then neither drawn nor tested, leaving just the held item.
  bool first_person = (local && camera.mode == CAMERA_FIRST_PERSON) ||
                      (id == camera.follow_id &&
                       (camera.mode == CAMERA_FREE || camera.mode == CAMERA_FOLLOW) && camera.eyes);
  if (!first_person) {
    matrix_push();
    matrix_translate(p->visual_pos[0], p->visual_pos[1] + height, p->visual_pos[2]);
    face(o[0], o[1], o[2]);
    pose_part(&s, &model_playerhead, p->team, PLAYER_HIT_HEAD);
    matrix_pop();
    render_body(&s, id, height, o[0], o[2], crouched);
  }
  render_item(&s, height, o, first_person, crouched);
}

// Picks by fixed priority, not by distance: with the head at 5.2 and the torso at 5.0 the result
// is the head at 5.2. Both outputs are left untouched when it returns false.
bool player_hit_part(const struct player_hit* hit, int* body_part, float* distance) {
  static const struct {
    int bit, part;
  } order[] = {
      {PLAYER_HIT_HEAD, HIT_HEAD}, {PLAYER_HIT_TORSO, HIT_TORSO}, {PLAYER_HIT_LEG2, HIT_LEGS},
      {PLAYER_HIT_LEG1, HIT_LEGS}, {PLAYER_HIT_ARMS, HIT_ARMS},
  };
  for (const auto& o : order)
    if (hit->parts & o.bit) {
      *body_part = o.part;
      *distance = hit->distance[__builtin_ctz((unsigned)o.bit)];
      return true;
    }
  return false;
}

void players_render() {
  struct ray view;
  view.origin[0] = camera.x;
  view.origin[1] = camera.y;
  view.origin[2] = camera.z;
  camera_view_direction(view.direction);
  // Cleared on every call, so a target lasts only as long as the view ray still meets it.
  crosshair_target = {-1, 0, 1024.0F};
  float reach = settings.render_distance + 2.0F;
  float now = clock_now();
  for (int id = 0; id < PLAYERS_MAX; id++) {
    const struct player* p = &players[id];
    // Runs before the local player is skipped, and before the pose below reads the spade's state.
    if (p->connected)
      weapon_spade_update(id, now);
    if (id == local_player.id || !p->connected)
      continue;
    float dx = p->pos[0] - camera.x, dz = p->pos[2] - camera.z;
    // Compares squared horizontal distances, which saves the root; height does not count towards
    // the reach.
    if (frustum_box(p->pos[0], p->pos[1], p->pos[2], 1, 2) != 0 &&
        dx * dx + dz * dz <= reach * reach) {
      struct player_hit hit;
      player_render(p, id, &view, true, &hit);
      int part;
      float distance;
      // Each accepted hit lowers the bound, so the nearest player wins whatever the slot order,
      // and an equal distance keeps the earlier slot.
      if (player_hit_part(&hit, &part, &distance) && distance < crosshair_target.distance)
        crosshair_target = {id, part, distance};
    }
    // Heard and seen firing even when the player is out of view.
    weapon_remote_fire(id, now);
  }
}
