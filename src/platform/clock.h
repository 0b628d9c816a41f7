// The program's clock: the window system's time while it is up, a steady clock otherwise.
#pragma once

// Seconds since the window system started, or without it since the clock's first reading.
float clock_now();
// The window module tells the clock when the window system starts and ends.
void clock_set_window_system(bool up);
