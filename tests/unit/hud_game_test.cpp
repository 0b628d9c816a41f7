/*
 * Checks what the in-game HUD works out for display: health, ammunition counters, scoreboard
 * order, respawn countdown, menu prompts and map sector names. The tests write the player,
 * local-player and match state through helpers, call one HUD or session function, and compare the
 * values it returns or fills in. The fixture makes player 2 the local one in first person, so a
 * case with another id tests what is shown of a player watched from outside. The click test
 * instead drives input and whole frames, and looks at the magazine.
 */
#include "game/session.h"
#include "hud/hud_game.h"

#include "core/loop.h"
#include "game/camera.h"
#include "game/match.h"
#include "game/network_packets.h"
#include "game/player.h"
#include "hud/hud_map.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "platform/texture.h"
#include "platform/window.h"
#include "reset_fixture.h"

#include <GLFW/glfw3.h>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

struct HudGame : ResetTest {
  void SetUp() override {
    ResetTest::SetUp();
    local_set_id(2);
    camera_set_mode(CAMERA_FIRST_PERSON);
  }
};

TEST_F(HudGame, HealthIsRedAtThirtyAndForTheDead) {
  struct {
    int id;
    bool alive;
    int health;
    int shown;
    bool red;
  } cases[] = {
      {2, true, 30, 30, true},   {2, true, 31, 31, false}, {2, false, 80, 0, true},
      {5, true, 10, 100, false}, {5, false, 10, 0, true},
  };
  for (const auto& c : cases) {
    test_player_slot(c.id)->alive = c.alive;
    // The health is set on the local player whichever id is asked for. Player 5 shows 100 while
    // the local health is 10, so a living remote player is shown at full health and not with the
    // local value. A dead player shows 0 in red, whatever was stored.
    test_local([&](auto& lp) { lp.health = (uint8_t)c.health; });
    bool red = false;
    EXPECT_EQ(hud_game_health(c.id, &red), c.shown) << c.id << " " << c.health;
    EXPECT_EQ(red, c.red) << c.id << " " << c.health;
  }
}

TEST_F(HudGame, ToolCounterShowsTheDisplayedPlayersStock) {
  test_local([&](auto& lp) {
    lp.magazine = 0;
    lp.reserve = 50;
    lp.blocks = 17;
    lp.grenades = 2;
  });
  // For another player the magazine and reserve come from that player's slot, while blocks and
  // grenades show 50 and 3, not the local 17 and 2.
  test_player_slot(7)->magazine = 6;
  test_player_slot(7)->reserve = 24;
  test_player_slot(7)->weapon = 2;
  struct {
    int id;
    int tool;
    const char* text;
    const struct texture* icon;
    // The block counter moves by 128 only while the block tool is held; the spade shows the same
    // count and icon at 0.
    float offset;
    // The gun counter turns red on an empty magazine even with 50 rounds in reserve.
    bool red;
  } cases[] = {
      {2, TOOL_GUN, "0-50", &texture_semiammo, 0, true},
      {2, TOOL_BLOCK, "17", &texture_block, 128, false},
      {2, TOOL_SPADE, "17", &texture_block, 0, false},
      {2, TOOL_GRENADE, "2", &texture_grenade, 0, false},
      {7, TOOL_GUN, "6-24", &texture_shotgunammo, 0, false},
      {7, TOOL_BLOCK, "50", &texture_block, 128, false},
      {7, TOOL_GRENADE, "3", &texture_grenade, 0, false},
  };
  for (const auto& c : cases) {
    test_player_slot(c.id)->held_tool = (uint8_t)c.tool;
    char text[32];
    const struct texture* icon = nullptr;
    // No case expects -1 or a null icon, so a function that forgets to write its outputs fails.
    float offset = -1;
    bool red = hud_game_tool_counter(c.id, 2.0F, text, sizeof(text), &icon, &offset);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(icon, c.icon) << c.text;
    EXPECT_EQ(offset, c.offset) << c.text;
    EXPECT_EQ(red, c.red) << c.text;
  }
  // A spectator watching through another player's eyes sees that player.
  camera_set_mode(CAMERA_FOLLOW);
  camera_follow(7);
  EXPECT_EQ(hud_game_displayed_player(), 7);
  camera_set_mode(CAMERA_FIRST_PERSON);
  EXPECT_EQ(hud_game_displayed_player(), 2);
}

TEST_F(HudGame, ScoreboardColumnsByTeamAndRowsByScore) {
  const struct {
    int id, team, score;
  } present[] = {{1, 0, 5}, {4, 1, 9}, {6, 0, 12}, {9, TEAM_SPECTATOR, 50}, {11, 1, 0}};
  for (const auto& p : present) {
    test_player_slot(p.id)->connected = 1;
    test_player_slot(p.id)->team = (uint8_t)p.team;
    test_player_slot(p.id)->score = p.score;
  }
  struct hud_score_row rows[256];
  ASSERT_EQ(hud_game_score_rows(rows), 5);
  std::string order;
  for (int k = 0; k < 5; k++)
    order += std::to_string(rows[k].id) + ":" + std::to_string(rows[k].column) + "/" +
             std::to_string(rows[k].row) + " ";
  // The entries read id:column/row. They come in order of score over all columns, 50, 12, 9, 5, 0,
  // while rows are counted within each column: player 1 is fourth overall but second in column 0.
  // Spectators get column 2.
  EXPECT_EQ(order, "9:2/0 6:0/0 4:1/0 1:0/1 11:1/1 ");
}

