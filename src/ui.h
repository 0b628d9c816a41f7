// Our immediate-mode UI kit. A screen describes its widgets every frame between mu_begin and
// mu_end and gets their results at once; the kit keeps only what must last between frames
// (focus, scroll offsets, open headers and popups) and leaves a list of clip, rectangle, text
// and icon commands that the program draws itself. Everything lives in fixed-size arrays
// inside mu_Context: nothing is allocated per frame.
#pragma once

#include <cstdint>

enum {
  MU_COMMAND_MAX = 4096,   // commands per frame; further ones are dropped and counted
  MU_TEXT_STORE = 32768,   // bytes of text per frame, shared by all text commands
  MU_INPUT_TEXT_MAX = 512, // typed or pasted bytes kept between two frames
  MU_ROOT_MAX = 16,        // windows and popups per frame
  MU_CONTAINER_MAX = 48,   // windows, panels and popups remembered
  MU_HEADER_MAX = 64,      // header open states remembered
  MU_STACK_MAX = 32,       // depth of the id, clip and container stacks
  MU_ROW_MAX = 16,         // cells in a layout row
  MU_NUMBER_EDIT_MAX = 64, // typed value of a number box or slider
};

typedef uint32_t mu_Id;
typedef void* mu_Font;

struct mu_Vec2 {
  int x, y;
};
struct mu_Rect {
  int x, y, w, h;
};
struct mu_Color {
  unsigned char r, g, b, a;
};

enum { MU_MOUSE_LEFT = 1, MU_MOUSE_RIGHT = 2, MU_MOUSE_MIDDLE = 4 };
enum { MU_KEY_SHIFT = 1, MU_KEY_BACKSPACE = 2, MU_KEY_RETURN = 4 };

// Icon ids the kit draws itself; any other id given to mu_button reaches the command list as is.
enum { MU_ICON_CHECK = 2, MU_ICON_COLLAPSED = 3, MU_ICON_EXPANDED = 4 };

enum {
  MU_OPT_ALIGNCENTER = 1 << 0,
  MU_OPT_ALIGNRIGHT = 1 << 1,
  MU_OPT_NOINTERACT = 1 << 2,
  MU_OPT_NOFRAME = 1 << 3,  // no background
  MU_OPT_NOTITLE = 1 << 4,  // window without title bar
  MU_OPT_NORESIZE = 1 << 5, // windows always keep the rectangle given; stated for clarity
  MU_OPT_NOSCROLL = 1 << 6, // container without scrollbars and wheel scrolling
  MU_OPT_EXPANDED = 1 << 7, // header open when first shown
};

// Results, as bits.
enum { MU_RES_ACTIVE = 1, MU_RES_SUBMIT = 2, MU_RES_CHANGE = 4 };

// Style colours; the button and field colours are each followed by their hover and active
// shades.
enum {
  MU_COLOR_TEXT,
  MU_COLOR_WINDOW_BG,
  MU_COLOR_TITLE_BG,
  MU_COLOR_TITLE_TEXT,
  MU_COLOR_PANEL_BG,
  MU_COLOR_BUTTON,
  MU_COLOR_BUTTON_HOVER,
  MU_COLOR_BUTTON_ACTIVE,
  MU_COLOR_FIELD,
  MU_COLOR_FIELD_HOVER,
  MU_COLOR_FIELD_ACTIVE,
  MU_COLOR_SCROLL_BASE,
  MU_COLOR_SCROLL_THUMB,
  MU_COLOR_MAX
};

struct mu_Style {
  mu_Font font; // handed to the measuring callbacks and to every text command
  int padding;  // inside containers and controls
  int spacing;  // between cells and rows
  int title_height;
  int scrollbar_size;
  int thumb_size;    // smallest scrollbar thumb; also the slider's knob width
  int default_width; // width of a layout cell given as 0
  mu_Color colors[MU_COLOR_MAX];
};

enum { MU_COMMAND_CLIP = 1, MU_COMMAND_RECT, MU_COMMAND_TEXT, MU_COMMAND_ICON };

// One drawing step. clip: rect; rectangle: rect, color; text: pos (top-left), color, text,
// font; icon: icon, rect, color. Later commands lie above earlier ones.
struct mu_Command {
  int type;
  mu_Rect rect;
  mu_Color color;
  int icon;
  mu_Vec2 pos;
  const char* text;
  mu_Font font;
  int root; // the window or popup it belongs to, for ordering
};

struct mu_Layout {
  mu_Vec2 origin;    // top-left of the content, moved by scrolling
  int width, height; // room inside the padding
  int widths[MU_ROW_MAX];
  int items, row_height;
  int item; // next cell of the row; rows repeat their widths
  int cursor_x, row_y, next_y;
  mu_Vec2 max; // far corner of everything placed, relative to origin
};

// A window, panel or popup: what is kept from one frame to the next.
struct mu_Container {
  mu_Id id;
  int kind; // panel, window or popup
  int last_frame;
  int opened_frame;
  int open; // popups only
  int zindex;
  int root; // index among this frame's roots; panels take their window's
  mu_Rect rect;
  mu_Rect body;    // inside the title bar, less the scrollbars
  mu_Vec2 content; // size of everything placed last frame, padding included
  mu_Vec2 scroll;
  mu_Layout layout;
};

