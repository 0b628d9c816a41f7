#include "ui/ui.h"

#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

enum { KIND_PANEL, KIND_WINDOW, KIND_POPUP };

// Results of control(); the text box asks it to keep the keyboard focus after a click.
enum { CTRL_HOVER = 1, CTRL_PRESSED = 2, CTRL_CLICKED = 4 };
// Travels in the same opt int as the public UI_OPT flags, so its bit must stay clear of theirs.
enum { OPT_HOLDFOCUS = 1 << 16 };

// Sizes and positions stay far from int overflow whatever the callers pass.
static const int COORD_LIMIT = 1 << 24;
static const ui_rect unclipped = {-COORD_LIMIT, -COORD_LIMIT, 2 * COORD_LIMIT, 2 * COORD_LIMIT};

static int imin(int a, int b) {
  return a < b ? a : b;
}
static int imax(int a, int b) {
  return a > b ? a : b;
}
// Takes a long long so that callers can add or multiply first and clamp the result, without an int
// overflow on the way.
static int clamp_coord(long long v) {
  return v < -COORD_LIMIT ? -COORD_LIMIT : v > COORD_LIMIT ? COORD_LIMIT : (int)v;
}
// As clamp_coord, but a negative size becomes 0, which the rest of the code reads as empty.
static int size_of(long long v) {
  return v < 0 ? 0 : v > COORD_LIMIT ? COORD_LIMIT : (int)v;
}

// The right and bottom edges are outside, so two widgets that touch cannot both hold the same
// pixel, and an empty rectangle holds no point.
static bool contains(ui_rect r, ui_vec2 p) {
  return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}
