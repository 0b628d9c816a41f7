# shellcheck shell=bash
# A game standing still holds its frame rate down: with V-Sync on (the default) to the
# monitor's rate even though the X server's swap does not wait for it, and in a window that
# has lost the focus to 30 frames a second. Judged by the cores the client uses over four
# seconds against a game with V-Sync off, which draws as fast as it can: each frame costs a
# software rasterizer about the same, so this is about the frame rate.
start_server_free --kind flat
ticks() { awk '{print $14 + $15}' "/proc/$client/stat"; }
cores() { # the cores used over four seconds
  local before after
  before=$(ticks)
  sleep 4
  after=$(ticks)
  awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" 'BEGIN {printf "%.3f", t / hz / 4}'
}
below() { awk -v a="$1" -v b="$2" -v f="$3" 'BEGIN {exit !(a < b * f)}'; }
root=$(xwininfo -root | awk '/Window id/ {print $4}')

config_client "vsync = 0"
join_first_team "$game_port"
sleep 1
off=$(cores)
xdotool windowfocus "$root"
sleep 0.5
background=$(cores)
close_client
config_client "vsync = 1"
join_first_team "$game_port"
sleep 1
on=$(cores)
close_client_and_server
echo "cores standing still: V-Sync off $off, off in the background $background, on $on"
# A machine that draws only a little faster than the monitor cannot show the difference.
below "$off" 1.2 1 && { echo "SKIP: V-Sync off uses only $off cores"; exit 77; }
below "$background" "$off" 0.5 || fail "in the background the game used $background cores, focused $off"
below "$on" "$off" 0.75 || fail "with V-Sync on the game used $on cores, off $off"
