// The contact sheet: every image and model of a run directory on one PNG, for judging the art.
//
// Images are shown on a checkerboard (so transparency shows), scaled to fit their cell. Models
// are read back with the KV6 checker and drawn in software from two sides as the game's cube
// style draws them: each visible face in its fixed shade, lit along the voxel's normal, team
// voxels in a team colour. Last comes the player figure posed the way the player renderer
// poses it, standing and crouched, on the ground its feet should touch.
#include "assetgen.h"
#include "kv6_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <png.h>

namespace {

// --- The sheet ----------------------------------------------------------------------------

struct sheet {
  int width, height;
  // Four bytes per pixel, red first, rows from the top. Alpha starts at 255 and sheet_blend leaves
  // it alone, so the sheet stays opaque.
  std::vector<uint8_t> rgba;
};

sheet sheet_make(int width, int height, uint32_t rgb) {
  sheet s = {width, height, std::vector<uint8_t>((size_t)width * height * 4)};
  for (size_t i = 0; i < (size_t)width * height; i++) {
    s.rgba[i * 4 + 0] = (uint8_t)(rgb >> 16);
    s.rgba[i * 4 + 1] = (uint8_t)(rgb >> 8);
    s.rgba[i * 4 + 2] = (uint8_t)rgb;
    s.rgba[i * 4 + 3] = 255;
  }
  return s;
}

// Blends a colour with straight alpha a (0 to 1) over an opaque pixel.
void sheet_blend(sheet& s, int x, int y, float r, float g, float b, float a) {
  // Clipping happens here, once per pixel, so rectangles, labels and scenes may run past the
  // sheet's edge without their own bounds checks.
  if (x < 0 || y < 0 || x >= s.width || y >= s.height || a <= 0)
    return;
  uint8_t* p = &s.rgba[((size_t)y * s.width + x) * 4];
  // Moves each channel the fraction a of the way to the new colour: 100 blended with 200 at a 0.25
  // gives 125. An a above 1 would overshoot and wrap in the cast to a byte.
  p[0] = (uint8_t)std::lround(p[0] + (r - p[0]) * a);
  p[1] = (uint8_t)std::lround(p[1] + (g - p[1]) * a);
  p[2] = (uint8_t)std::lround(p[2] + (b - p[2]) * a);
}

void sheet_rect(sheet& s, int x, int y, int w, int h, uint32_t rgb) {
  for (int j = y; j < y + h; j++)
    for (int i = x; i < x + w; i++)
      sheet_blend(s, i, j, (float)(rgb >> 16 & 255), (float)(rgb >> 8 & 255), (float)(rgb & 255),
                  1);
}

// A 3 × 5 pixel font for the labels; lower case prints as upper case.
const char* glyph_rows(char ch) {
  // Each glyph is 15 characters, five rows of three from the top down, '1' meaning ink. 'T' reads
  // 111, 010, 010, 010, 010. sheet_text indexes the string as row * 3 + column, so a new glyph
  // must have the full 15.
  static const struct {
    char c;
    const char* rows;
  } font[] = {
      {'A', "010101111101101"}, {'B', "110101110101110"}, {'C', "011100100100011"},
      {'D', "110101101101110"}, {'E', "111100110100111"}, {'F', "111100110100100"},
      {'G', "011100101101011"}, {'H', "101101111101101"}, {'I', "111010010010111"},
      {'J', "001001001101010"}, {'K', "101101110101101"}, {'L', "100100100100111"},
      {'M', "101111111101101"}, {'N', "110101101101101"}, {'O', "010101101101010"},
      {'P', "110101110100100"}, {'Q', "010101101110011"}, {'R', "110101110101101"},
      {'S', "011100010001110"}, {'T', "111010010010010"}, {'U', "101101101101111"},
      {'V', "101101101101010"}, {'W', "101101111111101"}, {'X', "101101010101101"},
      {'Y', "101101010010010"}, {'Z', "111001010100111"}, {'0', "111101101101111"},
      {'1', "010110010010111"}, {'2', "110001010100111"}, {'3', "110001010001110"},
      {'4', "101101111001001"}, {'5', "111100110001110"}, {'6', "011100111101111"},
      {'7', "111001010010010"}, {'8', "111101111101111"}, {'9', "111101111001110"},
      {'.', "000000000000010"}, {'-', "000000111000000"}, {'_', "000000000000111"},
      {'/', "001001010100100"}, {':', "000010000010000"},
  };
  char c = (ch >= 'a' && ch <= 'z') ? (char)(ch - 'a' + 'A') : ch;
  for (const auto& g : font)
    if (g.c == c)
      return g.rows;
  // A character without a glyph, such as a space, gives null; sheet_text then draws nothing but
  // still advances.
  return nullptr;
}

// Every character advances four columns, three of glyph and one of gap, so at scale 2 a label
// takes 8 pixels per character.
void sheet_text(sheet& s, int x, int y, int scale, const std::string& text, uint32_t rgb) {
  for (char ch : text) {
    if (const char* rows = glyph_rows(ch))
      for (int r = 0; r < 5; r++)
        for (int col = 0; col < 3; col++)
          if (rows[r * 3 + col] == '1')
            sheet_rect(s, x + col * scale, y + r * scale, scale, scale, rgb);
    x += 4 * scale;
  }
}

// --- Images -------------------------------------------------------------------------------

struct picture {
  std::string name;
  int width, height;
  std::vector<uint8_t> rgba;
};

// Uses libpng's simplified API, which needs the zeroed png_image and its version set before the
// first call. On failure *out may be partly filled, so callers must go by the return value.
bool picture_load(const std::string& path, picture* out) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    return false;
  // Set between the two read calls: libpng converts whatever the file holds to 8-bit RGBA, and
  // PNG_IMAGE_SIZE below depends on this format.
  image.format = PNG_FORMAT_RGBA;
  out->width = (int)image.width;
  out->height = (int)image.height;
  out->rgba.assign(PNG_IMAGE_SIZE(image), 0);
  bool ok = png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok && out->width > 0 && out->height > 0;
}

