# shellcheck shell=bash
# client --bench (which --help names) times frames of a map from both views and prints a line
# for each (and one for the block line with --edits), then ends with status 0; a file that is
# not a map, or wrong arguments, end it with status 1 and an ERROR.
DISPLAY="" timeout 30 ./client --help >out.log 2>&1
expect_log "       client --bench <file.vxl> \[--frames N\] \[--edits\]  \[time frames of a map\]"

timeout 60 ./client --bench maps/hills.vxl --frames 20 >bench.out 2>out.log
status=$?
[ "$status" = 0 ] || fail "--bench ended with status $status"
[ "$(wc -l <bench.out)" = 2 ] || fail "--bench printed: $(cat bench.out)"
for view in "first person" "from above"; do
  line=$(grep -E "^$view: 20 frames in [0-9]+\.[0-9]{2} s, [0-9]+\.[0-9] fps, [0-9]+ quads and [0-9]+ draws a frame, peak RSS [0-9]+ MiB$" bench.out) ||
    fail "no line for $view in: $(cat bench.out)"
  # The frame rate, the quads, the draws and the memory are all there.
  echo "$line" | sed 's/.*s, \([0-9.]*\) fps, \([0-9]*\) quads and \([0-9]*\) draws.*RSS \([0-9]*\) MiB/\1 \2 \3 \4/' |
    awk '{ exit !($1 > 0 && $2 > 1000 && $3 > 0 && $3 < $2 && $4 > 20) }' || fail "$view: figures missing in $line"
done
expect_log "INFO .*first person: 20 frames in"
expect_log "Every chunk meshed and uploaded"

timeout 60 ./client --bench maps/flat.vxl --frames 2 --edits >bench.out 2>out.log
status=$?
[ "$status" = 0 ] || fail "--bench --edits ended with status $status"
line=$(grep -E "^block line: 400 frames, median [0-9.]+ ms, worst [0-9.]+ ms, worst/median [0-9.]+$" \
  bench.out) || fail "no block line figures in: $(cat bench.out)"
echo "$line" | awk '{ exit !($6 > 0 && $9 >= $6) }' || fail "the figures do not add up: $line"
# On the flat map every cell of the line is air: all 200 are built, then cleared.
expect_log "200 of its 200 cells were air and built"

head -c 100000 /dev/urandom >noise.vxl
while IFS='|' read -r args error; do
  # shellcheck disable=SC2086
  timeout 30 ./client --bench $args >bench.out 2>out.log
  status=$?
  [ "$status" = 1 ] || fail "--bench $args: status $status, not 1"
  expect_log "ERROR .*$error"
  [ -s bench.out ] && fail "--bench $args printed figures: $(cat bench.out)"
done <<'EOF'
noise.vxl|Not a valid map: noise.vxl \(not one whole map\)
missing.vxl|Not a valid map: missing.vxl \(no such file\)
maps/hills.vxl --frames 0|--frames takes a count from 1
--frames 5|--bench needs a map file
EOF
