/*
 * Runs lines of text as commands and keeps the console's shown text, history and completions.
 * console_execute splits a line into words and calls the matching registered command, or else the
 * fallback; console_print puts output into a ring of lines. Log lines may arrive on any thread, so
 * log_hook leaves them in a guarded queue, and pending_take moves them into the ring when the
 * console's thread next prints, clears or asks for the line count or serial. The rest of the state
 * has no lock, so the other functions belong on that one thread.
 */
#include "core/console.h"

#include "core/file.h"
#include "core/log.h"
#include "core/text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

namespace {

enum {
  EXECUTE_DEPTH_MAX = 8,      // commands that run lines that run commands...
  EXEC_FILE_MAX = 1 << 20,    // bytes of a file of console lines
  HISTORY_FILE_MAX = 1 << 20, // bytes of the history file read
  NAMES_MAX = 4096,           // names a provider offers, at most
  FILES_MAX = 1024,           // files a folder offers, at most
  COMPLETION_ROW = 96,        // characters of a row of the names shown by completion
  PRINT_MAX = 8192,           // bytes of one console_print before it is cut into lines
};

// The table is kept by pointer, not copied, so it has to outlive its use here.
const struct console_command* commands = nullptr;
int command_count = 0;
void (*fallback)(int argc, const char* const* argv, const char* line) = nullptr;
const char* (*names[CONSOLE_COMPLETE_KINDS])(int index) = {};

// The shown lines: a ring, touched only by the thread that uses the console.
char lines[CONSOLE_LINES_KEPT][CONSOLE_TEXT_MAX];
unsigned char line_kinds[CONSOLE_LINES_KEPT];
int line_first = 0;
int line_total = 0;
// Goes on rising when the ring is full and line_total stands still, so a change in it shows that
// lines were added.
unsigned line_serial = 0;

// The log's lines, from any thread, wait here until the console's thread takes them.
struct pending_line {
  int kind;
  char text[CONSOLE_TEXT_MAX];
};
std::mutex pending_mutex; // guards pending
std::deque<pending_line> pending;

char history[CONSOLE_HISTORY_KEPT][CONSOLE_TEXT_MAX];
int history_total = 0;

int execute_depth = 0;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// One line of text as kept: cut to fit, control characters shown as spaces.
void line_store(char* dest, const char* text, size_t length) {
  if (length > CONSOLE_TEXT_MAX - 1)
    length = CONSOLE_TEXT_MAX - 1;
  // The cast matters: where char is signed, the bytes of a UTF-8 letter would be negative and turn
  // into spaces.
  for (size_t k = 0; k < length; k++)
    dest[k] = (unsigned char)text[k] < 32 ? ' ' : text[k];
  dest[length] = 0;
}

void ring_add(int kind, const char* text, size_t length) {
  int slot;
  if (line_total < CONSOLE_LINES_KEPT) {
    slot = (line_first + line_total) % CONSOLE_LINES_KEPT;
    line_total++;
  } else {
    // A full ring gives up its oldest line: the new one takes that slot, and the next slot becomes
    // the oldest.
    slot = line_first;
    line_first = (line_first + 1) % CONSOLE_LINES_KEPT;
  }
  line_store(lines[slot], text, length);
  line_kinds[slot] = (unsigned char)kind;
  line_serial++;
}

// Moves the log's waiting lines into the shown ones.
void pending_take() {
  std::deque<pending_line> taken;
  {
    std::lock_guard<std::mutex> lock(pending_mutex);
    if (pending.empty())
      return;
    // Swapping keeps the lock short, so threads that log do not wait while the lines are copied
    // into the ring.
    taken.swap(pending);
  }
  for (const pending_line& p : taken)
    ring_add(p.kind, p.text, strlen(p.text));
}

// Adds each line of the text (a trailing newline makes no empty line).
void ring_add_text(int kind, const char* text) {
  // "a\n\nb" adds three lines, the middle one empty; an empty text adds none.
  for (;;) {
    const char* end = strchr(text, '\n');
    if (!end) {
      if (*text)
        ring_add(kind, text, strlen(text));
      return;
    }
    ring_add(kind, text, (size_t)(end - text));
    text = end + 1;
  }
}

// Runs on whichever thread logs, so the one thing it changes is pending. The lock is held over the
// whole text, which keeps the lines of one message together. Logging from in here would lock the
// mutex twice.
void log_hook(int level, const char* text) {
  int kind = level >= LOG_ERROR  ? CONSOLE_FAILURE
             : level == LOG_WARN ? CONSOLE_WARNING
                                 : CONSOLE_PLAIN;
  std::lock_guard<std::mutex> lock(pending_mutex);
  for (;;) {
    const char* end = strchr(text, '\n');
    size_t length = end ? (size_t)(end - text) : strlen(text);
    if (length || end) {
      // Nobody may be reading them: keep only as many as would be shown.
      if (pending.size() >= CONSOLE_LINES_KEPT)
        pending.pop_front();
      pending.push_back({kind, {}});
      line_store(pending.back().text, text, length);
    }
    if (!end || !end[1])
      return;
    text = end + 1;
  }
}

// A line split into words: each word's text (quotes removed) and where it starts in the line.
struct words {
  int count;
  bool too_many;
  bool open_end; // the line ends inside its last word (not after a space)
  const char* argv[CONSOLE_ARGS_MAX + 1];
  int start[CONSOLE_ARGS_MAX];
  // Room for the line's characters plus a terminator for each word. argv points in here, so a copy
  // of the struct would still refer to the first one's text.
  char text[CONSOLE_TEXT_MAX + CONSOLE_ARGS_MAX];
};

// Splits at most CONSOLE_TEXT_MAX - 1 bytes of the line.
void split(const char* line, size_t length, struct words* w) {
  w->count = 0;
  w->too_many = false;
  w->open_end = false;
  size_t i = 0, out = 0;
  for (;;) {
    while (i < length && is_space(line[i]))
      i++;
    if (i == length)
      break;
    if (w->count == CONSOLE_ARGS_MAX) {
      w->too_many = true;
      break;
    }
    w->start[w->count] = (int)i;
    w->argv[w->count] = w->text + out;
    // Quotes may stand anywhere in a word: say "a b"c gives the two words say and a bc, and ""
    // gives an empty word. A quote left open runs to the end of the line.
    bool quoted = false;
    while (i < length) {
      char c = line[i];
      if (c == '"') {
        quoted = !quoted;
        i++;
        continue;
      }
      if (!quoted && is_space(c))
        break;
      if (out < sizeof(w->text) - 1)
        w->text[out++] = c;
      i++;
    }
    w->text[out++] = 0;
    w->count++;
    w->open_end = i == length;
  }
  w->argv[w->count] = nullptr;
}

bool starts_with_nocase(const std::string& name, const char* prefix) {
  size_t n = strlen(prefix);
  return name.size() >= n && strncasecmp(name.c_str(), prefix, n) == 0;
}

void offer_names(int kind, const char* prefix, std::vector<std::string>* out) {
  if (kind <= CONSOLE_COMPLETE_NONE || kind >= CONSOLE_COMPLETE_KINDS || !names[kind])
    return;
  // An empty name is passed over, while null ends the list; the limit stops a provider that gives
  // no null.
  for (int k = 0; k < NAMES_MAX; k++) {
    const char* name = names[kind](k);
    if (!name)
      break;
    if (*name && starts_with_nocase(name, prefix))
      out->push_back(name);
  }
}

void offer_files(const struct console_command* command, const char* prefix,
                 std::vector<std::string>* out) {
  const char* folder = command->folder && *command->folder ? command->folder : ".";
  std::unique_ptr<char[][FILE_NAME_MAX]> files(new char[FILES_MAX][FILE_NAME_MAX]);
  int n = file_list(folder, command->extension ? command->extension : "", files.get(), FILES_MAX);
  for (int k = 0; k < n; k++)
    if (starts_with_nocase(files[k], prefix))
      out->push_back(files[k]);
}

// What the word at this index of the line may become.
void offer(const struct words* w, int index, const char* prefix, std::vector<std::string>* out) {
  int kind = CONSOLE_COMPLETE_COMMAND;
  const struct console_command* command = nullptr;
  if (index > 0) {
    command = console_find(w->argv[0]);
    // The first two arguments take their kind from the command's table row; later ones, and those
    // of an unknown command, get no offers.
    kind = command && index <= 2 ? command->complete[index - 1] : (int)CONSOLE_COMPLETE_NONE;
  }
  if (kind == CONSOLE_COMPLETE_COMMAND) {
    for (int k = 0; k < command_count; k++)
      if (starts_with_nocase(commands[k].name, prefix))
        out->push_back(commands[k].name);
    offer_names(CONSOLE_COMPLETE_SETTING, prefix, out);
  } else if (kind == CONSOLE_COMPLETE_FILE) {
    offer_files(command, prefix, out);
  } else {
    offer_names(kind, prefix, out);
  }
  // std::unique drops only neighbours, so the sort has to ignore case just as the comparison below
  // does.
  std::sort(out->begin(), out->end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  });
  out->erase(std::unique(out->begin(), out->end(),
                         [](const std::string& a, const std::string& b) {
                           return strcasecmp(a.c_str(), b.c_str()) == 0;
                         }),
             out->end());
}

