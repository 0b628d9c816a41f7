/*
 * Runs the program's single GLFW window and its GL context, and passes the library's events on to
 * the handlers given to window_open. That call must come first: it copies the handlers, creates
 * the window and registers the static callbacks, which then run while events are polled or waited
 * for and sometimes inside calls that change the window. A remembered windowed size ties together
 * resizes, settings and fullscreen switches. The binding table stands apart from GLFW: callers
 * feed it presses and releases by binding id, and window_key_state reads the result. GLFW wants
 * nearly all of this on the main thread.
 */
#include "platform/window.h"

#include "core/config.h"
#include "core/file.h"
#include "core/list.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/clock.h"

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <png.h>
#include <thread>

// Null before window_open and after window_shutdown; several functions test it so that they do
// nothing without a window.
static GLFWwindow* window_handle = nullptr;
// The callbacks call these pointers without testing them, so window_open fills them in before it
// registers any callback.
static struct window_handlers window_input = {};
// Whether the window has the input focus and is minimised, as its events last said.
static bool window_focused = false, window_iconified = false;
// The size the player chose for the window, kept while it is fullscreen.
static int window_windowed_width = 0, window_windowed_height = 0;
// The bindings' states, indexed by binding id.
enum { WINDOW_BINDINGS = 64 };
// Holds 0 or 1 when written by window_binding_update. The table must have at least BIND_COUNT
// entries, because that function and window_binding_reset_toggles check ids against BIND_COUNT,
// not against WINDOW_BINDINGS.
static int window_bindings[WINDOW_BINDINGS];

// Const data at namespace scope is private to its source file by default in C++; the extern
// declaration in the header is what lets others link to it.
const char window_version[] = "v0.1.4";

// Returns the masked bit itself, so test the result for non-zero rather than comparing it with 1.
static int window_mods_ctrl(int mods) {
  return mods & GLFW_MOD_CONTROL;
}

// The translation matters because the two numberings clash: GLFW has release 0 and press 1, while
// ACTION_PRESS is 0 and ACTION_RELEASE is 1. A raw GLFW code would therefore read as its opposite.
int window_action(int glfw_action) {
  switch (glfw_action) {
  case GLFW_PRESS:
    return ACTION_PRESS;
  case GLFW_RELEASE:
    return ACTION_RELEASE;
  default:
    return ACTION_REPEAT;
  }
}

static void window_on_framebuffer(GLFWwindow*, int width, int height) {
  // A windowed window resized by the player keeps its new size.
  if (!settings.fullscreen) {
    window_windowed_width = width;
    window_windowed_height = height;
  }
  // GLFW can report 0 x 0 for a minimised window, and that goes to the handler unchanged.
  window_input.resize(width, height);
}

static void window_on_cursor(GLFWwindow*, double x, double y) {
  window_input.mouse_move(x, y);
}

// Unlike button events, key events go on with GLFW's own action and modifier bits, so the receiver
// has to call window_action itself.
static void window_on_key(GLFWwindow*, int key, int scancode, int action, int mods) {
  window_input.key(key, scancode, action, mods);
}

static void window_on_button(GLFWwindow*, int glfw_button, int action, int mods) {
  if (action != GLFW_PRESS && action != GLFW_RELEASE)
    return;
  // GLFW numbers right 1 and middle 2, the program middle 1 and right 2, so these must be mapped.
  // Extra buttons, from 3 up, keep their number.
  int button = glfw_button;
  if (glfw_button == GLFW_MOUSE_BUTTON_LEFT)
    button = BUTTON_LEFT;
  else if (glfw_button == GLFW_MOUSE_BUTTON_RIGHT)
    button = BUTTON_RIGHT;
  else if (glfw_button == GLFW_MOUSE_BUTTON_MIDDLE)
    button = BUTTON_MIDDLE;
  window_input.mouse_click(button, window_action(action), window_mods_ctrl(mods));
}

static void window_on_scroll(GLFWwindow*, double xoffset, double yoffset) {
  window_input.mouse_scroll(xoffset, yoffset);
}

