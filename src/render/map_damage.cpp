#include "render/map_damage.h"

#include "platform/clock.h"
#include "platform/tesselator.h"
#include "render/matrix.h"
#include "world/map.h"

#include <GL/gl.h>

// Rebuilt at every pass; made at the first.
static struct tesselator map_damage_mesh;

// Drops stale damage and meshes the rest; true removes the entry.
static bool map_damage_prune(const void* key, void* value, void* user) {
  const struct map_damage_entry* entry = (const struct map_damage_entry*)value;
  float now = *(const float*)user;
  if (now - entry->time > 10.0F)
    return true;
  uint32_t k = *(const uint32_t*)key;
  int x = map_key_x(k), y = map_key_y(k), z = map_key_z(k);
  if (map_isair(x, y, z))
    return true;
  tesselator_set_color(&map_damage_mesh, (uint32_t)(int)(entry->damage * 1.9125F) << 24);
  // The faces the world shows: those toward air, the world wrapped around at its sides as it is
  // meshed.
  static const struct {
    int face, dx, dy, dz;
  } faces[] = {{FACE_NEG_Z, 0, 0, -1}, {FACE_POS_Z, 0, 0, 1}, {FACE_NEG_X, -1, 0, 0},
               {FACE_POS_X, 1, 0, 0},  {FACE_POS_Y, 0, 1, 0}, {FACE_NEG_Y, 0, -1, 0}};
  for (const auto& f : faces)
    if (map_isair((x + f.dx) & (map_size_x - 1), y + f.dy, (z + f.dz) & (map_size_z - 1)))
      tesselator_add_cube_face(&map_damage_mesh, f.face, x, y, z);
  return false;
}

void map_damage_render() {
  matrix_select(matrix_model);
  matrix_identity();
  matrix_upload_modelview();
  // The world's faces may be joined into larger quads whose depths differ from the unit faces'
  // in the last bits: the overlay is pulled a little toward the camera instead of drawn at equal
  // depth.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1, -1);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (!map_damage_mesh.vertices)
    tesselator_create(&map_damage_mesh, VERTEX_SHORT, false);
  tesselator_clear(&map_damage_mesh);
  float now = clock_now();
  hashtable_remove_if(&map_damage_table, &now, map_damage_prune);
  tesselator_draw(&map_damage_mesh, true);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_BLEND);
}
