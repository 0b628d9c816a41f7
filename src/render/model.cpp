/*
 * Parses KV6 files into voxel arrays and draws them with OpenGL. Loading goes from model_load_all
 * through model_table to kv6_load, which checks the whole file before copying a voxel and turns
 * the file's downward z into a height. No GL buffer is made until model_draw meets a model whose
 * uploaded flag is clear; a builder then splits the voxels into an ordinary and a team list, and
 * later draws only replay those. The voxels stay in memory, so model_release followed by a draw
 * rebuilds the buffers. Placement comes from the shared matrix globals, which must be current
 * before a draw or a bounds query.
 */
#include "render/model.h"

#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"
#include "platform/tesselator.h"
#include "platform/texture.h"
#include "render/matrix.h"
#include "render/model_names.h"
#include "world/map.h"

#include <GL/glew.h>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Static storage starts zeroed, so voxels is null on the first load and kv6_load can free it
// without a separate set-up step.
struct kv6_model model_playerdead, model_playerhead, model_playertorso, model_playertorsoc,
    model_playerarms, model_playerleg, model_playerlegc, model_intel, model_cp, model_semi,
    model_smg, model_shotgun, model_spade, model_block, model_grenade, model_semitracer,
    model_smgtracer, model_shotguntracer, model_semicasing, model_smgcasing, model_shotguncasing;

uint8_t model_team_colors[2][3] = {{44, 117, 179}, {137, 179, 44}};

float model_normals[256][3];
void (*model_view_state)(struct model_view* view) = nullptr;

// A golden-angle spiral from straight up (z -1) to straight down, rounded to 5 places, and
// (0, 0, 1) last.
static bool model_normals_fill() {
  for (int i = 0; i < 255; i++) {
    // The half step keeps both ends off the poles: i = 0 gives z = -0.99608, i = 127 gives 0 and i
    // = 254 gives 0.99608, so r never reaches 0.
    double z = (2.0 * i + 1.0) / 255.0 - 1.0;
    double r = sqrt(1.0 - z * z);
    double angle = i * 2.0 * M_PI * 0.3819660112501052;
    double v[3] = {r * cos(angle), r * sin(angle), z};
    for (int k = 0; k < 3; k++)
      model_normals[i][k] = (float)(round(v[k] * 100000.0) / 100000.0);
  }
  model_normals[255][0] = 0;
  model_normals[255][1] = 0;
  model_normals[255][2] = 1;
  return true;
}
// Initialising this variable is what runs the fill, during static initialisation, so neither
// loading nor drawing has to call it.
[[maybe_unused]] static bool model_normals_ready = model_normals_fill();

// Each model and the scale it is drawn at, in the order of model_names.
static const struct {
  struct kv6_model* model;
  float scale;
} model_table[] = {
    {&model_playerdead, 0.1F},    {&model_playerhead, 0.1F},   {&model_playertorso, 0.1F},
    {&model_playertorsoc, 0.1F},  {&model_playerarms, 0.1F},   {&model_playerleg, 0.1F},
    {&model_playerlegc, 0.1F},    {&model_intel, 0.2F},        {&model_cp, 0.278F},
    {&model_semi, 0.05F},         {&model_smg, 0.05F},         {&model_shotgun, 0.05F},
    {&model_spade, 0.05F},        {&model_block, 0.05F},       {&model_grenade, 0.05F},
    {&model_semitracer, 0.05F},   {&model_smgtracer, 0.05F},   {&model_shotguntracer, 0.05F},
    {&model_semicasing, 0.0125F}, {&model_smgcasing, 0.0125F}, {&model_shotguncasing, 0.0125F},
};
// Only the number of entries is checked here, not their order: a new model must go at the same
// position in both lists, or it is loaded from another model's file.
static_assert(sizeof model_table / sizeof model_table[0] == MODEL_COUNT);

// The point program, created on the first point-style build; -1 until then, 0 when this GL
// cannot build it.
static int model_program = -1;
static GLint model_uniform_size, model_uniform_fog, model_uniform_camera, model_uniform_model,
    model_uniform_dist_factor;

// A voxel record is the colour in bytes 0 to 3, z in 4 and 5, the face bits in 6 and the normal
// index in 7.
enum { KV6_HEADER = 32, KV6_VOXEL_BYTES = 8 };