// File names in dir ending in suffix, sorted so the sheet is the same on every run.
std::vector<std::string> list_files(const std::string& dir, const char* suffix) {
  std::vector<std::string> names;
  // A directory that can't be opened gives an empty list, not an error.
  if (DIR* d = opendir(dir.c_str())) {
    size_t n = strlen(suffix);
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      // The strict comparison skips a file named only by the suffix, so callers can cut the suffix
      // off and still have a name left.
      if (name.size() > n && name.compare(name.size() - n, n, suffix) == 0)
        names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Draws the picture centred in the box, on a checkerboard, scaled to fit: whole-number
// enlargement for small images (pixels stay sharp), area averaging for large ones.
void draw_picture(sheet& s, const picture& p, int bx, int by, int bw, int bh) {
  // k is sheet pixels per source pixel. In a 128 box, a 48 × 48 picture gets 2.67, floored to 2,
  // and is drawn 96 × 96; a 256 × 64 one gets 0.5 and is drawn 128 × 32.
  float k = std::min((float)bw / p.width, (float)bh / p.height);
  if (k >= 1)
    k = std::floor(k);
  // A very thin picture could shrink to nothing: 1024 × 4 at k 0.125 is half a pixel high, so each
  // side is held to at least 1.
  int w = std::max(1, (int)(p.width * k)), h = std::max(1, (int)(p.height * k));
  int x0 = bx + (bw - w) / 2, y0 = by + (bh - h) / 2;
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++) {
      bool light = ((i / 8) + (j / 8)) % 2 == 0;
      sheet_rect(s, x0 + i, y0 + j, 1, 1, light ? 0x9A9A9A : 0x6E6E6E);
      // Source footprint of this pixel.
      int sx0 = (int)(i / k), sx1 = std::max(sx0 + 1, (int)((i + 1) / k));
      // The max keeps at least one source row when enlarging. At k 2, rows 4 and 5 both read
      // source row 2; at k 0.5, row 3 averages source rows 6 and 7.
      int sy0 = (int)(j / k), sy1 = std::max(sy0 + 1, (int)((j + 1) / k));
      double acc[4] = {0, 0, 0, 0};
      int count = 0;
      for (int v = sy0; v < std::min(sy1, p.height); v++)
        for (int u = sx0; u < std::min(sx1, p.width); u++) {
          const uint8_t* q = &p.rgba[((size_t)v * p.width + u) * 4];
          double a = q[3] / 255.0;
          // Colours are weighted by alpha so that the hidden colour of transparent pixels doesn't
          // bleed into edges. One opaque red pixel averaged with one fully transparent pixel gives
          // pure red at alpha 0.5, not dark red.
          acc[0] += q[0] * a, acc[1] += q[1] * a, acc[2] += q[2] * a, acc[3] += a;
          count++;
        }
      // With no alpha in the footprint there is no colour to divide out, and the checkerboard
      // shows unchanged.
      if (count && acc[3] > 0)
        sheet_blend(s, x0 + i, y0 + j, (float)(acc[0] / acc[3]), (float)(acc[1] / acc[3]),
                    (float)(acc[2] / acc[3]), (float)(acc[3] / count));
    }
}

// --- Models -------------------------------------------------------------------------------

// 4 × 4 matrices in column-major order, composed like the game's matrix stack: each
// operation right-multiplies, so the last one given is the first applied to a point.
struct mat4 {
  // Element (row, column) is m[column * 4 + row], so the translation sits in m[12] to m[14].
  float m[16];
};

mat4 mat_identity() {
  mat4 r = {};
  r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
  return r;
}

// The product is built in a separate zeroed matrix, so a caller may assign it back over a or b.
mat4 mat_mul(const mat4& a, const mat4& b) {
  mat4 r = {};
  for (int c = 0; c < 4; c++)
    for (int row = 0; row < 4; row++)
      for (int k = 0; k < 4; k++)
        r.m[c * 4 + row] += a.m[k * 4 + row] * b.m[c * 4 + k];
  return r;
}

// The offset is measured along the axes a already has, so a translation after a rotation moves
// along the rotated axes.
void mat_translate(mat4& a, float x, float y, float z) {
  mat4 t = mat_identity();
  t.m[12] = x, t.m[13] = y, t.m[14] = z;
  a = mat_mul(a, t);
}

// Builds the rotation about an arbitrary axis, which is normalised first. A zero axis has no
// direction and leaves the matrix as it is.
void mat_rotate(mat4& a, float degrees, float x, float y, float z) {
  float len = std::sqrt(x * x + y * y + z * z);
  if (len == 0)
    return;
  x /= len, y /= len, z /= len;
  float rad = degrees / 180.0f * 3.1415927f;
  float cs = std::cos(rad), sn = std::sin(rad), t = 1 - cs;
  mat4 r = mat_identity();
  r.m[0] = t * x * x + cs, r.m[1] = t * x * y + sn * z, r.m[2] = t * x * z - sn * y;
  r.m[4] = t * x * y - sn * z, r.m[5] = t * y * y + cs, r.m[6] = t * y * z + sn * x;
  r.m[8] = t * x * z + sn * y, r.m[9] = t * y * z - sn * x, r.m[10] = t * z * z + cs;
  a = mat_mul(a, r);
}

// Turns the local +x axis towards the direction, then a quarter turn about y: the renderer's
// way of making a model (whose front is +z in render axes) face a direction.
void mat_face(mat4& a, float x, float y, float z) {
  float len = std::sqrt(x * x + y * y + z * z);
  if (len != 0)
    x /= len, y /= len, z /= len;
  // A positive turn about y carries +x towards -z, hence the minus sign. For direction (0, 0, 1)
  // this is -90 degrees, which the final +90 cancels, so a model facing +z keeps its orientation.
  mat_rotate(a, -std::atan2(z, x) / 3.1415927f * 180.0f, 0, 1, 0);
  // asin needs y within -1 to 1, which the normalising above provides.
  if (y != 0)
    mat_rotate(a, std::asin(y) / 3.1415927f * 180.0f, 0, 0, 1);
  mat_rotate(a, 90, 0, 1, 0);
}

// w is 1 for points and 0 for directions, which must ignore the translation. out must not be the
// same array as in, because in is read again after out[0] is written.
void mat_apply(const mat4& a, const float in[3], float w, float out[3]) {
  for (int r = 0; r < 3; r++)
    out[r] = a.m[r] * in[0] + a.m[4 + r] * in[1] + a.m[8 + r] * in[2] + a.m[12 + r] * w;
}

// The name is the file name without its extension, the form find_model compares against.
struct loaded_model {
  std::string name;
  kv6_check_model kv6;
};

// The normal directions in KV6 axes, as the game computes them.
void normal_direction(int i, float out[3]) {
  if (i == 255) {
    out[0] = 0, out[1] = 0, out[2] = 1;
    return;
  }
  // Must stay the same spiral as make_normals in models.cpp, or the stored indices would light
  // differently here. z runs from -254/255 at index 0 through 0 at index 127 to 254/255 at index
  // 254, so the square root never sees a negative number.
  double z = (2.0 * i + 1.0) / 255.0 - 1.0, r = std::sqrt(1.0 - z * z);
  double angle = i * 2.0 * M_PI * 0.3819660112501052;
  out[0] = (float)(std::round(r * std::cos(angle) * 1e5) / 1e5);
  out[1] = (float)(std::round(r * std::sin(angle) * 1e5) / 1e5);
  out[2] = (float)(std::round(z * 1e5) / 1e5);
}

struct face_quad {
  // The corners go round the perimeter; draw_scene relies on this when it splits the quad into
  // triangles 0-1-2 and 0-2-3.
  float p[4][3]; // world position of the corners
  // Shading is already applied, on a scale of 0 to 255; draw_scene adds no light of its own.
  float rgb[3];
};

// Quads from several models and the ground can be added in any order, since draw_scene sorts them
// out by depth. At exactly equal depth the one added first stays.
struct scene {
  std::vector<face_quad> quads;
};

// Adds the model's visible faces at matrix a, scale units per voxel; black voxels take team.
void scene_add(scene& sc, const kv6_check_model& k, float scale, const mat4& a, uint32_t team) {
  float pivot_z = (float)k.size_z - k.pivot_z; // measured up from the bottom
  // Indexed by the bit number in v.faces, as is the corner table: -x, +x, -y, +y, up, down in KV6
  // terms.
  static const float shade[6] = {0.85f, 0.8f, 0.95f, 0.9f, 1.0f, 0.6f};
  // Corners of each face of the unit cube in render axes (x, y up, z = KV6 y).
  static const float corner[6][4][3] = {
      {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}, {{1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}},
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}},
      {{0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}}, {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}},
  };
  // The light vector is compared with normals that point into the model, so a voxel whose normal
  // points down into the body is lit from above.
  const float light[3] = {0, -0.70710677f, 0.70710677f};
  for (const kv6_check_voxel& v : k.voxels) {
    // KV6 z counts down while render y counts up, so the height is flipped. In a model 10 high
    // with its pivot at the bottom (pivot_z 10), voxel z 9 starts at height 0 and z 0 at height 9.
    float base[3] = {scale * ((float)v.x - k.pivot_x),
                     scale * ((float)(k.size_z - 1 - v.z) - pivot_z),
                     scale * ((float)v.y - k.pivot_y)};
    uint32_t c = v.color ? v.color : team;
    float kv6n[3], n[3], wn[3];
    normal_direction(v.normal, kv6n);
    // KV6 (x, y, z) becomes render (x, -z, y), the same mapping as for the positions above.
    n[0] = kv6n[0], n[1] = -kv6n[2], n[2] = kv6n[1];
    mat_apply(a, n, 0, wn);
    float len = std::sqrt(wn[0] * wn[0] + wn[1] * wn[1] + wn[2] * wn[2]);
    // Index 255, straight down, becomes render (0, -1, 0). With no rotation its dot product is
    // 0.707, so bright is about 1.05.
    float lit = len > 0 ? (wn[0] * light[0] + wn[1] * light[1] + wn[2] * light[2]) / len : 0;
    float bright = 0.7f + 0.5f * std::max(0.0f, lit);
    for (int f = 0; f < 6; f++) {
      if (!(v.faces >> f & 1))
        continue;
      face_quad q;
      for (int i = 0; i < 4; i++) {
        float local[3];
        for (int j = 0; j < 3; j++)
          local[j] = base[j] + scale * corner[f][i][j];
        mat_apply(a, local, 1, q.p[i]);
      }
      // bright can reach 1.2, so a light colour on a top face may pass 255 and is capped.
      for (int j = 0; j < 3; j++)
        q.rgb[j] = std::min(255.0f, (float)(c >> (16 - 8 * j) & 255) * shade[f] * bright);
      sc.quads.push_back(q);
    }
  }
}

