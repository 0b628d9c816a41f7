# shellcheck shell=bash
# A demo's seek bar used with the mouse: a short game with a kill is recorded, then played;
# paused, a click three quarters along the bar seeks there, and a drag from there to 0.4 of
# the way seeks back to where the button is let go, landing in the recording player's eyes.
port=$(free_port u)
control_port=$(free_port t)
start_server "$port" --kind hills --control-port "$control_port" --respawn-time 1
config_client "record_demos = 1" "demo_min_seconds = 0"
join_first_team "$port"
sleep 1
xdotool keydown w sleep 1 keyup w
control "kill 0"
sleep 3
xdotool keydown w sleep 1 keyup w
close_client
demo=$(ls demos/*.demo)
[ "$(echo "$demo" | wc -l)" = 1 ] || fail "not one demo: $demo"

./client --demo "$demo" >out.log 2>&1 &
client=$!
window=$(wait_window) || fail "no window appeared"
wait_log "INFO  [^ ]+:[0-9]+: Playing "
length=$(grep -oE "Playing [^ ]+ \([0-9.]+ s" out.log | grep -oE "[0-9.]+ s" | cut -d' ' -f1)
xdotool windowfocus --sync "$window"
xdotool key p
sleep 0.5
# The bar runs along the middle half of the 800 x 600 window, 68 to 76 pixels above its foot.
seek_near() { # fraction of the demo, the log line's count it must be
  for _ in $(seq 100); do
    [ "$(grep -cE "INFO  [^ ]+:[0-9]+: Seek (on|back) to " out.log)" -ge "$2" ] && break
    sleep 0.1
  done
  local at
  at=$(grep -oE "Seek (on|back) to [0-9.]+ s" out.log | sed -n "$2p" | grep -oE "[0-9.]+")
  [ -n "$at" ] || fail "no seek $2: $(grep Seek out.log)"
  awk -v at="$at" -v want="$(awk -v l="$length" -v f="$1" 'BEGIN { print l * f }')" \
    'BEGIN { d = at - want; if (d < 0) d = -d; exit d > 0.3 }' ||
    fail "seek $2 went to $at s, not $1 of $length s"
}
xdotool mousemove --window "$window" 500 528 sleep 0.2 click 1
seek_near 0.75 1
xdotool mousemove --window "$window" 500 528 sleep 0.2 mousedown 1 sleep 0.2
xdotool mousemove --window "$window" 430 530 sleep 0.2 mousemove --window "$window" 360 529 \
  sleep 0.2 mouseup 1
sleep 0.5
seek_near 0.4 "$(grep -cE "Seek (on|back) to " out.log)"
# Where the drag ended the recording player is in the game: the view is through its eyes, not
# from the waiting camera high over the map's middle.
shot_camera "$(shot)"
[ "$cam_y" -lt 70000 ] || fail "the seek left the view at height $cam_y/1000, over the map"
close_client
kill "$server"
wait "$server" 2>/dev/null
server=""
