// Feeds arbitrary input-event sequences, typed and pasted text and style metrics to the UI kit
// while it describes a settings-like screen: no crash, no write outside a text box, values
// kept in their ranges, and a command list that stays within its buffers.
//
// Each byte is an event, most with argument bytes: 0 move, 1 press, 2 release, 3 wheel,
// 4 key down, 5 key up, 6 text (length byte, then the bytes), 7 frame, 8 metrics, 9 move to
// an extreme point.
#include "ui.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

mu_Context ctx;

struct Field {
  char before[8];
  char buf[16];
  char after[8];
};

struct State {
  Field name;
  Field address;
  int check;
  float slider, number;
  int labels;
} state;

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
  if (mu_begin_window(&ctx, "Main", {100, 0, 600, 600}, MU_OPT_NOTITLE | MU_OPT_NORESIZE)) {
    int tabs[] = {90, 90, -1};
    mu_layout_row(&ctx, 3, tabs, 0);
    mu_button(&ctx, "Servers", 0, MU_OPT_ALIGNCENTER);
    mu_button(&ctx, "Settings", 0, MU_OPT_NOINTERACT);
    mu_button(&ctx, "", 0, MU_OPT_NOINTERACT);
    int rest = -1;
    mu_layout_row(&ctx, 1, &rest, -1);
    mu_begin_panel(&ctx, "Content", 0);
    if (mu_header(&ctx, "All settings", MU_OPT_EXPANDED)) {
      int b = mu_get_current_container(&ctx)->body.w;
      int cells[] = {(int)(b * 0.65f), (int)(b * -0.05f), -1};
      for (int k = 0; k < 4; k++) {
        mu_layout_row(&ctx, 3, cells, 0);
        mu_label(&ctx, "A setting with a long name");
        mu_push_id(&ctx, &k, sizeof(k));
        switch (k) {
        case 0:
          mu_checkbox(&ctx, "", &state.check);
          break;
        case 1:
          mu_slider(&ctx, &state.slider, 70, 100, 0, "%.2f", MU_OPT_ALIGNCENTER);
          break;
        case 2:
          mu_number(&ctx, &state.number, 0.1f, "%.2f", MU_OPT_ALIGNCENTER);
          break;
        case 3:
          mu_textbox(&ctx, state.name.buf, sizeof(state.name.buf), 0);
          break;
        }
        if (mu_button(&ctx, "?", 0, MU_OPT_ALIGNCENTER))
          mu_open_popup(&ctx, "Help");
        if (mu_begin_popup(&ctx, "Help")) {
          mu_layout_row(&ctx, 1, nullptr, 0);
          mu_label(&ctx, "help");
          mu_end_popup(&ctx);
        }
        mu_pop_id(&ctx);
      }
    }
    if (mu_header(&ctx, "Help", MU_OPT_EXPANDED)) {
      mu_layout_row(&ctx, 1, nullptr, 0);
      mu_text(&ctx, "To edit a value directly, [SHIFT]+LMB on its container.\n\nWhen "
                    "finished click [Apply changes] so that your settings are not lost.");
    }
    char label[16];
    for (int k = 0; k < state.labels; k++) {
      snprintf(label, sizeof(label), "row %d", k);
      mu_button(&ctx, label, 64 + k % 3, MU_OPT_NOFRAME);
    }
    mu_end_panel(&ctx);
    mu_end_window(&ctx);
  }
  if (mu_begin_window(&ctx, "Disconnected from server", {250, 250, 300, 100}, 0)) {
    mu_textbox(&ctx, state.address.buf, sizeof(state.address.buf), 0);
    mu_end_window(&ctx);
  }
}

void frame() {
  mu_begin(&ctx);
  describe();
  mu_end(&ctx);
  if (state.labels > 32)
    state.labels = 0;
  check_field(state.name);
  check_field(state.address);
  if (state.slider < 70 || state.slider > 100)
    abort();
  int count = 0;
  mu_Command* cmd = nullptr;
  while (mu_next_command(&ctx, &cmd)) {
    if (++count > MU_COMMAND_MAX || cmd->type < MU_COMMAND_CLIP || cmd->type > MU_COMMAND_ICON)
      abort();
    if (cmd->type == MU_COMMAND_TEXT) {
      const char* store = ctx.text_store;
      if (cmd->text < store || cmd->text >= store + MU_TEXT_STORE)
        abort();
      if (strnlen(cmd->text, (size_t)(store + MU_TEXT_STORE - cmd->text)) ==
          (size_t)(store + MU_TEXT_STORE - cmd->text))
        abort();
    }
    if (cmd->type != MU_COMMAND_TEXT && (cmd->rect.w < 0 || cmd->rect.h < 0))
      abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mu_init(&ctx);
  memset(&state, 0, sizeof(state));
  memset(&state.name, '#', sizeof(state.name));
  memset(&state.address, '#', sizeof(state.address));
  state.name.buf[0] = state.address.buf[0] = 0;
  state.slider = 90;
  size_t i = 0;
  auto next = [&]() -> int { return i < size ? data[i++] : 0; };
  while (i < size) {
    switch (next() % 10) {
    case 0:
      mu_input_mousemove(&ctx, next() * 4 - 100, next() * 4 - 100);
      break;
    case 1:
      mu_input_mousedown(&ctx, next() * 4 - 100, next() * 4 - 100, 1 << next() % 3);
      break;
    case 2:
      mu_input_mouseup(&ctx, next() * 4 - 100, next() * 4 - 100, 1 << next() % 3);
      break;
    case 3:
      mu_input_scroll(&ctx, (int8_t)next() * 50, (int8_t)next() * 50);
      break;
    case 4:
      mu_input_keydown(&ctx, 1 << next() % 3);
      break;
    case 5:
      mu_input_keyup(&ctx, 1 << next() % 3);
      break;
    case 6: {
      char text[256];
      int n = next(), k = 0;
      while (k < n && i < size)
        text[k++] = (char)(data[i] ? data[i] : 'x'), i++;
      text[k] = 0;
      // Long pastes: the same text several times over.
      for (int r = 0; r < 1 + (n & 7); r++)
        mu_input_text(&ctx, text);
      break;
    }
    case 7:
      frame();
      break;
    case 8: {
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
      int32_t x = (int32_t)((uint32_t)next() << 24 | (uint32_t)next() << 16 | next() << 8 | next());
      mu_input_mousemove(&ctx, x, ~x);
      break;
    }
    }
  }
  frame();
  return 0;
}
