#include "core/settings.h"

#include "core/log.h"
#include "core/loop.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(Settings, DefaultsLieWithinTheirBounds) {
  struct settings s;
  settings_defaults(&s);
  for (int k = 0; k < settings_row_count; k++) {
    const struct settings_row& row = settings_rows[k];
    const void* field = settings_field(&s, &row);
    if (row.type == SETTING_TEXT) {
      const char* text = row.text ? row.text : "";
      // Strictly less, because the terminator needs one of the row.size bytes as well.
      EXPECT_LT(strlen(text), (size_t)row.size) << row.key << ": the default is not cut";
      EXPECT_STREQ((const char*)field, text) << row.key;
      continue;
    }
    double v = row.type == SETTING_INT ? *(const int*)field : *(const float*)field;
    EXPECT_GE(v, row.min) << "row " << k << " " << row.key;
    if (!row.unbounded) {
      EXPECT_LE(row.min, row.max) << row.key;
      EXPECT_LE(v, row.max) << "row " << k << " " << row.key;
    }
  }
}

// Each field of struct settings has one row, each key one row, and the rows the settings
// screen shows take its places 1, 2, 3 ... once each.
TEST(Settings, RowsCoverEveryFieldOnceAndTheScreenInOrder) {
  std::vector<const struct settings_row*> rows;
  std::set<std::string> keys;
  int shown = 0;
  for (int k = 0; k < settings_row_count; k++) {
    const struct settings_row& row = settings_rows[k];
    rows.push_back(&row);
    // Rows with an empty key are left out, so several of them do not count as duplicates.
    if (*row.key)
      EXPECT_TRUE(keys.insert(row.key).second) << row.key << " is listed twice";
    if (row.label && *row.label) {
      shown++;
      // Places count from 1 but settings_screen_row counts from 0.
      EXPECT_EQ(settings_screen_row(row.place - 1), &row) << row.label;
    }
  }
  EXPECT_EQ(settings_screen_row(shown), nullptr);
  for (int k = 0; k < shown; k++)
    EXPECT_NE(settings_screen_row(k), nullptr) << "place " << k + 1;
  // The table may list its rows in another order than the struct, so they are sorted by offset
  // before neighbours are compared.
  std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->offset < b->offset; });
  size_t end = 0;
  for (const struct settings_row* row : rows) {
    EXPECT_GE(row->offset, end) << row->key << " overlaps the field before it";
    // Padding up to alignof(int) - 1 bytes is accepted. With 4-byte alignment, after a field that
    // ends at 21 the next may start at 24, but a start at 25 fails.
    EXPECT_LT(row->offset, end + alignof(int)) << "a field before " << row->key << " has no row";
    end = row->offset + (size_t)row->size;
  }
  EXPECT_GT(end + alignof(int), sizeof(struct settings)) << "the last field has no row";
}

// config.ini keeps windowed, the settings fullscreen = !windowed.
TEST(Settings, WindowedIsFullscreenInverted) {
  const struct settings_row* row = settings_find("windowed");
  ASSERT_NE(row, nullptr);
  struct settings s;
  settings_defaults(&s);
  EXPECT_EQ(settings_field(&s, row), (void*)&s.fullscreen);
  const struct {
    // Any non-zero number means windowed, and empty text reads like 0.
    const char* text;
    int fullscreen;
  } cases[] = {{"0", 1}, {"1", 0}, {"7", 0}, {"", 1}};
  for (const auto& c : cases) {
    settings_read(&s, row, c.text);
    EXPECT_EQ(s.fullscreen, c.fullscreen) << "windowed = " << c.text;
  }
  for (int fullscreen : {0, 1}) {
    char text[8];
    s.fullscreen = fullscreen;
    settings_format(&s, row, text, sizeof(text));
    EXPECT_STREQ(text, fullscreen ? "0" : "1");
  }
}

