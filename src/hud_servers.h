// The server browser screen.
#pragma once

// Opens a map file offline, or joins the server at the address; 1 when the game screen is up.
int servers_join(const char* address, const char* name);