TEST_F(HudGame, CountdownBeepsOncePerValueAndAgainAfterTheNextDeath) {
  test_local([&](auto& lp) {
    lp.respawn_delay = 3;
    lp.death_time = 100;
    // 255 stands for no value shown yet, so the first countdown value counts as new and beeps.
    lp.countdown_shown = 255;
  });
  std::string heard;
  // Four calls fall in each second, yet a value is heard once because the last one shown is
  // remembered. Steps of 0.25 are exact in a float, so the loop hits 103.0 itself, the moment of
  // the 0.
  for (float now = 100; now < 104.5F; now += 0.25F) {
    int n = session_countdown(now);
    struct sound_wave* beep = session_countdown_beep(now);
    if (beep)
      heard += std::to_string(n) + (beep == &sound_beep1 ? "a " : "b ");
    if (now > 103.01F)
      EXPECT_EQ(n, -1) << now;
  }
  // The value 1 has a sound of its own; 3, 2 and 0 share the other.
  EXPECT_EQ(heard, "3b 2b 1a 0b ");

  test_local([&](auto& lp) {
    lp.death_time = 200;
    lp.countdown_shown = 255;
  });
  // Time left is rounded up: 2.5 seconds show as 3, and 7.5 seconds of the longer delay below show
  // as 8.
  EXPECT_EQ(session_countdown(200.5F), 3);
  EXPECT_EQ(session_countdown_beep(200.5F), &sound_beep2);
  // Longer delays count down silently until three.
  test_local([&](auto& lp) {
    lp.respawn_delay = 8;
    lp.countdown_shown = 255;
  });
  EXPECT_EQ(session_countdown(200.5F), 8);
  EXPECT_EQ(session_countdown_beep(200.5F), nullptr);
}

// The weapon menu names each weapon beside its key, in the order of the figures; the team menu
// names the teams.
TEST_F(HudGame, MenuPromptsNameTheTeamsAndTheWeapons) {
  test_match([&](auto& mr) {
    snprintf(mr.team_1.name, sizeof(mr.team_1.name), "Blue");
    snprintf(mr.team_2.name, sizeof(mr.team_2.name), "Green");
  });
  const struct {
    int menu;
    const char* texts[3];
  } cases[] = {
      {1, {"Press 1 to join Blue", "Press 3 to spectate", "Press 2 to join Green"}},
      {2, {"Press 1 for the Rifle", "Press 2 for the SMG", "Press 3 for the Shotgun"}},
  };
  char texts[3][64];
  for (const auto& c : cases) {
    session_open_menu(c.menu);
    ASSERT_TRUE(hud_game_menu_prompts(texts)) << c.menu;
    for (int k = 0; k < 3; k++)
      EXPECT_STREQ(texts[k], c.texts[k]) << "menu " << c.menu << ", prompt " << k;
  }
  session_close_menu();
  // With no menu open the function returns false, and the texts are not to be used.
  EXPECT_FALSE(hud_game_menu_prompts(texts));
}

// A click whose press and release both arrive before the frame's steps (a fast click at a low
// frame rate) fires the gun once: the press is latched until the logic step, not sampled.
TEST_F(HudGame, AClickWithinOneFrameFiresOnce) {
  struct player* local = test_player_slot(local_player.id);
  local->connected = local->alive = 1;
  local->held_tool = TOOL_GUN;
  // The last tool switch and use lie ten seconds back, and the last shot far back too, so no
  // waiting time can hold up the shot under test.
  local->tool_switch_time = local->tool_use_time = clock_now() - 10;
  test_local([&](auto& lp) {
    lp.magazine = 10;
    lp.reserve = 50;
    lp.last_shot = -100;
  });
  auto frame = [] {
    camera_update((float)LOOP_TICK);
    session_update(clock_now());
  };
  // A frame without a click shows first that the prepared state alone does not fire.
  frame();
  ASSERT_EQ(local_player.magazine, 10) << "no click, no shot";
  hud_game.on_key(BIND_FIRE, GLFW_PRESS, 0, 0);
  hud_game.on_key(BIND_FIRE, GLFW_RELEASE, 0, 0);
  frame();
  EXPECT_EQ(local_player.magazine, 9) << "the click fired";
  test_local([&](auto& lp) {
    lp.last_shot = -100; // the gun ready again: only a held button would fire now
  });
  frame();
  EXPECT_EQ(local_player.magazine, 9) << "the click fired once";
}

TEST(HudMap, SectorNamesByBlocksOfSixtyFour) {
  struct {
    float x, z;
    const char* name;
  } cases[] = {{130, 20, "C1"}, {0, 0, "A1"}, {511.9F, 511.9F, "H8"}, {64, 448, "B8"}};
  for (const auto& c : cases) {
    // Two characters and the closing zero fill this exactly. The letter counts blocks of 64 along
    // x and the digit along z from 1: x = 130 gives 130 / 64 = 2, "C", and z = 448 gives 7, so
    // "8".
    char name[3];
    hud_map_sector_name(c.x, c.z, name);
    EXPECT_STREQ(name, c.name);
  }
}

} // namespace
