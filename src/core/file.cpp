/*
 * Moves whole files between disk and memory, queries directories, starts the browser and decodes
 * little-endian numbers and base64. File contents are read through one opener that accepts only
 * regular files and reports a failure as a short reason string, which file_load turns into the end
 * of the program. Writing goes open, put, finish on one file_out. A failed put is remembered
 * there, so after a successful open only the result of finish needs checking.
 */
#include "core/file.h"

#include "core/log.h"
#include "core/text.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <queue>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

unsigned char* file_load(const char* path, size_t* size) {
  const char* why = nullptr;
  unsigned char* data = file_read_regular(path, FILE_LOAD_MAX, size, &why);
  if (data)
    return data;
  // Each path of file_read_regular that yields no buffer sets a reason, so why is not null here.
  // Neither log_fatal call returns.
  if (strcmp(why, "no such file") == 0)
    log_fatal("ERROR: failed to open '%s', exiting", path);
  log_fatal("ERROR: failed to open '%s' (%s), exiting", path, why);
}

// Unlike why, size must not be null: it is written on failure too, as 0. The type is checked on
// the open descriptor, so the file checked is the file later read.
int file_open_regular(const char* path, uint64_t* size, const char** why) {
  const char* reason = nullptr;
  // O_NONBLOCK: a FIFO in the file's place opens at once instead of waiting for a writer.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st;
  if (fd < 0)
    reason = errno == ENOENT ? "no such file" : "cannot be read";
  else if (fstat(fd, &st) != 0)
    reason = "cannot be read";
  else if (!S_ISREG(st.st_mode))
    reason = S_ISDIR(st.st_mode) ? "a directory" : "not a regular file";
  if (why)
    *why = reason;
  if (reason && fd >= 0)
    close(fd);
  *size = reason ? 0 : (uint64_t)st.st_size;
  return reason ? -1 : fd;
}

unsigned char* file_read_regular(const char* path, size_t limit, size_t* size, const char** why) {
  const char* reason = nullptr;
  unsigned char* data = nullptr;
  size_t length = 0;
  uint64_t file_size = 0;
  int fd = file_open_regular(path, &file_size, &reason);
  if (fd >= 0 && file_size > limit) {
    reason = "too large";
  } else if (fd >= 0) {
    // The extra byte holds the NUL. It also gives an empty file a one-byte buffer, so null can
    // only mean failure.
    data = (unsigned char*)malloc((size_t)file_size + 1);
    CHECK_ALLOCATION_ERROR(data);
    // A file that grows meanwhile is read up to its size when opened.
    while (length < (size_t)file_size) {
      ssize_t got = read(fd, data + length, (size_t)file_size - length);
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        break;
      length += (size_t)got;
    }
    // The file shrank after it was opened, or a read failed; a partial buffer is never handed out.
    if (length < (size_t)file_size) {
      reason = "cannot be read";
      free(data);
      data = nullptr;
    } else {
      data[length] = 0;
    }
  }
  if (fd >= 0)
    close(fd);
  if (why)
    *why = reason;
  if (size)
    *size = data ? length : 0;
  return data;
}

int file_fail_write = 0;

bool file_out_open(struct file_out* out, const char* path, bool exclusive) {
  *out = {};
  if (strlen(path) >= sizeof(out->path))
    return false;
  snprintf(out->path, sizeof(out->path), "%s", path);
  // The longest accepted path has 255 characters; with the 5 of ".part" and the NUL that makes
  // 261, the size of part.
  snprintf(out->part, sizeof(out->part), "%s.part", path);
  out->file = fopen(out->part, exclusive ? "wbx" : "wb");
  if (!out->file)
    return false;
  setvbuf(out->file, nullptr, _IOFBF, 1 << 16);
  return true;
}

void file_out_put(struct file_out* out, const void* data, size_t size) {
  if (size == 0 || out->failed)
    return;
  // Counts down once per non-empty put: at 2, the next put writes normally and the one after it
  // writes half and fails. At 0 the count stays put.
  if (file_fail_write > 0 && --file_fail_write == 0) {
    fwrite(data, 1, size / 2, out->file);
    fflush(out->file);
    out->failed = true;
    return;
  }
  if (fwrite(data, 1, size, out->file) != size)
    out->failed = true;
}

bool file_out_finish(struct file_out* out, bool replace) {
  bool ok = !out->failed && fflush(out->file) == 0 && fsync(fileno(out->file)) == 0;
  // fclose stands left of && so that the stream is closed even after an earlier failure. The order
  // matters: fflush hands the buffered bytes to the system, fsync puts them on the disk, and only
  // then may the file take its name.
  ok = fclose(out->file) == 0 && ok;
  out->file = nullptr;
  if (replace) {
    // rename swaps the name in one step, so a reader finds either the old file or the whole new
    // one.
    ok = ok && rename(out->part, out->path) == 0;
    if (!ok)
      unlink(out->part);
  } else {
    // link fails when something has taken the name meanwhile.
    ok = ok && link(out->part, out->path) == 0 && unlink(out->part) == 0;
  }
  return ok;
}

