# shellcheck shell=bash
# A server that sends positions and grenades of no number or far off the map, and a health
# message with an infinite source, does not take the game down: each unusable field is
# replaced with one warning for its kind (no message is dropped), the world keeps showing,
# and the client still hears the server.
port=$(free_port u)
control_port=$(free_port t)
start_server "$port" --kind flat --control-port "$control_port"
join_first_team "$port"

# Little-endian floats: NaN, infinity, 1e10, 100, 30, 3 and 0.
nan=0000c07f inf=0000807f far=f9021550 hundred=0000c842 thirty=0000f041 three=00004040 zero=00000000
for twice in 1 2; do
  control "send 0 0 $nan$hundred$thirty"
  control "send 0 6 00$three$hundred$hundred$far$zero$zero$zero"
  control "send 0 5 3201$inf$hundred$thirty"
done
control "send 0 17 ff00$(printf '%s' 'still here' | od -An -tx1 | tr -d ' \n')00"
wait_log ": still here$"
for id in 0 6 5; do
  count=$(grep -cE "WARN  [^ ]+:[0-9]+: Message $id carried .* that cannot be used" out.log)
  [ "$count" = 1 ] || fail "message $id was warned of $count times"
done
grep -q "Dropped message" out.log && fail "a message was dropped"

sleep 1
# The ground before the player, left of the held tool and under the chat.
expect_world "$(shot)" "280x70+10+510" "the world after the bad messages"
grep -q '"event":"leave"' server.log && fail "the client left the server"
close_client_and_server
