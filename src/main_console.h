// The program's console commands: every setting by its config.ini name, the bindings, joining
// and leaving, demos, maps, screenshots, chat, and anything else sent to the server as a "/"
// command.
#pragma once

// Registers the command table, the fallback for other lines and the names that complete.
void main_console_init();
// Runs autoexec.cfg of the run directory, when there is one.
void main_console_autoexec();
// The binding code of a key's or a mouse button's name as the controls screen shows it ("Space",
// "F9", "Left button"; case, spaces and underscores aside, and a single character for its key),
// or "None" (GLFW_KEY_UNKNOWN); false for a name of none.
bool main_console_key_code(const char* name, int* code);