static bool inside(ui_rect inner, ui_rect outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}
static bool same_rect(ui_rect a, ui_rect b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
// Rectangles that do not meet give a width or height of 0, not a negative one; visible() relies on
// that to tell that nothing shows.
static ui_rect intersect(ui_rect a, ui_rect b) {
  int x1 = imax(a.x, b.x), y1 = imax(a.y, b.y);
  int x2 = imin(a.x + a.w, b.x + b.w), y2 = imin(a.y + a.h, b.y + b.h);
  return {x1, y1, imax(0, x2 - x1), imax(0, y2 - y1)};
}
static ui_rect shrink(ui_rect r, int n) {
  return {r.x + n, r.y + n, imax(0, r.w - 2 * n), imax(0, r.h - 2 * n)};
}

ui_color ui_rgba(int r, int g, int b, int a) {
  return {(unsigned char)r, (unsigned char)g, (unsigned char)b, (unsigned char)a};
}

// Until the program installs its own: a fixed 8 × 16 pixel cell per byte.
static int plain_text_width(ui_font font, const char* str, int len) {
  return 8 * (len < 0 ? (int)strlen(str) : len);
}
static int plain_text_height(ui_font font) {
  return 16;
}

static int text_width(ui_context* ctx, const char* str, int len) {
  return size_of(ctx->text_width(ctx->style.font, str, len));
}
static int text_height(ui_context* ctx) {
  return size_of(ctx->text_height(ctx->style.font));
}
// Style metrics come from the window scale and may go negative on tiny windows.
static int metric(int v) {
  return size_of(v);
}

void ui_init(ui_context* ctx) {
  memset(ctx, 0, sizeof(*ctx));
  ctx->text_width = plain_text_width;
  ctx->text_height = plain_text_height;
  ui_style* s = &ctx->style;
  s->padding = 5;
  s->spacing = 4;
  s->title_height = 24;
  s->scrollbar_size = 12;
  s->thumb_size = 8;
  s->default_width = 68;
  s->colors[UI_COLOR_TEXT] = ui_rgba(230, 230, 230, 255);
  s->colors[UI_COLOR_WINDOW_BG] = ui_rgba(45, 45, 48, 255);
  s->colors[UI_COLOR_TITLE_BG] = ui_rgba(28, 28, 30, 255);
  s->colors[UI_COLOR_TITLE_TEXT] = ui_rgba(240, 240, 240, 255);
  s->colors[UI_COLOR_PANEL_BG] = ui_rgba(32, 32, 34, 255);
  s->colors[UI_COLOR_BUTTON] = ui_rgba(70, 70, 74, 255);
  s->colors[UI_COLOR_BUTTON_HOVER] = ui_rgba(90, 90, 95, 255);
  s->colors[UI_COLOR_BUTTON_ACTIVE] = ui_rgba(110, 110, 116, 255);
  s->colors[UI_COLOR_FIELD] = ui_rgba(24, 24, 26, 255);
  s->colors[UI_COLOR_FIELD_HOVER] = ui_rgba(34, 34, 37, 255);
  s->colors[UI_COLOR_FIELD_ACTIVE] = ui_rgba(44, 44, 48, 255);
  s->colors[UI_COLOR_SCROLL_BASE] = ui_rgba(36, 36, 38, 255);
  s->colors[UI_COLOR_SCROLL_THUMB] = ui_rgba(85, 85, 90, 255);
  s->colors[UI_COLOR_BORDER] = ui_rgba(190, 190, 196, 255);
  s->colors[UI_COLOR_CHECKED] = ui_rgba(52, 110, 190, 255);
  s->colors[UI_COLOR_SELECTION] = ui_rgba(52, 90, 150, 255);
}

/* Input */

static ui_vec2 clamp_point(int x, int y) {
  return {clamp_coord(x), clamp_coord(y)};
}

void ui_input_mousemove(ui_context* ctx, int x, int y) {
  ctx->mouse_pos = clamp_point(x, y);
}

void ui_input_mousedown(ui_context* ctx, int x, int y, int button) {
  ctx->mouse_pos = clamp_point(x, y);
  ctx->mouse_down |= button;
  // Kept apart from mouse_down and cleared in ui_end, so a press and release that both arrive
  // between two frames are still seen as a click.
  ctx->mouse_pressed |= button;
}

void ui_input_mouseup(ui_context* ctx, int x, int y, int button) {
  ctx->mouse_pos = clamp_point(x, y);
  ctx->mouse_down &= ~button;
  ctx->mouse_released |= button;
}

void ui_input_scroll(ui_context* ctx, int x, int y) {
  // Wheel steps add up until ui_end hands the sum to the container under the mouse.
  ctx->scroll_delta.x = clamp_coord((long long)ctx->scroll_delta.x + x);
  ctx->scroll_delta.y = clamp_coord((long long)ctx->scroll_delta.y + y);
}

void ui_input_keydown(ui_context* ctx, int key) {
  const int mods = UI_KEY_SHIFT | UI_KEY_CTRL;
  ctx->key_down |= key;
  ctx->key_pressed |= key;
  if (key & ~mods)
    ctx->key_pressed_mods |= ctx->key_down & mods;
}

void ui_input_keyup(ui_context* ctx, int key) {
  ctx->key_down &= ~key;
}

void ui_input_text(ui_context* ctx, const char* text) {
  // One byte is held back for the terminator. Once the buffer is full, room is 0 and the text is
  // dropped.
  int room = UI_INPUT_TEXT_MAX - 1 - ctx->input_text_len;
  int n = (int)strnlen(text, (size_t)imax(room, 0));
  memcpy(ctx->input_text + ctx->input_text_len, text, (size_t)n);
  ctx->input_text_len += n;
  ctx->input_text[ctx->input_text_len] = 0;
}

/* Ids: FNV-1a over the bytes, seeded with the innermost pushed id */

static ui_id hash_bytes(ui_id h, const void* data, int size) {
  // The unsigned product wraps by design; passing the previous hash as h chains the new bytes onto
  // it, which is how nested ids are formed.
  const unsigned char* p = (const unsigned char*)data;
  for (int k = 0; k < size; k++)
    h = (h ^ p[k]) * 16777619u;
  return h;
}

static ui_id get_id(ui_context* ctx, const void* data, int size) {
  // Past the stack's capacity the deepest id that was stored serves as the seed. With nothing
  // pushed the hash starts from the usual FNV offset basis.
  ui_id seed = ctx->id_depth > 0 ? ctx->ids[imin(ctx->id_depth, UI_STACK_MAX) - 1] : 2166136261u;
  ui_id id = hash_bytes(seed, data, size);
  return id ? id : 1; // 0 means no widget
}

static ui_id get_id_text(ui_context* ctx, const char* text) {
  return get_id(ctx, text, (int)strlen(text));
}

void ui_push_id(ui_context* ctx, const void* data, int size) {
  // The new id is itself hashed from the one below it, so the same bytes pushed under two
  // different parents give two different ids.
  ui_id id = get_id(ctx, data, size);
  if (ctx->id_depth < UI_STACK_MAX)
    ctx->ids[ctx->id_depth] = id;
  ctx->id_depth++;
}

void ui_pop_id(ui_context* ctx) {
  if (ctx->id_depth > 0)
    ctx->id_depth--;
}

/* Stacks. Pushes past the capacity are counted but not stored, so pops still pair up. */

static ui_rect clip_top(ui_context* ctx) {
  // When pushes went past the capacity, the last clip that was stored stays in force for the
  // deeper levels.
  return ctx->clip_depth > 0 ? ctx->clips[imin(ctx->clip_depth, UI_STACK_MAX) - 1] : unclipped;
}

// Stores the rectangle without cutting it to the clip below. begin_root needs this: a popup
// described inside a window must not be cut off at that window's edges.
static void push_clip_raw(ui_context* ctx, ui_rect r) {
  if (ctx->clip_depth < UI_STACK_MAX)
    ctx->clips[ctx->clip_depth] = r;
  ctx->clip_depth++;
}

static void push_clip(ui_context* ctx, ui_rect r) {
  push_clip_raw(ctx, intersect(r, clip_top(ctx)));
}

static void pop_clip(ui_context* ctx) {
  if (ctx->clip_depth > 0)
    ctx->clip_depth--;
}

// The container being described; none outside windows and past the stack's capacity.
static ui_container* current(ui_context* ctx) {
  // A null result makes the widgets return early, so content nested too deeply is left out instead
  // of landing in the wrong container.
  if (ctx->stack_depth <= 0 || ctx->stack_depth > UI_STACK_MAX)
    return nullptr;
  return ctx->stack[ctx->stack_depth - 1];
}

ui_container* ui_get_current_container(ui_context* ctx) {
  return current(ctx);
}

static void push_container(ui_context* ctx, ui_container* cnt) {
  if (ctx->stack_depth < UI_STACK_MAX)
    ctx->stack[ctx->stack_depth] = cnt;
  ctx->stack_depth++;
}

static void pop_container(ui_context* ctx) {
  if (ctx->stack_depth > 0)
    ctx->stack_depth--;
}

/* Commands */

static ui_command* push_command(ui_context* ctx, int type) {
  ui_container* cnt = current(ctx);
  if (ctx->command_count >= UI_COMMAND_MAX) {
    ctx->dropped_commands++;
    return nullptr;
  }
  ui_command* cmd = &ctx->commands[ctx->command_count++];
  // Slots are reused from frame to frame, so the fields this command type does not set must not
  // keep old values.
  memset(cmd, 0, sizeof(*cmd));
  cmd->type = type;
  // Needs a current container. draw_command makes sure of one through visible() before it gets
  // here.
  cmd->root = cnt->root;
  return cmd;
}

static bool visible(ui_context* ctx, ui_rect area) {
  ui_rect v = intersect(area, clip_top(ctx));
  return current(ctx) && v.w > 0 && v.h > 0;
}

// Starts a drawing command over the area, first issuing a clip command when the clip in force
// for this window would not cut the area as the current clip does. None when nothing of the
// area shows or the buffer is full.
static ui_command* draw_command(ui_context* ctx, int type, ui_rect area) {
  if (!visible(ctx, area))
    return nullptr;
  ui_rect clip = clip_top(ctx);
  // The last clip is remembered per window or popup, not for the whole list, because ui_end moves
  // the commands of one root together and a clip issued for another root would no longer come
  // before them.
  auto& root = ctx->roots[current(ctx)->root];
  // A new clip is also needless when the area lies wholly inside both clips, since neither cuts
  // it. A 20 pixel wide text in the middle of a panel needs no clip command of its own if the
  // window's clip was the last one issued.
  bool same = root.clip_set &&
              (same_rect(root.clip, clip) || (inside(area, clip) && inside(area, root.clip)));
  if (!same) {
    // The clip and the drawing go in together or not at all. The check also guarantees that the
    // push_command below returns a command, so its result can be used directly.
    if (ctx->command_count + 2 > UI_COMMAND_MAX) {
      ctx->dropped_commands += 2;
      return nullptr;
    }
    push_command(ctx, UI_COMMAND_CLIP)->rect = clip;
    root.clip = clip;
    root.clip_set = 1;
  }
  return push_command(ctx, type);
}

static void draw_rect(ui_context* ctx, ui_rect r, ui_color color) {
  if (color.a == 0)
    return;
  if (ui_command* cmd = draw_command(ctx, UI_COMMAND_RECT, r)) {
    cmd->rect = r;
    cmd->color = color;
  }
}

static void draw_icon(ui_context* ctx, int icon, ui_rect r, ui_color color) {
  if (ui_command* cmd = draw_command(ctx, UI_COMMAND_ICON, r)) {
    cmd->rect = r;
    cmd->icon = icon;
    cmd->color = color;
  }
}

static void draw_text(ui_context* ctx, const char* str, int len, ui_vec2 pos, ui_color color) {
  if (len < 0)
    len = (int)strlen(str);
  // At least 1 × 1, so that text measured as 0 wide is not taken for invisible.
  ui_rect area = {pos.x, pos.y, imax(text_width(ctx, str, len), 1), imax(text_height(ctx), 1)};
  if (len == 0 || !visible(ctx, area))
    return;
  // The text is copied because the caller's string may be gone when the commands are drawn:
  // sliders and number boxes pass a local buffer. The copies last until the next ui_begin starts
  // the store over.
  if (ctx->text_used + len + 1 > UI_TEXT_STORE) {
    ctx->dropped_commands++;
    return;
  }
  if (ui_command* cmd = draw_command(ctx, UI_COMMAND_TEXT, area)) {
    char* copy = ctx->text_store + ctx->text_used;
    memcpy(copy, str, (size_t)len);
    copy[len] = 0;
    // Advanced after the command was granted, so text that is dropped for lack of a command uses
    // up no room in the store.
    ctx->text_used += len + 1;
    cmd->text = copy;
    cmd->pos = pos;
    cmd->color = color;
    cmd->font = ctx->style.font;
  }
}

// One line of text in r: aligned by the options, centred vertically, cut off at r's edges.
static void draw_control_text(ui_context* ctx, const char* str, ui_rect r, int color, int opt,
                              bool inset) {
  int pad = inset ? metric(ctx->style.padding) : 0;
  int tw = text_width(ctx, str, -1);
  ui_vec2 pos;
  // Centred text that is too wide sticks out equally on both sides: 60 pixels of text in a 40
  // pixel cell start at r.x - 10, and the clip pushed below cuts both ends.
  if (opt & UI_OPT_ALIGNCENTER)
    pos.x = r.x + (r.w - tw) / 2;
  else if (opt & UI_OPT_ALIGNRIGHT)
    pos.x = r.x + r.w - tw - pad;
  else
    pos.x = r.x + pad;
  pos.y = r.y + (r.h - text_height(ctx)) / 2;
  push_clip(ctx, r);
  draw_text(ctx, str, -1, pos, ctx->style.colors[color]);
  pop_clip(ctx);
}

int ui_next_command(ui_context* ctx, ui_command** cmd) {
  // A null *cmd restarts the walk. Between ui_begin and ui_end ordered_count is 0, so a walk
  // started there yields nothing.
  if (!*cmd)
    ctx->command_next = 0;
  if (ctx->command_next >= ctx->ordered_count)
    return 0;
  *cmd = &ctx->commands[ctx->order[ctx->command_next++]];
  return 1;
}

/* Layout */

static int row_default_height(ui_context* ctx) {
  // The padding counts once, half of it above the text and half below: 16 pixel text with padding
  // 5 gives rows of 21.
  return text_height(ctx) + metric(ctx->style.padding);
}

// Works out the width layout_next will give the coming cell without taking that cell; ui_text
// needs it to wrap before it knows the height to ask for.
static int cell_width(ui_context* ctx, const ui_layout* l) {
  // A full row means the next cell opens a new one, so the first width and a cursor of 0 apply.
  int item = l->item >= l->items ? 0 : l->item;
  int cursor = l->item >= l->items ? 0 : l->cursor_x;
  // Negative widths count back from the right edge. With 200 pixels of room and the cursor at 60,
  // -1 gives -1 + 200 + 1 - 60 = 140, which ends at the edge, and -11 gives 130, which leaves 10
  // free.
  long long w = l->widths[item];
  if (w == 0)
    w = metric(ctx->style.default_width);
  else if (w < 0)
    w += (long long)l->width + 1 - cursor;
  return size_of(w);
}

// The next cell of the current row (a new row once the last one is full); a fixed height > 0
// replaces the row's height for this cell.
static ui_rect layout_next(ui_context* ctx, int fixed_height) {
  // Without a container the cell is empty and no layout state moves.
  ui_container* cnt = current(ctx);
  if (!cnt)
    return {0, 0, 0, 0};
  ui_layout* l = &cnt->layout;
  int w = cell_width(ctx, l);
  if (l->item >= l->items) {
    l->item = 0;
    l->cursor_x = 0;
    // next_y already lies below the tallest cell of the finished row, spacing included.
    l->row_y = l->next_y;
  }
  // Negative heights work like negative widths: with 300 pixels of room and the row at 100, -1
  // gives 200 and ends at the bottom of the room.
  long long h = fixed_height > 0 ? fixed_height : l->row_height;
  if (h == 0)
    h = row_default_height(ctx);
  else if (h < 0)
    h += (long long)l->height + 1 - l->row_y;
  int height = size_of(h);
  ui_rect r = {l->origin.x + l->cursor_x, l->origin.y + l->row_y, w, height};
  int spacing = metric(ctx->style.spacing);
  // The extent leaves out the spacing after the cell, so the gap behind the last cell does not
  // count as content and cannot bring up a scrollbar.
  l->max.x = imax(l->max.x, l->cursor_x + w);
  l->max.y = imax(l->max.y, l->row_y + height);
  l->cursor_x = size_of((long long)l->cursor_x + w + spacing);
  // Takes the maximum over the row's cells, so one tall cell, such as a wrapped text, pushes the
  // whole next row down.
  l->next_y = imax(l->next_y, size_of((long long)l->row_y + height + spacing));
  l->item++;
  return r;
}

void ui_layout_row(ui_context* ctx, int items, const int* widths, int height) {
  ui_container* cnt = current(ctx);
  if (!cnt)
    return;
  ui_layout* l = &cnt->layout;
  // The widths are copied into the layout, at most UI_ROW_MAX of them, so the caller's array may
  // be a temporary.
  l->items = items < 1 ? 1 : imin(items, UI_ROW_MAX);
  for (int k = 0; k < l->items; k++)
    l->widths[k] = widths && items >= 1 ? widths[k] : 0;
  l->row_height = height;
  l->item = 0;
  l->cursor_x = 0;
  // Cells left over in the row before are abandoned: the new row starts below whatever was placed
  // so far.
  l->row_y = l->next_y;
}

/* Controls */

static bool is_hover_root(ui_context* ctx, const ui_container* cnt) {
  // Compares the roots, so a panel counts as under the mouse when the window or popup it sits in
  // does.
  return ctx->hover_root && ctx->hover_root == ctx->roots[cnt->root].cnt;
}

static bool mouse_over(ui_context* ctx, ui_rect r) {
  // The clip is tested as well as the rectangle, so the part of a widget that is scrolled out of
  // its container cannot be hit.
  ui_container* cnt = current(ctx);
  return cnt && is_hover_root(ctx, cnt) && contains(r, ctx->mouse_pos) &&
         contains(clip_top(ctx), ctx->mouse_pos);
}

// The mouse handling every widget shares. A press over the widget makes it active (it holds
// the mouse until the button is released); a release over the active widget is a click.
static int control(ui_context* ctx, ui_id id, ui_rect r, int opt) {
  if (ctx->focus == id)
    ctx->focus_seen = 1;
  if (ctx->active == id)
    ctx->active_seen = 1;
  if (opt & UI_OPT_NOINTERACT)
    return 0;
  bool over = mouse_over(ctx, r);
  int res = 0;
  if (over && (ctx->active == 0 || ctx->active == id))
    res |= CTRL_HOVER;
  if ((ctx->mouse_pressed & UI_MOUSE_LEFT) && over && !ctx->press_taken) {
    ctx->press_taken = 1;
    ctx->press_pos = ctx->mouse_pos;
    ctx->press_moved = 0;
    ctx->active = id;
    ctx->active_seen = 1;
    res |= CTRL_PRESSED | CTRL_HOVER;
    if (opt & OPT_HOLDFOCUS) {
      ctx->focus = id;
      ctx->focus_seen = 1;
      ctx->focus_claimed = 1;
    }
  }
  if ((ctx->mouse_released & UI_MOUSE_LEFT) && ctx->active == id && over)
    res |= CTRL_CLICKED;
  return res;
}

// Normal, hover or active shade of a control colour.
static ui_color shade(ui_context* ctx, int base, ui_id id, int res) {
  // A held widget loses its active shade while the mouse is off it, which shows that letting go
  // there will not click.
  if (ctx->active == id && (res & CTRL_HOVER))
    return ctx->style.colors[base + 2];
  // A box with the keyboard focus keeps the active shade wherever the mouse is.
  if (ctx->focus == id)
    return ctx->style.colors[base + 2];
  return ctx->style.colors[res & CTRL_HOVER ? base + 1 : base];
}

/* Containers */

static ui_container* find_container(ui_context* ctx, ui_id id) {
  // Free slots have id 0, which get_id does not hand out, so they cannot match.
  for (auto& c : ctx->containers)
    if (c.id == id)
      return &c;
  return nullptr;
}

// The container with this id, made anew in a free slot or in the one unused longest; none
// when every slot is in use this frame.
static ui_container* get_container(ui_context* ctx, ui_id id, int kind) {
  ui_container* cnt = find_container(ctx, id);
  if (cnt)
    return cnt;
  // Unused slots are zeroed and so look older than those shown since. Taking over a slot loses the
  // scroll offset and the measured content of its former owner, which starts afresh when it is
  // shown again.
  for (auto& c : ctx->containers)
    if (c.last_frame < ctx->frame && (!cnt || c.last_frame < cnt->last_frame))
      cnt = &c;
  if (!cnt)
    return nullptr;
  memset(cnt, 0, sizeof(*cnt));
  cnt->id = id;
  cnt->kind = kind;
  // Must be older than the frame before the first: with 0, a window made in frame 1 would fail the
  // test 0 < 1 - 1 in begin_root and would not be raised to the front.
  cnt->last_frame = INT_MIN / 2; // not shown yet
  return cnt;
}

static void scrollbar(ui_context* ctx, ui_container* cnt, ui_rect bar, bool vertical) {
  int content = vertical ? cnt->content.y : cnt->content.x;
  int view = vertical ? cnt->body.h : cnt->body.w;
  int* scroll = vertical ? &cnt->scroll.y : &cnt->scroll.x;
  int length = vertical ? bar.h : bar.w;
  int range = content - view;
  if (range <= 0 || length <= 0)
    return;
  // The thumb covers the share of the bar that the view is of the content: a bar of 200 with a
  // view of 200 over 800 gives a thumb of 50. It does not shrink below thumb_size unless the bar
  // itself is shorter.
  int thumb =
      imin(length, imax(metric(ctx->style.thumb_size), (int)((long long)length * view / content)));
  // Derived under the container's own pushed id, so the bars of different containers stay
  // distinct. Both names are 8 bytes long.
  ui_id id = get_id(ctx, vertical ? "!vscroll" : "!hscroll", 8);
  control(ctx, id, bar, 0);
  // Pressing the bar grabs it, and mouse movement then scrolls. With the numbers above, the range
  // is 600 and the thumb has 150 pixels of travel, so one pixel of mouse moves the content by 4.
  // The length > thumb test keeps the divisor from being 0.
  if (ctx->active == id && (ctx->mouse_down & UI_MOUSE_LEFT) && length > thumb) {
    long long delta = vertical ? ctx->mouse_delta.y : ctx->mouse_delta.x;
    *scroll = size_of(*scroll + delta * range / (length - thumb));
    *scroll = imin(*scroll, range);
  }
  draw_rect(ctx, bar, ctx->style.colors[UI_COLOR_SCROLL_BASE]);
  // At the full range the thumb's far end meets the end of the bar; halfway, at 300 of 600, it
  // stands at 75 of 150.
  int offset = (int)((long long)(length - thumb) * *scroll / range);
  ui_rect t = vertical ? ui_rect{bar.x, bar.y + offset, bar.w, thumb}
                       : ui_rect{bar.x + offset, bar.y, thumb, bar.h};
  draw_rect(ctx, t, ctx->style.colors[UI_COLOR_SCROLL_THUMB]);
}

// Lays out the inside of a container: scrollbars where last frame's content overflowed, the
// clip, and an empty layout from the top-left corner less the padding and the scroll offset.
static void open_body(ui_context* ctx, ui_container* cnt, ui_rect body, int opt) {
  // The steps below depend on their order: cnt->body must be set before scrollbar() reads it, and
  // the bars lie outside b, so they must be drawn before b becomes the clip.
  int bar = metric(ctx->style.scrollbar_size);
  ui_rect b = body;
  bool vertical = false, horizontal = false;
  if (!(opt & UI_OPT_NOSCROLL)) {
    // A scrollbar on one axis narrows the other, which may then need its own.
    for (int pass = 0; pass < 2; pass++) {
      // The second pass matters when the horizontal bar comes first. Content of 105 × 85 in a body
      // of 100 × 90 with bars of 12 overflows in width alone, but the horizontal bar leaves a
      // height of 78, and 85 then needs a vertical bar too.
      if (!vertical && cnt->content.y > b.h) {
        vertical = true;
        b.w = imax(0, b.w - bar);
      }
      if (!horizontal && cnt->content.x > b.w) {
        horizontal = true;
        b.h = imax(0, b.h - bar);
      }
    }
  }
  cnt->body = b;
  // The offset is cut back when the content has shrunk since last frame, and an axis without a bar
  // returns to 0.
  cnt->scroll.x = horizontal ? imin(cnt->scroll.x, cnt->content.x - b.w) : 0;
  cnt->scroll.y = vertical ? imin(cnt->scroll.y, cnt->content.y - b.h) : 0;
  if (vertical)
    scrollbar(ctx, cnt, {b.x + b.w, b.y, bar, b.h}, true);
  if (horizontal)
    scrollbar(ctx, cnt, {b.x, b.y + b.h, b.w, bar}, false);

  // The innermost container under the mouse takes the wheel.
  if (!(opt & UI_OPT_NOSCROLL) && is_hover_root(ctx, cnt) &&
      contains(intersect(b, clip_top(ctx)), ctx->mouse_pos))
    ctx->scroll_target = cnt;

  push_clip(ctx, b);
  int pad = metric(ctx->style.padding);
  ui_layout* l = &cnt->layout;
  memset(l, 0, sizeof(*l));
  // The scroll offset is taken off the origin, so scrolled cells move while the layout's own
  // numbers, and the content size measured from them, stay the same.
  l->origin = {b.x + pad - cnt->scroll.x, b.y + pad - cnt->scroll.y};
  l->width = imax(0, b.w - 2 * pad);
  l->height = imax(0, b.h - 2 * pad);
  // Until the program sets a row, each row is one cell that reaches the right edge.
  l->items = 1;
  l->widths[0] = -1;
}

// Pops the clip that open_body pushed and records the content size for the next frame. A container
// shown for the first time therefore has no scrollbars yet.
static void close_body(ui_context* ctx, ui_container* cnt) {
  int pad = metric(ctx->style.padding);
  cnt->content.x = size_of((long long)cnt->layout.max.x + 2 * pad);
  cnt->content.y = size_of((long long)cnt->layout.max.y + 2 * pad);
  pop_clip(ctx);
}

// Windows and popups: each has its own part of the command list, ordered by depth in ui_end.
static bool begin_root(ui_context* ctx, ui_container* cnt, ui_rect rect, int opt) {
  // Refuses before anything is pushed, so a caller that gets false must not call the matching end.
  if (ctx->root_count >= UI_ROOT_MAX || ctx->stack_depth >= UI_STACK_MAX)
    return false;
  // Must run before last_frame is updated. A window shown in the previous frame too keeps its
  // depth, so the order in which windows are described does not reorder them.
  if (cnt->last_frame < ctx->frame - 1)
    cnt->zindex = ++ctx->last_zindex; // shown again: in front of what was there
  cnt->last_frame = ctx->frame;
  cnt->rect = {clamp_coord(rect.x), clamp_coord(rect.y), size_of(rect.w), size_of(rect.h)};
  cnt->root = ctx->root_count;
  auto& root = ctx->roots[ctx->root_count++];
  root.cnt = cnt;
  root.clip_set = 0;
  push_container(ctx, cnt);
  // Widgets inside derive their ids from the window's, so the same label in two windows gives two
  // ids.
  ui_push_id(ctx, &cnt->id, sizeof(cnt->id));
  push_clip_raw(ctx, cnt->rect);
  return true;
}

static void end_root(ui_context* ctx) {
  // Undoes begin_root in reverse: close_body removes the clip of the body, the next pop the clip
  // of the whole window.
  if (ui_container* cnt = current(ctx))
    close_body(ctx, cnt);
  pop_clip(ctx);
  ui_pop_id(ctx);
  pop_container(ctx);
}

int ui_begin_window(ui_context* ctx, const char* title, ui_rect rect, int opt) {
  // The title doubles as the identity: a window whose title changes is a new container and loses
  // its scroll offset and depth.
  ui_container* cnt = get_container(ctx, get_id_text(ctx, title), KIND_WINDOW);
  if (!cnt || !begin_root(ctx, cnt, rect, opt))
    return 0;
  ui_rect body = cnt->rect;
  if (!(opt & UI_OPT_NOFRAME))
    draw_rect(ctx, body, ctx->style.colors[UI_COLOR_WINDOW_BG]);
  if (!(opt & UI_OPT_NOTITLE)) {
    // Limited to the window's height, so the body is left with 0 and not a negative height.
    int th = imin(metric(ctx->style.title_height), body.h);
    ui_rect bar = {body.x, body.y, body.w, th};
    draw_rect(ctx, bar, ctx->style.colors[UI_COLOR_TITLE_BG]);
    draw_control_text(ctx, title, bar, UI_COLOR_TITLE_TEXT, 0, true);
    body.y += th;
    body.h -= th;
  }
  open_body(ctx, cnt, body, opt);
  return 1;
}

void ui_end_window(ui_context* ctx) {
  end_root(ctx);
}

void ui_begin_panel(ui_context* ctx, const char* name, int opt) {
  ui_container* parent = current(ctx);
  ui_container* cnt = nullptr;
  if (parent && ctx->stack_depth < UI_STACK_MAX) {
    // The cell is taken before the panel is looked up, so the parent's layout advances even when
    // no container can be had.
    ui_rect r = layout_next(ctx, 0);
    cnt = get_container(ctx, get_id_text(ctx, name), KIND_PANEL);
    if (cnt) {
      cnt->last_frame = ctx->frame;
      // Borrowing the parent's root makes the panel's commands sort with its window and lets its
      // widgets share the window's hover test.
      cnt->root = parent->root;
      cnt->rect = r;
    }
  }
  // A panel that could not be had still takes its place on the stack, so that what is
  // described inside it is left out and ui_end_panel pairs up.
  push_container(ctx, cnt);
  if (!cnt)
    return;
  ui_push_id(ctx, &cnt->id, sizeof(cnt->id));
  if (!(opt & UI_OPT_NOFRAME))
    draw_rect(ctx, cnt->rect, ctx->style.colors[UI_COLOR_PANEL_BG]);
  open_body(ctx, cnt, cnt->rect, opt);
}

void ui_end_panel(ui_context* ctx) {
  // A null container means ui_begin_panel pushed neither an id nor a clip, so neither may be
  // popped here.
  if (ui_container* cnt = current(ctx)) {
    close_body(ctx, cnt);
    ui_pop_id(ctx);
  }
  pop_container(ctx);
}

void ui_open_popup(ui_context* ctx, const char* name) {
  // The id depends on the ids pushed at this point, so ui_begin_popup must be called with the same
  // name under the same pushed ids to find this popup.
  ui_container* cnt = get_container(ctx, get_id_text(ctx, name), KIND_POPUP);
  if (!cnt)
    return;
  cnt->open = 1;
  cnt->opened_frame = ctx->frame;
  // Marks the slot as in use, so that no other container takes it over before the popup is
  // described, and lets ui_begin find the popup in the next frame.
  cnt->last_frame = ctx->frame;
  cnt->zindex = ++ctx->last_zindex;
  cnt->rect.x = ctx->mouse_pos.x;
  cnt->rect.y = ctx->mouse_pos.y;
}

int ui_begin_popup(ui_context* ctx, const char* name) {
  ui_container* cnt = find_container(ctx, get_id_text(ctx, name));
  if (!cnt || cnt->kind != KIND_POPUP || !cnt->open)
    return 0;
  // A press anywhere but on the popup closes it, except for the click that opened it.
  if (ctx->mouse_pressed && ctx->hover_root != cnt && cnt->opened_frame != ctx->frame) {
    cnt->open = 0;
    return 0;
  }
  // On its first showing the content is 0 × 0, so nothing is drawn and the frame serves to
  // measure. Cells need a positive or default width to widen a popup: a width of -1 reaches the
  // edge it already has and measures the same again.
  ui_rect rect = {cnt->rect.x, cnt->rect.y, cnt->content.x, cnt->content.y};
  int opt = UI_OPT_NOTITLE | UI_OPT_NOSCROLL;
  if (!begin_root(ctx, cnt, rect, opt))
    return 0;
  draw_rect(ctx, cnt->rect, ctx->style.colors[UI_COLOR_WINDOW_BG]);
  open_body(ctx, cnt, cnt->rect, opt);
  return 1;
}

void ui_end_popup(ui_context* ctx) {
  end_root(ctx);
}

/* Frames */

void ui_begin(ui_context* ctx) {
  ctx->frame++;
  ctx->command_count = 0;
  ctx->ordered_count = 0;
  ctx->text_used = 0;
  ctx->dropped_commands = 0;
  ctx->root_count = 0;
  ctx->stack_depth = 0;
  ctx->id_depth = 0;
  ctx->clip_depth = 0;
  ctx->scroll_target = nullptr;
  ctx->active_seen = ctx->focus_seen = ctx->focus_claimed = ctx->press_taken = 0;
  ctx->mouse_delta = {ctx->mouse_pos.x - ctx->last_mouse_pos.x,
                      ctx->mouse_pos.y - ctx->last_mouse_pos.y};
  // A few pixels away from where it was pressed, a held button drags.
  if (ctx->active && (ctx->mouse_down & UI_MOUSE_LEFT) &&
      std::abs(ctx->mouse_pos.x - ctx->press_pos.x) +
              std::abs(ctx->mouse_pos.y - ctx->press_pos.y) >=
          3)
    ctx->press_moved = 1;

  // The window or popup under the mouse, by last frame's places and depths.
  ctx->hover_root = nullptr;
  for (auto& c : ctx->containers) {
    if (!c.id || c.kind == KIND_PANEL || c.last_frame != ctx->frame - 1)
      continue;
    if (c.kind == KIND_POPUP && !c.open)
      continue;
    if (contains(c.rect, ctx->mouse_pos) &&
        (!ctx->hover_root || c.zindex > ctx->hover_root->zindex))
      ctx->hover_root = &c;
  }
}

void ui_end(ui_context* ctx) {
  if (ui_container* t = ctx->scroll_target) {
    t->scroll.x = imin(size_of((long long)t->scroll.x + ctx->scroll_delta.x),
                       imax(0, t->content.x - t->body.w));
    t->scroll.y = imin(size_of((long long)t->scroll.y + ctx->scroll_delta.y),
                       imax(0, t->content.y - t->body.h));
  }

  // Focus goes with a press that no widget took, and with a widget no longer shown.
  if (!ctx->focus_seen || (ctx->mouse_pressed && !ctx->focus_claimed))
    ctx->focus = 0;
  // A typed value left by a click elsewhere is committed by its box next frame.
  ctx->number_leaving = 0;
  if (ctx->number_edit && ctx->number_edit != ctx->focus) {
    ctx->number_leaving = ctx->number_edit;
    memcpy(ctx->number_leaving_buf, ctx->number_buf, sizeof(ctx->number_buf));
    ctx->number_edit = 0;
  }
  if (!ctx->active_seen || !(ctx->mouse_down & UI_MOUSE_LEFT))
    ctx->active = 0;

  ctx->mouse_pressed = ctx->mouse_released = 0;
  ctx->key_pressed = 0;
  ctx->key_pressed_mods = 0;
  ctx->input_text_len = 0;
  ctx->input_text[0] = 0;
  ctx->scroll_delta = {0, 0};
  ctx->last_mouse_pos = ctx->mouse_pos;

  // Order the commands by the depth of their window or popup, keeping their order within it.
  int n = ctx->root_count;
  int by_depth[UI_ROOT_MAX], rank[UI_ROOT_MAX], start[UI_ROOT_MAX + 1] = {};
  for (int k = 0; k < n; k++) {
    int j = k;
    for (; j > 0 && ctx->roots[by_depth[j - 1]].cnt->zindex > ctx->roots[k].cnt->zindex; j--)
      by_depth[j] = by_depth[j - 1];
    by_depth[j] = k;
  }
  for (int k = 0; k < n; k++)
    rank[by_depth[k]] = k;
  for (int k = 0; k < ctx->command_count; k++)
    start[rank[ctx->commands[k].root] + 1]++;
  for (int k = 0; k < n; k++)
    start[k + 1] += start[k];
  for (int k = 0; k < ctx->command_count; k++)
    ctx->order[start[rank[ctx->commands[k].root]]++] = (uint16_t)k;
  ctx->ordered_count = ctx->command_count;
}

/* Widgets */

void ui_label(ui_context* ctx, const char* text) {
  if (!current(ctx))
    return;
  draw_control_text(ctx, text, layout_next(ctx, 0), UI_COLOR_TEXT, 0, false);
}

// Breaks text into lines no wider than width, at spaces and newlines (a word wider than a
// line stands alone); draws them from the top-left of at, when given. Returns the line count.
static int wrap_text(ui_context* ctx, const char* text, int width, const ui_rect* at) {
  // Called twice by ui_text, first with a null at to count the lines and then to draw them; both
  // calls need the same width, or the cell's height would not fit the text.
  int lines = 0, th = text_height(ctx);
  const char* p = text;
  for (;;) {
    const char* end = strchr(p, '\n');
    if (!end)
      end = p + strlen(p);
    const char* line = p;
    // Runs at least once, so an empty line still counts: "a\n" gives two lines and an empty text
    // gives one.
    do {
      // brk is the end of the last word that fits. The first word is accepted whatever its width,
      // which also guarantees progress. At 8 pixels a byte and a width of 48, "aa bbb cc" breaks
      // after "aa bbb", as the whole would need 72.
      const char* brk = line;
      while (brk < end) {
        const char* word = brk;
        while (word < end && *word == ' ')
          word++;
        while (word < end && *word != ' ')
          word++;
        if (brk != line && text_width(ctx, line, (int)(word - line)) > width)
          break;
        brk = word;
      }
      if (at)
        draw_text(ctx, line, (int)(brk - line), {at->x, at->y + lines * th},
                  ctx->style.colors[UI_COLOR_TEXT]);
      lines++;
      line = brk;
      // The spaces at a break are swallowed, so the next line starts with its word.
      while (line < end && *line == ' ')
        line++;
    } while (line < end);
    if (!*end)
      return lines;
    p = end + 1;
  }
}

void ui_text(ui_context* ctx, const char* text) {
  ui_container* cnt = current(ctx);
  if (!cnt)
    return;
  // Must come before layout_next, which moves on to the following cell.
  int width = cell_width(ctx, &cnt->layout);
  int lines = wrap_text(ctx, text, width, nullptr);
  ui_rect r = layout_next(ctx, size_of((long long)lines * text_height(ctx)));
  push_clip(ctx, r);
  wrap_text(ctx, text, width, &r);
  pop_clip(ctx);
}

int ui_button(ui_context* ctx, const char* label, int icon, int opt) {
  if (!current(ctx))
    return 0;
  if (!label)
    label = "";
  // Buttons with the same label under the same pushed id share one id; lists of them need
  // ui_push_id. Without a label the icon number tells them apart.
  ui_id id = *label ? get_id_text(ctx, label) : get_id(ctx, &icon, sizeof(icon));
  ui_rect r = layout_next(ctx, 0);
  int res = control(ctx, id, r, opt);
  // A frameless button still gets its background while the mouse is over it.
  if (!(opt & UI_OPT_NOFRAME) || (res & CTRL_HOVER))
    draw_rect(ctx, r, shade(ctx, UI_COLOR_BUTTON, id, res));
  int pad = metric(ctx->style.padding);
  ui_rect text_area = r;
  if (icon) {
    ui_rect area = shrink(r, pad);
    if (*label) {
      // In a 100 × 21 cell with padding 5 the icon becomes 11 × 11 and the text area starts 16
      // pixels in, with its own padding added on top.
      area.w = imin(area.w, area.h); // a square at the left, the text after it
      text_area.x += pad + area.w;
      text_area.w = imax(0, text_area.w - pad - area.w);
    }
    draw_icon(ctx, icon, area, ctx->style.colors[UI_COLOR_TEXT]);
  }
  if (*label)
    draw_control_text(ctx, label, text_area, UI_COLOR_TEXT, opt, true);
  return res & CTRL_CLICKED ? UI_RES_SUBMIT : 0;
}

int ui_checkbox(ui_context* ctx, const char* label, int* state) {
  if (!current(ctx))
    return 0;
  ui_rect r = layout_next(ctx, 0);
  if (!state)
    return 0;
  ui_id id = get_id(ctx, &state, sizeof(state));
  int res = control(ctx, id, r, 0);
  int changed = 0;
  if (res & CTRL_CLICKED) {
    *state = !*state;
    changed = UI_RES_CHANGE;
  }
  // A light edge around a dark inside, filled when ticked: an empty box shows as plainly as a
  // ticked one.
  ui_rect box = {r.x, r.y, imin(r.h, r.w), r.h};
  draw_rect(ctx, box, ctx->style.colors[UI_COLOR_BORDER]);
  ui_rect inner = shrink(box, box.w >= 8 ? 2 : 0);
  draw_rect(ctx, inner,
            *state ? ctx->style.colors[UI_COLOR_CHECKED] : shade(ctx, UI_COLOR_FIELD, id, res));
  if (*state)
    draw_icon(ctx, UI_ICON_CHECK, box, ctx->style.colors[UI_COLOR_TEXT]);
  if (label && *label)
    draw_control_text(ctx, label, {r.x + box.w, r.y, r.w - box.w, r.h}, UI_COLOR_TEXT, 0, true);
  return changed;
}

/* Text editing */

static bool word_byte(char c) {
  unsigned char u = (unsigned char)c;
  return isalnum(u) || c == '_' || u >= 0x80;
}

// The start of the word before at, past the separators in between.
static int word_left(const char* buf, int at) {
  while (at > 0 && !word_byte(buf[at - 1]))
    at--;
  while (at > 0 && word_byte(buf[at - 1]))
    at--;
  return at;
}

// The end of the word after at, past the separators in between.
static int word_right(const char* buf, int len, int at) {
  while (at < len && !word_byte(buf[at]))
    at++;
  while (at < len && word_byte(buf[at]))
    at++;
  return at;
}

// The byte offset whose left edge lies nearest to x, measured from the text's start.
static int offset_at(ui_context* ctx, const char* buf, int len, int x) {
  int best = 0, best_distance = INT_MAX;
  for (int k = 0; k <= len; k++) {
    int distance = std::abs(text_width(ctx, buf, k) - x);
    if (distance < best_distance) {
      best = k;
      best_distance = distance;
    }
  }
  return best;
}

// Removes bytes from..to of the text of length len; returns the new length.
static int cut_range(char* buf, int len, int from, int to) {
  memmove(buf + from, buf + to, (size_t)(len - to + 1));
  return len - (to - from);
}

// Hands bytes from..to to the program's clipboard.
static void copy_range(ui_context* ctx, char* buf, int from, int to) {
  if (!ctx->set_clipboard || from >= to)
    return;
  char kept = buf[to];
  buf[to] = 0;
  ctx->set_clipboard(buf + from);
  buf[to] = kept;
}

// The keys and typing of this frame applied to the focused box's text of length len, at its
// caret and selection; returns the new length and sets *changed on an edit.
static int edit_keys(ui_context* ctx, char* buf, int size, int len, bool* changed) {
  int& cursor = ctx->edit_cursor;
  int& anchor = ctx->edit_anchor;
  int keys = ctx->key_pressed;
  int held = ctx->key_down | ctx->key_pressed_mods;
  bool shift = held & UI_KEY_SHIFT, ctrl = held & UI_KEY_CTRL;
  auto low = [&] { return imin(cursor, anchor); };
  auto high = [&] { return imax(cursor, anchor); };
  auto cut_selection = [&] {
    if (low() == high())
      return false;
    len = cut_range(buf, len, low(), high());
    cursor = anchor = low();
    *changed = true;
    return true;
  };
  if (ctrl && (keys & UI_KEY_A)) {
    anchor = 0;
    cursor = len;
  }
  if (ctrl && (keys & (UI_KEY_C | UI_KEY_X)))
    copy_range(ctx, buf, low(), high());
  if (ctrl && (keys & UI_KEY_X))
    cut_selection();

  // A move without Shift from a selection lands on its side; with Shift it drags the caret.
  int to = -1;
  bool selected = low() != high();
  if (keys & UI_KEY_LEFT)
    to = selected && !shift ? low() : ctrl ? word_left(buf, cursor) : imax(cursor - 1, 0);
  if (keys & UI_KEY_RIGHT)
    to = selected && !shift ? high() : ctrl ? word_right(buf, len, cursor) : imin(cursor + 1, len);
  if (keys & UI_KEY_HOME)
    to = 0;
  if (keys & UI_KEY_END)
    to = len;
  if (to >= 0) {
    cursor = to;
    if (!shift)
      anchor = to;
  }

  if ((keys & UI_KEY_BACKSPACE) && !cut_selection() && cursor > 0) {
    int from = ctrl ? word_left(buf, cursor) : cursor - 1;
    len = cut_range(buf, len, from, cursor);
    cursor = anchor = from;
    *changed = true;
  }
  if ((keys & UI_KEY_DELETE) && !cut_selection() && cursor < len) {
    len = cut_range(buf, len, cursor, ctrl ? word_right(buf, len, cursor) : cursor + 1);
    *changed = true;
  }
  if (ctx->input_text_len > 0) {
    cut_selection();
    int n = imin(ctx->input_text_len, size - 1 - len);
    if (n > 0) {
      memmove(buf + cursor + n, buf + cursor, (size_t)(len - cursor + 1));
      memcpy(buf + cursor, ctx->input_text, (size_t)n);
      len += n;
      cursor = anchor = cursor + n;
      *changed = true;
    }
  }
  return len;
}

// The editing shared by text boxes and typed values: the caret, the selection, the keys above,
// typing inserted as far as the buffer has room, Return submitting.
static int edit_text(ui_context* ctx, ui_id id, char* buf, int size, ui_rect r, int opt) {
  int res = 0;
  if ((opt & UI_OPT_AUTOFOCUS) && !ctx->focus) {
    ctx->focus = id;
    ctx->focus_seen = ctx->focus_claimed = 1;
  }
  int ctrl = control(ctx, id, r, opt | OPT_HOLDFOCUS);
  int len = (int)strnlen(buf, (size_t)size);
  if (len >= size) {
    len = size - 1;
    buf[len] = 0;
  }
  int pad = metric(ctx->style.padding);
  if (ctx->focus == id) {
    if (ctx->edit_id != id) { // newly focused: the caret at the end
      ctx->edit_id = id;
      ctx->edit_cursor = ctx->edit_anchor = len;
      ctx->edit_scroll = 0;
    }
    // The text may have changed under the box.
    ctx->edit_cursor = imin(imax(ctx->edit_cursor, 0), len);
    ctx->edit_anchor = imin(imax(ctx->edit_anchor, 0), len);
    int mouse_x = ctx->mouse_pos.x - (r.x + pad - ctx->edit_scroll);
    if (ctrl & CTRL_PRESSED) {
      ctx->edit_cursor = offset_at(ctx, buf, len, mouse_x);
      if (!(ctx->key_down & UI_KEY_SHIFT))
        ctx->edit_anchor = ctx->edit_cursor;
    } else if (ctx->active == id && (ctx->mouse_down & UI_MOUSE_LEFT) && ctx->press_moved) {
      ctx->edit_cursor = offset_at(ctx, buf, len, mouse_x);
    }
    bool changed = false;
    len = edit_keys(ctx, buf, size, len, &changed);
    if (changed)
      res |= UI_RES_CHANGE;
    if (ctx->key_pressed & UI_KEY_RETURN) {
      ctx->focus = 0;
      res |= UI_RES_SUBMIT;
    }
  }
  draw_rect(ctx, r, shade(ctx, UI_COLOR_FIELD, id, ctrl));
  if (ctx->focus == id) {
    // The caret stays in view, and no room is left empty at the right while text is hidden at
    // the left.
    int th = text_height(ctx), view = imax(0, r.w - 2 * pad - 1);
    int caret = text_width(ctx, buf, ctx->edit_cursor), total = text_width(ctx, buf, len);
    int& scroll = ctx->edit_scroll;
    scroll = imax(scroll, caret - view);
    scroll = imin(scroll, caret);
    scroll = imax(0, imin(scroll, total - view));
    int x = r.x + pad - scroll;
    int y = r.y + (r.h - th) / 2;
    push_clip(ctx, r);
    int lo = imin(ctx->edit_cursor, ctx->edit_anchor),
        hi = imax(ctx->edit_cursor, ctx->edit_anchor);
    if (lo < hi) {
      int from = text_width(ctx, buf, lo);
      draw_rect(ctx, {x + from, y, text_width(ctx, buf, hi) - from, th},
                ctx->style.colors[UI_COLOR_SELECTION]);
    }
    draw_text(ctx, buf, len, {x, y}, ctx->style.colors[UI_COLOR_TEXT]);
    draw_rect(ctx, {x + caret, y, 1, th}, ctx->style.colors[UI_COLOR_TEXT]);
    pop_clip(ctx);
  } else {
    draw_control_text(ctx, buf, r, UI_COLOR_TEXT, opt, true);
  }
  return res;
}

int ui_textbox(ui_context* ctx, char* buf, int size, int opt) {
  if (!current(ctx))
    return 0;
  ui_rect r = layout_next(ctx, 0);
  if (!buf || size <= 0)
    return 0;
  return edit_text(ctx, get_id(ctx, &buf, sizeof(buf)), buf, size, r, opt);
}

/* Typed values */

// A click on a slider or number box, or a Shift+press: its value becomes text to edit, all of it
// selected, so that typing replaces it.
static bool starts_typing(ui_context* ctx, ui_id id, int ctrl, float value, const char* fmt) {
  bool shift_press = (ctrl & CTRL_PRESSED) && (ctx->key_down & UI_KEY_SHIFT);
  bool click = (ctrl & CTRL_CLICKED) && !ctx->press_moved;
  if (!shift_press && !click)
    return false;
  ctx->number_edit = id;
  ctx->focus = id;
  ctx->focus_seen = ctx->focus_claimed = 1;
  snprintf(ctx->number_buf, sizeof(ctx->number_buf), fmt, (double)value);
  ctx->edit_id = id;
  ctx->edit_anchor = 0;
  ctx->edit_cursor = (int)strlen(ctx->number_buf);
  ctx->edit_scroll = 0;
  return true;
}

// The number in typed text; false for text that is not a finite number in float range.
static bool typed_number(const char* text, float* out) {
  char* end;
  double v = strtod(text, &end);
  if (end == text || !(std::fabs(v) <= FLT_MAX))
    return false;
  *out = (float)v;
  return true;
}

// Whether a value is being typed into the box; Escape drops the typing, leaving the value.
static bool typing(ui_context* ctx, ui_id id) {
  if (ctx->number_edit != id)
    return false;
  if (!(ctx->key_pressed & UI_KEY_ESCAPE))
    return true;
  ctx->number_edit = 0;
  ctx->focus = 0;
  return false;
}

// The box while a value is typed; true with the number once Return commits one.
static bool typed_value(ui_context* ctx, ui_id id, ui_rect r, int opt, float* out) {
  if (!(edit_text(ctx, id, ctx->number_buf, sizeof(ctx->number_buf), r, opt) & UI_RES_SUBMIT))
    return false;
  ctx->number_edit = 0;
  return typed_number(ctx->number_buf, out);
}

// A value typed into this box whose typing a click elsewhere ended; true with its number.
static bool left_value(ui_context* ctx, ui_id id, float* out) {
  if (ctx->number_leaving != id)
    return false;
  ctx->number_leaving = 0;
  return typed_number(ctx->number_leaving_buf, out);
}

static float clamp_value(double v, float low, float high) {
  // Accepts the limits in either order, so a slider may run from high to low.
  double lo = std::fmin(low, high), hi = std::fmax(low, high);
  return (float)(v < lo ? lo : v > hi ? hi : v);
}

int ui_slider(ui_context* ctx, float* value, float low, float high, float step, const char* fmt,
              int opt) {
  if (!current(ctx))
    return 0;
  ui_rect r = layout_next(ctx, 0);
  if (!value)
    return 0;
  if (!fmt)
    fmt = "%.2f";
  ui_id id = get_id(ctx, &value, sizeof(value));
  float typed;
  if (typing(ctx, id)) {
    if (!typed_value(ctx, id, r, opt, &typed))
      return 0;
    *value = clamp_value(typed, low, high);
    return UI_RES_CHANGE;
  }
  int res = 0;
  if (left_value(ctx, id, &typed)) {
    *value = clamp_value(typed, low, high);
    res = UI_RES_CHANGE;
  }
  int ctrl = control(ctx, id, r, opt);
  if (starts_typing(ctx, id, ctrl, *value, fmt)) {
    typed_value(ctx, id, r, opt, &typed);
    return res;
  }
  int knob = imin(metric(ctx->style.thumb_size), r.w);
  if (ctx->active == id && (ctx->mouse_down & UI_MOUSE_LEFT) && ctx->press_moved) {
    // Once dragged, the knob's centre follows the mouse.
    int track = imax(1, r.w - knob);
    double t = (double)(ctx->mouse_pos.x - r.x - knob / 2) / track;
    double v = low + t * ((double)high - low);
    if (step > 0)
      v = low + std::round((v - low) / step) * step;
    float next = clamp_value(v, low, high);
    if (next != *value) {
      *value = next;
      res = UI_RES_CHANGE;
    }
  }
  draw_rect(ctx, r, shade(ctx, UI_COLOR_FIELD, id, ctrl));
  double t = high != low ? ((double)*value - low) / ((double)high - low) : 0;
  if (!(t >= 0))
    t = 0; // also for a value that is not a number
  if (t > 1)
    t = 1;
  ui_rect k = {r.x + (int)(t * (r.w - knob)), r.y, knob, r.h};
  draw_rect(ctx, k, shade(ctx, UI_COLOR_BUTTON, id, ctrl));
  char text[UI_NUMBER_EDIT_MAX];
  snprintf(text, sizeof(text), fmt, (double)*value);
  draw_control_text(ctx, text, r, UI_COLOR_TEXT, opt, true);
  return res;
}

int ui_number(ui_context* ctx, float* value, float step, const char* fmt, int opt) {
  if (!current(ctx))
    return 0;
  ui_rect r = layout_next(ctx, 0);
  if (!value)
    return 0;
  if (!fmt)
    fmt = "%.2f";
  ui_id id = get_id(ctx, &value, sizeof(value));
  float typed;
  if (typing(ctx, id)) {
    if (!typed_value(ctx, id, r, opt, &typed))
      return 0;
    *value = typed;
    return UI_RES_CHANGE;
  }
  int res = 0;
  if (left_value(ctx, id, &typed)) {
    *value = typed;
    res = UI_RES_CHANGE;
  }
  bool held = ctx->active == id; // before this frame's press: a press itself does not drag
  bool dragging = ctx->press_moved;
  int ctrl = control(ctx, id, r, opt);
  if (starts_typing(ctx, id, ctrl, *value, fmt)) {
    typed_value(ctx, id, r, opt, &typed);
    return res;
  }
  if (held && ctx->active == id && (ctx->mouse_down & UI_MOUSE_LEFT) && ctx->press_moved) {
    // The drag adds what the mouse moved since the last frame; its first frame, since the press.
    int dx = dragging ? ctx->mouse_delta.x : ctx->mouse_pos.x - ctx->press_pos.x;
    if (dx) {
      *value += (float)dx * step;
      res = UI_RES_CHANGE;
    }
  }
  draw_rect(ctx, r, shade(ctx, UI_COLOR_FIELD, id, ctrl));
  char text[UI_NUMBER_EDIT_MAX];
  snprintf(text, sizeof(text), fmt, (double)*value);
  draw_control_text(ctx, text, r, UI_COLOR_TEXT, opt, true);
  return res;
}

int ui_dropdown(ui_context* ctx, const char* const* items, int count, int* index, int opt) {
  ui_container* cnt = current(ctx);
  if (!cnt)
    return 0;
  ui_rect r = layout_next(ctx, 0);
  if (!items || count <= 0 || !index)
    return 0;
  ui_id id = get_id(ctx, &index, sizeof(index));
  int ctrl = control(ctx, id, r, opt);
  char name[16];
  snprintf(name, sizeof(name), "!list%08x", (unsigned)id);
  ui_container* list = find_container(ctx, get_id_text(ctx, name));
  bool open = list && list->kind == KIND_POPUP && list->open;
  // A press on the button opens the list, or closes it when open.
  if (ctrl & CTRL_PRESSED) {
    if (open)
      list->open = 0;
    else
      ui_open_popup(ctx, name);
    list = find_container(ctx, get_id_text(ctx, name));
  }

  draw_rect(ctx, r, shade(ctx, UI_COLOR_BUTTON, id, ctrl));
  ui_rect icon = {r.x + r.w - imin(r.h, r.w), r.y, imin(r.h, r.w), r.h};
  draw_icon(ctx, UI_ICON_EXPANDED, icon, ctx->style.colors[UI_COLOR_TEXT]);
  const char* shown = *index >= 0 && *index < count ? items[*index] : "";
  draw_control_text(ctx, shown, {r.x, r.y, r.w - icon.w, r.h}, UI_COLOR_TEXT, opt, true);

  if (!list || list->kind != KIND_POPUP || !list->open)
    return 0;
  // Under the button, or above it when the window has no room below; as wide as the button.
  ui_rect window = ctx->roots[cnt->root].cnt->rect;
  int height = list->content.y;
  int y = r.y + r.h;
  if (y + height > window.y + window.h)
    y = imax(window.y, r.y - height);
  list->rect.x = r.x;
  list->rect.y = y;
  int res = 0;
  if (ui_begin_popup(ctx, name)) {
    int width = imax(0, r.w - 2 * metric(ctx->style.padding));
    ui_layout_row(ctx, 1, &width, 0);
    for (int k = 0; k < count; k++) {
      ui_push_id(ctx, &k, sizeof(k));
      if (ui_button(ctx, items[k] ? items[k] : "", 0, opt)) {
        *index = k;
        res = UI_RES_CHANGE;
        list->open = 0;
      }
      ui_pop_id(ctx);
    }
    ui_end_popup(ctx);
  }
  return res;
}

// The open state of a header, remembered by id; a new one takes a free slot or the one
// unused longest.
static int* header_state(ui_context* ctx, ui_id id, bool expanded) {
  auto* slot = &ctx->headers[0];
  // Free slots count as the oldest possible, so they are used up before a remembered header is
  // replaced.
  auto age = [](const auto& h) { return h.id ? h.last_frame : INT_MIN; };
  for (auto& h : ctx->headers) {
    if (h.id == id) {
      h.last_frame = ctx->frame;
      return &h.open;
    }
    if (age(h) < age(*slot))
      slot = &h;
  }
  slot->id = id;
  // The expanded option applies when the slot is made; after that the user's choice stands for as
  // long as the slot is kept.
  slot->open = expanded;
  slot->last_frame = ctx->frame;
  return &slot->open;
}

int ui_header(ui_context* ctx, const char* label, int opt) {
  if (!current(ctx))
    return 0;
  int full = -1;
  ui_layout_row(ctx, 1, &full, 0);
  ui_id id = get_id_text(ctx, label);
  int* open = header_state(ctx, id, opt & UI_OPT_EXPANDED);
  ui_rect r = layout_next(ctx, 0);
  // The toggle happens before the drawing and the return, so the icon and the content that follows
  // change in the same frame as the click.
  int res = control(ctx, id, r, opt);
  if (res & CTRL_CLICKED)
    *open = !*open;
  draw_rect(ctx, r, shade(ctx, UI_COLOR_BUTTON, id, res));
  ui_rect icon = {r.x, r.y, imin(r.h, r.w), r.h};
  draw_icon(ctx, *open ? UI_ICON_EXPANDED : UI_ICON_COLLAPSED, icon,
            ctx->style.colors[UI_COLOR_TEXT]);
  draw_control_text(ctx, label, {r.x + icon.w, r.y, r.w - icon.w, r.h}, UI_COLOR_TEXT, 0, true);
  return *open ? UI_RES_ACTIVE : 0;
}
