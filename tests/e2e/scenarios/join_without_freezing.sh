# shellcheck shell=bash
# Joining an address nobody answers keeps the window drawing behind the connecting window; Esc
# cancels at once and the typed address stays for another try, whose failure is shown and logged.
./client >out.log 2>&1 &
client=$!
window=$(wait_window) || fail "no window appeared"
xdotool windowfocus --sync "$window"
sleep 0.5
port=$(free_port u)
address="zem://127.0.0.1:$port"
# The address box and Join, below the tabs of the 800 x 600 window.
xdotool mousemove --window "$window" 300 40 click 1
xdotool type "$address"
xdotool mousemove --window "$window" 565 40 click 1
wait_log "Connecting to 127.0.0.1 at port $port"
import -window "$window" first.png || fail "could not capture the window"
sleep 0.5
import -window "$window" second.png || fail "could not capture the window"
changed=$(compare -metric AE first.png second.png null: 2>&1 | cut -d' ' -f1)
[ "$changed" -gt 1000 ] || fail "the window did not draw while connecting ($changed pixels changed)"

start=$(date +%s%N)
xdotool key Escape
wait_log "Connecting to 127.0.0.1 cancelled"
took=$((($(date +%s%N) - start) / 1000000))
[ "$took" -lt 1000 ] || fail "cancelling took $took ms"

# The address is still in the box: Join tries it again, to the end.
xdotool mousemove --window "$window" 565 40 click 1
for _ in $(seq 150); do
  grep -q "Could not connect to $address: No response" out.log && break
  sleep 0.1
done
expect_log "ERROR [^ ]+:[0-9]+: Could not connect to $address: No response"
import -window "$window" failed.png || fail "could not capture the window"
"$window_close" "$window"
wait "$client" || fail "client ended with status $?"
client=""
