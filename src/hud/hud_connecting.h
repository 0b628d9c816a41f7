// Joining a server without freezing the window: the attempt runs a frame at a time behind a
// "Looking up <name>..." (for a host name), then "Connecting to <address>..." window with Cancel
// (Esc too); the game screen follows as soon as the connection is up, and goes back to the window
// when the server refuses the version within the first second; a failure shows its reason until it
// is dismissed.
#pragma once

#include "ui/ui.h"

// Starts joining the address; name is the server's, for the window title (none for a typed
// address). With exit_on_failure a failed attempt ends the program with status 1 (the command
// line's address). False when the text is no server address; nothing is shown then.
bool hud_connecting_start(const char* address, const char* name, bool exit_on_failure);
// An attempt is under way, behind its window or in its first second in game.
bool hud_connecting_pending();
// Drops an attempt under way and a failure shown; nothing is shown afterwards.
void hud_connecting_cancel();
// Once a frame after the network update: a connection that is up enters the game, a refused
// one goes back to the window, a failed one shows why.
void hud_connecting_update();
// The connecting or failure window over the browser; true when one was drawn.
bool hud_connecting_draw(ui_context* ui, float scale);
// Esc cancels the attempt or dismisses its failure; true when the key was taken.
bool hud_connecting_on_key(int id, int action);
