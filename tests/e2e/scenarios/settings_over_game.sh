# shellcheck shell=bash
# In a game, Escape then S opens the settings over it: the connection goes on (the server's
# chat arrives), Escape goes back to the game, and a disconnect there still reaches the
# browser with its reason. The game holds the cursor; the menus leave it free.
port=$(free_port u)
control_port=$(free_port t)
start_server "$port" --kind flat --control-port "$control_port"
captured() { # true while the window holds the pointer (at its centre) wherever it is put
  xdotool mousemove 20 20
  sleep 0.3
  [ "$(xdotool getmouselocation | cut -d' ' -f1,2)" != "x:20 y:20" ]
}

join_first_team "$port"
sleep 0.5
captured || fail "the game does not hold the cursor"

xdotool key Escape
sleep 0.3
xdotool key s
sleep 0.5
captured && fail "the settings over the game hold the cursor"
control "send 0 17 ff00$(printf '%s' 'still connected' | od -An -tx1 | tr -d ' \n')00"
wait_log ": still connected$"
sleep 1
grep -q '"event":"leave"' server.log && fail "opening the settings left the server"
# Typing into the settings does not walk the player: no key state reaches the server.
keys_before=$(grep -c '"id":3,' server.log)
xdotool key w a s d
sleep 0.5
[ "$(grep -c '"id":3,' server.log)" = "$keys_before" ] || fail "keys in the settings moved the player"

xdotool key Escape
sleep 0.5
captured || fail "Escape in the settings did not go back to the game"
# The game has its keys again: 1 takes the spade, which the server hears of.
xdotool key 1
wait_log '"player":0,"id":7,"payload":"0000"' server.log

xdotool key Escape
sleep 0.3
xdotool key s
sleep 0.5
captured && fail "the settings hold the cursor the second time"
control "kick 0 10 Bye"
wait_log "server disconnected! reason: Bye"
sleep 0.5
# The browser: Escape there does not go back to a game, nor in its settings.
xdotool key Escape
sleep 0.3
captured && fail "after the disconnect Escape went back to a game"
browser=$(shot)
xdotool mousemove --window "$window" 250 14 click 1
sleep 0.5
settings=$(shot)
[ "$(compare -metric AE -fuzz 10% "$browser" "$settings" null: 2>&1 | cut -d' ' -f1)" -gt 5000 ] ||
  fail "the Settings tab of the browser did not open the settings"
xdotool key Escape
sleep 0.3
captured && fail "Escape in the settings opened from the browser went to a game"
close_client_and_server
