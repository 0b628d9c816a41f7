# shellcheck shell=bash
# The play command's game: the local server as ./scripts/play starts it, from the run directory
# with the config.ini the build ships, appears in the browser with its ping.
cp "$source_dir/run/config.ini" config.ini
sed -i 's/^show_news .*/show_news = 0/' config.ini
server=$("$source_dir/scripts/local-server")
./client >out.log 2>&1 &
client=$!
window=$(wait_window) || fail "no window appeared"
for _ in $(seq 3); do
  grep -q "master list: 1 servers" out.log && break
  sleep 3 # a list asked for before the server was up is asked again
done
wait_log "INFO  src/hud_servers.cpp:[0-9]+: master list: 1 servers"
wait_log "ping of zem://16777343:32887: [0-9]+ ms"
grep -q "cannot open map" logs/localserver.log && fail "the server has no map: $(cat logs/localserver.log)"
close_client_and_server