// Gets Unicode code points with layout and shift already applied, so typed text should come from
// here and not from key events.
static void window_on_char(GLFWwindow*, unsigned int codepoint) {
  window_input.text(codepoint);
}

static void window_on_focus(GLFWwindow*, int focused) {
  window_focused = focused == GLFW_TRUE;
}

static void window_on_iconify(GLFWwindow*, int iconified) {
  window_iconified = iconified == GLFW_TRUE;
}

// The poll at the end already dispatches events, so the handlers must be ready to run before this
// returns.
void window_open(const struct window_handlers* handlers) {
  window_input = *handlers;
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 1);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);

  // GLFW allows this before glfwInit, which lets the handler hear why initialisation failed.
  glfwSetErrorCallback(window_input.error);
  if (!glfwInit()) {
    log_fatal("GLFW3 init failed");
  }
  clock_set_window_system(true);
  window_windowed_width = settings.window_width;
  window_windowed_height = settings.window_height;

  // Window hints affect only windows created afterwards, so the sample count has to be set before
  // glfwCreateWindow.
  if (settings.multisamples > 0)
    glfwWindowHint(GLFW_SAMPLES, settings.multisamples);

  // Null when no monitor is connected; the window is then created windowed and is not centred.
  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  char title[128];
  snprintf(title, sizeof(title), "Corvane %s", window_version);
  window_handle = glfwCreateWindow(settings.window_width, settings.window_height, title,
                                   settings.fullscreen ? monitor : nullptr, nullptr);
  if (!window_handle) {
    glfwTerminate();
    log_fatal("Could not open window");
  }

  // Centres the window on the primary monitor: an 800 x 600 window on a 1920 x 1080 mode goes to
  // (560, 240).
  const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
  if (mode)
    glfwSetWindowPos(window_handle, (int)((mode->width - settings.window_width) * 0.5F),
                     (int)((mode->height - settings.window_height) * 0.5F));
  glfwShowWindow(window_handle);
  glfwMakeContextCurrent(window_handle);

  glfwSetFramebufferSizeCallback(window_handle, window_on_framebuffer);
  glfwSetCursorPosCallback(window_handle, window_on_cursor);
  glfwSetKeyCallback(window_handle, window_on_key);
  glfwSetMouseButtonCallback(window_handle, window_on_button);
  glfwSetScrollCallback(window_handle, window_on_scroll);
  glfwSetCharCallback(window_handle, window_on_char);
  glfwSetWindowFocusCallback(window_handle, window_on_focus);
  glfwSetWindowIconifyCallback(window_handle, window_on_iconify);
  // Focus events from before the callbacks were registered are lost, so the starting state is
  // asked for directly.
  window_focused = glfwGetWindowAttrib(window_handle, GLFW_FOCUSED) == GLFW_TRUE;
  window_iconified = glfwGetWindowAttrib(window_handle, GLFW_ICONIFIED) == GLFW_TRUE;

  // Raw motion skips the desktop's pointer acceleration and takes effect only while the cursor is
  // disabled, so setting it once here is enough.
  if (glfwRawMouseMotionSupported())
    glfwSetInputMode(window_handle, GLFW_RAW_MOUSE_MOTION, GLFW_TRUE);
  // The events of the window's own appearance (its size, the pointer found inside it) are
  // taken now, before any screen listens: a game screen entered at start would take the
  // pointer's entry for a movement.
  glfwPollEvents();
}

// Terminating GLFW destroys the window and its context, so GL objects must be released before this
// call.
void window_shutdown() {
  glfwTerminate();
  clock_set_window_system(false);
  window_handle = nullptr;
}

void window_present() {
  glfwSwapBuffers(window_handle);
  glfwPollEvents();
}

void window_wait_events(double seconds) {
  glfwWaitEventsTimeout(seconds);
}

void window_poll_events() {
  glfwPollEvents();
}

bool window_should_close() {
  return glfwWindowShouldClose(window_handle);
}

// Only sets a flag that window_should_close reports; the window stays open until the main loop
// acts on it.
void window_request_close() {
  glfwSetWindowShouldClose(window_handle, GLFW_TRUE);
}

