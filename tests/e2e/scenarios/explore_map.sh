# shellcheck shell=bash
# A map file on the command line opens offline in first person, where the world shows; holding
# W walks the player (V sneaks, Ctrl crouches, Home goes back to the centre), and F3 frees the
# camera, which W then flies.
./client maps/hills.vxl >out.log 2>&1 &
client=$!
window=$(wait_window) || fail "no window appeared"
xdotool windowfocus --sync "$window"
# The ground before the player, left of the held tool and under the horizon. The chunks take a
# moment (longer on a busy machine) and the player falls onto the map: look until the world
# shows and the camera has come to rest.
ground="280x70+10+510"
last=""
for _ in $(seq 20); do
  sleep 0.5
  start=$(shot)
  shot_camera "$start"
  [ "$(world_share "$start" "$ground")" -ge 950 ] && [ "$cam_y" = "$last" ] && break
  last=$cam_y
done
expect_world "$start" "$ground" "the first view"
x0=$cam_x z0=$cam_z
xdotool keydown w sleep 1.5 keyup w sleep 0.3
shot_camera "$(shot)"
walked=$(camera_distance "$x0" "$z0")
echo "W for 1.5 s walked $walked thousandths of a block"
[ "$walked" -gt 3000 ] || fail "holding W for 1.5 s walked $walked thousandths of a block"
# Sneaking (V) back over the same ground goes at half the pace; crouching (Ctrl) lowers the
# eyes; Home puts the player back at the map's centre, where it started.
x0=$cam_x z0=$cam_z
xdotool keydown v keydown s sleep 1.5 keyup s keyup v sleep 0.3
shot_camera "$(shot)"
sneaked=$(camera_distance "$x0" "$z0")
echo "S with V for 1.5 s went $sneaked thousandths of a block"
{ [ "$sneaked" -gt $((walked / 4)) ] && [ "$sneaked" -lt $((walked * 3 / 4)) ]; } ||
  fail "sneaking for 1.5 s went $sneaked thousandths of a block, walking $walked"
y0=$cam_y
xdotool keydown ctrl sleep 0.5
shot_camera "$(shot)"
xdotool keyup ctrl sleep 0.5
dropped=$((y0 - cam_y))
echo "Ctrl lowered the eyes by $dropped thousandths of a block"
{ [ "$dropped" -gt 500 ] && [ "$dropped" -lt 1500 ]; } || fail "Ctrl lowered the eyes by $dropped"
[ "$(camera_distance 256000 256000)" -gt 1000 ] || fail "the walk ended at the centre already"
xdotool key Home sleep 0.5
shot_camera "$(shot)"
off=$(camera_distance 256000 256000)
[ "$off" -lt 100 ] || fail "Home left the player $off thousandths of a block from the centre"
xdotool key F3 sleep 0.3
shot_camera "$(shot)"
x0=$cam_x y0=$cam_y z0=$cam_z
xdotool keydown w sleep 1 keyup w sleep 0.3
shot_camera "$(shot)"
flown=$(camera_distance "$x0" "$y0" "$z0")
echo "W for 1 s flew $flown thousandths of a block"
[ "$flown" -gt 10000 ] || fail "W for 1 s in the free camera flew it $flown thousandths of a block"
close_client
