/*
 * Holds the active screen and chat typing state, initially none and closed.
 */
#include "hud.h"

struct hud_screen* hud_active = nullptr;

int chat_mode = 0;
char chat_input[129];
