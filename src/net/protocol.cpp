/*
 * Decodes message payloads into values and encodes values as little-endian bytes, converting
 * between wire and client axes on the way. The protocol_read functions get their bytes through
 * take, which checks the bounds and advances the offset. Failures stay in the reader's flags, so a
 * caller can read a whole message and ask protocol_ok once before applying it. The put and get
 * functions work on bare pointers without a bounds check: the caller provides 4 bytes for a number
 * and 12 for a vector.
 */
#include "net/protocol.h"

#include <cfloat>
#include <cstring>

// The map's extent in wire axes: x and y horizontal, z down.
static const float WIRE_SIZE[3] = {512.0F, 512.0F, 64.0F};

struct protocol_reader protocol_reader_make(const uint8_t* data, size_t length) {
  // Null data gets length 0, so reading a byte from it is a short read, not a null dereference.
  return {data, data ? length : 0, 0, false, false};
}

bool protocol_ok(const struct protocol_reader* r) {
  return !r->short_read && !r->refused;
}

size_t protocol_remaining(const struct protocol_reader* r) {
  return r->length - r->offset;
}

// The next n bytes, or null (and short_read) when the payload ends before them.
static const uint8_t* take(struct protocol_reader* r, size_t n) {
  // Subtracting cannot wrap because offset never passes length, whereas offset + n could. A short
  // read is final: with 3 bytes left, a failed 4-byte read makes a following 1-byte read fail too,
  // instead of returning part of the missing field.
  if (r->short_read || n > r->length - r->offset) {
    r->short_read = true;
    return nullptr;
  }
  const uint8_t* p = r->data + r->offset;
  r->offset += n;
  return p;
}

uint8_t protocol_read_u8(struct protocol_reader* r) {
  const uint8_t* p = take(r, 1);
  return p ? p[0] : 0;
}

uint32_t protocol_get_u32(const uint8_t* in) {
  // The casts come before the shifts because a byte of 128 or more shifted by 24 would not fit an
  // int.
  return (uint32_t)in[0] | (uint32_t)in[1] << 8 | (uint32_t)in[2] << 16 | (uint32_t)in[3] << 24;
}

float protocol_get_f32(const uint8_t* in) {
  uint32_t bits = protocol_get_u32(in);
  float v;
  memcpy(&v, &bits, 4);
  return v;
}

uint32_t protocol_read_u32(struct protocol_reader* r) {
  const uint8_t* p = take(r, 4);
  return p ? protocol_get_u32(p) : 0;
}

int32_t protocol_read_i32(struct protocol_reader* r) {
  return (int32_t)protocol_read_u32(r);
}

float protocol_read_f32_within(struct protocol_reader* r, float low, float high) {
  const uint8_t* p = take(r, 4);
  float v = p ? protocol_get_f32(p) : 0.0F;
  // Written so that NaN fails too.
  if (!(v >= low && v <= high)) {
    // Missing bytes count as 0, which may lie outside the range; that is a short read, not a
    // refusal.
    if (p)
      r->refused = true;
    return 0.0F;
  }
  return v;
}

float protocol_read_f32(struct protocol_reader* r) {
  return protocol_read_f32_within(r, -FLT_MAX, FLT_MAX);
}

void protocol_read_wire_position(struct protocol_reader* r, float out[3]) {
  for (int k = 0; k < 3; k++)
    out[k] = protocol_read_f32_within(r, -PROTOCOL_MARGIN, WIRE_SIZE[k] + PROTOCOL_MARGIN);
}

void protocol_read_position(struct protocol_reader* r, float out[3]) {
  float wire[3];
  protocol_read_wire_position(r, wire);
  // Wire (10, 20, 60) becomes client (10, 3, 20).
  out[0] = wire[0];
  out[1] = protocol_flip_z(wire[2]);
  out[2] = wire[1];
}

// A direction in wire axes as the client's: wire (x, y, z) is client (x, -z, y).
static void direction_to_client(const float wire[3], float out[3]) {
  out[0] = wire[0];
  // Only the sign changes: the offset of 63 belongs to positions, not directions.
  out[1] = -wire[2];
  out[2] = wire[1];
}