// Leaves uploaded, scale and the tint alone, so buffers built from the old voxels stay until
// model_release.
static void kv6_empty(struct kv6_model* model) {
  free(model->voxels);
  model->voxels = nullptr;
  model->voxel_count = 0;
  model->size_x = model->size_y = model->size_z = 0;
  model->pivot_x = model->pivot_y = model->pivot_z = 0;
}

// The model is emptied before the first check, so each early return leaves it empty. After the
// header come n voxel records, one 4-byte count per x, which is skipped, and one 2-byte count per
// column. On success the model owns the new array, and the next load frees it.
int kv6_load(struct kv6_model* model, const uint8_t* data, size_t size) {
  kv6_empty(model);
  if (size < KV6_HEADER || memcmp(data, "Kvxl", 4) != 0) {
    log_warn("Not a KV6 model: %zu bytes without the header", size);
    return 0;
  }
  uint32_t size_x = buffer_read32(data, 4), size_y = buffer_read32(data, 8),
           size_z = buffer_read32(data, 12);
  uint32_t n = buffer_read32(data, 28);
  // Sizes and voxel coordinates are stored in 16 bits, so a larger model would be truncated by the
  // casts below.
  if (size_x > 0xFFFF || size_y > 0xFFFF || size_z > 0xFFFF) {
    log_warn("KV6 model of %u x %u x %u voxels is too large", size_x, size_y, size_z);
    return 0;
  }
  // The voxel records, the per-x counts and the per-column counts must all lie in the file;
  // anything after them (a palette) is ignored.
  uint64_t columns = (uint64_t)size_x * size_y;
  // Computed in 64 bits so that large header values cannot wrap past the length check. With n =
  // 10, size x 2 and size y 3 the table starts at 32 + 80 + 8 = 120, and the file needs at least
  // 132 bytes.
  uint64_t column_table = KV6_HEADER + (uint64_t)n * KV6_VOXEL_BYTES + 4ULL * size_x;
  if (column_table + 2 * columns > size) {
    log_warn("KV6 model of %u voxels is cut short: %zu bytes", n, size);
    return 0;
  }
  // Each column holds at most size z voxels, and the columns together exactly n.
  uint64_t total = 0;
  for (uint64_t c = 0; c < columns; c++) {
    uint32_t count = buffer_read16(data, column_table + 2 * c);
    if (count > size_z) {
      log_warn("KV6 column of %u voxels in a model %u high", count, size_z);
      return 0;
    }
    total += count;
  }
  // The copy loop below is driven by the column counts while the array is sized by n, so this
  // equality keeps it from writing past the end.
  if (total != n) {
    log_warn("KV6 columns hold %llu voxels, the header says %u", (unsigned long long)total, n);
    return 0;
  }

  struct kv6_voxel* voxels = nullptr;
  if (n > 0) {
    voxels = (struct kv6_voxel*)malloc((size_t)n * sizeof(struct kv6_voxel));
    CHECK_ALLOCATION_ERROR(voxels);
  }
  const uint8_t* counts = data + column_table;
  const uint8_t* record = data + KV6_HEADER;
  struct kv6_voxel* out = voxels;
  // Records carry no x or y; the position follows from their order, with y running fastest. In a 1
  // x 3 model with counts 2, 0, 1 the first two records belong to y 0 and the third to y 2.
  for (uint32_t x = 0; x < size_x; x++)
    for (uint32_t y = 0; y < size_y; y++, counts += 2) {
      uint32_t count = buffer_read16(counts, 0);
      for (uint32_t k = 0; k < count; k++, record += KV6_VOXEL_BYTES, out++) {
        uint32_t color = buffer_read32(record, 0);
        out->x = (uint16_t)x;
        out->y = (uint16_t)y;
        // File z counts down from the top: in a model 10 high, file z 0 becomes 9 and file z 9
        // becomes 0.
        out->z = (uint16_t)(size_z - 1 - buffer_read16(record, 4));
        out->visfaces = record[6];
        // The file's fourth colour byte is replaced by the normal index: colour 0x80123456 with
        // normal 5 is stored as 0x05123456.
        out->color = (color & 0xFFFFFF) | (uint32_t)record[7] << 24;
      }
    }

  model->size_x = (uint16_t)size_x;
  model->size_y = (uint16_t)size_y;
  model->size_z = (uint16_t)size_z;
  model->pivot_x = buffer_readf(data, 16);
  model->pivot_y = buffer_readf(data, 20);
  // No -1 here, unlike the voxels, because the pivot is a point between cells and not a cell
  // index. At height 10, file pivot 4 becomes 6, the upper side of the voxel that moved from file
  // z 4 to 5.
  model->pivot_z = (float)size_z - buffer_readf(data, 24);
  model->voxels = voxels;
  model->voxel_count = (int32_t)n;
  return 1;
}