// A title too long for the buffer is cut by snprintf and stays terminated.
void window_set_title(const char* subtitle) {
  if (!window_handle)
    return;
  char title[127];
  if (subtitle)
    snprintf(title, sizeof(title), "Corvane %s - %s", window_version, subtitle);
  else
    snprintf(title, sizeof(title), "Corvane %s", window_version);
  glfwSetWindowTitle(window_handle, title);
}

// Passes 0, 1 and negative values through as the swap interval; anything above 1 gives 0, so a
// setting of 60 turns the wait for vertical sync off.
static int window_vsync_interval() {
  return settings.vsync <= 1 ? settings.vsync : 0;
}

// Needs an open window with its context current, as the swap interval belongs to the current
// context. Without a known video mode the size and interval are still applied, but the switch
// between fullscreen and windowed is skipped.
void window_apply_settings() {
  window_windowed_width = settings.window_width;
  window_windowed_height = settings.window_height;
  glfwWindowHint(GLFW_SAMPLES, settings.multisamples);
  glfwSetWindowSize(window_handle, settings.window_width, settings.window_height);
  window_set_swap_interval(window_vsync_interval());
  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
  if (!mode)
    return;
  if (settings.fullscreen) {
    glfwSetWindowMonitor(window_handle, monitor, 0, 0, settings.window_width,
                         settings.window_height, mode->refreshRate);
    // The monitor may keep its own mode, and then no resize event comes: what the window
    // draws is the size it really got.
    int width = 0, height = 0;
    glfwGetFramebufferSize(window_handle, &width, &height);
    // An empty framebuffer is not reported, so the handler keeps its last size.
    if (width > 0 && height > 0)
      window_input.resize(width, height);
  } else {
    glfwSetWindowMonitor(window_handle, nullptr, (mode->width - settings.window_width) / 2,
                         (mode->height - settings.window_height) / 2, settings.window_width,
                         settings.window_height, GLFW_DONT_CARE);
  }
}

// Falls back to the settings as a pair when either remembered dimension is not positive, as after
// a 0 x 0 resize, so width and height never come from different sources.
void window_windowed_size(int* width, int* height) {
  bool known = window_windowed_width > 0 && window_windowed_height > 0;
  *width = known ? window_windowed_width : settings.window_width;
  *height = known ? window_windowed_height : settings.window_height;
}

// With no known video mode it returns before touching anything, so setting and window stay in
// step.
void window_toggle_fullscreen() {
  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
  if (!mode)
    return;
  if (settings.fullscreen) {
    int width, height;
    window_windowed_size(&width, &height);
    // The setting changes before the window does, because the resize callback can run inside
    // glfwSetWindowMonitor and reads settings.fullscreen to decide whether to record the size.
    settings_set_fullscreen(0);
    glfwSetWindowMonitor(window_handle, nullptr, (mode->width - width) / 2,
                         (mode->height - height) / 2, width, height, GLFW_DONT_CARE);
    settings_set_window_size(width, height);
  } else {
    window_windowed_width = settings.window_width;
    window_windowed_height = settings.window_height;
    // Set first for the same reason: otherwise the monitor's full size could be recorded as the
    // player's windowed size.
    settings_set_fullscreen(1);
    glfwSetWindowMonitor(window_handle, monitor, 0, 0, mode->width, mode->height,
                         mode->refreshRate);
  }
}

void window_set_swap_interval(int interval) {
  glfwSwapInterval(interval);
}

// Tests the handle first because monitors can be queried only while GLFW is initialised.
int window_refresh_rate() {
  GLFWmonitor* monitor = window_handle ? glfwGetPrimaryMonitor() : nullptr;
  const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
  return mode ? mode->refreshRate : 0;
}

