// The game's voxel models, drawn here as voxel art and written as KV6 files into kv6/.
//
// Every model is drawn on a canvas in the axes the renderer shows it in: x to the model's
// left, y forward, z up, one unit per voxel; cell (x, y, z) fills [x, x + 1) × [y, y + 1) ×
// [z, z + 1). The canvas origin means nothing by itself: each model names its pivot in canvas
// units, and the writer crops the canvas to the filled cells and turns it into KV6 axes (x, y, z
// downward). Black cells (0x000000) are team cells, drawn in the team's colour.
#include "assetgen.h"
#include "model_art.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The 256 directions a voxel's normal index selects, in KV6 axes (z down): a golden-angle
// spiral from straight up (z -1) to straight down, each component rounded to 5 places, and
// (0, 0, 1) last.
struct normal_table {
  double v[256][3];
};

normal_table make_normals() {
  normal_table t;
  for (int i = 0; i < 255; i++) {
    double z = (2.0 * i + 1.0) / 255.0 - 1.0;
    double r = std::sqrt(1.0 - z * z);
    double angle = i * 2.0 * M_PI * 0.3819660112501052;
    double c[3] = {r * std::cos(angle), r * std::sin(angle), z};
    for (int k = 0; k < 3; k++)
      t.v[i][k] = std::round(c[k] * 100000.0) / 100000.0;
  }
  t.v[255][0] = 0, t.v[255][1] = 0, t.v[255][2] = 1;
  return t;
}

// The index whose direction is nearest to d (the largest dot product; the first on a tie).
int nearest_normal(const normal_table& t, const double d[3]) {
  int best = 255;
  double best_dot = -1e30;
  for (int i = 0; i < 256; i++) {
    double dot = t.v[i][0] * d[0] + t.v[i][1] * d[1] + t.v[i][2] * d[2];
    if (dot > best_dot)
      best_dot = dot, best = i;
  }
  return best;
}

void put_u16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back((uint8_t)v);
  out.push_back((uint8_t)(v >> 8));
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  put_u16(out, v & 0xFFFF);
  put_u16(out, v >> 16);
}

void put_float(std::vector<uint8_t>& out, float f) {
  uint32_t bits;
  memcpy(&bits, &f, sizeof bits);
  put_u32(out, bits);
}

// The canvas cropped to its filled cells, in KV6 axes: x, y as on the canvas, z downward.
struct model_volume {
  int sx, sy, sz;
  int min_x, min_y, max_z; // canvas coordinates of KV6 (0, 0, 0)
  std::vector<uint32_t> cells;

  bool solid(int x, int y, int z) const {
    if (x < 0 || y < 0 || z < 0 || x >= sx || y >= sy || z >= sz)
      return false;
    return cells[((size_t)x * sy + y) * sz + z] != 0;
  }
  uint32_t at(int x, int y, int z) const {
    return cells[((size_t)x * sy + y) * sz + z];
  }
};

model_volume crop(const art_canvas& c) {
  int lo[3] = {ART_SIZE, ART_SIZE, ART_SIZE}, hi[3] = {-1, -1, -1};
  for (int x = 0; x < ART_SIZE; x++)
    for (int y = 0; y < ART_SIZE; y++)
      for (int z = 0; z < ART_SIZE; z++)
        if (c.cells[((size_t)x * ART_SIZE + y) * ART_SIZE + z]) {
          int p[3] = {x, y, z};
          for (int k = 0; k < 3; k++)
            lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
        }
  model_volume v = {};
  if (hi[0] < 0)
    return v;
  v.sx = hi[0] - lo[0] + 1;
  v.sy = hi[1] - lo[1] + 1;
  v.sz = hi[2] - lo[2] + 1;
  v.min_x = lo[0] - ART_HALF;
  v.min_y = lo[1] - ART_HALF;
  v.max_z = hi[2] - ART_HALF;
  v.cells.assign((size_t)v.sx * v.sy * v.sz, 0);
  for (int x = 0; x < v.sx; x++)
    for (int y = 0; y < v.sy; y++)
      for (int z = 0; z < v.sz; z++)
        v.cells[((size_t)x * v.sy + y) * v.sz + z] =
            c.cells[((size_t)(x + lo[0]) * ART_SIZE + (y + lo[1])) * ART_SIZE + (hi[2] - z)];
  return v;
}

