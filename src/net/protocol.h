// The game protocol's vocabulary, shared by the client and the local server: message ids by
// direction, payload sizes, kill and chat types, disconnect codes, weapon and tool bytes, and
// one bounded reader that refuses what a message cannot hold.
//
// Strict on structure, lenient on values. A message is dropped only when it cannot be read
// (shorter than its layout, an unknown id) or when applying it would corrupt state. A field
// that can be read but not used (a NaN where a position belongs, a facing of no length, a
// fuse out of range) is replaced on its own: the object it places is "not placed", the entry
// it belongs to is skipped, the value is clamped or the old one kept. One warning per kind of
// field and connection says so (network_warn_value), and the rest of the message is applied.
// Servers that players use send such fields (a carried intel's position as 0xFF bytes, an
// empty slot's facing as zeros), so their messages are never refused for them; and no value
// that cannot be used ever reaches physics, an index or the map.
#pragma once

#include <cstddef>
#include <cstdint>

// Message ids. Where one id means two messages, the name says which way each goes.
enum {
  PROTOCOL_POSITION = 0,
  PROTOCOL_ORIENTATION = 1,
  PROTOCOL_WORLD_UPDATE = 2,
  PROTOCOL_INPUT = 3,
  PROTOCOL_WEAPON_INPUT = 4,
  PROTOCOL_HIT = 5,    // to the server: the client hit a player
  PROTOCOL_SET_HP = 5, // to the client: its health and where the damage came from
  PROTOCOL_GRENADE = 6,
  PROTOCOL_SET_TOOL = 7,
  PROTOCOL_SET_COLOR = 8,
  PROTOCOL_EXISTING_PLAYER = 9,
  PROTOCOL_SHORT_PLAYER_DATA = 10,
  PROTOCOL_MOVE_OBJECT = 11,
  PROTOCOL_CREATE_PLAYER = 12,
  PROTOCOL_BLOCK_ACTION = 13,
  PROTOCOL_BLOCK_LINE = 14,
  PROTOCOL_STATE_DATA = 15,
  PROTOCOL_KILL_ACTION = 16,
  PROTOCOL_CHAT = 17,
  PROTOCOL_MAP_START = 18,
  PROTOCOL_MAP_CHUNK = 19,
  PROTOCOL_PLAYER_LEFT = 20,
  PROTOCOL_TERRITORY_CAPTURE = 21,
  PROTOCOL_PROGRESS_BAR = 22,
  PROTOCOL_INTEL_CAPTURE = 23,
  PROTOCOL_INTEL_PICKUP = 24,
  PROTOCOL_INTEL_DROP = 25,
  PROTOCOL_RESTOCK = 26,
  PROTOCOL_FOG_COLOR = 27,
  PROTOCOL_WEAPON_RELOAD = 28,
  PROTOCOL_CHANGE_TEAM = 29,
  PROTOCOL_CHANGE_WEAPON = 30,
  PROTOCOL_HANDSHAKE_INIT = 31, // to the client
  PROTOCOL_MAP_CACHED = 31,     // to the server
  PROTOCOL_HANDSHAKE_RETURN = 32,
  PROTOCOL_VERSION_REQUEST = 33,
  PROTOCOL_VERSION_RESPONSE = 34,
  PROTOCOL_EXT_INFO = 60,
};