// Builds a sorted list without duplicates by insertion, then copies out its tail. With 1024 x 768,
// 1280 x 720 and 1920 x 1080 and max 2, first is 1 and the last two are returned.
int window_video_modes(struct window_mode* modes, int max) {
  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  int count = 0;
  const GLFWvidmode* list = monitor ? glfwGetVideoModes(monitor, &count) : nullptr;
  if (!list || max <= 0)
    return 0;
  // Each size once (the window system lists one per depth and rate), by area and then width.
  struct window_mode all[256];
  int n = 0;
  // Stops at 256 distinct sizes, the capacity of all; the memmove below relies on n being less
  // than that.
  for (int k = 0; k < count && n < 256; k++) {
    struct window_mode mode = {list[k].width, list[k].height};
    int at = n;
    bool known = false;
    for (int j = 0; j < n && !known; j++) {
      known = all[j].width == mode.width && all[j].height == mode.height;
      // Widened before multiplying so that the area cannot overflow an int.
      long long a = (long long)all[j].width * all[j].height,
                b = (long long)mode.width * mode.height;
      // Keeps the first place where the new size sorts before an existing one; at == n means none
      // has been found yet. The loop still runs on, since a duplicate may come later.
      if (at == n && (b < a || (b == a && mode.width < all[j].width)))
        at = j;
    }
    if (known)
      continue;
    // Opens a gap at the insertion point; the regions overlap, which memmove permits and memcpy
    // does not.
    memmove(all + at + 1, all + at, sizeof(*all) * (size_t)(n - at));
    all[at] = mode;
    n++;
  }
  int first = n > max ? n - max : 0;
  memcpy(modes, all + first, sizeof(*modes) * (size_t)(n - first));
  return n - first;
}

bool window_in_background() {
  return window_handle && (window_iconified || !window_focused);
}

void window_set_cursor_mode(int mode) {
  if (!window_handle)
    return;
  // Acting only on a real change keeps repeated calls from moving the cursor back to the centre.
  int current = glfwGetInputMode(window_handle, GLFW_CURSOR);
  if (mode == 0 && current == GLFW_CURSOR_NORMAL) {
    glfwSetInputMode(window_handle, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
    // The window system holds the hidden cursor at the window's centre and reports, when the
    // pointer comes in, where it really is; starting the virtual position there makes that
    // report no movement (it would otherwise turn the view by wherever the cursor was).
    int width = 0, height = 0;
    glfwGetWindowSize(window_handle, &width, &height);
    glfwSetCursorPos(window_handle, width / 2, height / 2);
  } else if (mode == 1 && current == GLFW_CURSOR_DISABLED)
    glfwSetInputMode(window_handle, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
}

void window_cursor_position(double* x, double* y) {
  *x = *y = 0;
  if (window_handle)
    glfwGetCursorPos(window_handle, x, y);
}

// English names of the keys that the keyboard layout gives no printable name.
static const char* window_named_key(int key) {
  // The static buffers are overwritten by the next call for the same kind of key; window_key_name
  // copies the text at once.
  static char function_key[8];
  if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F25) {
    snprintf(function_key, sizeof(function_key), "F%d", key - GLFW_KEY_F1 + 1);
    return function_key;
  }
  static char mouse_button[16];
  // Starts at the fourth button, shown as "Mouse 4"; the first three have names in the switch
  // below, which follow GLFW's button order and not the BUTTON_ values.
  if (key >= CONFIG_MOUSE_BUTTON + 3 && key < CONFIG_MOUSE_BUTTON + CONFIG_MOUSE_BUTTONS) {
    snprintf(mouse_button, sizeof(mouse_button), "Mouse %d", key - CONFIG_MOUSE_BUTTON + 1);
    return mouse_button;
  }
  static char keypad_digit[16];
  if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_9) {
    snprintf(keypad_digit, sizeof(keypad_digit), "Keypad %d", key - GLFW_KEY_KP_0);
    return keypad_digit;
  }
  switch (key) {
  case GLFW_KEY_UNKNOWN: // a binding without a key
    return "None";
  case CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_LEFT:
    return "Left button";
  case CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_RIGHT:
    return "Right button";
  case CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_MIDDLE:
    return "Middle button";
  case CONFIG_WHEEL_UP:
    return "Wheel up";
  case CONFIG_WHEEL_DOWN:
    return "Wheel down";
  case GLFW_KEY_SPACE:
    return "Space";
  case GLFW_KEY_ESCAPE:
    return "Escape";
  case GLFW_KEY_ENTER:
    return "Enter";
  case GLFW_KEY_TAB:
    return "Tab";
  case GLFW_KEY_BACKSPACE:
    return "Backspace";
  case GLFW_KEY_INSERT:
    return "Insert";
  case GLFW_KEY_DELETE:
    return "Delete";
  case GLFW_KEY_RIGHT:
    return "Right";
  case GLFW_KEY_LEFT:
    return "Left";
  case GLFW_KEY_DOWN:
    return "Down";
  case GLFW_KEY_UP:
    return "Up";
  case GLFW_KEY_PAGE_UP:
    return "Page Up";
  case GLFW_KEY_PAGE_DOWN:
    return "Page Down";
  case GLFW_KEY_HOME:
    return "Home";
  case GLFW_KEY_END:
    return "End";
  case GLFW_KEY_CAPS_LOCK:
    return "Caps Lock";
  case GLFW_KEY_SCROLL_LOCK:
    return "Scroll Lock";
  case GLFW_KEY_NUM_LOCK:
    return "Num Lock";
  case GLFW_KEY_PRINT_SCREEN:
    return "Print Screen";
  case GLFW_KEY_PAUSE:
    return "Pause";
  case GLFW_KEY_KP_DECIMAL:
    return "Keypad .";
  case GLFW_KEY_KP_DIVIDE:
    return "Keypad /";
  case GLFW_KEY_KP_MULTIPLY:
    return "Keypad *";
  case GLFW_KEY_KP_SUBTRACT:
    return "Keypad -";
  case GLFW_KEY_KP_ADD:
    return "Keypad +";
  case GLFW_KEY_KP_ENTER:
    return "Keypad Enter";
  case GLFW_KEY_KP_EQUAL:
    return "Keypad =";
  case GLFW_KEY_LEFT_SHIFT:
    return "Left Shift";
  case GLFW_KEY_LEFT_CONTROL:
    return "Left Control";
  case GLFW_KEY_LEFT_ALT:
    return "Left Alt";
  case GLFW_KEY_LEFT_SUPER:
    return "Left Super";
  case GLFW_KEY_RIGHT_SHIFT:
    return "Right Shift";
  case GLFW_KEY_RIGHT_CONTROL:
    return "Right Control";
  case GLFW_KEY_RIGHT_ALT:
    return "Right Alt";
  case GLFW_KEY_RIGHT_SUPER:
    return "Right Super";
  case GLFW_KEY_MENU:
    return "Menu";
  default:
    return nullptr;
  }
}

