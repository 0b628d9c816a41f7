// The world from above in the game screen: the big map, or the minimap of the 128 x 128
// blocks around the camera in the top-right corner.
#pragma once

// The big map goes into the region (left, bottom, right, top), in window pixels, centred
// across it.
void hud_map_draw(float sy, bool big, const float region[4]);
// What the big map covers of the region with its labels: left, bottom, right, top.
void hud_map_big_box(float sy, const float region[4], float box[4]);
// The minimap's two-character sector name of a camera position, "A1" to "H8".
void hud_map_sector_name(float x, float z, char name[3]);