// Clears uploaded without destroying buffers, so models already drawn must go through
// model_release_all before a second call. A file that is no valid KV6 only leaves its model empty,
// which model_draw then skips.
void model_load_all() {
  for (int i = 0; i < MODEL_COUNT; i++) {
    const auto& entry = model_table[i];
    char path[64];
    snprintf(path, sizeof path, "kv6/%s.kv6", model_names[i]);
    size_t size = 0;
    unsigned char* data = file_load(path, &size);
    struct kv6_model* model = entry.model;
    model->uploaded = 0;
    model->tinted = 0;
    model->scale = entry.scale;
    if (size >= 4 && memcmp(data, "Kvxl", 4) == 0) {
      if (!kv6_load(model, data, size))
        log_warn("Model %s left empty", path);
    } else {
      kv6_empty(model);
      log_warn("%s is not a KV6 model", path);
    }
    free(data);
  }
  // Must follow the loop, which clears every tinted flag. With it set at load, the block's buffers
  // are built without voxel colours even if its first tint arrives later.
  model_block.tinted = 1;
}

// The builders read the tinted flag too: a model built before its first tint keeps voxel colours
// in its buffers until model_release. Changing the tint of a model built as tinted needs no
// rebuild.
void model_set_tint(struct kv6_model* model, const uint8_t color[3]) {
  model->tinted = 1;
  model->tint_red = color[0] / 255.0F;
  model->tint_green = color[1] / 255.0F;
  model->tint_blue = color[2] / 255.0F;
}

void model_release(struct kv6_model* model) {
  if (!model->uploaded)
    return;
  gl_buffer_destroy(&model->buffers[0]);
  gl_buffer_destroy(&model->buffers[1]);
  model->uploaded = 0;
}

// Reaches only the models in model_table; any other model filled through kv6_load needs its own
// model_release.
void model_release_all() {
  for (const auto& entry : model_table)
    model_release(entry.model);
}

// One negative coordinate is enough to select the fixed 0.5. This affects the cubes and the points
// drawn without the shader; the point program computes its own light and ignores GL light 0.
void model_set_light(int x, int y, int z) {
  float d = 0.5F;
  if (x >= 0 && y >= 0 && z >= 0)
    d = 0.5F * map_sunblock(x, y, z);
  const float color[4] = {d, d, d, 1};
  glLightfv(GL_LIGHT0, GL_AMBIENT, color);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, color);
}

// The mask drops the normal index, so 0x05000000 is a team voxel and 0x05000001 is an ordinary
// one.
static bool model_is_team(const struct kv6_voxel* v) {
  return (v->color & 0xFFFFFF) == 0;
}

// The voxel's normal in render axes as signed bytes.
static void model_voxel_normal(const struct kv6_voxel* v, int8_t out[3]) {
  const float* n = model_normals[v->color >> 24];
  // File z points down and becomes render y pointing up, hence the sign change; file y becomes
  // render z.
  const float render[3] = {n[0], -n[2], n[1]};
  for (int k = 0; k < 3; k++) {
    // A component of 1.0 gives 128, which does not fit a signed byte and is held at 127, while
    // -1.0 gives -128, which fits.
    int c = (int)(render[k] * 128.0F);
    out[k] = (int8_t)(c > 127 ? 127 : c < -128 ? -128 : c);
  }
}

// Faces in drawing order: the file's face bit, the cube face in render axes, the shade.
static const struct {
  // Follows the same axis change as the normals: bit 4, up in the file, is the +y face, and bit 2,
  // file -y, is the -z face.
  int bit;
  int face;
  float shade;
} model_faces[6] = {
    {4, FACE_POS_Y, 1.0F}, {5, FACE_NEG_Y, 0.6F},  {2, FACE_NEG_Z, 0.95F},
    {3, FACE_POS_Z, 0.9F}, {0, FACE_NEG_X, 0.85F}, {1, FACE_POS_X, 0.8F},
};

