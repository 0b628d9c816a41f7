// The settings and controls screens in the real window, driven through the input handlers.
#include "ui_drive.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

using namespace ui_drive;

namespace {

std::string read_file(const char* path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The value written for a name in config.ini, or "" when absent.
std::string ini_value(const std::string& ini, const char* name) {
  std::istringstream lines(ini);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(name, 0) != 0 || line.size() <= strlen(name) || line[strlen(name)] != ' ')
      continue;
    std::string value = line.substr(line.find('=') + 1);
    value.erase(0, value.find_first_not_of(' '));
    value.erase(value.find_last_not_of("\r ") + 1);
    return value;
  }
  return "";
}

// The section a name is written under in config.ini.
std::string ini_section(const std::string& ini, const char* name) {
  std::istringstream lines(ini);
  std::string line, section;
  while (std::getline(lines, line)) {
    if (line[0] == '[')
      section = line.substr(1, line.find(']') - 1);
    else if (line.rfind(name, 0) == 0)
      return section;
  }
  return "";
}

// A directory of its own whose config.ini holds entries the program does not know.
struct MenuTest : testing::Test {
  menu_window window;
  void SetUp() override {
    window.open("[client]\r\nname = Tester\r\nxres = 800\r\nyres = 600\r\n"
                "favourite_colour = teal\r\n[controls]\r\njump = 32\r\n"
                "[extra]\r\nkept = yes\r\n");
    hud_switch(&hud_settings);
    frame();
    frame();
  }
  void TearDown() override {
    window.close();
  }
  static config_key_pair* jump() {
    return config_key(BIND_JUMP);
  }
};

TEST_F(MenuTest, MainWindowSpansTheMiddleAndTabsSwitchScreens) {
  // The content panel fills the window less its padding: x 100 + 5 to 700 - 5, to the bottom.
  mu_Command* cmd = nullptr;
  mu_Command* panel = nullptr;
  while (mu_next_command(ui(), &cmd))
    if (cmd->type == MU_COMMAND_RECT && cmd->color.r == 10 && cmd->color.a == 192 && !panel)
      panel = cmd;
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->rect.x, 105);
  EXPECT_EQ(panel->rect.x + panel->rect.w, 695);
  EXPECT_EQ(panel->rect.y + panel->rect.h, 595);

  // The current tab is yellow, the others grey.
  ASSERT_NE(text("Settings"), nullptr);
  EXPECT_EQ(text("Settings")->color.b, 0);
  EXPECT_EQ(text("Settings")->color.g, 255);
  EXPECT_EQ(text("Controls")->color.b, 230);
  EXPECT_EQ(text("Servers")->pos.x, 105 + (int)(1.5F * hud_text_width(nullptr, "Servers", -1) -
                                                hud_text_width(nullptr, "Servers", -1)) /
                                              2)
      << "tab text is centred in a cell 1.5 times as wide";

  ASSERT_TRUE(click("Controls"));
  EXPECT_EQ(hud_active, &hud_controls);
  frame();
  EXPECT_NE(text("Movement"), nullptr) << all_text();
  EXPECT_EQ(text("Controls")->color.b, 0) << "now the current tab";
  // The current tab does not react.
  ASSERT_TRUE(click("Controls"));
  EXPECT_EQ(hud_active, &hud_controls);
  ASSERT_TRUE(click("Settings"));
  EXPECT_EQ(hud_active, &hud_settings);
}

