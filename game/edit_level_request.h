#pragma once
#include <cstdint>
#include <string>

#include "game/play_level_request.h"

// A level of the modding folder opened in the editor at start-up by
// KELTO_EDIT_LEVEL=<sequence>/<level>, so that a recorded session can start
// from nothing: what is missing is made as the modding pages make it.

// Reads "<sequence>/<level>" as ParsePlayLevel does; both names must also be
// folder names of the modding folder, and the sequence none of the game's own.
bool ParseEditLevel(const std::string& text, PlayLevelRequest& out, std::string& error);
// 1 with the request when KELTO_EDIT_LEVEL holds a valid value; 0 when it is
// unset; -1 with the reason in error when it is not valid or is set beside
// KELTO_PLAY_LEVEL, KELTO_HOST or KELTO_JOIN.
int32_t ReadEditLevelRequest(PlayLevelRequest& out, std::string& error);
// Makes the sequence (its folder and "Sequence.seq") and the level (from the
// "No Template" template) when missing. Needs the game object with its
// container reader. False with the reason when something is in the way or
// cannot be made; nothing the user had is changed then.
bool PrepareEditLevel(const PlayLevelRequest& wanted, std::string& error);
