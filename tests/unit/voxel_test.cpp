#include "world/voxel.h"

#include "core/file.h"
#include "vxlgen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct store {
  struct voxel_map map;
  int result;
  size_t used = 0;
  // Without data the empty world; an empty buffer is data too. The bytes are parsed from an
  // exactly sized copy, so that a sanitizer build catches a read past the end.
  store(int32_t width, int32_t height, int32_t depth, const std::vector<uint8_t>* data = nullptr) {
    if (!data) {
      result = voxel_map_create(&map, width, height, depth, nullptr, 0);
      return;
    }
    uint8_t* bytes = (uint8_t*)malloc(data->empty() ? 1 : data->size());
    if (!data->empty())
      memcpy(bytes, data->data(), data->size());
    result = voxel_map_create(&map, width, height, depth, bytes, data->size(), &used);
    free(bytes);
  }
  ~store() {
    voxel_map_free(&map);
  }
};

const struct voxel_chunk* group_of(const struct voxel_map* map, int x, int y) {
  return &map->chunks[x / 16 + (map->width + 15) / 16 * (y / 16)];
}

int total_entries(const struct voxel_map* map) {
  int n = 0, groups = (map->width + 15) / 16 * ((map->height + 15) / 16);
  for (int i = 0; i < groups; i++)
    n += map->chunks[i].length;
  return n;
}

// Whether the position has an entry, telling an entry in the default colour from none.
bool has_entry(const struct voxel_map* map, int x, int y, int z) {
  const struct voxel_chunk* c = group_of(map, x, y);
  uint32_t key = (uint32_t)y << 20 | (uint32_t)x << 8 | (uint32_t)z;
  for (int i = 0; i < c->length; i++) {
    if (c->blocks[i].position == key)
      return true;
  }
  return false;
}

// Every list strictly ascending, in its own group, inside the map and on a solid position.
::testing::AssertionResult lists_sound(const struct voxel_map* map) {
  int per_row = (map->width + 15) / 16, groups = per_row * ((map->height + 15) / 16);
  for (int g = 0; g < groups; g++) {
    const struct voxel_chunk* c = &map->chunks[g];
    if (c->length > c->capacity || c->capacity % 512 != 0)
      return ::testing::AssertionFailure()
             << "group " << g << " length " << c->length << " capacity " << c->capacity;
    for (int i = 0; i < c->length; i++) {
      uint32_t key = c->blocks[i].position;
      int x = key >> 8 & 0xFFF, y = key >> 20, z = key & 0xFF;
      if (i > 0 && key <= c->blocks[i - 1].position)
        return ::testing::AssertionFailure() << "group " << g << " unsorted at " << i;
      if (x / 16 + per_row * (y / 16) != g || x >= map->width || y >= map->height ||
          z >= map->depth || !voxel_map_is_solid(map, x, y, z))
        return ::testing::AssertionFailure()
               << "group " << g << " entry (" << x << ", " << y << ", " << z << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

// A column solid from top to bottom without colours: S = 1, E = 0, A = 1.
const std::vector<uint8_t> SOLID = {0, 1, 0, 1};

// Solid positions with at least one air face-neighbour, for a map of depth 64.
int count_exposed(const struct voxel_map* map) {
  int exposed = 0;
  for (int y = 0; y < map->height; y++) {
    for (int x = 0; x < map->width; x++) {
      size_t w = 2 * ((size_t)x + (size_t)map->width * (size_t)y);
      for (uint64_t bits = map->solids[w] | (uint64_t)map->solids[w + 1] << 32; bits;
           bits &= bits - 1)
        exposed += voxel_map_is_exposed(map, x, y, std::countr_zero(bits));
    }
  }
  return exposed;
}

// After a parse every list has the capacity that growing by 512 from 512 gives.
::testing::AssertionResult capacities_as_grown(const struct voxel_map* map) {
  int groups = (map->width + 15) / 16 * ((map->height + 15) / 16);
  for (int g = 0; g < groups; g++) {
    const struct voxel_chunk* c = &map->chunks[g];
    if (c->capacity != std::max(512, (c->length + 511) / 512 * 512))
      return ::testing::AssertionFailure()
             << "group " << g << " length " << c->length << " capacity " << c->capacity;
  }
  return ::testing::AssertionSuccess();
}

// A map whose columns are solid from z = 2 down, coloured only at z = 2.
std::vector<uint8_t> ground_at_2(int columns) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < columns; i++)
    bytes.insert(bytes.end(), {0, 2, 2, 0, 0x10, 0x20, 0x30, 0x00});
  return bytes;
}

TEST(Voxel, OutsideRules) {
  store s(32, 16, 8);
  const struct {
    int x, y, z, solid;
  } cases[] = {
      {-1, 3, 7, 1}, {32, 3, 7, 1}, {3, -1, 7, 1},   {3, 16, 7, 1},
      {3, 3, 8, 1},  {3, 3, -1, 0}, {-1, -1, -1, 1}, // the sides win over the sky
      {3, 3, 0, 0},  {3, 3, 7, 1},                   // inside: air above the floor, the floor
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y << ", " << c.z);
    EXPECT_EQ(voxel_map_is_solid(&s.map, c.x, c.y, c.z), c.solid);
    bool inside = c.x >= 0 && c.y >= 0 && c.z >= 0 && c.x < 32 && c.y < 16 && c.z < 8;
    if (!inside) {
      EXPECT_EQ(voxel_map_get_color(&s.map, c.x, c.y, c.z), 0u);
      voxel_map_set_block(&s.map, c.x, c.y, c.z, 0x123456);
      voxel_map_set_air(&s.map, c.x, c.y, c.z);
      voxel_chunk_put(&s.map, c.x, c.y, c.z, 0x123456);
      voxel_chunk_remove(&s.map, c.x, c.y, c.z);
    }
  }
  // The edits outside changed nothing.
  EXPECT_EQ(total_entries(&s.map), 32 * 16);
  EXPECT_EQ(voxel_map_get_color(&s.map, 3, 3, 0), 0u);
  // A neighbour beyond the sides or the bottom never exposes a block; the sky above does.
  std::vector<uint8_t> solid;
  for (int i = 0; i < 4; i++)
    solid.insert(solid.end(), SOLID.begin(), SOLID.end());
  store full(2, 2, 3, &solid);
  EXPECT_EQ(full.result, 1);
  EXPECT_EQ(voxel_map_is_exposed(&full.map, 0, 0, 0), 1);
  EXPECT_EQ(voxel_map_is_exposed(&full.map, 0, 0, 1), 0);
  EXPECT_EQ(voxel_map_is_exposed(&full.map, 1, 1, 2), 0);
}

