// Voxel models: the game's 21 KV6 files, loaded once and drawn at the model matrix either as
// shaded cubes or as screen-facing points. Black voxels are team voxels, drawn in the colour of
// the team passed to the draw. Main thread only.
#pragma once

#include "platform/glx.h"

#include <cstddef>
#include <cstdint>

struct kv6_voxel {
  uint16_t x;
  uint16_t y;
  uint16_t z;       // 0 at the bottom
  uint8_t visfaces; // file axes: bit 0 -x, 1 +x, 2 -y, 3 +y, 4 -z (up), 5 +z (down)
  uint32_t color;   // 0xRRGGBB, the normal index in the top byte
};

struct kv6_model {
  uint16_t size_x, size_y, size_z;
  float pivot_x;
  float pivot_y;
  float pivot_z;    // measured from the bottom
  uint8_t uploaded; // the buffers hold this model in the style current when they were built
  uint8_t tinted;   // colours come from tint_red/green/blue instead of the voxels
  struct gl_buffer buffers[2]; // [0] ordinary voxels, [1] team voxels
  struct kv6_voxel* voxels;    // surface voxels in file order; null when there are none
  int32_t voxel_count;
  float scale; // render units per voxel
  float tint_red, tint_green, tint_blue;
};

// Unit vectors in file axes, indexed by a voxel's normal index.
extern float model_normals[256][3];

// The colours of team voxels for teams 0 and 1 (red, green, blue); kept equal to the teams
// of the game being played through model_set_team_color (which ignores any other team).
extern uint8_t model_team_colors[2][3];
void model_set_team_color(int team, uint8_t red, uint8_t green, uint8_t blue);

extern struct kv6_model model_playerdead, model_playerhead, model_playertorso, model_playertorsoc,
    model_playerarms, model_playerleg, model_playerlegc, model_intel, model_cp, model_semi,
    model_smg, model_shotgun, model_spade, model_block, model_grenade, model_semitracer,
    model_smgtracer, model_shotguntracer, model_semicasing, model_smgcasing, model_shotguncasing;

// What the point style takes of the frame being drawn.
struct model_view {
  float eye[3]; // the camera, in blocks
  float fov;    // the vertical field of view, degrees
  float fog[3]; // the fog colour
  bool fog_on;  // the world pass has its fog set up
};
// Set by the frame's composer: the view as it is now. Unset, points are sized for
// settings.camera_fov, without fog.
extern void (*model_view_state)(struct model_view* view);

// Loads every model from kv6/; a missing file ends the program. Needs no GL context.
void model_load_all();
// Replaces the model's voxels with the file's. A file whose header, column counts and length
// do not agree is refused with a warning: the model is then empty and 0 is returned.
// The model must be zeroed or earlier loaded.
int kv6_load(struct kv6_model* model, const uint8_t* data, size_t size);
// Draws at matrix_model in the style of settings.voxlap_models; team 0 or 1, any other value
// for none. The first draw of a model builds its buffers; in the cube style it draws nothing.
void model_draw(struct kv6_model* model, int team);
// Draws the model's voxels in one colour (red, green, blue, 0 to 255) from now on.
void model_set_tint(struct kv6_model* model, const uint8_t color[3]);
void model_release(struct kv6_model* model);
// Drops the buffers of every model, so the next draws rebuild them in the current style.
void model_release_all();
// GL light 0 as the map lights the block; (-1, -1, -1) for no particular place.
void model_set_light(int x, int y, int z);
// Widens the screen extent box (min x, y, z, max x, y, z; only x and y change) by the
// model's box through projection * view * model.
void model_screen_bounds(const struct kv6_model* model, float box[6]);
// The axis-aligned box around the model's box under matrix_current, for hit tests.
void model_world_box(const struct kv6_model* model, float min[3], float max[3]);
