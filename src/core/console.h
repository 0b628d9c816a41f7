// The console: commands by name, the lines it shows, the lines typed before and the completion
// of a line being typed. It knows no command itself: the program registers its table at start-up
// and hands over a line that names none of them.
#pragma once

#include <cstdarg>
#include <cstddef>

enum {
  CONSOLE_TEXT_MAX = 256,     // bytes of a shown or typed line, with its NUL
  CONSOLE_LINES_KEPT = 512,   // shown lines kept; older ones are dropped
  CONSOLE_HISTORY_KEPT = 100, // typed lines kept, also in the history file
  CONSOLE_ARGS_MAX = 16,      // words of a line (the command's name and its arguments)
};

// What an argument completes to.
enum {
  CONSOLE_COMPLETE_NONE,
  CONSOLE_COMPLETE_COMMAND, // a command's or a setting's name
  CONSOLE_COMPLETE_SETTING, // a setting's name
  CONSOLE_COMPLETE_ACTION,  // a binding's name in [controls] of config.ini
  CONSOLE_COMPLETE_KEY,     // a key's or a mouse button's name
  CONSOLE_COMPLETE_FILE,    // a file of the command's folder with its extension
  CONSOLE_COMPLETE_KINDS
};

// How a shown line is coloured.
enum { CONSOLE_PLAIN, CONSOLE_ECHO, CONSOLE_WARNING, CONSOLE_FAILURE };

struct console_command {
  const char* name;
  const char* arguments; // for help: "<key> <action>", "[name]", or "" for none
  const char* help;      // one sentence
  // argv[0] is the command's name; argc counts it. Words in double quotes keep their spaces.
  void (*run)(int argc, const char* const* argv);
  // What the first and the second argument complete to (CONSOLE_COMPLETE_*).
  unsigned char complete[2];
  // For CONSOLE_COMPLETE_FILE: the folder under the run directory ("" for the run directory
  // itself) and the extension with its dot (".demo").
  const char* folder;
  const char* extension;
};

// The program's commands; the table is kept by pointer and must outlive the console.
void console_register(const struct console_command* commands, int count);
// The command of this name, or none.
const struct console_command* console_find(const char* name);
int console_command_count();
const struct console_command* console_command_at(int index);

// What runs a line whose first word names no command: given the words and the whole line as
// typed. Without one, such a line is answered with "Unknown command".
void console_set_fallback(void (*fallback)(int argc, const char* const* argv, const char* line));
// The names a kind of argument offers for completion (settings, actions, keys), by index from
// 0; null past the last.
void console_set_names(int kind, const char* (*name_at)(int index));

// Shows the log's lines of INFO and above from now on, as they come from any thread (the log's
// hook; they appear when the console's thread next asks for its lines).
void console_show_log();

// Runs one line: splits it into words (double quotes keep spaces; a line of only spaces does
// nothing) and runs the command it names, else the fallback. A line of CONSOLE_TEXT_MAX bytes
// or more, or of more than CONSOLE_ARGS_MAX words, is refused with a shown line. Never writes
// past a buffer, whatever the line.
void console_execute(const char* line);
// Runs every line of a file of console lines; lines starting with "//" or "#" are comments.
// False, with a shown line saying why, when it cannot be read.
bool console_exec_file(const char* path);

// Adds a shown line (cut to CONSOLE_TEXT_MAX - 1 bytes; a text with newlines makes one line
// each).
void console_print(int kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
void console_vprint(int kind, const char* format, va_list args);
// The shown lines, oldest first.
int console_line_count();
const char* console_line(int index, int* kind);
// Forgets the shown lines.
void console_clear();
// Grows by one each time a line is shown, so that a view can tell that it must scroll.
unsigned console_line_serial();

// The lines typed before, newest last; a line equal to the newest is not added again.
void console_history_add(const char* line);
int console_history_count();
const char* console_history_at(int index);
// Reads and writes the history file, a line per typed line, newest last.
void console_history_load(const char* path);
void console_history_save(const char* path);

// Completes the word under the end of the line in place: to the one name that fits, with a
// space after it, or to the longest start all fitting names share, and then shows them. The
// first word completes to commands and settings, later ones to what their command declares (a
// file to its name in the command's folder; a name with a space is put in double quotes).
void console_complete(char* line, size_t size);

// Forgets everything but the registered commands and hooks (for tests).
void console_reset();
