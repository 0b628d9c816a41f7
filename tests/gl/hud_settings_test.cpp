// The settings and controls screens in the real window, driven through the input handlers.
#include "ui_drive.h"
#include "world_load.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace ui_drive;

namespace {

// Copies the whole file through its stream buffer. A file that cannot be opened yields an empty
// string, so a missing config.ini shows up as failed value comparisons and not as an error here.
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
    // The name has to start the line and be followed by a space, so a longer name with the same
    // beginning does not match. The length test comes first because the index after it must lie
    // inside the line.
    if (line.rfind(name, 0) != 0 || line.size() <= strlen(name) || line[strlen(name)] != ' ')
      continue;
    // getline splits at "\n" only, so the "\r" of a CRLF line is still at the end. From "xres =
    // 1366\r" the part after "=" is " 1366\r", which is trimmed to "1366". A value of blanks alone
    // is trimmed to "".
    std::string value = line.substr(line.find('=') + 1);
    value.erase(0, value.find_first_not_of(' '));
    value.erase(value.find_last_not_of("\r ") + 1);
    return value;
  }
  return "";
}

// The section a name is written under in config.ini.
std::string ini_section(const std::string& ini, const char* name) {
  // Remembers the latest header passed and returns it at the first line that starts with the name.
  // "[controls]" has its bracket at index 9, so 8 characters are taken from index 1. A name ahead
  // of the first header gives "", the same as an absent one.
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
    // The tests find number boxes by the text in them, so "800", "600" and "Tester" here must
    // agree with the literals they look for. The 32 for jump is the GLFW code of the space bar,
    // shown as "Space".
    window.open("[client]\r\nname = Tester\r\nxres = 800\r\nyres = 600\r\n"
                "favourite_colour = teal\r\n[controls]\r\njump = 32\r\n"
                "[extra]\r\nkept = yes\r\n");
    // The screen is entered and drawn before the test body starts, so the first lookup of a label
    // already has commands to search.
    hud_switch(&hud_settings);
    frame();
    frame();
  }
  void TearDown() override {
    window.close();
  }
  // Looks the entry up on each call, so a check made after a rebinding reads the current key.
  static config_key_pair* jump() {
    return config_key(BIND_JUMP);
  }
};

TEST_F(MenuTest, MainWindowSpansTheMiddleAndTabsSwitchScreens) {
  // The content panel fills the window less its padding, x 100 + 5 to 700 - 5, down to the row
  // of the Apply button, which ends at the bottom.
  ui_command* cmd = nullptr;
  ui_command* panel = nullptr;
  while (ui_next_command(ui(), &cmd))
    if (cmd->type == UI_COMMAND_RECT && cmd->color.r == 10 && cmd->color.a == 192 && !panel)
      panel = cmd;
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->rect.x, 105);
  EXPECT_EQ(panel->rect.x + panel->rect.w, 695);
  ASSERT_NE(text("Apply changes"), nullptr);
  EXPECT_LT(panel->rect.y + panel->rect.h, text("Apply changes")->pos.y);
  EXPECT_GT(text("Apply changes")->pos.y + hud_text_height(nullptr), 595 - 15);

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
  EXPECT_NE(text("Block"), nullptr) << all_text();
  EXPECT_EQ(text("Controls")->color.b, 0) << "now the current tab";
  // The current tab does not react.
  ASSERT_TRUE(click("Controls"));
  EXPECT_EQ(hud_active, &hud_controls);
  ASSERT_TRUE(click("Settings"));
  EXPECT_EQ(hud_active, &hud_settings);
}

