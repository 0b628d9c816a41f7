#include "kv6_check.h"
#include "render/model_names.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <ftw.h>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool check(const std::vector<uint8_t>& bytes, kv6_check_model* model = nullptr,
           std::string* error = nullptr) {
  return kv6_check(bytes.data(), bytes.size(), model, error);
}

kv6_check_model load_model(const char* name) {
  kv6_check_model m = {};
  std::string error;
  EXPECT_TRUE(check(read_bytes(std::string(RUN_DIR) + "/kv6/" + name + ".kv6"), &m, &error))
      << name << ": " << error;
  return m;
}

TEST(AssetgenModels, EveryModelIsWrittenAndWellFormed) {
  for (const char* name : model_names) {
    std::string path = std::string(RUN_DIR) + "/kv6/" + name + ".kv6";
    std::vector<uint8_t> bytes = read_bytes(path);
    ASSERT_FALSE(bytes.empty()) << path;
    kv6_check_model m = {};
    std::string error;
    EXPECT_TRUE(check(bytes, &m, &error)) << name << ": " << error;
    EXPECT_FALSE(m.voxels.empty()) << name;
  }
  // The block is tinted as a whole: every voxel white, none of them a team voxel.
  for (const kv6_check_voxel& v : load_model("block").voxels)
    ASSERT_EQ(v.color, 0xFFFFFFu);
}

// Entry i of the game's 256 normal directions (KV6 axes), unrounded.
void normal_direction(int i, double out[3]) {
  if (i == 255) {
    out[0] = 0, out[1] = 0, out[2] = 1;
    return;
  }
  double z = (2.0 * i + 1.0) / 255.0 - 1.0, r = std::sqrt(1.0 - z * z);
  double angle = i * 2.0 * M_PI * 0.3819660112501052;
  out[0] = r * std::cos(angle), out[1] = r * std::sin(angle), out[2] = z;
}

TEST(AssetgenModels, NormalsPointIntoTheModels) {
  // The lighting expects normals pointing into the solid, as in models made by other tools.
  static const int outward[6][3] = {{-1, 0, 0}, {1, 0, 0},  {0, -1, 0},
                                    {0, 1, 0},  {0, 0, -1}, {0, 0, 1}};
  int agree = 0, total = 0;
  for (const char* name : model_names)
    for (const kv6_check_voxel& v : load_model(name).voxels) {
      double open[3] = {0, 0, 0}, n[3];
      int faces = 0;
      for (int f = 0; f < 6; f++)
        if (v.faces >> f & 1) {
          faces++;
          for (int k = 0; k < 3; k++)
            open[k] += outward[f][k];
        }
      normal_direction(v.normal, n);
      double dot = -(n[0] * open[0] + n[1] * open[1] + n[2] * open[2]) /
                   std::sqrt(open[0] * open[0] + open[1] * open[1] + open[2] * open[2] + 1e-9);
      // Two voxels or more from the block's edges, a face's normal points straight in.
      int inner = (v.x >= 2 && v.x <= 5) + (v.y >= 2 && v.y <= 5) + (v.z >= 2 && v.z <= 5);
      if (!strcmp(name, "block") && faces == 1 && inner == 2)
        EXPECT_GT(dot, 0.95) << "block voxel " << v.x << " " << v.y << " " << v.z;
      if (open[0] || open[1] || open[2])
        total++, agree += dot > 0;
    }
  EXPECT_GT(agree, total * 9 / 10);
}

// Height of a model's pivot above its bottom face, in voxels.
float pivot_height(const kv6_check_model& m) {
  return (float)m.size_z - m.pivot_z;
}

TEST(AssetgenModels, PlayerPartsJoinWhereTheRendererPlacesThem) {
  kv6_check_model head = load_model("playerhead"), torso = load_model("playertorso"),
                  torsoc = load_model("playertorsoc"), leg = load_model("playerleg"),
                  legc = load_model("playerlegc");
  // The head stands on its pivot, the torsos hang from theirs, as do the standing legs.
  EXPECT_FLOAT_EQ(pivot_height(head), 0);
  EXPECT_FLOAT_EQ(pivot_height(torso), (float)torso.size_z);
  EXPECT_FLOAT_EQ(pivot_height(torsoc), (float)torsoc.size_z);
  EXPECT_FLOAT_EQ(pivot_height(leg), (float)leg.size_z);
  // Both torsos and both legs share their widths and heights, so the leg placement works out
  // the same whichever torso it is measured from.
  EXPECT_EQ(torso.size_x, torsoc.size_x);
  EXPECT_EQ(torso.size_z, torsoc.size_z);
  EXPECT_EQ(leg.size_x, legc.size_x);
  // Legs under the torso's outer edges: centred pivots, shifted by (torso − leg width) / 2.
  EXPECT_FLOAT_EQ(torso.pivot_x, torso.size_x / 2.0f);
  EXPECT_FLOAT_EQ(leg.pivot_x, leg.size_x / 2.0f);
  // The feet reach the ground: standing, the torso's pivot is 0.85 above the position and the
  // ground 1.25 below it; crouched, 0.8 above and 0.35 below, with the hips 0.6 × the torso's
  // height down.
  float th = (float)torso.size_z * 0.1f;
  EXPECT_NEAR(0.85f - th - pivot_height(leg) * 0.1f, -1.25f, 0.02f);
  EXPECT_NEAR(0.8f - th * 0.6f - pivot_height(legc) * 0.1f, -0.35f, 0.02f);
}