// Tries the fixed names, then the layout's, then "Key" with the number. A null or empty buffer
// gives 0, which also keeps the size - 1 below from going negative.
int window_key_name(int key, char* buffer, size_t size) {
  if (!buffer || size == 0)
    return 0;
  const char* name = window_named_key(key);
  char upper[32];
  if (!name) {
    // Printable keys are named by the keyboard layout, shown upper-case.
    const char* layout = glfwGetKeyName(key, 0);
    if (layout && *layout) {
      text_copy(upper, sizeof(upper), layout);
      // Works byte by byte; the cast matters because toupper is undefined for negative char
      // values, which bytes above 127 can give.
      for (char* c = upper; *c; c++)
        *c = (char)toupper((unsigned char)*c);
      name = upper;
    }
  }
  int length;
  if (name)
    length = snprintf(buffer, size, "%s", name);
  else
    length = snprintf(buffer, size, "Key %d", key);
  // snprintf returns the length it wanted, so a cut name is reported as what fitted: "Page Down"
  // with size 5 stores "Page" and returns 4.
  return length < (int)size ? length : (int)size - 1;
}

// The string belongs to GLFW: do not free it, and copy it if it must outlive the next clipboard
// call. It is null when the clipboard holds no text.
const char* window_clipboard_text() {
  return glfwGetClipboardString(window_handle);
}

void window_set_clipboard_text(const char* text) {
  if (window_handle)
    glfwSetClipboardString(window_handle, text);
}

int window_key_state(int id) {
  if (id < 0 || id >= WINDOW_BINDINGS)
    return 0;
  return window_bindings[id];
}