struct mu_Context {
  // Installed by the program: width of str, or of its first len bytes when len >= 0.
  int (*text_width)(mu_Font font, const char* str, int len);
  int (*text_height)(mu_Font font);
  mu_Style style;
  // Commands of the last frame that did not fit and were left out.
  int dropped_commands;

  // What follows is the kit's own.
  int frame;
  mu_Vec2 mouse_pos, last_mouse_pos, mouse_delta, scroll_delta;
  int mouse_down, mouse_pressed, mouse_released;
  int key_down, key_pressed;
  char input_text[MU_INPUT_TEXT_MAX];
  int input_text_len;

  mu_Id active, focus;
  int active_seen, focus_seen, focus_claimed, press_taken;
  mu_Id number_edit;
  char number_buf[MU_NUMBER_EDIT_MAX];

  mu_Container containers[MU_CONTAINER_MAX];
  mu_Container* stack[MU_STACK_MAX];
  int stack_depth;
  mu_Id ids[MU_STACK_MAX];
  int id_depth;
  mu_Rect clips[MU_STACK_MAX];
  int clip_depth;
  mu_Container* hover_root;
  mu_Container* scroll_target;
  int last_zindex;

  struct {
    mu_Container* cnt;
    mu_Rect clip; // last clip command issued for this root
    int clip_set;
  } roots[MU_ROOT_MAX];
  int root_count;

  struct {
    mu_Id id;
    int open;
    int last_frame;
  } headers[MU_HEADER_MAX];

  mu_Command commands[MU_COMMAND_MAX];
  int command_count;
  uint16_t order[MU_COMMAND_MAX]; // commands by window depth, filled by mu_end
  int ordered_count;
  int command_next;
  char text_store[MU_TEXT_STORE];
  int text_used;
};

mu_Color mu_color(int r, int g, int b, int a);

// Resets everything, including the style and the measuring callbacks (to 8 × 16 pixel text).
void mu_init(mu_Context* ctx);
void mu_begin(mu_Context* ctx);
void mu_end(mu_Context* ctx);
// Walks the last frame's commands from the bottom up; start with *cmd = nullptr.
int mu_next_command(mu_Context* ctx, mu_Command** cmd);

void mu_input_mousemove(mu_Context* ctx, int x, int y);
void mu_input_mousedown(mu_Context* ctx, int x, int y, int button);
void mu_input_mouseup(mu_Context* ctx, int x, int y, int button);
// Positive y scrolls the content up (towards its end).
void mu_input_scroll(mu_Context* ctx, int x, int y);
void mu_input_keydown(mu_Context* ctx, int key);
void mu_input_keyup(mu_Context* ctx, int key);
// Adds typed or pasted text for the focused box; what exceeds MU_INPUT_TEXT_MAX is dropped.
void mu_input_text(mu_Context* ctx, const char* text);

// Later ids are derived from the pushed bytes, so repeated widgets in a list stay distinct.
void mu_push_id(mu_Context* ctx, const void* data, int size);
void mu_pop_id(mu_Context* ctx);

// Returns nonzero when the window is shown; only then call mu_end_window.
int mu_begin_window(mu_Context* ctx, const char* title, mu_Rect rect, int opt);
void mu_end_window(mu_Context* ctx);
// A scrolling area in the next layout cell; always pair with mu_end_panel.
void mu_begin_panel(mu_Context* ctx, const char* name, int opt);
void mu_end_panel(mu_Context* ctx);
// The innermost window, panel or popup being described, or none.
mu_Container* mu_get_current_container(mu_Context* ctx);

// Opens the popup at the mouse, above everything; it closes on a click outside it.
void mu_open_popup(mu_Context* ctx, const char* name);
// Returns nonzero while the popup is open; only then call mu_end_popup. It sizes itself to
// what it held the frame before.
int mu_begin_popup(mu_Context* ctx, const char* name);
void mu_end_popup(mu_Context* ctx);

// The next cells: a width > 0 is in pixels, < 0 measured back from the right edge (-1 reaches
// it), 0 the default width; widths may be null for default cells. A height of 0 is the
// default row height, < 0 measured back from the bottom. The row repeats until the next call.
void mu_layout_row(mu_Context* ctx, int items, const int* widths, int height);

void mu_label(mu_Context* ctx, const char* text);
// A block of text wrapped to the cell's width and broken at newlines, as tall as it needs.
void mu_text(mu_Context* ctx, const char* text);
// MU_RES_SUBMIT when clicked: pressed and released over it. label may be empty, icon 0.
int mu_button(mu_Context* ctx, const char* label, int icon, int opt);
// MU_RES_CHANGE when toggled.
int mu_checkbox(mu_Context* ctx, const char* label, int* state);
// Dragging sets the value from the mouse; step > 0 rounds to it; always within low..high.
// Shift+click types a value, Return commits it. MU_RES_CHANGE when the value changed.
int mu_slider(mu_Context* ctx, float* value, float low, float high, float step, const char* fmt,
              int opt);
// Dragging adds step per pixel; Shift+click types a value, Return commits it.
int mu_number(mu_Context* ctx, float* value, float step, const char* fmt, int opt);
// Edits a NUL-terminated text of at most size - 1 bytes; click to focus. MU_RES_CHANGE on an
// edit, MU_RES_SUBMIT on Return (which also drops the focus).
int mu_textbox(mu_Context* ctx, char* buf, int size, int opt);
// A full-width row of its own (replacing the row set before) that opens and closes what
// follows; MU_RES_ACTIVE while open.
int mu_header(mu_Context* ctx, const char* label, int opt);
