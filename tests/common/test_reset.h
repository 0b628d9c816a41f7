// Test support: the game's shared state as at the program's start, so that a test sees the
// same world, players, match, camera, chat and menus whatever ran before it in the process.
#pragma once

#include "core/locked_array.h"
#include "core/rand.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/grenade.h"
#include "game/network_packets.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/session.h"
#include "game/tracer.h"
#include "hud/hud.h"
#include "net/network.h"
#include "world_load.h"

#include <cstring>

// An empty world (the floor only), every player slot free, no match, the camera where it starts,
// no chat, banner or menu, no grenades, particles or tracers, the random sequence from its start.
inline void test_reset() {
  world_empty();
  memset(players, 0, sizeof(players));
  players_reset();
  local_player_id = 0;
  local_health = local_blocks = local_grenades = local_magazine = local_reserve = 0;
  previous_tool = TOOL_SPADE;
  match = {};
  network_connected = network_joined = false;
  network_kick_reason[0] = 0;

  camera_mode = CAMERA_FREE;
  camera_x = 256.0F, camera_y = 60.0F, camera_z = 256.0F;
  camera_angle_h = 2.04F, camera_angle_v = 1.79F;
  memset(camera_velocity, 0, sizeof(camera_velocity));
  camera_follow_id = 0;
  camera_eyes = false;
  camera_distance = camera_first_person_height = 0.0F;

  memset(chat_lines, 0, sizeof(chat_lines));
  memset(chat_colors, 0, sizeof(chat_colors));
  memset(chat_times, 0, sizeof(chat_times));
  chat_mode = 0;
  chat_input[0] = 0;
  banner_text[0] = 0;
  banner_color = 0;
  banner_start = banner_duration = 0.0F;
  exit_prompt = select_menu = chosen_team = hud_menus_over_game = 0;
  button_left_held = button_right_held = button_middle_held = 0;

  // The arrays the world's effects add to exist, and are empty.
  auto drop = [](void*, void*) { return true; };
  if (!grenades.data)
    grenade_init();
  if (!particles.data)
    particle_init();
  if (!tracers.data)
    tracer_init();
  for (struct locked_array* a : {&grenades, &particles, &tracers})
    locked_array_update(a, nullptr, drop);
  rand_reset();
}
