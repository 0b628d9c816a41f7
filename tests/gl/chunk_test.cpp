/*
 * Builds small chunk meshes by hand, puts them in the result queue and lets a single chunk_update
 * take them all. It then checks the chunks' fields and reads the minimap texture back from GL. The
 * two results for one chunk differ in quads, height and shade, so each check shows which of them
 * won.
 */
#include "render/chunk.h"

#include "gl_window.h"
#include "platform/texture.h"
#include "world/map.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A finished mesh of quads quads for a chunk, with a tile of one colour.
struct chunk_result make_result(struct chunk* c, int quads, int max_y, uint8_t shade) {
  struct chunk_result r = {};
  r.x = c->x;
  r.z = c->z;
  r.max_y = max_y;
  // Stamped with the current world, since chunk_update drops the mesh of a replaced one.
  r.generation = map_generation();
  tesselator_create(&r.mesh, VERTEX_SHORT, false);
  for (int q = 0; q < quads; q++)
    tesselator_add_cube_face(&r.mesh, FACE_POS_Y, c->x * 16 + q % 16, 3, c->z * 16 + q / 16);
  r.minimap_tile = (uint8_t*)malloc(16 * 16 * 4);
  // One byte fills all four channels, so any channel of a texel gives the shade.
  memset(r.minimap_tile, shade, 16 * 16 * 4);
  return r;
}

TEST(ChunkAdoption, NewestResultPerChunkIsUploadedAndEveryResultFreed) {
  GlWindow gl;
  ASSERT_TRUE(gl.open(16, 16));
  static bool ready = (map_init(), chunk_prepare(), true);
  (void)ready;
  uint8_t* empty = (uint8_t*)calloc(512 * 512, 4);
  texture_upload_pixels(&texture_minimap, 512, 512, empty, true);

  struct chunk* c = &chunks[4][3];
  struct chunk* other = &chunks[0][0];
  EXPECT_FALSE(c->created);
  struct chunk_result results[] = {make_result(c, 10, 20, 0x40), make_result(other, 2, 5, 0x20),
                                   make_result(c, 3, 7, 0x80)};
  for (auto& r : results)
    bqueue_put(&chunk_result_queue, &r);
  chunk_update();

  EXPECT_EQ(bqueue_size(&chunk_result_queue), 0);
  EXPECT_TRUE(c->created);
  EXPECT_EQ(c->max_y, 7) << "the result taken last wins";
  // Three quads of four vertices; the earlier result would give 40.
  EXPECT_EQ(c->buffer.size, 3u * 4u);
  EXPECT_TRUE(other->created);
  EXPECT_EQ(other->max_y, 5);
  EXPECT_FALSE(chunks[4][4].created) << "chunks without a mesh stay uncreated";

  std::vector<uint8_t> minimap(512 * 512 * 4);
  glBindTexture(GL_TEXTURE_2D, texture_minimap.texture_id);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, minimap.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  auto texel = [&](int x, int z) { return minimap[((size_t)z * 512 + x) * 4]; };
  // Chunk x = 3, z = 4 covers texels 48 ... 63 by 64 ... 79, so these two are opposite corners.
  EXPECT_EQ(texel(48, 64), 0x80);
  EXPECT_EQ(texel(63, 79), 0x80);
  EXPECT_EQ(texel(64, 64), 0x00) << "only the chunk's own texels";
  EXPECT_EQ(texel(0, 0), 0x20);

  chunk_update(); // nothing waiting: nothing changes
  EXPECT_EQ(c->max_y, 7);
  texture_release(&texture_minimap);
  gl.close();
}

} // namespace