TEST_F(MenuTest, ApplyingWritesTheEditedValuesAndKeepsUnknownEntries) {
  ASSERT_TRUE(type_value(beside("Game width", "800"), "1366"));
  EXPECT_EQ(settings_tmp.window_width, 1366);
  EXPECT_EQ(settings.window_width, 800) << "only the copy changes before applying";
  ASSERT_TRUE(click("Apply changes"));

  std::string ini = read_file("config.ini");
  EXPECT_EQ(ini_value(ini, "xres"), "1366") << ini;
  EXPECT_EQ(ini_value(ini, "yres"), "600");
  EXPECT_EQ(ini_value(ini, "favourite_colour"), "teal") << ini;
  EXPECT_EQ(ini_value(ini, "kept"), "yes");
  EXPECT_EQ(ini_section(ini, "kept"), "extra");

  // The window takes the new size.
  GLFWwindow* window = glfwGetCurrentContext();
  int w = 0, h = 0;
  for (int k = 0; k < 200 && w != 1366; k++) {
    glfwPollEvents();
    glfwGetWindowSize(window, &w, &h);
    usleep(10000);
  }
  EXPECT_EQ(w, 1366);
  EXPECT_EQ(h, 600);
}

TEST_F(MenuTest, NumberBoxesRoundAndStayInTheirRanges) {
  struct {
    const char* label;
    const char* typed;
    int expected;
  } ints[] = {{"Game width", "2.5", 3},
              {"Game width", "-0.4", 0},
              {"Game height", "-7", 0},
              {"Game height", "99.5", 100},
              {"Game width", "1e30", 2147483647}};
  for (const auto& c : ints) {
    char shown[32];
    int* field = strcmp(c.label, "Game width") == 0 ? &settings_tmp.window_width
                                                    : &settings_tmp.window_height;
    snprintf(shown, sizeof(shown), "%d", *field);
    ASSERT_TRUE(type_value(beside(c.label, shown), c.typed)) << c.label << " " << shown;
    EXPECT_EQ(*field, c.expected) << c.label << " typed " << c.typed;
  }

  // A float number box is raised to its minimum; a slider stops at its end.
  char sensitivity[16];
  snprintf(sensitivity, sizeof(sensitivity), "%.2f", settings_tmp.mouse_sensitivity);
  ASSERT_TRUE(type_value(beside("Mouse sensitivity", sensitivity), "-5"));
  EXPECT_EQ(settings_tmp.mouse_sensitivity, 0.0F);
  EXPECT_NE(beside("Mouse sensitivity", "0.00"), nullptr) << all_text();
  char fov[16];
  snprintf(fov, sizeof(fov), "%.2f", settings_tmp.camera_fov);
  ASSERT_TRUE(type_value(beside("Camera FOV", fov), "250"));
  EXPECT_EQ(settings_tmp.camera_fov, 100.0F);

  // Dragging the volume slider past its right end gives its maximum.
  settings_tmp.volume = 3;
  frame();
  mu_Command* vol = beside("Volume", "3");
  ASSERT_NE(vol, nullptr) << all_text();
  mu_input_mousemove(ui(), vol->pos.x, vol->pos.y + 2);
  frame();
  mu_input_mousedown(ui(), vol->pos.x, vol->pos.y + 2, MU_MOUSE_LEFT);
  frame();
  mu_input_mousemove(ui(), 790, vol->pos.y + 2);
  frame();
  mu_input_mouseup(ui(), 790, vol->pos.y + 2, MU_MOUSE_LEFT);
  frame();
  EXPECT_EQ(settings_tmp.volume, 10);
}

TEST_F(MenuTest, NameTakesAtMostFifteenCharactersAndLeavingDropsTheEdit) {
  ASSERT_TRUE(click(beside("Name", "Tester")));
  type("abcdefghijklmnopqrstuvwxyz");
  EXPECT_STREQ(settings_tmp.name, "Testerabcdefghi");
  EXPECT_STREQ(settings.name, "Tester");

  ASSERT_TRUE(click("Controls"));
  ASSERT_TRUE(click("Settings"));
  frame();
  EXPECT_STREQ(settings_tmp.name, "Tester") << "the next entry copies the live settings again";
  EXPECT_NE(beside("Name", "Tester"), nullptr);
  EXPECT_EQ(read_file("config.ini").find("Testerabc"), std::string::npos);
}

