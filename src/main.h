// Start-up, the main loop and shutdown of the client.
#pragma once

// Start-up, the main loop and shutdown; the entry point of the client.
int main_run(int argc, char** argv);
// The main loop's network side of a frame: the connection's messages (a connection that ended
// shows the browser), the local player's changes, the chunk queue and the join window.
void main_network_frame();
