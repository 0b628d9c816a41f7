# shellcheck shell=bash
# The news page opens at exit only when news was fetched in this run and is not the news shown
# at an exit before (its checksum is kept in config.ini): news seen already, or news that could
# not be fetched, open nothing. A stand-in for xdg-open notes what would have been opened.
mkdir bin
printf '#!/bin/sh\necho "$1" >>"%s/opened.log"\n' "$work" >bin/xdg-open
chmod +x bin/xdg-open
export PATH="$work/bin:$PATH"
page="http://127.0.0.1:1/news"
config_client "show_news = 1" "news_page_url = $page"

run_and_close() { # news: starts the client, waits until the news came or failed, closes it
  ./client >out.log 2>&1 &
  client=$!
  window=$(wait_window) || fail "no window appeared"
  wait_log "$1"
  close_client
}
opened_count() { grep -c . opened.log 2>/dev/null || true; }
seen() { sed -n 's/^news_seen *= *//p' config.ini | tr -d '\r'; }
wait_opened() { # count
  for _ in $(seq 50); do
    [ "$(opened_count)" -ge "$1" ] && return 0
    sleep 0.1
  done
  fail "the news page was opened $(opened_count) times, not $1"
}

start_server_free --kind flat
config_client "news_url = http://127.0.0.1:$http_port/news.json"
run_and_close "news: [1-9][0-9]* items, checksum [0-9a-f]{8}"
wait_opened 1
[ "$(cat opened.log)" = "$page" ] || fail "opened: $(cat opened.log)"
first=$(seen)
[ -n "$first" ] || fail "config.ini keeps no checksum of the news shown"

# The same news again: nothing opens.
run_and_close "news: [1-9][0-9]* items, checksum $first"
sleep 1
[ "$(opened_count)" = 1 ] || fail "news already shown opened the page again"

# News that cannot be had opens nothing, even with no checksum kept.
sed -i '/^news_seen/d' config.ini
config_client "news_url = http://127.0.0.1:1/news.json"
run_and_close "Could not fetch the news from .*: connection refused"
sleep 1
[ "$(opened_count)" = 1 ] || fail "a failed fetch opened the news page"

# Other news (a server on another port names other addresses in it) opens the page again.
config_client "news_seen = $first"
kill "$server"
wait "$server" 2>/dev/null
start_server_free --kind flat
config_client "news_url = http://127.0.0.1:$http_port/news.json"
run_and_close "news: [1-9][0-9]* items, checksum [0-9a-f]{8}"
grep -q "checksum $first" out.log && fail "the new server's news has the same checksum"
wait_opened 2
[ "$(seen)" != "$first" ] || fail "the checksum kept is still the old news's"
kill "$server"
wait "$server" 2>/dev/null
server=""
