# shellcheck shell=bash
# A game recorded from joining plays back to the same end: a scripted game against the local
# server with a second player (moving, digging and building, firing, chat, a kill and the
# respawn, an intel pickup), then the demo played through: the world's digest, every player's
# team, position, health and score, and the kill feed are what the live client had at the end.
# The second player starts recording with F9 in the middle of the game, from a snapshot, and
# its demo ends as its game did too. A copy cut at a random byte after the map plays to its
# last complete record. Joined again, the map comes from the cache, and the demo holds it.
port=$(free_port u)
control_port=$(free_port t)
# The map's name, as the server announces it, cannot lead the file out of demos/.
start_server "$port" --kind hills --control-port "$control_port" --respawn-time 1 \
  --map-name "../up/hills"
# Every recording is kept, however short.
config_client "record_demos = 1" "demo_min_seconds = 0"

# The second player runs from a copy of the run directory of its own, recording nothing.
mkdir second
cp -r client config.ini png kv6 wav fonts second/
sed -i 's/^record_demos = 1$/record_demos = 0/; s/^name *=.*$/name = Second/' second/config.ini
(cd second && exec ./client "-zem://127.0.0.1:$port" --summary >out.log 2>&1) &
second=$!
trap 'kill "$client" "$server" "$second" 2>/dev/null; rm -rf "$work"' EXIT
# The lines of --summary in a client's output.
summary() { grep -E '^(world|player|kill) ' "$1"; }
play_through() { # demo, log: played through with --summary, the client must end well
  timeout 60 ./client --demo "$1" --summary >"$2" 2>&1 || fail "$1 ended with status $?: $(cat "$2")"
}
second_window=$(wait_window "$second") || fail "the second player's window did not appear"
wait_log "map data was [0-9]+ bytes" second/out.log
sleep 1
xdotool windowfocus --sync "$second_window" key 1 sleep 0.3 key 1
wait_log '"event":"join","value":0' server.log

./client "-zem://127.0.0.1:$port" --summary >out.log 2>&1 &
client=$!
window=$(wait_window) || fail "no window appeared"
wait_log "map data was [0-9]+ bytes"
wait_log "INFO  [^ ]+:[0-9]+: Recording demos/[0-9-]+_[0-9-]+_[A-Za-z0-9_-]+\.demo"
sleep 1
xdotool windowfocus --sync "$window" key 1 sleep 0.3 key 2
sleep 2
xdotool windowfocus --sync "$second_window" key F9
wait_log "INFO  [^ ]+:[0-9]+: Recording demos/" second/out.log
xdotool windowfocus --sync "$window"
sleep 0.5
# Walks, looks down, digs with the spade and builds with the block, fires the gun.
xdotool keydown w sleep 0.8 keyup w
for _ in 1 2 3 4 5; do
  xdotool mousemove_relative -- 0 50 sleep 0.05
done
# The tools act while the button is held.
use() { xdotool mousedown 1 sleep "$1" mouseup 1 sleep 0.3; }
xdotool key 1 sleep 0.5
use 1.5
xdotool key 2 sleep 0.5
use 0.2
xdotool key 3 sleep 0.5
use 0.5
xdotool key t sleep 0.2 type "hello demo"
xdotool key Return
wait_log ": hello demo$"
# The second player (who joined first: player 0) kills the recording one (player 1), who
# respawns a second later; the second takes the intel.
control "kill 1 0 0"
sleep 2
control "send all 24 00"
sleep 1
close_client
expect_log "INFO  [^ ]+:[0-9]+: Saved demo demos/.*\.demo \([0-9]+ s, [0-9]+ KB\)"
summary out.log >live.txt
grep -q '"player":1,"id":13' server.log || fail "the recording player dug or built nothing"
grep -q '"player":1,"id":4' server.log || fail "the recording player did not fire"
grep -q "^kill Second killed " live.txt || fail "the live client saw no kill: $(cat live.txt)"

