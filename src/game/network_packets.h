// The game's messages: the match record the server keeps current, the handlers of the
// messages from the server (entered into network_message_table by network_packets_register)
// and what the local player sends.
#pragma once

#include <cstddef>
#include <cstdint>

struct protocol_state_data;

struct team {
  char name[11];
  uint8_t red, green, blue;
};

#pragma pack(push, 1)
// The objective state of each mode, laid out as the server sends it (wire coordinates).
struct match_intel {
  uint8_t team_1_score, team_2_score, capture_limit;
  // Bit 0: team 1's intel is carried, bit 1: team 2's (the wire has them the other way round:
  // PROTOCOL_HELD_*).
  uint8_t intel_held;
  // Positions as three little-endian floats each (match_position reads them); while an intel
  // is carried, its first byte is the carrier's id.
  uint8_t team_1_intel[12], team_2_intel[12];
  uint8_t team_1_base[12], team_2_base[12];
};
struct match_territory {
  uint8_t territory_count;
  struct {
    float x, y, z;
    uint8_t team;
  } territories[16];
};
#pragma pack(pop)

// MODE_NONE: no game, while a map is explored offline.
enum { MODE_INTEL = 0, MODE_TERRITORY = 1, MODE_NONE = 255 };

// A territory being taken: the bar is extrapolated from the last report.
struct capture_progress {
  uint8_t territory, team;
  float progress; // 0 to 1
  float rate;
  float update_time;
};

struct match_record {
  struct team team_1, team_2;
  uint8_t mode;
  union {
    struct match_intel intel;
    struct match_territory territory;
  };
  // The objectives the server has placed: bit k for object k (in intel mode team 1's intel,
  // team 2's, team 1's base, team 2's; in territory mode territory k). One sent at a position
  // that cannot be used is not placed: neither drawn nor on the maps until it is moved.
  uint16_t placed;
  struct capture_progress progress;
  float join_time; // when the server's match state arrived, or a map was opened offline
};
extern struct match_record match;

// The last hit taken (its time and where it came from, client axes), and the last death.
extern float local_damage_time;
extern float local_damage_source[3];
extern float local_death_time;
extern uint8_t local_respawn_delay;
// The respawn countdown's last value shown; 255 after a death so it beeps anew.
extern uint8_t local_countdown_shown;

// Enters the handlers of the server's messages into network_message_table.
void network_packets_register();
// Once a frame while joined: the local player's keys, buttons and tool when they change, its
// position and facing when they moved enough and enough time has passed.
void network_send_local();
// A new game: its server has been told nothing of the local player yet.
void network_send_forget();
// With a shot: the buttons when they differ from what was last sent.
void network_send_weapon_input_change(uint8_t weapon_input);
// Sends the local player's block colour.
void network_send_block_color();
// Block action (0 build, 1 destroy, 2 dig) and block line of the local player, in the
// server's axes.
void network_send_block_action(int action, const int wire[3]);
void network_send_block_line(const int start[3], const int end[3]);
// A grenade of the local player (server axes): sent, and created here at once.
void network_send_grenade(float fuse, const float wire_pos[3], const float wire_velocity[3]);

// Chat of the local player (type PROTOCOL_CHAT_ALL or _TEAM); the text is cut to what a
// message holds.
void network_send_chat(uint8_t type, const char* text);
// Joins the game with a team, a weapon and a name (cut to what a message holds).
void network_send_join(int team, int weapon, const char* name);
void network_send_change_team(int team);
void network_send_change_weapon(int weapon);
// A reload of the local player's gun, with the stock it expects afterwards.
void network_send_reload(uint8_t magazine, uint8_t reserve);
// The local player hit target's body part (HIT_*, or 4 for the spade).
void network_send_hit(int target, int body_part);

// A position of the match record, in wire axes.
void match_position(const uint8_t raw[12], float out[3]);
// Whether the server has placed the objective (see placed).
bool match_placed(int object);
// The teams, the mode and its objectives as the match state message carries them (the player
// id and the fog are left to the caller); objectives not placed are marked absent.
void match_state_fields(struct protocol_state_data* out);
