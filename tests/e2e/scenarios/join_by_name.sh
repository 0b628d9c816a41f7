# shellcheck shell=bash
# What a player types on the command line: a server by the name localhost (the hosts file
# answers it) and without the leading dash, the way the browser writes it, joins; a mistyped
# map file says that it is not there, before any window opens; an unknown name fails at once
# with its name. That last look-up runs in a network namespace of its own, so that no query
# leaves the machine; where none can be made, that part is left out.
start_server_free --kind flat
./client "zem://localhost:$game_port" >out.log 2>&1 &
client=$!
window=$(wait_window) || fail "no window appeared"
wait_log "INFO  [^ ]+:[0-9]+: localhost is 127\.0\.0\.1"
wait_log "Connection to zem://localhost:$game_port successful"
wait_log "map data was [0-9]+ bytes"
close_client_and_server
grep -q '"event":"connect"' server.log || fail "the server saw no connection"
grep -q '"event":"leave"' server.log || fail "the client did not leave in order"

# A map file that is not there: no window, status 1, and it says which file.
timeout 30 ./client maps/hils.vxl >out.log 2>&1
status=$?
[ "$status" = 1 ] || fail "a missing map file ended with status $status, not 1"
expect_log "ERROR [^ ]+:[0-9]+: No such file: maps/hils\.vxl$"
grep -q "Connection failed\|GLFW\|Renderer" out.log && fail "a missing file was joined or opened a window"

# A text that is neither an address nor a file.
timeout 30 ./client "zem://no where" >out.log 2>&1
status=$?
[ "$status" = 1 ] || fail "a bad address ended with status $status, not 1"
expect_log "Not a server address or a map file: zem://no where"

if unshare -rn true 2>/dev/null; then
  start=$(date +%s%N)
  timeout 30 unshare -rn ./client "nosuch.invalid:$game_port" >out.log 2>&1
  status=$?
  took=$((($(date +%s%N) - start) / 1000000))
  [ "$status" = 1 ] || fail "an unknown name ended with status $status, not 1"
  expect_log "Could not connect to nosuch\.invalid:$game_port: Unknown host: nosuch\.invalid"
  # Not after the 5 s of two unanswered connection attempts.
  [ "$took" -lt 4000 ] || fail "an unknown name took $took ms to fail"
else
  echo "note: no private network namespace here; the unknown name is left untried"
fi
