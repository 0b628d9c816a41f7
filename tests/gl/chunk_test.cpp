/*
 * Passes chunk results through chunk_result_queue and checks what chunk_update leaves behind in
 * the chunk, its GL objects and the minimap texture. One test builds its results by hand, the
 * other meshes a real map with world_mesh_now. Both open a window first, as adoption uploads to
 * GL, and both share the global chunks array, indexed [z][x]. A mesh has to be made after the map
 * edits it should show and adopted before the next map_load.
 */
#include "render/chunk.h"

#include "gl_window.h"
#include "platform/texture.h"
#include "world/map.h"
#include "world_load.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A finished mesh of quads quads for a chunk, with a tile of one colour.
struct chunk_result make_result(struct chunk* c, int quads, int max_y, uint8_t shade) {
  // Zeroed first, so that what is not set below, such as the texels, is empty.
  struct chunk_result r = {};
  r.x = c->x;
  r.z = c->z;
  r.max_y = max_y;
  // Stamped with the map now loaded: a result of another generation would be dropped instead of
  // adopted.
  r.generation = map_generation();
  tesselator_create(&r.mesh, VERTEX_SHORT, false);
  for (int q = 0; q < quads; q++)
    tesselator_add_cube_face(&r.mesh, FACE_POS_Y, c->x * 16 + q % 16, 3, c->z * 16 + q / 16);
  // From malloc, and not freed by the test: the tile goes with the result into the queue, and
  // chunk_update disposes of it.
  r.minimap_tile = (uint8_t*)malloc(16 * 16 * 4);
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
  // The two results for c stand on either side of the other chunk's, so the later one has to
  // replace an earlier one that is not its neighbour in the queue.
  struct chunk_result results[] = {make_result(c, 10, 20, 0x40), make_result(other, 2, 5, 0x20),
                                   make_result(c, 3, 7, 0x80)};
  for (auto& r : results)
    bqueue_put(&chunk_result_queue, &r);
  chunk_update();

  EXPECT_EQ(bqueue_size(&chunk_result_queue), 0);
  EXPECT_TRUE(c->created);
  EXPECT_EQ(c->max_y, 7) << "the result taken last wins";
  EXPECT_EQ(c->buffer.size, 3u * 4u);
  EXPECT_TRUE(other->created);
  EXPECT_EQ(other->max_y, 5);
  EXPECT_FALSE(chunks[4][4].created) << "chunks without a mesh stay uncreated";

  std::vector<uint8_t> minimap(512 * 512 * 4);
  glBindTexture(GL_TEXTURE_2D, texture_minimap.texture_id);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, minimap.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  // The red byte of a texel; memset gave a tile's four channels the same shade. Chunk [4][3]
  // covers x 48 to 63 and z 64 to 79, so x = 64 is already the next chunk's.
  auto texel = [&](int x, int z) { return minimap[((size_t)z * 512 + x) * 4]; };
  EXPECT_EQ(texel(48, 64), 0x80);
  EXPECT_EQ(texel(63, 79), 0x80);
  EXPECT_EQ(texel(64, 64), 0x00) << "only the chunk's own texels";
  EXPECT_EQ(texel(0, 0), 0x20);

  chunk_update(); // nothing waiting: nothing changes
  EXPECT_EQ(c->max_y, 7);
  texture_release(&texture_minimap);
  gl.close();
}

// A chunk's texture follows its meshes: made for one whose joined quads have several colours
// and holding their texels, freed for one without, and freed with the buffers.
TEST(ChunkAdoption, TheTextureFollowsTheMeshes) {
  GlWindow gl;
  ASSERT_TRUE(gl.open(16, 16));
  static bool ready = (map_init(), chunk_prepare(), true);
  (void)ready;
  texture_upload_pixels(&texture_minimap, 512, 512, nullptr, true);
  struct chunk* c = &chunks[5][7];
  // Without the callback the edits below mark no chunks for meshing. It is put back once the floor
  // is loaded again.
  void (*notify)(int, int, int) = map_on_block_change;
  map_on_block_change = nullptr;
  map_load(nullptr, 0);
  // A layer of stripes on the floor of the chunk: one quad on top, of several colours.
  for (int x = 0; x < 16; x++)
    for (int z = 0; z < 16; z++)
      map_set(7 * 16 + x, 1, 5 * 16 + z, x % 2 ? 0x204080 : 0x802040);
  struct chunk_result striped = world_mesh_now(7, 5);
  ASSERT_NE(striped.texels.pixels, nullptr);
  // Copied before the result is queued, because its pixels are gone once chunk_update has taken
  // it.
  std::vector<uint8_t> sent(striped.texels.pixels,
                            striped.texels.pixels +
                                striped.texels.width * striped.texels.height * 4);
  const int width = striped.texels.width, height = striped.texels.height;
  bqueue_put(&chunk_result_queue, &striped);
  EXPECT_EQ(chunk_update(), 1);
  ASSERT_NE(c->texture, 0u);
  EXPECT_TRUE(glIsTexture(c->texture));
  EXPECT_EQ(c->texture_size[0], width);
  EXPECT_GE(c->texture_size[1], height);
  std::vector<uint8_t> held((size_t)c->texture_size[0] * c->texture_size[1] * 4);
  glBindTexture(GL_TEXTURE_2D, c->texture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, held.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  // The texture may have more rows than the mesh sent, but it is equally wide, so the sent rows
  // lie packed at its start and one comparison covers them.
  EXPECT_EQ(memcmp(held.data(), sent.data(), sent.size()), 0) << "the texels as meshed";

  // The floor alone is of one colour: no texels, and the texture goes.
  map_load(nullptr, 0);
  map_on_block_change = notify;
  // The GL name is kept here, since c->texture becomes 0 and GL is asked about the old one.
  uint32_t texture = c->texture;
  struct chunk_result plain = world_mesh_now(7, 5);
  EXPECT_EQ(plain.texels.pixels, nullptr);
  bqueue_put(&chunk_result_queue, &plain);
  EXPECT_EQ(chunk_update(), 1);
  EXPECT_EQ(c->texture, 0u);
  EXPECT_FALSE(glIsTexture(texture));

  // Six blocks of different colours, at x = 0, 3, 6, 9, 12 and 15, bring the texture back for the
  // release below.
  for (int x = 0; x < 16; x += 3)
    map_set(7 * 16 + x, 1, 5 * 16, 0x102030 * (uint32_t)(x + 1));
  struct chunk_result again = world_mesh_now(7, 5);
  bqueue_put(&chunk_result_queue, &again);
  chunk_update();
  texture = c->texture;
  ASSERT_NE(texture, 0u);
  chunk_release_buffers();
  EXPECT_EQ(c->texture, 0u);
  EXPECT_FALSE(glIsTexture(texture));
  chunk_queue_updates(); // the marks of the edits, left to no worker
  bqueue_clear(&chunk_work_queue);
  map_load(nullptr, 0);
  texture_release(&texture_minimap);
  gl.close();
}

} // namespace