void show_names(const std::vector<std::string>& found) {
  std::string row;
  for (const std::string& name : found) {
    // A row of 90 characters, two spaces and a name of 5 would make 97, over 96, so the row is
    // printed first. A single longer name still gets a row of its own.
    if (!row.empty() && row.size() + 2 + name.size() > COMPLETION_ROW) {
      console_print(CONSOLE_PLAIN, "%s", row.c_str());
      row.clear();
    }
    if (!row.empty())
      row += "  ";
    row += name;
  }
  if (!row.empty())
    console_print(CONSOLE_PLAIN, "%s", row.c_str());
}

} // namespace

void console_register(const struct console_command* table, int count) {
  commands = table;
  command_count = table && count > 0 ? count : 0;
}

const struct console_command* console_find(const char* name) {
  if (!name)
    return nullptr;
  for (int k = 0; k < command_count; k++)
    if (strcasecmp(commands[k].name, name) == 0)
      return &commands[k];
  return nullptr;
}

int console_command_count() {
  return command_count;
}

const struct console_command* console_command_at(int index) {
  return index >= 0 && index < command_count ? &commands[index] : nullptr;
}

void console_set_fallback(void (*run)(int argc, const char* const* argv, const char* line)) {
  fallback = run;
}

void console_set_names(int kind, const char* (*name_at)(int index)) {
  if (kind > CONSOLE_COMPLETE_NONE && kind < CONSOLE_COMPLETE_KINDS)
    names[kind] = name_at;
}

