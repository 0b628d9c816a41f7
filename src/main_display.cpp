/*
 * Draws one frame in layers: the world, the active screen's own 3D hook, its 2D overlay and, on
 * top, the console. The world pass sets projection and view first, since the light, the fog and
 * the sun's direction are all worked out from the view. Fog setup and teardown bracket everything
 * drawn in the world, and fog_active tells the models' style callback which side of that bracket
 * it is on. GL state is shared by all the passes, so each one puts back what the next relies on,
 * such as depth writes, the depth range and texture unit 0.
 */
#include "main_display.h"
#include "core/angle.h"
#include "platform/glx.h"

#include "core/settings.h"
#include "game/camera.h"
#include "game/grenade.h"
#include "game/map_debris.h"
#include "game/match.h"
#include "game/network_packets.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/player_render.h"
#include "game/session.h"
#include "game/tracer.h"
#include "game/weapon.h"
#include "hud/hud.h"
#include "hud/hud_console.h"
#include "net/network_map.h"
#include "platform/font.h"
#include "platform/texture.h"
#include "platform/window.h"
#include "render/chunk.h"
#include "render/map_damage.h"
#include "render/matrix.h"
#include "render/model.h"
#include "world/map.h"

#include <GL/glew.h>
#include <algorithm>
#include <cmath>

// Written by the world pass only, so a frame without a world keeps the last direction.
float light_direction[3];
int fog_active = 0;

// Needs the view matrix to be final. Both ways of fogging depend on horizontal distance from the
// camera, one by a spotlight far overhead and the other by a texture.
static void display_fog_setup() {
  const float d = settings.render_distance;
  if (settings.smooth_fog) {
    // Lights are placed in world coordinates.
    matrix_select(matrix_model);
    matrix_push();
    matrix_identity();
    // GL transforms a light's position and spot direction by the modelview current at the call, so
    // this upload must come before the glLightfv calls.
    matrix_upload_modelview();
    matrix_pop();
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT1);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT, GL_DIFFUSE);
    const float ambient[4] = {fog_color[0], fog_color[1], fog_color[2], 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    const float position[4] = {camera.x, 64 * d * 0.0625F, camera.z, 1};
    const float direction[3] = {0, -1, 0};
    const float diffuse[4] = {1, 1, 1, 1};
    // The negative of the global ambient: at the middle of the spot the two cancel and the diffuse
    // colour remains, while outside the cone only the fog's ambient is left.
    const float dark[4] = {-fog_color[0], -fog_color[1], -fog_color[2], 1};
    glLightfv(GL_LIGHT1, GL_POSITION, position);
    glLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, direction);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT1, GL_AMBIENT, dark);
    // The angle comes to about 14.6 degrees. With d = 128 the light hangs at 512, so ground 128
    // away lies 14 degrees off the axis, where the exponent of 128 leaves some 2% of the light.
    glLightf(GL_LIGHT1, GL_SPOT_CUTOFF, tanf(16.0F / 64.0F) / ANGLE_PI * 180.0F);
    glLightf(GL_LIGHT1, GL_SPOT_EXPONENT, 128);
    // Geometry that sends no normals is lit as if facing straight up, towards the light.
    glNormal3f(0, 1, 0);
  } else {
    // A radial gradient on the second texture unit, full at the render distance.
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    const float color[4] = {fog_color[0], fog_color[1], fog_color[2], 1};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, color);
    // GL_BLEND mixes by the texel: 0 keeps the fragment's colour, 1 gives the fog colour set
    // above.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, texture_gradient.texture_id);
    // Beyond the render distance the coordinates leave 0 to 1; clamping holds the gradient's edge
    // there instead of repeating it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The planes are given while the modelview holds only the view: world coordinates.
    matrix_select(matrix_model);
    matrix_push();
    matrix_identity();
    matrix_upload_modelview();
    matrix_pop();
    // Works out as 0.5 + 0.5 * (x - camera.x) / d. With d = 128 and the camera at x = 100, x = 100
    // gives 0.5, the gradient's centre, and x = 228 gives 1, its edge.
    const float t_plane[4] = {0.5F / d, 0, 0, 0.5F - 0.5F * camera.x / d};
    const float s_plane[4] = {0, 0, 0.5F / d, 0.5F - 0.5F * camera.z / d};
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glTexGenfv(GL_S, GL_EYE_PLANE, s_plane);
    glTexGenfv(GL_T, GL_EYE_PLANE, t_plane);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glActiveTexture(GL_TEXTURE0);
  }
  fog_active = 1;
}

