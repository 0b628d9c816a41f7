# shellcheck shell=bash
# A master list, version and news where nothing listens: the client logs why, shows the kept
# favourite all the same and pings it, and a double click on its row joins it. Then "Quit" in the
# browser ends the client in order.
start_server_free --kind flat --name "E2E local server"
nobody="http://127.0.0.1:1"
config_client "master_list_url = $nobody/serverlist.json" "version_url = $nobody/version" \
  "news_url = $nobody/news.json"
printf '\r\n[favourites]\r\nserver = zem://127.0.0.1:%s Favourite E2E server\r\n' "$game_port" \
  >>config.ini
./client >out.log 2>&1 &
client=$!
window=$(wait_window) || fail "no window appeared"
reason="Could not fetch the server list from $nobody/serverlist.json: connection refused"
wait_log "WARN  [^ ]+:[0-9]+: $reason"
wait_log "WARN  [^ ]+:[0-9]+: Could not check for a newer version from .*: connection refused"
wait_log "WARN  [^ ]+:[0-9]+: Could not fetch the news from .*: connection refused"
wait_log "INFO  [^ ]+:[0-9]+: ping of zem://127.0.0.1:$game_port: [0-9]+ ms"
xdotool windowfocus --sync "$window"
# The reason repeats only when it changes: the tries every 3 s log nothing new.
sleep 3.5
[ "$(grep -c "$reason" out.log)" = 1 ] || fail "the same reason was logged again"
# Under the address and search boxes, the three lines of reasons and the column titles, the
# favourite's row.
xdotool mousemove --window "$window" 300 194 click --repeat 2 --delay 80 1
wait_log "INFO  [^ ]+:[0-9]+: Connecting to 127.0.0.1 at port $game_port"
wait_log "map data was [0-9]+ bytes"
title=$(xdotool getwindowname "$window")
[ "$title" = "Corvane v0.1.4 - Favourite E2E server" ] || fail "the window title is '$title'"
"$window_close" "$window"
wait "$client" || fail "client ended with status $?"

# Again, and "Quit" at the bottom right of the browser closes it.
./client >out.log 2>&1 &
client=$!
window=$(wait_window) || fail "no window appeared"
wait_log "WARN  [^ ]+:[0-9]+: $reason"
xdotool windowfocus --sync "$window"
xdotool mousemove --window "$window" 667 584 click 1
for _ in $(seq 100); do
  kill -0 "$client" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$client" 2>/dev/null && fail "Quit did not end the client"
wait "$client" || fail "Quit ended the client with status $?"
client=""
kill "$server"
wait "$server" 2>/dev/null
server=""