TEST(Voxel, EmptyWorldIsAFloorInTheDefaultColour) {
  const struct { int width, height, depth; } sizes[] = {{512, 512, 64}, {20, 18, 5}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height);
    store s(size.width, size.height, size.depth);
    ASSERT_EQ(s.result, 1);
    ASSERT_TRUE(lists_sound(&s.map));
    for (int y = 0; y < size.height; y += 16) {
      for (int x = 0; x < size.width; x += 16) {
        const struct voxel_chunk* c = group_of(&s.map, x, y);
        int columns = std::min(16, size.width - x) * std::min(16, size.height - y);
        ASSERT_EQ(c->length, columns);
        EXPECT_EQ(c->capacity, 512);
        for (int i = 0; i < c->length; i++)
          ASSERT_EQ(c->blocks[i].color, VOXEL_DEFAULT_COLOR);
      }
    }
    if (size.depth == 64) {
      // The bitmap as the mesher reads it: 64 bits per column, z fastest, the floor in bit 31
      // of the column's second word.
      for (int i = 0; i < size.width * size.height * 2; i++)
        ASSERT_EQ(s.map.solids[i], i % 2 ? 0x80000000u : 0u) << i;
      continue;
    }
    for (int y = 0; y < size.height; y++) {
      for (int x = 0; x < size.width; x++) {
        for (int z = 0; z < size.depth; z++) {
          bool floor = z == size.depth - 1;
          ASSERT_EQ(voxel_map_is_solid(&s.map, x, y, z), floor);
          ASSERT_EQ(voxel_map_get_color(&s.map, x, y, z), floor ? VOXEL_DEFAULT_COLOR : 0u);
        }
      }
    }
  }
}

