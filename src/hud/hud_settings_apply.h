// Putting edited settings in force and keeping them in config.ini, for every screen that
// changes them.
#pragma once

struct settings;

// Puts the edited copy in force and runs what the changes need (the window, the sound, the
// chunks, the models), also over a running game, then saves config.ini. A window size the
// window cannot take is replaced in the copy by the one used.
void hud_settings_apply(struct settings* edited);
// The settings in force as a screen edits them: with the window's size the player chose, also
// while it is fullscreen and the settings hold the monitor's size.
struct settings hud_settings_windowed();
// Writes config.ini with the size the player chose for the window, also while it is fullscreen
// and the settings hold the monitor's size.
void hud_settings_save();
