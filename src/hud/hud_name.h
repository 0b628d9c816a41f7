// The first start's question for a player name: while the name is still the default, the
// browser asks once a run, with a suggestion already in the box; OK keeps what the box holds,
// Skip (or Esc) keeps the default and asks again at the next start.
#pragma once

#include "ui/ui.h"

#include <cstddef>

// 0 until the browser first looks, 1 while the question is open, 2 once it is answered or
// not needed.
extern int hud_name_phase;

// The question's window over the browser; true when it was drawn.
bool hud_name_draw(ui_context* ui, float scale);
// Esc skips the question; true when the key was taken.
bool hud_name_on_key(int id, int action);
// The name offered: the login name's letters, digits and "_-." (at most 15), else "Player".
void hud_name_suggestion(const char* login, char* name, size_t size);
