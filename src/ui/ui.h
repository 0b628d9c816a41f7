// Our immediate-mode UI kit. A screen describes its widgets every frame between ui_begin and
// ui_end and gets their results at once; the kit keeps only what must last between frames
// (focus, scroll offsets, open headers and popups) and leaves a list of clip, rectangle, text
// and icon commands that the program draws itself. Everything lives in fixed-size arrays
// inside ui_context: nothing is allocated per frame.
#pragma once

#include <cstdint>

enum {
  UI_COMMAND_MAX = 4096,   // commands per frame; further ones are dropped and counted
  UI_TEXT_STORE = 32768,   // bytes of text per frame, shared by all text commands
  UI_INPUT_TEXT_MAX = 512, // typed or pasted bytes kept between two frames
  UI_ROOT_MAX = 16,        // windows and popups per frame
  UI_CONTAINER_MAX = 48,   // windows, panels and popups remembered
  UI_HEADER_MAX = 64,      // header open states remembered
  UI_STACK_MAX = 32,       // depth of the id, clip and container stacks
  UI_ROW_MAX = 16,         // cells in a layout row
  UI_NUMBER_EDIT_MAX = 64, // typed value of a number box or slider
};

typedef uint32_t ui_id;
typedef void* ui_font;

struct ui_vec2 {
  int x, y;
};
struct ui_rect {
  int x, y, w, h;
};
struct ui_color {
  unsigned char r, g, b, a;
};

enum { UI_MOUSE_LEFT = 1, UI_MOUSE_RIGHT = 2, UI_MOUSE_MIDDLE = 4 };
// Keys a text box, a typed value or a program reads. The letters act with Ctrl held: select all,
// copy, cut (pasting is typed text, which the program hands in).
enum {
  UI_KEY_SHIFT = 1 << 0,
  UI_KEY_BACKSPACE = 1 << 1,
  UI_KEY_RETURN = 1 << 2,
  UI_KEY_CTRL = 1 << 3,
  UI_KEY_LEFT = 1 << 4,
  UI_KEY_RIGHT = 1 << 5,
  UI_KEY_HOME = 1 << 6,
  UI_KEY_END = 1 << 7,
  UI_KEY_DELETE = 1 << 8,
  UI_KEY_ESCAPE = 1 << 9,
  UI_KEY_A = 1 << 10,
  UI_KEY_C = 1 << 11,
  UI_KEY_X = 1 << 12,
};

// Icon ids the kit draws itself; any other id given to ui_button reaches the command list as is.
enum { UI_ICON_CHECK = 2, UI_ICON_COLLAPSED = 3, UI_ICON_EXPANDED = 4 };

enum {
  UI_OPT_ALIGNCENTER = 1 << 0,
  UI_OPT_ALIGNRIGHT = 1 << 1,
  UI_OPT_NOINTERACT = 1 << 2,
  UI_OPT_NOFRAME = 1 << 3,   // no background
  UI_OPT_NOTITLE = 1 << 4,   // window without title bar
  UI_OPT_NORESIZE = 1 << 5,  // windows always keep the rectangle given; stated for clarity
  UI_OPT_NOSCROLL = 1 << 6,  // container without scrollbars and wheel scrolling
  UI_OPT_EXPANDED = 1 << 7,  // header open when first shown
  UI_OPT_AUTOFOCUS = 1 << 8, // text box that takes the focus while no control has it
};

// Results, as bits.
enum { UI_RES_ACTIVE = 1, UI_RES_SUBMIT = 2, UI_RES_CHANGE = 4 };

// Style colours; the button and field colours are each followed by their hover and active
// shades.
enum {
  UI_COLOR_TEXT,
  UI_COLOR_WINDOW_BG,
  UI_COLOR_TITLE_BG,
  UI_COLOR_TITLE_TEXT,
  UI_COLOR_PANEL_BG,
  UI_COLOR_BUTTON,
  UI_COLOR_BUTTON_HOVER,
  UI_COLOR_BUTTON_ACTIVE,
  UI_COLOR_FIELD,
  UI_COLOR_FIELD_HOVER,
  UI_COLOR_FIELD_ACTIVE,
  UI_COLOR_SCROLL_BASE,
  UI_COLOR_SCROLL_THUMB,
  UI_COLOR_BORDER,    // a checkbox's edge
  UI_COLOR_CHECKED,   // a ticked checkbox's inside
  UI_COLOR_SELECTION, // selected text in a box
  UI_COLOR_MAX
};

