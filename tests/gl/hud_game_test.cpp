// The game screen's overlay and its items in front of the world, drawn with the game's own
// images, fonts and models into a window of 800 x 600 (both scales 1) or 1280 x 720.
#include "game/session.h"
#include "hud/hud_game.h"

#include "core/config.h"
#include "core/settings.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/demo_play.h"
#include "game/demo_record.h"
#include "game/match.h"
#include "game/network_packets.h"
#include "game/player.h"
#include "game/player_render.h"
#include "gl_window.h"
#include "hud/hud.h"
#include "net/network.h"
#include "net/network_map.h"
#include "platform/clock.h"
#include "platform/font.h"
#include "platform/texture.h"
#include "platform/window.h"
#include "render/model.h"
#include "test_reset.h"
#include "ui_drive.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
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
    // Large enough for either size; each draws into its lower left part.
    ASSERT_TRUE(gl.open(1280, 720));
    settings_defaults(&settings);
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
    reset();
  }
  // From the shared reset: a living local player with the gun in a match of two teams, in
  // first person.
  static void reset() {
    test_reset();
    size(W, H);
    test_match([&](auto& mr) {
      mr.team_1 = {"Blue", 0, 0, 255};
      mr.team_2 = {"Red", 255, 0, 0};
    });
    struct player* local = test_player_slot(0);
    local->connected = local->alive = 1;
    local->team = 0;
    local->held_tool = TOOL_GUN;
    test_local([&](auto& lp) {
      lp.health = 100;
      lp.magazine = 10;
      lp.reserve = 50;
    });
    camera_set_mode(CAMERA_FIRST_PERSON);
    camera_place(256, 40, 256);
  }
  void TearDown() override {
    test_reset();
  }
  static void size(int w, int h) {
    settings.window_width = w;
    settings.window_height = h;
    glViewport(0, 0, w, h);
  }
  static void overlay(unsigned background = 0) {
    int w = settings.window_width, h = settings.window_height;
    glClearColor((float)(background >> 16 & 255) / 255, (float)(background >> 8 & 255) / 255,
                 (float)(background & 255) / 255, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GlWindow::ortho(0, (float)w, 0, (float)h, -1, 1);
    hud_game_draw_overlay(nullptr, (float)w / 800, (float)h / 600);
  }
  // The overlay drawn with every rectangle recorded.
  static void overlay_recorded(struct hud_record* record, unsigned background = 0) {
    hud_game_record = record;
    overlay(background);
    hud_game_record = nullptr;
  }
  static void scene() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    hud_game_draw_scene();
    glDisable(GL_DEPTH_TEST);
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

  window_binding_set(BIND_HIDE_HUD, 1);
  overlay();
  EXPECT_EQ(count(0, 0, W, H).lit, 0) << "nothing at all under the hide key";
  window_binding_set(BIND_HIDE_HUD, 0);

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
  test_local([&](auto& lp) { lp.health = 31; });
  overlay();
  census c = health_number();
  EXPECT_GT(c.white, 50);
  EXPECT_EQ(c.red, 0);
  EXPECT_EQ(ammo_corner().red, 0);

  test_local([&](auto& lp) {
    lp.health = 30;
    lp.magazine = 0;
  });
  overlay();
  c = health_number();
  EXPECT_GT(c.red, 50);
  EXPECT_EQ(c.white, 0);
  EXPECT_GT(ammo_corner().red, 50);
}

// The biggest rectangle of an element.
struct hud_box largest(const struct hud_record& record, int element) {
  struct hud_box best = {-1, 0, 0, 0, 0};
  for (int k = 0; k < record.count; k++) {
    const struct hud_box& b = record.boxes[k];
    if (b.element == element &&
        (b.x1 - b.x0) * (b.y1 - b.y0) > (best.x1 - best.x0) * (best.y1 - best.y0))
      best = b;
  }
  return best;
}

TEST_F(HudGameGl, BigMapMarksTheIntelUntilItIsCarriedOnceItIsPlaced) {
  window_binding_set(BIND_VIEW_MAP, 1);
  test_match([&](auto& mr) { mr.mode = MODE_INTEL; });
  // Team 2's intel at wire (100, 200): drawn at (x0 + 100, y0 - 200) from the map's top left
  // corner, at one pixel a block, in its team's red.
  float at[3] = {100, 200, 30};
  test_match([&](auto& mr) {
    memcpy(mr.intel.team_2_intel, at, sizeof(at));
    mr.placed = 2;
  });
  static struct hud_record record;
  overlay_recorded(&record);
  struct hud_box map = largest(record, HUD_ELEMENT_MAP);
  ASSERT_FLOAT_EQ(map.x1 - map.x0, 512) << "the whole map at one pixel a block";
  int cx = (int)(map.x0 + 100), cy = (int)(map.y1 - 200);
  EXPECT_GT(count(cx - 6, cy - 6, cx + 6, cy + 6).red, 10);
  test_match([&](auto& mr) { mr.intel.intel_held = 2; });
  overlay();
  EXPECT_EQ(count(cx - 6, cy - 6, cx + 6, cy + 6).red, 0);
  // Nor once dropped where the server could not say.
  test_match([&](auto& mr) {
    mr.intel.intel_held = 0;
    mr.placed = 0;
  });
  overlay();
  EXPECT_EQ(count(cx - 6, cy - 6, cx + 6, cy + 6).red, 0) << "not placed";
}

