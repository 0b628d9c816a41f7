/*
 * Serialises game messages into caller-supplied byte buffers and converts client axes to wire
 * axes. A writer function opens a cursor with start(), which makes the one size check for the
 * payload's fixed part, then appends fields in wire order with the put_ helpers and returns the
 * distance the cursor moved. The helpers trust that check, so the size given to start() must cover
 * every fixed byte that follows. Short byte-only messages and single vectors go through
 * write_bytes and write_vector, which wrap the same steps. No state is kept between calls.
 */
#include "net/protocol_messages.h"

#include "net/protocol.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

void protocol_position_to_wire(const float client[3], float wire[3]) {
  // Kept aside because wire[1] is written before the height is used; with it the conversion also
  // works in place, when client and wire are the same array.
  float y = client[1];
  wire[0] = client[0];
  wire[1] = client[2];
  wire[2] = protocol_flip_z(y);
}

// A direction has no origin, so its vertical part is only negated, where a position goes through
// protocol_flip_z. Example: client (1, 2, 3) becomes wire (1, 3, -2).
void protocol_direction_to_wire(const float client[3], float wire[3]) {
  float y = client[1];
  wire[0] = client[0];
  wire[1] = client[2];
  wire[2] = -y;
}

// A payload being written into a buffer that holds at least its fixed part.
struct writer {
  // The next byte to write; null means start() refused the buffer, and nothing may be put then.
  uint8_t* at;
  // One past the buffer's last byte. Only the variable-length texts consult it; the fixed-size
  // puts do not.
  uint8_t* end;
};

static void put_u8(struct writer* w, uint8_t v) {
  *w->at++ = v;
}

static void put_bytes(struct writer* w, const void* data, size_t n) {
  // An empty copy is skipped because memcpy does not allow a null pointer, even for zero bytes.
  if (n)
    memcpy(w->at, data, n);
  w->at += n;
}

static void put_u32(struct writer* w, uint32_t v) {
  protocol_put_u32(w->at, v);
  w->at += 4;
}

static void put_f32(struct writer* w, float v) {
  protocol_put_f32(w->at, v);
  w->at += 4;
}

static void put_vector(struct writer* w, const float v[3]) {
  for (int k = 0; k < 3; k++)
    put_f32(w, v[k]);
}

// A text and its NUL, cut to the room left (which holds the NUL).
static void put_text(struct writer* w, const char* text) {
  // At least one byte must be left, or the subtraction wraps around to a huge limit. That is why
  // callers add 1 to the fixed size they give start(). With 16 bytes left, at most 15 characters
  // are copied and the NUL takes the last.
  size_t n = strnlen(text, (size_t)(w->end - w->at) - 1);
  put_bytes(w, text, n);
  put_u8(w, 0);
}

// The writer of a payload of fixed bytes, or nothing (at null) when out is too small.
static struct writer start(uint8_t* out, size_t size, size_t fixed) {
  // A buffer of exactly the fixed size is accepted; what lies beyond it is room for a trailing
  // text.
  if (!out || size < fixed)
    return {nullptr, nullptr};
  return {out, out + size};
}

static size_t written(const struct writer* w, const uint8_t* out) {
  return (size_t)(w->at - out);
}

// The many messages of two or three bytes.
static size_t write_bytes(uint8_t* out, size_t size, std::initializer_list<uint8_t> bytes) {
  // The list's own length is the size checked, so the check and the bytes written cannot drift
  // apart when a field is added.
  struct writer w = start(out, size, bytes.size());
  if (!w.at)
    return 0;
  for (uint8_t b : bytes)
    put_u8(&w, b);
  return written(&w, out);
}

static size_t write_vector(uint8_t* out, size_t size, const float v[3]) {
  // Three floats of 4 bytes.
  struct writer w = start(out, size, 12);
  if (!w.at)
    return 0;
  put_vector(&w, v);
  return written(&w, out);
}

size_t protocol_write_position(uint8_t* out, size_t size, const float wire[3]) {
  return write_vector(out, size, wire);
}

size_t protocol_write_orientation(uint8_t* out, size_t size, const float wire[3]) {
  return write_vector(out, size, wire);
}

