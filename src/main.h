// Start-up, the main loop and shutdown of the client.
#pragma once

struct loop_timing;

// Start-up, the main loop and shutdown; the entry point of the client.
int main_run(int argc, char** argv);
// One turn of the main loop: the movement steps, the logic step, a frame, the sound and the
// network, the buffer swap with the window's events, and the wait that paces the loop.
void main_frame(struct loop_timing* timing);
// The main loop's network side of a frame: the connection's messages (a connection that ended
// shows the browser), the local player's changes, the chunk queue and the join window.
void main_network_frame();
