// The game's fixed-seed generator of values 0..32767.
#pragma once

// The game's fixed-seed generator: the same sequence of values 0..32767 in every run.
int rand_next();
// Starts the sequence over from its first value.
void rand_reset();
