#!/bin/bash
# End-to-end scenarios of the real client under X: client_test.sh <scenario> <run dir>
# <window_close> <config.ini>. Judges by the client's log, its exit status and the files it writes.
set -u
scenario=$1 run_dir=$2 window_close=$3 config=$4

work=$(mktemp -d /tmp/corvane-e2e-XXXXXX)
trap 'kill "$client" "$server" 2>/dev/null; rm -rf "$work"' EXIT
cp -r "$run_dir"/. "$work"/
# What earlier runs left in the run directory is not this run's.
rm -rf "$work/logs" "$work/screenshots" "$work/cache"
cp "$config" "$work/config.ini"
cd "$work" || exit 1
client="" server=""

fail() {
  echo "FAIL: $*"
  echo "--- client output ---"
  cat "$work/out.log" 2>/dev/null
  exit 1
}

expect_log() {
  grep -qE -- "$1" out.log || fail "the log lacks: $1"
}

# Waits until the client's window is mapped; prints its id.
wait_window() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --pid "$client" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

wait_log() { # pattern: waits up to 10 s for the client to log it
  for _ in $(seq 100); do
    grep -qE -- "$1" out.log && return 0
    sleep 0.1
  done
  fail "the log lacks: $1"
}

# Starts the local server on a loopback port and waits until it answers pings.
start_server() { # port, options...
  local port=$1
  shift
  ./localserver --port "$port" --http-port -1 --log server.log --quiet "$@" >server.out 2>&1 &
  server=$!
  for _ in $(seq 100); do
    [ "$(timeout 0.2 bash -c "exec 3<>/dev/udp/127.0.0.1/$port; printf HELLO >&3; head -c 2 <&3" 2>/dev/null)" = HI ] &&
      return 0
    sleep 0.1
  done
  fail "the local server did not come up: $(cat server.out)"
}

