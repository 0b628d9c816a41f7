# shellcheck shell=bash
# In a game the console opens on its key: a setting set there (and a bad value refused), a key
# bound, a demo recorded under a name and stopped, a line said, and a line it does not know sent
# to the server as a "/" command, then a disconnect and a reconnect; a new run plays the demo
# from the console. config.ini keeps the setting and the key, demos/ the demo,
# and the key bound there records once the console is closed.
port=$(free_port u)
start_server "$port" --kind flat
join_first_team "$port"

console_type() { # lines...: each typed into the open console and run with Return
  local line
  for line in "$@"; do
    xdotool type --delay 15 "$line"
    xdotool key Return
    sleep 0.3
  done
}
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }

xdotool key grave
sleep 0.5
console_type "vol 3" "vol 11" "demo_min_seconds 0" "bind F7 record_demo" "record console_game"
wait_log "Recording demos/console_game.demo"
sleep 1
console_type "say hello from the console" "ratio" "screenshot"
wait_log "Saved screenshot as screenshots/"
console_type "stop"
wait_log "Saved demo demos/console_game.demo"
# The chat line, and the unknown line as the chat sends a command (player 0, to all).
wait_log "\"id\":17,\"payload\":\"0000$(hex "hello from the console")" server.log
wait_log "\"id\":17,\"payload\":\"0000$(hex "/ratio")" server.log
grep -q '"event":"leave"' server.log && fail "the console's lines left the server"

# Closed, the console gives the keys back to the game: F7 records, as bound there.
xdotool key grave
sleep 0.5
xdotool key F7
wait_log "Recording demos/20[0-9-]+_[0-9-]+_"
sleep 0.5
xdotool key F7
wait_log "Saved demo demos/20[0-9-]+_[0-9-]+_"

# disconnect leaves the server; reconnect joins it again.
xdotool key grave
sleep 0.5
console_type "disconnect"
wait_log '"event":"leave"' server.log
console_type "reconnect"
for _ in $(seq 100); do
  [ "$(grep -c "Connection to zem://127.0.0.1:$port successful" out.log)" -ge 2 ] && break
  sleep 0.1
done
[ "$(grep -c "Connection to zem://127.0.0.1:$port successful" out.log)" -ge 2 ] ||
  fail "reconnect did not join the server again"
close_client_and_server

tr -d '\r' <config.ini >config.txt
grep -qE '^vol *= 3$' config.txt || fail "config.ini does not keep vol = 3: $(grep '^vol' config.txt)"
grep -qE '^demo_min_seconds *= 0$' config.txt || fail "config.ini lacks demo_min_seconds = 0"
grep -qE '^record_demo *= 296$' config.txt || fail "config.ini does not bind F7 to record_demo"
[ -s demos/console_game.demo ] || fail "no demos/console_game.demo"
# The lines typed are kept for the next run.
tr -d '\r' <console_history.txt | grep -qx "bind F7 record_demo" ||
  fail "console_history.txt lacks the lines typed: $(cat console_history.txt)"

# In the browser of a new run the console plays the demo, and disconnect leaves it for the
# demos, where the list shows it.
./client >out.log 2>&1 &
client=$!
window=$(wait_window) || fail "no window appeared"
xdotool windowfocus --sync "$window"
xdotool key grave
sleep 0.5
console_type "demo console_game"
wait_log "Playing demos/console_game.demo"
console_type "disconnect"
wait_log "demos/: [0-9]+ files listed"
close_client
