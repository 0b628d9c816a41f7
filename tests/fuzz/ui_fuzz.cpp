// Feeds arbitrary input-event sequences, typed and pasted text and style metrics to the UI kit
// while it describes a settings-like screen: no crash, no write outside a text box, values
// kept in their ranges, and a command list that stays within its buffers.
//
// Each byte is an event, most with argument bytes: 0 move, 1 press, 2 release, 3 wheel,
// 4 key down, 5 key up, 6 text (length byte, then the bytes), 7 frame, 8 metrics, 9 move to
// an extreme point.
#include "ui/ui.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Shared by every input in the process, as is the state below, so both are set up again before an
// input's first event.
ui_context ctx;

// The guards on either side of buf are filled with '#', so a write up to eight bytes outside the
// text changes one of them.
struct Field {
  char before[8];
  char buf[16];
  char after[8];
};

struct State {
  Field name;
  Field address;
  int check, choice;
  float slider, number;
  int labels;
} state;

// strnlen returns the full 16 when buf holds no zero, so a valid text has at most 15 characters.
void check_field(const Field& f) {
  for (char c : f.before)
    if (c != '#')
      abort();
  for (char c : f.after)
    if (c != '#')
      abort();
  if (strnlen(f.buf, sizeof(f.buf)) == sizeof(f.buf))
    abort();
}

void describe() {
  if (ui_begin_window(&ctx, "Main", {100, 0, 600, 600}, UI_OPT_NOTITLE | UI_OPT_NORESIZE)) {
    int tabs[] = {90, 90, -1};
    ui_layout_row(&ctx, 3, tabs, 0);
    ui_button(&ctx, "Servers", 0, UI_OPT_ALIGNCENTER);
    ui_button(&ctx, "Settings", 0, UI_OPT_NOINTERACT);
    ui_button(&ctx, "", 0, UI_OPT_NOINTERACT);
    int rest = -1;
    ui_layout_row(&ctx, 1, &rest, -1);
    ui_begin_panel(&ctx, "Content", 0);
    if (ui_header(&ctx, "All settings", UI_OPT_EXPANDED)) {
      int b = ui_get_current_container(&ctx)->body.w;
      int cells[] = {(int)(b * 0.65f), (int)(b * -0.05f), -1};
      for (int k = 0; k < 5; k++) {
        ui_layout_row(&ctx, 3, cells, 0);
        ui_label(&ctx, "A setting with a long name");
        // The rows repeat the same labels ("" and "?"), so the row number is pushed to tell their
        // controls apart. The popup is opened and begun before the pop, under the same id.
        ui_push_id(&ctx, &k, sizeof(k));
        switch (k) {
        case 0:
          ui_checkbox(&ctx, "", &state.check);
          break;
        case 1:
          ui_slider(&ctx, &state.slider, 70, 100, 0, "%.2f", UI_OPT_ALIGNCENTER);
          break;
        case 2:
          ui_number(&ctx, &state.number, 0.1f, "%.2f", UI_OPT_ALIGNCENTER);
          break;
        case 3:
          ui_textbox(&ctx, state.name.buf, sizeof(state.name.buf), 0);
          break;
        case 4: {
          static const char* const items[] = {"Off", "On", "Cap at 120 fps"};
          ui_dropdown(&ctx, items, 3, &state.choice, UI_OPT_ALIGNCENTER);
          break;
        }
        }
        if (ui_button(&ctx, "?", 0, UI_OPT_ALIGNCENTER))
          ui_open_popup(&ctx, "Help");
        if (ui_begin_popup(&ctx, "Help")) {
          ui_layout_row(&ctx, 1, nullptr, 0);
          ui_label(&ctx, "help");
          ui_end_popup(&ctx);
        }
        ui_pop_id(&ctx);
      }
    }
    if (ui_header(&ctx, "Help", UI_OPT_EXPANDED)) {
      ui_layout_row(&ctx, 1, nullptr, 0);
      ui_text(&ctx, "Click a number to type it, or drag it.\n\nChanges take effect when you "
                    "press [Apply changes].");
    }
    char label[16];
    for (int k = 0; k < state.labels; k++) {
      snprintf(label, sizeof(label), "row %d", k);
      ui_button(&ctx, label, 64 + k % 3, UI_OPT_NOFRAME);
    }
    ui_end_panel(&ctx);
    ui_end_window(&ctx);
  }
  // Placed inside the main window's area, so the two windows compete for the same pointer
  // positions.
  if (ui_begin_window(&ctx, "Disconnected from server", {250, 250, 300, 100}, 0)) {
    ui_textbox(&ctx, state.address.buf, sizeof(state.address.buf), 0);
    ui_end_window(&ctx);
  }
}