wait_files() { # count, pattern
  for _ in $(seq 100); do
    [ "$(ls $2 2>/dev/null | wc -l)" -ge "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

shot() { # the file the next F5 writes
  local before
  before=$(ls screenshots/*.png 2>/dev/null)
  xdotool key F5
  wait_files $(($(echo "$before" | grep -c png) + 1)) "screenshots/*.png" ||
    fail "F5 wrote no screenshot"
  local file
  file=$(comm -13 <(echo "$before") <(ls screenshots/*.png) | head -1)
  # The file appears when writing starts; it is whole once the client logs it.
  wait_log "Saved screenshot as $file"
  echo "$file"
}

close_client_and_server() { # the window closed, the client ended well, the server stopped
  "$window_close" "$window"
  wait "$client" || fail "client ended with status $?"
  client=""
  kill "$server"
  wait "$server" 2>/dev/null
  server=""
}

case "$scenario" in
start_and_screenshot)
  ./client >out.log 2>&1 &
  client=$!
  window=$(wait_window) || fail "no window appeared"
  expect_log "INFO  src/main.cpp:[0-9]+: Game started!"
  # The window shows before the GL entry points are loaded, so these lines may follow it.
  wait_log "INFO  src/main.cpp:[0-9]+: Vendor: .+"
  wait_log "INFO  src/main.cpp:[0-9]+: Renderer: .+"
  wait_log "INFO  src/main.cpp:[0-9]+: Version: .+"
  size=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
  [ "$size" = "800x600" ] || fail "window is $size, not 800x600"
  ls logs/*.log >/dev/null 2>&1 || fail "no log file in logs/"

  # Two screenshots in one second both survive, under different names.
  xdotool windowfocus --sync "$window"
  xdotool key F5 F5
  wait_files 2 "screenshots/*.png" || fail "F5 twice did not write two screenshots"
  # A file shows as soon as it is begun; the log line follows once it is written.
  for _ in $(seq 100); do
    [ "$(grep -c "Saved screenshot as" out.log)" -ge 2 ] && break
    sleep 0.1
  done
  for shot in screenshots/*.png; do
    info=$(identify -format '%w %h %[opaque]' "$shot") || fail "$shot is not an image"
    [ "$info" = "800 600 True" ] && continue
    [ "$info" = "800 600 true" ] || fail "$shot is '$info', not an opaque 800 x 600 image"
  done
  expect_log "Saved screenshot as screenshots/[0-9]+(-2)?\.png"
  # The image matches what the X server shows in the window, top row first. The browser's
  # background scrolls with time, so the still part is compared: the first tab button at the top.
  first=$(ls screenshots/*.png | head -1)
  import -window "$window" x11.png || fail "could not capture the window"
  tabs="85x18+108+6" # inside the "Servers" tab
  convert "$first" -crop "$tabs" +repage shot_tabs.png
  convert x11.png -crop "$tabs" +repage x11_tabs.png
  diff=$(compare -metric AE shot_tabs.png x11_tabs.png null: 2>&1)
  [ "${diff%% *}" = "0" ] || fail "screenshot differs from the window in $diff pixels"
  spread=$(convert "$first" -crop "$tabs" -colorspace gray -format '%[fx:int(standard_deviation*1000)]' info:)
  [ "$spread" -gt 30 ] || fail "the screenshot shows no tab buttons at the top ($spread)"

  "$window_close" "$window"
  for _ in $(seq 100); do kill -0 "$client" 2>/dev/null || break; sleep 0.1; done
  wait "$client"
  status=$?
  [ "$status" = 0 ] || fail "closing the window ended the client with status $status"
  client=""
  grep -q "Game started!" logs/*.log || fail "the log file lacks the start line"
  ;;
fullscreen_toggle)
  # Leaving fullscreen always gives an 800 x 600 window, whatever size was configured.
  sed -i 's/^xres.*/xres = 640/; s/^yres.*/yres = 480/' config.ini
  ./client >out.log 2>&1 &
  client=$!
  window=$(wait_window) || fail "no window appeared"
  window_size() { xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
  wait_size() {
    for _ in $(seq 200); do [ "$(window_size)" = "$1" ] && return 0; sleep 0.1; done
    return 1
  }
  wait_size 640x480 || fail "window is $(window_size), not the configured 640x480"
  screen=$(xdpyinfo | awk '/dimensions:/ {print $2}')
  xdotool windowfocus --sync "$window"
  xdotool key F11
  wait_size "$screen" || fail "fullscreen window is $(window_size), not $screen"
  xdotool key F11
  wait_size 800x600 || fail "window after fullscreen is $(window_size), not 800x600"
  "$window_close" "$window"
  wait "$client" || fail "client ended with status $?"
  client=""
  ;;
explore_map)
  # A map file on the command line opens offline in first person; W walks, F3 flies.
  ./client maps/hills.vxl >out.log 2>&1 &
  client=$!
  window=$(wait_window) || fail "no window appeared"
  sleep 2 # the chunks are meshed and adopted
  xdotool windowfocus --sync "$window"
  differs() { # pixels differing by more than a little between two images
    compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1 | cut -d' ' -f1
  }
  # On a busy machine the chunks may take longer: look again until the world shows.
  for _ in $(seq 10); do
    start=$(shot)
    spread=$(convert "$start" -colorspace gray -format '%[fx:int(standard_deviation*1000)]' info:)
    [ "$spread" -gt 30 ] && break
    sleep 1
  done
  [ "$spread" -gt 30 ] || fail "the first view is nearly uniform ($spread): no world drawn"
  xdotool keydown w; sleep 1.5; xdotool keyup w; sleep 0.3
  walked=$(shot)
  [ "$(differs "$start" "$walked")" -gt 20000 ] || fail "holding W did not move the view"
  xdotool key F3; sleep 0.3
  free=$(shot)
  xdotool keydown w; sleep 1; xdotool keyup w; sleep 0.3
  flown=$(shot)
  [ "$(differs "$free" "$flown")" -gt 20000 ] || fail "W in the free camera did not move it"
  "$window_close" "$window"
  wait "$client" || fail "client ended with status $?"
  client=""
  ;;
join_server)
  # The address on the command line joins the local server; a server that refuses protocol 3
  # is joined with 4; its map arrives and shows; closing the window leaves the server in order.
  start_server 32987 --kind flat --refuse-v3
  ./client -zem://127.0.0.1:32987 >out.log 2>&1 &
  client=$!
  window=$(wait_window) || fail "no window appeared"
  wait_log "INFO  src/main.cpp:[0-9]+: Connection to zem://127.0.0.1:32987 successful"
  # The map arrives, is cached under its checksum and shows from above.
  wait_log "map data was [0-9]+ bytes"
  wait_files 1 "cache/*.vxl" || fail "no map in cache/"
  sleep 1
  xdotool windowfocus --sync "$window"
  view=$(shot)
  spread=$(convert "$view" -colorspace gray -format '%[fx:int(standard_deviation*1000)]' info:)
  [ "$spread" -gt 30 ] || fail "the server's map does not show ($spread)"
  # 1 in the team menu, 1 in the weapon menu: the player joins the first team.
  xdotool key 1
  sleep 0.3
  xdotool key 1
  sleep 1
  close_client_and_server
  grep -q '"event":"refused","value":3' server.log || fail "no attempt with protocol 3"
  grep -q '"event":"connect","value":4' server.log || fail "no connection with protocol 4"
  grep -q '"event":"join","value":0' server.log || fail "the keys 1 and 1 did not join team 1"
  grep -q '"event":"leave"' server.log || fail "the client did not leave in order"

  # Nobody at the address: the attempt fails and the client ends with status 1.
  timeout 30 ./client -zem://127.0.0.1:32988 >out.log 2>&1
  status=$?
  [ "$status" = 1 ] || fail "a failed connection ended with status $status"
  expect_log "Error: Connection failed \(use --help for instructions\)"
  ;;
browse_and_join)
  # Without an address the browser opens, lists the local server from the master list (the
  # documents' port is the build setting's), pings it, and clicking its row joins it.
  start_server 32987 --kind flat --http-port 32880 --name "E2E local server"
  ./client >out.log 2>&1 &
  client=$!
  window=$(wait_window) || fail "no window appeared"
  wait_log "INFO  src/hud_servers.cpp:[0-9]+: master list: 1 servers"
  wait_log "INFO  src/hud_servers.cpp:[0-9]+: ping of zem://16777343:32987: [0-9]+ ms"
  sleep 0.5
  import -window "$window" browser.png || fail "could not capture the window"
  # The server's name in the first row, under the news, the address box and the column titles
  # of the 800 x 600 window.
  xdotool windowfocus --sync "$window"
  xdotool mousemove --window "$window" 300 278 click 1
  wait_log "INFO  src/network.cpp:[0-9]+: Connecting to 127.0.0.1 at port 32987"
  wait_log "map data was [0-9]+ bytes"
  title=$(xdotool getwindowname "$window")
  [ "$title" = "Corvane v0.1.4 - E2E local server" ] || fail "the window title is '$title'"
  close_client_and_server
  grep -q '"event":"connect","value":' server.log || fail "the server saw no connection"
  ;;
help_and_missing_config)
  timeout 30 ./client --help >out.log 2>&1
  status=$?
  [ "$status" = 0 ] || fail "--help ended with status $status"
  expect_log "Usage: client                     \[server browser\]"
  expect_log "       client -zem://<ip>:<port>  \[custom address\]"

  rm config.ini
  timeout 30 ./client >out.log 2>&1
  status=$?
  [ "$status" = 1 ] || fail "without config.ini the status is $status, not 1"
  expect_log "FATAL src/file.cpp:[0-9]+: ERROR: failed to open 'config.ini', exiting"
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac
echo "PASS: $scenario"