// Stores state as given, where window_binding_update assumes 0 or 1 when it flips a toggle.
void window_binding_set(int id, int state) {
  if (id >= 0 && id < WINDOW_BINDINGS)
    window_bindings[id] = state;
}

// Id 0 is ignored here, and a binding with no config entry counts as a held one. A toggle goes
// from 0 to 1 on a press, stays 1 on release and returns to 0 on the next press.
void window_binding_update(int id, int action, bool holds, bool toggles) {
  if (id <= 0 || id >= BIND_COUNT || action == ACTION_REPEAT)
    return;
  struct config_key_pair* pair = config_key(id);
  bool toggle = pair && pair->toggle;
  if (action == ACTION_RELEASE) {
    // Releases count even when holds is false, so a key let go after holds stop being taken does
    // not stay stuck on.
    if (!toggle)
      window_bindings[id] = 0;
  } else if (!toggle && holds) {
    window_bindings[id] = 1;
  } else if (toggle && toggles) {
    window_bindings[id] = 1 - window_bindings[id];
  }
}

// Held bindings keep their state; window_bindings_clear resets those as well.
void window_binding_reset_toggles() {
  for (int k = 0; k < list_size(&config_keys); k++) {
    struct config_key_pair* pair = (struct config_key_pair*)list_get(&config_keys, k);
    if (pair->toggle && pair->id > 0 && pair->id < BIND_COUNT)
      window_bindings[pair->id] = 0;
  }
}

void window_bindings_clear() {
  memset(window_bindings, 0, sizeof(window_bindings));
}

void window_text_entry(bool show) {
  // A desktop keyboard is always there; there is nothing to show or hide.
}

int window_cpu_count() {
  // The standard lets this return 0 when the count is unknown, so callers get at least 1.
  unsigned n = std::thread::hardware_concurrency();
  return n ? (int)n : 1;
}

// Needs the GL context current. In a double-buffered context GL reads the back buffer by default,
// so call it after drawing and before window_present swaps.
bool window_screenshot(const char* path, int width, int height) {
  if (width <= 0 || height <= 0)
    return false;
  size_t row = (size_t)width * 4;
  // One block holds two images, the rows as read and then the flipped copy. The size_t row keeps
  // the product from being computed in int.
  std::unique_ptr<unsigned char[]> pixels(new (std::nothrow) unsigned char[row * height * 2]);
  CHECK_ALLOCATION_ERROR(pixels);
  unsigned char* read = pixels.get();
  unsigned char* flipped = read + row * height;

  // Rows must be packed tightly to match row. With an alignment of 8, a 3-pixel row would take 16
  // bytes instead of 12 and overrun the layout.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, read);
  // GL rows run bottom-up; the image runs top-down.
  for (int y = 0; y < height; y++) {
    // Alpha is forced to opaque, since blending can leave other values in the framebuffer. With
    // height 3, row 0 lands in row 2 of the copy.
    unsigned char* src = read + row * y;
    for (int x = 0; x < width; x++)
      src[x * 4 + 3] = 255;
    memcpy(flipped + row * (height - 1 - y), src, row);
  }

  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = (png_uint_32)width;
  image.height = (png_uint_32)height;
  image.format = PNG_FORMAT_RGBA;
  // Encoded in memory first, so that the file is written whole or not at all.
  png_alloc_size_t size = 0;
  // A libpng macro that takes the variables themselves, not their addresses; it encodes once
  // without storing, to put the needed byte count in size.
  if (!png_image_write_get_memory_size(image, size, 0, flipped, (png_int_32)row, nullptr)) {
    png_image_free(&image);
    return false;
  }
  std::unique_ptr<unsigned char[]> png(new (std::nothrow) unsigned char[size]);
  CHECK_ALLOCATION_ERROR(png);
  int ok =
      png_image_write_to_memory(&image, png.get(), &size, 0, flipped, (png_int_32)row, nullptr);
  png_image_free(&image);
  // The second encoding has set size to the bytes written, and a failed one never reaches the
  // file.
  return ok != 0 && file_write_atomic(path, png.get(), size);
}
