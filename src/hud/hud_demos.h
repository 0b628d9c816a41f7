// The demos screen: the recordings in demos/ with their map, server, date, length and file,
// played, renamed and deleted from there.
#pragma once

#include "hud/hud.h"

extern struct hud_screen hud_demos;

// Plays the demo file (the game screen shows it); 0 when it cannot be played, said in a
// message window over the demos screen and at ERROR, naming the file.
int demos_play(const char* path);
