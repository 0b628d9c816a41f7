#include "game/session.h"
#include "hud/hud.h"

#include "core/config.h"
#include "core/settings.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/player.h"
#include "main_display.h"
#include "net/network.h"
#include "platform/clock.h"
#include "platform/texture.h"
#include "platform/window.h"
#include "reset_fixture.h"

#include <GLFW/glfw3.h>
#include <cstring>
#include <gtest/gtest.h>

namespace {

int entered = 0;

struct HudTest : ResetTest {
  void SetUp() override {
    ResetTest::SetUp();
    entered = 0;
  }
};

TEST_F(HudTest, SwitchingClearsTogglesAndStartsTheScreenAfresh) {
  static ui_context ui;
  struct hud_screen menu = {};
  menu.ui = &ui;
  menu.on_enter = [] { entered++; };
  ui.focus = 1234; // some state from an earlier visit
  window_binding_set(BIND_VIEW_MAP, 1);
  window_binding_set(BIND_MOVE_FORWARD, 1);

  hud_switch(&menu);
  EXPECT_EQ(hud_active, &menu);
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(window_key_state(BIND_VIEW_MAP), 0) << "toggled views are off on every screen";
  EXPECT_EQ(window_key_state(BIND_MOVE_FORWARD), 1);
  EXPECT_EQ(ui.focus, 0u) << "the UI state starts fresh";
  EXPECT_EQ(ui.text_width, hud_text_width);
  EXPECT_EQ(ui.text_height, hud_text_height);
  const ui_color hover = ui.style.colors[UI_COLOR_BUTTON_HOVER];
  const ui_color panel = ui.style.colors[UI_COLOR_PANEL_BG];
  const ui_color thumb = ui.style.colors[UI_COLOR_SCROLL_THUMB];
  EXPECT_EQ((std::vector<int>{hover.r, hover.g, hover.b, hover.a}),
            (std::vector<int>{95, 95, 70, 255}));
  EXPECT_EQ((std::vector<int>{panel.r, panel.g, panel.b, panel.a}),
            (std::vector<int>{10, 10, 10, 192}));
  EXPECT_EQ((std::vector<int>{thumb.r, thumb.g, thumb.b, thumb.a}),
            (std::vector<int>{128, 128, 128, 255}));

  // A screen without a UI context is entered too.
  struct hud_screen game = {};
  game.on_enter = [] { entered += 10; };
  hud_switch(&game);
  EXPECT_EQ(entered, 11);
  EXPECT_EQ(hud_active, &game);
}

TEST_F(HudTest, GameButtonsAimAndPickWhomToWatch) {
  struct player* local = test_player_slot(0);
  local->held_tool = TOOL_GUN;
  local->tool_use_time = clock_now() - 10;
  camera_set_mode(CAMERA_FIRST_PERSON);
  // The buttons' default bindings: fire, aim and the following camera's nearest player.
  auto click = [](int button, int action) {
    int id = button == BUTTON_LEFT    ? BIND_FIRE
             : button == BUTTON_RIGHT ? BIND_AIM
                                      : BIND_FOLLOW_NEAREST;
    hud_game.on_key(id, action == ACTION_PRESS ? GLFW_PRESS : GLFW_RELEASE, 0, 0);
  };

  // A right click toggles aiming; with hold-down sights the handler leaves it alone.
  click(BUTTON_RIGHT, ACTION_PRESS);
  EXPECT_EQ(session.right_held, 1);
  EXPECT_EQ(local->weapon_input, PLAYER_INPUT_SECONDARY);
  click(BUTTON_RIGHT, ACTION_RELEASE);
  EXPECT_EQ(session.right_held, 0);
  click(BUTTON_RIGHT, ACTION_PRESS);
  EXPECT_EQ(local->weapon_input, 0);
  settings.hold_down_sights = 1;
  click(BUTTON_RIGHT, ACTION_PRESS);
  EXPECT_EQ(local->weapon_input, 0);
  click(BUTTON_LEFT, ACTION_PRESS);
  EXPECT_EQ(session.left_held, 1);
  EXPECT_NEAR(local->primary_time, clock_now(), 0.01F);

  // A spectator steps through the players of its own team: left back, right forward.
  local->team = 0;
  local->connected = 1;
  for (int id : {5, 9})
    test_player_slot(id)->connected = 1, test_player_slot(id)->team = 0;
  test_player_slot(7)->connected = 1, test_player_slot(7)->team = 1;
  camera_set_mode(CAMERA_FREE);
  camera_set_eyes(false);
  camera_follow(5);
  click(BUTTON_RIGHT, ACTION_PRESS);
  EXPECT_EQ(camera.follow_id, 9) << "the other team's 7 is skipped";
  EXPECT_TRUE(camera.eyes);
  click(BUTTON_RIGHT, ACTION_PRESS);
  EXPECT_EQ(camera.follow_id, 0) << "round the table to the local player";
  click(BUTTON_LEFT, ACTION_PRESS);
  EXPECT_EQ(camera.follow_id, 9);

  // The middle button in the follow camera takes the nearest living one.
  camera_set_mode(CAMERA_FOLLOW);
  camera_place(0, 0, 0);
  test_player_slot(5)->alive = test_player_slot(9)->alive = 1;
  test_player_slot(5)->pos[0] = 40;
  test_player_slot(9)->pos[0] = 20;
  click(BUTTON_MIDDLE, ACTION_PRESS);
  EXPECT_EQ(camera.follow_id, 5) << "the followed one is left out";
  test_player_slot(5)->pos[0] = 60;
  test_player_slot(0)->alive = 1;
  test_player_slot(0)->pos[0] = 10;
  click(BUTTON_MIDDLE, ACTION_PRESS);
  EXPECT_EQ(camera.follow_id, 0);
}

TEST_F(HudTest, GameKeysActOnRelease) {
  struct player* local = test_player_slot(0);
  local->held_tool = TOOL_GUN;
  camera_set_mode(CAMERA_FIRST_PERSON);
  // Key actions come in the window system's codes.
  auto key = [](int id, int action) { hud_game.on_key(id, action, 0, 0); };
  auto tap = [&](int id) {
    key(id, GLFW_PRESS);
    key(id, GLFW_RELEASE);
  };

  // A tool is taken when its key goes up; Q swaps back.
  key(BIND_TOOL_SPADE, GLFW_PRESS);
  EXPECT_EQ(local->held_tool, TOOL_GUN);
  key(BIND_TOOL_SPADE, GLFW_RELEASE);
  EXPECT_EQ(local->held_tool, TOOL_SPADE);
  EXPECT_EQ(local->item_anim_active, 1);
  tap(BIND_LAST_TOOL);
  EXPECT_EQ(local->held_tool, TOOL_GUN);
  EXPECT_EQ(local_player.previous_tool, TOOL_SPADE);

  // Volume steps stop at 10.
  settings.volume = 10;
  tap(BIND_VOLUME_UP);
  EXPECT_EQ(settings.volume, 10);
  tap(BIND_VOLUME_DOWN);
  EXPECT_EQ(settings.volume, 9);
  EXPECT_STREQ(chat_lines[0][0], "Volume: 9");

  // Chat opens on release, so the key's own character is not typed; Tab completes a command.
  tap(BIND_CHAT_COMMAND);
  EXPECT_EQ(chat_mode, 1);
  EXPECT_STREQ(chat_input, "/");
  strcpy(chat_input, "/he");
  key(BIND_VIEW_SCORE, GLFW_RELEASE);
  EXPECT_STREQ(chat_input, "/help");
  key(BIND_BACKSPACE, GLFW_REPEAT);
  key(BIND_BACKSPACE, GLFW_RELEASE);
  EXPECT_STREQ(chat_input, "/he");
  tap(BIND_QUIT_GAME);
  EXPECT_EQ(chat_mode, 0);

  // The team menu, then the weapon menu; offline the menus close with their keys.
  tap(BIND_CHANGE_TEAM);
  EXPECT_EQ(session.menu, 1);
  tap(BIND_TOOL_BLOCK);
  EXPECT_EQ(session.menu, 2);
  EXPECT_EQ(session.team, 1);
  EXPECT_EQ(local->held_tool, TOOL_GUN) << "menu keys choose, they don't change tools";
  tap(BIND_CHANGE_WEAPON);
  EXPECT_EQ(session.menu, 0);
}

TEST_F(HudTest, MenusBeforeJoiningTheExitQuestionAndTheColourKeys) {
  struct player* local = test_player_slot(0);
  camera_set_mode(CAMERA_FIRST_PERSON);
  auto tap = [](int id) {
    hud_game.on_key(id, GLFW_PRESS, 0, 0);
    hud_game.on_key(id, GLFW_RELEASE, 0, 0);
  };

  // Connected but not joined yet: the team menu stays, Esc asks whether to leave instead.
  network_connected = true;
  network_joined = false;
  session_open_menu(1);
  tap(BIND_CHANGE_TEAM);
  EXPECT_EQ(session.menu, 1);
  tap(BIND_QUIT_GAME);
  EXPECT_EQ(session.menu, 1);
  EXPECT_EQ(exit_prompt, 1);
  // While the question is up the mouse does not turn the camera; N puts it away.
  float h = camera.angle_h, v = camera.angle_v;
  hud_game.on_mouse_move(0, 0);
  hud_game.on_mouse_move(300, 200);
  EXPECT_EQ(camera.angle_h, h);
  EXPECT_EQ(camera.angle_v, v);
  tap(BIND_NO);
  EXPECT_EQ(exit_prompt, 0);
  // Once joined, Esc closes the menu.
  network_joined = true;
  tap(BIND_QUIT_GAME);
  EXPECT_EQ(session.menu, 0);
  EXPECT_EQ(exit_prompt, 0);
  network_connected = network_joined = false; // offline again: no colour is sent

  // The palette keys wrap around the 8 x 8 cells; a colour of no cell starts at column 3, row 0.
  local->held_tool = TOOL_BLOCK;
  auto color = [&] {
    return (uint32_t)(local->block_color[0] | local->block_color[1] << 8 |
                      local->block_color[2] << 16);
  };
  local->block_color[0] = 1, local->block_color[1] = 2, local->block_color[2] = 3;
  tap(BIND_CUBE_COLOR_RIGHT);
  EXPECT_EQ(color(), texture_palette_color(4, 0));
  uint32_t c = texture_palette_color(0, 0);
  memcpy(local->block_color, &c, 3);
  tap(BIND_CUBE_COLOR_LEFT);
  EXPECT_EQ(color(), texture_palette_color(7, 0));
  tap(BIND_CUBE_COLOR_UP);
  EXPECT_EQ(color(), texture_palette_color(7, 7));

  // Picking a colour from the empty sky takes the fog's: the local player looks where the
  // camera does, straight up from the middle of the map.
  camera_place(256.5F, 40, 256.5F);
  camera_set_angles(camera.angle_h, 0);
  local->pos[0] = local->pos[2] = local->visual_pos[0] = local->visual_pos[2] = 256.5F;
  local->pos[1] = local->visual_pos[1] = 40;
  tap(BIND_CUBE_COLOR_SAMPLE);
  EXPECT_EQ(local->block_color[0], (uint8_t)(fog_color[0] * 255));
  EXPECT_EQ(local->block_color[1], (uint8_t)(fog_color[1] * 255));
  EXPECT_EQ(local->block_color[2], (uint8_t)(fog_color[2] * 255));
}

TEST_F(HudTest, TheWheelSkipsEmptyTools) {
  struct player* local = test_player_slot(0);
  camera_set_mode(CAMERA_FIRST_PERSON);
  struct {
    uint8_t from;
    double offset;
    int blocks, ammo, grenades;
    uint8_t to;
  } cases[] = {
      {TOOL_SPADE, -1, 1, 1, 1, TOOL_BLOCK},   {TOOL_SPADE, -1, 0, 1, 1, TOOL_GUN},
      {TOOL_SPADE, -1, 0, 0, 0, TOOL_SPADE},   {TOOL_GUN, -1, 1, 1, 0, TOOL_SPADE},
      {TOOL_GRENADE, -1, 1, 1, 1, TOOL_SPADE}, {TOOL_SPADE, 1, 1, 0, 0, TOOL_GUN},
      {TOOL_SPADE, 1, 1, 1, 1, TOOL_GRENADE},  {TOOL_GUN, 1, 0, 1, 1, TOOL_SPADE},
      {TOOL_GRENADE, 1, 1, 0, 1, TOOL_BLOCK},
  };
  for (const auto& c : cases) {
    local->held_tool = c.from;
    local->item_anim_active = 0;
    test_local([&](auto& lp) {
      lp.blocks = (uint8_t)c.blocks;
      lp.magazine = (uint8_t)c.ammo;
      lp.reserve = 0;
      lp.grenades = (uint8_t)c.grenades;
    });
    // The wheel down is the next tool, up the previous one.
    hud_game.on_key(c.offset < 0 ? BIND_TOOL_NEXT : BIND_TOOL_PREVIOUS, GLFW_PRESS, 0, 0);
    EXPECT_EQ(local->held_tool, c.to) << (int)c.from << " by " << c.offset;
    EXPECT_EQ(local_player.previous_tool, c.from);
  }
}

using ChatComplete = ResetTest;

TEST_F(ChatComplete, ScoresByCommonPrefix) {
  test_player_slot(3)->connected = 1;
  strcpy(test_player_slot(3)->name, "Alpha");
  EXPECT_STREQ(chat_complete("/he"), "/help");
  EXPECT_STREQ(chat_complete("*lp"), "Alpha");
  EXPECT_STREQ(chat_complete("alphabet"), "Alpha") << "only the common length counts";
  EXPECT_EQ(chat_complete("zzz"), nullptr);
}

using HudText = ResetTest;

TEST_F(HudText, HeightFollowsTheWindowHeightOrTheInterfaceScale) {
  struct {
    int height;
    float ui_scale, scale;
    int text;
  } cases[] = {
      {600, 0, 1, 16},
      {1200, 0, 2, 32},
      {900, 0, 1.5F, 24},
      {700, 0, 700 / 600.0F, 19},
      {450, 0, 0.75F, 12},
      {300, 0, 0.5F, 8},
      {1080, 1, 1, 16},
      {1200, 1.5F, 1.5F, 24},
      {1080, 0.75F, 0.75F, 12},
      // No larger than the window holds; a setting outside 0.75 to 2 is held to it.
      {720, 1.5F, 1.2F, 19},
      {600, 2, 1, 16},
      {600, 0.3F, 0.75F, 12},
      {1500, 9, 2, 32},
  };
  for (const auto& c : cases) {
    settings.window_height = c.height;
    settings.ui_scale = c.ui_scale;
    EXPECT_FLOAT_EQ(hud_scale(), c.scale) << c.height << " " << c.ui_scale;
    EXPECT_EQ(hud_text_height(nullptr), c.text) << c.height << " " << c.ui_scale;
    EXPECT_EQ(hud_px(16), (float)c.text) << c.height << " " << c.ui_scale;
  }
}

TEST_F(HudText, CountsTakeTheSingularOnlyForOne) {
  struct {
    long long n;
    const char* word;
    const char* text;
  } cases[] = {{0, "server", "0 servers"}, {1, "server", "1 server"}, {2, "player", "2 players"},
               {-1, "demo", "-1 demos"},   {1, "player", "1 player"}, {21, "demo", "21 demos"}};
  for (const auto& c : cases) {
    char out[32];
    EXPECT_STREQ(hud_count(out, sizeof(out), c.n, c.word), c.text);
  }
  // A text longer than its buffer is cut, ended within it.
  char small[6];
  memset(small, 'x', sizeof(small));
  hud_count(small, sizeof(small), 12, "server");
  EXPECT_STREQ(small, "12 se");
}

} // namespace
