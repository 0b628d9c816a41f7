/*
 * Checks KV6 loading, the table of model normals and the boxes used for ray hits and screen
 * bounds. The loading tests share one route: bytes are built in memory or read from disk, pass
 * through load() into kv6_load, and the resulting voxels are compared with hand-written values, an
 * independent checker or the file's own header. Depth is the recurring subtlety, since the file
 * counts z from the top and the loaded model from the bottom. The box tests need no voxels, but
 * they work on the global matrices, so they put these into a known state first.
 */
#include "render/model.h"

#include "kv6_check.h"
#include "render/model_names.h"
#include "reset_fixture.h"

#include "game/camera.h"
#include "render/matrix.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A file that cannot be opened yields an empty vector, so callers assert at least 32 bytes before
// they read header fields.
std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is cast before its shift because a uint8_t promotes to int, and a value of 0x80
  // or more shifted by 24 would reach the sign bit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; k++)
    b[at + k] = (uint8_t)(v >> (8 * k));
}

// A small KV6 file: 2 x 1 x 3 voxels, pivot (1, 0.5, 2); column (0, 0) holds two voxels,
// column (1, 0) one.
struct FileVoxel {
  // A voxel record names only its depth. Its x and y follow from its place in the list together
  // with the count tables, so the order of small_voxels matters.
  uint32_t color;
  uint16_t z;
  uint8_t faces, normal;
};
// The first colour has a stray top byte, 0x12, which the loader must replace with the normal,
// giving 0x07ABCDEF. The first column also leaves a gap at z 1, so depth cannot be inferred from
// the position in the list.
const FileVoxel small_voxels[] = {
    {0x12ABCDEF, 0, 0x3F, 7}, {0x00000000, 2, 0x20, 255}, {0x00FF0000, 1, 0x10, 0}};

// The result is 68 bytes: a 32-byte header, three 8-byte voxels, two 4-byte counts per x and two
// 2-byte counts per column. Tests patch it by offset, from the start for the header and from the
// end for the column counts, so a change of layout must be carried over to them.
std::vector<uint8_t> small_file() {
  std::vector<uint8_t> b(32);
  memcpy(b.data(), "Kvxl", 4);
  put32(b, 4, 2);
  put32(b, 8, 1);
  put32(b, 12, 3);
  const float pivots[3] = {1, 0.5F, 2};
  for (int k = 0; k < 3; k++)
    memcpy(&b[16 + 4 * k], &pivots[k], 4);
  put32(b, 28, 3);
  for (const FileVoxel& v : small_voxels) {
    const uint8_t r[8] = {(uint8_t)v.color,
                          (uint8_t)(v.color >> 8),
                          (uint8_t)(v.color >> 16),
                          (uint8_t)(v.color >> 24),
                          (uint8_t)v.z,
                          (uint8_t)(v.z >> 8),
                          v.faces,
                          v.normal};
    b.insert(b.end(), r, r + 8);
  }
  // Both tables are little-endian and must each add up to the three voxels: 2 + 1 per x, and 2 + 1
  // per column.
  const uint8_t x_counts[8] = {2, 0, 0, 0, 1, 0, 0, 0}, column_counts[4] = {2, 0, 1, 0};
  b.insert(b.end(), x_counts, x_counts + 8);
  b.insert(b.end(), column_counts, column_counts + 4);
  return b;
}

// Loads from an exactly sized heap copy, so that a read past the end is caught.
int load(struct kv6_model* m, const std::vector<uint8_t>& bytes) {
  // An empty input still gets one byte, because malloc(0) may return null; the length passed on
  // remains 0.
  uint8_t* copy = (uint8_t*)malloc(bytes.size() ? bytes.size() : 1);
  if (!bytes.empty())
    memcpy(copy, bytes.data(), bytes.size());
  int ok = kv6_load(m, copy, bytes.size());
  // The input is gone before the caller looks at the model, so the voxels must not point into it.
  // The caller frees m->voxels after a successful load.
  free(copy);
  return ok;
}

