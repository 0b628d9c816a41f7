// The world from above in the game screen: the big map while its key is toggled on, else the
// minimap of the 128 x 128 blocks around the camera in the top-right corner.
#pragma once

void hud_map_draw(float sy);
// The minimap's two-character sector name of a camera position, "A1" to "H8".
void hud_map_sector_name(float x, float z, char name[3]);
