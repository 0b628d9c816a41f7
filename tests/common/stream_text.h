// Test support: everything written so far to a stream, such as a log file.
#pragma once

#include <cstdio>
#include <string>

inline std::string stream_text(FILE* f) {
  fflush(f);
  rewind(f);
  std::string text;
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
    text.append(buffer, n);
  return text;
}
