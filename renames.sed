s/\bmatch_state_wire\b/match_state_fields/g
