/*
 * Translates between server messages and the game's state. network_packets_register enters the
 * handlers in a table by message id; a handler decodes its payload through a reader, asks once
 * after the last field whether everything was there, and then applies the values through the
 * player, match, map, chat and session functions. In the other direction, the sending functions
 * build a message in a stack buffer and pass it to network_send. network_send_local runs on
 * changes: it compares the local player with the values last sent, which network_send_forget
 * resets.
 */
#include "game/network_packets.h"

#include "build_info.h"
#include "core/log.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/demo_play.h"
#include "game/demo_record.h"
#include "game/grenade.h"
#include "game/local.h"
#include "game/match.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/session.h"
#include "game/weapon.h"
#include "net/network.h"
#include "net/network_map.h"
#include "net/protocol.h"
#include "net/protocol_messages.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "render/model.h"
#include "world/map.h"
#include "world/map_collapse.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

// Counters the server drives stop at the top of their range instead of wrapping.
static unsigned pack_color(uint8_t r, uint8_t g, uint8_t b) {
  // Red lands in the low byte: 255, 128, 0 gives 0x0080FF. Messages carry blue first, so callers
  // hand over the parts already put in order.
  return (unsigned)r | (unsigned)g << 8 | (unsigned)b << 16;
}

// Any team number besides 0 and 1 counts as a spectator, so a raw byte from a message can be
// passed in.
static const char* team_name(int team) {
  return team == 0 ? match.team_1.name : team == 1 ? match.team_2.name : "Spectator";
}

// Whether a team's name says "team" already ("Blue Team"): then no other follows it.
static bool names_team(const char* name) {
  size_t n = strlen(name);
  // The length test keeps name + n - 4 from pointing before the start of a short name. Case is
  // ignored.
  return n >= 4 && strcasecmp(name + n - 4, "team") == 0;
}

// The banner of a team's win: "Blue Team Wins!", also for a team named "Blue Team".
static void banner_wins(const char* name) {
  char line[CHAT_LINE_SIZE];
  snprintf(line, sizeof(line), names_team(name) ? "%s Wins!" : "%s Team Wins!", name);
  chat_banner(line, 5.0F, CHAT_RED);
}

// Players who come after the local player joined are announced; those already in the game,
// whom the server lists before that, and anyone before the match state names the teams, not.
static void announce_join(const struct player* p, const char* name, int team, bool existing) {
  // p must still be in its state from before the message: connected is what tells a newcomer from
  // a player who is merely sent again, for instance at a respawn.
  if (p->connected || network_map_downloading || (existing && !network_joined))
    return;
  const char* t = team_name(team);
  chat_addf(0, CHAT_RED, names_team(t) ? "%s joined the %s" : "%s joined the %s team", name, t);
}

// Each handler reads its whole payload first and changes nothing unless it could be read;
// false when it could not (the dispatch drops the message and says so). A field that was read
// but cannot be used is replaced on its own, as the protocol module's rule says.

// A facing one can look along: about unit length (a server's empty slot has none).
static bool facing_usable(const float o[3]) {
  // The squared length is compared, which spares the root: 0.25 to 2.25 stands for lengths from
  // 0.5 to 1.5. A NaN in any component makes both comparisons false and so fails too.
  float length2 = o[0] * o[0] + o[1] * o[1] + o[2] * o[2];
  return length2 >= 0.25F && length2 <= 2.25F;
}

// Shows the two kinds of failure used throughout: a payload that is too short returns false, while
// a position that was read but cannot be used is warned of, leaves the player alone and still
// counts as handled.
static bool read_PacketPositionData(const uint8_t* data, size_t length) {
  struct protocol_reader r = protocol_reader_make(data, length);
  float pos[3];
  bool usable = protocol_read_position_usable(&r, pos);
  if (!protocol_ok(&r))
    return false;
  if (usable)
    player_place(local_player.id, pos);
  else
    network_warn_value(PROTOCOL_POSITION, "a position", "the player stays where it is");
  return true;
}

static bool read_PacketOrientationData(const uint8_t* data, size_t length) {
  struct protocol_reader r = protocol_reader_make(data, length);
  float orientation[3];
  // The read stands left of the && so that it runs first and fills orientation; the length is
  // looked at just when the components themselves are usable.
  bool usable = protocol_read_direction_usable(&r, orientation) && facing_usable(orientation);
  if (!protocol_ok(&r))
    return false;
  if (usable)
    player_face(local_player.id, orientation);
  else
    network_warn_value(PROTOCOL_ORIENTATION, "a facing", "the player keeps its own");
  return true;
}

// One entry of a world update: the player it is for, its position and facing, and whether
// both can be used.
static bool read_world_entry(struct protocol_reader* r, size_t k, bool with_id, int* id,
                             float pos[3], float orientation[3]) {
  *id = with_id ? protocol_read_u8(r) : (int)k;
  // The result is kept in a variable instead of being joined directly with the next read: a
  // short-circuit would skip the facing's bytes after a bad position, and all later entries would
  // be read out of step.
  bool placed = protocol_read_position_usable(r, pos);
  return protocol_read_direction_usable(r, orientation) && placed;
}

static bool read_PacketWorldUpdate(const uint8_t* data, size_t length) {
  // The message has two forms, told apart by length alone. A length divisible by both entry sizes
  // is taken as the form without ids, because that one is tested first.
  size_t entry;
  if (length >= PROTOCOL_SIZE_WORLD_ENTRY && length % PROTOCOL_SIZE_WORLD_ENTRY == 0)
    entry = PROTOCOL_SIZE_WORLD_ENTRY;
  else if (length >= PROTOCOL_SIZE_WORLD_ENTRY_ID && length % PROTOCOL_SIZE_WORLD_ENTRY_ID == 0)
    entry = PROTOCOL_SIZE_WORLD_ENTRY_ID;
  else
    return true; // a length of neither form: ignored, silently
  // Without ids an entry's index is its player's id, so entry 5 belongs to player 5.
  bool with_id = entry == PROTOCOL_SIZE_WORLD_ENTRY_ID;
  size_t count = length / entry;
  int id;
  float pos[3], orientation[3];
  struct protocol_reader r = protocol_reader_make(data, length);
  // The entries divide length exactly, which is why no protocol_ok test follows the reads.
  for (size_t k = 0; k < count; k++) {
    // The entry is read before anything is tested, so that each continue below leaves the reader
    // at the start of the next one.
    bool usable = read_world_entry(&r, k, with_id, &id, pos, orientation);
    // Entries of empty slots, the dead and the local player change nothing: they are not
    // looked at.
    if (id >= PLAYERS_MAX || id == local_player.id)
      continue;
    const struct player* p = &players[id];
    if (!p->connected || !p->alive)
      continue;
    // Position (0, 0, 0) facing (1, 0, 0): the server's word for a player too far away to be
    // seen. It keeps its last position.
    if (usable && pos[0] == 0 && pos[1] == 63 && pos[2] == 0 && orientation[0] == 1 &&
        orientation[1] == 0 && orientation[2] == 0) {
      // pos is in the game's axes by now: height 0 on the wire is 63 here, which is why the test
      // compares pos[1] with 63 and not with 0.
      player_out_of_range(id);
      continue;
    }
    // A facing of zeros: the server does not know it yet (the player has not turned since
    // it spawned). The position is still news.
    bool facing_unknown = orientation[0] == 0 && orientation[1] == 0 && orientation[2] == 0;
    // A facing of zeros fails facing_usable and has to be let through separately, or the position
    // of a player who has not turned yet would be thrown away with a warning.
    if (!usable || !(facing_unknown || facing_usable(orientation))) {
      network_warn_value(PROTOCOL_WORLD_UPDATE, "a player's position or facing",
                         "that player's entry is skipped");
      continue;
    }
    // player_from_world takes both values together, so the player's present facing fills in for
    // the unknown one.
    if (facing_unknown)
      memcpy(orientation, p->orientation, sizeof(orientation));
    player_from_world(id, pos, orientation);
  }
  return true;
}

