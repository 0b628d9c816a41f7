# shellcheck shell=bash
# F11 makes the window fullscreen and back: leaving gives the configured window size again.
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
wait_size 640x480 || fail "window after fullscreen is $(window_size), not the configured 640x480"
# And again: the size is the player's, not whatever the last toggle gave.
xdotool key F11
wait_size "$screen" || fail "second fullscreen window is $(window_size), not $screen"
xdotool key F11
wait_size 640x480 || fail "window after the second fullscreen is $(window_size), not 640x480"
"$window_close" "$window"
wait "$client" || fail "client ended with status $?"
client=""