// A 3 × 3 × 3 cube of surface voxels around one hidden centre, in the file layout.
struct cube_file {
  std::vector<uint8_t> bytes;
  size_t ycounts_at;
};

void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; i++)
    b.push_back((uint8_t)(v >> (8 * i)));
}

cube_file make_cube() {
  std::vector<uint8_t> voxels;
  uint32_t n = 0, xcounts[3] = {}, ycounts[9] = {};
  for (int x = 0; x < 3; x++)
    for (int y = 0; y < 3; y++)
      for (int z = 0; z < 3; z++) {
        if (x == 1 && y == 1 && z == 1)
          continue;
        int faces = (x == 0) | (x == 2) << 1 | (y == 0) << 2 | (y == 2) << 3 | (z == 0) << 4 |
                    (z == 2) << 5;
        put32(voxels, 0x80336699);
        voxels.push_back((uint8_t)z);
        voxels.push_back(0);
        voxels.push_back((uint8_t)faces);
        voxels.push_back(7);
        n++, xcounts[x]++, ycounts[x * 3 + y]++;
      }
  cube_file f;
  std::vector<uint8_t>& b = f.bytes;
  b = {'K', 'v', 'x', 'l'};
  for (uint32_t v : {3u, 3u, 3u})
    put32(b, v);
  float pivots[3] = {1.5f, 1.5f, 1.5f};
  for (float p : pivots) {
    uint32_t bits;
    memcpy(&bits, &p, 4);
    put32(b, bits);
  }
  put32(b, n);
  b.insert(b.end(), voxels.begin(), voxels.end());
  for (uint32_t c : xcounts)
    put32(b, c);
  f.ycounts_at = b.size();
  for (uint32_t c : ycounts) {
    b.push_back((uint8_t)c);
    b.push_back((uint8_t)(c >> 8));
  }
  return f;
}

TEST(Kv6Check, AcceptsAWellFormedModelAndReadsItBack) {
  cube_file f = make_cube();
  kv6_check_model m = {};
  std::string error;
  ASSERT_TRUE(check(f.bytes, &m, &error)) << error;
  EXPECT_EQ(m.size_x, 3u);
  EXPECT_EQ(m.size_z, 3u);
  EXPECT_FLOAT_EQ(m.pivot_y, 1.5f);
  ASSERT_EQ(m.voxels.size(), 26u);
  // Column (1, 1) holds only its top and bottom voxel; the centre is implied.
  const kv6_check_voxel& top = m.voxels[12];
  EXPECT_EQ(top.x, 1);
  EXPECT_EQ(top.y, 1);
  EXPECT_EQ(top.z, 0);
  EXPECT_EQ(top.faces, 0x10);
  EXPECT_EQ(top.color, 0x336699u);
  EXPECT_EQ(top.normal, 7);
  EXPECT_EQ(m.voxels[13].z, 2);

  std::vector<uint8_t> with_palette = f.bytes;
  with_palette.insert(with_palette.end(), {'S', 'P', 'a', 'l'});
  with_palette.resize(with_palette.size() + 768, 0);
  EXPECT_TRUE(check(with_palette, nullptr, &error)) << error;
}

