// HTTP/1.0 GET over a non-blocking TCP socket. The response is read until the server closes the
// connection, then parsed in one go.
#include "net/http.h"

#include "core/log.h"
#include "core/text.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

// Runs one HTTP GET as a small state machine that lives in the transfer struct. Starting a
// transfer splits the address, looks up the host, begins a connect and prepares the request text.
// Each poll then moves it on through connecting, sending and receiving, and returns as soon as the
// socket has nothing ready. The server's close marks the end of the response, and the whole buffer
// is then parsed in place, so the body stays inside that buffer until the transfer is freed.
// Failures go through one helper that sets both the error text and the final status.
enum { HTTP_RECEIVE_CHUNK = 4096 };

size_t http_receive_limit = (size_t)64 << 20;
float http_timeout_seconds = 15.0F;

// A steady clock, so changing the system time can neither expire a request early nor keep it
// alive.
static double http_clock() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Fails the request with the reason, formatted like printf; returns the new status.
[[gnu::format(printf, 2, 3)]] static int fail(struct http_transfer* request, const char* format,
                                              ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(request->error, sizeof(request->error), format, args);
  va_end(args);
  request->status = HTTP_FAILED;
  return request->status;
}

// The system's text for an error number, as a phrase: "connection refused".
static int fail_errno(struct http_transfer* request, int error) {
  // Works on a copy, since the text strerror returns must not be modified.
  char text[128];
  text_copy(text, sizeof(text), strerror(error));
  text[0] = (char)tolower((unsigned char)text[0]);
  return fail(request, "%s", text);
}

bool http_split_url(const char* url, char host[HTTP_HOST_SIZE], char port[HTTP_PORT_SIZE],
                    const char** path) {
  if (!url || strncmp(url, "http://", 7) != 0)
    return false;
  const char* rest = url + 7;
  // The host ends at a port or at the path, whichever comes first.
  size_t host_length = strcspn(rest, ":/");
  if (host_length == 0 || host_length >= HTTP_HOST_SIZE)
    return false;
  memcpy(host, rest, host_length);
  host[host_length] = 0;
  const char* end = rest + host_length;
  if (*end == ':') {
    end++;
    size_t port_length = strcspn(end, "/");
    // Fewer leading digits than the port's length means another character is in it, so "80x" is
    // refused.
    if (port_length == 0 || port_length >= HTTP_PORT_SIZE ||
        strspn(end, "0123456789") < port_length)
      return false;
    memcpy(port, end, port_length);
    port[port_length] = 0;
    end += port_length;
  } else {
    strcpy(port, "80");
  }
  *path = end;
  return true;
}

// Copies text into a field of size bytes, cutting it to fit.
static void copy_field(char* field, size_t size, std::string_view text) {
  size_t length = text.size() < size - 1 ? text.size() : size - 1;
  memcpy(field, text.data(), length);
  field[length] = 0;
}

// The value of the header line named name (any case), without leading blanks; false when absent.
static bool header_value(std::string_view header, const char* name, std::string_view* value) {
  // The name must include its colon, otherwise it would also match longer header names that begin
  // the same way. The search starts after the first line end, which skips the status line.
  size_t name_length = strlen(name);
  size_t line = header.find("\r\n");
  while (line != std::string_view::npos && line + 2 < header.size()) {
    size_t start = line + 2;
    line = header.find("\r\n", start);
    std::string_view text = header.substr(start, line - start);
    if (text.size() < name_length || strncasecmp(text.data(), name, name_length) != 0)
      continue;
    text.remove_prefix(name_length);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
      text.remove_prefix(1);
    *value = text;
    return true;
  }
  return false;
}