TEST(Kv6Load, TheSmallFileInRenderAxes) {
  struct kv6_model m = {};
  ASSERT_EQ(load(&m, small_file()), 1);
  EXPECT_EQ(m.size_x, 2);
  EXPECT_EQ(m.size_y, 1);
  EXPECT_EQ(m.size_z, 3);
  EXPECT_FLOAT_EQ(m.pivot_x, 1);
  EXPECT_FLOAT_EQ(m.pivot_y, 0.5F);
  // The file's pivot is 2 from the top of a model 3 high, which leaves 3 - 2 = 1.
  EXPECT_FLOAT_EQ(m.pivot_z, 1) << "measured from the bottom";
  ASSERT_EQ(m.voxel_count, 3);
  // Depth is flipped as size_z - 1 - z, so the file's 0, 2 and 1 become 2, 0 and 1, while the
  // order of the voxels stays the same.
  const struct {
    uint16_t x, y, z;
    uint8_t faces;
    uint32_t color;
  } expected[] = {
      {0, 0, 2, 0x3F, 0x07ABCDEF}, {0, 0, 0, 0x20, 0xFF000000}, {1, 0, 1, 0x10, 0xFF0000}};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(m.voxels[i].x, expected[i].x) << i;
    EXPECT_EQ(m.voxels[i].y, expected[i].y) << i;
    EXPECT_EQ(m.voxels[i].z, expected[i].z) << i;
    EXPECT_EQ(m.voxels[i].visfaces, expected[i].faces) << i;
    EXPECT_EQ(m.voxels[i].color, expected[i].color) << i;
  }
  free(m.voxels);
}

TEST(Kv6Load, RefusesFilesThatDoNotAddUp) {
  const std::vector<uint8_t> good = small_file();
  std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
  // Each length from 0 to 67 is tried, so the cut falls inside every header field and every table
  // at least once.
  for (size_t length = 0; length < good.size(); length++)
    cases.push_back({"cut to " + std::to_string(length) + " bytes",
                     std::vector<uint8_t>(good.begin(), good.begin() + (long)length)});
  auto changed = [&](const char* name, auto change) {
    std::vector<uint8_t> b = good;
    change(b);
    cases.push_back({name, b});
  };
  changed("another magic", [](auto& b) { b[3] = 'm'; });
  changed("one voxel more in the header", [](auto& b) { put32(b, 28, 4); });
  // The low byte of the last column count goes from 1 to 2, making the sum 4 against 3 voxels. The
  // next case lowers the first column from 2 to 1, making it 2.
  changed("columns add up to more", [](auto& b) { b[b.size() - 2]++; });
  changed("columns add up to less", [](auto& b) { b[b.size() - 4]--; });
  changed("a column taller than the model", [](auto& b) { put32(b, 12, 1); });
  // The low 16 bits of 0x10002 are the correct width, 2, so a loader that narrowed the value
  // before checking it would accept the file.
  changed("width beyond 16 bits", [](auto& b) { put32(b, 4, 0x10002); });
  changed("height of 4 billion", [](auto& b) { put32(b, 8, 0xFFFFFFFF); });
  // At 8 bytes a voxel this count wraps round in 32-bit arithmetic, so the size check has to be
  // made in a wider type or by division.
  changed("voxel count of 4 billion", [](auto& b) { put32(b, 28, 0xFFFFFFFF); });

  struct kv6_model m = {};
  for (const auto& [name, bytes] : cases) {
    // A good load comes first so that the fields are non-zero; the zeros expected below then prove
    // that the refusal cleared them.
    ASSERT_EQ(load(&m, good), 1);
    EXPECT_EQ(load(&m, bytes), 0) << name;
    EXPECT_EQ(m.voxel_count, 0) << name;
    EXPECT_EQ(m.voxels, nullptr) << name;
    EXPECT_EQ(m.size_x + m.size_y + m.size_z, 0) << name;
  }

  // What follows the tables, such as a palette, is not read.
  std::vector<uint8_t> with_palette = good;
  const char tail[] = "SPal";
  // Four bytes are taken, leaving out the string's terminating null.
  with_palette.insert(with_palette.end(), tail, tail + 4);
  with_palette.insert(with_palette.end(), 768, 0x3F);
  EXPECT_EQ(load(&m, with_palette), 1);
  EXPECT_EQ(m.voxel_count, 3);
  free(m.voxels);
}

