#include "game/chat.h"

#include "core/log.h"
#include "core/text.h"
#include "platform/clock.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

int chat_mode = 0;
char chat_input[129];
char chat_lines[2][CHAT_LINES][CHAT_LINE_SIZE];
unsigned int chat_colors[2][CHAT_LINES];
float chat_times[2][CHAT_LINES];
char banner_text[256];
unsigned int banner_color;
float banner_start;
float banner_duration;

void chat_add(int channel, unsigned int color, const char* text) {
  if (channel < 0 || channel > 1)
    return;
  memmove(chat_lines[channel][1], chat_lines[channel][0], CHAT_LINE_SIZE * (CHAT_LINES - 1));
  memmove(&chat_colors[channel][1], &chat_colors[channel][0],
          sizeof(chat_colors[0][0]) * (CHAT_LINES - 1));
  memmove(&chat_times[channel][1], &chat_times[channel][0],
          sizeof(chat_times[0][0]) * (CHAT_LINES - 1));
  text_copy(chat_lines[channel][0], CHAT_LINE_SIZE, text);
  chat_colors[channel][0] = color;
  chat_times[channel][0] = clock_now();
  if (channel == 0)
    log_info("%s", text);
}

void chat_clear() {
  memset(chat_lines, 0, sizeof(chat_lines));
  memset(chat_times, 0, sizeof(chat_times));
  banner_text[0] = 0;
}

void chat_addf(int channel, unsigned int color, const char* format, ...) {
  char line[CHAT_LINE_SIZE];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  chat_add(channel, color, line);
}

void chat_banner(const char* text, float seconds, unsigned int color) {
  text_copy(banner_text, sizeof(banner_text), text);
  banner_start = clock_now();
  banner_color = color;
  banner_duration = seconds;
}