// A flat square of ground at height y.
void scene_ground(scene& sc, float y, float half, uint32_t rgb) {
  face_quad q = {{{-half, y, -half}, {half, y, -half}, {half, y, half}, {-half, y, half}}, {}};
  for (int j = 0; j < 3; j++)
    q.rgb[j] = (float)(rgb >> (16 - 8 * j) & 255);
  sc.quads.push_back(q);
}

// Yaw 0 looks from the +z side and yaw 90 from the +x side; a positive pitch looks from above.
struct view {
  float yaw, pitch;      // the camera's direction from the target, degrees
  float pixels_per_unit; // 0: fit the scene into the box
  float centre[3];       // with a fixed scale: the point at the box's centre
};

// Renders the scene orthographically into the box, depth-tested, at twice the resolution and
// averaged down so that edges stay clean.
void draw_scene(sheet& s, const scene& sc, const view& v, int bx, int by, int bw, int bh) {
  const int ss = 2;
  int w = bw * ss, h = bh * ss;
  float yaw = v.yaw / 180.0f * 3.1415927f, pitch = v.pitch / 180.0f * 3.1415927f;
  // right, up and toward are perpendicular unit vectors. The first two give the place on the
  // screen, and toward gives the depth, larger being nearer the camera.
  float right[3] = {std::cos(yaw), 0, -std::sin(yaw)};
  float up[3] = {-std::sin(pitch) * std::sin(yaw), std::cos(pitch),
                 -std::sin(pitch) * std::cos(yaw)};
  float toward[3] = {std::cos(pitch) * std::sin(yaw), std::sin(pitch),
                     std::cos(pitch) * std::cos(yaw)};
  auto dot = [](const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  };
  float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
  for (const face_quad& q : sc.quads)
    for (int i = 0; i < 4; i++) {
      float px = dot(q.p[i], right), py = dot(q.p[i], up);
      lo[0] = std::min(lo[0], px), hi[0] = std::max(hi[0], px);
      lo[1] = std::min(lo[1], py), hi[1] = std::max(hi[1], py);
    }
  // Without quads the bounds are still inverted, and fitting to them would be meaningless; the box
  // keeps its background.
  if (sc.quads.empty())
    return;
  float k, cx, cy;
  if (v.pixels_per_unit > 0) {
    k = v.pixels_per_unit * ss;
    cx = dot(v.centre, right), cy = dot(v.centre, up);
  } else {
    // Filling 0.86 of the tighter dimension leaves about 7 % free at each end. The small minimum
    // avoids dividing by zero when the scene has no extent in one direction.
    k = 0.86f * std::min(w / std::max(hi[0] - lo[0], 1e-3f), h / std::max(hi[1] - lo[1], 1e-3f));
    cx = (lo[0] + hi[0]) / 2, cy = (lo[1] + hi[1]) / 2;
  }
  std::vector<float> depth((size_t)w * h, -1e30f);
  std::vector<float> color((size_t)w * h * 3, 0);
  std::vector<uint8_t> covered((size_t)w * h, 0);
  for (const face_quad& q : sc.quads) {
    float sx[4], sy[4], sz[4];
    for (int i = 0; i < 4; i++) {
      sx[i] = w / 2.0f + (dot(q.p[i], right) - cx) * k;
      // Screen y grows downward while up grows upward, hence the subtraction.
      sy[i] = h / 2.0f - (dot(q.p[i], up) - cy) * k;
      sz[i] = dot(q.p[i], toward);
    }
    for (int t = 0; t < 2; t++) {
      int a = 0, b = t ? 2 : 1, c = t ? 3 : 2;
      float area = (sx[b] - sx[a]) * (sy[c] - sy[a]) - (sx[c] - sx[a]) * (sy[b] - sy[a]);
      // A triangle seen edge-on covers nothing, and its area is a divisor below.
      if (std::fabs(area) < 1e-6f)
        continue;
      // The bounds are clamped to the box, so a fixed-scale scene larger than its box is cut off
      // and a triangle wholly outside gives an empty loop.
      int x0 = std::max(0, (int)std::floor(std::min({sx[a], sx[b], sx[c]})));
      int x1 = std::min(w - 1, (int)std::ceil(std::max({sx[a], sx[b], sx[c]})));
      int y0 = std::max(0, (int)std::floor(std::min({sy[a], sy[b], sy[c]})));
      int y1 = std::min(h - 1, (int)std::ceil(std::max({sy[a], sy[b], sy[c]})));
      for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
          float px = x + 0.5f, py = y + 0.5f;
          // Each weight is a sub-triangle's signed area over the whole signed area. Dividing by
          // the sign too makes both windings pass, so quads are visible from either side.
          float wa = ((sx[b] - px) * (sy[c] - py) - (sx[c] - px) * (sy[b] - py)) / area;
          float wb = ((sx[c] - px) * (sy[a] - py) - (sx[a] - px) * (sy[c] - py)) / area;
          float wc = 1 - wa - wb;
          // The small tolerance keeps pixels on the diagonal shared by a quad's two triangles from
          // being missed by both through rounding.
          if (wa < -1e-4f || wb < -1e-4f || wc < -1e-4f)
            continue;
          // With no perspective, depth varies linearly across the triangle, so plain weighting is
          // exact.
          float d = wa * sz[a] + wb * sz[b] + wc * sz[c];
          size_t i = (size_t)y * w + x;
          if (d <= depth[i])
            continue;
          depth[i] = d;
          covered[i] = 1;
          for (int j = 0; j < 3; j++)
            color[i * 3 + j] = q.rgb[j];
        }
    }
  }
  for (int y = 0; y < bh; y++)
    for (int x = 0; x < bw; x++) {
      float acc[3] = {0, 0, 0};
      int n = 0;
      for (int j = 0; j < ss; j++)
        for (int i = 0; i < ss; i++) {
          size_t p = (size_t)(y * ss + j) * w + (x * ss + i);
          if (covered[p]) {
            n++;
            for (int c = 0; c < 3; c++)
              acc[c] += color[p * 3 + c];
          }
        }
      // Colour is averaged over covered samples only, and coverage becomes the alpha. With 3 of 4
      // samples hit, their mean is blended at 0.75 over the cell, so the empty sample doesn't
      // darken the edge.
      if (n)
        sheet_blend(s, bx + x, by + y, acc[0] / n, acc[1] / n, acc[2] / n, (float)n / (ss * ss));
    }
}

