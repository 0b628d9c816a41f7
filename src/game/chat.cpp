/*
 * Keeps two message histories, one timed banner and the single line being typed, all in fixed
 * global buffers. Formatted messages are cut to length and then go through chat_add, which puts
 * the newest in slot 0. Typing runs from chat_open through the editing calls to chat_send, which
 * hands the line to the network and closes it.
 */
#include "game/chat.h"

#include "core/log.h"
#include "core/text.h"
#include "game/match.h"
#include "game/network_packets.h"
#include "game/player.h"
#include "net/protocol.h"
#include "platform/clock.h"
#include "platform/window.h"

#include <cctype>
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
  // Slots 0 to 7 move to 1 to 8, so the oldest line drops out. The ranges overlap, hence memmove,
  // and text, colour and time must shift together to stay matched by slot.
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

void chat_banner_hide() {
  // No elapsed time is below a zero duration, so chat_banner_take refuses the banner although its
  // text remains.
  banner_duration = 0;
}

void chat_banner_clear() {
  banner_text[0] = 0;
}

bool chat_banner_take(char* out, size_t size) {
  if (!banner_text[0] || !(clock_now() - banner_start < banner_duration))
    return false;
  text_copy(out, size, banner_text);
  // Ends the banner, so a second call returns false until chat_banner sets a new one.
  banner_duration = 0;
  return true;
}

void chat_open(int mode, const char* start) {
  window_text_entry(true);
  text_copy(chat_input, sizeof(chat_input), start);
  chat_mode = mode;
}

void chat_close() {
  window_text_entry(false);
  chat_mode = 0;
}

void chat_type(char c) {
  size_t length = strlen(chat_input);
  // At length 127 the character lands at index 127 and the terminator at 128, the last byte.
  if (chat_mode != 0 && length < sizeof(chat_input) - 1) {
    chat_input[length] = c;
    chat_input[length + 1] = 0;
  }
}

void chat_backspace() {
  size_t length = strlen(chat_input);
  if (length)
    chat_input[length - 1] = 0;
}

void chat_paste(const char* text) {
  if (text)
    text_append_printable(chat_input, sizeof(chat_input), text);
}

// Completion: names of the players, the teams, then the commands.
const char* chat_complete(const char* word) {
  static const char* commands[] = {"/help",  "/medkit",    "/squad",  "/votekick",
                                   "/login", "/airstrike", "/streak", "/ratio",
                                   "/intel", "/time",      "/admin",  "/ping"};
  const char* best = nullptr;
  int best_score = 0;
  // An exact character scores 2, a different case or a typed '*' 1, and a mismatch rejects the
  // candidate. "Al" scores 4 against "Alan" but 3 against "alice".
  auto consider = [&](const char* candidate) {
    int score = 0;
    for (size_t k = 0; word[k] && candidate[k]; k++) {
      if (word[k] == candidate[k])
        score += 2;
      else if (word[k] == '*' ||
               tolower((unsigned char)word[k]) == tolower((unsigned char)candidate[k]))
        score += 1;
      else {
        score = 0;
        break;
      }
    }
    // Strictly greater, so on a tie the earlier candidate wins: "/s" gives "/squad", not
    // "/streak". An empty word scores 0 and yields null.
    if (score > best_score && candidate[0]) {
      best_score = score;
      best = candidate;
    }
  };
  for (int id = 0; id < PLAYERS_MAX; id++)
    if (players[id].connected)
      consider(players[id].name);
  consider(match.team_1.name);
  consider(match.team_2.name);
  for (const char* c : commands)
    consider(c);
  return best;
}

void chat_complete_input() {
  size_t length = strlen(chat_input);
  if (!length)
    return;
  char* space = strrchr(chat_input, ' ');
  char* word = space ? space + 1 : chat_input;
  const char* candidate = chat_complete(word);
  // The length still counts the word being replaced, so the test is stricter than the buffer
  // needs.
  if (candidate && strlen(candidate) + length < 128)
    strcpy(word, candidate);
}

void chat_send() {
  if (chat_input[0])
    network_send_chat(chat_mode == 2 ? PROTOCOL_CHAT_TEAM : PROTOCOL_CHAT_ALL, chat_input);
  // Closing resets chat_mode, so it must follow the choice of recipients above.
  chat_close();
}