TEST(Voxel, DiggingGivesUncoveredBlocksTheDefaultColour) {
  std::vector<uint8_t> bytes = ground_at_2(16 * 16);
  store s(16, 16, 8, &bytes);
  ASSERT_EQ(s.result, 1);
  ASSERT_EQ(total_entries(&s.map), 256);
  EXPECT_FALSE(has_entry(&s.map, 5, 5, 3));
  EXPECT_EQ(voxel_map_get_color(&s.map, 5, 5, 3), VOXEL_DEFAULT_COLOR);

  // Removing the block above a buried block: only that one is uncovered.
  voxel_map_set_air(&s.map, 5, 5, 2);
  EXPECT_EQ(voxel_map_is_solid(&s.map, 5, 5, 2), 0);
  EXPECT_TRUE(has_entry(&s.map, 5, 5, 3));
  EXPECT_EQ(voxel_map_get_color(&s.map, 5, 5, 3), 0x674028u);
  EXPECT_EQ(voxel_map_get_color(&s.map, 4, 5, 2), 0x302010u); // neighbours keep their colour
  EXPECT_EQ(total_entries(&s.map), 256);

  // One deeper: four sides and the block below come to light.
  voxel_map_set_air(&s.map, 5, 5, 3);
  for (auto [x, y, z] : {std::array{4, 5, 3}, {6, 5, 3}, {5, 4, 3}, {5, 6, 3}, {5, 5, 4}}) {
    EXPECT_TRUE(has_entry(&s.map, x, y, z)) << x << ", " << y << ", " << z;
    EXPECT_EQ(voxel_map_get_color(&s.map, x, y, z), VOXEL_DEFAULT_COLOR);
  }
  EXPECT_EQ(total_entries(&s.map), 256 - 1 + 5);
  EXPECT_TRUE(lists_sound(&s.map));
}

TEST(Voxel, FillingAnEnclosedCellKeepsItsEntryAndHidesTheNeighbours) {
  std::vector<uint8_t> bytes = ground_at_2(16 * 16);
  store s(16, 16, 8, &bytes);
  voxel_map_set_air(&s.map, 7, 7, 4); // a pocket: its six neighbours are solid
  ASSERT_EQ(total_entries(&s.map), 256 + 6);
  voxel_map_set_block(&s.map, 7, 7, 4, 0x00ABCDEF);
  EXPECT_TRUE(has_entry(&s.map, 7, 7, 4));
  EXPECT_EQ(voxel_map_get_color(&s.map, 7, 7, 4), 0x00ABCDEFu);
  EXPECT_EQ(voxel_map_is_exposed(&s.map, 7, 7, 4), 0);
  for (auto [x, y, z] :
       {std::array{6, 7, 4}, {8, 7, 4}, {7, 6, 4}, {7, 8, 4}, {7, 7, 3}, {7, 7, 5}})
    EXPECT_FALSE(has_entry(&s.map, x, y, z)) << x << ", " << y << ", " << z;
  EXPECT_EQ(total_entries(&s.map), 256 + 1);
  EXPECT_TRUE(lists_sound(&s.map));
}

TEST(Voxel, SetBlockOnASolidBlockRecoloursOnlyWhenExposed) {
  std::vector<uint8_t> bytes = ground_at_2(16 * 16);
  store s(16, 16, 8, &bytes);
  voxel_map_set_block(&s.map, 3, 3, 5, 0x111111); // hidden
  EXPECT_FALSE(has_entry(&s.map, 3, 3, 5));
  EXPECT_EQ(voxel_map_get_color(&s.map, 3, 3, 5), VOXEL_DEFAULT_COLOR);
  voxel_map_set_block(&s.map, 3, 3, 2, 0x222222); // exposed
  EXPECT_EQ(voxel_map_get_color(&s.map, 3, 3, 2), 0x222222u);
  EXPECT_EQ(total_entries(&s.map), 256);
  // Building on top buries the old top, whose sides are ground: it loses its entry.
  voxel_map_set_block(&s.map, 3, 3, 1, 0x333333);
  EXPECT_EQ(voxel_map_get_color(&s.map, 3, 3, 1), 0x333333u);
  EXPECT_FALSE(has_entry(&s.map, 3, 3, 2));
  EXPECT_EQ(total_entries(&s.map), 256);
  EXPECT_TRUE(lists_sound(&s.map));
}

