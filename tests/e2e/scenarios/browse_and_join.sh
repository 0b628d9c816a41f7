# shellcheck shell=bash
# Without an address the browser opens, lists the local server from the master list (named in
# config.ini, on the server's own free port), pings it, and a double click on its row joins it.
start_server_free --kind flat --name "E2E local server"
config_client "master_list_url = http://127.0.0.1:$http_port/serverlist.json" \
  "version_url = http://127.0.0.1:$http_port/version" \
  "news_url = http://127.0.0.1:$http_port/news.json" \
  "server_filter = E2E"
./client >out.log 2>&1 &
client=$!
window=$(wait_window) || fail "no window appeared"
wait_log "INFO  [^ ]+:[0-9]+: master list: 1 servers"
wait_log "INFO  [^ ]+:[0-9]+: ping of zem://16777343:$game_port: [0-9]+ ms"
sleep 0.5
import -window "$window" browser.png || fail "could not capture the window"
# The server's name in the first row, under the news, the address and search boxes and the
# column titles of the 800 x 600 window; the kept filter hides any other server on this machine.
xdotool windowfocus --sync "$window"
xdotool mousemove --window "$window" 300 303 click --repeat 2 --delay 80 1
wait_log "INFO  [^ ]+:[0-9]+: Connecting to 127.0.0.1 at port $game_port"
wait_log "map data was [0-9]+ bytes"
title=$(xdotool getwindowname "$window")
[ "$title" = "Corvane v0.1.4 - E2E local server" ] || fail "the window title is '$title'"
close_client_and_server
grep -q '"event":"connect","value":' server.log || fail "the server saw no connection"
