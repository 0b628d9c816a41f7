# shellcheck shell=bash
# An idle menu holds its frame rate down to its background's steps: the browser, and the
# settings screen after it, each use under 0.15 of a core over five seconds, where they would
# otherwise draw at the V-Sync setting's rate (on: the monitor's, 60 under Xvfb). Each frame costs a
# software rasterizer about the same, so this is about its frame rate.
./client >out.log 2>&1 &
client=$!
window=$(wait_window) || fail "no window appeared"
ticks() { awk '{print $14 + $15}' "/proc/$client/stat"; }
idle_cores() { # what: the cores used over five seconds, checked against the limit
  local before after cores
  before=$(ticks)
  sleep 5
  after=$(ticks)
  cores=$(awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" 'BEGIN {printf "%.3f", t / hz / 5}')
  echo "idle $1: $cores cores"
  awk -v c="$cores" 'BEGIN {exit !(c < 0.15)}' || fail "the idle $1 used $cores cores"
}
sleep 2
idle_cores browser
# The "Settings" tab of the 800 x 600 window, then yellow as the current one.
xdotool mousemove --window "$window" 250 14 click 1
sleep 1
import -window "$window" settings.png || fail "could not capture the window"
yellow=$(convert settings.png -crop 110x24+195+2 +repage -fx "r > 0.8 && g > 0.8 && b < 0.3" \
  -format "%[fx:int(mean * w * h)]" info:)
[ "$yellow" -gt 20 ] || fail "the settings screen did not open ($yellow yellow pixels on its tab)"
idle_cores settings
"$window_close" "$window"
wait "$client" || fail "client ended with status $?"
client=""
