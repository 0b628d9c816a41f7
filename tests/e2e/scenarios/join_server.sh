# shellcheck shell=bash
# The address on the command line joins the local server; a server that refuses protocol 3
# is joined with 4; its map arrives and shows; closing the window leaves the server in order.
start_server_free --kind flat --refuse-v3
./client "-zem://127.0.0.1:$game_port" >out.log 2>&1 &
client=$!
window=$(wait_window) || fail "no window appeared"
wait_log "INFO  [^ ]+:[0-9]+: Connection to zem://127.0.0.1:$game_port successful"
# The map arrives, is cached under its checksum and shows from above.
wait_log "map data was [0-9]+ bytes"
wait_files 1 "cache/*.vxl" || fail "no map in cache/"
cached=$(ls cache/*.vxl)
# The CRC-32 of the file's bytes, as gzip's trailer holds it (little-endian).
crc=$(gzip -c "$cached" | tail -c 8 | head -c 4 | od -An -tx4 | tr -d ' ' | tr a-f A-F)
[ "$cached" = "cache/$crc.vxl" ] || fail "the map cached as $cached has the checksum $crc"
sleep 1
xdotool windowfocus --sync "$window"
# The map from above fills the frame; the team menu leaves its left edge to it.
expect_world "$(shot)" "120x180+10+180" "the server's map from above"
# 1 in the team menu, 1 in the weapon menu: the player joins the first team.
xdotool key 1
sleep 0.3
xdotool key 1
sleep 1
close_client_and_server
grep -q '"event":"refused","value":3' server.log || fail "no attempt with protocol 3"
grep -q '"event":"connect","value":4' server.log || fail "no connection with protocol 4"
grep -q '"event":"join","value":0' server.log || fail "the keys 1 and 1 did not join team 1"
grep -q '"event":"leave"' server.log || fail "the client did not leave in order"

# Nobody at the address: the attempt fails and the client ends with status 1.
timeout 30 ./client "-zem://127.0.0.1:$(free_port u)" >out.log 2>&1
status=$?
[ "$status" = 1 ] || fail "a failed connection ended with status $status"
expect_log "Error: Connection failed \(use --help for instructions\)"