// Payload sizes without the id byte; for messages that end in a text or a list, the fixed part.
enum {
  PROTOCOL_SIZE_POSITION = 12,
  PROTOCOL_SIZE_ORIENTATION = 12,
  PROTOCOL_SIZE_WORLD_ENTRY = 24,    // one player's position and facing, by slot order
  PROTOCOL_SIZE_WORLD_ENTRY_ID = 25, // the same after the player's id
  PROTOCOL_SIZE_INPUT = 2,
  PROTOCOL_SIZE_WEAPON_INPUT = 2,
  PROTOCOL_SIZE_HIT = 2,
  PROTOCOL_SIZE_SET_HP = 14,
  PROTOCOL_SIZE_GRENADE = 29,
  PROTOCOL_SIZE_SET_TOOL = 2,
  PROTOCOL_SIZE_SET_COLOR = 4,
  PROTOCOL_SIZE_EXISTING_PLAYER = 11, // then the name
  PROTOCOL_SIZE_MOVE_OBJECT = 14,
  PROTOCOL_SIZE_CREATE_PLAYER = 15, // then the name
  PROTOCOL_SIZE_BLOCK_ACTION = 14,
  PROTOCOL_SIZE_BLOCK_LINE = 25,
  PROTOCOL_SIZE_STATE_DATA = 31, // then the mode's objectives
  PROTOCOL_SIZE_KILL_ACTION = 4,
  PROTOCOL_SIZE_CHAT = 2, // then the text
  PROTOCOL_SIZE_MAP_START = 4,
  PROTOCOL_SIZE_MAP_START_CRC = 8, // with the checksum, then the name
  PROTOCOL_SIZE_MAP_CHUNK = 1,
  PROTOCOL_SIZE_PLAYER_LEFT = 1,
  PROTOCOL_SIZE_TERRITORY_CAPTURE = 3,
  PROTOCOL_SIZE_PROGRESS_BAR = 7,
  PROTOCOL_SIZE_INTEL_CAPTURE = 2,
  PROTOCOL_SIZE_INTEL_PICKUP = 1,
  PROTOCOL_SIZE_INTEL_DROP = 13,
  PROTOCOL_SIZE_RESTOCK = 0,
  PROTOCOL_SIZE_FOG_COLOR = 4,
  PROTOCOL_SIZE_WEAPON_RELOAD = 3,
  PROTOCOL_SIZE_CHANGE_TEAM = 2,
  PROTOCOL_SIZE_CHANGE_WEAPON = 2,
  PROTOCOL_SIZE_MAP_CACHED = 1,
  PROTOCOL_SIZE_HANDSHAKE = 4,
  PROTOCOL_SIZE_VERSION_RESPONSE = 4, // then the system's text
  PROTOCOL_SIZE_VERSION_TEXT = 59,    // its longest (no NUL)
  PROTOCOL_SIZE_EXT_INFO = 1,         // then two bytes per extension
  PROTOCOL_SIZE_TEAM_NAME = 10,
  PROTOCOL_SIZE_PLAYER_NAME = 16,
  PROTOCOL_SIZE_KICK_REASON = 16,
  PROTOCOL_SIZE_CHAT_TEXT = 255,
};

enum {
  PROTOCOL_KILL_WEAPON = 0,
  PROTOCOL_KILL_HEADSHOT = 1,
  PROTOCOL_KILL_MELEE = 2,
  PROTOCOL_KILL_GRENADE = 3,
  PROTOCOL_KILL_FALL = 4,
  PROTOCOL_KILL_TEAM_CHANGE = 5,
  PROTOCOL_KILL_CLASS_CHANGE = 6,
};

enum {
  PROTOCOL_CHAT_ALL = 0,
  PROTOCOL_CHAT_TEAM = 1,
  PROTOCOL_CHAT_SYSTEM = 2, // from player 255: the reason of the coming disconnect
  PROTOCOL_CHAT_BANNER_RED = 3,
  PROTOCOL_CHAT_BANNER_WHITE = 4,
  PROTOCOL_CHAT_BEEP_YELLOW = 5, // a beep and a banner
  PROTOCOL_CHAT_BEEP_RED = 6,
};
enum { PROTOCOL_SERVER_ID = 255 };

// The codes a connection is refused or closed with.
enum {
  PROTOCOL_DISCONNECT_UNKNOWN = 0,
  PROTOCOL_DISCONNECT_BANNED = 1,
  PROTOCOL_DISCONNECT_CONNECTION_LIMIT = 2,
  PROTOCOL_DISCONNECT_WRONG_PROTOCOL = 3,
  PROTOCOL_DISCONNECT_SERVER_FULL = 4,
  PROTOCOL_DISCONNECT_SHUTDOWN = 5,
  PROTOCOL_DISCONNECT_KICKED = 10,
  PROTOCOL_DISCONNECT_INVALID_NAME = 20,
};

