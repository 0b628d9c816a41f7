// The writers of the game's messages, one per message, shared by the client, its demo
// recorder and the local server. Each puts a message's payload (without its id byte) into out,
// of size bytes, and returns the payload's length; a payload whose fixed part does not fit is
// not written at all (0). A text at the end of a message is cut to what is left of out and
// ends in a NUL (so out's size is what the text may take: PROTOCOL_SIZE_PLAYER_NAME bytes for
// a name, PROTOCOL_SIZE_CHAT_TEXT for a chat line); a text of a fixed field is cut to it. Positions
// and directions are in wire axes (x, y horizontal, z down; protocol_position_to_wire turns the
// client's into them); colours are blue, green, red as the wire has them.
#pragma once

#include <cstddef>
#include <cstdint>

// Client axes to wire axes: the reverse of protocol_read_position and _direction.
void protocol_position_to_wire(const float client[3], float wire[3]);
void protocol_direction_to_wire(const float client[3], float wire[3]);

size_t protocol_write_position(uint8_t* out, size_t size, const float wire[3]);
size_t protocol_write_orientation(uint8_t* out, size_t size, const float wire[3]);
// One player's position and facing; with_ids puts the player's id in front of each entry.
struct protocol_world_entry {
  uint8_t id;
  float pos[3], orientation[3];
};
size_t protocol_write_world_update(uint8_t* out, size_t size,
                                   const struct protocol_world_entry* entries, int count,
                                   bool with_ids);
size_t protocol_write_input(uint8_t* out, size_t size, uint8_t id, uint8_t keys);
// Only the two buttons' bits are sent.
size_t protocol_write_weapon_input(uint8_t* out, size_t size, uint8_t id, uint8_t buttons);
size_t protocol_write_hit(uint8_t* out, size_t size, uint8_t target, uint8_t body_part);
size_t protocol_write_set_hp(uint8_t* out, size_t size, uint8_t hp, uint8_t type,
                             const float source[3]);
size_t protocol_write_grenade(uint8_t* out, size_t size, uint8_t id, float fuse, const float pos[3],
                              const float velocity[3]);
size_t protocol_write_set_tool(uint8_t* out, size_t size, uint8_t id, uint8_t tool);
size_t protocol_write_set_color(uint8_t* out, size_t size, uint8_t id, const uint8_t bgr[3]);

struct protocol_existing_player {
  uint8_t id, team, weapon, tool;
  uint32_t kills;
  uint8_t bgr[3];
  const char* name;
};
size_t protocol_write_existing_player(uint8_t* out, size_t size,
                                      const struct protocol_existing_player* p);
size_t protocol_write_move_object(uint8_t* out, size_t size, uint8_t object, uint8_t team,
                                  const float pos[3]);
size_t protocol_write_create_player(uint8_t* out, size_t size, uint8_t id, uint8_t weapon,
                                    uint8_t team, const float pos[3], const char* name);
size_t protocol_write_block_action(uint8_t* out, size_t size, uint8_t id, uint8_t action,
                                   const int pos[3]);
size_t protocol_write_block_line(uint8_t* out, size_t size, uint8_t id, const int start[3],
                                 const int end[3]);

// An objective of the match state: a position, or (absent) 0xFF bytes as servers write one
// not placed; an intel being carried has its carrier in place of the position.
struct protocol_objective {
  float pos[3];
  bool absent, carried;
  uint8_t carrier;
};
struct protocol_state_data {
  uint8_t player_id;
  uint8_t fog_bgr[3];
  uint8_t team_bgr[2][3];
  const char* team_name[2]; // each cut to PROTOCOL_SIZE_TEAM_NAME
  uint8_t mode;             // 0 intel, 1 territory; any other has no objectives
  struct {
    uint8_t score[2], capture_limit;
    uint8_t held; // PROTOCOL_HELD_* bits
    // Team 1's intel, team 2's, team 1's base, team 2's.
    struct protocol_objective objects[4];
  } intel;
  struct {
    uint8_t count;
    struct {
      struct protocol_objective at;
      uint8_t team;
    } entries[16];
  } territory;
};
size_t protocol_write_state_data(uint8_t* out, size_t size, const struct protocol_state_data* s);

size_t protocol_write_kill_action(uint8_t* out, size_t size, uint8_t victim, uint8_t killer,
                                  uint8_t type, uint8_t respawn_time);
size_t protocol_write_chat(uint8_t* out, size_t size, uint8_t id, uint8_t type, const char* text);
// Without a checksum the map is announced by its size alone; with one, also by its name.
size_t protocol_write_map_start(uint8_t* out, size_t size, uint32_t map_size, bool with_crc,
                                uint32_t crc, const char* name);
size_t protocol_write_player_left(uint8_t* out, size_t size, uint8_t id);
size_t protocol_write_territory_capture(uint8_t* out, size_t size, uint8_t territory, bool winning,
                                        uint8_t team);
size_t protocol_write_progress_bar(uint8_t* out, size_t size, uint8_t territory, uint8_t team,
                                   int8_t rate, float progress);
size_t protocol_write_intel_capture(uint8_t* out, size_t size, uint8_t id, bool winning);
size_t protocol_write_intel_pickup(uint8_t* out, size_t size, uint8_t id);
size_t protocol_write_intel_drop(uint8_t* out, size_t size, uint8_t id, const float pos[3]);
// The restocked player's id (the client reads none of it).
size_t protocol_write_restock(uint8_t* out, size_t size, uint8_t id);
size_t protocol_write_fog_color(uint8_t* out, size_t size, const uint8_t bgr[3]);
size_t protocol_write_weapon_reload(uint8_t* out, size_t size, uint8_t id, uint8_t magazine,
                                    uint8_t reserve);
size_t protocol_write_change_team(uint8_t* out, size_t size, uint8_t id, uint8_t team);
size_t protocol_write_change_weapon(uint8_t* out, size_t size, uint8_t id, uint8_t weapon);
size_t protocol_write_map_cached(uint8_t* out, size_t size, bool cached);
// The handshake's token, both ways.
size_t protocol_write_handshake(uint8_t* out, size_t size, uint32_t token);
// A program's letter and version, then its system text (no NUL), cut to
// PROTOCOL_SIZE_VERSION_TEXT.
size_t protocol_write_version_response(uint8_t* out, size_t size, char program,
                                       const uint8_t version[3], const char* text);
// Extensions as (id, version) pairs; count up to 255.
size_t protocol_write_ext_info(uint8_t* out, size_t size, const uint8_t (*pairs)[2], int count);