TEST(Voxel, ListsGrowAndShrinkInStepsOf512WithHysteresis) {
  // One group, the floor at z = 15 (256 entries), and a 3-D checkerboard above it whose
  // blocks all stay exposed, so each placement or removal changes the list by one.
  store s(16, 16, 16);
  const struct voxel_chunk* c = &s.map.chunks[0];
  std::vector<std::array<int, 3>> cells;
  for (int z = 0; z < 14; z++)
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++)
        if ((x + y + z) % 2 == 0)
          cells.push_back({x, y, z});
  size_t placed = 0;
  auto place_until = [&](int length) {
    for (; c->length < length; placed++)
      voxel_map_set_block(&s.map, cells[placed][0], cells[placed][1], cells[placed][2],
                          (uint32_t)placed + 1);
  };
  auto remove_until = [&](int length) {
    while (c->length > length) {
      placed--;
      voxel_map_set_air(&s.map, cells[placed][0], cells[placed][1], cells[placed][2]);
    }
  };
  place_until(512);
  EXPECT_EQ(c->capacity, 512);
  place_until(513);
  EXPECT_EQ(c->capacity, 1024);
  place_until(1537);
  EXPECT_EQ(c->capacity, 2048);
  remove_until(1025); // 1025 is not below 2048 - 1023
  EXPECT_EQ(c->capacity, 2048);
  remove_until(1024);
  EXPECT_EQ(c->capacity, 1536);
  remove_until(513);
  EXPECT_EQ(c->capacity, 1536);
  remove_until(512);
  EXPECT_EQ(c->capacity, 1024);
  remove_until(256);
  EXPECT_EQ(c->capacity, 1024); // at 1024 only an empty list would be below 1024 - 1023
  ASSERT_TRUE(lists_sound(&s.map));
  for (size_t i = 0; i < placed; i++)
    EXPECT_EQ(voxel_map_get_color(&s.map, cells[i][0], cells[i][1], cells[i][2]), i + 1);
}

// Colour bytes that name the z they are meant for: blue = z, then 0x11, 0x22, 0x80.
std::vector<uint8_t> colours_for(int first, int last) {
  std::vector<uint8_t> out;
  for (int z = first; z <= last; z++)
    out.insert(out.end(), {(uint8_t)z, 0x11, 0x22, 0x80});
  return out;
}

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A column of depth 8 drawn top to bottom: '.' air, '#' solid without entry, 'c' an entry.
std::string draw_column(const struct voxel_map* map, int x, int y) {
  std::string out;
  for (int z = 0; z < map->depth; z++) {
    if (!voxel_map_is_solid(map, x, y, z))
      out += '.';
    else if (has_entry(map, x, y, z))
      out += voxel_map_get_color(map, x, y, z) == (0x80221100u | (uint32_t)z) ? 'c' : '?';
    else
      out += '#';
  }
  return out;
}

