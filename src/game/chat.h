// The chat history, the kill feed and the banner across the screen.
#pragma once

#include <cstddef>

// The colours of chat lines and banners (0xBBGGRR).
enum { CHAT_RED = 0x0000FF, CHAT_WHITE = 0xFFFFFF, CHAT_YELLOW = 0x00FFFF };

// In-game chat typing: 0 closed, 1 global message, 2 team message; the text typed so far.
extern int chat_mode;
extern char chat_input[129];

enum { CHAT_LINES = 9, CHAT_LINE_SIZE = 256 };
// Channel 0: chat and server messages; channel 1: the kill feed. Slot 0 is the newest.
extern char chat_lines[2][CHAT_LINES][CHAT_LINE_SIZE];
extern unsigned int chat_colors[2][CHAT_LINES];
extern float chat_times[2][CHAT_LINES];
extern char banner_text[256];
extern unsigned int banner_color;
extern float banner_start;
extern float banner_duration;

// colour is 0xBBGGRR. Channel 0 lines are also logged.
void chat_add(int channel, unsigned int color, const char* text);
// The same of a formatted line, cut to CHAT_LINE_SIZE - 1 characters.
void chat_addf(int channel, unsigned int color, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Empties both channels and the banner.
void chat_clear();
void chat_banner(const char* text, float seconds, unsigned int color);
void chat_banner_hide();
// Empties the banner's text: it shows nothing, and there is nothing to take.
void chat_banner_clear();
// Takes the banner still showing off the screen: its text into out (size bytes), true; false,
// out untouched, when none shows.
bool chat_banner_take(char* out, size_t size);

// Typing a line: open (mode 1 global, 2 team) with the text it starts with; close drops it.
void chat_open(int mode, const char* start);
void chat_close();
// A character typed, while the line is open and has room (128 characters).
void chat_type(char c);
void chat_backspace();
// Printable characters of the text appended, as far as they fit.
void chat_paste(const char* text);
// The line's last word replaced by its best completion, when one fits.
void chat_complete_input();
// The best completion of a chat word among the players, the teams and the commands.
const char* chat_complete(const char* word);
// Sends a non-empty line to the server (to the team in mode 2), then closes it.
void chat_send();