// A number the program cannot use takes the row's default with a warning that names the key;
// clamped rows clamp what is finite and readable; good values are read as they are.
TEST(Settings, NumbersOutsideTheirRowTakeTheDefaultWithAWarning) {
  const struct {
    const char* key;
    const char* text;
    double expected;
    bool warned;
  } cases[] = {
      {"mouse_sensitivity", "nan", 5, true},
      {"mouse_sensitivity", "inf", 5, true},
      {"mouse_sensitivity", "-inf", 5, true},
      {"mouse_sensitivity", "-2", 5, true},
      {"mouse_sensitivity", "1e39", 5, true}, // past a float: inf
      {"mouse_sensitivity", "2.5", 2.5, false},
      {"camera_fov", "nan", 70, true},
      {"camera_fov", "-inf", 70, true},
      {"camera_fov", "120", 100, false}, // clamped
      {"vol", "99999999999", 10, true},  // past the int range, not wrapped
      {"vol", "-3", 0, false},           // clamped
      {"vsync", "-1", 1, true},
      {"vsync", "2", 2, false},
      {"multisamples", "17", 0, true},
      {"multisamples", "4", 4, false},
      {"show_fps", "2", 0, true},
      {"greedy_meshing", "-2147483649", 1, true},
      {"windowed", "99999999999", 0, true}, // fullscreen's default
      {"windowed", "7", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.text);
    const struct settings_row* row = settings_find(c.key);
    ASSERT_NE(row, nullptr);
    struct settings s;
    settings_defaults(&s);
    // Another value first, so that the default is what the reading put there.
    if (row->type == SETTING_INT)
      *(int*)settings_field(&s, row) = 3;
    else
      *(float*)settings_field(&s, row) = 80;
    testing::internal::CaptureStderr();
    settings_read(&s, row, c.text);
    std::string console = testing::internal::GetCapturedStderr();
    const void* field = settings_field(&s, row);
    double v = row->type == SETTING_INT ? (double)*(const int*)field : *(const float*)field;
    EXPECT_EQ(v, c.expected);
    EXPECT_EQ(console.find(std::string(c.key) + " = " + c.text) != std::string::npos, c.warned)
        << console;
  }
}

// What each row names to follow its change; every other row needs nothing but the new value.
TEST(Settings, RowsNameWhatMustFollowTheirChange) {
  const int window = SETTING_AFTER_WINDOW, chunks = SETTING_AFTER_CHUNKS;
  const struct {
    const char* key;
    int after;
  } cases[] = {
      {"xres", window},
      {"yres", window},
      {"windowed", window},
      {"multisamples", window},
      {"vsync", window},
      {"vol", SETTING_AFTER_SOUND},
      {"greedy_meshing", chunks},
      {"ambient_occlusion", chunks},
      {"smooth_fog", chunks},
      {"voxlap_models", SETTING_AFTER_MODELS},
      {"force_displaylist", SETTING_AFTER_BUFFERS | chunks | SETTING_AFTER_MODELS},
  };
  for (int k = 0; k < settings_row_count; k++) {
    const struct settings_row& row = settings_rows[k];
    int expected = 0;
    for (const auto& c : cases)
      if (!strcmp(c.key, row.key))
        expected = c.after;
    EXPECT_EQ(row.after, expected) << "row " << k << " " << row.key;
  }
}

// A change of each row alone needs what that row names; no change needs nothing; changes of
// several rows need all they name.
TEST(Settings, ChangesNeedWhatTheirRowsName) {
  struct settings before, after;
  settings_defaults(&before);
  EXPECT_EQ(settings_changes(&before, &before), 0);
  for (int k = 0; k < settings_row_count; k++) {
    const struct settings_row& row = settings_rows[k];
    after = before;
    void* field = settings_field(&after, &row);
    if (row.type == SETTING_INT)
      *(int*)field = *(int*)field == 0 ? 1 : 0;
    else if (row.type == SETTING_FLOAT)
      *(float*)field += 1;
    else
      ((char*)field)[0] = ((char*)field)[0] == 'x' ? 'y' : 'x';
    EXPECT_EQ(settings_changes(&before, &after), row.after) << row.key;
    EXPECT_EQ(settings_changes(&after, &before), row.after) << row.key;
  }
  after = before;
  after.greedy_meshing = !after.greedy_meshing;
  after.volume = 3;
  after.camera_fov = 90;
  EXPECT_EQ(settings_changes(&before, &after), SETTING_AFTER_CHUNKS | SETTING_AFTER_SOUND);
}