struct ui_style {
  ui_font font; // handed to the measuring callbacks and to every text command
  int padding;  // inside containers and controls
  int spacing;  // between cells and rows
  int title_height;
  int scrollbar_size;
  int thumb_size;    // smallest scrollbar thumb; also the slider's knob width
  int default_width; // width of a layout cell given as 0
  ui_color colors[UI_COLOR_MAX];
};

enum { UI_COMMAND_CLIP = 1, UI_COMMAND_RECT, UI_COMMAND_TEXT, UI_COMMAND_ICON };

// One drawing step. clip: rect; rectangle: rect, color; text: pos (top-left), color, text,
// font; icon: icon, rect, color. Later commands lie above earlier ones.
struct ui_command {
  int type;
  ui_rect rect;
  ui_color color;
  int icon;
  ui_vec2 pos;
  const char* text;
  ui_font font;
  int root; // the window or popup it belongs to, for ordering
};

struct ui_layout {
  ui_vec2 origin;    // top-left of the content, moved by scrolling
  int width, height; // room inside the padding
  int widths[UI_ROW_MAX];
  int items, row_height;
  int item; // next cell of the row; rows repeat their widths
  int cursor_x, row_y, next_y;
  ui_vec2 max; // far corner of everything placed, relative to origin
};

// A window, panel or popup: what is kept from one frame to the next.
struct ui_container {
  ui_id id;
  int kind; // panel, window or popup
  int last_frame;
  int opened_frame;
  int open; // popups only
  int zindex;
  int root; // index among this frame's roots; panels take their window's
  ui_rect rect;
  ui_rect body;    // inside the title bar, less the scrollbars
  ui_vec2 content; // size of everything placed last frame, padding included
  ui_vec2 scroll;
  ui_layout layout;
};

struct ui_context {
  // Installed by the program: width of str, or of its first len bytes when len >= 0.
  int (*text_width)(ui_font font, const char* str, int len);
  int (*text_height)(ui_font font);
  // Installed by the program, or none: takes the text that Ctrl+C or Ctrl+X copied.
  void (*set_clipboard)(const char* text);
  ui_style style;
  // Commands of the last frame that did not fit and were left out.
  int dropped_commands;

  // What follows is the kit's own.
  int frame;
  ui_vec2 mouse_pos, last_mouse_pos, mouse_delta, scroll_delta;
  int mouse_down, mouse_pressed, mouse_released;
  int key_down, key_pressed;
  // Shift and Ctrl as they were held at this frame's key presses: a quick Ctrl+A may be let go
  // before the frame sees it.
  int key_pressed_mods;
  char input_text[UI_INPUT_TEXT_MAX];
  int input_text_len;

  ui_id active, focus;
  int active_seen, focus_seen, focus_claimed, press_taken;
  // Where a click was pressed, and whether the mouse has moved away from there since (a drag).
  ui_vec2 press_pos;
  int press_moved;
  // The focused box's caret and the other end of its selection (byte offsets; equal: nothing
  // selected), and how many pixels of its text are scrolled out at the left.
  ui_id edit_id;
  int edit_cursor, edit_anchor, edit_scroll;
  // The value being typed, and one whose box lost the focus last frame: committed when that box
  // is next described.
  ui_id number_edit, number_leaving;
  char number_buf[UI_NUMBER_EDIT_MAX];
  char number_leaving_buf[UI_NUMBER_EDIT_MAX];

  ui_container containers[UI_CONTAINER_MAX];
  ui_container* stack[UI_STACK_MAX];
  int stack_depth;
  ui_id ids[UI_STACK_MAX];
  int id_depth;
  ui_rect clips[UI_STACK_MAX];
  int clip_depth;
  ui_container* hover_root;
  ui_container* scroll_target;
  int last_zindex;

  struct {
    ui_container* cnt;
    ui_rect clip; // last clip command issued for this root
    int clip_set;
  } roots[UI_ROOT_MAX];
  int root_count;

  struct {
    ui_id id;
    int open;
    int last_frame;
  } headers[UI_HEADER_MAX];

  ui_command commands[UI_COMMAND_MAX];
  int command_count;
  uint16_t order[UI_COMMAND_MAX]; // commands by window depth, filled by ui_end
  int ordered_count;
  int command_next;
  char text_store[UI_TEXT_STORE];
  int text_used;
};

