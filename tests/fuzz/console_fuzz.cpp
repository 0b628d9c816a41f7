// Feeds arbitrary text to the console as typed lines, as a file of lines, as a history file and
// as a line to complete: no crash, no read or write out of bounds, every command given at most
// CONSOLE_ARGS_MAX terminated words, and a completed line that stays within its buffer.
#include "core/console.h"

#include "core/log.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void check_words(int argc, const char* const* argv) {
  if (argc < 1 || argc > CONSOLE_ARGS_MAX || argv[argc] != nullptr)
    abort();
  for (int k = 0; k < argc; k++)
    if (strnlen(argv[k], CONSOLE_TEXT_MAX) == CONSOLE_TEXT_MAX)
      abort();
}

void run_words(int argc, const char* const* argv) {
  check_words(argc, argv);
}

void run_exec(int argc, const char* const* argv) {
  check_words(argc, argv);
  if (argc > 1)
    console_exec_file(argv[1]);
}

void run_fallback(int argc, const char* const* argv, const char* line) {
  check_words(argc, argv);
  if (!line)
    abort();
}

const char* const names[] = {"fov", "fog", "F5", "SPACE", "jump", nullptr};

const struct console_command table[] = {
    {"echo", "", "", run_words, {CONSOLE_COMPLETE_KEY, CONSOLE_COMPLETE_ACTION}, nullptr, nullptr},
    {"help", "", "", run_words, {CONSOLE_COMPLETE_COMMAND}, nullptr, nullptr},
    {"exec", "", "", run_exec, {CONSOLE_COMPLETE_FILE}, "", ".cfg"},
    {"demo", "", "", run_words, {CONSOLE_COMPLETE_FILE}, "demos", ".demo"},
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/corvane-console-fuzz-XXXXXX";
  if (!mkdtemp(pattern) || chdir(pattern) != 0)
    abort();
  mkdir("demos", 0755);
  fclose(fopen("demos/a b.demo", "w"));
  fclose(fopen("auto.cfg", "w"));
  log_set_quiet(true);
  console_register(table, 4);
  console_set_fallback(run_fallback);
  for (int kind = CONSOLE_COMPLETE_SETTING; kind < CONSOLE_COMPLETE_KINDS; kind++)
    console_set_names(kind, [](int i) { return i < 5 ? names[i] : nullptr; });
  return 0;
}

// The first byte picks what the rest is fed to.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  std::string text((const char*)data + 1, size - 1);
  switch (data[0] % 4) {
  case 0: // a typed line, up to its first NUL
    console_execute(text.c_str());
    break;
  case 1: { // a file of lines, which may run itself
    FILE* f = fopen("fuzz.cfg", "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    console_exec_file("fuzz.cfg");
    break;
  }
  case 2: { // a history file
    FILE* f = fopen("history.txt", "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    console_history_load("history.txt");
    for (int k = 0; k < console_history_count(); k++)
      if (strnlen(console_history_at(k), CONSOLE_TEXT_MAX) == CONSOLE_TEXT_MAX)
        abort();
    console_history_save("history.txt");
    break;
  }
  default: { // a line to complete, in a buffer of the size the second byte says
    size_t room = size > 1 ? data[1] + 1u : 1u;
    std::string line = size > 2 ? text.substr(1) : "";
    char* buffer = (char*)malloc(room);
    size_t n = line.size() < room ? line.size() : room;
    memcpy(buffer, line.data(), n);
    if (n < room)
      buffer[n] = 0;
    console_complete(buffer, room);
    if (n < room && strnlen(buffer, room) == room)
      abort();
    free(buffer);
    break;
  }
  }
  for (int k = 0; k < console_line_count(); k++)
    if (strnlen(console_line(k, nullptr), CONSOLE_TEXT_MAX) == CONSOLE_TEXT_MAX)
      abort();
  return 0;
}