// Undoes the branch that setup took, so settings.smooth_fog must not change between the two calls.
static void display_fog_teardown() {
  if (settings.smooth_fog) {
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_LIGHT1);
    glDisable(GL_LIGHTING);
    // GL's default global ambient.
    const float ambient[4] = {0.2F, 0.2F, 0.2F, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    // Enabled by display_world after the terrain, not by the setup.
    glDisable(GL_FOG);
  } else {
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glBindTexture(GL_TEXTURE_2D, 0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
  }
  fog_active = 0;
}

// The local player's held item at the camera's eye height, in front of the world in first
// person, with the projection lowered a little.
static void display_first_person() {
  // A copy, so that the changed height does not reach the player's real state.
  struct player shown = players[local_player.id];
  shown.visual_pos[1] = camera.first_person_height;
  if (camera.mode == CAMERA_FIRST_PERSON)
    glDepthRange(0, 0.05);
  matrix_select(matrix_projection);
  matrix_push();
  matrix_translate(0, -0.25F, 0);
  matrix_upload_projection();
  matrix_select(matrix_model);
  player_render(&shown, local_player.id, nullptr, true, nullptr);
  matrix_select(matrix_projection);
  matrix_pop();
  matrix_upload_projection();
  matrix_select(matrix_model);
  glDepthRange(0, 1);
}

// The cells to build, in red where the stock runs out and white where it covers them.
static void display_outline() {
  const int(*cells)[3] = session.outline;
  int n = session.outline_count;
  if (n == 0)
    return;
  // When another player is followed, 50 stands in for a stock.
  int limit = session_follows_local() ? local_player.blocks : 50;
  matrix_upload_modelview();
  glColor3f(1, 0, 0);
  glLineWidth(1);
  // The outline shows through blocks and leaves no depth, so whatever is drawn after it can cover
  // it.
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnableClientState(GL_VERTEX_ARRAY);
  // From the last cell to the first, so the colour changes just once: with 5 cells and 3 blocks,
  // cells 4 and 3 are red, then 2, 1 and 0 white. White also wins on edges that both share.
  for (int i = n - 1; i >= 0; i--) {
    if (i + 1 <= limit)
      glColor3f(1, 1, 1);
    // The twelve edges of the unit cube at the cell's corner.
    const short x = (short)cells[i][0], y = (short)cells[i][1], z = (short)cells[i][2];
    const short X = (short)(x + 1), Y = (short)(y + 1), Z = (short)(z + 1);
    // Twelve edges of two ends make 24 vertices, a row each for the edges along x, y and z. GL
    // reads the array at the draw call, so it must live until then.
    const short edges[72] = {
        x, y, z, X, y, z, x, y, Z, X, y, Z, x, Y, z, X, Y, z, x, Y, Z, X, Y, Z,
        x, y, z, x, Y, z, X, y, z, X, Y, z, x, y, Z, x, Y, Z, X, y, Z, X, Y, Z,
        x, y, z, x, y, Z, X, y, z, X, y, Z, x, Y, z, x, Y, Z, X, Y, z, X, Y, Z,
    };
    glVertexPointer(3, GL_SHORT, 0, edges);
    gl_draw_arrays(GL_LINES, 0, 24);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
}

// A game-mode object at its wire position (x, y horizontal, z down).
static void display_object(struct kv6_model* model, const float* wire, int team) {
  // Wire (10, 20, 60) becomes x = 10, y = 4, z = 20.
  float x = wire[0], y = 64.0F - wire[2], z = wire[1];
  matrix_select(matrix_model);
  matrix_push();
  matrix_translate(x, y, z);
  model_set_light(map_int(x), map_int(y), map_int(z));
  matrix_upload_modelview();
  model_draw(model, team);
  matrix_pop();
}

// The intels and tents, or the territories.
static void display_game_objects() {
  if (match.mode == MODE_INTEL) {
    const struct match_intel* m = &match.intel;
    float pos[3];
    const uint8_t* intels[2] = {m->team_1_intel, m->team_2_intel};
    const uint8_t* bases[2] = {m->team_1_base, m->team_2_base};
    for (int team = 0; team < 2; team++) {
      match_position(intels[team], pos);
      // A set bit in intel_held hides that intel here: the value 2 hides intels[1].
      if (!(m->intel_held >> team & 1) && match_placed(team))
        display_object(&model_intel, pos, team);
    }
    for (int team = 0; team < 2; team++) {
      match_position(bases[team], pos);
      // Placement slots 0 and 1 are the intels, 2 and 3 the bases.
      if (match_placed(2 + team) && map_object_visible(pos[0], 64.0F - pos[2], pos[1]))
        display_object(&model_cp, pos, team);
    }
  } else if (match.mode == MODE_TERRITORY) {
    // No more than 16 entries are read, whatever count the match state holds.
    int count = std::min<int>(match.territory.territory_count, 16);
    for (int k = 0; k < count; k++) {
      if (!match_placed(k))
        continue;
      const auto& t = match.territory.territories[k];
      const float pos[3] = {t.x, t.y, t.z};
      // Teams above 1 all draw as 2.
      display_object(&model_cp, pos, std::min<int>(t.team, 2));
    }
  }
}

static void display_world() {
  // The 2D part of the previous frame left the depth test off.
  glEnable(GL_DEPTH_TEST);
  glDepthRange(0, 1);
  chunk_update();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  matrix_select(matrix_projection);
  matrix_identity();
  matrix_perspective(camera_fov(), (float)settings.window_width / (float)settings.window_height,
                     0.1F, settings.render_distance + 64);
  matrix_upload_projection();
  matrix_select(matrix_view);
  matrix_identity();
  camera_apply();
  matrix_select(matrix_model);
  matrix_identity();
  matrix_upload_modelview();

  // With w = 0 this is a direction, turned by the view uploaded just above.
  const float light0[4] = {0, -1, 1, 0};
  glLightfv(GL_LIGHT0, GL_POSITION, light0);
  // The sun's direction (1, -3, 1) turned by the view; a direction, so no translation.
  const float* m = matrix_view;
  float v[3];
  for (int k = 0; k < 3; k++)
    v[k] = m[k] * 1 + m[4 + k] * -3 + m[8 + k] * 1;
  float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // For an unturned view this gives about (0.30, -0.90, 0.30); a zero length gives zeros rather
  // than a division by zero.
  for (int k = 0; k < 3; k++)
    light_direction[k] = length > 0 ? v[k] / length : 0;

  frustum_update();
  // While a map arrives there is no world to show.
  if (network_map_downloading)
    return;

  display_fog_setup();
  glShadeModel(settings.ambient_occlusion ? GL_SMOOTH : GL_FLAT);
  matrix_upload_modelview();
  chunk_draw_visible(camera.x, camera.y, camera.z);
  // The spotlight has fogged the terrain already, so GL's own fog starts only after it. At a
  // distance of 64 about 40% of a colour remains, at 128 under 3%.
  if (settings.smooth_fog) {
    glFogi(GL_FOG_MODE, GL_EXP2);
    glFogf(GL_FOG_DENSITY, 0.015F);
    glFogfv(GL_FOG_COLOR, fog_color);
    glEnable(GL_FOG);
  }
  glShadeModel(GL_FLAT);
  model_set_light(-1, -1, -1);
  matrix_upload_modelview();
  particles_render();
  tracers_render();
  grenades_render();
  map_damage_render();
  matrix_upload_modelview();
  display_game_objects();

  display_outline();
  if (!session.tools_held_back && hud_active->show_first_person)
    display_first_person();

  matrix_upload_modelview();
  players_render();
  matrix_upload_modelview();
  map_debris_render();
  matrix_upload_modelview();

  // A camera inside a block sees only the clear colour.
  if (!map_isair(map_int(camera.x), map_int(camera.y), map_int(camera.z)))
    glClear(GL_COLOR_BUFFER_BIT);
  // The early return for a downloading map comes before the setup, so the two stay paired.
  display_fog_teardown();
}

// Draws the UI kit's commands; the kit's y grows downward, GL's upward.
static void display_ui(ui_context* ui, struct hud_screen* screen) {
  const int h = settings.window_height;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_SCISSOR_TEST);
  ui_command* cmd = nullptr;
  while (ui_next_command(ui, &cmd)) {
    const ui_rect& r = cmd->rect;
    switch (cmd->type) {
    case UI_COMMAND_CLIP:
      // The scissor box starts at its lower edge, the draws below at their upper one: in a window
      // 600 high, y = 100 and h = 50 give 450 here and 500 there.
      glScissor(r.x, h - (r.y + r.h), r.w, r.h);
      break;
    case UI_COMMAND_RECT:
      glColor4ub(cmd->color.r, cmd->color.g, cmd->color.b, cmd->color.a);
      texture_draw_bound((float)r.x, (float)(h - r.y), (float)r.w, (float)r.h);
      break;
    case UI_COMMAND_TEXT:
      glColor4ub(cmd->color.r, cmd->color.g, cmd->color.b, cmd->color.a);
      font_draw((float)cmd->pos.x, (float)(h - cmd->pos.y), (float)hud_text_height(cmd->font),
                cmd->text);
      glEnable(GL_BLEND);
      break;
    case UI_COMMAND_ICON: {
      glColor4ub(cmd->color.r, cmd->color.g, cmd->color.b, cmd->color.a);
      float s = (float)(r.w < r.h ? r.w : r.h);
      // Flag icons count from 64, so icon 64 is cell 0.
      if (cmd->icon > 62) {
        // Flags from the atlas, two thirds as tall as wide.
        float u, v;
        texture_flag_cell(cmd->icon - 64, &u, &v);
        // Moving down a sixth of s centres the flag: with s = 24 it starts 4 lower and is 16 tall.
        texture_draw_region(&texture_ui_flags, (float)r.x, (float)(h - r.y) - 0.167F * s, s,
                            0.667F * s, u, v, 0.0703125F, 0.046875F);
      } else if (screen->icon_image) {
        char square = 0;
        struct texture* t = screen->icon_image(cmd->icon, &square);
        // The screen may have no picture for an icon; nothing is drawn then.
        if (t) {
          if (square)
            texture_draw(t, (float)r.x, (float)(h - r.y), s, s);
          else
            texture_draw(t, (float)r.x, (float)(h - r.y), (float)r.w, (float)r.h);
        }
      }
      glEnable(GL_BLEND);
      break;
    }
    default:
      break;
    }
  }
  // Left on, the last clip would also limit the next frame's glClear.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
}

// What the models' point style takes of this frame.
static void display_model_view(struct model_view* view) {
  view->eye[0] = camera.x;
  view->eye[1] = camera.y;
  view->eye[2] = camera.z;
  view->fov = camera_fov();
  for (int k = 0; k < 3; k++)
    view->fog[k] = fog_color[k];
  // Read when the callback runs: 1 inside the world's fog, 0 for models of a screen's draw_scene.
  view->fog_on = fog_active;
}

void display() {
  model_view_state = display_model_view;
  struct hud_screen* screen = hud_active;
  if (network_map_downloading)
    glClearColor(0, 0, 0, 1);
  else
    glClearColor(fog_color[0], fog_color[1], fog_color[2], fog_color[3]);
  // Without the world nothing tests depth: the world pass clears it for itself.
  if (!screen || !screen->show_world)
    glClear(GL_COLOR_BUFFER_BIT);
  if (!screen)
    return;
  if (screen->show_world)
    display_world();

  if (screen->draw_scene)
    screen->draw_scene();

  glDisable(GL_DEPTH_TEST);
  glDisable(GL_MULTISAMPLE);
  matrix_select(matrix_projection);
  matrix_identity();
  // One unit is one pixel, with the origin at the lower left.
  matrix_ortho(0, (float)settings.window_width, 0, (float)settings.window_height, -1, 1);
  matrix_select(matrix_view);
  matrix_identity();
  matrix_select(matrix_model);
  matrix_identity();
  matrix_upload_modelview();
  matrix_upload_projection();
  glMatrixMode(GL_MODELVIEW);

  if (screen->draw_overlay) {
    // Overlays scale from an 800 by 600 layout: 1600 by 900 gives 2 and 1.5.
    float sx = (float)settings.window_width / 800.0F;
    float sy = (float)settings.window_height / 600.0F;
    if (ui_context* ui = screen->ui) {
      hud_style(ui);
      // The overlay only queues commands between begin and end; display_ui then draws them.
      ui_begin(ui);
      screen->draw_overlay(ui, sx, sy);
      ui_end(ui);
      display_ui(ui, screen);
    } else {
      // A screen without a kit draws its overlay directly.
      screen->draw_overlay(nullptr, sx, sy);
    }
  }
  // The console lies over every screen; it sets its own paddings.
  if (hud_console_open && hud_console.ui) {
    ui_context* ui = hud_console.ui;
    ui_begin(ui);
    hud_console.draw_overlay(ui, (float)settings.window_width / 800.0F,
                             (float)settings.window_height / 600.0F);
    ui_end(ui);
    display_ui(ui, &hud_console);
  }
  if (settings.multisamples > 0)
    glEnable(GL_MULTISAMPLE);
}