void console_show_log() {
  log_set_hook(log_hook);
}

void console_execute(const char* line) {
  if (!line)
    return;
  size_t length = strnlen(line, CONSOLE_TEXT_MAX);
  // Reaching the limit means no terminator was found within it. The line is refused whole, since a
  // cut one could run as something else.
  if (length == CONSOLE_TEXT_MAX) {
    console_print(CONSOLE_FAILURE, "Line too long (at most %d characters)", CONSOLE_TEXT_MAX - 1);
    return;
  }
  struct words w;
  split(line, length, &w);
  if (w.too_many) {
    console_print(CONSOLE_FAILURE, "Too many words (at most %d)", CONSOLE_ARGS_MAX);
    return;
  }
  if (w.count == 0)
    return;
  // Stops a command file that ends up running itself: eight levels may be active, and the ninth
  // call is refused.
  if (execute_depth >= EXECUTE_DEPTH_MAX) {
    console_print(CONSOLE_FAILURE, "Commands nested too deep: %s", w.argv[0]);
    return;
  }
  execute_depth++;
  const struct console_command* command = console_find(w.argv[0]);
  if (command) {
    // The command sees its name as spelled in the table, however it was typed. One without a run
    // function does nothing and is not reported as unknown.
    w.argv[0] = command->name;
    if (command->run)
      command->run(w.count, w.argv);
  } else if (fallback) {
    fallback(w.count, w.argv, line);
  } else {
    console_print(CONSOLE_FAILURE, "Unknown command: %s", w.argv[0]);
  }
  execute_depth--;
}