TEST(Voxel, ParsesHandMadeSpans) {
  // Two columns of depth 8; the second is SOLID unless the first one fails.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    int result;
    const char* first;
    const char* second;
  } cases[] = {
      {"one span, solid below its colours", cat({{0, 2, 3, 0}, colours_for(2, 3), SOLID}), 1,
       "..cc####", "########"},
      {"positions above the first air start stay solid",
       cat({{0, 4, 4, 2}, colours_for(4, 4), SOLID}), 1, "##..c###", "########"},
      {"top colours, hidden blocks, bottom colours over the next air",
       cat({{4, 1, 1, 0},
            colours_for(1, 1),
            colours_for(3, 4),
            {0, 6, 6, 5},
            colours_for(6, 6),
            SOLID}),
       1, ".c#cc.c#", "########"},
      {"a span without air goes on down the same solid run",
       cat({{2, 1, 1, 0}, colours_for(1, 1), {0, 4, 4, 4}, colours_for(4, 4), SOLID}), 1,
       ".c##c###", "########"},
      {"no top colours (E = S - 1): air to the bottom", cat({{0, 8, 7, 0}, SOLID}), 1, "........",
       "########"},
      {"bytes after the last column are ignored",
       cat({{0, 0, 0, 0}, colours_for(0, 0), SOLID, {9, 9, 9, 9}}), 1, "c#######", "########"},
      // Failures: columns before are complete, the failing one is done up to the failure, the
      // rest stay solid without entries.
      {"empty buffer", {}, 0, "########", "########"},
      {"the second header is cut short", cat({{0, 0, 0, 0}, colours_for(0, 0), {0, 1, 0}}), 0,
       "c#######", "########"},
      {"a span runs past the end", cat({{0, 2, 4, 0}, colours_for(2, 3)}), 0, "########",
       "########"},
      {"the next span of a column is missing", cat({{2, 3, 3, 1}, colours_for(3, 3)}), 0,
       "#..c####", "########"},
      {"the next span's header is cut short", cat({{2, 3, 3, 1}, colours_for(3, 3), {0, 4, 4}}), 0,
       "#..c####", "########"},
      // Spans that make no sense fail in the same way.
      {"top colours run backwards (E < S - 1)", cat({{0, 5, 2, 0}, colours_for(0, 3), SOLID}), 0,
       "########", "########"},
      {"more top colours than the span holds",
       cat({{2, 1, 3, 0}, colours_for(1, 3), {0, 1, 0, 1}, SOLID}), 0, "########", "########"},
      {"top colours below the depth", cat({{0, 6, 8, 0}, colours_for(6, 8), SOLID}), 0, "########",
       "########"},
      {"bottom colours below the depth",
       cat({{3, 1, 1, 0}, colours_for(1, 1), colours_for(8, 8), {0, 9, 8, 9}, SOLID}), 0,
       ".c######", "########"},
      {"a later span comes back up the column",
       cat({{3, 3, 4, 0}, colours_for(3, 4), {0, 1, 1, 1}, colours_for(1, 1), SOLID}), 0,
       "...cc###", "########"},
      {"a later span's air would clear coloured blocks",
       cat({{3, 3, 4, 0}, colours_for(3, 4), {0, 6, 6, 4}, colours_for(6, 6), SOLID}), 0,
       "...cc###", "########"},
      {"top colours over the bottom colours of the span before",
       cat({{4, 1, 1, 0},
            colours_for(1, 1),
            colours_for(3, 4),
            {0, 4, 4, 5},
            colours_for(4, 4),
            SOLID}),
       0, ".c#cc###", "########"},
      {"bottom colours above the top colours",
       cat({{3, 3, 3, 0},
            colours_for(3, 3),
            colours_for(2, 2),
            {0, 4, 4, 3},
            colours_for(4, 4),
            SOLID}),
       0, "...c####", "########"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store s(2, 1, 8, &c.bytes);
    EXPECT_EQ(s.result, c.result);
    EXPECT_EQ(draw_column(&s.map, 0, 0), c.first);
    EXPECT_EQ(draw_column(&s.map, 1, 0), c.second);
    EXPECT_TRUE(lists_sound(&s.map));
  }
}

TEST(Voxel, ParsedColoursKeepTheirFourthByte) {
  std::vector<uint8_t> bytes = {0, 0, 0, 0, 0x28, 0x40, 0x67, 0x80};
  store s(1, 1, 4, &bytes);
  ASSERT_EQ(s.result, 1);
  ASSERT_EQ(s.map.chunks[0].length, 1);
  EXPECT_EQ(s.map.chunks[0].blocks[0].color, 0x80674028u);
  EXPECT_EQ(s.map.chunks[0].blocks[0].position, 0u);
  EXPECT_EQ(voxel_map_get_color(&s.map, 0, 0, 0) & 0xFFFFFF, VOXEL_DEFAULT_COLOR);
}

// Byte offsets of every column of a 512 x 512 VXL buffer, and its end.
std::vector<size_t> column_offsets(const std::vector<uint8_t>& bytes) {
  std::vector<size_t> out;
  size_t off = 0;
  for (int i = 0; i < 512 * 512; i++) {
    out.push_back(off);
    while (bytes[off] != 0)
      off += 4 * bytes[off];
    off += 4 * (bytes[off + 2] - bytes[off + 1] + 2);
  }
  out.push_back(off);
  return out;
}

struct generated {
  struct vxlgen_world world;
  std::vector<uint8_t> bytes;
  explicit generated(int kind, uint32_t seed = 7) {
    vxlgen_generate(&world, kind, seed);
    bytes = vxlgen_encode(&world);
  }
};

