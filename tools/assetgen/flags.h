// flags: the flag atlas of the server browser, one 18 x 12 cell per country code.
#pragma once

#include "raster.h"

constexpr int FLAG_COUNT = 251;
constexpr int FLAG_WIDTH = 18;
constexpr int FLAG_HEIGHT = 12;
constexpr int FLAG_COLUMNS = 14;
constexpr int FLAG_ATLAS_SIZE = 256;
// The cell shown for codes the atlas does not know.
constexpr int FLAG_UNKNOWN_X = 0;
constexpr int FLAG_UNKNOWN_Y = 240;

// Draws one flag from its drawing text into an 18 x 12 cell; false (after logging) when the
// text does not parse.
bool flag_draw(image& cell, const char* ops);
// The 256 x 256 atlas: cell i at column i mod 14, row i div 14, and the unknown cell.
bool flags_atlas(image& atlas);