// True means that the file was read, not that its commands succeeded; a failing line does not stop
// those after it.
bool console_exec_file(const char* path) {
  const char* why = "no file named";
  size_t size = 0;
  char* text = path ? (char*)file_read_regular(path, EXEC_FILE_MAX, &size, &why) : nullptr;
  if (!text) {
    console_print(CONSOLE_FAILURE, "Could not run %s: %s", path ? path : "", why);
    return false;
  }
  // The file is cut into its lines in place; a NUL byte ends its line early.
  char* end = text + size;
  for (char* at = text; at < end;) {
    char* stop = (char*)memchr(at, '\n', (size_t)(end - at));
    // Without a final newline the terminator goes to text[size], so the buffer needs a byte beyond
    // size.
    if (!stop)
      stop = end;
    *stop = 0; // a CR before it splits as a space
    const char* body = at;
    while (*body == ' ' || *body == '\t')
      body++;
    if (strncmp(body, "//", 2) != 0 && *body != '#')
      console_execute(at);
    at = stop + 1;
  }
  free(text);
  return true;
}

void console_vprint(int kind, const char* format, va_list args) {
  // Taking the waiting log lines first keeps them ahead of this text, in the order they came.
  pending_take();
  std::unique_ptr<char[]> text(new char[PRINT_MAX]);
  vsnprintf(text.get(), PRINT_MAX, format, args);
  ring_add_text(kind, text.get());
}

void console_print(int kind, const char* format, ...) {
  va_list args;
  va_start(args, format);
  console_vprint(kind, format, args);
  va_end(args);
}

int console_line_count() {
  pending_take();
  return line_total;
}

// Index 0 is the oldest line. Waiting log lines are not taken in here, so indexes stay steady
// between console_line_count and the reads that follow; the text changes once the ring reuses its
// slot.
const char* console_line(int index, int* kind) {
  if (index < 0 || index >= line_total) {
    if (kind)
      *kind = CONSOLE_PLAIN;
    return "";
  }
  int slot = (line_first + index) % CONSOLE_LINES_KEPT;
  if (kind)
    *kind = line_kinds[slot];
  return lines[slot];
}

void console_clear() {
  // Log lines still waiting are taken first so that they are cleared too, instead of showing up
  // afterwards. line_serial is not set back.
  pending_take();
  line_first = 0;
  line_total = 0;
}

unsigned console_line_serial() {
  pending_take();
  return line_serial;
}

void console_history_add(const char* line) {
  if (!line)
    return;
  size_t length = strnlen(line, CONSOLE_TEXT_MAX - 1);
  size_t k = 0;
  while (k < length && is_space(line[k]))
    k++;
  if (k == length)
    return;
  char kept[CONSOLE_TEXT_MAX];
  line_store(kept, line, length);
  // The stored forms are compared, so lines that differ only past the cut count as repeats. Just
  // the latest entry is checked; an older one may occur again.
  if (history_total > 0 && strcmp(history[history_total - 1], kept) == 0)
    return;
  if (history_total == CONSOLE_HISTORY_KEPT) {
    memmove(history[0], history[1], sizeof(history[0]) * (CONSOLE_HISTORY_KEPT - 1));
    history_total--;
  }
  memcpy(history[history_total++], kept, sizeof(kept));
}