int http_parse_response(struct http_transfer* request, char* data, size_t size) {
  // Failure is the starting state: each early return below reports this text, and only the end of
  // the function clears it.
  fail(request, "%s", size ? "bad response" : "empty response");
  request->status_code = 0;
  request->reason_phrase[0] = 0;
  request->content_type[0] = 0;
  request->response_size = 0;
  request->response_data = nullptr;
  // Uses the extra byte the caller provides, so a body without a declared length is terminated
  // too.
  data[size] = 0;

  std::string_view all(data, size);
  size_t header_end = all.find("\r\n\r\n");
  if (header_end == std::string_view::npos)
    return request->status;
  // The header with the line end of its last line, so every line ends in "\r\n".
  std::string_view header = all.substr(0, header_end + 2);
  if (!header.starts_with("HTTP/"))
    return request->status;
  std::string_view status_line = header.substr(0, header.find("\r\n"));
  size_t first = status_line.find(' ');
  if (first == std::string_view::npos)
    return request->status;
  // The reason phrase is optional. In "HTTP/1.0 404 Not Found" the spaces are at 8 and 12, leaving
  // "404" between them; with no second space the code runs to the end of the line.
  size_t second = status_line.find(' ', first + 1);
  std::string_view code = status_line.substr(
      first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
  if (code.size() != 3 || code.find_first_not_of("0123456789") != std::string_view::npos)
    return request->status;
  int status_code = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
  request->status_code = status_code;
  if (second != std::string_view::npos)
    copy_field(request->reason_phrase, sizeof(request->reason_phrase),
               status_line.substr(second + 1));
  std::string_view value;
  if (header_value(header, "Content-Type:", &value))
    copy_field(request->content_type, sizeof(request->content_type), value);

  char* body = data + header_end + 4;
  size_t body_size = size - (header_end + 4);
  // A declared length longer than what arrived means the connection was cut short.
  if (header_value(header, "Content-Length:", &value)) {
    // Eighteen digits at most always fit in 64 bits, so the conversion below cannot overflow.
    if (value.empty() || value.size() > 18 ||
        value.find_first_not_of("0123456789") != std::string_view::npos)
      return request->status;
    size_t declared = strtoull(std::string(value).c_str(), nullptr, 10);
    if (declared > body_size)
      return fail(request, "response cut short");
    // Bytes beyond the declared length are left out, and the terminator moves to the new end.
    body_size = declared;
    body[body_size] = 0;
  }
  // Set before the status is judged, so a failed request such as a 404 still offers the body the
  // server sent.
  request->response_data = body;
  request->response_size = body_size;
  // Redirects count as failures as well; none is followed.
  if (status_code >= 300)
    return request->reason_phrase[0]
               ? fail(request, "status %i %s", status_code, request->reason_phrase)
               : fail(request, "status %i", status_code);
  request->error[0] = 0;
  request->status = HTTP_COMPLETED;
  return request->status;
}

struct http_transfer* http_transfer_start(const char* url, int value) {
  struct http_transfer* request = (struct http_transfer*)calloc(1, sizeof(struct http_transfer));
  CHECK_ALLOCATION_ERROR(request);
  request->status = HTTP_PENDING;
  request->value = value;
  request->socket = -1;
  request->started = http_clock();
  char host[HTTP_HOST_SIZE], port[HTTP_PORT_SIZE];
  const char* path;
  if (!http_split_url(url, host, port, &path)) {
    fail(request, "not a usable http:// address");
    return request;
  }
  struct addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  struct addrinfo* addresses = nullptr;
  // The lookup is finished here, before the function returns, so this call may wait for the
  // resolver even though polling does not.
  if (getaddrinfo(host, port, &hints, &addresses) != 0 || !addresses) {
    fail(request, "lookup of %s failed", host);
    return request;
  }
  int fd = socket(addresses->ai_family, addresses->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                  addresses->ai_protocol);
  // A non-blocking connect normally reports EINPROGRESS; its outcome is collected later by
  // http_transfer_poll.
  if (fd < 0 || (connect(fd, addresses->ai_addr, addresses->ai_addrlen) != 0 &&
                 errno != EINPROGRESS && errno != EAGAIN)) {
    // The error is read before close, which could change errno.
    fail_errno(request, errno);
    if (fd >= 0)
      close(fd);
    freeaddrinfo(addresses);
    return request;
  }
  freeaddrinfo(addresses);

  request->socket = fd;
  request->connecting = true;
  // An address without a path asks for the root document.
  const char* format = "GET %s HTTP/1.0\r\nHost: %s:%s\r\n\r\n";
  const char* target = *path ? path : "/";
  // Measures first: a request of up to 255 characters fits the inline array with its terminator,
  // and a longer one is allocated.
  int length = snprintf(nullptr, 0, format, target, host, port);
  request->request = request->request_inline;
  if ((size_t)length >= sizeof(request->request_inline)) {
    request->request = (char*)malloc((size_t)length + 1);
    CHECK_ALLOCATION_ERROR(request->request);
  }
  snprintf(request->request, (size_t)length + 1, format, target, host, port);
  request->request_length = (size_t)length;
  request->buffer = (char*)malloc(HTTP_BUFFER_START);
  CHECK_ALLOCATION_ERROR(request->buffer);
  request->buffer_size = HTTP_BUFFER_START;
  return request;
}

static bool interrupted() {
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

// 1 when the socket is ready for events, 0 when not yet, -1 on an error.
static int ready(int fd, short events) {
  struct pollfd entry = {fd, events, 0};
  int n = poll(&entry, 1, 0);
  // A signal during the poll is no failure; the next frame asks again.
  if (n < 0)
    return errno == EINTR ? 0 : -1;
  return n > 0 ? 1 : 0;
}

// Still pending: a request that has run out of time fails.
static int pending(struct http_transfer* request) {
  // Counted from the start of the transfer, lookup included, and not restarted by progress.
  if (http_clock() - request->started > (double)http_timeout_seconds)
    return fail(request, "timed out");
  return HTTP_PENDING;
}

int http_transfer_poll(struct http_transfer* request) {
  if (request->status != HTTP_PENDING)
    return request->status;

  if (request->connecting) {
    int state = ready(request->socket, POLLOUT);
    if (state <= 0)
      return state < 0 ? fail_errno(request, errno) : pending(request);
    int error = 0;
    socklen_t length = sizeof(error);
    // The socket turns writable when a connect fails as well as when it succeeds; SO_ERROR tells
    // which.
    if (getsockopt(request->socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
      return fail_errno(request, errno);
    if (error != 0)
      return fail_errno(request, error);
    request->connecting = false;
  }

  if (!request->request_sent) {
    // A partial send resumes from the offset at the next poll. MSG_NOSIGNAL turns a closed
    // connection into an error return instead of a SIGPIPE that could end the program.
    ssize_t n = send(request->socket, request->request + request->request_offset,
                     request->request_length - request->request_offset, MSG_NOSIGNAL);
    if (n < 0)
      return interrupted() ? pending(request) : fail_errno(request, errno);
    request->request_offset += (size_t)n;
    request->request_sent = request->request_offset == request->request_length;
    return HTTP_PENDING;
  }

  for (;;) {
    int state = ready(request->socket, POLLIN);
    if (state <= 0)
      return state < 0 ? fail_errno(request, errno) : pending(request);
    // Room for one chunk and the terminator of the body.
    size_t needed = request->buffer_fill + HTTP_RECEIVE_CHUNK + 1;
    if (needed > request->buffer_size) {
      // Doubling keeps reallocations few: with 61440 bytes held, 65537 are needed, so 65536 grows
      // to 131072. Growth stops at the receive limit plus one chunk and the terminator, unless
      // more is needed at once.
      size_t size = request->buffer_size * 2 > needed ? request->buffer_size * 2 : needed;
      size_t most = http_receive_limit + HTTP_RECEIVE_CHUNK + 1;
      size = size > most && most >= needed ? most : size;
      request->buffer = (char*)realloc(request->buffer, size);
      CHECK_ALLOCATION_ERROR(request->buffer);
      request->buffer_size = size;
    }
    ssize_t n =
        recv(request->socket, request->buffer + request->buffer_fill, HTTP_RECEIVE_CHUNK, 0);
    if (n < 0)
      return interrupted() ? pending(request) : fail_errno(request, errno);
    // Zero bytes means the server has closed its side, so the response is as complete as it will
    // get.
    if (n == 0)
      return http_parse_response(request, request->buffer, request->buffer_fill);
    request->buffer_fill += (size_t)n;
    // The limit counts the headers along with the body.
    if (request->buffer_fill > http_receive_limit)
      return fail(request, "response larger than %zu bytes", http_receive_limit);
  }
}

void http_transfer_free(struct http_transfer* request) {
  if (!request)
    return;
  if (request->socket >= 0)
    close(request->socket);
  // After an early failure this pointer is still null from calloc, and freeing null does nothing.
  if (request->request != request->request_inline)
    free(request->request);
  free(request->buffer);
  free(request);
}
