// How the process's allocator is set up, once at start-up before any thread runs.
#pragma once

// Every thread allocates from one malloc arena. With an arena a thread, each of the mesh
// workers and of Mesa's rasterising threads kept the pages of what it had freed, 4-6 MiB of
// the peak on a hilly map; frame rates and mesh times stay as they were.
void memory_init();
