// The game's models by name, in the order the client loads them: each is the file
// kv6/<name>.kv6 of the run directory, which assetgen writes. Nothing but this list, so that
// assetgen and the tests can share it.
#pragma once

inline constexpr const char* model_names[] = {
    "playerdead",    "playerhead", "playertorso",   "playertorsoc", "playerarms",
    "playerleg",     "playerlegc", "intel",         "cp",           "semi",
    "smg",           "shotgun",    "spade",         "block",        "grenade",
    "semitracer",    "smgtracer",  "shotguntracer", "semicasing",   "smgcasing",
    "shotguncasing",
};
inline constexpr int MODEL_COUNT = (int)(sizeof model_names / sizeof model_names[0]);
