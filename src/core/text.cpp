/*
 * Copies, filters and parses C strings within fixed buffers; a small UTF-8 decoder feeds the
 * printable append.
 */
#include "core/text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

void text_copy(char* dest, size_t size, const char* text) {
  if (size == 0)
    return;
  size_t n = text ? strnlen(text, size - 1) : 0;
  memcpy(dest, text ? text : "", n);
  dest[n] = 0;
}

char text_printable(unsigned int codepoint) {
  return codepoint >= 32 && codepoint <= 126 ? (char)codepoint : '?';
}

// The length of the UTF-8 sequence that starts at s, and its code point; 1 for a malformed byte.
static size_t utf8_next(const unsigned char* s, unsigned int* codepoint) {
  unsigned int c = s[0];
  size_t n = c < 0x80             ? 1
             : (c & 0xE0) == 0xC0 ? 2
             : (c & 0xF0) == 0xE0 ? 3
             : (c & 0xF8) == 0xF0 ? 4
                                  : 0;
  if (n == 0) {
    *codepoint = 0xFFFD;
    return 1;
  }
  // The mask keeps the lead byte's payload: for n = 2 it is 0x1F, so C3 A9 gives 3 << 6 | 0x29 =
  // 0xE9.
  unsigned int value = n == 1 ? c : c & (0x7F >> n);
  for (size_t k = 1; k < n; k++) {
    // The terminating NUL fails this test too, so a cut-off sequence is not read past its end.
    if ((s[k] & 0xC0) != 0x80) {
      *codepoint = 0xFFFD;
      return 1;
    }
    value = value << 6 | (s[k] & 0x3F);
  }
  *codepoint = value;
  return n;
}

void text_append_printable(char* buffer, size_t size, const char* utf8) {
  size_t length = strnlen(buffer, size);
  const unsigned char* s = (const unsigned char*)utf8;
  while (*s && length + 1 < size) {
    unsigned int codepoint;
    s += utf8_next(s, &codepoint);
    buffer[length++] = text_printable(codepoint);
  }
  // False only when the buffer had no NUL within size; nothing is written then.
  if (length < size)
    buffer[length] = 0;
}

bool text_ends_with(const char* text, const char* suffix) {
  size_t n = strlen(text), k = strlen(suffix);
  return n >= k && memcmp(text + n - k, suffix, k) == 0;
}

bool text_to_int(const char* text, int base, int* value) {
  // strtol leaves errno alone on success, so an old ERANGE would refuse a good number.
  errno = 0;
  long v = strtol(text, nullptr, base);
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
    return false;
  *value = (int)v;
  return true;
}