TEST(Voxel, ABufferCutShortKeepsTheRowsBeforeIt) {
  generated hills(VXLGEN_HILLS);
  std::vector<size_t> offsets = column_offsets(hills.bytes);
  ASSERT_EQ(offsets.back(), hills.bytes.size());
  const int cut_x = 256, cut_y = 100;
  std::vector<uint8_t> cut(hills.bytes.begin(),
                           hills.bytes.begin() + (long)offsets[cut_x + 512 * cut_y] + 2);
  store whole(512, 512, 64, &hills.bytes);
  store part(512, 512, 64, &cut);
  ASSERT_EQ(whole.result, 1);
  EXPECT_EQ(part.result, 0);
  ASSERT_TRUE(lists_sound(&part.map));
  EXPECT_TRUE(capacities_as_grown(&part.map));

  const uint32_t* a = whole.map.solids;
  const uint32_t* b = part.map.solids;
  for (int y = 0; y < 512; y++) {
    for (int x = 0; x < 512; x++) {
      size_t w = 2 * ((size_t)x + 512 * (size_t)y);
      if (y < cut_y || (y == cut_y && x < cut_x)) {
        ASSERT_TRUE(a[w] == b[w] && a[w + 1] == b[w + 1]) << x << ", " << y;
      } else {
        ASSERT_TRUE(b[w] == ~0u && b[w + 1] == ~0u) << x << ", " << y;
      }
    }
  }
  // Entries: those of the columns before the cut, exactly; none from the cut column on, whose
  // first header is cut short.
  for (int g = 0; g < 32 * 32; g++) {
    const struct voxel_chunk* full = &whole.map.chunks[g];
    const struct voxel_chunk* got = &part.map.chunks[g];
    std::vector<uint64_t> expected, actual;
    auto before_cut = [&](uint32_t key) {
      int x = key >> 8 & 0xFFF, y = key >> 20;
      return y < cut_y || (y == cut_y && x < cut_x);
    };
    for (int i = 0; i < full->length; i++)
      if (before_cut(full->blocks[i].position))
        expected.push_back((uint64_t)full->blocks[i].position << 32 | full->blocks[i].color);
    for (int i = 0; i < got->length; i++) {
      uint32_t key = got->blocks[i].position;
      ASSERT_TRUE(before_cut(key)) << "an entry after the cut";
      actual.push_back((uint64_t)key << 32 | got->blocks[i].color);
    }
    ASSERT_EQ(actual, expected) << "group " << g;
  }
}

// Compares the parsed store with the world the generator meant: the same solid bits, and an
// entry of the right colour for exactly the exposed blocks.
void expect_store_is_world(const struct voxel_map* map, const struct vxlgen_world* world) {
  for (int y = 0; y < 512; y++) {
    for (int x = 0; x < 512; x++) {
      uint64_t column = world->columns[(size_t)x + 512 * (size_t)y];
      size_t w = 2 * ((size_t)x + 512 * (size_t)y);
      ASSERT_EQ(map->solids[w] | (uint64_t)map->solids[w + 1] << 32, column) << x << ", " << y;
    }
  }
  ASSERT_TRUE(lists_sound(map));
  int entries = 0;
  for (int g = 0; g < 32 * 32; g++) {
    const struct voxel_chunk* c = &map->chunks[g];
    for (int i = 0; i < c->length; i++) {
      uint32_t key = c->blocks[i].position;
      int x = key >> 8 & 0xFFF, y = key >> 20, z = key & 0xFF;
      ASSERT_TRUE(vxlgen_is_exposed(world, x, y, z)) << x << ", " << y << ", " << z;
      ASSERT_EQ(c->blocks[i].color, vxlgen_color(world, x, y, z)) << x << ", " << y << ", " << z;
    }
    entries += c->length;
  }
  EXPECT_EQ(entries, count_exposed(map));
}

TEST(Voxel, EveryGeneratedKindParsesBackToItsWorld) {
  for (int kind = 0; kind < VXLGEN_KIND_COUNT; kind++) {
    SCOPED_TRACE(vxlgen_kind_name(kind));
    generated map(kind);
    store s(512, 512, 64, &map.bytes);
    ASSERT_EQ(s.result, 1);
    EXPECT_TRUE(capacities_as_grown(&s.map));
    expect_store_is_world(&s.map, &map.world);
  }
}