TEST(Kv6Check, RejectsCorruptFiles) {
  const size_t voxels_at = 32, xcounts_at = voxels_at + 26 * 8;
  // Voxel i's field at offset o.
  auto voxel = [](size_t i, size_t o) { return voxels_at + 8 * i + o; };
  struct corruption {
    const char* what;
    std::function<void(cube_file&)> apply;
  } cases[] = {
      {"magic", [](cube_file& f) { f.bytes[0] = 'k'; }},
      {"a size beyond 16 bits", [](cube_file& f) { f.bytes[6] = 1; }},
      {"one byte short", [](cube_file& f) { f.bytes.pop_back(); }},
      {"one byte extra", [](cube_file& f) { f.bytes.push_back(0); }},
      {"a palette without its tag",
       [](cube_file& f) { f.bytes.resize(f.bytes.size() + 772, 'S'); }},
      {"the header counting one voxel less, its record gone",
       [&](cube_file& f) {
         f.bytes[28] = 25;
         f.bytes.erase(f.bytes.begin() + (long)voxel(25, 0), f.bytes.begin() + (long)voxel(26, 0));
       }},
      {"a slice count off by one", [&](cube_file& f) { f.bytes[xcounts_at] += 1; }},
      {"a column count too large", [](cube_file& f) { f.bytes[f.ycounts_at + 1] = 0xFF; }},
      {"a voxel moved to the next column",
       [](cube_file& f) { f.bytes[f.ycounts_at] -= 1, f.bytes[f.ycounts_at + 2] += 1; }},
      {"a visible face cleared", [&](cube_file& f) { f.bytes[voxel(0, 6)] &= (uint8_t)~0x01; }},
      {"a hidden face set", [&](cube_file& f) { f.bytes[voxel(0, 6)] |= 0x02; }},
      {"a voxel below the model", [&](cube_file& f) { f.bytes[voxel(2, 4)] = 3; }},
      {"a column out of order", [&](cube_file& f) { f.bytes[voxel(1, 4)] = 0; }},
      {"an unused face bit", [&](cube_file& f) { f.bytes[voxel(0, 6)] |= 0x40; }},
      // Column (0, 1) loses its middle voxel, which the hidden faces above and below it then
      // imply: every stored face still agrees, but the implied cell is open to -x.
      {"an implied cell touching empty space",
       [&](cube_file& f) {
         f.bytes.erase(f.bytes.begin() + (long)voxel(4, 0), f.bytes.begin() + (long)voxel(5, 0));
         f.ycounts_at -= 8;
         f.bytes[28] = 25;
         f.bytes[xcounts_at - 8] -= 1;
         f.bytes[f.ycounts_at + 2] -= 1;
       }},
  };
  for (const corruption& c : cases) {
    cube_file f = make_cube();
    c.apply(f);
    std::string error;
    EXPECT_FALSE(check(f.bytes, nullptr, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // Every shorter prefix of a good file is refused without reading past its end.
  cube_file f = make_cube();
  for (size_t length = 0; length < f.bytes.size(); length++) {
    std::vector<uint8_t> prefix(f.bytes.begin(), f.bytes.begin() + (long)length);
    EXPECT_FALSE(check(prefix)) << length;
  }
}

TEST(Kv6Check, AcceptsModelsMadeElsewhere) {
  std::string dir = SHARED_FIXTURES_DIR;
  struct fixture {
    const char* file;
    uint32_t sx, sy, sz;
  } fixtures[] = {{"real-a.kv6", 52, 52, 60}, {"real-b.kv6", 10, 30, 10}};
  for (const fixture& fx : fixtures) {
    std::vector<uint8_t> bytes = read_bytes(dir + "/" + fx.file);
    if (bytes.empty())
      GTEST_SKIP() << "the shared fixture " << dir << "/" << fx.file << " is absent";
    kv6_check_model m = {};
    std::string error;
    EXPECT_TRUE(check(bytes, &m, &error)) << fx.file << ": " << error;
    EXPECT_EQ(m.size_x, fx.sx);
    EXPECT_EQ(m.size_y, fx.sy);
    EXPECT_EQ(m.size_z, fx.sz);
    if (fx.sx == 52)
      EXPECT_EQ(m.voxels.size(), 10788u);
  }
}

// Relative paths of every regular file under dir, sorted.
void list_tree(const std::string& dir, const std::string& prefix, std::vector<std::string>& out) {
  DIR* d = opendir((dir + "/" + prefix).c_str());
  if (!d)
    return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..")
      continue;
    std::string rel = prefix.empty() ? name : prefix + "/" + name;
    struct stat st;
    if (stat((dir + "/" + rel).c_str(), &st) != 0)
      continue;
    if (S_ISDIR(st.st_mode))
      list_tree(dir, rel, out);
    else if (S_ISREG(st.st_mode))
      out.push_back(rel);
  }
  closedir(d);
  std::sort(out.begin(), out.end());
}

int run_assetgen(const std::string& dir) {
  std::string program = ASSETGEN_PATH;
  char* argv[] = {program.data(), const_cast<char*>(dir.c_str()), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
    return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid)
    return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(AssetgenModels, TwoRunsWriteIdenticalBytes) {
#ifndef ASSETGEN_PATH
  GTEST_SKIP() << "this build has no asset generator";
#else
  std::string dirs[2];
  std::vector<std::string> files[2];
  for (int i = 0; i < 2; i++) {
    char pattern[] = "/tmp/corvane-assetgen-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dirs[i] = pattern;
    ASSERT_EQ(run_assetgen(dirs[i]), 0);
    list_tree(dirs[i], "", files[i]);
  }
  ASSERT_EQ(files[0], files[1]);
  size_t models = std::count_if(files[0].begin(), files[0].end(),
                                [](const std::string& f) { return f.rfind("kv6/", 0) == 0; });
  EXPECT_EQ(models, std::size(model_names));
  for (const std::string& f : files[0])
    EXPECT_TRUE(read_bytes(dirs[0] + "/" + f) == read_bytes(dirs[1] + "/" + f)) << f;
  for (const std::string& dir : dirs)
    nftw(
        dir.c_str(), [](const char* path, const struct stat*, int, FTW*) { return remove(path); },
        16, FTW_DEPTH | FTW_PHYS);
#endif
}

} // namespace