TEST(Kv6Load, EveryGeneratedModelAgreesWithTheChecker) {
  for (const char* name : model_names) {
    std::vector<uint8_t> bytes = read_bytes(std::string(RUN_DIR) + "/kv6/" + name + ".kv6");
    ASSERT_GE(bytes.size(), 32u) << name;
    kv6_check_model reference;
    std::string error;
    ASSERT_TRUE(kv6_check(bytes.data(), bytes.size(), &reference, &error)) << name << error;

    struct kv6_model m = {};
    ASSERT_EQ(load(&m, bytes), 1) << name;
    ASSERT_EQ((uint32_t)m.voxel_count, u32(bytes, 28)) << name;
    ASSERT_EQ(reference.voxels.size(), (size_t)m.voxel_count) << name;
    EXPECT_EQ(m.size_x, reference.size_x) << name;
    EXPECT_EQ(m.size_y, reference.size_y) << name;
    EXPECT_EQ(m.size_z, reference.size_z) << name;
    EXPECT_FLOAT_EQ(m.pivot_z, (float)reference.size_z - reference.pivot_z) << name;
    for (int i = 0; i < m.voxel_count; i++) {
      const kv6_check_voxel& r = reference.voxels[i];
      const kv6_voxel& v = m.voxels[i];
      // The checker keeps the file's axes and holds the normal apart from the colour, so depth is
      // flipped and the normal moved into the top byte before comparing.
      ASSERT_TRUE(v.x == r.x && v.y == r.y && v.z == reference.size_z - 1 - r.z &&
                  v.visfaces == r.faces && v.color == (r.color | (uint32_t)r.normal << 24))
          << name << " voxel " << i;
    }
    free(m.voxels);
  }
}

TEST(Kv6Load, RealSamplesLoadWithTheirHeaderCounts) {
  std::string dir = SHARED_FIXTURES_DIR;
  if (access((dir + "/real-a.kv6").c_str(), R_OK) != 0)
    GTEST_SKIP() << "the shared fixtures are absent: " << dir;
  const struct {
    const char* file;
    int size_x, size_y, size_z;
    bool trailing; // bytes after the tables (real-b's palette)
  } samples[] = {{"real-a.kv6", 52, 52, 60, false}, {"real-b.kv6", 10, 30, 10, true}};
  for (const auto& s : samples) {
    std::vector<uint8_t> bytes = read_bytes(dir + "/" + s.file);
    ASSERT_GE(bytes.size(), 32u) << s.file;
    uint32_t n = u32(bytes, 28);
    // The tables end after the header, 8 bytes per voxel, 4 per x and 2 per column. For real-b
    // that is 32 + 40 + 600 = 672 bytes plus 8 for each voxel.
    size_t tables_end = 32 + 8 * (size_t)n + 4 * (size_t)s.size_x + 2 * (size_t)s.size_x * s.size_y;
    EXPECT_EQ(bytes.size() > tables_end, s.trailing) << s.file;

    struct kv6_model m = {};
    ASSERT_EQ(load(&m, bytes), 1) << s.file;
    EXPECT_EQ((uint32_t)m.voxel_count, n) << s.file;
    EXPECT_EQ(m.size_x, s.size_x) << s.file;
    EXPECT_EQ(m.size_y, s.size_y) << s.file;
    EXPECT_EQ(m.size_z, s.size_z) << s.file;
    for (int i = 0; i < m.voxel_count; i++)
      ASSERT_TRUE(m.voxels[i].x < m.size_x && m.voxels[i].y < m.size_y && m.voxels[i].z < m.size_z)
          << s.file << " voxel " << i;
    free(m.voxels);
  }
}