TEST(Voxel, RealMapsParseToTheirEnd) {
  for (const char* name : {"real-a.vxl", "real-b.vxl"}) {
    std::string path = std::string(SHARED_FIXTURES_DIR) + "/" + name;
    if (!file_exists(path.c_str()))
      GTEST_SKIP() << "the shared fixtures are absent (" << path << ")";
    SCOPED_TRACE(name);
    size_t size = 0;
    unsigned char* data = file_load(path.c_str(), &size);
    std::vector<uint8_t> bytes(data, data + size);
    free(data);
    store s(512, 512, 64, &bytes);
    EXPECT_EQ(s.result, 1);
    ASSERT_TRUE(lists_sound(&s.map));
    // Every column that is not air all the way down has an entry for its top block, the last
    // column included, and every exposed block has one.
    for (int y = 0; y < 512; y++) {
      for (int x = 0; x < 512; x++) {
        int z = 0;
        while (z < 64 && !voxel_map_is_solid(&s.map, x, y, z))
          z++;
        ASSERT_TRUE(z == 64 || has_entry(&s.map, x, y, z)) << x << ", " << y << ", " << z;
        if (x == 511 && y == 511)
          EXPECT_LT(z, 64) << "the last column was not parsed";
      }
    }
    EXPECT_EQ(total_entries(&s.map), count_exposed(&s.map));
  }
}

// Encodes the map and parses the bytes back: the same blocks, an entry in the colour the map
// shows for exactly the exposed blocks, and the same bytes again from the copy. Returns them.
std::vector<uint8_t> expect_round_trip(const struct voxel_map* map) {
  size_t size = 0;
  uint8_t* data = voxel_map_encode(map, &size);
  if (!data) {
    ADD_FAILURE() << "no encoding";
    return {};
  }
  std::vector<uint8_t> bytes(data, data + size);
  free(data);
  store back(map->width, map->height, map->depth, &bytes);
  EXPECT_EQ(back.result, 1);
  EXPECT_EQ(back.used, size) << "the columns take all of the bytes";
  EXPECT_TRUE(lists_sound(&back.map));
  int exposed = 0;
  for (int y = 0; y < map->height; y++) {
    for (int x = 0; x < map->width; x++) {
      for (int z = 0; z < map->depth; z++) {
        int solid = voxel_map_is_solid(map, x, y, z);
        if (voxel_map_is_solid(&back.map, x, y, z) != solid) {
          ADD_FAILURE() << "solidity at " << x << ", " << y << ", " << z;
          return bytes;
        }
        if (!solid || !voxel_map_is_exposed(map, x, y, z))
          continue;
        exposed++;
        if (voxel_map_get_color(&back.map, x, y, z) != voxel_map_get_color(map, x, y, z)) {
          ADD_FAILURE() << "colour at " << x << ", " << y << ", " << z;
          return bytes;
        }
      }
    }
  }
  // Only exposed blocks have entries, as many as there are exposed blocks.
  int groups = (map->width + 15) / 16 * ((map->height + 15) / 16);
  for (int g = 0; g < groups; g++) {
    const struct voxel_chunk* c = &back.map.chunks[g];
    for (int i = 0; i < c->length; i++) {
      uint32_t key = c->blocks[i].position;
      int x = key >> 8 & 0xFFF, y = key >> 20, z = key & 0xFF;
      if (!voxel_map_is_exposed(&back.map, x, y, z)) {
        ADD_FAILURE() << "an entry of a hidden block at " << x << ", " << y << ", " << z;
        return bytes;
      }
    }
  }
  EXPECT_EQ(total_entries(&back.map), exposed);
  size_t again_size = 0;
  uint8_t* again = voxel_map_encode(&back.map, &again_size);
  EXPECT_TRUE(again && std::vector<uint8_t>(again, again + again_size) == bytes)
      << "the copy encodes to other bytes";
  free(again);
  return bytes;
}

// z of the first hidden block of the column, -1 when none.
int first_hidden(const struct voxel_map* map, int x, int y) {
  for (int z = 0; z < map->depth; z++)
    if (voxel_map_is_solid(map, x, y, z) && !voxel_map_is_exposed(map, x, y, z))
      return z;
  return -1;
}