void protocol_read_direction(struct protocol_reader* r, float out[3]) {
  float wire[3];
  for (float& v : wire)
    v = protocol_read_f32_within(r, -PROTOCOL_MARGIN, PROTOCOL_MARGIN);
  direction_to_client(wire, out);
}

void protocol_read_direction_clamped(struct protocol_reader* r, float out[3], bool* replaced) {
  float wire[3];
  for (float& v : wire)
    v = protocol_read_f32_clamped(r, -PROTOCOL_MARGIN, PROTOCOL_MARGIN, 0.0F, replaced);
  direction_to_client(wire, out);
}

// A strict read on a copy of the reader: its refusal becomes the answer, and the reader moves
// past the field either way (a short read still voids the message).
static bool read_usable(struct protocol_reader* r, void (*read)(struct protocol_reader*, float*),
                        float out[3]) {
  struct protocol_reader probe = *r;
  // Cleared so that the flag tells of this read alone; the earlier refusal is put back below.
  probe.refused = false;
  read(&probe, out);
  bool usable = !probe.refused && !probe.short_read;
  probe.refused = r->refused;
  *r = probe;
  // A refused component reads as 0, which the flip would turn into height 63, so the whole vector
  // is zeroed.
  if (!usable)
    out[0] = out[1] = out[2] = 0.0F;
  return usable;
}

bool protocol_read_position_usable(struct protocol_reader* r, float out[3]) {
  return read_usable(r, protocol_read_position, out);
}

bool protocol_read_direction_usable(struct protocol_reader* r, float out[3]) {
  return read_usable(r, protocol_read_direction, out);
}

float protocol_read_f32_clamped(struct protocol_reader* r, float low, float high, float fallback,
                                bool* replaced) {
  const uint8_t* p = take(r, 4);
  float v = p ? protocol_get_f32(p) : fallback;
  // NaN is tested first, as it fails both range comparisons and would pass through.
  float kept = v != v ? fallback : v < low ? low : v > high ? high : v;
  // The flag is only ever set here, so the caller clears it first and can share it between fields.
  if (p && kept != v)
    *replaced = true;
  return kept;
}

void protocol_read_name(struct protocol_reader* r, char* out, size_t field) {
  const uint8_t* p = take(r, field);
  // The field may fill all its bytes without a NUL; bytes after a NUL are still consumed.
  size_t n = p ? strnlen((const char*)p, field) : 0;
  if (n)
    memcpy(out, p, n);
  out[n] = 0;
}

void protocol_read_text(struct protocol_reader* r, char* out, size_t size) {
  size_t rest = protocol_remaining(r);
  const uint8_t* p = take(r, rest);
  size_t n = p ? strnlen((const char*)p, rest) : 0;
  // Needs size of at least 1, for the NUL.
  if (n >= size)
    n = size - 1;
  if (n)
    memcpy(out, p, n);
  out[n] = 0;
}

void protocol_read_bytes(struct protocol_reader* r, void* out, size_t n) {
  const uint8_t* p = take(r, n);
  // A short read zeroes out, leaving no stale bytes.
  if (p && n)
    memcpy(out, p, n);
  else if (n)
    memset(out, 0, n);
}

void protocol_put_u32(uint8_t* out, uint32_t v) {
  // Lowest byte first: 513 is written as 1, 2, 0, 0.
  for (int k = 0; k < 4; k++)
    out[k] = (uint8_t)(v >> (8 * k));
}

void protocol_put_f32(uint8_t* out, float v) {
  uint32_t bits;
  memcpy(&bits, &v, 4);
  protocol_put_u32(out, bits);
}

void protocol_put_position(uint8_t* out, const float client[3]) {
  protocol_put_f32(out, client[0]);
  protocol_put_f32(out + 4, client[2]);
  protocol_put_f32(out + 8, protocol_flip_z(client[1]));
}

void protocol_put_direction(uint8_t* out, const float client[3]) {
  protocol_put_f32(out, client[0]);
  protocol_put_f32(out + 4, client[2]);
  protocol_put_f32(out + 8, -client[1]);
}