static bool read_PacketInputData(const uint8_t* data, size_t length) {
  struct protocol_reader r = protocol_reader_make(data, length);
  // The parts of one declaration are evaluated from left to right, so their order here is the
  // order of the bytes in the message. Reads written as arguments of one call would have no such
  // guarantee.
  uint8_t id = protocol_read_u8(&r), keys = protocol_read_u8(&r);
  if (!protocol_ok(&r))
    return false;
  player_from_input(id, keys);
  return true;
}

static bool read_PacketWeaponInput(const uint8_t* data, size_t length) {
  struct protocol_reader r = protocol_reader_make(data, length);
  uint8_t id = protocol_read_u8(&r), input = protocol_read_u8(&r);
  if (!protocol_ok(&r))
    return false;
  // The local player's own buttons are not overwritten from the server; the message still counts
  // as handled.
  if (id == local_player.id)
    return true;
  player_from_weapon_input(id, input, clock_now());
  return true;
}

static bool read_PacketSetHP(const uint8_t* data, size_t length) {
  struct protocol_reader r = protocol_reader_make(data, length);
  uint8_t health = protocol_read_u8(&r), type = protocol_read_u8(&r);
  float source[3];
  bool placed = protocol_read_position_usable(&r, source);
  if (!protocol_ok(&r))
    return false;
  // The new health counts even when the source cannot be used; a null pointer then says that there
  // is no new source. Type 1 is the kind that also plays the hit sound.
  local_health_from_server(health, type == 1, clock_now(), placed ? source : nullptr);
  if (type == 1)
    sound_play(SOUND_LISTENER, &sound_hitplayer, 0, 0, 0);
  if (!placed)
    network_warn_value(PROTOCOL_SET_HP, "a damage source", "the last one is kept");
  return true;
}

// A fuse longer than this is no grenade's.
static const float GRENADE_FUSE_LIMIT = 60.0F;

static bool read_PacketGrenade(const uint8_t* data, size_t length) {
  struct protocol_reader r = protocol_reader_make(data, length);
  // Zeroed first, so that fields the message does not carry start from a known value.
  struct grenade g = {};
  // The leading byte is the thrower's id, as network_send_grenade writes it. It is read just to
  // get past it.
  protocol_read_u8(&r);
  // A cooked grenade may come with a fuse a little below 0: it bursts at once.
  bool fuse_replaced = false, velocity_replaced = false;
  // The lower limit of -1 lets a fuse such as -0.2 through without a warning, and the next line
  // raises it to 0. One of -5 is outside the limits and is reported.
  g.fuse = protocol_read_f32_clamped(&r, -1.0F, GRENADE_FUSE_LIMIT, 0.0F, &fuse_replaced);
  g.fuse = std::max(g.fuse, 0.0F);
  bool placed = protocol_read_position_usable(&r, g.pos);
  protocol_read_direction_clamped(&r, g.velocity, &velocity_replaced);
  if (!protocol_ok(&r))
    return false;
  // The warnings wait until protocol_ok has passed, so a message that was cut short is reported as
  // a whole and not for single values too.
  if (fuse_replaced)
    network_warn_value(PROTOCOL_GRENADE, "a grenade's fuse", "clamped");
  if (velocity_replaced)
    network_warn_value(PROTOCOL_GRENADE, "a grenade's velocity", "clamped");
  // Fuse and velocity have sensible substitutes, a position has none: the whole grenade is
  // dropped, but the message was well formed and so returns true.
  if (!placed) {
    network_warn_value(PROTOCOL_GRENADE, "a grenade's position", "the grenade is left out");
    return true;
  }
  grenade_add(&g);
  return true;
}

static bool read_PacketSetTool(const uint8_t* data, size_t length) {
  struct protocol_reader r = protocol_reader_make(data, length);
  uint8_t id = protocol_read_u8(&r), tool = protocol_read_u8(&r);
  if (!protocol_ok(&r))
    return false;
  // The grenade is the highest tool number accepted. A higher one is ignored without a warning and
  // the player keeps the tool held before.
  if (tool <= PROTOCOL_TOOL_GRENADE)
    player_set_tool(id, tool);
  return true;
}

static bool read_PacketSetColor(const uint8_t* data, size_t length) {
  struct protocol_reader r = protocol_reader_make(data, length);
  uint8_t id = protocol_read_u8(&r), bgr[3];
  protocol_read_bytes(&r, bgr, 3);
  if (!protocol_ok(&r))
    return false;
  // Colours travel as blue, green, red while players keep red first, so the ends are swapped here
  // and again when sending.
  const uint8_t rgb[3] = {bgr[2], bgr[1], bgr[0]};
  player_set_block_color(id, rgb);
  return true;
}

static bool read_PacketExistingPlayer(const uint8_t* data, size_t length) {
  struct protocol_reader r = protocol_reader_make(data, length);
  uint8_t id = protocol_read_u8(&r), team = protocol_read_u8(&r), weapon = protocol_read_u8(&r),
          tool = protocol_read_u8(&r);
  uint32_t score = protocol_read_u32(&r);
  uint8_t bgr[3];
  protocol_read_bytes(&r, bgr, 3);
  char name[sizeof(players[0].name)];
  protocol_read_text(&r, name, sizeof(name));
  if (!protocol_ok(&r))
    return false;
  // Has to come before player_join, because announce_join judges by the slot as it was before this
  // message.
  announce_join(&players[id], name, team, true);
  // The message has no ammunition in it, so the player starts with the full magazine and reserve
  // of the weapon.
  player_join(id, name, team, weapon, weapon_magazine_size(weapon), weapon_reserve_size(weapon));
  player_set_tool(id, tool);
  // The score is unsigned on the wire but an int in the game: 3000000000 would turn negative in
  // the cast and becomes 2147483647 instead.
  if (score > (uint32_t)INT_MAX) {
    network_warn_value(PROTOCOL_EXISTING_PLAYER, "a score", "clamped");
    score = INT_MAX;
  }
  player_set_score(id, (int)score);
  const uint8_t rgb[3] = {bgr[2], bgr[1], bgr[0]};
  player_set_block_color(id, rgb);
  return true;
}

// The payload is not looked at. Returning true keeps the dispatch from reporting it as unreadable
// on top of the warning here.
static bool read_ShortPlayerDataPacket(const uint8_t*, size_t) {
  log_warn("Unexpected ShortPlayerDataPacket");
  return true;
}

// Where the match record's position of an objective says it is: on the map; nowhere, as a
// server leaves a position it has not set (NaN: bytes it never wrote); or somewhere no
// objective can be.
enum { OBJECTIVE_PLACED, OBJECTIVE_UNSET, OBJECTIVE_UNUSABLE };

