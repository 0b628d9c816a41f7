// The map writer: what it writes parses back to the same world.
#include "server_internal.h"
#include "vxlgen.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using byte_vector = std::vector<uint8_t>;

static byte_vector read_file(const char* path) {
  byte_vector out;
  FILE* f = fopen(path, "rb");
  if (!f)
    return out;
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
    out.insert(out.end(), buffer, buffer + n);
  fclose(f);
  return out;
}

// Same solid bitmap and the same colour on every exposed block.
static void expect_same_world(const struct voxel_map* a, const struct voxel_map* b) {
  size_t words = (size_t)a->width * a->height * a->depth / 32;
  ASSERT_EQ(memcmp(a->solids, b->solids, words * 4), 0) << "the solid blocks differ";
  int wrong = 0;
  for (int y = 0; y < a->height; y++)
    for (int x = 0; x < a->width; x++)
      for (int z = 0; z < a->depth; z++)
        if (voxel_map_is_solid(a, x, y, z) && voxel_map_is_exposed(a, x, y, z) &&
            voxel_map_get_color(a, x, y, z) != voxel_map_get_color(b, x, y, z) && wrong++ < 5)
          ADD_FAILURE() << "colour at " << x << "," << y << "," << z;
  EXPECT_EQ(wrong, 0);
}

static void round_trip(const byte_vector& source, void (*edit)(struct voxel_map*)) {
  struct voxel_map original, again;
  ASSERT_TRUE(voxel_map_create(&original, 512, 512, 64, source.data(), source.size()));
  if (edit)
    edit(&original);
  byte_vector written = server_map_write_vxl(&original);
  ASSERT_TRUE(voxel_map_create(&again, 512, 512, 64, written.data(), written.size()));
  expect_same_world(&original, &again);
  // Writing the parsed copy gives the same bytes again.
  EXPECT_TRUE(server_map_write_vxl(&again) == written);
  voxel_map_free(&original);
  voxel_map_free(&again);
}

// Caves, overhangs, a floating block, a hole through to the bottom and a cleared column.
static void carve(struct voxel_map* m) {
  for (int z = 20; z < 63; z++)
    voxel_map_set_air(m, 10, 10, z);
  for (int z = 0; z < 64; z++)
    voxel_map_set_air(m, 11, 10, z);
  for (int x = 100; x < 110; x++)
    for (int z = 40; z < 50; z++)
      voxel_map_set_air(m, x, 200, z);
  voxel_map_set_block(m, 300, 300, 5, 0x123456);
  voxel_map_set_block(m, 301, 300, 0, 0x654321);
}

TEST(MapWriter, RoundTrips) {
  vxlgen_world world;
  vxlgen_generate(&world, VXLGEN_HILLS, 7);
  byte_vector hills = vxlgen_encode(&world);
  round_trip(hills, nullptr);
  round_trip(hills, carve);
  byte_vector real = read_file(SHARED_FIXTURES_DIR "/real-a.vxl");
  if (real.empty())
    GTEST_SKIP() << "no shared fixtures at " SHARED_FIXTURES_DIR;
  round_trip(real, carve);
}

// A map path where something other than a regular file stands is refused at once, naming it,
// and the map served stays as it was; the program given one ends with an error, never waiting.
TEST(MapFile, WhatIsNoRegularFileIsRefusedAtOnce) {
  char pattern[] = "/tmp/corvane-server-map-XXXXXX";
  std::string dir = mkdtemp(pattern);
  std::string fifo = dir + "/map.vxl", folder = dir + "/folder.vxl";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(server_map_generate("flat", 3), 1);
  for (const std::string& path : {fifo, folder, dir + "/missing.vxl"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(server_map_load_file(path.c_str()), -1);
    EXPECT_EQ(srv.map_name, "flat") << "the map is unchanged";
    EXPECT_TRUE(srv.map_loaded);
  }
  server_map_free();

  std::string log = dir + "/stderr.txt";
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 2);
    execl(LOCALSERVER_PATH, "localserver", "--port", "0", "--http-port", "-1", "--map",
          fifo.c_str(), (char*)nullptr);
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  pid_t done = 0;
  for (int k = 0; k < 500 && done == 0; k++) {
    done = waitpid(pid, &status, WNOHANG);
    if (done == 0)
      usleep(10000);
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the server still waits on the FIFO after 5 s";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  byte_vector bytes = read_file(log.c_str());
  std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("cannot open map '" + fifo + "': not a regular file"), std::string::npos)
      << text;
}