ui_color ui_rgba(int r, int g, int b, int a);

// Resets everything, including the style and the measuring callbacks (to 8 × 16 pixel text).
void ui_init(ui_context* ctx);
void ui_begin(ui_context* ctx);
void ui_end(ui_context* ctx);
// Walks the last frame's commands from the bottom up; start with *cmd = nullptr.
int ui_next_command(ui_context* ctx, ui_command** cmd);

void ui_input_mousemove(ui_context* ctx, int x, int y);
void ui_input_mousedown(ui_context* ctx, int x, int y, int button);
void ui_input_mouseup(ui_context* ctx, int x, int y, int button);
// Positive y scrolls the content up (towards its end).
void ui_input_scroll(ui_context* ctx, int x, int y);
void ui_input_keydown(ui_context* ctx, int key);
void ui_input_keyup(ui_context* ctx, int key);
// Adds typed or pasted text for the focused box; what exceeds UI_INPUT_TEXT_MAX is dropped.
void ui_input_text(ui_context* ctx, const char* text);

// Later ids are derived from the pushed bytes, so repeated widgets in a list stay distinct.
void ui_push_id(ui_context* ctx, const void* data, int size);
void ui_pop_id(ui_context* ctx);

// Returns nonzero when the window is shown; only then call ui_end_window.
int ui_begin_window(ui_context* ctx, const char* title, ui_rect rect, int opt);
void ui_end_window(ui_context* ctx);
// A scrolling area in the next layout cell; always pair with ui_end_panel.
void ui_begin_panel(ui_context* ctx, const char* name, int opt);
void ui_end_panel(ui_context* ctx);
// The innermost window, panel or popup being described, or none.
ui_container* ui_get_current_container(ui_context* ctx);

// Opens the popup at the mouse, above everything; it closes on a click outside it.
void ui_open_popup(ui_context* ctx, const char* name);
// Returns nonzero while the popup is open; only then call ui_end_popup. It sizes itself to
// what it held the frame before.
int ui_begin_popup(ui_context* ctx, const char* name);
void ui_end_popup(ui_context* ctx);

// The next cells: a width > 0 is in pixels, < 0 measured back from the right edge (-1 reaches
// it), 0 the default width; widths may be null for default cells. A height of 0 is the
// default row height, < 0 measured back from the bottom. The row repeats until the next call.
void ui_layout_row(ui_context* ctx, int items, const int* widths, int height);

void ui_label(ui_context* ctx, const char* text);
// A block of text wrapped to the cell's width and broken at newlines, as tall as it needs.
void ui_text(ui_context* ctx, const char* text);
// UI_RES_SUBMIT when clicked: pressed and released over it. label may be empty, icon 0.
int ui_button(ui_context* ctx, const char* label, int icon, int opt);
// UI_RES_CHANGE when toggled.
int ui_checkbox(ui_context* ctx, const char* label, int* state);
// Dragging sets the value from the mouse; step > 0 rounds to it; always within low..high.
// A click (or Shift+press) types a value: Return or leaving the box commits it, Escape drops it.
// UI_RES_CHANGE when the value changed.
int ui_slider(ui_context* ctx, float* value, float low, float high, float step, const char* fmt,
              int opt);
// Dragging adds step per pixel; a click types a value, as on a slider.
int ui_number(ui_context* ctx, float* value, float step, const char* fmt, int opt);
// Edits a NUL-terminated text of at most size - 1 bytes; a click focuses it and places the caret.
// Left/Right (Ctrl: by words), Home, End, with Shift selecting; a drag selects; Ctrl+A selects
// all; Backspace and Delete (Ctrl: a word) or typing replace the selection; Ctrl+C/Ctrl+X copy
// and cut through set_clipboard. UI_RES_CHANGE on an edit, UI_RES_SUBMIT on Return (which also
// drops the focus).
int ui_textbox(ui_context* ctx, char* buf, int size, int opt);
// A button showing items[*index] that opens a list of the items under it (above it when there
// is no room below in the window); UI_RES_CHANGE when one is picked.
int ui_dropdown(ui_context* ctx, const char* const* items, int count, int* index, int opt);
// A full-width row of its own (replacing the row set before) that opens and closes what
// follows; UI_RES_ACTIVE while open.
int ui_header(ui_context* ctx, const char* label, int opt);
