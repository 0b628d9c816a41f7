// The drop-down console: over the top half of every screen, the console's shown lines (scrolled
// with the wheel and PageUp/PageDown) above the line being typed.
#pragma once

#include "core/console.h"
#include "hud/hud.h"

// Its UI context and its drawing; while it is open the frame draws it over the active screen.
extern struct hud_screen hud_console;
extern bool hud_console_open;
// The line being typed.
extern char hud_console_input[CONSOLE_TEXT_MAX];
// Where the typed lines are kept between runs.
extern const char hud_console_history_file[];

// Its UI context, and the lines typed in earlier runs from the history file.
void hud_console_init();
// Opens or closes it. Open, it frees the cursor; closed over a game, the view takes it again.
void hud_console_set_open(bool open);
// A window-system key's press or repeat while it is open (console_key: the key is bound to the
// console): true when it was the console's own (Return runs the line, Up/Down the history, Tab
// completes, PageUp/PageDown scroll, Esc or the console's key close); the others edit
// the line through the UI kit.
bool hud_console_key(int key, int action, bool console_key);
// A step of the wheel: positive scrolls back to older lines.
void hud_console_scroll(double yoffset);
// Runs the typed line as Return does: shown, kept in the history (and its file), run.
void hud_console_submit();
// Lines scrolled back from the newest.
int hud_console_scrolled();
