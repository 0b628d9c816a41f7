/*
 * Applies the server's messages to the game and builds several of the client's own.
 * network_packets_register() ties ids to readers, and network_receive() calls them with the
 * payload after the id byte. Readers that take fixed fields check the length first and ignore a
 * message that is too short, then write to players, match, the camera and the local_ values.
 * Colours come as blue, green, red and are turned round on the way in; positions are turned to
 * client axes, except those of the objectives, which stay as sent. A state message sets
 * local_player_id, on which many readers depend, and the creation of that player sets
 * network_joined.
 */
#include "network_packets.h"

#include "build_info.h"
#include "camera.h"
#include "grenade.h"
#include "hud.h"
#include "log.h"
#include "main.h"
#include "main_display.h"
#include "map.h"
#include "map_debris.h"
#include "model.h"
#include "network.h"
#include "network_map.h"
#include "particle.h"
#include "player.h"
#include "sound.h"
#include "weapon.h"
#include "window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

struct match_record match;
float local_damage_time = -100;
float local_damage_source[3];
float local_death_time = -100;
uint8_t local_respawn_delay = 0;
uint8_t local_countdown_shown = 255;

enum { CHAT_RED = 0x0000FF, CHAT_WHITE = 0xFFFFFF, CHAT_YELLOW = 0x00FFFF };

