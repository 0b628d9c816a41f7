// Text helpers: the one bounded copy, and typed and pasted text as the game keeps it (printable
// ASCII only, since chat lines travel to the server and every player as plain bytes).
#pragma once

#include <cstddef>

// Copies at most size - 1 bytes of text (none for a null text) and always terminates.
void text_copy(char* dest, size_t size, const char* text);
// Whether the text ends in suffix.
bool text_ends_with(const char* text, const char* suffix);
// The code point itself when it is printable ASCII (32 to 126), else '?'.
char text_printable(unsigned int codepoint);
// Appends UTF-8 text to the NUL-terminated buffer of the given size, one character per code
// point (text_printable), as far as it fits; malformed bytes count as one character each.
void text_append_printable(char* buffer, size_t size, const char* utf8);
// The leading integer of text in this base (0: by its prefix, as C reads it), as atoi reads
// it (none reads as 0); false when it lies outside the int range.
bool text_to_int(const char* text, int base, int* value);