// How many rows of the group a reset changes: its shown numbers.
int reset_count(int group) {
  int n = 0;
  for (int k = 0; const struct settings_row* row = settings_screen_row(k); k++)
    n += row->group == group && row->type != SETTING_TEXT;
  return n;
}

// The screen's V-Sync choices stand for the values config.ini keeps, which the loop and the
// window read: 0 draws freely, 1 waits for the monitor, N > 1 caps at N frames a second.
TEST(Settings, VsyncChoicesMapOntoTheValuesTheLoopReads) {
  struct {
    int vsync, choice;
  } read[] = {{0, SETTING_VSYNC_OFF},
              {1, SETTING_VSYNC_ON},
              {2, SETTING_VSYNC_CAP},
              {144, SETTING_VSYNC_CAP},
              {-3, SETTING_VSYNC_OFF}};
  for (const auto& c : read)
    EXPECT_EQ(settings_vsync_choice(c.vsync), c.choice) << c.vsync;
  struct {
    int choice, cap, vsync;
    double period; // at a 75 Hz monitor
  } chosen[] = {{SETTING_VSYNC_OFF, 90, 0, 0},
                {SETTING_VSYNC_ON, 90, 1, 1.0 / 75},
                {SETTING_VSYNC_CAP, 90, 90, 1.0 / 90},
                {SETTING_VSYNC_CAP, 1, 2, 1.0 / 2},
                {SETTING_VSYNC_CAP, 0, 2, 1.0 / 2}};
  for (const auto& c : chosen) {
    int vsync = settings_vsync_value(c.choice, c.cap);
    EXPECT_EQ(vsync, c.vsync) << c.choice << " " << c.cap;
    EXPECT_DOUBLE_EQ(loop_game_frame_period(vsync, 75, false), c.period) << vsync;
    EXPECT_EQ(settings_vsync_choice(vsync), c.choice) << "the value reads back as its choice";
  }
}

// Every row on the screen sits in a group and says what it does; a group's reset brings back
// the defaults of its own rows, leaving the others and the player's name alone.
TEST(Settings, AGroupResetTakesOnlyItsOwnRowsDefaults) {
  struct settings defaults, changed;
  settings_defaults(&defaults);
  // Every shown number one off its default, every text something else.
  changed = defaults;
  int rows[SETTING_GROUP_COUNT] = {};
  for (int k = 0; const struct settings_row* row = settings_screen_row(k); k++) {
    ASSERT_GE(row->group, 0) << row->label;
    ASSERT_LT(row->group, SETTING_GROUP_COUNT) << row->label;
    EXPECT_GT(strlen(row->help), 20u) << row->label;
    EXPECT_STRNE(settings_group_name(row->group), "");
    rows[row->group]++;
    void* field = settings_field(&changed, row);
    if (row->type == SETTING_INT)
      *(int*)field = *(int*)field == 0 ? 1 : 0;
    else if (row->type == SETTING_FLOAT)
      *(float*)field += 1;
    else
      strcpy((char*)field, "Someone");
  }
  for (int group = 0; group < SETTING_GROUP_COUNT; group++) {
    EXPECT_GT(rows[group], 0) << settings_group_name(group);
    struct settings s = changed;
    settings_group_defaults(&s, group);
    for (int k = 0; const struct settings_row* row = settings_screen_row(k); k++) {
      bool reset = row->group == group && row->type != SETTING_TEXT;
      const struct settings* expect = reset ? &defaults : &changed;
      EXPECT_EQ(memcmp(settings_field(&s, row), settings_field((struct settings*)expect, row),
                       (size_t)row->size),
                0)
          << settings_group_name(group) << ": " << row->label;
    }
    EXPECT_EQ(settings_differences(&s, &changed), reset_count(group));
  }
}

} // namespace
