// A small non-blocking HTTP/1.0 client: a GET is started once and polled every frame until it
// completes or fails. Main thread only.
#pragma once

#include <cstddef>

enum { HTTP_PENDING = 0, HTTP_COMPLETED = 1, HTTP_FAILED = 2 };
enum { HTTP_HOST_SIZE = 256, HTTP_PORT_SIZE = 16, HTTP_BUFFER_START = 65536 };

struct http_transfer {
  int status; // HTTP_PENDING, HTTP_COMPLETED or HTTP_FAILED
  int status_code;
  char reason_phrase[1024];
  char content_type[256];
  size_t response_size;
  char* response_data; // the body inside buffer, NUL-terminated
  int value;           // the caller's
  int socket;
  bool connecting;
  bool request_sent;
  char request_inline[256];
  char* request; // request_inline, or allocated when longer
  size_t request_length;
  size_t request_offset; // bytes already sent
  char* buffer;
  size_t buffer_size;
  size_t buffer_fill;
  double started;  // seconds on a monotonic clock
  char error[160]; // why the request failed, in a few words ("connection refused"); else empty
};

// The most a response may bring before the request fails (64 MiB).
extern size_t http_receive_limit;
// A request not done after this many seconds fails as timed out (15).
extern float http_timeout_seconds;

// Host, port ("80" when none) and path (empty when none, pointing into the url) of an http://
// address; false for another scheme, an empty or too long host or port.
bool http_split_url(const char* url, char host[HTTP_HOST_SIZE], char port[HTTP_PORT_SIZE],
                    const char** path);
// Starts connecting. An address that is unusable, a failed lookup or a connection that cannot
// be started give a request that has already failed, with the reason in error.
struct http_transfer* http_transfer_start(const char* url, int value);
// Never blocks; call once a frame until the status is not HTTP_PENDING.
int http_transfer_poll(struct http_transfer* request);
void http_transfer_free(struct http_transfer* request);
// Parses a whole response of size bytes in data, which must have room for one byte more (the
// body's terminator); fills the status fields of request (and error when it fails) and returns
// its new status.
int http_parse_response(struct http_transfer* request, char* data, size_t size);