int console_history_count() {
  return history_total;
}

const char* console_history_at(int index) {
  return index >= 0 && index < history_total ? history[index] : nullptr;
}

// Empties the history in memory even when the file cannot be read. A file that does not exist is
// passed over without a warning.
void console_history_load(const char* path) {
  history_total = 0;
  const char* why = nullptr;
  size_t size = 0;
  char* text = (char*)file_read_regular(path, HISTORY_FILE_MAX, &size, &why);
  if (!text) {
    if (file_exists(path))
      log_warn("Could not read %s: %s", path, why ? why : "unreadable");
    return;
  }
  char* end = text + size;
  for (char* at = text; at < end;) {
    char* stop = (char*)memchr(at, '\n', (size_t)(end - at));
    if (!stop)
      stop = end;
    *stop = 0;
    if (stop > at && stop[-1] == '\r')
      stop[-1] = 0;
    console_history_add(at);
    at = stop + 1;
  }
  free(text);
}

void console_history_save(const char* path) {
  std::string text;
  for (int k = 0; k < history_total; k++) {
    // line_store has turned newlines inside an entry into spaces, so an entry takes one line and
    // console_history_load can read it back.
    text += history[k];
    text += '\n';
  }
  if (!file_write_atomic(path, text.data(), text.size()))
    log_warn("Could not save %s", path);
}

void console_complete(char* line, size_t size) {
  if (!line || size == 0)
    return;
  size_t length = strnlen(line, size);
  if (length == size || length >= CONSOLE_TEXT_MAX)
    return;
  struct words w;
  split(line, length, &w);
  if (w.too_many)
    return;
  // "map" ends inside word 0, which is completed; "map " has one finished word, so word 1 starts
  // from an empty prefix.
  int index = w.open_end ? w.count - 1 : w.count;
  if (index >= CONSOLE_ARGS_MAX)
    return;
  const char* prefix = w.open_end ? w.argv[index] : "";
  // A quoted word starts at its opening quote, so that quote is replaced with the word and not
  // doubled.
  size_t start = w.open_end ? (size_t)w.start[index] : length;

  std::vector<std::string> found;
  offer(&w, index, prefix, &found);
  if (found.empty())
    return;

  std::string word = found[0];
  if (found.size() > 1) {
    // Shrinks to the letters the matches share: sensor and sensitivity leave sens. The matches
    // begin with the typed prefix, so what was typed is not lost.
    size_t common = word.size();
    for (const std::string& other : found) {
      size_t k = 0;
      while (k < common && k < other.size() &&
             tolower((unsigned char)word[k]) == tolower((unsigned char)other[k]))
        k++;
      common = k;
    }
    word.resize(common);
  }
  // A word with a space needs quotes to stay one word for split. A single match gets its closing
  // quote; with several the quote stays open for more typing.
  bool spaced = word.find_first_of(" \t") != std::string::npos;
  std::string result(line, start);
  if (spaced)
    result += '"';
  result += word;
  if (found.size() == 1)
    result += spaced ? "\" " : " ";
  // If the result does not fit with its terminator, the line stays as it was; several matches are
  // still listed.
  if (result.size() < size && result.size() < CONSOLE_TEXT_MAX)
    memcpy(line, result.c_str(), result.size() + 1);
  if (found.size() > 1)
    show_names(found);
}

// The registered commands, the fallback and the name providers stay. Not for use inside a running
// command: execute_depth would drop below zero when that command returns.
void console_reset() {
  {
    std::lock_guard<std::mutex> lock(pending_mutex);
    pending.clear();
  }
  line_first = 0;
  line_total = 0;
  line_serial = 0;
  history_total = 0;
  execute_depth = 0;
}
