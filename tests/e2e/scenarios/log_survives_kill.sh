# shellcheck shell=bash
# A client killed outright leaves its log in the log file: the warning of a damaged model at
# start, and the lines of the frames until shortly before the kill (a screenshot's).
model=$(ls kv6/*.kv6 | head -1)
printf 'junk' >"$model"
./client >out.log 2>&1 &
client=$!
window=$(wait_window) || fail "no window appeared"
wait_log "WARN .*$model"
xdotool windowfocus --sync "$window"
file=$(shot)
sleep 0.5
kill -9 "$client"
wait "$client" 2>/dev/null
client=""
grep -q "WARN  [^ ]*:[0-9]*: .*$model" logs/*.log || fail "the log file lost the warning: $(cat logs/*.log)"
grep -q "Game started!" logs/*.log || fail "the log file lost the lines of the first frames"
grep -q "INFO  [^ ]*:[0-9]*: Saved screenshot as $file" logs/*.log ||
  fail "the log file lost the line of the screenshot before the kill: $(cat logs/*.log)"