using ModelLoadAll = ResetTest;

TEST_F(ModelLoadAll, EveryRecordFromItsFileWithItsScale) {
  const struct {
    struct kv6_model* model;
    const char* name;
    float scale;
  } records[] = {
      {&model_playerdead, "playerdead", 0.1F},
      {&model_playerhead, "playerhead", 0.1F},
      {&model_playertorso, "playertorso", 0.1F},
      {&model_playertorsoc, "playertorsoc", 0.1F},
      {&model_playerarms, "playerarms", 0.1F},
      {&model_playerleg, "playerleg", 0.1F},
      {&model_playerlegc, "playerlegc", 0.1F},
      {&model_intel, "intel", 0.2F},
      {&model_cp, "cp", 0.278F},
      {&model_semi, "semi", 0.05F},
      {&model_smg, "smg", 0.05F},
      {&model_shotgun, "shotgun", 0.05F},
      {&model_spade, "spade", 0.05F},
      {&model_block, "block", 0.05F},
      {&model_grenade, "grenade", 0.05F},
      {&model_semitracer, "semitracer", 0.05F},
      {&model_smgtracer, "smgtracer", 0.05F},
      {&model_shotguntracer, "shotguntracer", 0.05F},
      {&model_semicasing, "semicasing", 0.0125F},
      {&model_smgcasing, "smgcasing", 0.0125F},
      {&model_shotguncasing, "shotguncasing", 0.0125F},
  };
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
  // model_load_all takes no path and finds its files from the working directory. The old directory
  // is restored straight after the call, before the checks, because it belongs to the whole
  // process.
  ASSERT_EQ(chdir(RUN_DIR), 0);
  model_load_all();
  ASSERT_EQ(chdir(saved), 0);
  for (const auto& r : records) {
    std::vector<uint8_t> bytes = read_bytes(std::string(RUN_DIR) + "/kv6/" + r.name + ".kv6");
    ASSERT_GE(bytes.size(), 32u) << r.name;
    EXPECT_EQ((uint32_t)r.model->voxel_count, u32(bytes, 28)) << r.name;
    EXPECT_EQ(r.model->size_x, u32(bytes, 4)) << r.name;
    EXPECT_EQ(r.model->size_y, u32(bytes, 8)) << r.name;
    EXPECT_FLOAT_EQ(r.model->scale, r.scale) << r.name;
    // Of these records only the block is expected to be tinted.
    EXPECT_EQ(r.model->tinted, r.model == &model_block) << r.name;
    EXPECT_EQ(r.model->uploaded, 0) << r.name;
  }
}

TEST(ModelNormals, GoldenAngleSpiralFromUpToDown) {
  // The first entries fit z = (2i + 1) / 255 - 1, rounded to five decimals: 1 / 255 - 1 gives
  // -0.99608. The last entry lies off the spiral and points straight along +z.
  const struct {
    int index;
    float x, y, z;
  } entries[] = {
      {0, 0.08847F, 0, -0.99608F},
      {1, -0.11277F, 0.10331F, -0.98824F},
      {255, 0, 0, 1},
  };
  for (const auto& e : entries) {
    EXPECT_FLOAT_EQ(model_normals[e.index][0], e.x) << e.index;
    EXPECT_FLOAT_EQ(model_normals[e.index][1], e.y) << e.index;
    EXPECT_FLOAT_EQ(model_normals[e.index][2], e.z) << e.index;
  }
  // Rounded components make the length only nearly 1, hence the loose tolerance. Entry 255 is left
  // out, as it is compared exactly above.
  for (int i = 0; i < 255; i++) {
    const float* n = model_normals[i];
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0F, 1e-4F) << i;
  }
}