// The pointer goes into the vector, so it lasts only while the vector isn't changed.
const loaded_model* find_model(const std::vector<loaded_model>& models, const char* name) {
  for (const loaded_model& m : models)
    if (m.name == name)
      return &m;
  return nullptr;
}

// The player posed as the renderer poses another player: facing +z, body at height F above
// pos, torso, legs placed by the torso's and legs' sizes, arms and the held rifle.
bool pose_player(scene& sc, const std::vector<loaded_model>& models, bool crouch, float pos_y,
                 float swing, uint32_t team) {
  const loaded_model* head = find_model(models, "playerhead");
  const loaded_model* torso = find_model(models, crouch ? "playertorsoc" : "playertorso");
  const loaded_model* leg = find_model(models, crouch ? "playerlegc" : "playerleg");
  const loaded_model* arms = find_model(models, "playerarms");
  const loaded_model* gun = find_model(models, "semi");
  // Checked before any quad is added, so a missing part never leaves a half-built figure in the
  // scene.
  if (!head || !torso || !leg || !arms || !gun)
    return false;
  float F = crouch ? 0.8f : 0.85f, E = crouch ? 1.0f : 0.0f;
  mat4 base = mat_identity();
  mat_translate(base, 0, pos_y, 0);

  mat4 m = base;
  mat_translate(m, 0, F, 0);
  mat_face(m, 0, 0, 1);
  scene_add(sc, head->kv6, 0.1f, m, team);

  mat4 t = base;
  mat_translate(t, 0, F, -0.01f);
  mat_face(t, 0, 0, 1);
  scene_add(sc, torso->kv6, 0.1f, t, team);

  float tw = (float)torso->kv6.size_x, th = (float)torso->kv6.size_z;
  float lw = (float)leg->kv6.size_x;
  for (int side = -1; side <= 1; side += 2) {
    mat4 l = t;
    // The legs start from the torso's matrix. With a torso 8 wide and legs 3 wide they shift 0.25
    // to each side, which lines up the outer edges when the pivots are centred. They drop by the
    // torso's full height standing, and by 0.6 of it and backwards when crouched.
    mat_translate(l, side * (tw - lw) * 0.1f / 2, -th * 0.1f * (crouch ? 0.6f : 1.0f),
                  crouch ? -th * 0.075f : 0);
    // The sign of side swings the two legs in opposite directions, as in a stride.
    mat_rotate(l, side * swing, 1, 0, 0);
    scene_add(sc, leg->kv6, 0.1f, l, team);
  }

  mat4 a = base;
  mat_translate(a, 0, F, 0);
  // Puts the arms 0.2 below F when standing and 0.1 below when crouched.
  mat_translate(a, 0, 0.1f * E - 0.2f, 0);
  mat_face(a, 0, 0, 1);
  scene_add(sc, arms->kv6, 0.1f, a, team);
  // The gun continues from the arms' matrix, so it follows them. The voxel scale is not part of
  // the matrix, so this offset is in world units whatever size is given to scene_add.
  mat_translate(a, -0.34f, 0, 1);
  scene_add(sc, gun->kv6, 0.05f, a, team);
  return true;
}