// Team voxels and all voxels of a tinted model are stored white times the face shade, because
// model_draw_cubes multiplies in the real colour. A new team colour therefore needs no rebuild.
static void model_build_cubes(struct kv6_model* model) {
  struct tesselator meshes[2];
  for (auto& mesh : meshes)
    tesselator_create(&mesh, VERTEX_FLOAT, true);
  float scale = model->scale;
  for (int i = 0; i < model->voxel_count; i++) {
    const struct kv6_voxel* v = &model->voxels[i];
    bool team = model_is_team(v);
    struct tesselator* mesh = &meshes[team ? 1 : 0];
    uint32_t r = 255, g = 255, b = 255;
    if (!team && !model->tinted) {
      r = v->color >> 16 & 0xFF;
      g = v->color >> 8 & 0xFF;
      b = v->color & 0xFF;
    }
    int8_t normal[3];
    model_voxel_normal(v, normal);
    tesselator_set_normal(mesh, normal[0], normal[1], normal[2]);
    float x = scale * ((float)v->x - model->pivot_x);
    float y = scale * ((float)v->z - model->pivot_z);
    float z = scale * ((float)v->y - model->pivot_y);
    for (const auto& f : model_faces) {
      // Faces without their bit are left out of the mesh: visfaces 0x11 has bits 0 and 4 set and
      // yields only the -x and +y faces.
      if (!(v->visfaces >> f.bit & 1))
        continue;
      // Red moves to the low byte, the reverse of the voxel's order: 0xFF8000 on the top face,
      // shade 1, becomes 0x0080FF.
      uint32_t color = (uint32_t)((float)r * f.shade) | (uint32_t)((float)g * f.shade) << 8 |
                       (uint32_t)((float)b * f.shade) << 16;
      tesselator_set_color(mesh, color);
      tesselator_add_cube_face_float(mesh, f.face, x, y, z, scale);
    }
  }
  for (int k = 0; k < 2; k++) {
    gl_buffer_create(&model->buffers[k], true, true);
    tesselator_upload(&meshes[k], &model->buffers[k]);
    tesselator_free(&meshes[k]);
  }
  model->uploaded = 1;
}

// Light and fog are worked out per point. The light factor runs from 0.5 to 1, and fog grows with
// horizontal distance only: with dist_factor 1/128, a voxel 64 blocks away is half fog. The size
// uniform is in pixels at w = 1, so 40 gives 4 pixels at w = 10. The clip position uses GL's own
// matrices but the world position uses the model uniform, so both must describe the same
// placement.
static const char* const model_vertex_source =
    "#version 120\n"
    "uniform float size;\n"
    "uniform vec3 fog;\n"
    "uniform vec3 camera;\n"
    "uniform mat4 model;\n"
    "uniform float dist_factor;\n"
    "void main() {\n"
    "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
    "  vec4 world = model * gl_Vertex;\n"
    "  float dist = length(world.xz - camera.xz) * dist_factor;\n"
    "  vec3 N = normalize((model * vec4(gl_Normal, 0.0)).xyz);\n"
    "  vec3 L = normalize(vec3(0.0, -1.0, 1.0));\n"
    "  float d = clamp(dot(N, L), 0.0, 1.0) * 0.5 + 0.5;\n"
    "  gl_FrontColor = mix(vec4(d, d, d, 1.0) * gl_Color, vec4(fog, 1.0), min(dist, 1.0));\n"
    "  gl_PointSize = size / gl_Position.w;\n"
    "}\n";

static const char* const model_fragment_source = "#version 120\n"
                                                 "void main() {\n"
                                                 "  gl_FragColor = gl_Color;\n"
                                                 "}\n";

// A result of 0 stays in model_program, so model_build_points does not try again and
// model_draw_points takes its fixed-function branch.
static void model_program_create() {
  model_program = (int)gl_shader_create(model_vertex_source, model_fragment_source);
  if (model_program <= 0)
    return;
  GLuint program = (GLuint)model_program;
  model_uniform_size = glGetUniformLocation(program, "size");
  model_uniform_fog = glGetUniformLocation(program, "fog");
  model_uniform_camera = glGetUniformLocation(program, "camera");
  model_uniform_model = glGetUniformLocation(program, "model");
  model_uniform_dist_factor = glGetUniformLocation(program, "dist_factor");
}

