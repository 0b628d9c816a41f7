# shellcheck shell=bash
# The client starts with the server browser, writes its log and takes screenshots.
./client >out.log 2>&1 &
client=$!
window=$(wait_window) || fail "no window appeared"
expect_log "INFO  [^ ]+:[0-9]+: Game started!"
# The window shows before the GL entry points are loaded, so these lines may follow it.
wait_log "INFO  [^ ]+:[0-9]+: Vendor: .+"
wait_log "INFO  [^ ]+:[0-9]+: Renderer: .+"
wait_log "INFO  [^ ]+:[0-9]+: Version: .+"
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
