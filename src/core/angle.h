// The game's angles in radians. Its turns are measured with pi to four decimals: the camera's
// spawn facings, the map markers and the tracers all use these values.
#pragma once

constexpr float ANGLE_PI = 3.1415F;
constexpr float ANGLE_HALF_PI = 1.57075F;
constexpr float ANGLE_THREE_HALVES_PI = 4.71225F;
constexpr float ANGLE_TWO_PI = 6.283F;
