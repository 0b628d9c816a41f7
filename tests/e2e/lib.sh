# shellcheck shell=bash
# The shared part of every end-to-end scenario: a fresh copy of the run directory to work in,
# and the steps the scenarios are made of. Sourced by client_test.sh with run_dir,
# window_close and config set.

work=$(mktemp -d /tmp/corvane-e2e-XXXXXX)
trap 'kill "$client" "$server" 2>/dev/null; rm -rf "$work"' EXIT
cp -r "$run_dir"/. "$work"/
# What earlier runs left in the run directory is not this run's.
rm -rf "$work/logs" "$work/screenshots" "$work/cache"
cp "$config" "$work/config.ini"
cd "$work" || exit 1
client="" server=""

fail() {
  echo "FAIL: $*"
  echo "--- client output ---"
  cat "$work/out.log" 2>/dev/null
  exit 1
}

expect_log() {
  grep -qE -- "$1" out.log || fail "the log lacks: $1"
}

# Waits until the client's (or that process's) window is mapped; prints its id.
wait_window() { # [pid]
  local id pid=${1:-$client}
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

wait_log() { # pattern [file]: waits up to 10 s for the client (or that file) to log it
  local file=${2:-out.log}
  for _ in $(seq 100); do
    grep -qE -- "$1" "$file" && return 0
    sleep 0.1
  done
  fail "$file lacks: $1"
}

free_port() { # u or t: a port of 127.0.0.1 that nothing holds
  local p
  for _ in $(seq 100); do
    p=$((20000 + RANDOM % 30000))
    [ -z "$(ss -Hna"$1" "sport = :$p")" ] && { echo "$p"; return 0; }
  done
  fail "no free port"
}
control() { # one command on the server's control channel (at $control_port); it must answer ok
  local answer
  exec 3<>"/dev/tcp/127.0.0.1/$control_port" || fail "no control channel"
  echo "$1" >&3
  read -r -t 5 answer <&3
  exec 3>&-
  [ "$answer" = ok ] || fail "the server answered '$answer' to $1"
}

join_first_team() { # port: the client joins the server there (with its log in server.log) and
  # picks the first team and weapon with 1 and 1; sets client and window
  ./client "-zem://127.0.0.1:$1" >out.log 2>&1 &
  client=$!
  window=$(wait_window) || fail "no window appeared"
  wait_log "map data was [0-9]+ bytes"
  sleep 1
  xdotool windowfocus --sync "$window"
  xdotool key 1
  sleep 0.3
  xdotool key 1
  wait_log '"event":"join","value":0' server.log
}

# Starts the local server on a loopback port and waits until it answers pings.
start_server() { # port, options...
  local port=$1
  shift
  ./localserver --port "$port" --http-port -1 --log server.log --quiet "$@" >server.out 2>&1 &
  server=$!
  for _ in $(seq 100); do
    [ "$(timeout 0.2 bash -c "exec 3<>/dev/udp/127.0.0.1/$port; printf HELLO >&3; head -c 2 <&3" 2>/dev/null)" = HI ] &&
      return 0
    sleep 0.1
  done
  fail "the local server did not come up: $(cat server.out)"
}

# Starts the local server on ports the system picks; sets game_port and http_port.

start_server_free() { # options...
  ./localserver --port 0 --http-port 0 --log server.log "$@" >server.out 2>&1 &
  server=$!
  server_ports server.out
}

server_ports() { # file: sets game_port and http_port from the server's first lines there
  local ports
  for _ in $(seq 100); do
    ports=$(grep -oE "listening on 127.0.0.1 port [0-9]+ \(http [0-9]+" "$1" | grep -oE "[0-9]+$|port [0-9]+")
    if [ -n "$ports" ]; then
      game_port=$(echo "$ports" | sed -n 's/^port //p')
      http_port=$(echo "$ports" | grep -v port)
      return 0
    fi
    sleep 0.1
  done
  fail "the local server did not come up: $(cat "$1")"
}

# Sets keys of the [client] section of the client's config.ini: each line replaces the key's
# line there, if any.
config_client() { # "key = value" lines...
  local line key
  for line in "$@"; do
    key=${line%%=*}
    key=${key%% *}
    sed -i "/^\[client\]/,/^\[/{/^$key *=/d}" config.ini
    sed -i "/^\[client\]/a $line" config.ini
  done
}

# The addresses of the tests' config.ini, which lead nowhere, into config.ini: for a scenario
# that runs with another file.
config_addresses_of_tests() {
  local line
  while IFS= read -r line; do
    config_client "$line"
  done < <(grep -E '^(lan_broadcast|[a-z_]+_url) ' "$config")
}

wait_files() { # count, pattern
  for _ in $(seq 100); do
    [ "$(ls $2 2>/dev/null | wc -l)" -ge "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

shot() { # the file the next F5 writes
  local before
  before=$(ls screenshots/*.png 2>/dev/null)
  xdotool key F5
  wait_files $(($(echo "$before" | grep -c png) + 1)) "screenshots/*.png" ||
    fail "F5 wrote no screenshot"
  local file
  file=$(comm -13 <(echo "$before") <(ls screenshots/*.png) | head -1)
  # The file appears when writing starts; it is whole once the client logs it.
  wait_log "Saved screenshot as $file"
  echo "$file"
}

close_client() { # the window closed, the client ended well
  "$window_close" "$window"
  wait "$client" || fail "client ended with status $?"
  client=""
}

close_client_and_server() { # the window closed, the client ended well, the server stopped
  close_client
  kill "$server"
  wait "$server" 2>/dev/null
  server=""
}

# The per mille of a region (WxH+X+Y) of a frame that is not the fog colour (80E8FF unless the
# server sends another). Where no block is drawn the frame keeps its clear colour, the fog's,
# so a region that only the world can fill shows little of it.
world_share() { # image region [fog]
  convert "$1" -crop "$2" +repage -fuzz 10% -fill white +opaque "#${3:-80E8FF}" \
    -fill black -opaque "#${3:-80E8FF}" -colorspace gray -format '%[fx:int(mean * 1000)]' info:
}

expect_world() { # image region what: fails unless the world fills that region of the frame
  local share
  share=$(world_share "$1" "$2")
  [ "$share" -ge 950 ] || fail "$3: only $share per mille of $2 in $1 is not fog: no world drawn"
}

# Where the camera was when a screenshot was taken (the client logs it with the file): sets
# cam_x, cam_y, cam_z in thousandths of a block and cam_h, cam_v in milliradians.
shot_camera() { # file
  local line
  wait_log "$1: camera at "
  line=$(grep -F "$1: camera at " out.log | tail -1)
  read -r cam_x cam_y cam_z cam_h cam_v < <(echo "${line##*camera at }" | sed 's/, angles /,/' |
    awk -F, '{printf "%d %d %d %d %d\n", $1 * 1000, $2 * 1000, $3 * 1000, $4 * 1000, $5 * 1000}')
}

# The distance in thousandths of a block from the last camera read to where another was:
# across the ground (x z) or in space (x y z).
camera_distance() { # x z | x y z
  if [ $# = 2 ]; then
    awk -v a="$1" -v b="$2" -v x="$cam_x" -v z="$cam_z" 'BEGIN {printf "%d", sqrt((x - a) ^ 2 + (z - b) ^ 2)}'
  else
    awk -v a="$1" -v b="$2" -v c="$3" -v x="$cam_x" -v y="$cam_y" -v z="$cam_z" \
      'BEGIN {printf "%d", sqrt((x - a) ^ 2 + (y - b) ^ 2 + (z - c) ^ 2)}'
  fi
}
