#include "world/chunk_mesh.h"

#include "core/file.h"
#include "core/settings.h"
#include "vxlgen.h"
#include "world/map.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A hand-made world for the mesher: a solid bitmap and the colour entries to mesh.
struct Snapshot {
  std::vector<uint32_t> solids = std::vector<uint32_t>(512 * 512 * 64 / 32, 0);
  std::vector<voxel_block> blocks;
  void solid(int x, int y, int z) {
    uint32_t bit = ((uint32_t)z * 512 + (uint32_t)x) * 64 + (uint32_t)(63 - y);
    solids[bit >> 5] |= 1u << (bit & 31);
  }
  void block(int x, int y, int z, uint32_t store_color) {
    solid(x, y, z);
    blocks.push_back({(uint32_t)z << 20 | (uint32_t)x << 8 | (uint32_t)(63 - y), store_color});
  }
};

// The chunk a snapshot's first block lies in: the one it is meshed as.
std::pair<int, int> chunk_of(const Snapshot& s) {
  if (s.blocks.empty())
    return {0, 0};
  return {(int)(s.blocks[0].position >> 8 & 0xFFF) / 16, (int)(s.blocks[0].position >> 20) / 16};
}

struct Mesh {
  struct tesselator t;
  int32_t max_y = -1;
  struct chunk_runs runs;
  uint32_t groups[CHUNK_FACE_GROUPS + 1]; // the first quad of each direction, then the end
  struct chunk_texels texels = {};
  // Meshes the entries from the window of their chunk, filled from the whole bitmap.
  Mesh(const struct voxel_block* blocks, int count, const uint32_t* solids, std::pair<int, int> c,
       int ambient_occlusion, int joining) {
    uint64_t columns[CHUNK_WINDOW_COLUMNS];
    struct map_columns window;
    chunk_window_place(&window, c.first, c.second, columns);
    map_columns_fill(&window, solids);
    tesselator_create(&t, VERTEX_SHORT, false);
    chunk_generate(blocks, count, &window, &t, &max_y, ambient_occlusion, joining, &runs, &texels);
    for (int f = 0; f <= CHUNK_FACE_GROUPS; f++)
      groups[f] = runs.first[f * CHUNK_SECTIONS];
  }
  Mesh(const Snapshot& s, int ambient_occlusion, int joining = CHUNK_JOIN_NONE)
      : Mesh(s.blocks.data(), (int)s.blocks.size(), s.solids.data(), chunk_of(s), ambient_occlusion,
             joining) {}
  ~Mesh() {
    tesselator_free(&t);
    free(texels.pixels);
  }
  // The texel a texture coordinate in half texels falls on, nearest, as the GL picks it.
  uint32_t texel(float s, float tc) const {
    int i = (int)floorf(s / 2), j = (int)floorf(tc / 2);
    EXPECT_TRUE(i >= 0 && i < texels.width && j >= 0 && j < texels.height) << i << "," << j;
    i = std::clamp(i, 0, texels.width - 1);
    j = std::clamp(j, 0, texels.height - 1);
    uint32_t c;
    memcpy(&c, texels.pixels + ((size_t)j * texels.width + i) * 4, 4);
    return c;
  }
  // Samples that stray a quarter texel past the edges and corners of each quad that takes
  // texels, as a far or grazing view makes them: each must find the texel just inside. Along an
  // axis where the quad is one face, its coordinates must sit on a texel's centre line. Returns
  // the samples that find another texel, and counts the quads that take texels.
  int stray_samples_off(int* textured) const {
    int off = 0;
    for (uint32_t q = 0; q < t.quad_count && t.texcoords; q++) {
      const int16_t* tc = t.texcoords + q * 8;
      int low[2] = {tc[0], tc[1]}, high[2] = {tc[0], tc[1]};
      for (int k = 1; k < 4; k++)
        for (int a = 0; a < 2; a++) {
          low[a] = std::min(low[a], (int)tc[k * 2 + a]);
          high[a] = std::max(high[a], (int)tc[k * 2 + a]);
        }
      if (high[0] == 1 && high[1] == 1)
        continue; // the white texel
      ++*textured;
      // Per axis, the places sampled: past each edge and just inside it, or the centre line.
      std::vector<std::pair<float, float>> places[2];
      for (int a = 0; a < 2; a++) {
        if (low[a] == high[a]) {
          off += low[a] % 2 != 1;
          places[a].push_back({(float)low[a], (float)low[a]});
          continue;
        }
        for (int h = low[a] + 1; h < high[a]; h += 2) // the centres of the texels inside
          places[a].push_back({(float)h, (float)h});
        places[a].push_back({(float)low[a] - 0.5F, (float)low[a] + 0.5F});
        places[a].push_back({(float)high[a] + 0.5F, (float)high[a] - 0.5F});
      }
      for (const auto& s : places[0])
        for (const auto& r : places[1])
          off += texel(s.first, r.first) != texel(s.second, r.second);
    }
    return off;
  }
  // A vertex colour times a texel, channel by channel, as GL_MODULATE takes them.
  static uint32_t modulate(uint32_t vertex, uint32_t texel) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
      out |= ((vertex >> shift & 0xFF) * (texel >> shift & 0xFF) / 255) << shift;
    return out;
  }
  // RGBA of one vertex of one quad.
  std::vector<int> color(int quad, int vertex = 0) const {
    const uint8_t* c = t.colors + (quad * 4 + vertex) * 4;
    return {c[0], c[1], c[2], c[3]};
  }
  // The minimum corner of a quad: tells which face of which block it is.
  std::vector<int> low_corner(int quad) const {
    const int16_t* v = (const int16_t*)t.vertices + quad * 12;
    std::vector<int> low = {v[0], v[1], v[2]};
    for (int k = 1; k < 4; k++)
      for (int a = 0; a < 3; a++)
        low[a] = std::min(low[a], (int)v[k * 3 + a]);
    return low;
  }
  // What the mesh shows, sorted: each unit face a quad covers, as its run, the low corner of
  // the face and the colours of its four vertices as drawn: times the texel the face's centre
  // takes when the mesh has texels (a joined quad's one colour four times). Each quad must be
  // its direction's cube face stretched over whole cells, wound the same way.
  std::vector<std::array<uint32_t, 8>> coverage() const {
    static const int run_face[CHUNK_FACE_GROUPS] = {FACE_NEG_Z, FACE_POS_Z, FACE_NEG_X,
                                                    FACE_POS_X, FACE_POS_Y, FACE_NEG_Y};
    EXPECT_EQ(t.texcoords != nullptr, texels.pixels != nullptr);
    std::vector<std::array<uint32_t, 8>> cells;
    for (int f = 0; f < CHUNK_FACE_GROUPS; f++)
      for (uint32_t q = groups[f]; q < groups[f + 1]; q++) {
        const int16_t* v = (const int16_t*)t.vertices + q * 12;
        const uint32_t* c = (const uint32_t*)t.colors + q * 4;
        std::vector<int> low = low_corner((int)q), high = low;
        for (int k = 0; k < 4; k++)
          for (int a = 0; a < 3; a++)
            high[a] = std::max(high[a], (int)v[k * 3 + a]);
        for (int k = 0; k < 4; k++)
          for (int a = 0; a < 3; a++)
            EXPECT_EQ(v[k * 3 + a],
                      low[a] + tesselator_face_corners[run_face[f]][k][a] * (high[a] - low[a]))
                << "run " << f << " quad " << q;
        // The axis the face is flat on spans one value, the others their cells.
        int end[3];
        for (int a = 0; a < 3; a++)
          end[a] = high[a] == low[a] ? low[a] + 1 : high[a];
        // Vertex 0 is the low corner; vertices 1 and 3 lie along the quad's two sides.
        const int16_t* tc = t.texcoords ? t.texcoords + q * 8 : nullptr;
        for (int x = low[0]; x < end[0]; x++)
          for (int y = low[1]; y < end[1]; y++)
            for (int z = low[2]; z < end[2]; z++) {
              std::array<uint32_t, 8> cell = {(uint32_t)f, (uint32_t)x, (uint32_t)y, (uint32_t)z,
                                              c[0],        c[1],        c[2],        c[3]};
              if (tc) {
                const int p[3] = {x, y, z};
                float along[2] = {0.5F, 0.5F};
                for (int side = 0; side < 2; side++) {
                  const int16_t* to = v + (side ? 9 : 3);
                  for (int a = 0; a < 3; a++)
                    if (to[a] != v[a])
                      along[side] = ((float)(p[a] - v[a]) + 0.5F) / (float)(to[a] - v[a]);
                }
                float s0 =
                    tc[0] + along[0] * (float)(tc[2] - tc[0]) + along[1] * (float)(tc[6] - tc[0]);
                float t0 =
                    tc[1] + along[0] * (float)(tc[3] - tc[1]) + along[1] * (float)(tc[7] - tc[1]);
                uint32_t texel_color = texel(s0, t0);
                for (int k = 0; k < 4; k++)
                  cell[4 + k] = modulate(c[k], texel_color);
              }
              cells.push_back(cell);
            }
      }
    std::sort(cells.begin(), cells.end());
    return cells;
  }
};