// A model 10 x 20 x 30 voxels at scale 0.1 with the pivot at its centre: its box is 1 wide
// (x), 3 high (y) and 2 deep (z) around the origin.
struct kv6_model box_model() {
  // The voxel list stays empty because the box comes from size, pivot and scale alone. The file's
  // z becomes the height: 30 x 0.1 = 3.
  struct kv6_model m = {};
  m.size_x = 10;
  m.size_y = 20;
  m.size_z = 30;
  m.pivot_x = 5;
  m.pivot_y = 10;
  m.pivot_z = 15;
  m.scale = 0.1F;
  return m;
}

void identity_all() {
  // The model matrix comes last and so stays selected, which the ray test relies on when it resets
  // and translates the current matrix.
  for (float* matrix : {matrix_projection, matrix_view, matrix_model}) {
    matrix_select(matrix);
    matrix_identity();
  }
}

using ModelBox = ResetTest;

TEST_F(ModelBox, RayDistanceUnderTheCurrentMatrix) {
  struct kv6_model m = box_model();
  identity_all();
  // Distances are in world units whatever the length of the direction: from y = 10 down to the top
  // at 1.5 is 8.5, although the direction has length 2. A miss is -1.
  const struct {
    float translate[3];
    float origin[3], direction[3];
    float distance;
  } cases[] = {
      {{0, 0, 0}, {-5, 0, 0}, {1, 0, 0}, 4.5F}, {{0, 0, 0}, {0, 10, 0}, {0, -2, 0}, 8.5F},
      {{0, 0, 0}, {0, 0, -5}, {0, 0, 1}, 4.0F}, {{10, 0, 0}, {-5, 0, 0}, {1, 0, 0}, 14.5F},
      {{0, 0, 0}, {-5, 2, 0}, {1, 0, 0}, -1},  // passes above
      {{0, 0, 0}, {-5, 0, 0}, {-1, 0, 0}, -1}, // points away
  };
  for (const auto& c : cases) {
    matrix_identity();
    matrix_translate(c.translate[0], c.translate[1], c.translate[2]);
    struct camera_box b;
    model_world_box(&m, b.min, b.max);
    EXPECT_NEAR(camera_ray_box_distance(&b, c.origin, c.direction), c.distance, 1e-4F)
        << c.origin[0] << "," << c.origin[1] << "," << c.origin[2];
  }
}

TEST_F(ModelBox, ScreenBoundsWidenOnlyTheScreenAxes) {
  struct kv6_model m = box_model();
  identity_all();
  // The first three values are minima and the last three maxima. Starting x and y inside out lets
  // any point widen them, while 7 and -7 are markers that must come back unchanged.
  float box[6] = {FLT_MAX, FLT_MAX, 7, -FLT_MAX, -FLT_MAX, -7};
  model_screen_bounds(&m, box);
  const float expected[6] = {-0.5F, -1.5F, 7, 0.5F, 1.5F, -7};
  for (int k = 0; k < 6; k++)
    EXPECT_NEAR(box[k], expected[k], 1e-5F) << k;

  // Moved right and seen through a projection that halves x: the box grows on the right.
  matrix_select(matrix_model);
  matrix_translate(4, 0, 0);
  matrix_select(matrix_projection);
  matrix_scale3(0.5F, 1, 1);
  // The box is not reset, so this call adds to the first. The model now spans x from 3.5 to 4.5,
  // halved to 1.75 to 2.25: the right edge moves to 2.25 and the left stays at -0.5.
  model_screen_bounds(&m, box);
  EXPECT_NEAR(box[0], -0.5F, 1e-5F);
  EXPECT_NEAR(box[3], 2.25F, 1e-5F);
  EXPECT_NEAR(box[4], 1.5F, 1e-5F);
  identity_all();
}

} // namespace
