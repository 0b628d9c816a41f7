/*
 * Holds the one match record and exposes it as a const reference, so changes from outside have to
 * go through these functions. A whole match state replaces teams, mode and objectives; later
 * messages adjust single objectives, carriers, scores or the progress of a capture, and
 * match_state_fields turns the record back into the wire's form. Positions stay in wire axes
 * throughout. Intel and territory data share a union, so mode must be checked before either is
 * touched: the move, territory and progress functions do it themselves, while intel capture,
 * pickup and drop leave it to the caller.
 */
#include "game/match.h"

#include "net/protocol.h"
#include "net/protocol_messages.h"

#include <algorithm>
#include <cstring>

static struct match_record record;
const struct match_record& match = record;

void match_restore(const struct match_record* saved) {
  record = *saved;
}

void match_reset() {
  record = {};
  record.mode = MODE_NONE;
}

void match_offline(float now) {
  record.mode = MODE_NONE;
  record.join_time = now;
}

void match_joined(float now) {
  record.join_time = now;
}

void match_set_teams(const struct team* team_1, const struct team* team_2) {
  record.team_1 = *team_1;
  record.team_2 = *team_2;
}

void match_set_state(uint8_t mode, const struct match_record* read) {
  record.mode = mode;
  size_t size = mode == MODE_INTEL ? sizeof(record.intel) : sizeof(record.territory);
  // Intel and territory start at the same address in the union, so one copy through intel serves
  // both modes and just the size differs. The capture progress and join_time stay as they were.
  memcpy(&record.intel, &read->intel, size);
  record.placed = read->placed;
}

// The shift is done in int and cut back to 16 bits, so object has to be 0 to 15. With placed
// 0b0101, clearing object 2 leaves 0b0001.
void match_record_place(struct match_record* m, int object, bool placed) {
  if (placed)
    m->placed = (uint16_t)(m->placed | 1 << object);
  else
    m->placed = (uint16_t)(m->placed & ~(1 << object));
}

bool match_move_intel(int object, const uint8_t raw[12], bool placed) {
  if (record.mode != MODE_INTEL || object < 0 || object > 3)
    return false;
  struct match_intel* m = &record.intel;
  uint8_t* targets[4] = {m->team_1_intel, m->team_2_intel, m->team_1_base, m->team_2_base};
  // Objects 0 and 1 are the intels and share their numbers with the bits of intel_held: moving
  // object 1 turns 0b11 into 0b01. Bases have no such bit.
  if (object < 2)
    m->intel_held &= (uint8_t) ~(1 << object);
  memcpy(targets[object], raw, 12);
  match_record_place(&record, object, placed);
  return true;
}

// Whether territory k is one of the match's.
static bool territory_known(int k) {
  // territory_count is a byte from the server and can be as high as 255, while the array has 16
  // entries, so both limits are needed before indexing.
  return record.mode == MODE_TERRITORY && k >= 0 && k < record.territory.territory_count && k < 16;
}

bool match_move_territory(int territory, uint8_t team, const uint8_t raw[12], bool placed) {
  if (!territory_known(territory))
    return false;
  auto& t = record.territory.territories[territory];
  float wire[3];
  match_position(raw, wire);
  t.x = wire[0];
  t.y = wire[1];
  t.z = wire[2];
  t.team = team;
  match_record_place(&record, territory, placed);
  return true;
}

bool match_capture_territory(int territory, uint8_t team) {
  if (!territory_known(territory))
    return false;
  record.territory.territories[territory].team = team;
  return true;
}

bool match_set_progress(int territory, uint8_t team, float rate, float progress, float now) {
  // Reports of territories beyond the 16 kept are kept too (and never drawn).
  if (record.mode != MODE_TERRITORY || territory < 0 ||
      territory >= record.territory.territory_count)
    return false;
  record.progress.progress = std::clamp(progress, 0.0F, 1.0F);
  record.progress.territory = (uint8_t)territory;
  record.progress.team = team;
  record.progress.rate = rate;
  record.progress.update_time = now;
  return true;
}

