#pragma once

// Lets the game switch into the level editor: the game's state switch makes
// the editor through game/edit_mode.h, which knows nothing of it until a
// program built with the editor calls this once at its start.
void InstallLevelEditor();