TEST(ChunkWorkers, CountFollowsTheProcessors) {
  struct {
    int cpus, workers;
  } cases[] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 4}, {15, 7}, {31, 15}, {32, 16}, {128, 16}};
  for (const auto& c : cases)
    EXPECT_EQ(chunk_worker_count(c.cpus), c.workers) << c.cpus;
}

TEST(ChunkGenerate, LoneBlockFacesAndShades) {
  Snapshot s;
  s.block(100, 63, 200, 0xC86432); // red 200, green 100, blue 50
  Mesh m(s, 0);
  ASSERT_EQ(m.t.quad_count, 6u);
  EXPECT_EQ(m.max_y, 64);
  // -z, +z, -x, +x, top, bottom; shades 7/8, 5/8, 3/4, 3/4, 1, 1/2.
  const std::vector<std::vector<int>> expected = {{175, 87, 43, 255},  {125, 62, 31, 255},
                                                  {150, 75, 37, 255},  {150, 75, 37, 255},
                                                  {200, 100, 50, 255}, {100, 50, 25, 255}};
  for (int q = 0; q < 6; q++)
    for (int v = 0; v < 4; v++)
      EXPECT_EQ(m.color(q, v), expected[q]) << "quad " << q;
  EXPECT_EQ(m.low_corner(0), (std::vector<int>{100, 63, 200}));
  EXPECT_EQ(m.low_corner(1), (std::vector<int>{100, 63, 201}));
  EXPECT_EQ(m.low_corner(4), (std::vector<int>{100, 64, 200}));
}