uint32_t network_read_uint(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

float network_read_float(const uint8_t* p) {
  uint32_t bits = network_read_uint(p);
  float v;
  memcpy(&v, &bits, 4);
  return v;
}

// Decodes a position that was stored as raw bytes, in wire order and without turning the axes, as
// the intel and base fields keep it.
void match_position(const uint8_t raw[12], float out[3]) {
  for (int k = 0; k < 3; k++)
    out[k] = network_read_float(raw + 4 * k);
}

// A wire position (x, y horizontal, z down) in client axes.
static void read_position(const uint8_t* p, float out[3]) {
  out[0] = network_read_float(p);
  // Height and depth swap places: wire (100, 200, 40) becomes client (100, 23, 200).
  out[1] = 63.0F - network_read_float(p + 8);
  out[2] = network_read_float(p + 4);
}

static void read_direction(const uint8_t* p, float out[3]) {
  out[0] = network_read_float(p);
  // A direction has no origin, so z is only negated and the 63 of a position is left out.
  out[1] = -network_read_float(p + 8);
  out[2] = network_read_float(p + 4);
}

static unsigned pack_color(uint8_t r, uint8_t g, uint8_t b) {
  return (unsigned)r | (unsigned)g << 8 | (unsigned)b << 16;
}

static const char* team_name(int team) {
  return team == 0 ? match.team_1.name : team == 1 ? match.team_2.name : "Spectator";
}

// A name field: the text up to its NUL or the payload's end, cut to the record's size.
static void read_name(char* out, size_t size, const uint8_t* p, size_t length) {
  size_t n = strnlen((const char*)p, length);
  if (n >= size)
    n = size - 1;
  memcpy(out, p, n);
  out[n] = 0;
}

// Players who come after the local player joined are announced; those already in the game,
// whom the server lists before that, and anyone before the match state names the teams, not.
static void announce_join(const struct player* p, const char* name, int team, bool existing) {
  // connected still holds the state from before this message, so callers must come here before
  // player_reset(); a respawn of a known player stays silent.
  if (p->connected || network_map_downloading || (existing && !network_joined))
    return;
  char line[CHAT_LINE_SIZE];
  snprintf(line, sizeof(line), "%s joined the %s team", name, team_name(team));
  chat_add(0, CHAT_RED, line);
}

static void read_PacketPositionData(const uint8_t* data, size_t length) {
  if (length < 12)
    return;
  read_position(data, players[local_player_id].pos);
}

static void read_PacketOrientationData(const uint8_t* data, size_t length) {
  if (length < 12)
    return;
  read_direction(data, players[local_player_id].orientation);
}

// Two layouts exist, told apart by length alone: 24 bytes per player in slot order, or 25 with the
// id in front. 50 bytes fit only the second and hold two players; 600 fit both and are read as 24.
static void read_PacketWorldUpdate(const uint8_t* data, size_t length) {
  size_t entry;
  if (length >= 24 && length % 24 == 0)
    entry = 24;
  else if (length >= 25 && length % 25 == 0)
    entry = 25;
  else
    return;
  for (size_t k = 0; k < length / entry; k++) {
    const uint8_t* e = data + k * entry;
    int id = entry == 24 ? (int)k : e[0];
    if (entry == 25)
      e++;
    // The local player's position is not taken from here; a position message or a spawn sets it.
    if (id >= PLAYERS_MAX || id == local_player_id)
      continue;
    struct player* p = &players[id];
    if (!p->connected || !p->alive)
      continue;
    float pos[3];
    read_position(e, pos);
    float dx = pos[0] - p->pos[0], dy = pos[1] - p->pos[1], dz = pos[2] - p->pos[2];
    // Shifts of 0.1 block or less are ignored, 0.01 being the squared distance; the facing is
    // taken each time.
    if (dx * dx + dy * dy + dz * dz > 0.01F)
      memcpy(p->pos, pos, sizeof(pos));
    read_direction(e + 12, p->orientation);
  }
}

// The local player's keys stay as the client has them; only the jump flag is taken for everyone.
static void read_PacketInputData(const uint8_t* data, size_t length) {
  if (length < 2)
    return;
  struct player* p = &players[data[0]];
  if (data[0] != local_player_id)
    p->input_keys = data[1];
  p->jump = (data[1] & PLAYER_KEY_JUMP) ? 1 : 0;
}

static void read_PacketWeaponInput(const uint8_t* data, size_t length) {
  if (length < 2 || data[0] == local_player_id)
    return;
  struct player* p = &players[data[0]];
  // Replaces the two button bits and keeps the rest: a stored 6 and a message of 1 give 5.
  p->weapon_input = (uint8_t)((p->weapon_input & ~3) | (data[1] & 3));
  float now = window_clock();
  if (data[1] & PLAYER_INPUT_PRIMARY)
    p->primary_time = now;
  if (data[1] & PLAYER_INPUT_SECONDARY)
    p->secondary_time = now;
}

// Byte 1 tells the cause: 1 counts as a hit, with its time and sound, while other values only set
// the health. The source position is stored either way.
static void read_PacketSetHP(const uint8_t* data, size_t length) {
  if (length < 14)
    return;
  local_health = data[0];
  if (data[1] == 1) {
    local_damage_time = window_clock();
    sound_play(SOUND_LISTENER, &sound_hitplayer, 0, 0, 0);
  }
  read_position(data + 2, local_damage_source);
}

// Fuse at byte 1, position at 5 and velocity at 17, each float 4 bytes. Byte 0, the player's id,
// is not used.
static void read_PacketGrenade(const uint8_t* data, size_t length) {
  if (length < 29)
    return;
  struct grenade g = {};
  g.fuse = network_read_float(data + 1);
  read_position(data + 5, g.pos);
  read_direction(data + 17, g.velocity);
  grenade_add(&g);
}

static void read_PacketSetTool(const uint8_t* data, size_t length) {
  if (length < 2 || data[1] > 3)
    return;
  players[data[0]].held_tool = data[1];
}

static void read_PacketSetColor(const uint8_t* data, size_t length) {
  if (length < 4)
    return;
  // The colour is kept on the player because block messages carry none; it has to arrive before
  // the blocks it paints.
  uint8_t* c = players[data[0]].block_color;
  c[0] = data[3];
  c[1] = data[2];
  c[2] = data[1];
}

static void read_PacketExistingPlayer(const uint8_t* data, size_t length) {
  if (length < 11)
    return;
  struct player* p = &players[data[0]];
  // The name goes through a local copy so that the announcement can use it before player_reset()
  // and the record can take it after.
  char name[sizeof(p->name)];
  read_name(name, sizeof(name), data + 11, length - 11);
  announce_join(p, name, data[1], true);
  player_reset(p);
  p->alive = p->connected = 1;
  p->team = data[1];
  p->weapon = data[2];
  p->held_tool = data[3];
  p->score = (int)network_read_uint(data + 4);
  p->block_color[0] = data[10];
  p->block_color[1] = data[9];
  p->block_color[2] = data[8];
  p->magazine = weapon_magazine_size(p->weapon);
  p->reserve = weapon_reserve_size(p->weapon);
  memcpy(p->name, name, sizeof(name));
}

static void read_ShortPlayerDataPacket(const uint8_t*, size_t) {
  log_warn("Unexpected ShortPlayerDataPacket");
}

static void read_PacketMoveObject(const uint8_t* data, size_t length) {
  if (length < 14)
    return;
  int object = data[0];
  // Objects 0 and 1 are the intels and 2 and 3 the bases, in team order. In territory mode the
  // object is the territory's index.
  if (match.mode == MODE_INTEL) {
    struct match_intel* m = &match.intel;
    uint8_t* targets[4] = {m->team_1_intel, m->team_2_intel, m->team_1_base, m->team_2_base};
    if (object > 3)
      return;
    // An intel with a position is no longer carried, so its held bit goes: object 1 clears the bit
    // of value 2.
    if (object < 2)
      m->intel_held &= (uint8_t) ~(1 << object);
    memcpy(targets[object], data + 2, 12); // kept as the server sends it
  } else if (match.mode == MODE_TERRITORY && object < match.territory.territory_count &&
             object < 16) {
    // Coordinates stay in wire axes here, which read_PacketTerritoryCapture() relies on when it
    // names a sector from x and y.
    auto& t = match.territory.territories[object];
    t.x = network_read_float(data + 2);
    t.y = network_read_float(data + 6);
    t.z = network_read_float(data + 10);
    t.team = data[1];
  }
}

// Serves a first spawn and a respawn alike. For the local player it also sets the camera, refills
// the supplies and turns on sending.
static void read_PacketCreatePlayer(const uint8_t* data, size_t length) {
  if (length < 15)
    return;
  int id = data[0];
  struct player* p = &players[id];
  char name[sizeof(p->name)];
  read_name(name, sizeof(name), data + 15, length - 15);
  announce_join(p, name, data[2], false);
  player_reset(p);
  p->team = data[2];
  p->held_tool = TOOL_GUN;
  p->alive = p->connected = 1;
  p->weapon = data[1];
  read_position(data + 3, p->pos);
  // visual_pos, and orientation_smooth below, start equal to the real values, so there is no gap
  // to smooth over after a spawn.
  memcpy(p->visual_pos, p->pos, sizeof(p->pos));
  memcpy(p->name, name, sizeof(name));
  float facing = p->team == 0 ? 1.0F : -1.0F;
  const float orientation[3] = {facing, 0, 0};
  memcpy(p->orientation, orientation, sizeof(orientation));
  memcpy(p->orientation_smooth, orientation, sizeof(orientation));
  p->block_color[0] = p->block_color[1] = p->block_color[2] = 111;
  p->magazine = weapon_magazine_size(p->weapon);
  p->reserve = weapon_reserve_size(p->weapon);

  if (id != local_player_id)
    return;
  if (p->team == TEAM_SPECTATOR) {
    camera_mode = CAMERA_FREE;
    camera_x = p->pos[0];
    camera_y = p->pos[1];
    camera_z = p->pos[2];
    camera_angle_h = 4.71225F;
  } else {
    camera_mode = CAMERA_FIRST_PERSON;
    // Radians: about a quarter turn for team 0 and three quarters for the other, half a turn apart
    // like the facings above.
    camera_angle_h = p->team == 0 ? 1.57075F : 4.71225F;
  }
  camera_angle_v = 1.57075F;
  // From here on network_update() sends the player's state, and new players the server lists later
  // are announced.
  network_joined = true;
  local_health = 100;
  local_blocks = 50;
  local_grenades = 3;
  previous_tool = TOOL_GUN;
  weapon_restock();
}

static void read_PacketBlockAction(const uint8_t* data, size_t length) {
  if (length < 14)
    return;
  const struct player* p = &players[data[0]];
  int64_t wx = (int32_t)network_read_uint(data + 2), wy = (int32_t)network_read_uint(data + 6),
          wz = (int32_t)network_read_uint(data + 10);
  // Nothing of an action farther out than one block beyond the map touches it.
  if (wx < -1 || wx > map_size_x || wy < -1 || wy > map_size_z || wz < -1 || wz > map_size_y)
    return;
  // Wire z 62 is height 1. One step outside the map was let through because the larger removals
  // below still reach blocks inside it.
  int x = (int)wx, z = (int)wy, y = 63 - (int)wz;
  // Removing a block also bursts it into particles of its colour.
  auto remove = [](int bx, int by, int bz, bool burst) {
    // Read first, since the colour is gone once the block is set to -1, which removes it.
    uint32_t color = map_get(bx, by, bz);
    map_set(bx, by, bz, -1);
    map_check_collapse(bx, by, bz);
    if (burst)
      particle_create(color, (float)bx + 0.5F, (float)by + 0.5F, (float)bz + 0.5F, 2.5F, 1.0F, 8,
                      0.1F, 0.25F);
  };
  switch (data[1]) {
  case 0:
    map_set(x, y, z, (int32_t)pack_color(p->block_color[0], p->block_color[1], p->block_color[2]));
    sound_play(SOUND_IN_WORLD, &sound_build, (float)x + 0.5F, (float)y + 0.5F, (float)z + 0.5F);
    break;
  case 1:
    // A single removal spares only layer 0, while the larger ones spare layers 0 and 1.
    if (y > 0)
      remove(x, y, z, true);
    break;
  case 2:
    // Takes the block and its neighbours above and below; only the middle one bursts. With y = 2
    // the block at 1 stays and those at 2 and 3 go.
    if (y - 1 > 1)
      remove(x, y - 1, z, false);
    if (y > 1)
      remove(x, y, z, true);
    if (y + 1 > 1)
      remove(x, y + 1, z, false);
    break;
  case 3:
    for (int by = y - 1; by <= y + 1; by++)
      for (int bz = z - 1; bz <= z + 1; bz++)
        for (int bx = x - 1; bx <= x + 1; bx++)
          if (by > 1) {
            map_set(bx, by, bz, -1);
            map_check_collapse(bx, by, bz);
          }
    break;
  default:
    break;
  }
}

static void read_PacketBlockLine(const uint8_t* data, size_t length) {
  if (length < 25)
    return;
  const struct player* p = &players[data[0]];
  int v[6];
  for (int k = 0; k < 6; k++)
    v[k] = (int)network_read_uint(data + 1 + 4 * k);
  int32_t color = (int32_t)pack_color(p->block_color[0], p->block_color[1], p->block_color[2]);
  if (v[0] == v[3] && v[1] == v[4] && v[2] == v[5]) {
    // A one-block line replaces what is there; a longer one fills only air. The clamp comes before
    // the subtraction, since 63 minus the lowest int would overflow.
    map_set(v[0], 63 - (int)std::clamp(v[2], -1, 64), v[1], color);
  } else {
    struct map_position line[64];
    int n = map_cube_line(v[0], v[1], v[2], v[3], v[4], v[5], line);
    for (int k = n - 1; k >= 0; k--) {
      int x = line[k].x, y = 63 - std::clamp(line[k].z, -1, 64), z = line[k].y;
      if (map_isair(x, y, z))
        map_set(x, y, z, color);
    }
  }
  // Played at the middle of the line. 126 is 63 twice: wire z 60 and 62 are heights 3 and 1, and
  // (126 - 122) / 2 gives their mean, 2. Converting before adding keeps large ints from
  // overflowing.
  sound_play(SOUND_IN_WORLD, &sound_build, ((float)v[0] + (float)v[3]) / 2.0F + 0.5F,
             (126.0F - (float)v[2] - (float)v[5]) / 2.0F + 0.5F,
             ((float)v[1] + (float)v[4]) / 2.0F + 0.5F);
}

// The name field is 10 bytes and may fill them without a NUL, so one is added behind it.
static void read_team(struct team* t, const uint8_t* color, const uint8_t* name) {
  memcpy(t->name, name, 10);
  t->name[10] = 0;
  t->red = color[2];
  t->green = color[1];
  t->blue = color[0];
}

// Bytes 0 to 30 hold the player id, the fog colour, both team colours, both names and the mode;
// the mode's objectives follow.
static void read_PacketStateData(const uint8_t* data, size_t length) {
  if (length < 31)
    return;
  read_team(&match.team_1, data + 4, data + 10);
  read_team(&match.team_2, data + 7, data + 20);
  const struct team* teams[2] = {&match.team_1, &match.team_2};
  for (int k = 0; k < 2; k++) {
    model_team_colors[k][0] = teams[k]->red;
    model_team_colors[k][1] = teams[k]->green;
    model_team_colors[k][2] = teams[k]->blue;
  }
  uint8_t mode = data[30];
  size_t state = mode == MODE_INTEL ? sizeof(match.intel) : sizeof(match.territory);
  if (mode > MODE_TERRITORY) {
    log_error("Unknown gamemode!");
  } else if (length >= 31 + state) {
    // Reached only when the whole record is there; otherwise the old mode and objectives stay. The
    // bytes are copied as they are, so the record's layout must match the wire's.
    match.mode = mode;
    memcpy(&match.intel, data + 31, state);
  }
  sound_play(SOUND_LISTENER, &sound_intro, 0, 0, 0);
  fog_color[0] = data[3] / 255.0F;
  fog_color[1] = data[2] / 255.0F;
  fog_color[2] = data[1] / 255.0F;
  // Must precede the lookup of the local player below and any message that compares ids with it.
  local_player_id = data[0];
  local_health = 100;
  local_blocks = 50;
  local_grenades = 3;
  weapon_restock();
  camera_mode = CAMERA_OVERVIEW;
  struct player* local = &players[local_player_id];
  local->block_color[0] = local->block_color[1] = local->block_color[2] = 111;
  select_menu = 1;
  banner_text[0] = 0;
  // A map that did not arrive whole has ended the connection: there is no team to choose.
  if (!network_map_finish())
    select_menu = 0;
  else
    match.join_time = window_clock();
}

static unsigned team_color(int team) {
  const struct team* t = team == 0 ? &match.team_1 : &match.team_2;
  return pack_color(t->red, t->green, t->blue);
}

static void read_PacketKillAction(const uint8_t* data, size_t length) {
  if (length < 4 || data[2] > 6)
    return;
  int victim_id = data[0], killer_id = data[1], type = data[2];
  struct player* victim = &players[victim_id];
  struct player* killer = &players[killer_id];
  if (victim_id == local_player_id) {
    local_death_time = window_clock();
    local_respawn_delay = data[3];
    local_countdown_shown = 255;
    sound_play(SOUND_LISTENER, &sound_death, 0, 0, 0);
    if (killer_id != victim_id) {
      local_damage_time = local_death_time;
      memcpy(local_damage_source, killer->pos, sizeof(local_damage_source));
      camera_start_falling(killer_id, killer->pos[0], killer->pos[1], killer->pos[2]);
    } else {
      camera_start_falling(killer_id, 0, 0, 0);
    }
  }
  victim->alive = 0;
  // A dead player must not go on walking or firing from the keys last received.
  victim->input_keys = 0;
  victim->weapon_input = 0;
  if (killer_id != victim_id)
    killer->score++;

  static const char* weapons[3] = {"Rifle", "SMG", "Shotgun"};
  char line[CHAT_LINE_SIZE];
  switch (type) {
  case 0:
    snprintf(line, sizeof(line), "%s killed %s (%s)", killer->name, victim->name,
             weapons[killer->weapon < 3 ? killer->weapon : 0]);
    break;
  case 1:
  case 2:
  case 3: {
    static const char* how[4] = {"", "Headshot", "Spade", "Grenade"};
    snprintf(line, sizeof(line), "%s killed %s (%s)", killer->name, victim->name, how[type]);
    break;
  }
  case 4:
    snprintf(line, sizeof(line), "%s fell too far", victim->name);
    break;
  case 5:
    snprintf(line, sizeof(line), "%s changed teams", victim->name);
    break;
  default:
    snprintf(line, sizeof(line), "%s changed weapons", victim->name);
    break;
  }
  // Lines about the local player are red and others take the killer's team colour; a kill by a
  // player of neither team is not shown.
  if (killer_id == local_player_id || victim_id == local_player_id)
    chat_add(1, CHAT_RED, line);
  else if (killer->team <= 1)
    chat_add(1, team_color(killer->team), line);
}

static void read_PacketChatMessage(const uint8_t* data, size_t length) {
  if (length < 2)
    return;
  const struct player* sender = &players[data[0]];
  int type = data[1];
  char text[CHAT_LINE_SIZE];
  size_t n = strnlen((const char*)data + 2, length - 2);
  if (n >= sizeof(text))
    n = sizeof(text) - 1;
  memcpy(text, data + 2, n);
  text[n] = 0;
  if (type == 0 || type == 1) {
    char who[64] = "";
    if (sender->connected && sender->team <= 1)
      snprintf(who, sizeof(who), "%s (%s)", sender->name, team_name(sender->team));
    else if (sender->connected && sender->team == TEAM_SPECTATOR)
      snprintf(who, sizeof(who), "%s (Spectator)", sender->name);
    // The text fills what the line has left after the sender.
    char line[CHAT_LINE_SIZE];
    // who has at most 63 characters, so the prefix takes at most 65 and used is its true length; a
    // CHAT_LINE_SIZE of 65 or less would break the room computed next.
    int used = snprintf(line, sizeof(line), "%s: ", who);
    size_t room = sizeof(line) - 1 - (size_t)used;
    size_t keep = strnlen(text, room);
    memcpy(line + used, text, keep);
    line[(size_t)used + keep] = 0;
    unsigned color = CHAT_WHITE;
    if (type == 1) {
      // A sender who is not connected gets the local player's team; a team other than 0 or 1
      // leaves the colour 0.
      int team = sender->connected ? sender->team : players[local_player_id].team;
      const struct team* t = team == 0 ? &match.team_1 : team == 1 ? &match.team_2 : nullptr;
      color = t ? pack_color(t->red, t->green, t->blue) : 0;
    }
    chat_add(0, color, line);
  } else if (type == 2) {
    // From id 255 the text is not shown but kept: network_reason_text() prefers it when the
    // disconnect follows.
    if (data[0] == 255)
      snprintf(network_kick_reason, sizeof(network_kick_reason), "%.16s", text);
    else
      chat_add(0, CHAT_RED, text);
  } else if (type == 3 || type == 4) {
    chat_banner(text, 5.0F, type == 3 ? CHAT_RED : CHAT_WHITE);
  } else if (type == 5 || type == 6) {
    sound_play(SOUND_LISTENER, type == 5 ? &sound_beep1 : &sound_beep2, 0, 0, 0);
    chat_banner(text, 5.0F, type == 5 ? CHAT_YELLOW : CHAT_RED);
  } else {
    chat_add(0, CHAT_WHITE, text);
  }
}

static void read_PacketPlayerLeft(const uint8_t* data, size_t length) {
  if (length < 1)
    return;
  struct player* p = &players[data[0]];
  // The name stays in the record for the line below; with connected cleared, the next player in
  // this slot can be announced.
  p->alive = p->connected = 0;
  char line[CHAT_LINE_SIZE];
  snprintf(line, sizeof(line), "%s disconnected", p->name);
  chat_add(0, CHAT_RED, line);
}

static void read_PacketTerritoryCapture(const uint8_t* data, size_t length) {
  if (length < 3 || match.mode != MODE_TERRITORY || data[0] >= match.territory.territory_count ||
      data[0] >= 16)
    return;
  auto& t = match.territory.territories[data[0]];
  t.team = data[2];
  bool winning = data[1] != 0;
  sound_play(SOUND_LISTENER, winning ? &sound_horn : &sound_pickup, 0, 0, 0);
  const char* name = data[2] == 1 ? match.team_2.name : match.team_1.name;
  // Sectors of 64 blocks: letters along x, digits along y.
  auto sector = [](float v) { return v >= 64.0F ? (v < 448.0F ? (int)(v / 64.0F) : 7) : 0; };
  // x = 130 gives column 2 and y = 300 row 4, which reads as C5. Negative values and NaN give 0,
  // and 448 or more gives 7.
  int column = sector(t.x), row = sector(t.y);
  char line[CHAT_LINE_SIZE];
  snprintf(line, sizeof(line), "%s have captured %c%c", name, 'A' + column, '1' + row);
  chat_add(0, CHAT_RED, line);
  if (winning) {
    snprintf(line, sizeof(line), "%s Team Wins!", name);
    chat_banner(line, 5.0F, CHAT_RED);
  }
}

static void read_PacketProgressBar(const uint8_t* data, size_t length) {
  if (length < 7 || match.mode != MODE_TERRITORY || data[0] >= match.territory.territory_count)
    return;
  float progress = network_read_float(data + 3);
  // Held to 0 to 1; NaN fails both comparisons and becomes 0.
  match.progress.progress = progress > 1 ? 1 : progress > 0 ? progress : 0;
  match.progress.territory = data[0];
  match.progress.team = data[1];
  // The byte is signed: 254 becomes -2, so the rate can also be negative.
  match.progress.rate = (float)(int8_t)data[2];
  match.progress.update_time = window_clock();
}

// The client counts the score itself, as the message carries only the player and the winning flag.
static void read_PacketIntelCapture(const uint8_t* data, size_t length) {
  if (length < 2 || match.mode != MODE_INTEL)
    return;
  struct player* p = &players[data[0]];
  bool winning = data[1] != 0;
  char line[CHAT_LINE_SIZE];
  if (p->team == 0) {
    match.intel.team_1_score++;
    snprintf(line, sizeof(line), "%s has captured the %s Intel", p->name, match.team_2.name);
  } else {
    match.intel.team_2_score++;
    snprintf(line, sizeof(line), "%s has captured the %s Intel", p->name, match.team_1.name);
  }
  sound_play(SOUND_LISTENER, winning ? &sound_horn : &sound_pickup, 0, 0, 0);
  p->score += 10;
  chat_add(0, CHAT_RED, line);
  if (winning) {
    snprintf(line, sizeof(line), "%s Team Wins!", team_name(p->team));
    chat_banner(line, 5.0F, CHAT_RED);
    match.intel.team_1_score = match.intel.team_2_score = 0;
  }
}

static void read_PacketIntelPickup(const uint8_t* data, size_t length) {
  if (length < 1 || match.mode != MODE_INTEL)
    return;
  const struct player* p = &players[data[0]];
  bool first_team = p->team == 0;
  // The carrier holds the other team's intel.
  match.intel.intel_held |= first_team ? 2 : 1;
  // The 12 bytes serve two purposes: a position while the intel is not carried, and the carrier's
  // id in the first byte while its bit in intel_held is set.
  uint8_t* intel = first_team ? match.intel.team_2_intel : match.intel.team_1_intel;
  memset(intel, 0, 12);
  intel[0] = data[0];
  char line[CHAT_LINE_SIZE];
  snprintf(line, sizeof(line), "%s has the %s Intel", p->name,
           first_team ? match.team_2.name : match.team_1.name);
  chat_add(0, CHAT_RED, line);
  sound_play(SOUND_LISTENER, &sound_pickup, 0, 0, 0);
}

static void read_PacketIntelDrop(const uint8_t* data, size_t length) {
  if (length < 13 || match.mode != MODE_INTEL)
    return;
  const struct player* p = &players[data[0]];
  bool first_team = p->team == 0;
  // The position below overwrites the carrier's id, so the bit that marks it as an id has to go
  // with it.
  match.intel.intel_held &= (uint8_t) ~(first_team ? 2 : 1);
  memcpy(first_team ? match.intel.team_2_intel : match.intel.team_1_intel, data + 1, 12);
  char line[CHAT_LINE_SIZE];
  snprintf(line, sizeof(line), "%s has dropped the %s Intel", p->name,
           first_team ? match.team_2.name : match.team_1.name);
  chat_add(0, CHAT_RED, line);
}

// The server's counts are used only for the local player; anyone else is given a full load after
// the sound.
static void read_PacketWeaponReload(const uint8_t* data, size_t length) {
  if (length < 3)
    return;
  if (data[0] == local_player_id) {
    local_magazine = data[1];
    local_reserve = data[2];
    return;
  }
  struct player* p = &players[data[0]];
  static struct sound_wave* sounds[3] = {&sound_semireload, &sound_smgreload, &sound_shotgunreload};
  sound_play_at_player(sounds[p->weapon < 3 ? p->weapon : 0], p->pos, data[0]);
  p->magazine = weapon_magazine_size(p->weapon);
  p->reserve = weapon_reserve_size(p->weapon);
}

static void read_PacketRestock(const uint8_t*, size_t) {
  local_health = 100;
  local_blocks = 50;
  local_grenades = 3;
  weapon_restock();
  sound_play(SOUND_LISTENER, &sound_switch, 0, 0, 0);
}

static void read_PacketFogColor(const uint8_t* data, size_t length) {
  if (length < 4)
    return;
  fog_color[0] = data[3] / 255.0F;
  fog_color[1] = data[2] / 255.0F;
  fog_color[2] = data[1] / 255.0F;
}

static void read_ChangeWeaponPacket(const uint8_t* data, size_t length) {
  if (length < 2)
    return;
  if (data[0] == local_player_id)
    log_warn("Unexpected ChangeWeaponPacket");
  else
    players[data[0]].weapon = data[1];
}

static void read_PacketHandshakeInit(const uint8_t* data, size_t length) {
  network_send(32, data, length);
}

static void read_PacketVersionRequest(const uint8_t*, size_t) {
  char reply[64];
  reply[0] = 'c';
  reply[1] = 0;
  reply[2] = 1;
  reply[3] = 4;
  int n = snprintf(reply + 4, sizeof(reply) - 4, "Corvane (Linux) %s", CORVANE_BUILD_ID);
  // snprintf returns the length it wanted, so a longer text is counted as the 59 characters that
  // fit. The NUL is not sent.
  network_send(34, reply, 4 + (size_t)(n < (int)sizeof(reply) - 4 ? n : (int)sizeof(reply) - 5));
}

static void read_PacketExtInfo(const uint8_t* data, size_t length) {
  // One count byte and two bytes per extension: a count of 3 needs 7 bytes.
  if (length < 1 || length < 2 * (size_t)data[0] + 1)
    return;
  int n = data[0];
  if (n == 0) {
    log_info("Server does not support extensions");
  } else {
    log_info("Server supports the following extensions:");
    for (int k = 0; k < n; k++) {
      int id = data[1 + 2 * k], version = data[2 + 2 * k];
      log_info("Extension 0x%02X of version %i%s", id, version,
               id >= 192 ? " (which is packetless)" : "");
    }
  }
  // The client's own list in the same form, a count of 3 and then id and version pairs. It is sent
  // even if the server lists none.
  const uint8_t own[7] = {3, 0xC0, 1, 0xC1, 1, 0xC2, 1};
  network_send(60, own, sizeof(own));
}

void network_send_block_color() {
  const struct player* p = &players[local_player_id];
  const uint8_t m[4] = {local_player_id, p->block_color[2], p->block_color[1], p->block_color[0]};
  network_send(8, m, sizeof(m));
}

// Lowest byte first on any machine: 0x01020304 is written 04 03 02 01.
void network_write_uint(uint8_t* p, uint32_t v) {
  for (int k = 0; k < 4; k++)
    p[k] = (uint8_t)(v >> (8 * k));
}

void network_write_float(uint8_t* p, float v) {
  uint32_t bits;
  memcpy(&bits, &v, 4);
  network_write_uint(p, bits);
}

// The coordinates are already in wire axes. Negative ones keep their bits through the cast, and
// read_PacketBlockAction() reads such fields back as signed.
void network_send_block_action(int action, const int wire[3]) {
  uint8_t m[14] = {local_player_id, (uint8_t)action};
  for (int k = 0; k < 3; k++)
    network_write_uint(m + 2 + 4 * k, (uint32_t)wire[k]);
  network_send(13, m, sizeof(m));
}

void network_send_block_line(const int start[3], const int end[3]) {
  uint8_t m[25] = {local_player_id};
  for (int k = 0; k < 3; k++) {
    network_write_uint(m + 1 + 4 * k, (uint32_t)start[k]);
    network_write_uint(m + 13 + 4 * k, (uint32_t)end[k]);
  }
  network_send(14, m, sizeof(m));
}

void network_send_grenade(float fuse, const float wire_pos[3], const float wire_velocity[3]) {
  uint8_t m[29] = {local_player_id};
  network_write_float(m + 1, fuse);
  for (int k = 0; k < 3; k++) {
    network_write_float(m + 5 + 4 * k, wire_pos[k]);
    network_write_float(m + 17 + 4 * k, wire_velocity[k]);
  }
  network_send(6, m, sizeof(m));
  // Feeds the message just built to the client's own reader, so the grenade appears locally from
  // the same bytes. This also works without a connection, when network_send() does nothing.
  read_PacketGrenade(m, sizeof(m));
}

// Ids left out, such as 29 and 32, keep a null entry, which network_receive() logs as invalid. The
// readers for 18 and 19 are in the map code.
void network_packets_register() {
  packet_handlers[0] = read_PacketPositionData;
  packet_handlers[1] = read_PacketOrientationData;
  packet_handlers[2] = read_PacketWorldUpdate;
  packet_handlers[3] = read_PacketInputData;
  packet_handlers[4] = read_PacketWeaponInput;
  packet_handlers[5] = read_PacketSetHP;
  packet_handlers[6] = read_PacketGrenade;
  packet_handlers[7] = read_PacketSetTool;
  packet_handlers[8] = read_PacketSetColor;
  packet_handlers[9] = read_PacketExistingPlayer;
  packet_handlers[10] = read_ShortPlayerDataPacket;
  packet_handlers[11] = read_PacketMoveObject;
  packet_handlers[12] = read_PacketCreatePlayer;
  packet_handlers[13] = read_PacketBlockAction;
  packet_handlers[14] = read_PacketBlockLine;
  packet_handlers[15] = read_PacketStateData;
  packet_handlers[16] = read_PacketKillAction;
  packet_handlers[17] = read_PacketChatMessage;
  packet_handlers[18] = read_PacketMapStart;
  packet_handlers[19] = read_PacketMapChunk;
  packet_handlers[20] = read_PacketPlayerLeft;
  packet_handlers[21] = read_PacketTerritoryCapture;
  packet_handlers[22] = read_PacketProgressBar;
  packet_handlers[23] = read_PacketIntelCapture;
  packet_handlers[24] = read_PacketIntelPickup;
  packet_handlers[25] = read_PacketIntelDrop;
  packet_handlers[26] = read_PacketRestock;
  packet_handlers[27] = read_PacketFogColor;
  packet_handlers[28] = read_PacketWeaponReload;
  packet_handlers[30] = read_ChangeWeaponPacket;
  packet_handlers[31] = read_PacketHandshakeInit;
  packet_handlers[33] = read_PacketVersionRequest;
  packet_handlers[60] = read_PacketExtInfo;
}