// A position of the match record, kept in wire axes as the server sent it (zeros when it is
// not on the map, and then its objective is not placed).
static int read_match_position(struct protocol_reader* r, uint8_t out[12]) {
  protocol_read_bytes(r, out, 12);
  float wire[3];
  match_position(out, wire);
  bool unset = false, placed = true;
  // Horizontal axes may run from 0 to 512 and the vertical one, k = 2, from 0 to 64, limits
  // included. So (256, 600, 30) is unusable, while (256, NaN, 30) is unset and gives no warning.
  // One NaN is enough for unset, even if another component is out of range.
  for (int k = 0; k < 3; k++) {
    unset |= std::isnan(wire[k]);
    placed &= wire[k] >= 0 && wire[k] <= (k == 2 ? 64.0F : 512.0F); // false for NaN too
  }
  if (!placed)
    memset(out, 0, 12);
  return placed ? OBJECTIVE_PLACED : unset ? OBJECTIVE_UNSET : OBJECTIVE_UNUSABLE;
}

// Whether the object is placed, warning of one sent where none can be.
static bool objective_placed(int id, int where) {
  if (where == OBJECTIVE_UNUSABLE)
    network_warn_value(id, "an objective's position", "that objective is not placed");
  // An unset position gives false as well, but silently, since servers leave them in ordinary
  // play.
  return where == OBJECTIVE_PLACED;
}

static bool read_PacketMoveObject(const uint8_t* data, size_t length) {
  struct protocol_reader r = protocol_reader_make(data, length);
  uint8_t object = protocol_read_u8(&r), team = protocol_read_u8(&r), raw[12];
  int placed = read_match_position(&r, raw);
  if (!protocol_ok(&r))
    return false;
  // A move of an object the mode does not have is not looked at, nor warned of.
  bool on = placed == OBJECTIVE_PLACED;
  // With no game running the mode is not intel either, so the territory branch is taken, and
  // match_move_territory refuses it by its own mode test.
  bool moved = match.mode == MODE_INTEL ? match_move_intel(object, raw, on)
                                        : match_move_territory(object, team, raw, on);
  // Called for its warning alone; its answer is already in on. Asking after the move keeps objects
  // that the mode lacks from causing warnings.
  if (moved)
    objective_placed(PROTOCOL_MOVE_OBJECT, placed);
  return true;
}

static bool read_PacketCreatePlayer(const uint8_t* data, size_t length) {
  struct protocol_reader r = protocol_reader_make(data, length);
  uint8_t id = protocol_read_u8(&r), weapon = protocol_read_u8(&r), team = protocol_read_u8(&r);
  float pos[3];
  bool placed = protocol_read_position_usable(&r, pos);
  char name[sizeof(players[0].name)];
  protocol_read_text(&r, name, sizeof(name));
  if (!protocol_ok(&r))
    return false;
  // Like in read_PacketExistingPlayer, this precedes player_join; passing false also lets players
  // be announced before the local one has joined, once no map is downloading.
  announce_join(&players[id], name, team, false);
  if (!placed)
    network_warn_value(PROTOCOL_CREATE_PLAYER, "a spawn position",
                       "the player is off the maps until a position comes");
  player_join(id, name, team, weapon, weapon_magazine_size(weapon), weapon_reserve_size(weapon));
  // An unusable position does not stop the spawn: placed tells player_spawn whether pos means
  // anything. The player must have been joined first, which sets the name, team and weapon for
  // this life.
  player_spawn(id, pos, placed);

  // Comes last, so that the session finds the local player already joined and spawned.
  if (id == local_player.id)
    session_local_created();
  return true;
}