size_t protocol_write_world_update(uint8_t* out, size_t size,
                                   const struct protocol_world_entry* entries, int count,
                                   bool with_ids) {
  // The loop below puts 24 bytes per entry, or 25 with the id, and the chosen constant has to
  // cover that. Without ids, nothing but an entry's place in the array tells whose it is.
  size_t entry = with_ids ? PROTOCOL_SIZE_WORLD_ENTRY_ID : PROTOCOL_SIZE_WORLD_ENTRY;
  // A count of zero or less asks for no bytes instead of being cast to a huge size. The result is
  // then 0, the same value as for a buffer that is too small.
  struct writer w = start(out, size, count > 0 ? entry * (size_t)count : 0);
  if (!w.at)
    return 0;
  for (int k = 0; k < count; k++) {
    if (with_ids)
      put_u8(&w, entries[k].id);
    put_vector(&w, entries[k].pos);
    put_vector(&w, entries[k].orientation);
  }
  return written(&w, out);
}

size_t protocol_write_input(uint8_t* out, size_t size, uint8_t id, uint8_t keys) {
  return write_bytes(out, size, {id, keys});
}

size_t protocol_write_weapon_input(uint8_t* out, size_t size, uint8_t id, uint8_t buttons) {
  // The mask yields an int, which a braced list of uint8_t would reject as narrowing, hence the
  // cast. Buttons 7 goes out as 3.
  return write_bytes(out, size, {id, (uint8_t)(buttons & 3)});
}

size_t protocol_write_hit(uint8_t* out, size_t size, uint8_t target, uint8_t body_part) {
  return write_bytes(out, size, {target, body_part});
}

size_t protocol_write_set_hp(uint8_t* out, size_t size, uint8_t hp, uint8_t type,
                             const float source[3]) {
  struct writer w = start(out, size, PROTOCOL_SIZE_SET_HP);
  if (!w.at)
    return 0;
  put_u8(&w, hp);
  put_u8(&w, type);
  put_vector(&w, source);
  return written(&w, out);
}

size_t protocol_write_grenade(uint8_t* out, size_t size, uint8_t id, float fuse, const float pos[3],
                              const float velocity[3]) {
  struct writer w = start(out, size, PROTOCOL_SIZE_GRENADE);
  if (!w.at)
    return 0;
  put_u8(&w, id);
  put_f32(&w, fuse);
  put_vector(&w, pos);
  put_vector(&w, velocity);
  return written(&w, out);
}

size_t protocol_write_set_tool(uint8_t* out, size_t size, uint8_t id, uint8_t tool) {
  return write_bytes(out, size, {id, tool});
}

size_t protocol_write_set_color(uint8_t* out, size_t size, uint8_t id, const uint8_t bgr[3]) {
  return write_bytes(out, size, {id, bgr[0], bgr[1], bgr[2]});
}

size_t protocol_write_existing_player(uint8_t* out, size_t size,
                                      const struct protocol_existing_player* p) {
  // The extra byte is for the name's NUL, so even an empty name fits. The fields before the name
  // take 11 bytes; "Bob" makes the payload 15 when out has the room.
  struct writer w = start(out, size, PROTOCOL_SIZE_EXISTING_PLAYER + 1);
  if (!w.at)
    return 0;
  put_u8(&w, p->id);
  put_u8(&w, p->team);
  put_u8(&w, p->weapon);
  put_u8(&w, p->tool);
  put_u32(&w, p->kills);
  put_bytes(&w, p->bgr, 3);
  put_text(&w, p->name);
  return written(&w, out);
}

size_t protocol_write_move_object(uint8_t* out, size_t size, uint8_t object, uint8_t team,
                                  const float pos[3]) {
  struct writer w = start(out, size, PROTOCOL_SIZE_MOVE_OBJECT);
  if (!w.at)
    return 0;
  put_u8(&w, object);
  put_u8(&w, team);
  put_vector(&w, pos);
  return written(&w, out);
}

size_t protocol_write_create_player(uint8_t* out, size_t size, uint8_t id, uint8_t weapon,
                                    uint8_t team, const float pos[3], const char* name) {
  struct writer w = start(out, size, PROTOCOL_SIZE_CREATE_PLAYER + 1);
  if (!w.at)
    return 0;
  put_u8(&w, id);
  // Weapon comes before team here, the reverse of the order in protocol_write_existing_player.
  put_u8(&w, weapon);
  put_u8(&w, team);
  put_vector(&w, pos);
  put_text(&w, name);
  return written(&w, out);
}

size_t protocol_write_block_action(uint8_t* out, size_t size, uint8_t id, uint8_t action,
                                   const int pos[3]) {
  struct writer w = start(out, size, PROTOCOL_SIZE_BLOCK_ACTION);
  if (!w.at)
    return 0;
  put_u8(&w, id);
  put_u8(&w, action);
  // Coordinates go out as 32-bit integers, not floats; a negative one keeps its two's complement
  // bits, so -1 becomes 0xFFFFFFFF.
  for (int k = 0; k < 3; k++)
    put_u32(&w, (uint32_t)pos[k]);
  return written(&w, out);
}