constexpr uint32_t BACKGROUND = 0x262A31;
constexpr uint32_t CELL = 0x343944;
constexpr uint32_t LABEL = 0xC8CCD4;
constexpr uint32_t HEADING = 0xF0D890;
// Team colours as the game draws them (75 %).
constexpr uint32_t TEAM_A = 0xA8321E; // (224, 66, 40) × 0.75
constexpr uint32_t TEAM_B = 0x2A56A8; // (56, 115, 224) × 0.75

} // namespace

bool assetgen_preview(const std::string& out_dir, const std::string& png_path) {
  std::vector<picture> pictures;
  for (const char* sub : {"png/", "png/ui/"})
    for (const std::string& name : list_files(out_dir + "/" + sub, ".png")) {
      picture p;
      // Dropping the leading "png/" leaves "ui/" in front of the names from the subdirectory, so
      // equal file names in the two stay distinguishable.
      p.name = std::string(sub).substr(4) + name.substr(0, name.size() - 4);
      if (picture_load(out_dir + "/" + sub + name, &p))
        pictures.push_back(std::move(p));
      else
        fprintf(stderr, "assetgen: could not decode %s%s\n", sub, name.c_str());
    }

  std::vector<loaded_model> models;
  bool all_valid = true;
  for (const std::string& name : list_files(out_dir + "/kv6", ".kv6")) {
    std::string path = out_dir + "/kv6/" + name;
    std::vector<uint8_t> bytes;
    // A file that can't be opened reaches kv6_check as an empty buffer.
    if (FILE* f = fopen(path.c_str(), "rb")) {
      uint8_t chunk[65536];
      size_t got;
      while ((got = fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
      fclose(f);
    }
    loaded_model m;
    m.name = name.substr(0, name.size() - 4);
    std::string error;
    if (kv6_check(bytes.data(), bytes.size(), &m.kv6, &error)) {
      models.push_back(std::move(m));
    } else {
      fprintf(stderr, "assetgen: %s: %s\n", path.c_str(), error.c_str());
      // An invalid model is left off the sheet and makes the whole call return false; a picture
      // that can't be decoded is only reported.
      all_valid = false;
    }
  }

  const int width = 1640, margin = 16;
  const int pic_w = 150, pic_h = 164, pic_box = 128;
  const int model_w = 400, model_h = 236, model_box = 192;
  const int pose_w = 266, pose_h = 346;
  int pic_cols = (width - 2 * margin) / pic_w, model_cols = (width - 2 * margin) / model_w;
  // Rounds up to whole rows: 23 pictures in 10 columns need (23 + 9) / 10 = 3, and none need 0.
  int pic_rows = ((int)pictures.size() + pic_cols - 1) / pic_cols;
  int model_rows = ((int)models.size() + model_cols - 1) / model_cols;
  // Must match the steps y takes below: 30 under each heading and 10 after each grid. If the sum
  // falls short, the bottom of the sheet is cut off silently by sheet_blend.
  int height = margin + 30 + pic_rows * pic_h + 40 + model_rows * model_h + 40 + pose_h + margin;
  sheet s = sheet_make(width, height, BACKGROUND);

  int y = margin;
  sheet_text(s, margin, y, 3, "images", HEADING);
  y += 30;
  for (size_t i = 0; i < pictures.size(); i++) {
    const picture& p = pictures[i];
    int x = margin + (int)(i % pic_cols) * pic_w, top = y + (int)(i / pic_cols) * pic_h;
    sheet_rect(s, x, top, pic_w - 8, pic_h - 8, CELL);
    draw_picture(s, p, x + (pic_w - 8 - pic_box) / 2, top + 6, pic_box, pic_box);
    char size[32];
    snprintf(size, sizeof size, "%dx%d", p.width, p.height);
    // 17 characters at 8 pixels are 136, exactly what is left of the 142 pixel cell after the 6
    // pixel indent.
    sheet_text(s, x + 6, top + pic_box + 9, 2, p.name.substr(0, 17), LABEL);
    sheet_text(s, x + 6, top + pic_box + 21, 1, size, LABEL);
  }
  y += pic_rows * pic_h + 10;

  sheet_text(s, margin, y, 3, "models", HEADING);
  y += 30;
  for (size_t i = 0; i < models.size(); i++) {
    const loaded_model& m = models[i];
    int x = margin + (int)(i % model_cols) * model_w, top = y + (int)(i / model_cols) * model_h;
    sheet_rect(s, x, top, model_w - 8, model_h - 8, CELL);
    for (int side = 0; side < 2; side++) {
      scene sc;
      scene_add(sc, m.kv6, 1.0f, mat_identity(), side ? TEAM_B : TEAM_A);
      // The two views are 180 degrees apart, so between them they show all four sides and the top.
      view v = {side ? 235.0f : 55.0f, 25.0f, 0, {0, 0, 0}};
      draw_scene(s, sc, v, x + 4 + side * (model_box + 4), top + 4, model_box, model_box);
    }
    char label[64];
    // snprintf cuts an overlong name to fit the buffer, in which case the size may be missing from
    // the label.
    snprintf(label, sizeof label, "%s %ux%ux%u", m.name.c_str(), m.kv6.size_x, m.kv6.size_y,
             m.kv6.size_z);
    sheet_text(s, x + 6, top + model_box + 14, 2, label, LABEL);
  }
  y += model_rows * model_h + 10;

  sheet_text(s, margin, y, 3, "player posed", HEADING);
  y += 30;
  struct pose {
    bool crouch;
    float yaw, pitch, swing;
    uint32_t team;
  } poses[] = {
      {false, 35, 15, 0, TEAM_A}, {false, 215, 15, 0, TEAM_B}, {false, 90, 5, 25, TEAM_A},
      {true, 35, 15, 0, TEAM_B},  {true, 215, 15, 0, TEAM_A},  {true, 90, 5, 0, TEAM_B},
  };
  for (size_t i = 0; i < sizeof poses / sizeof poses[0]; i++) {
    const pose& p = poses[i];
    int x = margin + (int)i * (pose_w + 4);
    sheet_rect(s, x, y, pose_w, pose_h, CELL);
    // The ground is at 0: the position is 1.25 above the feet standing, 0.35 crouched.
    scene sc;
    scene_ground(sc, 0, 0.9f, 0x55703A);
    // With a part missing, no pose could be drawn, so the loop stops at the first empty cell. The
    // return value is not affected.
    if (!pose_player(sc, models, p.crouch, p.crouch ? 0.35f : 1.25f, p.swing, p.team))
      break;
    // A fixed 100 pixels per unit keeps standing and crouched figures comparable; fitting each to
    // its box would hide the difference in height.
    view v = {p.yaw, p.pitch, 100, {0, 1.3f, 0}};
    draw_scene(s, sc, v, x, y, pose_w, pose_h);
  }

  // The write comes first in the condition, so the sheet is produced even when a model was
  // invalid.
  return assetgen_write_png(png_path, s.width, s.height, s.rgba) && all_valid;
}
