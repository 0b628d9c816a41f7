// The game's messages: the handlers of the messages from the server (entered into
// network_message_table by network_packets_register) and what the local player sends.
#pragma once

#include <cstdint>

// Enters the handlers of the server's messages into network_message_table.
void network_packets_register();
// Once a frame while joined: the local player's keys, buttons and tool when they change, its
// position and facing when they moved enough and enough time has passed.
void network_send_local();
// A new game: its server has been told nothing of the local player yet.
void network_send_forget();
// With a shot: the buttons when they differ from what was last sent.
void network_send_weapon_input_change(uint8_t weapon_input);
// Sends the local player's block colour.
void network_send_block_color();
// Block action (0 build, 1 destroy, 2 dig) and block line of the local player, in the
// server's axes.
void network_send_block_action(int action, const int wire[3]);
void network_send_block_line(const int start[3], const int end[3]);
// A grenade of the local player (server axes): sent, and created here at once.
void network_send_grenade(float fuse, const float wire_pos[3], const float wire_velocity[3]);

// Chat of the local player (type PROTOCOL_CHAT_ALL or _TEAM); the text is cut to what a
// message holds.
void network_send_chat(uint8_t type, const char* text);
// Joins the game with a team, a weapon and a name (cut to what a message holds).
void network_send_join(int team, int weapon, const char* name);
void network_send_change_team(int team);
void network_send_change_weapon(int weapon);
// A reload of the local player's gun, with the stock it expects afterwards.
void network_send_reload(uint8_t magazine, uint8_t reserve);
// The local player hit target's body part (HIT_*, or 4 for the spade).
void network_send_hit(int target, int body_part);
