# shellcheck shell=bash
# The play command's game: the local server as ./scripts/play starts it (here on free ports),
# from the run directory with the config.ini the build ships, appears in the browser with its
# ping.
cp "$source_dir/run/config.ini" config.ini
sed -i 's/^show_news .*/show_news = 0/' config.ini
config_addresses_of_tests
server=$("$source_dir/scripts/local-server" --port 0 --http-port 0)
server_ports logs/localserver.log
config_client "master_list_url = http://127.0.0.1:$http_port/serverlist.json" \
  "version_url = http://127.0.0.1:$http_port/version" "news_url = http://127.0.0.1:$http_port/news.json"
./client >out.log 2>&1 &
client=$!
window=$(wait_window) || fail "no window appeared"
wait_log "INFO  [^ ]+:[0-9]+: master list: 1 servers"
wait_log "ping of zem://16777343:$game_port: [0-9]+ ms"
grep -q "cannot open map" logs/localserver.log && fail "the server has no map: $(cat logs/localserver.log)"
close_client_and_server