TEST_F(MenuTest, HelpButtonsOpenTheirTextAndOnlyWhereThereIsOne) {
  // "Name" has help text, "Mouse sensitivity" none.
  EXPECT_NE(beside("Name", "?"), nullptr);
  EXPECT_EQ(beside("Mouse sensitivity", "?"), nullptr);
  EXPECT_EQ(text("Ingame player name"), nullptr);
  ASSERT_TRUE(click(beside("Name", "?")));
  EXPECT_NE(text("Ingame player name"), nullptr) << all_text();

  // On the controls screen the popup names the binding in config.ini.
  ASSERT_TRUE(click("Controls"));
  ASSERT_TRUE(scroll_to("Jump", 400, 300));
  ASSERT_TRUE(click(beside("Jump", "?")));
  EXPECT_NE(text("jump"), nullptr) << all_text();
  EXPECT_EQ(text("move_forward"), nullptr);
}

TEST_F(MenuTest, KeyButtonRebindsToTheNextKeyAndResetRestoresIt) {
  ASSERT_TRUE(click("Controls"));
  ASSERT_TRUE(scroll_to("Jump", 400, 300));
  mu_Command* space = beside("Jump", "Space");
  ASSERT_NE(space, nullptr) << all_text();
  EXPECT_EQ(space->color.r, 230);
  EXPECT_EQ(beside("Jump", "Reset"), nullptr);

  ASSERT_TRUE(click(space));
  space = beside("Jump", "Space");
  ASSERT_NE(space, nullptr);
  EXPECT_EQ((int)space->color.r << 16 | space->color.g << 8 | space->color.b, 0xFF0000)
      << "the binding being rebound is red";

  key(GLFW_KEY_F7);
  EXPECT_EQ(jump()->key, GLFW_KEY_F7);
  mu_Command* f7 = beside("Jump", "F7");
  ASSERT_NE(f7, nullptr) << all_text();
  EXPECT_EQ(f7->color.r, 230) << "no longer rebinding";
  std::string ini = read_file("config.ini");
  EXPECT_EQ(ini_value(ini, "jump"), "296") << ini;
  EXPECT_EQ(ini_section(ini, "jump"), "controls");
  EXPECT_EQ(ini_value(ini, "favourite_colour"), "teal");

  // The next key goes nowhere now.
  key(GLFW_KEY_G);
  EXPECT_EQ(jump()->key, GLFW_KEY_F7);

  ASSERT_TRUE(click(beside("Jump", "Reset")));
  EXPECT_EQ(jump()->key, GLFW_KEY_SPACE);
  EXPECT_EQ(ini_value(read_file("config.ini"), "jump"), "32");
  frame();
  EXPECT_EQ(beside("Jump", "Reset"), nullptr);

  // Pressing the key button twice cancels; Escape is taken like any key.
  ASSERT_TRUE(click(beside("Jump", "Space")));
  ASSERT_TRUE(click(beside("Jump", "Space")));
  EXPECT_EQ(beside("Jump", "Space")->color.r, 230);
  key(GLFW_KEY_F7);
  EXPECT_EQ(jump()->key, GLFW_KEY_SPACE);
  ASSERT_TRUE(click(beside("Jump", "Space")));
  key(GLFW_KEY_ESCAPE);
  EXPECT_EQ(jump()->key, GLFW_KEY_ESCAPE);
}

TEST_F(MenuTest, ClosedCategoryHidesItsBindings) {
  ASSERT_TRUE(click("Controls"));
  ASSERT_TRUE(scroll_to("Jump", 400, 300));
  ASSERT_TRUE(click("Movement"));
  EXPECT_EQ(text("Jump"), nullptr);
  EXPECT_NE(text("Movement"), nullptr);
  EXPECT_TRUE(scroll_to("Select spade", 400, 300)) << "other categories stay open";
  EXPECT_EQ(text("Jump"), nullptr);
}

} // namespace