static bool read_PacketBlockAction(const uint8_t* data, size_t length) {
  struct protocol_reader r = protocol_reader_make(data, length);
  uint8_t id = protocol_read_u8(&r), action = protocol_read_u8(&r);
  // These are wire axes: wx and wy are horizontal and wz counts downwards. That is why the range
  // test below compares wy with map_size_z and wz with map_size_y.
  int64_t wx = protocol_read_i32(&r), wy = protocol_read_i32(&r), wz = protocol_read_i32(&r);
  if (!protocol_ok(&r))
    return false;
  const struct player* p = &players[id];
  // Nothing of an action farther out than one block beyond the map touches it.
  if (wx < -1 || wx > map_size_x || wy < -1 || wy > map_size_z || wz < -1 || wz > map_size_y)
    return true;
  // Narrowing and flipping wait for the range test, which leaves small numbers. Wire depth 63
  // becomes height 0, the bottom layer, and 62 becomes height 1.
  int x = (int)wx, z = (int)wy, y = protocol_flip_z((int)wz);
  // Removing a block also bursts it into particles of its colour.
  auto remove = [](int bx, int by, int bz, bool burst) {
    // The colour has to be fetched before the block is cleared, or the particles would have none
    // to take.
    uint32_t color = map_get(bx, by, bz);
    map_set(bx, by, bz, -1);
    // Asked after the block is gone, so that the collapse search sees the map without it and can
    // find what has lost its support.
    map_check_collapse(bx, by, bz);
    if (burst)
      particle_create(color, (float)bx + 0.5F, (float)by + 0.5F, (float)bz + 0.5F, 2.5F, 1.0F, 8,
                      0.1F, 0.25F);
  };
  switch (action) {
  case 0:
    // The block gets the acting player's current colour, so the colour messages have to be applied
    // in the order they arrive.
    map_set(x, y, z, (int32_t)pack_color(p->block_color[0], p->block_color[1], p->block_color[2]));
    sound_play(SOUND_IN_WORLD, &sound_build, (float)x + 0.5F, (float)y + 0.5F, (float)z + 0.5F);
    break;
  // A single block. The bottom layer, height 0, cannot be removed, but height 1 can, unlike in the
  // two larger actions below.
  case 1:
    if (y > 0)
      remove(x, y, z, true);
    break;
  // A column of three blocks of which the middle one alone bursts into particles. Heights 0 and 1
  // are spared: at y = 2 the block at 1 stays while 2 and 3 go.
  case 2:
    if (y - 1 > 1)
      remove(x, y - 1, z, false);
    if (y > 1)
      remove(x, y, z, true);
    if (y + 1 > 1)
      remove(x, y + 1, z, false);
    break;
  // A cube of 27 blocks around the centre, without particles. Heights 0 and 1 are spared again, so
  // a centre at y = 2 clears the layers 2 and 3, which is 18 blocks.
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
  return true;
}

// Block coordinates of a line are accepted as far out as positions are.
static bool block_line_inside(const int v[3]) {
  // The sizes are listed in wire order to match v: x, then the second horizontal axis, then the
  // vertical one.
  const int margin = (int)PROTOCOL_MARGIN, size[3] = {map_size_x, map_size_z, map_size_y};
  for (int k = 0; k < 3; k++)
    if (v[k] < -margin || v[k] > size[k] + margin)
      return false;
  return true;
}

static bool read_PacketBlockLine(const uint8_t* data, size_t length) {
  struct protocol_reader r = protocol_reader_make(data, length);
  uint8_t id = protocol_read_u8(&r);
  // The start is in v[0] to v[2] and the end in v[3] to v[5], both in wire axes.
  int v[6];
  for (int& c : v)
    c = protocol_read_i32(&r);
  if (!protocol_ok(&r))
    return false;
  // Both ends are tested before anything is drawn, so a bad end never leaves half a line behind.
  if (!block_line_inside(v) || !block_line_inside(v + 3)) {
    network_warn_value(PROTOCOL_BLOCK_LINE, "a block line's end", "the line is left out");
    return true;
  }
  const struct player* p = &players[id];
  int32_t color = (int32_t)pack_color(p->block_color[0], p->block_color[1], p->block_color[2]);
  if (v[0] == v[3] && v[1] == v[4] && v[2] == v[5]) {
    // A line of one block replaces whatever is there, while a longer one fills air alone. The
    // vertical coordinate may lie far outside the map; the clamp brings it to -1 or 64, which
    // flips to 64 or -1, just outside the 64 layers.
    map_set(v[0], protocol_flip_z(std::clamp(v[2], -1, 64)), v[1], color);
  } else {
    struct map_position line[64];
    // map_cube_line works in wire axes and returns how many entries of line it filled. Each is
    // flipped to the game's height on its own below.
    int n = map_cube_line(v[0], v[1], v[2], v[3], v[4], v[5], line);
    for (int k = n - 1; k >= 0; k--) {
      int x = line[k].x, y = protocol_flip_z(std::clamp(line[k].z, -1, 64)), z = line[k].y;
      if (map_isair(x, y, z))
        map_set(x, y, z, color);
    }
  }
  // The sound comes from the middle of the line. The height is the mean of both flipped ends, (63
  // - a + 63 - b) / 2: depths 60 and 62 give (126 - 122) / 2 = 2, and 0.5 moves it to the block's
  // centre.
  sound_play(SOUND_IN_WORLD, &sound_build, ((float)v[0] + (float)v[3]) / 2.0F + 0.5F,
             (126.0F - (float)v[2] - (float)v[5]) / 2.0F + 0.5F,
             ((float)v[1] + (float)v[4]) / 2.0F + 0.5F);
  return true;
}

// A team's colour (blue, green, red on the wire) and name.
static void read_team(struct protocol_reader* r, struct team* t, const uint8_t bgr[3]) {
  // The name alone is read here. The colour was read by the caller, because both teams' colours
  // come before both names in the message.
  protocol_read_name(r, t->name, PROTOCOL_SIZE_TEAM_NAME);
  t->red = bgr[2];
  t->green = bgr[1];
  t->blue = bgr[0];
}

// The objectives of a mode as the match record keeps them; every position they use is checked.
static void read_objectives(struct protocol_reader* r, uint8_t mode, struct match_record* out) {
  if (mode == MODE_INTEL) {
    struct match_intel* m = &out->intel;
    m->team_1_score = protocol_read_u8(r);
    m->team_2_score = protocol_read_u8(r);
    m->capture_limit = protocol_read_u8(r);
    // Swapped right away, so that bit k belongs to object k in the loop below.
    m->intel_held = match_intel_held_swap(protocol_read_u8(r));
    // While an intel is carried, its field holds the carrier instead of a position (the rest
    // of it is whatever the server left there).
    uint8_t* fields[4] = {m->team_1_intel, m->team_2_intel, m->team_1_base, m->team_2_base};
    // Objects 2 and 3 are bases and cannot be carried. With intel_held 0b10, team 2's field keeps
    // its first byte, the carrier, and its placed bit stays clear, while the other three are read
    // as positions.
    for (int k = 0; k < 4; k++) {
      if (k < 2 && (m->intel_held >> k & 1)) {
        protocol_read_bytes(r, fields[k], 12);
        memset(fields[k] + 1, 0, 11);
      } else {
        match_record_place(
            out, k, objective_placed(PROTOCOL_STATE_DATA, read_match_position(r, fields[k])));
      }
    }
  } else {
    struct match_territory* t = &out->territory;
    t->territory_count = protocol_read_u8(r);
    // The message has room for 16 entries whatever the count says, so the loop runs over all of
    // them; a count above 16 is kept but cannot lead past the array.
    for (int k = 0; k < 16; k++) {
      float wire[3] = {0, 0, 0};
      // Entries beyond the count are not used: only their room is read.
      if (k < t->territory_count) {
        uint8_t raw[12];
        match_record_place(out, k,
                           objective_placed(PROTOCOL_STATE_DATA, read_match_position(r, raw)));
        // read_match_position has zeroed raw if the position could not be used, so such a
        // territory lies at 0, 0, 0 and is not placed.
        match_position(raw, wire);
      } else {
        uint8_t unused[12];
        protocol_read_bytes(r, unused, sizeof(unused));
      }
      t->territories[k].x = wire[0];
      t->territories[k].y = wire[1];
      t->territories[k].z = wire[2];
      // Read for unused entries too, as each has its team byte and the next position follows it.
      t->territories[k].team = protocol_read_u8(r);
    }
  }
}

static bool read_PacketStateData(const uint8_t* data, size_t length) {
  struct protocol_reader r = protocol_reader_make(data, length);
  uint8_t id = protocol_read_u8(&r), fog[3], colors[2][3];
  protocol_read_bytes(&r, fog, 3);
  // Six bytes fill both rows of colors, blue first in each.
  protocol_read_bytes(&r, colors, 6);
  struct team teams[2];
  read_team(&r, &teams[0], colors[0]);
  read_team(&r, &teams[1], colors[1]);
  uint8_t mode = protocol_read_u8(&r);
  // Without the whole state of a known mode, the objectives stay as they were.
  size_t state = mode == MODE_INTEL ? sizeof(match.intel) : sizeof(match.territory);
  bool objectives = mode <= MODE_TERRITORY && protocol_remaining(&r) >= state;
  // Objectives are collected in a zeroed record of their own and copied over at the end, so a
  // failed read leaves the running match whole and placed bits begin clear.
  struct match_record read = {};
  if (objectives)
    read_objectives(&r, mode, &read);
  if (!protocol_ok(&r))
    return false;
  match_set_teams(&teams[0], &teams[1]);
  for (int k = 0; k < 2; k++)
    model_set_team_color(k, teams[k].red, teams[k].green, teams[k].blue);
  // An unknown mode is logged, yet teams, fog and joining still go ahead; the record then keeps
  // its former mode and objectives.
  if (mode > MODE_TERRITORY) {
    log_error("Unknown gamemode!");
  } else if (objectives) {
    match_set_state(mode, &read);
  }
  sound_play(SOUND_LISTENER, &sound_intro, 0, 0, 0);
  map_set_fog_color(fog);
  session_match_joined(id);
  // A map that did not arrive whole has ended the connection: there is no team to choose.
  if (!network_map_finish()) {
    session_close_menu();
  } else {
    // The join time is taken after the map has been finished, so the time spent on that does not
    // count.
    match_joined(clock_now());
    demo_record_joined();
  }
  return true;
}

static unsigned team_color(int team) {
  // Everything but 0 means team 2 here, so callers rule out spectators first.
  const struct team* t = team == 0 ? &match.team_1 : &match.team_2;
  return pack_color(t->red, t->green, t->blue);
}

static bool read_PacketKillAction(const uint8_t* data, size_t length) {
  struct protocol_reader r = protocol_reader_make(data, length);
  int victim_id = protocol_read_u8(&r), killer_id = protocol_read_u8(&r),
      type = protocol_read_u8(&r), respawn = protocol_read_u8(&r);
  if (!protocol_ok(&r))
    return false;
  // Unknown types are dropped before anything changes. This also bounds the index into the table
  // of causes below.
  if (type > PROTOCOL_KILL_CLASS_CHANGE)
    return true;
  const struct player* victim = &players[victim_id];
  const struct player* killer = &players[killer_id];
  if (victim_id == local_player.id) {
    // Someone who is his own killer has no killer's position to show, hence the null pointer, and
    // zeros for the camera.
    local_died(clock_now(), (uint8_t)respawn, killer_id != victim_id ? killer->pos : nullptr);
    sound_play(SOUND_LISTENER, &sound_death, 0, 0, 0);
    // A demo's viewer keeps the camera it chose.
    if (!demo_playing)
      camera_start_falling(killer_id, killer_id != victim_id ? killer->pos[0] : 0,
                           killer_id != victim_id ? killer->pos[1] : 0,
                           killer_id != victim_id ? killer->pos[2] : 0);
  }
  player_killed(victim_id);
  // A death without another player behind it, where both ids are equal, earns no point.
  if (killer_id != victim_id)
    player_add_score(killer_id, 1);

  char line[CHAT_LINE_SIZE];
  switch (type) {
  case PROTOCOL_KILL_WEAPON:
    snprintf(line, sizeof(line), "%s killed %s (%s)", killer->name, victim->name,
             weapon_name(killer->weapon));
    break;
  case PROTOCOL_KILL_HEADSHOT:
  case PROTOCOL_KILL_MELEE:
  case PROTOCOL_KILL_GRENADE: {
    // Indexed by the type itself. The empty first entry holds the place of weapon kills, which are
    // worded above with the weapon's name, and keeps the others in step.
    static const char* how[4] = {"", "Headshot", "Spade", "Grenade"};
    snprintf(line, sizeof(line), "%s killed %s (%s)", killer->name, victim->name, how[type]);
    break;
  }
  case PROTOCOL_KILL_FALL:
    snprintf(line, sizeof(line), "%s fell too far", victim->name);
    break;
  case PROTOCOL_KILL_TEAM_CHANGE:
    snprintf(line, sizeof(line), "%s changed teams", victim->name);
    break;
  default:
    snprintf(line, sizeof(line), "%s changed weapons", victim->name);
    break;
  }
  // Lines that concern the local player are red, others have the killer's team colour. If the
  // killer is in neither team and the local player is not involved, no line appears.
  if (killer_id == local_player.id || victim_id == local_player.id)
    chat_add(1, CHAT_RED, line);
  else if (killer->team <= 1)
    chat_add(1, team_color(killer->team), line);
  return true;
}

static bool read_PacketChatMessage(const uint8_t* data, size_t length) {
  struct protocol_reader r = protocol_reader_make(data, length);
  uint8_t sender_id = protocol_read_u8(&r), type = protocol_read_u8(&r);
  char text[CHAT_LINE_SIZE];
  protocol_read_text(&r, text, sizeof(text));
  if (!protocol_ok(&r))
    return false;
  const struct player* sender = &players[sender_id];
  if (type == PROTOCOL_CHAT_ALL || type == PROTOCOL_CHAT_TEAM) {
    // Stays empty for a sender who is not connected, and the line then begins with the colon.
    char who[64] = "";
    if (sender->connected && sender->team <= 1)
      snprintf(who, sizeof(who), "%s (%s)", sender->name, team_name(sender->team));
    else if (sender->connected && sender->team == TEAM_SPECTATOR)
      snprintf(who, sizeof(who), "%s (Spectator)", sender->name);
    // The text fills what the line has left after the sender.
    char line[CHAT_LINE_SIZE];
    // who holds at most 63 characters, so used is at most 65. CHAT_LINE_SIZE has to be larger than
    // that, or the subtraction for room would wrap around.
    int used = snprintf(line, sizeof(line), "%s: ", who);
    size_t room = sizeof(line) - 1 - (size_t)used;
    // A text longer than the room is cut off, not refused. One byte was left out of room for the
    // terminator that is written last.
    size_t keep = strnlen(text, room);
    memcpy(line + used, text, keep);
    line[(size_t)used + keep] = 0;
    unsigned color = CHAT_WHITE;
    if (type == PROTOCOL_CHAT_TEAM) {
      // A team message from a sender who is not connected is coloured as the local player's team.
      // If the team is neither 0 nor 1, the colour is 0.
      int team = sender->connected ? sender->team : players[local_player.id].team;
      const struct team* t = team == 0 ? &match.team_1 : team == 1 ? &match.team_2 : nullptr;
      color = t ? pack_color(t->red, t->green, t->blue) : 0;
    }
    chat_add(0, color, line);
  } else if (type == PROTOCOL_CHAT_SYSTEM) {
    // A system message from the server itself is not shown: its first 16 characters are kept as
    // the reason for a kick. The same type from another id goes to the chat in red.
    if (sender_id == PROTOCOL_SERVER_ID)
      snprintf(network_kick_reason, sizeof(network_kick_reason), "%.16s", text);
    else
      chat_add(0, CHAT_RED, text);
  } else if (type == PROTOCOL_CHAT_BANNER_RED || type == PROTOCOL_CHAT_BANNER_WHITE) {
    chat_banner(text, 5.0F, type == PROTOCOL_CHAT_BANNER_RED ? CHAT_RED : CHAT_WHITE);
  } else if (type == PROTOCOL_CHAT_BEEP_YELLOW || type == PROTOCOL_CHAT_BEEP_RED) {
    bool yellow = type == PROTOCOL_CHAT_BEEP_YELLOW;
    sound_play(SOUND_LISTENER, yellow ? &sound_beep1 : &sound_beep2, 0, 0, 0);
    chat_banner(text, 5.0F, yellow ? CHAT_YELLOW : CHAT_RED);
  } else {
    // Types not known here still show their text, as a plain white line.
    chat_add(0, CHAT_WHITE, text);
  }
  return true;
}

static bool read_PacketPlayerLeft(const uint8_t* data, size_t length) {
  struct protocol_reader r = protocol_reader_make(data, length);
  uint8_t id = protocol_read_u8(&r);
  if (!protocol_ok(&r))
    return false;
  player_leave(id);
  const struct player* p = &players[id];
  // The name is read after player_leave, which therefore has to leave it in the slot.
  chat_addf(0, CHAT_RED, "%s disconnected", p->name);
  return true;
}

static bool read_PacketTerritoryCapture(const uint8_t* data, size_t length) {
  struct protocol_reader r = protocol_reader_make(data, length);
  uint8_t territory = protocol_read_u8(&r), winning = protocol_read_u8(&r),
          team = protocol_read_u8(&r);
  if (!protocol_ok(&r))
    return false;
  // The new owner is set first; with no such territory, or in another mode, there is neither a
  // sound nor a line.
  if (!match_capture_territory(territory, team))
    return true;
  const auto& t = match.territory.territories[territory];
  sound_play(SOUND_LISTENER, winning ? &sound_horn : &sound_pickup, 0, 0, 0);
  const char* name = team == 1 ? match.team_2.name : match.team_1.name;
  // Sectors of 64 blocks: letters along x, digits along y.
  auto sector = [](float v) { return v >= 64.0F ? (v < 448.0F ? (int)(v / 64.0F) : 7) : 0; };
  int column = sector(t.x), row = sector(t.y);
  chat_addf(0, CHAT_RED, "%s have captured %c%c", name, 'A' + column, '1' + row);
  if (winning)
    banner_wins(name);
  return true;
}

static bool read_PacketProgressBar(const uint8_t* data, size_t length) {
  struct protocol_reader r = protocol_reader_make(data, length);
  uint8_t territory = protocol_read_u8(&r), team = protocol_read_u8(&r);
  // The byte is signed, so 0xFE is a rate of -2 and the bar runs backwards.
  int8_t rate = (int8_t)protocol_read_u8(&r);
  // A share of 0 to 1; a little beyond is clamped silently.
  bool replaced = false;
  // Limits wider than 0 to 1 decide what is worth a warning; match_set_progress does the final
  // clamp. So 1.2 becomes 1 silently, while 5 is reported.
  float progress = protocol_read_f32_clamped(&r, -1.0F, 2.0F, 0.0F, &replaced);
  if (!protocol_ok(&r))
    return false;
  if (replaced)
    network_warn_value(PROTOCOL_PROGRESS_BAR, "a capture progress", "clamped");
  // The result is not needed: a report for a territory the match does not have simply changes
  // nothing.
  match_set_progress(territory, team, (float)rate, progress, clock_now());
  return true;
}

static bool read_PacketIntelCapture(const uint8_t* data, size_t length) {
  struct protocol_reader r = protocol_reader_make(data, length);
  uint8_t id = protocol_read_u8(&r), winning = protocol_read_u8(&r);
  if (!protocol_ok(&r))
    return false;
  // match_capture_intel writes without looking at the mode. In a territory match the first score
  // shares its byte with territory_count, so a capture let through would change the number of
  // territories.
  if (match.mode != MODE_INTEL)
    return true;
  const struct player* p = &players[id];
  char line[CHAT_LINE_SIZE];
  // Every team but 0 scores for team 2, and the line below names the other team's intel to match.
  match_capture_intel(p->team == 0 ? 0 : 1, winning);
  if (p->team == 0) {
    snprintf(line, sizeof(line), "%s has captured the %s Intel", p->name, match.team_2.name);
  } else {
    snprintf(line, sizeof(line), "%s has captured the %s Intel", p->name, match.team_1.name);
  }
  // winning decides between the horn and the ordinary sound, and further down whether the banner
  // appears.
  sound_play(SOUND_LISTENER, winning ? &sound_horn : &sound_pickup, 0, 0, 0);
  player_add_score(id, 10);
  chat_add(0, CHAT_RED, line);
  if (winning)
    banner_wins(team_name(p->team));
  return true;
}

static bool read_PacketIntelPickup(const uint8_t* data, size_t length) {
  struct protocol_reader r = protocol_reader_make(data, length);
  uint8_t id = protocol_read_u8(&r);
  if (!protocol_ok(&r))
    return false;
  // The same guard as for a capture: match_pickup_intel writes the intel fields unconditionally.
  if (match.mode != MODE_INTEL)
    return true;
  const struct player* p = &players[id];
  bool first_team = p->team == 0;
  // The id is stored in the intel's field in place of a position and stays there until a drop or a
  // move brings a new one.
  match_pickup_intel(first_team ? 0 : 1, id);
  chat_addf(0, CHAT_RED, "%s has the %s Intel", p->name,
            first_team ? match.team_2.name : match.team_1.name);
  sound_play(SOUND_LISTENER, &sound_pickup, 0, 0, 0);
  return true;
}

static bool read_PacketIntelDrop(const uint8_t* data, size_t length) {
  struct protocol_reader r = protocol_reader_make(data, length);
  uint8_t id = protocol_read_u8(&r), raw[12];
  int placed = read_match_position(&r, raw);
  if (!protocol_ok(&r))
    return false;
  if (match.mode != MODE_INTEL)
    return true;
  const struct player* p = &players[id];
  bool first_team = p->team == 0;
  // The intel is no longer carried in either case. If the position cannot be used, raw is all
  // zeros and the intel is neither carried nor placed until it is moved.
  match_drop_intel(first_team ? 0 : 1, raw, objective_placed(PROTOCOL_INTEL_DROP, placed));
  chat_addf(0, CHAT_RED, "%s has dropped the %s Intel", p->name,
            first_team ? match.team_2.name : match.team_1.name);
  return true;
}

static bool read_PacketWeaponReload(const uint8_t* data, size_t length) {
  struct protocol_reader r = protocol_reader_make(data, length);
  uint8_t id = protocol_read_u8(&r), magazine = protocol_read_u8(&r),
          reserve = protocol_read_u8(&r);
  if (!protocol_ok(&r))
    return false;
  // The local player takes the server's numbers. For the others the numbers are not used: their
  // reload is heard and their ammunition is filled up.
  if (id == local_player.id) {
    local_ammo_from_server(magazine, reserve);
    return true;
  }
  const struct player* p = &players[id];
  static struct sound_wave* sounds[3] = {&sound_semireload, &sound_smgreload, &sound_shotgunreload};
  // A weapon number without a sound of its own falls back to the first, which keeps the index
  // inside the table.
  sound_play_at_player(sounds[p->weapon < 3 ? p->weapon : 0], p->pos, id);
  player_fill_ammo(id, weapon_magazine_size(p->weapon), weapon_reserve_size(p->weapon));
  return true;
}

static bool read_PacketRestock(const uint8_t*, size_t) {
  session_restock();
  sound_play(SOUND_LISTENER, &sound_switch, 0, 0, 0);
  return true;
}

static bool read_PacketFogColor(const uint8_t* data, size_t length) {
  struct protocol_reader r = protocol_reader_make(data, length);
  uint8_t color[4];
  protocol_read_bytes(&r, color, 4);
  if (!protocol_ok(&r))
    return false;
  // The first of the four bytes is skipped and the other three are the colour, in the form that
  // the match state sends without a leading byte.
  map_set_fog_color(&color[1]);
  return true;
}

static bool read_ChangeWeaponPacket(const uint8_t* data, size_t length) {
  struct protocol_reader r = protocol_reader_make(data, length);
  uint8_t id = protocol_read_u8(&r), weapon = protocol_read_u8(&r);
  if (!protocol_ok(&r))
    return false;
  // The local player's weapon is left as it is and the message is merely logged.
  if (id == local_player.id)
    log_warn("Unexpected ChangeWeaponPacket");
  else
    player_set_weapon(id, weapon);
  return true;
}

// The token goes back as it came; a token of another length than the usual is returned as is.
static bool read_PacketHandshakeInit(const uint8_t* data, size_t length) {
  // The table lets this message through at any length, so the length is tested here before the
  // token is read as a number.
  if (length != PROTOCOL_SIZE_HANDSHAKE) {
    network_send(PROTOCOL_HANDSHAKE_RETURN, data, length);
    return true;
  }
  uint8_t m[PROTOCOL_SIZE_HANDSHAKE];
  network_send(PROTOCOL_HANDSHAKE_RETURN, m,
               protocol_write_handshake(m, sizeof(m), protocol_get_u32(data)));
  return true;
}

static bool read_PacketVersionRequest(const uint8_t*, size_t) {
  static const uint8_t version[3] = {0, 1, 4};
  uint8_t m[PROTOCOL_SIZE_VERSION_RESPONSE + PROTOCOL_SIZE_VERSION_TEXT];
  network_send(PROTOCOL_VERSION_RESPONSE, m,
               protocol_write_version_response(m, sizeof(m), 'c', version, CORVANE_CLIENT_VERSION));
  return true;
}

static bool read_PacketExtInfo(const uint8_t* data, size_t length) {
  struct protocol_reader r = protocol_reader_make(data, length);
  int n = protocol_read_u8(&r);
  // The count is one byte, so 255 pairs of id and version are the most there can be and the buffer
  // holds them all.
  uint8_t pairs[2 * 255];
  protocol_read_bytes(&r, pairs, 2 * (size_t)n);
  if (!protocol_ok(&r))
    return false;
  if (n == 0) {
    log_info("Server does not support extensions");
  } else {
    log_info("Server supports the following extensions:");
    for (int k = 0; k < n; k++) {
      int id = pairs[2 * k], version = pairs[2 * k + 1];
      log_info("Extension 0x%02X of version %i%s", id, version,
               id >= 192 ? " (which is packetless)" : "");
    }
  }
  static const uint8_t own[3][2] = {{0xC0, 1}, {0xC1, 1}, {0xC2, 1}};
  uint8_t m[PROTOCOL_SIZE_EXT_INFO + sizeof(own)];
  // The client's own list goes out whatever the server named, even when it named nothing.
  network_send(PROTOCOL_EXT_INFO, m, protocol_write_ext_info(m, sizeof(m), own, 3));
  return true;
}

void network_send_block_color() {
  const uint8_t* c = players[local_player.id].block_color;
  // Turned round to blue, green, red, the reverse of what read_PacketSetColor does.
  const uint8_t bgr[3] = {c[2], c[1], c[0]};
  uint8_t m[PROTOCOL_SIZE_SET_COLOR];
  network_send(PROTOCOL_SET_COLOR, m, protocol_write_set_color(m, sizeof(m), local_player.id, bgr));
  demo_record_block_color();
}

// The coordinates must already be in wire axes; nothing is flipped here.
void network_send_block_action(int action, const int wire[3]) {
  uint8_t m[PROTOCOL_SIZE_BLOCK_ACTION];
  network_send(PROTOCOL_BLOCK_ACTION, m,
               protocol_write_block_action(m, sizeof(m), local_player.id, (uint8_t)action, wire));
}

void network_send_block_line(const int start[3], const int end[3]) {
  uint8_t m[PROTOCOL_SIZE_BLOCK_LINE];
  network_send(PROTOCOL_BLOCK_LINE, m,
               protocol_write_block_line(m, sizeof(m), local_player.id, start, end));
}

void network_send_grenade(float fuse, const float wire_pos[3], const float wire_velocity[3]) {
  uint8_t m[PROTOCOL_SIZE_GRENADE];
  size_t n = protocol_write_grenade(m, sizeof(m), local_player.id, fuse, wire_pos, wire_velocity);
  network_send(PROTOCOL_GRENADE, m, n);
  // The finished message is run through the receiving handler, so the player's own grenade appears
  // at once and gets the same limits and conversion as one from the server. That is why position
  // and velocity are wanted in wire axes.
  read_PacketGrenade(m, n);
}

void network_send_chat(uint8_t type, const char* text) {
  uint8_t m[PROTOCOL_SIZE_CHAT + PROTOCOL_SIZE_CHAT_TEXT];
  network_send(PROTOCOL_CHAT, m, protocol_write_chat(m, sizeof(m), local_player.id, type, text));
}

void network_send_join(int team, int weapon, const char* name) {
  const uint8_t* c = players[local_player.id].block_color;
  // The player joins with the gun in hand and a score of 0. The struct borrows name, which has to
  // last until the message is written below.
  struct protocol_existing_player p = {
      local_player.id, (uint8_t)team, (uint8_t)weapon, TOOL_GUN, 0, {c[2], c[1], c[0]}, name};
  uint8_t m[PROTOCOL_SIZE_EXISTING_PLAYER + PROTOCOL_SIZE_PLAYER_NAME];
  network_send(PROTOCOL_EXISTING_PLAYER, m, protocol_write_existing_player(m, sizeof(m), &p));
}

void network_send_change_team(int team) {
  uint8_t m[PROTOCOL_SIZE_CHANGE_TEAM];
  network_send(PROTOCOL_CHANGE_TEAM, m,
               protocol_write_change_team(m, sizeof(m), local_player.id, (uint8_t)team));
}

void network_send_change_weapon(int weapon) {
  uint8_t m[PROTOCOL_SIZE_CHANGE_WEAPON];
  network_send(PROTOCOL_CHANGE_WEAPON, m,
               protocol_write_change_weapon(m, sizeof(m), local_player.id, (uint8_t)weapon));
}

void network_send_reload(uint8_t magazine, uint8_t reserve) {
  uint8_t m[PROTOCOL_SIZE_WEAPON_RELOAD];
  network_send(PROTOCOL_WEAPON_RELOAD, m,
               protocol_write_weapon_reload(m, sizeof(m), local_player.id, magazine, reserve));
}

// The id in this message is the target's; the sender's is not part of it.
void network_send_hit(int target, int body_part) {
  uint8_t m[PROTOCOL_SIZE_HIT];
  network_send(PROTOCOL_HIT, m,
               protocol_write_hit(m, sizeof(m), (uint8_t)target, (uint8_t)body_part));
}

// What the server was last told of the local player.
static uint8_t sent_keys = 0, sent_weapon_input = 0, sent_tool = 255;
// -100 lies far enough back that both waiting times count as over at the first check, even when
// the clock has just started.
static float sent_pos[3], sent_pos_time = -100;
static float sent_orientation[3], sent_orientation_time = -100;

// Resets the memory to values that count as news: no player holds tool 255, and a zero facing is
// 90 degrees from any other. Keys and buttons start at 0, so they are sent once something is
// pressed.
void network_send_forget() {
  sent_keys = sent_weapon_input = 0;
  sent_tool = 255;
  sent_pos_time = sent_orientation_time = -100;
  memset(sent_pos, 0, sizeof(sent_pos));
  memset(sent_orientation, 0, sizeof(sent_orientation));
}

void network_send_weapon_input_change(uint8_t weapon_input) {
  // Callable outside network_send_local as well. Both share the remembered value, so a change
  // already sent is not repeated.
  if (weapon_input == sent_weapon_input)
    return;
  sent_weapon_input = weapon_input;
  uint8_t m[PROTOCOL_SIZE_WEAPON_INPUT];
  network_send(PROTOCOL_WEAPON_INPUT, m,
               protocol_write_weapon_input(m, sizeof(m), local_player.id, weapon_input));
}

// The local player's changes: keys, buttons and tool when they change, position and facing
// when they moved enough and enough time has passed.
void network_send_local() {
  const struct player* p = &players[local_player.id];
  // While the player is dead or watching, the remembered values stay as they are, so whatever
  // differs afterwards goes out at the first call.
  if (p->team == TEAM_SPECTATOR || !p->alive)
    return;
  uint8_t id = local_player.id;
  if (p->input_keys != sent_keys) {
    // Remembered before sending, and the message is built from the remembered value, so the two
    // cannot differ.
    sent_keys = p->input_keys;
    uint8_t m[PROTOCOL_SIZE_INPUT];
    network_send(PROTOCOL_INPUT, m, protocol_write_input(m, sizeof(m), id, sent_keys));
  }
  network_send_weapon_input_change(p->weapon_input);
  if (p->held_tool != sent_tool) {
    sent_tool = p->held_tool;
    uint8_t m[PROTOCOL_SIZE_SET_TOOL];
    network_send(PROTOCOL_SET_TOOL, m, protocol_write_set_tool(m, sizeof(m), id, sent_tool));
  }
  float now = clock_now();
  float dx = p->pos[0] - sent_pos[0], dy = p->pos[1] - sent_pos[1], dz = p->pos[2] - sent_pos[2];
  // More than a second must have passed and the player be over 0.1 away from the last position
  // sent (0.01 is the square). Slow movement adds up, since the comparison is not with the
  // previous call.
  if (now - sent_pos_time > 1.0F && dx * dx + dy * dy + dz * dz > 0.01F) {
    sent_pos_time = now;
    // Kept in the game's axes, as the next comparison uses p->pos and not the wire's form.
    memcpy(sent_pos, p->pos, sizeof(sent_pos));
    float wire[3];
    protocol_position_to_wire(p->pos, wire);
    uint8_t m[PROTOCOL_SIZE_POSITION];
    network_send(PROTOCOL_POSITION, m, protocol_write_position(m, sizeof(m), wire));
  }
  const float* o = p->orientation;
  float dot = o[0] * sent_orientation[0] + o[1] * sent_orientation[1] + o[2] * sent_orientation[2];
  // At most about 20 times a second, and for turns of more than about half a degree (0.0087
  // radians). Rounding can push the dot product slightly above 1, where acosf gives NaN and the
  // comparison fails, so it is clamped first.
  if (now - sent_orientation_time > 0.05F && acosf(fminf(fmaxf(dot, -1.0F), 1.0F)) > 0.008726389F) {
    sent_orientation_time = now;
    memcpy(sent_orientation, o, sizeof(sent_orientation));
    network_send_orientation(o);
  }
}

// A map transfer begins: the world it replaces has no players any more.
static bool read_map_start(const uint8_t* data, size_t length) {
  // A demo brings its map in a record of its own.
  if (demo_playing)
    return true;
  // The recorder is told first: a map found in the cache is loaded within the handler.
  demo_record_map_start(data, length);
  if (!read_PacketMapStart(data, length))
    return false;
  // Reached once the handler has accepted the message, so a start that could not be read leaves
  // the session as it is.
  session_map_start();
  return true;
}

// Every message the client understands, with the least payload it must have.
static const struct network_message network_messages[] = {
    {PROTOCOL_POSITION, PROTOCOL_SIZE_POSITION, read_PacketPositionData},
    {PROTOCOL_ORIENTATION, PROTOCOL_SIZE_ORIENTATION, read_PacketOrientationData},
    {PROTOCOL_WORLD_UPDATE, PROTOCOL_SIZE_WORLD_ENTRY, read_PacketWorldUpdate},
    {PROTOCOL_INPUT, PROTOCOL_SIZE_INPUT, read_PacketInputData},
    {PROTOCOL_WEAPON_INPUT, PROTOCOL_SIZE_WEAPON_INPUT, read_PacketWeaponInput},
    {PROTOCOL_SET_HP, PROTOCOL_SIZE_SET_HP, read_PacketSetHP},
    {PROTOCOL_GRENADE, PROTOCOL_SIZE_GRENADE, read_PacketGrenade},
    {PROTOCOL_SET_TOOL, PROTOCOL_SIZE_SET_TOOL, read_PacketSetTool},
    {PROTOCOL_SET_COLOR, PROTOCOL_SIZE_SET_COLOR, read_PacketSetColor},
    {PROTOCOL_EXISTING_PLAYER, PROTOCOL_SIZE_EXISTING_PLAYER, read_PacketExistingPlayer},
    {PROTOCOL_SHORT_PLAYER_DATA, 0, read_ShortPlayerDataPacket},
    {PROTOCOL_MOVE_OBJECT, PROTOCOL_SIZE_MOVE_OBJECT, read_PacketMoveObject},
    {PROTOCOL_CREATE_PLAYER, PROTOCOL_SIZE_CREATE_PLAYER, read_PacketCreatePlayer},
    {PROTOCOL_BLOCK_ACTION, PROTOCOL_SIZE_BLOCK_ACTION, read_PacketBlockAction},
    {PROTOCOL_BLOCK_LINE, PROTOCOL_SIZE_BLOCK_LINE, read_PacketBlockLine},
    {PROTOCOL_STATE_DATA, PROTOCOL_SIZE_STATE_DATA, read_PacketStateData},
    {PROTOCOL_KILL_ACTION, PROTOCOL_SIZE_KILL_ACTION, read_PacketKillAction},
    {PROTOCOL_CHAT, PROTOCOL_SIZE_CHAT, read_PacketChatMessage},
    {PROTOCOL_MAP_START, PROTOCOL_SIZE_MAP_START, read_map_start},
    {PROTOCOL_MAP_CHUNK, PROTOCOL_SIZE_MAP_CHUNK, read_PacketMapChunk},
    {PROTOCOL_PLAYER_LEFT, PROTOCOL_SIZE_PLAYER_LEFT, read_PacketPlayerLeft},
    {PROTOCOL_TERRITORY_CAPTURE, PROTOCOL_SIZE_TERRITORY_CAPTURE, read_PacketTerritoryCapture},
    {PROTOCOL_PROGRESS_BAR, PROTOCOL_SIZE_PROGRESS_BAR, read_PacketProgressBar},
    {PROTOCOL_INTEL_CAPTURE, PROTOCOL_SIZE_INTEL_CAPTURE, read_PacketIntelCapture},
    {PROTOCOL_INTEL_PICKUP, PROTOCOL_SIZE_INTEL_PICKUP, read_PacketIntelPickup},
    {PROTOCOL_INTEL_DROP, PROTOCOL_SIZE_INTEL_DROP, read_PacketIntelDrop},
    {PROTOCOL_RESTOCK, PROTOCOL_SIZE_RESTOCK, read_PacketRestock},
    {PROTOCOL_FOG_COLOR, PROTOCOL_SIZE_FOG_COLOR, read_PacketFogColor},
    {PROTOCOL_WEAPON_RELOAD, PROTOCOL_SIZE_WEAPON_RELOAD, read_PacketWeaponReload},
    {PROTOCOL_CHANGE_WEAPON, PROTOCOL_SIZE_CHANGE_WEAPON, read_ChangeWeaponPacket},
    {PROTOCOL_HANDSHAKE_INIT, 0, read_PacketHandshakeInit},
    {PROTOCOL_VERSION_REQUEST, 0, read_PacketVersionRequest},
    {PROTOCOL_EXT_INFO, PROTOCOL_SIZE_EXT_INFO, read_PacketExtInfo},
};

// The table receives pointers into the static list above, which lasts as long as the program. Has
// to run before messages are dispatched; running it again stores the same pointers.
void network_packets_register() {
  for (const struct network_message& m : network_messages)
    network_message_table[m.id] = &m;
}