// Team scores stop at the top of their range instead of wrapping.
static void team_score_add(uint8_t* score) {
  if (*score < UINT8_MAX)
    (*score)++;
}

void match_capture_intel(int team, bool winning) {
  struct match_intel* m = &record.intel;
  team_score_add(team == 0 ? &m->team_1_score : &m->team_2_score);
  // The reset follows the addition, so the winning point is wiped along with the rest.
  if (winning)
    m->team_1_score = m->team_2_score = 0;
}

void match_pickup_intel(int team, uint8_t carrier) {
  // The carrier holds the other team's intel.
  struct match_intel* m = &record.intel;
  // A player of team 0 takes object 1, hence bit 1 (value 2) and team 2's field. That field's
  // position is overwritten by the carrier's id and eleven zeros; the placed bit is not touched.
  m->intel_held |= team == 0 ? 2 : 1;
  uint8_t* intel = team == 0 ? m->team_2_intel : m->team_1_intel;
  memset(intel, 0, 12);
  intel[0] = carrier;
}

void match_drop_intel(int team, const uint8_t raw[12], bool placed) {
  struct match_intel* m = &record.intel;
  m->intel_held &= (uint8_t) ~(team == 0 ? 2 : 1);
  memcpy(team == 0 ? m->team_2_intel : m->team_1_intel, raw, 12);
  match_record_place(&record, team == 0 ? 1 : 0, placed);
}

void match_position(const uint8_t raw[12], float out[3]) {
  for (int k = 0; k < 3; k++)
    out[k] = protocol_get_f32(raw + 4 * k);
}

bool match_placed(int object) {
  return object >= 0 && object < 16 && (record.placed >> object & 1);
}

uint8_t match_intel_held_swap(uint8_t bits) {
  return (uint8_t)(((bits & PROTOCOL_HELD_TEAM_2_INTEL) ? 2 : 0) |
                   ((bits & PROTOCOL_HELD_TEAM_1_INTEL) ? 1 : 0));
}

void match_state_fields(struct protocol_state_data* out) {
  const struct team* teams[2] = {&match.team_1, &match.team_2};
  for (int t = 0; t < 2; t++) {
    out->team_bgr[t][0] = teams[t]->blue;
    out->team_bgr[t][1] = teams[t]->green;
    out->team_bgr[t][2] = teams[t]->red;
    out->team_name[t] = teams[t]->name;
  }
  out->mode = match.mode;
  if (match.mode == MODE_INTEL) {
    const struct match_intel* m = &match.intel;
    out->intel.score[0] = m->team_1_score;
    out->intel.score[1] = m->team_2_score;
    out->intel.capture_limit = m->capture_limit;
    out->intel.held = match_intel_held_swap(m->intel_held);
    const uint8_t* fields[4] = {m->team_1_intel, m->team_2_intel, m->team_1_base, m->team_2_base};
    for (int k = 0; k < 4; k++) {
      struct protocol_objective* o = &out->intel.objects[k];
      o->carried = k < 2 && (m->intel_held >> k & 1);
      o->carrier = fields[k][0];
      // A carried intel has no position and its placed bit may be clear, so carried is settled
      // first and rules out absent.
      o->absent = !o->carried && !match_placed(k);
      match_position(fields[k], o->pos);
    }
  } else if (match.mode == MODE_TERRITORY) {
    out->territory.count = match.territory.territory_count;
    // All 16 entries are filled whatever the count is; those without a placed bit are marked
    // absent.
    for (int k = 0; k < 16; k++) {
      const auto& t = match.territory.territories[k];
      auto* e = &out->territory.entries[k];
      e->at.pos[0] = t.x, e->at.pos[1] = t.y, e->at.pos[2] = t.z;
      e->at.absent = !match_placed(k);
      e->team = t.team;
    }
  }
}