demo=$(ls demos/*.demo)
[ "$(echo "$demo" | wc -l)" = 1 ] || fail "not one demo: $demo"
[[ "$demo" =~ ^demos/[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}____up_hills\.demo$ ]] ||
  fail "the demo's name is $demo"
ls demos/*.part 2>/dev/null && fail "a .part was left"
play_through "$demo" play.log
summary play.log >played.txt

# The same lines; positions may differ by what the live client's physics moved since the
# server's last word.
compare() { # live, played
  awk 'NR == FNR { live[FNR] = $0; n = FNR; next }
       { if (FNR > n) { print "extra: " $0; bad = 1; next }
         split(live[FNR], a, " "); split($0, b, " ")
         if (a[1] == "player") {
           for (k = 1; k <= length(a); k++) {
             if (k >= 9 && k <= 11) { d = a[k] - b[k]; if (d < 0) d = -d; if (d > 0.6) bad = 1 }
             else if (a[k] != b[k]) bad = 1
           }
         } else if (live[FNR] != $0) bad = 1
         if (bad == 1 && !told) { print "live:   " live[FNR]; print "played: " $0; told = 1 } }
       END { if (FNR < n) { print "missing lines"; bad = 1 } exit bad }' "$1" "$2"
}
cat live.txt played.txt
compare live.txt played.txt || fail "the demo's end differs from the game's"
grep -c "^player " played.txt | grep -qx 2 || fail "not both players at the end: $(cat played.txt)"

# Cut at a random byte after the map's record: the demo plays to its last complete record.
byte() { od -An -tu1 -j "$1" -N 1 "$demo" | tr -d ' '; }
first=$((12 + $(byte 11)))
first=$((first + 1 + $(byte "$first") + 9))
map_end=$((first + 9 + $(od -An -tu4 -j $((first + 5)) -N 4 "$demo" | tr -d ' ')))
size=$(stat -c %s "$demo")
[ "$size" -gt $((map_end + 100)) ] || fail "the demo holds little beyond its map ($map_end of $size)"
cut=$((map_end + 1 + RANDOM % (size - map_end - 2)))
# A cut that falls between two records ends no record early: the next byte is inside one.
for _ in 1 2; do
  head -c "$cut" "$demo" >cut.demo
  play_through cut.demo cut.log
  grep -qE "WARN  [^ ]+:[0-9]+: cut.demo ends early: it plays to its last complete record" cut.log &&
    break
  cut=$((cut + 1))
done
grep -qE "WARN  [^ ]+:[0-9]+: cut.demo ends early: it plays to its last complete record" cut.log ||
  fail "the cut demo did not say it ends early: $(cat cut.log)"
grep -qE '^world ' cut.log || fail "the cut demo did not play"

# Something that is no demo is refused by name, with status 1.
timeout 30 ./client --demo config.ini >bad.log 2>&1
status=$?
[ "$status" = 1 ] || fail "a file that is no demo ended with status $status"
grep -qE "ERROR [^ ]+:[0-9]+: Not a demo file: config.ini" bad.log || fail "no refusal: $(cat bad.log)"

# The second player's game ends as its demo, begun in the middle, does.
"$window_close" "$second_window"
wait "$second" || fail "the second client ended with status $?"
second=""
summary second/out.log >second_live.txt
grep -q "^kill Second killed " second_live.txt || fail "the second saw no kill"
play_through "$(ls second/demos/*.demo)" second_play.log
summary second_play.log >second_played.txt
cat second_live.txt second_played.txt
compare second_live.txt second_played.txt || fail "the snapshot demo's end differs from the game's"
# Joined again, the edited map downloads and is cached; joined once more, it comes from the
# cache, and the demo holds the cached map.
for map_data in "[1-9][0-9]*" 0; do
  ./client "-zem://127.0.0.1:$port" --summary >out.log 2>&1 &
  client=$!
  window=$(wait_window) || fail "no window appeared"
  wait_log "INFO  [^ ]+:[0-9]+: Recording demos/"
  wait_log "map data was $map_data bytes"
  sleep 1
  close_client
done
cached=$(ls -t demos/*.demo | head -1)
[ "$cached" != "$demo" ] || fail "no second demo"
play_through "$cached" cached.log
[ "$(grep '^world ' cached.log)" = "$(grep '^world ' out.log)" ] ||
  fail "the cached map's demo shows another world: $(grep '^world ' cached.log out.log)"

kill "$server"
wait "$server" 2>/dev/null
server=""
