# shellcheck shell=bash
# A server of another make, from its recorded traffic: the game of the server written in C as
# its second player saw it, coming back while the other carried the Red intel. The map arrives
# and shows, nothing is dropped or warned about, and the intel's drop and capture reach the
# chat as they happen.
trace="$source_dir/../shared/fixtures/traces/server-a/real-b-session.txt"
[ -f "$trace" ] || { echo "SKIP: $trace is absent"; exit 77; }
port=$(free_port u)
./tracereplay --trace "$trace" --client 1 --from 96000 --speed 2 --port "$port" --hold 10 \
  >replay.out 2>&1 &
server=$!
wait_log "lines for client 1" replay.out
./client "-zem://127.0.0.1:$port" >out.log 2>&1 &
client=$!
window=$(wait_window) || fail "no window appeared"
wait_log "map data was [0-9]+ bytes"
wait_log "CorvB joined the Red Team$"
sleep 1
xdotool windowfocus --sync "$window"
# The island's ground before the spawned player, between the team menu's figures.
expect_world "$(shot)" "200x50+300+330" "the server's map"
wait_log "CorvA has dropped the Red Team Intel$"
wait_log "CorvA has captured the Red Team Intel$"
wait_log "^replayed$" replay.out
bad=$(grep -E "Dropped message|cannot be used|Map download failed|Invalid packet" out.log)
[ -z "$bad" ] || fail "the server's messages were not all taken: $bad"
close_client_and_server