TEST_F(HudGameGl, MenusShowTheTeamFiguresAndTheToolBarCancelsAiming) {
  scene();
  EXPECT_EQ(count(0, 0, W, H).lit, 0) << "nothing in front of the world by default";

  session_open_menu(1);
  scene();
  scene(); // the first draw of a model in the cube style only builds it
  EXPECT_GT(count(0, 0, W / 3, H).lit, 500) << "team 1's figure on the left";
  EXPECT_GT(count(2 * W / 3, 0, W, H).lit, 500) << "team 2's figure on the right";
  session_close_menu();

  struct player* local = test_player_slot(local_player.id);
  local->item_anim_active = 1;
  local->weapon_input = PLAYER_INPUT_SECONDARY;
  test_local([&](auto& lp) {
    lp.blocks = 5;
    lp.grenades = 2;
  });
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
    camera_set_mode(CAMERA_FIRST_PERSON);
  }
  void TearDown() override {
    window.close();
  }
  // Moves the cursor by (dx, dy) from where the window system has it; returns the turn.
  static void turn_by(double dx, double dy, float* h, float* v) {
    camera_set_angles(2, 1.5F);
    double x, y;
    window_cursor_position(&x, &y);
    input_mouse_move(x + dx, y + dy);
    *h = camera.angle_h - 2;
    *v = camera.angle_v - 1.5F;
  }
  static void key(int glfw_key) {
    input_key_event(glfw_key, 0, GLFW_PRESS, 0);
    input_key_event(glfw_key, 0, GLFW_RELEASE, 0);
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

// On a map without a server, crouch and sneak are the movement keys they are everywhere; only
// Home (and the cameras on F1 to F4) act differently from a game: Home puts the local player
// back at the map's centre, at the top.
using OfflineKeys = MouseLook;
TEST_F(OfflineKeys, CrouchAndSneakMoveNoOneAndHomeGoesBackToTheCentreOnlyOffline) {
  struct key_case {
    const char* what;
    int glfw_key;
    bool connected, to_centre;
  } cases[] = {{"Ctrl offline", GLFW_KEY_LEFT_CONTROL, false, false},
               {"V offline", GLFW_KEY_V, false, false},
               {"Home offline", GLFW_KEY_HOME, false, true},
               {"Home in a game", GLFW_KEY_HOME, true, false}};
  hud_switch(&hud_game);
  struct player* local = test_player_slot(local_player.id);
  for (const key_case& c : cases) {
    local->connected = local->alive = 1;
    local->pos[0] = 100.5F;
    local->pos[1] = 20;
    local->pos[2] = 300.25F;
    network_connected = c.connected;
    key(c.glfw_key);
    network_connected = false;
    EXPECT_EQ(local->alive, 1) << c.what;
    const float centre[3] = {map_size_x / 2.0F, (float)(map_size_y - 1), map_size_z / 2.0F};
    const float before[3] = {100.5F, 20, 300.25F};
    for (int k = 0; k < 3; k++)
      EXPECT_EQ(local->pos[k], c.to_centre ? centre[k] : before[k]) << c.what << ", axis " << k;
  }
}

const char* const element_names[HUD_ELEMENTS] = {
    "network graph", "loading screen", "menu",      "scoreboard",  "controls card",
    "spectator",     "countdown",      "crosshair", "health",      "tool counter",
    "palette",       "chat",           "kill feed", "capture bar", "map",
    "target name",   "exit question",  "banner",    "frame rate",  "demo bar"};

// A full moment of a full game: six players a team and two spectators with long names and
// ids past 99, wide scores, long team names, six chat lines (one far too long for a line) and
// a long one being typed, six kills, a long banner, a territory being taken where the local
// player stands and territories all over the map, a team-mate in the crosshair, the team
// menu, the network graph and the frame rate.
void busy_game() {
  test_match([&](auto& mr) {
    snprintf(mr.team_1.name, sizeof(mr.team_1.name), "Blue Team");
    snprintf(mr.team_2.name, sizeof(mr.team_2.name), "Green Team");
  });
  const int ids[] = {1, 2, 3, 4, 5, 6, 101, 102, 103, 104, 105, 106, 200, 201};
  for (int k = 0; k < 14; k++) {
    struct player* p = test_player_slot(ids[k]);
    p->connected = p->alive = 1;
    p->team = k < 6 ? 0 : k < 12 ? 1 : TEAM_SPECTATOR;
    p->score = 100 + k;
    snprintf(p->name, sizeof(p->name), "Player_%08d", ids[k] * 7919);
  }
  snprintf(test_player_slot(0)->name, sizeof(test_player_slot(0)->name), "LocalPlayer1234");
  test_player_slot(0)->score = 120;
  test_match([&](auto& mr) {
    mr.mode = MODE_TERRITORY;
    mr.territory.territory_count = 16;
    for (int k = 0; k < 16; k++) {
      auto& t = mr.territory.territories[k];
      t.x = (float)(k % 4) * 128 + 20;
      t.y = (float)(k / 4) * 128 + 20;
      t.z = 30;
      t.team = (uint8_t)(k % 3 == 2 ? 255 : k % 3);
    }
    // The local player stands on territory 0, which team 2 is taking.
    auto& here = mr.territory.territories[0];
    here.x = 256, here.y = 256, here.z = 63 - 40, here.team = 0;
  });
  test_player_slot(0)->pos[0] = test_player_slot(0)->pos[2] = 256;
  test_player_slot(0)->pos[1] = 40;
  test_match([&](auto& mr) { mr.progress = {0, 1, 0.5F, 0, clock_now()}; });
  crosshair_target.id = 3;
  crosshair_target.body_part = HIT_HEAD;
  const char* said[] = {
      "Player_00007919 (Blue Team): hello there, anyone want to build a tower by the river "
      "before the other team gets there? bring blocks, lots of blocks, and a shovel or two, "
      "and maybe grenades for the ones who come to knock it down",
      "Player_00015838 (Blue Team): ok",
      "Saved screenshot as screenshots/1797774356.png",
      "Player_00799819 joined the Green Team team",
      "Player_00807738 (Green Team): gg",
      "Player_01591719 (Spectator): who is winning?"};
  for (const char* line : said)
    chat_add(0, 0xFFFFFF, line);
  for (int k = 0; k < 6; k++)
    chat_add(1, 0x0000FF, "Player_00799819 killed LocalPlayer1234 (Headshot)");
  chat_banner("BLUE TEAM WINS THE WHOLE MATCH", 5, 0x0000FF);
  chat_mode = 1;
  snprintf(chat_input, sizeof(chat_input), "%s",
           "this is a long message that I am typing to my team about where the intel is and "
           "where we should all go next");
  window_binding_set(BIND_NETWORK_STATS, 1);
  settings.show_fps = 1;
  session_open_menu(1);
}

// A recording runs: the one that starts as a map comes, still waiting for it (no file yet).
void recording() {
  settings.record_demos = 1;
  const uint8_t map_start[4] = {0, 0, 1, 0};
  demo_record_map_start(map_start, sizeof(map_start));
  settings.record_demos = 0;
  ASSERT_TRUE(demo_recording());
}

struct layout_case {
  const char* name;
  void (*state)();
  std::vector<int> drawn; // the elements the state must show
};

// The rectangles of distinct elements do not overlap, and all lie inside the window.
void expect_apart(const struct hud_record& record, const std::string& what, int w, int h) {
  int reported = 0;
  for (int i = 0; i < record.count && reported < 5; i++) {
    const struct hud_box& a = record.boxes[i];
    if (a.x0 < 0 || a.y0 < 0 || a.x1 > (float)w || a.y1 > (float)h) {
      ADD_FAILURE() << what << ": the " << element_names[a.element] << " leaves the window at ("
                    << a.x0 << ", " << a.y0 << ")-(" << a.x1 << ", " << a.y1 << ")";
      reported++;
    }
    for (int j = i + 1; j < record.count && reported < 5; j++) {
      const struct hud_box& b = record.boxes[j];
      if (a.element == b.element)
        continue;
      if (std::min(a.x1, b.x1) > std::max(a.x0, b.x0) &&
          std::min(a.y1, b.y1) > std::max(a.y0, b.y0)) {
        ADD_FAILURE() << what << ": the " << element_names[a.element] << " (" << a.x0 << ", "
                      << a.y0 << ")-(" << a.x1 << ", " << a.y1 << ") overlaps the "
                      << element_names[b.element] << " (" << b.x0 << ", " << b.y0 << ")-(" << b.x1
                      << ", " << b.y1 << ")";
        reported++;
      }
    }
  }
}

TEST_F(HudGameGl, NoElementOverlapsAnotherAtAnySizeOrScale) {
  const std::vector<layout_case> cases = {
      {"in play",
       [] {},
       {HUD_ELEMENT_MENU, HUD_ELEMENT_CROSSHAIR, HUD_ELEMENT_HEALTH, HUD_ELEMENT_TOOL,
        HUD_ELEMENT_CHAT, HUD_ELEMENT_KILLS, HUD_ELEMENT_CAPTURE, HUD_ELEMENT_MAP,
        HUD_ELEMENT_TARGET, HUD_ELEMENT_BANNER, HUD_ELEMENT_GRAPH, HUD_ELEMENT_FPS}},
      {"with the scores",
       [] { window_binding_set(BIND_VIEW_SCORE, 1); },
       {HUD_ELEMENT_MENU, HUD_ELEMENT_SCORES, HUD_ELEMENT_HEALTH, HUD_ELEMENT_TOOL,
        HUD_ELEMENT_CHAT, HUD_ELEMENT_KILLS, HUD_ELEMENT_MAP, HUD_ELEMENT_GRAPH, HUD_ELEMENT_FPS}},
      {"with the exit question",
       [] { exit_prompt = 1; },
       {HUD_ELEMENT_EXIT, HUD_ELEMENT_MENU, HUD_ELEMENT_CROSSHAIR, HUD_ELEMENT_HEALTH,
        HUD_ELEMENT_TOOL, HUD_ELEMENT_CHAT, HUD_ELEMENT_KILLS, HUD_ELEMENT_CAPTURE, HUD_ELEMENT_MAP,
        HUD_ELEMENT_TARGET, HUD_ELEMENT_GRAPH, HUD_ELEMENT_FPS}},
      {"with the big map and the block",
       [] {
         session_close_menu();
         window_binding_set(BIND_VIEW_MAP, 1);
         test_player_slot(0)->held_tool = TOOL_BLOCK;
         const uint8_t grey[3] = {15, 15, 15}; // palette cell (0, 0): the marker shows
         memcpy(test_player_slot(0)->block_color, grey, 3);
       },
       {HUD_ELEMENT_MAP, HUD_ELEMENT_HEALTH, HUD_ELEMENT_TOOL, HUD_ELEMENT_PALETTE,
        HUD_ELEMENT_CHAT, HUD_ELEMENT_KILLS, HUD_ELEMENT_GRAPH, HUD_ELEMENT_FPS}},
      {"spectating a team-mate while dead",
       [] {
         session_close_menu();
         camera_set_mode(CAMERA_FOLLOW);
         camera_set_eyes(true);
         camera_follow(2);
         test_player_slot(0)->alive = 0;
         test_local([&](auto& lp) {
           lp.death_time = clock_now();
           lp.respawn_delay = 5;
         });
       },
       {HUD_ELEMENT_SPECTATOR, HUD_ELEMENT_COUNTDOWN, HUD_ELEMENT_CROSSHAIR, HUD_ELEMENT_HEALTH,
        HUD_ELEMENT_TOOL, HUD_ELEMENT_CHAT, HUD_ELEMENT_KILLS, HUD_ELEMENT_CAPTURE, HUD_ELEMENT_MAP,
        HUD_ELEMENT_TARGET, HUD_ELEMENT_BANNER, HUD_ELEMENT_GRAPH, HUD_ELEMENT_FPS}},
      // The controls card gives way where the full scoreboard leaves it no room at a readable
      // size (its own test shows it where there is).
      {"before joining, team menu",
       [] { camera_set_mode(CAMERA_OVERVIEW); },
       {HUD_ELEMENT_MENU, HUD_ELEMENT_SCORES, HUD_ELEMENT_GRAPH, HUD_ELEMENT_FPS}},
      {"recording, team menu",
       [] { recording(); },
       {HUD_ELEMENT_DEMO, HUD_ELEMENT_MENU, HUD_ELEMENT_CROSSHAIR, HUD_ELEMENT_HEALTH,
        HUD_ELEMENT_TOOL, HUD_ELEMENT_CHAT, HUD_ELEMENT_KILLS, HUD_ELEMENT_MAP, HUD_ELEMENT_GRAPH,
        HUD_ELEMENT_FPS}},
      {"recording before joining, team menu",
       [] {
         camera_set_mode(CAMERA_OVERVIEW);
         recording();
       },
       {HUD_ELEMENT_DEMO, HUD_ELEMENT_MENU, HUD_ELEMENT_SCORES, HUD_ELEMENT_GRAPH,
        HUD_ELEMENT_FPS}},
      {"recording with the scores and the big map key",
       [] {
         recording();
         session_close_menu();
         window_binding_set(BIND_VIEW_SCORE, 1);
       },
       {HUD_ELEMENT_DEMO, HUD_ELEMENT_SCORES, HUD_ELEMENT_MAP, HUD_ELEMENT_CHAT}},
      {"recording with the big map",
       [] {
         recording();
         session_close_menu();
         window_binding_set(BIND_VIEW_MAP, 1);
       },
       {HUD_ELEMENT_DEMO, HUD_ELEMENT_MAP, HUD_ELEMENT_CHAT, HUD_ELEMENT_KILLS}},
      {"before joining, weapon menu, exit question",
       [] {
         camera_set_mode(CAMERA_OVERVIEW);
         session_open_menu(2);
         exit_prompt = 1;
       },
       {HUD_ELEMENT_MENU, HUD_ELEMENT_EXIT, HUD_ELEMENT_GRAPH, HUD_ELEMENT_FPS}},
      {"loading the map",
       [] {
         network_map_downloading = true;
         network_map_received = 1234 * 1024;
         network_map_expected = 5678 * 1024;
       },
       {HUD_ELEMENT_LOADING, HUD_ELEMENT_GRAPH, HUD_ELEMENT_FPS}},
      {"watching a demo, paused at a faster speed",
       [] {
         session_close_menu();
         demo_playing = true;
         camera_set_mode(CAMERA_FOLLOW);
         camera_set_eyes(true);
         camera_follow(2);
       },
       {HUD_ELEMENT_DEMO, HUD_ELEMENT_SPECTATOR, HUD_ELEMENT_HEALTH, HUD_ELEMENT_CHAT,
        HUD_ELEMENT_KILLS, HUD_ELEMENT_MAP, HUD_ELEMENT_GRAPH, HUD_ELEMENT_FPS}},
  };
  // The window's own scale (0), and settings below, at and above it (the last is held to
  // what the window holds).
  const float scales[] = {0, 0.75F, 1, 1.5F};
  // Only the recorded rectangles count here, so a size past the window's does as well.
  static struct hud_record record;
  for (auto [w, h] : {std::pair{800, 600}, std::pair{1280, 720}, std::pair{1920, 1080}}) {
    for (float scale : scales) {
      float smallest = FLT_MAX;
      for (const layout_case& c : cases) {
        std::string what = std::string(c.name) + " at " + std::to_string(w) + " x " +
                           std::to_string(h) + ", scale " + std::to_string(scale);
        reset();
        size(w, h);
        settings.ui_scale = scale;
        busy_game();
        c.state();
        overlay_recorded(&record);
        demo_playing = false;
        ASSERT_LT(record.count, HUD_RECORD_BOXES) << what;
        std::vector<bool> present(HUD_ELEMENTS);
        for (int k = 0; k < record.count; k++) {
          present[record.boxes[k].element] = true;
          if (record.boxes[k].text_height > 0)
            smallest = std::min(smallest, record.boxes[k].text_height);
        }
        for (int e : c.drawn)
          EXPECT_TRUE(present[e]) << what << ": no " << element_names[e];
        expect_apart(record, what, w, h);
      }
      // Text as the window's scale draws it is 14 pixels high or more, glyph top to foot.
      if (scale == 0)
        EXPECT_GE(smallest, 14) << w << " x " << h;
      printf("smallest text at %i x %i, scale %g: %g px\n", w, h, scale, smallest);
    }
  }
}

// A chat line stands on a translucent dark band: on bright green ground no pixel of its box
// keeps the ground's green, while the ground beside it does.
TEST_F(HudGameGl, ChatLinesStandOnADarkBand) {
  static struct hud_record record;
  chat_add(0, 0x0000FF, "Someone killed someone else");
  overlay_recorded(&record, 0x00FF00);
  struct hud_box line = largest(record, HUD_ELEMENT_CHAT);
  ASSERT_GE(line.element, 0);
  int x0 = (int)ceilf(line.x0), y0 = (int)ceilf(line.y0), x1 = (int)line.x1, y1 = (int)line.y1;
  std::vector<uint8_t> rgba((size_t)(x1 - x0 + 20) * (size_t)(y1 - y0) * 4);
  glReadPixels(x0, y0, x1 - x0 + 20, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  int green_inside = 0, green_beside = 0;
  for (int y = 0; y < y1 - y0; y++)
    for (int x = 0; x < x1 - x0 + 20; x++) {
      const uint8_t* p = &rgba[((size_t)y * (size_t)(x1 - x0 + 20) + (size_t)x) * 4];
      bool green = p[1] > 240 && p[0] < 40 && p[2] < 40;
      (x < x1 - x0 ? green_inside : green_beside) += green;
    }
  EXPECT_EQ(green_inside, 0);
  EXPECT_GT(green_beside, 10 * (y1 - y0)) << "the band ends with the text";
}

// Relative luminance of an sRGB pixel, 0 to 1.
double luminance(const uint8_t* p) {
  double l[3];
  for (int c = 0; c < 3; c++) {
    double v = p[c] / 255.0;
    l[c] = v <= 0.03928 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4);
  }
  return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
}

// Over the bright default sky the band under a line is dark enough for the red of the kills
// and the game's own messages, the darkest text the HUD writes on it, to read: a contrast of
// at least 2.4 to 1 between pure red and the band's most common colour.
TEST_F(HudGameGl, TheBandKeepsRedTextReadableOnTheSky) {
  static struct hud_record record;
  chat_add(0, 0xFF0000, "Someone fell too far");
  overlay_recorded(&record, 0x80E8FF);
  struct hud_box line = largest(record, HUD_ELEMENT_CHAT);
  ASSERT_GE(line.element, 0);
  int x0 = (int)ceilf(line.x0), y0 = (int)ceilf(line.y0), x1 = (int)line.x1, y1 = (int)line.y1;
  ASSERT_GT(x1 - x0, 20);
  std::vector<uint8_t> rgba((size_t)(x1 - x0) * (size_t)(y1 - y0) * 4);
  glReadPixels(x0, y0, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  std::vector<unsigned> colors;
  for (size_t k = 0; k + 3 < rgba.size(); k += 4)
    colors.push_back((unsigned)rgba[k] << 16 | (unsigned)rgba[k + 1] << 8 | rgba[k + 2]);
  std::sort(colors.begin(), colors.end());
  unsigned common = colors[0];
  size_t best = 0;
  for (size_t k = 0, run = 0; k < colors.size(); k++) {
    run = k > 0 && colors[k] == colors[k - 1] ? run + 1 : 1;
    if (run > best)
      best = run, common = colors[k];
  }
  const uint8_t band[3] = {(uint8_t)(common >> 16), (uint8_t)(common >> 8), (uint8_t)common};
  const uint8_t red[3] = {255, 0, 0};
  double contrast = (luminance(red) + 0.05) / (luminance(band) + 0.05);
  EXPECT_GE(contrast, 2.4) << "band " << std::hex << common;
}

// A scale below the window's keeps the minimap, the kills and the scores' tops near the top
// of the window, as at the window's own scale, and the health at its bottom.
TEST_F(HudGameGl, ASmallerScaleKeepsEachSideToItsEdge) {
  static struct hud_record record;
  for (float scale : {0.0F, 0.75F, 1.0F}) {
    reset();
    size(1280, 720);
    settings.ui_scale = scale;
    float s = hud_scale();
    chat_add(1, 0xFFFFFF, "Someone killed Someone else");
    window_binding_set(BIND_VIEW_SCORE, 1);
    overlay_recorded(&record);
    std::string what = "scale " + std::to_string(s);
    float top[HUD_ELEMENTS], bottom[HUD_ELEMENTS];
    std::fill(top, top + HUD_ELEMENTS, -1.0F);
    std::fill(bottom, bottom + HUD_ELEMENTS, FLT_MAX);
    for (int k = 0; k < record.count; k++) {
      const struct hud_box& b = record.boxes[k];
      top[b.element] = std::max(top[b.element], b.y1);
      bottom[b.element] = std::min(bottom[b.element], b.y0);
    }
    EXPECT_NEAR(top[HUD_ELEMENT_MAP], 720 - 14 * s, 1) << what;
    EXPECT_GT(top[HUD_ELEMENT_KILLS], 720 - 24 * s) << what;
    EXPECT_NEAR(top[HUD_ELEMENT_SCORES], 720 - 107 * s, 2) << what;
    EXPECT_LT(bottom[HUD_ELEMENT_HEALTH], 20 * s) << what;
  }
}

TEST_F(HudGameGl, TheBigMapIsCentredInTheWindowAndAsLargeAsItsPlaceAllows) {
  struct {
    int w, h;
    bool stats;
    float width; // the map's least width
  } cases[] = {{800, 600, false, 512},    {800, 600, true, 418}, {1280, 720, false, 614.4F},
               {1280, 720, true, 614.4F}, {960, 540, true, 460}, {640, 480, false, 400}};
  static struct hud_record record;
  for (const auto& c : cases) {
    reset();
    size(c.w, c.h);
    settings.show_fps = c.stats;
    chat_add(0, 0xFFFFFF, "a line long enough to wrap in the left column beside the big map");
    window_binding_set(BIND_VIEW_MAP, 1);
    overlay_recorded(&record);
    struct hud_box map = largest(record, HUD_ELEMENT_MAP);
    std::string what =
        std::to_string(c.w) + " x " + std::to_string(c.h) + (c.stats ? " with the frame rate" : "");
    ASSERT_GE(map.element, 0) << what;
    EXPECT_NEAR((map.x0 + map.x1) / 2, (float)c.w / 2, 0.5F) << what;
    EXPECT_GE(map.x1 - map.x0, c.width - 0.01F) << what;
    EXPECT_LE(map.y1, (float)c.h) << what;
    expect_apart(record, what, c.w, c.h);
  }
}

// The scoreboard's columns each sit in a translucent panel, with a title row over the names
// (right-aligned like them), the ids and, in the teams, the scores (left-aligned like them).
TEST_F(HudGameGl, TheScoresSitInTranslucentPanelsUnderColumnTitles) {
  struct {
    int team, id, score;
  } who[] = {{0, 3, 7}, {0, 4, 12}, {1, 9, 150}, {TEAM_SPECTATOR, 20, 0}};
  for (const auto& w : who) {
    struct player* p = test_player_slot(w.id);
    p->connected = p->alive = 1;
    p->team = (uint8_t)w.team;
    p->score = w.score;
    snprintf(p->name, sizeof(p->name), "Someone%i", w.id);
  }
  snprintf(test_player_slot(0)->name, sizeof(test_player_slot(0)->name), "Me");
  window_binding_set(BIND_VIEW_SCORE, 1);
  static struct hud_record record;
  for (auto [w, h] : {std::pair{800, 600}, std::pair{1280, 720}}) {
    size(w, h);
    overlay_recorded(&record, 0xFFFFFF);
    std::string at = std::to_string(w) + " x " + std::to_string(h);
    // The panels: the scoreboard's boxes that hold others, left to right.
    std::vector<hud_box> panels, texts;
    auto inside = [](const hud_box& t, const hud_box& p) {
      return t.x0 >= p.x0 && t.x1 <= p.x1 && t.y0 >= p.y0 && t.y1 <= p.y1;
    };
    for (int k = 0; k < record.count; k++) {
      const hud_box& b = record.boxes[k];
      if (b.element != HUD_ELEMENT_SCORES)
        continue;
      bool holds = false;
      for (int j = 0; j < record.count; j++)
        holds |=
            j != k && record.boxes[j].element == HUD_ELEMENT_SCORES && inside(record.boxes[j], b);
      (holds ? panels : texts).push_back(b);
    }
    std::sort(panels.begin(), panels.end(), [](auto& a, auto& b) { return a.x0 < b.x0; });
    ASSERT_EQ(panels.size(), 3u) << at << ": team 1, the spectators, team 2";
    for (const hud_box& p : panels) {
      // On white ground the panel darkens without hiding it.
      census c = count((int)p.x0 + 2, (int)p.y0 + 2, (int)p.x0 + 4, (int)p.y0 + 4);
      std::vector<uint8_t> rgba(4);
      glReadPixels((int)p.x0 + 2, (int)p.y0 + 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      EXPECT_EQ(c.white, 0) << at;
      EXPECT_GT(rgba[0], 60) << at;
      EXPECT_LT(rgba[0], 200) << at;
    }
    // Every text lies in one of the panels but the ping, which the local game has not.
    int columns[3] = {0, 0, 0}, titles[3] = {0, 0, 0};
    for (const hud_box& t : texts) {
      int in = -1;
      for (int k = 0; k < 3; k++)
        if (inside(t, panels[k]))
          in = k;
      ASSERT_GE(in, 0) << at << ": a text at (" << t.x0 << ", " << t.y0 << ") outside the panels";
      columns[in]++;
    }
    // The title row: the texts of a panel whose tops are the highest below the team score.
    for (int k = 0; k < 3; k++) {
      float score_bottom = FLT_MAX, title_top = -1;
      for (const hud_box& t : texts)
        if (t.x0 >= panels[k].x0 && t.x1 <= panels[k].x1 && t.y1 - t.y0 > 30)
          score_bottom = std::min(score_bottom, t.y0);
      for (const hud_box& t : texts)
        if (t.x0 >= panels[k].x0 && t.x1 <= panels[k].x1 && t.y1 <= score_bottom)
          title_top = std::max(title_top, t.y1);
      std::vector<hud_box> row, names;
      for (const hud_box& t : texts)
        if (t.x0 >= panels[k].x0 && t.x1 <= panels[k].x1 && t.y1 <= score_bottom)
          (fabsf(t.y1 - title_top) < 2 ? row : names).push_back(t);
      std::sort(row.begin(), row.end(), [](auto& a, auto& b) { return a.x0 < b.x0; });
      titles[k] = (int)row.size();
      ASSERT_EQ(row.size(), k == 1 ? 2u : 3u) << at << ", panel " << k;
      ASSERT_FALSE(names.empty()) << at << ", panel " << k;
      for (const hud_box& t : names) {
        EXPECT_LT(t.y1, row[0].y0 + 1) << at << ": the rows are under the titles";
        // A name ends where the "Name" title ends; an id or a score starts where its title does.
        bool is_name = t.x1 <= row[0].x1 + 1;
        if (is_name)
          EXPECT_NEAR(t.x1, row[0].x1, 4) << at << ", panel " << k;
        else
          EXPECT_TRUE(fabsf(t.x0 - row[1].x0) < 4 ||
                      (row.size() == 3 && fabsf(t.x0 - row[2].x0) < 4))
              << at << ", panel " << k << ": a text at " << t.x0;
      }
    }
    EXPECT_GT(columns[0], titles[0]);
  }
}

TEST_F(HudGameGl, TheControlsCardStaysAboveTheMiddleWeapon) {
  for (auto [w, h] : {std::pair{800, 600}, std::pair{1280, 720}}) {
    reset();
    size(w, h);
    camera_set_mode(CAMERA_OVERVIEW);
    session_open_menu(2);
    scene();
    scene(); // the first draw of a model in the cube style only builds it
    // The middle weapon is alone in a band around the middle; find its top.
    float sy = (float)h / 600;
    int x0 = (int)((float)w / 2 - 60 * sy), x1 = (int)((float)w / 2 + 60 * sy), top = -1;
    std::vector<uint8_t> rgba((size_t)(x1 - x0) * (size_t)h * 4);
    glReadPixels(x0, 0, x1 - x0, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (size_t k = 0; k < rgba.size(); k += 4)
      if (rgba[k] + rgba[k + 1] + rgba[k + 2] > 30)
        top = std::max(top, (int)(k / 4 / (size_t)(x1 - x0)));
    ASSERT_GT(top, 0) << "the middle weapon is drawn at " << w;
    static struct hud_record record;
    overlay_recorded(&record);
    int card = 0;
    for (int k = 0; k < record.count; k++) {
      const struct hud_box& b = record.boxes[k];
      if (b.element != HUD_ELEMENT_CONTROLS)
        continue;
      card++;
      if (b.x1 > (float)x0 && b.x0 < (float)x1)
        EXPECT_GE(b.y0, (float)top) << "a text of the card is on the weapon at " << w;
    }
    EXPECT_GT(card, 18) << "the card is drawn at " << w;
  }
}

TEST_F(HudGameGl, TextHasADarkShadowOnBrightGround) {
  chat_add(0, 0x0000FF, "RED TEXT ON SNOW STAYS READABLE");
  static struct hud_record record;
  overlay_recorded(&record, 0xFFFFFF);
  struct hud_box line = largest(record, HUD_ELEMENT_CHAT);
  ASSERT_GE(line.element, 0);
  int x0 = (int)line.x0, y0 = (int)line.y0, x1 = (int)line.x1 + 1, y1 = (int)line.y1 + 1;
  std::vector<uint8_t> rgba((size_t)(x1 - x0) * (size_t)(y1 - y0) * 4);
  glReadPixels(x0, y0, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  auto at = [&](int x, int y) {
    return &rgba[((size_t)(y - y0) * (size_t)(x1 - x0) + (x - x0)) * 4];
  };
  auto red = [](const uint8_t* p) { return p[0] > 200 && p[1] < 80 && p[2] < 80; };
  // Below and right of a glyph's pixel lies its shadow, unless the glyph goes on there.
  int edges = 0, dark = 0;
  for (int y = y0 + 1; y < y1; y++)
    for (int x = x0; x < x1 - 1; x++)
      if (red(at(x, y)) && !red(at(x + 1, y - 1))) {
        edges++;
        const uint8_t* p = at(x + 1, y - 1);
        dark += p[1] < 100 && p[2] < 100;
      }
  EXPECT_GT(edges, 20);
  EXPECT_GE(dark * 4, edges * 3) << dark << " of " << edges << " pixels beside the glyphs";
}

// Whether the box is that of the text drawn at some size up to largest, as the quit question
// shrinks its lines to fit.
bool box_of_text(const struct hud_box& box, const char* text, float largest) {
  std::vector<float> sizes = {largest};
  for (int z = 6; z < (int)largest; z++)
    sizes.push_back((float)z);
  for (float z : sizes) {
    float b[4];
    if (font_text_box(0, 0, z, text, true, b) && fabsf((b[2] - b[0]) - (box.x1 - box.x0)) <= 1 &&
        fabsf((b[3] - b[1]) - (box.y1 - box.y0)) <= 1)
      return true;
  }
  return false;
}

// Esc in a demo asks whether to leave it, with no game time under the question; in a game it
// asks whether to quit and says how long the game has lasted.
TEST_F(HudGameGl, TheQuitQuestionAsksToLeaveADemo) {
  const struct {
    bool demo;
    const char* question;
    int lines;
  } cases[] = {
      {true, "LEAVE THE DEMO? Y/N", 1},
      {false, "EXIT GAME? Y/N, S: settings", 2},
  };
  static struct hud_record record;
  for (auto [w, h] : {std::pair{800, 600}, std::pair{1280, 720}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.question) + " at " + std::to_string(w));
      reset();
      size(w, h);
      exit_prompt = 1;
      demo_playing = c.demo;
      overlay_recorded(&record);
      demo_playing = false;
      std::vector<struct hud_box> lines;
      for (int k = 0; k < record.count; k++)
        if (record.boxes[k].element == HUD_ELEMENT_EXIT)
          lines.push_back(record.boxes[k]);
      ASSERT_EQ((int)lines.size(), c.lines);
      EXPECT_TRUE(box_of_text(lines[0], c.question, hud_px(53)));
    }
  }
}

} // namespace
