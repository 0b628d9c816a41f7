// The message writers byte for byte, also those only the local server uses (the client's own
// messages are proven by the wire tables): each row's bytes are written out here, with values
// that show a swapped field, a lost sign, a reversed colour or a misplaced text. Every writer
// also keeps within the buffer it is given: one byte less and a message either does not come
// (a fixed layout) or its text is one character shorter.
#include "net/protocol_messages.h"

#include "hex_bytes.h"
#include "net/protocol.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Expected messages are built from these by joining pieces, so a position written out once can
// stand in several rows.
typedef std::vector<uint8_t> bytes;

// The left side is taken by value, so the bytes are appended to a copy and shared constants such
// as WIRE_A stay as they are. Sums chain from left to right.
bytes operator+(bytes a, const bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Two positions of distinct fields: (1.5, 2, -1) and (100, 0.25, 10).
const float A[3] = {1.5F, 2.0F, -1.0F}, B[3] = {100.0F, 0.25F, 10.0F};
// Each float is its four IEEE 754 bytes with the lowest byte first: 1.5 is 0x3FC00000 and so goes
// out as 00 00 C0 3F. The minus sign of -1 sits in the last byte, BF.
const bytes WIRE_A = hex_bytes("0000C03F 00000040 000080BF"),
            WIRE_B = hex_bytes("0000C842 0000803E 00002041");

// How a message ends: in fixed fields, in a text with its NUL, or in a text without one.
enum ending { FIXED, TEXT, RAW_TEXT };

// One message to check: write gets a buffer and its size and returns how many bytes it wrote, and
// expected is what a large enough buffer must then hold. The ending decides what a buffer one byte
// too small should give.
struct row {
  const char* name;
  std::function<size_t(uint8_t*, size_t)> write;
  bytes expected;
  // The member has the name of its type, so the type has to be written as enum ending here.
  enum ending ending;
};

// A state with its four objects in the different forms the wire knows: placed, carried by player
// 7, absent, and placed again. The rows for the other modes start from it too, so the intel values
// they leave set also prove that another mode does not write them.
struct protocol_state_data intel_state() {
  struct protocol_state_data s = {};
  s.player_id = 3;
  const uint8_t fog[3] = {1, 2, 3}, team[2][3] = {{4, 5, 6}, {7, 8, 9}};
  memcpy(s.fog_bgr, fog, 3);
  memcpy(s.team_bgr, team, 6);
  s.team_name[0] = "Blue";
  // Eleven characters for a field of ten: the wire gets "Greenhorns" without the mark and without
  // a NUL, and the mode byte follows directly.
  s.team_name[1] = "Greenhorns!"; // one more than the field holds
  s.mode = 0;
  s.intel.score[0] = 2, s.intel.score[1] = 1, s.intel.capture_limit = 10;
  s.intel.held = PROTOCOL_HELD_TEAM_2_INTEL;
  memcpy(s.intel.objects[0].pos, A, sizeof(A));
  s.intel.objects[1].carried = true;
  // A carried object still takes the twelve bytes of a position: the carrier's id, here 07, and
  // then eleven zeros.
  s.intel.objects[1].carrier = 7;
  memcpy(s.intel.objects[1].pos, B, sizeof(B)); // not written while carried
  // An absent object is written as twelve FF bytes in place of its position, so the objects after
  // it keep their offsets.
  s.intel.objects[2].absent = true;
  memcpy(s.intel.objects[3].pos, B, sizeof(B));
  return s;
}

// Two territories, one placed and one absent, each with its own team. An entry takes 13 bytes,
// twelve of position and one of team, and an absent one still writes its team.
struct protocol_state_data territory_state() {
  struct protocol_state_data s = intel_state();
  s.mode = 1;
  s.territory.count = 2;
  memcpy(s.territory.entries[0].at.pos, A, sizeof(A));
  s.territory.entries[0].team = 1;
  s.territory.entries[1].at.absent = true;
  s.territory.entries[1].team = 2;
  return s;
}

// The part before the mode byte, the same for each mode: player id, fog colour, two team colours
// and two names of ten bytes, 1 + 3 + 6 + 20 = 30 bytes. "Blue" is filled up with six zeros, so
// the mode is at offset 30.
const bytes STATE_HEAD =
    hex_bytes("03 010203 040506 070809  426C7565 00000000 0000  477265656E686F726E73");

// The table is built on the first call and shared by the tests that walk it. Each lambda keeps its
// arguments alive for the length of its call, so rows can be run again with other buffer sizes.
// Small rows carry a point too: weapon input 0xFE comes out as 02 because just the two lowest bits
// are kept, and a progress rate of -3 is the signed byte FD.
const std::vector<row>& rows() {
  static const std::vector<row> table = {
      {"position", [](uint8_t* o, size_t n) { return protocol_write_position(o, n, A); }, WIRE_A,
       FIXED},
      {"orientation", [](uint8_t* o, size_t n) { return protocol_write_orientation(o, n, B); },
       WIRE_B, FIXED},
      {"world update by slot",
       [](uint8_t* o, size_t n) {
         // The ids 3 and 9 are not the slots 0 and 1, and without ids they must leave no trace: 2
         // * 24 = 48 bytes.
         struct protocol_world_entry e[2] = {{3, {}, {}}, {9, {}, {}}};
         memcpy(e[0].pos, A, 12), memcpy(e[0].orientation, B, 12);
         // The second entry has A and B the other way round, so swapping position with
         // orientation, or one entry with the other, changes the bytes.
         memcpy(e[1].pos, B, 12), memcpy(e[1].orientation, A, 12);
         return protocol_write_world_update(o, n, e, 2, false);
       },
       WIRE_A + WIRE_B + WIRE_B + WIRE_A, FIXED},
      {"world update with ids",
       [](uint8_t* o, size_t n) {
         struct protocol_world_entry e[2] = {{3, {}, {}}, {9, {}, {}}};
         memcpy(e[0].pos, A, 12), memcpy(e[0].orientation, B, 12);
         memcpy(e[1].pos, B, 12), memcpy(e[1].orientation, A, 12);
         // With ids each entry has one byte more in front, so the message is 2 * 25 = 50 bytes.
         return protocol_write_world_update(o, n, e, 2, true);
       },
       hex_bytes("03") + WIRE_A + WIRE_B + hex_bytes("09") + WIRE_B + WIRE_A, FIXED},
      {"input", [](uint8_t* o, size_t n) { return protocol_write_input(o, n, 5, 0x8F); },
       hex_bytes("05 8F"), FIXED},
      {"weapon input keeps two buttons",
       [](uint8_t* o, size_t n) { return protocol_write_weapon_input(o, n, 5, 0xFE); },
       hex_bytes("05 02"), FIXED},
      {"hit", [](uint8_t* o, size_t n) { return protocol_write_hit(o, n, 7, 2); },
       hex_bytes("07 02"), FIXED},
      {"set hp", [](uint8_t* o, size_t n) { return protocol_write_set_hp(o, n, 90, 1, A); },
       hex_bytes("5A 01") + WIRE_A, FIXED},
      {"grenade", [](uint8_t* o, size_t n) { return protocol_write_grenade(o, n, 5, 2.0F, A, B); },
       hex_bytes("05 00000040") + WIRE_A + WIRE_B, FIXED},
      {"set tool", [](uint8_t* o, size_t n) { return protocol_write_set_tool(o, n, 5, 3); },
       hex_bytes("05 03"), FIXED},
      {"set colour",
       [](uint8_t* o, size_t n) {
         // The three bytes go out in the order they are given; a writer that turned them round
         // would give 30 20 10.
         const uint8_t bgr[3] = {0x10, 0x20, 0x30};
         return protocol_write_set_color(o, n, 5, bgr);
       },
       hex_bytes("05 10 20 30"), FIXED},
      {"existing player",
       [](uint8_t* o, size_t n) {
         // The 32-bit value has four different bytes, so its order on the wire shows: 0x01020304
         // becomes 04 03 02 01.
         struct protocol_existing_player p = {4, 1, 2, 3, 0x01020304, {0xAA, 0xBB, 0xCC}, "Deuce"};
         return protocol_write_existing_player(o, n, &p);
       },
       hex_bytes("04 01 02 03 04030201 AA BB CC 4465756365 00"), TEXT},
      {"move object",
       [](uint8_t* o, size_t n) { return protocol_write_move_object(o, n, 2, 1, A); },
       hex_bytes("02 01") + WIRE_A, FIXED},
      {"create player",
       [](uint8_t* o, size_t n) { return protocol_write_create_player(o, n, 6, 1, 0, B, "Al"); },
       hex_bytes("06 01 00") + WIRE_B + hex_bytes("41 6C 00"), TEXT},
      {"block action",
       [](uint8_t* o, size_t n) {
         // Coordinates are signed 32-bit integers: -1 fills its four bytes with FF, and 300, which
         // is 0x12C, needs a second byte and becomes 2C 01 00 00.
         const int at[3] = {1, -1, 300};
         return protocol_write_block_action(o, n, 5, 2, at);
       },
       hex_bytes("05 02 01000000 FFFFFFFF 2C010000"), FIXED},
      {"block line",
       [](uint8_t* o, size_t n) {
         // No coordinate occurs twice, so mixed-up ends or axes show. 256 has its one set bit in
         // the second byte and would be lost if only a byte were written.
         const int from[3] = {1, 2, 3}, to[3] = {-1, 256, 63};
         return protocol_write_block_line(o, n, 5, from, to);
       },
       hex_bytes("05 01000000 02000000 03000000 FFFFFFFF 00010000 3F000000"), FIXED},
      {"state data, intel: placed, carried, absent",
       [](uint8_t* o, size_t n) {
         struct protocol_state_data s = intel_state();
         return protocol_write_state_data(o, n, &s);
       },
       STATE_HEAD + hex_bytes("00  02 01 0A 01") + WIRE_A +
           hex_bytes("07 0000000000 0000000000 00") + hex_bytes("FFFFFFFF FFFFFFFF FFFFFFFF") +
           WIRE_B,
       FIXED},
      {"state data, territories",
       [](uint8_t* o, size_t n) {
         // The list has a fixed length of 16 entries whatever the count says: two are filled and
         // the other 14 * 13 = 182 bytes are zero, which makes the message 30 + 2 + 208 = 240
         // bytes.
         struct protocol_state_data s = territory_state();
         return protocol_write_state_data(o, n, &s);
       },
       STATE_HEAD + hex_bytes("01  02") + WIRE_A + hex_bytes("01  FFFFFFFF FFFFFFFF FFFFFFFF 02") +
           bytes(14 * 13, 0),
       FIXED},
      {"state data of no mode",
       [](uint8_t* o, size_t n) {
         struct protocol_state_data s = intel_state();
         // With a mode that is neither 0 nor 1 the message ends after its mode byte, 31 bytes in
         // all.
         s.mode = 255;
         return protocol_write_state_data(o, n, &s);
       },
       STATE_HEAD + hex_bytes("FF"), FIXED},
      {"kill action",
       [](uint8_t* o, size_t n) { return protocol_write_kill_action(o, n, 7, 5, 3, 12); },
       hex_bytes("07 05 03 0C"), FIXED},
      {"chat", [](uint8_t* o, size_t n) { return protocol_write_chat(o, n, 5, 1, "hi"); },
       hex_bytes("05 01 6869 00"), TEXT},
      {"map start by size",
       [](uint8_t* o, size_t n) {
         // Without the checksum flag only the size is written; the checksum 1 and the name "x" are
         // passed to show that they are dropped.
         return protocol_write_map_start(o, n, 0x11223344, false, 1, "x");
       },
       hex_bytes("44332211"), FIXED},
      {"map start with checksum and name",
       [](uint8_t* o, size_t n) {
         return protocol_write_map_start(o, n, 0x11223344, true, 0xAABBCCDD, "hills");
       },
       hex_bytes("44332211 DDCCBBAA 68696C6C73 00"), TEXT},
      {"player left", [](uint8_t* o, size_t n) { return protocol_write_player_left(o, n, 9); },
       hex_bytes("09"), FIXED},
      {"territory capture",
       [](uint8_t* o, size_t n) { return protocol_write_territory_capture(o, n, 3, true, 1); },
       hex_bytes("03 01 01"), FIXED},
      {"progress bar falling",
       [](uint8_t* o, size_t n) { return protocol_write_progress_bar(o, n, 2, 1, -3, 0.25F); },
       hex_bytes("02 01 FD 0000803E"), FIXED},
      {"intel capture",
       [](uint8_t* o, size_t n) { return protocol_write_intel_capture(o, n, 7, true); },
       hex_bytes("07 01"), FIXED},
      {"intel pickup", [](uint8_t* o, size_t n) { return protocol_write_intel_pickup(o, n, 7); },
       hex_bytes("07"), FIXED},
      {"intel drop", [](uint8_t* o, size_t n) { return protocol_write_intel_drop(o, n, 7, A); },
       hex_bytes("07") + WIRE_A, FIXED},
      {"restock", [](uint8_t* o, size_t n) { return protocol_write_restock(o, n, 5); },
       hex_bytes("05"), FIXED},
      {"fog colour",
       [](uint8_t* o, size_t n) {
         // The colour follows a leading zero byte, so three bytes of colour make a message of
         // four.
         const uint8_t bgr[3] = {1, 2, 3};
         return protocol_write_fog_color(o, n, bgr);
       },
       hex_bytes("00 01 02 03"), FIXED},
      {"weapon reload",
       [](uint8_t* o, size_t n) { return protocol_write_weapon_reload(o, n, 5, 10, 50); },
       hex_bytes("05 0A 32"), FIXED},
      {"change team", [](uint8_t* o, size_t n) { return protocol_write_change_team(o, n, 5, 1); },
       hex_bytes("05 01"), FIXED},
      {"change weapon",
       [](uint8_t* o, size_t n) { return protocol_write_change_weapon(o, n, 5, 2); },
       hex_bytes("05 02"), FIXED},
      {"map cached", [](uint8_t* o, size_t n) { return protocol_write_map_cached(o, n, true); },
       hex_bytes("01"), FIXED},
      {"handshake", [](uint8_t* o, size_t n) { return protocol_write_handshake(o, n, 0x12345678); },
       hex_bytes("78563412"), FIXED},
      {"version response",
       [](uint8_t* o, size_t n) {
         // The text is the rest of the message and has no NUL, so a reader has to take its length
         // from the size of the message.
         const uint8_t version[3] = {0, 1, 4};
         return protocol_write_version_response(o, n, 'c', version, "Linux");
       },
       hex_bytes("63 00 01 04 4C696E7578"), RAW_TEXT},
      {"ext info",
       [](uint8_t* o, size_t n) {
         // The number of pairs comes first, then the two bytes of each pair in the order given.
         const uint8_t pairs[2][2] = {{0xC0, 1}, {0xC1, 2}};
         return protocol_write_ext_info(o, n, pairs, 2);
       },
       hex_bytes("02 C0 01 C1 02"), FIXED},
  };
  return table;
}

// Writes into a buffer of size bytes followed by guard bytes that must stay as they were.
struct guarded {
  uint8_t buffer[512];
  size_t written;
  bool guard_intact;
};

// Runs the row's writer with the given size on a buffer filled with a pattern. The size must not
// exceed the 512 bytes of the buffer; the largest used here is 400, which leaves 112 guard bytes.
guarded write_guarded(const row& r, size_t size) {
  guarded g;
  memset(g.buffer, 0xA5, sizeof(g.buffer));
  g.written = r.write(g.buffer, size);
  g.guard_intact = true;
  // The check starts at the size the writer was told, not at what it says it wrote, so a wrong
  // return value cannot hide a write past the end.
  for (size_t k = size; k < sizeof(g.buffer); k++)
    g.guard_intact = g.guard_intact && g.buffer[k] == 0xA5;
  return g;
}

TEST(ProtocolMessages, EachWriterWritesItsBytes) {
  for (const row& r : rows()) {
    SCOPED_TRACE(r.name);
    // Keeps the second run, with its 400 bytes, roomier than the exact fit; the longest row has
    // 240.
    ASSERT_LT(r.expected.size(), 400u);
    guarded g = write_guarded(r, r.expected.size());
    // This has to stop the test on failure, since the next line reads as many bytes as the writer
    // claims.
    ASSERT_EQ(g.written, r.expected.size());
    EXPECT_EQ(hex_text(g.buffer, g.written), hex_text(r.expected.data(), r.expected.size()));
    // More room changes nothing but what a text could take.
    guarded roomy = write_guarded(r, 400);
    EXPECT_EQ(hex_text(roomy.buffer, roomy.written),
              hex_text(r.expected.data(), r.expected.size()));
  }
}

TEST(ProtocolMessages, NoWriterGoesPastItsBuffer) {
  for (const row& r : rows()) {
    SCOPED_TRACE(r.name);
    size_t n = r.expected.size();
    // No row is empty, so n - 1 cannot wrap round. For messages of one byte, such as "player
    // left", the size is 0 and the whole buffer is guard.
    guarded g = write_guarded(r, n - 1);
    // On failure n bytes are shown, one more than the writer was given, so the first byte past the
    // end can be seen.
    EXPECT_TRUE(g.guard_intact) << hex_text(g.buffer, n);
    if (r.ending == FIXED) {
      EXPECT_EQ(g.written, 0u) << "a message that does not fit is not written";
      continue;
    }
    // The text loses its last character; a NUL-ended one keeps its NUL.
    ASSERT_EQ(g.written, n - 1);
    // For a text with a NUL this removes the NUL, and the last character is then overwritten by a
    // new one: 68 69 00 for "hi" becomes 68 00. For a text without one it removes the character
    // itself, so "Linux" becomes "Linu".
    bytes cut(r.expected.begin(), r.expected.end() - 1);
    if (r.ending == TEXT)
      cut.back() = 0;
    EXPECT_EQ(hex_text(g.buffer, g.written), hex_text(cut.data(), cut.size()));
  }
  // With no room at all even the messages with a text return 0, and the null pointer would crash a
  // writer that stored a byte before checking the size.
  for (const row& r : rows())
    EXPECT_EQ(r.write(nullptr, 0), 0u) << r.name;
}

// Texts longer than what their message holds are cut to it, never written past it.
TEST(ProtocolMessages, LongTextsAreCutToTheirRoom) {
  // Longer than the room in each case below. The lambdas hold it by reference, so it has to
  // outlive the table.
  const std::string long_text(300, 'x');
  struct {
    const char* name;
    std::function<size_t(uint8_t*, size_t)> write;
    // The size is what the writer is given, the length is what it should return, and text_at is
    // where the text starts.
    size_t size, length, text_at;
    bool nul;
  } cases[] = {
      {"chat line",
       [&](uint8_t* o, size_t n) { return protocol_write_chat(o, n, 1, 0, long_text.c_str()); },
       PROTOCOL_SIZE_CHAT + PROTOCOL_SIZE_CHAT_TEXT, PROTOCOL_SIZE_CHAT + PROTOCOL_SIZE_CHAT_TEXT,
       PROTOCOL_SIZE_CHAT, true},
      {"player name",
       [&](uint8_t* o, size_t n) {
         struct protocol_existing_player p = {1, 0, 0, 2, 0, {}, long_text.c_str()};
         return protocol_write_existing_player(o, n, &p);
       },
       PROTOCOL_SIZE_EXISTING_PLAYER + PROTOCOL_SIZE_PLAYER_NAME,
       PROTOCOL_SIZE_EXISTING_PLAYER + PROTOCOL_SIZE_PLAYER_NAME, PROTOCOL_SIZE_EXISTING_PLAYER,
       true},
      {"map name",
       [&](uint8_t* o, size_t n) {
         // Here the buffer sets the limit: of 64 bytes eight go to size and checksum and one to
         // the NUL, which leaves 55 characters.
         return protocol_write_map_start(o, n, 1, true, 2, long_text.c_str());
       },
       64, 64, PROTOCOL_SIZE_MAP_START_CRC, true},
      {"version text",
       [&](uint8_t* o, size_t n) {
         // The buffer has more room than the message may use, so here the text's own limit does
         // the cutting.
         const uint8_t version[3] = {0, 1, 4};
         return protocol_write_version_response(o, n, 'c', version, long_text.c_str());
       },
       400, PROTOCOL_SIZE_VERSION_RESPONSE + PROTOCOL_SIZE_VERSION_TEXT,
       PROTOCOL_SIZE_VERSION_RESPONSE, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the writer of this row is used; the empty bytes and the ending just fill the other
    // fields.
    row r = {c.name, c.write, {}, TEXT};
    guarded g = write_guarded(r, c.size);
    EXPECT_TRUE(g.guard_intact);
    ASSERT_EQ(g.written, c.length);
    // How many characters should have survived: the message without what precedes the text and
    // without its NUL.
    size_t text = c.length - c.text_at - (c.nul ? 1 : 0);
    EXPECT_EQ(std::string((const char*)g.buffer + c.text_at, text), std::string(text, 'x'));
    if (c.nul)
      EXPECT_EQ(g.buffer[c.length - 1], 0);
  }
  // A team name fills its ten bytes and leaves the next field alone.
  struct protocol_state_data s = {};
  s.team_name[0] = long_text.c_str();
  s.team_name[1] = "B";
  s.mode = 255;
  // With mode 255 nothing follows the mode byte, so the buffer is exactly as long as the message.
  uint8_t m[PROTOCOL_SIZE_STATE_DATA];
  ASSERT_EQ(protocol_write_state_data(m, sizeof(m), &s), sizeof(m));
  // The first name starts after the player id and three colours, 1 + 3 * 3 = 10. A NUL written
  // after its ten characters would land on the 'B' at offset 20.
  EXPECT_EQ(std::string((const char*)m + 10, 10), std::string(10, 'x'));
  EXPECT_EQ(m[20], 'B');
  EXPECT_EQ(m[30], 255);
}

// The client's axes to the wire's and back through the readers: the same position.
TEST(ProtocolMessages, ClientAxesGoToTheWireAndBack) {
  // Each vector has three different parts, so axes swapped on only one of the two ways would show.
  const float client[3] = {10.5F, 40.25F, 300.0F}, facing[3] = {0.6F, -0.8F, 0.0F};
  float wire[3], read[3];
  uint8_t m[PROTOCOL_SIZE_POSITION];
  protocol_position_to_wire(client, wire);
  // The client's third axis is the wire's second, and the wire's third is 63 minus the client's
  // height: 40.25 becomes 22.75.
  EXPECT_FLOAT_EQ(wire[1], 300.0F);
  EXPECT_FLOAT_EQ(wire[2], 63.0F - 40.25F);
  ASSERT_EQ(protocol_write_position(m, sizeof(m), wire), sizeof(m));
  struct protocol_reader r = protocol_reader_make(m, sizeof(m));
  protocol_read_position(&r, read);
  // Checked before the values are compared, as they mean something only if the reader had enough
  // bytes.
  ASSERT_TRUE(protocol_ok(&r));
  for (int k = 0; k < 3; k++)
    EXPECT_FLOAT_EQ(read[k], client[k]) << k;
  protocol_direction_to_wire(facing, wire);
  // The buffer is used again, which works because an orientation is as long as a position, three
  // floats.
  ASSERT_EQ(protocol_write_orientation(m, sizeof(m), wire), sizeof(m));
  // A new reader starts at the beginning again; the first one has already read through the buffer.
  r = protocol_reader_make(m, sizeof(m));
  protocol_read_direction(&r, read);
  ASSERT_TRUE(protocol_ok(&r));
  for (int k = 0; k < 3; k++)
    EXPECT_FLOAT_EQ(read[k], facing[k]) << k;
}

} // namespace