// The parameter is start_at because the name start would hide the start() function called in the
// body.
size_t protocol_write_block_line(uint8_t* out, size_t size, uint8_t id, const int start_at[3],
                                 const int end[3]) {
  struct writer w = start(out, size, PROTOCOL_SIZE_BLOCK_LINE);
  if (!w.at)
    return 0;
  put_u8(&w, id);
  for (int k = 0; k < 3; k++)
    put_u32(&w, (uint32_t)start_at[k]);
  for (int k = 0; k < 3; k++)
    put_u32(&w, (uint32_t)end[k]);
  return written(&w, out);
}

// Takes 12 bytes in each of its three forms, so the size of the state never depends on what the
// objectives hold. Carried is tested first and wins if absent is set too.
static void put_objective(struct writer* w, const struct protocol_objective* o) {
  if (o->carried) {
    put_u8(w, o->carrier);
    memset(w->at, 0, 11);
    w->at += 11;
  } else if (o->absent) {
    memset(w->at, 0xFF, 12);
    w->at += 12;
  } else {
    put_vector(w, o->pos);
  }
}

// Sizes of what follows the mode byte. Intel: 4 single bytes and 4 objectives of 12, so 52.
// Territory: a count byte and 16 entries of 13 (an objective and its team), so 209.
enum { STATE_INTEL = 52, STATE_TERRITORY = 1 + 16 * 13 };

size_t protocol_write_state_data(uint8_t* out, size_t size, const struct protocol_state_data* s) {
  size_t state = s->mode == 0 ? STATE_INTEL : s->mode == 1 ? STATE_TERRITORY : 0;
  struct writer w = start(out, size, PROTOCOL_SIZE_STATE_DATA + state);
  if (!w.at)
    return 0;
  put_u8(&w, s->player_id);
  put_bytes(&w, s->fog_bgr, 3);
  // Both teams' colours lie next to each other in the array, so one copy of 6 bytes takes them.
  put_bytes(&w, s->team_bgr, 6);
  for (const char* name : s->team_name) {
    // The field has a fixed width: a shorter name is padded with zeros, and one that fills it has
    // no NUL.
    size_t n = strnlen(name, PROTOCOL_SIZE_TEAM_NAME);
    put_bytes(&w, name, n);
    memset(w.at, 0, PROTOCOL_SIZE_TEAM_NAME - n);
    w.at += PROTOCOL_SIZE_TEAM_NAME - n;
  }
  put_u8(&w, s->mode);
  if (s->mode == 0) {
    put_u8(&w, s->intel.score[0]);
    put_u8(&w, s->intel.score[1]);
    put_u8(&w, s->intel.capture_limit);
    // Copied as given, not derived from the carried flags of the objects written next.
    put_u8(&w, s->intel.held);
    for (const struct protocol_objective& o : s->intel.objects)
      put_objective(&w, &o);
  } else if (s->mode == 1) {
    put_u8(&w, s->territory.count);
    // All 16 entries are written whatever count says, as STATE_TERRITORY assumes. Unused ones go
    // out too, so they need defined contents; a zeroed entry is sent as position (0, 0, 0), not as
    // absent.
    for (const auto& t : s->territory.entries) {
      put_objective(&w, &t.at);
      put_u8(&w, t.team);
    }
  }
  return written(&w, out);
}

size_t protocol_write_kill_action(uint8_t* out, size_t size, uint8_t victim, uint8_t killer,
                                  uint8_t type, uint8_t respawn_time) {
  return write_bytes(out, size, {victim, killer, type, respawn_time});
}

size_t protocol_write_chat(uint8_t* out, size_t size, uint8_t id, uint8_t type, const char* text) {
  struct writer w = start(out, size, PROTOCOL_SIZE_CHAT + 1);
  if (!w.at)
    return 0;
  put_u8(&w, id);
  put_u8(&w, type);
  put_text(&w, text);
  return written(&w, out);
}

size_t protocol_write_map_start(uint8_t* out, size_t size, uint32_t map_size, bool with_crc,
                                uint32_t crc, const char* name) {
  struct writer w =
      start(out, size, with_crc ? PROTOCOL_SIZE_MAP_START_CRC + 1 : PROTOCOL_SIZE_MAP_START);
  if (!w.at)
    return 0;
  put_u32(&w, map_size);
  if (with_crc) {
    put_u32(&w, crc);
    put_text(&w, name);
  }
  return written(&w, out);
}