enum { PROTOCOL_WEAPON_RIFLE = 0, PROTOCOL_WEAPON_SMG = 1, PROTOCOL_WEAPON_SHOTGUN = 2 };
enum {
  PROTOCOL_TOOL_SPADE = 0,
  PROTOCOL_TOOL_BLOCK = 1,
  PROTOCOL_TOOL_GUN = 2,
  PROTOCOL_TOOL_GRENADE = 3,
};
enum { PROTOCOL_TEAM_1 = 0, PROTOCOL_TEAM_2 = 1, PROTOCOL_TEAM_SPECTATOR = 255 };
// The intel-held bits of the match state as servers write them: bit 0 while a team 1 player
// carries team 2's intel (team 2's field then holds the carrier), bit 1 while a team 2 player
// carries team 1's (team 1's field holds the carrier).
enum { PROTOCOL_HELD_TEAM_2_INTEL = 1, PROTOCOL_HELD_TEAM_1_INTEL = 2 };

// Wire positions are accepted this many blocks beyond each side of the 512 x 512 x 64 map;
// direction and velocity components up to this size.
constexpr float PROTOCOL_MARGIN = 64.0F;

// A payload being read: every read past its end sets short_read and yields 0; a value a
// message cannot hold sets refused. Either makes the whole message void.
struct protocol_reader {
  const uint8_t* data;
  size_t length;
  size_t offset;
  bool short_read;
  bool refused;
};

struct protocol_reader protocol_reader_make(const uint8_t* data, size_t length);
// Neither too short nor refused so far.
bool protocol_ok(const struct protocol_reader* r);
size_t protocol_remaining(const struct protocol_reader* r);

uint8_t protocol_read_u8(struct protocol_reader* r);
uint32_t protocol_read_u32(struct protocol_reader* r);
int32_t protocol_read_i32(struct protocol_reader* r);
// A finite float; NaN and the infinities are refused (and read as 0).
float protocol_read_f32(struct protocol_reader* r);
// A finite float from low to high; anything else is refused.
float protocol_read_f32_within(struct protocol_reader* r, float low, float high);
// The wire's z counts down from the top layer: wire z is client height 63 - z, and back.
constexpr int protocol_flip_z(int z) {
  return 63 - z;
}
constexpr float protocol_flip_z(float z) {
  return 63.0F - z;
}
// A position as the wire has it (x, y horizontal, z down), within PROTOCOL_MARGIN of the map.
void protocol_read_wire_position(struct protocol_reader* r, float out[3]);
// The same in the client's axes: wire (x, y, z) is client (x, 63 - z, y).
void protocol_read_position(struct protocol_reader* r, float out[3]);
// A direction or velocity in the client's axes: wire (x, y, z) is client (x, -z, y); each
// component within PROTOCOL_MARGIN.
void protocol_read_direction(struct protocol_reader* r, float out[3]);
// The lenient forms of the two readers above: false, with out zeroed, when the bytes are
// there but hold no usable value; the message is not refused for it.
bool protocol_read_position_usable(struct protocol_reader* r, float out[3]);
bool protocol_read_direction_usable(struct protocol_reader* r, float out[3]);
// A float clamped to low..high (NaN gives fallback); *replaced is set when it was changed.
float protocol_read_f32_clamped(struct protocol_reader* r, float low, float high, float fallback,
                                bool* replaced);
// A direction or velocity as protocol_read_direction reads it, each component clamped to
// PROTOCOL_MARGIN (NaN gives 0) instead of refused.
void protocol_read_direction_clamped(struct protocol_reader* r, float out[3], bool* replaced);
// A text field of exactly field bytes: out (of field + 1 bytes) holds it up to its first NUL.
void protocol_read_name(struct protocol_reader* r, char* out, size_t field);
// The rest of the payload as a text up to its NUL, cut to fit out (size bytes with the NUL).
void protocol_read_text(struct protocol_reader* r, char* out, size_t size);
// Copies the next n bytes.
void protocol_read_bytes(struct protocol_reader* r, void* out, size_t n);

// Little-endian fields of a payload being written.
void protocol_put_u32(uint8_t* out, uint32_t v);
void protocol_put_f32(uint8_t* out, float v);
// A client position or direction in wire axes (the reverse of the readers above).
void protocol_put_position(uint8_t* out, const float client[3]);
void protocol_put_direction(uint8_t* out, const float client[3]);
// The little-endian fields of bytes already checked to be there.
uint32_t protocol_get_u32(const uint8_t* in);
float protocol_get_f32(const uint8_t* in);