bool file_write_atomic(const char* path, const void* data, size_t size) {
  struct file_out out;
  if (!file_out_open(&out, path, false))
    return false;
  file_out_put(&out, data, size);
  return file_out_finish(&out, true);
}

bool file_exists(const char* path) {
  return access(path, F_OK) == 0;
}

// True only when the directory can be opened, so one without read permission counts as absent.
bool file_dir_exists(const char* path) {
  DIR* dir = opendir(path);
  if (!dir)
    return false;
  closedir(dir);
  return true;
}

int file_dir_create(const char* path) {
  mkdir(path, 0755);
  return 1;
}

int file_list(const char* dir, const char* suffix, char (*names)[FILE_NAME_MAX], int max) {
  DIR* d = opendir(dir);
  if (!d)
    return -1;
  // The greatest names so far, the least of them on top.
  std::priority_queue<std::string, std::vector<std::string>, std::greater<>> kept;
  while (struct dirent* e = readdir(d)) {
    if (strlen(e->d_name) >= FILE_NAME_MAX || !text_ends_with(e->d_name, suffix))
      continue;
    struct stat st;
    // An entry not marked as a regular file may be a link, or of a type the file system does not
    // tell. fstatat with flag 0 follows links, so a link to a regular file is listed.
    if (e->d_type != DT_REG && (fstatat(dirfd(d), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)))
      continue;
    if ((int)kept.size() < max)
      kept.emplace(e->d_name);
    else if (max > 0 && kept.top() < e->d_name) {
      kept.pop();
      kept.emplace(e->d_name);
    }
  }
  closedir(d);
  int count = (int)kept.size();
  // The heap gives up its least name first, so the array is filled from the back. With max 2 and
  // the names a, c, b, the heap holds a and c, b then replaces a, and the result is c, b.
  for (int k = count - 1; k >= 0; k--) {
    memcpy(names[k], kept.top().c_str(), kept.top().size() + 1);
    kept.pop();
  }
  return count;
}

void file_url(const char* address) {
  char program[] = "xdg-open";
  char* argv[] = {program, const_cast<char*>(address), nullptr};
  pid_t pid;
  // posix_spawnp returns the error number itself, so it is passed to strerror instead of errno.
  // This covers a failed start; the exit status of the opener is checked in the thread below.
  int error = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
  if (error != 0) {
    log_error("Could not open '%s': %s", address, strerror(error));
    return;
  }
  // Reap the opener in the background so it never lingers as a zombie.
  std::thread([pid] {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
      log_error("xdg-open failed to open the address (status %d)", status);
  }).detach();
}

// Low byte first whatever the machine's own order, and at any alignment: the bytes 34 12 (hex)
// give 0x1234. The caller makes sure that offset + 2 bytes are there.
uint16_t buffer_read16(const void* bytes, size_t offset) {
  const uint8_t* b = (const uint8_t*)bytes + offset;
  return (uint16_t)(b[0] | b[1] << 8);
}

uint32_t buffer_read32(const void* bytes, size_t offset) {
  const uint8_t* b = (const uint8_t*)bytes + offset;
  // The casts come before the shifts because a byte of 0x80 or more, shifted by 24 as an int,
  // would run into the sign bit.
  return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

float buffer_readf(const void* bytes, size_t offset) {
  uint32_t bits = buffer_read32(bytes, offset);
  float value;
  // Copies the bit pattern; a pointer cast would break the aliasing rules.
  memcpy(&value, &bits, sizeof(value));
  return value;
}

static unsigned base64_value(char c) {
  if (c >= 'A' && c <= 'Z')
    return (unsigned)(c - 'A');
  if (c >= 'a' && c <= 'z')
    return (unsigned)(c - 'a' + 26);
  if (c >= '0' && c <= '9')
    return (unsigned)(c - '0' + 52);
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  return 0;
}

// Each character adds 6 bits and each full 8 leave as a byte, so out never overtakes in and the
// text can be overwritten as it is read. For "TWFu", T (19) and W (22) make 1238 in 12 bits;
// shifted right by 4 that is 77, 'M', and the whole gives "Man". No NUL is added.
size_t base64_decode(char* text, size_t length) {
  uint32_t bits = 0;
  int pending = 0;
  size_t in = 0, out = 0;
  for (size_t k = 0; k < length; k++) {
    // At '=' the read position stays where it is, so the remaining rounds add nothing.
    if (text[in] != '=') {
      bits = (bits << 6) | base64_value(text[in]);
      pending += 6;
      in++;
    }
    while (pending >= 8) {
      pending -= 8;
      text[out++] = (char)((bits >> pending) & 0xFF);
    }
  }
  return out;
}