static void model_build_points(struct kv6_model* model) {
  model->uploaded = 1;
  int team_count = 0;
  for (int i = 0; i < model->voxel_count; i++)
    team_count += model_is_team(&model->voxels[i]);
  int counts[2] = {model->voxel_count - team_count, team_count};

  // Both lists in one scratch block: the ordinary voxels first, then the team voxels.
  size_t n = (size_t)model->voxel_count;
  // The request is kept above zero bytes because malloc(0) may return null.
  float* positions = (float*)malloc((n ? n : 1) * 3 * sizeof(float));
  CHECK_ALLOCATION_ERROR(positions);
  uint8_t* colors = (uint8_t*)malloc((n ? n : 1) * 4);
  CHECK_ALLOCATION_ERROR(colors);
  int8_t* normals = (int8_t*)malloc((n ? n : 1) * 3);
  CHECK_ALLOCATION_ERROR(normals);
  // Next free slot of each list. With 10 voxels of which 3 are team voxels, ordinary ones fill
  // slots 0 to 6 and team ones 7 to 9, both in file order.
  int next[2] = {0, counts[0]};
  float scale = model->scale;
  for (int i = 0; i < model->voxel_count; i++) {
    const struct kv6_voxel* v = &model->voxels[i];
    int slot = next[model_is_team(v) ? 1 : 0]++;
    // The half voxel moves the point to the centre of the cell that the cube style fills from its
    // corner.
    positions[slot * 3 + 0] = scale * ((float)v->x - model->pivot_x + 0.5F);
    positions[slot * 3 + 1] = scale * ((float)v->z - model->pivot_z + 0.5F);
    positions[slot * 3 + 2] = scale * ((float)v->y - model->pivot_y + 0.5F);
    colors[slot * 4 + 0] = (uint8_t)(v->color >> 16);
    colors[slot * 4 + 1] = (uint8_t)(v->color >> 8);
    colors[slot * 4 + 2] = (uint8_t)v->color;
    colors[slot * 4 + 3] = 255;
    model_voxel_normal(v, &normals[slot * 3]);
  }
  // A tinted list and the team list take their colour from glColor when drawn, so recolouring them
  // needs no rebuild.
  gl_buffer_create(&model->buffers[0], !model->tinted, true);
  gl_buffer_create(&model->buffers[1], false, true);
  gl_buffer_update(&model->buffers[0], (uint32_t)counts[0], VERTEX_FLOAT_POINTS, colors, positions,
                   normals);
  size_t first = (size_t)counts[0];
  gl_buffer_update(&model->buffers[1], (uint32_t)counts[1], VERTEX_FLOAT_POINTS, colors + first * 4,
                   positions + first * 3, normals + first * 3);
  free(positions);
  free(colors);
  free(normals);
  if (model_program < 0)
    model_program_create();
}

// glColorMaterial comes before the enable so that the current colour never lands in another
// material property. Rescaling undoes the model matrix's uniform scale on the normals, which would
// otherwise change the brightness.
static void model_lighting_on() {
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_RESCALE_NORMAL);
}

static void model_lighting_off() {
  glDisable(GL_RESCALE_NORMAL);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_LIGHT0);
  glDisable(GL_LIGHTING);
}

// Also the bounds check for model_team_colors, so it must come before any indexing by team.
static bool model_team_known(int team) {
  return team == 0 || team == 1;
}

void model_set_team_color(int team, uint8_t red, uint8_t green, uint8_t blue) {
  if (!model_team_known(team))
    return;
  model_team_colors[team][0] = red;
  model_team_colors[team][1] = green;
  model_team_colors[team][2] = blue;
}

static void model_draw_buffer(const struct gl_buffer* buffer, int format) {
  if (buffer->size > 0)
    gl_buffer_draw(buffer, format);
}