TEST_F(MenuTest, ApplyingWritesTheEditedValuesAndKeepsUnknownEntries) {
  ASSERT_TRUE(type_value(beside("Window width", "800"), "1366"));
  EXPECT_EQ(hud_settings_edited.window_width, 1366);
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

TEST_F(MenuTest, ASizeTheWindowCannotTakeIsNotApplied) {
  for (const char* typed : {"20000", "0"}) {
    ASSERT_TRUE(type_value(beside("Window width", "800"), "1024"));
    ASSERT_TRUE(type_value(beside("Window height", "600"), typed)) << typed;
    ASSERT_TRUE(click("Apply changes"));
    EXPECT_EQ(settings.window_width, 800) << typed;
    EXPECT_EQ(settings.window_height, 600) << typed;
    EXPECT_EQ(hud_settings_edited.window_height, 600) << "the screen shows what is used";
    EXPECT_NE(text("Size refused, using 800 x 600"), nullptr) << all_text();
    std::string ini = read_file("config.ini");
    EXPECT_EQ(ini_value(ini, "xres"), "800") << ini;
    EXPECT_EQ(ini_value(ini, "yres"), "600") << ini;
    frame();
  }
}

TEST_F(MenuTest, NumberBoxesRoundAndStayInTheirRanges) {
  struct {
    const char* label;
    const char* typed;
    int expected;
  } ints[] = {{"Window width", "2.5", 3},
              {"Window width", "-0.4", 0},
              {"Window height", "-7", 0},
              {"Window height", "99.5", 100},
              {"Window width", "1e30", 2147483647}};
  for (const auto& c : ints) {
    char shown[32];
    int* field = strcmp(c.label, "Window width") == 0 ? &hud_settings_edited.window_width
                                                      : &hud_settings_edited.window_height;
    snprintf(shown, sizeof(shown), "%d", *field);
    ASSERT_TRUE(type_value(beside(c.label, shown), c.typed)) << c.label << " " << shown;
    EXPECT_EQ(*field, c.expected) << c.label << " typed " << c.typed;
  }

  // A float number box is raised to its minimum; a slider stops at its end.
  char sensitivity[16];
  snprintf(sensitivity, sizeof(sensitivity), "%.2f", hud_settings_edited.mouse_sensitivity);
  ASSERT_TRUE(type_value(beside("Mouse sensitivity", sensitivity), "-5"));
  EXPECT_EQ(hud_settings_edited.mouse_sensitivity, 0.0F);
  EXPECT_NE(beside("Mouse sensitivity", "0.00"), nullptr) << all_text();
  char fov[16];
  snprintf(fov, sizeof(fov), "%.2f", hud_settings_edited.camera_fov);
  ASSERT_TRUE(type_value(beside("Field of view", fov), "250"));
  EXPECT_EQ(hud_settings_edited.camera_fov, 100.0F);

  // Dragging the volume slider past its right end gives its maximum.
  hud_settings_edited.volume = 3;
  ASSERT_TRUE(scroll_to("Volume", 400, 300));
  ui_command* vol = beside("Volume", "3");
  ASSERT_NE(vol, nullptr) << all_text();
  ui_input_mousemove(ui(), vol->pos.x, vol->pos.y + 2);
  frame();
  ui_input_mousedown(ui(), vol->pos.x, vol->pos.y + 2, UI_MOUSE_LEFT);
  frame();
  ui_input_mousemove(ui(), 790, vol->pos.y + 2);
  frame();
  ui_input_mouseup(ui(), 790, vol->pos.y + 2, UI_MOUSE_LEFT);
  frame();
  EXPECT_EQ(hud_settings_edited.volume, 10);
}

TEST_F(MenuTest, NameTakesAtMostFifteenCharactersAndLeavingDropsTheEdit) {
  ASSERT_TRUE(click(beside("Player name", "Tester"))); // the caret where it was clicked
  key(GLFW_KEY_END);
  type("abcdefghijklmnopqrstuvwxyz");
  EXPECT_STREQ(hud_settings_edited.name, "Testerabcdefghi");
  EXPECT_STREQ(settings.name, "Tester");

  ASSERT_TRUE(click("Controls"));
  ASSERT_TRUE(click("Settings"));
  frame();
  EXPECT_STREQ(hud_settings_edited.name, "Tester")
      << "the next entry copies the live settings again";
  EXPECT_NE(beside("Player name", "Tester"), nullptr);
  EXPECT_EQ(read_file("config.ini").find("Testerabc"), std::string::npos);
}

// The help lines the last frame drew (in the help's colour), joined by spaces.
std::string shown_help(int* outside) {
  std::string joined;
  ui_command* cmd = nullptr;
  while (ui_next_command(ui(), &cmd)) {
    if (cmd->type != UI_COMMAND_TEXT || cmd->color.r != 170 || cmd->color.g != 205)
      continue;
    joined += (joined.empty() ? "" : " ") + std::string(cmd->text);
    // Inside the content panel, x 105 to 695, and so inside the 800 x 600 window.
    *outside += cmd->pos.x < 105 || cmd->pos.x + hud_text_width(nullptr, cmd->text, -1) > 695 ||
                cmd->pos.y < 0 || cmd->pos.y + hud_text_height(nullptr) > 600;
  }
  return joined;
}

// Each row's "?" shows its help under the row, wrapped inside the window, and hides it again.
TEST_F(MenuTest, EveryHelpOpensUnderItsRowInsideTheWindow) {
  ASSERT_EQ(settings.window_width, 800);
  // In the screen's order (the list is turned down only); the size is chosen on a row of its own.
  std::vector<std::pair<std::string, std::string>> rows;
  for (int k = 0; const struct settings_row* row = settings_screen_row(k); k++)
    if (row == settings_find("xres"))
      rows.push_back({"Resolution", ""});
    else if (row != settings_find("yres"))
      rows.push_back({row->label, row->help});
  int outside = 0;
  for (const auto& [label, help] : rows) {
    SCOPED_TRACE(label);
    ASSERT_TRUE(scroll_to(label.c_str(), 400, 300)) << all_text();
    EXPECT_EQ(shown_help(&outside), "");
    ASSERT_TRUE(click(beside(label.c_str(), "?")));
    // Turned down until the lines under the row show whole.
    std::string shown = shown_help(&outside);
    for (int k = 0; k < 20 && !help.empty() && shown != help; k++) {
      ui_input_scroll(ui(), 0, 10);
      frame();
      frame();
      shown = shown_help(&outside);
    }
    if (!help.empty())
      EXPECT_EQ(shown, help);
    EXPECT_GT(shown.size(), 20u);
    EXPECT_NE(shown.find(' '), std::string::npos);
    ASSERT_TRUE(scroll_to(label.c_str(), 400, 300));
    ASSERT_TRUE(click(beside(label.c_str(), "?")));
    EXPECT_EQ(shown_help(&outside), "") << "a second click hides it";
  }
  EXPECT_EQ(outside, 0) << "help lines outside the window";
  // The technical names are in the help, the labels plain.
  EXPECT_NE(std::string(settings_find("greedy_meshing")->help).find("greedy meshing"),
            std::string::npos);
  EXPECT_STREQ(settings_find("greedy_meshing")->label, "Merge faces");

  // On the controls screen the line under a binding names it in config.ini.
  ASSERT_TRUE(click("Controls"));
  ASSERT_TRUE(scroll_to("Jump", 400, 300));
  ASSERT_TRUE(click(beside("Jump", "?")));
  EXPECT_NE(text("jump"), nullptr) << all_text();
  EXPECT_EQ(text("move_forward"), nullptr);
}

TEST_F(MenuTest, KeyButtonRebindsToTheNextKeyAndResetRestoresIt) {
  ASSERT_TRUE(click("Controls"));
  ASSERT_TRUE(scroll_to("Jump", 400, 300));
  ui_command* space = beside("Jump", "Space");
  ASSERT_NE(space, nullptr) << all_text();
  EXPECT_EQ(space->color.r, 230);
  // The "Reset" button appears only while the key differs from its default.
  EXPECT_EQ(beside("Jump", "Reset"), nullptr);

  ASSERT_TRUE(click(space));
  space = beside("Jump", "Space");
  ASSERT_NE(space, nullptr);
  // The shifts pack the three channels as 0xRRGGBB, so a single comparison covers them and a
  // failure prints one number.
  EXPECT_EQ((int)space->color.r << 16 | space->color.g << 8 | space->color.b, 0xFF0000)
      << "the binding being rebound is red";

  key(GLFW_KEY_F7);
  EXPECT_EQ(jump()->key, GLFW_KEY_F7);
  ui_command* f7 = beside("Jump", "F7");
  ASSERT_NE(f7, nullptr) << all_text();
  EXPECT_EQ(f7->color.r, 230) << "no longer rebinding";
  // The file is read with no "Apply changes" in between: a rebinding is saved at once. Keys are
  // stored as GLFW codes, and F7 is 296.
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

  // Pressing the key button twice cancels, and so does Escape.
  ASSERT_TRUE(click(beside("Jump", "Space")));
  // The second click ends the rebinding, so the F7 that follows must find nothing waiting for a
  // key and leave the space bar in place.
  ASSERT_TRUE(click(beside("Jump", "Space")));
  EXPECT_EQ(beside("Jump", "Space")->color.r, 230);
  key(GLFW_KEY_F7);
  EXPECT_EQ(jump()->key, GLFW_KEY_SPACE);
  ASSERT_TRUE(click(beside("Jump", "Space")));
  // Escape is used up by the cancelling: it neither becomes the new key nor leaves the controls
  // screen.
  key(GLFW_KEY_ESCAPE);
  EXPECT_EQ(jump()->key, GLFW_KEY_SPACE);
  EXPECT_EQ(beside("Jump", "Space")->color.r, 230) << "no longer rebinding";
  EXPECT_EQ(hud_active, &hud_controls);
}

TEST_F(MenuTest, SecondKeyTakesButtonsTheWheelAndDeleteAndResetAllRestores) {
  ASSERT_TRUE(click("Controls"));
  ASSERT_TRUE(scroll_to("Jump", 400, 300));
  // The fourth button's press becomes the second key; its release and the first key stay.
  ASSERT_TRUE(click(beside("Jump", "None")));
  input_mouse_click(GLFW_MOUSE_BUTTON_4, ACTION_PRESS, 0);
  frame();
  input_mouse_click(GLFW_MOUSE_BUTTON_4, ACTION_RELEASE, 0);
  frame();
  EXPECT_EQ(jump()->key, GLFW_KEY_SPACE);
  EXPECT_EQ(jump()->key2, CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_4);
  ASSERT_NE(beside("Jump", "Mouse 4"), nullptr) << all_text();
  EXPECT_NE(beside("Jump", "Reset"), nullptr);
  std::string ini = read_file("config.ini");
  EXPECT_EQ(ini_value(ini, "jump"), "32") << ini;
  EXPECT_EQ(ini_value(ini, "jump_2"), "1003") << ini;

  // The left button pressed on the key button binds it, and clicks nothing more: the
  // rebinding does not start again, also when the button's name stays the same.
  const int left = CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_LEFT;
  for (const char* name : {"Space", "Left button"}) {
    ui_command* button = beside("Jump", name);
    ASSERT_TRUE(click(button)) << all_text();
    int x = button->pos.x + 2, y = button->pos.y + 2;
    ui_input_mousedown(ui(), x, y, UI_MOUSE_LEFT);
    hud_active->on_key(BIND_FIRE, GLFW_PRESS, 0, left);
    frame();
    ui_input_mouseup(ui(), x, y, UI_MOUSE_LEFT);
    hud_active->on_key(BIND_FIRE, GLFW_RELEASE, 0, left);
    frame();
    frame();
    EXPECT_EQ(jump()->key, left);
    button = beside("Jump", "Left button");
    ASSERT_NE(button, nullptr) << all_text();
    EXPECT_EQ(button->color.r << 8 | button->color.g, 230 << 8 | 230) << "no longer rebinding";
  }
  EXPECT_NE(beside("Jump", "also: Fire / use"), nullptr) << all_text();

  // Delete leaves the second key without one; a wheel step becomes it.
  ASSERT_TRUE(click(beside("Jump", "Mouse 4")));
  key(GLFW_KEY_DELETE);
  EXPECT_EQ(jump()->key2, GLFW_KEY_UNKNOWN);
  EXPECT_EQ(ini_value(read_file("config.ini"), "jump_2"), "-1");
  ASSERT_TRUE(click(beside("Jump", "None")));
  int row = text("Jump")->pos.y;
  input_mouse_scroll(0, 1);
  frame();
  frame();
  EXPECT_EQ(jump()->key2, CONFIG_WHEEL_UP);
  EXPECT_EQ(text("Jump")->pos.y, row) << "the step bound the key and scrolled nothing";
  input_mouse_scroll(0, 1);
  frame();
  frame();
  EXPECT_NE(text("Jump")->pos.y, row) << "the next step scrolls";

  config_key(BIND_RELOAD)->key2 = GLFW_KEY_K;
  for (int k = 0; k < 40 && !text("Reset all"); k++) {
    ui_input_scroll(ui(), 0, -50); // back up to the top
    frame();
  }
  frame();
  ASSERT_TRUE(click("Reset all")) << all_text();
  EXPECT_EQ(jump()->key, GLFW_KEY_SPACE);
  EXPECT_EQ(jump()->key2, GLFW_KEY_UNKNOWN);
  EXPECT_EQ(config_key(BIND_RELOAD)->key2, GLFW_KEY_UNKNOWN);
  ini = read_file("config.ini");
  EXPECT_EQ(ini_value(ini, "jump"), "32");
  EXPECT_EQ(ini_value(ini, "jump_2"), "-1");
  EXPECT_EQ(ini_value(ini, "reload_2"), "");
  EXPECT_EQ(ini_value(ini, "kept"), "yes");
}

TEST_F(MenuTest, AKeyHeldByAnotherActionNamesItInRed) {
  ASSERT_TRUE(click("Controls"));
  // The arrows seek in a demo and pick colours in a game: never both at once.
  ASSERT_TRUE(scroll_to("10 s back", 400, 300));
  ASSERT_NE(text("Color left"), nullptr) << all_text();
  EXPECT_EQ(all_text().find("also:"), std::string::npos) << all_text();
  ASSERT_TRUE(scroll_to("Jump", 400, 300));
  EXPECT_EQ(all_text().find("also:"), std::string::npos) << "no key is shared by default";
  ASSERT_TRUE(click(beside("Jump", "Space")));
  // W is Forward's key, so Jump now shares it with an action that is usable at the same moment,
  // unlike the arrows above.
  key(GLFW_KEY_W);
  ASSERT_EQ(jump()->key, GLFW_KEY_W);
  ui_command* also = beside("Jump", "also: Forward");
  ASSERT_NE(also, nullptr) << all_text();
  EXPECT_EQ((int)also->color.r << 16 | also->color.g << 8 | also->color.b, 0xFF0000);
  EXPECT_NE(beside("Forward", "also: Jump"), nullptr) << all_text();
  // Forward's key button, beside its note, stays in the column of the others (Crouch's).
  ui_command* w = beside("Forward", "W");
  ui_command* crouch = beside("Crouch", "Left Control");
  ASSERT_TRUE(w && crouch) << all_text();
  // Half the text width is added to each start to compare centres, since "W" and "Left Control"
  // begin at different places in the same column. One pixel is allowed for rounding.
  EXPECT_NEAR(w->pos.x + hud_text_width(nullptr, "W", -1) / 2.0,
              crouch->pos.x + hud_text_width(nullptr, "Left Control", -1) / 2.0, 1.0)
      << "the key button stays in its column";

  // A third action on the key is named too; the unnamed bindings on a key are not actions.
  config_key(BIND_MOVE_BACKWARD)->key = GLFW_KEY_W;
  frame();
  EXPECT_NE(beside("Forward", "also: Backward, Jump"), nullptr) << all_text();
  // This key was set directly and not through the screen, so it is put back by hand. Only Jump
  // then still shares W, and its "Reset" must clear the last note.
  config_key(BIND_MOVE_BACKWARD)->key = GLFW_KEY_S;
  ASSERT_TRUE(click(beside("Jump", "Reset")));
  frame();
  EXPECT_EQ(all_text().find("also:"), std::string::npos) << all_text();
}

TEST_F(MenuTest, SensitivityShowsTheDigitsItNeeds) {
  struct {
    const char* typed;
    // At least two decimals are shown, and more only when the value needs them: 5 gives "5.00",
    // 0.0125 keeps four digits.
    const char* shown;
  } cases[] = {{"0.002", "0.002"}, {"5", "5.00"}, {"0.0125", "0.0125"}, {"2.5", "2.50"}};
  char shown[16];
  snprintf(shown, sizeof(shown), "%.2f", settings.mouse_sensitivity);
  ASSERT_STREQ(shown, "5.00") << "the default turns 0.002 radians a pixel";
  for (const auto& c : cases) {
    ASSERT_TRUE(type_value(beside("Mouse sensitivity", shown), c.typed)) << shown;
    frame();
    EXPECT_NE(beside("Mouse sensitivity", c.shown), nullptr) << c.typed << "\n" << all_text();
    // Carries the text now in the box over to the next case, which finds the box by it. The first
    // case starts from the default "5.00".
    snprintf(shown, sizeof(shown), "%s", c.shown);
  }
}

// A click into a number starts typing it, all of it selected: typing replaces it, Return or a
// click elsewhere keeps it, Escape drops it.
TEST_F(MenuTest, AClickTypesANumber) {
  ASSERT_TRUE(click(beside("Window width", "800")));
  EXPECT_NE(ui()->number_edit, 0u) << "typing";
  type("1280");
  EXPECT_EQ(hud_settings_edited.window_width, 800) << "not before Return";
  key(GLFW_KEY_ENTER);
  EXPECT_EQ(hud_settings_edited.window_width, 1280);

  ASSERT_TRUE(click(beside("Window height", "600")));
  type("700");
  key(GLFW_KEY_ESCAPE);
  EXPECT_EQ(hud_settings_edited.window_height, 600);
  EXPECT_NE(beside("Window height", "600"), nullptr) << all_text();

  ASSERT_TRUE(click(beside("Window height", "600")));
  type("720");
  EXPECT_NE(beside("Window height", "720"), nullptr) << all_text();
  ASSERT_TRUE(click("Player name"));
  EXPECT_EQ(hud_settings_edited.window_height, 720) << "leaving the box keeps the value";

  // On a slider too; a drag still moves it.
  ASSERT_TRUE(click(beside("Field of view", "70.00")));
  type("85");
  key(GLFW_KEY_ENTER);
  EXPECT_EQ(hud_settings_edited.camera_fov, 85.0F);
  ui_command* fov = beside("Field of view", "85.00");
  ASSERT_NE(fov, nullptr) << all_text();
  int y = fov->pos.y + 2;
  ui_input_mousemove(ui(), fov->pos.x, y);
  frame();
  ui_input_mousedown(ui(), fov->pos.x, y, UI_MOUSE_LEFT);
  frame();
  ui_input_mousemove(ui(), 20, y);
  frame();
  ui_input_mouseup(ui(), 20, y, UI_MOUSE_LEFT);
  frame();
  EXPECT_EQ(hud_settings_edited.camera_fov, 70.0F);
  EXPECT_EQ(ui()->number_edit, 0u);
}

// Picks an entry of the list that opens from the control beside the label.
bool pick(const char* label, const char* shown, const char* entry) {
  if (!scroll_to(label, 400, 300) || !click(beside(label, shown)))
    return false;
  return click(entry);
}

// V-Sync is Off, On or a cap, kept in config.ini as 0, 1 or the cap; the cap comes back when
// chosen again, also from the file.
TEST_F(MenuTest, VsyncChoicesAreKeptAsTheirValues) {
  ASSERT_EQ(settings.vsync, 1);
  ASSERT_TRUE(pick("V-Sync", "On", "Cap at 120 fps")) << all_text();
  EXPECT_EQ(hud_settings_edited.vsync, 120);
  ASSERT_TRUE(click(beside("Frame cap", "120 fps"))) << all_text();
  type("75");
  key(GLFW_KEY_ENTER);
  EXPECT_EQ(hud_settings_edited.vsync, 75);
  EXPECT_NE(beside("V-Sync", "Cap at 75 fps"), nullptr) << all_text();
  ASSERT_TRUE(click("Apply changes"));
  EXPECT_EQ(ini_value(read_file("config.ini"), "vsync"), "75");

  ASSERT_TRUE(pick("V-Sync", "Cap at 75 fps", "Off"));
  EXPECT_EQ(hud_settings_edited.vsync, 0);
  EXPECT_EQ(text("Frame cap"), nullptr) << "no cap row without a cap";
  ASSERT_TRUE(click("Apply changes"));
  EXPECT_EQ(ini_value(read_file("config.ini"), "vsync"), "0");
  ASSERT_TRUE(pick("V-Sync", "Off", "Cap at 75 fps"));
  EXPECT_EQ(hud_settings_edited.vsync, 75);
  ASSERT_TRUE(pick("V-Sync", "Cap at 75 fps", "On"));
  EXPECT_EQ(hud_settings_edited.vsync, 1);

  settings.vsync = 48; // as read from config.ini
  hud_switch(&hud_settings);
  frame();
  ASSERT_TRUE(scroll_to("V-Sync", 400, 300));
  EXPECT_NE(beside("V-Sync", "Cap at 48 fps"), nullptr) << all_text();
  EXPECT_NE(beside("Frame cap", "48 fps"), nullptr);
}

// The interface size is Auto or a step; one config.ini sets between the steps is shown as it is.
TEST_F(MenuTest, InterfaceSizeChoicesAreKeptAsTheirValues) {
  ASSERT_EQ(settings.ui_scale, 0);
  ASSERT_TRUE(scroll_to("Interface size", 400, 300));
  ASSERT_TRUE(pick("Interface size", "Auto", "150 %")) << all_text();
  EXPECT_EQ(hud_settings_edited.ui_scale, 1.5F);
  ASSERT_TRUE(click("Apply changes"));
  EXPECT_EQ(settings.ui_scale, 1.5F);
  EXPECT_EQ(ini_value(read_file("config.ini"), "ui_scale"), "1.500000");

  settings.ui_scale = 1.1F; // as read from config.ini
  hud_switch(&hud_settings);
  frame();
  ASSERT_TRUE(scroll_to("Interface size", 400, 300));
  ASSERT_TRUE(pick("Interface size", "110 %", "Auto")) << all_text();
  EXPECT_EQ(hud_settings_edited.ui_scale, 0);
}

// The resolution is one of the monitor's sizes or Custom, which shows the two numbers.
TEST_F(MenuTest, ResolutionOffersTheMonitorsSizesAndCustom) {
  struct window_mode modes[16];
  int count = window_video_modes(modes, 16);
  ASSERT_GT(count, 0);
  const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
  EXPECT_EQ(modes[count - 1].width * modes[count - 1].height, mode->width * mode->height)
      << "the largest last";
  char name[32];
  snprintf(name, sizeof(name), "%d x %d", mode->width, mode->height);
  ASSERT_NE(mode->width, 800) << "the test wants a size that is no mode";

  // 800 x 600 is none of them: Custom, with the numbers.
  EXPECT_NE(beside("Resolution", "Custom"), nullptr) << all_text();
  EXPECT_NE(beside("Window width", "800"), nullptr);
  ASSERT_TRUE(pick("Resolution", "Custom", name)) << all_text();
  EXPECT_EQ(hud_settings_edited.window_width, mode->width);
  EXPECT_EQ(hud_settings_edited.window_height, mode->height);
  EXPECT_NE(beside("Resolution", name), nullptr);
  EXPECT_EQ(text("Window width"), nullptr) << "no numbers for a size of the list";
  ASSERT_TRUE(pick("Resolution", name, "Custom"));
  EXPECT_NE(beside("Window width", std::to_string(mode->width).c_str()), nullptr) << all_text();
  EXPECT_EQ(hud_settings_edited.window_width, mode->width) << "Custom starts from the size";
}

// "Reset to defaults" under a group resets its rows in the edited copy only; Apply puts them in
// force.
TEST_F(MenuTest, ResetToDefaultsTakesOnlyItsGroup) {
  hud_settings_edited.mouse_sensitivity = 9; // Gameplay
  hud_settings_edited.multisamples = 4;      // Video
  hud_settings_edited.volume = 3;            // Sound
  hud_settings_edited.occlusion_culling = 0; // Advanced
  ASSERT_TRUE(click("Apply changes"));
  ASSERT_EQ(settings.multisamples, 4);
  ASSERT_TRUE(click("Gameplay")); // folded: the Video group's button comes first
  ASSERT_TRUE(scroll_to("Reset to defaults", 400, 300));
  ASSERT_TRUE(click("Reset to defaults"));
  EXPECT_EQ(hud_settings_edited.multisamples, 0);
  EXPECT_EQ(hud_settings_edited.mouse_sensitivity, 9.0F);
  EXPECT_EQ(hud_settings_edited.volume, 3);
  EXPECT_EQ(hud_settings_edited.occlusion_culling, 0);
  EXPECT_STREQ(hud_settings_edited.name, "Tester");
  EXPECT_EQ(settings.multisamples, 4) << "not in force before Apply";
  ASSERT_TRUE(click("Apply changes"));
  EXPECT_EQ(settings.multisamples, 0);
  EXPECT_EQ(ini_value(read_file("config.ini"), "multisamples"), "0");
  EXPECT_EQ(ini_value(read_file("config.ini"), "vol"), "3");
}

// Apply says what it did for two seconds.
TEST_F(MenuTest, ApplySaysWhatItDid) {
  ASSERT_TRUE(click("Apply changes"));
  EXPECT_NE(text("Nothing changed"), nullptr) << all_text();
  hud_settings_edited.mouse_sensitivity = 7;
  hud_settings_edited.show_fps = 1;
  ASSERT_TRUE(click("Apply changes"));
  EXPECT_NE(text("Applied 2 changes"), nullptr) << all_text();
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  frame();
  EXPECT_EQ(text("Applied 2 changes"), nullptr) << "gone after two seconds";
}

// An empty checkbox shows as a light square edge on the dark panel, on real pixels.
TEST_F(MenuTest, AnEmptyCheckboxIsPlainlyVisible) {
  ASSERT_EQ(hud_settings_edited.invert_y, 0);
  ui_command* label = text("Invert mouse");
  ASSERT_NE(label, nullptr);
  ui_command* box = nullptr;
  ui_command* cmd = nullptr;
  while (ui_next_command(ui(), &cmd))
    if (cmd->type == UI_COMMAND_RECT && cmd->rect.w == cmd->rect.h && cmd->rect.x > 300 &&
        abs(cmd->rect.y - label->pos.y) < 8 && !box)
      box = cmd;
  ASSERT_NE(box, nullptr) << "the box's edge";
  auto luminance = [](int x, int y) {
    uint8_t got[4];
    glReadPixels(x, settings.window_height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, got);
    return 0.299 * got[0] + 0.587 * got[1] + 0.114 * got[2];
  };
  ui_rect r = box->rect; // the frame below lists its commands anew
  frame();
  int mid = r.y + r.h / 2;
  double edge = luminance(r.x, mid);
  double inside = luminance(r.x + r.w / 2, mid);
  double beside_box = luminance(r.x + r.w + 8, mid);
  EXPECT_GT(edge - beside_box, 100) << "edge " << edge << " panel " << beside_box;
  EXPECT_GT(edge - inside, 100) << "edge " << edge << " inside " << inside;
}

// The game screen is entered without drawing it: these tests load no world.
void key_in_game(int glfw_key) {
  input_key_event(glfw_key, 0, GLFW_PRESS, 0);
  input_key_event(glfw_key, 0, GLFW_RELEASE, 0);
}

TEST_F(MenuTest, OverAGameTheFirstTabAndTheQuitKeyGoBackToIt) {
  hud_switch(&hud_game);
  key_in_game(GLFW_KEY_ESCAPE);
  ASSERT_EQ(exit_prompt, 1);
  key_in_game(GLFW_KEY_S);
  ASSERT_EQ(hud_active, &hud_settings) << "S answers the quit question with the settings";
  EXPECT_EQ(window_key_state(BIND_MOVE_BACKWARD), 0);
  frame();
  EXPECT_EQ(text("Servers"), nullptr) << "no tab leaves the game";
  EXPECT_NE(text("Game"), nullptr) << all_text();

  // Escape during a rebinding only cancels it; the next Escape goes back to the game.
  ASSERT_TRUE(click("Controls"));
  ASSERT_TRUE(scroll_to("Jump", 400, 300));
  ASSERT_TRUE(click(beside("Jump", "Space")));
  key(GLFW_KEY_ESCAPE);
  EXPECT_EQ(hud_active, &hud_controls);
  EXPECT_EQ(jump()->key, GLFW_KEY_SPACE);
  EXPECT_NE(text("Game"), nullptr) << all_text();
  key_in_game(GLFW_KEY_ESCAPE);
  EXPECT_EQ(hud_active, &hud_game);
  EXPECT_EQ(exit_prompt, 0) << "the game does not see that Escape";

  // Escape while a value is typed drops the typing only.
  key_in_game(GLFW_KEY_ESCAPE);
  key_in_game(GLFW_KEY_S);
  ASSERT_EQ(hud_active, &hud_settings);
  frame();
  ASSERT_TRUE(click(beside("Window width", "800")));
  type("1234");
  key_in_game(GLFW_KEY_ESCAPE);
  ASSERT_EQ(hud_active, &hud_settings);
  frame();
  EXPECT_NE(beside("Window width", "800"), nullptr) << all_text();
  key_in_game(GLFW_KEY_ESCAPE);
  EXPECT_EQ(hud_active, &hud_game);

  // The "Game" tab goes back as well; the browser then has its "Servers" tab again.
  key_in_game(GLFW_KEY_ESCAPE);
  key_in_game(GLFW_KEY_S);
  ASSERT_EQ(hud_active, &hud_settings);
  frame();
  ui_command* tab = text("Game");
  ASSERT_NE(tab, nullptr);
  ui_input_mousemove(ui(), tab->pos.x + 2, tab->pos.y + 2);
  frame();
  ui_input_mousedown(ui(), tab->pos.x + 2, tab->pos.y + 2, UI_MOUSE_LEFT);
  frame();
  ui_input_mouseup(ui(), tab->pos.x + 2, tab->pos.y + 2, UI_MOUSE_LEFT);
  frame();
  EXPECT_EQ(hud_active, &hud_game);
  EXPECT_EQ(hud_menus_over_game, 0);
  hud_switch(&hud_settings);
  frame();
  EXPECT_NE(text("Servers"), nullptr) << all_text();
  key_in_game(GLFW_KEY_ESCAPE);
  EXPECT_EQ(hud_active, &hud_settings) << "without a game Escape stays";
}

// While fullscreen the settings hold the monitor's size; the player's windowed size is the
// one shown, saved and given back.
TEST_F(MenuTest, FullscreenKeepsTheWindowedSizeShownAndSaved) {
  GLFWwindow* window = glfwGetCurrentContext();
  glfwSetWindowSize(window, 640, 480);
  auto wait_size = [&](int w, int h) {
    for (int k = 0; k < 300 && (settings.window_width != w || settings.window_height != h); k++) {
      glfwPollEvents();
      usleep(10000);
    }
    return settings.window_width == w && settings.window_height == h;
  };
  ASSERT_TRUE(wait_size(640, 480));
  const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
  ASSERT_NE(mode, nullptr);
  window_toggle_fullscreen();
  ASSERT_TRUE(wait_size(mode->width, mode->height)) << settings.window_width;

  hud_switch(&hud_settings);
  frame();
  EXPECT_NE(beside("Window width", "640"), nullptr) << all_text();
  EXPECT_NE(beside("Window height", "480"), nullptr);
  ASSERT_TRUE(click("Apply changes"));
  std::string ini = read_file("config.ini");
  EXPECT_EQ(ini_value(ini, "xres"), "640") << ini;
  EXPECT_EQ(ini_value(ini, "yres"), "480");
  EXPECT_EQ(ini_value(ini, "windowed"), "0");
  ASSERT_TRUE(wait_size(mode->width, mode->height)) << "still fullscreen after applying";

  window_toggle_fullscreen();
  EXPECT_TRUE(wait_size(640, 480)) << settings.window_width << " x " << settings.window_height;
  int w = 0, h = 0;
  glfwGetWindowSize(window, &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
}

// A hash of a chunk mesh's positions and colours (VERTEX_SHORT: 6 and 4 bytes a vertex).
uint64_t mesh_hash(const uint8_t* positions, const uint8_t* colors, uint32_t vertices) {
  uint64_t h = 1469598103934665603ULL ^ vertices;
  auto add = [&h](const uint8_t* p, size_t n) {
    for (size_t k = 0; k < n; k++)
      h = (h ^ p[k]) * 1099511628211ULL;
  };
  add(positions, (size_t)vertices * 6);
  add(colors, (size_t)vertices * 4);
  return h;
}

// The hash of the mesh chunk (x, z) holds on the GPU, read back from its buffer object.
uint64_t drawn_hash(int x, int z) {
  const struct chunk& c = chunks[z][x];
  if (!c.created)
    return 0;
  std::vector<uint8_t> data((size_t)c.buffer.size * 10);
  glBindBuffer(GL_ARRAY_BUFFER, c.buffer.vbo);
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)data.size(), data.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return mesh_hash(data.data(), data.data() + (size_t)c.buffer.size * 6, c.buffer.size);
}

// The hash of the mesh chunk (x, z) gets from the world as it is, in the settings in force.
uint64_t expected_hash(int x, int z) {
  struct chunk_job job = {x, z, settings.ambient_occlusion, settings.greedy_meshing,
                          map_generation()};
  struct chunk_result r;
  chunk_job_run(&job, &r);
  uint64_t h = mesh_hash((const uint8_t*)r.mesh.vertices, r.mesh.colors, r.mesh.quad_count * 4);
  chunk_result_free(&r);
  return h;
}

// The hills loaded into the game's world, and the settings screen opened over the game.
void settings_over_a_world() {
  // The reset made the world and the chunk table; the mesh workers are started once.
  static bool ready = (chunk_workers_start(), true);
  (void)ready;
  world_forget_meshes();
  ASSERT_GE(world_load(RUN_DIR "/maps/hills.vxl"), 0);
  hud_switch(&hud_game);
  key_in_game(GLFW_KEY_ESCAPE);
  key_in_game(GLFW_KEY_S);
  ASSERT_EQ(hud_active, &hud_settings);
  ASSERT_TRUE(hud_menus_over_game);
  frame();
}

// Adopts meshes until one has come for each chunk, or for ten seconds.
void adopt_every_chunk() {
  auto start = std::chrono::steady_clock::now();
  for (int adopted = 0; adopted < CHUNK_RESULT_COUNT_FULL &&
                        std::chrono::steady_clock::now() - start < std::chrono::seconds(10);)
    adopted += chunk_update();
}

// Over a game, applying ambient occlusion or greedy meshing meshes every chunk of the world
// again in the new style; a setting that needs no meshing queues none.
TEST_F(MenuTest, ApplyingAMeshingSettingOverAGameRemeshesEveryChunk) {
  ASSERT_TRUE(gl_buffers_usable && !settings.force_displaylist) << "the test reads buffers";
  const struct {
    const char* change;
    int ambient_occlusion, greedy_meshing; // before; after, each is turned
    bool turn_ao, turn_greedy;
  } cases[] = {
      {"greedy meshing off", 0, 1, false, true},
      {"ambient occlusion on", 0, 0, true, false},
      {"both", 1, 0, true, true},
  };
  for (const auto& c : cases) {
    settings.ambient_occlusion = c.ambient_occlusion;
    settings.greedy_meshing = c.greedy_meshing;
    ASSERT_NO_FATAL_FAILURE(settings_over_a_world()) << c.change;
    hud_settings_edited.ambient_occlusion ^= c.turn_ao;
    hud_settings_edited.greedy_meshing ^= c.turn_greedy;
    ASSERT_TRUE(click("Apply changes"));
    ASSERT_EQ(settings.ambient_occlusion, c.ambient_occlusion ^ c.turn_ao);

    // The meshes the new style gives, and how many chunks still show the old one.
    static uint64_t expected[CHUNKS_PER_SIDE][CHUNKS_PER_SIDE];
    int old_style = 0;
    for (int z = 0; z < CHUNKS_PER_SIDE; z++)
      for (int x = 0; x < CHUNKS_PER_SIDE; x++) {
        expected[z][x] = expected_hash(x, z);
        old_style += drawn_hash(x, z) != expected[z][x];
      }
    EXPECT_GT(old_style, CHUNK_RESULT_COUNT_FULL / 4) << c.change << ": the styles differ";

    adopt_every_chunk();
    int still_old = 0;
    for (int z = 0; z < CHUNKS_PER_SIDE; z++)
      for (int x = 0; x < CHUNKS_PER_SIDE; x++)
        still_old += drawn_hash(x, z) != expected[z][x];
    EXPECT_EQ(still_old, 0) << c.change << ": chunks not meshed again";
    key_in_game(GLFW_KEY_ESCAPE);
  }

  // The field of view needs no new meshes.
  hud_switch(&hud_settings);
  frame();
  hud_settings_edited.camera_fov = 90;
  ASSERT_TRUE(click("Apply changes"));
  ASSERT_EQ(settings.camera_fov, 90);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(chunk_update(), 0) << "meshes came after a change that needs none";
}

// Over a game, forcing display lists (and back) gives every chunk a buffer of the new kind,
// meshed again.
TEST_F(MenuTest, ForcingDisplayListsOverAGameRemakesTheChunksBuffers) {
  ASSERT_TRUE(gl_buffers_usable);
  ASSERT_NO_FATAL_FAILURE(settings_over_a_world());
  for (int forced : {1, 0}) {
    SCOPED_TRACE(forced ? "forced" : "buffer objects again");
    hud_settings_edited.force_displaylist = forced;
    ASSERT_TRUE(click("Apply changes"));
    adopt_every_chunk();
    int other_kind = 0, missing = 0;
    for (auto& row : chunks)
      for (struct chunk& c : row) {
        missing += !c.created;
        other_kind += c.created && (forced ? !glIsList(c.buffer.list) : !glIsBuffer(c.buffer.vbo));
      }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(other_kind, 0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  }
}

TEST_F(MenuTest, ClosedCategoryHidesItsBindings) {
  ASSERT_TRUE(click("Controls"));
  ASSERT_TRUE(scroll_to("Jump", 400, 300));
  // Clicking the heading closes the category. The heading has to stay, or there would be nothing
  // left to open it again with.
  ASSERT_TRUE(click("Movement"));
  EXPECT_EQ(text("Jump"), nullptr);
  EXPECT_NE(text("Movement"), nullptr);
  EXPECT_TRUE(scroll_to("Select spade", 400, 300)) << "other categories stay open";
  // Checked again at the new scroll position, so that the row is not merely out of view.
  EXPECT_EQ(text("Jump"), nullptr);
}

} // namespace
