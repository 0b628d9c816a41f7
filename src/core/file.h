// Whole-file reads and writes, small file-system queries, opening web addresses, and byte
// readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The most file_load reads.
enum : size_t { FILE_LOAD_MAX = (size_t)256 << 20 };
// Reads the whole regular file (file_read_regular, at most FILE_LOAD_MAX bytes) into a new
// NUL-terminated buffer (freed by the caller with free); stores the byte count in size when
// given. A file that cannot be read so ends the program, naming it and why.
unsigned char* file_load(const char* path, size_t* size = nullptr);
// Reads a regular file of at most limit bytes into a new NUL-terminated buffer, never
// waiting on what stands in its place (a FIFO or device is not read); none otherwise, with
// why, when given, saying what it was ("no such file", "a directory", "too large", ...).
unsigned char* file_read_regular(const char* path, size_t limit, size_t* size,
                                 const char** why = nullptr);
// Opens a regular file for reading the same way, for reads of parts of it: its descriptor
// (the caller closes it) and size, or -1 with why.
int file_open_regular(const char* path, uint64_t* size, const char** why = nullptr);
// A file written so that its name never stands for part of it: the bytes go to <path>.part,
// which takes the name only once all of them are on the disk.
struct file_out {
  FILE* file;
  bool failed; // a write has failed: the file will not take its name
  char path[256];
  char part[261];
};
// Opens <path>.part, a new one when exclusive (an existing .part is then never replaced); false
// when it cannot be created or the path is too long.
bool file_out_open(struct file_out* out, const char* path, bool exclusive);
// Appends bytes (buffered). Every file the program writes, but the log, is written through here.
void file_out_put(struct file_out* out, const void* data, size_t size);
// Flushes, syncs and closes the .part, then gives it the name: replacing what is there, or
// (not replace) only while the name is free. false when a write or the naming failed; the
// .part is then removed when replace, else left for what it holds.
bool file_out_finish(struct file_out* out, bool replace);
// The whole of data as path, replacing the file there, or (false) leaving it as it was.
bool file_write_atomic(const char* path, const void* data, size_t size);
// For tests: the nth file_out_put from now (1: the next) writes half of its bytes and fails, as
// a full disk would; 0: none fails.
extern int file_fail_write;

bool file_exists(const char* path);
bool file_dir_exists(const char* path);
int file_dir_create(const char* path);

// Room for any file name of a directory, with its terminator.
enum { FILE_NAME_MAX = 256 };
// The names of the regular files in the directory (links followed) that end in suffix, greatest
// first; at most max of them, the greatest. The count, or -1 when the directory cannot be read.
int file_list(const char* dir, const char* suffix, char (*names)[FILE_NAME_MAX], int max);
// Opens the address in the user's browser; the address is one argument, never shell text.
void file_url(const char* address);

uint16_t buffer_read16(const void* bytes, size_t offset);
uint32_t buffer_read32(const void* bytes, size_t offset);
float buffer_readf(const void* bytes, size_t offset);

// Decodes base64 in place, stopping at the first '='; returns the decoded byte count.
size_t base64_decode(char* text, size_t length);