TEST(ChunkGenerate, BottomLayerHasNoBottomFaceAndTheWorldWraps) {
  Snapshot s;
  s.block(0, 0, 10, 0x808080);
  s.solid(511, 0, 10); // across the x = 0 edge
  s.solid(0, 0, 9);    // covers the -z face
  Mesh m(s, 0);
  ASSERT_EQ(m.t.quad_count, 3u); // +z, +x and top
  EXPECT_EQ(m.low_corner(0), (std::vector<int>{0, 0, 11}));
  EXPECT_EQ(m.low_corner(1), (std::vector<int>{1, 0, 10}));
  EXPECT_EQ(m.low_corner(2), (std::vector<int>{0, 1, 10}));
  EXPECT_EQ(m.max_y, 1);
}

TEST(ChunkGenerate, SunlightIsBlockedFromAboveAndMinusZ) {
  Snapshot s;
  s.block(50, 20, 50, 0xFF0000);
  s.solid(50, 21, 49);
  Mesh m(s, 0);
  ASSERT_EQ(m.t.quad_count, 6u);
  EXPECT_EQ(m.color(4), (std::vector<int>{218, 0, 0, 255})) << "255 * 109 / 127 on top";
  EXPECT_EQ(m.color(0), (std::vector<int>{190, 0, 0, 255})) << "then 7/8 on -z";
  s.solid(50, 25, 45); // j = 5 takes 10 more
  Mesh darker(s, 0);
  EXPECT_EQ(darker.color(4), (std::vector<int>{198, 0, 0, 255}));
}

TEST(ChunkGenerate, AmbientOcclusionDarkensCornersPerVertex) {
  Snapshot s;
  s.block(30, 10, 30, 0xFFFFFF);
  // Top face vertices: (30,11,30) (30,11,31) (31,11,31) (31,11,30). Both side cells of the
  // first one are solid; only the diagonal cell of the third is.
  s.solid(29, 11, 30);
  s.solid(30, 11, 29);
  s.solid(29, 11, 29);
  s.solid(31, 11, 31);
  Mesh m(s, 1);
  int top = -1;
  for (int q = 0; q < (int)m.t.quad_count; q++)
    if (m.low_corner(q) == std::vector<int>{30, 11, 30})
      top = q;
  ASSERT_GE(top, 0);
  // The sunlight over the block is cut by (30, 11, 29) at j = 1: 255 * 109 / 127 = 218.
  EXPECT_EQ(m.color(top, 0), (std::vector<int>{54, 54, 54, 255})) << "both sides: 1/4";
  EXPECT_EQ(m.color(top, 1), (std::vector<int>{163, 163, 163, 255})) << "one side: 3/4";
  EXPECT_EQ(m.color(top, 2), (std::vector<int>{163, 163, 163, 255})) << "only a corner: 3/4";
  EXPECT_EQ(m.color(top, 3), (std::vector<int>{163, 163, 163, 255})) << "one side: 3/4";
}

TEST(ChunkGenerate, EmptyListGivesNoQuadsAndHeightOne) {
  Snapshot s;
  Mesh m(s, 1);
  EXPECT_EQ(m.t.quad_count, 0u);
  EXPECT_EQ(m.max_y, 1);
}

