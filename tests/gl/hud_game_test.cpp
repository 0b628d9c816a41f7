// The game screen's overlay and its items in front of the world, drawn with the game's own
// images, fonts and models into an 800 x 600 window (both scales 1).
#include "hud_game.h"

#include "camera.h"
#include "config.h"
#include "font.h"
#include "gl_window.h"
#include "hud.h"
#include "main.h"
#include "model.h"
#include "network_map.h"
#include "network_packets.h"
#include "player.h"
#include "texture.h"
#include "ui_drive.h"
#include "window.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace {

const int W = 800, H = 600;

// Pixels of a rectangle (x0, y0 to x1, y1, from the lower left) by colour class.
struct census {
  int red = 0, white = 0, lit = 0, yellow = 0, grey = 0;
};
census count(int x0, int y0, int x1, int y1) {
  std::vector<uint8_t> rgba((size_t)(x1 - x0) * (y1 - y0) * 4);
  glFinish();
  glReadPixels(x0, y0, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  census c;
  for (size_t k = 0; k < rgba.size(); k += 4) {
    int r = rgba[k], g = rgba[k + 1], b = rgba[k + 2];
    c.red += r > 180 && g < 60 && b < 60;
    c.white += r > 200 && g > 200 && b > 200;
    c.yellow += r > 240 && g > 240 && b > 30 && b < 80;
    c.grey += r == 68 && g == 68 && b == 68;
    c.lit += r + g + b > 30;
  }
  return c;
}

struct HudGameGl : testing::Test {
  static GlWindow gl;
  static char saved[4096];
  static void SetUpTestSuite() {
    ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
    ASSERT_EQ(chdir(RUN_DIR), 0);
    ASSERT_TRUE(gl.open(W, H));
    settings_defaults(&settings);
    settings.window_width = W;
    settings.window_height = H;
    font_init();
    texture_init();
    model_load_all();
  }
  static void TearDownTestSuite() {
    model_release_all();
    // Other tests in this process make these two again.
    texture_release(&texture_gradient);
    texture_release(&texture_minimap);
    font_reset();
    gl.close();
    settings_defaults(&settings);
    ASSERT_EQ(chdir(saved), 0);
  }
  void SetUp() override {
    memset(players, 0, sizeof(players));
    players_reset();
    memset(key_states, 0, sizeof(key_states));
    memset(&match, 0, sizeof(match));
    match.team_1 = {"Blue", 0, 0, 255};
    match.team_2 = {"Red", 255, 0, 0};
    local_player_id = 0;
    struct player* local = &players[0];
    local->connected = local->alive = 1;
    local->team = 0;
    local->held_tool = TOOL_GUN;
    local_health = 100;
    local_magazine = 10;
    local_reserve = 50;
    camera_mode = CAMERA_FIRST_PERSON;
    camera_x = camera_z = 256;
    camera_y = 40;
    select_menu = exit_prompt = chat_mode = 0;
    network_map_downloading = false;
    banner_duration = 0;
  }
  void TearDown() override {
    network_map_downloading = false;
    memset(key_states, 0, sizeof(key_states));
  }
  static void overlay() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GlWindow::ortho(0, W, 0, H, -1, 1);
    hud_game_draw_overlay(nullptr, 1, 1);
  }
};
GlWindow HudGameGl::gl;
char HudGameGl::saved[4096];

// The gun counter's icon and text occupy the lower right; the health number is left of the
// middle at the bottom.
census ammo_corner() {
  return count(700, 0, 800, 60);
}
census health_number() {
  return count(300, 0, 400, 60);
}

TEST_F(HudGameGl, HideKeyAndMapDownloadLeaveOnlyTheirOwnElements) {
  overlay();
  EXPECT_GT(ammo_corner().lit, 100);
  EXPECT_GT(health_number().lit, 100);

  key_states[BIND_HIDE_HUD] = 1;
  overlay();
  EXPECT_EQ(count(0, 0, W, H).lit, 0) << "nothing at all under the hide key";
  key_states[BIND_HIDE_HUD] = 0;

  network_map_downloading = true;
  network_map_received = 50 * 1024;
  network_map_expected = 100 * 1024;
  overlay();
  EXPECT_EQ(ammo_corner().lit, 0);
  // The bar: 440 wide at a quarter of the height, its left half filled.
  census filled = count(200, 135, 390, 145), rest = count(410, 135, 600, 145);
  EXPECT_EQ(filled.yellow, 190 * 10);
  EXPECT_EQ(rest.grey, 190 * 10);
}

TEST_F(HudGameGl, HealthTurnsRedAtThirtyAndAnEmptyMagazineReddensTheCounter) {
  local_health = 31;
  overlay();
  census c = health_number();
  EXPECT_GT(c.white, 50);
  EXPECT_EQ(c.red, 0);
  EXPECT_EQ(ammo_corner().red, 0);

  local_health = 30;
  local_magazine = 0;
  overlay();
  c = health_number();
  EXPECT_GT(c.red, 50);
  EXPECT_EQ(c.white, 0);
  EXPECT_GT(ammo_corner().red, 50);
}

