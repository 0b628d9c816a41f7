/*
 * Formats each log call once per destination: the terminal on stderr, the log file if one is set,
 * and the hook if one is set. The public functions and the macros of the header all end in
 * log_vwrite, which filters by level and then holds one mutex while it serves the destinations in
 * turn. The fatal path logs the same way, then flushes and exits.
 */
#include "core/log.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unistd.h>

namespace {

// Indexed by the LOG_ values, as is level_colors; a new level needs an entry in both, in the same
// place.
const char* const level_names[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
// Terminal colours of the level names: bright green, bright cyan, bright green, yellow, bright red.
const char* const level_colors[] = {"\x1b[92m", "\x1b[96m", "\x1b[92m",
                                    "\x1b[33m", "\x1b[91m", "\x1b[91m"};
const char* const time_color = "\x1b[37m";
const char* const place_color = "\x1b[90m";
const char* const plain_color = "\x1b[0m";

int min_level = 0;
bool quiet = false;
FILE* file_stream = nullptr;
void (*line_hook)(int level, const char* text) = nullptr;
std::mutex log_mutex; // guards both output streams, so lines never interleave

} // namespace

void log_set_level(int level) {
  min_level = level;
}

void log_set_file(FILE* stream) {
  file_stream = stream;
}

void log_set_hook(void (*hook)(int level, const char* text)) {
  std::lock_guard<std::mutex> lock(log_mutex);
  line_hook = hook;
}

void log_set_quiet(bool q) {
  quiet = q;
}

static void log_vwrite(int level, const char* file, int line, const char* format, va_list given) {
  if (level < min_level)
    return;
  // Keeps the index within the name and colour tables.
  if (level < LOG_TRACE || level > LOG_FATAL)
    level = LOG_FATAL;

  // Taken before the lock, so a line that has to wait still carries the time of its call.
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);

  std::lock_guard<std::mutex> lock(log_mutex);

  if (!quiet) {
    char clock[16];
    strftime(clock, sizeof(clock), "%H:%M:%S", &local);
    const char* name = level_names[level];
    // Pads names to a common width: "INFO" gets two spaces and "ERROR" one, so the places line up.
    const char* pad = strlen(name) == 5 ? " " : "  ";
    bool color = isatty(fileno(stderr));
    if (color)
      fprintf(stderr, "%s%s %s%s%s%s%s:%d: %s", time_color, clock, level_colors[level], name, pad,
              place_color, file, line, plain_color);
    else
      fprintf(stderr, "%s %s%s%s:%d: ", clock, name, pad, file, line);
    va_list args;
    // Printing uses up a va_list, so each destination works on its own copy of given.
    va_copy(args, given);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
  }

  if (file_stream) {
    char stamp[32];
    strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &local);
    fprintf(file_stream, "%s %-5s %s:%d: ", stamp, level_names[level], file, line);
    va_list args;
    va_copy(args, given);
    vfprintf(file_stream, format, args);
    va_end(args);
    fputc('\n', file_stream);
    // Warnings and errors reach the disk at once: they matter most when the program dies next.
    if (level >= LOG_WARN)
      fflush(file_stream);
  }

  if (line_hook && level >= LOG_INFO) {
    // The hook gets at most 1023 bytes of the message; the terminal and the file get it whole.
    char text[1024];
    va_list args;
    va_copy(args, given);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    line_hook(level, text);
  }
}

void log_write(int level, const char* file, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  log_vwrite(level, file, line, format, args);
  va_end(args);
}

void log_fatal_exit(const char* file, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  log_vwrite(LOG_FATAL, file, line, format, args);
  va_end(args);
  // log_vwrite has released the mutex by now; log_flush locks it again, which would hang if it
  // were still held.
  log_flush();
  exit(1);
}

void log_flush() {
  std::lock_guard<std::mutex> lock(log_mutex);
  if (file_stream)
    fflush(file_stream);
}

void log_alloc_failure(const char* function, int line) {
  // The place printed before this message is this line, so the caller's function and line go into
  // the text itself.
  log_fatal("Critical error: memory allocation failed (%s:%d)", function, line);
}
