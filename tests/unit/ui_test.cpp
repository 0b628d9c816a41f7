#include "ui/ui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every test drives the kit as the program does: input calls between frames, the style set
// at the start of each frame (the values a 800 × 600 window gives), and the command list read
// back after ui_end. Text is measured by the kit's default 8 × 16 pixels per byte unless a
// test installs its own.
struct Ui : testing::Test {
  std::unique_ptr<ui_context> owned{new ui_context};
  ui_context* ctx = owned.get();

  void SetUp() override {
    ui_init(ctx);
  }

  void frame(const std::function<void()>& body) {
    ctx->style.padding = 5;
    ctx->style.spacing = 4;
    ctx->style.title_height = 24;
    ctx->style.scrollbar_size = 12;
    ctx->style.thumb_size = 8;
    ui_begin(ctx);
    body();
    ui_end(ctx);
  }

  // A frame with one window of 400 × 300 at the origin, without title and frame: its layout
  // starts at (5, 5), is 390 wide, and a default row is 21 high.
  void window_frame(const std::function<void()>& body) {
    frame([&] {
      if (ui_begin_window(ctx, "Main", {0, 0, 400, 300}, UI_OPT_NOTITLE | UI_OPT_NOFRAME)) {
        body();
        ui_end_window(ctx);
      }
    });
  }

  std::vector<ui_command> commands() {
    std::vector<ui_command> list;
    ui_command* cmd = nullptr;
    while (ui_next_command(ctx, &cmd))
      list.push_back(*cmd);
    return list;
  }

  std::vector<ui_command> of_type(int type) {
    std::vector<ui_command> list;
    for (const auto& c : commands())
      if (c.type == type)
        list.push_back(c);
    return list;
  }

  // Index of the first text command showing text, or -1.
  int find_text(const char* text) {
    auto list = commands();
    for (size_t k = 0; k < list.size(); k++)
      if (list[k].type == UI_COMMAND_TEXT && strcmp(list[k].text, text) == 0)
        return (int)k;
    return -1;
  }

  void click(int x, int y) {
    ui_input_mousedown(ctx, x, y, UI_MOUSE_LEFT);
    ui_input_mouseup(ctx, x, y, UI_MOUSE_LEFT);
  }
};

