// The input handlers: window-system events become binding states and screen calls.
#pragma once

// The handlers above, as the window calls them.
extern const struct window_handlers input_handlers;

// Counts every input event handled: the menus draw faster while it moves.
extern unsigned int input_event_count;

void input_reshape(int width, int height);
void input_mouse_move(double x, double y);
// A window-system key event (GLFW key, scan code, action and modifier bits).
void input_key_event(int key, int scancode, int action, int mods);
// One binding's event with the program's action code; ctrl is 0 or 2.
void input_binding_event(int id, int scancode, int action, int ctrl);
// A button (BUTTON_*) with the program's action code: the screen's button handler and kit,
// then the button's bindings as a key's.
void input_mouse_click(int button, int action, int ctrl);
// The screen's scroll handler and kit, then a press and release of the wheel's binding.
void input_mouse_scroll(double xoffset, double yoffset);
void input_char(unsigned int codepoint);
void input_error(int code, const char* description);
// Writes the screenshot the key asked for from the frame just drawn, before the swap.
void input_screenshot_capture();
// Asks for a screenshot of the next frame, as the key does.
void input_screenshot_request();
