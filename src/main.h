// Start-up, the main loop and shutdown of the client.
#pragma once

// Start-up, the main loop and shutdown; the entry point of the client.
int main_run(int argc, char** argv);
