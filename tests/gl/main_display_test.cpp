/*
 * Runs display() on small hud screens whose callbacks paint a red window with one green icon and
 * note what they were given, then checks the notes and the pixels drawn. The callbacks share
 * file-level variables with the tests: icon_square and window_size are set before display(), and
 * the seen_ values are read after it. The icon's image is plain white and takes the green text
 * colour, so counting green pixels along a row measures how wide the icon was drawn.
 */
#include "main_display.h"

#include "core/settings.h"
#include "gl_window.h"
#include "hud/hud.h"
#include "platform/font.h"
#include "platform/texture.h"
#include "test_reset.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

float seen_sx, seen_sy;
bool seen_ui;
int seen_padding, seen_spacing, seen_title, seen_scrollbar, seen_thumb;
char icon_square;
int window_size = 64;
struct texture white;

// A full-window panel in red with one row holding a green icon (id 2) 40 wide and 20 high.
void overlay(ui_context* ui, float sx, float sy) {
  seen_ui = ui != nullptr;
  seen_sx = sx;
  seen_sy = sy;
  if (!ui)
    return;
  // The metrics are noted before the padding is set to 0 for the drawing below; the other way
  // round the test would read back its own 0.
  seen_padding = ui->style.padding;
  seen_spacing = ui->style.spacing;
  seen_title = ui->style.title_height;
  seen_scrollbar = ui->style.scrollbar_size;
  seen_thumb = ui->style.thumb_size;
  ui->style.padding = 0;
  ui->style.colors[UI_COLOR_WINDOW_BG] = ui_rgba(255, 0, 0, 255);
  // The button is red in both states, so only the icon is green, wherever the pointer happens to
  // be.
  ui->style.colors[UI_COLOR_BUTTON] = ui_rgba(255, 0, 0, 255);
  ui->style.colors[UI_COLOR_BUTTON_HOVER] = ui_rgba(255, 0, 0, 255);
  ui->style.colors[UI_COLOR_TEXT] = ui_rgba(0, 255, 0, 255);
  if (ui_begin_window(ui, "test", ui_rect{0, 0, window_size, 64},
                      UI_OPT_NOTITLE | UI_OPT_NOSCROLL)) {
    const int widths[] = {40};
    ui_layout_row(ui, 1, widths, 20);
    ui_button(ui, "", UI_ICON_CHECK, 0);
    ui_end_window(ui);
  }
}

struct texture* icon(int id, char* square) {
  *square = icon_square;
  return id == UI_ICON_CHECK ? &white : nullptr;
}

struct DisplayTest : testing::Test {
  GlWindow gl;
  char saved[4096];
  void SetUp() override {
    test_reset();
    ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
    ASSERT_EQ(chdir(RUN_DIR), 0); // the fonts
    ASSERT_TRUE(gl.open(64, 64));
    settings.window_width = 64;
    settings.window_height = 64;
    font_init();
    uint8_t* pixels = (uint8_t*)malloc(4 * 4 * 4);
    memset(pixels, 255, 4 * 4 * 4);
    texture_upload_pixels(&white, 4, 4, pixels, true);
  }
  void TearDown() override {
    // Released while the window's GL context still exists, as its GL object cannot be deleted
    // after that.
    texture_release(&white);
    font_reset();
    gl.close();
    EXPECT_EQ(chdir(saved), 0);
    test_reset();
  }
  // Green pixels of the row y (from the top), counted from the left.
  int green_run(int y) {
    // Stops at the first pixel that is not green, so a row that does not start with the icon
    // counts 0. GL counts rows from the bottom: y = 5 reads row 58.
    int n = 0;
    while (n < 64 && GlWindow::pixel(n, 63 - y) == 0x00FF00)
      n++;
    return n;
  }
};

TEST_F(DisplayTest, OverlayGetsTheScalesAndTheUiIsDrawnWithItsIcons) {
  static ui_context ui;
  struct hud_screen screen = {};
  screen.draw_overlay = overlay;
  screen.icon_image = icon;
  hud_switch(&screen);
  display();
  EXPECT_FALSE(seen_ui);
  // The scales are relative to an 800 x 600 screen, so a window of 64 x 64 gives 0.08 across and
  // about 0.107 down.
  EXPECT_FLOAT_EQ(seen_sx, 64.0F / 800.0F);
  EXPECT_FLOAT_EQ(seen_sy, 64.0F / 600.0F);

  screen.ui = &ui;
  hud_switch(&screen);
  icon_square = 0;
  display();
  EXPECT_TRUE(seen_ui);
  EXPECT_EQ(GlWindow::pixel(32, 10), 0xFF0000u) << "the window's background";
  EXPECT_EQ(green_run(5), 40) << "the icon fills its 40 x 20 rectangle";
  EXPECT_EQ(GlWindow::pixel(10, 63 - 25), 0xFF0000u) << "below the row";
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));

  icon_square = 1;
  display();
  EXPECT_EQ(green_run(5), 20) << "the square flag draws a square of the smaller side";

  // A window narrower than its row clips what it draws.
  icon_square = 0;
  window_size = 30;
  display();
  // Restored at once because the variable outlives this test and overlay() reads it in the others.
  window_size = 64;
  EXPECT_EQ(green_run(5), 30) << "the icon is cut at the window's edge";
  EXPECT_EQ(GlWindow::pixel(45, 63 - 5), 0x80E8FFu & 0xFFFFFF) << "the clear colour beyond";
}

TEST_F(DisplayTest, UiMetricsFollowTheWindowHeight) {
  static ui_context ui;
  struct hud_screen screen = {};
  screen.draw_overlay = overlay;
  screen.ui = &ui;
  hud_switch(&screen);
  // Only the settings change and the real window stays 64 x 64, so the expected values show that
  // the metrics follow the settings.
  settings.window_width = 1600;
  settings.window_height = 1200;
  display();
  EXPECT_FLOAT_EQ(seen_sx, 2.0F);
  EXPECT_FLOAT_EQ(seen_sy, 2.0F);
  EXPECT_EQ(seen_padding, 15);
  EXPECT_EQ(seen_spacing, 12);
  EXPECT_EQ(seen_title, 72);
  EXPECT_EQ(seen_scrollbar, 24);
  EXPECT_EQ(seen_thumb, 16);
}

} // namespace
