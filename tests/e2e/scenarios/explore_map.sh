# shellcheck shell=bash
# A map file on the command line opens offline in first person, where the world shows; holding
# W walks the player, and F3 frees the camera, which W then flies.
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
xdotool key F3 sleep 0.3
shot_camera "$(shot)"
x0=$cam_x y0=$cam_y z0=$cam_z
xdotool keydown w sleep 1 keyup w sleep 0.3
shot_camera "$(shot)"
flown=$(camera_distance "$x0" "$y0" "$z0")
echo "W for 1 s flew $flown thousandths of a block"
[ "$flown" -gt 10000 ] || fail "W for 1 s in the free camera flew it $flown thousandths of a block"
close_client
