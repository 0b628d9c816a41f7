// Test support: bytes written as hexadecimal text ("0D 07 2C"; spaces are optional when
// reading) and back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

inline std::vector<uint8_t> hex_bytes(const char* text) {
  std::vector<uint8_t> out;
  for (const char* p = text; *p;) {
    if (*p == ' ') {
      p++;
      continue;
    }
    unsigned v = 0;
    EXPECT_EQ(sscanf(p, "%2x", &v), 1) << text;
    out.push_back((uint8_t)v);
    p += 2;
  }
  return out;
}

inline std::string hex_text(const uint8_t* b, size_t n) {
  std::string s;
  char cell[4];
  for (size_t k = 0; k < n; k++) {
    snprintf(cell, sizeof(cell), k ? " %02X" : "%02X", b[k]);
    s += cell;
  }
  return s;
}

inline std::string hex_text(const std::vector<uint8_t>& b) {
  return hex_text(b.data(), b.size());
}