TEST(ChunkGenerate, QuadsComeInRunsByDirection) {
  // Two blocks side by side along x and one on top of the first, in both meshing styles.
  for (int ambient_occlusion : {0, 1}) {
    Snapshot s;
    s.block(40, 21, 8, 0x808080);
    s.block(40, 20, 8, 0x808080);
    s.block(41, 20, 8, 0x808080);
    Mesh m(s, ambient_occlusion);
    // -z, +z, -x, +x, top, bottom
    const uint32_t sizes[CHUNK_FACE_GROUPS] = {3, 3, 2, 2, 2, 2};
    // The axis each run's quads lie flat on, and the planes they can lie in.
    const int axis[CHUNK_FACE_GROUPS] = {2, 2, 0, 0, 1, 1};
    const std::vector<int> planes[CHUNK_FACE_GROUPS] = {{8}, {9}, {40}, {41, 42}, {21, 22}, {20}};
    ASSERT_EQ(m.groups[0], 0u);
    ASSERT_EQ(m.groups[CHUNK_FACE_GROUPS], m.t.quad_count);
    for (int f = 0; f < CHUNK_FACE_GROUPS; f++) {
      ASSERT_EQ(m.groups[f + 1] - m.groups[f], sizes[f]) << "run " << f;
      for (uint32_t q = m.groups[f]; q < m.groups[f + 1]; q++) {
        const int16_t* v = (const int16_t*)m.t.vertices + q * 12;
        for (int k = 1; k < 4; k++)
          EXPECT_EQ(v[k * 3 + axis[f]], v[axis[f]]) << "run " << f << " quad " << q;
        EXPECT_NE(std::find(planes[f].begin(), planes[f].end(), v[axis[f]]), planes[f].end())
            << "run " << f << " plane " << v[axis[f]];
      }
    }
  }
}

TEST(ChunkGenerate, EachDirectionsQuadsComeBySectionInTightBoxes) {
  // A pillar through the two lowest sections with a ledge of two colours at its top, a block
  // whose top face lies on the first layer of the second section, and a block floating in the
  // highest: joined or not, every quad lies in the run of its direction and of the section of
  // its lowest block, and each box is the span of its section's quads.
  Snapshot s;
  s.block(46, CHUNK_SECTION_HEIGHT - 1, 12, 0x808080);
  for (int y = 10; y <= 20; y++)
    s.block(40, y, 8, 0x808080);
  s.block(41, 20, 8, 0x408040);
  s.block(42, 20, 8, 0x804040);
  s.block(44, 55, 9, 0x808080);
  for (int joining : {CHUNK_JOIN_NONE, CHUNK_JOIN_ONE_COLOR, CHUNK_JOIN_TEXELS}) {
    for (int ambient_occlusion : {0, 1}) {
      SCOPED_TRACE(testing::Message()
                   << "joining " << joining << ", occlusion " << ambient_occlusion);
      Mesh m(s, ambient_occlusion, joining);
      ASSERT_EQ(m.runs.first[0], 0u);
      ASSERT_EQ(m.runs.first[CHUNK_RUNS], m.t.quad_count);
      int16_t box[CHUNK_SECTIONS][6];
      for (auto& b : box)
        for (int a = 0; a < 3; a++)
          b[a] = INT16_MAX, b[3 + a] = INT16_MIN;
      int quads[CHUNK_SECTIONS] = {};
      for (int f = 0; f < CHUNK_FACE_GROUPS; f++) {
        for (int section = 0; section < CHUNK_SECTIONS; section++) {
          const int r = chunk_run(f, section);
          ASSERT_LE(m.runs.first[r], m.runs.first[r + 1]);
          for (uint32_t q = m.runs.first[r]; q < m.runs.first[r + 1]; q++) {
            std::vector<int> low = m.low_corner((int)q);
            EXPECT_GE(q, m.groups[f]) << "quad " << q;
            EXPECT_LT(q, m.groups[f + 1]) << "quad " << q;
            EXPECT_EQ((low[1] - (f == 4)) / CHUNK_SECTION_HEIGHT, section) << "quad " << q;
            quads[section]++;
            const int16_t* v = (const int16_t*)m.t.vertices + q * 12;
            for (int k = 0; k < 4; k++)
              for (int a = 0; a < 3; a++) {
                box[section][a] = std::min(box[section][a], v[k * 3 + a]);
                box[section][3 + a] = std::max(box[section][3 + a], v[k * 3 + a]);
              }
          }
        }
      }
      EXPECT_GT(quads[0], 0);
      EXPECT_GT(quads[1], 0);
      EXPECT_EQ(quads[2], 0);
      EXPECT_EQ(quads[3], 6);
      for (int section = 0; section < CHUNK_SECTIONS; section++)
        EXPECT_EQ(std::vector<int16_t>(m.runs.box[section], m.runs.box[section] + 6),
                  std::vector<int16_t>(box[section], box[section] + 6))
            << "section " << section;
      EXPECT_GT(m.runs.box[2][0], m.runs.box[2][3]) << "empty";
      EXPECT_EQ(std::vector<int16_t>(m.runs.box[3], m.runs.box[3] + 6),
                (std::vector<int16_t>{44, 55, 9, 45, 56, 10}));
      // The same faces as the plain mesh, with their colours and texels.
      EXPECT_EQ(m.coverage(), Mesh(s, ambient_occlusion).coverage());
    }
  }
}