TEST_F(HudGameGl, BigMapMarksTheIntelUntilItIsCarried) {
  key_states[BIND_VIEW_MAP] = 1;
  match.mode = MODE_INTEL;
  // Team 2's intel at wire (100, 200): drawn at (x0 + 100, y0 - 200) in its team's red.
  float at[3] = {100, 200, 30};
  memcpy(match.intel.team_2_intel, at, sizeof(at));
  float x0 = (W - 513.0F) / 2, y0 = (599 - 512) / 2.0F + 513;
  int cx = (int)(x0 + 100), cy = (int)(y0 - 200);
  overlay();
  EXPECT_GT(count(cx - 6, cy - 6, cx + 6, cy + 6).red, 10);
  match.intel.intel_held = 2;
  overlay();
  EXPECT_EQ(count(cx - 6, cy - 6, cx + 6, cy + 6).red, 0);
}

TEST_F(HudGameGl, MenusShowTheTeamFiguresAndTheToolBarCancelsAiming) {
  auto scene = [] {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    hud_game_draw_scene();
    glDisable(GL_DEPTH_TEST);
  };
  scene();
  EXPECT_EQ(count(0, 0, W, H).lit, 0) << "nothing in front of the world by default";

  select_menu = 1;
  scene();
  scene(); // the first draw of a model in the cube style only builds it
  EXPECT_GT(count(0, 0, W / 3, H).lit, 500) << "team 1's figure on the left";
  EXPECT_GT(count(2 * W / 3, 0, W, H).lit, 500) << "team 2's figure on the right";
  select_menu = 0;

  struct player* local = &players[local_player_id];
  local->item_anim_active = 1;
  local->weapon_input = PLAYER_INPUT_SECONDARY;
  local_blocks = 5;
  local_grenades = 2;
  scene();
  scene();
  EXPECT_EQ(local->weapon_input & PLAYER_INPUT_SECONDARY, 0);
  EXPECT_GT(count(0, 0, W, H / 2).lit, 1000) << "the tool models in the lower half";
}

// Mouse look in the client's own window: every capture of the cursor starts the next movement
// from where the cursor is then, whatever the game saw before.
struct MouseLook : testing::Test {
  ui_drive::menu_window window;
  void SetUp() override {
    window.open("");
    exit_prompt = chat_mode = select_menu = 0;
    camera_mode = CAMERA_FIRST_PERSON;
    memset(players, 0, sizeof(players));
    local_player_id = 0;
  }
  void TearDown() override {
    window.close();
  }
  // Moves the cursor by (dx, dy) from where the window system has it; returns the turn.
  static void turn_by(double dx, double dy, float* h, float* v) {
    camera_angle_h = 2;
    camera_angle_v = 1.5F;
    double x, y;
    window_cursor_position(&x, &y);
    mouse_move(x + dx, y + dy);
    *h = camera_angle_h - 2;
    *v = camera_angle_v - 1.5F;
  }
  static void key(int glfw_key) {
    key_event(glfw_key, 0, GLFW_PRESS, 0);
    key_event(glfw_key, 0, GLFW_RELEASE, 0);
  }
};

TEST_F(MouseLook, EveryCaptureStartsFromTheCursorAndTheDefaultTurnsTwoMilliradiansAPixel) {
  float h, v;
  // A position the game saw long before: the browser's, an earlier game's.
  hud_game.on_mouse_move(-3000, 5000);
  hud_switch(&hud_game);
  turn_by(100, -50, &h, &v);
  EXPECT_NEAR(h, -0.2F, 1e-4F);
  EXPECT_NEAR(v, -0.1F, 1e-4F);

  // The quit question frees the cursor, which the game then sees elsewhere; N captures it.
  key(GLFW_KEY_ESCAPE);
  ASSERT_EQ(exit_prompt, 1);
  turn_by(400, 300, &h, &v);
  EXPECT_EQ(h, 0.0F) << "no turn while the question is shown";
  hud_game.on_mouse_move(-3000, 5000);
  key(GLFW_KEY_N);
  ASSERT_EQ(exit_prompt, 0);
  turn_by(10, 0, &h, &v);
  EXPECT_NEAR(h, -0.02F, 1e-4F);
  EXPECT_NEAR(v, 0.0F, 1e-4F);

  // Escape, then S for the settings, then Escape back to the game.
  key(GLFW_KEY_ESCAPE);
  hud_game.on_mouse_move(-3000, 5000);
  key(GLFW_KEY_S);
  ASSERT_EQ(hud_active, &hud_settings);
  key(GLFW_KEY_ESCAPE);
  ASSERT_EQ(hud_active, &hud_game);
  turn_by(0, 10, &h, &v);
  EXPECT_NEAR(h, 0.0F, 1e-4F);
  EXPECT_NEAR(v, 0.02F, 1e-4F);
}

} // namespace
