# Mechanical renames of this branch, for C++ sources only (the e2e shell scripts have a
# function called camera_distance of their own): sed -i -E -f renames.sed FILE.cpp ...
s/\bcamera_mode\b/camera.mode/g
s/\bcamera_x\b/camera.x/g
s/\bcamera_y\b/camera.y/g
s/\bcamera_z\b/camera.z/g
s/\bcamera_angle_h\b/camera.angle_h/g
s/\bcamera_angle_v\b/camera.angle_v/g
s/\bcamera_velocity\b/camera.velocity/g
s/\bcamera_follow_id\b/camera.follow_id/g
s/\bcamera_eyes\b/camera.eyes/g
s/\bcamera_distance\b/camera.distance/g
s/\bcamera_first_person_height\b/camera.first_person_height/g
s/\bselect_menu\b/session.menu/g
s/\bchosen_team\b/session.team/g
s/\bbutton_left_held\b/session.left_held/g
s/\bbutton_right_held\b/session.right_held/g
s/\bbutton_middle_held\b/session.middle_held/g
s/\bbutton_left_pressed\b/session.left_pressed/g
s/\bbutton_right_pressed\b/session.right_pressed/g
s/\bsession_tools_held_back\b/session.tools_held_back/g
s/\bsession_outline_count\b/session.outline_count/g
s/\bsession_outline\b/session.outline/g
# Whole-line writes that become calls (after the renames above).
s/\bcamera\.mode = ([^;]+);/camera_set_mode(\1);/g
s/\bcamera\.eyes = ([^;]+);/camera_set_eyes(\1);/g
s/\bcamera\.distance = ([^;]+);/camera_set_distance(\1);/g
s/\bcamera\.follow_id = ([^;]+);/camera_follow(\1);/g
s/\bsession\.menu = 0;/session_close_menu();/g
s/\bsession\.menu = ([^;]+);/session_open_menu(\1);/g
s/\bsession\.team = ([^;]+);/session_choose_team(\1);/g
s/\bsession\.(left|right)_held = press;/session_button(BUTTON_\U\1\E, press);/g
/\bsession\.(left|right)_pressed \|= press;/d
s/\bsession\.middle_held = press;/session_button(BUTTON_MIDDLE, press);/g
