// The input handlers: window-system events become binding states and screen calls.
#pragma once

// The handlers above, as the window calls them.
extern const struct window_handlers input_handlers;

// Counts every input event handled: the menus draw faster while it moves.
extern unsigned int input_event_count;

void reshape(int width, int height);
void mouse_move(double x, double y);
// A window-system key event (GLFW key, scan code, action and modifier bits).
void key_event(int key, int scancode, int action, int mods);
// One binding's event with the program's action code; ctrl is 0 or 2.
void keys(int id, int scancode, int action, int ctrl);
void mouse_click(int button, int action, int ctrl);
void mouse_scroll(double xoffset, double yoffset);
void text_input(unsigned int codepoint);
void on_error(int code, const char* description);
// Writes the screenshot the key asked for from the frame just drawn, before the swap.
void screenshot_capture();