TEST(ChunkGenerate, TheWindowHoldsEveryCellTheFacesLookAt) {
  // Blocks on the edges of their chunks, and the cells farthest out that change them.
  struct {
    const char* what;
    int block[3];
    std::vector<std::array<int, 3>> solids;
    int ambient_occlusion;
    uint32_t quads;
    int top_vertex0_red; // red of the top face's first vertex, for a red of 255
  } cases[] = {
      {"sunlight nine rows toward -z", {32, 5, 48}, {{32, 14, 39}}, 0, 6, 250},
      {"a corner across the chunk's -x, -z corner", {32, 5, 48}, {{31, 6, 47}}, 1, 6, 191},
      {"neighbours past the last column and row",
       {47, 5, 63},
       {{48, 5, 63}, {47, 5, 64}},
       0,
       4,
       255},
      {"neighbours across the world's far edges",
       {511, 5, 511},
       {{0, 5, 511}, {511, 5, 0}},
       0,
       4,
       255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Snapshot s;
    s.block(c.block[0], c.block[1], c.block[2], 0xFF0000);
    for (const auto& p : c.solids)
      s.solid(p[0] & 511, p[1], p[2] & 511);
    Mesh m(s, c.ambient_occlusion);
    ASSERT_EQ(m.t.quad_count, c.quads);
    ASSERT_EQ(m.groups[5] - m.groups[4], 1u);
    EXPECT_EQ(m.color((int)m.groups[4], 0)[0], c.top_vertex0_red);
  }
}

// Small worlds in chunk (2, 3), which covers x = 32 ... 47 and z = 48 ... 63.
void slab(Snapshot& s, int y, uint32_t (*color)(int x, int z)) {
  for (int z = 48; z < 64; z++)
    for (int x = 32; x < 48; x++)
      s.block(x, y, z, color(x, z));
}
uint32_t grey(int, int) {
  return 0x808080;
}

TEST(ChunkGenerate, GreedyMeshShowsTheSameFacesWithFewerQuads) {
  // Quads when joined where of one colour, and whatever the colour: 0 fewer than one per face,
  // -1 one per face, as nothing joins.
  struct {
    const char* name;
    void (*build)(Snapshot& s);
    int greedy_quads[2];
  } cases[] = {
      {"a flat slab", [](Snapshot& s) { slab(s, 10, grey); }, {6, 6}},
      {"a checkerboard of two colours",
       [](Snapshot& s) {
         slab(s, 10, [](int x, int z) { return (x + z) % 2 ? 0x804020u : 0x208040u; });
       },
       {-1, 6}},
      {"a step",
       [](Snapshot& s) {
         slab(s, 10, grey);
         for (int z = 48; z < 64; z++)
           for (int x = 40; x < 48; x++)
             s.block(x, 11, z, 0x808080);
       },
       {0, 0}},
      {"the shadow of a wall in the next chunk toward -z",
       [](Snapshot& s) {
         slab(s, 5, grey);
         for (int x = 32; x < 48; x++)
           for (int y = 6; y < 15; y++)
             s.solid(x, y, 44);
       },
       {0, 0}},
      {"a single block", [](Snapshot& s) { s.block(40, 30, 50, 0x123456); }, {6, 6}},
  };
  for (const auto& c : cases)
    for (int ambient_occlusion : {0, 1})
      for (int joining : {CHUNK_JOIN_ONE_COLOR, CHUNK_JOIN_TEXELS}) {
        SCOPED_TRACE(testing::Message() << c.name << ", ambient occlusion " << ambient_occlusion
                                        << ", joining " << joining);
        Snapshot s;
        c.build(s);
        Mesh plain(s, ambient_occlusion), joined(s, ambient_occlusion, joining);
        EXPECT_EQ(joined.coverage(), plain.coverage());
        EXPECT_EQ(joined.max_y, plain.max_y);
        EXPECT_GT(plain.t.quad_count, 0u);
        int expected = c.greedy_quads[joining == CHUNK_JOIN_TEXELS];
        if (expected > 0)
          EXPECT_EQ(joined.t.quad_count, (uint32_t)expected);
        else if (expected == 0)
          EXPECT_LT(joined.t.quad_count, plain.t.quad_count);
        else
          EXPECT_EQ(joined.t.quad_count, plain.t.quad_count);
        if (joining == CHUNK_JOIN_ONE_COLOR)
          EXPECT_EQ(joined.texels.pixels, nullptr) << "one colour a quad needs no texels";
      }
  // The shadow's stripes differ in colour: joined where of one colour, the slab's top is one
  // quad for each of the six shades the wall casts and one for the full sun.
  {
    Snapshot s;
    cases[3].build(s);
    Mesh joined(s, 0, CHUNK_JOIN_ONE_COLOR);
    std::set<std::vector<int>> top_colors;
    for (uint32_t q = joined.groups[4]; q < joined.groups[5]; q++)
      top_colors.insert(joined.color((int)q));
    EXPECT_EQ(joined.groups[5] - joined.groups[4], 7u);
    EXPECT_EQ(top_colors.size(), 7u);
  }
  // Whatever the colour, the slab's top is one quad all the same, which takes the six shades
  // and the full sun from its texels, one for each block.
  Snapshot s;
  cases[3].build(s);
  Mesh joined(s, 0, CHUNK_JOIN_TEXELS);
  ASSERT_EQ(joined.groups[5] - joined.groups[4], 1u);
  ASSERT_NE(joined.texels.pixels, nullptr);
  std::set<uint32_t> top_colors;
  for (const auto& cell : joined.coverage())
    if (cell[0] == 4)
      top_colors.insert(cell[4]);
  EXPECT_EQ(top_colors.size(), 7u);
  EXPECT_EQ(joined.color((int)joined.groups[4]), (std::vector<int>{255, 255, 255, 255}));
}

// Faces shaded unlike at their corners join along the axis their shade holds on, where their
// vertices' colours are the same: the row of a slab's top along a wall is one quad, darker on
// the wall's side, the rest of the top another.
TEST(ChunkGenerate, FacesShadedAlongAWallJoinIntoAStrip) {
  Snapshot s;
  slab(s, 10, grey);
  for (int x = 31; x <= 48; x++)
    s.solid(x, 11, 47); // a wall along the chunk's -z edge, in the next chunk
  for (int joining : {CHUNK_JOIN_ONE_COLOR, CHUNK_JOIN_TEXELS}) {
    SCOPED_TRACE(testing::Message() << "joining " << joining);
    Mesh plain(s, 1), joined(s, 1, joining);
    EXPECT_EQ(joined.coverage(), plain.coverage());
    ASSERT_EQ(joined.groups[5] - joined.groups[4], 2u);
    std::set<std::vector<int>> corners;
    for (uint32_t q = joined.groups[4]; q < joined.groups[5]; q++)
      for (int v = 0; v < 4; v++)
        corners.insert(joined.color((int)q, v));
    // The strip's corners by the wall, its far corners (the wall takes their sun too), the rest.
    EXPECT_EQ(corners.size(), 3u);
  }
}

// Every chunk of whole worlds: meshed by a job, whose copy holds only the columns the chunk's
// mesh reads, as meshed from the whole bitmap; and its greedy mesh shows the same faces.
TEST(ChunkGenerate, WholeWorldsMeshTheSameFromTheJobsCopies) {
  static bool ready = (map_init(), chunk_mesh_prepare(), true);
  (void)ready;
  struct vxlgen_world hills;
  vxlgen_generate(&hills, VXLGEN_HILLS, 3);
  std::vector<uint8_t> worlds[2] = {vxlgen_encode(&hills), {}};
  std::string real_b = std::string(SHARED_FIXTURES_DIR) + "/real-b.vxl";
  if (file_exists(real_b.c_str())) {
    size_t size = 0;
    uint8_t* data = file_load(real_b.c_str(), &size);
    worlds[1].assign(data, data + size);
    free(data);
  }
  const char* names[2] = {"hills", "real-b"};
  int textured[2] = {0, 0}; // quads that take texels
  // The most quads joining leaves of those of the plain mesh, joined where of one colour and
  // whatever the colour, without and with ambient occlusion. The hills' every block has a
  // colour of its own, so only texels join them; real-b's ground is of few colours.
  const double joined_share[2][2][2] = {{{1.0, 0.45}, {1.0, 0.9}}, {{0.25, 0.05}, {0.25, 0.08}}};
  for (int k = 0; k < 2; k++) {
    if (worlds[k].empty()) {
      std::cout << "real-b.vxl is absent from the shared fixtures: only the hills\n";
      continue;
    }
    ASSERT_TRUE(map_load(worlds[k].data(), worlds[k].size())) << names[k];
    uint32_t* solids = map_copy_solids();
    for (int ambient_occlusion : {0, 1}) {
      uint64_t quads[3] = {0, 0, 0};
      for (int cz = 0; cz < CHUNKS_PER_SIDE; cz++)
        for (int cx = 0; cx < CHUNKS_PER_SIDE; cx++) {
          SCOPED_TRACE(testing::Message() << names[k] << " chunk " << cx << "," << cz);
          struct chunk_job job = {cx, cz, ambient_occlusion, 0, map_generation()};
          struct chunk_result result;
          chunk_job_run(&job, &result);
          int count = 0;
          struct voxel_block* blocks = map_copy_blocks(cx, cz, &count);
          Mesh plain(blocks, count, solids, {cx, cz}, ambient_occlusion, CHUNK_JOIN_NONE);
          Mesh one_color(blocks, count, solids, {cx, cz}, ambient_occlusion, CHUNK_JOIN_ONE_COLOR);
          Mesh joined(blocks, count, solids, {cx, cz}, ambient_occlusion, CHUNK_JOIN_TEXELS);
          free(blocks);
          ASSERT_EQ(result.mesh.quad_count, plain.t.quad_count);
          EXPECT_EQ(memcmp(result.mesh.vertices, plain.t.vertices, plain.t.quad_count * 24), 0);
          EXPECT_EQ(memcmp(result.mesh.colors, plain.t.colors, plain.t.quad_count * 16), 0);
          EXPECT_EQ(memcmp(&result.runs, &plain.runs, sizeof(plain.runs)), 0);
          EXPECT_EQ(result.max_y, plain.max_y);
          chunk_result_free(&result);
          const auto shown = plain.coverage();
          ASSERT_EQ(one_color.coverage(), shown);
          ASSERT_EQ(joined.coverage(), shown);
          ASSERT_EQ(joined.stray_samples_off(&textured[k]), 0);
          quads[0] += plain.t.quad_count;
          quads[1] += one_color.t.quad_count;
          quads[2] += joined.t.quad_count;
        }
      for (int j = 0; j < 2; j++)
        EXPECT_LE((double)quads[1 + j], (double)quads[0] * joined_share[k][ambient_occlusion][j])
            << names[k] << ", joining " << j + 1;
      std::cout << names[k] << ", ambient occlusion " << ambient_occlusion << ": " << quads[0]
                << " quads, " << quads[1] << " joined where of one colour, " << quads[2]
                << " whatever the colour\n";
    }
    free(solids);
    EXPECT_GT(textured[k], 1000) << names[k] << ": quads of several colours";
  }
  map_load(nullptr, 0);
}

TEST(ChunkJobs, AJobForAReplacedWorldGivesAnEmptyResultOfItsGeneration) {
  static bool ready = (map_init(), chunk_mesh_prepare(), true);
  (void)ready;
  map_load(nullptr, 0); // the floor: every chunk has top faces
  struct chunk_job job = {3, 4, 0, 1, map_generation()};
  struct chunk_result current, stale;
  chunk_job_run(&job, &current);
  EXPECT_EQ(current.generation, job.generation);
  EXPECT_EQ(current.mesh.quad_count, 1u) << "the floor's top, joined";
  map_load(nullptr, 0);
  EXPECT_NE(map_generation(), job.generation);
  chunk_job_run(&job, &stale);
  EXPECT_EQ(stale.generation, job.generation);
  EXPECT_EQ(stale.mesh.quad_count, 0u);
  for (struct chunk_result* r : {&current, &stale})
    chunk_result_free(r);
}

TEST(ChunkMinimap, TopBlockWinsAndEvery64thLineIsWhite) {
  Snapshot s;
  // Chunk (4, 0) covers x = 64 ... 79 and z = 0 ... 15; entries run top to bottom.
  s.block(70, 40, 5, 0x112233);
  s.block(70, 39, 5, 0x445566);
  s.block(64, 12, 7, 0x778899);
  s.block(71, 12, 0, 0x778899);
  std::vector<uint8_t> tile(1024, 7);
  chunk_minimap_tile(s.blocks.data(), (int)s.blocks.size(), 4, 0, tile.data());
  auto pixel = [&](int row, int column) {
    const uint8_t* p = &tile[(row * 16 + column) * 4];
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(pixel(5, 6), (std::vector<int>{0x11, 0x22, 0x33, 255}));
  EXPECT_EQ(pixel(7, 0), (std::vector<int>{255, 255, 255, 255})) << "x = 64";
  EXPECT_EQ(pixel(0, 7), (std::vector<int>{255, 255, 255, 255})) << "z = 0";
  EXPECT_EQ(pixel(1, 1), (std::vector<int>{7, 7, 7, 7})) << "columns without entries untouched";
}

struct ChunkQueueTest : testing::Test {
  void SetUp() override {
    static bool ready = (map_init(), chunk_mesh_prepare(), true);
    (void)ready;
  }
  std::vector<std::pair<int, int>> drain() {
    std::vector<std::pair<int, int>> jobs;
    while (bqueue_size(&chunk_work_queue) > 0) {
      struct chunk_job job;
      bqueue_take(&chunk_work_queue, &job);
      EXPECT_TRUE(job.x >= 0 && job.x < CHUNKS_PER_SIDE && job.z >= 0 && job.z < CHUNKS_PER_SIDE)
          << job.x << "," << job.z;
      jobs.push_back({job.x, job.z});
    }
    return jobs;
  }
};

TEST_F(ChunkQueueTest, RebuildQueuesEveryChunkOnceCentreFirst) {
  chunk_block_update(3, 3, 3); // the pending set is left alone
  chunk_rebuild_all();
  chunk_rebuild_all(); // the second drops what the first queued
  std::vector<std::pair<int, int>> jobs = drain();
  ASSERT_EQ(jobs.size(), (size_t)CHUNK_RESULT_COUNT_FULL);
  std::vector<std::pair<int, int>> first(jobs.begin(), jobs.begin() + 4);
  EXPECT_EQ(first, (std::vector<std::pair<int, int>>{{15, 15}, {15, 16}, {16, 15}, {16, 16}}));
  std::set<std::pair<int, int>> all(jobs.begin(), jobs.end());
  EXPECT_EQ(all.size(), 1024u);
  // Ring by ring: a job never lies farther out than the one after the first of the next ring.
  auto ring = [](std::pair<int, int> c) {
    return std::max(std::max(15 - c.first, c.first - 16), std::max(15 - c.second, c.second - 16));
  };
  for (size_t k = 1; k < jobs.size(); k++)
    EXPECT_GE(ring(jobs[k]), ring(jobs[k - 1]));
  chunk_queue_updates();
  EXPECT_EQ(drain(), (std::vector<std::pair<int, int>>{{0, 0}}));
}

TEST_F(ChunkQueueTest, JobsCarryTheSettingsAndTheWorldTheyWereQueuedWith) {
  map_load(nullptr, 0);
  struct {
    int ambient_occlusion, greedy_meshing;
  } cases[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const auto& c : cases) {
    chunk_block_update(100, 5, 200); // a mark takes the settings when it is queued
    settings.ambient_occlusion = c.ambient_occlusion;
    settings.greedy_meshing = c.greedy_meshing;
    chunk_rebuild_all();
    chunk_queue_updates();
    settings.ambient_occlusion = !c.ambient_occlusion; // later changes reach no queued job
    settings.greedy_meshing = !c.greedy_meshing;
    int jobs = 0;
    while (bqueue_size(&chunk_work_queue) > 0) {
      struct chunk_job job;
      bqueue_take(&chunk_work_queue, &job);
      EXPECT_EQ(job.ambient_occlusion, c.ambient_occlusion);
      EXPECT_EQ(job.greedy_meshing, c.greedy_meshing);
      EXPECT_EQ(job.generation, map_generation());
      jobs++;
    }
    EXPECT_EQ(jobs, CHUNK_RESULT_COUNT_FULL + 1);
  }
  settings_defaults(&settings);
}

// Workers meshing while the main thread edits the world; ThreadSanitizer watches this one.
// Runs in a child process, since its workers live until the process ends.
[[noreturn]] void mesh_while_editing() {
  map_init();
  chunk_mesh_prepare();
  for (int k = 0; k < 2; k++)
    std::thread(chunk_worker).detach();
  const int jobs = 128;
  for (int k = 0; k < jobs; k++) {
    struct chunk_job job = {k % 32, k / 32, 0, k % 2, map_generation()};
    bqueue_put(&chunk_work_queue, &job);
  }
  // The settings screen applies new settings meanwhile, as it may at any frame.
  for (int k = 0; k < 2000; k++) {
    map_set((k * 37) % 512, 1 + k % 20, (k * 91) % 64, k % 3 ? 0x336699 : -1);
    settings.ambient_occlusion = k % 2;
  }
  int taken = 0, with_quads = 0;
  while (taken < jobs) {
    struct chunk_result result;
    bqueue_take(&chunk_result_queue, &result);
    with_quads += result.mesh.quad_count > 0;
    chunk_result_free(&result);
    taken++;
  }
  exit(with_quads == jobs ? 0 : 3);
}

TEST(ChunkThreads, WorkersMeshWhileTheMapChanges) {
  // A fresh child: threads of earlier tests (the collapse thread) must not be forked along.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(mesh_while_editing(), testing::ExitedWithCode(0), "");
}

} // namespace