// Faces (KV6 axes): bit 0 -x, 1 +x, 2 -y, 3 +y, 4 -z (up), 5 +z (down).
const int face_step[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};

// A voxel's normal points into the model, the way models made by other tools store it and the
// game's lighting expects: it lights by the dot product with (0, -1, 1) in render axes, which
// reaches upward faces only through inward normals. The direction is the sum of the offsets to
// the solid cells around the voxel; where those balance out (thin parts), the sum of its hidden
// faces' directions; where even that is zero, straight down into the model.
int voxel_normal(const normal_table& t, const model_volume& v, int x, int y, int z, int faces) {
  double d[3] = {0, 0, 0};
  for (int dx = -2; dx <= 2; dx++)
    for (int dy = -2; dy <= 2; dy++)
      for (int dz = -2; dz <= 2; dz++)
        if (v.solid(x + dx, y + dy, z + dz))
          d[0] += dx, d[1] += dy, d[2] += dz;
  if (std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]) < 0.5) {
    d[0] = d[1] = d[2] = 0;
    for (int f = 0; f < 6; f++)
      if (faces >> f & 1)
        for (int k = 0; k < 3; k++)
          d[k] -= face_step[f][k];
  }
  if (std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]) < 0.5)
    return 255;
  return nearest_normal(t, d);
}

// Only surface voxels are stored; the hidden ones below a voxel with a hidden bottom face are
// implied down to the next stored voxel of the column.
std::vector<uint8_t> encode_kv6(const art_model& m, const normal_table& t) {
  model_volume v = crop(m.canvas);
  std::vector<uint8_t> voxels;
  std::vector<uint32_t> x_counts(v.sx, 0);
  std::vector<uint16_t> column_counts((size_t)v.sx * v.sy, 0);
  uint32_t n = 0;
  for (int x = 0; x < v.sx; x++)
    for (int y = 0; y < v.sy; y++)
      for (int z = 0; z < v.sz; z++) {
        if (!v.solid(x, y, z))
          continue;
        int faces = 0;
        for (int f = 0; f < 6; f++)
          if (!v.solid(x + face_step[f][0], y + face_step[f][1], z + face_step[f][2]))
            faces |= 1 << f;
        if (!faces)
          continue;
        // The top byte of a colour is unused by the game; 0x80 is what other tools write.
        put_u32(voxels, 0x80000000u | (v.at(x, y, z) & 0xFFFFFF));
        put_u16(voxels, (uint32_t)z);
        voxels.push_back((uint8_t)faces);
        voxels.push_back((uint8_t)voxel_normal(t, v, x, y, z, faces));
        x_counts[x]++;
        column_counts[(size_t)x * v.sy + y]++;
        n++;
      }

  std::vector<uint8_t> out;
  out.insert(out.end(), {'K', 'v', 'x', 'l'});
  put_u32(out, (uint32_t)v.sx);
  put_u32(out, (uint32_t)v.sy);
  put_u32(out, (uint32_t)v.sz);
  // Pivot in KV6 voxel units; its z is measured down from the top face.
  put_float(out, m.pivot_x - (float)v.min_x);
  put_float(out, m.pivot_y - (float)v.min_y);
  put_float(out, (float)(v.max_z + 1) - m.pivot_z);
  put_u32(out, n);
  out.insert(out.end(), voxels.begin(), voxels.end());
  for (uint32_t c : x_counts)
    put_u32(out, c);
  for (uint16_t c : column_counts)
    put_u16(out, c);
  return out;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "assetgen: could not write %s\n", path.c_str());
    return false;
  }
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = fclose(f) == 0 && ok;
  if (!ok)
    fprintf(stderr, "assetgen: could not write %s\n", path.c_str());
  return ok;
}

} // namespace

bool assetgen_models(const std::string& out_dir) {
  normal_table normals = make_normals();
  bool ok = true;
  for (int i = 0; i < MODEL_COUNT; i++) {
    art_model m = art_new();
    art_models[i](m);
    ok = write_file(out_dir + "/kv6/" + model_names[i] + ".kv6", encode_kv6(m, normals)) && ok;
  }
  return ok;
}
