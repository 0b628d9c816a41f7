# shellcheck shell=bash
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
