# shellcheck shell=bash
# Offline on a map, the mouse turns the view at the default sensitivity, 0.002 radians per
# pixel, and only by the movement itself: nothing turns it before the first movement, nor when
# the cursor is captured again after the quit question. A screenshot's log line names the angles.
./client maps/hills.vxl >out.log 2>&1 &
client=$!
window=$(wait_window) || fail "no window appeared"
sleep 1
xdotool windowfocus --sync "$window"
view() { # takes a screenshot; h and v become the angles its log line names, in milliradians
  shot_camera "$(shot)"
  h=$cam_h v=$cam_v
}
turn() { # by x pixels to the right, in steps of 50 on frames of their own
  local k
  for ((k = 0; k < ${1#-} / 50; k++)); do
    xdotool mousemove_relative -- "$(($1 > 0 ? 50 : -50))" 0
    sleep 0.05
  done
  sleep 0.3
}
# Within 10 milliradians; the horizontal angle runs modulo a whole turn (6283).
near() { # got expected what
  local d=$((($1 - $2 + 6283 * 2 + 3141) % 6283 - 3141))
  [ "${d#-}" -le 10 ] || fail "$3: $1 mrad, not $2"
}

view
h0=$h v0=$v
near "$h0" 2040 "the start view before any movement"
near "$v0" 1790 "the start tilt before any movement"
turn 300
view
h1=$h v1=$v
# Right by 300 pixels turns left around the vertical axis by 0.6 radians.
near "$h1" $((h0 - 600)) "300 pixels to the right"
near "$v1" "$v0" "the tilt after a horizontal movement"
turn -200
view
h2=$h v2=$v
near "$h2" $((h1 + 400)) "200 pixels to the left"

# The quit question frees the cursor, which then leaves the window; N captures it again.
xdotool key Escape
sleep 0.3
xdotool mousemove 1000 10
sleep 0.3
xdotool key n
sleep 0.3
view
h3=$h v3=$v
near "$h3" "$h2" "the view after the quit question"
near "$v3" "$v2" "the tilt after the quit question"
turn 100
view
h4=$h v4=$v
near "$h4" $((h3 - 200)) "100 pixels to the right after the quit question"
near "$v4" "$v3" "the tilt after the quit question and a movement"
"$window_close" "$window"
wait "$client" || fail "client ended with status $?"
client=""
