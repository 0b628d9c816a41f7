// The match the server keeps current: the teams, the mode and its objectives, a territory
// being taken. Everyone reads match; only the functions below change it.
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
extern const struct match_record& match;

// The whole record, as saved before (tests).
void match_restore(const struct match_record* saved);
// No game and nothing placed, as before any server's match.
void match_reset();
// No game offline, from now on.
void match_offline(float now);
void match_joined(float now);
void match_set_teams(const struct team* team_1, const struct team* team_2);
// The mode and its objectives as a match state brings them (read's intel or territory and
// placed bits).
void match_set_state(uint8_t mode, const struct match_record* read);
// Marks object placed or not in a record (see placed).
void match_record_place(struct match_record* m, int object, bool placed);

// An intel or a base (0 to 3) moved to raw (wire axes): an intel moved is not carried any
// more. A territory's move brings its team too. False when the mode has no such object.
bool match_move_intel(int object, const uint8_t raw[12], bool placed);
bool match_move_territory(int territory, uint8_t team, const uint8_t raw[12], bool placed);
// A territory taken by team; false when there is no such territory.
bool match_capture_territory(int territory, uint8_t team);
// A capture report of a territory (progress 0 to 1, clamped); false when there is no such
// territory.
bool match_set_progress(int territory, uint8_t team, float rate, float progress, float now);
// Team (0 or 1) captured the other's intel: its score goes up (stopping at 255); winning
// starts both at 0 again.
void match_capture_intel(int team, bool winning);
// A player of team (0 or 1) picked up the other team's intel, or dropped it at raw.
void match_pickup_intel(int team, uint8_t carrier);
void match_drop_intel(int team, const uint8_t raw[12], bool placed);

// A position of the match record, in wire axes.
void match_position(const uint8_t raw[12], float out[3]);
// Whether the server has placed the objective (see placed).
bool match_placed(int object);
// The record's intel-held bits from the wire's, and back: the two are swapped.
uint8_t match_intel_held_swap(uint8_t bits);
// The teams, the mode and its objectives as the match state message carries them (the player
// id and the fog are left to the caller); objectives not placed are marked absent.
void match_state_fields(struct protocol_state_data* out);
