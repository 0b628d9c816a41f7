# The local player's loose globals became the fields of one record, local_player (game/local).
# Fields declared with these names (the demo header's local_player_id, the record's own
# previous_tool) keep them.
/^[[:space:]]*uint8_t \(local_player_id\|previous_tool\);/b
s/\([^.>a-zA-Z0-9_]\|^\)local_player_id\b/\1local_player.id/g
s/\blocal_health\b/local_player.health/g
s/\blocal_blocks\b/local_player.blocks/g
s/\blocal_grenades\b/local_player.grenades/g
s/\blocal_magazine\b/local_player.magazine/g
s/\blocal_reserve\b/local_player.reserve/g
s/\([^.>a-zA-Z0-9_]\|^\)previous_tool\b/\1local_player.previous_tool/g
s/\blocal_last_shot\b/local_player.last_shot/g
s/\blocal_reloading\b/local_player.reloading/g
s/\blocal_reload_time\b/local_player.reload_time/g
s/\bweapon_line_active\b/local_player.line_active/g
s/\bweapon_line_start\b/local_player.line_start/g
s/\blocal_damage_time\b/local_player.damage_time/g
s/\blocal_damage_source\b/local_player.damage_source/g
s/\blocal_death_time\b/local_player.death_time/g
s/\blocal_respawn_delay\b/local_player.respawn_delay/g
s/\blocal_countdown_shown\b/local_player.countdown_shown/g
# Writes of one field that became a call to the record's owner (after the renames above).
s/\blocal_player\.id = \([^;]*\);/local_set_id(\1);/g
s/\blocal_player\.health = \([^;]*\);/local_set_health(\1);/g
s/\blocal_player\.previous_tool = \([^;]*\);/local_set_previous_tool(\1);/g
s/\blocal_player\.countdown_shown = \([^;]*\);/local_countdown_show(\1);/g
s/\blocal_player\.line_active = false;/local_line_end();/g
s/\bmatch\.join_time = \([^;]*\);/match_joined(\1);/g
