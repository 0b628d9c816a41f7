# match_state_wire(out) is now match_state_fields(&fields), whose bytes
# protocol_write_state_data writes; callers need that second call too.
s/\bmatch_state_wire\b/match_state_fields/g
