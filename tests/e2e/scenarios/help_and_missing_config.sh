# shellcheck shell=bash
# The usage needs no display, and opens no window, log file or news page: it goes to stdout as
# it is, without the log's prefixes, for -h as for --help.
for option in --help -h; do
  DISPLAY="" timeout 30 ./client $option >out.log 2>err.log
  status=$?
  [ "$status" = 0 ] || fail "$option ended with status $status"
  expect_log "^Usage: client                     \[server browser\]$"
  expect_log "^       client zem://<host>:<port> \[join a server; also -zem://\.\.\., <host>:<port>, <host>\]$"
  expect_log "^       client <file.vxl>          \[explore a map offline\]$"
  expect_log "^       client --version           \[print the version\]$"
  [ -s err.log ] && fail "$option wrote to stderr: $(cat err.log)"
  grep -q "GLFW\|Game started\|INFO" out.log && fail "$option started the game or logged"
  [ -e logs ] && fail "$option made the log folder"
done

DISPLAY="" timeout 30 ./client --version >out.log 2>&1
status=$?
[ "$status" = 0 ] || fail "--version ended with status $status"
expect_log "^Corvane \(Linux\) [0-9a-f]+$"

# An option the client does not know: named, with the usage, status 2; nothing started.
for option in --frob -x "zem://127.0.0.1:1 --frob"; do
  # shellcheck disable=SC2086
  DISPLAY="" timeout 30 ./client $option >out.log 2>&1
  status=$?
  [ "$status" = 2 ] || fail "$option ended with status $status, not 2"
  expect_log "^Unknown option: ${option##* }$"
  expect_log "^Usage: client "
  [ -e logs ] && fail "$option made the log folder"
done

rm config.ini
timeout 30 ./client >out.log 2>&1
status=$?
[ "$status" = 1 ] || fail "without config.ini the status is $status, not 1"
# It says where it looked and where it runs from, and makes no folders there.
expect_log "FATAL [^ ]+:[0-9]+: No config.ini in $PWD: the client runs from its run directory \(build/run of a build\), where the build writes one"
[ -e logs ] && fail "without config.ini the log folder was made"

# A FIFO in config.ini's place is not waited on: the start ends at once, naming it.
mkfifo config.ini
timeout 30 ./client >out.log 2>&1
status=$?
[ "$status" = 1 ] || fail "with a FIFO for config.ini the status is $status, not 1"
expect_log "FATAL [^ ]+:[0-9]+: ERROR: failed to open 'config.ini' \(not a regular file\), exiting"
rm config.ini