static void model_draw_cubes(const struct kv6_model* model, int team) {
  model_lighting_on();
  // Texturing only switches on this combiner, which tints the lit colour by the constant
  // colour; the bound texture is never sampled.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_CONSTANT);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_CONSTANT);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PREVIOUS);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
  // GL treats a texture unit with an incomplete texture as switched off, which would drop the
  // combiner too, so a texture is bound although its content has no effect.
  glBindTexture(GL_TEXTURE_2D, texture_zero.texture_id);

  // An untinted model leaves texturing off here, so the combiner is idle and the lit voxel colours
  // pass through unchanged.
  if (model->tinted) {
    const float tint[4] = {model->tint_red, model->tint_green, model->tint_blue, 1};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, tint);
    glEnable(GL_TEXTURE_2D);
  }
  model_draw_buffer(&model->buffers[0], VERTEX_FLOAT);

  // Team voxels show at three quarters of the team colour: a green of 117 becomes 87.75 / 255,
  // about 0.344. An unknown team gives black.
  float color[4] = {0, 0, 0, 1};
  if (model_team_known(team))
    for (int k = 0; k < 3; k++)
      color[k] = (float)model_team_colors[team][k] * 0.75F / 255.0F;
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, color);
  glEnable(GL_TEXTURE_2D);
  model_draw_buffer(&model->buffers[1], VERTEX_FLOAT);

  glBindTexture(GL_TEXTURE_2D, 0);
  // Combine mode would otherwise carry over to whatever is drawn with texturing next.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDisable(GL_TEXTURE_2D);
  model_lighting_off();
}

// The length of a column is the scale the model matrix applies along that axis; the translation in
// column 3 is not a scale.
static float model_column_length(int column) {
  const float* c = &matrix_model[column * 4];
  return sqrtf(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

static void model_draw_points(const struct kv6_model* model, int team) {
  struct model_view view = {{0, 0, 0}, settings.camera_fov, {0, 0, 0}, false};
  if (model_view_state)
    model_view_state(&view);
  float fov = view.fov * (float)M_PI / 180.0F;
  // Pixels covered by one unit at distance 1: a window 600 high with a 90 degree view gives 600 /
  // (2 * 1) = 300. At model scale 0.1 and an unscaled matrix, point_size is then 300 * 1.414 * 0.1
  // = 42.42.
  float focal = (float)settings.window_height / (2.0F * tanf(fov / 2.0F));
  float lengths = model_column_length(0) + model_column_length(1) + model_column_length(2);
  float point_size = focal * 1.414F * model->scale * lengths / 3.0F;

  bool shader = gl_buffers_usable && model_program > 0;
  if (shader) {
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glUseProgram((GLuint)model_program);
    // A factor of 0 makes every distance 0 in the shader, which turns fog off without a second
    // program.
    glUniform1f(model_uniform_dist_factor, view.fog_on ? 1.0F / settings.render_distance : 0.0F);
    glUniform1f(model_uniform_size, point_size);
    glUniform3f(model_uniform_fog, view.fog[0], view.fog[1], view.fog[2]);
    glUniform3f(model_uniform_camera, view.eye[0], view.eye[1], view.eye[2]);
    glUniformMatrix4fv(model_uniform_model, 1, GL_FALSE, matrix_model);
  } else {
    if (glPointParameterfv) {
      // GL divides the size by the square root of a + b*d + c*d*d, so (0, 0, 1) means size / d:
      // 42.42 becomes about 4.24 at distance 10.
      const float attenuation[3] = {0, 0, 1};
      glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, attenuation);
      glPointSize(point_size);
    } else {
      // Without attenuation every voxel takes the size of the model's origin in view.
      float eye[3];
      // Multiplies the view matrix by the model matrix's translation column, which is where the
      // model's origin lies relative to the camera.
      for (int k = 0; k < 3; k++) {
        float sum = 0;
        for (int j = 0; j < 4; j++)
          sum += matrix_view[j * 4 + k] * matrix_model[12 + j];
        eye[k] = sum;
      }
      float distance = sqrtf(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]);
      // The floor of 0.1 prevents a division by zero when the camera sits on the origin, and
      // limits the size to ten times point_size.
      glPointSize(point_size / fmaxf(distance, 0.1F));
    }
    model_lighting_on();
  }

  // With multisampling on, GL rasterises points as discs, which would leave gaps between
  // neighbouring voxels; off, they are squares.
  if (settings.multisamples > 0)
    glDisable(GL_MULTISAMPLE);
  if (model->tinted)
    glColor3f(model->tint_red, model->tint_green, model->tint_blue);
  model_draw_buffer(&model->buffers[0], VERTEX_FLOAT_POINTS);
  // Set after the first list is drawn, since a tinted model's ordinary voxels also use the current
  // colour.
  if (model_team_known(team))
    glColor3ub((GLubyte)((float)model_team_colors[team][0] * 0.75F),
               (GLubyte)((float)model_team_colors[team][1] * 0.75F),
               (GLubyte)((float)model_team_colors[team][2] * 0.75F));
  else
    glColor3ub(0, 0, 0);
  model_draw_buffer(&model->buffers[1], VERTEX_FLOAT_POINTS);
  if (settings.multisamples > 0)
    glEnable(GL_MULTISAMPLE);

  if (shader) {
    glUseProgram(0);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
  } else {
    model_lighting_off();
    if (glPointParameterfv) {
      // These are GL's default factors, which make point size independent of distance again for
      // later drawing.
      const float constant[3] = {1, 0, 0};
      glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, constant);
    }
    glPointSize(1);
  }
}

