#include "render/map_damage.h"

#include "platform/tesselator.h"
#include "platform/window.h"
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
  static const int faces[] = {FACE_NEG_Z, FACE_POS_Z, FACE_NEG_X,
                              FACE_POS_X, FACE_POS_Y, FACE_NEG_Y};
  for (int face : faces)
    tesselator_add_cube_face(&map_damage_mesh, face, x, y, z);
  return false;
}

void map_damage_render() {
  matrix_select(matrix_model);
  matrix_identity();
  matrix_upload_modelview();
  glDepthFunc(GL_EQUAL);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (!map_damage_mesh.vertices)
    tesselator_create(&map_damage_mesh, VERTEX_SHORT, false);
  tesselator_clear(&map_damage_mesh);
  float now = window_clock();
  hashtable_remove_if(&map_damage_table, &now, map_damage_prune);
  tesselator_draw(&map_damage_mesh, true);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);
}
