#pragma once

// The level editor game state; it comes with its own change.
class CLevelEditor;

// The live level editor; non-null exactly while the editor is active.
inline CLevelEditor* g_LevelEditor = nullptr;