void frame() {
  ui_begin(&ctx);
  describe();
  ui_end(&ctx);
  // Only the 3000 rows of a metrics event exceed 32; clearing them here, after they are described,
  // limits them to one frame.
  if (state.labels > 32)
    state.labels = 0;
  check_field(state.name);
  check_field(state.address);
  if (state.slider < 70 || state.slider > 100 || state.choice < 0 || state.choice > 2)
    abort();
  int count = 0;
  ui_command* cmd = nullptr;
  while (ui_next_command(&ctx, &cmd)) {
    // The count also ends the walk if the list were to loop back on itself.
    if (++count > UI_COMMAND_MAX || cmd->type < UI_COMMAND_CLIP || cmd->type > UI_COMMAND_ICON)
      abort();
    if (cmd->type == UI_COMMAND_TEXT) {
      const char* store = ctx.text_store;
      if (cmd->text < store || cmd->text >= store + UI_TEXT_STORE)
        abort();
      // The search is limited to what remains of the store; reaching that limit means the text has
      // no terminator inside it.
      if (strnlen(cmd->text, (size_t)(store + UI_TEXT_STORE - cmd->text)) ==
          (size_t)(store + UI_TEXT_STORE - cmd->text))
        abort();
    }
    if (cmd->type != UI_COMMAND_TEXT && (cmd->rect.w < 0 || cmd->rect.h < 0))
      abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ui_init(&ctx);
  // What a box copies is a whole part of its text.
  ctx.set_clipboard = [](const char* text) {
    // Both text boxes have the same size, so one bound serves for either.
    if (strlen(text) >= sizeof(state.name.buf))
      abort();
  };
  memset(&state, 0, sizeof(state));
  memset(&state.name, '#', sizeof(state.name));
  memset(&state.address, '#', sizeof(state.address));
  state.name.buf[0] = state.address.buf[0] = 0;
  // The zero left by memset would fail the 70 to 100 check in the first frame.
  state.slider = 90;
  size_t i = 0;
  // Past the end of the input this gives 0, so an event cut short still gets all its arguments.
  auto next = [&]() -> int { return i < size ? data[i++] : 0; };
  while (i < size) {
    switch (next() % 10) {
    case 0:
      // Coordinates run from -100 to 920 in steps of 4, which reaches beyond every edge of the
      // main window's starting rectangle.
      ui_input_mousemove(&ctx, next() * 4 - 100, next() * 4 - 100);
      break;
    case 1:
      ui_input_mousedown(&ctx, next() * 4 - 100, next() * 4 - 100, 1 << next() % 3);
      break;
    case 2:
      ui_input_mouseup(&ctx, next() * 4 - 100, next() * 4 - 100, 1 << next() % 3);
      break;
    case 3:
      ui_input_scroll(&ctx, (int8_t)next() * 50, (int8_t)next() * 50);
      break;
    case 4:
      ui_input_keydown(&ctx, 1 << next() % 13); // every UI_KEY_*
      break;
    case 5:
      ui_input_keyup(&ctx, 1 << next() % 13);
      break;
    case 6: {
      char text[256];
      int n = next(), k = 0;
      // Zeros become 'x' so the text doesn't end early. The length is at most 255, which leaves
      // room for the terminator.
      while (k < n && i < size)
        text[k++] = (char)(data[i] ? data[i] : 'x'), i++;
      text[k] = 0;
      // Long pastes: the same text several times over.
      for (int r = 0; r < 1 + (n & 7); r++)
        ui_input_text(&ctx, text);
      break;
    }
    case 7:
      frame();
      break;
    case 8: {
      // Small scales make some metrics negative: byte 0 gives padding -5 and title height -24,
      // byte 64 gives 5 and 24.
      float sy = next() / 64.0f; // window scales 0 to 4
      ctx.style.padding = (int)(10 * sy - 5);
      ctx.style.spacing = (int)(8 * sy - 4);
      ctx.style.title_height = (int)(48 * sy - 24);
      ctx.style.scrollbar_size = (int)(12 * sy);
      ctx.style.thumb_size = (int)(8 * sy);
      state.labels = next();
      // Now and then enough rows to fill the command buffer, for one frame.
      state.labels = state.labels >= 250 ? 3000 : state.labels % 32;
      break;
    }
    case 9: {
      // The complement sends y to the opposite extreme and, unlike negation, can't overflow: the
      // largest x pairs with the smallest y.
      int32_t x = (int32_t)((uint32_t)next() << 24 | (uint32_t)next() << 16 | next() << 8 | next());
      ui_input_mousemove(&ctx, x, ~x);
      break;
    }
    }
  }
  // Handles and checks events that came after the last frame event; an empty input gets its only
  // frame here.
  frame();
  return 0;
}