// The uploaded flag does not record which style built the buffers, so a change of
// settings.voxlap_models must be followed by model_release_all before the next draw.
void model_draw(struct kv6_model* model, int team) {
  if (!model || model->voxel_count <= 0)
    return;
  if (!settings.voxlap_models) {
    if (!model->uploaded) {
      model_build_cubes(model);
      return;
    }
    model_draw_cubes(model, team);
    return;
  }
  if (!model->uploaded)
    model_build_points(model);
  model_draw_points(model, team);
}

// The 8 corners of the model's box in model space.
static void model_box_corners(const struct kv6_model* model, float corners[8][4]) {
  float s = model->scale;
  const float lo[3] = {-s * model->pivot_x, -s * model->pivot_z, -s * model->pivot_y};
  const float hi[3] = {s * ((float)model->size_x - model->pivot_x),
                       s * ((float)model->size_z - model->pivot_z),
                       s * ((float)model->size_y - model->pivot_y)};
  // Bits 0, 1 and 2 of c pick the high side in x, y and z: corner 5 is high x, low y, high z. The
  // w of 1 lets the matrices' translation apply.
  for (int c = 0; c < 8; c++) {
    corners[c][0] = c & 1 ? hi[0] : lo[0];
    corners[c][1] = c & 2 ? hi[1] : lo[1];
    corners[c][2] = c & 4 ? hi[2] : lo[2];
    corners[c][3] = 1;
  }
}

// out = a * b, column-major.
static void model_matrix_multiply(const float* a, const float* b, float* out) {
  // out must not be a or b, since entries are written while both are still being read.
  for (int col = 0; col < 4; col++)
    for (int row = 0; row < 4; row++) {
      float sum = 0;
      for (int k = 0; k < 4; k++)
        sum += a[k * 4 + row] * b[col * 4 + k];
      out[col * 4 + row] = sum;
    }
}

// Only ever widens the box, so the caller must start it inverted (large minimums, small maximums)
// and can then pass several models to get their joint extent. Values are after the divide by w,
// where the visible screen spans -1 to 1.
void model_screen_bounds(const struct kv6_model* model, float box[6]) {
  float view_model[16], full[16];
  model_matrix_multiply(matrix_view, matrix_model, view_model);
  model_matrix_multiply(matrix_projection, view_model, full);
  float corners[8][4];
  model_box_corners(model, corners);
  for (const auto& c : corners) {
    float p[4];
    for (int row = 0; row < 4; row++)
      p[row] = full[row] * c[0] + full[4 + row] * c[1] + full[8 + row] * c[2] + full[12 + row];
    for (int k = 0; k < 2; k++) {
      float v = p[k] / p[3];
      box[k] = fminf(box[k], v);
      box[3 + k] = fmaxf(box[3 + k], v);
    }
  }
}

// Corner 0 sets both limits, so min and max need no starting values, unlike the box of
// model_screen_bounds. All 8 corners are needed because a rotation can make any of them the
// extreme: a unit square turned 45 degrees is about 1.414 wide.
void model_world_box(const struct kv6_model* model, float min[3], float max[3]) {
  float corners[8][4];
  model_box_corners(model, corners);
  for (int c = 0; c < 8; c++) {
    matrix_transform(corners[c]);
    for (int k = 0; k < 3; k++) {
      min[k] = c == 0 ? corners[c][k] : fminf(min[k], corners[c][k]);
      max[k] = c == 0 ? corners[c][k] : fmaxf(max[k], corners[c][k]);
    }
  }
}