size_t protocol_write_player_left(uint8_t* out, size_t size, uint8_t id) {
  return write_bytes(out, size, {id});
}

size_t protocol_write_territory_capture(uint8_t* out, size_t size, uint8_t territory, bool winning,
                                        uint8_t team) {
  return write_bytes(out, size, {territory, (uint8_t)winning, team});
}

size_t protocol_write_progress_bar(uint8_t* out, size_t size, uint8_t territory, uint8_t team,
                                   int8_t rate, float progress) {
  struct writer w = start(out, size, PROTOCOL_SIZE_PROGRESS_BAR);
  if (!w.at)
    return 0;
  put_u8(&w, territory);
  put_u8(&w, team);
  // The sign survives as two's complement: a rate of -1 is sent as 0xFF.
  put_u8(&w, (uint8_t)rate);
  put_f32(&w, progress);
  return written(&w, out);
}

size_t protocol_write_intel_capture(uint8_t* out, size_t size, uint8_t id, bool winning) {
  return write_bytes(out, size, {id, (uint8_t)winning});
}

size_t protocol_write_intel_pickup(uint8_t* out, size_t size, uint8_t id) {
  return write_bytes(out, size, {id});
}

size_t protocol_write_intel_drop(uint8_t* out, size_t size, uint8_t id, const float pos[3]) {
  struct writer w = start(out, size, PROTOCOL_SIZE_INTEL_DROP);
  if (!w.at)
    return 0;
  put_u8(&w, id);
  put_vector(&w, pos);
  return written(&w, out);
}

size_t protocol_write_restock(uint8_t* out, size_t size, uint8_t id) {
  return write_bytes(out, size, {id});
}

size_t protocol_write_fog_color(uint8_t* out, size_t size, const uint8_t bgr[3]) {
  return write_bytes(out, size, {0, bgr[0], bgr[1], bgr[2]});
}

size_t protocol_write_weapon_reload(uint8_t* out, size_t size, uint8_t id, uint8_t magazine,
                                    uint8_t reserve) {
  return write_bytes(out, size, {id, magazine, reserve});
}

size_t protocol_write_change_team(uint8_t* out, size_t size, uint8_t id, uint8_t team) {
  return write_bytes(out, size, {id, team});
}

size_t protocol_write_change_weapon(uint8_t* out, size_t size, uint8_t id, uint8_t weapon) {
  return write_bytes(out, size, {id, weapon});
}

size_t protocol_write_map_cached(uint8_t* out, size_t size, bool cached) {
  return write_bytes(out, size, {(uint8_t)cached});
}

size_t protocol_write_handshake(uint8_t* out, size_t size, uint32_t token) {
  struct writer w = start(out, size, PROTOCOL_SIZE_HANDSHAKE);
  if (!w.at)
    return 0;
  put_u32(&w, token);
  return written(&w, out);
}

size_t protocol_write_version_response(uint8_t* out, size_t size, char program,
                                       const uint8_t version[3], const char* text) {
  // No byte is added for a NUL, since this text has none; the returned length is what shows where
  // it ends.
  struct writer w = start(out, size, PROTOCOL_SIZE_VERSION_RESPONSE);
  if (!w.at)
    return 0;
  put_u8(&w, (uint8_t)program);
  put_bytes(&w, version, 3);
  // The text is held to the smaller of the space left and its own limit. With no space left it is
  // simply empty, and the payload is the 4 bytes before it.
  size_t room = std::min<size_t>((size_t)(w.end - w.at), PROTOCOL_SIZE_VERSION_TEXT);
  put_bytes(&w, text, strnlen(text, room));
  return written(&w, out);
}

size_t protocol_write_ext_info(uint8_t* out, size_t size, const uint8_t (*pairs)[2], int count) {
  // Checked before the casts: a negative count would become a huge size, and 256 would be stored
  // as 0 in the count byte with 512 bytes of pairs behind it. Zero is valid and writes just the
  // count byte.
  if (count < 0 || count > 255)
    return 0;
  struct writer w = start(out, size, PROTOCOL_SIZE_EXT_INFO + 2 * (size_t)count);
  if (!w.at)
    return 0;
  put_u8(&w, (uint8_t)count);
  for (int k = 0; k < count; k++)
    put_bytes(&w, pairs[k], 2);
  return written(&w, out);
}
