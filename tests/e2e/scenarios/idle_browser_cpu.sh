# shellcheck shell=bash
# The idle browser holds its frame rate down: under half a core of processor time over five
# seconds (it draws at its background's pace), with the default V-Sync setting (none), which
# would otherwise draw as fast as it can.
./client >out.log 2>&1 &
client=$!
window=$(wait_window) || fail "no window appeared"
sleep 2
ticks() { awk '{print $14 + $15}' "/proc/$client/stat"; }
before=$(ticks)
sleep 5
after=$(ticks)
hz=$(getconf CLK_TCK)
cores=$(awk -v t=$((after - before)) -v hz="$hz" 'BEGIN {printf "%.2f", t / hz / 5}')
echo "idle browser: $cores cores"
awk -v c="$cores" 'BEGIN {exit !(c < 0.5)}' || fail "the idle browser used $cores cores"
"$window_close" "$window"
wait "$client" || fail "client ended with status $?"
client=""
