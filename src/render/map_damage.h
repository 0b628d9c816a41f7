// The damage overlay: the damaged blocks of the map drawn darker by their damage. Main thread.
#pragma once

// Draws the damage overlay over the world's faces and forgets damage older than 10 s or on
// blocks now gone.
void map_damage_render();
