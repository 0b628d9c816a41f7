/*
 * Reads back what a small GL window shows through the screenshot function, and checks the names
 * given to keys and buttons. Each screenshot test gets a freshly painted window from the fixture,
 * saves it to a PNG, then inspects the file itself with libpng or as raw bytes. The key name test
 * opens no window and brackets its own GLFW start and stop.
 */
#include "platform/window.h"

#include "gl_window.h"

#include "core/config.h"
#include "core/file.h"

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A hidden window whose lower half is blue and upper half red, with alpha 0 everywhere.
struct ScreenshotTest : testing::Test {
  GlWindow gl;
  void SetUp() override {
    ASSERT_TRUE(gl.open(64, 32));
    glClearColor(0, 0, 1, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // GL counts rows from the bottom, so y 16 to 31 is the upper half; the first clear, without
    // the scissor, painted all 32 rows blue.
    glScissor(0, 16, 64, 16);
    glClearColor(1, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glFinish();
  }
  void TearDown() override {
    // Googletest calls this even when the assertion in SetUp fails, so it can follow a failed
    // open.
    gl.close();
  }
};

TEST_F(ScreenshotTest, ImageIsOpaqueAndRunsFromTheTopRowDown) {
  char pattern[] = "/tmp/corvane-shot-XXXXXX";
  // mkdtemp writes the final name into its argument, which is why pattern is an array and not a
  // string literal.
  std::string path = std::string(mkdtemp(pattern)) + "/shot.png";
  ASSERT_TRUE(window_screenshot(path.c_str(), 64, 32));

  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  ASSERT_EQ(image.width, 64u);
  ASSERT_EQ(image.height, 32u);
  // The format must be set before PNG_IMAGE_SIZE, which derives the byte count from it: 64 * 32 *
  // 4 = 8192.
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));

  // Packs a pixel as 0xRRGGBBAA, so opaque red reads 0xFF0000FF; the last byte is FF although the
  // window was cleared with alpha 0.
  auto pixel = [&](int x, int y) {
    const unsigned char* p = &pixels[(size_t)(y * 64 + x) * 4];
    return (unsigned)p[0] << 24 | (unsigned)p[1] << 16 | (unsigned)p[2] << 8 | p[3];
  };
  EXPECT_EQ(pixel(0, 0), 0xFF0000FFu) << "the first row is the top: red";
  EXPECT_EQ(pixel(63, 15), 0xFF0000FFu);
  EXPECT_EQ(pixel(0, 16), 0x0000FFFFu) << "the lower half: blue";
  EXPECT_EQ(pixel(63, 31), 0x0000FFFFu);
}

// The image is written whole or not at all: a write that fails half way leaves the file that
// stood under the name as it was, and nothing beside it.
TEST_F(ScreenshotTest, AWriteThatFailsHalfWayLeavesTheOldFile) {
  char pattern[] = "/tmp/corvane-shot-XXXXXX";
  std::string path = std::string(mkdtemp(pattern)) + "/shot.png";
  auto read = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::ofstream(path, std::ios::binary) << "an older picture";
  file_fail_write = 1;
  EXPECT_FALSE(window_screenshot(path.c_str(), 64, 32));
  EXPECT_EQ(file_fail_write, 0) << "the write was made";
  // The expectation above doesn't stop the test, so the reset keeps a leftover count from reaching
  // the second screenshot.
  file_fail_write = 0;
  EXPECT_EQ(read(path), "an older picture");
  EXPECT_NE(access((path + ".part").c_str(), F_OK), 0);
  ASSERT_TRUE(window_screenshot(path.c_str(), 64, 32));
  // A PNG file starts with a non-ASCII byte, followed by these three letters.
  EXPECT_EQ(read(path).substr(1, 3), "PNG");
  EXPECT_NE(access((path + ".part").c_str(), F_OK), 0);
}

TEST_F(ScreenshotTest, UnwritablePathFails) {
  EXPECT_FALSE(window_screenshot("/nonexistent/dir/shot.png", 64, 32));
  EXPECT_FALSE(window_screenshot("/tmp/never.png", 0, 32));
}

} // namespace

namespace {

TEST(WindowKeyName, KeysWithoutALayoutNameGetEnglishNames) {
  ASSERT_TRUE(glfwInit());
  struct {
    int key;
    const char* name;
  } cases[] = {
      {GLFW_KEY_SPACE, "Space"},
      {GLFW_KEY_LEFT_SHIFT, "Left Shift"},
      {GLFW_KEY_F7, "F7"},
      {GLFW_KEY_KP_ADD, "Keypad +"},
      {GLFW_KEY_ESCAPE, "Escape"},
      {GLFW_KEY_RIGHT_CONTROL, "Right Control"},
      {GLFW_KEY_W, "W"},
      {GLFW_KEY_SLASH, "/"},
      {GLFW_KEY_UNKNOWN, "None"},
      {GLFW_KEY_LAST + 1, "Key 349"},
      {CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_LEFT, "Left button"},
      {CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_RIGHT, "Right button"},
      {CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_MIDDLE, "Middle button"},
      {CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_4, "Mouse 4"},
      {CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_8, "Mouse 8"},
      {CONFIG_WHEEL_UP, "Wheel up"},
      {CONFIG_WHEEL_DOWN, "Wheel down"},
  };
  for (const auto& c : cases) {
    char buffer[32];
    int length = window_key_name(c.key, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, c.name) << c.key;
    EXPECT_EQ(length, (int)strlen(c.name));
  }
  char small[4];
  // The result is the length stored, not the length wanted: three of ten characters plus the
  // terminator fill the four bytes.
  EXPECT_EQ(window_key_name(GLFW_KEY_LEFT_SHIFT, small, sizeof(small)), 3);
  EXPECT_STREQ(small, "Lef");
  glfwTerminate();
}

} // namespace