bool same(ui_rect a, ui_rect b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

std::string str(ui_rect r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
         std::to_string(r.h);
}

TEST_F(Ui, ButtonSubmitsOnceForAPressAndReleaseOverIt) {
  // The button fills the first row: (5, 5) to (395, 26). Script letters: d/u left press and
  // release inside, D/U outside, m/M move outside/inside, r/s right press/release inside,
  // '|' ends a frame.
  struct Case {
    const char* script;
    int opt;
    int submits;
  } cases[] = {
      {"d|u|", 0, 1},   {"du|", 0, 1},
      {"d|||u|", 0, 1}, {"d|m|M|u|", 0, 1},
      {"d|U|", 0, 0},   {"D|u|", 0, 0},
      {"r|s|", 0, 0},   {"d|u|d|u|", 0, 2},
      {"du|du|", 0, 2}, {"d|u|", UI_OPT_NOINTERACT, 0},
  };
  for (const auto& c : cases) {
    ui_init(ctx);
    int submits = 0;
    auto run = [&] { window_frame([&] { submits += ui_button(ctx, "Join", 0, c.opt) != 0; }); };
    ui_input_mousemove(ctx, 50, 10);
    run(); // the window is placed before the mouse can reach it
    for (const char* p = c.script; *p; p++) {
      switch (*p) {
      case 'd':
        ui_input_mousedown(ctx, 50, 10, UI_MOUSE_LEFT);
        break;
      case 'u':
        ui_input_mouseup(ctx, 50, 10, UI_MOUSE_LEFT);
        break;
      case 'D':
        ui_input_mousedown(ctx, 50, 200, UI_MOUSE_LEFT);
        break;
      case 'U':
        ui_input_mouseup(ctx, 50, 200, UI_MOUSE_LEFT);
        break;
      case 'm':
        ui_input_mousemove(ctx, 50, 200);
        break;
      case 'M':
        ui_input_mousemove(ctx, 50, 10);
        break;
      case 'r':
        ui_input_mousedown(ctx, 50, 10, UI_MOUSE_RIGHT);
        break;
      case 's':
        ui_input_mouseup(ctx, 50, 10, UI_MOUSE_RIGHT);
        break;
      case '|':
        run();
        break;
      }
    }
    EXPECT_EQ(submits, c.submits) << c.script << " opt " << c.opt;
  }
}

TEST_F(Ui, CheckboxTogglesOnEachClickAndShowsTheCheckIcon) {
  int state = 0;
  int changes = 0;
  auto run = [&] { window_frame([&] { changes += ui_checkbox(ctx, "Fog", &state) != 0; }); };
  run();
  EXPECT_TRUE(of_type(UI_COMMAND_ICON).empty());
  int expect = 0;
  for (int k = 0; k < 3; k++) {
    click(10, 10);
    run();
    expect = !expect;
    EXPECT_EQ(state, expect);
    EXPECT_EQ(changes, k + 1);
    auto icons = of_type(UI_COMMAND_ICON);
    ASSERT_EQ(icons.size(), (size_t)expect);
    if (expect) // the check fills the square box at the left of the row
      EXPECT_TRUE(same(icons[0].rect, {5, 5, 21, 21})) << str(icons[0].rect);
  }
  EXPECT_GE(find_text("Fog"), 0);
  run(); // no input: no change
  EXPECT_EQ(changes, 3);
}

TEST_F(Ui, SliderFollowsTheDragWithinItsRangeAndStep) {
  // The slider spans x 5..395; its 8 pixel knob's centre runs from x 9 to x 391. A press alone
  // moves nothing (a click types a value); from 3 pixels away the knob follows the mouse.
  struct Case {
    float low, high, step;
    std::vector<int> drag; // mouse x while held, the first is the press
    float expect;
  } cases[] = {
      {0, 100, 0, {196, 200}, 50},
      {0, 100, 0, {200, 202}, 0},
      {0, 100, 0, {200, -500}, 0},
      {0, 100, 0, {200, 5000}, 100},
      {70, 100, 0, {200, 2000}, 100},
      {70, 100, 0, {200, -30}, 70},
      {0, 10, 1, {100, 9 + 382 * 34 / 100}, 3},
      {0, 1, 0.25f, {100, 9 + 382 * 6 / 10}, 0.5f},
  };
  for (const auto& c : cases) {
    ui_init(ctx);
    float value = c.low;
    int changed = 0;
    auto run = [&] {
      window_frame([&] { changed |= ui_slider(ctx, &value, c.low, c.high, c.step, "%.1f", 0); });
    };
    ui_input_mousemove(ctx, c.drag[0], 10);
    run();
    ui_input_mousedown(ctx, c.drag[0], 10, UI_MOUSE_LEFT);
    run();
    for (size_t k = 1; k < c.drag.size(); k++) {
      ui_input_mousemove(ctx, c.drag[k], 10);
      run();
    }
    ui_input_mouseup(ctx, c.drag.back(), 10, UI_MOUSE_LEFT);
    run();
    EXPECT_NEAR(value, c.expect, 1e-4) << c.low << ".." << c.high << " step " << c.step;
    EXPECT_EQ(changed != 0, c.expect != c.low);
    bool click = true;
    for (int x : c.drag)
      click &= abs(x - c.drag[0]) < 3;
    EXPECT_EQ(ctx->number_edit != 0, click) << "a click types, a drag does not";
    // Moving after the release leaves it alone.
    ui_input_mousemove(ctx, 100, 10);
    run();
    EXPECT_NEAR(value, c.expect, 1e-4);
  }
}

TEST_F(Ui, TextBoxTakesTypingUpToItsLimit) {
  struct Field {
    char before[8];
    char buf[8];
    char after[8];
  } field;
  memset(&field, '#', sizeof(field));
  field.buf[0] = 0;
  int res = 0;
  auto run = [&] { window_frame([&] { res = ui_textbox(ctx, field.buf, sizeof(field.buf), 0); }); };
  run();

  ui_input_text(ctx, "ignored"); // not focused yet
  run();
  EXPECT_STREQ(field.buf, "");

  click(50, 10);
  run();
  ui_input_text(ctx, "abc");
  run();
  EXPECT_STREQ(field.buf, "abc");
  EXPECT_EQ(res, UI_RES_CHANGE);
  ui_input_text(ctx, "defghijkl");
  run();
  EXPECT_STREQ(field.buf, "abcdefg"); // 7 bytes and the NUL
  ui_input_keydown(ctx, UI_KEY_BACKSPACE);
  run();
  ui_input_keydown(ctx, UI_KEY_BACKSPACE); // a key repeat
  run();
  ui_input_keyup(ctx, UI_KEY_BACKSPACE);
  EXPECT_STREQ(field.buf, "abcde");
  EXPECT_GE(find_text("abcde"), 0);

  ui_input_keydown(ctx, UI_KEY_RETURN);
  run();
  ui_input_keyup(ctx, UI_KEY_RETURN);
  EXPECT_EQ(res, UI_RES_SUBMIT);
  ui_input_text(ctx, "x"); // Return dropped the focus
  run();
  EXPECT_STREQ(field.buf, "abcde");

  // A focused box loses the focus to a click elsewhere.
  click(50, 10);
  run();
  click(50, 200);
  run();
  ui_input_text(ctx, "x");
  run();
  EXPECT_STREQ(field.buf, "abcde");

  for (char c : field.before)
    EXPECT_EQ(c, '#');
  for (char c : field.after)
    EXPECT_EQ(c, '#');
}

// The editing keys of a text box. The caret is placed by a click at its byte (text starts at
// x 10, 8 pixels a byte); then each step is a frame: a key (^ holds Ctrl, S Shift; after !
// all of it is let go again before the frame), 'typed text', or "click k" with Shift held. The
// outcome is the text, the caret, the other end of the selection and what was copied.
TEST_F(Ui, TextBoxEditingKeys) {
  struct Case {
    const char* start;
    int size, caret;
    std::vector<std::string> steps;
    const char* text;
    int cursor, anchor;
    const char* copied;
  } cases[] = {
      {"hello world", 32, 11, {"^A", "'x'"}, "x", 1, 1, ""},
      {"hello world", 32, 11, {"^BS"}, "hello ", 6, 6, ""},
      {"hello world", 32, 11, {"^BS", "^BS"}, "", 0, 0, ""},
      {"hello world", 32, 11, {"!^BS"}, "hello ", 6, 6, ""},
      {"hello", 32, 5, {"!^A", "'x'"}, "x", 1, 1, ""},
      {"hello", 32, 5, {"!SL", "L"}, "hello", 4, 4, ""},
      {"zem://127.0.0.1:32887", 32, 21, {"^BS"}, "zem://127.0.0.1:", 16, 16, ""},
      {"hello world", 32, 5, {"^DEL"}, "hello", 5, 5, ""},
      {"hello", 32, 5, {"HOME", "'x'"}, "xhello", 1, 1, ""},
      {"hello", 32, 0, {"END", "'x'"}, "hellox", 6, 6, ""},
      {"hello", 32, 2, {"L", "BS"}, "ello", 0, 0, ""},
      {"hello", 32, 2, {"R", "R", "DEL"}, "hell", 4, 4, ""},
      {"hello", 32, 2, {"'XY'"}, "heXYllo", 4, 4, ""},
      {"hello", 32, 0, {"BS", "L", "HOME"}, "hello", 0, 0, ""},
      {"hello", 32, 5, {"DEL", "R", "END"}, "hello", 5, 5, ""},
      {"hello", 32, 5, {"SL", "SL"}, "hello", 3, 5, ""},
      {"hello", 32, 5, {"SL", "SL", "'X'"}, "helX", 4, 4, ""},
      {"hello", 32, 5, {"SL", "SL", "BS"}, "hel", 3, 3, ""},
      {"hello", 32, 1, {"SEND", "DEL"}, "h", 1, 1, ""},
      {"hello", 32, 4, {"SHOME", "R"}, "hello", 4, 4, ""},
      {"hello", 32, 4, {"SHOME", "L"}, "hello", 0, 0, ""},
      {"hello", 32, 5, {"SL", "SL", "L"}, "hello", 3, 3, ""},
      {"hello", 32, 1, {"SR", "SR", "R"}, "hello", 3, 3, ""},
      {"hello", 32, 1, {"click 4"}, "hello", 4, 1, ""},
      {"one two", 32, 0, {"^R"}, "one two", 3, 3, ""},
      {"one two", 32, 0, {"^R", "^R"}, "one two", 7, 7, ""},
      {"one two", 32, 7, {"^L"}, "one two", 4, 4, ""},
      {"hello", 32, 5, {"^A", "^C"}, "hello", 5, 0, "hello"},
      {"hello", 32, 5, {"SL", "SL", "^X"}, "hel", 3, 3, "lo"},
      {"hello", 32, 5, {"^C"}, "hello", 5, 5, ""},
      {"abcdefg", 8, 3, {"'XYZ'"}, "abcdefg", 3, 3, ""},
      {"abcdefg", 8, 7, {"SL", "SL", "'XYZ'"}, "abcdeXY", 7, 7, ""},
  };
  static std::string copied;
  for (const auto& c : cases) {
    ui_init(ctx);
    copied.clear();
    ctx->set_clipboard = [](const char* text) { copied = text; };
    std::vector<char> buf(c.size + 4, '#');
    snprintf(buf.data(), (size_t)c.size, "%s", c.start);
    auto run = [&] { window_frame([&] { ui_textbox(ctx, buf.data(), c.size, 0); }); };
    run();
    click(10 + 8 * c.caret, 10);
    run();
    for (const std::string& step : c.steps) {
      if (step[0] == '\'') {
        ui_input_text(ctx, step.substr(1, step.size() - 2).c_str());
        run();
        continue;
      }
      if (step.rfind("click ", 0) == 0) {
        ui_input_keydown(ctx, UI_KEY_SHIFT);
        click(10 + 8 * atoi(step.c_str() + 6), 10);
        run();
        ui_input_keyup(ctx, UI_KEY_SHIFT);
        continue;
      }
      size_t at = 0;
      int mods = 0;
      bool quick = step[0] == '!';
      at += quick;
      if (step[at] == '^')
        mods |= UI_KEY_CTRL, at++;
      if (step.size() > at + 1 && step[at] == 'S' && step != "S")
        mods |= UI_KEY_SHIFT, at++;
      std::string name = step.substr(at);
      int key = name == "BS"     ? UI_KEY_BACKSPACE
                : name == "DEL"  ? UI_KEY_DELETE
                : name == "L"    ? UI_KEY_LEFT
                : name == "R"    ? UI_KEY_RIGHT
                : name == "HOME" ? UI_KEY_HOME
                : name == "END"  ? UI_KEY_END
                : name == "A"    ? UI_KEY_A
                : name == "C"    ? UI_KEY_C
                : name == "X"    ? UI_KEY_X
                                 : 0;
      ASSERT_NE(key, 0) << step;
      if (mods)
        ui_input_keydown(ctx, mods);
      ui_input_keydown(ctx, key);
      if (quick)
        ui_input_keyup(ctx, key | mods);
      run();
      ui_input_keyup(ctx, key | mods);
    }
    std::string script;
    for (const std::string& step : c.steps)
      script += step + " ";
    EXPECT_STREQ(buf.data(), c.text) << c.start << ": " << script;
    EXPECT_EQ(ctx->edit_cursor, c.cursor) << c.start << ": " << script;
    EXPECT_EQ(ctx->edit_anchor, c.anchor) << c.start << ": " << script;
    EXPECT_EQ(copied, c.copied) << c.start << ": " << script;
    for (size_t k = (size_t)c.size; k < buf.size(); k++)
      ASSERT_EQ(buf[k], '#') << c.start << ": " << script;
  }
}

// A drag across a box selects from the press to the mouse; the selection is drawn behind the
// text, and the caret keeps a long text's end in view.
TEST_F(Ui, TextBoxDragSelectsAndTheCaretStaysInView) {
  char buf[64] = "drag me";
  auto run = [&] { window_frame([&] { ui_textbox(ctx, buf, sizeof(buf), 0); }); };
  run();
  ui_input_mousemove(ctx, 10 + 8 * 1, 10);
  ui_input_mousedown(ctx, 10 + 8 * 1, 10, UI_MOUSE_LEFT);
  run();
  ui_input_mousemove(ctx, 10 + 8 * 4, 10);
  run();
  ui_input_mouseup(ctx, 10 + 8 * 4, 10, UI_MOUSE_LEFT);
  run();
  EXPECT_EQ(ctx->edit_anchor, 1);
  EXPECT_EQ(ctx->edit_cursor, 4);
  bool selection = false;
  for (const auto& r : of_type(UI_COMMAND_RECT))
    selection |=
        same(r.rect, {10 + 8, 7, 24, 16}) && r.color.b == ctx->style.colors[UI_COLOR_SELECTION].b;
  EXPECT_TRUE(selection);

  // 60 bytes are 480 pixels in a 390 pixel box: the end and the caret show at its right.
  ui_input_text(ctx, std::string(60, 'w').c_str());
  run();
  int caret_x = -1;
  for (const auto& r : of_type(UI_COMMAND_RECT))
    if (r.rect.w == 1 && r.rect.h == 16)
      caret_x = r.rect.x;
  EXPECT_GT(caret_x, 300);
  EXPECT_LT(caret_x, 5 + 390);
  ui_input_keydown(ctx, UI_KEY_HOME);
  run();
  for (const auto& r : of_type(UI_COMMAND_RECT))
    if (r.rect.w == 1 && r.rect.h == 16)
      caret_x = r.rect.x;
  EXPECT_EQ(caret_x, 10) << "Home scrolls back to the start";
}

// A box that asks for the focus has it while no other control does: typing reaches it
// without a click, and Return submits.
TEST_F(Ui, AnAutofocusBoxTakesTypingWithoutAClick) {
  char buf[16] = "tess";
  char other[16] = "";
  int res = 0;
  auto run = [&] {
    window_frame([&] {
      ui_textbox(ctx, other, sizeof(other), 0);
      res = ui_textbox(ctx, buf, sizeof(buf), UI_OPT_AUTOFOCUS);
    });
  };
  run();
  ui_input_keydown(ctx, UI_KEY_BACKSPACE);
  run();
  ui_input_keyup(ctx, UI_KEY_BACKSPACE);
  ui_input_text(ctx, "t!");
  run();
  EXPECT_STREQ(buf, "test!");
  EXPECT_STREQ(other, "");
  ui_input_keydown(ctx, UI_KEY_RETURN);
  run();
  ui_input_keyup(ctx, UI_KEY_RETURN);
  EXPECT_EQ(res, UI_RES_SUBMIT);
  // A click on the other box gives it the focus.
  click(50, 10);
  run();
  ui_input_text(ctx, "x");
  run();
  EXPECT_STREQ(other, "x");
  EXPECT_STREQ(buf, "test!");
}

TEST_F(Ui, PasteLongerThanTheBoxOrTheInputIsCut) {
  // A paste of 3000 bytes: the kit keeps UI_INPUT_TEXT_MAX - 1 of it, the box what fits.
  std::string paste(3000, 'p');
  struct Case {
    int size;
    size_t expect;
  } cases[] = {{1, 0}, {2, 1}, {16, 15}, {129, 128}, {2000, UI_INPUT_TEXT_MAX - 1}};
  for (const auto& c : cases) {
    ui_init(ctx);
    std::vector<char> buf(c.size + 16, '#');
    buf[0] = 0;
    auto run = [&] { window_frame([&] { ui_textbox(ctx, buf.data(), c.size, 0); }); };
    run();
    click(50, 10);
    run();
    ui_input_text(ctx, paste.c_str());
    run();
    EXPECT_EQ(strnlen(buf.data(), c.size), c.expect) << c.size;
    for (size_t k = c.size; k < buf.size(); k++)
      ASSERT_EQ(buf[k], '#') << c.size;
  }
}

TEST_F(Ui, TextBoxTerminatesABufferWithoutNul) {
  char buf[4] = {'a', 'b', 'c', 'd'};
  window_frame([&] { ui_textbox(ctx, buf, sizeof(buf), 0); });
  EXPECT_STREQ(buf, "abc");
}

TEST_F(Ui, NumberBoxDragsByStepPerPixel) {
  struct Case {
    float step;
    int dx;
    float expect;
  } cases[] = {{1, 10, 110}, {1, -30, 70}, {0.1f, 10, 101}, {0.1f, 0, 100}};
  for (const auto& c : cases) {
    ui_init(ctx);
    float value = 100;
    auto run = [&] { window_frame([&] { ui_number(ctx, &value, c.step, "%.2f", 0); }); };
    ui_input_mousemove(ctx, 100, 10);
    run();
    // The move that brings the mouse onto the box and the press in the same frame: no jump.
    ui_input_mousemove(ctx, 150, 10);
    ui_input_mousedown(ctx, 150, 10, UI_MOUSE_LEFT);
    run();
    EXPECT_EQ(value, 100);
    ui_input_mousemove(ctx, 150 + c.dx, 10);
    run();
    ui_input_mouseup(ctx, 150 + c.dx, 10, UI_MOUSE_LEFT);
    ui_input_mousemove(ctx, 300, 10);
    run();
    EXPECT_NEAR(value, c.expect, 1e-4) << c.step << " " << c.dx;
  }
}

TEST_F(Ui, AClickTypesAValueThatReturnCommits) {
  // The number box and the slider (0..100) share the typing, started by a click or by Shift and
  // a press; the value shows selected, so typing replaces it. A slider clamps what is typed,
  // and text that is not a finite float leaves the value as it was.
  struct Case {
    bool slider, shift;
    const char* typed;
    float expect;
  } cases[] = {
      {false, false, "-5", -5},  {false, true, "2.5", 2.5f}, {false, false, "abc", 42},
      {false, true, "nan", 42},  {false, false, "1e39", 42}, {false, false, "", 42},
      {true, false, "150", 100}, {true, true, "-5", 0},      {true, false, "12.5", 12.5f},
  };
  for (const auto& c : cases) {
    ui_init(ctx);
    float value = 42;
    int res = 0;
    auto run = [&] {
      window_frame([&] {
        res = c.slider ? ui_slider(ctx, &value, 0, 100, 0, "%.0f", 0)
                       : ui_number(ctx, &value, 1, "%.0f", 0);
      });
    };
    ui_input_mousemove(ctx, 100, 10);
    run();
    if (c.shift) {
      ui_input_keydown(ctx, UI_KEY_SHIFT);
      ui_input_mousedown(ctx, 100, 10, UI_MOUSE_LEFT);
      run();
      ui_input_keyup(ctx, UI_KEY_SHIFT);
      ui_input_mouseup(ctx, 100, 10, UI_MOUSE_LEFT);
    } else {
      ui_input_mousedown(ctx, 100, 10, UI_MOUSE_LEFT);
      run();
      ui_input_mousemove(ctx, 101, 11); // a hand's tremble is no drag
      run();
      ui_input_mouseup(ctx, 101, 11, UI_MOUSE_LEFT);
    }
    run();
    EXPECT_EQ(value, 42); // the click only starts the typing
    EXPECT_EQ(ctx->number_edit != 0, true) << c.typed;
    EXPECT_GE(find_text("42"), 0);
    if (*c.typed) {
      ui_input_text(ctx, c.typed);
    } else {
      ui_input_keydown(ctx, UI_KEY_BACKSPACE);
    }
    run();
    ui_input_keyup(ctx, UI_KEY_BACKSPACE);
    EXPECT_EQ(value, 42);
    if (*c.typed)
      EXPECT_GE(find_text(c.typed), 0) << "the typed text replaced the value";
    ui_input_keydown(ctx, UI_KEY_RETURN);
    run();
    ui_input_keyup(ctx, UI_KEY_RETURN);
    EXPECT_NEAR(value, c.expect, 1e-5) << c.typed;
    EXPECT_EQ(res != 0, c.expect != 42) << c.typed;
    // Typing has ended: a drag moves the value again.
    ui_input_mousedown(ctx, 100, 10, UI_MOUSE_LEFT);
    run();
    ui_input_mousemove(ctx, 105, 10);
    run();
    ui_input_mouseup(ctx, 105, 10, UI_MOUSE_LEFT);
    run();
    EXPECT_EQ(ctx->number_edit, 0u);
    if (!c.slider)
      EXPECT_NEAR(value, c.expect + 5, 1e-5) << c.typed;
  }
}

// Typing ends with a click elsewhere, which keeps the value (also when the click starts the
// typing of another box above it), or with Escape, which drops it.
TEST_F(Ui, AClickElsewhereKeepsATypedValueAndEscapeDropsIt) {
  struct Case {
    const char* end; // "click", "other" (a click into the box above) or "escape"
    float expect;
  } cases[] = {{"click", 9}, {"other", 9}, {"escape", 7}};
  for (const auto& c : cases) {
    ui_init(ctx);
    float above = 1, value = 7;
    auto run = [&] {
      window_frame([&] {
        ui_number(ctx, &above, 1, "%.0f", 0);
        ui_number(ctx, &value, 1, "%.0f", 0);
      });
    };
    run();
    click(100, 35); // the second row
    run();
    ui_input_text(ctx, "9");
    run();
    EXPECT_GE(find_text("9"), 0);
    EXPECT_EQ(value, 7) << "not yet";
    if (!strcmp(c.end, "escape")) {
      ui_input_keydown(ctx, UI_KEY_ESCAPE);
      run();
      ui_input_keyup(ctx, UI_KEY_ESCAPE);
    } else {
      int y = !strcmp(c.end, "other") ? 10 : 200;
      ui_input_mousedown(ctx, 100, y, UI_MOUSE_LEFT);
      run();
      ui_input_mouseup(ctx, 100, y, UI_MOUSE_LEFT);
      run();
    }
    run();
    EXPECT_EQ(value, c.expect) << c.end;
    EXPECT_EQ(above, 1) << c.end;
    EXPECT_GE(find_text(c.expect == 9 ? "9" : "7"), 0) << c.end;
    EXPECT_EQ(ctx->number_edit != 0, !strcmp(c.end, "other")) << c.end;
  }
}

TEST_F(Ui, LayoutRowsMeasureNegativeWidthsFromTheRightEdge) {
  // Cells are read back from the rectangles of empty buttons. The layout is 390 × 290 from
  // (5, 5); the settings rows use 0.65 × B, -0.05 × B and -1 with B = 400, the body width.
  struct Case {
    std::vector<int> widths;
    int height;
    int cells;
    std::vector<ui_rect> expect;
  } cases[] = {
      {{260, -20, -1}, 0, 3, {{5, 5, 260, 21}, {269, 5, 107, 21}, {380, 5, 15, 21}}},
      // The row repeats: a second line of the same cells below the first.
      {{100, -1}, 0, 4, {{5, 5, 100, 21}, {109, 5, 286, 21}, {5, 30, 100, 21}, {109, 30, 286, 21}}},
      {{0, -10}, 40, 2, {{5, 5, 68, 40}, {77, 5, 309, 40}}},
      {{-1}, -1, 1, {{5, 5, 390, 290}}},
      {{-1}, -11, 1, {{5, 5, 390, 280}}},
  };
  for (const auto& c : cases) {
    ui_init(ctx);
    window_frame([&] {
      EXPECT_EQ(ui_get_current_container(ctx)->body.w, 400);
      ui_layout_row(ctx, (int)c.widths.size(), c.widths.data(), c.height);
      for (int k = 0; k < c.cells; k++)
        ui_button(ctx, "", 0, 0);
    });
    auto rects = of_type(UI_COMMAND_RECT);
    ASSERT_EQ(rects.size(), c.expect.size());
    for (size_t k = 0; k < rects.size(); k++)
      EXPECT_TRUE(same(rects[k].rect, c.expect[k]))
          << "cell " << k << ": " << str(rects[k].rect) << " instead of " << str(c.expect[k]);
  }
}

TEST_F(Ui, RowFillingTheRestOfTheHeightFollowsEarlierRows) {
  // The screens' tab row, then one cell to the bottom holding a panel.
  int tabs[] = {90, -1};
  int rest = -1;
  window_frame([&] {
    ui_layout_row(ctx, 2, tabs, 0);
    ui_button(ctx, "Servers", 0, 0);
    ui_button(ctx, "", 0, UI_OPT_NOINTERACT);
    ui_layout_row(ctx, 1, &rest, -1);
    ui_begin_panel(ctx, "Content", 0);
    EXPECT_TRUE(same(ui_get_current_container(ctx)->rect, {5, 30, 390, 265}))
        << str(ui_get_current_container(ctx)->rect);
    ui_end_panel(ctx);
  });
}

TEST_F(Ui, TextBlockWrapsAtSpacesAndNewlines) {
  // A 56 pixel cell holds 7 bytes; a longer word stands alone; an empty line keeps its place.
  window_frame([&] {
    int w = 56;
    ui_layout_row(ctx, 1, &w, 0);
    ui_text(ctx, "aaa bbb ccc\n\nabcdefghij dd");
    ui_label(ctx, "after");
  });
  struct {
    const char* text;
    int y;
  } expect[] = {{"aaa bbb", 5}, {"ccc", 21}, {"abcdefghij", 53}, {"dd", 69}, {"after", 91}};
  auto texts = of_type(UI_COMMAND_TEXT);
  ASSERT_EQ(texts.size(), std::size(expect));
  for (size_t k = 0; k < texts.size(); k++) {
    EXPECT_STREQ(texts[k].text, expect[k].text);
    EXPECT_EQ(texts[k].pos.x, 5);
    EXPECT_EQ(texts[k].pos.y, expect[k].y) << expect[k].text;
  }
}

TEST_F(Ui, HeaderOpensAsAskedAndKeepsItsStatePerId) {
  int open[3] = {};
  auto run = [&] {
    window_frame([&] {
      open[0] = ui_header(ctx, "All settings", UI_OPT_EXPANDED);
      // Two headers of the same title told apart by pushed ids (rows 2 and 3).
      for (int k = 1; k < 3; k++) {
        ui_push_id(ctx, &k, sizeof(k));
        open[k] = ui_header(ctx, "Movement", UI_OPT_EXPANDED);
        ui_pop_id(ctx);
      }
    });
  };
  run();
  EXPECT_EQ(open[0], UI_RES_ACTIVE);
  EXPECT_EQ(open[1], UI_RES_ACTIVE);
  EXPECT_EQ(open[2], UI_RES_ACTIVE);
  auto icons = of_type(UI_COMMAND_ICON);
  ASSERT_EQ(icons.size(), 3u);
  EXPECT_EQ(icons[0].icon, UI_ICON_EXPANDED);

  click(50, 40); // the second header
  run();
  EXPECT_EQ(open[0], UI_RES_ACTIVE);
  EXPECT_EQ(open[1], 0);
  EXPECT_EQ(open[2], UI_RES_ACTIVE);
  EXPECT_EQ(of_type(UI_COMMAND_ICON)[1].icon, UI_ICON_COLLAPSED);
  run();
  EXPECT_EQ(open[1], 0);

  // A header not asked to be expanded starts closed; a fresh context forgets the states.
  window_frame([&] { open[0] = ui_header(ctx, "Other", 0); });
  EXPECT_EQ(open[0], 0);
  ui_init(ctx);
  run();
  EXPECT_EQ(open[1], UI_RES_ACTIVE);
}

TEST_F(Ui, PopupOpensAtTheMouseAboveTheWindowAndClosesOnAClickOutside) {
  const char* help = "Vertical field of view";
  int under = 0;
  auto run = [&] {
    window_frame([&] {
      int row = -1;
      ui_layout_row(ctx, 1, &row, 0);
      if (ui_button(ctx, "?", 0, 0))
        ui_open_popup(ctx, "Help");
      if (ui_begin_popup(ctx, "Help")) {
        int w = ctx->text_width(ctx->style.font, help, -1);
        ui_layout_row(ctx, 1, &w, 0);
        ui_label(ctx, help);
        ui_end_popup(ctx);
      }
      ui_layout_row(ctx, 1, &row, 100);
      under += ui_button(ctx, "under", 0, 0) != 0; // below the popup
    });
  };
  run();
  EXPECT_EQ(find_text(help), -1);
  click(20, 10);
  run();
  run();
  // Above: after all of the window's commands, though described inside the window.
  int at = find_text(help);
  ASSERT_GE(at, 0);
  auto list = commands();
  EXPECT_GT(at, find_text("under"));
  EXPECT_EQ(list[at].pos.x, 25);
  EXPECT_EQ(list[at].pos.y, 15 + (21 - 16) / 2);
  // Its background is sized to what it holds: the text's width and one row, with padding.
  bool background = false;
  for (const auto& c : list)
    background |= c.type == UI_COMMAND_RECT && same(c.rect, {20, 10, 176 + 10, 21 + 10});
  EXPECT_TRUE(background);

  // A click inside keeps it open and does not reach the button beneath.
  click(60, 35);
  run();
  EXPECT_GE(find_text(help), 0);
  EXPECT_EQ(under, 0);
  click(300, 200);
  run();
  EXPECT_EQ(find_text(help), -1);
  EXPECT_EQ(under, 0); // the click that closes the popup lands outside any button
}

TEST_F(Ui, CommandListOfASmallWindow) {
  static int font_face;
  ctx->text_width = [](ui_font font, const char* s, int len) {
    EXPECT_EQ(font, &font_face);
    return 10 * (len < 0 ? (int)strlen(s) : len);
  };
  ctx->text_height = [](ui_font) { return 20; };
  ctx->style.font = &font_face;
  ctx->style.colors[UI_COLOR_TEXT] = ui_rgba(255, 255, 0, 255);
  frame([&] {
    ASSERT_TRUE(ui_begin_window(ctx, "Win", {10, 20, 200, 120}, 0));
    int widths[] = {40, -1};
    ui_layout_row(ctx, 2, widths, 0);
    ui_button(ctx, "Go", 16, UI_OPT_ALIGNCENTER);
    ui_label(ctx, "Longer than its cell");
    ui_button(ctx, "", 70, 0); // a flag id passes through as it is
    ui_end_window(ctx);
  });
  // Title bar 24 high; body from y 44; rows of 25 from (15, 49).
  struct Expect {
    int type;
    ui_rect rect; // clip, rect, icon; for text: pos in x, y
    const char* text;
    int icon;
  } expect[] = {
      {UI_COMMAND_CLIP, {10, 20, 200, 120}, nullptr, 0},
      {UI_COMMAND_RECT, {10, 20, 200, 120}, nullptr, 0},
      {UI_COMMAND_RECT, {10, 20, 200, 24}, nullptr, 0},
      {UI_COMMAND_TEXT, {15, 22, 0, 0}, "Win", 0},
      {UI_COMMAND_RECT, {15, 49, 40, 25}, nullptr, 0},
      {UI_COMMAND_ICON, {20, 54, 15, 15}, nullptr, 16},
      {UI_COMMAND_TEXT, {35, 51, 0, 0}, "Go", 0}, // centred in what the icon leaves
      // The label overflows its cell (59..205), so it is cut at the cell's edges.
      {UI_COMMAND_CLIP, {59, 49, 146, 25}, nullptr, 0},
      {UI_COMMAND_TEXT, {59, 51, 0, 0}, "Longer than its cell", 0},
      {UI_COMMAND_CLIP, {10, 44, 200, 96}, nullptr, 0},
      {UI_COMMAND_RECT, {15, 78, 40, 25}, nullptr, 0},
      {UI_COMMAND_ICON, {20, 83, 30, 15}, nullptr, 70},
  };
  auto list = commands();
  ASSERT_EQ(list.size(), std::size(expect));
  for (size_t k = 0; k < list.size(); k++) {
    const auto& c = list[k];
    const auto& e = expect[k];
    ASSERT_EQ(c.type, e.type) << k;
    if (c.type == UI_COMMAND_TEXT) {
      EXPECT_EQ(c.pos.x, e.rect.x) << k;
      EXPECT_EQ(c.pos.y, e.rect.y) << k;
      EXPECT_STREQ(c.text, e.text) << k;
      EXPECT_EQ(c.font, &font_face) << k;
    } else {
      EXPECT_TRUE(same(c.rect, e.rect)) << k << ": " << str(c.rect);
    }
    if (c.type == UI_COMMAND_ICON)
      EXPECT_EQ(c.icon, e.icon);
  }
  EXPECT_EQ(list[1].color.a, ctx->style.colors[UI_COLOR_WINDOW_BG].a);
  EXPECT_EQ(list[1].color.r, ctx->style.colors[UI_COLOR_WINDOW_BG].r);
  EXPECT_EQ(list[5].color.g, 255); // icons and text take the text colour
  EXPECT_EQ(list[6].color.b, 0);
  EXPECT_EQ(list[3].color.r, ctx->style.colors[UI_COLOR_TITLE_TEXT].r);
}

TEST_F(Ui, FullCommandBufferDropsAndCountsTheRest) {
  // 4000 visible buttons make 8000 commands; 40 texts of 1000 bytes overflow the text store.
  std::string long_text(1000, 'w');
  auto run = [&](bool texts) {
    frame([&] {
      ASSERT_TRUE(ui_begin_window(ctx, "Big", {0, 0, 20000, 20000}, UI_OPT_NOTITLE));
      int widths[UI_ROW_MAX];
      for (int& w : widths)
        w = 60;
      ui_layout_row(ctx, UI_ROW_MAX, widths, 20);
      if (texts) {
        for (int k = 0; k < 40; k++)
          ui_label(ctx, long_text.c_str());
      } else {
        for (int k = 0; k < 4000; k++)
          ui_button(ctx, "b", 0, 0);
      }
      ui_end_window(ctx);
    });
  };
  run(false);
  auto list = commands();
  EXPECT_EQ(list.size(), (size_t)UI_COMMAND_MAX);
  EXPECT_EQ(ctx->dropped_commands, 2 + 2 * 4000 - UI_COMMAND_MAX);
  for (const auto& c : list)
    ASSERT_TRUE(c.type >= UI_COMMAND_CLIP && c.type <= UI_COMMAND_ICON);

  run(true);
  list = commands();
  size_t texts = 0;
  for (const auto& c : list)
    if (c.type == UI_COMMAND_TEXT) {
      EXPECT_EQ(strlen(c.text), 1000u);
      texts++;
    }
  EXPECT_EQ(texts, (size_t)(UI_TEXT_STORE / 1001));
  EXPECT_EQ(ctx->dropped_commands, (int)(40 - texts));

  // The next frame starts empty again.
  frame([] {});
  EXPECT_TRUE(commands().empty());
  EXPECT_EQ(ctx->dropped_commands, 0);
}

TEST_F(Ui, WheelScrollsThePanelUnderTheMouseWithinItsContent) {
  // 40 rows of 25 pixels in a panel of 290: the content is 996 + 10 padding high, so the
  // offset runs from 0 to 716. Row k's text sits at top + 25 k - offset.
  int rest = -1;
  int rows = 40;
  auto run = [&] {
    window_frame([&] {
      ui_layout_row(ctx, 1, &rest, -1);
      ui_begin_panel(ctx, "Servers", 0);
      char label[8];
      for (int k = 0; k < rows; k++) {
        snprintf(label, sizeof(label), "r%d", k);
        ui_button(ctx, label, 0, 0);
      }
      ui_end_panel(ctx);
    });
  };
  auto offset = [&] {
    auto texts = of_type(UI_COMMAND_TEXT);
    int k = atoi(texts.at(0).text + 1);
    return 10 + 2 + 25 * k - texts[0].pos.y;
  };
  run();
  run();
  EXPECT_EQ(offset(), 0);
  struct Case {
    int mouse_y, scroll, offset;
  } cases[] = {{100, 50, 50}, {100, 50, 100}, {100, -500, 0}, {100, 5000, 716}, {400, -50, 716}};
  for (const auto& c : cases) {
    ui_input_mousemove(ctx, 100, c.mouse_y);
    ui_input_scroll(ctx, 0, c.scroll);
    run();
    run();
    EXPECT_EQ(offset(), c.offset) << c.scroll;
  }
  // At the end the thumb reaches the bottom of its bar, right of the 378 wide body.
  bool thumb = false;
  for (const auto& r : of_type(UI_COMMAND_RECT)) {
    ui_color t = ctx->style.colors[UI_COLOR_SCROLL_THUMB];
    if (r.color.r == t.r && r.color.g == t.g && r.color.b == t.b && r.color.a == t.a)
      thumb = r.rect.x == 5 + 378 && r.rect.y + r.rect.h == 295 && r.rect.w == 12;
  }
  EXPECT_TRUE(thumb);
  // A shorter list (a filter typed in) pulls the offset back to its new end: 506 - 290.
  rows = 20;
  run();
  run();
  EXPECT_EQ(offset(), 216);
}

TEST_F(Ui, PushedIdsKeepWidgetsOnOneVariableApart) {
  // The settings list edits each int through one float copy, so every number box has the
  // same address; the id pushed from the setting's own address tells them apart.
  int values[2] = {10, 20};
  auto run = [&] {
    window_frame([&] {
      int widths[] = {100, 100};
      ui_layout_row(ctx, 2, widths, 0);
      float copy;
      for (int& v : values) {
        copy = (float)v;
        int* address = &v;
        ui_push_id(ctx, &address, sizeof(address));
        ui_number(ctx, &copy, 1, "%.0f", 0);
        ui_pop_id(ctx);
        v = (int)copy;
      }
    });
  };
  run();
  ui_input_mousedown(ctx, 150, 10, UI_MOUSE_LEFT); // the second box: x 109..209
  run();
  ui_input_mousemove(ctx, 155, 10);
  run();
  ui_input_mouseup(ctx, 155, 10, UI_MOUSE_LEFT);
  run();
  EXPECT_EQ(values[0], 10);
  EXPECT_EQ(values[1], 25);
}

} // namespace