// The first column from x + 512 y on, in map order, that has a hidden block.
int column_with_hidden(const struct voxel_map* map, int from) {
  while (from < 512 * 512 && first_hidden(map, from % 512, from / 512) < 0)
    from++;
  return from;
}

// Edits of a 512 x 512 x 64 map that uncover hidden blocks, hide blocks that have entries,
// leave air at the bottom and make whole columns air.
void dig_and_build(struct voxel_map* map) {
  // A trench through hidden ground: the blocks around it come to light in the default colour.
  int start = column_with_hidden(map, 256 * 512 + 100);
  ASSERT_LT(start, 512 * 512);
  for (int x = start % 512, y = start / 512; x < start % 512 + 32 && x < 512; x++) {
    int z = first_hidden(map, x, y);
    if (z < 0)
      continue;
    voxel_map_set_air(map, x, y, z);
    if (z + 1 < 64)
      voxel_map_set_air(map, x, y, z + 1);
  }
  // A hidden block refilled keeps an entry, which the encoding leaves out.
  int at = column_with_hidden(map, start + 512 * 20);
  ASSERT_LT(at, 512 * 512);
  int x = at % 512, y = at / 512, z = first_hidden(map, x, y);
  voxel_map_set_air(map, x, y, z);
  voxel_map_set_block(map, x, y, z, 0x00ABCDEF);
  ASSERT_TRUE(has_entry(map, x, y, z));
  ASSERT_FALSE(voxel_map_is_exposed(map, x, y, z));
  // Blocks in the air, at the corners and at the top.
  voxel_map_set_block(map, 50, 60, 0, 0x00112233);
  voxel_map_set_block(map, 511, 511, 0, 0x00445566);
  // Air under the ground, at a side and in the middle, and a column of air all the way down.
  voxel_map_set_air(map, 0, 511, 63);
  voxel_map_set_air(map, 300, 301, 63);
  for (int k = 0; k < 64; k++)
    voxel_map_set_air(map, 200, 200, k);
}

TEST(Voxel, EncodingAGeneratedMapGivesItsBytesAndSurvivesEdits) {
  generated hills(VXLGEN_HILLS);
  store s(512, 512, 64, &hills.bytes);
  ASSERT_EQ(s.result, 1);
  EXPECT_TRUE(expect_round_trip(&s.map) == hills.bytes) << "not the generator's bytes";
  dig_and_build(&s.map);
  expect_round_trip(&s.map);
}

TEST(Voxel, EncodingARealMapParsesBackToItAlsoAfterEdits) {
  std::string path = std::string(SHARED_FIXTURES_DIR) + "/real-b.vxl";
  if (!file_exists(path.c_str()))
    GTEST_SKIP() << "the shared fixtures are absent (" << path << ")";
  size_t size = 0;
  unsigned char* data = file_load(path.c_str(), &size);
  std::vector<uint8_t> bytes(data, data + size);
  free(data);
  store s(512, 512, 64, &bytes);
  ASSERT_EQ(s.result, 1);
  expect_round_trip(&s.map);
  dig_and_build(&s.map);
  expect_round_trip(&s.map);
}

TEST(Voxel, EncodingOtherSizesAfterRandomEdits) {
  // Columns that straddle the bitmap's words, groups cut short at the sides, a single layer.
  const struct {
    int width, height, depth;
  } sizes[] = {{37, 21, 33}, {20, 18, 5}, {3, 40, 64}, {17, 17, 1}, {33, 2, 63}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height << " x " << size.depth);
    store s(size.width, size.height, size.depth);
    uint32_t r = 12345;
    auto next = [&r](int n) {
      r = r * 1103515245u + 12345u;
      return (int)((r >> 8) % (uint32_t)n);
    };
    int edits = size.width * size.height * size.depth;
    for (int i = 0; i < edits; i++) {
      int x = next(size.width), y = next(size.height), z = next(size.depth);
      if (next(5) < 3)
        voxel_map_set_block(&s.map, x, y, z, 0x80000000u | (uint32_t)next(1 << 24));
      else
        voxel_map_set_air(&s.map, x, y, z);
    }
    expect_round_trip(&s.map);
  }
  store deep(4, 4, 65);
  size_t size = 1;
  EXPECT_EQ(voxel_map_encode(&deep.map, &size), nullptr);
  EXPECT_EQ(size, 0u);
}

} // namespace
