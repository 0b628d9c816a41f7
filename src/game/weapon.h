// The local player's tools. Blocks: one at a time where the camera points, or a line dragged
// with the secondary button. Cells are client axes; what goes to the server is in its axes.
#pragma once

// Seconds after a tool's use before it acts again (and before the held item leaves its swing).
constexpr float WEAPON_TOOL_DELAY = 0.5F;
// Seconds between shots of the rifle, the SMG and the shotgun; weapon ids beyond them use the
// rifle's.
float weapon_fire_delay(int weapon);
// "Rifle", "SMG" or "Shotgun" (others: the rifle's).
const char* weapon_name(int weapon);
// Full magazine and reserve of the rifle, the SMG and the shotgun (others: the rifle's).
int weapon_magazine_size(int weapon);
int weapon_reserve_size(int weapon);
// Fills the local player's magazine and reserve for its weapon.
void weapon_restock();

// Once a frame in first person: reload progress and the automatic fire of the held button.
void weapon_update(float now);
// One shot of the local gun: rays, hits, the tracer, recoil, sound and casing.
void weapon_fire(float now);
void weapon_reload(float now);
// Stops a shotgun reload so the gun can fire at once.
void weapon_reload_cancel();
// A player's spade each frame: swings with primary, digs with secondary.
void weapon_spade_update(int id, float now);
// Another player's gunfire, replayed from its held button for the sound, tracer and sparks.
void weapon_remote_fire(int id, float now);
// Adds the weapon's scatter to a shot's direction.
void weapon_spread(const struct player* p, float direction[3]);

struct player;

// The cell the camera would build in: in front of the block it points at, above layer 1 and
// less than 5 blocks away. False when there is none.
bool weapon_build_cell(int cell[3]);
// One block while the primary button is held: every 0.5 s, from the local stock, never in the
// camera's own two cells. True with the server-axes cell to send when a block is placed.
bool weapon_block_place(float now, int wire[3]);
// Secondary press with the block: remembers the start of a line.
void weapon_line_begin(float now);
// Secondary release: true with the line's ends (server axes) to send when the stock covers
// it. The drag ends either way.
bool weapon_line_finish(float now, int wire_start[3], int wire_end[3]);
// A grenade can be thrown: held in first person, in stock, 0.5 s after the last throw.
bool weapon_grenade_ready(float now);
// Primary released with a ready grenade: the fuse is what is left of 3 s since the pin.
void weapon_grenade_throw(float now);
// A grenade held more than 3 s goes off in the hand.
void weapon_grenade_held(float now);
// Server axes of a client cell.
void weapon_wire_cell(const int cell[3], int wire[3]);
