# shellcheck shell=bash
# The usage needs no display, and opens no window, log file or news page.
DISPLAY="" timeout 30 ./client --help >out.log 2>&1
status=$?
[ "$status" = 0 ] || fail "--help ended with status $status"
expect_log "Usage: client                     \[server browser\]"
expect_log "       client -zem://<ip>:<port>  \[custom address\]"
expect_log "       client <file.vxl>          \[explore a map offline\]"
grep -q "GLFW\|Game started" out.log && fail "--help started the game"
[ -e logs ] && fail "--help made the log folder"

rm config.ini
timeout 30 ./client >out.log 2>&1
status=$?
[ "$status" = 1 ] || fail "without config.ini the status is $status, not 1"
expect_log "FATAL [^ ]+:[0-9]+: ERROR: failed to open 'config.ini', exiting"

# A FIFO in config.ini's place is not waited on: the start ends at once, naming it.
mkfifo config.ini
timeout 30 ./client >out.log 2>&1
status=$?
[ "$status" = 1 ] || fail "with a FIFO for config.ini the status is $status, not 1"
expect_log "FATAL [^ ]+:[0-9]+: ERROR: failed to open 'config.ini' \(not a regular file\), exiting"
rm config.ini
