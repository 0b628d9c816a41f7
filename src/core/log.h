// The program's log: one line per call, to the console and to the day's log file.
#pragma once

#include <cstdio>

enum { LOG_TRACE, LOG_DEBUG, LOG_INFO, LOG_WARN, LOG_ERROR, LOG_FATAL };

void log_write(int level, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Lines below this level are dropped.
void log_set_level(int level);
// Also write every line to this stream (or to none).
void log_set_file(FILE* stream);
// Quiet: no console output.
void log_set_quiet(bool quiet);
// Also hands every line of INFO and above, without its time and place, to this hook (or to
// none). It runs on the thread that logs, under the log's lock: it must not log.
void log_set_hook(void (*hook)(int level, const char* text));
// Writes out what the log file holds buffered; lines of WARN and above never wait for it.
void log_flush();

#define log_trace(...) log_write(LOG_TRACE, __FILE__, __LINE__, __VA_ARGS__)
#define log_debug(...) log_write(LOG_DEBUG, __FILE__, __LINE__, __VA_ARGS__)
#define log_info(...) log_write(LOG_INFO, __FILE__, __LINE__, __VA_ARGS__)
#define log_warn(...) log_write(LOG_WARN, __FILE__, __LINE__, __VA_ARGS__)
#define log_error(...) log_write(LOG_ERROR, __FILE__, __LINE__, __VA_ARGS__)
// FATAL always ends the program: the line is logged, then the program exits with status 1.
#define log_fatal(...) log_fatal_exit(__FILE__, __LINE__, __VA_ARGS__)

[[noreturn]] void log_fatal_exit(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Logs the allocation failure at FATAL and exits with status 1.
[[noreturn]] void log_alloc_failure(const char* function, int line);

#define CHECK_ALLOCATION_ERROR(pointer)                                                            \
  do {                                                                                             \
    if (!(pointer))                                                                                \
      log_alloc_failure(__func__, __LINE__);                                                       \
  } while (0)
