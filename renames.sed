s/\bconfig_key_reset_toggles\b/window_binding_reset_toggles/g
s/\bmemset(key_states, 0, sizeof(key_states));/window_bindings_clear();/g
s/\bkey_states\[\([A-Za-z_.0-9]*\)\] = key_states\[\([A-Za-z_.0-9]*\)\] = \([^;]*\);/window_binding_set(\1, \3), window_binding_set(\2, \3);/g
s/\bkey_states\[\([A-Za-z_.0-9]*\)\] = \([^;]*\);/window_binding_set(\1, \2);/g
s/\bkey_states\[\([^]]*\)\]/window_key_state(\1)/g
s/\bsettings\.server_filter\[0\] = 0;/settings_set_server_filter("");/g
s/\bsettings = settings_tmp;/settings_apply_copy(\&settings_tmp);/g
